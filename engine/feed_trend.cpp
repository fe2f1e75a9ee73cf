// The feed's altitude trend: a robust line through its reports in the air around a time, which neither a stray report
// nor the 25 ft steps of its altitudes move; the points passed in the air that it keeps for it; and the limits of a
// leg's vertical step that follow from it.
//
// Threads: run thread (the aircraft belong to the engine tick).
// Units: feet, feet per tick; ticks of 10 ms.
#include "engine/feed_trend.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "engine/air_path.h"
#include "foundation/engine_clock.h"

using namespace motion;

// A feed point passed in the air is kept for the feed's trend (feedTrendAt).
void rememberPassedAirPoint(LiveAircraft& ac, const StreamPoint& p) {
    airpath::remember(ac, p);
    // The points before a ground point belong to another flight (before a touch-and-go), or to none.
    if (!p.airborne) {
        ac.passedCount = 0;
        ac.passedNext = 0;
        ac.leftOutCount = 0;
        ac.leftOutNext = 0;
        return;
    }
    if (p.continuation) return;
    ac.passedInAir[ac.passedNext] =
        PassedAirPoint{p.tick, static_cast<float>(p.altitudeFt), static_cast<float>(p.verticalSpeed), p.placedBetween};
    ac.passedNext = static_cast<uint8_t>((ac.passedNext + 1) % kPassedAirPoints);
    if (ac.passedCount < kPassedAirPoints) ++ac.passedCount;
}

void gf_rememberLeftOutAirReport(LiveAircraft& ac, const TrafficRecord& rec) {
    if (!rec.airborne || (ac.leftOutCount > 0 && rec.timestamp == ac.leftOutTime)) return;
    // One that repeats the altitude of the report before it tells nothing new: in a climb or a descent it is a reading
    // the transponder held, and a row of those would draw the trend level where the aircraft went on.
    const PassedAirPoint* newest =
        ac.leftOutCount > 0 ? &ac.leftOutInAir[(ac.leftOutNext + kPassedAirPoints - 1) % kPassedAirPoints] : nullptr;
    const bool newestLast = newest && (ac.stream.empty() || tickDiff(newest->tick, ac.stream.back().tick) > 0);
    const double before = newestLast ? newest->altitudeFt : ac.stream.empty() ? NAN : ac.stream.back().altitudeFt;
    ac.leftOutTime = rec.timestamp;
    if (rec.altitudeFt == before) return;
    ac.leftOutInAir[ac.leftOutNext] =
        PassedAirPoint{rec.tick, static_cast<float>(rec.altitudeFt), static_cast<float>(rec.verticalSpeed)};
    ac.leftOutNext = static_cast<uint8_t>((ac.leftOutNext + 1) % kPassedAirPoints);
    if (ac.leftOutCount < kPassedAirPoints) ++ac.leftOutCount;
}

namespace {

// How much steeper than its feed's own descent an aircraft may sink, and than its feed's own climb it may climb, to
// get back onto its feed's altitude.
constexpr double kSinkFactor = 1.5;
constexpr double kClimbFactor = 1.5;
// The sink any aircraft may have whatever its feed does: an airliner that corrects its height sinks at 1000 to
// 1500 ft/min (on final 700 to 1000 ft/min); only where its feed itself descends steeper does it sink steeper. A leg
// that is short because the aircraft catches up with its feed, or whose point is due at once, or a stale altitude
// that jumps on, would otherwise drop it.
constexpr double kNormalSinkFpm = 1500.0;
// While its feed descends an aircraft below its feed climbs back at most this much a tick (50 ft in 10 s): a real
// aircraft on its way down does not climb, and the feed comes down to it.
constexpr double kClimbAgainstStep = 0.05;

// The feed's trend is a line through its points in the air around the time, the ones the aircraft has passed among
// them. Its strays are found among the points within 10 s, no farther after the time than before it where there are
// points before, at least five within 20 s and three within 30 s; the line is drawn through the three nearest of the
// others. Where the reports lie off the line through their neighbours by more than kNoisyFt (the lowest quarter of
// them within 20 s, of four at least), it is drawn through all of them within 20 s instead: more of them average the
// noise out. A kink of the feed (a level-off, a go-around) or a stray is no noise: only the points at it lie off their
// neighbours' line. At most sixteen points, the nearest.
constexpr int32_t kTrendHalfTicks = 1000;
constexpr int32_t kTrendNearTicks = 2000;
constexpr int32_t kTrendReachTicks = 3000;
constexpr size_t kTrendLeastPoints = 3;
constexpr size_t kTrendNearPoints = 5;
constexpr size_t kTrendFitPoints = 3;
constexpr size_t kTrendPoints = 16;
constexpr double kNoisyFt = 60.0;
constexpr double kQuietFt = 30.0;
constexpr size_t kNoiseLeastPoints = 4;
// Of more, a report off the least-squares line through the others by more than three times their usual distance from
// it, and by more than this, is a stray too: a single report a few hundred feet off in a steady climb is no noise.
constexpr double kStrayNoiseFactor = 3.0;
constexpr double kLeastStrayFt = 200.0;
constexpr double kEdgeStrayFt = 500.0;

double median(double* first, size_t n) {
    std::sort(first, first + n);
    return n % 2 != 0 ? first[n / 2] : (first[n / 2 - 1] + first[n / 2]) / 2.0;
}

// A least-squares line through the points that `keep` keeps: its value at t = 0 and its slope; false with fewer than
// two points or no spread in time.
template <typename Keep>
bool leastSquares(const double* t, const double* a, size_t n, Keep keep, double& level, double& slope) {
    double st = 0.0, sa = 0.0, stt = 0.0, sta = 0.0, k = 0.0;
    for (size_t i = 0; i < n; ++i) {
        if (!keep(i)) continue;
        st += t[i];
        sa += a[i];
        stt += t[i] * t[i];
        sta += t[i] * a[i];
        k += 1.0;
    }
    const double spread = k * stt - st * st;
    if (k < 2.0 || !(spread > 0.0)) return false;
    slope = (k * sta - st * sa) / spread;
    level = (sa - slope * st) / k;
    return true;
}

// A point of the feed near the time: ticks from it, altitude, reported vertical speed (ft per tick).
struct NearPoint {
    double t, a, vs;
    bool between = false;  // the head placed between two reports: their altitude interpolated
};

// How many of the points nearest the time (sorted by their distance in time) the trend takes, those within halfWidth
// ticks among them.
size_t trendPoints(const NearPoint* near, size_t reach, double halfWidth) {
    size_t n = 0;
    while (n < reach && n < kTrendPoints &&
           (n < kTrendLeastPoints || std::fabs(near[n].t) <= halfWidth ||
            (n < kTrendNearPoints && std::fabs(near[n].t) <= kTrendNearTicks)))
        ++n;
    return n;
}

// Whether those points lie on their least-squares line within kQuietFt: a steady flight, whose altitudes come in 25 ft
// steps, has neither a stray nor noise among them.
bool onALine(const NearPoint* near, size_t n) {
    // Only the first n are read: no need to clear the others.
    std::array<double, kTrendPoints> t;
    std::array<double, kTrendPoints> a;
    for (size_t i = 0; i < n; ++i) {
        t[i] = near[i].t;
        a[i] = near[i].a;
    }
    double level = 0.0, slope = 0.0;
    if (n < 3 || !leastSquares(
                     t.data(), a.data(), n, [](size_t) { return true; }, level, slope))
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::fabs(a[i] - level - slope * t[i]) > kQuietFt) return false;
    return true;
}

