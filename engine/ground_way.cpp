// The feed's clean way on the ground: reports back along the way or turned round left out, frozen places drawn
// along the reported speeds and tracks, a straight taxi put onto its line.
#include "engine/ground_way.h"

#include <algorithm>
#include <cmath>

#include "engine/motion_detail.h"
#include "engine/motion_limits.h"
#include "foundation/engine_clock.h"

namespace {

using limits::kMpsPerKt;
using motion::kMetresPerDegLat;
constexpr double kDegRad = motion::kDeg;

// Faster than this a report says its aircraft moves.
constexpr double kMovesKt = 2.0;
// A leg shorter than this shows no direction (positions jitter by a few metres).
constexpr double kLegM = 5.0;
// The way is its last legs of at least kLegM among this many.
constexpr size_t kLegsBack = 3;
// Faster than this a report, and the point before it, are a taxi's (a tug pushes back slower, its feed's track the
// nose's).
constexpr double kTaxisFromKt = 6.0;
// A report further back along the way than this lies behind the last point, not about it.
constexpr double kBackM = 3.0;
// A report whose track is within this of the way (its cosine: 90 degrees) goes on along it.
constexpr double kAlongCos = 0.0;
// A place is frozen while a report there says it moves at least this fast, having moved at least this fast to it.
constexpr double kFrozenKt = 5.0;
// Closer than this to the last point, a report has its place.
constexpr double kSamePlaceM = 1.0;
// The speeds and tracks of the reports held lead near the place the aircraft came to: within this, or this share of
// the way they draw.
constexpr double kFitsM = 30.0;
constexpr double kFitsShare = 0.35;

// Flat metres east and north of a point.
struct Flat {
    double lat0, lon0, perDegLon;
    Flat(double latitude, double longitude)
        : lat0(latitude), lon0(longitude), perDegLon(kMetresPerDegLat * std::max(std::cos(latitude * kDegRad), 1e-6)) {}
    double x(double longitude) const {
        double d = longitude - lon0;
        if (d > 180.0) d -= 360.0;
        if (d < -180.0) d += 360.0;
        return d * perDegLon;
    }
    double y(double latitude) const { return (latitude - lat0) * kMetresPerDegLat; }
};

// The way the stream goes at its end (a unit vector east, north): its last leg long enough to tell, else the track
// of its last point where that one moves.
bool wayAtTheEnd(const LiveAircraft& ac, const Flat& f, double& ex, double& ey) {
    const auto& st = ac.stream;
    const StreamPoint& last = st.back();
    const double lx = f.x(last.longitude), ly = f.y(last.latitude);
    for (size_t back = 1; back <= kLegsBack && back < st.size(); ++back) {
        const StreamPoint& b = st[st.size() - 1 - back];
        if (b.airborne) break;
        const double dx = lx - f.x(b.longitude), dy = ly - f.y(b.latitude);
        const double m = std::sqrt(dx * dx + dy * dy);
        if (m >= kLegM) {
            ex = dx / m;
            ey = dy / m;
            return true;
        }
    }
    if (last.groundSpeedKt > kMovesKt && !last.engineFlag) {
        ex = std::sin(last.trackDeg * kDegRad);
        ey = std::cos(last.trackDeg * kDegRad);
        return true;
    }
    return false;
}

}  // namespace

bool gw_liesBackAlongItsWay(const LiveAircraft& ac, const TrafficRecord& rec) {
    if (ac.stream.empty() || rec.airborne || ac.reversing || ac.takingOff || ac.rollingOut ||
        ac.phase != MovementPhase::Taxi || rec.groundSpeedKt < kTaxisFromKt || rec.groundSpeedKt >= limits::kRollFromKt)
        return false;
    const StreamPoint& last = ac.stream.back();
    if (last.airborne || last.engineFlag || last.groundSpeedKt < kTaxisFromKt) return false;
    const Flat f(last.latitude, last.longitude);
    double ex, ey;
    if (!wayAtTheEnd(ac, f, ex, ey)) return false;
    // Its feed says it goes on along the way: a feed whose track turned round (a turn on the spot between two reports)
    // is measured as a turn.
    const double tx = std::sin(rec.trackDeg * kDegRad), ty = std::cos(rec.trackDeg * kDegRad);
    if (tx * ex + ty * ey < kAlongCos) return false;
    return f.x(rec.longitude) * ex + f.y(rec.latitude) * ey < -kBackM;
}

