/*
 * Compares each live traced aircraft with its feed track in the air and appends what stands out to
 * the Summary: climbs while the feed's trend descends, low climb-outs after lift-off, long
 * landings and creations away from the feed. Each count walks an aircraft's points, turns trace
 * milliseconds into seconds and maps them onto the feed's play clock with playSecAt before asking
 * the feed. The caller works out feedCorrectionFt once and passes it to the altitude comparisons,
 * so traced and feed altitudes are measured from one datum. Each count sets its integer tally to
 * the size of its list when it is done.
 */
#include "tools/demotrace/air_counts.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "tools/demotrace/geometry.h"
#include "tools/demotrace/trace_points.h"

namespace demotrace {

namespace {

// Clearly in the air: this high above the ground.
constexpr double kAirborneFt = 20.0;
// A traced position stands for a moment this close to it (the stand-in samples every second).
constexpr double kNearMomentSec = 1.5;

// Only live aircraft whose atcId the feed holds as a callsign; the map's count gives 0 or 1.
bool hasFeed(const TracedObject& o, const FeedTracks& feed) { return isLive(o) && feed.byCallsign.count(o.atcId); }

// The traced position nearest to the second, when one is within kNearMomentSec of it.
const TracePoint* pointNear(const std::vector<TracePoint>& points, double sec) {
    // The binary search needs the points sorted by tMs; `after` is the first point at or after the
    // moment, in milliseconds.
    auto after = std::lower_bound(points.begin(), points.end(), sec * 1000.0,
                                  [](const TracePoint& p, double ms) { return p.tMs < ms; });
    const TracePoint* best = nullptr;
    if (after != points.end()) best = &*after;
    // The earlier neighbour wins only when strictly nearer, so a tie goes to the later point.
    if (after != points.begin() && (!best || sec * 1000.0 - std::prev(after)->tMs < best->tMs - sec * 1000.0))
        best = &*std::prev(after);
    // E.g. second 10 with points at 8000 and 11200 ms: 11200 is nearer and 1.2 s off, within 1.5
    // s, so it is returned; with only the 8000 ms point (2 s off) none is.
    return best && std::abs(best->tMs / 1000.0 - sec) <= kNearMomentSec ? best : nullptr;
}

}  // namespace

double feedCorrectionFt(const Trace& trace, const FeedTracks& feed) {
    // The first user object met that has points decides, at its first point.
    for (const auto& [id, o] : trace.objects)
        if (o.user && !o.points.empty())
            return feed.altitudeCorrectionFt(o.points.front().latitude, o.points.front().longitude);
    // Without a user point: the first station's QNH less 1013 hPa, times 30 ft; e.g. 1020 hPa
    // gives 210 ft. No station gives 0.
    return feed.stations.empty() ? 0.0 : (feed.stations.front().qnhHpa - 1013) * 30.0;
}

void countClimbsAgainst(const Trace& trace, const FeedTracks& feed, double correctionFt, Summary& s) {
    for (const auto& [id, o] : trace.objects) {
        if (!hasFeed(o, feed)) continue;
        // A time-ordered copy, because pointNear binary-searches it.
        const std::vector<TracePoint> points = inTimeOrder(o);
        ClimbAgainst worst;
        for (const TracePoint& p : points) {
            // Only points in the air and below kLowAirFt above the ground are judged.
            if (p.onGround || p.aboveGroundFt >= kLowAirFt) continue;
            const double t = p.tMs / 1000.0, play = feed.playSecAt(t);
            const auto trend = feed.trendFt(o.atcId, play), before = feed.trendFt(o.atcId, play - kTrendSpanSec);
            // A missing trend at either time skips the point, as does a trend that did not fall by
            // more than kTrendDescentFt over the span.
            if (!trend || !before || *trend - *before >= -kTrendDescentFt) continue;
            if (const TracePoint* q = pointNear(points, t - kTrendSpanSec)) {
                // The traced climb scaled to exactly kTrendSpanSec: were the span 10 s and q 9000
                // ms earlier and 90 ft lower, the climb is 90 × 10000 / 9000 = 100 ft.
                const double climb = (p.altitudeFt - q->altitudeFt) * kTrendSpanSec * 1000.0 / (p.tMs - q->tMs);
                if (climb > worst.climbFt) {
                    worst.climbFt = climb;
                    worst.climbToSec = t;
                }
            }
            // Positive when the aircraft is above the corrected trend, negative below; the largest
            // magnitude is kept with its sign.
            const double off = p.altitudeFt - (*trend + correctionFt);
            if (std::abs(off) > std::abs(worst.offFt)) {
                worst.offFt = off;
                worst.offAtSec = t;
            }
        }
        // An aircraft is listed when either its worst climb exceeds kAgainstClimbFt or its worst
        // offset exceeds kOffTrendFt.
        if (worst.climbFt <= kAgainstClimbFt && std::abs(worst.offFt) <= kOffTrendFt) continue;
        worst.callsign = nameOf(o);
        s.climbsAgainst.push_back(std::move(worst));
    }
    s.climbAgainst = static_cast<int>(s.climbsAgainst.size());
}

void countLowClimbOuts(const Trace& trace, const FeedTracks& feed, double correctionFt, Summary& s) {
    for (const auto& [id, o] : trace.objects) {
        if (!hasFeed(o, feed)) continue;
        const std::vector<TracePoint> points = inTimeOrder(o);
        // Only aircraft created on the ground, or whose first point is on the ground.
        if (points.empty() || !(o.createdOnGround || points.front().onGround)) continue;
        // liftOff ends at the first index whose previous point is on the ground and whose own is
        // not; e.g. ground, ground, air gives 2.
        std::size_t liftOff = 1;
        while (liftOff < points.size() && !(points[liftOff - 1].onGround && !points[liftOff].onGround)) ++liftOff;
        // An aircraft that never leaves the ground is skipped.
        if (liftOff >= points.size()) continue;
        LowClimbOut worst;
        worst.liftOffSec = points[liftOff].tMs / 1000.0;
        for (std::size_t i = liftOff; i < points.size(); ++i) {
            const TracePoint& p = points[i];
            // The first return to the ground or the first point at kLowAirFt or higher ends the
            // scan, so only the low part of the first climb-out is judged.
            if (p.onGround || p.aboveGroundFt >= kLowAirFt) break;
            const double t = p.tMs / 1000.0;
            // Points in the first kClimbOutAfterSec after lift-off are passed over.
            if (t < worst.liftOffSec + kClimbOutAfterSec) continue;
            const auto trend = feed.trendFt(o.atcId, feed.playSecAt(t));
            if (!trend) continue;
            // Positive when the aircraft is below its corrected trend; only the deepest point is
            // kept.
            const double below = *trend + correctionFt - p.altitudeFt;
            if (below <= worst.belowFt) continue;
            worst.belowFt = below;
            worst.atSec = t;
            worst.aboveGroundFt = p.aboveGroundFt;
        }
        if (worst.belowFt <= kOffTrendFt) continue;
        worst.callsign = nameOf(o);
        s.lowClimbOuts.push_back(std::move(worst));
    }
    s.lowClimbOut = static_cast<int>(s.lowClimbOuts.size());
}

void countLongLandings(const Trace& trace, const FeedTracks& feed, Summary& s) {
    for (const auto& [id, o] : trace.objects) {
        // Aircraft without a feed are still judged: with no feed touchdowns they can be listed for
        // their sink alone.
        if (!isLive(o)) continue;
        const std::vector<TracePoint> points = inTimeOrder(o);
        const std::vector<FeedPoint> feedTouchdowns = feed.touchdowns(o.atcId);
        const double loopSec = feed.loopSecOf(o.atcId);
        bool wasAirborne = false;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const TracePoint& p = points[i];
            if (!p.onGround) {
                // Set once any point of the current stretch in the air is above kAirborneFt and
                // cleared at every ground point, so a hop that never climbs above 20 ft is no
                // touchdown.
                wasAirborne = wasAirborne || p.aboveGroundFt > kAirborneFt;
                continue;
            }
            // A touchdown is a ground point straight after a point in the air, following a stretch
            // that was clearly airborne.
            const bool touchdown = i > 0 && !points[i - 1].onGround && wasAirborne;
            wasAirborne = false;
            if (!touchdown) continue;
            LongLanding landing;
            landing.touchdownSec = p.tMs / 1000.0;
            // The sink over the last kLongSinkSec: from the last position at least that long before.
            std::size_t q = i;
            while (q > 0 && p.tMs - points[q].tMs < kLongSinkSec * 1000.0) --q;
            // When no point lies far enough back, q reaches 0 and the span is too short for the
            // range check below.
            const double sinkMs = p.tMs - points[q].tMs;
            // Only a span from kLongSinkSec to 1.5 s more gives a sink; e.g. 200 ft lost over 6000
            // ms is 200 × 60000 / 6000 = 2000 ft/min.
            if (sinkMs >= kLongSinkSec * 1000.0 && sinkMs <= (kLongSinkSec + kNearMomentSec) * 1000.0)
                landing.sinkFpm = (points[q].altitudeFt - p.altitudeFt) * 60000.0 / sinkMs;
            // The feed's touchdown nearest in time, on the trace's clock.
            std::optional<double> nearestSec;
            const FeedPoint* nearest = nullptr;
            for (const FeedPoint& f : feedTouchdowns)
                for (double round = 0;; round += loopSec) {
                    const double sec = feed.traceSecAt(f.tSec + round);
                    if (!nearestSec ||
                        std::abs(sec - landing.touchdownSec) < std::abs(*nearestSec - landing.touchdownSec)) {
                        nearestSec = sec;
                        nearest = &f;
                    }
                    // A loop length of zero or less gives a single round.
                    if (loopSec <= 0 || sec > landing.touchdownSec) break;
                }
            if (nearest) {
                landing.lateSec = landing.touchdownSec - *nearestSec;
                // Along the feed's course through its touchdown.
                const double play = feed.playSecAt(*nearestSec);
                // The feed's course runs from 2 s before to 2 s after its touchdown in play time;
                // an end the feed lacks falls back to the touchdown point itself.
                const auto before = feed.at(o.atcId, play - 2), after = feed.at(o.atcId, play + 2);
                const double fromLat = before ? before->latitude : nearest->latitude;
                const double fromLon = before ? before->longitude : nearest->longitude;
                const double toLat = after ? after->latitude : nearest->latitude;
                const double toLon = after ? after->longitude : nearest->longitude;
                const double courseEast = eastMetres(fromLat, fromLon, toLat, toLon);
                const double courseNorth = northMetres(fromLat, toLat);
                const double course = std::hypot(courseEast, courseNorth);
                const double east = eastMetres(nearest->latitude, nearest->longitude, p.latitude, p.longitude);
                const double north = northMetres(nearest->latitude, p.latitude);
                // The trace touchdown's offset projected on the feed's course, negative when short
                // of the feed's touchdown; below 1 m of course it is the plain unsigned distance.
                landing.pastMetres =
                    course < 1.0 ? std::hypot(east, north) : (east * courseEast + north * courseNorth) / course;
            }
            // Listed when it sank faster than kLongSinkFpm, or landed more than kLongPastMetres
            // past or more than kLongLateSec after its feed.
            if (landing.sinkFpm <= kLongSinkFpm && !(landing.pastMetres && *landing.pastMetres > kLongPastMetres) &&
                !(landing.lateSec && *landing.lateSec > kLongLateSec))
                continue;
            landing.callsign = nameOf(o);
            s.longLandings.push_back(std::move(landing));
            // Only the first listed touchdown of each aircraft is kept.
            break;
        }
    }
    s.longLanding = static_cast<int>(s.longLandings.size());
}

