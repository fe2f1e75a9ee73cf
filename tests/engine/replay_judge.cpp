#include "tests/engine/replay_judge.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include <fmt/format.h>

#include "engine/phase.h"
#include "foundation/engine_clock.h"
#include "tests/engine/feed_flight.h"

namespace replayjudge {

namespace {

using namespace limits;
using realreplay::Played;
using realreplay::Replay;
using realreplay::Sample;

constexpr double kDeg = 0.017453292519943295;
constexpr double kKtPerMetrePerSec = 1.9438444924406046;
constexpr double kMetresPerDegLat = 111195.0;
constexpr int32_t kSecond = 100;  // ticks

int32_t ticks(double seconds) { return static_cast<int32_t>(std::lround(seconds * kSecond)); }

// A leg whose positions go this fast against the speed reported there is a jump no aircraft makes.
bool jumpsAt(double legKt, double reportedKt) { return legKt > kJumpFactor * reportedKt + kJumpMarginKt; }

}  // namespace

// The line through a feed's reports in the air around the tick, and their scatter about it (see replay_judge.h).
std::optional<std::pair<double, double>> altitudeLine(const std::vector<realreplay::Played>& reports, uint32_t tick) {
    std::vector<std::pair<double, double>> near;  // seconds from the tick, altitude
    auto it = std::lower_bound(reports.begin(), reports.end(), tick - static_cast<uint32_t>(ticks(limits::kTrendSec)),
                               [](const realreplay::Played& p, uint32_t t) { return tickDiff(p.tick, t) < 0; });
    for (; it != reports.end() && tickDiff(it->tick, tick) <= ticks(limits::kTrendSec); ++it) {
        if (!it->airborne) return std::nullopt;
        near.emplace_back(tickDiff(it->tick, tick) / 100.0, it->altitudeFt);
    }
    if (near.size() < 2) return std::nullopt;
    auto median = [](std::vector<double>& v) {
        std::sort(v.begin(), v.end());
        const size_t mid = v.size() / 2;
        return v.size() % 2 != 0 ? v[mid] : (v[mid - 1] + v[mid]) / 2.0;
    };
    std::vector<double> slopes;
    for (size_t i = 0; i < near.size(); ++i)
        for (size_t j = i + 1; j < near.size(); ++j)
            if (near[j].first > near[i].first)
                slopes.push_back((near[j].second - near[i].second) / (near[j].first - near[i].first));
    const double slope = slopes.empty() ? 0.0 : median(slopes);
    std::vector<double> levels;
    for (const auto& [sec, ft] : near) levels.push_back(ft - slope * sec);
    const double level = median(levels);
    double n = 0.0, st = 0.0, sa = 0.0, stt = 0.0, sta = 0.0;
    for (const auto& [sec, ft] : near) {
        if (std::fabs(ft - slope * sec - level) > limits::kTrendStrayFt) continue;
        n += 1.0;
        st += sec;
        sa += ft;
        stt += sec * sec;
        sta += sec * ft;
    }
    const double spread = n * stt - st * st;
    const double slopeLs = n >= 2.0 && spread > 1e-9 ? (n * sta - st * sa) / spread : slope;
    const double at0 = n >= 2.0 && spread > 1e-9 ? (sa - slopeLs * st) / n : level;
    // At a tick in a gap, with its reports on one side only, the line is not drawn on beyond them where a report lies
    // on the other side of the gap (two reports of a dive after it say nothing of the altitude before it): from the
    // line's value at the nearest to that report, in a straight line.
    double at = at0;
    const auto first = it - static_cast<std::ptrdiff_t>(near.size());
    auto across = [&](const realreplay::Played& other, double nearSec) {
        const double otherSec = tickDiff(other.tick, tick) / 100.0;
        if (!other.airborne || std::fabs(nearSec - otherSec) > kFeedGapSec) return;
        const double nearFt = at0 + slopeLs * nearSec;
        at = other.altitudeFt + (nearFt - other.altitudeFt) * (0.0 - otherSec) / (nearSec - otherSec);
    };
    if (near.front().first > 0.0 && first != reports.begin())
        across(*std::prev(first), near.front().first);
    else if (near.back().first < 0.0 && it != reports.end())
        across(*it, near.back().first);
    double off = 0.0;
    for (const auto& [sec, ft] : near)
        if (std::fabs(ft - slope * sec - level) <= limits::kTrendStrayFt) off += std::fabs(ft - (at0 + slopeLs * sec));
    return std::make_pair(at, n > 0.0 ? off / n : 0.0);
}

namespace {
double metres(const LatLon& a, const LatLon& b) { return gf_distanceNm(a, b) * 1852.0; }
double bearingDeg(const LatLon& from, const LatLon& to) { return gf_initialBearing(from, to) / kDeg; }
double angleOffDeg(double a, double b) {
    const double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180.0 ? 360.0 - d : d;
}
bool pushingBack(const Sample& s) {
    return s.phase == MovementPhase::PushingBack || s.phase == MovementPhase::PushedBack || s.towed;
}

// The breaches found, the first of each invariant kept with a count.
class Findings {
public:
    explicit Findings(const Replay& run) : run_(run) {}
    void add(const std::string& invariant, uint32_t tick, const std::string& text) {
        // To look at a finding: VEXA_REPLAY_EACH prints every sample that breaks an invariant, not only the first.
        static const bool each = std::getenv("VEXA_REPLAY_EACH") != nullptr;
        if (each) fmt::print(stderr, "  {} at {:.1f} s: {}\n", invariant, run_.recordedSecAt(tick), text);
        for (Breach& b : found_)
            if (b.invariant == invariant) {
                ++b.count;
                return;
            }
        found_.push_back({invariant, run_.recordedSecAt(tick), text, 1});
    }
    std::vector<Breach> take() { return std::move(found_); }

private:
    const Replay& run_;
    std::vector<Breach> found_;
};

// The true track: its positions each the median of it and its two neighbours, between reports at most a gap apart
// and no jump apart. In the air, reports that hold a latitude or longitude the aircraft moves along (a receiver's
// position that leaps ahead and waits there, or stands and catches up) are no places: the track goes straight through
// them from the report before them to the one after.
class Truth {
    static constexpr double kSpeedStepSec = 5.0;
    static constexpr size_t kBackLookReports = 4;

public:
    explicit Truth(const std::vector<Played>& reports) : reports_(reports) {
        const size_t n = reports.size();
        std::vector<LatLon> at(n);
        for (size_t i = 0; i < n; ++i) at[i] = reports[i].position;
        for (size_t i = 1; i + 1 < n; ++i) {
            for (const bool lat : {true, false}) {
                auto coord = [&](size_t k) {
                    return lat ? reports[k].position.latitude : reports[k].position.longitude;
                };
                size_t j = i;
                while (j + 1 < n && reports[j + 1].airborne && coord(j + 1) == coord(i)) ++j;
                if (j == i || !reports[i].airborne || !reports[i - 1].airborne || j + 1 >= n ||
                    !reports[j + 1].airborne)
                    continue;
                // The way along that coordinate from the report before the run to the one after it, a second.
                const double sec = tickDiff(reports[j + 1].tick, reports[i - 1].tick) / 100.0;
                const double perDeg =
                    lat ? kMetresPerDegLat : kMetresPerDegLat * std::cos(reports[i].position.latitude * kDeg);
                const double mps = std::fabs(coord(j + 1) - coord(i - 1)) * perDeg / std::max(sec, 1.0);
                if (mps * tickDiff(reports[i + 1].tick, reports[i].tick) / 100.0 < kHeldAxisM) continue;
                for (size_t k = i; k <= j; ++k) {
                    const double f = tickDiff(reports[k].tick, reports[i - 1].tick) / 100.0 / std::max(sec, 1.0);
                    at[k] = LatLon{reports[i - 1].position.latitude +
                                       f * (reports[j + 1].position.latitude - reports[i - 1].position.latitude),
                                   reports[i - 1].position.longitude +
                                       f * (reports[j + 1].position.longitude - reports[i - 1].position.longitude)};
                }
                i = j;
                break;
            }
        }
        for (size_t i = 0; i < n; ++i) {
            const size_t lo = i > 0 ? i - 1 : i, hi = std::min(i + 1, n - 1);
            double lats[3] = {at[lo].latitude, at[i].latitude, at[hi].latitude};
            double lons[3] = {at[lo].longitude, at[i].longitude, at[hi].longitude};
            std::sort(lats, lats + 3);
            std::sort(lons, lons + 3);
            filtered_.push_back(LatLon{lats[1], lons[1]});
        }
        // A leg in the air faster than a jump from its reported speed, and kTrueJumpM or more beyond the way that
        // speed goes (a receiver's position kilometres off, held for a report or two), or back the way it came (a
        // recording whose positions fall back hundreds of metres and run on from there), is no way the aircraft went:
        // the track has no place, and no speed, across it, nor until kRejoinSec after it. So is such a leg kTrueJumpM
        // beyond from the ground into the air, or back, and it is no lift-off or touchdown (a recording that joins two
        // tracks of one landing).
        for (size_t i = 1; i < n; ++i) {
            const Played& a = reports[i - 1];
            const Played& b = reports[i];
            const int32_t step = tickDiff(b.tick, a.tick);
            if ((!a.airborne && !b.airborne) || step <= 0) continue;
            const double kt = metres(filtered_[i - 1], filtered_[i]) / (step / 100.0) * kKtPerMetrePerSec;
            const double reportedKt = std::max(a.groundSpeedKt, b.groundSpeedKt);
            if (!(reportedKt > 0.0) || !jumpsAt(kt, reportedKt)) continue;
            const double beyondM = (kt - reportedKt) / kKtPerMetrePerSec * (step / 100.0);
            const bool inAir = a.airborne && b.airborne;
            // Back: against the way of the reports before it (the last of them at least kWayLegM off, a few back at
            // most: the median of three repeats a place about a step).
            bool back = false;
            for (size_t k = i - 1; inAir && k-- > 0 && k + kBackLookReports >= i;) {
                if (!reports[k].airborne) break;
                if (metres(filtered_[k], filtered_[i - 1]) < kWayLegM) continue;
                back = angleOffDeg(bearingDeg(filtered_[k], filtered_[i - 1]),
                                   bearingDeg(filtered_[i - 1], filtered_[i])) > kReversalDeg;
                break;
            }
            if ((inAir && back) || beyondM >= kTrueJumpM)
                jumps_.push_back({a.tick, b.tick + static_cast<uint32_t>(ticks(kRejoinSec))});
            if (!inAir && beyondM >= kTrueJumpM) noChange_.push_back(i);
        }
    }
    bool empty() const { return reports_.empty(); }
    const std::vector<Played>& reports() const { return reports_; }
    const LatLon& filtered(size_t i) const { return filtered_[i]; }
    // The last report at or before the tick (none before the first).
    std::optional<size_t> before(uint32_t tick) const {
        auto it = std::upper_bound(reports_.begin(), reports_.end(), tick,
                                   [](uint32_t t, const Played& p) { return tickDiff(t, p.tick) < 0; });
        if (it == reports_.begin()) return std::nullopt;
        return static_cast<size_t>(std::prev(it) - reports_.begin());
    }
    // The two reports around the tick, at most a gap apart.
    std::optional<std::pair<size_t, size_t>> around(uint32_t tick) const {
        const auto a = before(tick);
        if (!a) return std::nullopt;
        for (const auto& [from, until] : jumps_)
            if (tickDiff(tick, from) > 0 && tickDiff(tick, until) <= 0) return std::nullopt;
        if (reports_[*a].tick == tick) return std::make_pair(*a, *a);
        if (*a + 1 >= reports_.size()) return std::nullopt;
        if (tickDiff(reports_[*a + 1].tick, reports_[*a].tick) > ticks(kFeedGapSec)) return std::nullopt;
        return std::make_pair(*a, *a + 1);
    }
    std::optional<LatLon> at(uint32_t tick) const {
        const auto ab = around(tick);
        if (!ab) return std::nullopt;
        const auto [a, b] = *ab;
        if (a == b) return filtered_[a];
        const double f =
            static_cast<double>(tickDiff(tick, reports_[a].tick)) / tickDiff(reports_[b].tick, reports_[a].tick);
        return LatLon{filtered_[a].latitude + f * (filtered_[b].latitude - filtered_[a].latitude),
                      filtered_[a].longitude + f * (filtered_[b].longitude - filtered_[a].longitude)};
    }
    // On the ground at the tick: both reports around it.
    bool onGround(uint32_t tick) const {
        const auto ab = around(tick);
        return ab && !reports_[ab->first].airborne && !reports_[ab->second].airborne;
    }
    // How fast its track goes over `half` seconds either side (what of it there is): along the track in steps of
    // at most 5 s, not the chord over the whole span, which cuts the corner of a turn (a 75-degree turn between
    // reports 10 s apart shortens a chord over 30 s by a sixth). Steps much shorter would add up the jitter of
    // reports a second apart.
    std::optional<double> speedKt(uint32_t tick, double half = 5.0) const {
        uint32_t from = tick - static_cast<uint32_t>(ticks(half)), until = tick + static_cast<uint32_t>(ticks(half));
        if (!at(from)) from = tick;
        if (!at(until)) until = tick;
        const int32_t span = tickDiff(until, from);
        if (span <= 0 || !at(from) || !at(until)) return std::nullopt;
        const int steps = static_cast<int>(std::ceil(span / static_cast<double>(ticks(kSpeedStepSec))));
        double way = 0.0;
        LatLon last = *at(from);
        for (int k = 1; k <= steps; ++k) {
            const auto next = at(from + static_cast<uint32_t>(static_cast<int64_t>(span) * k / steps));
            if (!next) return metres(*at(from), *at(until)) / (span / 100.0) * kKtPerMetrePerSec;
            way += metres(last, *next);
            last = *next;
        }
        return way / (span / 100.0) * kKtPerMetrePerSec;
    }
    // The mean of the speeds its reports in the air within `half` seconds either side give (none without any).
    std::optional<double> reportedKt(uint32_t tick, double half) const {
        double sum = 0.0;
        int n = 0;
        const uint32_t from = tick - static_cast<uint32_t>(ticks(half));
        for (size_t k = before(from).value_or(0); k < reports_.size(); ++k) {
            const Played& r = reports_[k];
            if (tickDiff(r.tick, from) < 0 || !r.airborne || !(r.groundSpeedKt > 0.0)) continue;
            if (tickDiff(r.tick, tick) > ticks(half)) break;
            sum += r.groundSpeedKt;
            ++n;
        }
        return n > 0 ? std::optional<double>(sum / n) : std::nullopt;
    }
    // Its altitude at the tick without its glitches, from its reports within kTrendSec (none with fewer than two, or
    // one on the ground): a line whose slope is the median of the slopes between pairs of them and whose level is the
    // median about that slope, so that a single stray (or two of five) moves neither; then the least-squares line
    // through the reports within kTrendStrayFt of it, so that altitudes that jump back and forth average out. The
    // median of the altitudes alone is no trend in a climb whose reports come unevenly: the side with more of them
    // pulls it there.
    std::optional<double> trend(uint32_t tick) const {
        const auto l = line(tick);
        return l ? std::optional<double>(l->first) : std::nullopt;
    }
    // How far its reports around the tick lie off that line, on the mean: what its altitudes cannot tell apart (a
    // transponder whose altitude jumps between two readings leaves the aircraft between them).
    double scatter(uint32_t tick) const {
        const auto l = line(tick);
        return l ? l->second : 0.0;
    }
    // The trend at the tick and the scatter about it.
    std::optional<std::pair<double, double>> line(uint32_t tick) const { return altitudeLine(reports_, tick); }
    // The first report in the air after one on the ground, and the first on the ground after one in the air.
    std::optional<size_t> liftOff() const { return change(false); }
    std::optional<size_t> touchdown() const { return change(true); }

