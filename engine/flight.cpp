// Flight of live aircraft: the aim step in the air and on the runway, the feed's track and time at the aim point, and
// the per-tick motion step that applies the step values. The feed's altitude trend is in engine/feed_trend.cpp, the
// touchdown and the landing in engine/touchdown.cpp, the configuration by height in engine/flight_config.cpp, the
// take-off in engine/take_off.cpp, the height held on the engine's own continuation in engine/stream_end.cpp.
//
// The engine does not simulate flight: at each advance it computes per-tick steps that bring the
// aircraft to its aim point at that point's tick, and every tick adds them.
//
// Threads: run thread (the aircraft belong to the engine tick).
// Units: degrees and radians, feet, knots; ticks of 10 ms.
#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <optional>

#include "airports/parking.h"
#include "engine/air_path.h"
#include "engine/engine_state.h"
#include "engine/feed_trend.h"
#include "engine/ground_steer.h"
#include "engine/motion_detail.h"
#include "engine/motion_limits.h"
#include "engine/touchdown.h"
#include "feed/readers.h"
#include "feed/record_parser.h"
#include "foundation/geodesy.h"

using namespace motion;

namespace {

// How much faster than its feed, or slower than its estimated speed, an aircraft may move to keep its feed's time.
constexpr double kPaceFactor = 1.5;

bool isRotor(const LiveAircraft& ac) { return ac.category == static_cast<uint32_t>(AircraftCategory::Rotorcraft); }

LatLon latLonOf(const StreamPoint& p) { return {p.latitude, p.longitude}; }
LatLon latLonOf(const LiveAircraft& ac) { return {ac.position[kPosLat], ac.position[kPosLon]}; }

double clampAbs(double v, double limit) { return std::clamp(v, -limit, limit); }

uint32_t nowTick() { return engineTick.load(); }

// The aircraft's distance from the selected airport, nm.
double airportDistanceNm(const LiveAircraft& ac) {
    return gf_distanceNm(latLonOf(ac), LatLon{currentAirport.latitude, currentAirport.longitude});
}

}  // namespace

bool airportWithin10Nm(const LiveAircraft& ac) { return airportSelected() && airportDistanceNm(ac) <= 10.0; }

void leaveStandBehind(LiveAircraft& ac) {
    lf_releaseStand(ac);
    ac.standLatitude = 0.0;
    ac.standLongitude = 0.0;
    ac.standHeading = 0.0;
    ac.standId = 0;
    ac.cargo = 0;
}

int32_t motionPressureHpa() { return qnhHpa.load(); }

bool airportSelected() { return !currentAirport.icao.empty(); }

// ---------------------------------------------------------------- estimates

bool allAheadAirborne(const LiveAircraft& ac) {
    for (size_t i = 1; i < ac.stream.size(); ++i)
        if (!ac.stream[i].airborne) return false;
    return true;
}

bool allAheadFast(const LiveAircraft& ac) {
    const double takeOffKt = categoryValues(ac.category).takeOffSpeedKt;
    for (size_t i = 1; i < ac.stream.size(); ++i)
        if (ac.stream[i].groundSpeedKt < takeOffKt) return false;
    return true;
}

double estimateSpeedKt(const LiveAircraft& ac) {
    if (ac.stream.empty()) return 1.0;
    const StreamPoint& head = ac.stream[0];
    if (ac.stream.size() < 2) return std::max(head.groundSpeedKt, 1.0);
    const StreamPoint& next = ac.stream[1];
    if (head.groundSpeedKt == 0.0 && next.groundSpeedKt == 0.0) {
        const int32_t dt = std::max(tickDiff(next.tick, head.tick), kMinTicks);
        return std::max(gf_distanceNm(latLonOf(head), latLonOf(next)) * 360000.0 / dt, 1.0);
    }
    const double mean = (head.groundSpeedKt + next.groundSpeedKt) / 2.0;
    // A mean that is not above 0 would give no finite time; one knot stands in for it.
    return mean > 0.0 ? mean : 1.0;
}

double turnToNextLeg(const LiveAircraft& ac) {
    if (ac.stream.size() < 3) return 0.0;
    const double bearing = gf_initialBearing(latLonOf(ac.stream[1]), latLonOf(ac.stream[2]));
    return normalizeAngle(bearing - ac.position[kPosHeading]);
}

double descentRateFpm(const LiveAircraft& ac) {
    if (ac.heightAglFt <= 100.0) return -600.0;
    const double headVs = ac.stream.empty() ? 0.0 : ac.stream[0].verticalSpeed;
    const double aimVs = ac.stream.size() < 2 ? headVs : ac.stream[1].verticalSpeed;
    return std::min((headVs + aimVs) / 2.0 - (motionPressureHpa() - 1013) * 6.0, -601.0);
}

// ---------------------------------------------------------------- tick window

