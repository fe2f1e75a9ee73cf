#include "tools/demotrace/motion_counts.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "tools/demotrace/geometry.h"
#include "tools/demotrace/trace_points.h"

namespace demotrace {

namespace {

// Clearly in the air: this high above the ground.
constexpr double kAirborneFt = 20.0;
// A traced position stands for a moment this close to it (the stand-in samples every second).
constexpr double kNearMomentSec = 0.5;
// A step this short gives no reliable direction of travel.
constexpr double kStepMetres = 0.3;
// A tug pushes back at walking pace: an aircraft rolling backwards faster is no push-back.
constexpr double kPushBackMaxKt = 8.0;
// A roll-out's speed is taken over this span: over a second the sampling's jitter moves it by a few knots.
constexpr double kRollOutSpanSec = 3.0;
// The slowest speed the turn in the air is measured at: below it an aircraft in the air is no slower in its turns.
constexpr double kAirTurnMinKt = 40.0;
constexpr double kGravity = 9.80665;
constexpr double kRadToDeg = 180.0 / M_PI;
// How far off its feed's time an aircraft may follow it: the turns of its feed's way are taken this much earlier and
// later than its own.
constexpr double kLoopLagSec = 15.0;

bool hasFeed(const TracedObject& o, const FeedTracks& feed) { return isLive(o) && feed.byCallsign.count(o.atcId); }

double seconds(const TracePoint& a, const TracePoint& b) { return (b.tMs - a.tMs) / 1000.0; }

double metres(const TracePoint& a, const TracePoint& b) {
    return metresBetween(a.latitude, a.longitude, b.latitude, b.longitude);
}

double knots(const TracePoint& a, const TracePoint& b) {
    return metres(a, b) / seconds(a, b) / kMetresPerSecondPerKnot;
}

// The traced position nearest to the millisecond, when one is within kNearMomentSec of it.
const TracePoint* pointNear(const std::vector<TracePoint>& points, double ms) {
    auto after =
        std::lower_bound(points.begin(), points.end(), ms, [](const TracePoint& p, double t) { return p.tMs < t; });
    const TracePoint* best = nullptr;
    if (after != points.end()) best = &*after;
    if (after != points.begin() && (!best || ms - std::prev(after)->tMs < best->tMs - ms)) best = &*std::prev(after);
    return best && std::abs(best->tMs - ms) <= kNearMomentSec * 1000.0 ? best : nullptr;
}

// The feed on the ground from kFeedSlackSec before the trace second to kFeedSlackSec after it.
bool feedOnGround(const FeedTracks& feed, const std::string& callsign, double sec) {
    for (double t : {sec - kFeedSlackSec, sec, sec + kFeedSlackSec}) {
        const auto f = feed.at(callsign, feed.playSecAt(t));
        if (!f || f->inAir) return false;
    }
    return true;
}

// Where an aircraft on the ground rolled backwards at a push-back's pace: the ends of every such step between two
// traced positions (trace milliseconds).
std::vector<double> backwardsSteps(const std::vector<TracePoint>& points) {
    std::vector<double> out;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const TracePoint& a = points[i - 1];
        const TracePoint& b = points[i];
        if (!a.onGround || !b.onGround || metres(a, b) < kStepMetres || knots(a, b) > kPushBackMaxKt) continue;
        const auto nose = stepHeading(a, b);
        if (nose && degreesApart(courseDeg(a.latitude, a.longitude, b.latitude, b.longitude), *nose) > 90.0)
            out.push_back(b.tMs);
    }
    return out;
}

// A step within kPushBackNearSec of one that rolled backwards: a push-back's, whose tug turns the aircraft.
bool nearBackwards(const std::vector<double>& backwards, const TracePoint& a, const TracePoint& b) {
    return std::any_of(backwards.begin(), backwards.end(), [&](double ms) {
        return ms >= a.tMs - kPushBackNearSec * 1000.0 && ms <= b.tMs + kPushBackNearSec * 1000.0;
    });
}

// Where the feed has the callsign at that second of its play, its clean path in the air: for a recorded flight
// between the reports before and after it while they are at most kRecordedHoldSec apart (the program, playing its
// feed behind, has both), else as FeedTracks::between.
std::optional<FeedPoint> onPath(const FeedTracks& feed, const std::string& callsign, double playSec) {
    std::optional<FeedPoint> held = feed.between(callsign, playSec);
    const FeedTrack& track = feed.byCallsign.at(callsign);
    if (!held || !track.recorded) return held;
    const std::vector<FeedPoint>& points = track.points;
    const auto after = std::upper_bound(points.begin(), points.end(), playSec,
                                        [](double t, const FeedPoint& p) { return t < p.tSec; });
    if (after == points.begin() || after == points.end() || after->tSec > track.endSec) return held;
    const FeedPoint& a = *std::prev(after);
    const FeedPoint& b = *after;
    if (b.tSec - a.tSec > kRecordedHoldSec || b.tSec <= a.tSec) return held;
    const double f = (playSec - a.tSec) / (b.tSec - a.tSec);
    held->latitude = a.latitude + (b.latitude - a.latitude) * f;
    held->longitude = a.longitude + (b.longitude - a.longitude) * f;
    held->inAir = a.inAir && b.inAir;
    return held;
}

}  // namespace