    struct Stop {
        size_t first, last;  // reports
        bool endsFeed;
    };
    // Where it stands on the ground for kStopSec or longer, setting off at no more than kStopSetOffKt (a standstill
    // that ends with a jump was a stale position, not a stop).
    std::vector<Stop> stops() const {
        std::vector<Stop> out;
        for (size_t i = 0; i < reports_.size();) {
            size_t j = i;
            while (j + 1 < reports_.size() && !reports_[i].airborne && !reports_[j + 1].airborne &&
                   tickDiff(reports_[j + 1].tick, reports_[j].tick) <= ticks(kFeedGapSec) &&
                   metres(filtered_[i], filtered_[j + 1]) <= kStopRadiusM)
                ++j;
            if (j > i && tickDiff(reports_[j].tick, reports_[i].tick) >= ticks(kStopSec)) {
                const bool ends = j + 1 >= reports_.size();
                bool plausible = ends;
                if (!ends) {
                    const auto later = at(reports_[j].tick + static_cast<uint32_t>(ticks(5.0)));
                    plausible = later && metres(filtered_[i], *later) / 5.0 * kKtPerMetrePerSec <= kStopSetOffKt;
                }
                // Where its feed still moves on, the stop starts later if at all.
                if (movesOn(i, j)) {
                    ++i;
                    continue;
                }
                if (plausible) out.push_back({i, j, ends});
                i = j + 1;
            } else {
                ++i;
            }
        }
        return out;
    }

private:
    // Whether the reports from first to last (and the leg that leads to first) go on one way over two legs in a row,
    // each longer than a stand's radius: the feed moves there (at the speeds it reports), whatever the medians say. A
    // sparse feed whose positions wander back and forth (one way for 40 m, then back 50 m at once) keeps its medians
    // within the radius all the same; a stray of a standing feed is one leg out and one back.
    bool movesOn(size_t first, size_t last) const {
        for (size_t k = std::max<size_t>(first, 1); k < last; ++k) {
            const LatLon &a = reports_[k - 1].position, &b = reports_[k].position, &c = reports_[k + 1].position;
            if (metres(a, b) > kStopRadiusM && metres(b, c) > kStopRadiusM &&
                angleOffDeg(bearingDeg(a, b), bearingDeg(b, c)) < 90.0)
                return true;
        }
        return false;
    }
    // A change that holds for kChangeHoldsSec: a single report on the ground on an approach is no touchdown.
    // (None across a leg from the ground into the air, or back, that no aircraft went.)
    std::optional<size_t> change(bool down) const {
        for (size_t i = 1; i < reports_.size(); ++i) {
            if (reports_[i - 1].airborne != down || reports_[i].airborne == down) continue;
            if (std::find(noChange_.begin(), noChange_.end(), i) != noChange_.end()) continue;
            bool holds = true;
            for (size_t k = i + 1;
                 k < reports_.size() && tickDiff(reports_[k].tick, reports_[i].tick) <= ticks(kChangeHoldsSec); ++k)
                holds = holds && reports_[k].airborne != down;
            if (holds) return i;
        }
        return std::nullopt;
    }
    const std::vector<Played>& reports_;
    std::vector<LatLon> filtered_;
    std::vector<std::pair<uint32_t, uint32_t>> jumps_;  // from the report before a jump to kRejoinSec after it
    std::vector<size_t> noChange_;  // the reports that legs between the ground and the air no aircraft went lead to
};

// What the simulator got, looked at over seconds.
class Track {
public:
    explicit Track(const std::vector<Sample>& samples) : s_(samples) {
        for (size_t i = 0; i < s_.size(); ++i)
            if (i == 0 || s_[i - 1].objectId != s_[i].objectId) createdAt_[s_[i].objectId] = s_[i].tick;
    }
    const Sample& operator[](size_t i) const { return s_[i]; }
    size_t size() const { return s_.size(); }
    // The sample `back` ticks before i, of the same object without a break.
    std::optional<size_t> back(size_t i, int32_t back) const {
        if (back < 0 || static_cast<size_t>(back) > i) return std::nullopt;
        const size_t j = i - static_cast<size_t>(back);
        if (s_[j].objectId != s_[i].objectId || tickDiff(s_[i].tick, s_[j].tick) != back) return std::nullopt;
        return j;
    }
    std::optional<size_t> ahead(size_t i, int32_t ahead) const {
        const size_t j = i + static_cast<size_t>(ahead);
        if (ahead < 0 || j >= s_.size()) return std::nullopt;
        if (s_[j].objectId != s_[i].objectId || tickDiff(s_[j].tick, s_[i].tick) != ahead) return std::nullopt;
        return j;
    }
    // The speed over the second that ends at i.
    std::optional<double> secondKt(size_t i) const {
        const auto j = back(i, kSecond);
        if (!j) return std::nullopt;
        return metres(s_[*j].position, s_[i].position) * kKtPerMetrePerSec;
    }
    uint32_t createdAt(size_t i) const { return createdAt_.at(s_[i].objectId); }
    // The sample at a tick.
    std::optional<size_t> at(uint32_t tick) const {
        auto it = std::lower_bound(s_.begin(), s_.end(), tick,
                                   [](const Sample& x, uint32_t t) { return tickDiff(x.tick, t) < 0; });
        if (it == s_.end() || it->tick != tick) return std::nullopt;
        return static_cast<size_t>(it - s_.begin());
    }

private:
    const std::vector<Sample>& s_;
    std::map<uint32_t, uint32_t> createdAt_;
};

// Whether the feed's way on the ground turns back at report i - 1: the leg from it to report i goes back (by more than
// kReversalDeg) on the last leg that led to it, faster than a push-back.
bool turnsRound(const std::vector<Played>& feed, size_t i) {
    const Played& a = feed[i - 1];
    const Played& b = feed[i];
    const int32_t step = tickDiff(b.tick, a.tick);
    const double m = metres(a.position, b.position);
    if (step <= 0 || m < kReversalMoveM || m / (step / 100.0) * kKtPerMetrePerSec <= kReversalKt) return false;
    for (size_t j = i - 1; j-- > 0;) {
        if (feed[j].airborne) return false;
        if (metres(feed[j].position, a.position) < kReversalMoveM) continue;
        return angleOffDeg(bearingDeg(feed[j].position, a.position), bearingDeg(a.position, b.position)) > kReversalDeg;
    }
    return false;
}

// Where the feed as the engine got it lets the aircraft off: from a jump no aircraft makes (from the first report of
// the position it jumps from, held stale), and over a gap, until kRejoinSec after; and before its first report and
// after its last, where the aircraft knows nothing of its true track.
class Excused {
public:
    // slowestKt: the slowest its category flies at (none: 0).
    explicit Excused(const std::vector<Played>& feed, double slowestKt = 0.0) {
        if (!feed.empty()) {
            first_ = feed.front().tick;
            last_ = feed.back().tick;
        }
        // How fast the feed's positions go from report j - 1 to report j.
        auto legKt = [&feed](size_t j) {
            const int32_t step = tickDiff(feed[j].tick, feed[j - 1].tick);
            return step > 0 ? metres(feed[j - 1].position, feed[j].position) / (step / 100.0) * kKtPerMetrePerSec : 0.0;
        };
        for (size_t i = 1; i < feed.size(); ++i) {
            const Played& a = feed[i - 1];
            const Played& b = feed[i];
            const int32_t step = tickDiff(b.tick, a.tick);
            if (step <= 0) continue;
            const double kt = metres(a.position, b.position) / (step / 100.0) * kKtPerMetrePerSec;
            // A jump is measured against its feed's reported speed; on the ground no more than its positions show on
            // the slower of the legs before and after it (the one after may be the jump's way back), where it reports
            // a speed that they do not bear out (the approach's, stale, while it taxis): that speed would pass any
            // jump of a taxi.
            double reportedKt = std::max(a.groundSpeedKt, b.groundSpeedKt);
            if (!a.airborne && !b.airborne && (i >= 2 || i + 1 < feed.size())) {
                const double before = i >= 2 ? legKt(i - 1) : legKt(i + 1);
                const double after = i + 1 < feed.size() ? legKt(i + 1) : before;
                reportedKt = std::min(reportedKt, std::max(std::min(before, after), kStaleSpeedKt));
            }
            // A touchdown its positions have slower than the aircraft flies (a recording drawn in straight lines
            // between sparse fixes): the aircraft comes down faster, ahead of them, and brakes on its roll-out.
            if (a.airborne && !b.airborne && slowestKt > 0.0) {
                size_t from = i - 1;
                while (from > 0 && feed[from - 1].airborne &&
                       tickDiff(b.tick, feed[from - 1].tick) <= ticks(kSlowLandingSec))
                    --from;
                const int32_t span = tickDiff(b.tick, feed[from].tick);
                const double touchdownKt =
                    span > 0 ? metres(feed[from].position, b.position) / (span / 100.0) * kKtPerMetrePerSec : 0.0;
                if (span > 0 && touchdownKt < slowestKt)
                    spans_.push_back({feed[from].tick, b.tick + static_cast<uint32_t>(ticks(kRejoinSec)),
                                      fmt::format("a touchdown of its feed at {:.0f} kt", touchdownKt)});
            }
            // After a gap the aircraft may need as long again to get back to its feed (a climb or a descent went on
            // meanwhile), at least kRejoinSec.
            if (step > ticks(kFeedGapSec))
                spans_.push_back({a.tick, b.tick + static_cast<uint32_t>(std::max(ticks(kRejoinSec), step)),
                                  fmt::format("a gap in its feed of {:.0f} s", step / 100.0)});
            else if (!a.airborne && !b.airborne && turnsRound(feed, i)) {
                // Its way turns back between two reports faster than a push-back goes: an aircraft has to stop, turn
                // round on its smallest circle and speed up again, which its feed's positions leave no time for.
                spans_.push_back({a.tick, b.tick + static_cast<uint32_t>(ticks(kRejoinSec)),
                                  fmt::format("its feed turned round at {:.0f} kt", kt)});
            } else if (jumpsAt(kt, reportedKt)) {
                // The position it jumps from was stale for as long as the feed held it.
                size_t held = i - 1;
                while (held > 0 && feed[held - 1].position == a.position) --held;
                spans_.push_back({feed[held].tick, b.tick + static_cast<uint32_t>(ticks(kRejoinSec)),
                                  fmt::format("a jump of its feed at {:.0f} kt", kt)});
            }
        }
    }
    // Within the feed's reports: from its first to its last (beyond, the aircraft knows nothing of its true track).
    bool fed(uint32_t tick) const { return first_ && tickDiff(tick, *first_) >= 0 && tickDiff(tick, *last_) <= 0; }
    bool at(uint32_t tick) const {
        if (!fed(tick)) return true;
        for (const auto& s : spans_)
            if (tickDiff(tick, s.from) >= 0 && tickDiff(tick, s.until) <= 0) return true;
        return false;
    }
    bool over(uint32_t from, uint32_t until) const {
        if (!fed(from) || !fed(until)) return true;
        for (const auto& s : spans_)
            if (tickDiff(until, s.from) >= 0 && tickDiff(from, s.until) <= 0) return true;
        return false;
    }

private:
    struct Span {
        uint32_t from, until;
        std::string why;
    };
    std::vector<Span> spans_;
    std::optional<uint32_t> first_, last_;
};

// ---------------------------------------------------------------- the ground

void noJump(const Track& t, const Truth& truth, Findings& f) {
    for (size_t i = 1; i < t.size(); ++i) {
        const Sample& x = t[i];
        if (const auto j = t.back(i, 1); j && x.onGround && t[*j].onGround) {
            const double kt = metres(t[*j].position, x.position) * kSecond * kKtPerMetrePerSec;
            // (A feed that rolls faster than that on the runway is followed, not jumped.)
            if (kt > kGroundJumpKt && kt > kGroundJumpFeedShare * truth.speedKt(x.tick).value_or(0.0))
                f.add("jumped on the ground", x.tick,
                      fmt::format("{:.1f} m in a tick ({:.0f} kt, {})", kt / kKtPerMetrePerSec / kSecond, kt,
                                  phaseName(x.phase)));
        }
        // Speeds over 1-s windows, the three samples on the ground.
        const auto a = t.back(i, 2 * kSecond), b = t.back(i, kSecond);
        if (a && b && x.onGround && t[*a].onGround && t[*b].onGround) {
            const double now = *t.secondKt(i), before = *t.secondKt(*b);
            if (std::fabs(now - before) > kSpeedStepKtPerSec)
                f.add("speed step on the ground", x.tick,
                      fmt::format("{:.1f} kt to {:.1f} kt in a second ({})", before, now, phaseName(x.phase)));
        }
    }
    // Across a change of phase: its speed over the second after against the second before.
    for (size_t i = 0; i < t.size(); ++i) {
        const Sample& x = t[i];
        const bool newObject = i == 0 || t[i - 1].objectId != x.objectId;
        const auto prev = t.back(i, 1);
        const bool liftOff = prev && t[*prev].onGround && !x.onGround;
        const bool touchdown = prev && !t[*prev].onGround && x.onGround;
        if (!newObject && !liftOff && !touchdown) continue;
        const auto after = t.ahead(i, kSecond);
        if (!after) continue;
        const double afterKt = metres(x.position, t[*after].position) * kKtPerMetrePerSec;
        // A new object long after the last one went (the aircraft was removed, and made again when its feed came back)
        // is a creation: its speed is its feed's, not the one its last object had.
        const int32_t sinceLast = i > 0 ? std::max<int32_t>(tickDiff(x.tick, t[i - 1].tick), 1) : 0;
        const bool recreated = newObject && i > 0 && sinceLast > ticks(kRecreatedAfterSec);
        if (newObject && i > 0) {
            const double kt = metres(t[i - 1].position, x.position) / (sinceLast / 100.0) * kKtPerMetrePerSec;
            if (kt > kGroundJumpKt)
                f.add("jumped to a new object", x.tick,
                      fmt::format("{:.0f} m in {:.2f} s ({:.0f} kt)", metres(t[i - 1].position, x.position),
                                  sinceLast / 100.0, kt));
        }
        if (newObject && (i == 0 || recreated)) {
            // Created on the ground: at its feed's speed there.
            if (!x.onGround) continue;
            const auto fed = truth.speedKt(x.tick);
            if (fed && std::fabs(afterKt - *fed) > kSpeedStepKtPerSec + kCreationSpeedShare * *fed)
                f.add("speed step at its creation", x.tick,
                      fmt::format("{:.1f} kt in its first second, its feed {:.1f} kt", afterKt, *fed));
            continue;
        }
        const size_t last = newObject ? i - 1 : *prev;
        const auto lastBack = t.back(last, kSecond);
        if (!lastBack) continue;
        const double beforeKt = metres(t[*lastBack].position, t[last].position) * kKtPerMetrePerSec;
        const char* what = newObject ? "a new object" : liftOff ? "lift-off" : "touchdown";
        if (std::fabs(afterKt - beforeKt) > kSpeedStepKtPerSec)
            f.add(fmt::format("speed step at {}", what), x.tick,
                  fmt::format("{:.1f} kt before, {:.1f} kt after", beforeKt, afterKt));
    }
}

void noTurnOnTheSpot(const Track& t, const Subject& subject, Findings& f) {
    if (subject.category == AircraftCategory::Rotorcraft) return;
    const double radius = std::max(kTurnRadiusM, kTurnRadiusHalfSpans * subject.halfSpanM);
    for (size_t i = 0; i < t.size(); ++i) {
        const auto j = t.back(i, kSecond);
        if (!j) continue;
        const Sample &a = t[*j], &b = t[i];
        if (!a.onGround || !b.onGround) continue;
        const double d = metres(a.position, b.position);
        const double turned = angleOffDeg(a.headingRad / kDeg, b.headingRad / kDeg);
        const double allowed = d / radius / kDeg + kTurnSlackDeg;
        if (turned <= allowed) continue;
        const double kt = d * kKtPerMetrePerSec;
        const bool backwards =
            d > kBackwardsFromM && angleOffDeg(bearingDeg(a.position, b.position), b.headingRad / kDeg) > 90.0;
        if (kt <= kPushBackKt && (pushingBack(a) || pushingBack(b) || backwards)) continue;
        f.add("turned on the spot", b.tick,
              fmt::format("{:.1f} deg in a second while moving {:.1f} m (at most {:.1f} deg; {})", turned, d, allowed,
                          phaseName(b.phase)));
    }
}

void noseOnItsWay(const Track& t, Findings& f) {
    for (size_t i = 0; i < t.size(); ++i) {
        const auto j = t.back(i, kSecond);
        if (!j) continue;
        const Sample &a = t[*j], &b = t[i];
        if (!a.onGround || !b.onGround) continue;
        const double d = metres(a.position, b.position);
        if (d <= kBackwardsFromM) continue;
        const double kt = d * kKtPerMetrePerSec;
        const auto mid = t.back(i, kSecond / 2);
        const double nose = (mid ? t[*mid] : b).headingRad / kDeg;
        const double off = angleOffDeg(nose, bearingDeg(a.position, b.position));
        if (off > 90.0) {
            if ((pushingBack(a) || pushingBack(b)) && kt <= kPushBackKt) continue;
            f.add("moved backwards", b.tick,
                  fmt::format("{:.1f} kt, nose {:.0f} deg off its way ({})", kt, off, phaseName(b.phase)));
        } else if (kt > kNoseFromKt && off > kNoseOffDeg) {
            f.add("nose off its way", b.tick, fmt::format("{:.0f} deg at {:.1f} kt ({})", off, kt, phaseName(b.phase)));
        }
    }
}

void keepsItsFeedsTime(const Track& t, const Truth& truth, const Excused& excused, Findings& f) {
    for (size_t i = 0; i < t.size(); ++i) {
        const Sample& x = t[i];
        if (!x.onGround || tickDiff(x.tick, t.createdAt(i)) < ticks(kFeedTimeFromSec) || excused.at(x.tick)) continue;
        if (!truth.onGround(x.tick)) continue;
        const auto where = truth.at(x.tick);
        const auto kt = truth.speedKt(x.tick);
        if (!where || !kt) continue;
        const double allowed = std::max(kFeedTimeM, kFeedTimeSec * *kt / kKtPerMetrePerSec);
        const double off = metres(*where, x.position);
        if (off <= allowed) continue;
        // Behind, ahead or beside its true track's way there.
        std::string how = "off";
        if (const auto ahead = truth.at(x.tick + static_cast<uint32_t>(kSecond));
            ahead && metres(*where, *ahead) > 0.5) {
            const double along = off * std::cos((bearingDeg(*where, x.position) - bearingDeg(*where, *ahead)) * kDeg);
            how = std::fabs(along) < off * 0.7 ? "beside" : along < 0.0 ? "behind" : "ahead of";
        }
        f.add("lost its feed's time", x.tick,
              fmt::format("{:.0f} m {} where its true track has it (at most {:.0f} m at its feed's {:.0f} kt; {})", off,
                          how, allowed, *kt, phaseName(x.phase)));
    }
}

void stopsWithItsFeed(const Track& t, const Truth& truth, const Excused& excused, Findings& f) {
    const auto& reports = truth.reports();
    for (const auto& stop : truth.stops()) {
        const uint32_t from = reports[stop.first].tick, until = reports[stop.last].tick;
        const LatLon where = truth.filtered(stop.first);
        // The aircraft on the ground when its feed stops, and long enough in the simulator.
        auto first = t.at(from);
        if (!first || !t[*first].onGround) continue;
        uint32_t check = from + static_cast<uint32_t>(ticks(kStopReachSec));
        const uint32_t settled = t.createdAt(*first) + static_cast<uint32_t>(ticks(kFeedTimeFromSec + kStopReachSec));
        if (tickDiff(settled, check) > 0) check = settled;
        const uint32_t setOff = until - static_cast<uint32_t>(ticks(kSetOffEarlySec));
        if (!stop.endsFeed && tickDiff(check, setOff) >= 0) continue;
        if (excused.over(from, check) || excused.over(from - static_cast<uint32_t>(ticks(kRejoinSec)), from)) continue;
        const auto c = t.at(check);
        if (!c || !t[*c].onGround || t[*c].objectId != t[*first].objectId) continue;
        const auto kt = t.secondKt(*c);
        const double off = metres(where, t[*c].position);
        if (!kt || *kt >= kStandKt || off > kStopReachM) {
            f.add("missed its feed's stop", check,
                  fmt::format("{:.1f} kt, {:.0f} m from where its feed stopped at {:.0f} s for {:.0f} s",
                              kt.value_or(-1), off, reports[stop.first].recordedSec, (until - from) / 100.0));
            continue;
        }
        // It stays until its feed sets off, less kSetOffEarlySec.
        const LatLon stood = t[*c].position;
        for (size_t i = *c; i < t.size() && t[i].objectId == t[*c].objectId; ++i) {
            if (!stop.endsFeed && tickDiff(t[i].tick, setOff) > 0) break;
            if (excused.at(t[i].tick)) {
                if (!excused.fed(t[i].tick)) break;
                continue;
            }
            if (metres(stood, t[i].position) > kSetOffM) {
                f.add("set off before its feed", t[i].tick,
                      stop.endsFeed ? fmt::format("{:.0f} m from where it stood, its feed standing to its end",
                                                  metres(stood, t[i].position))
                                    : fmt::format("{:.1f} s before its feed set off at {:.0f} s",
                                                  tickDiff(until, t[i].tick) / 100.0, reports[stop.last].recordedSec));
                break;
            }
        }
    }
}

void noCrawl(const Track& t, const Truth& truth, const Excused& excused, Findings& f) {
    size_t runStart = 0;
    size_t run = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        const auto kt = t.secondKt(i);
        bool crawling = kt && t[i].onGround && *kt >= kCrawlFromKt && *kt <= kCrawlToKt && !pushingBack(t[i]) &&
                        !excused.at(t[i].tick);
        if (crawling) {
            const auto fed = truth.speedKt(t[i].tick);
            crawling = fed && (*fed < kCrawlFromKt / 2.0 || *fed > kCrawlToKt + 1.0);
        }
        if (crawling && run > 0 && t.back(i, 1)) {
            ++run;
        } else if (crawling) {
            run = 1;
            runStart = i;
        } else {
            run = 0;
        }
        if (run == static_cast<size_t>(ticks(kCrawlSec)) + 1) {
            const auto fed = truth.speedKt(t[runStart].tick);
            f.add("crawled", t[runStart].tick,
                  fmt::format("{:.0f} s at {:.1f}-{:.1f} kt, its feed at {:.1f} kt ({})", kCrawlSec, kCrawlFromKt,
                              kCrawlToKt, fed.value_or(-1), phaseName(t[runStart].phase)));
        }
    }
}

// The two reports of the feed as the engine got it either side of a recorded second (at or before it, after it), by
// their own seconds, where they lie a gap apart: the engine cannot tell what happened between them.
std::optional<std::pair<const Played*, const Played*>> feedGapOver(const Replay& run, double recordedSec) {
    for (size_t i = 1; i < run.feed.size(); ++i) {
        const Played& a = run.feed[i - 1];
        const Played& b = run.feed[i];
        if (a.recordedSec <= recordedSec && b.recordedSec > recordedSec)
            return b.recordedSec - a.recordedSec >= kFeedGapSec ? std::optional(std::make_pair(&a, &b)) : std::nullopt;
    }
    return std::nullopt;
}

void takesOffWithItsFeed(const Replay& run, const Track& t, const Truth& truth, const Subject& subject,
                         const Excused& excused, Findings& f) {
    const auto lift = truth.liftOff();
    if (!lift) return;
    const Played& fedLift = truth.reports()[*lift];
    // Its feed's roll: back from the lift-off, while the true track goes faster than kRollKt.
    uint32_t fedRoll = truth.reports()[*lift - 1].tick;
    for (int32_t k = 0; k < 120; ++k) {
        const uint32_t at = truth.reports()[*lift - 1].tick - static_cast<uint32_t>(k * kSecond);
        const auto kt = truth.speedKt(at);
        if (!kt || *kt < kRollKt) break;
        fedRoll = at;
    }
    // The aircraft: on the ground in the minute before its feed's roll.
    std::optional<size_t> start;
    for (int32_t k = ticks(kRollStartSec + 1.0); k <= ticks(60.0) && !start; k += kSecond)
        if (const auto x = t.at(fedRoll - static_cast<uint32_t>(k)); x && t[*x].onGround) start = x;
    if (!start) return;
    std::optional<size_t> roll, off;
    for (size_t i = *start; i < t.size(); ++i) {
        if (i > *start && !t.back(i, 1)) {
            f.add("missed its feed's take-off", t[i - 1].tick,
                  fmt::format("gone from the simulator for {:.1f} s from {:.0f} s, its feed's roll at {:.0f} s and "
                              "lift-off at {:.0f} s",
                              tickDiff(t[i].tick, t[i - 1].tick) / 100.0, run.recordedSecAt(t[i - 1].tick),
                              run.recordedSecAt(fedRoll), fedLift.recordedSec));
            return;
        }
        const auto kt = t.secondKt(i);
        if (!roll && t[i].onGround && kt && *kt >= kRollKt) roll = i;
        if (const auto p = t.back(i, 1); p && t[*p].onGround && !t[i].onGround) {
            off = i;
            break;
        }
    }
    if (roll) {
        const double late = tickDiff(t[*roll].tick, fedRoll) / 100.0;
        // Its true track's reports around its roll's start, when far apart, tell that start only within their spacing.
        double spacing = 0.0;
        if (const auto around = truth.around(fedRoll))
            spacing = tickDiff(truth.reports()[around->second].tick, truth.reports()[around->first].tick) / 100.0;
        // Where none of its reports on the ground shows the roll (the last one there stands, at its line-up, and the
        // next is in the air), the roll started anywhere between the two.
        const Played& fedGround = truth.reports()[*lift - 1];
        if (fedRoll == fedGround.tick) spacing = std::max(spacing, tickDiff(fedLift.tick, fedGround.tick) / 100.0);
        // Nor does a gap in its feed as the engine got it (a fault) over its roll's start.
        if (const auto gap = feedGapOver(run, run.recordedSecAt(fedRoll)))
            spacing = std::max(spacing, gap->second->recordedSec - gap->first->recordedSec);
        if (std::fabs(late) > kRollStartSec + (spacing > kReportsTellSec ? spacing : 0.0))
            f.add("take-off roll away from its feed's", t[*roll].tick,
                  fmt::format("passed {:.0f} kt {:+.1f} s against its feed (at {:.0f} s)", kRollKt, late,
                              run.recordedSecAt(fedRoll)));
    }
    if (!off) {
        f.add("never lifted off", fedLift.tick, "while its feed did");
        return;
    }
    // Its feed's last report on the ground and its first in the air: the true track's, or those of the feed as the
    // engine got it where a gap there (a fault) leaves the engine to tell the lift-off only between them.
    Played fedGround = truth.reports()[*lift - 1];
    Played fedAir = fedLift;
    LatLon groundAt = truth.filtered(*lift - 1), airAt = truth.filtered(*lift);
    if (const auto gap = feedGapOver(run, fedLift.recordedSec - 0.01);
        gap && !gap->first->airborne && gap->second->airborne) {
        fedGround = *gap->first;
        fedAir = *gap->second;
        groundAt = fedGround.position;
        airAt = fedAir.position;
    }
    const double late = tickDiff(t[*off].tick, fedAir.tick) / 100.0;
    const int32_t between = tickDiff(fedAir.tick, fedGround.tick);
    if (between <= ticks(kReportsTellSec)) {
        const double away = metres(t[*off].position, truth.filtered(*lift));
        if (std::fabs(late) > kLiftOffSec || away > kLiftOffM)
            f.add("lifted off away from its feed's", t[*off].tick,
                  fmt::format("{:+.1f} s, {:.0f} m from its feed's lift-off (at {:.0f} s)", late, away,
                              fedLift.recordedSec));
    } else {
        // Between its feed's last report on the ground and its first in the air, in time and along the way from the
        // one to the other.
        const double heightFt = std::max(fedAir.altitudeFt - subject.elevationFt, 0.0);
        const int32_t climbed = ticks(heightFt / kLiftOffClimbFpm * 60.0);
        const uint32_t earliest = tickDiff(fedAir.tick - static_cast<uint32_t>(climbed), fedGround.tick) > 0
                                      ? fedAir.tick - static_cast<uint32_t>(climbed)
                                      : fedGround.tick;
        const LatLon from = groundAt, to = airAt;
        const double length = metres(from, to);
        const double d = metres(from, t[*off].position);
        const double angle = length > 0.0 ? (bearingDeg(from, t[*off].position) - bearingDeg(from, to)) * kDeg : 0.0;
        const double along = d * std::cos(angle), aside = std::fabs(d * std::sin(angle));
        const bool inTime = tickDiff(t[*off].tick, earliest) >= -ticks(kLiftOffSec) && late <= kLiftOffSec;
        const bool inPlace = along >= -kLiftOffM && along <= length + kLiftOffM && aside <= kLiftOffM;
        if (!inTime || !inPlace)
            f.add("lifted off away from its feed's", t[*off].tick,
                  fmt::format("{:+.1f} s against its feed's first report in the air (at {:.0f} s, {:.0f} ft up, its "
                              "last on the ground at {:.0f} s: its lift-off from {:.0f} s), {:.0f} m along its way "
                              "from the one to the other ({:.0f} m long), {:.0f} m beside it",
                              late, fedAir.recordedSec, heightFt, fedGround.recordedSec, run.recordedSecAt(earliest),
                              along, length, aside));
    }
    // As fast as its feed lifts off: no aircraft lifts off at a taxi's speed.
    if (const auto kt = t.secondKt(*off); kt && *kt < kLiftOffKtShare * fedLift.groundSpeedKt)
        f.add("lifted off slower than its feed", t[*off].tick,
              fmt::format("at {:.0f} kt, its feed's first report in the air at {:.0f} kt", *kt, fedLift.groundSpeedKt));
    const uint32_t later = fedLift.tick + static_cast<uint32_t>(ticks(kAfterLiftOffSec));
    const auto x = t.at(later);
    const auto fed = truth.trend(later);
    // After a gap in its feed the aircraft has time to rejoin it (Excused).
    if (x && fed && !excused.at(later) && std::fabs(t[*x].altitudeFt - *fed) > kAfterLiftOffFt)
        f.add("off its feed after lift-off", later,
              fmt::format("{:.0f} ft against its feed's {:.0f} ft {:.0f} s after its feed's lift-off", t[*x].altitudeFt,
                          *fed, kAfterLiftOffSec));
}

void neverBelowTheGround(const Replay& run, const Track& t, const Subject& subject, Findings& f) {
    const double lowest = subject.elevationFt - kBelowGroundFt;
    for (const auto& c : run.creations)
        if (c.altitudeFt < lowest)
            f.add("created below the ground", c.tick,
                  fmt::format("at {:.0f} ft, the field at {:.0f} ft", c.altitudeFt, subject.elevationFt));
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i].altitudeFt < lowest)
            f.add("below the ground", t[i].tick,
                  fmt::format("at {:.0f} ft, the field at {:.0f} ft ({})", t[i].altitudeFt, subject.elevationFt,
                              phaseName(t[i].phase)));
}

