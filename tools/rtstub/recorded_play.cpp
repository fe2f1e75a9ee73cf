/*
 * Turns one "recordedTracks" entry into a RecordedPlay and answers what that play reports at a
 * play second. recordedPlayFromEntry checks the entry's keys, reads the recording, lets the
 * entry's values override the recording's, and finds the stretch as the report indices [first,
 * end) by binary search. recordedSampleAt then searches that index range for the latest report at
 * or before the play second. Both searches need the reports in time order.
 */
#include "tools/rtstub/recorded_play.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

namespace rtstub {

namespace {

// Keys not in these two tables are rejected, so a misspelt key fails instead of being ignored.
const char* const kNumberKeys[] = {"fromSec", "untilSec", "altitudeOffsetFt"};
const char* const kTextKeys[] = {"file", "hex", "type", "registration", "origin", "destination", "callsign"};

bool isKnownKey(const std::string& key) {
    return std::find(std::begin(kNumberKeys), std::end(kNumberKeys), key) != std::end(kNumberKeys) ||
           std::find(std::begin(kTextKeys), std::end(kTextKeys), key) != std::end(kTextKeys);
}

// A missing key gives nothing; a present key that is not a finite number throws.
std::optional<double> numberAt(const nlohmann::json& entry, const char* key) {
    auto it = entry.find(key);
    if (it == entry.end()) return std::nullopt;
    if (!it->is_number() || !std::isfinite(it->get<double>()))
        throw std::runtime_error(fmt::format("\"{}\" is not a number", key));
    return it->get<double>();
}

// A missing key gives an empty text, so "file" given as "" is treated as not given.
std::string textAt(const nlohmann::json& entry, const char* key) {
    auto it = entry.find(key);
    if (it == entry.end()) return {};
    if (!it->is_string()) throw std::runtime_error(fmt::format("\"{}\" is not a text", key));
    return it->get<std::string>();
}

// A 24-bit address: one to six hexadecimal digits, sent in lower case as the recordings have it.
std::string addressOf(std::string hex) {
    // For example "00A1F" passes and is sent as "00a1f"; "" or seven digits throw.
    if (hex.empty() || hex.size() > 6 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        throw std::runtime_error(fmt::format("\"{}\" is not a 24-bit hexadecimal address", hex));
    for (char& c : hex)
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    return hex;
}

}  // namespace

RecordedPlay recordedPlayFromEntry(const nlohmann::json& entry, const std::filesystem::path& folder) {
    if (!entry.is_object()) throw std::runtime_error("not an object");
    // All keys are checked before the recording file is read.
    for (const auto& [key, value] : entry.items())
        if (!isKnownKey(key)) throw std::runtime_error(fmt::format("unknown key \"{}\"", key));
    RecordedPlay play;
    play.file = textAt(entry, "file");
    if (play.file.empty()) throw std::runtime_error("no \"file\"");
    const std::filesystem::path path(play.file);
    play.flight = readRecordedTrack(path.is_absolute() ? path : folder / path);
    auto& flight = play.flight;

    // What the scenario gives replaces the recording's: a list of reports has no type, and the program drops an
    // aircraft without one.
    if (entry.contains("hex")) flight.hex = textAt(entry, "hex");
    // The address comes from the scenario when given, else from the recording; with neither, the
    // entry fails.
    if (flight.hex.empty()) throw std::runtime_error("the recording has no address; give \"hex\"");
    flight.hex = addressOf(flight.hex);
    // Each of these keys overrides the recording's field only when present; a present empty text
    // clears it.
    for (auto [key, field] : {std::pair{"type", &flight.icaoType}, std::pair{"registration", &flight.registration},
                              std::pair{"origin", &flight.origin}, std::pair{"destination", &flight.destination}})
        if (entry.contains(key)) *field = textAt(entry, key);
    // The scenario's callsign replaces the callsign of every report, not just the first.
    if (entry.contains("callsign")) {
        const std::string callsign = textAt(entry, "callsign");
        for (auto& report : flight.reports) report.callsign = callsign;
    }

    // The stretch, in seconds after the recording's first report.
    const double fromSec = numberAt(entry, "fromSec").value_or(0.0);
    const std::optional<double> untilSec = numberAt(entry, "untilSec");
    if (fromSec < 0.0) throw std::runtime_error("\"fromSec\" is below 0");
    if (untilSec && *untilSec < fromSec) throw std::runtime_error("\"untilSec\" is before \"fromSec\"");
    const auto& reports = flight.reports;
    // The reports are not empty here: reading a recording without a report throws.
    const double origin = reports.front().unixTime;
    auto byTime = [](const RecordedReport& r, double t) { return r.unixTime < t; };
    // This is the first report at or after origin + fromSec. With reports at 0, 10 and 20 s,
    // fromSec 5 gives first = 1.
    play.first = static_cast<std::size_t>(std::lower_bound(reports.begin(), reports.end(), origin + fromSec, byTime) -
                                          reports.begin());
    // This is one past the last report at or before origin + untilSec. In the example above,
    // untilSec 15 gives end = 2 and untilSec 20 gives end = 3.
    play.end = untilSec ? static_cast<std::size_t>(
                              std::upper_bound(reports.begin(), reports.end(), origin + *untilSec,
                                               [](double t, const RecordedReport& r) { return t < r.unixTime; }) -
                              reports.begin())
                        : reports.size();
    // For example, fromSec 12 and untilSec 18 with reports at 10 and 20 s give first = end = 2.
    // Throwing here keeps first < end, which startUnix and lengthSec index on.
    if (play.first >= play.end)
        throw std::runtime_error(fmt::format("no report between {} s and {} s after the first", fromSec,
                                             untilSec ? fmt::format("{}", *untilSec) : std::string("the end")));
    play.altitudeOffsetFt = numberAt(entry, "altitudeOffsetFt").value_or(0.0);
    return play;
}

std::optional<RecordedSample> recordedSampleAt(const RecordedPlay& play, double playSec) {
    // The negated test also turns NaN away. Past the stretch's last report there is nothing.
    if (!(playSec >= 0.0) || playSec > play.lengthSec()) return std::nullopt;
    const double start = play.startUnix();
    const auto& reports = play.flight.reports;
    const auto begin = reports.begin() + static_cast<std::ptrdiff_t>(play.first);
    const auto end = reports.begin() + static_cast<std::ptrdiff_t>(play.end);
    // The last report at or before the play time; the first one of the stretch is at play second 0. Compared in play
    // seconds, as lengthSec() is, so that the last report plays at the length exactly.
    const auto after = std::upper_bound(begin, end, playSec,
                                        [start](double s, const RecordedReport& r) { return s < r.unixTime - start; });
    // There is always a report before `after`: the stretch's first report is at play second 0, and
    // playSec is at least 0. With reports at play seconds 0, 10 and 70, playSec 69 gives the
    // report at 10 with an age of 59.
    const RecordedReport& report = *std::prev(after);
    const double age = playSec - (report.unixTime - start);
    // A gap in the recording goes silent. With reports at 0 and 100, playSec 65 finds the report
    // at 0, whose age of 65 is over kRecordedStaleSec.
    if (age > kRecordedStaleSec) return std::nullopt;
    return RecordedSample{&report, age};
}

}  // namespace rtstub
