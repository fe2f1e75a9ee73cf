// The take-off of a live aircraft: the roll that its feed shows, the lift-off its feed reports and when its wheels left
// the ground, the start of the roll, the rotation and the climb-out, down to the hand-over to the steps of the air.
//
// Threads: run thread (the aircraft belong to the engine tick).
// Units: knots, feet, feet per tick, radians; ticks of 10 ms.
#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/engine_state.h"
#include "engine/feed_end.h"
#include "engine/feed_trend.h"
#include "engine/ground_steer.h"
#include "engine/motion_detail.h"
#include "engine/motion_limits.h"
#include "engine/stands.h"
#include "foundation/engine_clock.h"
#include "foundation/geodesy.h"
#include "foundation/log.h"

using namespace motion;

namespace {

using limits::isRotor;

LatLon latLonOf(const StreamPoint& p) { return {p.latitude, p.longitude}; }

uint32_t nowTick() { return engineTick.load(); }

// A ground point this fast is on the runway, in a take-off roll or a roll-out.
constexpr double kRollKt = 43.0;
// A feed point in the air lower than this over the ground is a roll's, of a feed without the field's elevation.
constexpr double kRollsAtTheGroundFt = 50.0;
// A roll from a stand-still gets no farther than at half again the hardest any aircraft speeds up on one (kt per
// second), and what positions jitter by (m).
constexpr double kFarthestRollUpKtPerSec = 1.5 * limits::kHardestRollUpKtPerSec;
constexpr double kRollStartSlackM = 10.0;

}  // namespace

bool gf_showsTakeOffRoll(const StreamPoint& from, const StreamPoint& to) {
    // A point that gives no speed of its own (a feed without speeds on the ground, its positions there slow) before one
    // at a roll's speed is where the roll sped up from.
    const bool rolling =
        to.airborne || ((from.groundSpeedKt >= kRollKt || from.groundSpeedKt == 0.0) && to.groundSpeedKt >= kRollKt);
    if (!rolling || to.groundSpeedKt < from.groundSpeedKt) return false;
    // The positions must show the roll as well: a report on the ground may carry a speed (or an altitude) of the
    // approach, stale, while the aircraft slows down or taxis. Points less than a second apart show no speed of
    // their own.
    const int32_t dt = tickDiff(to.tick, from.tick);
    // From a stand-still no roll gets farther than its hardest speeding up takes it: a position that jumps that far
    // from a stop is a stray, whatever speed it carries.
    if (from.engineFlag && dt > 0) {
        const double sec = dt / 100.0;
        if (gf_distanceNm(latLonOf(from), latLonOf(to)) * limits::kMetresPerNm >
            0.5 * kFarthestRollUpKtPerSec * limits::kMpsPerKt * sec * sec + kRollStartSlackM)
            return false;
    }
    return dt < 100 || gf_distanceNm(latLonOf(from), latLonOf(to)) * 360000.0 / dt >= kRollKt;
}

std::optional<RollFrom> gf_rollFrom(const LiveAircraft& ac, const StreamPoint& from, const StreamPoint& to) {
    if (from.airborne || to.airborne || from.groundSpeedKt > 0.0 || to.engineFlag || !gf_showsTakeOffRoll(from, to))
        return std::nullopt;
    const double sec = std::max(tickDiff(to.tick, from.tick), 25) / 100.0;
    const double meanKt = gf_distanceNm(latLonOf(from), latLonOf(to)) * 3600.0 / sec;
    RollFrom roll;
    roll.startKt = std::clamp(meanKt - 0.5 * limits::accelerationOf(ac).rollUp * sec, 0.0, meanKt);
    roll.upKtPerSec = 2.0 * (meanKt - roll.startKt) / sec;
    return roll;
}

// The first point from `from` on in the air from which the feed stays there, on a take-off roll (during an advance the
// points ahead start at 1, between two advances at the head).
// A report in the air right after one on the ground that lies higher than the fastest climb since then, by
// kStrayFt, is a stale altitude (of the cruise before, say) of an aircraft still on its roll: it lifts off nowhere.
std::optional<size_t> liftOffAhead(const LiveAircraft& ac, size_t from) {
    std::optional<size_t> air;
    for (size_t i = from; i < ac.stream.size(); ++i) {
        const StreamPoint& p = ac.stream[i];
        bool stray = false;
        if (p.airborne && !air && i > 0 && !ac.stream[i - 1].airborne) {
            const double most =
                limits::kLiftOffClimbMaxFpm / 6000.0 * std::max(tickDiff(p.tick, ac.stream[i - 1].tick), 0);
            stray = p.altitudeFt - groundUnderFt(ac) > most + kStrayFt;
        }
        // At the ground's height a feed without the field's elevation still rolls (it reports the fast part of a roll
        // off the ground): the wheels leave the ground where its altitudes rise from it.
        const bool atTheGround = p.airborne && p.altitudeFt - groundUnderFt(ac) < kRollsAtTheGroundFt;
        if (!p.airborne || stray || atTheGround)
            air.reset();
        else if (!air)
            air = i;
    }
    return air;
}

