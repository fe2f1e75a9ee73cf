// The demo's trace summary: the counts that hold the program's aircraft against their feed or their nose, each on
// small hand-made traces where it fires and where it does not.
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

// The field is 364 ft high.
constexpr double kFieldFt = 364;

Trace read(const std::string& text) {
    std::istringstream in(text);
    return readTrace(in);
}

// A creation at a trace second; of a helicopter's title when the simulator says so.
std::string create(const std::string& callsign, double sec, double lat, double lon, double altFt, bool onGround,
                   bool helicopter = false) {
    return fmt::format(R"({{"t":{:.0f},"ev":"create","id":101,"atcId":"{}","title":"T","lat":{:.8f},"lon":{:.8f},)"
                       R"("altFt":{:.1f},"onGround":{},"helicopter":{}}})"
                       "\n",
                       sec * 1000, callsign, lat, lon, altFt, onGround ? 1 : 0, helicopter);
}

// A traced position at a trace second; the height above the ground from the field's altitude.
std::string at(double sec, double lat, double lon, double altFt, bool onGround, double headingDeg = NAN) {
    const std::string heading = std::isnan(headingDeg) ? "" : fmt::format(R"("headingDeg":{:.1f},)", headingDeg);
    return fmt::format(R"({{"t":{:.0f},"ev":"position","id":101,"lat":{:.8f},"lon":{:.8f},"altFt":{:.1f},)"
                       R"("aglFt":{:.1f},{}"onGround":{}}})"
                       "\n",
                       sec * 1000, lat, lon, altFt, std::max(0.0, altFt - kFieldFt), heading,
                       onGround ? "true" : "false");
}

// A feed point of the scenario: in the air (with an air speed) or on the ground.
std::string point(double t, double lat, double altFt, std::optional<double> gs, bool inAir) {
    return fmt::format(R"({{"t":{},"lat":{:.8f},"lon":8.0,"alt":{:.1f}{}{}}})", t, lat, altFt,
                       gs ? fmt::format(R"(,"gs":{})", *gs) : std::string(), inAir ? R"(,"ias":140)" : "");
}

// The count's line in the summary followed by the line that names the aircraft (none when `detail` is empty).
void expectCount(const Summary& s, const std::string& label, const std::string& detail, const std::string& what) {
    const std::string summary = summaryText(s);
    const std::string lines = fmt::format("\n{}  {}\n{}", label, detail.empty() ? 0 : 1, detail);
    EXPECT_NE(summary.find(lines), std::string::npos) << what << "\n" << summary;
}

Apron oneStand() {
    Apron apron;
    apron.stands.push_back({"S1", 50.5, 8.5, 0, 20});
    return apron;
}

}  // namespace

