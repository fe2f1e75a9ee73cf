// Steering on the ground: the nose leads, the aircraft follows its feed's way and time within what it can do.
#include "engine/ground_steer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>  // DEBUG-REMOVE
#include <cstdlib>  // DEBUG-REMOVE

#include "engine/engine_state.h"
#include "engine/motion_detail.h"
#include "engine/motion_limits.h"
#include "foundation/engine_clock.h"

using namespace motion;

namespace {

using limits::kMpsPerKt;
constexpr double kSecPerTick = 0.01;

// Closer than this to a point it stands on, the aircraft is there.
constexpr double kThereM = 0.3;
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
// The way looked at: the points kept behind and those of the stream up to its first stop, at most this many; and the
// corners ahead that the aircraft slows down for.
constexpr size_t kWayMax = 10;
constexpr size_t kCornersAhead = 3;
// A corner of its way is taken on an arc that passes its point within this, where the aircraft can turn that tight.
constexpr double kCornerCutM = 4.0;

struct Pt {
    double x = 0.0, y = 0.0;  // metres east and north of the aircraft
    uint32_t tick = 0;
    double reportedKt = 0.0;
    bool stop = false;
    bool passed = false;
    int behind = -1;  // its index in ac.wayBehind, or -1 for a point of the stream
};

struct Way {
    std::array<Pt, kWayMax> p{};
    std::array<double, kWayMax> len{};  // len[i]: from p[i] to p[i + 1], metres
    size_t n = 0;
    bool streamEnds = false;  // the last point is the stream's last
};

double cosLatOf(LiveAircraft& ac) {
    const double lat = ac.position[kPosLat];
    if (std::fabs(lat - ac.wayCosLatAt) > 0.05) {
        ac.wayCosLatAt = lat;
        ac.wayCosLat = std::max(std::cos(lat * kDeg), 1e-6);
    }
    return ac.wayCosLat;
}

// Metres east and north of a position.
struct Flat {
    double lat0, lon0, perDegLon;
    void at(double lat, double lon, double& x, double& y) const {
        double dLon = lon - lon0;
        if (dLon > 180.0) dLon -= 360.0;
        if (dLon < -180.0) dLon += 360.0;
        x = dLon * perDegLon;
        y = (lat - lat0) * kMetresPerDegLat;
    }
};

Way wayOf(const LiveAircraft& ac, const Flat& flat) {
    Way w;
    for (size_t i = 0; i < ac.wayBehindCount && w.n < kWayMax; ++i) {
        const GroundWayPoint& g = ac.wayBehind[i];
        Pt& q = w.p[w.n++];
        flat.at(g.latitude, g.longitude, q.x, q.y);
        q.tick = g.tick;
        q.reportedKt = g.reportedKt;
        q.stop = g.stop != 0;
        q.passed = g.passed != 0;
        q.behind = static_cast<int>(i);
    }
    for (size_t i = 0; i < ac.stream.size() && w.n < kWayMax; ++i) {
        const StreamPoint& s = ac.stream[i];
        Pt& q = w.p[w.n++];
        flat.at(s.latitude, s.longitude, q.x, q.y);
        q.tick = s.tick;
        q.reportedKt = s.groundSpeedKt;
        q.stop = s.engineFlag != 0;
        if (q.stop) break;
        if (i + 1 == ac.stream.size()) w.streamEnds = true;
    }
    for (size_t i = 0; i + 1 < w.n; ++i) w.len[i] = std::hypot(w.p[i + 1].x - w.p[i].x, w.p[i + 1].y - w.p[i].y);
    return w;
}

// Whether the aircraft (at the origin, its nose along hx, hy) passed point i on its way: it is there, it lies beyond
// it along the legs into and out of it, or the point lies inside the circle it turns on at its tightest (it went by
// beside it).
bool passedBy(const Way& w, size_t i, double hx, double hy, double radiusM) {
    const Pt& p = w.p[i];
    const double ax = -p.x, ay = -p.y;
    if (ax * ax + ay * ay <= kThereM * kThereM) return true;
    double ix = hx, iy = hy;
    if (i > 0 && w.len[i - 1] > 0.5) {
        ix = p.x - w.p[i - 1].x;
        iy = p.y - w.p[i - 1].y;
    }
    double ox = ix, oy = iy;
    for (size_t j = i; j + 1 < w.n; ++j) {
        if (w.len[j] > 0.5) {
            ox = w.p[j + 1].x - p.x;
            oy = w.p[j + 1].y - p.y;
            break;
        }
    }
    if (ax * ox + ay * oy > 0.0 && ax * ix + ay * iy >= 0.0) return true;
    // The circle on the point's side.
    const double side = hx * p.y - hy * p.x > 0.0 ? 1.0 : -1.0;
    const double cx = -hy * radiusM * side, cy = hx * radiusM * side;
    const double r = kInsideTurnShare * radiusM;
    return (p.x - cx) * (p.x - cx) + (p.y - cy) * (p.y - cy) < r * r;
}

// Where its feed has the aircraft at a tick: on leg j of the way (from p[j] to p[j + 1]) at share f of it, going at
// mps. A leg from a stand-still sets off as late as the speed its feed reports at the leg's end allows, speeding up
// evenly; a leg into a stand-still slows down evenly from the speed reported at its start and stands at its end from
// then on; other legs are flown at their own even speed.
struct FeedPlace {
    size_t j = 0;
    double f = 0.0;
    double mps = 0.0;
};

FeedPlace feedPlaceAt(const Way& w, uint32_t now) {
    FeedPlace fp;
    if (w.n == 0 || tickDiff(now, w.p[0].tick) < 0) return fp;
    size_t j = 0;
    while (j + 1 < w.n && tickDiff(now, w.p[j + 1].tick) >= 0) ++j;
    fp.j = j;
    if (j + 1 >= w.n) return fp;
    const Pt& a = w.p[j];
    const Pt& b = w.p[j + 1];
    const double d = w.len[j];
    const double T = std::max(tickDiff(b.tick, a.tick), 1);
    const double t = tickDiff(now, a.tick);
    const double avgMps = d / (T * kSecPerTick);
    if (d <= 0.5) return fp;
    if (a.stop && !b.stop) {
        const double endMps = b.reportedKt * kMpsPerKt;
        const double move = endMps > avgMps ? std::min(T, 2.0 * d / endMps / kSecPerTick) : T;
        const double tau = (t - (T - move)) / move;
        if (tau <= 0.0) return fp;
        fp.f = std::min(tau * tau, 1.0);
        fp.mps = 2.0 * d * std::min(tau, 1.0) / (move * kSecPerTick);
    } else if (b.stop && !a.stop) {
        const double startMps = a.reportedKt * kMpsPerKt;
        const double move = startMps > avgMps ? std::min(T, 2.0 * d / startMps / kSecPerTick) : T;
        const double tau = std::min(t / move, 1.0);
        fp.f = 1.0 - (1.0 - tau) * (1.0 - tau);
        fp.mps = 2.0 * d * (1.0 - tau) / (move * kSecPerTick);
    } else {
        fp.f = std::clamp(t / T, 0.0, 1.0);
        fp.mps = avgMps;
    }
    return fp;
}

}  // namespace

