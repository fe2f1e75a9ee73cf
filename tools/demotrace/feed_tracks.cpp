/*
 * Reads a feed scenario from JSON into tracks keyed by callsign plus weather stations, then
 * answers what a track reports at a second of play. readFeedTracks builds a local FeedTracks and
 * moves it into the caller's only at the end, so a throw leaves the caller's tracks unchanged.
 * at() is the base query: it maps the second into the track's own time with trackSec, then
 * interpolates linearly for a scenario track or holds the latest report for a recorded one.
 * between, speedKt and trendFt all build on at(); readFeedTracks itself leaves every track's
 * recorded flag false.
 */
#include "tools/demotrace/feed_tracks.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "tools/demotrace/geometry.h"

namespace demotrace {

namespace {

// A track's positions give its speed over this span.
constexpr double kSpeedSpanSec = 1.0;

// A missing or non-numeric field gives the fallback, so a point without "t" sits at second 0.
double number(const nlohmann::json& j, const char* key, double fallback = 0) {
    auto it = j.find(key);
    return (it != j.end() && it->is_number()) ? it->get<double>() : fallback;
}

// Unlike number(), an absent, non-numeric or non-finite field gives none, so a missing altitude
// stays distinct from 0.
std::optional<double> optionalNumber(const nlohmann::json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_number()) return std::nullopt;
    const double v = it->get<double>();
    return std::isfinite(v) ? std::optional(v) : std::nullopt;
}

// The station's pressure as the program reads the service's "QNH": a whole number, a fraction rounded, or a text
// that starts with a number; 1013 otherwise.
int qnhOf(const nlohmann::json& station) {
    auto it = station.find("qnh");
    if (it == station.end()) return 1013;
    if (it->is_number()) {
        const double v = it->get<double>();
        // A fraction rounds, so 1012.6 gives 1013; the bound keeps lround and the int cast in
        // range.
        return std::isfinite(v) && std::abs(v) < 100000 ? static_cast<int>(std::lround(v)) : 1013;
    }
    if (it->is_string()) {
        const std::string text = it->get<std::string>();
        char* end = nullptr;
        // strtol skips leading spaces and reads the leading digits, so "1009 hPa" gives 1009; text
        // with no leading number leaves end at the start and falls through to 1013.
        const long v = std::strtol(text.c_str(), &end, 10);
        if (end != text.c_str() && v > -100000 && v < 100000) return static_cast<int>(v);
    }
    return 1013;
}

// None when either end lacks the value, so an interpolated altitude or ground speed exists only
// between two points that both have one.
std::optional<double> mix(const std::optional<double>& a, const std::optional<double>& b, double f) {
    if (!a || !b) return std::nullopt;
    return *a + (*b - *a) * f;
}

// The second of the track's own play that the service plays at that second: again from the start after the loop,
// except for a recorded track.
double trackSec(const FeedTrack& track, double loopSec, double playSec) {
    // With loopSec 300, second 650 of play is second 50 of a scenario track; a recorded track
    // keeps 650.
    return loopSec > 0 && !track.recorded ? std::fmod(playSec, loopSec) : playSec;
}

}  // namespace

std::optional<FeedPoint> FeedTracks::at(const std::string& callsign, double playSec) const {
    auto found = byCallsign.find(callsign);
    // An unknown callsign, a track without points or a non-finite second gives none.
    if (found == byCallsign.end() || found->second.points.empty() || !std::isfinite(playSec)) return std::nullopt;
    const FeedTrack& track = found->second;
    playSec = trackSec(track, loopSec, playSec);
    const std::vector<FeedPoint>& points = track.points;
    // A recorded track is reported until endSec even past its last report; a scenario track only
    // until its last point.
    const double last = track.recorded ? track.endSec : points.back().tSec;
    if (playSec < points.front().tSec || playSec > last) return std::nullopt;
    // The first point strictly later than the second; since the second is not before the first
    // point, the one before it exists and is the latest at or before the second.
    auto after = std::upper_bound(points.begin(), points.end(), playSec,
                                  [](double t, const FeedPoint& p) { return t < p.tSec; });
    if (track.recorded) {
        FeedPoint held = *std::prev(after);
        // With a report at 100 s, second 161 is 61 s old and past kRecordedHoldSec, so none.
        if (playSec - held.tSec > kRecordedHoldSec) return std::nullopt;
        // The held report is stamped with the asked second, not its own time.
        held.tSec = playSec;
        return held;
    }
    // The second equals the last point's time, so there is no later point to interpolate toward.
    if (after == points.end()) return points.back();
    const FeedPoint& b = *after;
    const FeedPoint& a = *std::prev(after);
    // With a at 10 s, b at 20 s and second 12.5, f is 0.25.
    const double f = b.tSec > a.tSec ? (playSec - a.tSec) / (b.tSec - a.tSec) : 0.0;
    return FeedPoint{playSec,
                     a.latitude + (b.latitude - a.latitude) * f,
                     a.longitude + (b.longitude - a.longitude) * f,
                     a.inAir && b.inAir,
                     mix(a.altitudeFt, b.altitudeFt, f),
                     mix(a.groundSpeedKt, b.groundSpeedKt, f)};
}

