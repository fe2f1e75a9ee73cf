#pragma once
// How the program's live aircraft flew against their feed (played kFeedDelaySec behind), from the stand-in
// simulator's trace: the ones that climbed while their feed descended, the departures low on their climb-out, the
// long landings and the aircraft created away from their feed. The feed's barometric altitudes are moved as the
// program moves them for the pressure (FeedTracks::altitudeCorrectionFt) before they are compared with the traced
// ones. Times are trace milliseconds in the trace, seconds in the summary; altitudes feet.
#include "tools/demotrace/demo_trace.h"
#include "tools/demotrace/feed_tracks.h"

namespace demotrace {

// What the program adds to the feed's altitudes in this trace: with the pressure of the station nearest to the user
// aircraft's first traced position (the program asks the weather of the station nearest to it), else of the first.
double feedCorrectionFt(const Trace& trace, const FeedTracks& feed);

// Every traced position of a live aircraft in the air below kLowAirFt above the ground at which its feed's trend
// (FeedTracks::trendFt) is more than kTrendDescentFt lower than kTrendSpanSec before: its climb since its traced
// position kTrendSpanSec earlier, and how far it is off the trend.
void countClimbsAgainst(const Trace& trace, const FeedTracks& feed, double correctionFt, Summary& summary);
// Every live aircraft that stood on the ground first, after its first lift-off: each traced position from
// kClimbOutAfterSec after it until it is kLowAirFt above the ground (or on the ground again) against its feed's trend.
void countLowClimbOuts(const Trace& trace, const FeedTracks& feed, double correctionFt, Summary& summary);
// Every touchdown of a live aircraft (a position on the ground after positions in the air, one of them more than
// 20 ft above the ground): its sink from its traced position kLongSinkSec before, and, when its feed's track touches
// down, where and when against the feed's touchdown nearest in time (in every round of the feed's play), measured
// along the feed's course there.
void countLongLandings(const Trace& trace, const FeedTracks& feed, Summary& summary);
// Every live aircraft whose feed reports it when it was created: where it was created against its feed then, and,
// when that was close, its traced positions in the kJumpWatchSec after against its feed at each.
void countCreatedAway(const Trace& trace, const FeedTracks& feed, double correctionFt, Summary& summary);

}  // namespace demotrace
