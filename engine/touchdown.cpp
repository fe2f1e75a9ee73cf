// The touchdown and the landing of a live aircraft: the touchdown ahead in its feed, its time, the descent timed by it,
// the flare and the roll-out.
//
// Threads: run thread (the aircraft belong to the engine tick).
// Units: feet, feet per tick, knots; ticks of 10 ms.
#include "engine/touchdown.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "airports/parking.h"
#include "engine/engine_state.h"
#include "engine/feed_trend.h"
#include "engine/motion_detail.h"
#include "engine/motion_limits.h"
#include "foundation/engine_clock.h"
#include "simlink/commands.h"

using namespace motion;

namespace {

using limits::isRotor;

bool isLight(const LiveAircraft& ac) { return ac.category == static_cast<uint32_t>(AircraftCategory::Light); }

uint32_t nowTick() { return engineTick.load(); }

// A feed that levels off at the ground and climbs above kAtTheGroundFt again within this long flies a low approach.
constexpr int32_t kClimbsAwayTicks = 2000;
// A roll-out ends where the aircraft has turned off the runway at a taxi speed.
constexpr double kRollOutEndsKt = 30.0;

// The flare, from each height above the static centre of gravity down: the step per tick and the vertical speed the
// head then reports. The wheels touch at the centre of gravity's height.
struct FlareStage {
    double aboveCgFt, stepFt, vsFpm;
};
constexpr std::array<FlareStage, 4> kFlare{
    {{30.0, -0.1, -601.0}, {20.0, -0.075, -450.0}, {10.0, -0.05, -300.0}, {3.0, -0.025, -150.0}}};
// Ticks from the flare's start to the touch of the wheels.
constexpr double flareTicks() {
    double ticks = 0.0;
    for (size_t i = 0; i < kFlare.size(); ++i)
        ticks += (kFlare[i].aboveCgFt - (i + 1 < kFlare.size() ? kFlare[i + 1].aboveCgFt : 0.0)) / -kFlare[i].stepFt;
    return ticks;
}

// A real aircraft floats in its flare a little beyond the moment its descent would meet the runway.
constexpr double kFloatTicks = 130.0;

// The ground a landing aircraft touches: the park airport's elevation where it lands there, elsewhere the
// simulator's ground under it.
double landingGroundFt(const LiveAircraft& ac) {
    return airportWithin10Nm(ac) ? currentAirport.altitude : groundUnderFt(ac);
}

}  // namespace

bool climbsAwayAfter(const LiveAircraft& ac, size_t from) {
    for (size_t i = from + 1; i + 1 < ac.stream.size(); ++i) {
        const StreamPoint& q = ac.stream[i];
        if (tickDiff(q.tick, ac.stream[from].tick) > kClimbsAwayTicks || !q.airborne) return false;
        const StreamPoint& next = ac.stream[i + 1];
        if (next.airborne && heightOverGroundFt(ac, q) > kAtTheGroundFt &&
            heightOverGroundFt(ac, next) > kAtTheGroundFt && next.altitudeFt > q.altitudeFt &&
            q.altitudeFt > ac.stream[i - 1].altitudeFt)
            return true;
    }
    return false;
}

namespace {

// The touchdown ahead: the first point after the head on the ground from which the feed stays there. Two points in
// the air in a row after it take the feed back up (a touch-and-go, or a ground report among reports in the air); a
// single one among points on the ground is a stray report (a stale altitude in the roll-out) and changes nothing.
// Without the field's elevation a feed reports a landing's roll-out as off the ground at the field's height: the
// point where its feed, coming down, levels off at the ground and stays there is its touchdown.
bool levelsOffAtTheGround(const LiveAircraft& ac, size_t i) {
    if (i == 0 || i + 1 >= ac.stream.size()) return false;
    const StreamPoint& before = ac.stream[i - 1];
    const StreamPoint& p = ac.stream[i];
    const StreamPoint& next = ac.stream[i + 1];
    // Low down, coming down to it (a stray report above is no descent). A helicopter's feed shows no roll-out (slower
    // than 35 kt the feed has an aircraft on the ground): its level flight low down is a hover.
    if (isRotor(ac) || ac.heightAglFt > 1000.0 || !before.airborne || !p.airborne || !next.airborne ||
        before.altitudeFt <= p.altitudeFt || before.altitudeFt - p.altitudeFt >= kStrayFt ||
        p.altitudeFt != next.altitudeFt || p.verticalSpeed + next.verticalSpeed > 100.0 ||
        heightOverGroundFt(ac, p) > kAtTheGroundFt)
        return false;
    // A level part just above the runway (the flare as a feed reports it) is not yet the ground: the feed comes lower.
    // Nor is one from which the feed climbs away again soon (a low approach, or a touch-and-go that the feed reports
    // in the air): the aircraft flies it down and up with its feed.
    return !climbsAwayAfter(ac, i) &&
           std::none_of(ac.stream.begin() + static_cast<std::ptrdiff_t>(i) + 2, ac.stream.end(),
                        [&](const StreamPoint& q) { return q.airborne && q.altitudeFt < p.altitudeFt; });
}

}  // namespace

std::optional<size_t> touchdownAhead(const LiveAircraft& ac) {
    std::optional<size_t> touchdown;
    for (size_t i = 1; i < ac.stream.size(); ++i) {
        if (!ac.stream[i].airborne) {
            if (!touchdown) touchdown = i;
        } else if (touchdown && i + 1 < ac.stream.size() && ac.stream[i + 1].airborne) {
            touchdown.reset();
        }
    }
    if (!touchdown)
        for (size_t i = 1; i + 1 < ac.stream.size(); ++i)
            if (levelsOffAtTheGround(ac, i)) return i;
    return touchdown;
}