std::optional<FeedPoint> FeedTracks::between(const std::string& callsign, double playSec) const {
    std::optional<FeedPoint> held = at(callsign, playSec);
    const auto found = byCallsign.find(callsign);
    // A scenario track is already interpolated by at(); only a recorded one is refined here.
    if (!held || !found->second.recorded) return held;
    const std::vector<FeedPoint>& points = found->second.points;
    const auto after = std::upper_bound(points.begin(), points.end(), playSec,
                                        [](double t, const FeedPoint& p) { return t < p.tSec; });
    // With no report after the second, or the next one beyond endSec, the held report stands.
    if (after == points.begin() || after == points.end() || after->tSec > found->second.endSec) return held;
    const FeedPoint& a = *std::prev(after);
    const FeedPoint& b = *after;
    // With reports at 100 s and 105 s and second 102, f is 0.4; reports more than kBetweenGapSec
    // apart keep the held position. Ground speed and inAir stay those of the held report.
    if (b.tSec - a.tSec > kBetweenGapSec || b.tSec <= a.tSec) return held;
    const double f = (playSec - a.tSec) / (b.tSec - a.tSec);
    held->latitude = a.latitude + (b.latitude - a.latitude) * f;
    held->longitude = a.longitude + (b.longitude - a.longitude) * f;
    if (a.altitudeFt && b.altitudeFt) held->altitudeFt = *a.altitudeFt + (*b.altitudeFt - *a.altitudeFt) * f;
    return held;
}

double FeedTracks::loopSecOf(const std::string& callsign) const {
    auto found = byCallsign.find(callsign);
    // An unknown callsign gets the scenario's loop.
    return found != byCallsign.end() && found->second.recorded ? 0.0 : loopSec;
}

std::vector<double> FeedTracks::liftOffs(const std::string& callsign) const {
    std::vector<double> out;
    auto found = byCallsign.find(callsign);
    if (found == byCallsign.end()) return out;
    const std::vector<FeedPoint>& points = found->second.points;
    // Only the stored points are scanned, so the times are those of the first round, never
    // repeated by the loop.
    for (std::size_t i = 1; i < points.size(); ++i)
        if (points[i].inAir && !points[i - 1].inAir) out.push_back(points[i].tSec);
    return out;
}

std::vector<FeedPoint> FeedTracks::touchdowns(const std::string& callsign) const {
    std::vector<FeedPoint> out;
    auto found = byCallsign.find(callsign);
    if (found == byCallsign.end()) return out;
    const std::vector<FeedPoint>& points = found->second.points;
    for (std::size_t i = 1; i < points.size(); ++i)
        if (!points[i].inAir && points[i - 1].inAir) out.push_back(points[i]);
    return out;
}

std::optional<double> FeedTracks::speedKt(const std::string& callsign, double playSec) const {
    const auto now = at(callsign, playSec);
    if (!now) return std::nullopt;
    // at() succeeded, so the callsign exists and at() here cannot throw.
    const FeedTrack& track = byCallsign.at(callsign);
    std::optional<double> moving;  // the speed of its positions
    if (track.recorded) {
        // Between the reports before and after the moment (a held report does not move).
        const std::vector<FeedPoint>& points = track.points;
        auto after = std::upper_bound(points.begin(), points.end(), playSec,
                                      [](double sec, const FeedPoint& p) { return sec < p.tSec; });
        if (after == points.end()) --after;  // after the last report: the step that ends there
        // Needs an earlier report with a different time; otherwise only the reported ground speed
        // counts.
        if (after != points.begin() && after->tSec > std::prev(after)->tSec) {
            const FeedPoint& a = *std::prev(after);
            moving = metresBetween(a.latitude, a.longitude, after->latitude, after->longitude) /
                     (after->tSec - a.tSec) / kMetresPerSecondPerKnot;
        }
    } else {
        // Over the second around the moment, or the part of it the track covers.
        const double half = kSpeedSpanSec / 2;
        // Samples half a second either side. With both, the distance over 1 s; at the start of a
        // track only the later one exists, giving distance from now over 0.5 s.
        const auto before = at(callsign, playSec - half), later = at(callsign, playSec + half);
        const FeedPoint& a = before ? *before : *now;
        const FeedPoint& b = later ? *later : *now;
        const double seconds = (before ? half : 0) + (later ? half : 0);
        if (seconds > 0)
            moving =
                metresBetween(a.latitude, a.longitude, b.latitude, b.longitude) / seconds / kMetresPerSecondPerKnot;
    }
    // The larger wins, so the speed is low only when both measures are low.
    if (now->groundSpeedKt && moving) return std::max(*now->groundSpeedKt, *moving);
    return now->groundSpeedKt ? now->groundSpeedKt : moving;
}

