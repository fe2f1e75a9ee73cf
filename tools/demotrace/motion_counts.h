#pragma once
// How steadily the program's aircraft moved, from the stand-in simulator's trace: the live ones that floated over the
// ground while their feed rolled, sped up on their roll-out, turned farther than their feed's way, surged in the air
// or strayed from their feed's path, and every aircraft whose heading snapped round faster than its speed allows.
// Times are trace milliseconds in the trace, seconds in the summary; speeds knots, heights feet.
#include "tools/demotrace/demo_trace.h"
#include "tools/demotrace/feed_tracks.h"

namespace demotrace {

// Every traced position of a live aircraft (not a helicopter) while its feed was on the ground from kFeedSlackSec
// before to kFeedSlackSec after it, against its height on its wheels: the median of its heights above the ground at
// its positions on the ground; each aircraft is named once, at its longest float.
void countFloats(const Trace& trace, const FeedTracks& feed, Summary& summary);
// Every roll-out of a live aircraft: from a position on the ground after positions in the air (one of them more than
// 20 ft above the ground) until the first step slower than kRollOutEndKt; each aircraft is named once, at its worst
// step.
void countRollOutSpeedUps(const Trace& trace, Summary& summary);
// Every kLoopSpanSec of a live aircraft's trace against its feed's way in the same seconds of its play; each aircraft
// is named once, at its worst.
void countLoops(const Trace& trace, const FeedTracks& feed, Summary& summary);
// Every step between two consecutive traced positions of a created aircraft (live or static, not a helicopter).
void countSnaps(const Trace& trace, Summary& summary);
// Every traced position of a live aircraft in the air that ends two spans of kSurgeSpanSec in the air.
void countSurges(const Trace& trace, Summary& summary);
// Every traced position of a live aircraft in the air (more than 20 ft above the ground) from kOffPathAfterSec after
// the simulator showed it, against where its feed had it (FeedTracks::between) while it reported it in the air.
void countOffPaths(const Trace& trace, const FeedTracks& feed, Summary& summary);

}  // namespace demotrace
