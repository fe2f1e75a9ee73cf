// The engine tick in a steady state at 50, 512, 2,000 and 8,000 live aircraft, every one of them
// flying and kept active by its track being topped up as the feed would: plain ticks with the
// paced merge of the pending batch (one poll every 2 s, dropped while a batch is pending), ticks
// that drain a burst of ground notices (one per aircraft), and ticks that merge a whole batch;
// each warm and with cold caches. Beside them, at 512 aircraft with warm caches, traffic on the ground: a mix of
// 200 aircraft on the ground (taxiing round circuits of turns, standing, lining up and rolling on a runway) among
// 312 flying, and 512 all taxiing round circuits (bench/ground_traffic.h). Each aircraft on the ground is one the
// engine steers on the ground every tick, fed a point every 2 s, 30 s ahead, as the merge adds a feed point; before
// the timed ticks the benchmark makes sure that they move on the ground, and stops with an error where they do not.
//
// Each sample times one tick, and right after it a bare loop that writes every aircraft's
// position into a position buffer, in the same cache state. Reported per benchmark (times in
// microseconds, shares in percent): the tick's mean and 99th percentile, the same of the bare
// loop and their ratios, the 99th percentile as a share of the 10 ms budget, the mean per
// aircraft in nanoseconds, and the heap allocations per tick (a replaced global operator new
// counts them). The steady benchmark also reports how many polls the pacing drops and how often
// each aircraft gets a feed point then; the ground cases how many of their aircraft on the ground moved in the 5 s
// before the timed ticks and how many were rolling on a runway then. Machine-independent figures are the ratios.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "bench/ground_traffic.h"
#include "engine/engine_state.h"
#include "engine/notices.h"
#include "feed/feed_intake.h"
#include "feed/traffic_record.h"
#include "foundation/geodesy.h"
#include "simlink/commands.h"

namespace {
std::atomic<uint64_t> allocations{0};
}

// The replacements stay out of line: inlined, the optimiser would pair the malloc and the free inside them
// with the new and delete of the callers, and report a mismatch that is none.
[[gnu::noinline]] void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kSpeedKt = 500.0;
constexpr double kAltitudeFt = 10000.0;
constexpr uint32_t kFeedDelayTicks = 3000;    // live answers: 30 s
constexpr uint32_t kPollTicks = 200;          // the traffic reader's default interval, 2 s
constexpr uint32_t kTopUpTicks = 300;         // points kept ahead of the clock without the feed
constexpr uint32_t kBurstEvery = 20;          // ticks between two bursts of ground notices
constexpr uint32_t kBatchEvery = kPollTicks;  // ticks between two whole batches
constexpr double kDeg = 0.017453292519943295;

enum class Scenario {
    Steady,
    NoticeBurst,
    BatchMerge,
    GroundMix,
    GroundTaxi
};

bool onTheGround(Scenario s) { return s == Scenario::GroundMix || s == Scenario::GroundTaxi; }

// Every aircraft's address is the base and its number: flying ones first, then the ones on the ground.
constexpr uint32_t kAddressBase = 0x100000;

// Flying aircraft i flies east along its own latitude; where it is at a tick is fixed, so that every
// point given to it, from the top-up or from the feed, lies on one straight track.
struct Track {
    double latitude;
    double longitude0;
    double lonPerTick;
};

std::vector<Track> tracks;
uint32_t startTick = 0;

StreamPoint pointOf(size_t i, uint32_t tick) {
    const Track& t = tracks[i];
    StreamPoint p;
    p.latitude = t.latitude;
    p.longitude = t.longitude0 + t.lonPerTick * static_cast<double>(tickDiff(tick, startTick));
    p.altitudeFt = kAltitudeFt;
    p.groundSpeedKt = kSpeedKt;
    p.airSpeedKt = kSpeedKt;
    p.trackDeg = 90.0;
    p.airborne = 1;
    p.tick = tick;
    return p;
}

TrafficRecord recordOf(size_t i, uint32_t tick, double timestamp) {
    const StreamPoint p = pointOf(i, tick);
    TrafficRecord r;
    r.identity.callsign = "BEN" + std::to_string(i);
    r.identity.icaoType = "A320";
    r.latitude = p.latitude;
    r.longitude = p.longitude;
    r.altitudeFt = p.altitudeFt;
    r.groundSpeedKt = p.groundSpeedKt;
    r.airSpeedKt = p.airSpeedKt;
    r.trackDeg = p.trackDeg;
    r.airborne = 1;
    r.timestamp = timestamp;
    r.address = kAddressBase + static_cast<uint32_t>(i);
    return r;
}