// The trend's line through the n points nearest the time (sorted by their distance in time) that trendPoints takes:
// its altitude and slope at the time. `narrow`: drawn through the three nearest that are no strays;
// `quiet`: they lie on a line (onALine), there is no stray to look for.
struct TrendLine {
    double altitudeFt, stepFt;
};
TrendLine trendLine(const NearPoint* near, size_t n, bool narrow, bool quiet) {
    // Only the first n are read (or swapped among themselves): no need to clear the others.
    std::array<double, kTrendPoints> t;
    std::array<double, kTrendPoints> a;
    for (size_t i = 0; i < n; ++i) {
        t[i] = near[i].t;
        a[i] = near[i].a;
    }
    if (n == 1) return {a[0], near[0].vs};
    std::array<bool, kTrendPoints> kept{};
    // Where the reports lie on a line but for their strays, the three nearest the time draw it: a wider line cuts the
    // corner of a level-off or a go-around.
    auto nearestLine = [&]() -> std::optional<TrendLine> {
        std::array<bool, kTrendPoints> nearest{};
        double nearFirst = 0.0, nearLast = 0.0, level = 0.0, slope = 0.0;
        for (size_t i = 0, taken = 0; i < n && taken < kTrendFitPoints; ++i) {
            if (!kept[i]) continue;
            nearest[i] = true;
            nearFirst = taken == 0 ? t[i] : std::min(nearFirst, t[i]);
            nearLast = taken == 0 ? t[i] : std::max(nearLast, t[i]);
            ++taken;
        }
        if (!leastSquares(
                t.data(), a.data(), n, [&](size_t i) { return nearest[i]; }, level, slope))
            return std::nullopt;
        return TrendLine{level + slope * std::clamp(0.0, nearFirst, nearLast), slope};
    };
    if (quiet && narrow) {
        kept.fill(true);
        if (const auto line = nearestLine()) return *line;
    }
    if (n == 3) {
        // A single stray among three reports: the line through the other two. Off that line each of them may be, the
        // two at the ends the more (the line through the others reaches them only beyond its points): the stray is
        // the one whose leaving out draws the line nearest the vertical speed the three report, or, where they report
        // none, the gentlest. (A descent first seen with a report 3300 ft high second of the three was placed at that
        // report and never came down to its feed's landing: the line through the other two climbed at 20,000 ft/min.)
        std::array<double, 3> vs{near[0].vs, near[1].vs, near[2].vs};
        const double reportedStep = median(vs.data(), 3);
        size_t stray = 3;
        double strayGap = 0.0;
        for (size_t i = 0; i < 3; ++i) {
            const size_t j = (i + 1) % 3, k = (i + 2) % 3;
            if (t[k] == t[j]) continue;
            const double slope = (a[k] - a[j]) / (t[k] - t[j]);
            const double line = a[j] + slope * (t[i] - t[j]);
            if (std::fabs(a[i] - line) <= kStrayFt) continue;
            const double gap = std::fabs(slope - reportedStep);
            if (stray == 3 || gap < strayGap) stray = i, strayGap = gap;
        }
        if (stray < 3) {
            std::swap(t[stray], t[2]);
            std::swap(a[stray], a[2]);
            n = 2;
        }
    }
    // The line is read within the points' times, never beyond them: past the last point it holds that point's value.
    const double first = *std::min_element(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(n));
    const double last = *std::max_element(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(n));
    const double at = std::clamp(0.0, first, last);
    if (n == 2) {
        const double slope = t[1] != t[0] ? (a[1] - a[0]) / (t[1] - t[0]) : 0.0;
        return {a[0] + slope * (at - t[0]), slope};
    }
    // The repeated median (each point's median slope to the others, the median of those, then the median of the
    // altitudes moved along it to the time) finds the points far astray, as long as they are fewer than half; a
    // least-squares line through the others then averages out the noise of the rest, and one through those of them
    // that lie no farther off it than the rest do leaves out a single report a few hundred feet off too.
    std::array<double, kTrendPoints> slopes{};
    std::array<double, kTrendPoints - 1> towards{};
    for (size_t i = 0; i < n; ++i) {
        size_t m = 0;
        for (size_t j = 0; j < n; ++j)
            if (t[j] != t[i]) towards[m++] = (a[j] - a[i]) / (t[j] - t[i]);
        slopes[i] = m > 0 ? median(towards.data(), m) : 0.0;
    }
    const double robustSlope = median(slopes.data(), n);
    std::array<double, kTrendPoints> moved{};
    for (size_t i = 0; i < n; ++i) moved[i] = a[i] - robustSlope * t[i];
    std::array<double, kTrendPoints> sorted = moved;
    const double robustLevel = median(sorted.data(), n);
    for (size_t i = 0; i < n; ++i) kept[i] = std::fabs(moved[i] - robustLevel) <= kStrayFt;
    double level = 0.0, slope = 0.0;
    if (!leastSquares(
            t.data(), a.data(), n, [&](size_t i) { return kept[i]; }, level, slope))
        return {robustLevel + robustSlope * at, robustSlope};
    // The report farthest off the robust line is held against the least-squares line through the others: off it by
    // more than three times as far as they lie from it (their median), and by more than kLeastStrayFt, it is a stray.
    // A quarter of them at most.
    for (size_t pass = 0; pass < n / 4; ++pass) {
        size_t worst = n;
        for (size_t i = 0; i < n; ++i)
            if (kept[i] && (worst == n || std::fabs(moved[i] - robustLevel) > std::fabs(moved[worst] - robustLevel)))
                worst = i;
        std::array<double, kTrendPoints> off{};
        double otherLevel = 0.0, otherSlope = 0.0;
        if (!leastSquares(
                t.data(), a.data(), n, [&](size_t i) { return kept[i] && i != worst; }, otherLevel, otherSlope))
            break;
        size_t others = 0;
        for (size_t i = 0; i < n; ++i)
            if (kept[i] && i != worst) off[others++] = std::fabs(a[i] - otherLevel - otherSlope * t[i]);
        if (others < 3) break;
        const double limit = std::max(kStrayNoiseFactor * median(off.data(), others), kLeastStrayFt);
        if (std::fabs(a[worst] - otherLevel - otherSlope * t[worst]) <= limit) break;
        // A point at a kink of the feed (a level-off, a go-around) lies on the line through the points before it or on
        // the one through those after it; a stray on neither.
        auto onSide = [&](bool before) {
            double sideLevel = 0.0, sideSlope = 0.0;
            const bool line = leastSquares(
                t.data(), a.data(), n,
                [&](size_t i) { return kept[i] && i != worst && (before ? t[i] < t[worst] : t[i] > t[worst]); },
                sideLevel, sideSlope);
            return line && std::fabs(a[worst] - sideLevel - sideSlope * t[worst]) <= limit;
        };
        // Nor is one that the report next to it in time bears out: a stray is a single report, a step of the feed's
        // altitudes (a held value that jumps on) goes on after it. The newest or the oldest of them may be the first of
        // a step: it is a stray only farther off than kEdgeStrayFt.
        const double worstOff = std::fabs(a[worst] - otherLevel - otherSlope * t[worst]);
        auto borneOut = [&](bool before) {
            size_t next = n;
            for (size_t i = 0; i < n; ++i)
                if (kept[i] && i != worst && (before ? t[i] < t[worst] : t[i] > t[worst]) &&
                    (next == n || std::fabs(t[i] - t[worst]) < std::fabs(t[next] - t[worst])))
                    next = i;
            if (next == n) return worstOff <= kEdgeStrayFt;
            return std::fabs(a[next] - a[worst] - robustSlope * (t[next] - t[worst])) <= limit;
        };
        if (onSide(true) || onSide(false) || borneOut(true) || borneOut(false)) break;
        kept[worst] = false;
        level = otherLevel;
        slope = otherSlope;
    }
    if (narrow)
        if (const auto line = nearestLine()) return *line;
    return {level + slope * at, slope};
}

