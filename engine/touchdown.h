#pragma once
// The touchdown ahead of an aircraft in the air and its landing: where and when its feed touches down (also a feed
// without the field's elevation, which reports a landing's roll as off the ground at the field's height), the descent
// timed by it, the flare and the roll-out.
//
// Threads: run thread (the aircraft belong to the engine tick).
// Units: feet, feet per tick; ticks of 10 ms.
#include <cstddef>
#include <optional>

#include "engine/aircraft.h"

// A feed point this close above the ground is where the aircraft touches down or rolls out: without the field's
// elevation the feed reports a landing's roll as off the ground at the field's height.
inline constexpr double kAtTheGroundFt = 100.0;

// Whether its feed climbs away from the ground within kClimbsAwayTicks of a point: two points in the air in a row
// after it higher than kAtTheGroundFt above the ground, and climbing (a single report up there is a stray).
bool climbsAwayAfter(const LiveAircraft& ac, size_t from);
// The touchdown ahead: the first point after the head on the ground from which the feed stays there, or where a feed
// without the field's elevation, coming down, levels off at the ground and stays there.
std::optional<size_t> touchdownAhead(const LiveAircraft& ac);
// The descent to a touchdown ahead is timed by it: the aircraft comes down in a straight line to the flare's start,
// reached the flare's length before the feed's touchdown, so that its wheels touch when and where its feed's do.
void descendToTouchdown(LiveAircraft& ac, size_t touchdown);
