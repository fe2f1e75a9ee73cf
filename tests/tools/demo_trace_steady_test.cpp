// The demo's trace summary: the counts of how steadily the program's aircraft move (floating over the ground,
// speeding up on a roll-out, loops, snaps of the heading, surges in the air and the distance from the feed's path),
// each on small hand-made traces where it fires and where it does not.
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tests/tools/feed_of.h"
#include "tools/demotrace/demo_trace.h"
#include "tools/demotrace/feed_tracks.h"

using namespace demotrace;
using namespace demotrace::testing;

namespace {

// The field is 364 ft high; an airliner's centre of gravity stands 9 ft above it on its wheels.
constexpr double kFieldFt = 364;
constexpr double kWheelsFt = 9;

Trace read(const std::string& text) {
    std::istringstream in(text);
    return readTrace(in);
}

std::string create(const std::string& callsign, double sec, bool onGround, bool helicopter = false) {
    return fmt::format(R"({{"t":{:.0f},"ev":"create","id":101,"atcId":"{}","title":"T","lat":50.0,"lon":8.0,)"
                       R"("altFt":{:.1f},"onGround":{},"helicopter":{}}})"
                       "\n",
                       sec * 1000, callsign, onGround ? kFieldFt : kFieldFt + 2000, onGround ? 1 : 0, helicopter);
}

// A traced position at a trace second, its height above the ground given; on the ground as the stand-in has it
// (within a foot above its wheels).
std::string at(double sec, double lat, double lon, double aboveGroundFt, double headingDeg = 0) {
    return fmt::format(R"({{"t":{:.0f},"ev":"position","id":101,"lat":{:.8f},"lon":{:.8f},"altFt":{:.1f},)"
                       R"("aglFt":{:.1f},"headingDeg":{:.2f},"onGround":{}}})"
                       "\n",
                       sec * 1000, lat, lon, kFieldFt + aboveGroundFt, aboveGroundFt, std::fmod(headingDeg + 720, 360),
                       aboveGroundFt <= kWheelsFt + 1 ? "true" : "false");
}

// A feed point of the scenario on the line of longitude 8: in the air (with an air speed) or on the ground.
std::string point(double t, double lat, double altFt, double gs, bool inAir) {
    return fmt::format(R"({{"t":{},"lat":{:.8f},"lon":8.0,"alt":{:.1f},"gs":{}{}}})", t, lat, altFt, gs,
                       inAir ? R"(,"ias":140)" : "");
}

// A feed going north at a steady speed from its first second to its 400th, in the air or on the ground.
std::string straightTrack(const std::string& callsign, double metresPerSecond, bool inAir, double altFt = kFieldFt) {
    std::string points;
    for (int t = 0; t <= 400; t += 10)
        points += (t ? "," : "") + point(t, 50.0 + metresPerSecond * t * kDegPerMetre, altFt,
                                         metresPerSecond / kMetresPerSecondPerKnot, inAir);
    return fmt::format(R"({{"callsign":"{}","points":[{}]}})", callsign, points);
}

// A value at trace seconds, linear between the given ones, the first before and the last after them.
double valueAt(const std::vector<std::pair<double, double>>& values, double sec) {
    if (values.empty()) return 0;
    if (sec <= values.front().first) return values.front().second;
    for (std::size_t i = 1; i < values.size(); ++i)
        if (sec <= values[i].first) {
            const auto& [t0, v0] = values[i - 1];
            const auto& [t1, v1] = values[i];
            return v0 + (v1 - v0) * (sec - t0) / (t1 - t0);
        }
    return values.back().second;
}

// The count's line in the summary followed by the line that names the aircraft (none when `detail` is empty).
void expectCount(const Summary& s, const std::string& label, const std::string& detail, const std::string& what) {
    const std::string summary = summaryText(s);
    const std::string lines = fmt::format("\n{}  {}\n{}", label, detail.empty() ? 0 : 1, detail);
    EXPECT_NE(summary.find(lines), std::string::npos) << what << "\n" << summary;
}

// A feed of another aircraft: the counts held against the feed are made, and the traced aircraft has none.
FeedTracks otherFeed() { return feedOf(fmt::format(R"({{"tracks":[{}]}})", straightTrack("OTHER1", 10, false))); }

Apron oneStand() {
    Apron apron;
    apron.stands.push_back({"S1", 50.5, 8.5, 0, 20});
    return apron;
}

}  // namespace