std::optional<double> FeedTracks::trendFt(const std::string& callsign, double playSec) const {
    std::vector<double> altitudes;
    // With kTrendSpanSec 10, half is 5 and eleven seconds are sampled, from -5 to +5.
    const int half = static_cast<int>(kTrendSpanSec / 2);
    for (int k = -half; k <= half; ++k)
        if (const auto p = at(callsign, playSec + k); p && p->altitudeFt) altitudes.push_back(*p->altitudeFt);
    // Of eleven samples, five or fewer known altitudes give none; at least six are needed.
    if (altitudes.size() * 2 <= static_cast<std::size_t>(2 * half + 1)) return std::nullopt;
    std::sort(altitudes.begin(), altitudes.end());
    const std::size_t n = altitudes.size();
    // With six altitudes, the mean of the third and fourth sorted values.
    return n % 2 ? altitudes[n / 2] : (altitudes[n / 2 - 1] + altitudes[n / 2]) / 2;
}

double FeedTracks::altitudeCorrectionFt(double latitude, double longitude) const {
    const FeedStation* nearest = nullptr;
    double nearestMetres = std::numeric_limits<double>::infinity();
    for (const FeedStation& s : stations) {
        const double d = metresBetween(latitude, longitude, s.latitude, s.longitude);
        // A linear scan; on equal distances the earlier station stays.
        if (!nearest || d < nearestMetres) {
            nearest = &s;
            nearestMetres = d;
        }
    }
    // QNH 1020 gives +210 ft and 1005 gives -240 ft.
    return nearest ? (nearest->qnhHpa - 1013) * 30.0 : 0.0;
}

void readFeedTracks(std::istream& in, FeedTracks& tracks) {
    // Parsing with exceptions off marks bad text as discarded instead of throwing a parse error.
    const nlohmann::json scenario = nlohmann::json::parse(in, nullptr, false);
    if (scenario.is_discarded() || !scenario.is_object()) throw std::runtime_error("not a JSON object");
    // Built apart so the caller's tracks change only when the whole scenario reads.
    FeedTracks read;
    double longest = 0;
    const auto list = scenario.find("tracks");
    if (list != scenario.end()) {
        if (!list->is_array()) throw std::runtime_error("\"tracks\" is not a list");
        for (const auto& track : *list) {
            // Non-object tracks and tracks without a points list are skipped silently.
            if (!track.is_object()) continue;
            const auto points = track.find("points");
            if (points == track.end() || !points->is_array()) continue;
            const auto callsign = track.find("callsign");
            const std::string name =
                callsign != track.end() && callsign->is_string() ? callsign->get<std::string>() : "";
            FeedTrack feed;
            for (const auto& p : *points) {
                if (!p.is_object()) continue;
                const auto ias = p.find("ias");
                // A point is in the air when it has a numeric "ias" of at least 0; "t", "lat" and
                // "lon" default to 0.
                const FeedPoint point{
                    number(p, "t"),           number(p, "lat"),
                    number(p, "lon"),         ias != p.end() && ias->is_number() && ias->get<double>() >= 0,
                    optionalNumber(p, "alt"), optionalNumber(p, "gs")};
                // Equal times are allowed; only a point earlier than the one before it throws.
                if (!feed.points.empty() && point.tSec < feed.points.back().tSec)
                    throw std::runtime_error(fmt::format("the points of track \"{}\" are not in time order", name));
                feed.points.push_back(point);
            }
            // Every track counts for the loop, also one that no callsign names.
            if (feed.points.empty()) continue;
            longest = std::max(longest, feed.points.back().tSec);
            // A later track with the same callsign replaces the earlier one.
            if (!name.empty()) read.byCallsign[name] = std::move(feed);
        }
    }
    const auto loop = scenario.find("loop");
    // The scenario loops unless "loop" is the boolean false.
    const bool loops = loop == scenario.end() || !loop->is_boolean() || loop->get<bool>();
    // With the longest track ending at 240 s, "loopSec" 300 gives 300 and "loopSec" 100 gives 240.
    read.loopSec = loops ? std::max(longest, number(scenario, "loopSec")) : 0.0;
    const auto stations = scenario.find("stations");
    if (stations != scenario.end() && stations->is_array())
        for (const auto& s : *stations)
            if (s.is_object()) read.stations.push_back({number(s, "lat"), number(s, "lon"), qnhOf(s)});
    // The whole struct is replaced, so the caller's playStartSec becomes the default 0.
    tracks = std::move(read);
}

}  // namespace demotrace
