// The stand-in service playing recorded tracks: each report at its own time shifted to the stand-in's clock, the last
// report before the play time and never an interpolated one, nothing in a gap or after the end, the stretch, the
// altitude offset, what the scenario fills in, the loop, live answers and buffered blocks, and a malformed entry named.
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/common/sandbox.h"
#include "tests/tools/recorded_track_files.h"
#include "tools/rtstub/rt_stub.h"

using nlohmann::json;

namespace {

constexpr double kRecorded = 1700000000;  // Unix time of the recording's first report
constexpr double kNow = 1800000000;       // the stand-in's clock

// Five reports: three in the air 10 s apart, a gap of 100 s, two on the ground (the list format has no ground
// flag: no altitude there).
struct Report {
    int second;
    double latitude;
    std::optional<int> altitudeFt;  // none: on the ground
    int groundSpeedKt;
};
const std::vector<Report> reports = {
    {0, 45.00, 3000, 200}, {10, 45.01, 2500, 190}, {20, 45.02, 2000, 180}, {120, 45.05, {}, 20}, {130, 45.06, {}, 10}};

std::string listRecording() {
    json list = json::array();
    for (const auto& r : reports)
        list.push_back({{"timestamp", (kRecorded + r.second) * 1000},
                        {"icao24", "AC671B"},
                        {"callsign", "DAL1    "},
                        {"latitude", r.latitude},
                        {"longitude", -93.0},
                        {"altitude", r.altitudeFt ? json(*r.altitudeFt) : json(nullptr)},
                        {"groundspeed", r.groundSpeedKt},
                        {"track", 90},
                        {"vertical_rate", -500}});
    return list.dump();
}

std::string traceRecording() {
    json trace = json::array();
    for (const auto& r : reports)
        trace.push_back({r.second, r.latitude, -93.0, r.altitudeFt ? json(*r.altitudeFt) : json("ground"),
                         r.groundSpeedKt, 90, 0, -500, r.second == 0 ? json{{"flight", "DAL1    "}} : json(nullptr)});
    return json{{"icao", "ac671b"}, {"timestamp", kRecorded}, {"trace", trace}}.dump();
}

// The recording in both formats, one gzip-compressed, one plain.
class RecordedFiles {
public:
    RecordedFiles() {
        std::ofstream(folder / "list.json.gz", std::ios::binary) << recordedfiles::gzip(listRecording());
        std::ofstream(folder / "trace.json", std::ios::binary) << traceRecording();
    }
    TempFolder folder;
    const std::vector<std::string> formats = {"list.json.gz", "trace.json"};
};

struct Query {
    double playSec = 0;
    int toffsetMinutes = 0;
    int buffers = 0;  // 0: a live answer
    double bufferSec = 10;
    std::string box = "top=46&bottom=44&left=-94&right=-92";
};

// The traffic answer's data (of buffer_<k> when buffered).
json traffic(rtstub::Server& server, const Query& q, int block = 0) {
    server.setUnixTime(kNow);
    server.setPlayTime(q.playSec);
    const auto auth = server.answer("auth", {{"license", "x"}, {"software", "t"}});
    std::map<std::string, std::string> form = {{"GUID", auth.at("GUID").get<std::string>()},
                                               {"querytype", "locationtraffic"},
                                               {"toffset", std::to_string(q.toffsetMinutes)}};
    std::string box = q.box;
    for (std::size_t at = 0; at < box.size();) {
        const std::size_t amp = std::min(box.find('&', at), box.size());
        const std::string pair = box.substr(at, amp - at);
        form[pair.substr(0, pair.find('='))] = pair.substr(pair.find('=') + 1);
        at = amp + 1;
    }
    if (q.buffers > 0) {
        form["buffercount"] = std::to_string(q.buffers);
        form["buffertime"] = fmt::format("{}", q.bufferSec);
    }
    const json reply = server.answer("traffic", form);
    EXPECT_EQ(reply["status"], 200);
    return q.buffers > 0 ? reply["data"][fmt::format("buffer_{}", block)] : reply["data"];
}

}  // namespace

