#pragma once
// The engine's aircraft records: static parked aircraft (SimAircraft) and live aircraft driven
// along their reported track (LiveAircraft), their states, phases and categories with their
// names, the per-category motion values, the identity labels used as keys and in the log, and
// the orders and jobs that lead to a creation in the simulator.
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "engine/point_track.h"
#include "feed/traffic_record.h"
#include "foundation/aircraft_category.h"

// ---------------------------------------------------------------- categories, states, phases

enum class SimState : uint32_t {
    Buffer = 0,           // "buffer": known, not yet asked for
    Adding2Sim = 1,       // "adding2sim": create request queued
    Active = 2,           // "active": object id known
    LiveryRespawn = 3,    // "liveryrespawn": being created again with another livery
    RemovingFromSim = 4,  // "removingfromsim": removal queued
};

enum class MovementPhase : uint32_t {
    PushingBack = 0,  // "pushing_back"
    PushedBack = 1,   // "pushed_back"
    Taxi = 2,         // "taxi"
    TakeOff = 3,      // "take_off"
    Flying = 4,       // "flying"
    Parking = 5,      // "parking"
    Parked = 6,       // "parked"
    Birth = 7,        // "birth"
};

// Names of the values; a value outside the table throws std::out_of_range
// ("invalid unordered_map<K, T> key").
std::string_view simStateName(SimState state);
std::string_view phaseName(MovementPhase phase);

// Per-category motion values (angles in radians, as held in the tables).
struct CategoryValues {
    uint32_t flareTicks;
    uint32_t rolloutTicks;
    uint32_t rotationTicks;
    uint32_t climbPitchTicks;
    double takeOffPitch;    // rad, negative nose up; an aircraft gets it 2.5 % larger or smaller (gf_makeAiRecord)
    double climbPitch;      // rad; an aircraft gets it 5 % larger or smaller (gf_makeAiRecord)
    double groundTurnStep;  // rad per tick
    double maxClimbStep;    // ft per tick
    double standTaxiSpeedKt;
    double maxBankStep;   // rad per tick
    double maxBank;       // rad
    double maxPitchStep;  // rad per tick
    double takeOffSpeedKt;
};
// The values of one category; a category outside the table throws std::out_of_range.
const CategoryValues& categoryValues(uint32_t category);

// ---------------------------------------------------------------- points and records

// One timed position of a live aircraft; the same fields in the same order as the block of a
// TrafficRecord from latitude to feedHeading, so a record's block becomes a point unchanged. The
// engine's own marks follow them or fill a gap of their alignment (creptM): a point takes 96 bytes.
struct StreamPoint {
    double latitude = 0.0;
    double longitude = 0.0;
    double element23Rad = 0.0;  // bank wanted here, rad (simulator's sign)
    uint8_t hasElement23 = 0;
    double trueHeadingRad = 0.0;
    uint8_t hasTrueHeading = 0;
    float creptM = 0.0f;      // a stop: how far its feed's place crept on from it while the aircraft stood, m
    double altitudeFt = 0.0;  // 0 on the ground
    double groundSpeedKt = 0.0;
    double trackDeg = 0.0;
    double verticalSpeed = 0.0;  // ft/min
    double airSpeedKt = 0.0;
    uint32_t tick = 0;  // engine tick at which the aircraft is to be here (compare with tickDiff)
    uint8_t airborne = 0;
    uint8_t engineFlag = 0;    // 1: the aircraft stands still here
    uint8_t feedHeading = 0;   // 1: the heading came from the feed
    uint8_t continuation = 0;  // 1: the engine's own point where the feed ended (engine/stream_end.cpp extendStream)
    // 1: a report on the ground that no descent reaches from its feed's last report in the air, taken as one in the air
    // at that report's height (engine/phase.h liftGroundFlagsInTheAir): it tells no height of its own.
    uint8_t groundFlagLifted = 0;
    // 1: the head moved on to where its feed had the aircraft between two reports while its object was set up
    // (engine/place_on_feed.cpp): its altitude is theirs interpolated, no report of its own.
    uint8_t placedBetween = 0;
};

// No obstacle ahead on the ground (LiveAircraft::clearAheadM).
inline constexpr double kNoObstacleM = 1e9;