// ---------------------------------------------------------------- aircraft on the ground

namespace gt = groundtraffic;

constexpr uint32_t kGroundReportTicks = 200;            // a feed point every 2 s
constexpr uint32_t kGroundLeadTicks = kFeedDelayTicks;  // handed over 30 s before it is due, as the feed's delay has it

enum class GroundKind {
    Taxi,
    Standing,
    LineUp,
    TakeOffRoll,
    RollOut
};

// One aircraft on the ground: its script, where it is driven, the tick its script started at (a script with a life
// starts again with an aircraft made anew), and the tick of its next feed point.
struct GroundAircraft {
    uint32_t address = 0;
    GroundKind kind = GroundKind::Taxi;
    const gt::Script* script = nullptr;
    gt::Placement place;
    uint32_t start = 0;
    uint32_t nextReport = 0;
    bool creating = false;  // its object is being set up for one tick
};

std::vector<GroundAircraft> grounds;
uint32_t nextObjectId = 100000;

// The scripts, made once: taxi speeds from 12 to 20 kt.
struct Scripts {
    std::vector<gt::Script> taxi, standing;
    gt::Script lineUp = gt::lineUp(), takeOffRoll = gt::takeOffRoll(), rollOut = gt::rollOut();
    Scripts() {
        for (int kt = 12; kt <= 20; ++kt) {
            taxi.push_back(gt::taxiLoop(kt));
            standing.push_back(gt::standingLoop(kt));
        }
    }
};
const Scripts& scripts() {
    static const Scripts made;
    return made;
}

double scriptSec(const GroundAircraft& g, uint32_t tick) { return tickDiff(tick, g.start) / 100.0; }

StreamPoint groundPointAt(const GroundAircraft& g, uint32_t tick) {
    return gt::feedPoint(*g.script, g.place, scriptSec(g, tick), tick);
}

// A roll-out begins at its touchdown and lasts until its feed is down to taxi speeds.
bool inRollOut(const GroundAircraft& g, uint32_t tick) {
    return g.kind == GroundKind::RollOut && scriptSec(g, tick) < gt::kRollOutSec;
}

// Points ahead of the clock, as the merge adds a feed point, up to the end of the script's feed.
void topUpGround(GroundAircraft& g, LiveAircraft& ac) {
    const uint32_t until = engineTick.load() + kGroundLeadTicks;
    const double lastSec = g.script->timetable.seconds();
    while (tickDiff(g.nextReport, until) <= 0) {
        if (!g.script->circuit && scriptSec(g, g.nextReport) > lastSec) break;
        decodeExisting(ac, groundPointAt(g, g.nextReport));
        g.nextReport += kGroundReportTicks;
    }
}

// Makes the aircraft of a script at the clock (at least a tick after the script's start), as the merge makes it from
// its feed's first point and the simulator creates it: its object is set up in the next tick, in which it moves with
// its feed where it rolls on a runway (and goes on at that speed), and waits where it taxis. Its points are those its
// feed reported from the last before the clock on.
void makeGround(GroundAircraft& g, uint32_t number) {
    const uint32_t now = engineTick.load();
    const uint32_t first =
        g.start + (static_cast<uint32_t>(tickDiff(now - 1, g.start)) / kGroundReportTicks) * kGroundReportTicks;
    TrafficRecord r;
    r.identity.callsign = "BEN" + std::to_string(number);
    r.identity.icaoType = "A320";
    r.address = g.address;
    SimAircraft head;
    gf_makeAiRecord(head, r);
    head.id = g.address;
    head.turnStep = head.groundTurnStep;
    head.maxClimbStep = categoryValues(head.category).maxClimbStep;
    head.standTaxiSpeedKt = categoryValues(head.category).standTaxiSpeedKt;
    LiveAircraft ac(groundPointAt(g, first), head, 0.0);
    ac.simState = SimState::Adding2Sim;
    ac.setPhase(MovementPhase::Taxi);
    ac.onGround = 1;
    ac.heightAglFt = 0.0;
    // A track on the ground holds some 15 points, and the midpoints the engine puts into its sharp turns: a track
    // that has run for a while has grown to room for 64 (a point put in where the room is full grows it).
    ac.stream.reserve(64);
    // Where its feed had it a tick ago, between its two points around then as the engine places it: the first tick
    // moves it on by one tick's way at its feed's speed.
    const StreamPoint from = groundPointAt(g, first);
    const StreamPoint to = groundPointAt(g, first + kGroundReportTicks);
    const double f = tickDiff(now - 1, first) / static_cast<double>(kGroundReportTicks);
    ac.position = {from.latitude + f * (to.latitude - from.latitude),
                   from.longitude + f * (to.longitude - from.longitude),
                   0.0,
                   0.0,
                   from.trueHeadingRad,
                   0.0,
                   0.0,
                   0.0};
    LiveAircraft& added = lf_appendLive(std::move(ac));
    lf_setLiveObjectId(added, nextObjectId++);
    g.nextReport = first + kGroundReportTicks;
    g.creating = true;
    topUpGround(g, added);
}