// Live aircraft that run faster than 50 kt on the ground, between two positions about a second apart, while their
// feed (played 30 s behind) is slower than 40 kt. TAXI1's feed taxis at 20 kt, ROLL1's is in its take-off roll at
// 100 kt, NOGS1's taxis at 10 m/s with no ground speed given, AHEAD1's says 20 kt while its positions run at 60 kt
// (as the demo's take-off rolls leave their holding point); ENDED1's landing roll ends 2 s before the step, ENDING1's
// as it begins (a second's difference between the program's play and the trace's clock does not count). The
// aircraft rolls north at 30 kt from the trace's 100th second, one step at another speed (or another time apart)
// after its 104th.
TEST(DemoTraceGround, LiveAircraftThatRunOnTheGroundWhileTheirFeedIsSlow) {
    auto track = [](const char* callsign, std::optional<double> gs, double metresPerSecond) {
        return fmt::format(R"({{"callsign":"{}","points":[{},{}]}})", callsign, point(0, 50.0, kFieldFt, gs, false),
                           point(300, 50.0 + 300 * metresPerSecond * kDegPerMetre, kFieldFt, gs, false));
    };
    // A landing roll at 80 kt that ends at the play's second `endSec` (the trace's 30 s later), then a taxi at 20 kt.
    auto rollThenTaxi = [](const char* callsign, double endSec) {
        const double rollEnd = 50.0 + (endSec - 1) * 80 * kMetresPerSecondPerKnot * kDegPerMetre;
        const double taxiFrom = rollEnd + 50 * kMetresPerSecondPerKnot * kDegPerMetre;
        return fmt::format(
            R"({{"callsign":"{}","points":[{},{},{},{}]}})", callsign, point(0, 50.0, kFieldFt, 80, false),
            point(endSec - 1, rollEnd, kFieldFt, 80, false), point(endSec, taxiFrom, kFieldFt, 20, false),
            point(300, taxiFrom + (300 - endSec) * 20 * kMetresPerSecondPerKnot * kDegPerMetre, kFieldFt, 20, false));
    };
    const FeedTracks feed =
        feedOf(fmt::format(R"({{"tracks":[{},{},{},{},{},{}]}})", track("TAXI1", 20, 10.3), track("ROLL1", 100, 51.4),
                           track("NOGS1", std::nullopt, 10.0), track("AHEAD1", 20, 30.9), rollThenTaxi("ENDED1", 72),
                           rollThenTaxi("ENDING1", 74)));
    struct Case {
        const char* what;
        const char* callsign;
        double stepKt;       // the speed of the step
        double stepSec;      // how long the step takes
        bool onGround;       // the step's end on the ground
        const char* detail;  // the line below the count; empty: not counted
    };
    const Case cases[] = {
        {"60 kt for a second while its feed taxis", "TAXI1", 60, 1, true,
         "  TAXI1 ran 60 kt on the ground at 105 s while its feed went at most 20 kt\n"},
        {"45 kt", "TAXI1", 45, 1, true, ""},
        {"60 kt over positions 1.4 s apart", "TAXI1", 60, 1.4, true,
         "  TAXI1 ran 60 kt on the ground at 105 s while its feed went at most 20 kt\n"},
        {"60 kt on average over positions 5 s apart", "TAXI1", 60, 5, true, ""},
        {"60 kt in its feed's take-off roll", "ROLL1", 60, 1, true, ""},
        {"60 kt while its feed, without a ground speed, taxis", "NOGS1", 60, 1, true,
         "  NOGS1 ran 60 kt on the ground at 105 s while its feed went at most 19 kt\n"},
        {"60 kt while its feed says 20 kt but runs 60 kt", "AHEAD1", 60, 1, true, ""},
        {"60 kt 2 s after its feed's landing roll ended", "ENDED1", 60, 1, true,
         "  ENDED1 ran 60 kt on the ground at 105 s while its feed went at most 20 kt\n"},
        {"60 kt as its feed's landing roll ends", "ENDING1", 60, 1, true, ""},
        {"60 kt into the air", "TAXI1", 60, 1, false, ""},
        {"a static has no feed", "TAXI1*", 60, 1, true, ""},
    };
    for (const Case& c : cases) {
        std::string text = create(c.callsign, 100, 50.0, 8.0, kFieldFt, true);
        double lat = 50.0, sec = 100;
        for (int i = 0; i < 10; ++i) {
            const bool stepEnd = i == 5;  // the position that ends the step
            text += at(sec, lat, 8.0, stepEnd && !c.onGround ? kFieldFt + 30 : kFieldFt, !stepEnd || c.onGround);
            const double seconds = i == 4 ? c.stepSec : 1;
            lat += (i == 4 ? c.stepKt : 30) * kMetresPerSecondPerKnot * seconds * kDegPerMetre;
            sec += seconds;
        }
        const Summary s = summarise(read(text), {}, feed);
        expectCount(s, "ran on the ground", c.detail, c.what);
    }
    // Without the feed's tracks nothing is said about it.
    EXPECT_EQ(summaryText(summarise(read(create("TAXI1", 100, 50, 8, kFieldFt, true)))).find("ran on"),
              std::string::npos);
}