void statics(const Replay& run, const Track& t, const Subject& subject, Findings& f) {
    if (run.closestStatic.marginM < 0.0)
        f.add("drove into a static", run.closestStatic.tick,
              fmt::format("{:.1f} m inside the half spans of {}", -run.closestStatic.marginM, run.closestStatic.stat));
    for (const auto& s : run.statics) {
        if (!s.removedTick) continue;
        double closest = 1e18;
        for (size_t i = 0; i < t.size(); ++i)
            closest = std::min(closest, metres(t[i].position, s.position) - subject.halfSpanM - s.halfSpanM);
        if (closest > 0.0)
            f.add("static sent away off every way", *s.removedTick,
                  fmt::format("{} removed, the aircraft never nearer than {:.0f} m beyond the half spans", s.name,
                              closest));
    }
}

// Out of the simulator while its feed goes on (a break in its samples, or their end, while reports keep coming at
// most a gap apart): judged on the ground or in the air as it was when it went.
void staysWhileItsFeedGoesOn(const Replay& run, const Track& t, bool onGround, Findings& f) {
    const auto& feed = run.feed;
    auto fedBetween = [&](uint32_t from, uint32_t until) {
        // Reports at most a gap apart all the way from `from` to `until`.
        std::optional<uint32_t> last;
        for (const Played& p : feed) {
            if (tickDiff(p.tick, from) < 0) {
                last = p.tick;
                continue;
            }
            if (!last || tickDiff(p.tick, *last) > ticks(kFeedGapSec)) return false;
            last = p.tick;
            if (tickDiff(p.tick, until) >= 0) return true;
        }
        return false;
    };
    for (size_t i = 1; i < t.size(); ++i) {
        const int32_t gone = tickDiff(t[i].tick, t[i - 1].tick);
        if (gone <= 1 || t[i - 1].onGround != onGround) continue;
        if (fedBetween(t[i - 1].tick, t[i].tick))
            f.add("left the simulator while its feed went on", t[i - 1].tick,
                  fmt::format("gone for {:.1f} s ({})", gone / 100.0, phaseName(t[i - 1].phase)));
    }
    if (t.size() > 0 && !feed.empty() && t[t.size() - 1].onGround == onGround) {
        const uint32_t end = t[t.size() - 1].tick;
        if (tickDiff(feed.back().tick, end) > ticks(kFeedGapSec) && fedBetween(end, feed.back().tick))
            f.add("left the simulator while its feed went on", end,
                  fmt::format("gone {:.0f} s before its feed's last report ({})",
                              tickDiff(feed.back().tick, end) / 100.0, phaseName(t[t.size() - 1].phase)));
    }
}

