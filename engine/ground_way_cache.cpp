// The steering's way in a flat frame of metres (engine/ground_way_cache.h): its feed's points behind and ahead of the
// aircraft, a stream's end that goes on, a take-off roll's line, and the corners with the speeds they are taken at.
#include "engine/ground_way_cache.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "airports/parking.h"
#include "engine/engine_state.h"
#include "engine/motion_detail.h"
#include "engine/motion_limits.h"
#include "feed/record_parser.h"
#include "foundation/engine_clock.h"

using namespace motion;

namespace waycache {

namespace {

using limits::kMpsPerKt;
constexpr size_t kPoints = GroundWayCache::kPoints;

// A corner within this of straight on (its cosine) is none.
constexpr double kStraightCos = 0.985;
constexpr float kNoCorner = 1e9f;
// Beyond the last point of a stream that ends on the move its way goes on for this long, along its last leg of this
// length at least.
constexpr double kGoesOnSec = 10.0;
constexpr double kGoesOnFromM = 5.0;
constexpr double kGoesOnFromKt = 3.0;

double sq(double v) { return v * v; }

// A take-off roll runs along the runway's line: the points of its way at a roll's speed (kRollLineFromKt), three at
// least over kRollLineLeastM, are moved onto the straight line through them, so that the scatter of its feed's
// positions across the runway steers no roll from side to side. Points that lie off that line by more than
// kRollLineSlackM show no straight roll (its feed turned), and are left where they are.
constexpr double kRollLineFromKt = 43.0;
constexpr double kRollLineLeastM = 100.0;
constexpr double kRollLineSlackM = 25.0;
constexpr size_t kRollLineLeastPoints = 3;

void straightenRoll(GroundWayCache& w) {
    std::array<size_t, kPoints> on{};
    size_t m = 0;
    for (size_t i = 0; i < w.n; ++i)
        if (w.reportedKt[i] >= kRollLineFromKt && !w.own[i] && !w.stop[i]) on[m++] = i;
    if (m < kRollLineLeastPoints) return;
    double cx = 0.0, cy = 0.0;
    for (size_t j = 0; j < m; ++j) cx += w.x[on[j]], cy += w.y[on[j]];
    cx /= static_cast<double>(m);
    cy /= static_cast<double>(m);
    double sxx = 0.0, syy = 0.0, sxy = 0.0;
    for (size_t j = 0; j < m; ++j) {
        const double dx = w.x[on[j]] - cx, dy = w.y[on[j]] - cy;
        sxx += dx * dx, syy += dy * dy, sxy += dx * dy;
    }
    // The line's direction: the axis along which the points spread the most.
    const double angle = 0.5 * std::atan2(2.0 * sxy, sxx - syy);
    const double ux = std::cos(angle), uy = std::sin(angle);
    double lowest = 1e9, highest = -1e9;
    for (size_t j = 0; j < m; ++j) {
        const double dx = w.x[on[j]] - cx, dy = w.y[on[j]] - cy;
        if (std::fabs(dx * uy - dy * ux) > kRollLineSlackM) return;
        const double along = dx * ux + dy * uy;
        lowest = std::min(lowest, along);
        highest = std::max(highest, along);
    }
    if (highest - lowest < kRollLineLeastM) return;
    for (size_t j = 0; j < m; ++j) {
        const size_t i = on[j];
        const double along = (w.x[i] - cx) * ux + (w.y[i] - cy) * uy;
        w.x[i] = static_cast<float>(cx + along * ux);
        w.y[i] = static_cast<float>(cy + along * uy);
    }
}

}  // namespace

// Whether the cache still shows the aircraft's way.
bool current(const LiveAircraft& ac) {
    const GroundWayCache& w = ac.way;
    const auto& st = ac.stream;
    return w.valid && w.streamSize == st.size() && w.frontTick == st.front().tick && w.backTick == st.back().tick &&
           w.frontLatitude == st.front().latitude && w.behindCount == ac.wayBehindCount &&
           w.behindTick == (ac.wayBehindCount > 0 ? ac.wayBehind[ac.wayBehindCount - 1].tick : 0u);
}

void build(LiveAircraft& ac, double radiusM) {
    GroundWayCache& w = ac.way;
    const auto& st = ac.stream;
    w.latitude0 = ac.position[kPosLat];
    w.longitude0 = ac.position[kPosLon];
    w.metresPerDegLon = kMetresPerDegLat * std::max(std::cos(w.latitude0 * kDeg), 1e-6);
    w.n = 0;
    w.streamEnds = 0;
    auto add = [&](double lat, double lon, uint32_t tick, double kt, bool stop, float crept, int behind, bool own) {
        const size_t i = w.n++;
        double dLon = lon - w.longitude0;
        if (dLon > 180.0) dLon -= 360.0;
        if (dLon < -180.0) dLon += 360.0;
        w.x[i] = static_cast<float>(dLon * w.metresPerDegLon);
        w.y[i] = static_cast<float>((lat - w.latitude0) * kMetresPerDegLat);
        w.tick[i] = tick;
        w.reportedKt[i] = static_cast<float>(kt);
        w.stop[i] = stop ? 1 : 0;
        w.creptM[i] = stop ? crept : 0.0f;
        w.behind[i] = static_cast<int8_t>(behind);
        w.own[i] = own ? 1 : 0;
    };
    for (size_t i = 0; i < ac.wayBehindCount && w.n < kPoints; ++i) {
        const GroundWayPoint& g = ac.wayBehind[i];
        add(g.latitude, g.longitude, g.tick, g.reportedKt, g.stop != 0, g.creptM, static_cast<int>(i), g.own != 0);
    }
    // The way of a take-off roll ends where its feed lifts off: beyond, its feed flies, and the wheels leave the ground
    // on the leg into that point, so that a turn of its feed there is none of the runway's where it rolled into it. A
    // leg into it at a taxi's speed is none of the runway's (its feed's reports of the roll's start are missing): the
    // corner there is the aircraft's turn onto the runway, taken no faster than it can turn.
    const std::optional<size_t> liftOff = ac.takingOff ? liftOffAhead(ac, 0) : std::nullopt;
    bool endsInTheAir = false;
    for (size_t i = 0; i < st.size() && w.n < kPoints; ++i) {
        const StreamPoint& s = st[i];
        add(s.latitude, s.longitude, s.tick, s.groundSpeedKt, s.engineFlag != 0, s.creptM, -1, s.continuation != 0);
        if (s.engineFlag) break;
        if (liftOff == i) {
            endsInTheAir = true;
            break;
        }
        if (i + 1 == st.size()) w.streamEnds = 1;
    }
    // A stream that ends on the move (its feed said nothing new for a while) goes on beyond its last point the way its
    // last leg went, at its speed: the aircraft does not brake for an end that is no stop. Where the stream is still
    // at its end when that point is due, the aircraft's own points go on from there (engine/feed_end.h). A feed whose
    // place is frozen while its reports move on has it stop there (engine/ground_way.h); so does a roll-out (it brakes
    // anyway), and so does any stream where the feed reports no ground traffic (its end there is the feed's).
    if (w.streamEnds && w.n >= 2 && w.n < kPoints && !w.stop[w.n - 1] && ac.frozen.count == 0 && !ac.reversing &&
        !ac.rollingOut && gf_groundFeedReaches(currentAirport, LatLon{w.latitude0, w.longitude0})) {
        const size_t e = w.n - 1;
        size_t b = e;
        while (b > 0 && sq(w.x[e] - w.x[b - 1]) + sq(w.y[e] - w.y[b - 1]) < sq(kGoesOnFromM)) --b;
        if (b > 0) {
            --b;
            const double dx = w.x[e] - w.x[b], dy = w.y[e] - w.y[b];
            const double legM = std::sqrt(dx * dx + dy * dy);
            const double legMps = legM / (std::max(tickDiff(w.tick[e], w.tick[b]), 1) * kSecPerTick);
            // Its report says it moves, and its positions do too.
            const double mps = std::min<double>(w.reportedKt[e] * kMpsPerKt, legMps);
            if (w.reportedKt[e] >= kGoesOnFromKt && legMps >= kGoesOnFromKt * kMpsPerKt) {
                const size_t i = w.n++;
                const double goM = mps * kGoesOnSec;
                w.x[i] = static_cast<float>(w.x[e] + dx / legM * goM);
                w.y[i] = static_cast<float>(w.y[e] + dy / legM * goM);
                w.tick[i] = w.tick[e] + static_cast<uint32_t>(kGoesOnSec / kSecPerTick);
                w.reportedKt[i] = static_cast<float>(mps / kMpsPerKt);
                w.stop[i] = 0;
                w.creptM[i] = 0.0f;
                w.behind[i] = -1;
                w.own[i] = 1;
                w.streamEnds = 0;
            }
        }
    }
    if (ac.takingOff) straightenRoll(w);
    float cum = 0.0f;
    for (size_t i = 0; i < w.n; ++i) {
        w.cum[i] = cum;
        w.len[i] =
            i + 1 < w.n ? static_cast<float>(std::sqrt(sq(w.x[i + 1] - w.x[i]) + sq(w.y[i + 1] - w.y[i]))) : 0.0f;
        cum += w.len[i];
    }
    // The corners: the arc through each passes its point within kCornerCutM where the aircraft can turn that tight,
    // and fits into half the shorter leg; the pull to the side on it gives its speed. Where its feed went round it
    // faster (its legs' own speeds), so may the aircraft.
    auto legMps = [&](size_t i) { return w.len[i] / (std::max(tickDiff(w.tick[i + 1], w.tick[i]), 1) * kSecPerTick); };
    for (size_t i = 0; i < w.n; ++i) {
        w.cornerMps[i] = kNoCorner;
        w.cornerTan[i] = 0.0f;
        if (i == 0 || i + 1 >= w.n || w.len[i - 1] < kLegM || w.len[i] < kLegM) continue;
        const double c =
            ((w.x[i] - w.x[i - 1]) * (w.x[i + 1] - w.x[i]) + (w.y[i] - w.y[i - 1]) * (w.y[i + 1] - w.y[i])) /
            (static_cast<double>(w.len[i - 1]) * w.len[i]);
        if (c > kStraightCos) continue;
        const double cosHalf = std::sqrt(std::max(0.5 * (1.0 + c), 1e-9));
        const double tanHalf = std::sqrt(std::max(1.0 - c, 0.0) / std::max(1.0 + c, 1e-9));
        w.cornerTan[i] = static_cast<float>(tanHalf);
        if (endsInTheAir && i + 2 == w.n && legMps(i - 1) >= limits::kRollFromKt * kMpsPerKt) continue;
        const double fits = 0.5 * std::min(w.len[i - 1], w.len[i]) / std::max(tanHalf, 1e-9);
        const double close = kCornerCutM / std::max(1.0 / cosHalf - 1.0, 1e-9);
        const double arcMps = std::sqrt(limits::kSideAccelMps2 * std::max(radiusM, std::min(close, fits)));
        w.cornerMps[i] = static_cast<float>(std::max(arcMps, std::min(legMps(i - 1), legMps(i))));
    }
    w.k = 0;
    while (w.k < w.n && w.behind[w.k] >= 0 && ac.wayBehind[static_cast<size_t>(w.behind[w.k])].passed) ++w.k;
    w.frontTick = st.front().tick;
    w.backTick = st.back().tick;
    w.streamSize = static_cast<uint32_t>(st.size());
    w.frontLatitude = st.front().latitude;
    w.behindCount = ac.wayBehindCount;
    w.behindTick = ac.wayBehindCount > 0 ? ac.wayBehind[ac.wayBehindCount - 1].tick : 0u;
    w.valid = 1;
}

}  // namespace waycache
