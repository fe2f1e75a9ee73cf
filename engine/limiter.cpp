// The pose limiter (engine/limiter.h).
#include "engine/limiter.h"

#include <algorithm>
#include <cmath>

#include "engine/engine_state.h"
#include "engine/motion_detail.h"
#include "engine/motion_limits.h"
#include "engine/phase.h"

using namespace motion;

namespace {

// Knots for a move of one metre in one tick.
constexpr double kKtPerMetrePerTick = limits::kTicksPerSecond / limits::kMpsPerKt;

// How fast the speed may rise and fall (kt per tick) in a state, and the state's cap (kt).
struct SpeedBand {
    double up, down, capKt;
};

SpeedBand speedBand(const LiveAircraft& ac, MotionState state, uint32_t now) {
    const limits::Acceleration& a = limits::accelerationOf(ac);
    constexpr double perTick = 1.0 / limits::kTicksPerSecond;
    switch (state) {
    case MotionState::TakeOffRoll: return {a.rollUp * perTick, a.rollDown * perTick, limits::kRunwayMaxKt};
    // A roll-out and a rejected take-off only brake.
    case MotionState::RejectedTakeOff:
    case MotionState::RollOut: return {0.0, a.rollDown * perTick, limits::kRunwayMaxKt};
    case MotionState::PushBack: return {a.taxiUp * perTick, a.taxiDown * perTick, limits::kPushBackMaxKt};
    case MotionState::Tow: return {a.taxiUp * perTick, a.taxiDown * perTick, limits::kTowLimitKt};
    case MotionState::Parked:
    case MotionState::Taxi:
    case MotionState::LineUp: return {a.taxiUp * perTick, a.taxiDown * perTick, limits::kTaxiMaxKt};
    case MotionState::Air:
    case MotionState::Approach:
    case MotionState::Flare:
    case MotionState::Hover: break;
    }
    double rate = limits::kAirCruiseKtPerSec;
    const bool afterLiftOff = tickDiff(now, ac.sent.airSinceTick) < limits::kNearGroundTicks;
    if (state == MotionState::Flare || afterLiftOff ||
        (state == MotionState::Approach && ac.heightAglFt < limits::kNearGroundBelowFt))
        rate = limits::kAirNearGroundKtPerSec;
    else if (state == MotionState::Approach || ac.heightAglFt < limits::kApproachBelowFt)
        rate = limits::kAirApproachKtPerSec;
    if (state == MotionState::Hover) rate = std::max(rate, a.taxiUp);
    return {rate * perTick, rate * perTick, 1e9};
}

// The fastest the nose turns in a tick at a speed (rad).
double turnPerTick(const LiveAircraft& ac, MotionState state, double kt) {
    if (!isGroundState(state)) return limits::airLimitsOf(ac).turnDegPerSec * kDeg / limits::kTicksPerSecond;
    double rate = limits::turnPerTick(ac, kt);
    // A tug turns the aircraft as it pushes, standing or not.
    if (state == MotionState::PushBack || state == MotionState::Tow) rate = std::max(rate, limits::kPushBackTurn);
    return rate;
}

void remember(LiveAircraft& ac, uint32_t now, double kt, double trackRad, bool inAir) {
    SentPose& m = ac.sent;
    if (inAir && !m.inAir) m.airSinceTick = now;
    m.latitude = ac.position[kPosLat];
    m.longitude = ac.position[kPosLon];
    m.altitudeFt = ac.position[kPosAlt];
    m.headingRad = ac.position[kPosHeading];
    m.trackRad = trackRad;
    m.kt = kt;
    m.tick = now;
    m.inAir = inAir ? 1 : 0;
    m.known = 1;
    m.shown = 1;
}

double limitAngle(double from, double to, double most) {
    return wrapHeading(from + std::clamp(normalizeAngle(to - from), -most, most));
}

void limitPoseAt(LiveAircraft& ac, uint32_t now) {
    SentPose& m = ac.sent;
    const MotionState state = ac.motionState;
    const bool ground = isGroundState(state);
    auto& p = ac.position;
    if (!m.known) {
        remember(ac, now, std::max(ac.groundKt, 0.0), p[kPosHeading], !ground);
        return;
    }
    const double dt = std::max(tickDiff(now, m.tick), 1);

    // The move it proposes, in metres north and east of the last pose sent.
    const double metresPerDegLon = kMetresPerDegLat * std::max(std::cos(m.latitude * kDeg), 1e-6);
    const double north = (p[kPosLat] - m.latitude) * kMetresPerDegLat;
    const double east = normalizeAngle((p[kPosLon] - m.longitude) * kDeg) * kRad2Deg * metresPerDegLon;
    const double metres = std::hypot(north, east);
    const double kt = metres / dt * kKtPerMetrePerTick;
    const double track = metres > 1e-6 ? wrapHeading(std::atan2(east, north)) : m.trackRad;

    // Its speed: under its state's cap (above it, it brakes down to it as fast as it brakes there).
    const SpeedBand band = speedBand(ac, state, now);
    const double capKt = std::max(band.capKt, m.kt - band.down * dt);
    const double newKt = std::min(kt, capKt);
    if (newKt < kt) {
        const double share = newKt / kt;
        p[kPosLat] = m.latitude + share * north / kMetresPerDegLat;
        double lon = m.longitude + share * east / metresPerDegLon;
        if (lon > 180.0) lon -= 360.0;
        if (lon < -180.0) lon += 360.0;
        p[kPosLon] = lon;
        if (ground) ac.groundKt = ac.groundKt < 0.0 ? -newKt : newKt;
    }

    // Its nose on the ground: no faster than it turns at its speed (not at all standing, but behind a tug or as a
    // helicopter).
    if (ground) {
        const double turn = turnPerTick(ac, state, std::max(newKt, m.kt)) * dt * limits::kSlackShare + 1e-9;
        p[kPosHeading] = limitAngle(m.headingRad, p[kPosHeading], turn);
    }

    // Its height: on the ground on the ground (where the simulator has not reported it yet, where it was); in the air
    // no steeper than its category climbs and sinks, and never below the ground.
    if (ground) {
        p[kPosAlt] = m.groundKnown ? m.groundFt + ac.staticCgFt : m.altitudeFt;
    } else {
        const limits::AirLimits& air = limits::airLimitsOf(ac);
        const double perTick = dt / 6000.0 * limits::kSlackShare;
        p[kPosAlt] =
            std::clamp(p[kPosAlt], m.altitudeFt - air.sinkFpm * perTick, m.altitudeFt + air.climbFpm * perTick);
        if (m.groundKnown && ac.heightAglFt < limits::kApproachBelowFt)
            p[kPosAlt] = std::max(p[kPosAlt], m.groundFt + ac.staticCgFt);
    }
    remember(ac, now, newKt, newKt > 0.0 ? track : m.trackRad, !ground);
}

}  // namespace

