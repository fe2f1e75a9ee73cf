#pragma once
// Steering of a live aircraft that moves forward on the ground (taxi, the last leg into a stand, the take-off roll
// and the roll-out). It rolls where its nose points, as an aircraft does, and its nose turns towards a point a little
// ahead on its way, no tighter than it can turn at its speed, so that it never slides sideways, runs backwards or
// turns standing. Its way is its feed's points ahead, and those its feed has passed before it did (it is behind); its
// time is its feed's: it goes as fast as its feed goes where its feed has it now, and a little faster or slower to
// close the distance to that place, but never faster than its feed's recent speed allows for catching up. Where its
// feed stands it brakes in time to stand there too, and goes on when its feed does; it slows down for the corners
// ahead. Speeding up, braking and turning keep within what its category can do (engine/motion_limits.h).
//
// Threads: run thread (the aircraft belong to the engine tick).
// Units: knots, metres, radians; ticks of 10 ms.
#include "engine/aircraft.h"

// Whether the aircraft's motion on the ground is steered this tick: it is on the ground and taxis, takes off on the
// runway, rolls out after its touchdown, parks, or is pushed back along the points its feed shows (a push-back from a
// stand goes backwards on its own curve; a parked or pushed-back aircraft stands).
inline bool gf_groundSteered(const LiveAircraft& ac) {
    // An aircraft that just touched down rolls out on its wheels before its next point makes it taxi; one pushed back
    // along its feed's points goes tail first.
    // A rotating aircraft rolls on its wheels until they leave the ground.
    return ac.onGround && (ac.phase == MovementPhase::Taxi || ac.phase == MovementPhase::Parking ||
                           ac.phase == MovementPhase::TakeOff || (ac.phase == MovementPhase::Flying && !ac.takingOff) ||
                           (ac.phase == MovementPhase::PushingBack && ac.reversing));
}

// One tick of steering: heading and position; ac.groundKt keeps the speed it moved at.
void groundSteerStep(LiveAircraft& ac);

// The advance takes the head point (stream[0]) from a steered aircraft's stream: the steering keeps it on the way
// while the aircraft has not passed it, and as the point its feed last passed.
void groundWayKeepHead(LiveAircraft& ac);
// Forgets the points kept (the aircraft leaves the ground, or its way starts anew at a stand).
void groundWayClear(LiveAircraft& ac);
