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
// What a speed measured over a tick may differ by from the steering's own through the rounding of the positions.
constexpr double kRoundingKt = 1e-4;
// Slower than this (a few centimetres a second) an aircraft on the ground stands the next tick.
constexpr double kStopsFromKt = 0.2;
// The scale of a degree of longitude is worked out afresh once the pose is this far north or south of where it was
// last worked out: a speed measured with it is then off by less than a thousandth of a knot a tick in the air.
constexpr double kRescaleDeg = 0.002;

// How fast the speed may rise and fall (kt per tick) in a state, and the state's cap (kt).
struct SpeedBand {
    double up, down, capKt;
};

SpeedBand speedBand(const LiveAircraft& ac, MotionState state, uint32_t now) {
    const limits::Acceleration& a = limits::accelerationOf(ac);
    constexpr double perTick = 1.0 / limits::kTicksPerSecond;
    switch (state) {
    case MotionState::TakeOffRoll: return {a.rollUp * perTick, a.rollDown * perTick, limits::kRunwayMaxKt};
    // A line-up sets off on its roll as hard as the roll speeds up, under a taxi's cap until its roll starts.
    case MotionState::LineUp: return {a.rollUp * perTick, a.rollDown * perTick, limits::kTaxiMaxKt};
    // A rejected take-off only brakes, a roll-out all but.
    case MotionState::RejectedTakeOff: return {0.0, a.rollDown * perTick, limits::kRunwayMaxKt};
    case MotionState::RollOut:
        return {limits::kRollOutGainKtPerSec * perTick, a.rollDown * perTick, limits::kRunwayMaxKt};
    // A tug sets the aircraft going at its walking pace, and stops it, within a second.
    case MotionState::PushBack: {
        const double tug = std::max(limits::kPushBackMaxKt, a.taxiDown) * perTick;
        return {tug, tug, limits::kPushBackMaxKt};
    }
    case MotionState::Tow: return {a.taxiUp * perTick, a.taxiDown * perTick, limits::kTowLimitKt};
    case MotionState::Parked:
    case MotionState::Taxi: return {a.taxiUp * perTick, a.taxiDown * perTick, limits::kTaxiMaxKt};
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
    if (!isGroundState(state)) {
        const double air = limits::airLimitsOf(ac).turnDegPerSec * (kDeg / limits::kTicksPerSecond);
        // A helicopter's hover turns as fast as it turns standing.
        return state == MotionState::Hover ? std::max(air, limits::kRotorStandingTurn) : air;
    }
    double rate = limits::turnPerTick(ac, kt);
    // A tug turns the aircraft as it pushes, standing or not.
    if (state == MotionState::PushBack || state == MotionState::Tow) rate = std::max(rate, limits::kPushBackTurn);
    return rate;
}

double metresPerDegLonAt(SentPose& m) {
    if (!(std::fabs(m.latitude - m.scaleLatitude) <= kRescaleDeg)) {
        m.scaleLatitude = m.latitude;
        m.metresPerDegLon = kMetresPerDegLat * std::max(std::cos(m.latitude * kDeg), 1e-6);
    }
    return m.metresPerDegLon;
}

// The way it moved, as a unit vector north and east.
struct Way {
    double north, east;
};

Way wayOf(double trackRad) { return {std::cos(trackRad), std::sin(trackRad)}; }

// The nose of the last pose sent as a unit vector, worked out afresh only once it turned by kNoseRedoRad (a move is
// looked at against it for going back, which a tenth of a degree does not change).
constexpr double kNoseRedoRad = 0.1 * kDeg;
Way noseOf(SentPose& m) {
    if (!(std::fabs(normalizeAngle(m.headingRad - m.noseRad)) < kNoseRedoRad)) {
        m.noseRad = m.headingRad;
        m.noseNorth = std::cos(m.headingRad);
        m.noseEast = std::sin(m.headingRad);
    }
    return {m.noseNorth, m.noseEast};
}

void remember(LiveAircraft& ac, uint32_t now, double kt, Way way, bool inAir) {
    SentPose& m = ac.sent;
    if (inAir && !m.inAir) m.airSinceTick = now;
    m.latitude = ac.position[kPosLat];
    m.longitude = ac.position[kPosLon];
    m.altitudeFt = ac.position[kPosAlt];
    m.headingRad = ac.position[kPosHeading];
    m.trackNorth = way.north;
    m.trackEast = way.east;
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
        remember(ac, now, std::max(ac.groundKt, 0.0), wayOf(p[kPosHeading]), !ground);
        return;
    }
    const double dt = std::max(tickDiff(now, m.tick), 1);

    // The move it proposes, in metres north and east of the last pose sent.
    const double metresPerDegLon = metresPerDegLonAt(m);
    const double north = (p[kPosLat] - m.latitude) * kMetresPerDegLat;
    const double east = normalizeAngle((p[kPosLon] - m.longitude) * kDeg) * kRad2Deg * metresPerDegLon;
    const double metres = std::sqrt(north * north + east * east);
    const double kt = (dt == 1.0 ? metres : metres / dt) * kKtPerMetrePerTick;

    // Its speed. On the ground it speeds up and brakes no harder than its state lets it (a roll-out and a rejected
    // take-off only brake) and stays under the state's cap (above it, it brakes down to it); a move shorter than its
    // braking allows goes on along its way, never back on it. In the air its speed is its motion's (its path keeps it),
    // but in its flare: there it bleeds speed, and never speeds up to make good a lag behind its feed (its roll-out
    // would carry that gain on).
    double lowKt = 0.0, highKt = kt, newKt = kt;
    if (ground) {
        const SpeedBand band = speedBand(ac, state, now);
        highKt = std::max(band.capKt, m.kt - band.down * dt);
        if (m.shown) {
            highKt = std::min(highKt, m.kt + band.up * dt * limits::kSlackShare + kRoundingKt);
            lowKt = std::max(m.kt - band.down * dt * limits::kSlackShare - kRoundingKt, 0.0);
            // A crawl stops at once.
            if (lowKt <= kStopsFromKt) lowKt = 0.0;
        }
        newKt = std::clamp(kt, lowKt, std::max(highKt, lowKt));
    } else if (state == MotionState::Flare && m.shown && m.inAir && kt > m.kt + kRoundingKt) {
        newKt = m.kt;
    }
    Way way{m.trackNorth, m.trackEast};
    if (metres > 1e-6) way = {north / metres, east / metres};
    bool back = false, backInAir = false, bent = false;
    double side = 0.0;  // the move's way off the way it went, to the right (the sine of the angle between them)
    if (ground) {
        // A move back on its way is none on the ground: it brakes on the way it went (a reversal takes a stand-still).
        // The first pose of a new object answered before the tick its creation placed it for goes on from there at
        // its speed.
        if (metres > 1e-6) {
            side = m.trackNorth * way.east - m.trackEast * way.north;
            back = m.kt > 0.0 && way.north * m.trackNorth + way.east * m.trackEast < 0.0;
        }
        if (back) newKt = m.shown ? lowKt : m.kt;
        // Where it goes further than its motion would have it, it goes along its nose (or its tail, pushed back).
        if (back || newKt > kt) {
            const Way nose = wayOf(m.headingRad);
            const bool tail = m.trackNorth * nose.north + m.trackEast * nose.east < 0.0;
            way = tail ? Way{-nose.north, -nose.east} : nose;
        }
    } else if (state != MotionState::Hover && m.shown && metres > 1e-6) {
        // In the air no move goes back against its nose (a helicopter's hover aside): one that would (its place put
        // back onto a feed whose positions jumped back) goes on along its nose at its feed's speed.
        const Way noseWay = noseOf(m);
        backInAir = way.north * noseWay.north + way.east * noseWay.east < 0.0;
        if (backInAir) {
            way = noseWay;
            const double feedKt = ac.stream.empty() ? 0.0 : ac.stream.front().groundSpeedKt;
            newKt = feedKt > 0.0 ? feedKt : std::min(m.kt, kt);
        }
    }
    // Its nose: on the ground no faster than it turns at its speed (not at all standing, but behind a tug or as a
    // helicopter), in the air no faster than its category turns.
    const double turn = turnPerTick(ac, state, std::max(newKt, m.kt)) * dt * limits::kSlackShare + 1e-9;
    // On the ground its wheels take it where its nose points: the way it moves turns no faster than its nose may, so
    // a move that would set it sideways (its motion put back onto a way beside it) bends only as far as that. The tick
    // of its touchdown sets it on the way it rolls; from the next one on its wheels hold it.
    // (A tick's turn is small: its sine is the turn itself to a ten-thousandth.)
    if (ground && std::fabs(side) > turn && !back && newKt <= kt && !m.inAir && m.shown && m.kt > kStopsFromKt) {
        const double by = std::copysign(std::min(turn, 0.5 * kPi), side);
        const double c = std::cos(by), s = std::sin(by);
        way = {m.trackNorth * c - m.trackEast * s, m.trackEast * c + m.trackNorth * s};
        bent = true;
    }
    if (newKt != kt || back || backInAir || bent) {
        const double go = newKt / kKtPerMetrePerTick * dt;
        p[kPosLat] = m.latitude + go * way.north / kMetresPerDegLat;
        double lon = m.longitude + go * way.east / metresPerDegLon;
        if (lon > 180.0) lon -= 360.0;
        if (lon < -180.0) lon += 360.0;
        p[kPosLon] = lon;
        if (ground) ac.groundKt = ac.groundKt < 0.0 ? -newKt : newKt;
    }

    p[kPosHeading] = limitAngle(m.headingRad, p[kPosHeading], turn);

    // Its height: on the ground on the ground (where the simulator has not reported it yet, where it was); in the air
    // no steeper than its category climbs and sinks, and never below the ground.
    if (ground) {
        p[kPosAlt] = m.groundKnown ? m.groundFt + ac.cgHeightFt() : m.altitudeFt;
    } else {
        const limits::AirLimits& air = limits::airLimitsOf(ac);
        const double perTick = dt * (limits::kSlackShare / 6000.0);
        p[kPosAlt] =
            std::clamp(p[kPosAlt], m.altitudeFt - air.sinkFpm * perTick, m.altitudeFt + air.climbFpm * perTick);
        if (m.groundKnown && ac.heightAglFt < limits::kApproachBelowFt)
            p[kPosAlt] = std::max(p[kPosAlt], m.groundFt + ac.cgHeightFt());
    }
    // The first pose of a new object: its speed is not that from where the creation guessed it would be by then, but
    // the one its motion moves at.
    const double sentKt = m.shown || !ground || back ? newKt : std::min(std::fabs(ac.groundKt), highKt);
    remember(ac, now, sentKt, newKt > 0.0 ? way : Way{m.trackNorth, m.trackEast}, !ground);
}

}  // namespace

