// The machine of a live aircraft's motion states: names, the legal transitions, and the tick that moves it on.
#include "engine/phase.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "engine/engine_state.h"
#include "engine/motion.h"
#include "engine/motion_detail.h"
#include "engine/motion_limits.h"
#include "foundation/geodesy.h"

namespace {

using S = MotionState;

constexpr std::array<std::string_view, motionStateCount> kNames{
    "parked", "push_back", "tow",   "taxi",     "line_up", "take_off_roll", "rejected_take_off",
    "air",    "approach",  "flare", "roll_out", "hover"};

constexpr size_t at(S s) { return static_cast<size_t>(s); }

// legal[from] holds the states it may go to.
constexpr std::array<std::array<bool, motionStateCount>, motionStateCount> makeLegal() {
    std::array<std::array<bool, motionStateCount>, motionStateCount> t{};
    auto allow = [&](S from, std::initializer_list<S> to) {
        for (S s : to) t[at(from)][at(s)] = true;
    };
    allow(S::Parked, {S::PushBack, S::Tow, S::Taxi, S::Hover});
    allow(S::PushBack, {S::Taxi, S::Parked, S::Tow});
    allow(S::Tow, {S::Parked, S::Taxi});
    // A tow ends at a stand: an aircraft that taxied under its own power is not taken in tow again.
    allow(S::Taxi, {S::Parked, S::PushBack, S::LineUp, S::TakeOffRoll, S::Hover});
    allow(S::LineUp, {S::TakeOffRoll, S::Taxi});
    allow(S::TakeOffRoll, {S::Air, S::RejectedTakeOff});
    allow(S::RejectedTakeOff, {S::Taxi});
    // A go-around is the way back from an approach or a flare; a touchdown may follow a descent its feed did not show
    // as an approach.
    allow(S::Air, {S::Approach, S::Flare, S::RollOut, S::Hover});
    allow(S::Approach, {S::Air, S::Flare, S::RollOut, S::Hover});
    allow(S::Flare, {S::Air, S::RollOut});
    // A touch-and-go rolls on into its take-off.
    allow(S::RollOut, {S::Taxi, S::TakeOffRoll});
    allow(S::Hover, {S::Air, S::Approach, S::Taxi, S::Parked});
    return t;
}
constexpr auto kLegal = makeLegal();

bool isRotor(const LiveAircraft& ac) { return ac.category == static_cast<uint32_t>(AircraftCategory::Rotorcraft); }

double feedSpeedAheadKt(const LiveAircraft& ac);

// An aircraft taken for a tow (it left its stand soon after it parked) whose feed goes faster than a tug moves under
// its own power: it taxis, and may take off.
bool outrunsATug(const LiveAircraft& ac) {
    if (feedSpeedAheadKt(ac) > limits::kTowLimitKt) return true;
    for (const StreamPoint& p : ac.stream) {
        if (p.continuation) break;
        if (p.groundSpeedKt > limits::kTowLimitKt) return true;
    }
    return false;
}

// The first point of its feed's take-off roll: where its feed sets off on the speeds that rise into the first of its
// points that show the roll (its line-up, where it stood or where it turned onto the runway); none where its points show
// no roll.
std::optional<size_t> rollStartAhead(const LiveAircraft& ac) {
    const auto& st = ac.stream;
    for (size_t i = 0; i + 1 < st.size(); ++i) {
        if (!gf_showsTakeOffRoll(st[i], st[i + 1])) continue;
        while (i > 0 && !st[i - 1].airborne && st[i - 1].groundSpeedKt < st[i].groundSpeedKt) --i;
        return i;
    }
    return std::nullopt;
}

// A roll's way is shown by the farthest of its points on the ground, or its first in the air, at least this far from
// where it sets off.
constexpr double kRollWayFromM = 50.0;
// An aircraft whose nose is off its roll's way by more than this is not on its roll, however fast it goes.
constexpr double kOnItsRollWithinRad = 15.0 * geo::deg2rad;

// Whether the aircraft heads down the way its feed's roll takes from its first point (yes where its points show no
// way).
bool headsDownItsRoll(const LiveAircraft& ac, size_t start) {
    const auto& st = ac.stream;
    const LatLon from{st[start].latitude, st[start].longitude};
    std::optional<LatLon> farthest;
    for (size_t i = start + 1; i < st.size() && !st[i].continuation; ++i) {
        farthest = LatLon{st[i].latitude, st[i].longitude};
        if (st[i].airborne) break;
    }
    if (!farthest || gf_distanceNm(from, *farthest) * limits::kMetresPerNm < kRollWayFromM) return true;
    const double way = gf_initialBearing(from, *farthest);
    return std::fabs(gf_angleDiff(motion::wrapHeading(ac.position[kPosHeading]), way)) <= kOnItsRollWithinRad;
}

// Taking off: the aircraft lines up until its feed sets off on its roll. A touch-and-go rolls on, and so does an
// aircraft that rotates or rolls at a roll's speed (first seen on its roll). One whose nose is still off its roll's
// way lines up, however fast it goes and whatever its feed does: it runs back along the runway to where its roll
// starts (catching up with its feed after a gap), or has yet to turn onto the runway.
S takeOffState(const LiveAircraft& ac) {
    if (ac.rollingOut || ac.phase == MovementPhase::TakeOff) return S::TakeOffRoll;
    const std::optional<size_t> start = rollStartAhead(ac);
    // Its stream's head is the point its feed makes for: the roll's first point ahead of it, or one it stands at, its
    // feed has yet to set off from.
    const bool ahead = start && (*start > 0 || ac.stream[0].engineFlag || !(ac.stream[0].groundSpeedKt > 0.0));
    if (ahead && ac.sent.kt < limits::kRollFromKt) return S::LineUp;
    // (Its nose is looked at only where it decides.)
    return start && !headsDownItsRoll(ac, *start) ? S::LineUp : S::TakeOffRoll;
}

// The machine looks at its feed's points for a take-off roll again once its stream's ends or length changed, and at
// least this often (a point may change in place).
constexpr int32_t kRollLookTicks = 50;

bool feedShowsTakeOffRoll(LiveAircraft& ac) {
    const auto& st = ac.stream;
    LiveAircraft::RollLook& look = ac.rollLook;
    const uint32_t now = engineTick.load();
    const uint32_t front = st.empty() ? 0 : st.front().tick, back = st.empty() ? 0 : st.back().tick;
    const auto size = static_cast<uint32_t>(st.size());
    if (look.shows >= 0 && look.size == size && look.frontTick == front && look.backTick == back &&
        tickDiff(now, look.tick) < kRollLookTicks)
        return look.shows != 0;
    bool shows = false;
    for (size_t i = 0; i + 1 < st.size() && !shows; ++i) shows = gf_showsTakeOffRoll(st[i], st[i + 1]);
    look = {now, front, back, size, static_cast<int8_t>(shows ? 1 : 0)};
    return shows;
}

// The state the aircraft's flags and its place show.
S shownState(LiveAircraft& ac) {
    // Before its object is there the aircraft is where its feed is.
    const bool onGround = ac.objectId == 0 && !ac.stream.empty() ? !ac.stream.front().airborne : ac.onGround != 0;
    if (!onGround) {
        // A helicopter low and slow hovers (its feed may well call it on the ground).
        if (isRotor(ac) && ac.heightAglFt < 500.0 && ac.sent.kt < 40.0) return S::Hover;
        if (ac.flareStage > 0) return S::Flare;
        if (ac.landing) return S::Approach;
        return S::Air;
    }
    if (ac.rollingOut && !ac.takingOff) return S::RollOut;
    if (ac.takingOff) return takeOffState(ac);
    if (ac.phase == MovementPhase::PushingBack || ac.phase == MovementPhase::PushedBack || ac.reversing)
        return S::PushBack;
    if (ac.towed && !outrunsATug(ac)) return S::Tow;
    if (ac.phase == MovementPhase::Parked) return S::Parked;
    // Its feed's points over time show a take-off roll (first seen on it, before the aim step starts it).
    if (!ac.landed && feedShowsTakeOffRoll(ac)) return takeOffState(ac);
    return S::Taxi;
}

// A roll whose feed slows down from the speed it reached is no roll to a take-off: its feed brakes, which its positions
// over time show, and its reports bear out. Slower by this much and this share than the fastest its feed went on the
// roll, with no point of its feed ahead climbing away from the runway.
constexpr double kRejectedSlowerKt = 15.0;
constexpr double kRejectedShare = 0.85;
// Legs of the feed shorter than this in time show no speed of their own (their positions jump).
constexpr int32_t kSpeedShownFromTicks = 150;
// Higher than this over the ground its feed has left the runway.
constexpr double kClimbedAwayFt = 100.0;
// A rejected take-off is over once it has braked to a taxi's speed.
constexpr double kRejectedEndsKt = 30.0;
// A report on the ground after one in the air higher than this over the ground, and higher than a descent to a touchdown
// reaches by then (an airliner's last few hundred feet take 700 to 1000 ft a minute), is a transponder's ground flag in
// the air.
constexpr double kGroundFlagFromFt = 150.0;
constexpr double kTouchdownSinkFpm = 1000.0;
// ... nor one slower than this share of its feed's speed in the air.
constexpr double kRollsOutShare = 0.8;
// ... the reports before it slowing into it, each no faster than this beyond the one before.
constexpr double kRollsOutSlackKt = 2.0;

// The speed the feed shows from the head of the stream on: its positions over the first leg long enough to show one,
// where its report agrees; 0 where it shows none.
double feedSpeedAheadKt(const LiveAircraft& ac) {
    const auto& st = ac.stream;
    for (size_t i = 0; i + 1 < st.size(); ++i) {
        if (st[i].continuation || st[i + 1].continuation) break;
        const int32_t dt = tickDiff(st[i + 1].tick, st[i].tick);
        if (dt < kSpeedShownFromTicks) continue;
        const double shown =
            gf_distanceNm(LatLon{st[i].latitude, st[i].longitude}, LatLon{st[i + 1].latitude, st[i + 1].longitude}) *
            360000.0 / dt;
        return std::max(shown, st[i + 1].groundSpeedKt);
    }
    return 0.0;
}

bool climbsAwayAhead(const LiveAircraft& ac) {
    const double ground = ac.sent.groundKnown ? ac.sent.groundFt : ac.position[kPosAlt] - ac.heightAglFt;
    for (const StreamPoint& p : ac.stream)
        if (p.airborne && p.altitudeFt - ground > kClimbedAwayFt) return true;
    return false;
}

bool rollRejected(const LiveAircraft& ac) {
    if (ac.phase == MovementPhase::TakeOff || ac.stream.size() < 2 || climbsAwayAhead(ac)) return false;
    const double top = ac.rollTopKt;
    const double ahead = feedSpeedAheadKt(ac);
    return ahead > 0.0 && ahead < top - kRejectedSlowerKt && ahead < kRejectedShare * top &&
           ac.stream[0].groundSpeedKt < top - kRejectedSlowerKt;
}

void enter(LiveAircraft& ac, S state) {
    if (state == ac.motionState) return;
    if (state == S::TakeOffRoll) ac.rollTopKt = 0.0;
    ac.motionState = state;
    ac.motionStateSince = engineTick.load();
}

// Where its flags show another state than the machine is in: the machine goes there where that is legal, and
// stays where it is otherwise (the pose limiter holds it to its state's limits).
S nextShown(const LiveAircraft& ac, S cur, S shown) {
    if (shown == cur) return cur;
    // A touchdown: a fixed-wing aircraft rolls out, whatever the flags of its landing say; a helicopter sets down.
    if (!isGroundState(cur) && isGroundState(shown))
        return isRotor(ac) ? S::Taxi : shown == S::TakeOffRoll ? S::TakeOffRoll : S::RollOut;
    // A helicopter lifts off from wherever it stands.
    if (isGroundState(cur) && !isGroundState(shown) && isRotor(ac)) return shown;
    // Lift-off only from a take-off roll, past the speed at which any aircraft rotates.
    if (cur == S::TakeOffRoll && !isGroundState(shown)) return ac.sent.kt >= limits::kRotateFromKt ? S::Air : cur;
    // A tow whose feed starts a take-off roll was its own taxi: it taxis, then rolls.
    if (cur == S::Tow && (shown == S::LineUp || shown == S::TakeOffRoll)) return S::Taxi;
    // A roll-out ended by the flags (it turned off the runway at a taxi's speed) taxis.
    if (cur == S::RollOut && shown != S::TakeOffRoll && isGroundState(shown)) return S::Taxi;
    return isLegalTransition(cur, shown) ? shown : cur;
}

}  // namespace

