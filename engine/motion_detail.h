#pragma once
// The steps of the motion of live aircraft that the motion files call across one another, and
// that the tests drive one by one. The entry points the rest of the engine calls are in
// engine/motion.h.
//
// Vocabulary: between two advances the head of the stream (stream[0]) is the point the aircraft
// moves towards. During an advance (nextPos) the head is the point just reached and the aim point
// is stream[1], the point after it stream[2]; the head is dropped at the end of the advance.
#include <cstdint>
#include <optional>

#include "engine/aircraft.h"
#include "engine/motion.h"
#include "feed/traffic_record.h"

// ---------------------------------------------------------------- shared numbers

namespace motion {
inline constexpr double kDeg = 0.017453292519943295;  // radians per degree
inline constexpr double kRad2Deg = 57.29577951308232;
inline constexpr double kPi = 3.141592653589793;
inline constexpr double kTwoPi = 6.283185307179586;
inline constexpr double kFeetPerNm = 6076.11549;
inline constexpr double kMetresPerDegLat = 111132.95;
inline constexpr double kNmPerMetre = 0.0005399568034557236;
inline constexpr double kTwoMetresNm = 0.0010799136069114472;
inline constexpr double kThirtyFiveMetresNm = 0.018898488120950324;
inline constexpr double kFiftyMetresNm = 0.02699784017278618;
inline constexpr int32_t kMinTicks = 25;

// Ticks to cover a distance at a speed: nm x 360000 / kt, rounded, never fewer than minTicks.
// A speed that is not above 0 counts as 1 kt.
int32_t ticksFor(double distanceNm, double speedKt, int32_t minTicks = kMinTicks);
// The two below for an angle outside their range (called every tick, their common case stays inline).
double normalizeAngleOutside(double a);
double wrapHeadingOutside(double a);
// An angle brought into (-pi, pi].
inline double normalizeAngle(double a) { return a > -kPi && a <= kPi ? a : normalizeAngleOutside(a); }
// An angle brought into [0, 2 pi).
inline double wrapHeading(double a) { return a >= 0.0 && a < kTwoPi ? a : wrapHeadingOutside(a); }
// Moves `heading` by at most `step` towards `target` the shorter way, when they differ by more
// than half a degree; the result stays in [0, 2 pi).
double turnTowards(double heading, double target, double step);
// Ticks from now to the aim point, never fewer than 25 (25 when the aim tick is past).
int32_t ticksToAim(const LiveAircraft& ac);
// The steps from where the aircraft is to its aim point (the stream's second) at that point's time, and their speed.
void stepsToAim(LiveAircraft& ac);
// Lowers both tick windows by 100, never below 1000.
void lowerWindows(LiveAircraft& ac);
}  // namespace motion

// ---------------------------------------------------------------- commands to the object

// Throttle step 0..4 (THROTTLE_SET), sent only when it differs from the last one sent.
void sendThrottleStep(LiveAircraft& ac, uint32_t step);
// Flaps step 0..3 (FLAPS_SET), sent only when it differs; never for a rotorcraft.
void sendFlapsStep(LiveAircraft& ac, uint32_t step);
// GEAR_SET 1 (down) or 0 (up); never for a rotorcraft.
void sendGear(LiveAircraft& ac, uint32_t down);
// SPOILERS_SET; never for a rotorcraft.
void sendSpoilers(LiveAircraft& ac, uint32_t value);

enum class LightPattern {
    Cruise,
    Low,
    TakeOff,
    RunwayExit,
    Taxi
};
// The seven light commands of a pattern in one hold of the command area.
void sendLightPattern(const LiveAircraft& ac, LightPattern pattern);

// ---------------------------------------------------------------- flight (take-off, air, landing)

void flightAimStep(LiveAircraft& ac);
void groundAimStep(LiveAircraft& ac);
void startRotation(LiveAircraft& ac);
// Every tick of a take-off roll: the rotation starts when its length before its feed's lift-off is reached.
void rotateForLiftOff(LiveAircraft& ac);
// The point of its stream, from `from` on, where its feed lifts off: the first in the air from which its feed stays
// there, not one whose altitude no climb from the ground reaches (during an advance the points ahead start at 1,
// between two advances at the head).
std::optional<size_t> liftOffAhead(const LiveAircraft& ac, size_t from = 1);
// When the wheels of its feed left the ground, `air` being its first point in the air (liftOffAhead).
uint32_t feedLiftOffTick(const LiveAircraft& ac, size_t air);
void climbOutStep(LiveAircraft& ac);
void flareStep(LiveAircraft& ac);
void rollOutStep(LiveAircraft& ac);
void cruiseConfig(LiveAircraft& ac);
void approachConfigByHeight(LiveAircraft& ac);
void finalApproachConfig(LiveAircraft& ac);
// The feed's altitude at a time as a trend through its reports in the air, not each report, and its vertical speed
// there: a robust line through the airborne points around the time, those the aircraft has passed among them, which
// a single stray report does not move. The engine's continuation of a feed that ended counts only while it lasts.
struct FeedTrend {
    double altitudeFt;      // at the time
    double stepFt;          // the feed's vertical speed, ft per tick
    double reportedStepFt;  // the vertical speed its report nearest the time gives, ft per tick (0: none)
};
FeedTrend feedTrendAt(const LiveAircraft& ac, uint32_t tick);
// A roll-out that turns out to be a touch-and-go: the aircraft takes off again (engine/merge.cpp).
void lf_restartTakeOffAfterTouchdown(LiveAircraft& ac);
// A report in the air that the merge leaves out of the stream still counts for the trend (engine/merge.cpp).
void gf_rememberLeftOutAirReport(LiveAircraft& ac, const TrafficRecord& rec);