void setAimTick(LiveAircraft& ac, int32_t ticks) {
    if (ac.stream.size() < 2) return;
    StreamPoint& aim = ac.stream[1];
    const uint32_t now = nowTick();
    const uint32_t wanted = now + static_cast<uint32_t>(std::max(ticks, 0));
    uint32_t result;
    if (ac.extendCount > 0) {
        result = wanted;
    } else {
        // The aircraft keeps its feed's time: it reaches the point when the feed has it there, as far as a speed
        // of at most kPaceFactor times the feed's own allows, and at least the estimate over kPaceFactor. One that
        // fell behind catches up leg by leg instead of carrying its lag on; the windows bound it all the same. The
        // feed's speed is the fastest of the estimate, the reported speeds at both ends and the speed its
        // positions and times show on the leg after the point (an estimate from a standing start is low, and a
        // reported speed can lag behind the positions).
        const uint32_t t = aim.tick;
        const int32_t T = std::max(ticks, 0);
        const double d = gf_distanceNm(latLonOf(ac.stream[0]), latLonOf(aim));
        double shown = 0.0;
        if (ac.stream.size() >= 3 && !ac.stream[2].engineFlag)
            shown = gf_distanceNm(latLonOf(aim), latLonOf(ac.stream[2])) * 360000.0 /
                    std::max(tickDiff(ac.stream[2].tick, t), kMinTicks);
        const double top = kPaceFactor * std::max({T > 0 ? d * 360000.0 / T : 0.0, ac.stream[0].groundSpeedKt,
                                                   aim.groundSpeedKt, shown});
        const int32_t fastestTicks = top > 0.0 ? ticksFor(d, top, 0) : T;
        const uint32_t fastest = now + static_cast<uint32_t>(std::min(fastestTicks, T));
        const uint32_t slowest = now + static_cast<uint32_t>(std::lround(T * kPaceFactor));
        result = t;
        if (tickDiff(result, fastest) < 0) result = fastest;
        if (tickDiff(result, slowest) > 0) result = slowest;
        const uint32_t late = t + static_cast<uint32_t>(ac.lateWindowTicks);
        const uint32_t early = t - static_cast<uint32_t>(ac.earlyWindowTicks);
        if (tickDiff(result, late) > 0) result = late;
        if (tickDiff(result, early) < 0) result = early;
    }
    if (tickDiff(result, now) < 0) result = now;
    aim.tick = result;
}

namespace {

// In the air the aim point is where its feed's track has the aircraft at that point's time: the least-squares line
// through the positions of the points within 5 s of it, the head among them, at least three. Real reports give
// positions in steps (one repeats the last position, the next jumps on), and an aircraft that followed each would
// speed up and slow down by half again its speed. A sparser feed says no more than its points.
void aimOnTrack(LiveAircraft& ac) {
    constexpr int32_t kReachTicks = 500;
    StreamPoint& aim = ac.stream[1];
    if (!aim.airborne || !ac.stream[0].airborne) return;
    const int32_t behind = tickDiff(aim.tick, ac.stream[0].tick);
    if (behind <= 0 || behind > kReachTicks) return;
    double st = 0.0, stt = 0.0, sla = 0.0, slo = 0.0, stla = 0.0, stlo = 0.0, n = 0.0;
    for (const StreamPoint& p : ac.stream) {
        const double t = tickDiff(p.tick, aim.tick);
        if (t > kReachTicks) break;
        // Across the date line the positions are no line.
        if (!p.airborne || p.engineFlag || std::fabs(p.longitude - aim.longitude) > 90.0) return;
        st += t;
        stt += t * t;
        sla += p.latitude;
        slo += p.longitude;
        stla += t * p.latitude;
        stlo += t * p.longitude;
        n += 1.0;
    }
    const double spread = n * stt - st * st;
    if (n < 3.0 || !(spread > 0.0)) return;
    // The lines' values at the aim point's time (t = 0).
    aim.latitude = (sla * stt - st * stla) / spread;
    aim.longitude = (slo * stt - st * stlo) / spread;
}

}  // namespace

void airAimTick(LiveAircraft& ac) {
    if (ac.stream.empty()) return;
    rememberPassedAirPoint(ac, ac.stream[0]);
    if (ac.stream.size() < 2) return;
    // An aircraft that keeps to its feed's clean path is due at each point when its feed is: the path, not the time of
    // each point, sets its speed. Its last legs to a touchdown lead to the touchdown's place at its time instead.
    if (airpath::takesOver(ac, ac.stream[0].airborne && touchdownAhead(ac).has_value())) return;
    const StreamPoint& head = ac.stream[0];
    const StreamPoint& aim = ac.stream[1];
    if (aim.engineFlag) {
        if (isRotor(ac)) groundAimTick(ac);
        return;
    }
    aimOnTrack(ac);
    double speed;
    if (ac.landing && !aim.airborne)
        speed = head.groundSpeedKt > 0.0 ? head.groundSpeedKt : 100.0;
    else
        speed = estimateSpeedKt(ac);
    setAimTick(ac, ticksFor(gf_distanceNm(latLonOf(head), latLonOf(aim)), speed));
}

void landingLegSpeed(LiveAircraft& ac) {
    if (ac.stream.size() < 2) return;
    const StreamPoint& aim = ac.stream[1];
    if (aim.airborne || aim.engineFlag || !(ac.stepKt > 0.0)) return;
    // No faster than its feed reports there (a feed that reports no speed goes by its positions), nor than its
    // positions say: those of a feed on the ground may lag behind its reported speeds, and the aircraft goes on to the
    // next of them from where it touched down.
    const double reportedKt = aim.groundSpeedKt > 0.0 ? estimateSpeedKt(ac) : ac.stepKt;
    const double kt = std::min({ac.stepKt, reportedKt, limits::kRunwayMaxKt});
    ac.latStep *= kt / ac.stepKt;
    ac.lonStep *= kt / ac.stepKt;
    ac.stepKt = kt;
}