// Aircraft on the ground whose nose is more than 30 degrees off their way while they roll forwards faster than
// 10 kt, or that roll backwards faster than 10 kt. The aircraft rolls north-east, one step of a second faster than
// the rest from its 105th second, with its nose the same number of degrees off its way the whole time. The way is
// measured over positions at least a second and a few metres apart, so that positions rounded to 0.00001 degree
// (about 1 m) and sampled five times a second do not count.
TEST(DemoTraceGround, AircraftWhoseNoseIsOffTheirWayOnTheGround) {
    struct Case {
        const char* what;
        double noseDeg;  // the nose off the way
        double stepKt;
        double slowKt;       // the other steps
        double sampleSec;    // the time between two positions
        bool rounded;        // positions rounded to 0.00001 degree
        const char* detail;  // the line below the count; empty: not counted
    };
    const Case cases[] = {
        {"15 kt with its nose 40 degrees off", 40, 15, 3, 1, false,
         "  NOSE1 rolled at 15 kt at 105 s with its nose 40 deg off its way\n"},
        {"15 kt with its nose 25 degrees off", 25, 15, 3, 1, false, ""},
        {"8 kt with its nose 60 degrees off", 60, 8, 3, 1, false, ""},
        {"backwards at 12 kt", 180, 12, 3, 1, false,
         "  NOSE1 rolled backwards at 12 kt at 105 s, its way 180 deg off its nose\n"},
        {"a push-back at 3 kt", 180, 3, 3, 1, false, ""},
        {"11 kt along its nose, rounded positions five times a second", 0, 11, 11, 0.2, true, ""},
    };
    constexpr double kWayDeg = 45;
    for (const Case& c : cases) {
        std::string text = create("NOSE1", 100, 50.0, 8.0, kFieldFt, true);
        double lat = 50.0, lon = 8.0;
        for (double sec = 100; sec <= 110.01; sec += c.sampleSec) {
            auto shown = [&](double deg) { return c.rounded ? std::round(deg * 1e5) / 1e5 : deg; };
            text += at(sec, shown(lat), shown(lon), kFieldFt, true, std::fmod(kWayDeg + c.noseDeg, 360));
            const double metres =
                (std::abs(sec - 105) < 0.01 ? c.stepKt : c.slowKt) * kMetresPerSecondPerKnot * c.sampleSec;
            lat += metres * std::cos(kWayDeg * M_PI / 180) * kDegPerMetre;
            lon += metres * std::sin(kWayDeg * M_PI / 180) * kDegPerMetre / std::cos(lat * M_PI / 180);
        }
        const Summary s = summarise(read(text), oneStand());
        expectCount(s, "nose off its way", c.detail, c.what);
    }
    // Without the stands the ground counts are not made.
    EXPECT_EQ(summaryText(summarise(read(create("NOSE1", 100, 50, 8, kFieldFt, true)))).find("nose off"),
              std::string::npos);
}

namespace {

// A feed in the air from its first second to its 400th, flying north at 70 m/s at the altitude the function gives
// each 10 s; a station with the QNH.
FeedTracks airFeed(const char* callsign, const std::function<double(double)>& altitudeFt, int qnh = 1013) {
    std::string points;
    for (int t = 0; t <= 400; t += 10)
        points += (t ? "," : "") + point(t, 50.0 + 70 * t * kDegPerMetre, altitudeFt(t), 140, true);
    return feedOf(fmt::format(R"({{"stations":[{{"lat":50,"lon":8,"qnh":{}}}],"tracks":[{{"callsign":"{}",)"
                              R"("points":[{}]}}]}})",
                              qnh, callsign, points));
}

// Offsets in feet from the feed's altitude at trace seconds, linear between them, the first before and the last
// after them.
double offsetAt(const std::vector<std::pair<double, double>>& offsets, double sec) {
    if (offsets.empty()) return 0;
    if (sec <= offsets.front().first) return offsets.front().second;
    for (std::size_t i = 1; i < offsets.size(); ++i)
        if (sec <= offsets[i].first) {
            const auto& [t0, v0] = offsets[i - 1];
            const auto& [t1, v1] = offsets[i];
            return v0 + (v1 - v0) * (sec - t0) / (t1 - t0);
        }
    return offsets.back().second;
}

}  // namespace