std::string_view motionStateName(MotionState state) { return kNames[at(state)]; }

bool isRunwayState(MotionState state) {
    return state == S::TakeOffRoll || state == S::RejectedTakeOff || state == S::RollOut;
}

bool isLegalTransition(MotionState from, MotionState to) { return from == to || kLegal[at(from)][at(to)]; }

void motionStateStart(LiveAircraft& ac) {
    ac.motionState = shownState(ac);
    ac.motionStateSince = engineTick.load();
    ac.rollTopKt = 0.0;
}

void rejectTakeOff(LiveAircraft& ac) {
    ac.takingOff = 0;
    ac.feedAirborne = 0;
    ac.lateWindowTicks = 1000;
    ac.earlyWindowTicks = 1000;
    enter(ac, S::RejectedTakeOff);
}

void motionStateStep(LiveAircraft& ac) {
    // Its object appears: the machine starts where the aircraft is then.
    if (!ac.sent.shown) {
        motionStateStart(ac);
        return;
    }
    const S cur = ac.motionState;
    switch (cur) {
    case S::TakeOffRoll:
        ac.rollTopKt = std::max(ac.rollTopKt, feedSpeedAheadKt(ac));
        if (ac.onGround && ac.takingOff && rollRejected(ac)) {
            rejectTakeOff(ac);
            return;
        }
        break;
    case S::RejectedTakeOff:
        // No branch takes it back to a roll before it has braked to a taxi.
        ac.takingOff = 0;
        if (ac.sent.kt < kRejectedEndsKt) enter(ac, S::Taxi);
        return;
    case S::RollOut:
        // Braked to a taxi's speed it taxis, though its flags may hold the roll-out on until it turns off the runway.
        if (ac.sent.kt < kRejectedEndsKt && std::fabs(ac.groundKt) < kRejectedEndsKt && !ac.takingOff) {
            enter(ac, S::Taxi);
            return;
        }
        break;
    default: break;
    }
    enter(ac, nextShown(ac, cur, shownState(ac)));
}