namespace {

// The steps of the air from where the aircraft is to the head of its stream (its aim point between two advances) at
// that point's time, and their speed. A head it has already passed (the steering keeps its feed's time, not its
// points) gives no direction: it goes on along its nose at its speed until the next advance.
void airStepsFromHere(LiveAircraft& ac) {
    if (ac.stream.empty()) return;
    const StreamPoint& to = ac.stream.front();
    const double lat = ac.position[kPosLat];
    const double cosLat = std::max(std::cos(lat * kDeg), 1e-6);
    double dLon = to.longitude - ac.position[kPosLon];
    if (dLon > 180.0) dLon -= 360.0;
    if (dLon < -180.0) dLon += 360.0;
    const double north = (to.latitude - lat) * kMetresPerDegLat, east = dLon * kMetresPerDegLat * cosLat;
    const double heading = ac.position[kPosHeading];
    const bool ahead =
        north * std::cos(heading) + east * std::sin(heading) > std::hypot(north, east) * 0.5 && !to.engineFlag;
    if (ahead) {
        const int32_t dt = std::max(tickDiff(to.tick, nowTick()), kMinTicks);
        ac.latStep = (to.latitude - lat) / dt;
        ac.lonStep = dLon / dt;
    } else {
        const double degPerTick = ac.groundKt / (60.0 * 360000.0);
        ac.latStep = degPerTick * std::cos(heading);
        ac.lonStep = degPerTick * std::sin(heading) / cosLat;
    }
    ac.stepKt = std::hypot(ac.latStep, ac.lonStep * cosLat) * 60.0 * 360000.0;
    startAirSteps(ac, 0);
}

// The feed's points in the air after its lift-off that show its climb: those within this of its first one.
constexpr int32_t kClimbShownTicks = 2000;
constexpr int32_t kClimbShownFromTicks = 300;

}  // namespace

// When the wheels of its feed left the ground, the first point in the air being `air`: the first reports in the air
// are some height up, which the aircraft climbed in the first seconds after the lift-off at the climb they show (their
// own vertical speed where they show no climb yet), within what an aircraft climbs there. Never before its feed's last
// report on the ground, nor after its first in the air: where the two lie far apart (a gap, a sparse feed) the climb
// alone places the lift-off between them.
uint32_t feedLiftOffTick(const LiveAircraft& ac, size_t air) {
    const StreamPoint& first = ac.stream[air];
    uint32_t ground = nowTick();
    if (air > 0)
        ground = ac.stream[air - 1].tick;
    else if (ac.wayBehindCount > 0)
        ground = ac.wayBehind[ac.wayBehindCount - 1].tick;
    if (tickDiff(first.tick, ground) <= 0) return first.tick;
    double perTick = first.verticalSpeed / 6000.0;
    for (size_t i = ac.stream.size(); i-- > air + 1;) {
        const StreamPoint& p = ac.stream[i];
        const int32_t dt = tickDiff(p.tick, first.tick);
        if (dt < kClimbShownFromTicks || dt > kClimbShownTicks || !p.airborne) continue;
        perTick = (p.altitudeFt - first.altitudeFt) / dt;
        break;
    }
    perTick = std::clamp(perTick, limits::kLiftOffClimbMinFpm / 6000.0, limits::kLiftOffClimbMaxFpm / 6000.0);
    const double height = std::max(first.altitudeFt - groundUnderFt(ac), 0.0);
    const int32_t climbed = std::min(static_cast<int32_t>(std::lround(height / perTick)), tickDiff(first.tick, ground));
    return first.tick - static_cast<uint32_t>(climbed);
}

namespace {

// The climb-out's step from now to the feed's altitude at its first point in the air, `air`: the rotation and the
// ramp of the climb-out climb less (climbTicks), and no faster than the aircraft climbs.
void climbOutTowards(LiveAircraft& ac, size_t air) {
    const uint32_t at = ac.stream[air].tick;
    const FeedTrend trend = feedTrendAt(ac, at);
    const double ticks = std::max(climbTicks(ac, std::max(tickDiff(at, nowTick()), kMinTicks)), 1.0);
    const double rise = trend.altitudeFt - ac.position[kPosAlt];
    ac.altStep = rise > 0.0 ? std::min(rise / ticks, climbLimit(ac, trend)) : ac.maxClimbStep;
}

}  // namespace