void lowVerticalStep(LiveAircraft& ac);
// The vertical steps of a leg in the air, and of a lift-off, with the feed's trend at the aim point (computed once
// per advance).
void airVerticalStep(LiveAircraft& ac, const FeedTrend& trend);
void climbStepToNext(LiveAircraft& ac, const FeedTrend& trend);
void setBankStep(LiveAircraft& ac, double headingChange, int32_t dt);

void airAimTick(LiveAircraft& ac);
// The steps of an aircraft in the air towards an aim point on the ground (its touchdown, and the points of the roll it
// reaches before its wheels do) go no faster than its feed reports there, nor than the runway allows: a feed's
// positions may come in steps that no leg of a landing flies, and the wheels touch at the speed of the roll.
void landingLegSpeed(LiveAircraft& ac);
// At an advance in the air, its aim point the stream's point `aim`: the speed its feed flies at from there, which its
// per-tick steps keep to between advances (the speed its positions show over the next half minute, or its reported
// one where the two agree; towards its feed's touchdown near ahead, the speed that brings it there at its time).
void startAirSteps(LiveAircraft& ac, size_t aim);
void setAimTick(LiveAircraft& ac, int32_t ticks);
bool skipToAirborne(LiveAircraft& ac, size_t n);
bool allAheadAirborne(const LiveAircraft& ac);
bool allAheadFast(const LiveAircraft& ac);
double estimateSpeedKt(const LiveAircraft& ac);
double turnToNextLeg(const LiveAircraft& ac);
double descentRateFpm(const LiveAircraft& ac);

// The ground under the aircraft as the simulator last reported it: its altitude less its height above the ground.
// The simulator reports the height up to 2500 ft above the ground, where it matters here.
inline double groundUnderFt(const LiveAircraft& ac) { return ac.position[kPosAlt] - ac.heightAglFt; }
// A point's height above the ground under the aircraft (0 for a point on the ground).
inline double heightOverGroundFt(const LiveAircraft& ac, const StreamPoint& p) {
    return p.airborne ? p.altitudeFt - groundUnderFt(ac) : 0.0;
}
// Whether a park airport is selected and the aircraft is within 10 nm of it.
bool airportWithin10Nm(const LiveAircraft& ac);
// An aircraft that takes off or flies an approach holds no stand any more (an arrival may have been given
// one before it went back to taxi): the stand is offered again.
void leaveStandBehind(LiveAircraft& ac);
// Gear, flaps, throttle and lights by the head point's altitude and the height above the ground.
void flightConfigByHeight(LiveAircraft& ac);

// The weather pressure in hPa as the motion reads it (1013 until known).
int32_t motionPressureHpa();
// Whether a park airport is selected (its ICAO code is not empty).
bool airportSelected();

// ---------------------------------------------------------------- ground

void nextPos(LiveAircraft& ac);
void groundAimLogic(LiveAircraft& ac);
void groundAimTick(LiveAircraft& ac);
void pullOut(LiveAircraft& ac);
void startPushback(LiveAircraft& ac);
void arriveAtStand(LiveAircraft& ac);
// Where its stream ends in the air (the user near), the aircraft goes on by itself for this many points of its own,
// 8 s each: its feed may only pause.
inline constexpr int32_t kAirContinuationPoints = 8;
bool endOfStream(LiveAircraft& ac);
void extendStream(LiveAircraft& ac, int32_t n);
// In the air on the engine's own continuation (engine/stream_end.cpp): whether the aircraft holds its height there,
// whether its feed still reports meanwhile (positions that stand), and the continuation's climb noted as it begins;
// each tick its climb or descent levels off.
bool holdsHeightOnContinuation(const LiveAircraft& ac);
bool feedStillReportsOnContinuation(const LiveAircraft& ac);
void noteContinuationClimb(LiveAircraft& ac);
void levelOffOnContinuation(LiveAircraft& ac);
// While its feed still reports, the continuation comes no lower than this above the ground.
inline constexpr double kNoLandingFloorFt = 300.0;

// ---------------------------------------------------------------- curves

// Position and heading on a curve at parameter t.
struct CurvePoint {
    double latitude = 0.0;
    double longitude = 0.0;
    double heading = 0.0;  // rad, [0, 2 pi)
};
bool gf_curvePoint(const std::array<double, 8>& curve, double t, CurvePoint& out);
bool curveActive(const LiveAircraft& ac);
void clearCurve(LiveAircraft& ac);
void buildCurve(LiveAircraft& ac);
void insertMidpoint(LiveAircraft& ac);
void splitOnSpeedChange(LiveAircraft& ac);
// One tick on the curve: position and heading.
void curveMotionStep(LiveAircraft& ac);
