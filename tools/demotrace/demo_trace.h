#pragma once
// Reading the stand-in simulator's trace (VEXA_SIM_TRACE, one JSON object per line) into the life
// of every object, the counts that scripts/demo prints, and an SVG map of the traced tracks.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/demotrace/apron.h"
#include "tools/demotrace/feed_tracks.h"

namespace demotrace {

struct TracePoint {
    double tMs = 0;
    double latitude = 0, longitude = 0;  // degrees
    double altitudeFt = 0;
    double aboveGroundFt = 0;
    double headingDeg = NAN;  // true heading; NaN when the line had none
    bool onGround = false;
};

struct TracedObject {
    std::uint32_t id = 0;
    bool user = false;
    bool foreign = false;  // present from another client, not created by the program
    bool created = false;  // the program asked for it
    bool removed = false;  // the program asked for its removal (or the simulator reported it gone)
    bool createdOnGround = false;
    bool parked = false;      // its engines were shut down while it stood on the ground
    bool helicopter = false;  // the simulator took it for a helicopter (its "create" line says so, from its title)
    // When the program created it and when it asked for its removal (or the simulator reported it
    // gone, whichever came first), in trace milliseconds.
    std::optional<double> createdMs, removeMs;
    std::optional<double> addedMs;  // when the simulator showed it (some frames after its creation)
    // Where the program created it (the "create" line's position and altitude); none for lines without one.
    std::optional<double> createdLatitude, createdLongitude, createdAltitudeFt;
    // For every engine shut-down on the ground: the number of points traced before it.
    std::vector<std::size_t> groundShutdowns;
    std::string atcId, title;
    std::vector<TracePoint> points;
};

struct Trace {
    std::map<std::uint32_t, TracedObject> objects;
    int refused = 0;   // creations the simulator refused
    int lines = 0;     // lines read
    int badLines = 0;  // lines that were not a JSON object with "ev"
    // The simulator's ground elevation, from the first point above it (altitude - height above
    // ground); none when every point was on or below the ground.
    std::optional<double> groundFt;
    // The UTC clock at the trace's time 0 (its "clock" line), milliseconds since 1970; none without one.
    std::optional<double> startUtcMs;
};

// Two aircraft that stood together: their callsigns (the object id when none), in the order of their ids, the
// stand they shared (empty when they stood closer than the smallest stand radius but not on one stand), how far
// apart they stood, and the longest time they stood so, in seconds.
struct StandingTogether {
    std::string first, second;
    std::string stand;
    double metres = 0;
    double seconds = 0;
};

// A live aircraft that stood still on the ground, off every stand, for more than kStillOffStandMs while its feed
// moved on: its callsign, where it stood, from when and for how long (trace seconds), and how far its feed took
// it from where the feed had it when the stop began.
struct StandingStill {
    std::string callsign;
    double latitude = 0, longitude = 0;
    double fromSec = 0, seconds = 0;
    double feedMetres = 0;
};

// A live aircraft that touched down after an unsteady final, measured on its own trace in the kFinalSec before the
// touchdown: its callsign, when it touched down, the most it climbed back up from its lowest altitude so far in
// that time, and the fastest it sank over kSinkSpanSec, each with when (trace seconds).
struct RoughFinal {
    std::string callsign;
    double touchdownSec = 0;
    double climbFt = 0, climbAtSec = 0;
    double sinkFpm = 0, sinkFromSec = 0;
};

// A departure (a live aircraft that stood on the ground first) that left the ground late against its feed: when its
// feed left the ground (trace seconds, the feed played kFeedDelaySec behind), when it did (none: it was still on the
// ground at its last traced second, lastSec), and the farthest it fell behind where its feed put it in the
// kLateWatchSec after its lift-off, measured along the feed's course, with when.
struct LateLiftOff {
    std::string callsign;
    double feedLiftOffSec = 0;
    std::optional<double> liftOffSec;
    double lastSec = 0;
    double behindNm = 0, behindAtSec = 0;
};

// A live aircraft on the ground within kIntoStaticMetres of a static aircraft that was still in the simulator: the
// two callsigns, the static's stand (empty when it stands on none), and how close they came and when.
struct IntoStatic {
    std::string live, stat;
    std::string stand;
    double metres = 0, atSec = 0;
};

// A live aircraft that ran on the ground faster than kGroundRunKt between two traced positions about a second apart
// while its feed (played kFeedDelaySec behind) was slower than kFeedRollKt: its callsign, when (the later position,
// trace seconds), how fast it ran and the fastest its feed was around then; its fastest such step.
struct GroundRun {
    std::string callsign;
    double atSec = 0;
    double knots = 0, feedKnots = 0;
};

// An aircraft on the ground whose nose (its traced heading) was more than kNoseOffDeg off its direction of travel
// while it rolled forwards faster than kNoseOffKt, or that rolled backwards that fast (its way more than 90 degrees
// off its nose): its callsign, when (the step's start, trace seconds), how fast, and how far apart nose and way
// were; its worst such step.
struct NoseOff {
    std::string callsign;
    double atSec = 0;
    double knots = 0, degrees = 0;
};

// An aircraft (live or static) that jumped on the ground: a step between two consecutive traced positions, both on
// the ground, faster than kJumpKt over the time between them, however long that was (a step across a gap in the trace
// counts at the speed it implies): its callsign, when (the later position, trace seconds), how far in how long, and
// how fast; its fastest such step.
struct Jump {
    std::string callsign;
    double atSec = 0;
    double metres = 0, seconds = 0;
    double knots = 0;
};

// An aircraft (live or static, not a helicopter) whose nose turned by more than kSpotTurnDeg while it stood on the
// ground (each step slower than kStandingKt): its callsign, how far its heading swung over one such standing spell (the
// heading followed through every step, so that a slow spin adds up), and from when to when it swung so (trace
// seconds); its widest such turn.
struct SpotTurn {
    std::string callsign;
    double degrees = 0;
    double fromSec = 0, toSec = 0;
};

// A live aircraft below kLowAirFt above the ground that, while its feed's trend descended, climbed by more than
// kAgainstClimbFt in kTrendSpanSec, or was more than kOffTrendFt off that trend: its callsign, the most it climbed
// in kTrendSpanSec with when that climb ended, and the most it was off the trend (above it positive) with when
// (trace seconds).
struct ClimbAgainst {
    std::string callsign;
    double climbFt = 0, climbToSec = 0;
    double offFt = 0, offAtSec = 0;
};

// A departure (a live aircraft that stood on the ground first) that, from kClimbOutAfterSec after its lift-off until
// kLowAirFt above the ground, was more than kOffTrendFt below its feed's trend: its callsign, its lift-off, and the
// most it was below with when and how high above the ground it was then (trace seconds).
struct LowClimbOut {
    std::string callsign;
    double liftOffSec = 0;
    double belowFt = 0, atSec = 0, aboveGroundFt = 0;
};

// A live aircraft's touchdown more than kLongPastMetres along the runway past its feed's touchdown, more than
// kLongLateSec after it (the feed played kFeedDelaySec behind), or sinking faster than kLongSinkFpm over its last
// kLongSinkSec: its callsign, when it touched down (trace seconds), how far past and how long after its feed's
// touchdown (none when its feed has none), and how fast it sank; its first such touchdown.
struct LongLanding {
    std::string callsign;
    double touchdownSec = 0;
    std::optional<double> pastMetres, lateSec;
    double sinkFpm = 0;
};

// A live aircraft created more than kCreatedAwayMetres or kCreatedAwayFt from where its feed (played kFeedDelaySec
// behind, between a recorded flight's reports as FeedTracks::between has it) put it when the simulator showed it
// (some frames after its creation), or more than kCreatedAwayMetres from
// its feed in the kJumpWatchSec after a creation close to it: its callsign, when it was shown (trace seconds), how far
// from its feed it was created (the feet none when its feed had no altitude then), and the farthest it was from its
// feed in the time after, with when.
struct CreatedAway {
    std::string callsign;
    double createdSec = 0;
    double metres = 0;
    std::optional<double> feet;
    double jumpMetres = 0, jumpAtSec = 0;
};

// A live aircraft (not a helicopter, which may hover) more than kFloatFt above its height on its wheels (or off the
// ground, when it never stood on it), for longer than kFloatSec, while its feed (played kFeedDelaySec behind) was on
// the ground from kFeedSlackSec before to kFeedSlackSec after: its callsign, from when and for how long it floated
// (trace seconds), the highest it was above its height on its wheels (none when it never stood on them), and the
// fastest its feed rolled meanwhile; its longest such float.
struct Float {
    std::string callsign;
    double fromSec = 0, seconds = 0;
    std::optional<double> highestFt;
    double feedKnots = 0;
};

// A live aircraft that sped up on its roll-out: from its touchdown until it first rolled slower than kRollOutEndKt
// (unless it left the ground again first, a touch-and-go), a step between two traced positions about a second apart
// more than kRollOutSpeedUpKt faster than its slowest such step since the touchdown: its callsign, its touchdown,
// the slowest it had rolled and how fast it went then, with when (trace seconds); its worst such step.
struct RollOutSpeedUp {
    std::string callsign;
    double touchdownSec = 0;
    double fromKnots = 0, toKnots = 0, atSec = 0;
};

// A live aircraft whose heading turned in some kLoopSpanSec more than kLoopExcessDeg farther than its feed's way
// turned in that time (played kFeedDelaySec behind; the way's course over steps of kLoopWayMetres, so that a feed's
// scatter of a few metres draws no turns): each turn, left or right, adds up. Its callsign, when that time ended
// (trace seconds), how far its heading turned and how far its feed's way did; its worst such time.
struct Loop {
    std::string callsign;
    double toSec = 0;
    double degrees = 0, feedDegrees = 0;
};

// An aircraft (live or static; not a helicopter) whose heading turned between two consecutive traced positions by
// more than its speed allows, and kSnapSlackDeg: on the ground no tighter than kSnapRadiusMetres (so not at all where
// it stands), in the air no faster than kAirTurnDegPerSec or a turn at kAirBankDeg of bank at its speed, whichever
// is faster. A push-back turns behind its tug: a step within kPushBackNearSec of one in which the aircraft rolled
// backwards is not held. Its callsign, when (the later position, trace seconds), how far in how long, how fast it
// went and how far it could have turned; its worst such step (the most beyond what it could).
struct Snap {
    std::string callsign;
    double atSec = 0;
    double degrees = 0, seconds = 0;
    double knots = 0, allowedDeg = 0;
};

// A live aircraft in the air whose speed over kSurgeSpanSec changed from its speed over the kSurgeSpanSec before by
// more than kSurgeKtPerSec a second, kSurgeApproachKtPerSec below kLowAirFt above the ground, or
// kSurgeNearGroundKtPerSec in the kSurgeNearGroundSec after a lift-off or before a touchdown: its callsign, when the
// later span ended (trace seconds), the speeds of both spans and the limit; its worst such change (the most beyond
// its limit).
struct Surge {
    std::string callsign;
    double atSec = 0;
    double fromKnots = 0, toKnots = 0;
    double limitKtPerSec = 0;
};

// How far a live aircraft in the air was from where its feed's path had it at the moment (played kFeedDelaySec
// behind), from kOffPathAfterSec after the simulator showed it, while its feed was in the air too: its callsign, its
// farthest, with when (trace seconds) and how many seconds of its feed's speed that was.
struct OffPath {
    std::string callsign;
    double nm = 0, atSec = 0;
    std::optional<double> seconds;
};

struct Summary {
    int created = 0;      // AI objects the program created
    int moved = 0;        // of those, the ones that moved more than 30 m from where they appeared
    int landed = 0;       // seen airborne and later on the ground (not below it)
    int parked = 0;       // engines shut down on the ground, as the program does at a stand
    int removed = 0;      // AI objects removed
    int refused = 0;      // creations refused by the simulator
    int belowGround = 0;  // AI objects seen more than 50 ft below the ground (a fault of the motion)