bool skipToAirborne(LiveAircraft& ac, size_t n) {
    if (n < 2 || ac.stream.size() < n || !ac.stream[n - 1].airborne) return false;
    ac.stream.erase(ac.stream.begin() + 1, ac.stream.begin() + static_cast<std::ptrdiff_t>(n - 1));
    const double d = gf_distanceNm(latLonOf(ac.stream[0]), latLonOf(ac.stream[1]));
    setAimTick(ac, ticksFor(d, estimateSpeedKt(ac)));
    climbStepToNext(ac, feedTrendAt(ac, ac.stream[1].tick));
    return true;
}

void climbStepToNext(LiveAircraft& ac, const FeedTrend& trend) {
    if (ac.stream.size() < 2) return;
    const double alt = ac.position[kPosAlt];
    ac.altStep = trend.altitudeFt > alt ? std::min(stepTo(ac, trend.altitudeFt), climbLimit(ac, trend)) : 0.0;
}

// ---------------------------------------------------------------- air aim step

void lowVerticalStep(LiveAircraft& ac) {
    double vsSum = 0.0;
    for (const auto& p : ac.stream) vsSum += p.verticalSpeed;
    if (!ac.landing && vsSum > 100.0) {
        const size_t last = std::min<size_t>(ac.stream.size() - 1, 10);
        for (size_t n = 3; n <= last; ++n) {
            if (skipToAirborne(ac, n)) {
                sendGear(ac, 1);
                return;
            }
        }
        StreamPoint& aim = ac.stream[1];
        aim.verticalSpeed = std::max(aim.verticalSpeed, 601.0);
        ac.targetVsFpm = aim.verticalSpeed;
        ac.altStep = aim.verticalSpeed / 6000.0;
        sendGear(ac, 1);
        return;
    }
    const double v = descentRateFpm(ac);
    ac.stream[1].verticalSpeed = v;
    ac.targetVsFpm = v;
    ac.altStep = v / 6000.0;
    sendGear(ac, 1);
}

void airVerticalStep(LiveAircraft& ac, const FeedTrend& trend) {
    const StreamPoint& head = ac.stream[0];
    StreamPoint& aim = ac.stream[1];
    // The aircraft follows its feed's trend, not each report.
    const double s = stepTo(ac, trend.altitudeFt);
    if (!ac.landing) {
        if (ac.heightAglFt > 1000.0 || trend.stepFt < 0.0) {
            // High up, or where the feed descends (an arrival, the dip before a go-around), the aircraft goes with it.
            ac.altStep = s;
        } else {
            // A low aircraft whose feed climbs or flies level never sinks; one below its feed climbs to it, and none
            // climbs away above it.
            ac.altStep = std::max(s, 0.0);
        }
        return;
    }
    // Level feed points at the ground are the touchdown and the roll-out of a feed without the field's elevation:
    // the aircraft goes down to touch the ground. Level points higher up are a level part of the approach.
    if (head.altitudeFt == aim.altitudeFt && ac.heightAglFt <= 1000.0 &&
        head.verticalSpeed + aim.verticalSpeed <= 100.0 && heightOverGroundFt(ac, aim) <= kAtTheGroundFt &&
        !climbsAwayAfter(ac, 1)) {
        const double v = descentRateFpm(ac);
        aim.verticalSpeed = v;
        ac.targetVsFpm = v;
        ac.altStep = v / 6000.0;
    } else {
        ac.altStep = s;
    }
}

void setBankStep(LiveAircraft& ac, double headingChange, int32_t dt) {
    const CategoryValues& cv = categoryValues(ac.category);
    // The heading change in radians is taken as the bank in radians (one radian asks for 57.3
    // degrees of bank) before the category's limit; a right turn banks to the negative side.
    const double target = -clampAbs(headingChange, cv.maxBank);
    ac.bankStep = clampAbs((target - ac.position[kPosBank]) / std::max(dt, 1), cv.maxBankStep);
}

