// The feed that the demo's trace summary holds the program's aircraft against: the scenario's altitudes, speeds and
// pressure, and a recorded flight as the stand-in service plays it.
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tests/tools/feed_of.h"
#include "tools/demotrace/feed_tracks.h"
#include "tools/demotrace/recorded_feed.h"
#include "tools/rtstub/recorded_track.h"

using namespace demotrace;
using namespace demotrace::testing;

namespace {

// A feed point of the scenario: in the air (with an air speed) or on the ground.
std::string point(double t, double lat, double altFt, std::optional<double> gs, bool inAir) {
    return fmt::format(R"({{"t":{},"lat":{:.8f},"lon":8.0,"alt":{:.1f}{}{}}})", t, lat, altFt,
                       gs ? fmt::format(R"(,"gs":{})", *gs) : std::string(), inAir ? R"(,"ias":140)" : "");
}

}  // namespace

// The scenario's altitudes and ground speeds, linear between points; a speed from the positions where a track has
// none; the trend, which a single jump does not move; the pressure of the station nearest to a position.
TEST(DemoTraceFeed, AltitudesSpeedsTrendAndPressure) {
    std::string jumpy;
    for (int t = 0; t <= 20; ++t) jumpy += (t ? "," : "") + point(t, 50.0, t == 8 ? 5000 : 1000, 150, true);
    const FeedTracks feed = feedOf(fmt::format(
        R"({{"stations":[{{"lat":50.0,"lon":8.0,"qnh":1023}},{{"lat":52.0,"lon":4.0,"qnh":"1003"}}],"tracks":[)"
        R"({{"callsign":"CLIMB1","points":[{},{}]}},{{"callsign":"NOGS1","points":[{},{}]}},)"
        R"({{"callsign":"JUMPY1","points":[{}]}}]}})",
        point(0, 50.0, 1000, 100, true), point(10, 50.0, 2000, 200, true), point(0, 50.0, 364, std::nullopt, false),
        point(10, 50.0 + 10 * 100 * kMetresPerSecondPerKnot * kDegPerMetre, 364, std::nullopt, false), jumpy));

    const auto climb = feed.at("CLIMB1", 5);
    ASSERT_TRUE(climb);
    EXPECT_EQ(climb->altitudeFt, 1500);
    EXPECT_EQ(climb->groundSpeedKt, 150);
    EXPECT_EQ(feed.speedKt("CLIMB1", 5), 150) << "the reported ground speed";
    ASSERT_TRUE(feed.speedKt("NOGS1", 5));
    EXPECT_NEAR(*feed.speedKt("NOGS1", 5), 100, 0.5) << "from the positions";
    EXPECT_NEAR(*feed.speedKt("NOGS1", 10), 100, 0.5) << "at the last point";
    EXPECT_FALSE(feed.speedKt("NOGS1", 11));

    EXPECT_EQ(feed.trendFt("JUMPY1", 8), 1000) << "one altitude that jumps is no trend";
    EXPECT_EQ(feed.trendFt("CLIMB1", 5), 1500);
    EXPECT_EQ(feed.trendFt("CLIMB1", 0), 1250) << "six of eleven seconds known";
    EXPECT_FALSE(feed.trendFt("CLIMB1", -1)) << "five of eleven";

    EXPECT_EQ(feed.altitudeCorrectionFt(50.1, 8.1), 300);
    EXPECT_EQ(feed.altitudeCorrectionFt(51.9, 4.1), -300) << "a QNH written as text";
    EXPECT_EQ(FeedTracks().altitudeCorrectionFt(50, 8), 0);
}

