#pragma once
// The plausibility filters of a live aircraft's reports on the ground, and the stops they show: a report that its
// aircraft cannot have reached in the time (a jump faster than it taxis or rolls, a run backwards, a turn it cannot
// make), a stray off its way between two on it, a speed the feed kept from before, and a report that has the aircraft
// stand at the stop its stream ends in. The merge (engine/merge.cpp) passes every report through them.
//
// Threads: run thread (the aircraft belong to the engine tick).
// Units: knots, nautical miles, metres, radians, seconds between reports; ticks of 10 ms.
#include <cstddef>

#include "engine/aircraft.h"
#include "feed/traffic_record.h"

namespace reports {

// Faster than this (its feed's report, and its positions over their times) an aircraft on the ground does not
// stand: it creeps.
inline constexpr double kStandingKt = 2.0;

double distNm(double lat1, double lon1, double lat2, double lon2);
// Absolute difference of two angles in radians, 0..pi.
double angleDiffRad(double a, double b);
double bearingRad(const StreamPoint& from, const StreamPoint& to);

// Whether a ground report has the aircraft still stand at the stop its stream ends in: close to it and standing (as
// lf_markStop makes a stop of it), or, where it repeats the place of the report before it at that stop, drifting off
// it no faster than a jitter since the stop began, whatever speed it reports.
bool standsAtItsStop(const LiveAircraft& ac, const TrafficRecord& rec, bool repeatsAtStop);
// Whether a ground report repeats the place of its feed's report before it, kept or not, within a stop's box and no
// faster than a jitter over the time between their time stamps, its speed standing, as it was (stale) or falling.
bool repeatsItsLastPlace(const LiveAircraft& ac, const TrafficRecord& rec);
// Keeps the report as its feed's last one (for repeatsItsLastPlace).
void noteReport(LiveAircraft& ac, const TrafficRecord& rec);
// A ground report's speed far above what its position and time show against the last report is one the feed kept
// from before: the positions say how fast it goes.
void correctStaleGroundSpeed(StreamPoint& last, TrafficRecord& rec, double dtSec);
// Whether the aircraft can have gone from a point to a ground report in the time between: no faster than it taxis,
// or than its reports say it goes, or than a runway roll.
bool groundMovePlausible(const LiveAircraft& ac, const StreamPoint& last, const TrafficRecord& rec, double dtSec);
// A report straight ahead of the aircraft's nose that a roll along the runway reaches from its last point in the time
// between, or one its feed went to from there along the track the report gives.
bool rolledOnAhead(const LiveAircraft& ac, const TrafficRecord& rec, double dtSec);
// Whether a ground report following a ground report shows what the aircraft can do: no jump faster than its taxi
// (or runway roll) allows, and no run backwards against its heading.
bool groundReportPlausible(const LiveAircraft& ac, const TrafficRecord& rec, double dtSec);
// Drops the last point of the stream (or, before the aircraft is created, its first) when the report shows it a stray
// off the aircraft's way; true when it did.
bool dropStrayGroundPoint(LiveAircraft& ac, const TrafficRecord& rec);
// Makes the point a stop where it has the aircraft stand where its stream ends; false when the point is not taken.
bool lf_markStop(LiveAircraft& ac, StreamPoint& p);
// Drops a short stop at the end of the stream that the point moves on from.
void removeSmallStop(LiveAircraft& ac, const StreamPoint& p);

}  // namespace reports