void flightAimStep(LiveAircraft& ac) {
    if (ac.stream.size() < 2) return;
    if (ac.phase != MovementPhase::TakeOff && ac.phase != MovementPhase::Flying) ac.setPhase(MovementPhase::Flying);
    {
        const StreamPoint& aim = ac.stream[1];
        ac.targetSpeedKt = aim.airSpeedKt;
        ac.targetVsFpm = aim.verticalSpeed;
    }

    // Vertical: the steps of the branches below, within the limits of a climb and a sink applied once after them.
    noteContinuationClimb(ac);
    if (ac.flareStage == 0) {
        const FeedTrend trend = feedTrendAt(ac, ac.stream[1].tick);
        const bool headAir = ac.stream[0].airborne != 0;
        const bool aimAir = ac.stream[1].airborne != 0;
        const std::optional<size_t> touchdown = headAir ? touchdownAhead(ac) : std::nullopt;
        if (holdsHeightOnContinuation(ac)) {
            // Its climb or descent levels off tick by tick (stepMotion).
        } else if (!headAir && !aimAir) {
            lowVerticalStep(ac);
        } else if (!headAir && aimAir) {
            climbStepToNext(ac, trend);
        } else if (touchdown) {
            descendToTouchdown(ac, *touchdown);
            if (!aimAir) sendGear(ac, 1);
        } else {
            airVerticalStep(ac, trend);
        }
        if (!holdsHeightOnContinuation(ac)) limitVerticalStep(ac, trend);
        if (feedStillReportsOnContinuation(ac) && ac.heightAglFt + ac.altStep * ticksToAim(ac) < kNoLandingFloorFt)
            ac.altStep = std::max(ac.altStep, std::min(0.0, (kNoLandingFloorFt - ac.heightAglFt) / ticksToAim(ac)));
    }
    // The vertical step may have dropped points: read the aim point and its ticks again.
    const StreamPoint& aim = ac.stream[1];
    const int32_t dt = ticksToAim(ac);
    const CategoryValues& cv = categoryValues(ac.category);

    // Pitch.
    if (ac.phase == MovementPhase::Flying) {
        double c = aim.verticalSpeed;
        c = c >= 0.0 ? std::min(c, 2400.0) : std::max(c, -3000.0) / 2.0;
        const double target = -0.05235987755982989 - (c / 600.0) * 2.2 * 0.017453292519943295;
        ac.pitchStep = clampAbs((target - ac.position[kPosPitch]) / dt, cv.maxPitchStep);
    }

    // Heading and bank: tick by tick along its feed's clean path, where it keeps to one.
    if (ac.airFollowing) {
        flightConfigByHeight(ac);
        return;
    }
    double dh;
    const double lowLimit = ac.landing ? 2000.0 : 1000.0;
    if (aim.feedHeading && aim.hasElement23 && aim.hasTrueHeading && ac.heightAglFt < lowLimit)
        dh = normalizeAngle(aim.trueHeadingRad - ac.position[kPosHeading]);
    else
        dh = turnToNextLeg(ac);
    ac.headingStep = dh / dt;
    if (aim.hasElement23)
        ac.bankStep = (aim.element23Rad - ac.position[kPosBank]) / dt;
    else
        setBankStep(ac, dh, dt);
    flightConfigByHeight(ac);
}

// ---------------------------------------------------------------- ground aim step and take-off

namespace {

// Whether the points from the head on show a take-off roll; a helicopter's, a point in the air. The engine's own points
// where its feed went quiet show none: they go on at its feed's last reported speed, which may be a stale one.
bool takeOffRollAhead(const LiveAircraft& ac) {
    for (size_t i = 0; i + 1 < ac.stream.size() && !ac.stream[i + 1].continuation; ++i)
        if (gf_showsTakeOffRoll(ac.stream[i], ac.stream[i + 1]) || (isRotor(ac) && ac.stream[i + 1].airborne))
            return true;
    return false;
}

}  // namespace

void groundAimStep(LiveAircraft& ac) {
    if (ac.stream.size() < 2) return;
    if (ac.phase == MovementPhase::Parked || ac.phase == MovementPhase::Flying) ac.setPhase(MovementPhase::Taxi);
    // The merge starts a roll that it sees in a point added to an aircraft in the simulator; an aircraft first seen
    // in its roll may have all its points from before it was there. Without the start it would stop at the end of
    // its points as a taxiing aircraft does, to hold. One that landed here is in its roll-out or its taxi in, whatever
    // speed its reports on the ground carry; a touch-and-go shows itself by points in the air.
    if (ac.phase == MovementPhase::Taxi && !ac.takingOff && !ac.rollingOut && !ac.landed && takeOffRollAhead(ac))
        startTakeOff(ac);
    // An aircraft that came down to the runway with a feed that stays in the air and climbs away from it (a low
    // approach, a touch-and-go reported in the air) goes round with it at once: its roll-out is none.
    if (ac.rollingOut && !ac.takingOff && ac.stream[0].airborne && climbsAwayAfter(ac, 0))
        lf_restartTakeOffAfterTouchdown(ac);

    // Throttle.
    if (!ac.takingOff && !ac.rollingOut) {
        sendThrottleStep(ac, 0);
    } else if (ac.rollingOut) {
        rollOutStep(ac);
    } else if (isRotor(ac)) {
        sendThrottleStep(ac, 4);
    } else {
        const double g0 = ac.stream[0].groundSpeedKt;
        const double g1 = ac.stream[1].groundSpeedKt;
        if (g0 >= 25.0 || g1 >= 30.0)
            sendThrottleStep(ac, 4);
        else if (g0 >= 20.0 || g1 >= 25.0)
            sendThrottleStep(ac, 2);
        else if (g0 >= 15.0 || g1 >= 20.0)
            sendThrottleStep(ac, 1);
        else
            sendThrottleStep(ac, 0);
    }
    if (!ac.rollingOut && !ac.takingOff) lowerWindows(ac);

    if (ac.flareStage == 0 && ac.phase != MovementPhase::TakeOff) {
        ac.position[kPosPitch] = ac.staticPitch;
        ac.pitchStep = 0.0;
        ac.position[kPosBank] = 0.0;
        ac.bankStep = 0.0;
    }
    const int32_t dt = ticksToAim(ac);
    if (curveActive(ac)) ac.curveTStep = 1.0 / dt;
    ac.targetSpeedKt =
        ac.phase == MovementPhase::PushingBack ? -ac.stream[1].groundSpeedKt : ac.stream[1].groundSpeedKt;

    // A point of its feed in the air from which it stays there, reached on its roll (not a stale altitude far up): its
    // feed's lift-off is behind it.
    if (ac.takingOff && ac.stream[0].airborne && liftOffAhead(ac, 0) == std::optional<size_t>(0) &&
        ac.stream[0].altitudeFt - groundUnderFt(ac) <= kStrayFt)
        ac.feedAirborne = 1;
    // Rotation decision. With its feed's lift-off ahead the rotation starts when it is due (rotateForLiftOff, every
    // tick); without one (its feed ends on its roll, and its own points go on) every point ahead must climb.
    if (!ac.takingOff || ac.phase == MovementPhase::TakeOff || ac.groundKt < limits::kRotateFromKt || liftOffAhead(ac))
        return;
    for (size_t i = 1; i < ac.stream.size(); ++i)
        if (ac.stream[i].verticalSpeed <= 256.0) return;
    ac.altStep = ac.maxClimbStep;
    startRotation(ac);
}

