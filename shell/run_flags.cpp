/*
 * Holds the run flags and the protocol for stopping a run. Each writer of a stop takes
 * stopWriterMutex, stores the reason, delay and cause, and raises stopRequested last. A second
 * request therefore finds the flag set and is refused, and the first cause wins. Readers poll the
 * atomics without the lock; gf_stopCause takes the lock only to copy the string. gf_resetRunFlags
 * clears the run's state under the same lock. It leaves the two on-ground flags, restartDelaySec
 * and restartPending as they are.
 */
#include "shell/run_flags.h"

#include <array>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>

std::atomic<std::uint8_t> stopRequested{0};
std::atomic<std::uint8_t> userClosed{0};
std::atomic<std::uint8_t> simRunning{0};
std::atomic<std::uint8_t> simConnectError{0};
std::atomic<std::uint8_t> secondTick{0};
std::atomic<std::uint8_t> userOnGround{0};
std::atomic<std::uint8_t> userOnGroundValid{0};
std::atomic<ExitReason> exitReason{EXIT_NOT_YET_SET};
std::atomic<std::uint32_t> restartDelaySec{0};
std::atomic<std::uint8_t> restartPending{0};
std::atomic<std::uint32_t> userCloseRequests{0};

namespace {
// Serialises the writers of a stop, so that the reason and the delay of the first writer are complete
// before any thread can see the stop flag. A leaf lock: nothing else is taken while it is held.
std::mutex stopWriterMutex;
// Written by gf_requestStop, read by gf_stopCause, cleared by gf_resetRunFlags, each under
// stopWriterMutex.
std::string stopCause;  // under stopWriterMutex

// One entry for each ExitReason value, 0 to 7; gf_exitReasonText builds its lookup map from this
// array.
constexpr std::array<std::pair<std::uint32_t, std::string_view>, 8> exitReasonTexts{{
    {EXIT_NOT_YET_SET, "NOT YET SET"},
    {EXIT_SIM_WAS_CLOSED, "SIM WAS CLOSED"},
    {EXIT_NEW_FLIGHT, "NEW FLIGHT"},
    {EXIT_NEW_SETTINGS, "NEW SETTINGS"},
    {EXIT_USER_CLOSED_SIM, "USER CLOSED SIM"},
    {EXIT_SIMCONNECT_ERROR, "SIMCONNECT ERROR"},
    {EXIT_READER_ERROR, "READER ERROR"},
    {EXIT_SYSTEM_ERROR, "SYSTEM ERROR"},
}};
}  // namespace

bool gf_stopUnderWay() { return stopRequested.load() != 0 || userClosed.load() != 0; }

bool gf_requestStop(ExitReason reason, std::uint32_t delaySec) { return gf_requestStop(reason, delaySec, {}); }

bool gf_requestStop(ExitReason reason, std::uint32_t delaySec, std::string cause) {
    std::lock_guard lock(stopWriterMutex);
    // Checking under the lock makes the first caller win. For example, a reader error raised first
    // keeps exitReason 6 when a simulator disconnect follows, because the second call returns
    // false.
    if (stopRequested.load()) return false;
    exitReason.store(reason);
    restartDelaySec.store(delaySec);
    stopCause = std::move(cause);
    // Raised after the reason, delay and cause are stored, so a thread that sees the flag finds
    // them complete.
    stopRequested.store(1);
    return true;
}

std::string gf_stopCause() {
    std::lock_guard lock(stopWriterMutex);
    return stopCause;
}

void gf_setExitReasonIfUnset(ExitReason reason) {
    std::lock_guard lock(stopWriterMutex);
    ExitReason none = EXIT_NOT_YET_SET;
    // The compare-exchange replaces only EXIT_NOT_YET_SET; an existing reason stays, and
    // stopRequested is not touched.
    exitReason.compare_exchange_strong(none, reason);
}

// Unlike gf_requestStop, this raises stopRequested even when a stop is already pending, and counts
// every call. The delay and cause of an earlier stop are kept; the reason becomes 4 only if none
// was set.
void gf_requestUserClose() {
    std::lock_guard lock(stopWriterMutex);
    // Counted before the flag is raised: whoever sees the flag also sees this close counted.
    userCloseRequests.fetch_add(1);
    userClosed.store(1);
    ExitReason none = EXIT_NOT_YET_SET;
    exitReason.compare_exchange_strong(none, EXIT_USER_CLOSED_SIM);
    stopRequested.store(1);
}

std::string_view gf_exitReasonText(std::uint32_t code) {
    // The map is built once, on the first call. at() throws std::out_of_range for any code above
    // 7.
    static const std::unordered_map<std::uint32_t, std::string_view> byCode(exitReasonTexts.begin(),
                                                                            exitReasonTexts.end());
    return byCode.at(code);
}

bool gf_exitRestarts(std::uint32_t code) {
    // Only reasons 3, 5 and 6 restart; reason 1 (simulator closed) and reason 4 (user closed) end
    // the program.
    return code == EXIT_NEW_SETTINGS || code == EXIT_SIMCONNECT_ERROR || code == EXIT_READER_ERROR;
}

void gf_resetRunFlags() {
    std::lock_guard lock(stopWriterMutex);
    userClosed.store(0);
    stopRequested.store(0);
    exitReason.store(EXIT_NOT_YET_SET);
    stopCause.clear();
    secondTick.store(0);
    userCloseRequests.store(0);
    simRunning.store(0);
    simConnectError.store(0);
}