// ---------------------------------------------------------------- the air

bool steady(const Truth& truth, uint32_t tick) {
    const auto before = truth.trend(tick - static_cast<uint32_t>(ticks(kSteadySec)));
    const auto now = truth.trend(tick);
    const auto after = truth.trend(tick + static_cast<uint32_t>(ticks(kSteadySec)));
    if (!before || !now || !after) return false;
    const double step = kSteadyFpm * kSteadySec / 60.0;
    return (*now - *before > step && *after - *now > step) || (*before - *now > step && *now - *after > step);
}

// Off its true altitude by more than the bounds, and more than the scatter of the altitudes it was given there: the
// feed cannot tell it which of them is true.
// Strictly (no Excused, no feed given): no grace after a jump or gap of its feed, and none for the scatter of the
// altitudes it was given, from a minute after its creation. After its feed's last report (fedUntil) the reports its
// true track has beyond are none it got: it may hold its clean altitude at its feed's end, or go on with its true
// track, or lie between (a climb that levels off).
void keepsItsFeedsAltitude(const Track& t, const Truth& truth, const Truth* given, const Excused* excused,
                           const Played* fedUntil, Findings& f) {
    const double from = excused ? kAirFromSec : kCleanFromSec;
    // Its clean altitude at its feed's end: its trend there, or, with a report on the ground within the trend's reach,
    // its last report's altitude.
    const bool endsInAir = fedUntil && fedUntil->airborne;
    const double atEnd = endsInAir ? truth.trend(fedUntil->tick).value_or(fedUntil->altitudeFt) : 0.0;
    for (size_t i = 0; i < t.size(); ++i) {
        const Sample& x = t[i];
        if (x.onGround || tickDiff(x.tick, t.createdAt(i)) < ticks(from) || (excused && excused->at(x.tick))) continue;
        const auto fed = truth.trend(x.tick);
        if (!fed) continue;
        double off = x.altitudeFt - *fed;
        const bool ended = endsInAir && tickDiff(x.tick, fedUntil->tick) > 0;
        if (ended) {
            const double low = std::min(*fed, atEnd), high = std::max(*fed, atEnd);
            off = x.altitudeFt < low ? x.altitudeFt - low : x.altitudeFt > high ? x.altitudeFt - high : 0.0;
        }
        if (std::fabs(off) <= kSteadyAltitudeFt) continue;
        const bool isSteady = !ended && steady(truth, x.tick);
        const double unsure = given ? given->scatter(x.tick) : 0.0;
        if (std::fabs(off) <= (isSteady ? kSteadyAltitudeFt : kAltitudeFt) + unsure) continue;
        f.add(excused ? (isSteady ? "off its feed's steady climb or descent" : "off its feed's altitude")
                      : (isSteady ? "off its clean climb or descent" : "off its clean altitude"),
              x.tick,
              fmt::format("{:.0f} ft, {:.0f} ft {} its feed's {:.0f} ft", x.altitudeFt, std::fabs(off),
                          off > 0 ? "above" : "below", x.altitudeFt - off));
    }
}