// Live aircraft more than 5 ft above their height on their wheels for longer than 3 s while their feed (30 s behind)
// is on the ground, but for helicopters. ROLL1's feed rolls north at 100 kt, AIR1's flies. The aircraft follows its
// feed from the trace's 100th second to its 160th, on its wheels but where the case lifts it.
TEST(DemoTraceSteady, LiveAircraftThatFloatWhileTheirFeedRolls) {
    const FeedTracks feed = feedOf(fmt::format(R"({{"tracks":[{},{}]}})", straightTrack("ROLL1", 51.44, false),
                                               straightTrack("AIR1", 51.44, true, kFieldFt + 30)));
    struct Case {
        const char* what;
        const char* callsign;
        bool helicopter;
        std::vector<std::pair<double, double>> lifted;  // feet above its wheels at trace seconds
        const char* detail;                             // the line below the count; empty: not counted
    };
    const Case cases[] = {
        {"rolls on its wheels", "ROLL1", false, {}, ""},
        {"20 ft up for 10 s",
         "ROLL1",
         false,
         {{109, 0}, {110, 20}, {120, 20}, {121, 0}},
         "  ROLL1 floated up to 20 ft above the ground for 10 s from 110 s while its feed rolled at up to 100 kt\n"},
        {"4 ft up for 10 s", "ROLL1", false, {{109, 0}, {110, 4}, {120, 4}, {121, 0}}, ""},
        {"20 ft up for 3 s", "ROLL1", false, {{109, 0}, {110, 20}, {113, 20}, {114, 0}}, ""},
        {"never on its wheels",
         "ROLL1",
         false,
         {{0, 20}},
         "  ROLL1 floated off the ground for 60 s from 100 s while its feed rolled at up to 100 kt\n"},
        {"20 ft up for 10 s while its feed flies", "AIR1", false, {{109, 0}, {110, 20}, {120, 20}, {121, 0}}, ""},
        {"a helicopter hovers 20 ft up", "ROLL1", true, {{109, 0}, {110, 20}, {120, 20}, {121, 0}}, ""},
    };
    for (const Case& c : cases) {
        std::string text = create(c.callsign, 99, true, c.helicopter);
        for (int sec = 100; sec <= 160; ++sec) {
            const auto f = feed.at(c.callsign, sec - kFeedDelaySec);
            ASSERT_TRUE(f);
            text += at(sec, f->latitude, 8.0, kWheelsFt + valueAt(c.lifted, sec));
        }
        expectCount(summarise(read(text), {}, feed), "floated", c.detail, c.what);
    }
}

// Live aircraft that speed up on their roll-out by more than 5 kt over their slowest since the touchdown, until they
// roll slower than 30 kt, but for a touch-and-go. The aircraft descends north at 130 kt and touches down at the
// trace's 100th second, then rolls at the case's speeds until its 200th (or lifts off again).
TEST(DemoTraceSteady, LiveAircraftThatSpeedUpOnTheirRollOut) {
    const std::vector<std::pair<double, double>> brakes = {{100, 130}, {130, 40}, {135, 15}};
    struct Case {
        const char* what;
        std::vector<std::pair<double, double>> speeds;  // knots at trace seconds from the touchdown
        double liftOffSec;                              // 0: it stays on the ground
        const char* detail;                             // the line below the count; empty: not counted
    };
    const Case cases[] = {
        {"brakes to a taxi", brakes, 0, ""},
        {"speeds up from 60 kt to 80 kt",
         {{100, 130}, {120, 60}, {125, 60}, {126, 80}, {130, 80}, {140, 40}, {145, 15}},
         0,
         "  ARR1 touched down at 100 s and sped up from 60 kt to 80 kt on its roll-out (at 129 s)\n"},
        {"speeds up from 60 kt to 64 kt", {{100, 130}, {120, 60}, {125, 60}, {126, 64}, {140, 40}, {145, 15}}, 0, ""},
        {"wobbles 3 kt either way each second at 60 kt",
         {{100, 130},
          {120, 60},
          {121, 63},
          {122, 57},
          {123, 63},
          {124, 57},
          {125, 63},
          {126, 57},
          {127, 60},
          {140, 40},
          {145, 15}},
         0,
         ""},
        {"taxis on from 15 kt to 25 kt after its roll-out",
         {{100, 130}, {130, 40}, {135, 15}, {150, 15}, {155, 25}},
         0,
         ""},
        {"speeds up from 60 kt to 130 kt and lifts off again, a touch-and-go",
         {{100, 130}, {110, 60}, {130, 130}},
         131,
         ""},
    };
    for (const Case& c : cases) {
        std::string text = create("ARR1", 90, false);
        double lat = 50.0;
        for (int sec = 90; sec <= 200; ++sec) {
            const bool air = sec < 100 || (c.liftOffSec > 0 && sec >= c.liftOffSec);
            text += at(sec, lat, 8.0, air ? kWheelsFt + (sec < 100 ? 5 * (100 - sec) : 50) : kWheelsFt);
            lat += (sec < 100 ? 130 : valueAt(c.speeds, sec + 1)) * kMetresPerSecondPerKnot * kDegPerMetre;
        }
        expectCount(summarise(read(text), {}, otherFeed()), "sped up on its roll-out", c.detail, c.what);
    }
}