void countFloats(const Trace& trace, const FeedTracks& feed, Summary& s) {
    for (const auto& [id, o] : trace.objects) {
        if (!hasFeed(o, feed) || o.helicopter) continue;
        const std::vector<TracePoint> points = inTimeOrder(o);
        // Its height on its wheels: the median of its heights on the ground.
        std::vector<double> onWheels;
        for (const TracePoint& p : points)
            if (p.onGround) onWheels.push_back(p.aboveGroundFt);
        std::optional<double> wheelsFt;
        if (!onWheels.empty()) {
            std::nth_element(onWheels.begin(), onWheels.begin() + onWheels.size() / 2, onWheels.end());
            wheelsFt = onWheels[onWheels.size() / 2];
        }
        std::optional<Float> longest;
        std::optional<Float> spell;
        auto endSpell = [&] {
            if (spell && spell->seconds > kFloatSec && (!longest || spell->seconds > longest->seconds)) longest = spell;
            spell.reset();
        };
        for (const TracePoint& p : points) {
            const double t = p.tMs / 1000.0;
            const bool floating = wheelsFt ? p.aboveGroundFt > *wheelsFt + kFloatFt : !p.onGround;
            if (!floating || !feedOnGround(feed, o.atcId, t)) {
                endSpell();
                continue;
            }
            if (!spell) spell = Float{nameOf(o), t, 0, std::nullopt, 0};
            spell->seconds = t - spell->fromSec;
            if (wheelsFt) spell->highestFt = std::max(spell->highestFt.value_or(0.0), p.aboveGroundFt - *wheelsFt);
            if (const auto kt = feed.speedKt(o.atcId, feed.playSecAt(t)))
                spell->feedKnots = std::max(spell->feedKnots, *kt);
        }
        endSpell();
        if (longest) s.floats.push_back(std::move(*longest));
    }
    s.floated = static_cast<int>(s.floats.size());
}

void countRollOutSpeedUps(const Trace& trace, Summary& s) {
    for (const auto& [id, o] : trace.objects) {
        if (!isLive(o)) continue;
        const std::vector<TracePoint> points = inTimeOrder(o);
        std::optional<RollOutSpeedUp> worst;
        bool wasAirborne = false;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const TracePoint& p = points[i];
            if (!p.onGround) {
                wasAirborne = wasAirborne || p.aboveGroundFt > kAirborneFt;
                continue;
            }
            const bool touchdown = i > 0 && !points[i - 1].onGround && wasAirborne;
            wasAirborne = false;
            if (!touchdown) continue;
            double slowest = INFINITY;
            std::optional<RollOutSpeedUp> faster;
            bool touchAndGo = false;
            for (std::size_t j = i + 1; j < points.size(); ++j) {
                const TracePoint& b = points[j];
                if (!b.onGround) {
                    touchAndGo = true;
                    break;
                }
                // The speed over the span before, from a position on the ground after the touchdown.
                const TracePoint* a = pointNear(points, b.tMs - kRollOutSpanSec * 1000.0);
                if (!a || a->tMs < p.tMs || a->tMs >= b.tMs) continue;
                const double kt = knots(*a, b);
                if (kt < kRollOutEndKt) break;
                slowest = std::min(slowest, kt);
                const double up = kt - slowest;
                if (up > kRollOutSpeedUpKt && (!faster || up > faster->toKnots - faster->fromKnots))
                    faster = RollOutSpeedUp{nameOf(o), p.tMs / 1000.0, slowest, kt, b.tMs / 1000.0};
            }
            if (touchAndGo || !faster) continue;
            if (!worst || faster->toKnots - faster->fromKnots > worst->toKnots - worst->fromKnots) worst = faster;
        }
        if (worst) s.rollOutSpeedUps.push_back(std::move(*worst));
    }
    s.rollOutSpeedUp = static_cast<int>(s.rollOutSpeedUps.size());
}

