#pragma once
// The way a steered aircraft on the ground follows (engine/ground_steer.h), held in a flat frame of metres about it
// (GroundWayCache): built anew only when its way changes (a point is taken at an advance or added by the merge).
//
// Threads: run thread (the aircraft belong to the engine tick).
// Units: metres, seconds; ticks of 10 ms.
#include "engine/aircraft.h"

namespace waycache {

inline constexpr double kSecPerTick = 0.01;
// A leg shorter than this shows no direction.
inline constexpr double kLegM = 0.5;
// A corner of its way is taken on an arc that passes its point within this, where the aircraft can turn that tight.
inline constexpr double kCornerCutM = 4.0;

// Whether the cache still shows the aircraft's way.
bool current(const LiveAircraft& ac);
// Builds the way about where the aircraft is: the points its feed passed before it did and those of its stream ahead,
// a stream that ends on the move going on along its last leg, a take-off roll's points on the runway's line, and each
// corner's tangent of half its turn and the speed it is taken at, turning no tighter than radiusM.
void build(LiveAircraft& ac, double radiusM);

}  // namespace waycache