TEST(RtStubRecorded, PlaysEachReportAtItsOwnTime) {
    struct Case {
        const char* what;
        json entry;  // besides "file"
        bool loop;
        Query query;
        std::optional<std::size_t> report;  // the one sent, none when the aircraft is not reported
        double ageSec = 0;
        double altitudeFt = 0;
        std::string hex = "ac671b", type = "ZZZZ", registration = "null", callsign = "DAL1";
    };
    const json none = json::object();
    const std::vector<Case> cases = {
        {"the first report at play second 0", none, false, {0}, 0, 0, 3000},
        {"the last report before the play time, not interpolated", none, false, {15}, 1, 5, 2500},
        {"a report at its own time", none, false, {20}, 2, 0, 2000},
        {"the altitude offset moves barometric altitudes", {{"altitudeOffsetFt", 216}}, false, {15}, 1, 5, 2716},
        {"a ground report stays on the ground", {{"altitudeOffsetFt", 216}}, false, {125}, 3, 5, 0},
        {"a report 60 s old is still sent", none, false, {80}, 2, 60, 2000},
        {"a gap: the report is over 60 s old", none, false, {81}, std::nullopt},
        {"the first report after the gap", none, false, {120}, 3, 0, 0},
        {"the last report", none, false, {130}, 4, 0, 0},
        {"after the last report", none, false, {131}, std::nullopt},
        {"the stretch starts at the first report from fromSec", {{"fromSec", 5}}, false, {0}, 1, 0, 2500},
        {"the stretch plays at its own times", {{"fromSec", 5}}, false, {14}, 2, 4, 2000},
        {"the stretch ends with its last report before untilSec", {{"untilSec", 125}}, false, {121}, std::nullopt},
        {"the last report before untilSec", {{"untilSec", 125}}, false, {120}, 3, 0, 0},
        {"without untilSec it would be sent", none, false, {121}, 3, 1, 0},
        {"a time shift moves the time stamp", none, false, {15, 10}, 1, 5 + 600, 2500},
        {"outside the asked box",
         none,
         false,
         {.playSec = 15, .box = "top=44&bottom=43&left=-94&right=-92"},
         std::nullopt},
        {"the loop plays it again", none, true, {135}, 0, 5, 3000},
        {"the type given fills it", {{"type", "B744"}}, false, {0}, 0, 0, 3000, "ac671b", "B744"},
        {"what the scenario gives replaces the recording's",
         {{"hex", "A00001"}, {"registration", "N899DN"}, {"callsign", "DAL9"}},
         false,
         {0},
         0,
         0,
         3000,
         "a00001",
         "ZZZZ",
         "N899DN",
         "DAL9"},
    };
    RecordedFiles files;
    for (const auto& format : files.formats) {
        for (const auto& c : cases) {
            SCOPED_TRACE(fmt::format("{}: {}", format, c.what));
            json entry = c.entry;
            entry["file"] = (files.folder / format).string();
            rtstub::Server server;
            server.loadScenario({{"loop", c.loop}, {"recordedTracks", json::array({entry})}});
            const json data = traffic(server, c.query);
            if (!c.report) {
                EXPECT_TRUE(data.empty()) << data.dump();
                continue;
            }
            ASSERT_EQ(data.size(), 1u) << data.dump();
            ASSERT_TRUE(data.contains(c.hex)) << data.dump();
            const json& a = data[c.hex];
            ASSERT_EQ(a.size(), 48u);
            const Report& r = reports[*c.report];
            EXPECT_EQ(a[0], c.hex);
            EXPECT_DOUBLE_EQ(a[1].get<double>(), r.latitude);
            EXPECT_EQ(a[4].get<double>(), c.altitudeFt);
            EXPECT_EQ(a[5].get<double>(), r.groundSpeedKt);
            EXPECT_NEAR(a[10].get<double>(), kNow - c.ageSec, 1e-6);
            EXPECT_EQ(a[8], c.type);
            EXPECT_EQ(a[9], c.registration);
            EXPECT_EQ(a[13], c.callsign);
        }
    }
}

// Buffered blocks step back through the recording as live answers do, each with its own reports and gaps.
TEST(RtStubRecorded, BufferedBlocksStepBackThroughTheRecording) {
    RecordedFiles files;
    struct Case {
        double playSec;
        std::vector<std::optional<std::size_t>> blocks;  // the report of each block, 10 s apart
        std::vector<double> ages;
    };
    for (const Case& c : {Case{25, {2, 1, 0}, {5, 5, 5}}, Case{95, {std::nullopt, std::nullopt, 2}, {0, 0, 55}}}) {
        SCOPED_TRACE(c.playSec);
        rtstub::Server server;
        server.loadScenario(
            {{"loop", false}, {"recordedTracks", json::array({{{"file", (files.folder / "trace.json").string()}}})}});
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(k);
            const json data = traffic(server, {.playSec = c.playSec, .buffers = 3}, k);
            if (!c.blocks[k]) {
                EXPECT_TRUE(data.empty()) << data.dump();
                continue;
            }
            ASSERT_TRUE(data.contains("ac671b")) << data.dump();
            EXPECT_DOUBLE_EQ(data["ac671b"][1].get<double>(), reports[*c.blocks[k]].latitude);
            EXPECT_NEAR(data["ac671b"][10].get<double>(), kNow - 10 * k - c.ages[k], 1e-6);
        }
    }
}