    // The apron counts, only reported when the airport's stands are known.
    bool withStands = false;
    int atStands = 0;  // created on the ground at a stand: the sum of the three below
    int atStandsStatic = 0, atStandsFeedParked = 0, atStandsDeparting = 0;
    int pushedBack = 0;     // rolled backwards on the ground (course opposite the heading)
    int taxiedOut = 0;      // pushed back, then rolled forwards on the ground
    int tookOff = 0;        // on the ground first, airborne later
    int parkedAtStand = 0;  // landed, then stood still at a stand or shut its engines down
    // Pairs of created aircraft (live or static) that stood still on the ground together for more than
    // kTogetherMs: on one stand, or closer to each other than the smallest stand radius of the file.
    int standingTogether = 0;
    std::vector<StandingTogether> togetherPairs;
    // Live aircraft on the ground that came within kIntoStaticMetres of a static, each pair once.
    int intoStatic = 0;
    std::vector<IntoStatic> intoStatics;
    int noseOff = 0;  // aircraft whose nose was off their way on the ground ("nose off its way")
    std::vector<NoseOff> noseOffs;
    int jumped = 0;  // aircraft that jumped on the ground faster than kJumpKt ("jumped")
    std::vector<Jump> jumps;
    int turnedOnSpot = 0;  // aircraft whose nose turned while they stood ("turned on the spot")
    std::vector<SpotTurn> spotTurns;
    int snapped = 0;  // aircraft whose heading turned faster than their speed allows ("snapped its heading")
    std::vector<Snap> snaps;