void passesOverStrays(const Replay& run, const Track& t, const Truth& truth, Findings& f) {
    const auto& feed = run.feed;
    // How far the aircraft is off its trend at a tick (none where either is missing or it is on the ground).
    auto offTrend = [&](uint32_t tick) -> std::optional<double> {
        const auto x = t.at(tick);
        const auto fed = truth.trend(tick);
        if (!x || t[*x].onGround || !fed) return std::nullopt;
        return t[*x].altitudeFt - *fed;
    };
    for (size_t k = 2; k + 2 < feed.size(); ++k) {
        // A stray: far off the median of the five reports around it (of which two may be strays too).
        double around[5];
        bool air = true;
        for (size_t m = 0; m < 5; ++m) {
            around[m] = feed[k - 2 + m].altitudeFt;
            air = air && feed[k - 2 + m].airborne;
        }
        if (!air) continue;
        const Played& p = feed[k];
        std::sort(around, around + 5);
        const double median = around[2];
        if (std::fabs(p.altitudeFt - median) <= kStrayFt) continue;
        // Off its trend before the report (the mean over the 10 s before), and after it.
        double sum = 0.0;
        int n = 0;
        for (int32_t dt = -ticks(kAgainstSec); dt < -kSecond; dt += 10)
            if (const auto d = offTrend(p.tick + static_cast<uint32_t>(dt))) {
                sum += *d;
                ++n;
            }
        if (n == 0) continue;
        const double base = sum / n;
        for (int32_t dt = 0; dt <= ticks(kStrayAfterSec); dt += 10) {
            const auto d = offTrend(p.tick + static_cast<uint32_t>(dt));
            // Towards the stray: off its trend more than before, on the stray's side.
            if (d && (*d - base) * (p.altitudeFt > median ? 1.0 : -1.0) > kStrayMoveFt) {
                f.add("followed a stray altitude", p.tick + static_cast<uint32_t>(dt),
                      fmt::format("{:.0f} ft more off its trend {:.1f} s after a report at {:.0f} ft ({:+.0f} ft off "
                                  "the reports around it)",
                                  std::fabs(*d - base), dt / 100.0, p.altitudeFt, p.altitudeFt - median));
                break;
            }
        }
    }
}

// Strictly with no Excused: no grace after a jump or gap of its feed. After its feed's last report (fedUntil) its true
// track's way up or down is none it was given (a feed that ends on an approach whose aircraft climbed away unseen).
void withItsTrend(const Track& t, const Truth& truth, const Excused* excused, const Played* fedUntil, Findings& f) {
    const int32_t window = ticks(kAgainstSec);
    for (size_t i = static_cast<size_t>(window); i < t.size(); i += 10) {
        const Sample& x = t[i];
        const auto j = t.back(i, window);
        if (!j || x.onGround || tickDiff(t[*j].tick, t.createdAt(i)) < ticks(kAirFromSec) ||
            (excused && excused->at(x.tick)))
            continue;
        // A trend that goes one way all through the window (at its start, middle and end), as far as its feed went.
        auto asFed = [fedUntil](uint32_t tick) {
            return fedUntil && tickDiff(tick, fedUntil->tick) > 0 ? fedUntil->tick : tick;
        };
        const auto now = truth.trend(asFed(x.tick));
        const auto before = truth.trend(asFed(t[*j].tick));
        const auto mid = truth.trend(asFed(t[*j].tick + static_cast<uint32_t>(window / 2)));
        if (!now || !before || !mid || std::fabs(*now - *before) < kTrendMoveFt) continue;
        if ((*mid - *before) * (*now - *before) <= 0.0 || (*now - *mid) * (*now - *before) <= 0.0) continue;
        double low = x.altitudeFt, high = x.altitudeFt;
        bool air = true;
        for (size_t k = *j; k <= i; ++k) {
            low = std::min(low, t[k].altitudeFt);
            high = std::max(high, t[k].altitudeFt);
            air = air && !t[k].onGround;
        }
        if (!air) continue;
        if (*now < *before && x.altitudeFt - low > kAgainstFt)
            f.add(excused ? "climbed against its feed's descent" : "climbed against its clean descent", x.tick,
                  fmt::format("{:.0f} ft up in {:.0f} s while its feed went {:.0f} ft down", x.altitudeFt - low,
                              kAgainstSec, *before - *now));
        if (*now > *before && high - x.altitudeFt > kAgainstFt)
            f.add(excused ? "descended against its feed's climb" : "descended against its clean climb", x.tick,
                  fmt::format("{:.0f} ft down in {:.0f} s while its feed went {:.0f} ft up", high - x.altitudeFt,
                              kAgainstSec, *now - *before));
    }
}

