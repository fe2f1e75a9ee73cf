#pragma once
// How the program's live aircraft flew, from the stand-in simulator's trace: the ones that touched down after an
// unsteady final, the departures that left the ground late against their feed, and the ones on the ground that came
// too close to a static aircraft. A live aircraft is one the program created under a callsign without the static
// mark "*". Times are trace milliseconds in the trace, seconds in the summary.
#include "tools/demotrace/apron.h"
#include "tools/demotrace/demo_trace.h"
#include "tools/demotrace/feed_tracks.h"

namespace demotrace {

// Every touchdown (a point on the ground after one off it) of a live aircraft, held against the kFinalSec of its
// own trace before it; each aircraft is named once, at its first unsteady final.
void countRoughFinals(const Trace& trace, Summary& summary);
// Every live aircraft that stood on the ground first and whose feed track (by its callsign) leaves the ground:
// its lift-off held against its feed's nearest one (the feed played kFeedDelaySec behind, again after its loop),
// or, when it never left the ground, its last traced second against its feed's first lift-off after it appeared.
void countLateLiftOffs(const Trace& trace, const FeedTracks& feed, Summary& summary);
// Every pair of a live aircraft on the ground and a static one that was in the simulator at the same moment
// (traced there, its removal not yet asked for) closer than kIntoStaticMetres.
void countIntoStatics(const Trace& trace, const Apron& apron, Summary& summary);

}  // namespace demotrace
