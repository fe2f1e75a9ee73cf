#pragma once
// The state of a live aircraft's motion, one machine per aircraft: parked, push-back, tow, taxi, line-up, take-off roll,
// rejected take-off, air, approach, flare, roll-out, and a helicopter's hover. It moves from state to state only by the
// transitions legal for it, each taken on what the aircraft and its feed show (where they are and at what height over
// time), and the movement phase of the log (MovementPhase) and the flags of the motion stay in step with it. A take-off
// lines up (its turn onto the runway, and its wait there) until its feed sets off on its roll; a touch-and-go rolls
// out into its take-off roll. What the pose limiter allows (engine/limiter.h) follows the state.
//
// Threads: run thread (the aircraft belong to the engine tick).
#include <string_view>

#include "engine/aircraft.h"

// The state's name in logs and tests ("taxi", "take_off_roll", ...).
std::string_view motionStateName(MotionState state);
// States on the ground (the hover is not one), and those on the runway (their speed is not capped at a taxi's).
inline bool isGroundState(MotionState state) {
    return state != MotionState::Air && state != MotionState::Approach && state != MotionState::Flare &&
           state != MotionState::Hover;
}
bool isRunwayState(MotionState state);
// Whether the machine may go from one state to the other.
bool isLegalTransition(MotionState from, MotionState to);

// The machine starts in the state its flags show (its creation).
void motionStateStart(LiveAircraft& ac);
// The roll is given up: it brakes on as a rejected take-off, no longer a take-off roll.
void rejectTakeOff(LiveAircraft& ac);
// Points of its feed on the ground that no descent reaches from its reports in the air just before them (a transponder's
// ground flag in the air) are points in the air at the height before them: an aircraft in the air lands only where
// its feed comes down to the ground, and a take-off roll lifts off with its feed's first report in the air. Reports on
// the ground that slow into a roll-out from its feed's last report in the air are that roll-out.
void liftGroundFlagsInTheAir(LiveAircraft& ac);
// One tick of the machine, after the motion's step and before the pose is sent: the state the aircraft is in now.
void motionStateStep(LiveAircraft& ac);