void countCreatedAway(const Trace& trace, const FeedTracks& feed, double correctionFt, Summary& s) {
    for (const auto& [id, o] : trace.objects) {
        // Needs a creation time and a creation position.
        if (!hasFeed(o, feed) || !o.createdMs || !o.createdLatitude || !o.createdLongitude) continue;
        CreatedAway away;
        // The simulator shows the object some frames after its creation: the feed is where it was then.
        away.createdSec = (o.addedMs ? *o.addedMs : *o.createdMs) / 1000.0;
        // The feed's position at the moment the aircraft appeared, on the play clock.
        const auto at = feed.between(o.atcId, feed.playSecAt(away.createdSec));
        if (!at) continue;
        away.metres = metresBetween(*o.createdLatitude, *o.createdLongitude, at->latitude, at->longitude);
        // Height is compared only when both the creation and the feed give an altitude.
        if (o.createdAltitudeFt && at->altitudeFt)
            away.feet = std::abs(*o.createdAltitudeFt - (*at->altitudeFt + correctionFt));
        const bool close = away.metres <= kCreatedAwayMetres && !(away.feet && *away.feet > kCreatedAwayFt);
        // Only an aircraft created close is watched; its points need not be in time order since
        // only the largest distance counts.
        if (close)
            for (const TracePoint& p : o.points) {
                const double t = p.tMs / 1000.0;
                if (t < away.createdSec || t > away.createdSec + kJumpWatchSec) continue;
                const auto then = feed.between(o.atcId, feed.playSecAt(t));
                if (!then) continue;
                const double metres = metresBetween(p.latitude, p.longitude, then->latitude, then->longitude);
                if (metres <= away.jumpMetres) continue;
                away.jumpMetres = metres;
                away.jumpAtSec = t;
            }
        // Listed when created away, or when it later strayed more than kCreatedAwayMetres from its
        // feed.
        if (close && away.jumpMetres <= kCreatedAwayMetres) continue;
        away.callsign = nameOf(o);
        s.createdAways.push_back(std::move(away));
    }
    s.createdAway = static_cast<int>(s.createdAways.size());
}

}  // namespace demotrace