// Live aircraft below 3000 ft above the ground that, while their feed's trend descends, climb by more than 100 ft in
// 10 s or are more than 200 ft off the trend. DESC1's feed descends 12 ft a second from 2864 ft, LEVEL1's flies level
// at 2364 ft. The aircraft flies its feed (30 s behind, moved by (QNH - 1013) x 30 ft) with an offset from the
// trace's 100th second to its 160th.
TEST(DemoTraceAir, LiveAircraftThatClimbAgainstTheirDescendingFeed) {
    struct Case {
        const char* what;
        const char* callsign;
        std::vector<std::pair<double, double>> offsets;  // feet from the feed's corrected altitude at trace seconds
        int qnh;
        double shiftFt;      // added to the corrected altitude, e.g. to undo the correction
        const char* detail;  // the line below the count; empty: not counted
    };
    const Case cases[] = {
        {"follows its feed down", "DESC1", {}, 1013, 0, ""},
        {"climbs 150 ft in 10 s from 135 ft below",
         "DESC1",
         {{110, -135}, {120, 135}},
         1013,
         0,
         "  DESC1 climbed 150 ft in 10 s (to 120 s) while its feed descended\n"},
        {"climbs 90 ft in 10 s", "DESC1", {{110, -105}, {120, 105}}, 1013, 0, ""},
        {"230 ft above, 250 ft at the 140th second",
         "DESC1",
         {{139, 230}, {140, 250}, {141, 230}},
         1013,
         0,
         "  DESC1 was 250 ft above its feed's trend (at 140 s) while its feed descended\n"},
        {"190 ft below", "DESC1", {{100, -190}}, 1013, 0, ""},
        {"climbs 150 ft in 10 s against a level feed", "LEVEL1", {{110, -135}, {120, 135}}, 1013, 0, ""},
        {"3000 ft above its feed, higher than 3000 ft above the ground", "DESC1", {{100, 3000}}, 1013, 0, ""},
        {"follows its feed moved for a QNH of 1023", "DESC1", {}, 1023, 0, ""},
        {"follows its feed's altitude unmoved for a QNH of 1023",
         "DESC1",
         {{139, 0}, {140, -10}, {141, 0}},
         1023,
         -300,
         "  DESC1 was 310 ft below its feed's trend (at 140 s) while its feed descended\n"},
    };
    for (const Case& c : cases) {
        const bool level = std::string(c.callsign) == "LEVEL1";
        const FeedTracks feed = airFeed(
            c.callsign, [level](double t) { return level ? 2364 : 2864 - 12 * t; }, c.qnh);
        const double correction = (c.qnh - 1013) * 30.0;
        std::string text = create(c.callsign, 99, 50.0, 8.0, 2000, false);
        for (int sec = 100; sec <= 160; ++sec) {
            const auto f = feed.at(c.callsign, sec - kFeedDelaySec);
            ASSERT_TRUE(f && f->altitudeFt);
            text +=
                at(sec, f->latitude, 8.0, *f->altitudeFt + correction + c.shiftFt + offsetAt(c.offsets, sec), false);
        }
        // The user aircraft at the station, whose pressure the program takes.
        text +=
            R"({"t":0,"ev":"position","id":1,"user":true,"lat":50.0,"lon":8.0,"altFt":369,"aglFt":5,"onGround":true})"
            "\n";
        const Summary s = summarise(read(text), {}, feed);
        expectCount(s, "climbed against its feed", c.detail, c.what);
    }
}