// Two levels that the reports take in turn (a transponder and a second source whose altitudes differ by a few hundred
// feet, reported one after the other, singly or in runs): the reports jump up and down by about the same height, at
// least kLevelTurns times, and, each moved onto one level, they draw a path far smoother than as given (its vertical
// speed changes little from one report to the next). A climb, a level-off or a go-around shows no such jumps; a stale
// altitude that jumps on jumps once. A line through both levels is no altitude of the aircraft: it flies the level it
// flew before, the one nearest where it is, and the reports of the other are moved onto it (they still tell how it
// climbs or descends). Moves them in `near` (its first `reach`, sorted by their distance in time), leaves out a point
// placed between two reports (neither level), and gives the count left; `reach` where there are no two levels.
constexpr double kLevelsApartFt = 250.0;
constexpr size_t kLevelTurns = 2;
constexpr size_t kLevelTurnsAcross = 4;
constexpr size_t kLevelsLeastPoints = 6;
constexpr double kLevelBendShare = 0.3;
constexpr double kSmootherShare = 0.5;
constexpr int32_t kLevelsReachTicks = 2 * kTrendReachTicks;
constexpr size_t kLevelsPoints = 3 * kTrendPoints;
size_t keepOneOfTwoLevels(NearPoint* near, size_t reach, bool flown, double aircraftFt, double aircraftAtTicks) {
    // The reports in the order of time.
    std::array<size_t, kLevelsPoints> order;
    size_t n = 0;
    for (size_t i = 0; i < reach; ++i)
        if (!near[i].between) order[n++] = i;
    if (n < kLevelsLeastPoints) return reach;
    std::sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(n),
              [&](size_t x, size_t y) { return near[x].t < near[y].t; });
    auto t = [&](size_t k) { return near[order[k]].t; };
    auto a = [&](size_t k) { return near[order[k]].a; };
    for (size_t k = 0; k + 1 < n; ++k)
        if (!(t(k + 1) > t(k))) return reach;
    // The height between the levels: the jumps up add the path's climb to it, the jumps down take it off.
    std::array<double, kLevelsPoints> ups;
    std::array<double, kLevelsPoints> downs;
    size_t upCount = 0, downCount = 0;
    for (size_t k = 0; k + 1 < n; ++k) {
        const double jump = a(k + 1) - a(k);
        if (jump >= kLevelsApartFt) ups[upCount++] = jump;
        if (jump <= -kLevelsApartFt) downs[downCount++] = -jump;
    }
    if (upCount + downCount < kLevelTurns || upCount == 0 || downCount == 0) return reach;
    const double apart = 0.5 * (median(ups.data(), upCount) + median(downs.data(), downCount));
    // How far report k bends the path from the one before it to the one after it, the three moved onto the lower
    // level from theirs (x, y, z: 0 the lower, 1 the upper).
    auto bend = [&](size_t k, int x, int y, int z) {
        const double before = t(k) - t(k - 1), after = t(k + 1) - t(k);
        const double p = a(k - 1) - apart * x, q = a(k) - apart * y, r = a(k + 1) - apart * z;
        return std::fabs((r - q) / after - (q - p) / before) * 0.5 * (before + after);
    };
    // The levels that bend the path least, report by report: for the levels of a report and the one before it, the
    // least bend up to it and the level of the report before those two.
    std::array<std::array<double, 4>, kLevelsPoints> cost;
    std::array<std::array<uint8_t, 4>, kLevelsPoints> from;
    cost[1] = {0.0, 0.0, 0.0, 0.0};
    for (size_t k = 1; k + 1 < n; ++k)
        for (int y = 0; y < 2; ++y)
            for (int z = 0; z < 2; ++z) {
                double best = 0.0;
                int bestX = -1;
                for (int x = 0; x < 2; ++x) {
                    const double c = cost[k][static_cast<size_t>(2 * x + y)] + bend(k, x, y, z);
                    if (bestX < 0 || c < best) best = c, bestX = x;
                }
                cost[k + 1][static_cast<size_t>(2 * y + z)] = best;
                from[k + 1][static_cast<size_t>(2 * y + z)] = static_cast<uint8_t>(bestX);
            }
    const size_t last = n - 1;
    size_t state = 0;
    for (size_t s = 1; s < 4; ++s)
        if (cost[last][s] < cost[last][state]) state = s;
    std::array<uint8_t, kLevelsPoints> levels{};
    levels[last] = static_cast<uint8_t>(state % 2);
    levels[last - 1] = static_cast<uint8_t>(state / 2);
    for (size_t k = last; k >= 2; --k) levels[k - 2] = from[k][static_cast<size_t>(2 * levels[k - 1] + levels[k])];
    size_t turns = 0, uppers = 0;
    for (size_t k = 0; k < n; ++k) {
        uppers += levels[k];
        if (k > 0 && levels[k] != levels[k - 1]) ++turns;
    }
    double asGiven = 0.0;
    for (size_t k = 1; k + 1 < n; ++k) asGiven += bend(k, 0, 0, 0);
    // Fewer than kLevelTurnsAcross turns only where the reports go to the other level and back, or take both again
    // after their first turn, two reports each at least: a stale altitude that jumps on, back for a report, and on
    // again takes no level again.
    std::array<size_t, 2> sinceTurn{0, 0};
    bool turned = false;
    for (size_t k = 1; k < n; ++k) {
        turned = turned || levels[k] != levels[k - 1];
        if (turned) ++sinceTurn[levels[k]];
    }
    const bool backAgain = levels[0] == levels[last] || (sinceTurn[0] >= 2 && sinceTurn[1] >= 2);
    if (turns < (backAgain ? kLevelTurns : kLevelTurnsAcross) || uppers < 2 || n - uppers < 2 ||
        cost[last][state] > kLevelBendShare * asGiven)
        return reach;
    // The report nearest the time.
    size_t nearest = 0;
    for (size_t k = 1; k < n; ++k)
        if (std::fabs(t(k)) < std::fabs(t(nearest))) nearest = k;
    bool keepUpper = false;
    if (flown) {
        // The level nearest where the aircraft will be at that report's time, along the path's vertical speed there:
        // that of the two reports of one level next to each other nearest the time.
        double slope = 0.0, nearestPair = -1.0;
        std::array<size_t, 2> lastOf{n, n};
        for (size_t k = 0; k < n; ++k) {
            const size_t before = lastOf[levels[k]];
            lastOf[levels[k]] = k;
            if (before == n) continue;
            const double away = std::fabs(t(k)) + std::fabs(t(before));
            if (nearestPair < 0.0 || away < nearestPair) {
                nearestPair = away;
                slope = (a(k) - a(before)) / (t(k) - t(before));
            }
        }
        const double expected = aircraftFt + slope * (t(nearest) + aircraftAtTicks);
        const double lowerFt = a(nearest) - apart * levels[nearest];
        keepUpper = std::fabs(lowerFt + apart - expected) < std::fabs(lowerFt - expected);
    } else {
        // Placed for the first time, the aircraft has flown neither: it takes the level whose reports draw the
        // smoother path by far (a second source whose offset wanders), else the one most of them take, else that of
        // the report nearest the time.
        std::array<double, 2> rough{0.0, 0.0};
        std::array<size_t, 2> triples{0, 0};
        for (uint8_t level = 0; level < 2; ++level) {
            std::array<size_t, kLevelsPoints> own;
            size_t m = 0;
            for (size_t k = 0; k < n; ++k)
                if (levels[k] == level) own[m++] = k;
            for (size_t j = 1; j + 1 < m; ++j) {
                const size_t p = own[j - 1], q = own[j], r = own[j + 1];
                rough[level] +=
                    std::fabs((a(r) - a(q)) / (t(r) - t(q)) - (a(q) - a(p)) / (t(q) - t(p))) * 0.5 * (t(r) - t(p));
                ++triples[level];
            }
            if (triples[level] > 0) rough[level] /= static_cast<double>(triples[level]);
        }
        const bool both = triples[0] > 0 && triples[1] > 0;
        if (both && rough[1] < kSmootherShare * rough[0])
            keepUpper = true;
        else if (both && rough[0] < kSmootherShare * rough[1])
            keepUpper = false;
        else if (2 * uppers != n)
            keepUpper = 2 * uppers > n;
        else
            keepUpper = levels[nearest] == 1;
    }
    for (size_t k = 0; k < n; ++k)
        if ((levels[k] == 1) != keepUpper) near[order[k]].a += keepUpper ? apart : -apart;
    size_t kept = 0;
    for (size_t i = 0; i < reach; ++i)
        if (!near[i].between) near[kept++] = near[i];
    return kept;
}

