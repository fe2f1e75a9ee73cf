/*
 * Four passes over the trace's objects, each appending to a list in Summary and setting its count.
 * Each pass takes an object's points through inTimeOrder and keeps one entry per aircraft, its
 * most extreme step. Only countGroundRuns consults the feed, mapping trace seconds to play seconds
 * with playSecAt. Each count is the list's size after appending, so it includes anything already
 * in that list.
 */
#include "tools/demotrace/ground_counts.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "tools/demotrace/geometry.h"
#include "tools/demotrace/trace_points.h"

namespace demotrace {

namespace {

// The step's ground distance over the milliseconds between its ends, converted to seconds and then
// to knots.
double knots(const TracePoint& a, const TracePoint& b) {
    return metresBetween(a.latitude, a.longitude, b.latitude, b.longitude) / ((b.tMs - a.tMs) / 1000.0) /
           kMetresPerSecondPerKnot;
}

// The fastest the feed went from kFeedSlackSec before the step to kFeedSlackSec after it, taken every half second;
// none when the feed does not report the aircraft at the step's middle.
std::optional<double> feedSpeedKt(const FeedTracks& feed, const std::string& callsign, double fromSec, double toSec) {
    // The middle of the step must be reported, or there is nothing to hold the step against.
    if (!feed.speedKt(callsign, feed.playSecAt((fromSec + toSec) / 2))) return std::nullopt;
    double fastest = 0;
    // The 1e-9 keeps the last sample despite rounding in the repeated 0.5 additions; with a slack
    // of 2 s, a step from 10 s to 11 s samples 8, 8.5 … 13.
    for (double t = fromSec - kFeedSlackSec; t <= toSec + kFeedSlackSec + 1e-9; t += 0.5)
        if (const auto kt = feed.speedKt(callsign, feed.playSecAt(t))) fastest = std::max(fastest, *kt);
    return fastest;
}

}  // namespace

void countGroundRuns(const Trace& trace, const FeedTracks& feed, Summary& s) {
    for (const auto& [id, o] : trace.objects) {
        // Only live aircraft whose atcId has a feed track are held against it.
        if (!isLive(o) || !feed.byCallsign.count(o.atcId)) continue;
        const std::vector<TracePoint> points = inTimeOrder(o);
        std::optional<GroundRun> fastest;
        for (std::size_t i = 1; i < points.size(); ++i) {
            const TracePoint& a = points[i - 1];
            const TracePoint& b = points[i];
            const double seconds = (b.tMs - a.tMs) / 1000.0;
            if (!a.onGround || !b.onGround || seconds < kGroundStepMinSec || seconds > kGroundStepMaxSec) continue;
            const double kt = knots(a, b);
            // Slow steps, and steps no faster than the best so far, are dropped before the costly
            // feed sampling.
            if (kt <= kGroundRunKt || (fastest && kt <= fastest->knots)) continue;
            const auto feedKt = feedSpeedKt(feed, o.atcId, a.tMs / 1000.0, b.tMs / 1000.0);
            // A step counts only while the feed was slower than kFeedRollKt; the best step is
            // chosen only among steps that pass.
            if (!feedKt || *feedKt >= kFeedRollKt) continue;
            fastest = GroundRun{nameOf(o), b.tMs / 1000.0, kt, *feedKt};
        }
        if (fastest) s.groundRuns.push_back(std::move(*fastest));
    }
    s.groundRun = static_cast<int>(s.groundRuns.size());
}

void countNoseOffs(const Trace& trace, Summary& s) {
    for (const auto& [id, o] : trace.objects) {
        // Created aircraft only, the user's own excluded.
        if (o.user || !o.created) continue;
        const std::vector<TracePoint> points = inTimeOrder(o);
        std::optional<NoseOff> worst;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const TracePoint& a = points[i];
            if (!a.onGround) continue;
            std::size_t j = i + 1;
            while (j < points.size() && points[j].onGround && points[j].tMs - a.tMs < kWayMinSec * 1000.0) ++j;
            // Running out of positions or leaving the ground gives no step from this start.
            if (j >= points.size() || !points[j].onGround) continue;
            const TracePoint& b = points[j];
            if (b.tMs - a.tMs > kWayMaxSec * 1000.0 ||
                metresBetween(a.latitude, a.longitude, b.latitude, b.longitude) < kWayMinMetres)
                continue;
            const double kt = knots(a, b);
            const auto nose = stepHeading(a, b);
            // A step too slow, or with no heading from stepHeading, is skipped.
            if (kt <= kNoseOffKt || !nose) continue;
            // Forwards more than kNoseOffDeg off the nose, or backwards (more than 90 degrees off it).
            const double degrees = degreesApart(courseDeg(a.latitude, a.longitude, b.latitude, b.longitude), *nose);
            if (degrees <= kNoseOffDeg || (worst && degrees <= worst->degrees)) continue;
            // Recorded at the step's start, unlike jumps and ground runs, which use its end.
            worst = NoseOff{nameOf(o), a.tMs / 1000.0, kt, degrees};
        }
        if (worst) s.noseOffs.push_back(std::move(*worst));
    }
    s.noseOff = static_cast<int>(s.noseOffs.size());
}