// A point of an aircraft's way on the ground that its stream no longer holds (engine/ground_steer.h).
struct GroundWayPoint {
    double latitude = 0.0;
    double longitude = 0.0;
    uint32_t tick = 0;       // when its feed had the aircraft here
    float reportedKt = 0.0;  // the speed its feed reported here
    uint8_t stop = 0;        // the aircraft stands here
    uint8_t passed = 0;      // the aircraft passed it (kept for the timing of its feed only)
    uint8_t own = 0;         // the engine's own point where its feed ended (StreamPoint::continuation)
    float creptM = 0.0f;     // a stop: how far its feed's place crept on from it while the aircraft stood, m
};

// The steering's view of an aircraft's way on the ground (the points kept behind, then those of its stream up to its
// first stop), in a flat frame of metres, built anew only when the way changes (engine/ground_steer.h).
struct GroundWayCache {
    static constexpr size_t kPoints = 8;
    double latitude0 = 0.0, longitude0 = 0.0;  // the frame's origin, deg
    double metresPerDegLon = 1.0;
    std::array<float, kPoints> x{}, y{};     // metres east and north of the origin
    std::array<float, kPoints> len{};        // metres from point i to point i + 1
    std::array<float, kPoints> cum{};        // metres along the way from point 0 to point i
    std::array<float, kPoints> cornerMps{};  // the fastest the corner at point i is taken, m/s
    std::array<float, kPoints> cornerTan{};  // the tangent of half the turn at point i (0: no corner there)
    std::array<float, kPoints> reportedKt{};
    std::array<float, kPoints> creptM{};  // a stop: how far its feed's place crept on from it, m
    std::array<uint32_t, kPoints> tick{};
    std::array<int8_t, kPoints> behind{};  // its index in wayBehind, or -1 for a point of the stream
    std::array<uint8_t, kPoints> stop{};
    std::array<uint8_t, kPoints> own{};  // the engine's own point where its feed ended (StreamPoint::continuation)
    uint8_t n = 0;
    uint8_t streamEnds = 0;  // the last point is the stream's last
    uint8_t k = 0;           // the first point the aircraft has not passed
    uint8_t valid = 0;
    // What it was built from.
    uint32_t frontTick = 0, backTick = 0, streamSize = 0, behindTick = 0;
    uint8_t behindCount = 0;
    double frontLatitude = 0.0;
    // The sine and cosine of the heading they were taken of.
    double headingOf = 1e9, sinHeading = 0.0, cosHeading = 1.0;
    // The last decision: the speed it wants (kt), the point its nose turns towards (in the frame), its planned braking
    // (m/s2), the point its way ends in and whether it stands there, and the ticks until the next decision.
    float wantKt = 0.0f, aimX = 0.0f, aimY = 0.0f, planMps2 = 1.0f;
    uint8_t end = 0, endStands = 0, decideIn = 0;
    // Pushed back, its way goes on ahead of the nose, or its feed goes faster than a tug pushes: the push-back is over
    // where it stands.
    uint8_t pushBackEnds = 0;
};

// A live aircraft's ground reports held while its feed's place stays frozen and its speed says it moves on
// (engine/ground_way.h): when each was due, and the speed and track it reported.
struct GroundFrozenReports {
    static constexpr size_t kReports = 16;
    std::array<uint32_t, kReports> tick{};
    std::array<float, kReports> kt{};
    std::array<float, kReports> trackDeg{};
    uint8_t count = 0;
};

// A live aircraft's latest ground reports, each at a place of its own, as its feed gave them (engine/ground_way.h):
// the line of a straight taxi is fitted through them. A ring, the newest at next - 1.
struct GroundRecentReports {
    static constexpr size_t kReports = 16;
    std::array<double, kReports> latitude{}, longitude{};
    std::array<uint32_t, kReports> tick{};
    std::array<float, kReports> kt{}, trackDeg{};
    uint8_t count = 0, next = 0;
    // The index of the k-th newest (0: the newest), k below count.
    size_t newest(size_t k = 0) const { return (next + kReports - 1 - k) % kReports; }
};

// Copies the position block of a feed record into a stream point.
StreamPoint streamPointOf(const TrafficRecord& record);

// Throttle and flaps steps as THROTTLE_SET / FLAPS_SET data values.
inline constexpr std::array<uint32_t, 5> kThrottleSteps{0, 4914, 8191, 11468, 16383};
inline constexpr std::array<uint32_t, 4> kFlapsSteps{0, 3072, 10240, 16383};
inline constexpr uint32_t kNoThrottleSent = 5;
inline constexpr uint32_t kNoFlapsSent = 4;

