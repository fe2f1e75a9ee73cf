/*
 * Finds three kinds of fault in the objects of a trace and adds each one found to a list in the
 * Summary, then sets that kind's count to the list's length. Every count walks trace.objects and
 * reads each object's points through inTimeOrder. countRoughFinals checks the final before each
 * touchdown with finalBefore. countLateLiftOffs puts the feed's lift-offs on the trace's clock and
 * measures along-course lag with metresBehind. countIntoStatics matches ground positions of
 * non-static objects against static ones traced at the same moment.
 */
#include "tools/demotrace/live_counts.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "tools/demotrace/geometry.h"
#include "tools/demotrace/trace_points.h"

namespace demotrace {

namespace {

// The final before the touchdown at points[touchdown]: the most the aircraft climbed back up from its lowest
// altitude so far, and the fastest it sank over kSinkSpanSec.
RoughFinal finalBefore(const std::vector<TracePoint>& points, std::size_t touchdown) {
    RoughFinal f;
    const double tdMs = points[touchdown].tMs;
    f.touchdownSec = tdMs / 1000.0;
    // Steps back to the earliest point no more than kFinalSec before the touchdown. The points
    // must be in time order for this window to be one unbroken run.
    std::size_t first = touchdown;
    while (first > 0 && points[first - 1].tMs >= tdMs - kFinalSec * 1000.0) --first;
    double lowest = std::numeric_limits<double>::infinity();
    for (std::size_t i = first; i <= touchdown; ++i) {
        const TracePoint& p = points[i];
        lowest = std::min(lowest, p.altitudeFt);
        // Climb is measured from the lowest altitude so far, so only a rise after a dip counts.
        // For example, altitudes 1000, 900, 950 give a climb of 50 ft at the third point.
        if (p.altitudeFt - lowest > f.climbFt) {
            f.climbFt = p.altitudeFt - lowest;
            f.climbAtSec = p.tMs / 1000.0;
        }
        // Finds the first point at least kSinkSpanSec after p without passing the touchdown; when
        // there is none, p gives no sink rate.
        std::size_t j = i + 1;
        while (j <= touchdown && points[j].tMs - p.tMs < kSinkSpanSec * 1000.0) ++j;
        if (j > touchdown) continue;
        // Feet lost per minute, positive when descending: 300 ft over 3000 ms gives 300 * 60000 /
        // 3000 = 6000 fpm.
        const double fpm = (p.altitudeFt - points[j].altitudeFt) * 60000.0 / (points[j].tMs - p.tMs);
        if (fpm > f.sinkFpm) {
            f.sinkFpm = fpm;
            f.sinkFromSec = p.tMs / 1000.0;
        }
    }
    return f;
}

// How far the aircraft at (lat, lon) is behind where its feed puts it at that second of the play: along the
// feed's course there, or straight to it when the feed does not move.
std::optional<double> metresBehind(const FeedTracks& feed, const std::string& callsign, double playSec, double lat,
                                   double lon) {
    const auto at = feed.at(callsign, playSec);
    // Nothing is returned when the feed has no position for the callsign at that second.
    if (!at) return std::nullopt;
    const double east = eastMetres(lat, lon, at->latitude, at->longitude), north = northMetres(lat, at->latitude);
    const auto before = feed.at(callsign, playSec - 1), after = feed.at(callsign, playSec + 1);
    // The course is taken from the feed one second either side, falling back to the current
    // position at the ends of the feed's track.
    const FeedPoint& from = before ? *before : *at;
    const FeedPoint& to = after ? *after : *at;
    const double courseEast = eastMetres(from.latitude, from.longitude, to.latitude, to.longitude);
    const double courseNorth = northMetres(from.latitude, to.latitude);
    const double course = std::hypot(courseEast, courseNorth);
    // Less than a metre over those seconds counts as standing still, so the straight-line distance
    // is used.
    if (course < 1.0) return std::hypot(east, north);
    // The offset's part along the course, so sideways offset is left out. An offset of (30, 40) on
    // a course of (0, 10) gives 40.
    return (east * courseEast + north * courseNorth) / course;
}

}  // namespace

void countRoughFinals(const Trace& trace, Summary& s) {
    for (const auto& [id, o] : trace.objects) {
        if (!isLive(o)) continue;
        const std::vector<TracePoint> points = inTimeOrder(o);
        for (std::size_t i = 1; i < points.size(); ++i) {
            // A touchdown is a point on the ground right after one that is not.
            if (points[i - 1].onGround || !points[i].onGround) continue;
            RoughFinal f = finalBefore(points, i);
            if (f.climbFt <= kFinalClimbFt && f.sinkFpm <= kFinalSinkFpm) continue;
            f.callsign = nameOf(o);
            s.roughFinals.push_back(std::move(f));
            // Only the first rough final of each aircraft is recorded.
            break;
        }
    }
    s.roughFinal = static_cast<int>(s.roughFinals.size());
}

void countLateLiftOffs(const Trace& trace, const FeedTracks& feed, Summary& s) {
    for (const auto& [id, o] : trace.objects) {
        // Without an ATC id the feed cannot be looked up.
        if (!isLive(o) || o.atcId.empty()) continue;
        const std::vector<double> feedPlay = feed.liftOffs(o.atcId);
        const std::vector<TracePoint> points = inTimeOrder(o);
        // Only aircraft that began on the ground are checked, and only those whose feed has
        // lift-offs.
        if (feedPlay.empty() || points.empty() || !(o.createdOnGround || points.front().onGround)) continue;
        const double firstSec = points.front().tMs / 1000.0, lastSec = points.back().tMs / 1000.0;
        std::optional<double> liftOffSec;
        for (std::size_t i = 1; i < points.size() && !liftOffSec; ++i)
            if (points[i - 1].onGround && !points[i].onGround) liftOffSec = points[i].tMs / 1000.0;
        // The feed's lift-offs on the trace's clock, in every round of its play up to the end of the trace.
        std::vector<double> feedSec;
        const double loopSec = feed.loopSecOf(o.atcId);
        for (double round = 0;; round += loopSec) {
            bool any = false;
            for (double play : feedPlay) {
                const double t = feed.traceSecAt(play + round);
                if (t > lastSec + std::max(loopSec, kLateLiftOffSec)) continue;
                feedSec.push_back(t);
                any = true;
            }
            // Stops once a round adds no lift-off inside the bound. A loop of zero or less would
            // repeat the same times forever, so it also stops then.
            if (!any || loopSec <= 0) break;
        }
        LateLiftOff late;
        late.callsign = o.atcId;
        late.lastSec = lastSec;
        late.liftOffSec = liftOffSec;
        bool isLate = false;
        if (liftOffSec) {
            // Picks the feed lift-off nearest in either direction; on a tie, the earlier element
            // in feedSec wins.
            auto nearest = std::min_element(feedSec.begin(), feedSec.end(), [&](double a, double b) {
                return std::abs(a - *liftOffSec) < std::abs(b - *liftOffSec);
            });
            // No feed lift-off falls within the bound, so the aircraft is skipped.
            if (nearest == feedSec.end()) continue;
            late.feedLiftOffSec = *nearest;
            // Only a lift-off more than kLateLiftOffSec after the feed's counts; an early lift-off
            // never does.
            isLate = *liftOffSec - *nearest > kLateLiftOffSec;
            for (const TracePoint& p : points) {
                const double t = p.tMs / 1000.0;
                if (t < *liftOffSec || t > *liftOffSec + kLateWatchSec) continue;
                // playSecAt turns the trace second into the feed's play second, the time
                // metresBehind needs.
                const auto behind = metresBehind(feed, o.atcId, feed.playSecAt(t), p.latitude, p.longitude);
                if (behind && *behind / kMetresPerNm > late.behindNm) {
                    late.behindNm = *behind / kMetresPerNm;
                    late.behindAtSec = t;
                }
            }
            // The aircraft is late if it left the ground late or fell too far behind afterwards.
            isLate = isLate || late.behindNm > kLateBehindNm;
        } else {
            // It never left the ground: it is held against the first feed lift-off, in feedSec's
            // order, at or after its first traced second.
            auto next = std::find_if(feedSec.begin(), feedSec.end(), [&](double t) { return t >= firstSec; });
            if (next == feedSec.end()) continue;
            late.feedLiftOffSec = *next;
            // It is late when the trace ran on past that lift-off by more than kLateLiftOffSec
            // while it stayed on the ground.
            isLate = lastSec - *next > kLateLiftOffSec;
        }
        if (isLate) s.lateLiftOffs.push_back(std::move(late));
    }
    s.lateLiftOff = static_cast<int>(s.lateLiftOffs.size());
}

void countIntoStatics(const Trace& trace, const Apron& apron, Summary& s) {
    struct Placed {
        // Points into trace.objects, so the trace must outlive these records.
        const TracedObject* object;
        std::vector<TracePoint> points;
    };
    std::vector<Placed> statics, live;
    for (const auto& [id, o] : trace.objects) {
        if (o.user || !o.created) continue;
        std::vector<TracePoint> points = inTimeOrder(o);
        if (isStatic(o)) {
            // In the simulator until the program asks for its removal.
            if (o.removeMs) {
                const double removeMs = *o.removeMs;
                points.erase(std::remove_if(points.begin(), points.end(),
                                            [removeMs](const TracePoint& p) { return p.tMs >= removeMs; }),
                             points.end());
            }
            if (!points.empty()) statics.push_back({&o, std::move(points)});
        } else {
            // Non-static objects keep only their positions on the ground.
            points.erase(std::remove_if(points.begin(), points.end(), [](const TracePoint& p) { return !p.onGround; }),
                         points.end());
            if (!points.empty()) live.push_back({&o, std::move(points)});
        }
    }
    for (const Placed& a : live)
        for (const Placed& b : statics) {
            std::optional<IntoStatic> closest;
            // Both point lists are in time order, so j only ever moves forward through the
            // static's points.
            std::size_t j = 0;
            for (const TracePoint& pa : a.points) {
                while (j < b.points.size() && b.points[j].tMs < pa.tMs - kSameMomentMs) ++j;
                // The static's points are used up, so no later live point can match.
                if (j >= b.points.size()) break;
                const TracePoint& pb = b.points[j];
                // No static point lies within kSameMomentMs of this moment. j stays put so a later
                // live point can still use it.
                if (pb.tMs > pa.tMs + kSameMomentMs) continue;
                const double metres = metresBetween(pa.latitude, pa.longitude, pb.latitude, pb.longitude);
                // Keeps only the closest approach under the limit for each live/static pair.
                if (metres >= kIntoStaticMetres || (closest && metres >= closest->metres)) continue;
                const Stand* stand = standAt(apron, pb.latitude, pb.longitude, 0);
                closest = IntoStatic{nameOf(*a.object), nameOf(*b.object), stand ? stand->name : std::string(), metres,
                                     pa.tMs / 1000.0};
            }
            // Each pair gives at most one entry.
            if (closest) s.intoStatics.push_back(std::move(*closest));
        }
    s.intoStatic = static_cast<int>(s.intoStatics.size());
}

}  // namespace demotrace
