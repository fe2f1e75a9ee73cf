#include "engine/air_path.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "airports/parking.h"
#include "engine/motion_detail.h"
#include "engine/motion_limits.h"
#include "foundation/engine_clock.h"

using namespace motion;

namespace airpath {

namespace {

constexpr double kTicksPerHour = 360000.0;
constexpr double kNmPerDegLat = 60.0;
constexpr double kMpsPerKt = 0.5144444444444445;
constexpr double kGravity = 9.80665;

// The reports the fit takes: the passed ones (kAirFixes at most) and at most this many of the stream's ahead.
constexpr size_t kAheadFixes = AirPathFit::kNodes - kAirFixes;
// Passed reports older than this before the head tell nothing of where the aircraft goes now.
constexpr int32_t kLookBackTicks = 4000;
// A report's velocity agrees with its positions' within this share of its speed, or this many knots (a stale speed
// does not; in a turn between reports far apart the positions' chord draws the way).
constexpr double kAgreeShare = 0.2;
// ... measured over this long at least, where the reports reach so far.
constexpr int32_t kAgreeBaseTicks = 800;
// ... or, where the legs about it go faster and slower in turn, over this long either side.
constexpr int32_t kLongAgreeTicks = 2500;
// The offsets of this many reports nearest a node set the path's there.
constexpr size_t kOffsetFixes = 5;
constexpr double kAgreeKt = 20.0;
// The positions' drift from the way of the reports' velocities adds to the path's speed no more than this share of it:
// from one fit to the next its offsets move with each new report, and the speed with them.
constexpr double kDriftShare = 0.05;
// A position repeated by the next report of a feed this fast is stale (a position that stands, then jumps on).
constexpr double kMovingKt = 30.0;
// So is one whose latitude or longitude alone the next report repeats where its velocity moves it this far along that
// axis: feeds that take the two from answers of their own hold one while the other moves on, in a staircase.
constexpr double kStaleAxisNm = 0.03;

// The follower. Its lag along the path is taken back over about kLagSec, within kLagShare of the path's speed and
// kLagMarginKt more (a slow aircraft's tenth is little); its
// speed goes over to the one wanted over about kSpeedSec; off to the side it heads back to the path at a point
// kLookSec ahead (at least kLookLeastNm), at most kInterceptRad off the path's track; its heading goes over to the one
// wanted over about kHeadingSec.
constexpr double kLagSec = 30.0;
constexpr double kLagShare = 0.07;
constexpr double kLagMarginKt = 14.0;
// The speeds its path allows: kAllowShare of the path's speed and kAllowMarginKt more either way (where its reports
// and positions go apart, the path keeps to the one and its feed's clean speed to the other: the follower takes its
// lag back a little inside these, kLagShare and kLagMarginKt).
constexpr double kAllowShare = 0.1;
constexpr double kAllowMarginKt = 20.0;
constexpr double kLagBrakeShare = 0.5;
constexpr double kSpeedSec = 4.0;
constexpr double kLookSec = 20.0;
constexpr double kLookLeastNm = 0.3;
constexpr double kInterceptRad = 30.0 * kDeg;
constexpr double kHeadingSec = 2.0;
// Corners of its path are looked for this far ahead (ticks), and one of more than twice this (rad) counts as that.
constexpr double kFlyByAheadTicks = 8000.0;
constexpr double kFlyByMostHalfRad = 75.0 * kDeg;

// The fastest the speed changes in the air, kt per second: in cruise and climb an airliner's is 1 to 3, on the
// approach a little more, and in its last seconds before the touchdown more again.
constexpr double kCruiseKtPerSec = 3.0;
constexpr double kApproachKtPerSec = 5.0;
constexpr double kFinalKtPerSec = 8.0;
constexpr double kRateShare = 0.9;
constexpr double kFinalBelowFt = 400.0;
constexpr int32_t kFinalWithinTicks = 2000;

// Lower down, on an approach and near its feed's lift-off and touchdown, the aircraft goes from point to point of its
// feed, timed by them: its touchdown and lift-off lie where and when its feed's do. Its climb-out, its lift-off behind
// it, keeps to its path from a little above the runway.
constexpr double kFollowAboveFt = 1500.0;
constexpr double kClimbOutFollowAboveFt = 200.0;
// Below that, down to kLevelFollowAboveFt, so does one whose feed holds its level or climbs (a circuit, the level leg
// of a low pass): a level flight has no touchdown to time, and its positions scatter about it as they do higher up.
// A feed that sinks faster than kLevelSinkFpm goes down towards the ground. Only once the aircraft has passed
// kOffsetFixes reports in the air: a path through its first few goes through each in turn, a jump among them too.
constexpr double kLevelFollowAboveFt = 1000.0;
constexpr double kLevelSinkFpm = 300.0;
constexpr double kTicksPerMinute = 6000.0;

// A helicopter on its way keeps to its path this high above the ground.
constexpr double kRotorFollowAboveFt = 300.0;

// The fastest turn in the air by category, degrees a second: an airliner's standard rate is 3.
constexpr std::array<double, aircraftCategoryCount> kTurnDegPerSec{6.0, 3.0, 3.0, 3.0, 5.0, 10.0};

double median(double* first, size_t n) {
    if (n == 0) return 0.0;
    double* mid = first + n / 2;
    std::nth_element(first, mid, first + n);
    if (n % 2 != 0) return *mid;
    const double upper = *mid;
    const double lower = *std::max_element(first, mid);
    return (lower + upper) / 2.0;
}

bool isRotor(const LiveAircraft& ac) { return ac.category == static_cast<uint32_t>(AircraftCategory::Rotorcraft); }

// The reported velocity between two nodes, a share f of the way from a to b: speed and track each in a straight line
// (a turn keeps its speed; the mean of two velocity vectors is slower than either).
void velocityBetween(const AirPathFit& p, size_t a, size_t b, double f, double& speedKt, double& trackRad) {
    speedKt = p.speedKt[a] + f * (p.speedKt[b] - p.speedKt[a]);
    trackRad = p.trackRad[a] + f * normalizeAngle(static_cast<double>(p.trackRad[b]) - p.trackRad[a]);
}

// The reported way from node a to a time t (ticks from tick0) before node b: the velocity midway, all the way.
void wayFrom(const AirPathFit& p, size_t a, size_t b, double t, double& east, double& north) {
    const double span = static_cast<double>(p.t[b] - p.t[a]);
    const double dt = t - p.t[a];
    double speed = p.speedKt[a], track = p.trackRad[a];
    if (span > 0.0) velocityBetween(p, a, b, std::clamp(dt / 2.0 / span, 0.0, 1.0), speed, track);
    const double nm = speed / kTicksPerHour * dt;
    east = p.east[a] + nm * std::sin(track);
    north = p.north[a] + nm * std::cos(track);
}

}  // namespace

void remember(LiveAircraft& ac, const StreamPoint& p) {
    if (!p.airborne) {
        ac.airFixCount = 0;
        ac.airFixNext = 0;
        return;
    }
    if (p.continuation) return;
    if (ac.airFixCount > 0) {
        const AirFix& newest = ac.airFixes[(ac.airFixNext + kAirFixes - 1) % kAirFixes];
        if (tickDiff(p.tick, newest.tick) <= 0) return;
    }
    ac.airFixes[ac.airFixNext] =
        AirFix{p.tick, p.latitude, p.longitude, static_cast<float>(p.groundSpeedKt), static_cast<float>(p.trackDeg)};
    ac.airFixNext = static_cast<uint8_t>((ac.airFixNext + 1) % kAirFixes);
    if (ac.airFixCount < kAirFixes) ++ac.airFixCount;
}

namespace {

// Whether the path turns from node k - 1's track to node k's faster than `turnMost` (rad per tick).
bool sharperThanItTurns(const AirPathFit& p, size_t k, double turnMost) {
    const double span = std::max<double>(p.t[k] - p.t[k - 1], 1.0);
    return std::fabs(normalizeAngle(static_cast<double>(p.trackRad[k]) - p.trackRad[k - 1])) > turnMost * span;
}

}  // namespace

bool fit(LiveAircraft& ac) {
    AirPathFit& p = ac.airPath;
    p.count = 0;
    if (ac.stream.empty()) return false;
    const StreamPoint& head = ac.stream.front();
    p.latitude0 = head.latitude;
    p.longitude0 = head.longitude;
    p.nmPerDegLon = kNmPerDegLat * std::max(std::cos(head.latitude * kDeg), 0.01);
    p.tick0 = head.tick;

    // The reports in time order: those passed, then the stream's in the air up to its first on the ground. Positions
    // in the flat frame; a position that a fast feed repeats is stale: its report gives the way its speed and track,
    // but no place.
    std::array<double, AirPathFit::kNodes> px{}, py{};
    std::array<bool, AirPathFit::kNodes> placed{};
    size_t n = 0;
    double lastLat = NAN, lastLon = NAN;
    auto take = [&](uint32_t tick, double lat, double lon, double kt, double trackDeg) {
        if (n >= AirPathFit::kNodes) return;
        const int32_t t = tickDiff(tick, p.tick0);
        if (n > 0 && t <= p.t[n - 1]) return;
        bool stale = lat == lastLat && lon == lastLon && kt > kMovingKt;
        if (!stale && n > 0 && kt > 0.0 && trackDeg != 0.0) {
            const double nm = kt / kTicksPerHour * (t - p.t[n - 1]);
            stale = (lat == lastLat && std::fabs(nm * std::cos(trackDeg * kDeg)) > kStaleAxisNm) ||
                    (lon == lastLon && std::fabs(nm * std::sin(trackDeg * kDeg)) > kStaleAxisNm);
        }
        placed[n] = !stale;
        lastLat = lat;
        lastLon = lon;
        double dLon = lon - p.longitude0;
        if (dLon > 180.0) dLon -= 360.0;
        if (dLon < -180.0) dLon += 360.0;
        p.t[n] = t;
        px[n] = dLon * p.nmPerDegLon;
        py[n] = (lat - p.latitude0) * kNmPerDegLat;
        p.speedKt[n] = static_cast<float>(kt);
        p.trackRad[n] = static_cast<float>(trackDeg * kDeg);
        ++n;
    };
    for (size_t k = 0; k < ac.airFixCount; ++k) {
        const AirFix& f = ac.airFixes[(ac.airFixNext + kAirFixes - ac.airFixCount + k) % kAirFixes];
        const int32_t before = tickDiff(f.tick, head.tick);
        if (before >= 0 || before < -kLookBackTicks) continue;
        take(f.tick, f.latitude, f.longitude, f.groundSpeedKt, f.trackDeg);
    }
    size_t ahead = 0;
    for (const StreamPoint& q : ac.stream) {
        if (!q.airborne || ahead >= kAheadFixes) break;
        if (q.continuation && ac.extendCount == 0) continue;
        const size_t before = n;
        take(q.tick, q.latitude, q.longitude, q.groundSpeedKt, q.trackDeg);
        if (n > before) ++ahead;
    }
    if (n == 0) return false;

    // The velocity at each node: its report's, where the positions about it agree with it (a leg to or from it, or
    // across it where its own is stale), else the one its neighbours' positions show across it, which a stray of its
    // own does not move. A report without a track gives none.
    // The reports with a place kAgreeBaseTicks or more before and after a node (else the farthest there is): positions
    // that come in steps, a coordinate at a time, show their way only over some seconds.
    auto placedBefore = [&](size_t i) -> std::optional<size_t> {
        std::optional<size_t> found;
        for (size_t j = i; j-- > 0;) {
            if (!placed[j]) continue;
            found = j;
            if (p.t[i] - p.t[j] >= kAgreeBaseTicks) break;
        }
        return found;
    };
    auto placedAfter = [&](size_t i) -> std::optional<size_t> {
        std::optional<size_t> found;
        for (size_t j = i + 1; j < n; ++j) {
            if (!placed[j]) continue;
            found = j;
            if (p.t[j] - p.t[i] >= kAgreeBaseTicks) break;
        }
        return found;
    };
    // The reports with a place kLongAgreeTicks before and after a node, or the farthest there are, where they lie that
    // far apart at least.
    auto longBase = [&](size_t i) -> std::optional<std::pair<size_t, size_t>> {
        std::optional<size_t> from, to;
        for (size_t j = 0; j <= i; ++j) {
            if (!placed[j]) continue;
            if (p.t[i] - p.t[j] < kLongAgreeTicks && from) break;
            from = j;
        }
        for (size_t j = n; j-- > i;) {
            if (!placed[j]) continue;
            if (p.t[j] - p.t[i] < kLongAgreeTicks && to) break;
            to = j;
        }
        if (!from || !to || p.t[*to] - p.t[*from] < kLongAgreeTicks) return std::nullopt;
        return std::pair{*from, *to};
    };
    std::array<float, AirPathFit::kNodes> useKt{}, useTrack{};
    for (size_t i = 0; i < n; ++i) {
        const double kt = p.speedKt[i], track = p.trackRad[i];
        const bool reported = kt > 0.0 && track != 0.0;
        const double re = kt * std::sin(track), rn = kt * std::cos(track);
        double le = 0.0, ln = 0.0;
        auto leg = [&](size_t a, size_t b) {
            const double dt = std::max<double>(p.t[b] - p.t[a], 1.0);
            le = (px[b] - px[a]) / dt * kTicksPerHour;
            ln = (py[b] - py[a]) / dt * kTicksPerHour;
        };
        auto agrees = [&](size_t a, size_t b) {
            leg(a, b);
            return std::hypot(le - re, ln - rn) <= std::max(kAgreeShare * kt, kAgreeKt);
        };
        const auto before = placedBefore(i), after = placedAfter(i);
        bool agree = false, legs = false;
        if (placed[i]) {
            if (before) legs = true, agree = agree || agrees(*before, i);
            if (after) legs = true, agree = agree || agrees(i, *after);
        }
        if (before && after) {
            legs = true;
            agree = agree || agrees(*before, *after);
        }
        // A single stray among the positions about it spoils the legs through it, not the velocity: the legs next to
        // them (and past the stray) agree where the velocity is the feed's. A stale one they do not.
        if (legs && !agree) {
            const size_t none = n;
            const size_t before2 = before ? placedBefore(*before).value_or(none) : none;
            const size_t after2 = after ? placedAfter(*after).value_or(none) : none;
            if (before2 != none) agree = agrees(before2, *before) || (placed[i] && agrees(before2, i));
            if (after2 != none && !agree) agree = agrees(*after, after2) || (placed[i] && agrees(i, after2));
        }
        // Positions whose times jitter by a few seconds show a speed of their own on every leg, fast and slow in
        // turn: where they bear the report out over kLongAgreeTicks either side (as far as there are any, and that
        // long at least), it stands.
        std::optional<std::pair<size_t, size_t>> wide;
        if (legs && !agree && reported) {
            wide = longBase(i);
            if (wide) {
                const auto [from, to] = *wide;
                // Against the way the reports' velocities draw between the two (in a turn their chord is not the
                // report's velocity).
                double we = 0.0, wn = 0.0;
                for (size_t m = from; m < to; ++m) {
                    double legKt = 0.0, legTrack = 0.0;
                    velocityBetween(p, m, m + 1, 0.5, legKt, legTrack);
                    const double nm = legKt / kTicksPerHour * (p.t[m + 1] - p.t[m]);
                    we += nm * std::sin(legTrack);
                    wn += nm * std::cos(legTrack);
                }
                const double dt = p.t[to] - p.t[from];
                const double offKt = std::hypot(px[to] - px[from] - we, py[to] - py[from] - wn) / dt * kTicksPerHour;
                agree = offKt <= std::max(kAgreeShare * kt, kAgreeKt);
            }
        }
        if (reported && (agree || !legs)) {
            useKt[i] = static_cast<float>(kt);
            useTrack[i] = static_cast<float>(track);
            continue;
        }
        if (before && after)
            leg(*before, *after);
        else if (before && placed[i])
            leg(*before, i);
        else if (after && placed[i])
            leg(i, *after);
        else
            le = re, ln = rn;
        double useSpeed = std::hypot(le, ln);
        // A report whose track is its own (stale, or of another reference) may still give the speed: where the
        // positions over kLongAgreeTicks either side go as fast as it reports, it is the speed along their way. (A
        // report here is one whose legs disagree with it: its long base was taken above.)
        if (reported && useSpeed > 0.0 && wide) {
            const auto [from, to] = *wide;
            // Along the chord between the ends, or along the positions from one to the next: the chord cuts the
            // corners of a turn (a recording's straight legs between sparse fixes turn 60 to 80 degrees at a fix), the
            // way through them goes out to each stray and back.
            const double chordKt =
                std::hypot(px[to] - px[from], py[to] - py[from]) / (p.t[to] - p.t[from]) * kTicksPerHour;
            double alongNm = 0.0;
            for (size_t m = from + 1, last = from; m <= to; ++m) {
                if (!placed[m]) continue;
                alongNm += std::hypot(px[m] - px[last], py[m] - py[last]);
                last = m;
            }
            const double alongKt = alongNm / (p.t[to] - p.t[from]) * kTicksPerHour;
            double reportedKt = 0.0, reports = 0.0;
            for (size_t m = from; m <= to; ++m)
                if (p.speedKt[m] > 0.0) reportedKt += p.speedKt[m], reports += 1.0;
            reportedKt /= std::max(reports, 1.0);
            const double agreeKt = std::max(kAgreeShare * reportedKt, kAgreeKt);
            if (std::fabs(chordKt - reportedKt) <= agreeKt || std::fabs(alongKt - reportedKt) <= agreeKt) useSpeed = kt;
        } else if (reported && useSpeed > 0.0) {
            // Too few reports yet to tell whether the positions bear it out (an aircraft first seen, its first
            // positions stale or a stray among them): its speed stands, along the positions' way.
            useSpeed = kt;
        }
        useKt[i] = static_cast<float>(useSpeed);
        useTrack[i] = static_cast<float>(wrapHeading(std::atan2(le, ln)));
    }
    p.speedKt = useKt;
    p.trackRad = useTrack;
    // The way through the nodes.
    p.east[0] = 0.0;
    p.north[0] = 0.0;
    for (size_t i = 1; i < n; ++i) wayFrom(p, i - 1, i, p.t[i], p.east[i], p.north[i]);

    // The positions' offsets from the way, and at each node the robust line through the nearest of them (kOffsetFixes):
    // a stray among them moves it not, a jump of the feed that holds moves it within a few reports. With fewer than
    // kOffsetFixes the path goes through each of them in turn (too few to tell a stray; their places hold, as the
    // reports have them): an aircraft created from its first few reports is where they have it.
    std::array<double, AirPathFit::kNodes> ox{}, oy{}, ot{};
    size_t k = 0;
    for (size_t i = 0; i < n; ++i) {
        if (!placed[i]) continue;
        ox[k] = px[i] - p.east[i];
        oy[k] = py[i] - p.north[i];
        ot[k] = p.t[i];
        ++k;
    }
    // One report with a place of its own is enough: its velocity draws the way on (an aircraft first seen in the air
    // keeps to its path from its first report, not from one of its first few positions to the next), and the places
    // of the next few move the path no faster than the follower takes back a lag.
    if (k == 0) return false;
    // Too few to tell a stray from its place: the path goes through them in turn (an aircraft created from its first
    // few reports is where they have it), but drifts from one to the next no faster than the follower takes back a
    // lag (from one position to the next of a feed a few seconds apart, one that scatters by hundreds of metres shows
    // a speed of its own on every leg). A new report leaves the way through those before it as it was.
    std::array<double, AirPathFit::kNodes> fewEast{}, fewNorth{};
    p.fewFixes = k < kOffsetFixes;
    if (p.fewFixes) {
        fewEast[0] = ox[0];
        fewNorth[0] = oy[0];
        size_t node = 0;
        for (size_t m = 1; m < k; ++m) {
            while (node + 1 < n && p.t[node] < ot[m]) ++node;
            const double dt = ot[m] - ot[m - 1];
            const double de = ox[m] - fewEast[m - 1], dn = oy[m] - fewNorth[m - 1];
            const double mostNm = (kLagShare * p.speedKt[node] + kLagMarginKt) / kTicksPerHour * dt;
            const double size = std::hypot(de, dn);
            const double share = size > mostNm ? mostNm / size : 1.0;
            fewEast[m] = fewEast[m - 1] + share * de;
            fewNorth[m] = fewNorth[m - 1] + share * dn;
        }
    }
    for (size_t i = 0; i < n; ++i) {
        const double t = p.t[i];
        if (p.fewFixes) {
            size_t a = 0;
            while (a + 2 < k && ot[a + 1] <= t) ++a;
            const size_t b = std::min(a + 1, k - 1);
            const double f = b > a && ot[b] > ot[a] ? std::clamp((t - ot[a]) / (ot[b] - ot[a]), 0.0, 1.0) : 0.0;
            p.offEast[i] = fewEast[a] + f * (fewEast[b] - fewEast[a]);
            p.offNorth[i] = fewNorth[a] + f * (fewNorth[b] - fewNorth[a]);
            continue;
        }
        // The nearest in time: a window of kOffsetFixes slid along the placed ones (in time order).
        const size_t w = std::min(k, kOffsetFixes);
        size_t first = 0;
        while (first + w < k && std::fabs(ot[first + w] - t) < std::fabs(ot[first] - t)) ++first;
        // Their robust line (the median slope between pairs of them, and the median about it) at the node: a drift of
        // the positions from the way (a reported speed that lags) is met at the ends of the reports too.
        std::array<double, kOffsetFixes*(kOffsetFixes - 1) / 2> sx{}, sy{};
        size_t pairs = 0;
        for (size_t a = first; a < first + w; ++a)
            for (size_t b = a + 1; b < first + w; ++b) {
                const double dt = ot[b] - ot[a];
                if (!(dt > 0.0)) continue;
                sx[pairs] = (ox[b] - ox[a]) / dt;
                sy[pairs] = (oy[b] - oy[a]) / dt;
                ++pairs;
            }
        const double slopeEast = pairs > 0 ? median(sx.data(), pairs) : 0.0;
        const double slopeNorth = pairs > 0 ? median(sy.data(), pairs) : 0.0;
        std::array<double, kOffsetFixes> mx{}, my{};
        for (size_t m = 0; m < w; ++m) {
            mx[m] = ox[first + m] - slopeEast * (ot[first + m] - t);
            my[m] = oy[first + m] - slopeNorth * (ot[first + m] - t);
        }
        p.offEast[i] = median(mx.data(), w);
        p.offNorth[i] = median(my.data(), w);
    }
    p.count = static_cast<uint8_t>(n);
    // Its corners sharper than the aircraft turns, looked for ahead at every decision from the first on (steady flight
    // has none: the look costs nothing there).
    p.firstSharp = p.count;
    const double turnMost = turnPerTick(ac);
    for (size_t k = 1; k < n; ++k)
        if (sharperThanItTurns(p, k, turnMost)) {
            p.firstSharp = static_cast<uint8_t>(k);
            break;
        }
    return true;
}

std::optional<Place> at(const AirPathFit& p, uint32_t tick) {
    if (p.count == 0) return std::nullopt;
    const double t = tickDiff(tick, p.tick0);
    const size_t last = p.count - 1;
    double east, north, speed, track, speedChange = 0.0, turn = 0.0;
    if (t <= p.t[0] || last == 0) {
        // Before the first node, or with one: straight on at its velocity.
        const size_t k = t <= p.t[0] ? 0 : last;
        speed = p.speedKt[k];
        track = p.trackRad[k];
        const double nm = speed / kTicksPerHour * (t - p.t[k]);
        east = p.east[k] + nm * std::sin(track);
        north = p.north[k] + nm * std::cos(track);
    } else if (t >= p.t[last]) {
        speed = p.speedKt[last];
        track = p.trackRad[last];
        const double nm = speed / kTicksPerHour * (t - p.t[last]);
        east = p.east[last] + nm * std::sin(track);
        north = p.north[last] + nm * std::cos(track);
    } else {
        size_t k = 0;
        while (k + 1 < last && p.t[k + 1] <= t) ++k;
        wayFrom(p, k, k + 1, t, east, north);
        velocityBetween(p, k, k + 1, (t - p.t[k]) / std::max<double>(p.t[k + 1] - p.t[k], 1.0), speed, track);
        speedChange = (p.speedKt[k + 1] - p.speedKt[k]) / std::max<double>(p.t[k + 1] - p.t[k], 1.0);
        turn = normalizeAngle(static_cast<double>(p.trackRad[k + 1]) - p.trackRad[k]) /
               std::max<double>(p.t[k + 1] - p.t[k], 1.0);
    }
    // The offset between the nodes around the time (held beyond them). Its change goes into the path's velocity as far
    // as a reported velocity may be off its positions' (kAgreeShare): a larger one (a jump of the feed that holds) is a
    // correction of its place that the follower takes back as a lag.
    double oe = 0.0, on = 0.0;
    if (t <= p.t[0] || last == 0) {
        east += p.offEast[0];
        north += p.offNorth[0];
    } else if (t >= p.t[last]) {
        east += p.offEast[last];
        north += p.offNorth[last];
    } else {
        size_t k = 0;
        while (k + 1 < last && p.t[k + 1] <= t) ++k;
        const double f = (t - p.t[k]) / std::max<double>(p.t[k + 1] - p.t[k], 1.0);
        east += p.offEast[k] + f * (p.offEast[k + 1] - p.offEast[k]);
        north += p.offNorth[k] + f * (p.offNorth[k + 1] - p.offNorth[k]);
        const double span = std::max<double>(p.t[k + 1] - p.t[k], 1.0);
        oe = (p.offEast[k + 1] - p.offEast[k]) / span * kTicksPerHour;
        on = (p.offNorth[k + 1] - p.offNorth[k]) / span * kTicksPerHour;
        // (Through a few reports the path's drift is already no more than the follower takes back.)
        const double most = p.fewFixes ? kLagShare * speed + kLagMarginKt : kDriftShare * speed;
        const double size = std::hypot(oe, on);
        if (size > most) {
            oe *= most / size;
            on *= most / size;
        }
    }
    const double ve = speed * std::sin(track) + oe;
    const double vn = speed * std::cos(track) + on;
    Place out;
    out.latitude = p.latitude0 + north / kNmPerDegLat;
    out.longitude = p.longitude0 + east / p.nmPerDegLon;
    if (out.longitude > 180.0) out.longitude -= 360.0;
    if (out.longitude < -180.0) out.longitude += 360.0;
    out.speedKt = std::hypot(ve, vn);
    out.speedChangeKt = speedChange;
    out.turnRad = turn;
    if (out.speedKt > 0.0) {
        out.trackRad = wrapHeading(std::atan2(ve, vn));
        out.trackEast = ve / out.speedKt;
        out.trackNorth = vn / out.speedKt;
    } else {
        out.trackRad = wrapHeading(track);
        out.trackEast = std::sin(out.trackRad);
        out.trackNorth = std::cos(out.trackRad);
    }
    return out;
}

double approach(const LiveAircraft& ac, const Place& place, int32_t ticks, double& latitude, double& longitude) {
    const double dt = std::max(ticks, 1);
    const double nmPerDegLon = kNmPerDegLat * std::max(std::cos(ac.position[kPosLat] * kDeg), 0.01);
    const double dE = normalizeAngle((place.longitude - ac.position[kPosLon]) * kDeg) * kRad2Deg * nmPerDegLon;
    const double dN = (place.latitude - ac.position[kPosLat]) * kNmPerDegLat;
    const double ue = std::sin(place.trackRad), un = std::cos(place.trackRad);
    const double pathKt = place.speedKt;
    const double ownKt = ac.airKt > 0.0 ? ac.airKt : pathKt;
    const double change = speedChangePerTick(ac) * dt;
    const double lowKt = std::max({ownKt - change, (1.0 - kAllowShare) * pathKt - kAllowMarginKt, 0.0});
    const double highKt = std::max(std::min(ownKt + change, (1.0 + kAllowShare) * pathKt + kAllowMarginKt), lowKt);
    const double nmPerKt = dt / kTicksPerHour;
    const double along = std::clamp(dE * ue + dN * un, lowKt * nmPerKt, highKt * nmPerKt);
    const double sideNm = kLagMarginKt * nmPerKt;
    const double across = std::clamp(dE * un - dN * ue, -sideNm, sideNm);
    // It moves the way its nose points (which turns towards the path's track no faster than it turns): an aircraft
    // created heading along the path of its first few reports, which the next one turns, flies no way sideways.
    const double ne = std::sin(ac.position[kPosHeading]), nn = std::cos(ac.position[kPosHeading]);
    latitude = ac.position[kPosLat] + (along * nn - across * ne) / kNmPerDegLat;
    longitude = ac.position[kPosLon] + (along * ne + across * nn) / nmPerDegLon;
    if (longitude > 180.0) longitude -= 360.0;
    if (longitude < -180.0) longitude += 360.0;
    return along / nmPerKt;
}

// After its take-off (not after its creation in the air).
static bool climbsOut(const LiveAircraft& ac) {
    return ac.phase == MovementPhase::TakeOff || ac.previousPhase == MovementPhase::TakeOff;
}

double speedChangePerTick(const LiveAircraft& ac) {
    double perSec = kCruiseKtPerSec;
    // Its last seconds before a touchdown: one its feed shows near ahead (a low approach has none).
    const bool touchdownNear =
        ac.stepTouchdownTick != 0 && tickDiff(ac.stepTouchdownTick, engineTick.load()) <= kFinalWithinTicks;
    if (ac.landing)
        perSec = ac.heightAglFt < kFinalBelowFt && touchdownNear ? kFinalKtPerSec : kApproachKtPerSec;
    else if (climbsOut(ac) && limits::justInTheAir(ac, engineTick.load()))
        perSec = kFinalKtPerSec;
    else if (ac.heightAglFt < limits::kApproachBelowFt - limits::kLooserRateLowerFt)
        perSec = kApproachKtPerSec;
    // A little under the rate: the speed over any few seconds then changes by less than it, in a turn too (the chord of
    // 3 s of a turn at 3 degrees a second is shorter than the way by about a thousandth, 0.5 kt at 500 kt).
    return kRateShare * perSec / 100.0;
}

double turnPerTick(const LiveAircraft& ac) {
    const size_t c = ac.category < kTurnDegPerSec.size() ? ac.category : 2;
    return kTurnDegPerSec[c] * kDeg / 100.0;
}

bool onItsWay(const StreamPoint& p) { return p.airborne && p.groundSpeedKt >= kRotorOnItsWayKt; }

bool onItsWay(const LiveAircraft& ac) {
    return isRotor(ac) && !ac.onGround && ac.stream.size() >= 2 && onItsWay(ac.stream[0]) && onItsWay(ac.stream[1]);
}

bool follows(const LiveAircraft& ac, double altitudeFt) {
    if (ac.landing) return false;
    if (isRotor(ac)) return onItsWay(ac) && ac.heightAglFt > kRotorFollowAboveFt;
    if (climbsOut(ac)) return !ac.onGround && ac.heightAglFt > kClimbOutFollowAboveFt;
    // Before the simulator tells its height, its feed's altitude above the park airport, or above the sea.
    auto above = [&](double ft) {
        return ac.heightAglFt > ft && altitudeFt - (airportSelected() ? currentAirport.altitude : 0.0) > ft;
    };
    if (above(kFollowAboveFt)) return true;
    if (!above(kLevelFollowAboveFt) || ac.airFixCount < kOffsetFixes) return false;
    return feedTrendAt(ac, engineTick.load()).stepFt * kTicksPerMinute > -kLevelSinkFpm;
}

bool takesOver(LiveAircraft& ac, bool touchdownAhead) {
    const bool can = ac.stream.size() >= 2 && !ac.onGround &&
                     (ac.phase == MovementPhase::Flying || ac.phase == MovementPhase::TakeOff) &&
                     ac.stream[0].airborne && ac.stream[1].airborne && !touchdownAhead &&
                     follows(ac, ac.position[kPosAlt]);
    if (!can || !fit(ac)) {
        ac.airFollowing = 0;
        ac.airDecisionTicks = 0;
        return false;
    }
    if (!ac.airFollowing) {
        // It goes on at the speed it has (its climb-out's); one in the air since its creation at the one it moved at
        // with its feed until its object was set up (the path's places, which the path's offsets from its reports
        // move a little faster or slower than the path's own speed), as far as that is a speed its path allows; one
        // that has not moved yet at its path's, which it was created heading along.
        const auto here = at(ac.airPath, engineTick.load());
        const bool sinceCreation = ac.previousPhase == MovementPhase::Birth;
        if (!here || (ac.groundKt > 0.0 && !sinceCreation))
            ac.airKt = ac.groundKt;
        else if (ac.groundKt > 0.0)
            ac.airKt = std::clamp(ac.groundKt, (1.0 - kAllowShare) * here->speedKt - kAllowMarginKt,
                                  (1.0 + kAllowShare) * here->speedKt + kAllowMarginKt);
        else
            ac.airKt = here->speedKt;
        ac.airFollowing = 1;
    }
    return true;
}

namespace {

// The follower looks at its path every this many ticks, and moves every tick by what it decided.
constexpr uint8_t kDecisionTicks = 10;

// The turn (rad, right positive) still to take for the sharpest corner ahead whose fly-by arc has begun at the
// aircraft's heading, or 0: a corner is the turn from one node's track to the next's, faster than the aircraft turns
// (`turnMost`, rad per tick), at the middle of the two; its arc has begun where it lies no further ahead than
// tan(half the turn from the heading) at the aircraft's rate. Half a turn counts at most kFlyByMostHalfRad.
double flyByTurn(const LiveAircraft& ac, double heading, double turnMost) {
    const AirPathFit& p = ac.airPath;
    if (p.firstSharp >= p.count || turnMost <= 0.0) return 0.0;
    const double now = tickDiff(engineTick.load(), p.tick0);
    double most = 0.0;
    for (size_t k = std::max<size_t>(p.firstSharp, 1); k < p.count; ++k) {
        const double middle = 0.5 * (p.t[k - 1] + p.t[k]);
        if (middle <= now) continue;
        const double ahead = middle - now;
        if (ahead > kFlyByAheadTicks) break;
        if (!sharperThanItTurns(p, k, turnMost)) continue;
        const double left = normalizeAngle(static_cast<double>(p.trackRad[k]) - heading);
        const double half = std::min(0.5 * std::fabs(left), kFlyByMostHalfRad);
        if (ahead <= std::tan(half) / turnMost && std::fabs(left) > std::fabs(most)) most = left;
    }
    return most;
}

// Looks at the path: the speed's change and the turn per tick up to the next look, and the bank for that turn.
bool decide(LiveAircraft& ac) {
    const auto place = at(ac.airPath, engineTick.load());
    if (!place) return false;
    const double lat = ac.position[kPosLat];
    const double lon = ac.position[kPosLon];
    const double heading = ac.position[kPosHeading];

    // How far ahead of the path's place and to its right the aircraft is, nm.
    const double nmPerDegLon = kNmPerDegLat * std::max(std::cos(lat * kDeg), 0.01);
    const double dE = normalizeAngle((lon - place->longitude) * kDeg) * kRad2Deg * nmPerDegLon;
    const double dN = (lat - place->latitude) * kNmPerDegLat;
    const double ue = place->trackEast, un = place->trackNorth;
    const double along = dE * ue + dN * un;
    const double right = dE * un - dN * ue;

    // Speed: the path's, less what takes back its lead (or plus its lag), gradually.
    const double pathKt = place->speedKt;
    // The path's own change of speed is met as it comes, not kSpeedSec late.
    const double ahead = pathKt + place->speedChangeKt * kSpeedSec * 100.0;
    // Its lag is taken back no faster than it can be ended by kLagBrakeShare of the rate the speed may change at: it
    // comes to its place on the path at the path's speed, not past it.
    const double most = speedChangePerTick(ac);
    const double brakeKt = std::sqrt(2.0 * kLagBrakeShare * most * 100.0 * 3600.0 * std::fabs(along));
    const double wanted =
        std::clamp(ahead + std::clamp(-along * 3600.0 / kLagSec, -brakeKt, brakeKt),
                   (1.0 - kLagShare) * pathKt - kLagMarginKt, (1.0 + kLagShare) * pathKt + kLagMarginKt);
    ac.airSpeedStep = std::clamp((wanted - ac.airKt) / (kSpeedSec * 100.0), -most, most);

    // Heading: the path's track, turned towards the path from the side.
    const double lookNm = std::max(pathKt * kLookSec / 3600.0, kLookLeastNm);
    const double intercept = std::clamp(-std::atan2(right, lookNm), -kInterceptRad, kInterceptRad);
    const double off = normalizeAngle(place->trackRad + intercept - heading);
    const double turnMost = turnPerTick(ac);
    // The path's own turn is met as it comes, not kHeadingSec late: in a steady turn the heading would lag behind the
    // path's track by that much, and the aircraft drift to the outside of the turn until its intercept made up for it.
    // A turn that closes the gap before the next look goes no farther than the gap.
    const double gapPerTick = std::fabs(off) / kDecisionTicks;
    const double turn = std::clamp(off / (kHeadingSec * 100.0) + place->turnRad, -turnMost, turnMost);
    ac.airTurnStep = std::fabs(place->turnRad) < 1e-9 ? std::clamp(turn, -gapPerTick, gapPerTick) : turn;
    // A corner ahead that the path turns faster than the aircraft can is flown by: its turn starts as far before the
    // corner as the arc of its tightest turn lies short of it, tan(half the turn) / rate, so that the arc ends along
    // the leg beyond. Met as it comes, the aircraft would swing wide of that leg and back across it.
    if (const double flyBy = flyByTurn(ac, heading, turnMost); flyBy != 0.0)
        ac.airTurnStep = flyBy > 0.0 ? turnMost : -turnMost;
    // (A turn of a tick is a thousandth of a radian or two: the series' next terms are below a double's precision.)
    const double x = ac.airTurnStep, x2 = x * x;
    ac.airTurnCos = 1.0 - x2 / 2.0 * (1.0 - x2 / 12.0);
    ac.airTurnSin = x * (1.0 - x2 / 6.0 * (1.0 - x2 / 20.0));
    ac.airNoseEast = std::sin(heading);
    ac.airNoseNorth = std::cos(heading);
    ac.airDegLonPerNm = 1.0 / ac.airPath.nmPerDegLon;

    // Bank for the turn rate at its speed (a right turn banks to the negative side).
    const CategoryValues& cv = categoryValues(ac.category);
    ac.airBankRad =
        std::clamp(-std::atan(ac.airTurnStep * 100.0 * ac.airKt * kMpsPerKt / kGravity), -cv.maxBank, cv.maxBank);
    ac.airBankStepMost = cv.maxBankStep;
    ac.airDecisionTicks = kDecisionTicks;
    return true;
}

}  // namespace

bool step(LiveAircraft& ac) {
    if (!ac.airFollowing) return false;
    if (ac.onGround || (ac.phase != MovementPhase::Flying && ac.phase != MovementPhase::TakeOff) ||
        ac.airPath.count == 0) {
        ac.airFollowing = 0;
        ac.airDecisionTicks = 0;
        return false;
    }
    double& lat = ac.position[kPosLat];
    double& lon = ac.position[kPosLon];
    double& heading = ac.position[kPosHeading];
    if (ac.airDecisionTicks == 0 && !decide(ac)) return false;
    --ac.airDecisionTicks;

    // The tick's share of what was decided: the speed's change, the turn, the move the way the nose points (its unit
    // vector turned by the turn's rotation, with no trigonometry of its own).
    ac.airKt = std::max(ac.airKt + ac.airSpeedStep, 0.0);
    heading = wrapHeading(heading + ac.airTurnStep);
    const double e = ac.airNoseEast, n = ac.airNoseNorth;
    ac.airNoseEast = e * ac.airTurnCos + n * ac.airTurnSin;
    ac.airNoseNorth = n * ac.airTurnCos - e * ac.airTurnSin;
    ac.headingStep = ac.airTurnStep;
    ac.bankStep = std::clamp(ac.airBankRad - ac.position[kPosBank], -ac.airBankStepMost, ac.airBankStepMost);
    const double nm = ac.airKt * (1.0 / kTicksPerHour);
    lat += nm * ac.airNoseNorth * (1.0 / kNmPerDegLat);
    lon += nm * ac.airNoseEast * ac.airDegLonPerNm;
    ac.groundKt = ac.airKt;
    ac.stepKt = ac.airKt;
    return true;
}

}  // namespace airpath
