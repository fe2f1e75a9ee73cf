/*
 * Injects one named fault into a copy of a recorded flight for engine tests, using a seeded
 * generator so the same seed always gives the same result. `inject` builds a `View` over the
 * flight it is given and picks reports by what the view finds: on the ground, in the air, moving,
 * standing, climbing, rolling. It then edits, drops, reorders or appends reports in the copy and
 * records each change as an `Event` in `Applied`. Kinds that change what the aircraft itself did
 * also set `truth` to the faulted flight. The four run kinds call `inject` again for two or three
 * other kinds, applied one after another to the same copy.
 */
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

// Radians per degree; the next two constants turn metres into feet and metres a second into knots.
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
    // Divides the raw 32-bit output by 2^32, giving a value in [0, 1). The standard's
    // distributions are not used because their output may differ between library implementations,
    // while mt19937's output sequence is fixed.
    double u() { return static_cast<double>(rng_()) / 4294967296.0; }
    double between(double low, double high) { return low + (high - low) * u(); }
    // Gives a value from 0 to n - 1, with the min clamping any rounding up to n. n must not be 0,
    // or n - 1 wraps around; every caller checks for an empty list first.
    size_t index(size_t n) { return std::min(n - 1, static_cast<size_t>(u() * static_cast<double>(n))); }
    bool coin() { return u() < 0.5; }

private:
    std::mt19937 rng_;
};

double round25(double ft) { return std::round(ft / 25.0) * 25.0; }

// The recording as the fault looks at it.
class View {
public:
    // Times are seconds since the flight's first report, so the flight needs at least one report.
    // The window starts at the later of `fromSec` and `firstSeenSec` and ends at `untilSec`, both
    // ends included.
    View(const rtstub::RecordedFlight& flight, double firstSeenSec, double fromSec, double untilSec)
        : flight_(flight), t0_(flight.reports.front().unixTime), from_(std::max(fromSec, firstSeenSec)),
          until_(untilSec) {
        // Indices into the flight's reports, kept in a set so that `handed` can look one up by
        // index.
        const auto handed = realreplay::handedReports(flight, firstSeenSec, fromSec, untilSec);
        handed_.insert(handed.begin(), handed.end());
        // The window holds report indices in recording order, so every scan over it runs forward
        // in time.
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
        // A missing ground speed counts as 0 kt and so as on the ground. A report at 3000 ft doing
        // 30 kt is on the ground here, because of its speed alone.
        return r.groundReported || !r.altitudeFt || *r.altitudeFt <= 0.0 ||
               r.groundSpeedKt.value_or(0.0) <= kParserGroundKt;
    }
    // The report nearest to a time.
    size_t at(double secs) const {
        const auto& reports = flight_.reports;
        // Binary search, which needs the reports sorted by `unixTime`. It finds the first report
        // at or after the wanted time.
        auto it = std::lower_bound(reports.begin(), reports.end(), t0_ + secs,
                                   [](const rtstub::RecordedReport& r, double t) { return r.unixTime < t; });
        // Times past the last report give the last report.
        if (it == reports.end()) return reports.size() - 1;
        // Steps back when the previous report is strictly nearer, so a tie goes to the later one.
        // With reports at 0, 4 and 10 s, asking for 6 s gives the one at 4 s, which is 2 s away
        // instead of 4 s.
        if (it != reports.begin() && (t0_ + secs) - std::prev(it)->unixTime < it->unixTime - (t0_ + secs)) --it;
        return static_cast<size_t>(it - reports.begin());
    }
    LatLon position(size_t i) const { return LatLon{flight_.reports[i].latitude, flight_.reports[i].longitude}; }
    // How fast its positions move around the report (5 s either side).
    double speedKt(size_t i) const {
        // At the ends of the recording, both `at` calls can land on nearer reports, or on the same
        // report, so `dt` can be under 10 s or zero.
        const size_t a = at(sec(i) - 5.0), b = at(sec(i) + 5.0);
        const double dt = sec(b) - sec(a);
        // Converts nautical miles to metres, divides by the time to get metres a second, then
        // converts to knots. For example, 20 m over 10 s is 2 m/s, or about 3.9 kt, which counts
        // as moving. With `dt` at zero the result is 0.
        return dt > 0.0 ? gf_distanceNm(position(a), position(b)) * 1852.0 / dt * kKtPerMetrePerSec : 0.0;
    }
    bool moving(size_t i) const { return speedKt(i) > kMovingKt; }
    // Where it goes at the report: from its position some metres before to some metres after; its reported track
    // where it stands.
    double wayDeg(size_t i) const {
        const auto& reports = flight_.reports;
        // Each end walks outward until it reaches the first report 5 m or more from report `i`, or
        // 30 s away, or the end of the recording.
        size_t a = i, b = i;
        while (a > 0 && gf_distanceNm(position(a), position(i)) * 1852.0 < 5.0 && sec(i) - sec(a) < 30.0) --a;
        while (b + 1 < reports.size() && gf_distanceNm(position(b), position(i)) * 1852.0 < 5.0 &&
               sec(b) - sec(i) < 30.0)
            ++b;
        // The bearing comes back in radians and is turned into degrees.
        if (gf_distanceNm(position(a), position(b)) * 1852.0 >= 5.0)
            return gf_initialBearing(position(a), position(b)) / kDeg;
        // Where the positions within 30 s never get 5 m apart, it falls back to the reported
        // track, and to 0 when there is none.
        return reports[i].trackDeg.value_or(0.0);
    }
    std::optional<double> altitude(size_t i) const {
        const auto& r = flight_.reports[i];
        // Reports that `ground` calls ground have no altitude here, even when they carry one.
        if (ground(i)) return std::nullopt;
        return r.altitudeFt;
    }
    // +1 climbing, -1 descending, 0 neither, by its altitudes 15 s either side.
    int trend(size_t i) const {
        const auto before = altitude(at(sec(i) - 15.0)), now = altitude(i), after = altitude(at(sec(i) + 15.0));
        // Any of the three altitudes being on the ground or missing gives 0.
        if (!before || !now || !after) return 0;
        // Both halves must change by more than 125 ft. Altitudes of 1000, 1200 and 1400 ft give
        // +1, while 1000, 1100 and 1400 ft give 0, because the first half changes by only 100 ft.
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
            // Grows the span while each next report in the window is on the ground and within 10 m
            // of the span's first report. The distance is always measured from the first report,
            // so a slow creep ends the span.
            while (end + 1 < window_.size() && ground(window_[end + 1]) && ground(first) &&
                   gf_distanceNm(position(first), position(window_[end + 1])) * 1852.0 <= kStandingM)
                ++end;
            // A span needs at least two reports and must last 15 s or more. A span that is kept is
            // skipped over as a whole, so spans never overlap.
            if (end > k && sec(window_[end]) - sec(first) >= kStandingSec) {
                spans.emplace_back(first, window_[end]);
                // After a span that is not kept, the search starts again at the very next report.
                k = end + 1;
            } else {
                ++k;
            }
        }
        return spans;
    }