// Live aircraft whose heading turns in some 60 s more than 45 degrees farther than their feed's way, every turn adding
// up, but for a push-back's; the aircraft may follow its feed up to 15 s late. TAXI1's feed taxis north at 10 m/s;
// PUSH1's is pushed back south at 1.5 m/s, its nose north; CORNER1's taxis north for its first 150 s and then east. The aircraft follows its feed's place from the trace's 100th second to its
// 300th, its heading as the case turns it.
TEST(DemoTraceSteady, LiveAircraftThatLoop) {
    std::string corner;
    for (int t = 0; t <= 400; t += 10) {
        const double north = std::min(t, 150) * 10.0, east = std::max(t - 150, 0) * 10.0;
        corner += fmt::format(R"({}{{"t":{},"lat":{:.8f},"lon":{:.8f},"alt":364,"gs":19}})", t ? "," : "", t,
                              50.0 + north * kDegPerMetre, 8.0 + east * kDegPerMetre / std::cos(50.0 * M_PI / 180.0));
    }
    const FeedTracks feed =
        feedOf(fmt::format(R"({{"tracks":[{},{},{{"callsign":"CORNER1","points":[{}]}}]}})",
                           straightTrack("TAXI1", 10, false), straightTrack("PUSH1", -1.5, false), corner));
    struct Case {
        const char* what;
        const char* callsign;
        std::function<double(double)> heading;  // degrees at trace seconds
        const char* detail;                     // the line below the count; empty: not counted
    };
    const Case cases[] = {
        {"straight along its feed", "TAXI1", [](double) { return 0.0; }, ""},
        {"a full circle in 30 s", "TAXI1", [](double t) { return t < 150 ? 0.0 : std::min(t - 150, 30.0) * 12; },
         "  TAXI1 turned 360 deg in the 60 s to 180 s, its feed's way 0 deg\n"},
        {"wiggles 10 degrees either way every 4 s", "TAXI1",
         [](double t) { return t < 150 || t > 210 ? 0.0 : 10.0 * std::sin((t - 150) * M_PI / 2); },
         "  TAXI1 turned 600 deg in the 60 s to 210 s, its feed's way 0 deg\n"},
        {"sways 20 degrees and back", "TAXI1",
         [](double t) { return t < 150 || t > 170 ? 0.0 : 20.0 * std::sin((t - 150) * M_PI / 20); }, ""},
        {"turns 90 degrees in a push-back behind its tug", "PUSH1",
         [](double t) { return std::clamp(t - 150, 0.0, 20.0) * 4.5; }, ""},
        {"turns the corner with its feed", "CORNER1", [](double t) { return std::clamp(t - 178, 0.0, 4.0) * 22.5; },
         ""},
        {"turns the corner 12 s after its feed", "CORNER1",
         [](double t) { return std::clamp(t - 190, 0.0, 4.0) * 22.5; }, ""},
    };
    for (const Case& c : cases) {
        std::string text = create(c.callsign, 99, true);
        for (int sec = 100; sec <= 300; ++sec) {
            const auto f = feed.at(c.callsign, sec - kFeedDelaySec);
            ASSERT_TRUE(f);
            text += at(sec, f->latitude, f->longitude, kWheelsFt, c.heading(sec));
        }
        expectCount(summarise(read(text), {}, feed), "looped", c.detail, c.what);
    }
}