void liftGroundFlagsInTheAir(LiveAircraft& ac) {
    if ((ac.onGround && !ac.takingOff) || isRotor(ac) || ac.stream.size() < 2) return;
    const double ground = ac.sent.groundKnown ? ac.sent.groundFt : ac.position[kPosAlt] - ac.heightAglFt;
    for (size_t i = 1; i < ac.stream.size(); ++i) {
        StreamPoint& p = ac.stream[i];
        if (p.airborne || p.continuation) continue;
        // The newest report in the air before it: of the stream, or one the stream left out or has passed.
        bool found = false;
        uint32_t at = 0;
        double altitude = 0.0;
        auto take = [&](uint32_t tick, double altitudeFt) {
            if (tickDiff(tick, p.tick) >= 0 || (found && tickDiff(tick, at) <= 0)) return;
            found = true;
            at = tick;
            altitude = altitudeFt;
        };
        for (size_t j = 0; j < i; ++j) {
            const StreamPoint& q = ac.stream[j];
            // The engine's own points of a gap tell nothing of where its feed was: it may have come down meanwhile.
            if (!q.airborne || q.continuation) continue;
            take(q.tick, q.altitudeFt);
            // Its feed's newest report in the air that is one (not one lifted so), kept beyond its point's advance.
            if (!q.groundFlagLifted && !q.continuation &&
                (ac.airReport.tick == 0 || tickDiff(q.tick, ac.airReport.tick) > 0))
                ac.airReport = {q.tick, static_cast<float>(q.altitudeFt), static_cast<float>(q.groundSpeedKt)};
        }
        for (size_t k = 0; k < ac.leftOutCount; ++k) take(ac.leftOutInAir[k].tick, ac.leftOutInAir[k].altitudeFt);
        for (size_t k = 0; k < ac.passedCount; ++k) take(ac.passedInAir[k].tick, ac.passedInAir[k].altitudeFt);
        if (!found) continue;
        const double minutes = std::max(tickDiff(p.tick, at), 0) / 6000.0;
        if (altitude - ground <= kGroundFlagFromFt + kTouchdownSinkFpm * minutes) continue;
        // A report that a touchdown reaches from its feed's last report in the air that is one, and that has slowed
        // well below that report's speed, rolls out: its feed came down steeper than its altitudes tell. (Measured
        // against the report lifted before it, each report of such a roll-out would be lifted in turn, and the
        // aircraft would roll out and taxi in the air.)
        const AirReportSeen& real = ac.airReport;
        if (real.tick != 0 && tickDiff(p.tick, real.tick) > 0 && p.groundSpeedKt > 0.0 &&
            p.groundSpeedKt < kRollsOutShare * real.groundSpeedKt &&
            real.altitudeFt - ground <= kGroundFlagFromFt + kTouchdownSinkFpm * tickDiff(p.tick, real.tick) / 6000.0) {
            // The reports on the ground before it, back to its feed's last in the air, that slowed into it report
            // the same roll-out from its start: its feed touched down at the first of them, however late its
            // altitudes came down (a low pass keeps its speed, or goes back into the air between them).
            double later = p.groundSpeedKt;
            for (size_t j = i - 1; j >= 1; --j) {
                StreamPoint& q = ac.stream[j];
                if (!q.groundFlagLifted || q.continuation || !(q.groundSpeedKt > 0.0) ||
                    q.groundSpeedKt + kRollsOutSlackKt < later ||
                    q.groundSpeedKt > real.groundSpeedKt + kRollsOutSlackKt)
                    break;
                later = std::max(later, q.groundSpeedKt);
                q.airborne = 0;
                q.altitudeFt = 0.0;
                q.groundFlagLifted = 0;
            }
            continue;
        }
        // No descent takes it from there to the ground by then: a ground flag in the air, at the height before it.
        p.airborne = 1;
        p.altitudeFt = altitude;
        p.verticalSpeed = 0.0;
        p.groundFlagLifted = 1;
    }
}
