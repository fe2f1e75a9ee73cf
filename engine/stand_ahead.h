#pragma once
// The stand ahead of a taxiing arrival: the stand on which its stream of positions ends. From the moment its
// stream ends there, the stand is held for the arrival (no static aircraft is placed on it or on a stand
// coupled to it), and the static aircraft on it, and those on coupled stands close enough to touch it, make
// way at once, while the arrival is still on its way. Any aircraft on the ground that reaches a static aircraft
// still in the simulator stops short of it and waits: it drives on once the static has gone or its record was
// dropped, and is taken out, as an arrival whose stand was given away, only when the static never goes.
//
// Threads: run thread (the aircraft lists and currentStands belong to it).
// Units: distances in nautical miles; ticks of 10 ms.
#include <cstdint>

#include "engine/aircraft.h"

// 2 minutes: longer than the longest way out of a static aircraft (a creation given up after 30 s, its
// light set-up, a removal queued behind others, sent again after 10 s and dropped after another 10 s).
inline constexpr uint32_t kMaxStaticWaitTicks = 12000;

// Looks at the end of the aircraft's stream: a stop within 20 m of a stand that the aircraft fits and may park on
// makes that stand the one it holds ahead, and the static aircraft there make way. A stream that ends at a stop away
// from such a stand, and an aircraft that does not taxi or takes off, hold none; any other end changes nothing.
// Called when a point is appended to a taxiing aircraft's stream and when an aircraft is created taxiing.
void lf_makeWayAhead(LiveAircraft& ac);

// The stand the aircraft holds ahead, or 0: only an aircraft that taxis, is not taking off and is not on its
// way out of its list holds one.
uint32_t lf_heldStandAhead(const LiveAircraft& ac);

// One tick of motion (stepMotion). On the ground, static aircraft standing in the aircraft's way ahead make way, and
// a step that would take it closer than the two half wingspans to a static still in the simulator is taken back:
// the aircraft waits there, its stream with it, until the static has gone (after kMaxStaticWaitTicks it is taken
// out, as an arrival whose stand was given away).
void lf_stepMotionClearOfStatics(LiveAircraft& ac);
