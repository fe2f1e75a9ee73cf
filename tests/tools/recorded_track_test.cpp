// The reader of recorded tracks: both formats, gzip-compressed (also in several members) or plain, put in time order
// with stretches recorded twice left out once, reports without a position left out, and the faults of a file named.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tests/common/sandbox.h"
#include "tests/tools/recorded_track_files.h"
#include "tools/rtstub/recorded_track.h"

using recordedfiles::gzip;

namespace {

// One report as "time (0.1 s) latitude altitude callsign [stale]"; the altitude "ground" or "-" when there is none.
std::string describe(const rtstub::RecordedReport& r) {
    // The ground flag is checked first, so a ground report reads "ground" whatever altitude it
    // carries. Only a report with neither a ground flag nor an altitude shows "-".
    const std::string altitude = r.groundReported ? "ground"
                                 : r.altitudeFt   ? fmt::format("{:.0f}", *r.altitudeFt)
                                                  : "-";
    // One decimal keeps the trace's half second visible (1700000000.5), and two decimals of
    // latitude match expectations such as 45.01. " stale" is appended only when the flag is set.
    return fmt::format("{:.1f} {:.2f} {} {}{}", r.unixTime, r.latitude, altitude, r.callsign, r.stale ? " stale" : "");
}

// Latitude, altitude and longitude go in as raw JSON text, so a test can pass "null" or
// "\"west\"". A null longitude pointer leaves the key out entirely.
std::string listReport(int second, const char* latitude, const char* altitude, const char* longitude = "-93.0") {
    // The timestamp is in milliseconds: second 10 gives 1700000010000, which describe() shows as
    // 1700000010.0. The callsign "DAL1  " keeps trailing spaces, and the expectations show it
    // trimmed to DAL1.
    std::string report = fmt::format(R"({{"timestamp": {}, "icao24": "AC671B", "callsign": "DAL1  ", )"
                                     R"("latitude": {}, "altitude": {}, "groundspeed": 180, "track": 90, )"
                                     R"("vertical_rate": -500, "origin": "KDEN", "destination": "KMSP")",
                                     1700000000000LL + second * 1000LL, latitude, altitude);
    // The object is still open here, so the optional longitude can be appended; the brace is
    // closed only on return.
    if (longitude) report += fmt::format(R"(, "longitude": {})", longitude);
    return report + "}";
}

std::string list(const std::vector<std::string>& reports) {
    std::string text = "[";
    // The text is just "[" (size 1) until the first report is added, so a comma goes before every
    // report except the first.
    for (const auto& r : reports) text += (text.size() > 1 ? ",\n" : "\n") + r;
    return text + "\n]";
}

// The trace format: the callsign is sent with the second report first, changes with the fourth; the third is stale
// (flag 1); the last two have no position or too few values.
const std::string trace = R"({"icao": "AC671B", "r": "N899DN", "t": "B739", "timestamp": 1700000000.5, "trace": [
  [0, 45.00, -93.0, 3000, 200, 90, 0, -500, null, "adsb_icao"],
  [10, 45.01, -93.0, 2500, 190, 90, 0, -500, {"flight": "DAL1812 ", "true_heading": 92.5}],
  [20, 45.02, -93.0, "ground", 100, 90, 1, null, null],
  [30, 45.03, -93.0, "ground", 20, 90, 0, null, {"flight": "DAL2418 "}],
  [40, 45.04, -93.0, "ground", 10, 90, 0, null, null],
  [50, null, -93.0, "ground", 10, 90, 0, null, null],
  [60, 45.06]
]})";
// These come from the trace above. The first row takes the callsign sent with the second, each
// row's offset is added to the half-second timestamp, and the last two rows are dropped.
const std::vector<std::string> traceReports = {
    "1700000000.5 45.00 3000 DAL1812",   "1700000010.5 45.01 2500 DAL1812",   "1700000020.5 45.02 ground DAL1812 stale",
    "1700000030.5 45.03 ground DAL2418", "1700000040.5 45.04 ground DAL2418",
};

