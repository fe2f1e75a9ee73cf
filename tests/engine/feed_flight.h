#pragma once
// One live aircraft flown from its feed through the program's own road: the service's answers about it, one every
// 2 s from the moment it is first seen, go through the record parser as the traffic reader's do (with the field
// elevation and the park airport of the case, or none), each answer is handed to the engine as a batch that plays
// 30 s later, and the harness's simulator reports the ground under each object as the simulator link does. The
// run keeps what the simulator got of the aircraft, tick by tick, to be compared with the feed.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "airports/parking.h"
#include "engine/aircraft.h"
#include "feed/traffic_record.h"
#include "foundation/geodesy.h"

class EngineHarness;

namespace feedflight {

inline constexpr double kDeg = 0.017453292519943295;
inline constexpr double kFeetPerNm = 6076.11549;
inline constexpr double kMetresPerNm = 1852.0;
inline constexpr double kCgFt = 9.0;  // the stand-in simulator's height of an airliner's centre of gravity

LatLon offset(const LatLon& from, double bearingDeg, double nm);

// Where the feed has the aircraft, one point a second from the track's start.
struct FeedPoint {
    LatLon position;
    double altitudeFt, groundSpeedKt, trackDeg;
    double verticalSpeedFpm;  // NaN: the report carries none
    bool onGround;
    double headingDeg;  // where the nose points (against the track in a push-back)
};
// The feed between its points, at a time in seconds from the track's start (held at the ends).
FeedPoint feedAt(const std::vector<FeedPoint>& track, double seconds);

// Who the aircraft is in the feed.
struct Identity {
    uint32_t hex = 0x440321;
    std::string callsign = "AUA124";
    std::string type = "A320";
    std::string registration = "OE-LBA";
    std::string origin = "EDDF";
    std::string destination = "LOWW";
    std::string emitter = "A3";  // the ADS-B emitter category (A7: a helicopter)
};

// The service's array of one aircraft (a barometric altitude, the field's on the ground).
nlohmann::json feedLine(const FeedPoint& f, double stamp, const Identity& who);

// Where the aircraft flies, and the park airport the program has at that moment.
struct Airports {
    const char* name;
    LatLon runway;             // where a departure's roll starts, or an arrival touches down
    double runwayElevationFt;  // the ground under the roll, also the simulator's
    std::optional<CurrentAirport> park;
};
CurrentAirport parkAirport(const char* icao, const LatLon& at, double elevationFt);

// The parser's and the engine's shared state for one case (the user flying at a position), put back at its end.
class FeedSide {
public:
    FeedSide(const Airports& airports, const LatLon& user);
    ~FeedSide();
    FeedSide(const FeedSide&) = delete;
    FeedSide& operator=(const FeedSide&) = delete;
    // The record the parser makes of the line, when it keeps one.
    static std::optional<TrafficRecord> parse(const nlohmann::json& line);

private:
    double savedRange_ = 0.0;
    int32_t savedQnh_ = 1013;
    LatLon savedOwn_;
    uint8_t savedOnGround_ = 0;
};

// What the simulator got of the aircraft in one tick.
struct Sample {
    uint32_t tick;
    LatLon position;
    double altitudeFt;
    bool onGround;
    double speedKt;  // the true airspeed sent
    MovementPhase phase;
    bool landing, rollingOut;
    double headingRad = 0.0;  // where the nose points
    double headingDeg = 0.0;  // the same in degrees
    MotionState state = MotionState::Taxi;
};

struct Flight {
    int objects = 0;              // objects created for the aircraft
    double highestFt = -1e9;      // the highest altitude sent for it
    double farthestNm = 0.0;      // how far from the track's start it got
    double fedFarthestNm = 0.0;   // how far from the track's start its last feed point handed over lies
    double lastPointMissNm = -1;  // how far it was from that last point when the point was due
    bool removed = false;
    int32_t removedAfterFeedSec = -1;  // after the last point handed over was due
    uint32_t firstFedTick = 0;         // the engine tick at which the first answer was handed over
    // The track's time of the last feed point the engine took for the aircraft (not one of its own continuation):
    // where the parser or the merge leaves the end of the track out, the aircraft's feed ends there.
    double feedTakenUntilSec = -1.0;
    double firstSeenSec = 0.0;
    std::vector<Sample> samples;  // every tick in which the aircraft held an object
    std::vector<std::string> violations;
    // The track's time in seconds that plays at an engine tick (30 s behind the answers).
    double feedSecondsAt(uint32_t tick) const;
};

struct FlyOptions {
    Identity who;
    AircraftCategory category = AircraftCategory::Large;
    double halfSpanNm = 0.0097;
    // Called once the harness and the feed side are set up, before the first answer (stands, statics, ...).
    std::function<void(EngineHarness&)> setUp;
    // The aircraft reports every so many seconds (0: every second); each answer carries its latest report with that
    // report's own time, as the service does.
    double reportEverySec = 0.0;
    // When the aircraft goes missing from the answers for gapSec, in seconds of the track (after its third answer
    // when negative).
    double gapFromSec = -1.0;
    // Changes the service's line of a report (made at this second of the track) before the parser reads it.
    std::function<void(nlohmann::json& line, double sec)> alterLine = nullptr;
};

// Flies the track through the parser and the engine from the second it is first seen to the track's end, then on
// until the aircraft is gone (at most 10 minutes). After its third answer (or from options.gapFromSec) the aircraft is
// missing from the answers for gapSec.
Flight fly(const Airports& airports, const std::vector<FeedPoint>& track, double firstSeenSec, double gapSec = 0.0,
           const FlyOptions& options = {});

}  // namespace feedflight