// The objects set up in the last tick: the aircraft are active, and one in its roll-out touches down.
void groundCreated() {
    const uint32_t now = engineTick.load();
    for (GroundAircraft& g : grounds) {
        if (!g.creating) continue;
        g.creating = false;
        LiveAircraft* ac = gf_liveByHexid(g.address);
        if (ac == nullptr || ac->simState != SimState::Adding2Sim) continue;
        ac->simState = SimState::Active;
        if (inRollOut(g, now)) {
            ac->setPhase(MovementPhase::Flying);
            ac->landing = 1;
            lf_onGroundContact(*ac);
        }
    }
}

// Tops up every aircraft on the ground; one whose script's life is over is made anew at the script's start.
// Returns whether an object is being set up.
bool topUpGrounds() {
    const uint32_t now = engineTick.load();
    bool creating = false;
    for (size_t k = 0; k < grounds.size(); ++k) {
        GroundAircraft& g = grounds[k];
        LiveAircraft* ac = gf_liveByHexid(g.address);
        if (ac == nullptr) continue;
        if (!g.script->circuit && scriptSec(g, now) >= g.script->lifeSec) {
            lf_eraseLive(static_cast<size_t>(ac - liveList.data()));
            g.start = now - 100;
            makeGround(g, g.address - kAddressBase);
        } else {
            topUpGround(g, *ac);
        }
        creating |= g.creating;
    }
    return creating;
}

// `ground` aircraft on the ground after the flying ones: all taxiing round circuits, or a mix of 40 % taxiing, 20 %
// standing, 20 % lining up, 10 % on their take-off roll and 10 % in their roll-out. They are at 25 to an airport,
// each on a circuit of its own beside the others, at their own moment of their scripts (the golden ratio spreads
// them).
void addGroundAircraft(int flying, int ground, Scenario scenario) {
    grounds.clear();
    grounds.reserve(static_cast<size_t>(ground));
    const Scripts& s = scripts();
    const uint32_t now = engineTick.load();
    for (int k = 0; k < ground; ++k) {
        GroundAircraft g;
        g.address = kAddressBase + static_cast<uint32_t>(flying + k);
        const int tenth = k % 10;
        g.kind = scenario == Scenario::GroundTaxi ? GroundKind::Taxi
                 : tenth < 4                      ? GroundKind::Taxi
                 : tenth < 6                      ? GroundKind::Standing
                 : tenth < 8                      ? GroundKind::LineUp
                 : tenth < 9                      ? GroundKind::TakeOffRoll
                                                  : GroundKind::RollOut;
        const size_t speed = static_cast<size_t>(k * 7) % s.taxi.size();
        switch (g.kind) {
        case GroundKind::Taxi: g.script = &s.taxi[speed]; break;
        case GroundKind::Standing: g.script = &s.standing[speed]; break;
        case GroundKind::LineUp: g.script = &s.lineUp; break;
        case GroundKind::TakeOffRoll: g.script = &s.takeOffRoll; break;
        case GroundKind::RollOut: g.script = &s.rollOut; break;
        }
        const int airport = k / 25, slot = k % 25;
        const LatLon field{45.0 + 0.5 * (airport % 8), 5.0 + 0.5 * (airport / 8)};
        g.place.origin = {field.latitude + (slot / 5) * 150.0 / gt::kMetresPerDegLat,
                          field.longitude +
                              (slot % 5) * 150.0 / (gt::kMetresPerDegLat * std::cos(field.latitude * kDeg))};
        g.place.mirrored = k % 2 == 1;
        const double span = g.script->circuit ? g.script->timetable.seconds() : g.script->lifeSec;
        const double golden = 0.6180339887498949 * (k + 1);
        const auto offset = static_cast<uint32_t>((golden - std::floor(golden)) * span * 100.0);
        g.start = now - 1 - offset;
        grounds.push_back(g);
        makeGround(grounds.back(), static_cast<uint32_t>(flying + k));
    }
}