private:
    // Only a reference, so the flight passed in must outlive the view. `inject` builds the view
    // from its input recording, so edits to the output copy never change what the view reports.
    const rtstub::RecordedFlight& flight_;
    double t0_, from_, until_;
    // Report indices that `realreplay::handedReports` returned for this window.
    std::set<size_t> handed_;
    std::vector<size_t> window_;
};

// Turns the bearing from degrees into radians and the distance from metres into feet before
// passing them to `gf_destinationPoint`.
LatLon moved(const LatLon& from, double bearingDeg, double metres) {
    return gf_destinationPoint(from, bearingDeg * kDeg, metres * kFeetPerMetre);
}

void setPosition(rtstub::RecordedReport& r, const LatLon& at) {
    r.latitude = at.latitude;
    r.longitude = at.longitude;
}

// Keeps of the reports the one at or after each `every` seconds, from a phase.
std::set<size_t> thinned(const View& view, double every, double phase, bool onlyInTheAir);

void thin(rtstub::RecordedFlight& flight, const View& view, double every, double phase, bool onlyInTheAir,
          Applied& applied) {
    // The indices come from the view and are used directly on `flight`, so the two must still line
    // up report for report when this runs.
    const std::set<size_t> dropped = thinned(view, every, phase, onlyInTheAir);
    if (dropped.empty()) return;
    // The event runs from the first dropped report to the last, and its value is the thinning
    // interval.
    applied.events.push_back({fmt::format("one report every {:.0f} s{} ({} left out)", every,
                                          onlyInTheAir ? " in the air" : "", dropped.size()),
                              view.sec(*dropped.begin()), view.sec(*dropped.rbegin()), every});
    // Rebuilds the list without the dropped indices instead of erasing them one by one, which
    // would shift the indices still to be checked.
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
        // The range is half-open, `[fromSec, fromSec + seconds)`, and covers every report, not
        // only those in the window or those handed over.
        if (view.sec(i) >= fromSec && view.sec(i) < fromSec + seconds) {
            ++left;
            continue;
        }
        kept.push_back(flight.reports[i]);
    }
    // When nothing falls in the range, no event is recorded and the flight stays as it was.
    if (left == 0) return;
    applied.events.push_back({fmt::format("no report for {:.0f} s", seconds), fromSec, fromSec + seconds, seconds});
    flight.reports = std::move(kept);
}

// Two picks from candidates, apart by at least `apart` seconds where the candidates allow.
std::vector<size_t> twoApart(const std::vector<size_t>& candidates, const View& view, double apart, Draw& draw) {
    if (candidates.empty()) return {};
    // The first pick is drawn evenly from all the candidates.
    const size_t a = candidates[draw.index(candidates.size())];
    std::vector<size_t> far;
    for (size_t c : candidates)
        if (std::fabs(view.sec(c) - view.sec(a)) >= apart) far.push_back(c);
    // When no candidate lies far enough away, any other candidate will do.
    if (far.empty()) {
        for (size_t c : candidates)
            if (c != a) far.push_back(c);
    }
    // With a single candidate, only one pick comes back.
    if (far.empty()) return {a};
    return {a, far[draw.index(far.size())]};
}