void countLoops(const Trace& trace, const FeedTracks& feed, Summary& s) {
    for (const auto& [id, o] : trace.objects) {
        if (!hasFeed(o, feed)) continue;
        const std::vector<TracePoint> points = inTimeOrder(o);
        if (points.size() < 2) continue;
        // How far the heading has turned up to each position, every turn adding up; but for the turns of a push-back
        // behind its tug, which turns the aircraft where its feed's way (backwards and then forwards) may not.
        const std::vector<double> backwards = backwardsSteps(points);
        std::vector<double> turned(points.size(), 0.0);
        for (std::size_t i = 1; i < points.size(); ++i) {
            const double h0 = points[i - 1].headingDeg, h1 = points[i].headingDeg;
            const bool turns =
                std::isfinite(h0) && std::isfinite(h1) && !nearBackwards(backwards, points[i - 1], points[i]);
            turned[i] = turned[i - 1] + (turns ? std::abs(std::remainder(h1 - h0, 360.0)) : 0.0);
        }
        // How far the feed's way has turned up to each whole trace second, from kLoopSpanSec and kLoopLagSec before
        // the first position to kLoopLagSec after the last; its course over steps of kLoopWayMetres. Where the feed
        // reports nothing its way does not go on.
        const double firstSec = std::floor(points.front().tMs / 1000.0) - kLoopSpanSec - kLoopLagSec;
        const double lastSec = std::ceil(points.back().tMs / 1000.0) + kLoopLagSec;
        std::vector<double> wayTurned;
        wayTurned.reserve(static_cast<std::size_t>(lastSec - firstSec) + 1);
        std::optional<FeedPoint> anchor;
        double course = NAN;  // none yet
        double way = 0;
        for (double sec = firstSec; sec <= lastSec; sec += 1.0) {
            const auto f = feed.between(o.atcId, feed.playSecAt(sec));
            if (!f) {
                anchor.reset();
                course = NAN;
            } else if (!anchor) {
                anchor = f;
            } else if (metresBetween(anchor->latitude, anchor->longitude, f->latitude, f->longitude) >=
                       kLoopWayMetres) {
                const double c = courseDeg(anchor->latitude, anchor->longitude, f->latitude, f->longitude);
                if (std::isfinite(course)) way += std::abs(std::remainder(c - course, 360.0));
                course = c;
                anchor = f;
            }
            wayTurned.push_back(way);
        }
        auto wayAt = [&](double sec) {
            const auto k = static_cast<std::ptrdiff_t>(std::lround(sec - firstSec));
            return wayTurned[static_cast<std::size_t>(
                std::clamp<std::ptrdiff_t>(k, 0, static_cast<std::ptrdiff_t>(wayTurned.size()) - 1))];
        };
        std::optional<Loop> worst;
        std::size_t j = 0;
        for (std::size_t i = 1; i < points.size(); ++i) {
            while (points[i].tMs - points[j].tMs > kLoopSpanSec * 1000.0) ++j;
            const double fromSec = points[j].tMs / 1000.0, toSec = points[i].tMs / 1000.0;
            const double degrees = turned[i] - turned[j];
            // The aircraft may follow its feed up to kLoopLagSec late or early: its feed's way is taken that much wider.
            const double feedDegrees = wayAt(toSec + kLoopLagSec) - wayAt(fromSec - kLoopLagSec);
            const double excess = degrees - feedDegrees;
            if (excess <= kLoopExcessDeg || (worst && excess <= worst->degrees - worst->feedDegrees)) continue;
            worst = Loop{nameOf(o), toSec, degrees, feedDegrees};
        }
        if (worst) s.loops.push_back(std::move(*worst));
    }
    s.looped = static_cast<int>(s.loops.size());
}

void countSnaps(const Trace& trace, Summary& s) {
    for (const auto& [id, o] : trace.objects) {
        if (o.user || !o.created || o.helicopter) continue;
        const std::vector<TracePoint> points = inTimeOrder(o);
        const std::vector<double> backwards = backwardsSteps(points);
        std::optional<Snap> worst;
        for (std::size_t i = 1; i < points.size(); ++i) {
            const TracePoint& a = points[i - 1];
            const TracePoint& b = points[i];
            const double sec = seconds(a, b);
            if (sec <= 0 || !std::isfinite(a.headingDeg) || !std::isfinite(b.headingDeg)) continue;
            const double degrees = std::abs(std::remainder(b.headingDeg - a.headingDeg, 360.0));
            const double moved = metres(a, b);
            double allowed = 0;
            if (a.onGround && b.onGround) {
                allowed = moved / kSnapRadiusMetres * kRadToDeg;
            } else {
                const double mps = std::max(moved / sec, kAirTurnMinKt * kMetresPerSecondPerKnot);
                const double bankDegPerSec = kGravity * std::tan(kAirBankDeg / kRadToDeg) / mps * kRadToDeg;
                allowed = std::max(kAirTurnDegPerSec, bankDegPerSec) * sec;
            }
            allowed += kSnapSlackDeg;
            if (degrees <= allowed || (worst && degrees - allowed <= worst->degrees - worst->allowedDeg)) continue;
            if (nearBackwards(backwards, a, b)) continue;
            worst = Snap{nameOf(o), b.tMs / 1000.0, degrees, sec, moved / sec / kMetresPerSecondPerKnot, allowed};
        }
        if (worst) s.snaps.push_back(std::move(*worst));
    }
    s.snapped = static_cast<int>(s.snaps.size());
}

