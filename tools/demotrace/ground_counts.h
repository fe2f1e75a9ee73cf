#pragma once
// How the program's aircraft rolled on the ground, from the stand-in simulator's trace: the live ones that ran on
// the ground while their feed was slow, those whose nose was off their direction of travel, those that jumped and
// those that turned on the spot. A position is on the ground when the simulator says so ("SIM ON GROUND": within its
// title's static CG height and a foot of the ground, or below it); a step is on the ground when both its ends are.
// Times are trace milliseconds in the trace, seconds in the summary; speeds knots.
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
// Every step between two consecutive traced positions of a created aircraft (live or static), both on the ground,
// faster than kJumpKt over the time between them, however long: a gap in the trace hides no jump; each aircraft is
// named once, at its fastest such step.
void countJumps(const Trace& trace, Summary& summary);
// Every spell of a created aircraft (live or static; not a helicopter, which may turn where it stands) standing on the
// ground, each step between two consecutive traced positions on the ground slower than kStandingKt, in which its
// heading swung by more than kSpotTurnDeg: the heading is followed through every step of the spell, so that a slow
// spin adds up, and the swing is the span between the lowest and the highest it reached; each aircraft is named once,
// at its widest swing.
void countSpotTurns(const Trace& trace, Summary& summary);

}  // namespace demotrace