// An aircraft placed in the simulator: every static parked aircraft, and the head of every live one.
struct SimAircraft {
    AircraftIdentity identity;
    double halfSpanNm = 0.0;
    double staticCgFt = 0.0;
    double staticPitch = 0.0;     // rad
    double takeOffPitch = 0.0;    // rad, negative nose up
    double climbPitch = 0.0;      // rad
    double groundTurnStep = 0.0;  // rad per tick
    double turnStep = 0.0;        // rad per tick
    double maxClimbStep = 0.0;    // ft per tick
    double standTaxiSpeedKt = 0.0;
    uint32_t id = 0;               // live: 24-bit address (> 10000); static: running number <= 10000
    uint32_t category = 2;         // AircraftCategory
    std::string_view liveryTitle;  // title held by the livery database (valid for the whole run)
    uint32_t flareTicks = 0;
    uint32_t rolloutTicks = 0;
    uint32_t rotationTicks = 0;
    uint32_t climbPitchTicks = 0;
    uint8_t cargoWanted = 0;
    uint8_t titlePrefixFlag = 0;  // title contains "FSLTL_"
    // From here on the values are the constructors'.
    uint32_t objectId = 0;  // 0 = none yet
    double standLatitude = 0.0;
    double standLongitude = 0.0;
    double standHeading = 0.0;  // rad
    uint64_t parkedSlot = 0;    // WeekSlot: low half weekday 1..7, high half half-hour 0..47
    uint32_t feedHexid = 0;
    uint32_t standId = 0;  // 0 = none
    SimState simState = SimState::Buffer;
    uint32_t throttleIndex = kNoThrottleSent;
    uint32_t flapsIndex = kNoFlapsSent;
    uint8_t cargo = 0;
    uint32_t planned = 1;
    uint8_t removeWhenCreated = 0;
    uint8_t removeFromBuffer = 0;
    uint8_t removedFromQueue = 0;
    // The request id of the creation sent for this aircraft and not yet answered (0: none). Only the answer
    // to that request gives the aircraft its object.
    uint32_t creationRequest = 0;

    SimAircraft() = default;
    // Static aircraft on a stand, from a head made by gf_makeAiRecord.
    SimAircraft(const SimAircraft& head, uint32_t standId, double standLat, double standLon, double standHeadingRad,
                uint8_t cargoFlag);
    SimAircraft(const SimAircraft&) = default;
    SimAircraft(SimAircraft&&) = default;
    SimAircraft& operator=(const SimAircraft&) = default;
    SimAircraft& operator=(SimAircraft&&) = default;

    bool isLive() const { return id > 10000; }
    // The height of its centre of gravity over its wheels, ft: the simulator's for its model once it has told it, the
    // usual one of its category's models until then (an aircraft placed on the ground at 0 would stand sunk into it).
    double cgHeightFt() const {
        constexpr double kUsualCgFt[aircraftCategoryCount] = {5.0, 6.0, 9.0, 9.0, 6.0, 4.0};
        if (staticCgFt > 0.0) return staticCgFt;
        return category < aircraftCategoryCount ? kUsualCgFt[category] : kUsualCgFt[2];
    }
};

// Indices of the position block (the simulator's position payload).
enum PositionIndex : size_t {
    kPosLat = 0,
    kPosLon,
    kPosPitch,
    kPosBank,
    kPosHeading,
    kPosAlt,
    kPosVs,
    kPosTas
};

// A point of its feed in the air that a live aircraft has passed: when it was due there, its altitude and the vertical
// speed it reported (ft/min).
struct PassedAirPoint {
    uint32_t tick = 0;
    float altitudeFt = 0.0f;  // a float holds a reported altitude to a fraction of a foot
    float verticalSpeed = 0.0f;
    uint8_t placedBetween = 0;  // StreamPoint::placedBetween
};
// Its feed's newest report in the air (none lifted from the ground: StreamPoint::groundFlagLifted), kept beyond its
// point's advance (engine/phase.h liftGroundFlagsInTheAir).
struct AirReportSeen {
    uint32_t tick = 0;  // 0: none yet
    float altitudeFt = 0.0f;
    float groundSpeedKt = 0.0f;
};
// How many of them a live aircraft keeps: its feed's trend looks back 30 s at most, at sixteen points at most.
inline constexpr size_t kPassedAirPoints = 16;

