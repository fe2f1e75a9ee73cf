/*
 * Defines the command flags and two helpers that subsystems call when a feed reader or the
 * simulator link fails. Both helpers end in gf_requestStop, so a stop that is already pending
 * keeps its own reason and delay. gf_resetCommandFlags puts each flag back to the value it is
 * defined with here.
 */
#include "shell/command_flags.h"

#include <fmt/format.h>

#include "foundation/log.h"
#include "foundation/time_text.h"
#include "foundation/version.h"
#include "shell/run_flags.h"
#include "shell/status_line.h"

std::atomic<std::uint8_t> flushStaticRequested{0};
std::atomic<std::uint8_t> reReadRequested{0};
std::atomic<std::uint8_t> renewalRequested{0};
std::atomic<std::uint8_t> renewalPtOnly{0};
std::atomic<std::uint8_t> uiBusy{0};
std::atomic<std::uint8_t> simNotYetOpened{1};

// The message line always shows the note, with why after it when given. The stop's cause instead
// joins the reader name with why, and uses the note alone when why is empty. A restartable reader
// stops with a reader error and a 15-second delay, a reason gf_exitRestarts lets restart; any
// other reader stops with a system error and no delay.
void gf_readerStopped(const std::string& readerName, bool restartable, const std::string& why) {
    const std::string note = fmt::format("The {} has stopped with an error", readerName);
    gf_showStatus(why.empty() ? note : fmt::format("{}: {}", note, why), true);
    std::string cause = why.empty() ? note : fmt::format("{}: {}", readerName, why);
    if (restartable)
        gf_requestStop(EXIT_READER_ERROR, 15, std::move(cause));
    else
        gf_requestStop(EXIT_SYSTEM_ERROR, 0, std::move(cause));
}

void gf_simDisconnected() {
    // gf_requestStop would refuse a second stop anyway; returning early also keeps the disconnect
    // line out of the log while another stop is pending.
    if (stopRequested.load() != 0) return;
    gf_log(fmt::format("{} Flight Simulator no longer connected, {} will stop ...", gf_nowText(), programShortName));
    gf_requestStop(EXIT_SIM_WAS_CLOSED, 0);
}

void gf_resetCommandFlags() {
    flushStaticRequested.store(0);
    reReadRequested.store(0);
    renewalRequested.store(0);
    renewalPtOnly.store(0);
    uiBusy.store(0);
    // This flag starts at 1, not 0, so the reset raises it again until the next run's connection
    // opens.
    simNotYetOpened.store(1);
}