// ---------------------------------------------------------------- the per-tick step

namespace {

// A climb-out goes over to the speed of its steps, but no further from the speed its feed reports at its aim point
// than these: the positions of a feed's first reports in the air may lie far apart or close together in time (their
// time stamps jitter), and its speed, not theirs, is the aircraft's.
constexpr double kClimbOutOverShare = 0.05, kClimbOutOverKt = 10.0;
constexpr double kClimbOutUnderShare = 0.1, kClimbOutUnderKt = 10.0;

double climbOutKt(const LiveAircraft& ac) {
    if (ac.phase != MovementPhase::TakeOff || ac.onGround || ac.stream.size() < 2) return ac.stepKt;
    const double reported = ac.stream[1].airborne ? ac.stream[1].groundSpeedKt : 0.0;
    if (!(reported > 0.0)) return ac.stepKt;
    return std::clamp(ac.stepKt, (1.0 - kClimbOutUnderShare) * reported - kClimbOutUnderKt,
                      (1.0 + kClimbOutOverShare) * reported + kClimbOutOverKt);
}

// Between its feed's points in the air the aircraft flies at its feed's speed there (startAirSteps), and takes back what
// it is behind or ahead of its feed's time at the next point over about kStepLagSec, no faster than it can end the
// catch-up at kStepLagBrakeShare of the rate its speed may change at, and within kStepLagShare and kStepLagMarginKt of
// that speed: the times and places of single reports jitter, and a speed from one point to the next would carry each
// jitter into the aircraft's speed.
constexpr double kTicksPerHour = 360000.0;
constexpr double kStepLagSec = 60.0;
constexpr double kStepLagBrakeShare = 0.5;
constexpr double kStepLagShare = 0.1, kStepLagMarginKt = 20.0;
constexpr double kStepLagLeastSec = 5.0, kStepLagFinalShare = 0.2;
// Its feed's speed is that its positions show over this (at least kStepBaseLeastTicks), or its reported one where the
// two agree within kStepBaseAgreeKt.
constexpr int32_t kStepBaseTicks = 3000, kStepBaseLeastTicks = 1000;
constexpr double kStepBaseAgreeKt = 20.0;
// A touchdown of its feed within this lies near ahead.
constexpr int32_t kStepTouchdownTicks = 6000;

// An aeroplane in the air slows down to no less than this share of its category's take-off speed (a stall's, against
// a strong headwind), whatever its feed's positions ahead show (a feed's positions on the runway at a taxi's speed
// while the aircraft still comes down to it); one already slower is not made to speed up.
constexpr double kSlowestInAirShare = 0.6;

double slowestInAirKt(const LiveAircraft& ac) {
    if (isRotor(ac)) return 0.0;
    return std::min(ac.groundKt, kSlowestInAirShare * categoryValues(ac.category).takeOffSpeedKt);
}

double airStepKt(const LiveAircraft& ac, double mostKtPerTick) {
    const double base = ac.stepBaseKt;
    if (!(base > 0.0)) return ac.stepKt;
    // Towards its feed's touchdown the lag is taken back within a third of the time left to it, at least
    // kStepLagLeastSec, and by more of its speed: it touches down where and when its feed does.
    double lagSec = kStepLagSec, share = kStepLagShare;
    if (ac.stepTouchdownTick != 0) {
        lagSec = std::clamp(tickDiff(ac.stepTouchdownTick, nowTick()) / limits::kTicksPerSecond / 3.0, kStepLagLeastSec,
                            kStepLagSec);
        share = kStepLagFinalShare;
    }
    const double behindNm = ac.stepsBehindNm;
    const double brakeKt =
        std::sqrt(2.0 * kStepLagBrakeShare * mostKtPerTick * limits::kTicksPerSecond * 3600.0 * std::fabs(behindNm));
    const double wanted = base + std::clamp(behindNm * 3600.0 / lagSec, -brakeKt, brakeKt);
    return std::max(
        std::clamp(wanted, (1.0 - share) * base - kStepLagMarginKt, (1.0 + share) * base + kStepLagMarginKt),
        slowestInAirKt(ac));
}

// In the air between its feed's points the aircraft flies where its nose points, and turns it towards a point of its
// feed's way kPursueSec ahead (at least kPursueLeastNm), no faster than its category turns: the way from one point to
// the next bends at each point, and an aircraft that kept to it would fly sideways there, or swing its nose. Its nose
// goes over to that point's bearing over about kPursueTurnSec.
constexpr double kPursueSec = 10.0;
constexpr double kPursueLeastNm = 0.03;
constexpr double kPursueTurnSec = 1.0;
// On its way down to its feed's touchdown it looks this far ahead: its wheels touch on the runway, however late its
// feed turned onto it.
constexpr double kRunwayLookSec = 5.0;
constexpr double kRunwayLookLeastNm = 0.16;
// Slower, it goes from point to point (a helicopter, or a feed whose ground reports came as the air's). One that
// pursues goes on doing so down to kPursueUntilKt, and goes over to its steps from where it is then: the steps of
// the leg it is on lead from where it was at the leg's start (behind it, where it ran ahead of its feed), and one that
// went over to them at once would fly back.
constexpr double kPursueFromKt = 60.0;
constexpr double kPursueUntilKt = 40.0;

// Whether its feed's touchdown (its first point on the ground) lies within kTouchdownNearSec ahead at its speed: from
// there on it looks along the runway beyond (pursueStep).
constexpr double kTouchdownNearSec = 20.0;
bool touchdownNear(const LiveAircraft& ac) {
    if (!ac.landing) return false;
    const double nearNm = std::max(ac.groundKt * kTouchdownNearSec / 3600.0, kRunwayLookLeastNm);
    for (const StreamPoint& p : ac.stream) {
        if (p.airborne || p.continuation) continue;
        return gf_distanceNm(LatLon{ac.position[kPosLat], ac.position[kPosLon]}, LatLon{p.latitude, p.longitude}) <=
               nearNm;
    }
    return false;
}

void pursueStep(LiveAircraft& ac, bool onToTheRunway = false) {
    double& heading = ac.position[kPosHeading];
    // Its feed's points in a flat frame about the aircraft, nm east and north (they lie a few miles off at most): each
    // tick looks at them all, and a bearing is taken of the one it turns towards only.
    const double lat = ac.position[kPosLat], lon = ac.position[kPosLon];
    const double nmPerDegLon = 60.0 * std::max(std::cos(lat * kDeg), 1e-6);
    const double noseEast = std::sin(heading), noseNorth = std::cos(heading);
    const double lookNm = std::max(ac.groundKt * kPursueSec / 3600.0, kPursueLeastNm);
    // A point behind it is one it passed (its feed's positions lag, or it went on ahead of them): behind it along its
    // feed's way there, from the point before (one that lies off to the side of an aircraft that strayed from its
    // feed's way is no point it passed, however far round from its nose).
    auto passed = [&](size_t i, double east, double north) {
        const StreamPoint& p = ac.stream[i];
        const StreamPoint& q = ac.stream[i > 0 ? i - 1 : 0];
        const double wayEast = normalizeAngle((p.longitude - q.longitude) * kDeg) / kDeg * nmPerDegLon;
        const double wayNorth = (p.latitude - q.latitude) * 60.0;
        const bool wayKnown = wayEast * wayEast + wayNorth * wayNorth > 1e-8;
        return wayKnown ? east * wayEast + north * wayNorth < 0.0 : east * noseEast + north * noseNorth < 0.0;
    };
    bool found = false;
    double towardsEast = 0.0, towardsNorth = 0.0;
    for (size_t i = 1; i < ac.stream.size() && !onToTheRunway; ++i) {
        const StreamPoint& p = ac.stream[i];
        if (!p.airborne && !p.continuation) break;
        const double east = normalizeAngle((p.longitude - lon) * kDeg) / kDeg * nmPerDegLon;
        const double north = (p.latitude - lat) * 60.0;
        if (passed(i, east, north)) continue;
        found = true;
        towardsEast = east;
        towardsNorth = north;
        if (east * east + north * north >= lookNm * lookNm) break;
    }
    // On its way down to its feed's touchdown (the head of its stream) it turns towards the place kRunwayLookSec ahead
    // along its way, through that point and on along its feed's roll-out beyond: it makes for the point itself while
    // it is further, and turns onto the runway's line as it comes to it.
    if (onToTheRunway) {
        double fromEast = 0.0, fromNorth = 0.0,
               left = std::max(ac.groundKt * kRunwayLookSec / 3600.0, kRunwayLookLeastNm);
        for (size_t i = 0; i < ac.stream.size(); ++i) {
            const StreamPoint& p = ac.stream[i];
            const double east = normalizeAngle((p.longitude - lon) * kDeg) / kDeg * nmPerDegLon;
            const double north = (p.latitude - lat) * 60.0;
            // Points it passed are none of its way ahead.
            if (!found && passed(i, east, north)) continue;
            const double leg = std::hypot(east - fromEast, north - fromNorth);
            found = true;
            if (leg >= left) {
                towardsEast = fromEast + (east - fromEast) * left / leg;
                towardsNorth = fromNorth + (north - fromNorth) * left / leg;
                break;
            }
            left -= leg;
            towardsEast = fromEast = east;
            towardsNorth = fromNorth = north;
        }
    }
    double turn = 0.0;
    if (found) {
        const double most = airpath::turnPerTick(ac);
        turn = std::clamp(normalizeAngle(std::atan2(towardsEast, towardsNorth) - heading) /
                              (kPursueTurnSec * limits::kTicksPerSecond),
                          -most, most);
    }
    heading = wrapHeading(heading + turn);
    ac.headingStep = turn;
    const CategoryValues& cv = categoryValues(ac.category);
    const double bank =
        std::clamp(-std::atan(turn * limits::kTicksPerSecond * ac.groundKt * 0.5144444444444445 / 9.80665), -cv.maxBank,
                   cv.maxBank);
    ac.bankStep = std::clamp(bank - ac.position[kPosBank], -cv.maxBankStep, cv.maxBankStep);
}

}  // namespace