// The named states of a live aircraft's motion, one machine per aircraft (engine/phase.h). The movement phase of
// the log (MovementPhase) and the flags of the motion (takingOff, rollingOut, landing, onGround) are kept in step
// with it.
enum class MotionState : uint8_t {
    Parked,
    PushBack,
    Tow,
    Taxi,
    LineUp,
    TakeOffRoll,
    RejectedTakeOff,
    Air,
    Approach,
    Flare,
    RollOut,
    Hover,
};
inline constexpr size_t motionStateCount = 12;

// What the pose limiter last sent for a live aircraft's object, and what it measured then (engine/limiter.h): its
// own memory, which no step of the motion writes, so that no branch that resets a field of the motion can make the
// next pose jump.
struct SentPose {
    double latitude = 0.0, longitude = 0.0;  // deg
    double altitudeFt = 0.0;
    double headingRad = 0.0;  // the nose
    // The way it last moved (its nose while it has not moved), as a unit vector north and east.
    double trackNorth = 1.0, trackEast = 0.0;
    double kt = 0.0;  // its speed over the last tick
    // The nose as a unit vector north and east, worked out for noseRad (kept while the nose turns less than a tenth
    // of a degree from it).
    double noseNorth = 1.0, noseEast = 0.0, noseRad = 0.0;
    double groundFt = 0.0;  // the ground under it, as the simulator last reported it
    // Metres per degree of longitude at scaleLatitude, worked out afresh once the pose is a little north or south of it.
    double scaleLatitude = 1e9, metresPerDegLon = 0.0;
    uint32_t tick = 0;          // when it was sent
    uint32_t airSinceTick = 0;  // when it last left the ground
    uint8_t known = 0;
    uint8_t groundKnown = 0;
    uint8_t inAir = 0;
    uint8_t shown = 0;  // a pose of its object was sent (its creation aside)
};

// A report of its feed in the air that a live aircraft has passed, for the feed's clean path (engine/air_path.h): when
// it was due there, where, and the ground speed (kt) and track (deg) it reported.
struct AirFix {
    uint32_t tick = 0;
    double latitude = 0.0, longitude = 0.0;
    float groundSpeedKt = 0.0f, trackDeg = 0.0f;
};
// How many of them a live aircraft keeps: its clean path looks back a minute and a half at most.
inline constexpr size_t kAirFixes = 10;
// The feed's clean path as last fitted (engine/air_path.h): a way drawn by the velocities from one report to the next,
// moved onto the reports' positions by the running median of their offsets from it. In a flat frame of nautical miles
// east and north of an origin; times in ticks from tick0.
struct AirPathFit {
    static constexpr size_t kNodes = 18;
    double latitude0 = 0.0, longitude0 = 0.0, nmPerDegLon = 60.0;
    uint32_t tick0 = 0;
    uint8_t count = 0;      // 0: no path
    bool fewFixes = false;  // too few positions to tell a stray: through them in turn, its drift held back
    // The first node whose track the path turns to faster than its aircraft turns (count: none).
    uint8_t firstSharp = 0;
    std::array<int32_t, kNodes> t{};
    std::array<double, kNodes> east{}, north{};        // the reported way at each node, nm
    std::array<float, kNodes> speedKt{}, trackRad{};   // reported there
    std::array<double, kNodes> offEast{}, offNorth{};  // what moves the way onto the positions there, nm
};