void limitPose(LiveAircraft& ac) { limitPoseAt(ac, engineTick.load()); }

void limitCreation(LiveAircraft& ac, SpawnOrder& order, uint32_t shownAt) {
    if (!ac.sent.known) {
        motionStateStart(ac);
        const auto kept = ac.position;
        ac.position[kPosLat] = order.latitude;
        ac.position[kPosLon] = order.longitude;
        ac.position[kPosAlt] = order.altitude;
        ac.position[kPosHeading] = wrapHeading(order.heading * kDeg);
        remember(ac, shownAt, std::fabs(ac.groundKt), ac.position[kPosHeading], !isGroundState(ac.motionState));
        ac.sent.shown = 0;
        ac.position = kept;
        return;
    }
    // A new object of an aircraft that had one (another livery) is created where the last one was, or where the
    // aircraft got to since within what it can do: its old object stood meanwhile, and the new one goes on from
    // where it is created at the speed the old one had.
    SentPose& m = ac.sent;
    const double dt = std::max(tickDiff(shownAt, m.tick), 1);
    const bool ground = isGroundState(ac.motionState);
    const double metresPerDegLon = kMetresPerDegLat * std::max(std::cos(m.latitude * kDeg), 1e-6);
    const double north = (order.latitude - m.latitude) * kMetresPerDegLat;
    const double east = normalizeAngle((order.longitude - m.longitude) * kDeg) * kRad2Deg * metresPerDegLon;
    const double metres = std::hypot(north, east);
    const SpeedBand band = speedBand(ac, ac.motionState, shownAt);
    const double mostMetres = std::min(m.kt + band.up * dt, band.capKt) / kKtPerMetrePerTick * dt;
    if (metres > mostMetres && metres > 0.0) {
        const double share = mostMetres / metres;
        order.latitude = m.latitude + share * north / kMetresPerDegLat;
        order.longitude = m.longitude + share * east / metresPerDegLon;
    }
    const double turn = turnPerTick(ac, ac.motionState, m.kt) * dt;
    order.heading = limitAngle(m.headingRad, wrapHeading(order.heading * kDeg), turn) * kRad2Deg;
    if (ground) {
        if (m.groundKnown) order.altitude = m.groundFt + ac.staticCgFt;
    } else {
        const limits::AirLimits& air = limits::airLimitsOf(ac);
        order.altitude = std::clamp(order.altitude, m.altitudeFt - air.sinkFpm * dt / 6000.0,
                                    m.altitudeFt + air.climbFpm * dt / 6000.0);
    }
    m.latitude = order.latitude;
    m.longitude = order.longitude;
    m.altitudeFt = order.altitude;
    m.headingRad = wrapHeading(order.heading * kDeg);
    m.tick = shownAt;
}

void limiterGroundReport(LiveAircraft& ac, double groundFt) {
    ac.sent.groundFt = groundFt;
    ac.sent.groundKnown = 1;
}