// Departures that, from 10 s after their lift-off until 3000 ft above the ground, are more than 200 ft below their
// feed's trend. DEP1's feed stands on the ground until its 100th second and climbs 30 ft a second from there; the
// aircraft follows it 30 s behind with an offset, on the ground until the trace's 130th second.
TEST(DemoTraceAir, DeparturesLowOnTheirClimbOut) {
    std::string points = point(0, 50.0, kFieldFt, 0, false) + "," + point(100, 50.0, kFieldFt, 150, false);
    for (int t = 110; t <= 400; t += 10) points += "," + point(t, 50.0, kFieldFt + 30 * (t - 100), 160, true);
    const FeedTracks feed = feedOf(fmt::format(R"({{"tracks":[{{"callsign":"DEP1","points":[{}]}}]}})", points));
    struct Case {
        const char* what;
        bool arrival;                                    // created in the air, never on the ground
        std::vector<std::pair<double, double>> offsets;  // feet from the feed's altitude at trace seconds
        double holdUntilSec;                             // 20 ft above the ground until then
        const char* detail;                              // the line below the count; empty: not counted
    };
    const Case cases[] = {
        {"follows its feed", false, {}, 0, ""},
        {"240 ft below from 20 s after its lift-off, 260 ft at the 160th second",
         false,
         {{150, 0}, {151, -240}, {159, -240}, {160, -260}, {161, -240}},
         0,
         "  DEP1 lifted off at 131 s and was 260 ft below its feed's trend at 160 s, 640 ft above the ground\n"},
        {"190 ft below", false, {{150, 0}, {151, -190}}, 0, ""},
        {"20 ft above the ground in the first 10 s after its lift-off", false, {}, 140, ""},
        {"300 ft below above 3000 ft above the ground", false, {{232, 0}, {233, -300}}, 0, ""},
        {"an arrival is no departure", true, {{150, 0}, {151, -240}, {159, -240}, {160, -260}, {161, -240}}, 0, ""},
    };
    for (const Case& c : cases) {
        std::string text = create("DEP1", 0, 50.0, 8.0, c.arrival ? 2000 : kFieldFt, !c.arrival);
        for (int sec = c.arrival ? 131 : 100; sec <= 300; ++sec) {
            const auto f = feed.at("DEP1", sec - kFeedDelaySec);
            ASSERT_TRUE(f && f->altitudeFt);
            const bool onGround = sec <= 130;
            double alt = onGround ? kFieldFt : *f->altitudeFt + offsetAt(c.offsets, sec);
            if (!onGround && sec <= c.holdUntilSec) alt = kFieldFt + 20;
            text += at(sec, 50.0, 8.0, alt, onGround);
        }
        const Summary s = summarise(read(text), {}, feed);
        expectCount(s, "low on the climb-out", c.detail, c.what);
    }
}

// Touchdowns more than 200 m along the runway past the feed's, more than 3 s after it (the feed played 30 s behind),
// or sinking faster than 1000 ft/min over the last 5 s. ARR1's feed flies north at 70 m/s, descends 10 ft a second
// and touches down at its 70th second (on the trace's clock the 100th), then rolls on; it plays again after 1000 s.
// The aircraft flies it some seconds late (touching down where it does, later), some metres ahead, or higher before
// its touchdown.
TEST(DemoTraceAir, LongLandings) {
    std::string points;
    for (int t = 0; t <= 150; t += 10)
        points += (t ? "," : "") +
                  point(t, 50.0 + 70 * t * kDegPerMetre, std::max(kFieldFt, kFieldFt + 700 - 10 * t), 140, t < 70);
    const FeedTracks feed =
        feedOf(fmt::format(R"({{"loopSec":1000,"tracks":[{{"callsign":"ARR1","points":[{}]}}]}})", points));
    ASSERT_EQ(feed.touchdowns("ARR1").size(), 1u);
    EXPECT_EQ(feed.touchdowns("ARR1").front().tSec, 70);
    struct Case {
        const char* what;
        double fromSec;      // the trace second it starts at (the feed's play 30 s earlier)
        double lagSec;       // how much later than 30 s behind it flies its feed
        double aheadMetres;  // how far north of its feed it flies
        double higherFt;     // how much higher than its feed 5 s before the touchdown, nothing at it
        const char* detail;  // the line below the count; empty: not counted
    };
    const Case cases[] = {
        {"touches down with its feed", 60, 0, 0, 0, ""},
        {"300 m past", 60, 0, 300, 0,
         "  ARR1 touched down at 100 s, 300 m past and 0.0 s after its feed's touchdown, sinking 600 ft/min over its "
         "last 5 s\n"},
        {"300 m short", 60, 0, -300, 0, ""},
        {"5 s late", 60, 5, 0, 0,
         "  ARR1 touched down at 105 s, 0 m past and 5.0 s after its feed's touchdown, sinking 600 ft/min over its "
         "last 5 s\n"},
        {"2 s late", 60, 2, 0, 0, ""},
        {"dives 150 ft in its last 5 s", 60, 0, 0, 100,
         "  ARR1 touched down at 100 s, 0 m past and 0.0 s after its feed's touchdown, sinking 1800 ft/min over its "
         "last 5 s\n"},
        {"dives 80 ft in its last 5 s", 60, 0, 0, 30, ""},
        {"300 m past in the feed's second play", 1060, 0, 300, 0,
         "  ARR1 touched down at 1100 s, 300 m past and 0.0 s after its feed's touchdown, sinking 600 ft/min over its "
         "last 5 s\n"},
    };
    for (const Case& c : cases) {
        std::string text = create("ARR1", c.fromSec, 50.0, 8.0, 1000, false);
        for (double sec = c.fromSec; sec <= c.fromSec + 60; ++sec) {
            const double play = sec - kFeedDelaySec - c.lagSec;
            const auto f = feed.at("ARR1", play);
            ASSERT_TRUE(f && f->altitudeFt) << c.what << " at " << sec;
            const double round = play >= 1000 ? 1000 : 0;
            const double higher = c.higherFt * std::clamp((70 + round - play) / 5, 0.0, 1.0);
            const bool onGround = *f->altitudeFt <= kFieldFt;
            text += at(sec, f->latitude + c.aheadMetres * kDegPerMetre, 8.0, *f->altitudeFt + higher, onGround);
        }
        const Summary s = summarise(read(text), {}, feed);
        expectCount(s, "long landing", c.detail, c.what);
    }
}

