#pragma once
// Real recorded flights (../shared/data/real-tracks) through the program's own road: the stand-in service's answers,
// one every 2 s with the latest report of the aircraft as the recording has it, go through the record parser as the
// traffic reader's do, each answer is handed to the engine as a batch that plays 30 s later, and the harness's
// simulator reports a flat ground at the field's elevation under each object. A stretch of a recording is flown at
// its airport, which is the park airport, with a small parking file of the test's own there and static aircraft
// on stands along the way. The run keeps what the simulator got of the aircraft, tick by tick, and the feed as the
// engine played it, so that the aircraft can be held against its feed in place, time and attitude.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/aircraft.h"
#include "foundation/geodesy.h"
#include "tools/rtstub/recorded_track.h"

namespace realreplay {

// A recording of the shared folder real-tracks (a test skips without it: SKIP_WITHOUT_SHARED_DATA), read once per
// test program.
const rtstub::RecordedFlight& recording(const std::string& file);
// Its first report and those from fromSec to untilSec seconds after it, read once per test program (of a long
// recording only these are parsed).
const rtstub::RecordedFlight& recording(const std::string& file, double fromSec, double untilSec);

// The service answers every kAnswerSec with the latest report of the aircraft at or before that time, and with none
// once that report is older than kReportedForSec; each answer is handed to the engine, which plays it 30 s later.
inline constexpr double kAnswerSec = 2.0;
inline constexpr double kReportedForSec = 60.0;
// The reports handed to the engine, in order, when the aircraft is first seen at firstSeenSec (seconds after the
// recording's first report): of each answer up to untilSec the report it holds, once, none before fromSec.
std::vector<size_t> handedReports(const rtstub::RecordedFlight& flight, double firstSeenSec, double fromSec,
                                  double untilSec);

struct StandSpec {
    std::string name;
    LatLon at;
    double headingDeg = 0.0;
    double radiusM = 25.0;
    bool withStatic = false;  // a static aircraft stands there when the aircraft is first seen
};

// One stretch of a recording at one airport.
struct Stretch {
    std::string name;  // what the stretch shows, for the findings
    std::string file;
    double fromSec = 0.0, untilSec = 0.0;  // seconds after the recording's first report
    double altitudeOffsetFt = 0.0;         // moves every barometric altitude onto the field's
    std::string type;                      // the ICAO type (the recording's own when empty)
    AircraftCategory category = AircraftCategory::Large;
    double halfSpanM = 17.0;
    std::string icao;
    LatLon airport;
    double elevationFt = 0.0;
    std::vector<StandSpec> stands;
    // How long the run goes on after the stretch's end at most, for the aircraft to leave the simulator.
    double afterSec = 300.0;
    // A made-up recording flown the same way instead of the file's (a test's own, kept while it flies).
    const rtstub::RecordedFlight* madeUp = nullptr;
};

// The recording a stretch flies: its made-up one, or the reports of its file around it.
const rtstub::RecordedFlight& stretchRecording(const Stretch& stretch);

// What the simulator got of the aircraft in one tick.
struct Sample {
    uint32_t tick = 0;
    uint32_t objectId = 0;
    LatLon position;
    double altitudeFt = 0.0;
    double headingRad = 0.0;
    bool onGround = false;
    MovementPhase phase = MovementPhase::Birth;
    bool takingOff = false, rollingOut = false, landing = false, towed = false;
    MotionState state = MotionState::Taxi;
};

// A report as the engine played it: when it was due, where, and what the parser made of it.
struct Played {
    uint32_t tick = 0;
    double recordedSec = 0.0;  // seconds after the recording's first report
    LatLon position;
    double altitudeFt = 0.0;  // as parsed (pressure-corrected; 0 on the ground)
    bool airborne = false;
    double groundSpeedKt = 0.0;
    bool parsed = true;  // false: the parser dropped the report (the values are the report's own)
};

// An object the simulator created for the aircraft, where it placed it.
struct Creation {
    uint32_t tick = 0;
    uint32_t objectId = 0;
    LatLon position;
    double altitudeFt = 0.0;
    bool onGround = false;
};

// A static aircraft of the stretch's stands, and when its removal reached the simulator (none: it stayed).
struct StaticSeen {
    std::string name;
    LatLon position;
    double halfSpanM = 0.0;
    std::optional<uint32_t> removedTick;
};

// The closest a live aircraft on the ground came to a static aircraft still in the simulator: the distance less
// the two half spans (negative when they overlap).
struct StaticMiss {
    double marginM = 1e9;
    uint32_t tick = 0;
    std::string stat;
};

struct Replay {
    double firstSeenSec = 0.0;
    uint32_t firstFedTick = 0;
    int objects = 0;
    std::vector<Sample> samples;  // every tick in which the aircraft held an object
    std::vector<Played> feed;     // every report handed over, once, in order
    // Every report of the stretch's own recording (before any fault), from 10 s before the stretch to 10 s after it,
    // parsed as the feed's and timed as the engine plays a report of that second handed over at once.
    std::vector<Played> truth;
    std::vector<Creation> creations;
    std::vector<StaticSeen> statics;
    StaticMiss closestStatic;
    std::vector<std::string> violations;  // the harness's own
    // The recording's second that plays at an engine tick, and the tick at which a recorded second plays.
    double recordedSecAt(uint32_t tick) const;
    uint32_t tickAt(double recordedSec) const;
};

// Flies the stretch from the moment the aircraft is first seen (seconds after the recording's first report) to the
// stretch's end, then on until the aircraft is gone (at most the stretch's afterSec more). The feed is the stretch's
// recording, or the one given (the same recording with faults in it); so is the truth, or the one given (the
// recording changed in what the aircraft did: its feed's end, a rejected take-off).
Replay fly(const Stretch& stretch, double firstSeenSec, const rtstub::RecordedFlight* feed = nullptr,
           const rtstub::RecordedFlight* truth = nullptr);

}  // namespace realreplay
