#include "tools/rtstub/recorded_track.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <stdexcept>

#include <fmt/format.h>
#include <zlib.h>

namespace rtstub {

namespace {

constexpr std::size_t kMaxTextBytes = std::size_t{256} << 20;

// One zlib stream, ended on every path.
class Inflater {
public:
    Inflater() {
        // 16 + 15: a gzip header and trailer around a deflate stream of the largest window.
        if (inflateInit2(&stream_, 16 + MAX_WBITS) != Z_OK) throw std::runtime_error("cannot start to unpack");
    }
    ~Inflater() { inflateEnd(&stream_); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    z_stream& stream() { return stream_; }
    void reset() {
        if (inflateReset(&stream_) != Z_OK) throw std::runtime_error("cannot unpack the next gzip member");
    }

private:
    z_stream stream_{};
};

bool isGzip(std::string_view data) {
    return data.size() >= 2 && static_cast<unsigned char>(data[0]) == 0x1f &&
           static_cast<unsigned char>(data[1]) == 0x8b;
}

std::optional<double> numberOf(const nlohmann::json& value) {
    if (!value.is_number()) return std::nullopt;
    const double v = value.get<double>();
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

std::string textOf(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    std::size_t start = 0;
    while (start < s.size() && (s[start] == ' ' || s[start] == '\t')) ++start;
    return s.substr(start);
}

std::string lowerHex(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool hasPosition(const RecordedReport& r) {
    return std::isfinite(r.latitude) && std::isfinite(r.longitude) && r.latitude >= -90.0 && r.latitude <= 90.0 &&
           r.longitude >= -180.0 && r.longitude <= 180.0;
}

// A report's time (s): that of its position where the recording gives one (`last_position`, Unix milliseconds: a
// receiver may hold an aircraft's position for a while, and repeat its last state once it has lost it), else the
// report's own. A position time after the report's, or far before it, is none.
constexpr double kPositionAgeMostSec = 600.0;
double positionTime(double stampMs, std::optional<double> positionMs) {
    const double stamp = stampMs / 1000.0;
    if (!positionMs) return stamp;
    const double at = *positionMs / 1000.0;
    return at <= stamp && stamp - at <= kPositionAgeMostSec ? at : stamp;
}

void readReportList(const nlohmann::json& list, RecordedFlight& flight) {
    for (const auto& item : list) {
        if (!item.is_object()) continue;
        RecordedReport r;
        const auto stamp = numberOf(item.value("timestamp", nlohmann::json()));
        const auto lat = numberOf(item.value("latitude", nlohmann::json()));
        const auto lon = numberOf(item.value("longitude", nlohmann::json()));
        if (!stamp || !lat || !lon) continue;
        r.unixTime = positionTime(*stamp, numberOf(item.value("last_position", nlohmann::json())));
        r.latitude = *lat;
        r.longitude = *lon;
        r.altitudeFt = numberOf(item.value("altitude", nlohmann::json()));
        r.groundSpeedKt = numberOf(item.value("groundspeed", nlohmann::json()));
        r.trackDeg = numberOf(item.value("track", nlohmann::json()));
        r.verticalRateFpm = numberOf(item.value("vertical_rate", nlohmann::json()));
        r.callsign = trimmed(textOf(item, "callsign"));
        if (!hasPosition(r)) continue;
        if (flight.hex.empty()) flight.hex = lowerHex(textOf(item, "icao24"));
        if (flight.origin.empty()) flight.origin = textOf(item, "origin");
        if (flight.destination.empty()) flight.destination = textOf(item, "destination");
        flight.reports.push_back(std::move(r));
    }
}

void readTrace(const nlohmann::json& object, RecordedFlight& flight) {
    flight.hex = lowerHex(textOf(object, "icao"));
    flight.registration = textOf(object, "r");
    flight.icaoType = textOf(object, "t");
    const auto base = numberOf(object.value("timestamp", nlohmann::json()));
    if (!base) throw std::runtime_error("the trace has no time stamp");
    const auto& trace = object.at("trace");
    if (!trace.is_array()) throw std::runtime_error("\"trace\" is not a list");
    std::string callsign;
    for (const auto& item : trace) {
        if (!item.is_array() || item.size() < 6) continue;
        const auto offset = numberOf(item[0]);
        const auto lat = numberOf(item[1]);
        const auto lon = numberOf(item[2]);
        if (!offset || !lat || !lon) continue;
        RecordedReport r;
        r.unixTime = *base + *offset;
        r.latitude = *lat;
        r.longitude = *lon;
        if (item[3].is_string() && item[3].get<std::string>() == "ground")
            r.groundReported = true;
        else
            r.altitudeFt = numberOf(item[3]);
        r.groundSpeedKt = numberOf(item[4]);
        r.trackDeg = numberOf(item[5]);
        if (item.size() > 6) {
            const auto flags = numberOf(item[6]);
            // Flags are a small bit set; a value out of its range says nothing (and would not fit the cast).
            r.stale = flags && *flags >= 0.0 && *flags < 65536.0 && (static_cast<int64_t>(*flags) & 1) != 0;
        }
        if (item.size() > 7) r.verticalRateFpm = numberOf(item[7]);
        if (item.size() > 8 && item[8].is_object()) {
            const std::string sent = trimmed(textOf(item[8], "flight"));
            if (!sent.empty()) callsign = sent;
            r.trueHeadingDeg = numberOf(item[8].value("true_heading", nlohmann::json()));
        }
        r.callsign = callsign;
        if (!hasPosition(r)) continue;
        flight.reports.push_back(std::move(r));
    }
    // The callsign of the first reports comes only with a later one.
    std::string first;
    for (const auto& r : flight.reports)
        if (!r.callsign.empty()) {
            first = r.callsign;
            break;
        }
    for (auto& r : flight.reports) {
        if (!r.callsign.empty()) break;
        r.callsign = first;
    }
}

void putInOrder(RecordedFlight& flight) {
    std::stable_sort(flight.reports.begin(), flight.reports.end(),
                     [](const RecordedReport& a, const RecordedReport& b) { return a.unixTime < b.unixTime; });
    flight.reports.erase(
        std::unique(flight.reports.begin(), flight.reports.end(),
                    [](const RecordedReport& a, const RecordedReport& b) { return a.unixTime == b.unixTime; }),
        flight.reports.end());
    if (flight.reports.empty()) throw std::runtime_error("no report with a position");
}

// Calls f with the text of each object directly inside the outer array of a list (strings and their escapes
// respected); false when the text is no list. The text must end in a NUL (a std::string's data does): the scan jumps
// from one structural character to the next with the C library's search, which is fast also in a build with the
// sanitizers.
template <typename F>
bool forEachListObject(std::string_view text, F&& f) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i == text.size() || text[i] != '[') return false;
    const char* const base = text.data();
    const char* p = base + i;
    const char* const end = base + text.size();
    int depth = 0;
    const char* begin = nullptr;
    while (p < end) {
        p = std::strpbrk(p, "\"[]{}");
        if (!p || p >= end) break;
        const char c = *p;
        if (c == '"') {
            // To the closing quote: one not escaped by an odd number of backslashes.
            const char* q = p + 1;
            for (;;) {
                q = static_cast<const char*>(std::memchr(q, '"', static_cast<std::size_t>(end - q)));
                if (!q) return true;  // cut short: the full parse names the fault
                std::size_t backslashes = 0;
                for (const char* b = q - 1; b > p && *b == '\\'; --b) ++backslashes;
                if (backslashes % 2 == 0) break;
                ++q;
            }
            p = q + 1;
            continue;
        }
        if (c == '[' || c == '{') {
            if (++depth == 2) begin = p;
        } else {
            if (depth == 2 && c == '}' && begin && *begin == '{')
                f(text.substr(static_cast<std::size_t>(begin - base), static_cast<std::size_t>(p - begin + 1)));
            if (--depth == 0) break;
        }
        ++p;
    }
    return true;
}

// The number a key of an object's text has, by a scan of the text (none when the key is missing or its value is no
// number).
std::optional<double> scannedNumber(std::string_view object, std::string_view key) {
    // memmem rather than find: a long list's scan spends its time here, and the C library's search is fast also in a
    // build with the sanitizers.
    for (const char* found = static_cast<const char*>(memmem(object.data(), object.size(), key.data(), key.size()));
         found;
         found = static_cast<const char*>(memmem(
             found + 1, object.size() - static_cast<std::size_t>(found + 1 - object.data()), key.data(), key.size()))) {
        const auto at = static_cast<std::size_t>(found - object.data());
        if (at == 0 || object[at - 1] != '"' || at + key.size() >= object.size() || object[at + key.size()] != '"')
            continue;
        std::size_t i = at + key.size() + 1;
        while (i < object.size() && std::isspace(static_cast<unsigned char>(object[i]))) ++i;
        if (i == object.size() || object[i] != ':') continue;
        ++i;
        while (i < object.size() && std::isspace(static_cast<unsigned char>(object[i]))) ++i;
        double value = 0.0;
        const auto [end, error] = std::from_chars(object.data() + i, object.data() + object.size(), value);
        if (error != std::errc() || !std::isfinite(value)) return std::nullopt;
        return value;
    }
    return std::nullopt;
}

// A list's report as the scan sees it: its time (s) when it has a position, and its text.
struct ScannedReport {
    double unixTime;
    std::string_view text;
};
std::optional<ScannedReport> scanReport(std::string_view object) {
    const auto stamp = scannedNumber(object, "timestamp");
    const auto lat = scannedNumber(object, "latitude");
    const auto lon = scannedNumber(object, "longitude");
    if (!stamp || !lat || !lon || *lat < -90.0 || *lat > 90.0 || *lon < -180.0 || *lon > 180.0) return std::nullopt;
    return ScannedReport{positionTime(*stamp, scannedNumber(object, "last_position")), object};
}

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) throw std::runtime_error(fmt::format("cannot open {}", path.string()));
    std::string data(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0');
    in.seekg(0);
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    if (in.bad() || in.gcount() != static_cast<std::streamsize>(data.size()))
        throw std::runtime_error(fmt::format("cannot read {}", path.string()));
    try {
        return gunzipText(data);
    } catch (const std::exception& e) {
        throw std::runtime_error(fmt::format("{}: {}", path.string(), e.what()));
    }
}

}  // namespace

std::string gunzipText(std::string_view data) {
    if (!isGzip(data)) return std::string(data);
    Inflater inflater;
    z_stream& z = inflater.stream();
    std::string out;
    // The last member's trailer holds its unpacked size (modulo 2^32): room for that at once, rather than growing
    // the text (and copying it) again and again.
    std::size_t expected = data.size() * 4;
    if (data.size() >= 18) {
        const auto* tail = reinterpret_cast<const unsigned char*>(data.data() + data.size() - 4);
        expected = std::max<std::size_t>(expected, tail[0] | (tail[1] << 8) | (tail[2] << 16) |
                                                       (static_cast<std::size_t>(tail[3]) << 24));
    }
    out.reserve(std::min(expected, kMaxTextBytes));
    char buffer[1 << 16];
    std::size_t offset = 0;
    while (offset < data.size()) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + offset));
        const std::size_t chunk = std::min<std::size_t>(data.size() - offset, 1u << 30);
        z.avail_in = static_cast<uInt>(chunk);
        int rc = Z_OK;
        while (rc != Z_STREAM_END) {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            rc = inflate(&z, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END) throw std::runtime_error("damaged gzip data");
            out.append(buffer, sizeof buffer - z.avail_out);
            if (out.size() > kMaxTextBytes) throw std::runtime_error("unpacked text over 256 MB");
            if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) throw std::runtime_error("gzip data cut short");
        }
        offset += chunk - z.avail_in;
        // A further member follows only where another gzip header starts.
        if (offset < data.size()) {
            if (!isGzip(data.substr(offset))) break;
            inflater.reset();
        }
    }
    return out;
}