// Live aircraft created more than 100 m or 100 ft from where their feed (30 s behind) puts them, or that jump more
// than 100 m from it within 10 s of a creation close to it. CRE1's feed flies north at 100 m/s at 2000 ft; the
// aircraft is created at the trace's 100th second and keeps where it was created against it, or jumps ahead once.
// The feed is held against the trace from the second the service's play began at.
TEST(DemoTraceAir, LiveAircraftCreatedAwayFromTheirFeed) {
    std::string points;
    for (int t = 0; t <= 300; t += 10)
        points += (t ? "," : "") + point(t, 50.0 + 100 * t * kDegPerMetre, 2000, 190, true);
    const FeedTracks feed = feedOf(fmt::format(R"({{"tracks":[{{"callsign":"CRE1","points":[{}]}}]}})", points));
    struct Case {
        const char* what;
        const char* callsign;
        double aheadMetres, higherFt;  // where it is created against its feed
        double jumpSec;                // the trace second it is 200 m ahead of its feed; 0: never
        double playStartSec;           // the trace second the service's play began at
        double shownSec;               // the trace second the simulator showed it; 0: no such line
        const char* detail;            // the line below the count; empty: not counted
    };
    const Case cases[] = {
        {"created where its feed is", "CRE1", 0, 0, 0, 0, 0, ""},
        {"created 150 m behind it", "CRE1", -150, 0, 0, 0, 0, "  CRE1 created at 100 s 150 m and 0 ft from its feed\n"},
        {"created 150 ft above it", "CRE1", 0, 150, 0, 0, 0, "  CRE1 created at 100 s 0 m and 150 ft from its feed\n"},
        {"created 90 m and 90 ft off", "CRE1", 90, -90, 0, 0, 0, ""},
        {"200 m ahead 3 s after its creation", "CRE1", 0, 0, 103, 0, 0,
         "  CRE1 created at 100 s 0 m and 0 ft from its feed, then 200 m from it at 103 s\n"},
        {"200 m ahead 15 s after its creation", "CRE1", 0, 0, 115, 0, 0, ""},
        {"a static has no feed", "CRE1*", -150, 0, 0, 0, 0, ""},
        // At 100 m/s the feed is 200 m farther on when its play began 2 s before the trace.
        {"where its feed is, the service's play begun 2 s before the trace", "CRE1", 200, 0, 0, -2, 0, ""},
        // The simulator shows a new object some frames after its creation: it is held against its feed then.
        {"created 50 m ahead of its feed, where its feed is when shown half a second later", "CRE1", 50, 0, 0, 0, 100.5,
         ""},
        {"created where its feed is, shown 2 s later", "CRE1", 0, 0, 0, 0, 102,
         "  CRE1 created at 102 s 200 m and 0 ft from its feed\n"},
        {"where its feed is, taken to begin with the trace", "CRE1", 200, 0, 0, 0, 0,
         "  CRE1 created at 100 s 200 m and 0 ft from its feed\n"},
    };
    for (const Case& c : cases) {
        FeedTracks played = feed;
        played.playStartSec = c.playStartSec;
        const auto created = feed.at("CRE1", 100 - kFeedDelaySec);
        ASSERT_TRUE(created);
        std::string text =
            create(c.callsign, 100, created->latitude + c.aheadMetres * kDegPerMetre, 8.0, 2000 + c.higherFt, false);
        if (c.shownSec > 0)
            text += fmt::format(R"({{"t":{:.0f},"ev":"added","id":101,"atcId":"{}","title":"T"}})"
                                "\n",
                                c.shownSec * 1000, c.callsign);
        for (int sec = 101; sec <= 130; ++sec) {
            const auto f = feed.at("CRE1", sec - kFeedDelaySec);
            text +=
                at(sec, f->latitude + (c.aheadMetres + (sec == c.jumpSec ? 200 : 0)) * kDegPerMetre, 8.0, 2000, false);
        }
        const Summary s = summarise(read(text), {}, played);
        expectCount(s, "created away from its feed", c.detail, c.what);
    }
}

