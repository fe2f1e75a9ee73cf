#pragma once
// Steering of a live aircraft that moves forward on the ground (taxi, the last leg into a stand, the take-off roll
// and the roll-out): it rolls where its nose points, as an aircraft does, and its nose turns towards a point a little
// ahead on its way, so that it never slides sideways or backwards. Its way is the feed's points ahead (and the curve
// of a turn where one is set), its time the points' ticks: it goes as fast as it must to reach the point ahead when
// that point is due, but never faster than a taxi speed fit for its category (a tow slower) outside a roll, nor
// faster than its feed goes there by more than the catch-up allows, and it speeds up, brakes and turns within what
// such an aircraft can do. Where its feed has it stand, it stands, and turns on the spot to the heading its feed
// reports there (the line-up on the runway before the roll).
//
// Threads: run thread (the aircraft belong to the engine tick).
// Units: knots, nautical miles, radians; ticks of 10 ms.
#include "engine/aircraft.h"

// Whether the aircraft's motion on the ground is steered this tick: it is on the ground and taxis, takes off on the
// runway, rolls out after its touchdown or parks (a push-back goes backwards on its own curve; a parked or
// pushed-back aircraft stands).
bool gf_groundSteered(const LiveAircraft& ac);

// One tick of steering: heading and position (curveT follows the curve where one is set); ac.groundKt keeps the
// speed it moved at.
void groundSteerStep(LiveAircraft& ac);

// The fastest the aircraft taxis: by category, slower when towed. A take-off roll or a roll-out is not bound by it.
double gf_taxiSpeedCapKt(const LiveAircraft& ac);

// How much faster than its feed an aircraft on the ground may go to catch up with it, and the speed it may go
// however slow its feed (creeping up to a point it must reach).
inline constexpr double kGroundPaceFactor = 1.5;
inline constexpr double kGroundPaceMarginKt = 2.0;