// ---------------------------------------------------------------- the check that they move on the ground

struct GroundSeen {
    uint32_t start = 0;
    LatLon at;
    double scriptMetres = 0.0;
};

std::vector<GroundSeen> seeGrounds() {
    std::vector<GroundSeen> seen;
    const uint32_t now = engineTick.load();
    for (const GroundAircraft& g : grounds) {
        GroundSeen s;
        s.start = g.start;
        s.scriptMetres = gt::travelledMetres(*g.script, scriptSec(g, now));
        if (const LiveAircraft* ac = gf_liveByHexid(g.address)) s.at = {ac->position[kPosLat], ac->position[kPosLon]};
        seen.push_back(s);
    }
    return seen;
}

// A feed that went on this far in the window must have moved its aircraft at least this share of the way.
constexpr double kMustMoveMetres = 5.0;
constexpr double kMustMoveShare = 0.1;

struct GroundCheck {
    std::string error;  // empty when every aircraft on the ground is where it must be
    double movedPct = 0.0;
    double rollingPct = 0.0;
};

// Every aircraft on the ground is still in the list, active, on the ground and in a phase that the engine moves on
// the ground (taxiing, or in the roll-out of a landing before its first point), and each whose feed moved since
// `before` (and that was not made anew meanwhile) moved with it; without `before`, only the first.
GroundCheck checkGrounds(const std::vector<GroundSeen>& before) {
    GroundCheck c;
    const uint32_t now = engineTick.load();
    int shouldMove = 0, moved = 0, rolling = 0;
    for (size_t k = 0; k < grounds.size(); ++k) {
        const GroundAircraft& g = grounds[k];
        const LiveAircraft* ac = gf_liveByHexid(g.address);
        const std::string who = fmt::format("aircraft {} on the ground", g.address - kAddressBase);
        if (ac == nullptr) {
            c.error = who + " has left the live list";
            return c;
        }
        if (ac->simState != SimState::Active && !g.creating) {
            c.error = fmt::format("{} is {}, not active", who, simStateName(ac->simState));
            return c;
        }
        const bool onWheels =
            ac->phase == MovementPhase::Taxi || (ac->phase == MovementPhase::Flying && ac->rollingOut);
        if (!ac->onGround || !onWheels) {
            c.error = fmt::format("{} is off the ground or in a phase that does not move on it (onGround {}, {})", who,
                                  ac->onGround, phaseName(ac->phase));
            return c;
        }
        if (ac->takingOff || ac->rollingOut) ++rolling;
        if (k >= before.size() || before[k].start != g.start) continue;
        const double fed = gt::travelledMetres(*g.script, scriptSec(g, now)) - before[k].scriptMetres;
        if (fed < kMustMoveMetres) continue;
        ++shouldMove;
        const double went = gf_distanceNm(before[k].at, {ac->position[kPosLat], ac->position[kPosLon]}) * 1852.0;
        if (went < kMustMoveShare * fed) {
            c.error = fmt::format("{} moved {:.1f} m where its feed went {:.1f} m", who, went, fed);
            return c;
        }
        ++moved;
    }
    c.movedPct = shouldMove > 0 ? 100.0 * moved / shouldMove : 0.0;
    c.rollingPct = grounds.empty() ? 0.0 : 100.0 * rolling / static_cast<double>(grounds.size());
    if (!before.empty() && shouldMove == 0) c.error = "no aircraft on the ground was to move: the check saw nothing";
    return c;
}

