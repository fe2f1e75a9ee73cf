#pragma once
// Faults of a live feed, put into a recording of a real or made-up flight: one kind at a time, where and how large
// drawn from a seed, so that a run can be repeated exactly. Each fault says what it did (times, sizes), so that a
// judge can excuse what no aircraft could follow and a finding can name the fault.
//
// A fault changes only reports within its window, and a fault of a single report changes one that the service
// hands over (tests/engine/real_replay.h: handedReports), so that the engine sees it.
//
// Times are seconds after the recording's first report; sizes are metres, feet, knots or degrees as named.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/rtstub/recorded_track.h"

namespace feedfaults {

enum class Kind {
    // On the ground.
    Jitter,          // every position 3-10 m off, each in another direction
    Jump,            // single reports 30-400 m off, one to the side and one along the way
    StandingTrack,   // a stale track (60-180 degrees off) or a noisy one while the aircraft stands
    StaleSpeed,      // 30-90 s of a moving aircraft's reports with the speed 0, or the first one's kept
    Thin5,           // one report every 5 s
    Thin10,          // one report every 10 s
    CruiseOnGround,  // 3-8 reports in a row on the ground with a stale cruise altitude (20000-39000 ft)
    GroundGap,       // 60-120 s without a report
    Repeat,          // a report that repeats the one before
    OutOfOrder,      // two reports in a row that come the other way round
    // In the air.
    Seesaw,          // for 2-4 minutes, every other report 300-500 ft higher
    StrayInClimb,    // single reports 1000-30000 ft off in a climb
    StrayInDescent,  // the same in a descent
    PositionSteps,   // for 2-4 minutes, every other report repeats the position before, the next jumps on
    AirThin10,       // one report every 10 s
    AirGap,          // 60 s without a report
};
std::string_view kindName(Kind kind);
bool onTheGround(Kind kind);

// One thing a fault did.
struct Event {
    std::string what;
    double fromSec = 0.0, untilSec = 0.0;
    double size = 0.0;
};

struct Applied {
    Kind kind = Kind::Jitter;
    uint32_t seed = 0;
    std::vector<Event> events;  // empty: the fault found no place in the window (the run shows no fault)
    // "stale speed, seed 2: speed 0 on 41 reports from 513250 to 513290 s"
    std::string text() const;
};

struct Faulted {
    rtstub::RecordedFlight flight;
    Applied applied;
};

// The recording with one fault of the kind within fromSec..untilSec, as the aircraft is first seen at firstSeenSec.
Faulted inject(const rtstub::RecordedFlight& recording, Kind kind, uint32_t seed, double firstSeenSec, double fromSec,
               double untilSec);

}  // namespace feedfaults