// Collects the positions in `handed` from which every handed report within `seconds` is in the
// air, then draws one and returns the report indices of that stretch. Returns an empty list when
// no position qualifies.
std::vector<size_t> airSpanOf(const View& view, double seconds, Draw& draw) {
    const auto handed = view.handedInWindow();
    std::vector<size_t> starts;
    for (size_t k = 0; k < handed.size(); ++k) {
        if (view.ground(handed[k])) continue;
        bool allAir = true;
        size_t m = k;
        // Reports that were not handed over are not checked, so one on the ground between two
        // handed air reports does not break the stretch.
        for (; m < handed.size() && view.sec(handed[m]) - view.sec(handed[k]) <= seconds; ++m)
            allAir = allAir && !view.ground(handed[m]);
        // `m < handed.size()` requires a handed report beyond the stretch. A start that runs into
        // the end of the window could not last the full `seconds`, so it is not counted.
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
    // Each try asks for three quarters of the last. Starting at 200 s, the tries are 200, 150,
    // 112.5, 84.4 and 63.3 s, after which 47.5 s is under a minute and the search gives up.
    for (; seconds >= 60.0; seconds *= 0.75)
        if (auto span = airSpanOf(view, seconds, draw); !span.empty()) return span;
    return {};
}

// A span of handed reports all on the ground (or all in the air) that lasts `seconds` from a drawn start, or as long
// as that lasts when it lasts less (down to a minute; none: no such minute).
std::vector<size_t> spanOn(const View& view, double seconds, bool ground, Draw& draw) {
    // Behaves like `airSpan` with the ground-or-air side as a parameter. `spanOn(view, s, false,
    // draw)` checks the same things as `airSpan`.
    const auto handed = view.handedInWindow();
    for (; seconds >= 60.0; seconds *= 0.75) {
        std::vector<size_t> starts;
        for (size_t k = 0; k < handed.size(); ++k) {
            // A start must lie on the wanted side, and so must every handed report up to `seconds`
            // later.
            if (view.ground(handed[k]) != ground) continue;
            bool same = true;
            size_t m = k;
            for (; m < handed.size() && view.sec(handed[m]) - view.sec(handed[k]) <= seconds; ++m)
                same = same && view.ground(handed[m]) == ground;
            // As in `airSpanOf`, a handed report must exist beyond the stretch, so the chosen
            // stretch really lasts `seconds`.
            if (same && m < handed.size()) starts.push_back(k);
        }
        if (starts.empty()) continue;
        const size_t k = starts[draw.index(starts.size())];
        std::vector<size_t> span;
        for (size_t m = k; m < handed.size() && view.sec(handed[m]) - view.sec(handed[k]) <= seconds; ++m)
            span.push_back(handed[m]);
        return span;
    }
    return {};
}

// Leaves out every report after the one at index `last`.
void endAfter(rtstub::RecordedFlight& flight, size_t last) { flight.reports.resize(last + 1); }

// Whether a report on the ground lies in a take-off roll: the aircraft is in the air within a minute, on the ground
// until then.
bool inTakeOffRoll(const View& view, size_t i) {
    const auto& reports = view.reports();
    // Scans every report, not only handed ones, from `i` itself to 60 s later. Any single report
    // in the air makes it true, and a report `i` that is itself in the air makes it true at once,
    // which is why callers test `ground(i)` first.
    for (size_t k = i; k < reports.size() && view.sec(k) - view.sec(i) <= 60.0; ++k)
        if (!view.ground(k)) return true;
    return false;
}
// ... and in a roll-out: in the air within the minute before.
bool inRollOut(const View& view, size_t i) {
    // The post-decrement makes `k` run from `i` down to 0 without the unsigned index wrapping
    // around.
    for (size_t k = i + 1; k-- > 0 && view.sec(i) - view.sec(k) <= 60.0;)
        if (!view.ground(k)) return true;
    return false;
}

// How fast the altitude goes around a report in the air (15 s either side), in feet a minute.
std::optional<double> climbFpm(const View& view, size_t i) {
    // Uses the reports nearest 15 s either side, so near the ends of the recording the span can be
    // shorter than 30 s.
    const auto before = view.altitude(view.at(view.sec(i) - 15.0)), after = view.altitude(view.at(view.sec(i) + 15.0));
    const double dt = view.sec(view.at(view.sec(i) + 15.0)) - view.sec(view.at(view.sec(i) - 15.0));
    if (!before || !after || dt <= 0.0) return std::nullopt;
    // For example, a rise of 1000 ft over 30 s gives 2000 ft a minute.
    return (*after - *before) / dt * 60.0;
}

// The reports that thinning to one every `every` seconds from a phase leaves out.
std::set<size_t> thinned(const View& view, double every, double phase, bool onlyInTheAir) {
    std::set<size_t> dropped;
    // `next` is set from the first report considered. With `onlyInTheAir`, that is the first
    // report in the air, so reports on the ground never move the schedule.
    double next = -1e18;
    bool first = true;
    for (size_t i : view.window()) {
        if (onlyInTheAir && view.ground(i)) continue;
        // A phase above zero pushes the first kept report past the first report considered, so the
        // first report itself is dropped.
        if (first) {
            next = view.sec(i) + phase;
            first = false;
        }
        // Keeps the first report at or after `next` and restarts the count from that report's own
        // time. With `every` at 10 and `phase` at 3, and reports each second from 0 s, it keeps 3,
        // 13, 23 s and so on, and drops the rest.
        if (view.sec(i) >= next) {
            next = view.sec(i) + every;
            continue;
        }
        dropped.insert(i);
    }
    return dropped;
}

// The eight kinds whose case in `inject` can set `truth`, because they change what the aircraft
// did instead of how it was reported.
bool endsTheFeed(Kind kind) {
    switch (kind) {
    case Kind::EndTaxi:
    case Kind::EndPushBack:
    case Kind::EndLineUp:
    case Kind::EndRoll60:
    case Kind::EndRoll120:
    case Kind::EndRollOut120:
    case Kind::RejectedTakeOff:
    case Kind::HoverTaxi: return true;
    default: return false;
    }
}

// The four kinds that are made of two or three other kinds.
bool isRun(Kind kind) {
    return kind == Kind::TwoOnTheGround || kind == Kind::ThreeOnTheGround || kind == Kind::TwoInTheAir ||
           kind == Kind::ThreeInTheAir;
}

}  // namespace

// Casts every int from 0 up to `ThreeInTheAir`'s value, so the list follows the order of the
// enumerator values.
std::vector<Kind> allKinds() {
    std::vector<Kind> out;
    for (int k = 0; k <= static_cast<int>(Kind::ThreeInTheAir); ++k) out.push_back(static_cast<Kind>(k));
    return out;
}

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
    case Kind::Alternating: return "two places alternating";
    case Kind::Grid: return "positions on a grid";
    case Kind::Frozen: return "a frozen position";
    case Kind::StaleRollOut: return "a stale speed and track on the roll-out";
    case Kind::GroundFlagInAir: return "ground flags in the air";
    case Kind::EndTaxi: return "the feed's end in a taxi";
    case Kind::EndPushBack: return "the feed's end in a push-back";
    case Kind::EndLineUp: return "the feed's end at the line-up";
    case Kind::EndRoll60: return "the feed's end in the roll at 60 kt";
    case Kind::EndRoll120: return "the feed's end in the roll at 120 kt";
    case Kind::EndRollOut120: return "the feed's end on the roll-out at 120 kt";
    case Kind::RejectedTakeOff: return "a rejected take-off";
    case Kind::HoverTaxi: return "a helicopter's hover taxi";
    case Kind::OffTrack: return "positions off the track every 10 s";
    case Kind::StandJump: return "positions that stand and jump";
    case Kind::TwoLevels: return "altitudes at two levels";
    case Kind::LowInClimb: return "low altitudes in a fast climb";
    case Kind::TwoOnTheGround: return "two kinds on the ground";
    case Kind::ThreeOnTheGround: return "three kinds on the ground";
    case Kind::TwoInTheAir: return "two kinds in the air";
    case Kind::ThreeInTheAir: return "three kinds in the air";
    }
    // Reached only for a value that no case names.
    return "?";
}