// Reports that each give a vertical speed tell how far apart in height they should lie: what their speeds add up to
// from one to the next. Two levels that they take in turn, or a stray, lie off that by a few hundred feet, however
// few of them there are (the feed's altitudes alone tell two levels only over six reports and more; reports of which
// none gives a speed are taken for level). Of at least kRateLevelLeastPoints, the ones off the level that two thirds
// of them agree with (within kRateAgreeFt and kRateDriftShare of the height their speeds add up to between them) are
// moved onto it, where their speeds put them; an aircraft that flies one of the levels (within kRateOnLevelFt) keeps
// to that one, however many take the other: the reports of two levels come in runs, and the level a run makes the
// larger for a while is no new altitude. Only where the speeds show a steady climb or descent (or none), and where
// the reports off the level lie on one other level (or are a single stray): speeds that their altitudes do not bear
// out draw a drift, not two levels, and tell nothing. Where no level is told, `near` (its first `reach`) is left as it
// is.
constexpr size_t kRateLevelLeastPoints = 3;
constexpr double kRateAgreeFt = 200.0;
constexpr double kRateDriftShare = 0.1;
// An aircraft this near a level flies it.
constexpr double kRateOnLevelFt = 100.0;
// Only where they climb or descend steadily: their speeds all one way, within this of each other (ft per tick:
// 800 ft/min). A speed reported is a moment's, and lags: about a level-off, a low pass or a go-around, the height
// they add up to between two reports is none the aircraft flew.
constexpr double kRateSteadySpanStep = 800.0 / 6000.0;
void keepTheReportedRatesLevel(NearPoint* near, size_t reach, bool flown, double aircraftFt, double aircraftAtTicks) {
    if (reach < kRateLevelLeastPoints) return;
    std::array<size_t, kLevelsPoints> order;
    double slowest = near[0].vs, fastest = near[0].vs;
    size_t withoutSpeed = 0;
    for (size_t i = 0; i < reach; ++i) {
        withoutSpeed += near[i].vs == 0.0 ? 1 : 0;
        slowest = std::min(slowest, near[i].vs);
        fastest = std::max(fastest, near[i].vs);
        order[i] = i;
    }
    // A report without a speed among others with one tells nothing of them; all without one are level, as far as they
    // tell (a climb that gives none draws a drift, and no two levels).
    if ((withoutSpeed > 0 && withoutSpeed < reach) || (slowest < 0.0) != (fastest < 0.0) ||
        fastest - slowest > kRateSteadySpanStep)
        return;
    const size_t n = reach;
    std::sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(n),
              [&](size_t x, size_t y) { return near[x].t < near[y].t; });
    // Each report's height on the way the speeds draw, from the first: `rise`; its altitude less that: `moved`.
    std::array<double, kLevelsPoints> rise{}, moved{};
    for (size_t k = 0; k < n; ++k) {
        const NearPoint& p = near[order[k]];
        if (k > 0) {
            const NearPoint& q = near[order[k - 1]];
            rise[k] = rise[k - 1] + 0.5 * (p.vs + q.vs) * (p.t - q.t);
        }
        moved[k] = p.a - rise[k];
    }
    auto agreeAt = [&](size_t j, double otherMoved, double otherRise) {
        return std::fabs(moved[j] - otherMoved) <= kRateAgreeFt + kRateDriftShare * std::fabs(rise[j] - otherRise);
    };
    auto agree = [&](size_t j, size_t c) { return agreeAt(j, moved[c], rise[c]); };
    // The report nearest the time, and the aircraft's own place among them (its time lies aircraftAtTicks before the
    // time).
    size_t nearest = 0;
    for (size_t k = 1; k < n; ++k)
        if (std::fabs(near[order[k]].t) < std::fabs(near[order[nearest]].t)) nearest = k;
    // As a rule they all agree (no second level, no stray): nothing to tell, looked at once for each.
    bool allAgree = true;
    for (size_t k = 0; k < n && allAgree; ++k) allAgree = agree(k, nearest);
    if (allAgree) return;
    const NearPoint& atTime = near[order[nearest]];
    const double aircraftRise = rise[nearest] + atTime.vs * (-aircraftAtTicks - atTime.t);
    const double aircraftMoved = aircraftFt - aircraftRise;
    std::array<size_t, kLevelsPoints> support{};
    size_t best = n, own = n;
    for (size_t c = 0; c < n; ++c) {
        for (size_t j = 0; j < n; ++j) support[c] += agree(j, c) ? 1 : 0;
        if (best == n || support[c] > support[best]) best = c;
        if (flown && (own == n || std::fabs(moved[c] - aircraftMoved) < std::fabs(moved[own] - aircraftMoved))) own = c;
    }
    if (own < n && std::fabs(moved[own] - aircraftMoved) > kRateOnLevelFt) own = n;
    // The reports off a level all lie on one other level (or are one stray), where the speeds are borne out: speeds
    // that the altitudes do not bear out (a stale or a smoothed vertical speed) draw no two levels but a drift.
    auto othersOnOneLevel = [&](size_t level) {
        size_t other = n;
        for (size_t k = 0; k < n; ++k) {
            if (agree(k, level)) continue;
            if (other == n)
                other = k;
            else if (!agree(k, other))
                return false;
        }
        return true;
    };
    const bool onOwn = own < n && support[own] >= 2 && othersOnOneLevel(own);
    const size_t level = onOwn ? own : best;
    if ((!onOwn && (3 * support[best] < 2 * n || !othersOnOneLevel(best))) || support[level] == n) return;
    // The others are moved onto it where their speeds put them: the time they give the line is kept (a line through
    // the level's reports alone would hold the altitude of the last of them until the next).
    std::array<bool, kLevelsPoints> on{};
    std::array<double, kLevelsPoints> onLevel;
    size_t m = 0;
    for (size_t k = 0; k < n; ++k)
        if ((on[k] = agree(k, level))) onLevel[m++] = moved[k];
    const double levelMoved = median(onLevel.data(), m);
    for (size_t k = 0; k < n; ++k)
        if (!on[k]) near[order[k]].a = levelMoved + rise[k];
}