// Aircraft whose heading turns between two traced positions faster than their speed allows: on the ground no
// tighter than 6 m (and so not at all standing, but for a push-back and helicopters), in the air no faster than
// 3 degrees a second or a turn at 30 degrees of bank, with 1.5 degrees to spare. The aircraft stands, taxis or flies
// north from the trace's 100th second to its 120th, and turns once from its 110th second to its 111th.
TEST(DemoTraceSteady, AircraftThatSnapTheirHeading) {
    struct Case {
        const char* what;
        const char* callsign;
        bool helicopter;
        double knots;  // north, or south for a push-back
        bool backwards;
        double aboveGroundFt;
        double turnDeg;
        const char* detail;  // the line below the count; empty: not counted
    };
    const Case cases[] = {
        {"turns 10 degrees standing", "SNAP1", false, 0, false, kWheelsFt, 10,
         "  SNAP1 turned 10 deg in 1.0 s at 0 kt at 111 s, where it could turn 2 deg\n"},
        {"turns a degree standing", "SNAP1", false, 0, false, kWheelsFt, 1, ""},
        {"turns 40 degrees taxiing at 10 kt", "SNAP1", false, 10, false, kWheelsFt, 40, ""},
        {"turns 90 degrees taxiing at 10 kt", "SNAP1", false, 10, false, kWheelsFt, 90,
         "  SNAP1 turned 90 deg in 1.0 s at 10 kt at 111 s, where it could turn 51 deg\n"},
        {"turns 10 degrees in a push-back at 2 kt", "SNAP1", false, 2, true, kWheelsFt, 10, ""},
        {"turns 3 degrees in a second at 250 kt in the air", "SNAP1", false, 250, false, 5000, 3, ""},
        {"turns 10 degrees in a second at 250 kt in the air", "SNAP1", false, 250, false, 5000, 10,
         "  SNAP1 turned 10 deg in 1.0 s at 250 kt at 111 s, where it could turn 4 deg\n"},
        {"a helicopter turns 90 degrees standing", "HELI1", true, 0, false, kWheelsFt, 90, ""},
        {"a static turns 10 degrees", "STAT1*", false, 0, false, kWheelsFt, 10,
         "  STAT1* turned 10 deg in 1.0 s at 0 kt at 111 s, where it could turn 2 deg\n"},
    };
    for (const Case& c : cases) {
        std::string text = create(c.callsign, 99, c.aboveGroundFt <= kWheelsFt, c.helicopter);
        double lat = 50.0;
        for (int sec = 100; sec <= 120; ++sec) {
            text += at(sec, lat, 8.0, c.aboveGroundFt, sec > 110 ? c.turnDeg : 0.0);
            lat += (c.backwards ? -1 : 1) * c.knots * kMetresPerSecondPerKnot * kDegPerMetre;
        }
        expectCount(summarise(read(text), oneStand()), "snapped its heading", c.detail, c.what);
    }
    // Without the stands the ground counts are not made.
    EXPECT_EQ(summaryText(summarise(read(create("SNAP1", 100, true)))).find("snapped"), std::string::npos);
}

// Live aircraft in the air whose speed over 3 s changes from the 3 s before by more than 3 kt a second, 5 below
// 3000 ft above the ground, 8 in the 20 s after a lift-off or before a touchdown. The aircraft flies north at the
// case's height from the trace's 100th second to its 160th, its speed stepping once at its 130th second; some touch
// down at its 140th.
TEST(DemoTraceSteady, LiveAircraftThatSurgeInTheAir) {
    struct Case {
        const char* what;
        double aboveGroundFt;
        double fromKt, toKt;
        bool touchesDown;
        const char* detail;          // the line below the count; empty: not counted
        bool standsAtFirst = false;  // where it was created, for half its first second
    };
    const Case cases[] = {
        {"holds 450 kt", 10000, 450, 450, false, ""},
        {"steps from 450 kt to 480 kt in cruise", 10000, 450, 480, false,
         "  SURGE1 went from 450 kt to 480 kt over 3 s to 133 s in the air (at most 3 kt/s)\n"},
        {"steps from 450 kt to 462 kt in cruise", 10000, 450, 462, false,
         "  SURGE1 went from 450 kt to 462 kt over 3 s to 133 s in the air (at most 3 kt/s)\n"},
        {"steps from 450 kt to 458 kt in cruise", 10000, 450, 458, false, ""},
        {"steps from 180 kt to 168 kt on the approach", 2000, 180, 168, false, ""},
        {"steps from 180 kt to 160 kt on the approach", 2000, 180, 160, false,
         "  SURGE1 went from 180 kt to 160 kt over 3 s to 133 s in the air (at most 5 kt/s)\n"},
        {"steps from 160 kt to 138 kt 10 s before its touchdown", 200, 160, 138, true, ""},
        {"stands where it was created for half its first second, then holds 450 kt", 10000, 450, 450, false, "", true},
    };
    for (const Case& c : cases) {
        std::string text = create("SURGE1", 99, false);
        double lat = 50.0;
        for (int sec = 100; sec <= 160; ++sec) {
            const bool down = c.touchesDown && sec >= 140;
            text += at(sec, lat, 8.0, down ? kWheelsFt : c.aboveGroundFt);
            const double share = sec == 100 && c.standsAtFirst ? 0.5 : 1.0;
            lat += share * (down ? 100 : sec < 130 ? c.fromKt : c.toKt) * kMetresPerSecondPerKnot * kDegPerMetre;
        }
        expectCount(summarise(read(text), {}, otherFeed()), "surged", c.detail, c.what);
    }
}