// Aircraft made from a first record as the merge makes them, then created, lit and flying; the last `ground` of them
// on the ground instead.
void fillLiveList(int count, int ground = 0, Scenario scenario = Scenario::Steady) {
    gf_resetEngineState();
    gf_setFeedIntakeOpen(true);
    lf_clearLive();
    liveList.reserve(static_cast<size_t>(count));
    tracks.clear();
    grounds.clear();
    startTick = engineTick.load();
    const int flying = count - ground;
    for (int i = 0; i < flying; ++i) {
        Track t;
        t.latitude = 30.0 + 0.05 * (i % 400);
        t.longitude0 = -60.0 + 0.5 * (i / 400);
        t.lonPerTick = kSpeedKt / 3600.0 / 100.0 / (60.0 * std::cos(t.latitude * kDeg));
        tracks.push_back(t);
        const TrafficRecord first = recordOf(static_cast<size_t>(i), startTick, 0.0);
        SimAircraft head;
        gf_makeAiRecord(head, first);
        head.id = first.address;
        head.turnStep = head.groundTurnStep;
        head.maxClimbStep = categoryValues(head.category).maxClimbStep;
        LiveAircraft ac(pointOf(static_cast<size_t>(i), startTick), head, 0.0);
        ac.simState = SimState::Active;
        ac.setPhase(MovementPhase::Flying);
        ac.heightAglFt = 9000.0;
        // A track that has run for a while holds its points in storage of its usual size.
        ac.stream.reserve(16);
        // Points a second apart, each aircraft at its own phase: real aircraft do not reach their
        // points in the same tick.
        const uint32_t phase = static_cast<uint32_t>(i % 100);
        for (uint32_t k = 1; k <= kTopUpTicks / 100; ++k) ac.stream.push_back(pointOf(i, startTick + phase + 100 * k));
        ac.position = {t.latitude, t.longitude0, 0.0, 0.0, 90.0 * kDeg, kAltitudeFt, 0.0, kSpeedKt};
        LiveAircraft& added = lf_appendLive(std::move(ac));
        lf_setLiveObjectId(added, 100 + static_cast<uint32_t>(i));
    }
    addGroundAircraft(flying, ground, scenario);
}

// Points ahead of the clock for every flying aircraft whose track would otherwise run out, added as the
// merge adds a feed point.
void topUp() {
    const uint32_t now = engineTick.load();
    for (LiveAircraft& ac : liveList) {
        const size_t i = ac.id - kAddressBase;
        if (i >= tracks.size()) continue;
        while (!ac.stream.empty() && tickDiff(ac.stream.back().tick, now + kTopUpTicks) < 0) {
            const size_t before = ac.stream.size();
            decodeExisting(ac, pointOf(i, ac.stream.back().tick + 100));
            if (ac.stream.size() == before) break;
        }
    }
}

// The simulator link's frame: sends (drops) what the tick left in the front buffer.
void frameFlush() {
    std::lock_guard lock(simQueueMutex);
    positionFrontBuffer->clear();
    eventQueue.clear();
}

// The main loop's check of the aircraft that just touched down, done with.
void standChecksDone() { standCheckList.clear(); }

uint64_t pollsAsked = 0;
uint64_t pollsDropped = 0;
double feedClock = 1.0e6;

// Hands over one record per aircraft (record j for aircraft j) with these time stamps, each at the
// place where its aircraft will be at the tick the hand-over gives it (timed as the engine times a
// batch: the delay after now, shifted by the stamp's distance from the median in tenths).
void handOver(const std::vector<double>& stamps, uint32_t delaySec) {
    std::vector<double> sorted = stamps;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    const uint32_t base = engineTick.load() + delaySec * 100;
    std::vector<TrafficRecord> batch;
    batch.reserve(stamps.size());
    for (size_t j = 0; j < stamps.size(); ++j) {
        const auto tenths = static_cast<int64_t>((stamps[j] - median) * 10.0);
        batch.push_back(recordOf(j, base + static_cast<uint32_t>(10 * tenths), stamps[j]));
    }
    double last = 0.0;
    gf_mergeTrafficRecords(batch, delaySec, last);
}

// Aircraft report at their own moments within the 2 s of a poll.
double reportJitter(size_t i) { return static_cast<double>(i % 20) * 0.1; }

// A live answer as the traffic reader hands it over, dropped whole while a batch is pending. The
// records are merged from the back, two a tick; each one's time stamp follows the time at which it
// will be merged, so that the tick it is given (30 s later) lies ahead of the aircraft's last point
// as it does in a running program.
void pollFeed() {
    ++pollsAsked;
    feedClock += kPollTicks / 100.0;
    if (gf_pendingFeedSize() != 0) {
        ++pollsDropped;
        return;
    }
    const size_t n = tracks.size();
    if (n == 0) return;
    std::vector<double> stamps(n);
    for (size_t j = 0; j < n; ++j)
        stamps[j] = feedClock + static_cast<double>((n - 1 - j) / 2) / 100.0 + reportJitter(j);
    handOver(stamps, kFeedDelayTicks / 100);
}

