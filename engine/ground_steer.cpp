// Steering on the ground: the nose leads, the aircraft follows its feed's way and time within what it can do.
//
// Its way is held in a flat frame of metres (GroundWayCache), built anew only when the way changes (a point is taken
// at an advance or added by the merge); each tick then costs a few multiplications and square roots.
#include "engine/ground_steer.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "airports/parking.h"
#include "engine/engine_state.h"
#include "engine/ground_way_cache.h"
#include "engine/motion_detail.h"
#include "engine/motion_limits.h"
#include "engine/phase.h"
#include "feed/record_parser.h"
#include "foundation/engine_clock.h"

using namespace motion;

namespace {

using limits::kMpsPerKt;
using waycache::kCornerCutM;
using waycache::kLegM;
using waycache::kSecPerTick;

// Closer than this to a point it stands on, the aircraft is there.
constexpr double kThereM = 0.3;
// A point of its way this far behind it (or two turn radii) is one it ran past.
constexpr double kRanPastM = 50.0;
// The point on the way that the nose turns towards lies this far ahead: at least the larger of a minimum and a share
// of the aircraft's span, further at speed.
constexpr double kLookAheadSec = 1.5;
constexpr double kMinLookAheadM = 12.0;
constexpr double kLookAheadHalfSpans = 1.2;
// The distance to where its feed has it closes in about this time.
constexpr double kCatchUpSec = 5.0;
// Braking for a stop or a corner ahead is planned at this share of what the aircraft can brake, so that it brakes
// in time however its speed comes.
constexpr double kPlannedBrakeShare = 0.6;
// A point that lies inside this share of the circle the aircraft turns on at its tightest cannot be reached without
// circling round: the aircraft passed beside it (its feed's positions are not exact).
constexpr double kInsideTurnShare = 0.9;
// Its feed's recent speed falls off this fast after its feed slows down, kt per tick: an aircraft behind its feed
// when its feed stops still reaches the stop at a taxi speed.
constexpr double kFeedRecentFallKt = 1.0 / 100.0;
// The corners ahead it slows down for.
constexpr size_t kCornersAhead = 3;
// A corner of up to about a right angle (the tangent of half its turn: 100 degrees) taken faster than that arc allows
// (as fast as its feed went round it) is taken on the arc of that speed, passing the corner within this, its arc
// starting as far before it as the way runs straight: started later it comes out wide of the way beyond, and swings
// back across it.
constexpr double kWideCornerTan = 1.19;
constexpr double kWideCornerCutM = 10.0;
// Further off its way than this, its look-ahead is at least this many times as far (it comes back onto its way at
// about 20 degrees).
constexpr double kRejoinFromM = 5.0;
constexpr double kRejoinShare = 3.5;
// ... once its nose is within this of the way's direction (its cosine: 60 degrees).
constexpr double kRejoinAlongCos = 0.5;
// On the runway, further off its way's line than this, its look-ahead is at least this share of its speed times the
// root of (the distance off over the pull to the side): looking less far ahead, it asks its nose to turn back faster
// than it can at that speed, and swings across the line.
constexpr double kRunwayOffM = 1.0;
constexpr double kRunwayRejoinShare = 1.5;
// Faster than this it has moved from where it stood.
constexpr double kMovedKt = 1.0;
// The last point of its stream due this soon (ticks) is one it stops at: its feed has said nothing new for a while
// (where its way cannot go on beyond it).
constexpr int32_t kQuietEndTicks = 1000;
// The steering decides anew this often (ticks); between two decisions the aircraft goes on towards them.
constexpr uint8_t kDecideTicks = 5;
// Pushed back, a way that goes on further round from the tail than this (its cosine: 100 degrees) goes ahead of the
// nose. The tug turns the aircraft fully from this speed on, less as it sets off. An aircraft to be pushed back is
// pushed back (LiveAircraft::reversing) once it moved.
constexpr double kPushBackOverCos = -0.17;
constexpr double kTugTurnsFromKt = 1.0;
// A feed that goes faster than this is no push-back's (a tug pushes at a walking pace, kPushBackKt).
constexpr double kTaxiedNotPushedKt = 12.0;
constexpr uint8_t kPushedBack = 2;

double sq(double v) { return v * v; }

// The sine and cosine of the heading, taken anew only when it changed.
void headingVector(LiveAircraft& ac, double& hx, double& hy) {
    GroundWayCache& w = ac.way;
    const double h = ac.position[kPosHeading];
    if (h != w.headingOf) {
        w.headingOf = h;
        w.sinHeading = std::sin(h);
        w.cosHeading = std::cos(h);
    }
    hx = w.sinHeading;
    hy = w.cosHeading;
}

// Whether the aircraft (at ax, ay, its nose along hx, hy) passed point i on its way: it is there, it lies beyond it
// along the legs into and out of it, or the point lies inside the circle it turns on at its tightest (it went by
// beside it).
bool passedBy(const GroundWayCache& w, size_t i, double ax, double ay, double hx, double hy, double radiusM) {
    const double px = w.x[i] - ax, py = w.y[i] - ay;  // the point from the aircraft
    if (px * px + py * py <= kThereM * kThereM) return true;
    double ix = hx, iy = hy;
    if (i > 0 && w.len[i - 1] > kLegM) {
        ix = w.x[i] - w.x[i - 1];
        iy = w.y[i] - w.y[i - 1];
    }
    double ox = ix, oy = iy;
    for (size_t j = i; j + 1 < w.n; ++j) {
        if (w.len[j] > kLegM) {
            ox = w.x[j + 1] - w.x[i];
            oy = w.y[j + 1] - w.y[i];
            break;
        }
    }
    if (-px * ox - py * oy > 0.0 && -px * ix - py * iy >= 0.0) return true;
    // The circle on the point's side.
    const double side = hx * py - hy * px > 0.0 ? 1.0 : -1.0;
    const double cx = -hy * radiusM * side, cy = hx * radiusM * side;
    return sq(px - cx) + sq(py - cy) < sq(kInsideTurnShare * radiusM);
}

// Where its feed has the aircraft at a tick: on leg j of the way (from point j to point j + 1) at share f of it, going
// at mps. A leg from a stand-still sets off as late as the speed its feed reports at the leg's end allows, speeding
// up evenly; a leg into a stand-still slows down evenly from the speed reported at its start and stands at its end
// from then on; other legs are flown at their own even speed.
constexpr int32_t kProfileLegTicks = 1500;
// Its feed's speed is taken over this many ticks either side of now, where its feed moves.
constexpr int32_t kFeedSpeedSpanTicks = 200;
// A roll-out's over half its leg, up to this many.
constexpr int32_t kRollOutSpanTicks = 600;
// The aim point this far off the nose (its cosine: 30 degrees) asks it to slow down for the turn there.
constexpr double kFarOffCos = 0.866;
constexpr double kProfileShare = 2.0;
// A take-off roll ahead of its feed by less than this (at its speed) goes on speeding up.
constexpr double kRollAheadSec = 2.0;
// A leg of a taxi whose points' reports say it moves (faster than kMovingReportKt) is flown no faster than this share
// of their speed and this much more, but where the advance timed it.
constexpr double kMovingReportKt = 2.0;
constexpr double kTimedShare = 2.0;
constexpr double kTimedMarginKt = 5.0;
// A leg timed shorter than this (ticks) was timed by the aircraft's advance, not by its feed.
constexpr int32_t kRetimedTicks = 50;
struct FeedPlace {
    size_t j = 0;
    double f = 0.0;
    double mps = 0.0;
    // Before the first point of its way (an aircraft that just came down onto the runway, whose way starts at its
    // feed's next point there): how far its feed still is from that point, m.
    double shortM = 0.0;
};

// How fast leg i is flown at its own even speed, m/s.
double legMpsOf(const GroundWayCache& w, size_t i) {
    return w.len[i] / (std::max(tickDiff(w.tick[i + 1], w.tick[i]), 1) * kSecPerTick);
}

// The speed at a moving point of a take-off roll, m/s: its report's, else (a feed that gives no speed on the ground)
// that of the moving legs beside it.
double rollPointMps(const GroundWayCache& w, size_t i) {
    if (w.reportedKt[i] > 0.0f) return w.reportedKt[i] * kMpsPerKt;
    double sum = 0.0;
    int legs = 0;
    if (i > 0 && !w.stop[i - 1] && w.len[i - 1] > kLegM) {
        sum += legMpsOf(w, i - 1);
        ++legs;
    }
    if (i + 1 < w.n && !w.stop[i + 1] && w.len[i] > kLegM) {
        sum += legMpsOf(w, i);
        ++legs;
    }
    return legs > 0 ? sum / legs : 0.0;
}

// `roll`: the aircraft is on its take-off roll, which speeds up all the way. A leg between two moving points goes from
// the speed at its start to that at its end, its length in its time (a cubic in time, never backwards: neither speed
// above twice the leg's own), so that the speed its feed has has no step at a point, however uneven the points' times;
// a leg from its line-up sets off as late as the speed at its end allows, that of the leg after it where its report
// gives none. A roll sets off from its line-up no harder than the aircraft speeds up (`upMps2`): a feed that has it
// cover the leg faster than that set off sooner than its speed at the leg's end alone tells, and an aircraft that set
// off when that speed tells would pass its feed's roll seconds late. (A taxi's set-off keeps the speed at its end: a
// feed's reported taxi speed is often more than its positions show.)
FeedPlace feedPlaceAt(const GroundWayCache& w, uint32_t now, bool roll, double upMps2) {
    FeedPlace fp;
    if (w.n == 0) return fp;
    // Before its way's first point its feed is on its way there at that point's speed (none where it stands there).
    if (tickDiff(now, w.tick[0]) < 0) {
        if (!w.stop[0]) {
            fp.mps = w.reportedKt[0] * kMpsPerKt;
            fp.shortM = fp.mps * tickDiff(w.tick[0], now) * kSecPerTick;
        }
        return fp;
    }
    size_t j = 0;
    while (j + 1 < w.n && tickDiff(now, w.tick[j + 1]) >= 0) ++j;
    fp.j = j;
    if (j + 1 >= w.n) return fp;
    const double d = w.len[j];
    if (d <= kLegM) return fp;
    const double T = std::max(tickDiff(w.tick[j + 1], w.tick[j]), 1);
    const double t = tickDiff(now, w.tick[j]);
    const double avgMps = d / (T * kSecPerTick);
    const double startMps = w.reportedKt[j] * kMpsPerKt;
    const double endMps = roll && !w.stop[j + 1] ? rollPointMps(w, j + 1) : w.reportedKt[j + 1] * kMpsPerKt;
    // A leg between two moving points whose end is far faster than the leg's own speed (a gap of its feed over a
    // line-up, say) sets off from its start as a leg from a stand-still does; one whose start is far faster comes to
    // a stand at its end.
    const bool longLeg = T > kProfileLegTicks;
    const bool setsOff = (w.stop[j] && !w.stop[j + 1]) ||
                         (longLeg && !w.stop[j + 1] && endMps > kProfileShare * avgMps && endMps >= startMps);
    const bool stands =
        !setsOff && ((w.stop[j + 1] && !w.stop[j]) || (longLeg && !w.stop[j] && startMps > kProfileShare * avgMps));
    if (setsOff) {
        // From a stop its feed's place crept on from while the aircraft stood, its feed sets off from where it crept
        // to: the aircraft is that much behind it as it sets off (a take-off roll sets off from its line-up). It
        // speeds up no harder than it can.
        const double crept = w.stop[j] && !roll ? std::clamp(static_cast<double>(w.creptM[j]), 0.0, d - kLegM) : 0.0;
        const double run = d - crept, runMps = run / (T * kSecPerTick);
        const double hard = upMps2 > 0.0 ? std::sqrt(2.0 * run / upMps2) / kSecPerTick : 0.0;
        const double move = endMps > runMps ? std::min(T, std::max(2.0 * run / endMps / kSecPerTick, hard)) : T;
        const double tau = (t - (T - move)) / move;
        if (tau <= 0.0) return fp;
        fp.f = (crept + run * std::min(tau * tau, 1.0)) / d;
        fp.mps = 2.0 * run * std::min(tau, 1.0) / (move * kSecPerTick);
    } else if (stands) {
        const double move = startMps > avgMps ? std::min(T, 2.0 * d / startMps / kSecPerTick) : T;
        const double tau = std::min(t / move, 1.0);
        fp.f = 1.0 - (1.0 - tau) * (1.0 - tau);
        fp.mps = 2.0 * d * (1.0 - tau) / (move * kSecPerTick);
    } else if (roll && !w.stop[j] && !w.stop[j + 1]) {
        const double secs = T * kSecPerTick;
        const double v0 = std::min(rollPointMps(w, j), 2.0 * avgMps), v1 = std::min(endMps, 2.0 * avgMps);
        const double u = std::clamp(t / T, 0.0, 1.0), u2 = u * u, u3 = u2 * u;
        const double along = (u3 - 2.0 * u2 + u) * secs * v0 + (3.0 * u2 - 2.0 * u3) * d + (u3 - u2) * secs * v1;
        fp.f = std::clamp(along / d, 0.0, 1.0);
        fp.mps = (3.0 * u2 - 4.0 * u + 1.0) * v0 + (6.0 * u - 6.0 * u2) * avgMps + (3.0 * u2 - 2.0 * u) * v1;
    } else {
        fp.f = std::clamp(t / T, 0.0, 1.0);
        fp.mps = avgMps;
    }
    return fp;
}

}  // namespace

