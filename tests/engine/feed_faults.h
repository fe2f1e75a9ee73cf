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
#include <optional>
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
    // On the ground, as real feeds show them.
    Alternating,      // for 2-4 minutes every other report at a second place 100-200 m along the way, its track the
                      // other way round and its speed anything from 2 to 50 kt
    Grid,             // for 2-5 minutes positions on a grid of 10-20 m (its own step east and north)
    Frozen,           // a moving aircraft's position held for 10-45 s, its speed still reported, then its true place
    StaleRollOut,     // the speed (half to all of it) and track of the first report on a roll-out, kept through it
    GroundFlagInAir,  // reports 300-1000 ft above the field flagged on the ground: every other one, or single ones
    // The feed's end, in one phase each; and a take-off rejected. The feed is then the aircraft's true track.
    EndTaxi,          // its last report taxiing at 8-30 kt
    EndPushBack,      // ... moving backwards, slowly
    EndLineUp,        // ... slow in the minute before a take-off roll
    EndRoll60,        // ... in the roll at 50-70 kt
    EndRoll120,       // ... in the roll at 110-130 kt
    EndRollOut120,    // ... on a roll-out at 110-130 kt
    RejectedTakeOff,  // the roll braked at 4-6 kt/s from 60-100 kt to a stop, a stand of 20 s, and a taxi off
    // In the air, as real feeds show them.
    HoverTaxi,   // a helicopter: 40-90 s at 10-30 ft above the field and 10-35 kt, then a climb at 1500 ft/min
                 // back to its track; the feed is then its true track
    OffTrack,    // one report every 10 s, single ones of them 0.3-1 nm off along or across the track
    StandJump,   // positions and altitudes that stand 5-70 s, then jump on (at most 12 km), for 2-5 minutes
    TwoLevels,   // for 2-5 minutes each altitude at random the true one or 300-800 ft higher
    LowInClimb,  // single altitudes 600-1000 ft low in a climb faster than 1500 ft/min
    // Two or three kinds of one side at once, drawn from the seed.
    TwoOnTheGround,
    ThreeOnTheGround,
    TwoInTheAir,
    ThreeInTheAir,
};
std::string_view kindName(Kind kind);
bool onTheGround(Kind kind);
// Every kind, in order.
std::vector<Kind> allKinds();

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
    std::vector<Kind> parts;    // of a run of kinds at once, the kinds drawn
    // "stale speed, seed 2: speed 0 on 41 reports from 513250 to 513290 s"
    std::string text() const;
};

struct Faulted {
    rtstub::RecordedFlight flight;
    Applied applied;
    // Where the fault is what the aircraft did (the feed's end, a rejected take-off, a hover taxi): the recording with
    // that alone, which the judge holds the aircraft against instead of the recording.
    std::optional<rtstub::RecordedFlight> truth;
};

// What a fault needs to know of the aircraft beyond its recording.
struct Context {
    double fieldFt = 0.0;  // the field's elevation in the recording's own altitudes
    bool helicopter = false;
};

// The recording with one fault of the kind within fromSec..untilSec, as the aircraft is first seen at firstSeenSec.
Faulted inject(const rtstub::RecordedFlight& recording, Kind kind, uint32_t seed, double firstSeenSec, double fromSec,
               double untilSec, const Context& context = {});

}  // namespace feedfaults