// Sorts kinds into ground and air, which is how the run kinds choose their parts. The default of
// true also covers the two ground run kinds.
bool onTheGround(Kind kind) {
    switch (kind) {
    case Kind::Seesaw:
    case Kind::StrayInClimb:
    case Kind::StrayInDescent:
    case Kind::PositionSteps:
    case Kind::AirThin10:
    case Kind::AirGap:
    case Kind::HoverTaxi:
    case Kind::OffTrack:
    case Kind::StandJump:
    case Kind::TwoLevels:
    case Kind::LowInClimb:
    case Kind::TwoInTheAir:
    case Kind::ThreeInTheAir: return false;
    default: return true;
    }
}

// Builds, for example, "position jumps, seed 7: a jump 120 m along at 340 s". A run kind lists its
// parts in brackets after its own name, and further events follow after semicolons.
std::string Applied::text() const {
    std::string out = fmt::format("{}", kindName(kind));
    for (size_t k = 0; k < parts.size(); ++k) out += fmt::format("{}{}", k == 0 ? " (" : ", ", kindName(parts[k]));
    out += fmt::format("{}, seed {}:", parts.empty() ? "" : ")", seed);
    // No events means the kind found nowhere in the window to apply itself.
    if (events.empty()) return out + " found no place";
    // An event whose end is not after its start shows a single time; otherwise it shows a
    // from–until range.
    for (size_t k = 0; k < events.size(); ++k)
        out += fmt::format("{} {} at {:.0f}", k == 0 ? "" : ";", events[k].what, events[k].fromSec) +
               (events[k].untilSec > events[k].fromSec ? fmt::format("-{:.0f} s", events[k].untilSec) : " s");
    return out;
}