void countSurges(const Trace& trace, Summary& s) {
    for (const auto& [id, o] : trace.objects) {
        if (!isLive(o)) continue;
        const std::vector<TracePoint> points = inTimeOrder(o);
        std::vector<double> liftOffs, touchdowns;  // trace milliseconds
        for (std::size_t i = 1; i < points.size(); ++i) {
            if (points[i - 1].onGround && !points[i].onGround) liftOffs.push_back(points[i].tMs);
            if (!points[i - 1].onGround && points[i].onGround) touchdowns.push_back(points[i].tMs);
        }
        // The simulator shows a new object where it was created until the program's first move reaches it (a
        // fraction of a second): the aircraft's speed is measured from its first traced move on.
        double movesFromMs = points.empty() ? 0.0 : points.front().tMs;
        for (std::size_t i = 1; i < points.size(); ++i)
            if (points[i].latitude != points[0].latitude || points[i].longitude != points[0].longitude) {
                movesFromMs = points[i - 1].tMs;
                break;
            }
        const double nearMs = kSurgeNearGroundSec * 1000.0;
        std::optional<Surge> worst;
        double worstBeyond = 0;
        std::optional<double> lastGroundMs;
        for (const TracePoint& p : points) {
            if (p.onGround) {
                lastGroundMs = p.tMs;
                continue;
            }
            const TracePoint* middle = pointNear(points, p.tMs - kSurgeSpanSec * 1000.0);
            const TracePoint* first = pointNear(points, p.tMs - 2 * kSurgeSpanSec * 1000.0);
            if (!middle || !first || middle->tMs <= first->tMs || p.tMs <= middle->tMs) continue;
            if (lastGroundMs && *lastGroundMs >= first->tMs) continue;  // both spans in the air
            if (first->tMs <= movesFromMs) continue;
            const double before = knots(*first, *middle), after = knots(*middle, p);
            const double ktPerSec = std::abs(after - before) / ((p.tMs - first->tMs) / 2000.0);
            const bool nearGround = std::any_of(liftOffs.begin(), liftOffs.end(),
                                                [&](double ms) { return p.tMs >= ms && p.tMs <= ms + nearMs; }) ||
                                    std::any_of(touchdowns.begin(), touchdowns.end(),
                                                [&](double ms) { return p.tMs <= ms && p.tMs >= ms - nearMs; });
            const double limit = nearGround                    ? kSurgeNearGroundKtPerSec
                                 : p.aboveGroundFt < kLowAirFt ? kSurgeApproachKtPerSec
                                                               : kSurgeKtPerSec;
            const double beyond = ktPerSec - limit;
            if (beyond <= 0 || (worst && beyond <= worstBeyond)) continue;
            worst = Surge{nameOf(o), p.tMs / 1000.0, before, after, limit};
            worstBeyond = beyond;
        }
        if (worst) s.surges.push_back(std::move(*worst));
    }
    s.surged = static_cast<int>(s.surges.size());
}

void countOffPaths(const Trace& trace, const FeedTracks& feed, Summary& s) {
    for (const auto& [id, o] : trace.objects) {
        if (!hasFeed(o, feed) || o.points.empty()) continue;
        const double shownMs = o.addedMs ? *o.addedMs : o.createdMs ? *o.createdMs : o.points.front().tMs;
        std::optional<OffPath> farthest;
        for (const TracePoint& p : o.points) {
            if (p.onGround || p.aboveGroundFt <= kAirborneFt || p.tMs < shownMs + kOffPathAfterSec * 1000.0) continue;
            const double t = p.tMs / 1000.0, play = feed.playSecAt(t);
            const auto f = onPath(feed, o.atcId, play);
            if (!f || !f->inAir) continue;
            const double nm = metresBetween(p.latitude, p.longitude, f->latitude, f->longitude) / kMetresPerNm;
            if (farthest && nm <= farthest->nm) continue;
            farthest = OffPath{nameOf(o), nm, t, std::nullopt};
            if (const auto kt = feed.speedKt(o.atcId, play); kt && *kt > 0) farthest->seconds = nm / *kt * 3600.0;
        }
        if (!farthest) continue;
        if (!s.farthestOffPath || farthest->nm > s.farthestOffPath->nm) s.farthestOffPath = farthest;
        if (farthest->nm > kOffPathNm) s.offPaths.push_back(std::move(*farthest));
    }
    s.offPath = static_cast<int>(s.offPaths.size());
}

}  // namespace demotrace