void limitPose(LiveAircraft& ac) { limitPoseAt(ac, engineTick.load()); }

void limitCreation(LiveAircraft& ac, SpawnOrder& order, uint32_t shownAt) {
    if (!ac.sent.known) {
        motionStateStart(ac);
        const auto kept = ac.position;
        // The way it goes: along its nose, or back from it where its feed has it go that way by then.
        const double metresPerDegLon = kMetresPerDegLat * std::max(std::cos(kept[kPosLat] * kDeg), 1e-6);
        const double north = (order.latitude - kept[kPosLat]) * kMetresPerDegLat;
        const double east = normalizeAngle((order.longitude - kept[kPosLon]) * kDeg) * kRad2Deg * metresPerDegLon;
        const double nose = wrapHeading(order.heading * kDeg);
        const bool backwards =
            std::hypot(north, east) > 0.1 && std::fabs(normalizeAngle(std::atan2(east, north) - nose)) > 0.5 * kPi;
        const double track = backwards ? wrapHeading(nose + kPi) : nose;
        ac.position[kPosLat] = order.latitude;
        ac.position[kPosLon] = order.longitude;
        ac.position[kPosAlt] = order.altitude;
        ac.position[kPosHeading] = wrapHeading(order.heading * kDeg);
        remember(ac, shownAt, std::fabs(ac.groundKt), wayOf(track), !isGroundState(ac.motionState));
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
    const double metresPerDegLon = metresPerDegLonAt(m);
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
        if (m.groundKnown) order.altitude = m.groundFt + ac.cgHeightFt();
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