RecordedFlight parseRecordedTrack(std::string_view json) {
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(json.begin(), json.end());
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error(fmt::format("no JSON: {}", e.what()));
    }
    RecordedFlight flight;
    try {
        if (doc.is_array())
            readReportList(doc, flight);
        else if (doc.is_object() && doc.contains("trace"))
            readTrace(doc, flight);
        else
            throw std::runtime_error("neither a list of reports nor a trace");
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error(fmt::format("unexpected value: {}", e.what()));
    }
    putInOrder(flight);
    return flight;
}

RecordedFlight readRecordedTrack(const std::filesystem::path& path) {
    const std::string text = fileText(path);
    try {
        return parseRecordedTrack(text);
    } catch (const std::exception& e) {
        throw std::runtime_error(fmt::format("{}: {}", path.string(), e.what()));
    }
}

RecordedFlight readRecordedTrack(const std::filesystem::path& path, double fromSec, double untilSec) {
    const std::string text = fileText(path);
    try {
        // The first report's time is the least of all; a report can be in the window only while its time is within
        // untilSec of the least so far (the least only falls): those are kept, and cut at the end.
        std::vector<ScannedReport> scanned;
        std::optional<ScannedReport> first;
        if (!forEachListObject(text, [&](std::string_view object) {
                const auto r = scanReport(object);
                if (!r) return;
                if (!first || r->unixTime < first->unixTime) first = r;
                if (r->unixTime - first->unixTime <= untilSec) scanned.push_back(*r);
            })) {
            RecordedFlight flight = parseRecordedTrack(text);
            const double first = flight.reports.front().unixTime;
            std::erase_if(flight.reports, [&](const RecordedReport& r) {
                return r.unixTime != first && (r.unixTime - first < fromSec || r.unixTime - first > untilSec);
            });
            return flight;
        }
        nlohmann::json kept = nlohmann::json::array();
        if (first) kept.push_back(nlohmann::json::parse(first->text));
        for (const auto& r : scanned)
            if (r.unixTime - first->unixTime >= fromSec && r.unixTime - first->unixTime <= untilSec &&
                r.text.data() != first->text.data())
                kept.push_back(nlohmann::json::parse(r.text));
        RecordedFlight flight;
        readReportList(kept, flight);
        putInOrder(flight);
        return flight;
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error(fmt::format("{}: unexpected value: {}", path.string(), e.what()));
    } catch (const std::exception& e) {
        throw std::runtime_error(fmt::format("{}: {}", path.string(), e.what()));
    }
}

