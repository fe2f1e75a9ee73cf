#pragma once
// What an aircraft can do, by category: how hard it speeds up and brakes, how tight it turns, how fast it may go on
// the ground. Every step of the motion on the ground, and every hand-over from one kind of motion to another
// (creation, lift-off, touchdown, a new object for a new livery), keeps within these figures, so that no aircraft
// jumps, turns standing, runs backwards or races its feed, whatever its feed reports.
//
// Threads: none of its own (constants and pure functions).
// Units: knots and knots per tick, metres, radians; ticks of 10 ms.
#include <algorithm>
#include <array>
#include <cstdint>

#include "engine/aircraft.h"
#include "foundation/engine_clock.h"

namespace limits {

inline constexpr double kTicksPerSecond = 100.0;
inline constexpr double kMpsPerKt = 0.5144444444444445;
inline constexpr double kMetresPerNm = 1852.0;

// Speeding up and braking, kt per second: taxiing, and on the runway (the take-off roll and the roll-out). A jet
// gains 3 to 6 kt a second on its take-off roll and brakes up to about 8 on a short roll-out.
struct Acceleration {
    double taxiUp, taxiDown, rollUp, rollDown;
};
inline constexpr std::array<Acceleration, aircraftCategoryCount> kAcceleration{{
    {3.0, 4.0, 6.0, 8.0},  // Light
    {3.0, 4.0, 7.0, 9.0},  // Buzjets
    {3.0, 4.0, 7.0, 9.0},  // Large
    {2.5, 4.0, 6.0, 8.0},  // Heavy
    {4.0, 5.0, 9.0, 9.5},  // HighPerf
    {4.0, 5.0, 6.0, 6.0},  // Rotorcraft
}};
// The hardest any category speeds up on a roll.
inline constexpr double kHardestRollUpKtPerSec =
    std::max_element(kAcceleration.begin(), kAcceleration.end(), [](const Acceleration& a, const Acceleration& b) {
        return a.rollUp < b.rollUp;
    })->rollUp;
// A roll-out brakes; where it braked harder than its feed (it came down slower than its feed, or braked for a gap in
// its feed) it gains at most this much a second to keep its feed's time, less than a speed over a second shows.
inline constexpr double kRollOutGainKtPerSec = 0.65;
// In the air the speed changes at most this much a second: a lift-off goes on at the speed of the roll, and a
// leg that is short because of its feed's timing is no burst of speed.
inline constexpr double kAirKtPerSec = 8.0;

// The tightest turn on the ground, as a share of the half span: at full nose-wheel steering an airliner turns about a
// point on the line of its main gear, a third to half of its half span out to the side (a 737 about 6 m, a 747 about
// 12 m), never tighter than kMinTurnRadiusM; and the pull to the side a turn may take (about a sixth of a g: a sharp
// turn is taken slowly).
inline constexpr double kTurnRadiusHalfSpans = 0.5;
inline constexpr double kMinTurnRadiusM = 6.0;
inline constexpr double kSideAccelMps2 = 1.5;
// A helicopter turns standing at most this fast (rad per tick, 20 degrees a second).
inline constexpr double kRotorStandingTurn = 20.0 * 0.017453292519943295 / kTicksPerSecond;

// The fastest on the ground: on a runway, and off it whatever its feed (a high-speed exit is taken at up to 60 kt).
inline constexpr double kRunwayMaxKt = 200.0;
inline constexpr double kTaxiMaxKt = 60.0;
// A tug pushes back at walking pace, and turns the aircraft as it goes.
inline constexpr double kPushBackKt = 5.0;
inline constexpr double kPushBackTurn = 6.0 * 0.017453292519943295 / kTicksPerSecond;
// Catching up with its feed on the ground: at most this many times its feed's recent speed and this much more, no
// more than kCatchUpMostKt over it (on a roll half as fast again is 60 kt too fast), and at least kCatchUpFloorKt (to
// reach a stop its feed came to); a tow catches up less.
inline constexpr double kCatchUpFactor = 1.5;
inline constexpr double kCatchUpMarginKt = 3.0;
inline constexpr double kCatchUpMostKt = 15.0;
inline constexpr double kCatchUpFloorKt = 8.0;
inline constexpr double kTowFactor = 1.2;
inline constexpr double kTowMaxKt = 12.0;
// Faster than this on the ground an aircraft is on its take-off roll or its roll-out, whatever its flags say.
inline constexpr double kRollFromKt = 40.0;
// Slower than this no aircraft rotates for its lift-off.
inline constexpr double kRotateFromKt = 43.0;
// The climb in the first seconds after the wheels leave the ground, ft per minute: no aircraft climbs slower or
// faster there. Its feed's first reports in the air, their height over their climb, tell when they left it.
inline constexpr double kLiftOffClimbMinFpm = 500.0;
inline constexpr double kLiftOffClimbMaxFpm = 4000.0;
// No aircraft lifts off much slower than it flies just after: at least this share of its feed's speed in its first
// report in the air.
inline constexpr double kLiftOffSpeedShare = 0.85;

inline const Acceleration& accelerationOf(const LiveAircraft& ac) {
    return kAcceleration[ac.category < kAcceleration.size() ? ac.category : 2];
}
inline bool isRotor(const LiveAircraft& ac) {
    return ac.category == static_cast<uint32_t>(AircraftCategory::Rotorcraft);
}
// On the runway: in a state of the runway (engine/phase.h) or lining up for its take-off (it sets off on its roll from
// there), or, in the tick of its touchdown, rolling out by its flags. Its speed alone puts no aircraft on a runway: off
// it the taxi's cap holds whatever its feed. A roll-out braked to a taxi taxis, though its flags may hold the roll-out
// on.
inline bool onRunway(const LiveAircraft& ac, double) {
    switch (ac.motionState) {
    case MotionState::LineUp:
    case MotionState::TakeOffRoll:
    case MotionState::RejectedTakeOff:
    case MotionState::RollOut: return true;
    case MotionState::Air:
    case MotionState::Approach:
    case MotionState::Flare: return ac.takingOff || ac.rollingOut;
    default: return false;
    }
}
// Speeding up and braking at this speed, kt per tick. A rejected take-off only brakes, a roll-out all but.
inline double speedUpPerTick(const LiveAircraft& ac, double kt) {
    if (ac.motionState == MotionState::RollOut) return kRollOutGainKtPerSec / kTicksPerSecond;
    if (ac.motionState == MotionState::RejectedTakeOff) return 0.0;
    const Acceleration& a = accelerationOf(ac);
    return (onRunway(ac, kt) ? a.rollUp : a.taxiUp) / kTicksPerSecond;
}
inline double brakePerTick(const LiveAircraft& ac, double kt) {
    const Acceleration& a = accelerationOf(ac);
    return (onRunway(ac, kt) ? a.rollDown : a.taxiDown) / kTicksPerSecond;
}
// The weakest it brakes at, whatever its speed: a stop ahead is planned with it.
inline double leastBrakePerTick(const LiveAircraft& ac) {
    const Acceleration& a = accelerationOf(ac);
    return std::min(a.taxiDown, a.rollDown) / kTicksPerSecond;
}
inline double turnRadiusM(const LiveAircraft& ac) {
    return std::max(kMinTurnRadiusM, kTurnRadiusHalfSpans * ac.halfSpanNm * kMetresPerNm);
}
// The fastest the heading may turn in a tick at a speed (rad): not tighter than the radius, nor with more pull to the
// side than kSideAccelMps2. Standing, a fixed-wing aircraft does not turn at all.
inline double turnPerTick(const LiveAircraft& ac, double kt) {
    const double mps = kt * kMpsPerKt;
    const double rate = std::min(mps / turnRadiusM(ac), mps > 0.0 ? kSideAccelMps2 / mps : 0.0) / kTicksPerSecond;
    return isRotor(ac) ? std::max(rate, kRotorStandingTurn) : rate;
}
// The fastest the aircraft may go on the ground this tick: on a runway kRunwayMaxKt, else kTaxiMaxKt.
inline double groundMaxKt(const LiveAircraft& ac, double kt) { return onRunway(ac, kt) ? kRunwayMaxKt : kTaxiMaxKt; }

}  // namespace limits