void levelAfterItsFeed(const Replay& run, const Track& t, const Subject& subject, Findings& f) {
    if (run.feed.empty() || !run.feed.back().airborne) return;
    const Played& last = run.feed.back();
    if (gf_distanceNm(last.position, subject.parkAirport) <= kAwayFromParkNm) return;
    const uint32_t from = last.tick + static_cast<uint32_t>(ticks(kLevelEndAfterSec));
    const auto e = t.at(from);
    if (!e || t[*e].onGround) return;
    const Sample& there = t[*e];
    // A helicopter slows down to its hover (no faster than a helicopter brakes), and stays there.
    std::optional<size_t> hover;
    const bool helicopter = subject.category == AircraftCategory::Rotorcraft;
    for (size_t i = *e; helicopter && i < t.size() && t[i].objectId == there.objectId; ++i) {
        if (tickDiff(t[i].tick, from) > ticks(kHoverWithinSec)) break;
        if (const auto kt = t.secondKt(i); kt && *kt < kHoverKt) {
            hover = i;
            break;
        }
    }
    if (helicopter && !hover && t[t.size() - 1].objectId == there.objectId &&
        tickDiff(t[t.size() - 1].tick, from) > ticks(kHoverWithinSec))
        f.add("drifted after its feed's end", there.tick,
              fmt::format("not hovering {:.0f} s after its feed's end", kLevelEndAfterSec + kHoverWithinSec));
    for (size_t i = *e; i < t.size() && t[i].objectId == there.objectId; ++i) {
        if (std::fabs(t[i].altitudeFt - there.altitudeFt) > kLevelEndFt) {
            f.add("left its level after its feed's end", t[i].tick,
                  fmt::format("{:.0f} ft, {:.0f} s after at {:.0f} ft", t[i].altitudeFt,
                              tickDiff(t[i].tick, from) / 100.0, there.altitudeFt));
            break;
        }
        if (hover && i > *hover && metres(t[*hover].position, t[i].position) > kHoverDriftM) {
            f.add("drifted after its feed's end", t[i].tick,
                  fmt::format("{:.0f} m from where it hovered {:.0f} s before",
                              metres(t[*hover].position, t[i].position), tickDiff(t[i].tick, t[*hover].tick) / 100.0));
            break;
        }
    }
}

void touchesDownWithItsFeed(const Replay& run, const Track& t, const Truth& truth, const Subject& subject,
                            const Excused& excused, Findings& f) {
    // A helicopter's feed shows no touchdown: the parser has a report below 35 kt on the ground, hovering or not.
    if (subject.category == AircraftCategory::Rotorcraft) return;
    const auto down = truth.touchdown();
    if (!down) return;
    const Played& fed = truth.reports()[*down];
    // Shortly after a jump of its feed that no aircraft makes, or a gap, the aircraft is still on its way back to it.
    if (excused.at(fed.tick)) return;
    const auto before = t.at(fed.tick - static_cast<uint32_t>(ticks(kAirFromSec)));
    if (!before || t[*before].onGround) return;
    std::optional<size_t> touch;
    for (size_t i = *before + 1; i < t.size() && t[i].objectId == t[*before].objectId; ++i)
        if (const auto p = t.back(i, 1); p && !t[*p].onGround && t[i].onGround) {
            touch = i;
            break;
        }
    if (!touch) {
        if (t.at(fed.tick + static_cast<uint32_t>(ticks(kAirFromSec))))
            f.add("never touched down", fed.tick, "while its feed did");
        return;
    }
    const Sample& x = t[*touch];
    // Its feed's last report in the air before the touchdown and its first on the ground after it, as the engine got
    // them: between two reports far apart (a sparse feed) the touchdown may be anywhere.
    std::optional<double> air, ground;
    for (const Played& p : run.feed) {
        if (p.recordedSec <= fed.recordedSec && p.airborne) air = p.recordedSec;
        if (p.recordedSec >= fed.recordedSec && !p.airborne && !ground) ground = p.recordedSec;
    }
    const double touchedSec = run.recordedSecAt(x.tick);
    if (air && ground && *ground - *air > 2.0 * kTouchdownSec && touchedSec >= *air - kTouchdownSec &&
        touchedSec <= *ground + kTouchdownSec)
        return;
    const double late = tickDiff(x.tick, fed.tick) / 100.0;
    const auto earlier = t.back(*touch, 3 * kSecond);
    const double course = earlier ? bearingDeg(t[*earlier].position, x.position) : x.headingRad / kDeg;
    const LatLon at = truth.filtered(*down);
    const double d = metres(at, x.position);
    const double along = d * std::cos((bearingDeg(at, x.position) - course) * kDeg);
    if (std::fabs(late) > kTouchdownSec || std::fabs(along) > kTouchdownM)
        f.add("touched down away from its feed's", x.tick,
              fmt::format("{:+.1f} s, {:+.0f} m along its way against its feed's touchdown (at {:.0f} s)", late, along,
                          fed.recordedSec));
}

// ---------------------------------------------------------------- the aircraft's own motion

// On the runway: in a roll, a rejected take-off or a roll-out by the aircraft's own state (a rejected take-off has
// cleared its take-off flag while it still brakes from its roll's speed), or by its flags.
bool onTheRunway(const Sample& s) {
    return isRunwayState(s.state) || s.takingOff || s.rollingOut || s.phase == MovementPhase::TakeOff;
}

double turnRateDegPerSec(AircraftCategory category) {
    switch (category) {
    case AircraftCategory::Rotorcraft: return kRotorTurnDegPerSec;
    case AircraftCategory::Light: return kLightTurnDegPerSec;
    default: return kAirlinerTurnDegPerSec;
    }
}

// Whether the object of sample i lifts off within `seconds` after it.
bool liftsOffWithin(const Track& t, size_t i, double seconds) {
    for (size_t k = i + 1;
         k < t.size() && t[k].objectId == t[i].objectId && tickDiff(t[k].tick, t[i].tick) <= ticks(seconds); ++k)
        if (t[k - 1].onGround && !t[k].onGround) return true;
    return false;
}

// Where its truth's reports on the ground show a take-off roll (a report at kRollKt or faster, the minute before it
// on the ground) braked to a stop with no report in the air after it: the tick of the stop.
std::optional<uint32_t> rejectedStop(const Truth& truth) {
    const auto& r = truth.reports();
    for (size_t k = 0; k < r.size(); ++k) {
        if (r[k].airborne || r[k].groundSpeedKt < kRollKt) continue;
        bool rollOut = false;
        for (size_t m = k; m-- > 0 && tickDiff(r[k].tick, r[m].tick) <= ticks(60.0);)
            rollOut = rollOut || r[m].airborne;
        if (rollOut) continue;
        for (size_t m = k + 1; m < r.size() && !r[m].airborne; ++m)
            if (r[m].groundSpeedKt <= 1.0) {
                for (size_t n = m; n < r.size(); ++n)
                    if (r[n].airborne) return std::nullopt;
                return r[m].tick;
            }
        return std::nullopt;
    }
    return std::nullopt;
}

void groundMotion(const Replay& run, const Track& t, const Truth& truth, const Subject& subject, Findings& f) {
    const bool helicopter = subject.category == AircraftCategory::Rotorcraft;
    const auto& reports = truth.reports();
    // Its truth's lift-offs and touchdowns. A touchdown its feed drew steeper than an aircraft comes down (an altitude
    // that falls to the field in a few seconds) is due no earlier than a descent at kSteepestFpm from its reports
    // in the air before it reaches the field.
    struct Change {
        uint32_t tick, due;
    };
    std::vector<Change> changes;
    for (size_t k = 1; k < reports.size(); ++k) {
        if (reports[k].airborne == reports[k - 1].airborne) continue;
        Change c{reports[k].tick, reports[k].tick};
        for (size_t r = k; !reports[k].airborne && r-- > 0;) {
            if (!reports[r].airborne || tickDiff(c.tick, reports[r].tick) > ticks(kSteepLookSec)) break;
            const double above = std::max(reports[r].altitudeFt - subject.elevationFt, 0.0);
            const uint32_t down = reports[r].tick + static_cast<uint32_t>(ticks(above / kSteepestFpm * 60.0));
            if (tickDiff(down, c.due) > 0) c.due = down;
        }
        changes.push_back(c);
    }
    auto nearChange = [&](uint32_t tick) {
        return std::any_of(changes.begin(), changes.end(), [&](const Change& c) {
            return tickDiff(tick, c.tick) >= -ticks(kFloatSec) && tickDiff(tick, c.due) <= ticks(kFloatSec);
        });
    };
    // A roll-out that braked to a taxi's speed is over, though its flag may stay on until it turns off the runway.
    bool taxisOn = false;
    for (size_t i = 0; i < t.size(); i += 10) {
        const Sample& x = t[i];
        const auto kt = t.secondKt(i);
        const auto j = t.back(i, kSecond);
        if (!x.rollingOut || !x.onGround) taxisOn = false;
        if (x.onGround) {
            if (kt && j && t[*j].onGround && !onTheRunway(x) && !onTheRunway(t[*j]) && *kt > kTaxiCapKt)
                f.add("faster than a taxi off the runway", x.tick,
                      fmt::format("{:.0f} kt ({})", *kt, phaseName(x.phase)));
            if (x.rollingOut && kt && j && t[*j].onGround && t[*j].rollingOut && !taxisOn) {
                const auto before = t.secondKt(*j);
                if (before && *kt > *before + kRollOutGainKt && !liftsOffWithin(t, i, kTouchAndGoSec))
                    f.add("sped up on its roll-out", x.tick,
                          fmt::format("{:.1f} kt to {:.1f} kt in a second", *before, *kt));
                if (*kt < kRollOutTaxiKt) taxisOn = true;
            }
            // A recording whose altitude jumps back up on its roll-out (a stale one) is no feed in the air: its
            // reports on the ground around it tell.
            const auto fed = truth.trend(x.tick);
            auto groundNear = [&] {
                return std::any_of(reports.begin(), reports.end(), [&](const Played& r) {
                    return !r.airborne && std::abs(tickDiff(r.tick, x.tick)) <= ticks(kGroundNearSec);
                });
            };
            if (fed && *fed > subject.elevationFt + kGroundAboveFt && !groundNear())
                f.add("on the ground under its feed in the air", x.tick,
                      fmt::format("its feed at {:.0f} ft, {:.0f} ft above the field ({})", *fed,
                                  *fed - subject.elevationFt, phaseName(x.phase)));
            if (std::fabs(x.altitudeFt - subject.elevationFt - subject.centreFt) > kGroundHeightFt)
                f.add("off the ground's height on the ground", x.tick,
                      fmt::format("at {:.0f} ft, {:+.0f} ft off the ground's height ({})", x.altitudeFt,
                                  x.altitudeFt - subject.elevationFt - subject.centreFt, phaseName(x.phase)));
        } else if (!helicopter && truth.onGround(x.tick) && !nearChange(x.tick)) {
            f.add("floated while its feed rolled", x.tick,
                  fmt::format("{:.0f} ft above the field, its feed on the ground at {:.0f} kt",
                              x.altitudeFt - subject.elevationFt, truth.speedKt(x.tick).value_or(-1)));
        }
    }
    if (helicopter) return;
    // Lift-off: from a take-off roll past rotation, straight along the runway, with its feed in the air.
    const double liftKt = kRotationShare * categoryValues(static_cast<uint32_t>(subject.category)).takeOffSpeedKt;
    const Played* lastFed = reports.empty() ? nullptr : &reports.back();
    for (size_t i = 1; i < t.size(); ++i) {
        const auto p = t.back(i, 1);
        if (!p || !t[*p].onGround || t[i].onGround) continue;
        const auto kt = t.secondKt(*p);
        std::string why;
        if (kt && *kt < liftKt) {
            why = fmt::format("at {:.0f} kt, rotation at {:.0f} kt", *kt, liftKt);
        } else if (const auto r = t.back(*p, ticks(kRollStraightSec))) {
            double slowest = 1e9, turned = 0.0;
            for (size_t k = *r; k <= *p; k += 10) {
                if (!t[k].onGround) continue;
                slowest = std::min(slowest, t.secondKt(k).value_or(1e9));
                turned = std::max(turned, angleOffDeg(t[k].headingRad / kDeg, t[*p].headingRad / kDeg));
            }
            if (slowest < kRollFromKt)
                why = fmt::format("its roll at {:.0f} kt in its last {:.0f} s", slowest, kRollStraightSec);
            else if (turned > kRollStraightDeg)
                why = fmt::format("its heading {:.0f} deg off in its last {:.0f} s on the ground", turned,
                                  kRollStraightSec);
        }
        if (!why.empty()) f.add("lifted off outside a take-off roll", t[i].tick, why);
        // Its feed in the air near it, or its feed ended in a roll past rotation.
        const bool fedUp = std::any_of(reports.begin(), reports.end(), [&](const Played& r) {
            return r.airborne && std::abs(tickDiff(r.tick, t[i].tick)) <= ticks(kLiftOffNearSec);
        });
        const bool endedInRoll =
            lastFed && tickDiff(t[i].tick, lastFed->tick) > 0 && !lastFed->airborne && lastFed->groundSpeedKt >= liftKt;
        if (!fedUp && !endedInRoll)
            f.add("lifted off where its feed did not", t[i].tick,
                  fmt::format("at {:.0f} kt, no report of its feed in the air within {:.0f} s", kt.value_or(-1),
                              kLiftOffNearSec));
    }
    if (const auto stop = rejectedStop(truth)) {
        bool stood = false;
        for (int32_t dt = 0; dt <= ticks(kRejectStopSec) && !stood; dt += 10)
            if (const auto x = t.at(*stop + static_cast<uint32_t>(dt)))
                stood = t[*x].onGround && t.secondKt(*x).value_or(1e9) < kStandKt;
        if (!stood && t.at(*stop))
            f.add("ran on through its feed's rejected take-off", *stop,
                  fmt::format("still moving {:.0f} s after its feed stood", kRejectStopSec));
    }
    (void)run;
}

