#pragma once
// The feed of a recorded real flight (tools/rtstub/recorded_track.h), as the stand-in service plays it: a stretch
// of the recording from the first report at or after its start, its altitudes moved by an offset. The service's
// play second s is the recorded time (that first report's time) + s; it reports the latest report at or before
// that time, not interpolated, and none once that report is more than kRecordedHoldSec old or the stretch has
// ended.
//
// Units: seconds, feet.
#include <optional>

#include "tools/demotrace/feed_tracks.h"
#include "tools/rtstub/recorded_track.h"

namespace demotrace {

// The stretch of the recording the service plays. fromSec and untilSec count from the recording's first report;
// a value of kUnixSecondsFrom or more is a Unix time.
struct RecordedStretch {
    double fromSec = 0;
    std::optional<double> untilSec;
    double altitudeOffsetFt = 0;
};

// 2001-09-09 in Unix seconds: no recording lasts that long, so a stretch bound this large is a Unix time.
constexpr double kUnixSecondsFrom = 1e9;

// Adds the flight's stretch to the tracks under the callsign of its first report that has one, in place of a track
// of that callsign; the scenario's loop and stations stay. Each report's altitude is moved by the offset and
// rounded as the service sends it; a report on the ground (or without an altitude) has none. Throws
// std::runtime_error saying what is wrong when the stretch holds no report or no report names a callsign.
void addRecordedFlight(const rtstub::RecordedFlight& flight, const RecordedStretch& stretch, FeedTracks& tracks);

}  // namespace demotrace