// ---------------------------------------------------------------- the pose limiter (engine/limiter.h)
//
// Whatever the motion proposes, the pose sent for an aircraft's object differs from the last one sent only within
// these figures and those above, by its state (engine/phase.h) and category: the caps of speed on the ground, the turn
// at a speed on the ground, the climb and the sink in the air; a new object (another livery) also within the speed
// changes and the turn in the air.
namespace limits {

// In the air, by category: the fastest turn (degrees a second; an airliner flies a rate-one turn at most), the steepest
// climb and sink (ft per minute).
struct AirLimits {
    double turnDegPerSec, climbFpm, sinkFpm;
};
inline constexpr std::array<AirLimits, aircraftCategoryCount> kAirLimits{{
    {6.0, 4000.0, 4000.0},    // Light
    {3.0, 7000.0, 6000.0},    // Buzjets
    {3.0, 6000.0, 6000.0},    // Large
    {3.0, 5000.0, 6000.0},    // Heavy
    {5.0, 15000.0, 10000.0},  // HighPerf
    {10.0, 2500.0, 2500.0},   // Rotorcraft
}};
// Speeding up and slowing down in the air, kt per second: in cruise and climb, on the approach (below
// kApproachBelowFt above the ground), and in the kNearGroundTicks after a lift-off and before a touchdown (the
// flare, and the approach below kNearGroundBelowFt).
inline constexpr double kAirCruiseKtPerSec = 3.0;
inline constexpr double kAirApproachKtPerSec = 5.0;
inline constexpr double kAirNearGroundKtPerSec = 8.0;
inline constexpr double kApproachBelowFt = 2500.0;
inline constexpr double kNearGroundBelowFt = 300.0;
inline constexpr int32_t kNearGroundTicks = 2000;
// The aircraft keeps to a looser rate only so far that its speed over the last few seconds under it already holds to
// the stricter rate that follows: the rate after a lift-off ends this much early, that of a climb below
// kApproachBelowFt this much lower.
inline constexpr int32_t kLooserRateEarlyTicks = 600;
inline constexpr double kLooserRateLowerFt = 500.0;
// Whether the rate of its first seconds in the air holds (after its lift-off, or its creation there).
inline bool justInTheAir(const LiveAircraft& ac, uint32_t now) {
    return ac.sent.inAir && tickDiff(now, ac.sent.airSinceTick) < kNearGroundTicks - kLooserRateEarlyTicks;
}
// A push-back and a tow, whatever their feed: a tug's pace (with a margin over what the steering asks of it).
inline constexpr double kPushBackMaxKt = 6.0;
inline constexpr double kTowLimitKt = 15.0;
// A share over the figures above that the limiter grants: the steps of the motion keep within the figures themselves,
// and what they measure (a speed over its own step, a radius) differs from the limiter's by rounding.
inline constexpr double kSlackShare = 1.02;

inline const AirLimits& airLimitsOf(const LiveAircraft& ac) {
    return kAirLimits[ac.category < kAirLimits.size() ? ac.category : 2];
}

}  // namespace limits