void rotateForLiftOff(LiveAircraft& ac) {
    // On its take-off roll (or the roll of a touch-and-go), as fast as its category rotates, with its feed's lift-off
    // ahead: a feed that lifts off sooner has the aircraft roll on until then. A helicopter lifts off at any speed.
    if (!ac.takingOff || ac.phase != MovementPhase::Taxi || !ac.onGround || ac.stream.empty() ||
        (ac.groundKt < std::max(limits::kRotateFromKt, rotationKt(ac)) && !isRotor(ac)))
        return;
    const std::optional<size_t> air = liftOffAhead(ac, 0);
    if (!air) return;
    // The nose comes up the rotation's length before the wheels leave the ground, when its feed's did.
    const uint32_t liftOff = feedLiftOffTick(ac, *air);
    const uint32_t rotated = nowTick() + std::max<uint32_t>(ac.rotationTicks, 1);
    // A feed whose heights have it off the ground sooner than its speed allows: the aircraft rolls on until it is fast
    // enough, but no longer than to its feed's first report in the air. Past that, it rotates at once.
    const StreamPoint& first = ac.stream[*air];
    if (!ac.feedAirborne &&
        (tickDiff(rotated, liftOff) < 0 ||
         (ac.groundKt < limits::kLiftOffSpeedShare * first.groundSpeedKt && tickDiff(rotated, first.tick) < 0)))
        return;
    startRotation(ac);
    climbOutTowards(ac, *air);
}

void startTakeOff(LiveAircraft& ac) {
    // A landing's roll-out is no take-off roll, however fast its feed's points on the ground: a report on the ground
    // may carry the approach's speed, stale. A touch-and-go shows itself by points in the air again (the merge starts
    // it then).
    if (ac.rollingOut) return;
    // Nor is a take-off given up before it has braked to a taxi.
    if (ac.motionState == MotionState::RejectedTakeOff) return;
    if (ac.towed) gf_logError("towed aircraft takes-off?");
    ac.takingOff = 1;
    if (ac.throttleIndex != 0) sendThrottleStep(ac, 0);
    sendSpoilers(ac, 0);
    sendFlapsStep(ac, 1);
    ac.landing = 0;
    ac.landed = 0;
    ac.goAround = 0;
    sendLightPattern(ac, LightPattern::TakeOff);
    ac.lateWindowTicks = 5000;
    ac.earlyWindowTicks = 3000;
    if (!ac.identity.airline.empty()) lf_learnSoftStand(ac, true);
    leaveStandBehind(ac);
}

void startRotation(LiveAircraft& ac) {
    const uint32_t rotationTicks = std::max<uint32_t>(ac.rotationTicks, 1);
    ac.rotationCountdown = static_cast<int32_t>(rotationTicks);
    ac.position[kPosBank] = 0.0;
    ac.bankStep = 0.0;
    ac.pitchStep = (ac.takeOffPitch - ac.position[kPosPitch]) / rotationTicks;
    if (!ac.takingOff) startTakeOff(ac);
    ac.feedAirborne = 0;
    ac.setPhase(MovementPhase::TakeOff);
    ac.headingStep = 0.0;
    clearCurve(ac);
    // A touch-and-go rolls on without a take-off start.
    leaveStandBehind(ac);
    if (ac.rollingOut) {
        // Touch and go.
        ac.rollingOut = 0;
        ac.landing = 0;
        ac.landed = 0;
        sendThrottleStep(ac, 4);
        sendSpoilers(ac, 16383);
        sendFlapsStep(ac, 1);
    }
}

void climbOutStep(LiveAircraft& ac) {
    const int32_t c = ac.rotationCountdown - 1;
    ac.rotationCountdown = c;
    double& pitch = ac.position[kPosPitch];
    double& alt = ac.position[kPosAlt];
    // The nose comes up with the wheels on the ground; they leave it as the rotation ends.
    if (c >= 1) {
        if (pitch > ac.takeOffPitch) pitch += ac.pitchStep;
        return;
    }
    if (ac.onGround) {
        // The wheels leave the ground: the steering hands the aircraft over to the steps of the air, which lead from
        // where it is to its aim point at that point's time, at the speed it rolled at (stepMotion).
        ac.onGround = 0;
        groundWayClear(ac);
        airStepsFromHere(ac);
    }
    const double s = (ac.climbPitch - ac.takeOffPitch) / std::max<uint32_t>(ac.climbPitchTicks, 1);
    ac.position[kPosBank] += ac.bankStep;
    if (pitch > ac.climbPitch) pitch += s;
    if (c == 0) return;
    alt += ac.altStep * climbOutShare(c);
    if (c == -300) {
        sendGear(ac, 0);
    } else if (c < -300) {
        if (pitch <= ac.climbPitch) {
            ac.pitchStep = 0.0;
            if (ac.heightAglFt >= 800.0) {
                sendThrottleStep(ac, 3);
                ac.setPhase(MovementPhase::Flying);
                ac.rotationCountdown = 1;
            }
        }
    }
}