bool gw_placeFrozen(const LiveAircraft& ac, const TrafficRecord& rec) {
    if (ac.stream.empty() || rec.airborne || rec.groundSpeedKt < kFrozenKt || ac.takingOff || ac.rollingOut)
        return false;
    const StreamPoint& last = ac.stream.back();
    // An aircraft that came to the end of its stream while its reports were held holds there, at a point of its own.
    const bool holds = ac.holding && ac.frozen.count > 0;
    if (last.airborne || last.continuation || (last.engineFlag && !holds)) return false;
    // Once held, the place stays frozen as long as the reports say it moves; the first one follows a point its feed
    // moved to. The place is the report's that gave the last point, as its feed gave it (gw_fitToItsLine may have moved
    // the point).
    const GroundRecentReports& r = ac.recentOnGround;
    if (r.count == 0) return false;
    const size_t newest = r.newest();
    if (ac.frozen.count == 0 && (last.groundSpeedKt < kFrozenKt || last.tick != r.tick[newest])) return false;
    const Flat f(r.latitude[newest], r.longitude[newest]);
    return std::hypot(f.x(rec.longitude), f.y(rec.latitude)) <= kSamePlaceM;
}

void gw_holdFrozen(LiveAircraft& ac, const TrafficRecord& rec) {
    GroundFrozenReports& h = ac.frozen;
    if (h.count > 0 && tickDiff(rec.tick, h.tick[h.count - 1]) <= 0) return;
    if (h.count == GroundFrozenReports::kReports) {
        // Full: every other one gives way (the way is drawn a little coarser).
        size_t kept = 0;
        for (size_t i = 1; i < h.count; i += 2) {
            h.tick[kept] = h.tick[i];
            h.kt[kept] = h.kt[i];
            h.trackDeg[kept] = h.trackDeg[i];
            ++kept;
        }
        h.count = static_cast<uint8_t>(kept);
    }
    h.tick[h.count] = rec.tick;
    h.kt[h.count] = static_cast<float>(rec.groundSpeedKt);
    h.trackDeg[h.count] = static_cast<float>(rec.trackDeg);
    ++h.count;
}

size_t gw_takeFrozenWay(LiveAircraft& ac, const TrafficRecord& rec, std::array<StreamPoint, kFrozenWayPoints>& way) {
    GroundFrozenReports& h = ac.frozen;
    const size_t n = h.count;
    h.count = 0;
    if (n == 0 || ac.stream.empty() || rec.airborne) return 0;
    StreamPoint& last = ac.stream.back();
    // The engine's own point where the aircraft held for want of newer points (the hold may just have ended).
    const bool holds = last.engineFlag && (ac.holding || ac.extendCount > 0);
    if (last.airborne || (last.engineFlag && !holds)) return 0;
    const Flat f(last.latitude, last.longitude);
    // Where the reports' speeds and tracks put it, each leg at the speed and track of the report at its end; from the
    // stream's last point, or, where the aircraft holds at its own point there (timed later), from a report's time
    // before the first held.
    std::array<double, kFrozenWayPoints + 1> x{}, y{}, cum{};
    uint32_t tick = holds ? h.tick[0] - static_cast<uint32_t>(n > 1 ? std::max(tickDiff(h.tick[1], h.tick[0]), 0) : 200)
                          : last.tick;
    const uint32_t from = tick;
    // The hold's own point is timed when the aircraft came to it, before the way its feed took from there: the way's
    // legs keep their feed's times (and so the speed it catches up at).
    if (holds && tickDiff(last.tick, from) > 0) last.tick = from;
    double at = 0.0;
    size_t m = 0;
    auto leg = [&](uint32_t to, double kt, double trackDeg) {
        const double sec = std::max(tickDiff(to, tick), 0) / limits::kTicksPerSecond;
        const double px = m > 0 ? x[m - 1] : 0.0, py = m > 0 ? y[m - 1] : 0.0;
        const double d = kt * kMpsPerKt * sec;
        x[m] = px + d * std::sin(trackDeg * kDegRad);
        y[m] = py + d * std::cos(trackDeg * kDegRad);
        at += d;
        cum[m] = at;
        ++m;
        tick = to;
    };
    for (size_t i = 0; i < n; ++i) leg(h.tick[i], h.kt[i], h.trackDeg[i]);
    leg(rec.tick, rec.groundSpeedKt, rec.trackDeg);
    const double offX = f.x(rec.longitude) - x[m - 1], offY = f.y(rec.latitude) - y[m - 1];
    if (at <= 0.0 || std::hypot(offX, offY) > std::max(kFitsM, kFitsShare * at)) return 0;
    // Drawn onto the report's place: each point moved by the share of the way it lies along.
    size_t out = 0;
    for (size_t i = 0; i < n; ++i) {
        if (tickDiff(h.tick[i], from) <= 0) continue;
        const double share = cum[i] / at;
        StreamPoint p = last;
        p.longitude = last.longitude + (x[i] + share * offX) / f.perDegLon;
        p.latitude = last.latitude + (y[i] + share * offY) / kMetresPerDegLat;
        p.tick = h.tick[i];
        p.groundSpeedKt = h.kt[i];
        p.trackDeg = h.trackDeg[i];
        p.trueHeadingRad = h.trackDeg[i] * kDegRad;
        p.creptM = 0.0f;
        p.engineFlag = 0;
        p.continuation = 0;
        way[out++] = p;
    }
    return out;
}