// A whole batch, handed over as a block of the buffered answer: the next tick merges all of it.
void handOverWholeBatch() {
    feedClock += 10.0;
    std::vector<double> stamps(tracks.size());
    for (size_t i = 0; i < stamps.size(); ++i) stamps[i] = feedClock + reportJitter(i);
    handOver(stamps, 6);
}

// One ground notice for every aircraft, as the simulator link posts them for aircraft low enough.
void postNoticeBurst() {
    for (const auto& ac : liveList)
        gf_postEngineNotice(makeNotice(ac.objectId, 0, NoticeKind::GroundInfo, 500.0, 9500.0));
}

// Sweeps a block larger than the caches of one core complex (64 MiB, or VEXA_BENCH_EVICT_MB).
void evictCaches() {
    static std::vector<char> block = [] {
        size_t mb = 64;
        if (const char* v = std::getenv("VEXA_BENCH_EVICT_MB")) mb = std::max<size_t>(1, std::strtoul(v, nullptr, 10));
        return std::vector<char>(mb << 20, 1);
    }();
    for (size_t i = 0; i < block.size(); i += 64) block[i] = static_cast<char>(block[i] + 1);
    benchmark::ClobberMemory();
}

std::vector<PositionUpdate> bareBuffer;

double bareLoopSeconds() {
    bareBuffer.clear();
    const auto t0 = Clock::now();
    for (const auto& ac : liveList) bareBuffer.push_back(makePositionUpdate(ac.position, ac.objectId));
    benchmark::DoNotOptimize(bareBuffer.data());
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

double tickSeconds(uint64_t& allocs) {
    const uint64_t before = allocations.load(std::memory_order_relaxed);
    const auto t0 = Clock::now();
    gf_engineTick();
    const auto t1 = Clock::now();
    allocs += allocations.load(std::memory_order_relaxed) - before;
    return std::chrono::duration<double>(t1 - t0).count();
}

// A tick that is not measured: the feed's poll, the top-up and the frame around it.
void untimedTick(Scenario scenario) {
    if (scenario == Scenario::Steady && tickDiff(engineTick.load(), startTick) % kPollTicks == 0) pollFeed();
    topUp();
    gf_engineTick();
    frameFlush();
}

// Before a tick with traffic on the ground: the feed's poll of the flying aircraft when it is due, and the top-up of
// all; where an aircraft on the ground was made anew, the untimed tick that sets up its object first (and the same
// again for the next tick).
void groundTickPrelude() {
    for (;;) {
        if (tickDiff(engineTick.load(), startTick) % kPollTicks == 0) pollFeed();
        topUp();
        if (!topUpGrounds()) return;
        gf_engineTick();
        frameFlush();
        groundCreated();
        standChecksDone();
    }
}

// Untimed ticks with traffic on the ground.
void groundTicks(int n) {
    for (int i = 0; i < n; ++i) {
        groundTickPrelude();
        gf_engineTick();
        frameFlush();
    }
}

double percentile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    const size_t k = std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())));
    return v[k];
}

double mean(const std::vector<double>& v) {
    double s = 0.0;
    for (double x : v) s += x;
    return s / static_cast<double>(v.size());
}

// The share of the aircraft on the ground in a ground case.
int groundCount(Scenario scenario, int count) {
    if (scenario == Scenario::GroundTaxi) return count;
    if (scenario == Scenario::GroundMix) return count * 200 / 512;
    return 0;
}

void reserveBuffers(int count) {
    bareBuffer.reserve(static_cast<size_t>(count));
    positionBackBuffer->reserve(static_cast<size_t>(count) + 64);
    positionFrontBuffer->reserve(static_cast<size_t>(count) + 64);
    std::lock_guard lock(simQueueMutex);
    eventQueue.reserve(static_cast<size_t>(count) * 8);
}

// The window before the timed ticks in which the aircraft on the ground must move with their feed.
constexpr int kCheckWindowTicks = 500;

std::string skipReason;