void countJumps(const Trace& trace, Summary& s) {
    for (const auto& [id, o] : trace.objects) {
        if (o.user || !o.created) continue;
        const std::vector<TracePoint> points = inTimeOrder(o);
        std::optional<Jump> fastest;
        for (std::size_t i = 1; i < points.size(); ++i) {
            const TracePoint& a = points[i - 1];
            const TracePoint& b = points[i];
            // Two positions of one moment give no speed.
            if (!a.onGround || !b.onGround || b.tMs <= a.tMs) continue;
            const double kt = knots(a, b);
            if (kt <= kJumpKt || (fastest && kt <= fastest->knots)) continue;
            // Keeps the distance and duration with the speed, so a long gap and a short hop can be
            // told apart.
            fastest = Jump{nameOf(o), b.tMs / 1000.0, metresBetween(a.latitude, a.longitude, b.latitude, b.longitude),
                           (b.tMs - a.tMs) / 1000.0, kt};
        }
        if (fastest) s.jumps.push_back(std::move(*fastest));
    }
    s.jumped = static_cast<int>(s.jumps.size());
}

void countSpotTurns(const Trace& trace, Summary& s) {
    for (const auto& [id, o] : trace.objects) {
        if (o.user || !o.created || o.helicopter) continue;
        const std::vector<TracePoint> points = inTimeOrder(o);
        std::optional<SpotTurn> widest;
        // The standing spell so far: its heading followed from its first known one (unwrapped, so that it can pass
        // 360), the last heading traced, and the lowest and highest the followed heading reached, each with the last
        // time it was there: when a swing widens, it swung from that time at the other end to now.
        bool standing = false, headed = false;
        double followed = 0, last = 0, low = 0, high = 0, lowSec = 0, highSec = 0;
        auto follow = [&](const TracePoint& p) {
            if (!std::isfinite(p.headingDeg)) return;
            const double sec = p.tMs / 1000.0;
            if (!headed) {
                headed = true;
                followed = low = high = last = p.headingDeg;
                lowSec = highSec = sec;
                return;
            }
            // remainder gives the signed change from -180 to 180: from 350 to 10 is +20, so the
            // followed heading becomes 370.
            followed += std::remainder(p.headingDeg - last, 360.0);
            last = p.headingDeg;
            // Using <= and >= moves lowSec and highSec to the latest time at each extreme.
            if (followed <= low) {
                low = followed;
                lowSec = sec;
            }
            if (followed >= high) {
                high = followed;
                highSec = sec;
            }
        };
        for (std::size_t i = 1; i < points.size(); ++i) {
            const TracePoint& a = points[i - 1];
            const TracePoint& b = points[i];
            if (b.tMs <= a.tMs) continue;  // two positions of one moment give no speed
            // A step off the ground, or at or above kStandingKt, ends the spell.
            if (!a.onGround || !b.onGround || knots(a, b) >= kStandingKt) {
                standing = false;
                continue;
            }
            if (!standing) {
                standing = true;
                // A new spell forgets the old headings; if a has no finite heading, follow(b)
                // seeds the spell instead.
                headed = false;
                low = high = 0;
                follow(a);
            }
            follow(b);
            // Until two headings are known, low and high are equal and the swing is 0.
            const double degrees = high - low;
            if (degrees <= kSpotTurnDeg || (widest && degrees <= widest->degrees)) continue;
            // The swing runs from the earlier of the two extreme times to the later.
            widest = SpotTurn{nameOf(o), degrees, std::min(lowSec, highSec), std::max(lowSec, highSec)};
        }
        if (widest) s.spotTurns.push_back(std::move(*widest));
    }
    s.turnedOnSpot = static_cast<int>(s.spotTurns.size());
}

}  // namespace demotrace