void groundWayClear(LiveAircraft& ac) {
    ac.wayBehindCount = 0;
    ac.way.valid = 0;
}

void groundWayKeepHead(LiveAircraft& ac) {
    if (ac.stream.empty()) return;
    const StreamPoint& head = ac.stream[0];
    // The head and the point after it, in a frame of their own around the aircraft.
    GroundWayCache w;
    const double perDegLon = kMetresPerDegLat * std::max(std::cos(ac.position[kPosLat] * kDeg), 1e-6);
    for (size_t i = 0; i < 2 && i < ac.stream.size(); ++i) {
        w.x[i] = static_cast<float>((ac.stream[i].longitude - ac.position[kPosLon]) * perDegLon);
        w.y[i] = static_cast<float>((ac.stream[i].latitude - ac.position[kPosLat]) * kMetresPerDegLat);
        w.n = static_cast<uint8_t>(i + 1);
    }
    if (w.n == 2) w.len[0] = static_cast<float>(std::sqrt(sq(w.x[1] - w.x[0]) + sq(w.y[1] - w.y[0])));
    const double h = ac.position[kPosHeading];
    const bool passed = head.engineFlag == 0
                            ? passedBy(w, 0, 0.0, 0.0, std::sin(h), std::cos(h), limits::turnRadiusM(ac))
                            : sq(w.x[0]) + sq(w.y[0]) <= kThereM * kThereM;
    GroundWayPoint g;
    g.latitude = head.latitude;
    g.longitude = head.longitude;
    g.tick = head.tick;
    g.reportedKt = static_cast<float>(head.groundSpeedKt);
    g.stop = head.engineFlag;
    g.creptM = head.creptM;
    g.passed = passed ? 1 : 0;
    g.own = head.continuation;
    // Of the points passed only the last is kept (for its feed's timing, as the point its feed came from); every point
    // before a passed one is passed too.
    size_t kept = 0;
    size_t lastPassed = ac.wayBehindCount;
    for (size_t i = 0; i < ac.wayBehindCount; ++i)
        if (ac.wayBehind[i].passed) lastPassed = i;
    for (size_t i = 0; i < ac.wayBehindCount; ++i)
        if (i == lastPassed || (!passed && !ac.wayBehind[i].passed)) ac.wayBehind[kept++] = ac.wayBehind[i];
    if (kept == ac.wayBehind.size()) {
        // Far behind: the oldest point gives way, and the aircraft makes for the later ones.
        std::move(ac.wayBehind.begin() + 1, ac.wayBehind.end(), ac.wayBehind.begin());
        --kept;
    }
    ac.wayBehind[kept++] = g;
    ac.wayBehindCount = static_cast<uint8_t>(kept);
}