// Aircraft that jump on the ground: a step between two consecutive traced positions, both on the ground, faster than
// 200 kt over the time between them, however long that was. The aircraft taxis north at 10 kt from the trace's 100th
// second, a position a second, but for one step from its 104th second of another length, which takes longer than a
// second across a gap in the trace.
TEST(DemoTraceGround, AircraftThatJumpOnTheGround) {
    struct Case {
        const char* what;
        const char* callsign;
        double stepMetres;
        double stepSec;      // the time between the step's positions
        bool onGround;       // the step's end on the ground
        const char* detail;  // the line below the count; empty: not counted
    };
    const Case cases[] = {
        {"250 m in a second", "JUMP1", 250, 1, true, "  JUMP1 jumped 250 m in 1.0 s (486 kt) on the ground at 105 s\n"},
        {"210 kt for a second", "JUMP1", 210 * kMetresPerSecondPerKnot, 1, true,
         "  JUMP1 jumped 108 m in 1.0 s (210 kt) on the ground at 105 s\n"},
        {"190 kt for a second", "JUMP1", 190 * kMetresPerSecondPerKnot, 1, true, ""},
        {"2 km across a gap of 10 s", "JUMP1", 2000, 10, true,
         "  JUMP1 jumped 2000 m in 10.0 s (389 kt) on the ground at 114 s\n"},
        {"300 m across a gap of 10 s", "JUMP1", 300, 10, true, ""},
        {"250 m in a second into the air", "JUMP1", 250, 1, false, ""},
        {"a static jumps too", "JUMP1*", 250, 1, true,
         "  JUMP1* jumped 250 m in 1.0 s (486 kt) on the ground at 105 s\n"},
    };
    for (const Case& c : cases) {
        std::string text = create(c.callsign, 100, 50.0, 8.0, kFieldFt, true);
        double lat = 50.0, sec = 100;
        for (int i = 0; i < 10; ++i) {
            const bool stepEnd = i == 5;  // the position that ends the step
            text += at(sec, lat, 8.0, stepEnd && !c.onGround ? kFieldFt + 30 : kFieldFt, !stepEnd || c.onGround);
            lat += (i == 4 ? c.stepMetres : 10 * kMetresPerSecondPerKnot) * kDegPerMetre;
            sec += i == 4 ? c.stepSec : 1;
        }
        const Summary s = summarise(read(text), oneStand());
        expectCount(s, "jumped", c.detail, c.what);
    }
    // Without the stands the ground counts are not made.
    EXPECT_EQ(summaryText(summarise(read(create("JUMP1", 100, 50, 8, kFieldFt, true)))).find("jumped"),
              std::string::npos);
}