nlohmann::json recordedAircraftArray(const RecordedFlight& flight, const RecordedReport& report, double stamp,
                                     double altitudeOffsetFt) {
    auto orNull = [](const std::optional<double>& v) { return v ? nlohmann::json(*v) : nlohmann::json(nullptr); };
    auto textOrNull = [](const std::string& s) { return s.empty() ? nlohmann::json("null") : nlohmann::json(s); };
    const bool ground = report.groundReported || !report.altitudeFt;
    const double altitude = ground ? 0.0 : std::max(std::round(*report.altitudeFt + altitudeOffsetFt), 0.0);
    const std::optional<double> heading = report.trueHeadingDeg ? report.trueHeadingDeg : report.trackDeg;
    nlohmann::json a = nlohmann::json::array();
    for (int i = 0; i < 48; ++i) a.push_back(nullptr);
    a[0] = flight.hex;
    a[1] = report.latitude;
    a[2] = report.longitude;
    a[3] = orNull(report.trackDeg);
    a[4] = altitude;
    a[5] = orNull(report.groundSpeedKt);
    a[6] = "1000";
    a[7] = "RTSTUB";
    a[8] = flight.icaoType.empty() ? nlohmann::json("ZZZZ") : nlohmann::json(flight.icaoType);
    a[9] = textOrNull(flight.registration);
    a[10] = stamp;
    a[11] = textOrNull(flight.origin);
    a[12] = textOrNull(flight.destination);
    a[13] = textOrNull(report.callsign);
    a[14] = ground ? 1 : 0;
    a[15] = orNull(report.verticalRateFpm);
    a[16] = report.callsign;
    a[17] = "adsb_icao";
    a[18] = altitude;
    a[20] = -1;
    a[21] = orNull(report.groundSpeedKt);
    a[25] = orNull(heading);
    a[26] = orNull(heading);
    a[28] = "A3";
    return a;
}

}  // namespace rtstub