void BM_EngineTick(benchmark::State& state, Scenario scenario, bool cold) {
    const int count = static_cast<int>(state.range(0));
    fillLiveList(count, groundCount(scenario, count), scenario);
    reserveBuffers(count);
    std::vector<double> ticks;
    std::vector<double> bares;
    uint64_t allocs = 0;
    // One sample: the untimed ticks before it with the feed's polls, and the timed tick (a burst of
    // notices every 20 ticks, as the link posts them; a whole batch every 2 s, as the feed polls).
    auto sample = [&](bool timed) {
        if (onTheGround(scenario)) {
            groundTickPrelude();
        } else if (scenario != Scenario::Steady) {
            const uint32_t every = scenario == Scenario::NoticeBurst ? kBurstEvery : kBatchEvery;
            for (uint32_t k = 1; k < every; ++k) untimedTick(scenario);
            if (scenario == Scenario::NoticeBurst)
                postNoticeBurst();
            else
                handOverWholeBatch();
        } else if (tickDiff(engineTick.load(), startTick) % kPollTicks == 0) {
            pollFeed();
        }
        topUp();
        if (cold && timed) evictCaches();
        uint64_t untimedAllocs = 0;
        const double t = tickSeconds(timed ? allocs : untimedAllocs);
        if (cold && timed) evictCaches();
        const double b = bareLoopSeconds();
        frameFlush();
        if (!timed) return;
        state.SetIterationTime(t);
        ticks.push_back(t);
        bares.push_back(b);
    };
    // Warm-up: tracks, buffers and inbox reach their usual size, past the first feed points' 30 s
    // delay (the feed's polls are counted from the start, over at least two whole batches).
    pollsAsked = pollsDropped = 0;
    const int warmUpTicks =
        std::max(static_cast<int>(kFeedDelayTicks + 3 * kPollTicks), count / 2 + 2 * static_cast<int>(kPollTicks));
    const int warmUpSamples = scenario == Scenario::Steady || onTheGround(scenario) ? warmUpTicks
                              : scenario == Scenario::NoticeBurst ? warmUpTicks / static_cast<int>(kBurstEvery)
                                                                  : 4;
    const int checkFrom = onTheGround(scenario) ? warmUpSamples - kCheckWindowTicks : warmUpSamples;
    for (int i = 0; i < checkFrom; ++i) sample(false);
    GroundCheck check;
    if (onTheGround(scenario)) {
        const std::vector<GroundSeen> before = seeGrounds();
        for (int i = checkFrom; i < warmUpSamples; ++i) sample(false);
        check = checkGrounds(before);
        if (!check.error.empty()) {
            skipReason = "before the timed ticks: " + check.error;
            state.SkipWithError(skipReason.c_str());
            gf_resetEngineState();
            gf_clearPendingFeed();
            return;
        }
    }
    for (auto _ : state) sample(true);
    // After them, without the movement: the timed ticks lost none of them and left all on the ground.
    if (onTheGround(scenario)) {
        if (const GroundCheck after = checkGrounds({}); !after.error.empty()) {
            skipReason = "after the timed ticks: " + after.error;
            state.SkipWithError(skipReason.c_str());
            gf_resetEngineState();
            gf_clearPendingFeed();
            return;
        }
    }
    const double tickMean = mean(ticks), tickP99 = percentile(ticks, 0.99);
    const double bareMean = mean(bares), bareP99 = percentile(bares, 0.99);
    state.counters["mean_us"] = tickMean * 1e6;
    state.counters["p99_us"] = tickP99 * 1e6;
    state.counters["bare_mean_us"] = bareMean * 1e6;
    state.counters["bare_p99_us"] = bareP99 * 1e6;
    state.counters["mean_x_bare"] = tickMean / bareMean;
    state.counters["p99_x_bare"] = tickP99 / bareP99;
    state.counters["p99_budget_pct"] = tickP99 / 0.010 * 100.0;
    state.counters["ns_per_ac"] = tickMean * 1e9 / count;
    state.counters["allocs_per_tick"] = static_cast<double>(allocs) / static_cast<double>(ticks.size());
    const auto active = std::count_if(liveList.begin(), liveList.end(),
                                      [](const LiveAircraft& a) { return a.simState == SimState::Active; });
    state.counters["active_pct"] = 100.0 * static_cast<double>(active) / count;
    size_t points = 0;
    for (const auto& ac : liveList) points += ac.stream.size();
    state.counters["points_per_ac"] = static_cast<double>(points) / count;
    if ((scenario == Scenario::Steady || scenario == Scenario::GroundMix) && pollsAsked > 0) {
        state.counters["polls_dropped_pct"] =
            100.0 * static_cast<double>(pollsDropped) / static_cast<double>(pollsAsked);
        const double kept = static_cast<double>(pollsAsked - pollsDropped);
        state.counters["feed_point_every_s"] =
            kept > 0 ? static_cast<double>(pollsAsked) * kPollTicks / 100.0 / kept : 0.0;
    }
    if (onTheGround(scenario)) {
        state.counters["ground_ac"] = static_cast<double>(grounds.size());
        state.counters["ground_moved_pct"] = check.movedPct;
        state.counters["ground_rolling_pct"] = check.rollingPct;
    }
    gf_resetEngineState();
    gf_clearPendingFeed();
}