// How far the reports within halfWidth ticks of the time (near, sorted by their distance in time) lie off the line
// through their neighbours: the lowest quarter.
double reportNoiseFt(const NearPoint* near, size_t reach, double halfWidth) {
    std::array<NearPoint, kTrendPoints> inTime{};
    size_t n = 0;
    for (size_t i = 0; i < reach && n < inTime.size() && std::fabs(near[i].t) <= halfWidth; ++i) inTime[n++] = near[i];
    if (n < 3) return 0.0;
    std::sort(inTime.begin(), inTime.begin() + static_cast<std::ptrdiff_t>(n),
              [](const NearPoint& x, const NearPoint& y) { return x.t < y.t; });
    std::array<double, kTrendPoints> off{};
    size_t m = 0;
    for (size_t i = 1; i + 1 < n; ++i) {
        const NearPoint& p = inTime[i - 1];
        const NearPoint& q = inTime[i + 1];
        if (q.t <= p.t) continue;
        off[m++] = std::fabs(inTime[i].a - p.a - (q.a - p.a) * (inTime[i].t - p.t) / (q.t - p.t));
    }
    // Too few to tell noise from a kink (which puts one or two of them off their neighbours' line): no noise. A stray
    // puts three of them off (itself and its two neighbours): the lowest quarter of them tells the noise.
    if (m < kNoiseLeastPoints) return 0.0;
    std::sort(off.begin(), off.begin() + static_cast<std::ptrdiff_t>(m));
    return off[m / 4];
}

}  // namespace

