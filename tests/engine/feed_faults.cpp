#include "tests/engine/feed_faults.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <set>

#include <fmt/format.h>

#include "foundation/geodesy.h"
#include "tests/engine/real_replay.h"

namespace feedfaults {

namespace {

constexpr double kDeg = 0.017453292519943295;
constexpr double kFeetPerMetre = 3.280839895;
constexpr double kKtPerMetrePerSec = 1.9438444924406046;
// The parser has a report with a ground speed up to this on the ground, whatever its altitude.
constexpr double kParserGroundKt = 35.0;
// A report's aircraft moves where the positions 5 s either side lie this fast apart.
constexpr double kMovingKt = 3.0;
// It stands where its positions stay this close for this long.
constexpr double kStandingM = 10.0;
constexpr double kStandingSec = 15.0;
// It climbs or descends where its altitude 15 s either side differs by this much (500 ft/min).
constexpr double kClimbFt = 125.0;

// Uniform numbers from the seed's generator, the same on every platform.
class Draw {
public:
    explicit Draw(uint32_t seed) : rng_(seed) {}
    double u() { return static_cast<double>(rng_()) / 4294967296.0; }
    double between(double low, double high) { return low + (high - low) * u(); }
    size_t index(size_t n) { return std::min(n - 1, static_cast<size_t>(u() * static_cast<double>(n))); }
    bool coin() { return u() < 0.5; }

private:
    std::mt19937 rng_;
};

double round25(double ft) { return std::round(ft / 25.0) * 25.0; }

// The recording as the fault looks at it.
class View {
public:
    View(const rtstub::RecordedFlight& flight, double firstSeenSec, double fromSec, double untilSec)
        : flight_(flight), t0_(flight.reports.front().unixTime), from_(std::max(fromSec, firstSeenSec)),
          until_(untilSec) {
        const auto handed = realreplay::handedReports(flight, firstSeenSec, fromSec, untilSec);
        handed_.insert(handed.begin(), handed.end());
        for (size_t i = 0; i < flight.reports.size(); ++i)
            if (inWindow(i)) window_.push_back(i);
    }
    const std::vector<rtstub::RecordedReport>& reports() const { return flight_.reports; }
    double sec(size_t i) const { return flight_.reports[i].unixTime - t0_; }
    bool inWindow(size_t i) const { return sec(i) >= from_ && sec(i) <= until_; }
    bool handed(size_t i) const { return handed_.count(i) != 0; }
    const std::vector<size_t>& window() const { return window_; }
    // The window's reports handed over, in order.
    std::vector<size_t> handedInWindow() const {
        std::vector<size_t> out;
        for (size_t i : window_)
            if (handed(i)) out.push_back(i);
        return out;
    }
    // On the ground as the parser has it (the field's elevation aside).
    bool ground(size_t i) const {
        const auto& r = flight_.reports[i];
        return r.groundReported || !r.altitudeFt || *r.altitudeFt <= 0.0 ||
               r.groundSpeedKt.value_or(0.0) <= kParserGroundKt;
    }
    // The report nearest to a time.
    size_t at(double secs) const {
        const auto& reports = flight_.reports;
        auto it = std::lower_bound(reports.begin(), reports.end(), t0_ + secs,
                                   [](const rtstub::RecordedReport& r, double t) { return r.unixTime < t; });
        if (it == reports.end()) return reports.size() - 1;
        if (it != reports.begin() && (t0_ + secs) - std::prev(it)->unixTime < it->unixTime - (t0_ + secs)) --it;
        return static_cast<size_t>(it - reports.begin());
    }
    LatLon position(size_t i) const { return LatLon{flight_.reports[i].latitude, flight_.reports[i].longitude}; }
    // How fast its positions move around the report (5 s either side).
    double speedKt(size_t i) const {
        const size_t a = at(sec(i) - 5.0), b = at(sec(i) + 5.0);
        const double dt = sec(b) - sec(a);
        return dt > 0.0 ? gf_distanceNm(position(a), position(b)) * 1852.0 / dt * kKtPerMetrePerSec : 0.0;
    }
    bool moving(size_t i) const { return speedKt(i) > kMovingKt; }
    // Where it goes at the report: from its position some metres before to some metres after; its reported track
    // where it stands.
    double wayDeg(size_t i) const {
        const auto& reports = flight_.reports;
        size_t a = i, b = i;
        while (a > 0 && gf_distanceNm(position(a), position(i)) * 1852.0 < 5.0 && sec(i) - sec(a) < 30.0) --a;
        while (b + 1 < reports.size() && gf_distanceNm(position(b), position(i)) * 1852.0 < 5.0 &&
               sec(b) - sec(i) < 30.0)
            ++b;
        if (gf_distanceNm(position(a), position(b)) * 1852.0 >= 5.0)
            return gf_initialBearing(position(a), position(b)) / kDeg;
        return reports[i].trackDeg.value_or(0.0);
    }
    std::optional<double> altitude(size_t i) const {
        const auto& r = flight_.reports[i];
        if (ground(i)) return std::nullopt;
        return r.altitudeFt;
    }
    // +1 climbing, -1 descending, 0 neither, by its altitudes 15 s either side.
    int trend(size_t i) const {
        const auto before = altitude(at(sec(i) - 15.0)), now = altitude(i), after = altitude(at(sec(i) + 15.0));
        if (!before || !now || !after) return 0;
        if (*now - *before > kClimbFt && *after - *now > kClimbFt) return 1;
        if (*before - *now > kClimbFt && *now - *after > kClimbFt) return -1;
        return 0;
    }
    // Spans of the window where it stands on the ground: [first, last] reports.
    std::vector<std::pair<size_t, size_t>> standing() const {
        std::vector<std::pair<size_t, size_t>> spans;
        for (size_t k = 0; k < window_.size();) {
            const size_t first = window_[k];
            size_t end = k;
            while (end + 1 < window_.size() && ground(window_[end + 1]) && ground(first) &&
                   gf_distanceNm(position(first), position(window_[end + 1])) * 1852.0 <= kStandingM)
                ++end;
            if (end > k && sec(window_[end]) - sec(first) >= kStandingSec) {
                spans.emplace_back(first, window_[end]);
                k = end + 1;
            } else {
                ++k;
            }
        }
        return spans;
    }

private:
    const rtstub::RecordedFlight& flight_;
    double t0_, from_, until_;
    std::set<size_t> handed_;
    std::vector<size_t> window_;
};

LatLon moved(const LatLon& from, double bearingDeg, double metres) {
    return gf_destinationPoint(from, bearingDeg * kDeg, metres * kFeetPerMetre);
}

void setPosition(rtstub::RecordedReport& r, const LatLon& at) {
    r.latitude = at.latitude;
    r.longitude = at.longitude;
}

// Keeps of the reports the one at or after each `every` seconds, from a phase.
void thin(rtstub::RecordedFlight& flight, const View& view, double every, double phase, bool onlyInTheAir,
          Applied& applied) {
    std::set<size_t> dropped;
    double next = -1e18;
    bool first = true;
    for (size_t i : view.window()) {
        if (onlyInTheAir && view.ground(i)) continue;
        if (first) {
            next = view.sec(i) + phase;
            first = false;
        }
        if (view.sec(i) >= next) {
            next = view.sec(i) + every;
            continue;
        }
        dropped.insert(i);
    }
    if (dropped.empty()) return;
    applied.events.push_back({fmt::format("one report every {:.0f} s{} ({} left out)", every,
                                          onlyInTheAir ? " in the air" : "", dropped.size()),
                              view.sec(*dropped.begin()), view.sec(*dropped.rbegin()), every});
    std::vector<rtstub::RecordedReport> kept;
    for (size_t i = 0; i < flight.reports.size(); ++i)
        if (dropped.count(i) == 0) kept.push_back(flight.reports[i]);
    flight.reports = std::move(kept);
}

// Leaves out the reports from a time for a while.
void gap(rtstub::RecordedFlight& flight, const View& view, double fromSec, double seconds, Applied& applied) {
    std::vector<rtstub::RecordedReport> kept;
    size_t left = 0;
    for (size_t i = 0; i < flight.reports.size(); ++i) {
        if (view.sec(i) >= fromSec && view.sec(i) < fromSec + seconds) {
            ++left;
            continue;
        }
        kept.push_back(flight.reports[i]);
    }
    if (left == 0) return;
    applied.events.push_back({fmt::format("no report for {:.0f} s", seconds), fromSec, fromSec + seconds, seconds});
    flight.reports = std::move(kept);
}

// Two picks from candidates, apart by at least `apart` seconds where the candidates allow.
std::vector<size_t> twoApart(const std::vector<size_t>& candidates, const View& view, double apart, Draw& draw) {
    if (candidates.empty()) return {};
    const size_t a = candidates[draw.index(candidates.size())];
    std::vector<size_t> far;
    for (size_t c : candidates)
        if (std::fabs(view.sec(c) - view.sec(a)) >= apart) far.push_back(c);
    if (far.empty()) {
        for (size_t c : candidates)
            if (c != a) far.push_back(c);
    }
    if (far.empty()) return {a};
    return {a, far[draw.index(far.size())]};
}

std::vector<size_t> airSpanOf(const View& view, double seconds, Draw& draw) {
    const auto handed = view.handedInWindow();
    std::vector<size_t> starts;
    for (size_t k = 0; k < handed.size(); ++k) {
        if (view.ground(handed[k])) continue;
        bool allAir = true;
        size_t m = k;
        for (; m < handed.size() && view.sec(handed[m]) - view.sec(handed[k]) <= seconds; ++m)
            allAir = allAir && !view.ground(handed[m]);
        if (allAir && m < handed.size()) starts.push_back(k);
    }
    if (starts.empty()) return {};
    const size_t k = starts[draw.index(starts.size())];
    std::vector<size_t> span;
    for (size_t m = k; m < handed.size() && view.sec(handed[m]) - view.sec(handed[k]) <= seconds; ++m)
        span.push_back(handed[m]);
    return span;
}

// A span of handed reports in the air that lasts `seconds` from a drawn start, or as long as the air lasts when it
// lasts less (down to a minute; none: no minute in the air).
std::vector<size_t> airSpan(const View& view, double seconds, Draw& draw) {
    for (; seconds >= 60.0; seconds *= 0.75)
        if (auto span = airSpanOf(view, seconds, draw); !span.empty()) return span;
    return {};
}

}  // namespace

std::string_view kindName(Kind kind) {
    switch (kind) {
    case Kind::Jitter: return "position jitter";
    case Kind::Jump: return "position jumps";
    case Kind::StandingTrack: return "a stale or noisy track while standing";
    case Kind::StaleSpeed: return "a stale speed";
    case Kind::Thin5: return "a report every 5 s";
    case Kind::Thin10: return "a report every 10 s";
    case Kind::CruiseOnGround: return "a stale cruise altitude on the ground";
    case Kind::GroundGap: return "a gap on the ground";
    case Kind::Repeat: return "a repeated report";
    case Kind::OutOfOrder: return "a report out of order";
    case Kind::Seesaw: return "altitudes seesawing";
    case Kind::StrayInClimb: return "stray altitudes in a climb";
    case Kind::StrayInDescent: return "stray altitudes in a descent";
    case Kind::PositionSteps: return "positions in steps";
    case Kind::AirThin10: return "a report every 10 s in the air";
    case Kind::AirGap: return "a gap in the air";
    }
    return "?";
}

bool onTheGround(Kind kind) {
    switch (kind) {
    case Kind::Seesaw:
    case Kind::StrayInClimb:
    case Kind::StrayInDescent:
    case Kind::PositionSteps:
    case Kind::AirThin10:
    case Kind::AirGap: return false;
    default: return true;
    }
}

std::string Applied::text() const {
    std::string out = fmt::format("{}, seed {}:", kindName(kind), seed);
    if (events.empty()) return out + " found no place";
    for (size_t k = 0; k < events.size(); ++k)
        out += fmt::format("{} {} at {:.0f}", k == 0 ? "" : ";", events[k].what, events[k].fromSec) +
               (events[k].untilSec > events[k].fromSec ? fmt::format("-{:.0f} s", events[k].untilSec) : " s");
    return out;
}

Faulted inject(const rtstub::RecordedFlight& recording, Kind kind, uint32_t seed, double firstSeenSec, double fromSec,
               double untilSec) {
    Faulted out{recording, Applied{kind, seed, {}}};
    auto& reports = out.flight.reports;
    const View view(recording, firstSeenSec, fromSec, untilSec);
    Draw draw(seed);
    Applied& applied = out.applied;
    const auto handed = view.handedInWindow();
    auto handedWhere = [&](auto keep) {
        std::vector<size_t> picked;
        for (size_t k = 1; k + 1 < handed.size(); ++k)
            if (keep(handed[k], k)) picked.push_back(k);
        return picked;
    };

    switch (kind) {
    case Kind::Jitter: {
        const double amplitude = draw.between(3.0, 10.0);
        size_t n = 0;
        double first = 0.0, last = 0.0;
        for (size_t i : view.window()) {
            if (!view.ground(i)) continue;
            setPosition(reports[i],
                        moved(view.position(i), draw.between(0.0, 360.0), amplitude * draw.between(0.5, 1.0)));
            if (n++ == 0) first = view.sec(i);
            last = view.sec(i);
        }
        if (n > 0)
            applied.events.push_back(
                {fmt::format("positions up to {:.1f} m off on {} reports", amplitude, n), first, last, amplitude});
        break;
    }
    case Kind::Jump: {
        const auto picks = twoApart(handedWhere([&](size_t i, size_t) { return view.ground(i); }), view, 60.0, draw);
        bool sideways = draw.coin();
        for (size_t k : picks) {
            const size_t i = handed[k];
            const double metres = draw.between(30.0, 400.0);
            const double way = view.wayDeg(i);
            const double bearing = sideways ? way + (draw.coin() ? 90.0 : -90.0) : way + (draw.coin() ? 0.0 : 180.0);
            setPosition(reports[i], moved(view.position(i), bearing, metres));
            applied.events.push_back({fmt::format("a jump {:.0f} m {}", metres, sideways ? "to the side" : "along"),
                                      view.sec(i), view.sec(i), metres});
            sideways = !sideways;
        }
        break;
    }
    case Kind::StandingTrack: {
        const bool stale = draw.coin();
        auto spans = view.standing();
        if (spans.size() > 2) spans.resize(2);
        for (const auto& [first, last] : spans) {
            const double staleDeg = std::fmod(view.wayDeg(first) + draw.between(60.0, 180.0), 360.0);
            for (size_t i = first; i <= last; ++i) {
                const double deg = stale ? staleDeg : draw.between(0.0, 360.0);
                reports[i].trackDeg = deg;
                reports[i].trueHeadingDeg = deg;
            }
            applied.events.push_back({stale ? fmt::format("a stale track of {:.0f} deg while standing", staleDeg)
                                            : "a noisy track while standing",
                                      view.sec(first), view.sec(last), stale ? staleDeg : 360.0});
        }
        break;
    }
    case Kind::StaleSpeed: {
        std::vector<size_t> starts;
        for (size_t i : view.window())
            if (view.ground(i) && view.moving(i)) starts.push_back(i);
        if (starts.empty()) break;
        const size_t start = starts[draw.index(starts.size())];
        const double seconds = draw.between(30.0, 90.0);
        std::optional<double> kept;
        for (size_t i = start + 1; i-- > 0 && !kept;) kept = reports[i].groundSpeedKt;
        const bool zero = draw.coin() || !kept;
        size_t n = 0;
        double last = view.sec(start);
        for (size_t i = start; i < reports.size() && view.sec(i) <= view.sec(start) + seconds && view.inWindow(i);
             ++i) {
            if (!view.ground(i)) break;
            reports[i].groundSpeedKt = zero ? 0.0 : *kept;
            ++n;
            last = view.sec(i);
        }
        applied.events.push_back({zero ? fmt::format("speed 0 on {} reports", n)
                                       : fmt::format("speed {:.0f} kt kept on {} reports", *kept, n),
                                  view.sec(start), last, zero ? 0.0 : *kept});
        break;
    }
    case Kind::Thin5: thin(out.flight, view, 5.0, draw.between(0.0, 5.0), false, applied); break;
    case Kind::Thin10: thin(out.flight, view, 10.0, draw.between(0.0, 10.0), false, applied); break;
    case Kind::CruiseOnGround: {
        // Where the parser could take it for the air: a ground report faster than it has on the ground whatever
        // the altitude (a take-off roll or a roll-out); else anywhere on the ground.
        auto fast = handedWhere([&](size_t i, size_t) {
            return view.ground(i) && reports[i].groundSpeedKt.value_or(0.0) > kParserGroundKt;
        });
        if (fast.empty()) fast = handedWhere([&](size_t i, size_t) { return view.ground(i); });
        if (fast.empty()) break;
        const size_t k0 = fast[draw.index(fast.size())];
        const size_t count = 3 + draw.index(6);
        const double altitude = round25(draw.between(20000.0, 39000.0));
        size_t n = 0;
        const double from = view.sec(handed[k0]);
        double until = from;
        for (size_t k = k0; k < handed.size() && n < count && view.ground(handed[k]); ++k, ++n)
            until = view.sec(handed[k]);
        for (size_t i = handed[k0]; i < reports.size() && view.sec(i) <= until; ++i) {
            reports[i].altitudeFt = altitude;
            reports[i].groundReported = false;
        }
        applied.events.push_back(
            {fmt::format("{:.0f} ft on {} reports on the ground", altitude, n), from, until, altitude});
        break;
    }
    case Kind::GroundGap: {
        const double seconds = std::round(draw.between(60.0, 120.0));
        std::vector<size_t> starts;
        for (size_t i : view.window())
            if (view.ground(i) && view.sec(i) + seconds + 10.0 <= view.sec(view.window().back())) starts.push_back(i);
        if (starts.empty()) break;
        gap(out.flight, view, view.sec(starts[draw.index(starts.size())]), seconds, applied);
        break;
    }
    case Kind::Repeat:
    case Kind::OutOfOrder: {
        const auto picks =
            handedWhere([&](size_t i, size_t k) { return view.ground(i) && view.moving(i) && k + 2 < handed.size(); });
        if (picks.empty()) break;
        const size_t k = picks[draw.index(picks.size())];
        const size_t i = handed[k];
        if (kind == Kind::Repeat) {
            const size_t before = handed[k - 1];
            const double time = reports[i].unixTime;
            reports[i] = reports[before];
            reports[i].unixTime = time;
            applied.events.push_back({fmt::format("the report of {:.0f} s again", view.sec(before)), view.sec(i),
                                      view.sec(i), view.sec(i) - view.sec(before)});
        } else {
            const size_t next = handed[k + 1];
            std::swap(reports[i], reports[next]);
            std::swap(reports[i].unixTime, reports[next].unixTime);
            applied.events.push_back(
                {fmt::format("the reports of {:.0f} and {:.0f} s the other way round", view.sec(i), view.sec(next)),
                 view.sec(i), view.sec(next), view.sec(next) - view.sec(i)});
        }
        break;
    }
    case Kind::Seesaw:
    case Kind::PositionSteps: {
        const double seconds = draw.between(120.0, 240.0);
        const auto span = airSpan(view, seconds, draw);
        if (span.size() < 4) break;
        const double feet = round25(draw.between(300.0, 500.0));
        const size_t parity = draw.coin() ? 1 : 0;
        for (size_t m = 1; m < span.size(); ++m) {
            if (m % 2 != parity) continue;
            auto& r = reports[span[m]];
            if (kind == Kind::Seesaw && r.altitudeFt)
                r.altitudeFt = *r.altitudeFt + feet;
            else if (kind == Kind::PositionSteps)
                setPosition(r, view.position(span[m - 1]));
        }
        applied.events.push_back({kind == Kind::Seesaw ? fmt::format("every other report {:.0f} ft higher", feet)
                                                       : std::string("every other report at the position before"),
                                  view.sec(span.front()), view.sec(span.back()), kind == Kind::Seesaw ? feet : 0.0});
        break;
    }
    case Kind::StrayInClimb:
    case Kind::StrayInDescent: {
        const int want = kind == Kind::StrayInClimb ? 1 : -1;
        const auto picks = twoApart(
            handedWhere([&](size_t i, size_t) { return !view.ground(i) && view.trend(i) == want; }), view, 30.0, draw);
        for (size_t k : picks) {
            auto& r = reports[handed[k]];
            const double off = round25(draw.between(1000.0, 30000.0));
            double altitude = *r.altitudeFt + (draw.coin() ? off : -off);
            if (altitude < 100.0) altitude = *r.altitudeFt + off;
            applied.events.push_back(
                {fmt::format("a report at {:.0f} ft, {:+.0f} ft off", altitude, altitude - *r.altitudeFt),
                 view.sec(handed[k]), view.sec(handed[k]), altitude - *r.altitudeFt});
            r.altitudeFt = altitude;
        }
        break;
    }
    case Kind::AirThin10: thin(out.flight, view, 10.0, draw.between(0.0, 10.0), true, applied); break;
    case Kind::AirGap: {
        const auto span = airSpan(view, 70.0, draw);
        if (span.empty()) break;
        gap(out.flight, view, view.sec(span.front()), 60.0, applied);
        break;
    }
    }
    std::sort(applied.events.begin(), applied.events.end(),
              [](const Event& a, const Event& b) { return a.fromSec < b.fromSec; });
    return out;
}

}  // namespace feedfaults