// Always returns a copy of the recording, even when the fault finds nowhere to apply; in that case
// `applied.events` is empty. `truth` stays empty unless the kind changes what the aircraft did.
Faulted inject(const rtstub::RecordedFlight& recording, Kind kind, uint32_t seed, double firstSeenSec, double fromSec,
               double untilSec, const Context& context) {
    // Run kinds draw their parts with their own `Draw` and give each part a seed of its own, so
    // the parts' draws do not depend on each other.
    if (isRun(kind)) {
        const bool ground = kind == Kind::TwoOnTheGround || kind == Kind::ThreeOnTheGround;
        const size_t n = kind == Kind::TwoOnTheGround || kind == Kind::TwoInTheAir ? 2 : 3;
        std::vector<Kind> side;
        // Only kinds on the same side, ground or air, as the run can be drawn, and run kinds never
        // are.
        for (Kind k : allKinds())
            if (!isRun(k) && onTheGround(k) == ground) side.push_back(k);
        Draw draw(seed);
        std::vector<Kind> parts;
        bool ends = false;
        // Draws again when the kind is already chosen, or when it is a second kind that ends the
        // feed. The loop ends because each side has more than three kinds that do not end the
        // feed.
        while (parts.size() < n) {
            const Kind k = side[draw.index(side.size())];
            // At most one part ends the feed, so `truth` comes from a single part.
            if (std::find(parts.begin(), parts.end(), k) != parts.end() || (ends && endsTheFeed(k))) continue;
            ends = ends || endsTheFeed(k);
            parts.push_back(k);
        }
        // What the aircraft did first (its feed's end, a rejected take-off), then the faults of the feed on it.
        std::stable_partition(parts.begin(), parts.end(), endsTheFeed);
        // `parts` in `Applied` lets `text` list the parts after the run's own name.
        Faulted out{recording, Applied{kind, seed, {}, parts}, std::nullopt};
        for (size_t k = 0; k < parts.size(); ++k) {
            // Each part is given the flight as the earlier parts left it, so its view sees their
            // changes. Its seed is `seed * 7919 + k + 1`, which wraps around in uint32_t.
            auto part = inject(out.flight, parts[k], seed * 7919u + static_cast<uint32_t>(k) + 1u, firstSeenSec,
                               fromSec, untilSec, context);
            out.flight = std::move(part.flight);
            // A part that ends the feed goes first and sets `truth` before the feed faults are
            // added. `truth` therefore keeps what the aircraft did without the later parts'
            // faults.
            if (part.truth) out.truth = std::move(part.truth);
            for (auto& e : part.applied.events) {
                e.what = fmt::format("{}: {}", kindName(parts[k]), e.what);
                out.applied.events.push_back(std::move(e));
            }
        }
        // `std::sort` is not stable, so events with the same start time can come out in any order.
        std::sort(out.applied.events.begin(), out.applied.events.end(),
                  [](const Event& a, const Event& b) { return a.fromSec < b.fromSec; });
        return out;
    }
    // The cases below edit `reports`, which belongs to this copy, while reading positions, times
    // and flags through `view`, which sees the input recording. An edit therefore never feeds into
    // a later choice within the same case.
    Faulted out{recording, Applied{kind, seed, {}, {}}, std::nullopt};
    auto& reports = out.flight.reports;
    // Built over `recording`, so its indices match `reports` until a case drops or appends
    // reports, which each case does last.
    const View view(recording, firstSeenSec, fromSec, untilSec);
    Draw draw(seed);
    Applied& applied = out.applied;
    const auto handed = view.handedInWindow();
    // Returns positions in `handed`, not report indices. It never returns the first or the last
    // position, so `k - 1` and `k + 1` are always valid.
    auto handedWhere = [&](auto keep) {
        std::vector<size_t> picked;
        for (size_t k = 1; k + 1 < handed.size(); ++k)
            if (keep(handed[k], k)) picked.push_back(k);
        return picked;
    };

    switch (kind) {
    case Kind::Jitter: {
        // Moves every ground report in the window, handed over or not, by between half and all of
        // the amplitude, towards a bearing drawn for each report.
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
        // Up to two handed ground reports, drawn by `twoApart`. The first jump is drawn as
        // sideways or along, and the second is the other kind.
        const auto picks = twoApart(handedWhere([&](size_t i, size_t) { return view.ground(i); }), view, 60.0, draw);
        bool sideways = draw.coin();
        for (size_t k : picks) {
            const size_t i = handed[k];
            const double metres = draw.between(30.0, 400.0);
            const double way = view.wayDeg(i);
            // A sideways jump is 90 degrees either way from where the aircraft goes; an along jump
            // is straight ahead or straight back.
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
        // At most the first two standing spans are used.
        if (spans.size() > 2) spans.resize(2);
        for (const auto& [first, last] : spans) {
            // A stale track is off by 60 to 180 degrees from where the aircraft went at the span's
            // start, and stays the same for the whole span.
            const double staleDeg = std::fmod(view.wayDeg(first) + draw.between(60.0, 180.0), 360.0);
            // Covers every report between the span's ends, handed over or not, and sets both track
            // and heading.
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
        // Walks back from `start` to the latest report at or before it that has a ground speed.
        // The reverse loop counts down without wrapping around.
        for (size_t i = start + 1; i-- > 0 && !kept;) kept = reports[i].groundSpeedKt;
        // With no earlier speed to keep, the fault always writes 0.
        const bool zero = draw.coin() || !kept;
        size_t n = 0;
        double last = view.sec(start);
        // Stops at the drawn duration, at the window's end, or at the first report in the air,
        // whichever comes first. `start` is on the ground and in the window, so at least one
        // report is changed.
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
            // These reports are on the ground although they are faster than 35 kt, which `ground`
            // allows only when the flag is set or the altitude is missing or zero.
            return view.ground(i) && reports[i].groundSpeedKt.value_or(0.0) > kParserGroundKt;
        });
        if (fast.empty()) fast = handedWhere([&](size_t i, size_t) { return view.ground(i); });
        if (fast.empty()) break;
        const size_t k0 = fast[draw.index(fast.size())];
        // Three to eight handed reports.
        const size_t count = 3 + draw.index(6);
        const double altitude = round25(draw.between(20000.0, 39000.0));
        size_t n = 0;
        const double from = view.sec(handed[k0]);
        double until = from;
        // Counts handed reports from `k0` and stops at the first one in the air. `until` ends up
        // as the time of the last one counted.
        for (size_t k = k0; k < handed.size() && n < count && view.ground(handed[k]); ++k, ++n)
            until = view.sec(handed[k]);
        // Writes every report from `handed[k0]` through `until`, handed over or not, and clears
        // the ground flag so that only the altitude marks the reports as ground reports.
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
            // Copies the previous handed report's contents but keeps this report's own time, so
            // the times still run in order.
            reports[i] = reports[before];
            reports[i].unixTime = time;
            applied.events.push_back({fmt::format("the report of {:.0f} s again", view.sec(before)), view.sec(i),
                                      view.sec(i), view.sec(i) - view.sec(before)});
        } else {
            const size_t next = handed[k + 1];
            // Swapping the reports and then swapping their times back leaves the times in order
            // while the contents change places. For example, the report at 100 s ends up carrying
            // the position and fields of the one at 101 s.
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
        // Needs at least four reports in the air, so at least two of them are changed.
        if (span.size() < 4) break;
        const double feet = round25(draw.between(300.0, 500.0));
        // `m` starts at 1, so parity 1 changes positions 1, 3, 5 and so on, while parity 0 changes
        // 2, 4, 6 and so on. The first report of the span is never changed.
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
            // A report in the air always has an altitude, since `ground` counts one without an
            // altitude as on the ground.
            double altitude = *r.altitudeFt + (draw.coin() ? off : -off);
            // An offset that would go below 100 ft is turned upward instead.
            if (altitude < 100.0) altitude = *r.altitudeFt + off;
            // The event is recorded before the altitude is overwritten, so its difference is
            // measured from the original altitude.
            applied.events.push_back(
                {fmt::format("a report at {:.0f} ft, {:+.0f} ft off", altitude, altitude - *r.altitudeFt),
                 view.sec(handed[k]), view.sec(handed[k]), altitude - *r.altitudeFt});
            r.altitudeFt = altitude;
        }
        break;
    }
    case Kind::AirThin10: thin(out.flight, view, 10.0, draw.between(0.0, 10.0), true, applied); break;
    case Kind::AirGap: {
        // A 70 s request falls to 52.5 s on its first shrink, which is under a minute, so only an
        // air span of a full 70 s will do. The 60 s gap therefore starts and ends in the air.
        const auto span = airSpan(view, 70.0, draw);
        if (span.empty()) break;
        gap(out.flight, view, view.sec(span.front()), 60.0, applied);
        break;
    }
    case Kind::Alternating: {
        const auto span = spanOn(view, draw.between(120.0, 240.0), true, draw);
        // Needs at least six ground reports, so the two places alternate at least three times.
        if (span.size() < 6) break;
        const double metres = draw.between(100.0, 200.0);
        const double way = view.wayDeg(span.front()) + (draw.coin() ? 0.0 : 180.0);
        const size_t parity = draw.coin() ? 1 : 0;
        for (size_t m = 0; m < span.size(); ++m) {
            if (m % 2 != parity) continue;
            auto& r = reports[span[m]];
            // Each changed report is moved from its own unedited position, always in the same
            // direction and by the same distance, so the changed reports form a second track
            // alongside the first.
            setPosition(r, moved(view.position(span[m]), way, metres));
            // Turns the track around by 180 degrees and drops the heading, so the changed reports
            // look like a second aircraft going the other way.
            r.trackDeg = std::fmod(r.trackDeg.value_or(view.wayDeg(span[m])) + 180.0, 360.0);
            r.trueHeadingDeg.reset();
            r.groundSpeedKt = std::round(draw.between(2.0, 50.0));
        }
        applied.events.push_back(
            {fmt::format("every other report {:.0f} m off towards {:.0f} deg", metres, std::fmod(way + 360.0, 360.0)),
             view.sec(span.front()), view.sec(span.back()), metres});
        break;
    }
    case Kind::Grid: {
        const auto span = spanOn(view, draw.between(120.0, 300.0), true, draw);
        if (span.size() < 4) break;
        const double eastM = draw.between(10.0, 20.0), northM = draw.between(10.0, 20.0);
        // Turns metres into degrees, taking 111320 m to one degree of latitude. The longitude step
        // grows as one over the cosine of the latitude; for example, a 15 m north step is about
        // 0.000135 degrees.
        const double latStep = northM / 111320.0;
        const double lonStep = eastM / (111320.0 * std::cos(view.position(span.front()).latitude * kDeg));
        // Every report in the span's time, handed or not: the grid is the receiver's.
        for (size_t i = span.front(); i <= span.back(); ++i) {
            auto& r = reports[i];
            r.latitude = std::round(r.latitude / latStep) * latStep;
            r.longitude = std::round(r.longitude / lonStep) * lonStep;
        }
        applied.events.push_back({fmt::format("positions on a grid of {:.0f} m east and {:.0f} m north", eastM, northM),
                                  view.sec(span.front()), view.sec(span.back()), std::max(eastM, northM)});
        break;
    }
    case Kind::Frozen: {
        const auto starts = handedWhere([&](size_t i, size_t) { return view.ground(i) && view.moving(i); });
        if (starts.empty()) break;
        // The freeze starts at a handed report on the ground that is moving.
        const size_t i = handed[starts[draw.index(starts.size())]];
        const double seconds = draw.between(10.0, 45.0);
        size_t n = 0;
        double last = view.sec(i);
        // Reports after it, handed over or not, keep its position for up to the drawn time, but
        // only while they stay on the ground.
        for (size_t k = i + 1; k < reports.size() && view.sec(k) <= view.sec(i) + seconds && view.ground(k); ++k) {
            setPosition(reports[k], view.position(i));
            last = view.sec(k);
            ++n;
        }
        // When the very next report is already past the drawn time or in the air, nothing has
        // changed and no event is recorded.
        if (n == 0) break;
        applied.events.push_back({fmt::format("the position held for {:.0f} s while moving", last - view.sec(i)),
                                  view.sec(i), last, last - view.sec(i)});
        break;
    }
    case Kind::StaleRollOut: {
        std::optional<size_t> touchdown;
        for (size_t i : view.window())
            if (i > 0 && view.ground(i) && !view.ground(i - 1) && inRollOut(view, i) && view.moving(i)) {
                touchdown = i;
                break;
            }
        if (!touchdown) break;
        const double share = draw.between(0.5, 1.0);
        // Keeps 50 to 100 percent of the touchdown speed, using the speed from positions when none
        // is reported. For example, 130 kt at 0.75 gives 97.5, which rounds to 98 kt.
        const double kt = std::round(reports[*touchdown].groundSpeedKt.value_or(view.speedKt(*touchdown)) * share);
        const double track = reports[*touchdown].trackDeg.value_or(view.wayDeg(*touchdown));
        double last = view.sec(*touchdown);
        // Holds the speed and track for up to 90 s, stopping at the first report back in the air.
        for (size_t i = *touchdown; i < reports.size() && view.sec(i) <= view.sec(*touchdown) + 90.0; ++i) {
            if (!view.ground(i)) break;
            reports[i].groundSpeedKt = kt;
            reports[i].trackDeg = track;
            last = view.sec(i);
        }
        applied.events.push_back({fmt::format("speed {:.0f} kt and track {:.0f} deg kept on the roll-out", kt, track),
                                  view.sec(*touchdown), last, kt});
        break;
    }
    case Kind::GroundFlagInAir: {
        auto low = handedWhere([&](size_t i, size_t) {
            const auto alt = view.altitude(i);
            // Handed reports 300 to 1000 ft above the field, taken from `context.fieldFt`.
            return alt && *alt >= context.fieldFt + 300.0 && *alt <= context.fieldFt + 1000.0;
        });
        if (low.empty()) break;
        const bool everyOther = draw.coin();
        if (everyOther) {
            // The longest run of them from a drawn one, every other report of it.
            size_t k = draw.index(low.size());
            while (k > 0 && low[k - 1] + 1 == low[k]) --k;
            size_t n = 0;
            double first = view.sec(handed[low[k]]), last = first;
            // Flags the run's first report and every second one after it, and stops where the run
            // breaks.
            for (size_t m = k; m < low.size() && (m == k || low[m - 1] + 1 == low[m]); ++m) {
                if ((m - k) % 2 != 0) continue;
                reports[handed[low[m]]].groundReported = true;
                last = view.sec(handed[low[m]]);
                ++n;
            }
            applied.events.push_back(
                {fmt::format("every other report flagged on the ground ({} reports)", n), first, last, 0.0});
        } else {
            // One to three draws. The same report can be drawn twice, which flags it once but
            // records two events.
            const size_t count = 1 + draw.index(3);
            for (size_t c = 0; c < count; ++c) {
                const size_t i = handed[low[draw.index(low.size())]];
                reports[i].groundReported = true;
                applied.events.push_back({fmt::format("a report at {:.0f} ft flagged on the ground",
                                                      *reports[i].altitudeFt - context.fieldFt),
                                          view.sec(i), view.sec(i), *reports[i].altitudeFt - context.fieldFt});
            }
        }
        break;
    }
    case Kind::EndTaxi:
    case Kind::EndPushBack:
    case Kind::EndLineUp:
    case Kind::EndRoll60:
    case Kind::EndRoll120:
    case Kind::EndRollOut120: {
        // The speed a report gives, or the speed from positions when it gives none.
        auto reported = [&](size_t i) { return reports[i].groundSpeedKt.value_or(view.speedKt(i)); };
        const auto picks = handedWhere([&](size_t i, size_t) {
            if (!view.ground(i)) return false;
            switch (kind) {
            case Kind::EndTaxi:
                return view.speedKt(i) >= 8.0 && view.speedKt(i) <= 30.0 && !inTakeOffRoll(view, i) &&
                       !inRollOut(view, i);
            case Kind::EndPushBack: {
                const auto nose = reports[i].trueHeadingDeg ? reports[i].trueHeadingDeg : reports[i].trackDeg;
                // `std::remainder` folds the difference into -180 to 180 degrees, so more than 120
                // degrees means the aircraft moves backwards against its nose. Without a heading
                // or track, the offset is 0 and nothing qualifies.
                const double off = nose ? std::fabs(std::remainder(view.wayDeg(i) - *nose, 360.0)) : 0.0;
                return view.speedKt(i) >= 1.0 && view.speedKt(i) <= 8.0 && off > 120.0;
            }
            case Kind::EndLineUp: {
                if (view.speedKt(i) > 15.0 || !inTakeOffRoll(view, i)) return false;
                // The report nearest to 60 s later must lie after this one, so the recording still
                // goes on when the feed is cut.
                return view.sec(view.at(view.sec(i) + 60.0)) - view.sec(i) > 0.0;
            }
            // The speed must be within 10 kt of 60 kt (or of 120 kt in the next two cases).
            case Kind::EndRoll60: return inTakeOffRoll(view, i) && std::fabs(reported(i) - 60.0) <= 10.0;
            case Kind::EndRoll120: return inTakeOffRoll(view, i) && std::fabs(reported(i) - 120.0) <= 10.0;
            default: return inRollOut(view, i) && std::fabs(reported(i) - 120.0) <= 10.0;
            }
        });
        if (picks.empty()) break;
        const size_t i = handed[picks[draw.index(picks.size())]];
        // The event runs from the cut to the recording's last report, which covers the time the
        // feed now leaves out.
        applied.events.push_back({fmt::format("the last report, at {:.0f} kt", reported(i)), view.sec(i),
                                  view.sec(view.reports().size() - 1), reported(i)});
        endAfter(out.flight, i);
        // The cut flight is also the truth, because here the aircraft's feed really ends.
        out.truth = out.flight;
        break;
    }
    case Kind::RejectedTakeOff: {
        const double fromKt = std::round(draw.between(60.0, 100.0));
        const auto picks = handedWhere([&](size_t i, size_t) {
            return view.ground(i) && inTakeOffRoll(view, i) && reports[i].groundSpeedKt.value_or(0.0) >= fromKt - 5.0;
        });
        if (picks.empty()) break;
        // The first report of the roll at that speed.
        const size_t i = handed[picks.front()];
        const double brake = draw.between(4.0, 6.0);
        const double way = view.wayDeg(i);
        const double kt = reports[i].groundSpeedKt.value_or(fromKt);
        // A template for the new reports. Heading and vertical rate are cleared, and each report
        // gets its own time, position, speed and track in `emit`.
        rtstub::RecordedReport r = reports[i];
        r.trueHeadingDeg.reset();
        r.verticalRateFpm.reset();
        std::vector<rtstub::RecordedReport> after;
        LatLon at = view.position(i);
        double v = kt, t = r.unixTime;
        auto emit = [&](double speedKt, double trackDeg) {
            r.unixTime = t;
            setPosition(r, at);
            r.groundSpeedKt = std::round(speedKt);
            r.trackDeg = std::fmod(trackDeg + 360.0, 360.0);
            after.push_back(r);
        };
        // Brake to a stop along the runway, stand, then taxi off to one side.
        while (v > 0.0) {
            const double next = std::max(0.0, v - brake);
            // Uses the mean of the speeds before and after one second, turned from knots into
            // metres a second, as the metres covered. For example, 80 kt braking at 5 kt/s takes
            // 16 s to stop, and its first step covers (80 + 75) / 2 / 1.944, or about 39.9 m.
            at = moved(at, way, (v + next) / 2.0 / kKtPerMetrePerSec);
            v = next;
            t += 1.0;
            emit(v, way);
        }
        // The stop time in the view's seconds. It counts from report `i`'s own time, so it does
        // not depend on where the recording started.
        const double stopped = t - reports[i].unixTime + view.sec(i);
        for (int k = 0; k < 20; ++k) {
            t += 1.0;
            emit(0.0, way);
        }
        const double side = way + (draw.coin() ? 90.0 : -90.0);
        for (int k = 0; k < 60; ++k) {
            // Speeds of 1, 2 and so on up to 10 kt, reached at the tenth second and held from then
            // on.
            const double speed = std::min(10.0, 1.0 + k);
            // The turn off over 15 s, then straight on.
            const double heading = way + (side - way) * std::min(1.0, k / 15.0);
            at = moved(at, heading, speed / kKtPerMetrePerSec);
            t += 1.0;
            emit(speed, heading);
        }
        // Cuts the recording after report `i` and appends the new reports, so the truth is the
        // rejected take-off and nothing that came after it.
        endAfter(out.flight, i);
        reports.insert(reports.end(), after.begin(), after.end());
        out.truth = out.flight;
        applied.events.push_back(
            {fmt::format("the roll braked at {:.1f} kt/s from {:.0f} kt, standing at {:.0f} s", brake, kt, stopped),
             view.sec(i), view.sec(view.reports().size() - 1), kt});
        break;
    }
    case Kind::HoverTaxi: {
        if (!context.helicopter) break;
        // Asks for 100 to 150 s of handed reports in the air, so the hover, of up to 90 s, is
        // followed by some climb.
        const auto span = spanOn(view, draw.between(40.0, 90.0) + 60.0, false, draw);
        if (span.size() < 4) break;
        const double hoverFt = context.fieldFt + std::round(draw.between(10.0, 30.0));
        const double hoverSec = draw.between(40.0, 90.0);
        const double from = view.sec(span.front());
        // Every report from the span's start on: the hover, then the climb back to its track.
        size_t last = span.front();
        // Runs past the span itself, across every report that has an altitude, and stops at the
        // first one whose recorded altitude the faked climb reaches.
        for (size_t i = span.front(); i < reports.size(); ++i) {
            auto& r = reports[i];
            const double since = view.sec(i) - from;
            if (!r.altitudeFt) continue;
            // Flat at the hover height, then a climb of 1500 ft a minute, or 25 ft a second. For
            // example, with a 60 s hover at 520 ft, the report at 100 s gets 520 + 40 × 25, or
            // 1520 ft.
            const double climbed = hoverFt + std::max(0.0, since - hoverSec) * 1500.0 / 60.0;
            if (climbed >= *r.altitudeFt) break;
            r.altitudeFt = climbed;
            r.groundReported = false;
            // A ground speed is set only during the hover; in the climb, the reported speed is
            // kept.
            if (since <= hoverSec) r.groundSpeedKt = std::round(draw.between(10.0, 35.0));
            last = i;
        }
        out.truth = out.flight;
        applied.events.push_back(
            {fmt::format("a hover taxi at {:.0f} ft above the field for {:.0f} s", hoverFt - context.fieldFt, hoverSec),
             from, view.sec(last), hoverFt - context.fieldFt});
        break;
    }
    case Kind::OffTrack: {
        // Thins the whole window in the air to one report every 10 s. The positions moved below
        // are only among reports that survive the thinning.
        const auto dropped = thinned(view, 10.0, draw.between(0.0, 10.0), true);
        const auto span = spanOn(view, draw.between(180.0, 360.0), false, draw);
        std::vector<size_t> kept;
        for (size_t i : span)
            if (dropped.count(i) == 0) kept.push_back(i);
        // The first moved report is one of the first three kept ones, and each one after it comes
        // three to five kept reports later. The last kept report is never moved.
        size_t next = 1 + draw.index(3);
        for (size_t m = 1; m + 1 < kept.size(); ++m) {
            if (m != next) continue;
            next = m + 3 + draw.index(3);
            const size_t i = kept[m];
            const double nm = draw.between(0.3, 1.0);
            const bool across = draw.coin();
            // Moves it along the track or across it, and either way along that line.
            const double bearing = view.wayDeg(i) + (across ? 90.0 : 0.0) + (draw.coin() ? 180.0 : 0.0);
            setPosition(reports[i], moved(view.position(i), bearing, nm * 1852.0));
            applied.events.push_back({fmt::format("a position {:.2f} nm off {}", nm, across ? "across" : "along"),
                                      view.sec(i), view.sec(i), nm});
        }
        if (!dropped.empty())
            applied.events.push_back({fmt::format("one report every 10 s in the air ({} left out)", dropped.size()),
                                      view.sec(*dropped.begin()), view.sec(*dropped.rbegin()), 10.0});
        // Drops the thinned reports last, so the indices used for the moves above still match.
        std::vector<rtstub::RecordedReport> keep;
        for (size_t i = 0; i < reports.size(); ++i)
            if (dropped.count(i) == 0) keep.push_back(reports[i]);
        reports = std::move(keep);
        break;
    }
    case Kind::StandJump: {
        const auto span = spanOn(view, draw.between(120.0, 300.0), false, draw);
        if (span.size() < 4) break;
        const auto& all = view.reports();
        double at = view.sec(span.front()) + draw.between(0.0, 20.0);
        while (at < view.sec(span.back())) {
            // The report nearest to `at` starts each freeze, and later air reports copy its
            // unedited position and altitude.
            const size_t i = view.at(at);
            const double mps = std::max(view.speedKt(i), 1.0) / kKtPerMetrePerSec;
            // Caps the freeze so that speed times freeze time stays under 12 km. At about 250 kt
            // (129 m/s), the cap is 93 s and the drawn 5 to 70 s stands. At 800 kt, the cap is
            // about 29 s.
            const double seconds = std::min(draw.between(5.0, 70.0), 12000.0 / mps);
            size_t n = 0;
            double last = view.sec(i);
            for (size_t k = i + 1; k < all.size() && view.sec(k) <= view.sec(i) + seconds && !view.ground(k); ++k) {
                setPosition(reports[k], view.position(i));
                reports[k].altitudeFt = all[i].altitudeFt;
                last = view.sec(k);
                ++n;
            }
            if (n > 0)
                applied.events.push_back({fmt::format("the position and altitude stood {:.0f} s, then jumped {:.1f} km",
                                                      last - view.sec(i), mps * (last - view.sec(i)) / 1000.0),
                                          view.sec(i), last, last - view.sec(i)});
            // The report nearest to `at` can lie before it (a gap in the recording): go on from whichever is later,
            // or a gap of over 80 s would draw the same report for ever.
            at = std::max(at, last) + draw.between(10.0, 40.0);
        }
        break;
    }
    case Kind::TwoLevels: {
        const auto span = spanOn(view, draw.between(120.0, 300.0), false, draw);
        if (span.size() < 4) break;
        const double feet = round25(draw.between(300.0, 800.0));
        size_t n = 0;
        for (size_t i : span)
            if (reports[i].altitudeFt && draw.coin()) {
                reports[i].altitudeFt = *reports[i].altitudeFt + feet;
                ++n;
            }
        applied.events.push_back({fmt::format("{} reports of {} {:.0f} ft higher", n, span.size(), feet),
                                  view.sec(span.front()), view.sec(span.back()), feet});
        break;
    }
    case Kind::LowInClimb: {
        auto candidates = handedWhere([&](size_t i, size_t) {
            const auto fpm = climbFpm(view, i);
            // A climb faster than 1500 ft a minute, by the altitudes 15 s either side of the
            // report.
            return !view.ground(i) && view.altitude(i) && fpm && *fpm > 1500.0;
        });
        const size_t count = 2 + draw.index(3);
        double lastAt = -1e18;
        for (size_t c = 0; c < count && !candidates.empty(); ++c) {
            const size_t k = candidates[draw.index(candidates.size())];
            const size_t i = handed[k];
            // A draw within 20 s of the last accepted one is skipped but still counts towards
            // `count`, so fewer than two reports can be lowered. Only the last accepted time is
            // compared, so the same report can be lowered again after a report in between.
            if (std::fabs(view.sec(i) - lastAt) < 20.0) continue;
            lastAt = view.sec(i);
            const double feet = round25(draw.between(600.0, 1000.0));
            reports[i].altitudeFt = *reports[i].altitudeFt - feet;
            applied.events.push_back({fmt::format("a report {:.0f} ft low", feet), view.sec(i), view.sec(i), -feet});
        }
        break;
    }
    case Kind::TwoOnTheGround:
    case Kind::ThreeOnTheGround:
    case Kind::TwoInTheAir:
    // Run kinds have already returned in the branch above.
    case Kind::ThreeInTheAir: break;
    }
    // Orders the events by start time for `text`; equal start times can come out in any order.
    std::sort(applied.events.begin(), applied.events.end(),
              [](const Event& a, const Event& b) { return a.fromSec < b.fromSec; });
    return out;
}

}  // namespace feedfaults
