#pragma once
// Recorded tracks of real flights (ADS-B), for the stand-in service and the tests that replay real feed data:
// the reports of one aircraft as a receiver network recorded them, with what real reports have (altitudes in
// 25 ft steps that jump, positions that jump, missing values, stale reports, gaps, flickering ground reports).
//
// Two formats are read, each gzip-compressed or plain JSON:
// - a list of report objects: "timestamp" (Unix milliseconds), "icao24", "callsign", "latitude", "longitude",
//   "altitude" (barometric feet), "groundspeed" (kt), "track" (deg), "vertical_rate" (ft/min), optional
//   "origin", "destination"; any value but the time stamp may be null;
// - a whole-day trace object: "icao", "r" (registration), "t" (ICAO type), "timestamp" (Unix seconds of the
//   first report) and "trace", a list of arrays [seconds after "timestamp", latitude, longitude, altitude (feet,
//   or the text "ground"), ground speed, track, flags, vertical rate, details object or null, ...]; the details
//   may hold "flight" (the callsign) and "true_heading".
// Reports without a position are left out; the rest are put in time order, and a report whose time is that of
// an earlier one is left out (a recording can hold a stretch twice).
//
// Units: seconds (Unix), degrees, feet, knots, feet per minute. Altitudes are barometric at standard pressure.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace rtstub {

struct RecordedReport {
    double unixTime = 0.0;  // s
    double latitude = 0.0, longitude = 0.0;
    std::optional<double> altitudeFt;  // barometric at standard pressure; none on the ground or when not sent
    bool groundReported = false;       // the recording says "ground" (the trace format only)
    bool stale = false;                // the receiver had no position for a while before this one (trace flag 1)
    std::optional<double> groundSpeedKt, trackDeg, verticalRateFpm, trueHeadingDeg;
    std::string callsign;  // as last sent up to this report (a trace sends it now and then)
};

struct RecordedFlight {
    std::string hex;  // 24-bit address, lower-case hexadecimal
    std::string registration, icaoType, origin, destination;
    std::vector<RecordedReport> reports;  // time order, no two at one time
};

// Parses a recording (the JSON text, not compressed). Throws std::runtime_error naming what is wrong when the
// text is no JSON, neither format, or holds no report with a position.
RecordedFlight parseRecordedTrack(std::string_view json);
// Reads a file, gzip-compressed or plain. Throws std::runtime_error naming the file when it cannot be read or
// parsed.
RecordedFlight readRecordedTrack(const std::filesystem::path& path);
// The same, keeping only the recording's first report and those from fromSec to untilSec seconds after it. Of a
// list, only the reports kept are parsed: the others are passed over by a scan of their text that reads only their
// time and whether they have a position (a month of one aircraft's reports, tens of megabytes, takes long to parse
// whole). The result is the whole read's, cut to the window.
RecordedFlight readRecordedTrack(const std::filesystem::path& path, double fromSec, double untilSec);
// The text of gzip-compressed data (also several members one after another); data that is not gzip comes back
// unchanged. Throws std::runtime_error for damaged data or a text over 256 MB.
std::string gunzipText(std::string_view data);

// The 48-element aircraft array of the service's traffic answer for a report, time-stamped `stamp` (Unix
// seconds), its barometric altitude moved by `altitudeOffsetFt` (a report on the ground, or one without an
// altitude, gives 0). A missing ground speed, track or vertical rate is sent as 0; the true heading, where the
// report has none, is the track.
nlohmann::json recordedAircraftArray(const RecordedFlight& flight, const RecordedReport& report, double stamp,
                                     double altitudeOffsetFt);

}  // namespace rtstub