TEST(RtStubRecorded, RejectsAMalformedEntryNamingIt) {
    RecordedFiles files;
    std::ofstream(files.folder / "garbage.json") << "not JSON";
    // A list of reports without an address.
    std::ofstream(files.folder / "anonymous.json") << R"([{"timestamp": 0, "latitude": 45, "longitude": -93}])";
    const std::string trace = (files.folder / "trace.json").string();
    struct Case {
        const char* what;
        json tracks;
        std::string error;  // a part of the message
    };
    const std::vector<Case> cases = {
        {"not a list", json::object(), "\"recordedTracks\" is not a list"},
        {"not an object", json::array({"trace.json"}), "recordedTracks[0]: not an object"},
        {"no file", json::array({json::object()}), "no \"file\""},
        {"a missing file", json::array({{{"file", "missing.json"}}}), "missing.json"},
        {"a file that is no recording", json::array({{{"file", "garbage.json"}}}), "garbage.json): "},
        {"a number that is text", json::array({{{"file", trace}, {"fromSec", "5"}}}), "\"fromSec\" is not a number"},
        {"a text that is a number", json::array({{{"file", trace}, {"type", 744}}}), "\"type\" is not a text"},
        {"an unknown key", json::array({{{"file", trace}, {"fromsec", 5}}}), "unknown key \"fromsec\""},
        {"the stretch ends before it starts", json::array({{{"file", trace}, {"fromSec", 20}, {"untilSec", 10}}}),
         "\"untilSec\" is before \"fromSec\""},
        {"no report in the stretch", json::array({{{"file", trace}, {"fromSec", 500}}}), "no report between"},
        {"a negative start", json::array({{{"file", trace}, {"fromSec", -1}}}), "\"fromSec\" is below 0"},
        {"an address that is none", json::array({{{"file", trace}, {"hex", "xyz"}}}), "not a 24-bit"},
        {"a recording without an address", json::array({{{"file", "anonymous.json"}}}), "give \"hex\""},
        {"one address twice", json::array({{{"file", trace}}, {{"file", trace}, {"fromSec", 100}}}),
         "recordedTracks[1]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rtstub::Server server;
        try {
            server.loadScenario({{"recordedTracks", c.tracks}}, files.folder.path());
            ADD_FAILURE() << "loaded";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).rfind("scenario: ", 0), 0u) << e.what();
        }
    }
    // From a scenario file, a relative file name is taken from the scenario's folder.
    std::ofstream(files.folder / "scenario.json") << R"({"recordedTracks": [{"file": "list.json.gz"}]})";
    rtstub::Server server;
    EXPECT_NO_THROW(server.loadScenarioFile((files.folder / "scenario.json").string()));
}

// The landing of N899DN at Minneapolis (field 841 ft) on a day of high pressure (its crew set 1035 hPa): at standard
// pressure the runway reads 175 to 200 ft, so the altitudes move up by 650 ft. It parks at its gate, and the stretch
// ends there.
TEST(RtStubRecorded, PlaysARealRecording) {
    SKIP_WITHOUT_REAL_TRACK("trace_full_ac671b.json.gz");
    rtstub::Server server;
    server.loadScenario(
        {{"loop", false},
         {"recordedTracks",
          json::array({{{"file", (recordedfiles::realTracksFolder() / "trace_full_ac671b.json.gz").string()},
                        {"fromSec", 13900},
                        {"untilSec", 14500},
                        {"altitudeOffsetFt", 650}}})}});
    const std::string box = "top=45.5&bottom=44.5&left=-94&right=-92.5";
    struct Case {
        double recordedSec;  // after the file's first report
        std::optional<double> altitudeFt, latitude;
    };
    // Play seconds as the stand-in reckons them: from the Unix times of the reports, the file's time plus theirs.
    const double file = 1738703622.619, start = file + 13901.67;  // the first report of the stretch
    for (const Case& c : {Case{13901.67, 5575 + 650, 44.853012},  // the first report of the stretch, on the approach
                          Case{14316.7, 175 + 650, 44.882362},    // on the runway at 102 kt, not yet reported on ground
                          Case{14323.46, 0, 44.880993},           // reported on the ground
                          Case{14494.61, 0, 44.880384},           // at its gate, the last report of the stretch
                          Case{14494.62, {}, {}}}) {
        SCOPED_TRACE(c.recordedSec);
        const json data = traffic(server, {.playSec = (file + c.recordedSec) - start, .box = box});
        if (!c.altitudeFt) {
            EXPECT_TRUE(data.empty()) << "after the last report";
            continue;
        }
        ASSERT_TRUE(data.contains("ac671b")) << data.dump();
        const json& a = data["ac671b"];
        EXPECT_EQ(a[4].get<double>(), *c.altitudeFt);
        EXPECT_DOUBLE_EQ(a[1].get<double>(), *c.latitude);
        EXPECT_EQ(a[8], "B739");
        EXPECT_EQ(a[9], "N899DN");
        EXPECT_EQ(a[13], "DAL1812");
    }
}