// The second report's altitude is JSON null, so it shows as "-" rather than "ground": the list
// format has no ground flag.
const std::string reportList =
    list({listReport(0, "45.00", "3000"), listReport(10, "45.01", "null"), listReport(20, "45.02", "2000")});
const std::vector<std::string> listReports = {"1700000000.0 45.00 3000 DAL1", "1700000010.0 45.01 - DAL1",
                                              "1700000020.0 45.02 2000 DAL1"};

// Flips eight bytes a third of the way into the data by XOR, so the stream's body no longer
// decodes. The data must hold at least 12 bytes for the loop to stay in range.
std::string damaged(std::string data) {
    for (std::size_t i = data.size() / 3; i < data.size() / 3 + 8; ++i) data[i] = static_cast<char>(data[i] ^ 0x5a);
    return data;
}

}  // namespace

// Every case is written under the same name ending in .json.gz, plain or not. The reader must
// therefore tell compression and format from the content, not from the name.
TEST(RecordedTrack, ReadsBothFormatsAndNamesTheFaultsOfAFile) {
    struct Case {
        const char* what;
        std::string data;
        std::string error;                 // a part of the message when the read fails
        std::string identity;              // "hex/registration/type"
        std::vector<std::string> reports;  // as describe() gives them, in order
    };
    // `half` splits the trace into two gzip members, truncates it into text that is not JSON, and,
    // divided by four, cuts a gzip stream short.
    const std::size_t half = trace.size() / 2;
    // The list format gives only the address, which comes out lowercased from AC671B, so
    // registration and type are empty. The trace gives all three.
    const std::string listed = "ac671b//", traced = "ac671b/N899DN/B739";
    const std::vector<Case> cases = {
        {"a list of reports, plain", reportList, "", listed, listReports},
        {"a list of reports, gzip", gzip(reportList), "", listed, listReports},
        {"a trace, plain", trace, "", traced, traceReports},
        {"a trace, gzip", gzip(trace), "", traced, traceReports},
        {"a trace, gzip in two members", gzip(trace.substr(0, half)) + gzip(trace.substr(half)), "", traced,
         traceReports},
        {"out of time order",
         list({listReport(20, "45.02", "2000"), listReport(0, "45.00", "3000"), listReport(10, "45.01", "null")}), "",
         listed, listReports},
        {"a stretch recorded twice",
         list({listReport(0, "45.00", "3000"), listReport(10, "45.01", "null"), listReport(20, "45.02", "2000"),
               listReport(10, "45.01", "null"), listReport(20, "45.02", "2000")}),
         "", listed, listReports},
        {"reports without a position",
         list({listReport(0, "45.00", "3000"), listReport(5, "null", "3000"), listReport(6, "95.0", "3000"),
               listReport(7, "45.0", "3000", nullptr), listReport(8, "45.0", "3000", "\"west\""),
               listReport(10, "45.01", "null"), listReport(20, "45.02", "2000")}),
         "", listed, listReports},
        {"damaged gzip", damaged(gzip(trace)), "damaged gzip data", "", {}},
        {"gzip cut short", gzip(trace).substr(0, half / 4), "cut short", "", {}},
        {"not JSON", trace.substr(0, half), "no JSON", "", {}},
        {"neither format", R"({"states": [[0, 45.0, -93.0]]})", "neither a list of reports nor a trace", "", {}},
        {"a trace without its time stamp",
         R"({"icao": "ac671b", "trace": [[0, 45.0, -93.0, 100, 1, 1]]})",
         "no time stamp",
         "",
         {}},
        {"no report", "[]", "no report with a position", "", {}},
        {"no report with a position", list({listReport(0, "null", "3000")}), "no report with a position", "", {}},
        {"a trace without a report with a position",
         R"({"icao": "ac671b", "timestamp": 1, "trace": [[0, null, -93.0, 100, 1, 1], "x"]})",
         "no report with a position",
         "",
         {}},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = folder / "recording.json.gz";
        // trunc makes each case start from an empty file, so a short case keeps no bytes from a
        // longer one before it.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.data;
        if (!c.error.empty()) {
            try {
                rtstub::readRecordedTrack(path);
                ADD_FAILURE() << "read without a fault";
            } catch (const std::runtime_error& e) {
                const std::string message = e.what();
                // A fault's message must name both the file's path and the fault.
                EXPECT_NE(message.find(path.string()), std::string::npos) << message;
                EXPECT_NE(message.find(c.error), std::string::npos) << message;
            }
            continue;
        }
        const auto flight = rtstub::readRecordedTrack(path);
        std::vector<std::string> reports;
        for (const auto& r : flight.reports) reports.push_back(describe(r));
        EXPECT_EQ(reports, c.reports);
        EXPECT_EQ(fmt::format("{}/{}/{}", flight.hex, flight.registration, flight.icaoType), c.identity);
    }
    try {
        // A file that does not exist must also throw a runtime_error naming its path.
        rtstub::readRecordedTrack(folder / "missing.json.gz");
        ADD_FAILURE() << "a missing file read";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find((folder / "missing.json.gz").string()), std::string::npos) << e.what();
    }
}