// Live aircraft in the air farther than 0.5 nm from where their feed (30 s behind) has them, from 60 s after the
// simulator showed them; and the farthest any was. OFF1's feed flies north at 100 m/s, 2000 ft above the ground.
// The aircraft is shown at the trace's 100th second and follows it until its 200th, east of it as far as the case
// puts it, or on the ground.
TEST(DemoTraceSteady, LiveAircraftOffTheirFeedsPath) {
    const FeedTracks feed =
        feedOf(fmt::format(R"({{"tracks":[{}]}})", straightTrack("OFF1", 100, true, kFieldFt + 2000)));
    struct Case {
        const char* what;
        std::vector<std::pair<double, double>> eastNm;  // at trace seconds
        bool onGround;
        const char* detail;    // the line below the count; empty: not counted
        const char* farthest;  // the line of the farthest
    };
    const Case cases[] = {
        {"on its path",
         {},
         false,
         "",
         "  the farthest: OFF1 was 0.00 nm (0 s of its speed) from its feed's clean path"},
        {"0.6 nm off at 170 s",
         {{169, 0}, {170, 0.6}, {171, 0}},
         false,
         "  OFF1 was 0.60 nm (11 s of its speed) from its feed's clean path at 170 s\n",
         "  the farthest: OFF1 was 0.60 nm (11 s of its speed) from its feed's clean path at 170 s\n"},
        {"0.4 nm off at 170 s",
         {{169, 0}, {170, 0.4}, {171, 0}},
         false,
         "",
         "  the farthest: OFF1 was 0.40 nm (7 s of its speed) from its feed's clean path at 170 s\n"},
        {"0.6 nm off 50 s after it was shown",
         {{149, 0}, {150, 0.6}, {151, 0}},
         false,
         "",
         "  the farthest: OFF1 was 0.00 nm"},
        {"on the ground", {{169, 0}, {170, 0.6}, {171, 0}}, true, "", "  none measured in the air\n"},
    };
    for (const Case& c : cases) {
        std::string text = create("OFF1", 99, c.onGround);
        text += R"({"t":100000,"ev":"added","id":101,"atcId":"OFF1","title":"T"})"
                "\n";
        for (int sec = 100; sec <= 200; ++sec) {
            const auto f = feed.at("OFF1", sec - kFeedDelaySec);
            ASSERT_TRUE(f);
            const double east = valueAt(c.eastNm, sec) * kMetresPerNm;
            text +=
                at(sec, f->latitude, f->longitude + east / (kMetresPerDegree * std::cos(f->latitude * M_PI / 180.0)),
                   c.onGround ? kWheelsFt : 2000);
        }
        const Summary s = summarise(read(text), {}, feed);
        expectCount(s, "off its clean path", c.detail, c.what);
        EXPECT_NE(summaryText(s).find(c.farthest), std::string::npos) << c.what << "\n" << summaryText(s);
    }
    // A recorded flight reported every 20 s: the program, playing it 30 s behind, flies between its reports, which
    // the service holds until the next one.
    FeedTracks recorded;
    FeedTrack& track = recorded.byCallsign["REC1"];
    track.recorded = true;
    track.endSec = 400;
    for (int t = 0; t <= 400; t += 20)
        track.points.push_back({static_cast<double>(t), 50.0 + 100.0 * t * kDegPerMetre, 8.0, true, kFieldFt + 2000,
                                100 / kMetresPerSecondPerKnot});
    std::string text = create("REC1", 99, false);
    for (int sec = 100; sec <= 200; ++sec)
        text += at(sec, 50.0 + 100.0 * (sec - kFeedDelaySec) * kDegPerMetre, 8.0, 2000);
    const Summary s = summarise(read(text), {}, recorded);
    expectCount(s, "off its clean path", "", "a recorded flight between its reports");
    EXPECT_NE(summaryText(s).find("  the farthest: REC1 was 0.00 nm"), std::string::npos) << summaryText(s);
}
