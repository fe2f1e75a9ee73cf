#pragma once
// The pose limiter: the last step of every tick of a live aircraft, and of its creation. Whatever its motion proposes,
// the pose sent for its object differs from the last one sent only within what its state (engine/phase.h) and its
// category allow (engine/motion_limits.h): on the ground its speed changes no faster than it speeds up and brakes in
// that state (a taxi's, a roll's, a tug's; a roll-out and a rejected take-off only brake), it stays under the state's
// cap (a taxi's off the runway, a tug's in a push-back or a tow; above it, it brakes down to it), it never turns back
// on its way but through a stand-still, its nose turns no faster than its speed allows (not at all standing, but
// behind a tug and for a helicopter), and it sits on the ground; in the air it climbs and sinks no steeper than its
// category, and never below the ground. A new object of an aircraft (another livery) is created where the last one
// was, or within reach of it. The limiter keeps its own memory of what it sent (LiveAircraft::sent), which no step of
// the motion writes.
//
// Threads: run thread (the aircraft belong to the engine tick).
// Units: degrees and radians as in the position block, feet, knots; ticks of 10 ms.
#include <cstdint>

#include "engine/aircraft.h"

// Brings ac.position within the limits of the last pose sent, as the pose sent this tick, and remembers it. On the
// ground a speed it changed becomes the steering's speed (groundKt), which goes on from it. The first pose of a new
// object goes on from where it was created at the speed its motion moves at.
void limitPose(LiveAircraft& ac);
// The pose a creation places the object at, shown at tick shownAt: the first pose of the aircraft, or, for a new
// object of an aircraft that had one (another livery), held to the limits of the last pose sent.
void limitCreation(LiveAircraft& ac, SpawnOrder& order, uint32_t shownAt);
// The simulator reported the ground under the aircraft (ft): an aircraft on the ground sits on it.
void limiterGroundReport(LiveAircraft& ac, double groundFt);