namespace {

// Turned round: the tracks differ by more than this, in less time than this, the place jumping this far at least.
constexpr double kFlipDeg = 150.0;
constexpr int32_t kFlipTicks = 1500;
constexpr double kFlipJumpM = 30.0;
// A report whose track is within this of the stream's goes its way.
constexpr double kAgreesDeg = 30.0;
// A straight taxi: its reports within kLineTicks, at least kLinePoints of them (this one too), moving at a taxi's
// speed, their tracks within kLineTrackDeg of this one's; directions are taken between places kLinePairM apart or
// more, within kLineTrackDeg of the track; a place further than kLineOffM off the line is no straight taxi's.
constexpr int32_t kLineTicks = 3000;
constexpr size_t kLinePoints = 4;
constexpr double kLineTrackDeg = 10.0;
constexpr double kLinePairM = 15.0;
constexpr double kLineOffM = 15.0;
constexpr double kLineFromKt = 5.0;
// ... and the way from its oldest place to this one, this long at least, goes along the track.
constexpr double kLineWayM = 30.0;
// ... nor do most of the directions between its places lie further than kLineTrackDeg from the track where its places
// lie on a line of their own (none further than kLineOnM off it), or further than kLineWayOffDeg where they scatter.
constexpr double kLineOnM = 3.0;
constexpr double kLineWayOffDeg = 30.0;

double turnDeg(double a, double b) { return std::fabs(std::remainder(a - b, 360.0)); }

template <typename T, size_t N>
double medianOf(std::array<T, N>& v, size_t n) {
    std::sort(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n));
    return n % 2 != 0 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

}  // namespace

bool gw_flipsBack(const LiveAircraft& ac, const TrafficRecord& rec) {
    if (ac.stream.empty() || rec.airborne || rec.groundSpeedKt <= kMovesKt) return false;
    const StreamPoint& last = ac.stream.back();
    if (last.airborne || last.engineFlag || last.groundSpeedKt <= kMovesKt) return false;
    if (turnDeg(rec.trackDeg, last.trackDeg) <= kFlipDeg) return false;
    const Flat f(last.latitude, last.longitude);
    if (std::hypot(f.x(rec.longitude), f.y(rec.latitude)) <= kFlipJumpM) return false;
    // Since the last report that went the stream's way (kept or not): while those keep coming, the feed's place
    // alternates, however long ago its last point was kept.
    uint32_t along = last.tick;
    const GroundRecentReports& r = ac.recentOnGround;
    for (size_t i = 0; i < r.count; ++i)
        if (r.kt[i] > kMovesKt && turnDeg(r.trackDeg[i], last.trackDeg) <= kAgreesDeg && tickDiff(r.tick[i], along) > 0)
            along = r.tick[i];
    return tickDiff(rec.tick, along) < kFlipTicks;
}

void gw_noteReport(LiveAircraft& ac, const TrafficRecord& rec) {
    GroundRecentReports& r = ac.recentOnGround;
    if (rec.airborne) {
        r.count = 0;
        return;
    }
    constexpr size_t kN = GroundRecentReports::kReports;
    if (r.count > 0) {
        const size_t newest = r.newest();
        if (tickDiff(rec.tick, r.tick[newest]) <= 0) return;
        const Flat f(r.latitude[newest], r.longitude[newest]);
        if (std::hypot(f.x(rec.longitude), f.y(rec.latitude)) < kSamePlaceM) return;
    }
    r.latitude[r.next] = rec.latitude;
    r.longitude[r.next] = rec.longitude;
    r.tick[r.next] = rec.tick;
    r.kt[r.next] = static_cast<float>(rec.groundSpeedKt);
    r.trackDeg[r.next] = static_cast<float>(rec.trackDeg);
    r.next = static_cast<uint8_t>((r.next + 1) % kN);
    if (r.count < kN) ++r.count;
}