FeedTrend feedTrendAt(const LiveAircraft& ac, uint32_t tick) {
    // Gives `take` the feed's points in the air: the points passed, up to the stream's head, which is one of them
    // during an advance; the stream's; and, among enough points of its own within reach to tell a stray among them (a
    // stray the stream left out would else draw the line alone), the reports the stream left out, passed or ahead.
    // `take` says whether the point lies within reach. The engine's own continuation of a feed that ended counts only
    // while it lasts: once the feed is back its points lie where the aircraft went meanwhile, not where the feed had it.
    auto forEachPoint = [&](auto&& take) {
        const bool noHead = ac.stream.empty();
        const uint32_t headTick = noHead ? 0 : ac.stream.front().tick;
        size_t own = 0;
        for (size_t k = 0; k < ac.passedCount; ++k) {
            const PassedAirPoint& p = ac.passedInAir[k];
            if (noHead || tickDiff(p.tick, headTick) < 0)
                own += take(p.tick, p.altitudeFt, p.verticalSpeed, p.placedBetween != 0);
        }
        for (const StreamPoint& p : ac.stream) {
            if (tickDiff(p.tick, tick) > kTrendReachTicks) break;
            if (p.airborne && (!p.continuation || ac.extendCount > 0))
                own += take(p.tick, p.altitudeFt, p.verticalSpeed, p.placedBetween != 0);
        }
        if (own >= kTrendLeastPoints)
            for (size_t k = 0; k < ac.leftOutCount; ++k) {
                const PassedAirPoint& p = ac.leftOutInAir[k];
                take(p.tick, p.altitudeFt, p.verticalSpeed, false);
            }
    };
    auto within = [tick](uint32_t at, int32_t& dt) {
        dt = tickDiff(at, tick);
        return dt >= -kTrendReachTicks && dt <= kTrendReachTicks;
    };
    // A feed that holds its level (a cruise: its points within reach all at one altitude) is its own trend: there is
    // no line to draw and no stray to find, only the vertical speed of its report nearest the time to read.
    {
        size_t count = 0;
        bool level = true;
        double levelFt = 0.0, nearestVs = 0.0;
        int32_t nearestDt = 0;
        forEachPoint([&](uint32_t at, double altitudeFt, double verticalSpeed, bool between) -> size_t {
            int32_t dt = 0;
            if (!within(at, dt)) return 0;
            if (count == 0 || std::abs(dt) < nearestDt) {
                nearestDt = std::abs(dt);
                nearestVs = verticalSpeed;
            }
            if (count++ == 0) levelFt = altitudeFt;
            level = level && altitudeFt == levelFt;
            return 1;
        });
        if (count == 0) return {ac.position[kPosAlt], 0.0, 0.0};
        if (level && count >= 2) return {levelFt, 0.0, nearestVs / 6000.0};
    }
    // Ticks relative to the time, and altitudes, of the feed's points in the air within reach, nearest first. Only the
    // first `reach` are read, and all of them once it is full: no need to clear them.
    // Those within twice the reach, nearest first, tell two levels that the reports take in turn from a climb; of
    // those within reach, the points of the level the aircraft flies draw the trend.
    std::array<NearPoint, kLevelsPoints> wide;
    size_t wideReach = 0;
    forEachPoint([&](uint32_t at, double altitudeFt, double verticalSpeed, bool between) -> size_t {
        const int32_t dt = tickDiff(at, tick);
        if (dt < -kLevelsReachTicks || dt > kLevelsReachTicks) return 0;
        const NearPoint here{static_cast<double>(dt), altitudeFt, verticalSpeed / 6000.0, between};
        if (wideReach < wide.size()) {
            wide[wideReach++] = here;
        } else {
            // The farthest one gives way.
            auto farthest = std::max_element(wide.begin(), wide.end(), [](const NearPoint& x, const NearPoint& y) {
                return std::fabs(x.t) < std::fabs(y.t);
            });
            if (std::fabs(here.t) < std::fabs(farthest->t)) *farthest = here;
        }
        return std::abs(dt) <= kTrendReachTicks ? 1 : 0;
    });
    std::sort(wide.begin(), wide.begin() + static_cast<std::ptrdiff_t>(wideReach),
              [](const NearPoint& x, const NearPoint& y) { return std::fabs(x.t) < std::fabs(y.t); });
    // An aircraft not placed yet has flown neither level.
    const bool flown = ac.simState != SimState::Buffer;
    const double aircraftAtTicks = static_cast<double>(tickDiff(tick, engineTick.load()));
    keepTheReportedRatesLevel(wide.data(), wideReach, flown, ac.position[kPosAlt], aircraftAtTicks);
    wideReach = keepOneOfTwoLevels(wide.data(), wideReach, flown, ac.position[kPosAlt], aircraftAtTicks);
    std::array<NearPoint, 2 * kTrendPoints> near;
    size_t reach = 0;
    while (reach < wideReach && reach < near.size() && std::fabs(wide[reach].t) <= kTrendReachTicks) {
        near[reach] = wide[reach];
        ++reach;
    }
    if (reach == 0) return {ac.position[kPosAlt], 0.0, 0.0};
    const double vs = near[0].vs;  // reported by the point nearest the time
    // As far after the time as the points before it reach, so that the line is not drawn by what comes later alone:
    // it would take the aircraft there before its feed.
    auto halfWidthWithin = [&](double most) {
        double halfWidth = 0.0;
        // Sorted by their distance in time: none after the first farther than `most` is within it.
        for (size_t i = 0; i < reach && std::fabs(near[i].t) <= most; ++i)
            if (near[i].t < 0.0) halfWidth = std::max(halfWidth, -near[i].t);
        return halfWidth > 0.0 ? halfWidth : most;
    };
    const double halfWidth = halfWidthWithin(kTrendHalfTicks);
    if (const size_t n = trendPoints(near.data(), reach, halfWidth); onALine(near.data(), n)) {
        const TrendLine line = trendLine(near.data(), n, true, true);
        return {line.altitudeFt, line.stepFt, vs};
    }
    const bool noisy = reportNoiseFt(near.data(), reach, halfWidthWithin(kTrendNearTicks)) > kNoisyFt;
    const TrendLine line =
        trendLine(near.data(), trendPoints(near.data(), reach, noisy ? halfWidthWithin(kTrendNearTicks) : halfWidth),
                  !noisy, false);
    return {line.altitudeFt, line.stepFt, vs};
}