// A live aircraft driven along its reported track.
struct LiveAircraft : SimAircraft {
    std::array<double, 8> position{};  // lat, lon (deg), pitch, bank, heading (rad), alt (ft), vs (ft/s), tas (kt)
    PointTrack<StreamPoint> stream;
    double lastFeedTime = 0.0;
    uint32_t lastFeedTick = 0;  // the tick its last report was given (engine/merge.cpp)
    // Where its feed's last report had it, its time stamp and the speed it reported, whether its stream took that report or not
    // (engine/ground_reports.cpp): a report on the ground that repeats the place shows its feed standing there.
    double lastReportLatitude = 0.0, lastReportLongitude = 0.0, lastReportTime = 0.0, lastReportKt = 0.0;
    // The time stamp of the first report with that place (the reports since repeat it).
    double lastReportPlaceTime = 0.0;
    // The time stamp of the last report its stream had taken when that report came (engine/merge.cpp: a report given
    // again with nothing taken since is refused again).
    double lastReportAfterFeedTime = 0.0;
    float lastReportVsFpm = 0.0f;  // the vertical speed it reported (0: none)
    uint8_t lastReportOnGround = 0;
    // That report stood at the stop its stream ends in; the report being merged repeats its place there (its feed
    // stands, whatever speed it reports) (engine/merge.cpp).
    uint8_t lastReportAtStop = 0;
    uint8_t reportStandsAtStop = 0;
    // When the stop its stream ends in began (engine/ground_reports.cpp).
    uint32_t stopSinceTick = 0;
    int64_t parkedSince = 0;  // system clock ticks (100 ns)
    int32_t extendCount = 0;
    // The tick of its stream's last point when the engine's continuation of its feed began (engine/stream_end.cpp).
    uint32_t continuedFromTick = 0;
    AirReportSeen airReport;
    // Whether the engine's continuation of its feed began in a climb, from which it levels off
    // (engine/stream_end.cpp): 0 no continuation yet, 1 it did, 2 it did not.
    uint8_t climbedIntoContinuation = 0;
    // The climb (ft per tick) its feed's trend had where that continuation began, which the aircraft comes up to
    // before it levels off (0: none, or reached) (engine/stream_end.cpp).
    double continuationClimbStep = 0.0;
    uint32_t holdStartTick = 0;
    MovementPhase phase = MovementPhase::Birth;
    MovementPhase previousPhase = MovementPhase::Birth;
    uint8_t departing = 0;
    uint8_t onGround = 0;
    uint8_t hasFlightPlan = 0;
    uint8_t inUserWay = 0;
    uint8_t holding = 0;
    // The speed its feed reported last where its stream ended on a take-off roll (engine/feed_end.h), kt.
    float feedEndKt = 0.0f;
    double latStep = 0.0;
    double lonStep = 0.0;
    double pitchStep = 0.0;
    double bankStep = 0.0;
    double headingStep = 0.0;
    double altStep = 0.0;
    double targetVsFpm = 0.0;
    double targetSpeedKt = 0.0;
    std::array<double, 8> curve{0.0,
                                0.0,
                                0.0,
                                0.0,
                                0.0,
                                0.0,
                                std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::quiet_NaN()};
    double curveT = 0.0;
    double curveTStep = 0.0;
    double curveTurnDeg = 0.0;
    StreamPoint pushbackAltPoint{};
    std::array<double, 2> lastParkTryPos{};
    int32_t earlyWindowTicks = 1000;
    int32_t lateWindowTicks = 1000;
    int32_t rotationCountdown = 1;
    int32_t pushbackStage = 0;
    uint32_t creepCount = 0;
    double targetHeading = 0.0;
    double heightAglFt = 2500.0;
    double flareHeightFt = 0.0;
    double touchdownHeading = 0.0;
    double pushedBackDistNm = 0.0;
    double firstStandDistNm = 0.0;
    double lastStandDistNm = 0.0;
    double turnToTargetDeg = 0.0;
    double respawnHeading = 0.0;
    uint8_t respawnPending = 0;
    uint8_t pushbackTurnRight = 0;
    uint8_t pushbackTurnKnown = 0;
    double groundRefFt = 0.0;
    uint8_t groundRefKnown = 0;
    uint32_t flareStage = 0;
    uint8_t landing = 0;
    uint8_t landed = 0;
    uint8_t towed = 0;
    uint8_t goAround = 0;
    uint8_t takingOff = 0;
    // 1 once its take-off roll passed a point of its feed in the air: its feed's lift-off is behind it, and it rotates
    // at once (engine/take_off.cpp rotateForLiftOff).
    uint8_t feedAirborne = 0;
    uint8_t cruiseConfigSet = 0;
    uint8_t lowLightsSet = 0;
    uint8_t derotating = 0;
    uint8_t rollingOut = 0;
    uint8_t leaveStand = 0;
    uint8_t turningToTarget = 0;
    // Pushed back along the points its feed shows (first seen in its push-back): the steering moves it tail first,
    // at walking pace, until it stands (engine/ground_steer.h): 1 before it moved, 2 once it did.
    uint8_t reversing = 0;
    // 1 once it moved on the ground under its own steering (engine/ground_steer.h): before that it stands where it
    // was first seen, and the first way its feed goes behind its nose is a push-back (engine/merge.cpp).
    uint8_t movedOnGround = 0;
    // The stand on which the aircraft's stream ends while it taxis there (0: none): held for it, and cleared
    // of static aircraft, before it arrives (engine/stand_ahead.h).
    uint32_t standAheadId = 0;
    // Ticks in a row the aircraft has stood short of a static aircraft still on its way out.
    uint32_t staticWaitTicks = 0;
    // The speed it moves at, knots: on the ground the steering's (engine/ground_steer.h), in the air that of its
    // per-tick steps, which approaches stepKt, the speed of the steps set at the last advance, within what the
    // aircraft can speed up or slow down (engine/motion_limits.h). Every kind of motion goes on from it.
    double groundKt = 0.0;
    double stepKt = 0.0;
    // In the air between two advances: how far its per-tick steps fell behind those set at the last advance, nm
    // (ahead of them, negative).
    double stepsBehindNm = 0.0;
    // The speed its feed flies at there, set at the last advance in the air, knots (0: not known).
    double stepBaseKt = 0.0;
    // The tick of its feed's touchdown where that lay near ahead at the last advance (0: none).
    uint32_t stepTouchdownTick = 0;
    // On the ground: its feed's recent speed (from its points' positions and times, falling off slowly after the
    // feed slows down), which bounds how fast it catches up with its feed, knots.
    double feedRecentKt = 0.0;
    // The points of its way on the ground that the advance took from its stream before the aircraft passed them (it
    // is behind its feed), after the last point taken, which stays for the timing of its feed; and the steering's view of
    // its way (engine/ground_steer.h).
    std::array<GroundWayPoint, 6> wayBehind{};
    uint8_t wayBehindCount = 0;
    GroundWayCache way;
    // Metres straight ahead it may still go before it stands short of a static aircraft still in the simulator, for
    // the tick's step (engine/stand_ahead.h); kNoObstacleM when none is near.
    double clearAheadM = kNoObstacleM;
    // The feed's points in the air that the aircraft has passed since it was last on the ground (the stream keeps none
    // before its head), so that its feed's trend looks back as far as ahead (engine/feed_trend.cpp): a ring of the last
    // kPassedAirPoints, the newest at passedNext - 1.
    std::array<PassedAirPoint, kPassedAirPoints> passedInAir{};
    uint8_t passedCount = 0;
    uint8_t passedNext = 0;
    // Its feed's reports in the air that its stream leaves out (too close to the one before for a point of their own),
    // for the altitude they report: its trend averages the noise of every report, not of those kept alone. A ring
    // like passedInAir, the newest at leftOutNext - 1.
    std::array<PassedAirPoint, kPassedAirPoints> leftOutInAir{};
    uint8_t leftOutCount = 0;
    uint8_t leftOutNext = 0;
    double leftOutTime = 0.0;  // the feed time of the newest (the service repeats a report until it has a newer one)
    // The feed's clean way on the ground (engine/ground_way.h): its reports held while its place is frozen.
    GroundFrozenReports frozen;
    // ... and its latest reports on the ground.
    GroundRecentReports recentOnGround;
    // The state of its motion (engine/phase.h), since when, and what the pose limiter last sent (engine/limiter.h).
    MotionState motionState = MotionState::Taxi;
    uint32_t motionStateSince = 0;
    double rollTopKt = 0.0;  // the fastest its feed went on its take-off roll
    // Whether its feed's points show a take-off roll, as the machine last looked (engine/phase.cpp): when, at a stream
    // of which ends and length, and what it found (-1: not looked at).
    struct RollLook {
        uint32_t tick = 0, frontTick = 0, backTick = 0, size = 0;
        int8_t shows = -1;
    } rollLook;
    SentPose sent;
    // The feed's clean path in the air and the aircraft's following of it (engine/air_path.h): the reports passed in
    // the air since it was last on the ground (a ring, the newest at airFixNext - 1), the path as last fitted, and
    // whether the aircraft follows it, tick by tick, at its own steady speed (airKt, knots).
    std::array<AirFix, kAirFixes> airFixes{};
    uint8_t airFixCount = 0;
    uint8_t airFixNext = 0;
    uint8_t airFollowing = 0;
    uint8_t airPursuing = 0;  // it turns towards its feed's way ahead (engine/flight.cpp), rather than step to its aim
    double airKt = 0.0;
    AirPathFit airPath;
    // What the follower decided for the ticks up to its next look at the path (engine/air_path.cpp): the change of
    // speed and the turn per tick, the bank for it, the ticks left, and the nose's way as a unit vector (east, north).
    uint8_t airDecisionTicks = 0;
    double airSpeedStep = 0.0, airTurnStep = 0.0, airTurnCos = 1.0, airTurnSin = 0.0, airBankRad = 0.0;
    double airNoseEast = 0.0, airNoseNorth = 1.0;
    double airBankStepMost = 0.0, airDegLonPerNm = 1.0 / 60.0;  // the category's bank step, the path's scale east