// Within any kLoopSec on the ground it turns at most kLoopDeg more than its feed's clean way: the turns of the true
// track's filtered positions between legs of kWayLegM at least.
void noLoop(const Track& t, const Truth& truth, const Subject& subject, Findings& f) {
    if (subject.category == AircraftCategory::Rotorcraft) return;
    const auto& r = truth.reports();
    // The feed's way turns somewhere between the reports its two legs run between: across a gap the corner lies
    // anywhere along the chord's time.
    struct WayTurn {
        uint32_t from, until;
        double deg;
    };
    std::vector<WayTurn> wayTurns;
    for (size_t a = 0; a < r.size();) {
        size_t b = a + 1;
        while (b < r.size() && !r[b].airborne && metres(truth.filtered(a), truth.filtered(b)) < kWayLegM) ++b;
        if (b >= r.size() || r[a].airborne || r[b].airborne) {
            a = b;
            continue;
        }
        size_t c = b + 1;
        while (c < r.size() && !r[c].airborne && metres(truth.filtered(b), truth.filtered(c)) < kWayLegM) ++c;
        if (c >= r.size() || r[c].airborne) {
            a = c;
            continue;
        }
        wayTurns.push_back({r[a].tick, r[c].tick,
                            angleOffDeg(bearingDeg(truth.filtered(a), truth.filtered(b)),
                                        bearingDeg(truth.filtered(b), truth.filtered(c)))});
        a = b;
    }
    auto wayTurned = [&](uint32_t from, uint32_t until) {
        double sum = 0.0;
        for (const auto& w : wayTurns)
            if (tickDiff(w.until, from) > 0 && tickDiff(w.from, until) <= 0) sum += w.deg;
        return sum;
    };
    // When its feed was where the aircraft is at a sample: the report nearest it within kWayLagSec before the sample
    // and a little after. An aircraft behind its feed (standing while its feed crept on round a corner, say) turns
    // where its feed turned, later: its turns are weighed against the way it covered, not only against the way its
    // feed took in the same seconds.
    // From the start of a window (earliest): where its feed stood or crept about that place for longer (it stood there
    // minutes, turning round), from the first of those reports on: its turn there is the one its feed made meanwhile.
    // (Walked back over reports within kWayNearM of it, and over a creep slower than kStandKt.)
    auto wasThere = [&](size_t sample, bool earliest) -> std::optional<uint32_t> {
        const Sample& x = t[sample];
        std::optional<size_t> best;
        double bestM = kWayNearM;
        for (size_t q = 0; q < r.size(); ++q) {
            if (tickDiff(r[q].tick, x.tick) < -ticks(kWayLagSec)) continue;
            if (tickDiff(r[q].tick, x.tick) > ticks(kWayAheadSec)) break;
            const double m = metres(truth.filtered(q), x.position);
            if (m < bestM) bestM = m, best = q;
        }
        // A feed that crept on from there for minutes (its positions stale, its reported speed a taxi's) turned where
        // its creep began: the aircraft stood, and turns as it sets off.
        auto creeps = [&](size_t a) {
            const double sec = tickDiff(r[a + 1].tick, r[a].tick) / 100.0;
            return sec > 0.0 && metres(truth.filtered(a), truth.filtered(a + 1)) / sec * kKtPerMetrePerSec < kStandKt;
        };
        // (Further back than kWayLagSec only over such a creep.)
        if (!best && earliest) {
            size_t q = truth.before(x.tick - static_cast<uint32_t>(ticks(kWayLagSec))).value_or(0);
            while (!best && q > 0 && !r[q - 1].airborne && creeps(q - 1))
                if (metres(truth.filtered(--q), x.position) < kWayNearM) best = q;
        }
        if (!best) return std::nullopt;
        size_t q = *best;
        while (earliest && q > 0 && !r[q - 1].airborne &&
               (metres(truth.filtered(q - 1), x.position) < kWayNearM || creeps(q - 1)))
            --q;
        return r[q].tick;
    };
    // The aircraft's turns second by second (tick, degrees, sample), on the ground, in one object without a break.
    struct Turn {
        uint32_t tick;
        double deg;
        size_t sample;
    };
    std::vector<Turn> turns;
    // An aircraft that stands with its nose off its feed's way on from there (where its stand or a stale heading of
    // its feed pointed it) turns onto that way as it sets off: the turn its feed's way does not show. At each set-off
    // (standing a second, then moving): the tick and how far its nose was off that way.
    auto offItsWay = [&](size_t sample, uint32_t fed) {
        const size_t a = truth.before(fed).value_or(0);
        for (size_t b = a + 1; b < r.size() && !r[b].airborne; ++b)
            if (metres(truth.filtered(a), truth.filtered(b)) >= kWayLegM)
                return angleOffDeg(t[sample].headingRad / kDeg, bearingDeg(truth.filtered(a), truth.filtered(b)));
        return 0.0;
    };
    std::vector<std::pair<uint32_t, double>> setOffs;
    for (size_t i = 0; i < t.size(); i += kSecond) {
        const auto j = t.back(i, kSecond);
        const auto h = j ? t.back(*j, kSecond) : std::nullopt;
        if (!h || !t[i].onGround || !t[*j].onGround || !t[*h].onGround) continue;
        auto kt = [&](size_t from, size_t to) { return metres(t[from].position, t[to].position) * kKtPerMetrePerSec; };
        if (kt(*h, *j) < kStandKt && kt(*j, i) >= kStandKt)
            setOffs.emplace_back(t[*j].tick, offItsWay(*j, wasThere(*j, true).value_or(t[*j].tick)));
    }
    auto alignedAtSetOff = [&](uint32_t from, uint32_t until) {
        double sum = 0.0;
        for (const auto& [tick, deg] : setOffs)
            if (tickDiff(tick, from - static_cast<uint32_t>(ticks(kSetOffTurnSec))) >= 0 && tickDiff(tick, until) <= 0)
                sum += deg;
        return sum;
    };
    auto judge = [&] {
        double sum = 0.0;
        size_t first = 0;
        for (size_t k = 0; k < turns.size(); ++k) {
            sum += turns[k].deg;
            while (tickDiff(turns[k].tick, turns[first].tick) > ticks(kLoopSec)) sum -= turns[first++].deg;
            if (sum <= kLoopDeg) continue;
            uint32_t from = turns[first].tick - kSecond, until = turns[k].tick;
            if (const auto fed = wasThere(turns[first].sample, true); fed && tickDiff(*fed, from) < 0)
                from = *fed - kSecond;
            if (const auto fed = wasThere(turns[k].sample, false); fed && tickDiff(*fed, until) > 0) until = *fed;
            const double way = wayTurned(from, until);
            if (sum > way + kLoopDeg + alignedAtSetOff(turns[first].tick, turns[k].tick)) {
                f.add("turned more than its feed's clean way", turns[k].tick,
                      fmt::format("{:.0f} deg in {:.0f} s, its feed's clean way {:.0f} deg", sum,
                                  tickDiff(turns[k].tick, turns[first].tick) / 100.0 + 1.0, way));
                // One finding per loop: start afresh after it.
                sum = 0.0;
                first = k + 1;
            }
        }
        turns.clear();
    };
    // Its taxi into a stand (the engine's own way there, after its feed's end) follows the stand's way.
    auto parking = [&](size_t k) {
        return t[k].phase == MovementPhase::Parking || t[k].phase == MovementPhase::Parked;
    };
    for (size_t i = 0; i < t.size(); i += kSecond) {
        const auto j = t.back(i, kSecond);
        if (!j || !t[i].onGround || !t[*j].onGround || parking(i) || parking(*j)) {
            judge();
            continue;
        }
        turns.push_back({t[i].tick, angleOffDeg(t[*j].headingRad / kDeg, t[i].headingRad / kDeg), i});
    }
    judge();
}