namespace {

// The feed's own vertical speed, ft per tick: the gentler of what its altitudes show and what it reports, where it
// reports one. A stale altitude that jumps on shows a dive or a zoom the aircraft never flew; a vertical speed the
// feed leaves out shows nothing.
double feedStep(const FeedTrend& trend) {
    if (trend.reportedStepFt == 0.0) return trend.stepFt;
    if ((trend.stepFt < 0.0) != (trend.reportedStepFt < 0.0)) return 0.0;
    return std::fabs(trend.stepFt) < std::fabs(trend.reportedStepFt) ? trend.stepFt : trend.reportedStepFt;
}

// A vertical speed its report gives beyond this (ft per tick: 500 ft/min) says the feed climbs or descends, whatever
// its altitudes show: altitudes that jump to a second level and stay there a while draw a climb out of a descent.
constexpr double kReportedTrendStep = 500.0 / 6000.0;

// The steepest sink of a leg (ft per tick, negative): kNormalSinkFpm, or kSinkFactor times the feed's own descent
// where that is steeper; while its report says it climbs, none.
double sinkLimit(const FeedTrend& trend) {
    if (trend.reportedStepFt > kReportedTrendStep) return 0.0;
    return std::min(-kNormalSinkFpm / 6000.0, kSinkFactor * std::min(feedStep(trend), 0.0));
}

}  // namespace