    LiveAircraft() = default;
    // From the first point, the head made by gf_makeAiRecord and that record's feed time.
    LiveAircraft(const StreamPoint& first, const SimAircraft& head, double feedTime);

    // Stores the old phase in previousPhase first, and only when the phase really changes.
    void setPhase(MovementPhase p) {
        if (p == phase) return;
        previousPhase = phase;
        phase = p;
    }
};

// One aircraft waiting to be created. The first eight fields have the layout of the simulator's
// initial-position record.
struct SpawnOrder {
    double latitude = 0.0;   // deg
    double longitude = 0.0;  // deg
    double altitude = 0.0;   // ft
    double pitch = 0.0;      // deg
    double bank = 0.0;       // deg
    double heading = 0.0;    // deg true
    uint32_t onGround = 0;   // 0 live, 1 static
    uint32_t airspeed = 0;
    std::string callsign;    // sent as the tail number
    std::string_view title;  // livery title held by the livery database
    uint32_t id = 0;         // hexid of a live aircraft, static id of a static one
};

// One stand that the parking planner wants filled with a static aircraft.
struct StaticJob {
    uint32_t feedHexid = 0;  // address of the feed's parked record, 0 for plan options
    uint32_t planned = 1;    // 0: from parked traffic (or a static aircraft), 1: from the week plan
    uint32_t standId = 0;
    uint32_t ageSlots = 0;  // half-hours since it was seen parked; the planner's sort key
    std::string identity0;  // becomes the airline
    std::string icaoType;
    std::string callsignA;  // first callsign candidate (becomes identity6)
    std::string callsignB;  // second callsign candidate (becomes identity7)
    std::string registration;
    uint8_t preferA = 0;  // the planner's "stays" flag: 1 tries callsignA first
    // Placement turns the job has waited for the simulator to confirm the removal of a static on its way out
    // from its stand or a coupled one (engine only).
    uint8_t removalWaits = 0;
};