void startAirSteps(LiveAircraft& ac, size_t aim) {
    ac.stepsBehindNm = 0.0;
    ac.stepBaseKt = 0.0;
    ac.stepTouchdownTick = 0;
    const size_t from = aim > 0 ? aim - 1 : 0;
    if (ac.stream.size() <= aim || !ac.stream[from].airborne) return;
    const StreamPoint& head = ac.stream[from];
    double reported = ac.stream[aim].groundSpeedKt;
    if (head.groundSpeedKt > 0.0 && reported > 0.0) reported = 0.5 * (reported + head.groundSpeedKt);
    // The positions' speed: from the point before the aim to its last point in the air within kStepBaseTicks, and no
    // further than its feed's touchdown. A feed without the field's elevation reports its roll-out in the air, level
    // at the field's height: its positions there show the roll-out's braking, no speed of the approach.
    const std::optional<size_t> touchdown = touchdownAhead(ac);
    size_t last = from;
    for (size_t i = from + 1; i < ac.stream.size(); ++i) {
        const StreamPoint& p = ac.stream[i];
        if (!p.airborne || p.engineFlag || tickDiff(p.tick, head.tick) > kStepBaseTicks) break;
        last = i;
        if (touchdown && i >= *touchdown) break;
    }
    const int32_t span = tickDiff(ac.stream[last].tick, head.tick);
    const double shownKt = span >= kStepBaseLeastTicks
                               ? gf_distanceNm(latLonOf(head), latLonOf(ac.stream[last])) * kTicksPerHour / span
                               : 0.0;
    // A landing's reported speeds never rise in its stream (the merge holds them to the last one's): where its
    // positions speed up, their speed is its feed's.
    if (reported > 0.0 && (!(shownKt > 0.0) || std::fabs(reported - shownKt) <= kStepBaseAgreeKt) &&
        !(ac.landing && shownKt > reported))
        ac.stepBaseKt = reported;
    else
        ac.stepBaseKt = shownKt;
    // How far it is behind where it would be at its feed's speed: against its aim point; or, where its feed's
    // touchdown lies near ahead, at the speed that brings it there at its time (the points before it may ask any
    // speed of their legs).
    const uint32_t now = nowTick();
    ac.stepsBehindNm = (ac.stepKt - ac.stepBaseKt) * std::max(tickDiff(ac.stream[aim].tick, now), 0) / kTicksPerHour;
    for (size_t i = aim; i < ac.stream.size(); ++i) {
        const StreamPoint& p = ac.stream[i];
        const int32_t left = tickDiff(p.tick, now);
        if (left > kStepTouchdownTicks) break;
        if (p.airborne && touchdown != i) continue;
        if (!p.engineFlag && left >= kMinTicks) {
            ac.stepBaseKt =
                gf_distanceNm(LatLon{ac.position[kPosLat], ac.position[kPosLon]}, latLonOf(p)) * kTicksPerHour / left;
            ac.stepsBehindNm = 0.0;
            ac.stepTouchdownTick = p.tick;
        }
        break;
    }
}

