#pragma once
// The judge of a replayed flight (tests/engine/real_replay.h): what the simulator got of the aircraft, tick by tick,
// held against invariants that no real aircraft breaks. It judges against the true track (the recording before any
// fault was put in, timed as the engine plays it, its positions the median of three reports since real positions
// jump too); the feed as the engine got it (faults and all) only excuses what no aircraft could follow: after a
// jump of the feed that no aircraft can make, or a gap in it, the aircraft has time to rejoin its feed. Every
// breach names the aircraft (its stretch, when it was first seen, the fault and its seed) and the recorded second
// at which it happened.
//
// The judge is a function of the recorded samples and feeds alone: a test can give it made-up ones.
//
// Units: metres, feet, knots, degrees, seconds (recorded seconds after the recording's first report); ticks are
// the engine's (100 a second).
#include <optional>
#include <string>
#include <vector>

#include "engine/aircraft.h"
#include "foundation/geodesy.h"
#include "tests/engine/feed_faults.h"
#include "tests/engine/real_replay.h"

namespace replayjudge {

// What no aircraft does, in one place.
namespace limits {
// On the ground.
inline constexpr double kGroundJumpKt = 200.0;       // from one tick to the next
inline constexpr double kGroundJumpFeedShare = 1.5;  // ... or this share of its feed's speed there, if more
inline constexpr double kSpeedStepKtPerSec = 10.0;   // speeds measured over 1-s windows, also across a change of phase
inline constexpr double kCreationSpeedShare = 0.25;  // ... at its creation against its feed's speed, this share more
inline constexpr double kRecreatedAfterSec = 10.0;   // a new object this long after the last one went is a creation
inline constexpr double kTurnRadiusM = 5.0;          // the least radius of a turn, or a share of the half span:
inline constexpr double kTurnRadiusHalfSpans = 0.4;  // ... at full nose-wheel steering a 737 turns on about 6 m
inline constexpr double kTurnSlackDeg = 1.0;         // a second's heading change beyond distance / radius
inline constexpr double kPushBackKt = 6.0;           // a push-back (or a turn in it) at walking pace
inline constexpr double kNoseOffDeg = 20.0;          // moving forward faster than kNoseFromKt, nose to way
inline constexpr double kNoseFromKt = 3.0;
inline constexpr double kBackwardsFromM = 0.3;    // in a second: less is no motion backwards
inline constexpr double kFeedTimeFromSec = 20.0;  // after its creation: where its true track has it at the tick,
inline constexpr double kFeedTimeM = 100.0;       // ... within this, or within kFeedTimeSec of its feed's speed
inline constexpr double kFeedTimeSec = 8.0;
inline constexpr double kRejoinSec = 30.0;       // after a feed jump no aircraft makes, or after a feed gap
inline constexpr double kSlowLandingSec = 10.0;  // a touchdown its positions over this long before have
inline constexpr double kSlowestShare = 0.6;     // ... slower than this share of its category's take-off speed
inline constexpr double kJumpFactor = 2.0;       // a jump: faster than this times the reported speed,
inline constexpr double kJumpMarginKt = 50.0;    // ... and this more
inline constexpr double kStaleSpeedKt = 30.0;    // ... on the ground, no more than its positions' speed or this
inline constexpr double kTrueJumpM = 1000.0;     // its true track jumps: as a jump of its feed, and this far
inline constexpr double kFeedGapSec = 20.0;      // a gap: no new report for this long
inline constexpr double kPlayedAfterSec = 30.0;  // the engine plays a report this long after it came
inline constexpr double kHeldAxisM = 55.0;       // in the air, a latitude or longitude held while it moves this far
inline constexpr double kReversalDeg = 150.0;    // on the ground, a feed whose way turns back by more than this
inline constexpr double kReversalKt = 8.0;       // ... and goes back faster than a push-back, between two reports
inline constexpr double kReversalMoveM = 5.0;    // ... each leg moving at least this far, turns round as none can
inline constexpr double kStopSec = 15.0;         // its true track stands this long: a stop
inline constexpr double kStopRadiusM = 10.0;     // ... within this of where it stopped
inline constexpr double kStopSetOffKt = 40.0;    // ... and sets off no faster (else its positions were stale)
inline constexpr double kStopReachSec = 10.0;    // the aircraft stands within this of the stop's start,
inline constexpr double kStopReachM = 100.0;     // ... this close to the stop
inline constexpr double kStandKt = 0.5;          // standing: slower than this over a second
inline constexpr double kSetOffEarlySec = 3.0;   // it sets off no earlier than this before its feed
inline constexpr double kSetOffM = 3.0;          // setting off: this far from where it stood
inline constexpr double kCrawlFromKt = 0.5;      // a crawl: this slow ...
inline constexpr double kCrawlToKt = 3.0;
inline constexpr double kCrawlSec = 10.0;       // ... for longer than this, its true track faster or standing
inline constexpr double kRollKt = 40.0;         // a take-off roll passes this
inline constexpr double kRollStartSec = 3.0;    // its roll starts this close to its feed's
inline constexpr double kLiftOffSec = 5.0;      // it lifts off this close to its feed's lift-off,
inline constexpr double kLiftOffM = 150.0;      // ... and this near,
inline constexpr double kLiftOffKtShare = 0.8;  // ... as fast as this share of its feed's first report in the air
// Reports further apart than this tell a roll's start or a lift-off only as lying between them (a gap; a feed
// resampled to 5 or 10 s): the take-off's limits widen by their spacing, and a lift-off lies between its feed's last
// report on the ground and its first in the air, no longer before the latter than its height takes at the slowest
// climb of an aircraft that has just lifted off.
inline constexpr double kReportsTellSec = 2.0;
inline constexpr double kLiftOffClimbFpm = 1000.0;
inline constexpr double kAfterLiftOffSec = 10.0;  // this long after its feed's lift-off,
inline constexpr double kAfterLiftOffFt = 200.0;  // ... within this of its feed's altitude
inline constexpr double kBelowGroundFt = 5.0;     // never lower than the field's elevation less this
// In the air.
inline constexpr double kAirFromSec = 20.0;  // after its creation
inline constexpr double kTrendSec = 5.0;     // its feed without its glitches: the line through its reports within this,
inline constexpr double kTrendStrayFt = 600.0;      // ... those this far off the line of their medians left out
inline constexpr double kAltitudeFt = 300.0;        // off that, at most
inline constexpr double kSteadyAltitudeFt = 150.0;  // ... on a steady climb or descent:
inline constexpr double kSteadySec = 15.0;          // ... monotonic 15 s either side,
inline constexpr double kSteadyFpm = 500.0;         // ... faster than this
inline constexpr double kStrayFt = 1000.0;          // a stray report: this far off the median of the five around it
inline constexpr double kStrayMoveFt = 100.0;       // moves it at most this more than its trend does
inline constexpr double kStrayAfterSec = 20.0;      // ... in this long after it
inline constexpr double kAgainstFt = 100.0;         // climbs (descends) against a descending (climbing) trend
inline constexpr double kAgainstSec = 10.0;         // ... over this long, at most this
inline constexpr double kTrendMoveFt = 30.0;        // a trend that moves less than this in kAgainstSec is level
inline constexpr double kLevelEndFt = 100.0;        // a feed that ends in the air: the aircraft stays this level,
inline constexpr double kLevelEndAfterSec = 10.0;   // ... from this long after its feed's last report,
inline constexpr double kHoverDriftM = 150.0;       // ... a helicopter this close to where it came to a hover,
inline constexpr double kHoverKt = 5.0;             // ... slower than this over a second,
inline constexpr double kHoverWithinSec = 40.0;     // ... within this long (from its feed's last speed)
inline constexpr double kAwayFromParkNm = 5.0;      // away from the park airport: beyond the ground feed's reach
inline constexpr double kTouchdownSec = 2.0;        // it touches down this close to its feed's touchdown,
inline constexpr double kTouchdownM = 150.0;        // ... and this near along its way
inline constexpr double kChangeHoldsSec = 5.0;      // a feed's lift-off or touchdown: the new state holds this long
// Of the aircraft's own motion, held in every phase, after its feed's end, in its gaps and after its jumps alike
// (judgePhysical). On the ground:
inline constexpr double kTaxiCapKt = 60.0;        // off the runway (no take-off roll, no roll-out), over a second
inline constexpr double kRollOutGainKt = 1.0;     // a roll-out gains no more than this over a second,
inline constexpr double kTouchAndGoSec = 60.0;    // ... unless it lifts off again within this
inline constexpr double kRollOutTaxiKt = 30.0;    // ... and only until it has braked below this: it taxis then
inline constexpr double kRejectStopSec = 15.0;    // it stands within this of its feed's stop after a braked roll
inline constexpr double kRotationShare = 0.75;    // it lifts off at this share of its category's take-off speed,
inline constexpr double kRollStraightSec = 10.0;  // ... after this long on the ground,
inline constexpr double kRollStraightDeg = 5.0;   // ... its heading this steady,
inline constexpr double kRollFromKt = 30.0;       // ... and faster than this all the while
inline constexpr double kLiftOffNearSec = 60.0;   // and only with a report of its feed in the air this close
inline constexpr double kGroundAboveFt = 200.0;   // no ground phase with its feed's clean altitude this far up
inline constexpr double kGroundNearSec = 30.0;    // ... and no report of it on the ground this close
inline constexpr double kGroundHeightFt = 5.0;    // in a ground phase this close to the ground's height; off the
inline constexpr double kFloatSec = 6.0;          // ... ground while its feed rolls only this close to a change
inline constexpr double kSteepestFpm = 1500.0;    // ... (to a touchdown no earlier than a descent at this
inline constexpr double kSteepLookSec = 60.0;     // ... from its feed's reports this long before it reaches)
inline constexpr double kLoopSec = 60.0;          // in any window this long on the ground it turns
inline constexpr double kLoopDeg = 45.0;          // ... at most this more than its feed's clean way,
inline constexpr double kWayLegM = 10.0;          // ... whose legs are this long at least, over the way it covered:
inline constexpr double kWayNearM = 30.0;         // ... its feed's reports this near it,
inline constexpr double kWayLagSec = 120.0;       // ... at most this long before it
inline constexpr double kWayAheadSec = 30.0;      // ... or this long after; and it turns onto its feed's way
inline constexpr double kSetOffTurnSec = 10.0;    // ... within this long of setting off with its nose off it
// In the air:
inline constexpr double kSurgeWindowSec = 3.0;           // its speed over each window this long against the one
inline constexpr double kSurgeKtPerSec = 3.0;            // ... before: within this a second in cruise and climb,
inline constexpr double kApproachSurgeKtPerSec = 5.0;    // ... on an approach (landing, or this low over the
inline constexpr double kApproachFt = 3000.0;            // ... field),
inline constexpr double kNearGroundSurgeKtPerSec = 8.0;  // ... and within this long of a lift-off or
inline constexpr double kNearGroundSec = 20.0;           // ... touchdown
inline constexpr double kCleanFromSec = 60.0;            // from this long after its creation:
inline constexpr double kCleanSpeedShare = 0.1;          // ... within this share of its feed's clean speed
inline constexpr double kCleanSpeedKt = 20.0;            // ... and this more,
inline constexpr double kCleanSpeedHalfSec = 15.0;       // ... that speed over this either side;
inline constexpr double kCleanAgreeHalfSec = 30.0;       // ... or its reports', where over this either side
inline constexpr double kCleanAgreeShare = 0.25;         // ... its positions' is within this share of them;
inline constexpr double kCleanPathM = 926.0;             // ... within this of its clean path,
inline constexpr double kCleanPathSec = 15.0;            // ... or this long at its speed
inline constexpr double kAirNoseDeg = 10.0;              // its nose to the way it moves,
inline constexpr double kAirNoseFromKt = 50.0;           // ... faster than this
inline constexpr double kAirlinerTurnDegPerSec = 3.5;    // its heading turns a second at most: an airliner or a jet,
inline constexpr double kLightTurnDegPerSec = 7.0;       // ... a light aircraft,
inline constexpr double kRotorTurnDegPerSec = 20.0;      // ... a helicopter
}  // namespace limits

// The aircraft and its stretch as the judge needs them.
// A feed's altitude at a tick without its glitches, from its reports within kTrendSec (none with fewer than two, or
// one on the ground): a line whose slope is the median of the slopes between pairs of them and whose level is the
// median about that slope, so that a single stray (or two of five) moves neither; then the least-squares line
// through the reports within kTrendStrayFt of it, so that altitudes that jump back and forth average out. Its value
// at the tick (in a gap, with them on one side of it, in a straight line from the report across the gap), and how far
// those reports lie off it on the mean (what their altitudes cannot tell apart).
std::optional<std::pair<double, double>> altitudeLine(const std::vector<realreplay::Played>& reports, uint32_t tick);

struct Subject {
    std::string name;  // its stretch, when it was first seen, the fault and its seed
    AircraftCategory category = AircraftCategory::Large;
    double halfSpanM = 17.0;
    double elevationFt = 0.0;
    LatLon parkAirport;
    double centreFt = 0.0;  // the height of its centre above the ground where it stands (the simulator's)
};

struct Breach {
    std::string invariant;
    double recordedSec = 0.0;
    std::string text;  // what happened, with figures
    int count = 1;     // ticks (or events) that broke it, the first one described
};

// The invariants of the ground, and those of the air (a breach of each invariant once, the first, with a count).
std::vector<Breach> judgeGround(const realreplay::Replay& run, const Subject& subject,
                                const feedfaults::Applied* fault = nullptr);
std::vector<Breach> judgeAir(const realreplay::Replay& run, const Subject& subject,
                             const feedfaults::Applied* fault = nullptr);
// The invariants of the aircraft's own motion, against its feed's clean way and nothing else: in every phase, after
// its feed's end, in its gaps and after its jumps (none of the grace of the other invariants). On the ground: its
// speed off the runway, a roll-out that never speeds up, a rejected take-off that stops, lift-off only from a take-off
// roll, no ground phase under its feed in the air, the ground's height, no more turning than its feed's clean way;
// in the air: its speed against the window before and against its feed's clean speed, its distance from the clean
// path, its clean altitude and trend, its nose on its way and its turn rate. With the basics of the ground (speed
// steps, turns on the spot, nose on its way) where judgeGround does not judge it.
std::vector<Breach> judgePhysical(const realreplay::Replay& run, const Subject& subject, bool withGroundBasics = false);

// "[invariant] name: text at 513242 s (and 14 more); fault: ..." for each breach.
std::vector<std::string> describe(const std::vector<Breach>& breaches, const Subject& subject,
                                  const feedfaults::Applied* fault = nullptr);

// Which invariants a judged flight is held to.
enum class Family {
    Ground,
    Air,
    Both
};

// A fault to put into the stretch's recording before it is flown.
struct FeedFault {
    feedfaults::Kind kind;
    uint32_t seed;
};

// What a fault needs to know of a stretch's aircraft.
feedfaults::Context contextOf(const realreplay::Stretch& stretch);

struct Judged {
    Subject subject;
    realreplay::Replay run;
    std::optional<feedfaults::Applied> fault;
    std::vector<std::string> findings;  // the breaches as describe() words them, and the harness's own findings
};

// Flies a stretch (of a real recording, or a made-up one: Stretch::madeUp) first seen at firstSeenSec, with the fault
// in its recording when one is given (within the stretch), and judges it.
// With `physical` the invariants of judgePhysical too.
Judged flyJudged(const realreplay::Stretch& stretch, double firstSeenSec, Family family,
                 std::optional<FeedFault> fault = std::nullopt, bool physical = false);

}  // namespace replayjudge