// The steepest climb of a leg: the category's largest climb step, or kClimbFactor times the feed's own climb where
// that is steeper (a departure climbs at 3500 to 4000 ft/min); while the feed's altitudes descend, kClimbAgainstStep,
// and none while its report says it descends.
double climbLimit(const LiveAircraft& ac, const FeedTrend& trend) {
    if (trend.reportedStepFt < -kReportedTrendStep) return 0.0;
    if (trend.stepFt < 0.0) return std::min(kClimbAgainstStep, ac.maxClimbStep);
    return std::max(ac.maxClimbStep, kClimbFactor * feedStep(trend));
}

// The share of the climb step that the climb-out adds at countdown c (after the tick's decrement): none while the
// nose comes up, then a tenth, a fifth and a half for 100 ticks each, then all of it.
double climbOutShare(int32_t c) {
    if (c >= 0) return 0.0;
    if (c >= -99) return 0.1;
    if (c >= -199) return 0.2;
    if (c >= -299) return 0.5;
    return 1.0;
}

// The ticks of full climb in the next dt ticks: fewer than dt while the climb-out still rotates or ramps up, so
// that the step that reaches the aim point in time is larger.
double climbTicks(const LiveAircraft& ac, int32_t dt) {
    if (ac.phase != MovementPhase::TakeOff) return dt;
    double ticks = 0.0;
    for (int32_t k = 1; k <= dt; ++k) {
        const int32_t c = ac.rotationCountdown - k;
        if (c <= -300) return ticks + (dt - k + 1);
        ticks += climbOutShare(c);
    }
    return ticks;
}

// The step that brings the aircraft to an altitude at the aim point's tick.
double stepTo(const LiveAircraft& ac, double altitudeFt) {
    return (altitudeFt - ac.position[kPosAlt]) / std::max(climbTicks(ac, ticksToAim(ac)), 1.0);
}

// Applied once, after every vertical step of the aim step.
void limitVerticalStep(LiveAircraft& ac, const FeedTrend& trend) {
    ac.altStep = std::clamp(ac.altStep, sinkLimit(trend), climbLimit(ac, trend));
}