    // Only counted when the feed scenario's tracks are known.
    bool withFeed = false;
    int standingStill = 0;
    std::vector<StandingStill> stillOffStand;
    int roughFinal = 0;  // live aircraft that touched down after an unsteady final ("off the feed on final")
    std::vector<RoughFinal> roughFinals;
    int lateLiftOff = 0;  // departures that left the ground late against their feed ("late off the ground")
    std::vector<LateLiftOff> lateLiftOffs;
    int groundRun = 0;  // live aircraft that ran on the ground while their feed was slow ("ran on the ground")
    std::vector<GroundRun> groundRuns;
    int climbAgainst = 0;  // live aircraft that climbed while their feed descended ("climbed against its feed")
    std::vector<ClimbAgainst> climbsAgainst;
    int lowClimbOut = 0;  // departures below their feed after their lift-off ("low on the climb-out")
    std::vector<LowClimbOut> lowClimbOuts;
    int longLanding = 0;  // live aircraft that touched down past, after or harder than their feed ("long landing")
    std::vector<LongLanding> longLandings;
    int createdAway = 0;  // live aircraft created away from their feed ("created away from its feed")
    std::vector<CreatedAway> createdAways;
    int floated = 0;  // live aircraft off the ground while their feed rolled ("floated")
    std::vector<Float> floats;
    int rollOutSpeedUp = 0;  // live aircraft that sped up on their roll-out ("sped up on its roll-out")
    std::vector<RollOutSpeedUp> rollOutSpeedUps;
    int looped = 0;  // live aircraft that turned farther than their feed's way ("looped")
    std::vector<Loop> loops;
    int surged = 0;  // live aircraft whose speed in the air changed too fast ("surged")
    std::vector<Surge> surges;
    // Live aircraft farther than kOffPathNm from their feed's path ("off its clean path"), and the farthest any live
    // aircraft in the air was from it (none: none was measured).
    int offPath = 0;
    std::vector<OffPath> offPaths;
    std::optional<OffPath> farthestOffPath;
};

// Two points of two aircraft are of one moment when they are this close in time (the stand-in samples every
// object in the same frame).
constexpr double kSameMomentMs = 500.0;
// How long two aircraft stand together before it counts, and how many pairs the summary names.
constexpr double kTogetherMs = 30000.0;
constexpr std::size_t kTogetherLines = 20;
// How long a live aircraft stands still off a stand while its feed moves before it counts, and how far its feed must
// take it meanwhile.
constexpr double kStillOffStandMs = 120000.0;
constexpr double kFeedMovedMetres = 200.0;
// An unsteady final: in the kFinalSec before its touchdown an aircraft climbed back up by more than kFinalClimbFt,
// or sank faster than kFinalSinkFpm over kSinkSpanSec.
constexpr double kFinalSec = 240.0;
constexpr double kFinalClimbFt = 150.0;
constexpr double kFinalSinkFpm = 3000.0;
constexpr double kSinkSpanSec = 5.0;
// A late lift-off: more than kLateLiftOffSec after its feed's, or more than kLateBehindNm behind its feed at some time
// in the kLateWatchSec after it.
constexpr double kLateLiftOffSec = 10.0;
constexpr double kLateBehindNm = 0.5;
constexpr double kLateWatchSec = 120.0;
// A live aircraft on the ground this close to a static one has driven into it.
constexpr double kIntoStaticMetres = 20.0;
// Running on the ground: faster than kGroundRunKt over a step of kGroundStepMinSec to kGroundStepMaxSec while the feed
// is slower than kFeedRollKt (outside a take-off or landing roll, which a feed this slow is not) from kFeedSlackSec
// before the step to kFeedSlackSec after it: the program's play can differ from the trace's clock by a fraction of a
// second, and the end of a landing roll in the feed is no taxi.
constexpr double kGroundRunKt = 50.0;
constexpr double kFeedRollKt = 40.0;
constexpr double kFeedSlackSec = 1.0;
constexpr double kGroundStepMinSec = 0.5;
constexpr double kGroundStepMaxSec = 1.5;
// The nose off the way on the ground: the direction of travel is measured over positions at least kWayMinSec (a
// little less for the sampling's jitter) and kWayMinMetres apart, so that the rounding of positions does not count,
// and at most kWayMaxSec apart; the nose is the mean of the two positions' headings.
constexpr double kNoseOffDeg = 30.0;
constexpr double kNoseOffKt = 10.0;
constexpr double kWayMinSec = 0.9;
constexpr double kWayMaxSec = 3.0;
constexpr double kWayMinMetres = 3.0;
// A jump on the ground: faster than kJumpKt between two traced positions, faster than any aircraft rolls.
constexpr double kJumpKt = 200.0;
// A turn on the spot: the nose more than kSpotTurnDeg round while every step is slower than kStandingKt; a push-back
// behind its tug at walking pace is faster than that.
constexpr double kSpotTurnDeg = 45.0;
constexpr double kStandingKt = 1.0;
// In the air below kLowAirFt above the ground: a feed whose trend fell by more than kTrendDescentFt in kTrendSpanSec
// descends; against it an aircraft climbing more than kAgainstClimbFt in kTrendSpanSec, or more than kOffTrendFt off
// the trend, counts. A departure is held against the trend from kClimbOutAfterSec after its lift-off.
constexpr double kLowAirFt = 3000.0;
constexpr double kTrendDescentFt = 50.0;
constexpr double kAgainstClimbFt = 100.0;
constexpr double kOffTrendFt = 200.0;
constexpr double kClimbOutAfterSec = 10.0;
// A long landing: more than kLongPastMetres along the runway past the feed's touchdown, more than kLongLateSec after
// it, or sinking faster than kLongSinkFpm over the last kLongSinkSec.
constexpr double kLongPastMetres = 200.0;
constexpr double kLongLateSec = 3.0;
constexpr double kLongSinkFpm = 1000.0;
constexpr double kLongSinkSec = 5.0;
// Created away from the feed: more than kCreatedAwayMetres or kCreatedAwayFt from it, or more than
// kCreatedAwayMetres from it within kJumpWatchSec of a creation close to it.
constexpr double kCreatedAwayMetres = 100.0;
constexpr double kCreatedAwayFt = 100.0;
constexpr double kJumpWatchSec = 10.0;

// Floating: more than kFloatFt above its height on its wheels for longer than kFloatSec (as long as a landing may be
// late) while its feed is on the ground.
constexpr double kFloatFt = 5.0;
constexpr double kFloatSec = 3.0;
// A roll-out: from the touchdown until the aircraft first rolls slower than kRollOutEndKt (a taxi's speed); it speeds
// up when it rolls more than kRollOutSpeedUpKt faster than its slowest since the touchdown.
constexpr double kRollOutEndKt = 30.0;
constexpr double kRollOutSpeedUpKt = 5.0;
// A loop: in kLoopSpanSec more than kLoopExcessDeg more turning than the feed's way, whose course is taken over steps
// of kLoopWayMetres.
constexpr double kLoopSpanSec = 60.0;
constexpr double kLoopExcessDeg = 45.0;
constexpr double kLoopWayMetres = 10.0;
// A snap of the heading: on the ground the tightest turn any aircraft takes, kSnapRadiusMetres; in the air an
// airliner's kAirTurnDegPerSec, or a turn at kAirBankDeg of bank where that is faster (slower aircraft); and
// kSnapSlackDeg more over a step for the rounding of a heading. Steps within kPushBackNearSec of a backwards one are
// a push-back's.
constexpr double kSnapRadiusMetres = 6.0;
constexpr double kAirTurnDegPerSec = 3.0;
constexpr double kAirBankDeg = 30.0;
constexpr double kSnapSlackDeg = 1.5;
constexpr double kPushBackNearSec = 5.0;
// A surge: the speed over kSurgeSpanSec against the speed over the kSurgeSpanSec before, more than kSurgeKtPerSec
// apart a second; kSurgeApproachKtPerSec below kLowAirFt above the ground; kSurgeNearGroundKtPerSec in the
// kSurgeNearGroundSec after a lift-off or before a touchdown.
constexpr double kSurgeSpanSec = 3.0;
constexpr double kSurgeKtPerSec = 3.0;
constexpr double kSurgeApproachKtPerSec = 5.0;
constexpr double kSurgeNearGroundKtPerSec = 8.0;
constexpr double kSurgeNearGroundSec = 20.0;
// Off the clean path: farther than kOffPathNm from where the feed has the aircraft, kOffPathAfterSec after the
// simulator showed it.
constexpr double kOffPathNm = 0.5;
constexpr double kOffPathAfterSec = 60.0;

// How the summary names an aircraft: its callsign, or its object id when it has none.
std::string nameOf(const TracedObject& o);

// The closing down of the program: scripts/demo notes how many lines the trace had when it asked the program to
// close. The lines up to there tell the run, the ones after it the closing, in which the program takes every
// aircraft it put into the simulator out again.
struct Closing {
    int inSimulator = 0;  // the program's aircraft in the simulator (or on their way in) when the closing began
    int removed = 0;      // of those, the ones the closing removed
    int left = 0;         // the program's aircraft still in the simulator when the trace ends
};

Trace readTrace(std::istream& in);
// The trace's first lines: the run before its closing.
Trace readTrace(std::istream& in, std::size_t maxLines);
// What the closing did, from the trace of the run before it and the whole trace.
Closing summariseClosing(const Trace& run, const Trace& whole);
// "closing          12 in the simulator, 12 removed, 0 left in it"
std::string closingText(const Closing& closing);
// With the stands, the aircraft at stands, the pairs that stood together, the live aircraft that drove into a
// static, the aircraft whose nose was off their way on the ground, and those that jumped on the ground, turned on
// the spot or snapped their heading round are counted. With the feed's tracks, the live aircraft (those the program
// created under a callsign of the feed) that stood still off a stand while their feed moved, the live aircraft that
// touched down after an unsteady final, the departures that left the ground late against their feed, and the live
// aircraft that ran on the ground, climbed against their feed, were low on the climb-out, landed long, were created
// away from their feed, floated while it rolled, sped up on their roll-out, looped, surged in the air or strayed from
// their feed's clean path are counted too, with the farthest any of them was from it.
Summary summarise(const Trace& trace, const Apron& apron = {}, const FeedTracks& feed = {});
// One line per count ("created  3"), a line on aircraft below the ground when there were any, the apron
// counts when the summary has them, with a line for each pair that stood together or drove into a static and each
// aircraft whose nose was off its way, that jumped or that turned on the spot (the first kTogetherLines of them), and
// with the feed the aircraft of every feed count, each named below its count.
std::string summaryText(const Summary& summary);
// An SVG picture of every traced track around the user aircraft (or the traffic's middle when the
// trace has no user position); with stands, a second panel beside it shows the airport's aprons to
// scale with the stands, the ground tracks and where every aircraft ended.
std::string svgMap(const Trace& trace, const Summary& summary, const Apron& apron = {});

}  // namespace demotrace
