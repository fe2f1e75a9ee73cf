#pragma once
// How the program's aircraft rolled on the ground, from the stand-in simulator's trace: the live ones that ran on
// the ground while their feed was slow, and those whose nose was off their direction of travel. Times are trace
// milliseconds in the trace, seconds in the summary; speeds knots.
#include "tools/demotrace/demo_trace.h"
#include "tools/demotrace/feed_tracks.h"

namespace demotrace {

// Every step between two traced positions of a live aircraft on the ground, kGroundStepMinSec to kGroundStepMaxSec
// apart, faster than kGroundRunKt, held against its feed's speed (FeedTracks::speedKt, played kFeedDelaySec behind)
// from kFeedSlackSec before the step to kFeedSlackSec after it; each aircraft is named once, at its fastest such step.
void countGroundRuns(const Trace& trace, const FeedTracks& feed, Summary& summary);
// Every created aircraft (live or static) on the ground, its direction of travel measured from each traced position
// to the first one at least kWayMinSec later (both on the ground, at most kWayMaxSec and at least kWayMinMetres
// apart) against its nose over that step; each aircraft is named once, at its worst step.
void countNoseOffs(const Trace& trace, Summary& summary);

}  // namespace demotrace