// A recorded flight as the service plays it: from the first report at or after the stretch's start, each report
// held (not interpolated) until the next, none once it is more than 60 s old or the stretch has ended, its altitudes
// moved by the offset, once (the scenario's loop does not play it again), under the first callsign it sends.
TEST(DemoTraceFeed, ARecordedFlightPlaysItsStretchAsTheServiceDoes) {
    const rtstub::RecordedFlight flight = rtstub::parseRecordedTrack(R"([
        {"timestamp":1700000000000,"icao24":"3C6444","callsign":null,"latitude":50.000,"longitude":8.0,
         "altitude":null,"groundspeed":12},
        {"timestamp":1700000010000,"callsign":"REC1  ","latitude":50.001,"longitude":8.0,"altitude":1000,
         "groundspeed":150},
        {"timestamp":1700000020000,"callsign":"REC1","latitude":50.002,"longitude":8.0,"altitude":1500,
         "groundspeed":160},
        {"timestamp":1700000100000,"callsign":"REC1","latitude":50.003,"longitude":8.0,"altitude":2000,
         "groundspeed":170}])");
    struct Probe {
        double playSec;
        std::optional<double> altitudeFt;  // none: no altitude (on the ground)
        bool reported = true;
    };
    struct Case {
        const char* what;
        RecordedStretch stretch;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {"the whole recording",
         {},
         {{0, std::nullopt},
          {9, std::nullopt},
          {10, 1000},
          {19, 1000},
          {80, 1500},
          {81, {}, false},
          {100, 2000},
          {160, 2000},
          {161, {}, false}}},
        {"from 5 s: the report at 10 s is the start", {5, std::nullopt, 0}, {{0, 1000}, {10, 1500}, {90, 2000}}},
        {"from a Unix time", {1700000005, std::nullopt, 0}, {{0, 1000}, {10, 1500}}},
        {"until 20 s", {0, 20, 0}, {{20, 1500}, {21, {}, false}}},
        {"until a Unix time", {0, 1700000020, 0}, {{20, 1500}, {21, {}, false}}},
        {"600 ft lower", {0, std::nullopt, -600}, {{10, 400}, {20, 900}}},
        {"1200 ft lower is at 0 ft", {0, std::nullopt, -1200}, {{10, 0}}},
    };
    for (const Case& c : cases) {
        FeedTracks feed = feedOf(R"({"loopSec":50,"tracks":[{"callsign":"REC1","points":[{"t":0,"lat":1,"lon":1}]}]})");
        addRecordedFlight(flight, c.stretch, feed);
        for (const Probe& probe : c.probes) {
            const auto p = feed.at("REC1", probe.playSec);
            ASSERT_EQ(p.has_value(), probe.reported) << c.what << " at " << probe.playSec;
            if (!p) continue;
            EXPECT_GE(p->latitude, 50.0) << c.what << ": the scenario's track of that callsign is replaced";
            EXPECT_EQ(p->altitudeFt, probe.altitudeFt) << c.what << " at " << probe.playSec;
            EXPECT_EQ(p->inAir, probe.altitudeFt.has_value()) << c.what << " at " << probe.playSec;
        }
    }
    FeedTracks feed;
    addRecordedFlight(flight, {}, feed);
    EXPECT_EQ(feed.at("REC1", 15)->latitude, 50.001) << "held, not interpolated";
    // Where the aircraft was between two reports 10 s apart, as the program moves it; not over a gap of 80 s.
    EXPECT_NEAR(feed.between("REC1", 15)->latitude, 50.0015, 1e-9);
    EXPECT_NEAR(*feed.between("REC1", 15)->altitudeFt, 1250, 1e-9);
    EXPECT_EQ(feed.between("REC1", 50)->latitude, 50.002);
    EXPECT_EQ(feed.speedKt("REC1", 15), 150);
    EXPECT_EQ(feed.loopSecOf("REC1"), 0);
    ASSERT_EQ(feed.touchdowns("REC1").size(), 0u);
    ASSERT_EQ(feed.liftOffs("REC1"), std::vector<double>{10});

    struct Bad {
        const char* what;
        std::string recording;
        RecordedStretch stretch;
        const char* reason;
    };
    const Bad bad[] = {
        {"a stretch after the last report",
         R"([{"timestamp":1700000000000,"callsign":"REC1","latitude":50,"longitude":8,"altitude":1000}])",
         {10, std::nullopt, 0},
         "the stretch holds no report"},
        {"a stretch between two reports",
         R"([{"timestamp":1700000000000,"callsign":"REC1","latitude":50,"longitude":8,"altitude":1000},
             {"timestamp":1700000100000,"callsign":"REC1","latitude":50,"longitude":8,"altitude":1000}])",
         {10, 20, 0},
         "the stretch holds no report"},
        {"no callsign",
         R"([{"timestamp":1700000000000,"callsign":null,"latitude":50,"longitude":8,"altitude":1000}])",
         {},
         "no report of the stretch names a callsign"},
    };
    for (const Bad& b : bad) {
        FeedTracks none;
        try {
            addRecordedFlight(rtstub::parseRecordedTrack(b.recording), b.stretch, none);
            ADD_FAILURE() << b.what << ": not refused";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), b.reason) << b.what;
        }
    }
}