// Its clean speed and path are its true track's as far as its feed went (fedUntil): the way its true track goes on
// beyond is none the aircraft was given (a turn after its feed's last report). After that it keeps to its clean
// speed at its feed's end, and its path is not judged.
void airMotion(const Track& t, const Truth& whole, const Subject& subject, const Played* fedUntil, Findings& f) {
    std::vector<Played> fed;
    if (fedUntil)
        for (const Played& p : whole.reports())
            if (tickDiff(p.tick, fedUntil->tick) <= 0) fed.push_back(p);
    const Truth truth(fedUntil ? fed : whole.reports());
    const int32_t w = ticks(kSurgeWindowSec);
    std::vector<uint32_t> changes;  // the aircraft's own lift-offs and touchdowns
    for (size_t i = 1; i < t.size(); ++i)
        if (t.back(i, 1) && t[i - 1].onGround != t[i].onGround) changes.push_back(t[i].tick);
    auto nearGround = [&](uint32_t tick) {
        return std::any_of(changes.begin(), changes.end(),
                           [&](uint32_t c) { return std::abs(tickDiff(tick, c)) <= ticks(kNearGroundSec); });
    };
    const double turnRate = turnRateDegPerSec(subject.category);
    for (size_t i = 0; i < t.size(); i += 10) {
        const Sample& x = t[i];
        if (x.onGround) continue;
        const auto a = t.back(i, w), b = t.back(i, 2 * w);
        std::optional<double> kt;
        if (a && !t[*a].onGround) kt = metres(t[*a].position, x.position) / kSurgeWindowSec * kKtPerMetrePerSec;
        if (kt && b && !t[*b].onGround) {
            const double before = metres(t[*b].position, t[*a].position) / kSurgeWindowSec * kKtPerMetrePerSec;
            const double rate = nearGround(x.tick) ? kNearGroundSurgeKtPerSec
                                : x.landing || x.altitudeFt - subject.elevationFt < kApproachFt ? kApproachSurgeKtPerSec
                                                                                                : kSurgeKtPerSec;
            if (std::fabs(*kt - before) > rate * kSurgeWindowSec)
                f.add("surged in the air", x.tick,
                      fmt::format("{:.0f} kt over 3 s after {:.0f} kt over the 3 s before (at most {:.0f} kt/s)", *kt,
                                  before, rate));
        }
        if (kt && tickDiff(x.tick, t.createdAt(i)) >= ticks(kCleanFromSec)) {
            const uint32_t asOf = fedUntil && tickDiff(x.tick, fedUntil->tick) > 0 ? fedUntil->tick : x.tick;
            if (const auto clean = truth.speedKt(asOf, kCleanSpeedHalfSec)) {
                // Its reported speed is as clean a speed where its positions bear it out over longer: positions whose
                // time stamps jitter by a few seconds, or that a recording drew in straight legs between sparse
                // fixes, show speeds over half a minute that no aircraft flies, and its reports the true one.
                // (Looked at only where the positions' speed alone would not hold it.)
                double low = *clean, high = *clean;
                const auto reported = truth.reportedKt(asOf, kCleanSpeedHalfSec);
                const bool beyond = *kt > (1.0 + kCleanSpeedShare) * *clean + kCleanSpeedKt ||
                                    *kt < (1.0 - kCleanSpeedShare) * *clean - kCleanSpeedKt;
                if (reported && beyond) {
                    const auto longPositions = truth.speedKt(asOf, kCleanAgreeHalfSec);
                    const auto longReported = truth.reportedKt(asOf, kCleanAgreeHalfSec);
                    if (longPositions && longReported &&
                        std::fabs(*longPositions - *longReported) <= kCleanAgreeShare * *longReported) {
                        low = std::min(low, *reported);
                        high = std::max(high, *reported);
                    }
                }
                auto told = [&](double v) {
                    return reported && std::fabs(*reported - *clean) >= 0.5
                               ? fmt::format("{:.0f} kt, its feed's clean speed {:.0f} kt (its reports {:.0f} kt)", *kt,
                                             v, *reported)
                               : fmt::format("{:.0f} kt, its feed's clean speed {:.0f} kt", *kt, v);
                };
                if (*kt > (1.0 + kCleanSpeedShare) * high + kCleanSpeedKt)
                    f.add("faster than its clean speed", x.tick, told(*clean));
                if (*kt < (1.0 - kCleanSpeedShare) * low - kCleanSpeedKt)
                    f.add("slower than its clean speed", x.tick, told(*clean));
            }
            if (const auto at = truth.at(x.tick)) {
                const double off = metres(*at, x.position);
                const double allowed = std::max(kCleanPathM, *kt / kKtPerMetrePerSec * kCleanPathSec);
                if (off > allowed)
                    f.add("off its clean path", x.tick,
                          fmt::format("{:.0f} m from it (at most {:.0f} m) at {:.0f} kt", off, allowed, *kt));
            }
        }
        if (const auto j = t.back(i, kSecond); j && !t[*j].onGround) {
            const double d = metres(t[*j].position, x.position);
            const double oneKt = d * kKtPerMetrePerSec;
            const auto mid = t.back(i, kSecond / 2);
            if (oneKt > kAirNoseFromKt && mid) {
                const double off = angleOffDeg(t[*mid].headingRad / kDeg, bearingDeg(t[*j].position, x.position));
                if (off > kAirNoseDeg)
                    f.add("nose off its way in the air", x.tick, fmt::format("{:.0f} deg at {:.0f} kt", off, oneKt));
            }
            const double turned = angleOffDeg(t[*j].headingRad / kDeg, x.headingRad / kDeg);
            if (turned > turnRate)
                f.add("turned faster than its category", x.tick,
                      fmt::format("{:.1f} deg in a second (at most {:.1f})", turned, turnRate));
        }
    }
}

}  // namespace

std::vector<Breach> judgeGround(const Replay& run, const Subject& subject, const feedfaults::Applied*) {
    Findings f(run);
    const Track t(run.samples);
    const Truth truth(run.truth);
    const Excused excused(run.feed);
    // Its feed's time also lets it come down ahead of a touchdown that no aeroplane of its category flies so slowly.
    const double slowestKt =
        subject.category == AircraftCategory::Rotorcraft
            ? 0.0
            : kSlowestShare * categoryValues(static_cast<uint32_t>(subject.category)).takeOffSpeedKt;
    const Excused timeExcused(run.feed, slowestKt);
    noJump(t, truth, f);
    staysWhileItsFeedGoesOn(run, t, true, f);
    noTurnOnTheSpot(t, subject, f);
    noseOnItsWay(t, f);
    keepsItsFeedsTime(t, truth, timeExcused, f);
    stopsWithItsFeed(t, truth, excused, f);
    noCrawl(t, truth, excused, f);
    takesOffWithItsFeed(run, t, truth, subject, excused, f);
    neverBelowTheGround(run, t, subject, f);
    statics(run, t, subject, f);
    return f.take();
}

std::vector<Breach> judgeAir(const Replay& run, const Subject& subject, const feedfaults::Applied*) {
    Findings f(run);
    const Track t(run.samples);
    const Truth truth(run.truth);
    const Excused excused(run.feed);
    staysWhileItsFeedGoesOn(run, t, false, f);
    const Truth given(run.feed);
    keepsItsFeedsAltitude(t, truth, &given, &excused, nullptr, f);
    passesOverStrays(run, t, truth, f);
    withItsTrend(t, truth, &excused, run.feed.empty() ? nullptr : &run.feed.back(), f);
    levelAfterItsFeed(run, t, subject, f);
    touchesDownWithItsFeed(run, t, truth, subject, excused, f);
    return f.take();
}

std::vector<Breach> judgePhysical(const Replay& run, const Subject& subject, bool withGroundBasics) {
    Findings f(run);
    const Track t(run.samples);
    const Truth truth(run.truth);
    if (withGroundBasics) {
        noJump(t, truth, f);
        noTurnOnTheSpot(t, subject, f);
        noseOnItsWay(t, f);
    }
    groundMotion(run, t, truth, subject, f);
    noLoop(t, truth, subject, f);
    const Played* fedUntil = run.feed.empty() ? nullptr : &run.feed.back();
    airMotion(t, truth, subject, fedUntil, f);
    keepsItsFeedsAltitude(t, truth, nullptr, nullptr, fedUntil, f);
    withItsTrend(t, truth, nullptr, fedUntil, f);
    return f.take();
}

feedfaults::Context contextOf(const realreplay::Stretch& stretch) {
    return {stretch.elevationFt - stretch.altitudeOffsetFt, stretch.category == AircraftCategory::Rotorcraft};
}

std::vector<std::string> describe(const std::vector<Breach>& breaches, const Subject& subject,
                                  const feedfaults::Applied* fault) {
    std::vector<std::string> out;
    for (const Breach& b : breaches) {
        // A second just before the first report reads 0, not -0.
        const double at = std::round(b.recordedSec) == 0.0 ? 0.0 : b.recordedSec;
        std::string line = fmt::format("[{}] {}: {} at {:.0f} s", b.invariant, subject.name, b.text, at);
        if (b.count > 1) line += fmt::format(" (and {} more)", b.count - 1);
        if (fault) {
            line += "; fault: " + fault->text();
            for (const auto& e : fault->events)
                if (b.recordedSec >= e.fromSec - kRejoinSec && b.recordedSec <= e.untilSec + kRejoinSec)
                    line += fmt::format(" [near: {} at {:.0f} s]", e.what, e.fromSec);
        }
        out.push_back(std::move(line));
    }
    return out;
}

namespace {

// The samples, the feed and the truth of a run as text (VEXA_REPLAY_DUMP names a folder): to look at a finding.
void dump(const realreplay::Replay& run, const std::string& name, const std::string& folder) {
    std::string file = name;
    for (char& c : file)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    std::ofstream out(std::filesystem::path(folder) / (file + ".txt"));
    for (const auto& s : run.samples)
        out << fmt::format("S {:.2f} {} {:.7f} {:.7f} {:.1f} {:.1f} {} {} {}\n", run.recordedSecAt(s.tick), s.objectId,
                           s.position.latitude, s.position.longitude, s.altitudeFt, s.headingRad / kDeg,
                           s.onGround ? 1 : 0, phaseName(s.phase), motionStateName(s.state));
    for (const auto& p : run.feed)
        out << fmt::format("F {:.2f} {:.2f} {:.7f} {:.7f} {:.1f} {:.1f} {}\n", run.recordedSecAt(p.tick), p.recordedSec,
                           p.position.latitude, p.position.longitude, p.altitudeFt, p.groundSpeedKt,
                           p.airborne ? 1 : 0);
    for (const auto& p : run.truth)
        out << fmt::format("T {:.2f} {:.2f} {:.7f} {:.7f} {:.1f} {:.1f} {}\n", run.recordedSecAt(p.tick), p.recordedSec,
                           p.position.latitude, p.position.longitude, p.altitudeFt, p.groundSpeedKt,
                           p.airborne ? 1 : 0);
    for (const auto& c : run.creations)
        out << fmt::format("C {:.2f} {} {:.7f} {:.7f} {:.1f} {}\n", run.recordedSecAt(c.tick), c.objectId,
                           c.position.latitude, c.position.longitude, c.altitudeFt, c.onGround ? 1 : 0);
}

}  // namespace

Judged flyJudged(const realreplay::Stretch& stretch, double firstSeenSec, Family family, std::optional<FeedFault> fault,
                 bool physical) {
    Judged judged;
    std::optional<feedfaults::Faulted> faulted;
    if (fault) {
        faulted = feedfaults::inject(realreplay::stretchRecording(stretch), fault->kind, fault->seed, firstSeenSec,
                                     stretch.fromSec, stretch.untilSec, contextOf(stretch));
        judged.fault = faulted->applied;
    }
    judged.run = realreplay::fly(stretch, firstSeenSec, faulted ? &faulted->flight : nullptr,
                                 faulted && faulted->truth ? &*faulted->truth : nullptr);
    judged.subject = {fmt::format("{}, first seen at {:.0f} s", stretch.name, firstSeenSec),
                      stretch.category,
                      stretch.halfSpanM,
                      stretch.elevationFt,
                      stretch.airport,
                      feedflight::kCgFt};
    const Subject& subject = judged.subject;
    const feedfaults::Applied* applied = judged.fault ? &*judged.fault : nullptr;
    std::vector<Breach> breaches;
    if (family != Family::Air) breaches = judgeGround(judged.run, subject, applied);
    if (family != Family::Ground) {
        auto air = judgeAir(judged.run, subject, applied);
        breaches.insert(breaches.end(), air.begin(), air.end());
    }
    if (physical) {
        auto own = judgePhysical(judged.run, subject, family == Family::Air);
        breaches.insert(breaches.end(), own.begin(), own.end());
    }
    judged.findings = describe(breaches, subject, applied);
    if (const char* folder = std::getenv("VEXA_REPLAY_DUMP"))
        dump(judged.run,
             subject.name + (judged.fault ? fmt::format(" {} {}", feedfaults::kindName(fault->kind), fault->seed) : ""),
             folder);
    // An aircraft is flown from two reports of its feed at least, the second there before the first is due (the engine
    // plays a report 30 s after it came): of one alone (a recording whose last position is held to its end, first
    // seen there, or one whose next report comes minutes later) the feed cannot tell where it goes, and the engine
    // creates nothing. A report a second or less after the one the engine took tells it nothing new (it takes none).
    bool flyable = false;
    std::optional<Played> taken;
    for (const Played& p : judged.run.feed) {
        if (taken && p.recordedSec - taken->recordedSec <= 1.0) continue;
        if (taken && tickDiff(p.tick, taken->tick) <= ticks(kPlayedAfterSec)) flyable = true;
        taken = p;
    }
    if (judged.run.samples.empty() && flyable)
        judged.findings.push_back(fmt::format("[never in the simulator] {}", subject.name));
    for (const auto& v : judged.run.violations)
        judged.findings.push_back(fmt::format("[harness] {}: {}", subject.name, v));
    return judged;
}

}  // namespace replayjudge