// A read of a window keeps the first report and those of the window, as the whole read has them: out of time order,
// recorded twice, without a position, with a brace or a key's name inside a text, and in the trace format too.
TEST(RecordedTrack, AWindowIsTheWholeReadCut) {
    // The callsign text holds a quoted "timestamp" key and "}{". A windowed read must take the
    // report whole, at its 15 s, and not as structure.
    const std::string tricky = R"({"timestamp": 1700000015000, "icao24": "ac671b", "callsign": "\"timestamp\": 1}{", )"
                               R"("latitude": 45.015, "longitude": -93.0, "altitude": 2500})";
    // Out of order, with a positionless report at 5 s and a repeat of 10 s. The whole read and the
    // windowed read must treat all of these the same way.
    const std::string reports =
        list({listReport(20, "45.02", "2000"), listReport(5, "null", "3000"), listReport(30, "45.03", "1500"),
              listReport(0, "45.00", "3000"), listReport(10, "45.01", "null"), tricky, listReport(10, "45.01", "null"),
              listReport(40, "45.04", "1000")});
    struct Case {
        const char* what;
        std::string data;
        double fromSec, untilSec;
    };
    TempFolder folder;
    // The 50–60 s window lies past the last report at 40 s, so only the always-kept first report
    // remains. The trace window of 15–35 s selects its rows at 20 and 30 s.
    for (const Case& c : {Case{"a list", reports, 10, 30}, Case{"a list, gzip", gzip(reports), 12, 100},
                          Case{"a list, an empty window", reports, 50, 60}, Case{"a trace", gzip(trace), 15, 35}}) {
        SCOPED_TRACE(c.what);
        const auto path = folder / "recording.json.gz";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.data;
        const auto whole = rtstub::readRecordedTrack(path);
        std::vector<std::string> expected;
        for (const auto& r : whole.reports) {
            // Seconds count from the whole read's first report, so the trace's half-second
            // timestamp cancels out.
            const double sec = r.unixTime - whole.reports.front().unixTime;
            // The element is compared by address, so only the front report is kept outside the
            // window.
            if (&r == &whole.reports.front() || (sec >= c.fromSec && sec <= c.untilSec))
                expected.push_back(describe(r));
        }
        const auto window = rtstub::readRecordedTrack(path, c.fromSec, c.untilSec);
        std::vector<std::string> got;
        for (const auto& r : window.reports) got.push_back(describe(r));
        EXPECT_EQ(got, expected);
        EXPECT_EQ(window.hex, whole.hex);
    }
}