void gw_fitToItsLine(const LiveAircraft& ac, TrafficRecord& rec) {
    if (rec.airborne || rec.groundSpeedKt < kLineFromKt || rec.groundSpeedKt >= limits::kRollFromKt || ac.reversing ||
        ac.takingOff || ac.rollingOut)
        return;
    const GroundRecentReports& r = ac.recentOnGround;
    constexpr size_t kN = GroundRecentReports::kReports;
    const Flat f(rec.latitude, rec.longitude);
    std::array<double, kN + 1> x{}, y{};
    size_t n = 0;
    for (size_t k = 0; k < r.count; ++k) {
        const size_t i = r.newest(k);
        if (tickDiff(rec.tick, r.tick[i]) > kLineTicks || tickDiff(rec.tick, r.tick[i]) < 0) break;
        if (r.kt[i] < kLineFromKt || turnDeg(r.trackDeg[i], rec.trackDeg) > kLineTrackDeg) return;
        x[n] = f.x(r.longitude[i]);
        y[n] = f.y(r.latitude[i]);
        ++n;
    }
    const size_t oldest = n > 0 ? n - 1 : 0;
    // This report, unless noted already as the newest.
    if (n == 0 || std::hypot(x[0], y[0]) >= kSamePlaceM) {
        if (n == kN + 1) return;
        x[n] = 0.0;
        y[n] = 0.0;
        ++n;
    }
    if (n < kLinePoints) return;
    // From its oldest place to this report, far enough to show its way, the feed went another way than its track: the
    // track is none of this taxi's (one its feed kept, or its own while its positions lag), and a line along it would
    // pull each place sideways by how far along it lies.
    const double wayX = -x[oldest], wayY = -y[oldest];
    if (wayX * wayX + wayY * wayY >= kLineWayM * kLineWayM &&
        std::fabs(std::remainder(std::atan2(wayX, wayY) / kDegRad - rec.trackDeg, 360.0)) > kLineTrackDeg)
        return;
    // The direction: the median of those between places far enough apart, as turned from the track. Where most of
    // them go another way than the track (a feed first seen a few reports ago, too short a way for the check above),
    // the track is none of this taxi's either: by a little where its places lie on a line of their own, by much where
    // they scatter (places on a coarse grid turn a pair's way by tens of degrees).
    std::array<double, (kN + 1) * kN / 2> turned{}, every{};
    size_t pairs = 0, apart = 0;
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < i; ++j) {
            // j is the later one (the ring is read newest first).
            const double dx = x[j] - x[i], dy = y[j] - y[i];
            if (dx * dx + dy * dy < kLinePairM * kLinePairM) continue;
            const double t = std::remainder(std::atan2(dx, dy) / kDegRad - rec.trackDeg, 360.0);
            every[apart++] = t;
            if (std::fabs(t) <= kLineTrackDeg) turned[pairs++] = t;
        }
    if (apart > 0) {
        const double placesDeg = medianOf(every, apart);
        if (std::fabs(placesDeg) > kLineTrackDeg) {
            if (std::fabs(placesDeg) > kLineWayOffDeg) return;
            const double px = std::cos((rec.trackDeg + placesDeg) * kDegRad);
            const double py = -std::sin((rec.trackDeg + placesDeg) * kDegRad);
            double least = 1e9, most = -1e9;
            for (size_t i = 0; i < n; ++i) {
                least = std::min(least, x[i] * px + y[i] * py);
                most = std::max(most, x[i] * px + y[i] * py);
            }
            if (most - least <= 2.0 * kLineOnM) return;
        }
    }
    const double dirDeg = rec.trackDeg + (pairs >= 3 ? medianOf(turned, pairs) : 0.0);
    const double nx = std::cos(dirDeg * kDegRad), ny = -std::sin(dirDeg * kDegRad);  // to the right of the way
    std::array<double, kN + 1> off{};
    for (size_t i = 0; i < n; ++i) off[i] = x[i] * nx + y[i] * ny;
    for (size_t i = 0; i < n; ++i)
        if (std::fabs(off[i]) > 2.0 * kLineOffM) return;
    // The mean of the middle half of the offsets: as robust as their median to a few places far off, and steadier.
    std::sort(off.begin(), off.begin() + static_cast<std::ptrdiff_t>(n));
    double sum = 0.0;
    const size_t from = n / 4, until = n - n / 4;
    for (size_t i = from; i < until; ++i) sum += off[i];
    const double line = sum / static_cast<double>(until - from);
    if (std::fabs(line) > kLineOffM) return;
    rec.longitude += line * nx / f.perDegLon;
    rec.latitude += line * ny / kMetresPerDegLat;
}