void stepMotion(LiveAircraft& ac) {
    const std::array<double, 8> before = ac.position;
    rotateForLiftOff(ac);
    double& heading = ac.position[kPosHeading];
    const bool groundPhase = ac.phase == MovementPhase::PushingBack || ac.phase == MovementPhase::PushedBack ||
                             ac.phase == MovementPhase::Taxi || ac.phase == MovementPhase::Parking;
    if (gf_groundSteered(ac)) {
        groundSteerStep(ac);
    } else if (curveActive(ac)) {
        curveMotionStep(ac);
    } else if (airpath::step(ac)) {
        // Along its feed's clean path in the air.
    } else {
        const bool towardsGround =
            ac.phase == MovementPhase::Flying && !ac.onGround && !ac.stream.empty() && !ac.stream.front().airborne;
        // So does a climb-out once its wheels are off the ground: a roll that ran ahead of its feed's points (a
        // touch-and-go's) would fly back to them.
        const bool pursues = !ac.onGround && !towardsGround &&
                             ac.groundKt >= (ac.airPursuing ? kPursueUntilKt : kPursueFromKt) &&
                             ((ac.phase == MovementPhase::Flying && ac.stepBaseKt > 0.0) ||
                              (ac.phase == MovementPhase::TakeOff && !isRotor(ac)));
        if (ac.airPursuing && !pursues && !ac.onGround && !towardsGround && ac.phase == MovementPhase::Flying &&
            ac.stream.size() >= 2 && !ac.stream[1].engineFlag)
            stepsToAim(ac);
        ac.airPursuing = pursues ? 1 : 0;
        if (pursues) {
            pursueStep(ac, touchdownNear(ac));
        } else if (!groundPhase && !towardsGround) {
            heading = wrapHeading(heading + ac.headingStep);
        } else if (ac.phase == MovementPhase::Parking || ac.turningToTarget) {
            heading = turnTowards(heading, ac.targetHeading, ac.turnStep);
        }
        if (ac.phase != MovementPhase::PushedBack) {
            // From its take-off roll the speed goes over to that of the steps within what the aircraft can speed up or
            // slow down: a lift-off goes on at the speed of its roll, however far its feed's next point lies.
            double share = 1.0;
            // So does an aircraft in the air on its way down to the ground (to its touchdown and past it until its
            // wheels touch): it lands at the speed its approach had.
            // In the air it keeps to its feed's speed there (startAirSteps); where that is not known, it goes from
            // point to point.
            const bool inAir = ac.phase == MovementPhase::Flying && !ac.onGround;
            const bool pointToPoint = inAir && !towardsGround && !(ac.stepBaseKt > 0.0);
            if (ac.phase != MovementPhase::TakeOff && (!inAir || pointToPoint)) {
                ac.groundKt = ac.stepKt;
            } else if (ac.phase == MovementPhase::TakeOff || towardsGround) {
                // A little under the rate: the speed over any few seconds then changes by less than it.
                constexpr double kMostKt = 0.95 * limits::kAirKtPerSec / limits::kTicksPerSecond;
                const double wantKt = towardsGround ? std::max(climbOutKt(ac), slowestInAirKt(ac)) : climbOutKt(ac);
                ac.groundKt = std::clamp(wantKt, ac.groundKt - kMostKt, ac.groundKt + kMostKt);
                share = ac.stepKt > 0.0 ? ac.groundKt / ac.stepKt : 1.0;
            } else {
                const double mostKt = airpath::speedChangePerTick(ac);
                ac.groundKt = std::clamp(airStepKt(ac, mostKt), ac.groundKt - mostKt, ac.groundKt + mostKt);
                share = ac.stepKt > 0.0 ? ac.groundKt / ac.stepKt : 1.0;
                ac.stepsBehindNm += (ac.stepBaseKt - ac.groundKt) / kTicksPerHour;
            }
            // On its way down to the ground it flies where its nose points, at its step's speed, the nose turned
            // towards its feed's touchdown and the runway beyond (pursueStep) no faster than its category turns: a
            // feed that turns onto its runway in its last seconds (faster than any aircraft turns) would have it slide
            // sideways onto it. It never flies back to points of its feed on the ground that lie behind it (its
            // wheels touch later than its feed's did): it flies on along its nose, as fast as it goes.
            bool alongNose = false;
            if (towardsGround) {
                const double cosLat = std::max(std::cos(ac.position[kPosLat] * kDeg), 1e-6);
                double degPerTick = ac.groundKt / (60.0 * kTicksPerHour);
                if (ac.latStep * std::cos(heading) + ac.lonStep * cosLat * std::sin(heading) > 0.0) {
                    pursueStep(ac, true);
                    degPerTick = std::hypot(ac.latStep, ac.lonStep * cosLat) * share;
                }
                ac.position[kPosLat] += degPerTick * std::cos(heading);
                ac.position[kPosLon] += degPerTick * std::sin(heading) / cosLat;
                alongNose = true;
            }
            if (pursues) {
                const double cosLat = std::max(std::cos(ac.position[kPosLat] * kDeg), 1e-6);
                const double degPerTick = ac.groundKt / (60.0 * kTicksPerHour);
                ac.position[kPosLat] += degPerTick * std::cos(heading);
                ac.position[kPosLon] += degPerTick * std::sin(heading) / cosLat;
            } else if (!alongNose) {
                ac.position[kPosLat] += ac.latStep * share;
                ac.position[kPosLon] += ac.lonStep * share;
            }
        }
    }

    double& pitch = ac.position[kPosPitch];
    double& bank = ac.position[kPosBank];
    if (ac.phase == MovementPhase::TakeOff) {
        climbOutStep(ac);
    } else {
        if (ac.landing && !ac.onGround && ac.heightAglFt <= 400.0) flareStep(ac);
        if (ac.derotating) {
            // A step that would not lower the nose ends the derotation at once.
            pitch += ac.pitchStep;
            if (pitch > ac.staticPitch || !(ac.pitchStep > 0.0)) {
                pitch = ac.staticPitch;
                ac.pitchStep = 0.0;
                bank = 0.0;
                ac.bankStep = 0.0;
                ac.derotating = 0;
                ac.flareStage = 0;
            }
            bank += ac.bankStep;
        } else if (ac.flareStage == 0 && ac.onGround) {
            pitch = ac.staticPitch;
            bank = 0.0;
        } else {
            pitch += ac.pitchStep;
            if (ac.flareStage != 0 && pitch < -4.0 * kDeg) pitch = -4.0 * kDeg;
            bank += ac.bankStep;
            if (ac.phase == MovementPhase::Flying && ac.flareStage == 0 && !ac.onGround &&
                holdsHeightOnContinuation(ac))
                levelOffOnContinuation(ac);
            ac.position[kPosAlt] += ac.altStep;
        }
    }

    double& lon = ac.position[kPosLon];
    if (lon > 180.0) lon -= 360.0;
    if (lon < -180.0) lon += 360.0;

    // A step value that went wrong never leaves a position or an attitude undefined (their sum is finite where each
    // of them is, but for sums beyond a double's range, which the look at each then passes).
    double sum = 0.0;
    for (const double v : ac.position) sum += v;
    if (!std::isfinite(sum))
        for (size_t i = 0; i < ac.position.size(); ++i)
            if (!std::isfinite(ac.position[i])) ac.position[i] = before[i];
}