// Aircraft whose nose turns by more than 45 degrees while they stand (every step slower than 1 kt), but for
// helicopters. The heading is followed through the standing spell, so that a slow spin adds up while a sway to and
// fro does not, and a roll between two turns parts them. The aircraft stands, or rolls north at the case's speeds,
// from the trace's 100th second to its 160th, a position a second, with its heading turning as the case's headings
// say (linear between them).
TEST(DemoTraceGround, AircraftThatTurnOnTheSpot) {
    struct Case {
        const char* what;
        const char* callsign;
        bool helicopter;
        std::vector<std::pair<double, double>> headings;  // degrees at trace seconds, wrapped into 0 to 360
        std::vector<std::pair<double, double>> speeds;    // knots at trace seconds; none: it stands
        const char* detail;                               // the line below the count; empty: not counted
    };
    const Case cases[] = {
        {"turns 90 degrees in a second",
         "TURN1",
         false,
         {{110, 90}, {111, 180}},
         {},
         "  TURN1 turned 90 deg standing from 110 s to 111 s\n"},
        {"turns 50 degrees",
         "TURN1",
         false,
         {{110, 90}, {111, 140}},
         {},
         "  TURN1 turned 50 deg standing from 110 s to 111 s\n"},
        {"turns 40 degrees", "TURN1", false, {{110, 90}, {111, 130}}, {}, ""},
        {"turns 50 degrees across north",
         "TURN1",
         false,
         {{110, 340}, {111, 390}},
         {},
         "  TURN1 turned 50 deg standing from 110 s to 111 s\n"},
        {"spins 2 degrees a second for 40 s",
         "TURN1",
         false,
         {{110, 90}, {150, 170}},
         {},
         "  TURN1 turned 80 deg standing from 110 s to 150 s\n"},
        {"sways 10 degrees to and fro for a minute",
         "TURN1",
         false,
         {{100, 90},
          {105, 100},
          {110, 90},
          {115, 100},
          {120, 90},
          {125, 100},
          {130, 90},
          {135, 100},
          {140, 90},
          {145, 100},
          {150, 90},
          {155, 100},
          {160, 90}},
         {},
         ""},
        {"turns 30 degrees, stands, turns 30 more",
         "TURN1",
         false,
         {{110, 90}, {111, 120}, {130, 120}, {131, 150}},
         {},
         "  TURN1 turned 60 deg standing from 110 s to 131 s\n"},
        {"turns 30 degrees, taxis, turns 30 more",
         "TURN1",
         false,
         {{110, 90}, {111, 120}, {130, 120}, {131, 150}},
         {{119, 0}, {120, 10}, {125, 10}, {126, 0}},
         ""},
        {"turns 90 degrees creeping at 0.5 kt",
         "TURN1",
         false,
         {{110, 90}, {111, 180}},
         {{100, 0.5}},
         "  TURN1 turned 90 deg standing from 110 s to 111 s\n"},
        {"turns 90 degrees in a push-back at 3 kt", "TURN1", false, {{110, 90}, {140, 180}}, {{100, 3}}, ""},
        {"taxis through a 90-degree turn at 10 kt", "TURN1", false, {{110, 90}, {120, 180}}, {{100, 10}}, ""},
        {"a helicopter turns 90 degrees", "HELI1", true, {{110, 90}, {111, 180}}, {}, ""},
        {"a static turns too",
         "TURN1*",
         false,
         {{110, 90}, {111, 180}},
         {},
         "  TURN1* turned 90 deg standing from 110 s to 111 s\n"},
    };
    for (const Case& c : cases) {
        std::string text = create(c.callsign, 100, 50.0, 8.0, kFieldFt, true, c.helicopter);
        double lat = 50.0;
        for (int sec = 100; sec <= 160; ++sec) {
            text += at(sec, lat, 8.0, kFieldFt, true, std::fmod(offsetAt(c.headings, sec), 360));
            lat += offsetAt(c.speeds, sec) * kMetresPerSecondPerKnot * kDegPerMetre;
        }
        const Summary s = summarise(read(text), oneStand());
        expectCount(s, "turned on the spot", c.detail, c.what);
    }
    // Without the stands the ground counts are not made.
    EXPECT_EQ(summaryText(summarise(read(create("TURN1", 100, 50, 8, kFieldFt, true)))).find("on the spot"),
              std::string::npos);
}