namespace {

// The steering's decision, taken every kDecideTicks (and whenever its way changed): the speed it wants, the point its
// nose turns towards, and the stop its way ends in. Between two decisions the aircraft speeds up, brakes and turns
// towards them tick by tick; near the stop it brakes for that every tick.
void decide(LiveAircraft& ac, double ax, double ay, double hx, double hy, double radiusM, uint32_t now) {
    GroundWayCache& w = ac.way;
    // Where its feed has it now.
    const bool roll = ac.takingOff != 0;
    // Its feed's roll sets off as hard as the aircraft speeds up on a roll, whatever its state this tick.
    const double upMps2 = roll ? limits::accelerationOf(ac).rollUp * kMpsPerKt : 0.0;
    FeedPlace fp = feedPlaceAt(w, now, roll, upMps2);
    // Between moving points its feed's speed is that over a few seconds either side: the points of a real feed come
    // at uneven times, and a leg's own speed jumps from one leg to the next.
    // A roll-out's feed brakes all the way: its speed is taken over half its leg either side, so that it goes down from
    // one leg's to the next's rather than in a step at each point (the aircraft held its speed, then braked hard).
    {
        int32_t spanTicks = kFeedSpeedSpanTicks;
        if (ac.rollingOut && fp.j + 1 < w.n)
            spanTicks =
                std::clamp(tickDiff(w.tick[fp.j + 1], w.tick[fp.j]) / 2, kFeedSpeedSpanTicks, kRollOutSpanTicks);
        const uint32_t span = static_cast<uint32_t>(spanTicks);
        const FeedPlace before = feedPlaceAt(w, now - span, roll, upMps2);
        const FeedPlace after = feedPlaceAt(w, now + span, roll, upMps2);
        bool moving = after.j + 1 < w.n && tickDiff(now - span, w.tick[0]) >= 0;
        for (size_t i = before.j; moving && i <= after.j + 1 && i < w.n; ++i) moving = !w.stop[i];
        if (moving && before.mps > 0.0 && after.mps > 0.0) {
            const double way =
                (w.cum[after.j] + after.f * w.len[after.j]) - (w.cum[before.j] + before.f * w.len[before.j]);
            fp.mps = way / (2.0 * spanTicks * kSecPerTick);
        }
    }
    // A stop its feed has not yet left: it stands there, or is still on its way there.
    auto feedNotGone = [&fp](size_t i) { return i > fp.j || (i == fp.j && fp.f <= 0.0 && fp.mps <= 0.0); };

    // The first point not passed: points once passed stay passed; a stop only once its feed has gone on from it.
    size_t k = w.k;
    while (k + 1 < w.n && !(w.stop[k] && feedNotGone(k)) && passedBy(w, k, ax, ay, hx, hy, radiusM)) {
        if (w.behind[k] >= 0) ac.wayBehind[static_cast<size_t>(w.behind[k])].passed = 1;
        ++k;
    }
    if (k >= w.n) k = w.n - 1;
    w.k = static_cast<uint8_t>(k);
    // Its way's last point behind it (farther than a turn off its way puts a point it has just passed), the way into
    // that point going along its nose: it ran past the end of its way (it came down ahead of its feed's roll-out, or
    // its feed's last points lag behind it). That point is a stop it passed: it brakes straight on and stands until its
    // way goes on ahead of it, as past any stop (a turn round to drive back to it is a way its feed never took).
    bool ranPast = false;
    if (!roll && !ac.reversing && k > 0 && k + 1 == w.n && w.len[k - 1] > kLegM) {
        const double px = w.x[k] - ax, py = w.y[k] - ay;
        const double ix = w.x[k] - w.x[k - 1], iy = w.y[k] - w.y[k - 1];
        ranPast = px * hx + py * hy < -std::max(kRanPastM, 2.0 * radiusM) && ix * hx + iy * hy > 0.0 &&
                  -px * ix - py * iy > 0.0;
    }

    // Distances along the way from the aircraft to each point from k on: along(i) = toK + cum[i] - cum[k].
    const double toK = std::sqrt(sq(w.x[k] - ax) + sq(w.y[k] - ay));
    auto along = [&](size_t i) { return toK + (w.cum[i] - w.cum[k]); };

    // How far the aircraft is behind where its feed has it, along its way (ahead: below 0).
    double lag;
    if (fp.j + 1 >= w.n || k <= fp.j) {
        lag = along(std::max(fp.j, k)) + (fp.j + 1 < w.n ? fp.f * w.len[fp.j] : 0.0) - fp.shortM;
    } else if (k == fp.j + 1) {
        lag = toK - (1.0 - fp.f) * w.len[fp.j];
    } else {
        const double ahead = (1.0 - fp.f) * w.len[fp.j] + (w.cum[k - 1] - w.cum[fp.j + 1]);
        lag = -(ahead + std::max(w.len[k - 1] - toK, 0.0));
    }

    // Where its way ends for now: a stop its feed has not yet left (it stands there, or is still on its way there),
    // or the last point of its stream when that is due soon (its feed has gone quiet; while it reports, its points
    // reach well beyond the next few seconds).
    size_t end = w.n - 1;
    bool endStands = ranPast || w.stop[end] || (w.streamEnds && tickDiff(w.tick[end], now) < kQuietEndTicks);
    for (size_t i = k; i < w.n; ++i) {
        if (w.stop[i] && feedNotGone(i)) {
            end = i;
            endStands = true;
            break;
        }
    }
    w.end = static_cast<uint8_t>(end);
    w.endStands = endStands ? 1 : 0;

    // Its feed's recent speed bounds how fast it catches up. Setting off from a stop its feed's place crept on from,
    // that is the speed of its feed's run from where it crept to, over the leg's time: the reported speed there (and so
    // the speed its feed sets off at) may be a stale one, and the aircraft makes up the creep at a taxi.
    const bool creptOff = !roll && fp.j + 1 < w.n && w.stop[fp.j] && !w.stop[fp.j + 1] && w.creptM[fp.j] > 0.0f;
    double legKt = fp.j + 1 < w.n
                       ? std::max(w.len[fp.j] - (creptOff ? w.creptM[fp.j] : 0.0f), 0.0f) /
                             (std::max(tickDiff(w.tick[fp.j + 1], w.tick[fp.j]), 1) * kSecPerTick * kMpsPerKt)
                       : 0.0;
    double feedKt = fp.mps / kMpsPerKt;
    // Points of a taxi that came due before the aircraft reached them (it stood, or is far behind) are timed on as it
    // goes, and the legs between them seem flown in no time: where its feed reports it moving, a leg's speed far above
    // the speeds reported at its ends is that timing's, not its feed's.
    // So is the leg from the engine's own points (a hold while its feed paused, timed on as the aircraft waits) to
    // the report that ends the pause: it seems gone in a few seconds, and that is no speed of its feed's.
    bool retimed = false, fromOwn = false;
    for (size_t i = 0; i <= fp.j + 1 && i + 1 < w.n; ++i) {
        retimed = retimed || (w.len[i] > kLegM && tickDiff(w.tick[i + 1], w.tick[i]) < kRetimedTicks);
        fromOwn = fromOwn || (w.own[i] && !w.own[i + 1] && w.len[i] > kLegM);
    }
    if ((retimed || fromOwn) && !roll && !ac.rollingOut && fp.j + 1 < w.n && w.reportedKt[fp.j] > kMovingReportKt &&
        w.reportedKt[fp.j + 1] > kMovingReportKt) {
        const double reportedKt = std::max(w.reportedKt[fp.j], w.reportedKt[fp.j + 1]);
        const double timedKt = fromOwn ? reportedKt : kTimedShare * reportedKt + kTimedMarginKt;
        if (legKt > timedKt) legKt = reportedKt;
        if (feedKt > timedKt) feedKt = reportedKt;
    }
    ac.feedRecentKt = std::max({creptOff ? 0.0 : feedKt, std::min(legKt, limits::kRunwayMaxKt),
                                ac.feedRecentKt - kFeedRecentFallKt * kDecideTicks});

    const double kt = ac.groundKt;
    // Braking is planned at the taxi's, the weakest it brakes at on its way down to a stand-still.
    const double planMps2 = kPlannedBrakeShare * limits::leastBrakePerTick(ac) * limits::kTicksPerSecond * kMpsPerKt;

    // The speed it wants: its feed's, and a little more or less to close the distance to where its feed has it, no
    // more than it can brake away again when it gets there. Where its feed stands it drives up to it and brakes in
    // time, never creeping up to it.
    const double brakeToLag = std::sqrt(2.0 * planMps2 * std::fabs(lag));
    const double close = fp.mps <= 0.0 && lag > 0.0 ? brakeToLag : std::min(std::fabs(lag) / kCatchUpSec, brakeToLag);
    double want = fp.mps + (lag >= 0.0 ? close : -close);
    // A take-off roll speeds up all the way: behind its feed, or ahead of it by less than kRollAheadSec of its speed,
    // it does not slow down where a position of its feed lags (real positions jitter along the runway by tens of
    // metres, and a roll that braked for one would fall behind its feed's speed for good).
    if (roll && (lag >= 0.0 || -lag < kRollAheadSec * ac.groundKt * kMpsPerKt))
        want = std::max(want, ac.groundKt * kMpsPerKt);
    // It is as fast as it lifts off at (a share of its feed's speed in its first report in the air) by the time its
    // rotation for its feed's lift-off is due, speeding up in time whatever its feed's positions on the ground show
    // before: a feed whose positions lag behind its speeds would have it lift off at a taxi's speed. A stop or a turn
    // ahead still slows it down.
    double liftOffNeedKt = 0.0;
    if (roll && !ac.feedAirborne) {
        if (const std::optional<size_t> air = liftOffAhead(ac, 0)) {
            const double liftKt = limits::kLiftOffSpeedShare * ac.stream[*air].groundSpeedKt;
            const uint32_t rotate = feedLiftOffTick(ac, *air) - std::max<uint32_t>(ac.rotationTicks, 1);
            // By the decision before the rotation is due.
            const double left = std::max(tickDiff(rotate, now + kDecideTicks) * kSecPerTick, 0.0);
            liftOffNeedKt = liftKt - limits::accelerationOf(ac).rollUp * left;
            want = std::max(want, liftOffNeedKt * kMpsPerKt);
        }
    }
    // The stop its way ends in: it brakes in time to stand there.
    if (endStands) want = std::min(want, std::sqrt(2.0 * planMps2 * along(end)));
    // The corners ahead: slow enough at each to take it no tighter than it can turn, braking in time.
    const double ktMps = kt * kMpsPerKt;
    for (size_t i = k, seen = 0; i < end && seen < kCornersAhead; ++i, ++seen) {
        const double cornerMps = w.cornerMps[i];
        if (cornerMps >= ktMps && cornerMps >= want) continue;
        want = std::min(want, std::sqrt(cornerMps * cornerMps + 2.0 * planMps2 * along(i)));
    }

    // The point a little ahead on its way that the nose turns towards.
    double lookM = std::max(
        {kMinLookAheadM, kLookAheadHalfSpans * ac.halfSpanNm * limits::kMetresPerNm, kt * kMpsPerKt * kLookAheadSec});
    // A corner near ahead: the nose turns towards a point far enough ahead to start the turn in time. At its speed the
    // aircraft turns no tighter than the pull to the side allows, and a turn started at the corner swings wide of the
    // way beyond it and back (a calibration aircraft taxiing through two corners turned 169 degrees in a minute, its
    // feed's way 124). The arc starts no earlier than one that passes the corner within kCornerCutM, and within half
    // the shorter leg.
    if (!roll && !ac.rollingOut) {
        const double mps = kt * kMpsPerKt;
        const double turnM = std::max(mps * mps / limits::kSideAccelMps2, radiusM);
        for (size_t i = k; i < end && along(i) < 3.0 * lookM + turnM; ++i) {
            const double tanHalf = w.cornerTan[i];
            if (!(tanHalf > 0.0)) continue;
            // The arc's middle passes the corner 1 / cos(half the turn) - 1 of its radius off.
            const double offPerM = std::max(std::hypot(1.0, tanHalf) - 1.0, 1e-9);
            double arcM = std::min(turnM, kCornerCutM / offPerM);
            double startM = std::min(arcM * tanHalf, 0.5 * std::min(w.len[i - 1], w.len[i]));
            if (tanHalf <= kWideCornerTan) {
                const double cornerM = sq(static_cast<double>(w.cornerMps[i])) / limits::kSideAccelMps2;
                arcM = std::min(turnM, std::max(arcM, std::min(cornerM, kWideCornerCutM / offPerM)));
                // The legs either side are its own where the next corner along them is none, half of each where one is.
                auto room = [&](size_t leg, size_t other) {
                    const bool corner = other < w.n && w.cornerTan[other] > 0.0f;
                    return (corner ? 0.5 : 1.0) * w.len[leg];
                };
                startM = std::max(startM, std::min({arcM * tanHalf, room(i - 1, i - 1), room(i, i + 1)}));
            }
            if (along(i) <= startM) lookM = std::max(lookM, startM);
            break;
        }
    }
    // Off its way by more than a few metres (it turned round at its tightest from where it stood, its feed's way
    // turning on the spot), it comes back onto it at a shallow angle: a point as near as its look-ahead would have it
    // cross the way and swing back across it.
    // On the runway (a take-off roll, a roll-out) off its way's line (its turn onto the runway carried it wide), it
    // comes back onto the line no steeper than the turn back at its speed allows: its nose turns at the pull to the
    // side over its speed, and a look-ahead of its speed times the root of (distance off over that pull) asks no
    // faster turn of it as the distance closes, so that it meets the line as it comes along it. Along the runway it
    // aims at the point that far ahead of where it is beside its way, not at its next point: that may lie hundreds of
    // metres on, and draws it in ever steeper as it nears it.
    const bool onRunway = isRunwayState(ac.motionState);
    size_t alongLeg = w.n;
    double alongLegM = 0.0;
    if (onRunway || (!ac.reversing && toK > kRejoinFromM)) {
        // Off the nearest of the legs into and out of its next point, its nose along that leg already and turned
        // past it towards it (while it still turns round, or in onto a leg, it turns at its tightest).
        double off2 = toK * toK;
        bool closes = false, nearAlong = false;
        for (size_t i = k > 0 ? k - 1 : k; i <= k && i + 1 < w.n; ++i) {
            if (!(w.len[i] > 0.0f)) continue;
            const double lx = (w.x[i + 1] - w.x[i]) / w.len[i], ly = (w.y[i + 1] - w.y[i]) / w.len[i];
            const double u = std::clamp((ax - w.x[i]) * lx + (ay - w.y[i]) * ly, 0.0, static_cast<double>(w.len[i]));
            const double ox = ax - (w.x[i] + u * lx), oy = ay - (w.y[i] + u * ly);
            const double m2 = ox * ox + oy * oy;
            if (m2 <= off2) {
                off2 = m2;
                // Left of the leg, its nose turned right of it; or the other way round.
                const double side = lx * oy - ly * ox, nose = lx * hy - ly * hx;
                nearAlong = lx * hx + ly * hy > kRejoinAlongCos;
                closes = nearAlong && side * nose < 0.0;
                alongLeg = i;
                alongLegM = u;
            }
        }
        if (onRunway) {
            if (off2 > kRunwayOffM * kRunwayOffM)
                lookM = std::max(lookM, kRunwayRejoinShare * kt * kMpsPerKt *
                                            std::sqrt(std::sqrt(off2) / limits::kSideAccelMps2));
        } else if (closes && off2 > kRejoinFromM * kRejoinFromM) {
            // Its way's end nearer than that (it lines up, or stops) is aimed at as before: the nose comes round along
            // the way into it.
            const double rejoinM = kRejoinShare * std::sqrt(off2);
            if (along(end) > rejoinM) lookM = std::max(lookM, rejoinM);
        }
        if (!onRunway || !nearAlong) alongLeg = w.n;
    }
    double aimX = w.x[k], aimY = w.y[k];
    if (alongLeg < w.n) {
        double left = alongLegM + lookM;
        size_t i = alongLeg;
        while (i < end && left > w.len[i]) left -= w.len[i++];
        if (i >= end) {
            aimX = w.x[end];
            aimY = w.y[end];
        } else {
            const double share = w.len[i] > 0.0f ? left / w.len[i] : 0.0;
            aimX = w.x[i] + share * (w.x[i + 1] - w.x[i]);
            aimY = w.y[i] + share * (w.y[i + 1] - w.y[i]);
        }
    } else if (toK > lookM) {
        aimX = ax + (aimX - ax) * lookM / toK;
        aimY = ay + (aimY - ay) * lookM / toK;
    } else if (along(end) < lookM) {
        aimX = w.x[end];
        aimY = w.y[end];
    } else {
        for (size_t i = k; i < end; ++i) {
            if (along(i + 1) < lookM) continue;
            const double share = w.len[i] > 0.0f ? (lookM - along(i)) / w.len[i] : 0.0;
            aimX = w.x[i] + share * (w.x[i + 1] - w.x[i]);
            aimY = w.y[i] + share * (w.y[i + 1] - w.y[i]);
            break;
        }
    }
    w.aimX = static_cast<float>(aimX);
    w.aimY = static_cast<float>(aimY);
    const double toAimX = aimX - ax, toAimY = aimY - ay;
    const double aimM = std::sqrt(toAimX * toAimX + toAimY * toAimY);
    w.pushBackEnds = 0;
    if (aimM > kThereM) {
        // Far off its nose, the arc through the aim point is taken no faster than the pull to the side allows; one
        // behind it turns round on its tightest circle (a little off, its turn takes a wider arc than that, as fast
        // as its nose may turn at its speed). Pushed back, a way that goes on ahead of the nose ends the push-back: it
        // stands.
        const double sinOff = (hx * toAimY - hy * toAimX) / aimM;
        const double cosOff = (hx * toAimX + hy * toAimY) / aimM;
        if (cosOff < kFarOffCos) {
            const double arcRadius =
                cosOff < 0.0 ? radiusM : std::max(radiusM, aimM / (2.0 * std::fabs(sinOff) + 1e-12));
            want = std::min(want, std::sqrt(limits::kSideAccelMps2 * arcRadius));
        }
        w.pushBackEnds = ac.reversing && cosOff < kPushBackOverCos ? 1 : 0;
    }
    // So does one whose feed both reports and moves faster than a tug ever pushes: it taxis (its nose the other way
    // round from what a stale track had it at), and no tug pushes it all the way at a walking pace.
    if (ac.reversing && feedKt > kTaxiedNotPushedKt && legKt > kTaxiedNotPushedKt) w.pushBackEnds = 1;
    if (w.pushBackEnds) want = 0.0;

    // On its own points where its feed ended (a roll-out, a take-off given up, a taxi going on to its stop) it never
    // speeds up again, nor catches up with them: it goes no faster than they go.
    if (!roll && ac.extendCount > 0) want = std::min({want, kt * kMpsPerKt, fp.mps});

    // Within what it may: no faster than its feed's recent speed allows for catching up (a tow less), nor than the
    // ground allows.
    double capKt =
        std::max(limits::kCatchUpFloorKt, std::min(limits::kCatchUpFactor * ac.feedRecentKt + limits::kCatchUpMarginKt,
                                                   ac.feedRecentKt + limits::kCatchUpMostKt));
    // A tug tows no faster than kTowMaxKt: a feed that goes faster is no tow's.
    if (ac.towed && ac.feedRecentKt <= limits::kTowMaxKt)
        capKt = std::min(limits::kTowMaxKt, std::max(limits::kCatchUpFloorKt,
                                                     limits::kTowFactor * ac.feedRecentKt + limits::kCatchUpMarginKt));
    capKt = std::max(capKt, liftOffNeedKt);
    capKt = std::min(capKt, ac.reversing ? limits::kPushBackKt : limits::groundMaxKt(ac, kt));
    w.wantKt = static_cast<float>(std::clamp(want / kMpsPerKt, 0.0, capKt));
    w.planMps2 = static_cast<float>(planMps2);
}

}  // namespace