void groundWayClear(LiveAircraft& ac) { ac.wayBehindCount = 0; }

void groundWayKeepHead(LiveAircraft& ac) {
    if (ac.stream.empty()) return;
    const StreamPoint& head = ac.stream[0];
    const double cosLat = cosLatOf(ac);
    const Flat flat{ac.position[kPosLat], ac.position[kPosLon], kMetresPerDegLat * cosLat};
    // The head and the point after it, as the steering sees them.
    Way w;
    w.n = 0;
    for (size_t i = 0; i < 2 && i < ac.stream.size(); ++i) {
        Pt& q = w.p[w.n++];
        flat.at(ac.stream[i].latitude, ac.stream[i].longitude, q.x, q.y);
    }
    if (w.n == 2) w.len[0] = std::hypot(w.p[1].x - w.p[0].x, w.p[1].y - w.p[0].y);
    const double h = ac.position[kPosHeading];
    const bool passed = head.engineFlag == 0 ? passedBy(w, 0, std::sin(h), std::cos(h), limits::turnRadiusM(ac))
                                             : w.p[0].x * w.p[0].x + w.p[0].y * w.p[0].y <= kThereM * kThereM;
    GroundWayPoint g;
    g.latitude = head.latitude;
    g.longitude = head.longitude;
    g.tick = head.tick;
    g.reportedKt = static_cast<float>(head.groundSpeedKt);
    g.stop = head.engineFlag;
    g.passed = passed ? 1 : 0;
    // Only the last point taken is kept once passed (for its feed's timing); every point before a passed one is
    // passed too.
    size_t kept = 0;
    if (!passed)
        for (size_t i = 0; i < ac.wayBehindCount; ++i)
            if (!ac.wayBehind[i].passed) ac.wayBehind[kept++] = ac.wayBehind[i];
    if (kept == ac.wayBehind.size()) {
        // Far behind: the oldest point gives way, and the aircraft makes for the later ones.
        std::move(ac.wayBehind.begin() + 1, ac.wayBehind.end(), ac.wayBehind.begin());
        --kept;
    }
    ac.wayBehind[kept++] = g;
    ac.wayBehindCount = static_cast<uint8_t>(kept);
}