namespace {

// When the aircraft's feed touches down at the touchdown point ahead: its tick, or, where the feed levels off at the
// ground without the field's elevation, the moment its descent at the point before meets the level one's height, and
// kFloatTicks more, between the two. The descent there is the one that point reports, else the one from the point
// before it.
uint32_t touchdownTick(const LiveAircraft& ac, size_t touchdown) {
    const StreamPoint& p = ac.stream[touchdown];
    if (!p.airborne || touchdown < 1) return p.tick;
    const StreamPoint& b = ac.stream[touchdown - 1];
    if (!b.airborne || b.altitudeFt <= p.altitudeFt) return p.tick;
    double perTick = -b.verticalSpeed / 6000.0;
    {
        // The point before it: in the stream, or passed (the newest passed is the head itself during an advance).
        std::optional<PassedAirPoint> a;
        if (touchdown >= 2) {
            const StreamPoint& q = ac.stream[touchdown - 2];
            if (q.airborne)
                a = PassedAirPoint{q.tick, static_cast<float>(q.altitudeFt), static_cast<float>(q.verticalSpeed)};
        } else {
            for (size_t k = 0; k < ac.passedCount; ++k) {
                const PassedAirPoint& q = ac.passedInAir[k];
                if (tickDiff(q.tick, b.tick) < 0 && (!a || tickDiff(q.tick, a->tick) > 0)) a = q;
            }
        }
        const int32_t before = a ? tickDiff(b.tick, a->tick) : 0;
        if (before > 0 && a->altitudeFt > b.altitudeFt)
            perTick = std::max(perTick, (a->altitudeFt - b.altitudeFt) / before);
        if (!(perTick > 0.0)) return p.tick;
    }
    const double span = std::max(tickDiff(p.tick, b.tick), 0);
    const double meet = std::clamp((b.altitudeFt - p.altitudeFt) / perTick + kFloatTicks, 0.0, span);
    return b.tick + static_cast<uint32_t>(std::lround(meet));
}

}  // namespace

// The descent to a touchdown ahead is timed by it: the aircraft comes down in a straight line to the flare's start,
// reached the flare's length before the feed's touchdown, so that its wheels touch when and where its feed's do. The
// feed's altitudes in the last seconds above the runway are no guide: they come in 25 ft steps, and off the field's
// pressure by as much again, so that followed they put the aircraft on the ground seconds early.
void descendToTouchdown(LiveAircraft& ac, size_t touchdown) {
    const double entry = landingGroundFt(ac) + ac.cgHeightFt() + kFlare[0].aboveCgFt;
    const double alt = ac.position[kPosAlt];
    if (alt <= entry) {
        ac.altStep = kFlare[0].stepFt;
        return;
    }
    const int32_t toEntry = tickDiff(touchdownTick(ac, touchdown), nowTick()) - static_cast<int32_t>(flareTicks());
    ac.altStep = (entry - alt) / std::max(toEntry, kMinTicks);
}

// ---------------------------------------------------------------- landing

void flareStep(LiveAircraft& ac) {
    if (ac.stream.empty() || ac.flareStage >= kFlare.size()) return;  // the last stage waits for the ground notice
    StreamPoint& head = ac.stream[0];
    const FlareStage& next = kFlare[ac.flareStage];
    double height = ac.heightAglFt;
    if (ac.flareStage == 0) {
        // The park airport's elevation is the ground only where the aircraft lands there; elsewhere the
        // simulator's report of the height above the ground is.
        if (!ac.groundRefKnown && airportWithin10Nm(ac)) {
            ac.groundRefFt = currentAirport.altitude;
            ac.groundRefKnown = 1;
        }
        const double h = ac.groundRefKnown ? ac.position[kPosAlt] - ac.groundRefFt : ac.heightAglFt;
        ac.flareHeightFt = h;
        height = std::min(ac.heightAglFt, h);
    }
    if (ac.cgHeightFt() + next.aboveCgFt < height) return;
    if (ac.flareStage == 0) {
        ac.pitchStep = (-4.0 * kDeg - ac.position[kPosPitch]) / std::max<uint32_t>(ac.flareTicks, 1);
    } else {
        ac.groundRefKnown = 0;
    }
    if (ac.flareStage == 2 && ac.throttleIndex != 0) sendThrottleStep(ac, 0);
    ac.altStep = next.stepFt;
    head.verticalSpeed = next.vsFpm;
    ++ac.flareStage;
}

void rollOutStep(LiveAircraft& ac) {
    // The turn off the runway is measured the shorter way round, so that a runway heading near
    // north does not read as a turn of almost 360 degrees.
    const double d = std::fabs(normalizeAngle(ac.position[kPosHeading] - ac.touchdownHeading)) * kRad2Deg;
    // A high-speed exit turns off the runway faster than any taxi: the roll-out ends once the aircraft taxis.
    if (d < 15.0 || ac.groundKt > kRollOutEndsKt) {
        const double g = ac.stream.empty() ? 0.0 : ac.stream[0].groundSpeedKt;
        if (g > 90.0) return;
        sendSpoilers(ac, 0);
        if (!isLight(ac)) lf_setSpoilerThrottle(ac.objectId, 0.0, 0.0);
        sendFlapsStep(ac, 1);
        return;
    }
    sendFlapsStep(ac, 0);
    ac.rollingOut = 0;
    ac.touchdownHeading = 0.0;
    sendThrottleStep(ac, isRotor(ac) ? 4 : 0);
    sendSpoilers(ac, 0);
    if (!isLight(ac)) lf_setSpoilerThrottle(ac.objectId, 0.0, 0.0);
    sendLightPattern(ac, LightPattern::RunwayExit);
}
