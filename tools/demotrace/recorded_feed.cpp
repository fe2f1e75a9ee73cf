/*
 * Builds a feed track from a stretch of a recorded flight, timed from the stretch's first report,
 * and files it under the callsign of the first report in the stretch that names one, replacing any
 * track of that callsign.
 */
#include "tools/demotrace/recorded_feed.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace demotrace {

void addRecordedFlight(const rtstub::RecordedFlight& flight, const RecordedStretch& stretch, FeedTracks& tracks) {
    if (flight.reports.empty()) throw std::runtime_error("the recording holds no report");
    const double firstUnix = flight.reports.front().unixTime;
    // A bound below kUnixSecondsFrom counts from the recording's first report: fromSec 120 with
    // that report at Unix T gives T + 120.
    auto unixOf = [&](double sec) { return sec >= kUnixSecondsFrom ? sec : firstUnix + sec; };
    const double from = unixOf(stretch.fromSec);
    const double until = stretch.untilSec ? unixOf(*stretch.untilSec) : INFINITY;
    auto first = std::find_if(flight.reports.begin(), flight.reports.end(),
                              [from](const rtstub::RecordedReport& r) { return r.unixTime >= from; });
    if (first == flight.reports.end() || first->unixTime > until)
        throw std::runtime_error("the stretch holds no report");
    const double startUnix = first->unixTime;
    FeedTrack track;
    track.recorded = true;
    std::string callsign;
    // The loop stops at the first report past until, so it relies on the reports being in time
    // order.
    for (auto r = first; r != flight.reports.end() && r->unixTime <= until; ++r) {
        FeedPoint p;
        p.tSec = r->unixTime - startUnix;
        p.latitude = r->latitude;
        p.longitude = r->longitude;
        p.inAir = !r->groundReported && r->altitudeFt.has_value();
        if (p.inAir) p.altitudeFt = std::max(std::round(*r->altitudeFt + stretch.altitudeOffsetFt), 0.0);
        p.groundSpeedKt = r->groundSpeedKt;
        track.points.push_back(p);
        if (callsign.empty()) callsign = r->callsign;
    }
    if (callsign.empty()) throw std::runtime_error("no report of the stretch names a callsign");
    const double lastSec = track.points.back().tSec + kRecordedHoldSec;
    // With a stretch end, e.g. the last point at 300 s and until 310 s after the start, endSec is
    // min(300 + kRecordedHoldSec, 310).
    track.endSec = stretch.untilSec ? std::min(lastSec, until - startUnix) : lastSec;
    tracks.byCallsign[callsign] = std::move(track);
}

}  // namespace demotrace
