#pragma once
// Motion of live aircraft: take-off, flight and landing, ground movement, pushback, curves, the
// last leg into a stand, and what happens when an aircraft's stream of positions runs out.
#include <array>
#include <optional>

#include "engine/aircraft.h"

// The engine tick reached the head's tick: takes the head as the point reached and aims at the
// next one. Errors are logged with the aircraft's label and thrown on.
void nextPosMain(LiveAircraft& ac);
// The per-tick steps of position and attitude towards the aim point.
void stepMotion(LiveAircraft& ac);
// Places an aircraft that waits for its object, or whose object is still being set up, where its feed has it now:
// between the two points around now, in the air at its feed's altitude trend. The point reached becomes its head, so
// that it moves on from there once it moves by itself (on the ground no faster than its feed reports). An aircraft on
// a stand or standing still, and one that comes back with another livery, stays where it is. True where it was placed on
// its feed's clean path in the air, moving at airKt.
bool lf_placeOnFeed(LiveAircraft& ac);
// Where lf_placeOnFeed will have the aircraft aheadTicks from now (latitude, longitude, altitude), the aircraft left as
// it is: a simulator shows a new object only some ticks after it was asked for it, and the object of an aircraft that
// moves with its feed is created where its feed has it by then.
std::array<double, 3> lf_feedPlaceAhead(const LiveAircraft& ac, int32_t aheadTicks);
// The take-off roll begins; not in a landing's roll-out.
void startTakeOff(LiveAircraft& ac);
// Whether the step from one point to the next shows a take-off roll: the next point is off the ground, or both are at
// 43 kt or more (the first may give no speed: a feed without speeds on the ground), the roll does not slow down, and the
// positions show at least 43 kt too where they are a second apart or more (a report on the ground may carry the
// approach's speed, stale). A landing's roll-out slows down; without the
// field's elevation the feed reports its fast part as off the ground at the field's height, as it does a take-off's.
bool gf_showsTakeOffRoll(const StreamPoint& from, const StreamPoint& to);
// A take-off roll that sets off from a point that gives no speed (its feed stands there, or reports no speed): the
// roll speeds up along its leg, so the leg's mean speed is that of its middle. Its speed at the point (kt), from which
// it covers the leg in the leg's time speeding up no harder than the aircraft does on a roll where it can, and how
// hard it speeds up along the leg (kt per second). None where the leg is no such roll.
struct RollFrom {
    double startKt = 0.0;
    double upKtPerSec = 0.0;
};
std::optional<RollFrom> gf_rollFrom(const LiveAircraft& ac, const StreamPoint& from, const StreamPoint& to);
// Restarts the aircraft with a new livery (removal, then creation again).
void liveryRespawn(LiveAircraft& ac);
// Marks the aircraft's stand as a cargo stand when the aircraft carries a cargo livery.
void markCargoStand(LiveAircraft& ac);

// A stand as the last leg of a taxi sees it.
struct StandPoint {
    double latitude = 0.0;   // deg
    double longitude = 0.0;  // deg
    double heading = 0.0;    // rad
};
// Appends the last leg into the stand (a moving point at the stand and a stop after it).
void drive2Stand(LiveAircraft& ac, const StandPoint& stand);