// ---------------------------------------------------------------- construction and identity

// Builds the head of an engine record from a feed record (identity, span, category, category values).
void gf_makeAiRecord(SimAircraft& out, const TrafficRecord& record);

inline std::string airlineTypeKey(const SimAircraft& ac) { return airlineTypeKey(ac.identity); }
inline std::string acLabel(const SimAircraft& ac) { return acLabel(ac.identity); }
inline std::string acRouteLabel(const SimAircraft& ac) { return acRouteLabel(ac.identity); }

bool sameAirlineType(const AircraftIdentity& a, const AircraftIdentity& b);
bool isValidCallsign(const AircraftIdentity& id);
std::optional<std::string> airlineCodeOfCallsign(std::string_view callsign);
bool airlineFromCallsign(AircraftIdentity& id);

// ---------------------------------------------------------------- operations

// Asks for the removal of the aircraft from the simulator (or from the buffer / creation queue).
void removeAircraftFromSim(SimAircraft& ac);
// With LOG on: "{stand:8}: {callsign:8} removed, {reason}", the line of an aircraft taken off its stand.
void gf_logRemoval(const SimAircraft& ac, std::string_view reason);

// Takes the creation orders with this callsign out of the queue; true when one was taken.
bool isQueuedForCreation(std::deque<SpawnOrder>& fifo, std::string_view callsign);
// Takes the creation order of the aircraft with this id out of the queue; true when one was taken.
bool takeQueuedCreation(std::deque<SpawnOrder>& fifo, uint32_t id);

// Engine, throttle, flaps and lights of a parked aircraft.
void parkedLightPattern(SimAircraft& ac);

// Whether an arrival stand search is due for this aircraft in this half-hour.
bool isArrivalDue(uint64_t weekSlot, uint32_t aircraftId, bool force);
