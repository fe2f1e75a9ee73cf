#pragma once
// The end of a live aircraft's feed on the ground, and a pause of it: what the aircraft does on its own once its stream
// runs out, by the state of its motion (engine/phase.h), and how it takes up its feed again when that goes on.
//   - a taxi goes on along its way at its feed's speed for a while (its feed may only pause), then brakes to a stop
//     straight on, at a taxi's braking, and holds there (engine/stream_end.cpp endOfStream);
//   - a roll-out, or a take-off given up, brakes on straight along the runway and stands;
//   - a take-off roll short of its rotation is given up; one past it goes on into its climb-out;
//   - an arrival taxiing in at the park airport takes a stand near where its feed ended, when one is there;
//   - when its feed comes back, the engine's own points ahead of the aircraft give way to it.
// The points the engine adds are marked StreamPoint::continuation.
//
// Threads: run thread (the aircraft belong to the engine tick).
// Units: knots, metres, seconds; ticks of 10 ms.
#include <cstdint>

#include "engine/aircraft.h"

// How long a taxi goes on at its feed's speed where its stream ends before it brakes: a pause of its feed is often
// as long, and its feed's next report then finds it where its feed is.
inline constexpr double kFeedEndGoOnSec = 10.0;

// A take-off roll goes on this long at its speed where its stream ends (its feed may only pause, and it may lift off
// with it when it goes on).
inline constexpr double kFeedEndRollGoesOnSec = 15.0;

// An arrival taxiing in whose stream ends brakes to a stop and holds there until its feed has been silent this long
// past its last report's time (a pause on the ground is often as long): only then does it turn off to a stand.
inline constexpr double kFeedEndParksAfterSec = 30.0;

// The speed at which a take-off roll of the aircraft's category rotates for its lift-off (kt), and whether the roll has
// reached it.
double rotationKt(const LiveAircraft& ac);
bool reachedRotation(const LiveAircraft& ac);
// Whether its feed ended on its take-off roll at its rotation's speed or faster, or with the rotation under way: it
// climbs out on its own points.
bool feedEndedPastRotation(const LiveAircraft& ac);
// Its feed ended on its take-off roll, kFeedEndRollGoesOnSec ago, short of its rotation, where the feed reports
// ground traffic: the roll is given up, and it brakes on along the runway as a rejected take-off (engine/phase.h rejectTakeOff) does, as a
// roll-out. True when it was given up.
bool feedEndRejectsRoll(LiveAircraft& ac);

// The stream of a taxi ends in a moving point: appends the engine's own points from there: on along the way its
// points went last, at their speed, for goOnSec (none for 0), then braking at a taxi's planned rate to a stop straight
// on. False, appending nothing, when its last point stands (or its feed's place is frozen while its reports move on:
// engine/ground_way.h, which has the aircraft hold at that place).
bool appendOwnStop(LiveAircraft& ac, double goOnSec);
// A stop at a runway's braking (a roll-out, a take-off given up) from kt, for its last few knots.
bool appendOwnStopOnRunway(LiveAircraft& ac, double kt);

// The speed of the next point of a roll that brakes on where its feed ended (a roll-out, a rejected take-off), 3 s
// after one at kt, with n points of its own still to come: evenly down to a stand by the last of them, no softer than
// the aircraft's planned braking on a runway; 0 once it is as slow as a walk.
double brakingOnKt(const LiveAircraft& ac, double kt, int32_t n);

// Whether the aircraft is an arrival taxiing in at the park airport, where parking runs, that takes a stand once its
// feed has ended (at its stream's end, or holding there).
bool parksAtItsFeedsEnd(const LiveAircraft& ac);
// Whether its feed has been silent kFeedEndParksAfterSec past its last report's time.
bool feedSilentToPark(const LiveAircraft& ac);
// Such an arrival whose feed has been silent kFeedEndParksAfterSec: the stand nearest where its feed ended, within the
// reach of an arrival's search (engine/conflicts.h try2Park). True when it now drives to one.
bool parksWhereFeedEnded(LiveAircraft& ac);

// The next report of its feed after its stream ended on the ground: the engine's own points ahead of the aircraft
// (and the holds at its own stop) give way to it, and its own stop is no stop that its feed sets off from.
void feedResumesOnTheGround(LiveAircraft& ac, const StreamPoint& next);