void groundSteerStep(LiveAircraft& ac) {
    if (ac.stream.empty()) return;
    const uint32_t now = engineTick.load();
    double& heading = ac.position[kPosHeading];
    const double cosLat = cosLatOf(ac);
    const Flat flat{ac.position[kPosLat], ac.position[kPosLon], kMetresPerDegLat * cosLat};

    // Standing at the stop its way ends in, with nothing behind it has still to pass: it stands (the most common case,
    // and the cheapest).
    const StreamPoint& head = ac.stream[0];
    if (ac.groundKt <= 0.0 && head.engineFlag &&
        (ac.wayBehindCount == 0 || (ac.wayBehindCount == 1 && ac.wayBehind[0].passed))) {
        double x, y;
        flat.at(head.latitude, head.longitude, x, y);
        if (x * x + y * y <= kThereM * kThereM) return;
    }

    Way w = wayOf(ac, flat);
    if (w.n == 0) return;
    const double hx = std::sin(heading), hy = std::cos(heading);
    const double radiusM = limits::turnRadiusM(ac);

    // Where its feed has it now.
    const FeedPlace fp = feedPlaceAt(w, now);
    // A stop its feed has not yet left: it stands there, or is still on its way there.
    auto feedNotGone = [&fp](size_t i) { return i > fp.j || (i == fp.j && fp.f <= 0.0 && fp.mps <= 0.0); };

    // The first point not passed. Points kept behind stay passed; those of the stream are looked at anew each tick. A
    // stop is passed only once its feed has gone on from it.
    size_t k = 0;
    while (k < w.n && w.p[k].passed) ++k;
    while (k + 1 < w.n && !(w.p[k].stop && feedNotGone(k)) && passedBy(w, k, hx, hy, radiusM)) {
        if (w.p[k].behind >= 0) ac.wayBehind[static_cast<size_t>(w.p[k].behind)].passed = 1;
        ++k;
    }
    if (k >= w.n) k = w.n - 1;
    // Points behind that are passed are forgotten, but for the last one taken from the stream.
    if (ac.wayBehindCount > 0) {
        size_t drop = 0;
        while (drop + 1 < ac.wayBehindCount && ac.wayBehind[drop + 1].passed) ++drop;
        if (drop > 0 && ac.wayBehind[drop].passed) {
            std::move(ac.wayBehind.begin() + static_cast<std::ptrdiff_t>(drop),
                      ac.wayBehind.begin() + ac.wayBehindCount, ac.wayBehind.begin());
            ac.wayBehindCount = static_cast<uint8_t>(ac.wayBehindCount - drop);
        }
    }

    // Distances along the way from the aircraft to each point from k on.
    std::array<double, kWayMax> along{};
    along[k] = std::hypot(w.p[k].x, w.p[k].y);
    for (size_t i = k + 1; i < w.n; ++i) along[i] = along[i - 1] + w.len[i - 1];

    // How far the aircraft is behind where its feed has it, along its way (ahead: below 0).
    double lag;
    if (fp.j + 1 >= w.n || k <= fp.j) {
        lag = along[std::max(fp.j, k)] + (fp.j + 1 < w.n ? fp.f * w.len[fp.j] : 0.0);
    } else if (k == fp.j + 1) {
        lag = along[k] - (1.0 - fp.f) * w.len[fp.j];
    } else {
        double ahead = (1.0 - fp.f) * w.len[fp.j];
        for (size_t i = fp.j + 1; i + 1 < k; ++i) ahead += w.len[i];
        lag = -(ahead + std::max(w.len[k - 1] - along[k], 0.0));
    }

    // Where its way ends for now: a stop its feed has not yet left (it stands there, or is still on its way there),
    // or the last point of its stream.
    size_t end = w.n - 1;
    bool endStands = w.p[end].stop || w.streamEnds;
    for (size_t i = k; i < w.n; ++i) {
        if (w.p[i].stop && feedNotGone(i)) {
            end = i;
            endStands = true;
            break;
        }
    }

    // Its feed's recent speed bounds how fast it catches up.
    const double feedKt = fp.mps / kMpsPerKt;
    const double legKt = fp.j + 1 < w.n ? w.len[fp.j] / (std::max(tickDiff(w.p[fp.j + 1].tick, w.p[fp.j].tick), 1) *
                                                         kSecPerTick * kMpsPerKt)
                                        : 0.0;
    ac.feedRecentKt = std::max({feedKt, std::min(legKt, limits::kRunwayMaxKt), ac.feedRecentKt - kFeedRecentFallKt});

    const double kt = ac.groundKt;
    const double brakeMps2 = limits::brakePerTick(ac, kt) * limits::kTicksPerSecond * kMpsPerKt;
    const double planMps2 = kPlannedBrakeShare * brakeMps2;
    const double sideMps2 = limits::kSideAccelMps2;

    // The speed it wants: its feed's, and a little more or less to close the distance to where its feed has it, no
    // more than it can brake away again when it gets there.
    // Where its feed stands it drives up to it and brakes in time, never creeping up to it.
    const double brakeToLag = std::sqrt(2.0 * planMps2 * std::fabs(lag));
    const double close =
        fp.mps <= 0.0 && lag > 0.0 ? brakeToLag : std::min(std::fabs(lag) / kCatchUpSec, brakeToLag);
    double want = fp.mps + (lag >= 0.0 ? close : -close);
    // It stands at the end of its way: there, or past it by less than it can turn back in.
    bool atEnd = false;
    if (endStands) {
        const double toEnd = along[end];
        want = std::min(want, std::sqrt(2.0 * planMps2 * toEnd));
        if (k == end && (toEnd <= kThereM || (w.p[end].x * hx + w.p[end].y * hy < 0.0 && toEnd < radiusM))) {
            atEnd = true;
            want = 0.0;
        }
    }
    // The corners ahead: slow enough at each to take it no tighter than it can turn, braking in time.
    size_t corners = 0;
    for (size_t i = k; i < end && corners < kCornersAhead; ++i) {
        double ix, iy;
        if (i > 0 && w.len[i - 1] > 0.5) {
            ix = w.p[i].x - w.p[i - 1].x;
            iy = w.p[i].y - w.p[i - 1].y;
        } else {
            ix = w.p[i].x;
            iy = w.p[i].y;
        }
        const double li = std::hypot(ix, iy);
        const double lo = w.len[i];
        if (li < 0.5 || lo < 0.5) continue;
        ++corners;
        const double c = (ix * (w.p[i + 1].x - w.p[i].x) + iy * (w.p[i + 1].y - w.p[i].y)) / (li * lo);
        if (c > 0.985) continue;  // within 10 degrees of straight on
        // The arc through the corner passes its point within kCornerCutM where the aircraft can turn so tight, and
        // fits into half the shorter leg.
        const double cosHalf = std::sqrt(std::max(0.5 * (1.0 + c), 1e-9));
        const double tanHalf = std::sqrt(std::max(1.0 - c, 0.0) / std::max(1.0 + c, 1e-9));
        const double fits = 0.5 * std::min(li, lo) / std::max(tanHalf, 1e-9);
        const double close = kCornerCutM / std::max(1.0 / cosHalf - 1.0, 1e-9);
        const double cornerMps = std::sqrt(sideMps2 * std::max(radiusM, std::min(close, fits)));
        want = std::min(want, std::sqrt(cornerMps * cornerMps + 2.0 * planMps2 * along[i]));
    }

    // Short of a static aircraft still in the simulator it stands and waits.
    if (ac.clearAheadM < kNoObstacleM) want = std::min(want, std::sqrt(2.0 * planMps2 * std::max(ac.clearAheadM, 0.0)));

    // The point a little ahead on its way that the nose turns towards.
    const double lookM = std::max({kMinLookAheadM, kLookAheadHalfSpans * ac.halfSpanNm * limits::kMetresPerNm,
                                   kt * kMpsPerKt * kLookAheadSec});
    double aimX = w.p[k].x, aimY = w.p[k].y;
    if (along[k] > lookM) {
        aimX *= lookM / along[k];
        aimY *= lookM / along[k];
    } else {
        for (size_t i = k; i < end; ++i) {
            if (along[i + 1] < lookM) continue;
            const double share = w.len[i] > 0.0 ? (lookM - along[i]) / w.len[i] : 0.0;
            aimX = w.p[i].x + share * (w.p[i + 1].x - w.p[i].x);
            aimY = w.p[i].y + share * (w.p[i + 1].y - w.p[i].y);
            break;
        }
        if (along[end] < lookM) {
            aimX = w.p[end].x;
            aimY = w.p[end].y;
        }
    }
    const double aimM = std::hypot(aimX, aimY);
    double toward = heading;
    if (aimM > kThereM) {
        toward = wrapHeading(std::atan2(aimX, aimY));
        // The arc through the aim point is taken no faster than the pull to the side allows; one behind it turns round
        // on its tightest circle.
        const double sinOff = (hx * aimY - hy * aimX) / aimM;
        const double cosOff = (hx * aimX + hy * aimY) / aimM;
        const double arcRadius = cosOff < 0.0 ? radiusM : std::max(radiusM, aimM / (2.0 * std::fabs(sinOff) + 1e-12));
        want = std::min(want, std::sqrt(sideMps2 * arcRadius));
    }

    // Within what it may and can do.
    double capKt = std::max(limits::kCatchUpFloorKt, limits::kCatchUpFactor * ac.feedRecentKt + limits::kCatchUpMarginKt);
    if (ac.towed)
        capKt = std::min(limits::kTowMaxKt, std::max(limits::kCatchUpFloorKt,
                                                     limits::kTowFactor * ac.feedRecentKt + limits::kCatchUpMarginKt));
    capKt = std::min(capKt, limits::groundMaxKt(ac, kt));
    const double wantKt = std::clamp(want / kMpsPerKt, 0.0, capKt);
    double newKt = std::clamp(wantKt, kt - limits::brakePerTick(ac, kt), kt + limits::speedUpPerTick(ac, kt));
    newKt = std::max(newKt, 0.0);

    // The nose turns only as the aircraft moves, no tighter than it can.
    heading = turnTowards(heading, toward, limits::turnPerTick(ac, 0.5 * (kt + newKt)));
    const double stepM = newKt * kMpsPerKt * kSecPerTick;
    double dx = stepM * std::sin(heading), dy = stepM * std::cos(heading);
    // A stop at the end of its way is reached exactly, never passed.
    if (endStands && k == end && (along[end] <= stepM || (atEnd && along[end] <= kThereM))) {
        dx = w.p[end].x;
        dy = w.p[end].y;
        newKt = 0.0;
    }
    ac.position[kPosLat] += dy / kMetresPerDegLat;
    ac.position[kPosLon] += dx / flat.perDegLon;
    ac.groundKt = newKt;
    if (std::getenv("VEXA_STEER_DEBUG") && now % 50 == 0)  // DEBUG-REMOVE
        for (size_t i = 0; i < w.n; ++i) std::fprintf(stderr, "   W%zu x=%.1f y=%.1f t=%u stop=%d passed=%d\n", i, w.p[i].x, w.p[i].y, w.p[i].tick, w.p[i].stop, w.p[i].passed);  // DEBUG-REMOVE
    if (std::getenv("VEXA_STEER_DEBUG") && now % 50 == 0)  // DEBUG-REMOVE
        std::fprintf(stderr, "STEER t=%u n=%zu nb=%u k=%zu end=%zu ends=%d fp.j=%zu f=%.2f fmps=%.1f lag=%.1f want=%.1f kt=%.1f cap=%.1f hdg=%.1f toEnd=%.1f aimdeg=%.1f\n", now, w.n, ac.wayBehindCount, k, end, endStands, fp.j, fp.f, fp.mps, lag, want / kMpsPerKt, newKt, capKt, heading / kDeg, along[end], toward / kDeg);  // DEBUG-REMOVE
}
