#pragma once
// The feed's altitude as a trend through its reports in the air (feedTrendAt, engine/motion_detail.h), and the
// vertical limits drawn from it: how steep an aircraft may sink or climb to get back onto its feed's altitude, and the
// share of the climb that the climb-out adds while the nose comes up.
//
// Threads: run thread (the aircraft belong to the engine tick).
// Units: feet, feet per tick; ticks of 10 ms.
#include <cstdint>

#include "engine/aircraft.h"
#include "engine/motion_detail.h"

namespace motion {
// Of three reports, one this far off the line through the other two is a stray (a stale or absurd altitude); of more,
// one this far off their robust line.
inline constexpr double kStrayFt = 1000.0;
}  // namespace motion

// A feed point passed in the air is kept for the feed's trend (feedTrendAt).
void rememberPassedAirPoint(LiveAircraft& ac, const StreamPoint& p);

// The steepest climb of a leg: the category's largest climb step, or kClimbFactor times the feed's own climb where
// that is steeper (a departure climbs at 3500 to 4000 ft/min); while the feed's altitudes descend, kClimbAgainstStep,
// and none while its report says it descends.
double climbLimit(const LiveAircraft& ac, const FeedTrend& trend);
// The share of the climb step that the climb-out adds at countdown c (after the tick's decrement): none while the
// nose comes up, then a tenth, a fifth and a half for 100 ticks each, then all of it.
double climbOutShare(int32_t c);
// The ticks of full climb in the next dt ticks: fewer than dt while the climb-out still rotates or ramps up, so
// that the step that reaches the aim point in time is larger.
double climbTicks(const LiveAircraft& ac, int32_t dt);
// The step that brings the aircraft to an altitude at the aim point's tick.
double stepTo(const LiveAircraft& ac, double altitudeFt);
// Applied once, after every vertical step of the aim step.
void limitVerticalStep(LiveAircraft& ac, const FeedTrend& trend);