TEST(RecordedTrack, ValuesOfAReportAndItsAircraftArray) {
    const auto listFlight = rtstub::parseRecordedTrack(reportList);
    EXPECT_EQ(listFlight.origin, "KDEN");
    EXPECT_EQ(listFlight.destination, "KMSP");
    const auto& first = listFlight.reports.front();
    EXPECT_EQ(first.groundSpeedKt, 180);
    EXPECT_EQ(first.trackDeg, 90);
    EXPECT_EQ(first.verticalRateFpm, -500);
    EXPECT_FALSE(first.trueHeadingDeg);

    const auto traceFlight = rtstub::parseRecordedTrack(trace);
    const auto& second = traceFlight.reports[1];
    EXPECT_EQ(second.trueHeadingDeg, 92.5);
    // Barometric altitudes move by the offset; a ground report stays at 0 and is flagged on the ground.
    struct Case {
        std::size_t report;
        double offsetFt;
        double altitudeFt;
        int ground;
        double headingDeg;
    };
    // Report 1 has 2500 + 216 = 2716. For report 0, 3000 − 3500 would be −500, and the expected 0
    // means altitudes stop at 0. Report 2 is on the ground and stays at 0 with flag 1 despite a
    // positive offset. Without a true heading, the heading falls back to the track, 90.
    for (const Case& c : {Case{1, 216, 2716, 0, 92.5}, Case{0, -3500, 0, 0, 90}, Case{2, 216, 0, 1, 90}}) {
        SCOPED_TRACE(c.report);
        const auto a =
            rtstub::recordedAircraftArray(traceFlight, traceFlight.reports[c.report], 1700000100.0, c.offsetFt);
        ASSERT_EQ(a.size(), 48u);
        EXPECT_EQ(a[0], "ac671b");
        // Indices 4 and 18 both carry the altitude after the offset.
        EXPECT_EQ(a[4], c.altitudeFt);
        EXPECT_EQ(a[18], c.altitudeFt);
        EXPECT_EQ(a[14], c.ground);
        EXPECT_EQ(a[25], c.headingDeg);
        EXPECT_EQ(a[8], "B739");
        EXPECT_EQ(a[9], "N899DN");
        // Index 10 is the time passed in, not the report's own recorded time.
        EXPECT_EQ(a[10], 1700000100.0);
    }
    const auto a = rtstub::recordedAircraftArray(listFlight, listFlight.reports[1], 0, 0);
    EXPECT_EQ(a[8], "ZZZZ") << "the list format has no type";
    // A missing registration comes out as the text "null", and index 13 holds the callsign trimmed
    // of its trailing spaces.
    EXPECT_EQ(a[9], "null");
    EXPECT_EQ(a[13], "DAL1");
}

// The public recordings: the dreamliner's file holds a stretch twice (4767 reports), the trace a whole day with two
// reports at one time (the first is kept).
TEST(RecordedTrack, ReadsTheRealRecordings) {
    struct Case {
        const char* file;
        std::size_t reports;
        const char *hex, *registration, *type, *firstCallsign;
    };
    // Each expected count is written as the file's raw report count minus the reports the reader
    // drops as repeats.
    for (const Case& c : {Case{"dreamliner_airfrance.json.gz", 17910 - 4767, "39c424", "", "", "AFR787V"},
                          Case{"trace_full_ac671b.json.gz", 2500 - 1, "ac671b", "N899DN", "B739", "DAL1812"}}) {
        SCOPED_TRACE(c.file);
        // The check comes before the read, so a missing shared file skips the test instead of
        // failing it.
        SKIP_WITHOUT_REAL_TRACK(c.file);
        const auto flight = rtstub::readRecordedTrack(recordedfiles::realTracksFolder() / c.file);
        EXPECT_EQ(flight.reports.size(), c.reports);
        EXPECT_EQ(flight.hex, c.hex);
        EXPECT_EQ(flight.registration, c.registration);
        EXPECT_EQ(flight.icaoType, c.type);
        EXPECT_EQ(flight.reports.front().callsign, c.firstCallsign);
        // The times must rise strictly, so a kept duplicate time or a stretch left in twice would
        // fail here.
        for (std::size_t i = 1; i < flight.reports.size(); ++i)
            ASSERT_LT(flight.reports[i - 1].unixTime, flight.reports[i].unixTime) << i;
    }
}