void groundSteerStep(LiveAircraft& ac) {
    if (ac.stream.empty()) return;
    const uint32_t now = engineTick.load();
    double& heading = ac.position[kPosHeading];
    const double radiusM = limits::turnRadiusM(ac);
    GroundWayCache& w = ac.way;
    if (!waycache::current(ac)) {
        waycache::build(ac, radiusM);
        w.decideIn = 0;
    }
    if (w.n == 0) return;
    const double ax = (ac.position[kPosLon] - w.longitude0) * w.metresPerDegLon;
    const double ay = (ac.position[kPosLat] - w.latitude0) * kMetresPerDegLat;

    // Standing at the stop its way ends in, with nothing behind it has still to pass: it stands (the most common case,
    // and the cheapest).
    const double kt = ac.groundKt;
    if (kt <= 0.0 && w.k + 1 == w.n && w.stop[w.k] && sq(w.x[w.k] - ax) + sq(w.y[w.k] - ay) <= sq(kThereM)) return;

    // The way it moves: along its nose, or pushed back along its tail.
    double hx, hy;
    headingVector(ac, hx, hy);
    const double way = ac.reversing ? -1.0 : 1.0;
    hx *= way;
    hy *= way;
    const bool obstacle = ac.clearAheadM < kNoObstacleM;
    if (w.decideIn == 0 || obstacle) {
        decide(ac, ax, ay, hx, hy, radiusM, now);
        w.decideIn = kDecideTicks;
    }
    --w.decideIn;

    // Every tick: the stop its way ends in, when it is the next point, brakes it in time and is reached exactly; and it
    // stands short of a static aircraft still in the simulator.
    double wantKt = w.wantKt;
    const size_t end = w.end;
    const bool endNext = w.endStands && w.k == end;
    double toEnd = 0.0;
    bool atEnd = false;
    bool brakesPast = false;
    if (endNext) {
        const double ex = w.x[end] - ax, ey = w.y[end] - ay;
        toEnd = std::sqrt(ex * ex + ey * ey);
        wantKt = std::min(wantKt, std::sqrt(2.0 * w.planMps2 * toEnd) / kMpsPerKt);
        // There, or past it. Past it, it brakes straight on and stands where it comes to: a nose swung round towards
        // that point, or a loop back to it, is a way its feed never took (a feed that went quiet without reporting a
        // stand, or one whose stop came too late for the aircraft's braking).
        const bool past = ex * hx + ey * hy < 0.0;
        brakesPast = past;
        if (toEnd <= kThereM || (past && toEnd < radiusM) || brakesPast) {
            atEnd = true;
            wantKt = 0.0;
        }
    }
    if (obstacle) wantKt = std::min(wantKt, std::sqrt(2.0 * w.planMps2 * std::max(ac.clearAheadM, 0.0)) / kMpsPerKt);
    double newKt = std::clamp(wantKt, kt - limits::brakePerTick(ac, kt), kt + limits::speedUpPerTick(ac, kt));
    newKt = std::max(newKt, 0.0);

    // The nose turns towards the point ahead only as the aircraft moves, no tighter than it can; pushed back, as the
    // tug turns it.
    double most = limits::turnPerTick(ac, 0.5 * (kt + newKt));
    if (ac.reversing) most = std::max(most, limits::kPushBackTurn * std::min(newKt / kTugTurnsFromKt, 1.0));
    const double toAimX = w.aimX - ax, toAimY = w.aimY - ay;
    const double aimM2 = toAimX * toAimX + toAimY * toAimY;
    if (most > 0.0 && aimM2 > sq(kThereM) && !brakesPast) {
        const double aimM = std::sqrt(aimM2);
        const double sinOff = (hx * toAimY - hy * toAimX) / aimM;
        const double cosOff = (hx * toAimX + hy * toAimY) / aimM;
        // Off by more than a right angle it turns round the way the point lies; less, by its sine, which is as good as
        // the angle where that is as small as a tick's turn, and larger where it is larger (a tick turns far less).
        const double turn = cosOff < 0.0 ? (sinOff > 0.0 ? -kPi : kPi) : -sinOff;
        const double by = std::clamp(turn, -most, most);
        if (by != 0.0) {
            heading += by;
            if (heading < 0.0) heading += kTwoPi;
            if (heading >= kTwoPi) heading -= kTwoPi;
            // The sine and cosine of the new heading, turned on by a small angle.
            const double c = 1.0 - 0.5 * by * by, s = by - by * by * by / 6.0;
            const double nx = hx * c + hy * s, ny = hy * c - hx * s;
            const double norm = 1.0 / std::sqrt(nx * nx + ny * ny);
            hx = nx * norm;
            hy = ny * norm;
            w.headingOf = heading;
            w.sinHeading = hx * way;
            w.cosHeading = hy * way;
        }
    }
    const double stepM = newKt * kMpsPerKt * kSecPerTick;
    double dx = stepM * hx, dy = stepM * hy;
    // A stop at the end of its way is reached exactly where the aircraft can stand within the step; one it comes to
    // faster (its feed's point came too late for its braking) it passes, braking, and stands beyond.
    if (endNext && (toEnd <= stepM || (atEnd && toEnd <= kThereM)) && newKt <= limits::brakePerTick(ac, newKt)) {
        dx = w.x[end] - ax;
        dy = w.y[end] - ay;
        newKt = 0.0;
    }
    // The step in degrees at the aircraft's own latitude, where the pose limiter measures it: the way's frame, at its
    // origin's, would make a step of even speed seem to change its speed as the way is built anew.
    ac.position[kPosLon] += dx / (kMetresPerDegLat * std::max(std::cos(ac.position[kPosLat] * kDeg), 1e-6));
    ac.position[kPosLat] += dy / kMetresPerDegLat;
    ac.groundKt = newKt;
    if (newKt > kMovedKt) ac.movedOnGround = 1;
    // A push-back ends where it stands: at the stop it was pushed back to, or where its way goes on ahead of the nose.
    // It taxis from there. (A stop of the engine's own, where its feed paused, is none: its push-back may go on.)
    if (ac.reversing && newKt > 0.0) ac.reversing = kPushedBack;
    if (ac.reversing && newKt <= 0.0 && (w.pushBackEnds || (atEnd && ac.reversing == kPushedBack && !w.own[end]))) {
        ac.reversing = 0;
        if (ac.phase == MovementPhase::PushingBack) ac.setPhase(MovementPhase::Taxi);
        w.decideIn = 0;
    }
}