// The check that the aircraft on the ground move fires on a run where they do not: a few taxiing aircraft pass it
// after 5 s of ticks, and fail it when the clock went on without ticks, and when one of them has left the list, is
// on its way out, is off the ground or lifts off.
void BM_GroundCheckFires(benchmark::State& state) {
    fillLiveList(25, 25, Scenario::GroundTaxi);
    reserveBuffers(25);
    groundTicks(1000);
    // What is wrong when the check does not give the verdict it should.
    auto fails = [](const std::string& what, const std::vector<GroundSeen>& before, bool shouldPass) {
        const GroundCheck c = checkGrounds(before);
        if (c.error.empty() == shouldPass) return std::string();
        return fmt::format("the check {} {}{}", shouldPass ? "fails" : "passes", what,
                           c.error.empty() ? "" : ": " + c.error);
    };
    std::vector<GroundSeen> before = seeGrounds();
    groundTicks(kCheckWindowTicks);
    std::string wrong = fails("a good run", before, true);
    LiveAircraft& ac = liveList.front();
    struct Breakage {
        const char* what;
        std::function<void()> breakIt, mendIt;
    };
    const Breakage breakages[] = {
        {"an aircraft off the ground", [&] { ac.onGround = 0; }, [&] { ac.onGround = 1; }},
        {"an aircraft on its way out", [&] { ac.simState = SimState::RemovingFromSim; },
         [&] { ac.simState = SimState::Active; }},
        {"an aircraft lifting off", [&] { ac.phase = MovementPhase::TakeOff; },
         [&] { ac.phase = MovementPhase::Taxi; }},
    };
    for (const Breakage& b : breakages) {
        b.breakIt();
        if (wrong.empty()) wrong = fails(b.what, {}, false);
        b.mendIt();
    }
    before = seeGrounds();
    engineTick.store(engineTick.load() + kCheckWindowTicks);
    if (wrong.empty()) wrong = fails("ticks that moved nothing", before, false);
    lf_eraseLive(0);
    if (wrong.empty()) wrong = fails("an aircraft gone from the list", {}, false);
    for (auto _ : state) {}
    if (!wrong.empty()) {
        skipReason = wrong;
        state.SkipWithError(skipReason.c_str());
    }
    gf_resetEngineState();
    gf_clearPendingFeed();
}

}  // namespace

int main(int argc, char** argv) {
    struct Family {
        const char* name;
        Scenario scenario;
        bool cold;
        int64_t samples;  // at 8,000 aircraft half as many
    };
    const Family families[] = {
        {"steady_warm", Scenario::Steady, false, 4000},
        {"steady_cold", Scenario::Steady, true, 300},
        {"notice_burst_warm", Scenario::NoticeBurst, false, 300},
        {"notice_burst_cold", Scenario::NoticeBurst, true, 200},
        {"batch_merge_warm", Scenario::BatchMerge, false, 200},
        {"batch_merge_cold", Scenario::BatchMerge, true, 100},
    };
    for (const Family& f : families) {
        for (int64_t n : {50, 512, 2000, 8000}) {
            benchmark::RegisterBenchmark((std::string("BM_EngineTick/") + f.name).c_str(),
                                         [f](benchmark::State& state) { BM_EngineTick(state, f.scenario, f.cold); })
                ->Arg(n)
                ->Iterations(n == 8000 ? f.samples / 2 : f.samples)
                ->UseManualTime()
                ->Unit(benchmark::kMicrosecond);
        }
    }
    // Traffic on the ground at 512 aircraft, warm.
    const Family groundFamilies[] = {
        {"ground_mix", Scenario::GroundMix, false, 4000},
        {"ground_taxi", Scenario::GroundTaxi, false, 4000},
    };
    for (const Family& f : groundFamilies) {
        benchmark::RegisterBenchmark((std::string("BM_EngineTick/") + f.name).c_str(),
                                     [f](benchmark::State& state) { BM_EngineTick(state, f.scenario, f.cold); })
            ->Arg(512)
            ->Iterations(f.samples)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("BM_GroundCheckFires", BM_GroundCheckFires)->Iterations(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
