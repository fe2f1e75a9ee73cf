// Live aircraft in the air as a feed reports them, flown through the record parser and the engine
// (tests/engine/feed_flight.h): through the altitude noise of real reports they follow their feed's trend, they climb
// out with a departure that climbs fast, touch down where and when their feed does, are created where their feed has
// them, and fly a level part of an approach or a low level flight level.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "foundation/engine_clock.h"
#include "tests/common/engine_harness.h"
#include "tests/engine/feed_flight.h"

using namespace feedflight;

namespace {

constexpr double kRunwayDeg = 249.66;
const LatLon kEddf{50.0333, 8.5706};
const LatLon kRunway25C{50.0448, 8.5862};
const LatLon kElsewhere{50.4000, 8.9000};  // about 25 nm from the park airport
constexpr double kEddfFt = 364.0;

const Airports kAtThePark{"at the park airport", kRunway25C, kEddfFt, parkAirport("EDDF", kEddf, kEddfFt)};
// Higher than the park airport: the parser keeps the roll-out as off the ground at the field's height.
const Airports kAtAnother{"at another airport", kElsewhere, 1200.0, parkAirport("EDDF", kEddf, kEddfFt)};
// Without a park airport the parser knows no field elevation: the same.
const Airports kWithoutPark{"without a park airport", kRunway25C, kEddfFt, std::nullopt};

// What the aircraft may do, against the feed without its noise.
constexpr double kTrendFt = 200.0;         // the most it may be off its feed's trend below 3000 ft above the ground
constexpr double kClimbAgainstFt = 100.0;  // the most it may climb in 10 s while its feed descends
constexpr double kTouchdownSec = 2.0;
constexpr double kTouchdownM = 150.0;
constexpr double kTouchdownFpm = 1000.0;
constexpr double kLiftOffSec = 10.0;
constexpr double kCreatedM = 100.0;
constexpr double kCreatedFt = 100.0;

// A flight's height above the runway without noise, at a time in seconds from the track's start.
using Height = std::function<double(double)>;

// An arrival at 140 kt along the runway's heading with the given height above the runway (noise added to what the feed
// reports, in 25 ft steps, less of it near the ground), the touchdown at touchdownSec at the runway point, then the
// roll-out, 2.5 kt a second slower, to the track's end. The feed's vertical speed is the height's own.
std::vector<FeedPoint> arrival(const Airports& airports, const Height& height, double touchdownSec, double endSec,
                               const std::function<double(double)>& noise = {}) {
    std::vector<FeedPoint> track;
    for (int t = 0; t <= static_cast<int>(endSec); ++t) {
        const double sec = t;
        const bool ground = sec >= touchdownSec;
        const double before = std::max(touchdownSec - sec, 0.0);
        LatLon p = offset(airports.runway, kRunwayDeg + 180.0, 140.0 * before / 3600.0);
        double gs = 140.0;
        if (ground) {
            const double rolled = sec - touchdownSec;
            gs = std::max(140.0 - 2.5 * rolled, 20.0);
            p = offset(airports.runway, kRunwayDeg, (140.0 + gs) / 2.0 * rolled / 3600.0);
        }
        double alt = airports.runwayElevationFt;
        double vs = 0.0;
        if (!ground) {
            const double h = height(sec);
            // Real reports come in 25 ft steps; their noise grows with the height.
            alt += noise ? std::round((h + noise(sec) * std::min(h / 1000.0, 1.0)) / 25.0) * 25.0 : h;
            vs = (height(sec + 1.0) - height(sec - 1.0)) / 2.0 * 60.0;
        }
        track.push_back({p, alt, gs, kRunwayDeg, vs, ground, kRunwayDeg});
    }
    return track;
}

// A final from 3000 ft above the runway at 1000 ft/min, touching down at 180 s.
double straightFinal(double sec) { return std::max(3000.0 - 1000.0 / 60.0 * sec, 0.0); }

// A stepped approach: the same final down to 800 ft, 30 s level there, and down again at 1000 ft/min to the
// touchdown at 210 s.
double steppedFinal(double sec) {
    if (sec < 132.0) return straightFinal(sec);
    return std::max(800.0 - 1000.0 / 60.0 * std::max(sec - 162.0, 0.0), 0.0);
}

// A final at 1000 ft/min that flares from 40 ft above the runway, its descent slowing down to 120 ft/min at the
// touchdown at 180 s.
double flaredFinal(double sec) {
    constexpr double kFlareFt = 40.0;
    constexpr double kFlareSec = 2.0 * kFlareFt / (1000.0 / 60.0 + 2.0);  // from 1000 ft/min to 120 ft/min evenly
    if (sec >= 180.0) return 0.0;
    const double before = 180.0 - sec;
    if (before >= kFlareSec) return kFlareFt + 1000.0 / 60.0 * (before - kFlareSec);
    // Back from the touchdown: the descent grows evenly from 2 ft/s to 1000 ft/min over the flare.
    const double growth = (1000.0 / 60.0 - 2.0) / kFlareSec;
    return 2.0 * before + growth * before * before / 2.0;
}

// A 3 degree glide at 140 kt to 50 ft over the runway's threshold, then steeper to the touchdown 400 m on at 190 s
// (a made-up final such as the demo's).
double steepOverTheThreshold(double sec) {
    constexpr double kMetresPerSec = 140.0 * kMetresPerNm / 3600.0;
    constexpr double kThresholdSec = 400.0 / kMetresPerSec;
    const double glideFtPerSec = kMetresPerSec * std::tan(3.0 * kDeg) / 0.3048;
    const double before = std::max(190.0 - sec, 0.0);
    if (before >= kThresholdSec) return 50.0 + glideFtPerSec * before;
    return (50.0 + glideFtPerSec * kThresholdSec) * before / kThresholdSec;
}

// The noise of real reports: up to 200 ft either way from one answer to the next (the service answers every 2 s),
// in no pattern.
double realNoise(double sec) {
    uint32_t x = static_cast<uint32_t>(sec) / 2 * 2654435761u;
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    x ^= x >> 15;
    return static_cast<double>(x % 401) - 200.0;
}

// A departure from the runway point: 2.5 kt a second from standing to 150 kt, the lift-off at 60 s, then climbing
// at climbFpm, 0.5 kt a second faster up to 250 kt, for four minutes.
constexpr double kRollSec = 60.0;
std::vector<FeedPoint> departure(const Airports& airports, double climbFpm) {
    std::vector<FeedPoint> track;
    LatLon p = airports.runway;
    constexpr double dt = 0.1;
    for (int step = 0; step <= 3000; ++step) {
        const double t = step * dt;
        const bool ground = t < kRollSec;
        const double gs = ground ? 2.5 * t : std::min(150.0 + 0.5 * (t - kRollSec), 250.0);
        if (step % 10 == 0)
            track.push_back({p, airports.runwayElevationFt + (ground ? 0.0 : climbFpm * (t - kRollSec) / 60.0), gs,
                             kRunwayDeg, ground ? 0.0 : climbFpm, ground, kRunwayDeg});
        p = offset(p, kRunwayDeg, gs * dt / 3600.0);
    }
    return track;
}

// A straight flight east at a speed from a point 15 nm north of the park airport and an altitude, climbing or
// descending at vsFpm, for 3 minutes or as long as given.
std::vector<FeedPoint> straight(double speedKt, double startFt, double vsFpm, int seconds = 180) {
    std::vector<FeedPoint> track;
    for (int t = 0; t <= seconds; ++t) {
        const LatLon p = offset(offset(kRunway25C, 0.0, 15.0), 90.0, speedKt * t / 3600.0);
        track.push_back({p, startFt + vsFpm * t / 60.0, speedKt, 90.0, vsFpm, false, 90.0});
    }
    return track;
}

struct Findings {
    std::vector<std::string> found;
    void add(const std::string& kind, const std::string& what) {
        for (const auto& f : found)
            if (f.rfind(kind, 0) == 0) return;
        found.push_back(kind + ": " + what);
    }
    std::string text() const { return fmt::format("{}", fmt::join(found, "\n")); }
};

// In the air below 3000 ft above the ground, from `since` on: within kTrendFt of the feed's noise-free height, and
// never climbing more than kClimbAgainstFt in 10 s while that descends.
void judgeTrend(const Flight& run, const Airports& airports, const Height& height, uint32_t since, Findings& f) {
    const auto& s = run.samples;
    for (size_t i = 0; i < s.size(); ++i) {
        const Sample& x = s[i];
        const double sec = run.feedSecondsAt(x.tick);
        const double fed = airports.runwayElevationFt + height(sec);
        if (x.onGround || tickDiff(x.tick, since) < 0 || fed - airports.runwayElevationFt >= 3000.0) continue;
        if (height(sec) <= 0.0) continue;
        if (std::fabs(x.altitudeFt - fed) > kTrendFt)
            f.add("off its feed's trend",
                  fmt::format("{:.0f} ft against {:.0f} ft at {:.0f} s", x.altitudeFt, fed, sec));
        if (i < 1000 || height(sec) >= height(sec - 10.0) || tickDiff(x.tick, s[i - 1000].tick) != 1000) continue;
        double lowest = x.altitudeFt;
        for (size_t k = i - 1000; k < i; ++k) lowest = std::min(lowest, s[k].altitudeFt);
        if (x.altitudeFt - lowest > kClimbAgainstFt)
            f.add("climbed against its feed",
                  fmt::format("{:.0f} ft in 10 s while its feed descends, at {:.0f} s", x.altitudeFt - lowest, sec));
    }
}

// The first sample on the ground after one in the air.
std::optional<size_t> touchdownOf(const Flight& run) {
    for (size_t i = 1; i < run.samples.size(); ++i)
        if (run.samples[i].onGround && !run.samples[i - 1].onGround &&
            tickDiff(run.samples[i].tick, run.samples[i - 1].tick) == 1)
            return i;
    return std::nullopt;
}

// Touches down within kTouchdownSec and kTouchdownM along the runway of the feed's touchdown at the runway point,
// at most kTouchdownFpm over its last 5 s.
void judgeTouchdown(const Flight& run, const Airports& airports, double touchdownSec, Findings& f) {
    const auto td = touchdownOf(run);
    if (!td) {
        f.add("never touched down", "");
        return;
    }
    const Sample& x = run.samples[*td];
    const double late = run.feedSecondsAt(x.tick) - touchdownSec;
    const double d = gf_distanceNm(airports.runway, x.position) * kMetresPerNm;
    const double along = d * std::cos(gf_initialBearing(airports.runway, x.position) - kRunwayDeg * kDeg);
    if (std::fabs(late) > kTouchdownSec || std::fabs(along) > kTouchdownM)
        f.add("touched down away from its feed", fmt::format("{:+.0f} m along, {:+.1f} s", along, late));
    if (*td >= 500) {
        const double fpm = (run.samples[*td - 500].altitudeFt - x.altitudeFt) * 12.0;
        if (fpm > kTouchdownFpm) f.add("touched down hard", fmt::format("{:.0f} ft/min over its last 5 s", fpm));
    }
}

// Created within kCreatedM and kCreatedFt of where its feed (without noise) has it then, and never farther from it
// in the 10 s after than that or kCreatedM, with 50 m to spare.
void judgeCreation(const Flight& run, const std::vector<FeedPoint>& clean, Findings& f) {
    if (run.samples.empty()) {
        f.add("never in the simulator", "");
        return;
    }
    const Sample& first = run.samples.front();
    const FeedPoint fed = feedAt(clean, run.feedSecondsAt(first.tick));
    const double m = gf_distanceNm(fed.position, first.position) * kMetresPerNm;
    const double ft = std::fabs(fed.altitudeFt - first.altitudeFt);
    if (m > kCreatedM || (!fed.onGround && !first.onGround && ft > kCreatedFt))
        f.add("created away from its feed", fmt::format("{:.0f} m, {:.0f} ft", m, ft));
    for (const Sample& x : run.samples) {
        if (tickDiff(x.tick, first.tick) > 1000) break;
        const double off = gf_distanceNm(feedAt(clean, run.feedSecondsAt(x.tick)).position, x.position) * kMetresPerNm;
        if (off > std::max(m, kCreatedM) + 50.0)
            f.add("jumped after its creation", fmt::format("{:.0f} m from its feed {:.1f} s after its creation", off,
                                                           tickDiff(x.tick, first.tick) / 100.0));
    }
}

// From `since` until its feed's time untilSec: within toleranceFt of its feed's noise-free altitude, and never going
// more than kClimbAgainstFt in 10 s the other way than that goes (down while it climbs, up while it descends).
void judgeAltitude(const Flight& run, const std::function<double(double)>& altitudeAt, uint32_t since, double untilSec,
                   double toleranceFt, Findings& f) {
    const auto& s = run.samples;
    for (size_t i = 0; i < s.size(); ++i) {
        const Sample& x = s[i];
        const double sec = run.feedSecondsAt(x.tick);
        if (x.onGround || tickDiff(x.tick, since) < 0) continue;
        if (sec > untilSec) break;
        const double fed = altitudeAt(sec);
        if (std::fabs(x.altitudeFt - fed) > toleranceFt)
            f.add("off its feed", fmt::format("{:.0f} ft against {:.0f} ft at {:.0f} s", x.altitudeFt, fed, sec));
        if (i < 1000 || tickDiff(x.tick, s[i - 1000].tick) != 1000) continue;
        const double feedWent = fed - altitudeAt(sec - 10.0);
        double lowest = x.altitudeFt, highest = x.altitudeFt;
        for (size_t k = i - 1000; k < i; ++k) {
            lowest = std::min(lowest, s[k].altitudeFt);
            highest = std::max(highest, s[k].altitudeFt);
        }
        if (feedWent < 0.0 && x.altitudeFt - lowest > kClimbAgainstFt)
            f.add("climbed against its feed",
                  fmt::format("{:.0f} ft in 10 s while its feed descends, at {:.0f} s", x.altitudeFt - lowest, sec));
        if (feedWent > 0.0 && highest - x.altitudeFt > kClimbAgainstFt)
            f.add("descended against its feed",
                  fmt::format("{:.0f} ft in 10 s while its feed climbs, at {:.0f} s", highest - x.altitudeFt, sec));
    }
}

void judgeHarness(const Flight& run, Findings& f) {
    for (const auto& v : run.violations) f.add("harness", v);
}

}  // namespace

// Arrivals at the park airport, at another airport and without a park airport (where the feed reports the roll-out off
// the ground at the field's height), first seen at moments across their final: a final whose reports jump back and forth
// by a few hundred feet and carry two stray ones (a cruise level on final and on the roll-out), a plain final at
// 1000 ft/min, one whose last reports before the touchdown read just above the runway for 6 s, and a stepped approach
// with a level part at 800 ft. Each follows its feed's trend down and touches down gently where and when its feed
// does.
TEST(FliesItsFeed, AnArrivalFollowsItsFeedsTrendAndTouchesDownWhereAndWhenItsFeedDoes) {
    struct Case {
        const char* name;
        Height height;
        double touchdownSec;
        std::function<double(double)> noise;
        double reportEverySec = 0.0;
    };
    const Case cases[] = {
        // A report of the cruise level on final.
        {"a noisy final with stray reports", straightFinal, 180.0,
         [](double sec) { return sec == 60.0 ? 28000.0 : realNoise(sec); }},
        {"a plain final", straightFinal, 180.0, {}},
        {"a final whose last reports read just above the runway",
         [](double sec) { return sec < 174.0 ? straightFinal(sec + 6.0) : (sec < 180.0 ? 9.0 : 0.0); },
         180.0,
         {}},
        {"a stepped approach", steppedFinal, 210.0, {}},
        {"a final with a flare", flaredFinal, 180.0, {}},
        // As the demo's feed has it: a report every 10 s, one of them at the touchdown.
        {"a final reported every 10 s, steeper over the threshold", steepOverTheThreshold, 190.0, {}, 10.0},
    };
    for (const Airports* at : {&kAtThePark, &kAtAnother, &kWithoutPark})
        for (const Case& c : cases) {
            const Airports& airports = *at;
            // Reports just above the runway are so only against the field's elevation, which only the park
            // airport gives: elsewhere they are a level-off at the ground.
            if (c.height(177.0) == 9.0 && at != &kAtThePark) continue;
            std::vector<FeedPoint> track = arrival(airports, c.height, c.touchdownSec, c.touchdownSec + 60.0, c.noise);
            // A report of the cruise level in the roll-out, at 100 kt.
            if (c.noise) {
                FeedPoint& stray = track[static_cast<size_t>(c.touchdownSec) + 16];
                stray.altitudeFt = 31000.0;
                stray.onGround = false;
            }
            for (double firstSeen : {0.0, 60.0, 120.0, 150.0}) {
                SCOPED_TRACE(fmt::format("{}, {}, first seen at {:.0f} s", airports.name, c.name, firstSeen));
                FlyOptions options;
                options.reportEverySec = c.reportEverySec;
                const Flight run = fly(airports, track, firstSeen, 0.0, options);
                ASSERT_FALSE(run.samples.empty());
                Findings f;
                judgeTrend(run, airports, c.height, run.samples.front().tick + 2000, f);
                judgeTouchdown(run, airports, c.touchdownSec, f);
                judgeHarness(run, f);
                EXPECT_TRUE(f.found.empty()) << f.text();
            }
        }
}

// Away from the park airport a stepped approach flies its level part level, and a final whose feed is lost 150 ft
// above the runway (25 nm and 7 nm from the park airport, where the feed reports no ground) goes on level, not down to
// a touchdown that no feed shows.
TEST(FliesItsFeed, AwayFromTheParkAirportALevelStepAndAFeedLostLowStayLevel) {
    {
        const std::vector<FeedPoint> track = arrival(kAtAnother, steppedFinal, 210.0, 230.0);
        const Flight run = fly(kAtAnother, track, 60.0);
        ASSERT_FALSE(run.samples.empty());
        Findings f;
        judgeTrend(run, kAtAnother, steppedFinal, run.samples.front().tick + 2000, f);
        judgeHarness(run, f);
        EXPECT_TRUE(f.found.empty()) << "a stepped approach\n" << f.text();
    }
    // Beyond the reach of the feed's ground reports, 7 nm from the park airport too.
    const Airports sevenNm{"7 nm from the park airport", offset(kEddf, 200.0, 7.0), kEddfFt,
                           parkAirport("EDDF", kEddf, kEddfFt)};
    for (const Airports* at : {&kAtAnother, &sevenNm}) {
        SCOPED_TRACE(at->name);
        // The feed's last report: 150 ft above the runway at 171 s.
        const std::vector<FeedPoint> track = arrival(*at, straightFinal, 180.0, 171.0);
        const Flight run = fly(*at, track, 100.0);
        ASSERT_FALSE(run.samples.empty());
        const double lastFt = track.back().altitudeFt;
        double lowest = 1e9;
        for (const Sample& x : run.samples) lowest = std::min(lowest, x.altitudeFt);
        EXPECT_FALSE(std::any_of(run.samples.begin(), run.samples.end(), [](const Sample& x) { return x.onGround; }))
            << "a feed lost low: never touches down";
        EXPECT_GT(lowest, lastFt - 50.0) << "a feed lost low: goes on level";
        EXPECT_TRUE(run.removed);
    }
}

// A low level flight, 600 ft above the ground, and a low slow climb: the aircraft flies with its feed, never climbing
// away above it.
TEST(FliesItsFeed, ALowAircraftAtALevelOrClimbingFeedStaysOnIt) {
    struct Case {
        const char* name;
        double startFt, vsFpm;
    };
    const Case cases[] = {{"level 600 ft above the ground", kEddfFt + 600.0, 0.0},
                          {"climbing slowly from 400 ft", kEddfFt + 400.0, 150.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<FeedPoint> track = straight(120.0, c.startFt, c.vsFpm);
        const Flight run = fly(kAtThePark, track, 0.0);
        ASSERT_FALSE(run.samples.empty());
        const Height height = [&](double sec) { return c.startFt - kEddfFt + c.vsFpm * sec / 60.0; };
        Findings f;
        for (const Sample& x : run.samples) {
            const double sec = run.feedSecondsAt(x.tick);
            if (sec > 180.0) break;
            const double fed = kEddfFt + height(sec);
            if (std::fabs(x.altitudeFt - fed) > 100.0)
                f.add("off its feed", fmt::format("{:.0f} ft against {:.0f} ft at {:.0f} s", x.altitudeFt, fed, sec));
        }
        judgeHarness(run, f);
        EXPECT_TRUE(f.found.empty()) << f.text();
    }
}

// Departures from the park airport's runway, first seen standing at its start and early in the roll, that climb at up
// to 4000 ft/min, a Boeing 747 too: each lifts off within 10 s of its feed and, from 10 s after its lift-off, climbs
// out within 200 ft of its feed.
TEST(FliesItsFeed, ADepartureClimbsOutWithItsFeed) {
    struct Case {
        const char* type;
        AircraftCategory category;
        double climbFpm;
    };
    const Case cases[] = {{"A320", AircraftCategory::Large, 2500.0},
                          {"A320", AircraftCategory::Large, 4000.0},
                          {"B744", AircraftCategory::Heavy, 3000.0}};
    for (const Case& c : cases) {
        const std::vector<FeedPoint> track = departure(kAtThePark, c.climbFpm);
        const Height height = [&](double sec) { return sec < kRollSec ? 0.0 : c.climbFpm * (sec - kRollSec) / 60.0; };
        for (double firstSeen : {0.0, 20.0}) {
            SCOPED_TRACE(
                fmt::format("{} climbing at {:.0f} ft/min, first seen at {:.0f} s", c.type, c.climbFpm, firstSeen));
            FlyOptions options;
            options.who.type = c.type;
            options.category = c.category;
            options.halfSpanNm = c.category == AircraftCategory::Heavy ? 0.0174 : 0.0097;
            const Flight run = fly(kAtThePark, track, firstSeen, 0.0, options);
            ASSERT_FALSE(run.samples.empty());
            Findings f;
            std::optional<uint32_t> liftOff;
            for (size_t i = 1; i < run.samples.size() && !liftOff; ++i)
                if (run.samples[i - 1].onGround && !run.samples[i].onGround) liftOff = run.samples[i].tick;
            if (!liftOff) {
                f.add("never lifted off", "");
            } else {
                const double late = run.feedSecondsAt(*liftOff) - kRollSec;
                if (std::fabs(late) > kLiftOffSec)
                    f.add("lifted off away from its feed's time", fmt::format("{:+.1f} s", late));
                judgeTrend(run, kAtThePark, height, *liftOff + 1000, f);
            }
            judgeHarness(run, f);
            EXPECT_TRUE(f.found.empty()) << f.text();
        }
    }
}

// Aircraft first seen at cruise, in a descent, on final and in a landing's roll-out at the park airport (where the
// engine creates it on the ground once its points in the air are gone): each is created where its feed has it at
// that time, and moves on from there with its feed, without a jump.
TEST(FliesItsFeed, AnAircraftIsCreatedWhereItsFeedHasItAndMovesOnWithoutAJump) {
    struct Case {
        const char* name;
        std::vector<FeedPoint> track;
        double firstSeen;
    };
    const Case cases[] = {
        {"at cruise", straight(460.0, 35000.0, 0.0), 0.0},
        {"in a descent", straight(280.0, 9000.0, -2000.0), 0.0},
        {"on final", arrival(kAtThePark, straightFinal, 180.0, 240.0), 90.0},
        {"in its roll-out", arrival(kAtThePark, straightFinal, 180.0, 240.0), 165.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Flight run = fly(kAtThePark, c.track, c.firstSeen);
        Findings f;
        judgeCreation(run, c.track, f);
        judgeHarness(run, f);
        EXPECT_TRUE(f.found.empty()) << f.text();
    }
}

// An arrival whose reports on the ground keep the speed of its approach (stale, while its positions slow down, as
// real reports can), on the runway and after it has turned off it: its roll-out and its taxi are no take-off roll, and
// it never leaves the ground again.
TEST(FliesItsFeed, ARollOutWithTheApproachSpeedStaleInItsReportsIsNoTakeOff) {
    std::vector<FeedPoint> track = arrival(kAtThePark, straightFinal, 180.0, 230.0);
    // Off the runway to the right at 20 kt, for 40 s.
    for (int k = 1; k <= 40; ++k) {
        FeedPoint p = track.back();
        p.trackDeg = p.headingDeg = kRunwayDeg + 90.0;
        p.position = offset(p.position, p.trackDeg, 20.0 / 3600.0);
        track.push_back(p);
    }
    for (FeedPoint& p : track)
        if (p.onGround) p.groundSpeedKt = 140.0;
    const Flight run = fly(kAtThePark, track, 120.0);
    const auto td = touchdownOf(run);
    ASSERT_TRUE(td.has_value());
    EXPECT_TRUE(std::all_of(run.samples.begin() + static_cast<std::ptrdiff_t>(*td), run.samples.end(),
                            [](const Sample& x) { return x.onGround; }))
        << "off the ground again after its touchdown";
    Findings f;
    judgeHarness(run, f);
    EXPECT_TRUE(f.found.empty()) << f.text();
}

// A flight at 250 kt whose reports give their positions in steps, as real ones can: of three answers in a row (the
// service answers every 2 s) one brings the latitude up to date, the next the longitude, and the third neither. The
// aircraft flies its track evenly, in no second faster than 1.2 times its speed nor slower than 0.8 times it.
TEST(FliesItsFeed, PositionsThatComeInStepsMoveTheAircraftEvenly) {
    std::vector<FeedPoint> track = straight(250.0, 9000.0, 0.0);
    LatLon reported = track.front().position;
    for (size_t t = 0; t < track.size(); ++t) {
        // A course of 45 degrees.
        const LatLon truth = offset(offset(kRunway25C, 0.0, 15.0), 45.0, 250.0 * static_cast<double>(t) / 3600.0);
        if (t / 2 % 3 == 0)
            reported.latitude = truth.latitude;
        else if (t / 2 % 3 == 1)
            reported.longitude = truth.longitude;
        track[t].position = reported;
        track[t].trackDeg = track[t].headingDeg = 45.0;
    }
    const Flight run = fly(kAtThePark, track, 0.0);
    ASSERT_FALSE(run.samples.empty());
    Findings f;
    const auto& s = run.samples;
    for (size_t i = 100; i < s.size(); ++i) {
        if (tickDiff(s[i].tick, s[i - 100].tick) != 100 || tickDiff(s[i].tick, s.front().tick) < 1000) continue;
        if (run.feedSecondsAt(s[i].tick) > 170.0) break;
        const double kt = gf_distanceNm(s[i - 100].position, s[i].position) * 3600.0;
        if (kt > 250.0 * 1.2 || kt < 250.0 * 0.8)
            f.add("flies unevenly", fmt::format("{:.0f} kt at {:.0f} s", kt, run.feedSecondsAt(s[i].tick)));
    }
    judgeHarness(run, f);
    EXPECT_TRUE(f.found.empty()) << f.text();
}

// Single reports far off (a stale cruise level, or an absurd altitude, 400 to 19000 ft off) every 20 s, in a climb
// through 10000 ft at 2500 ft/min and in a descent from FL160 at 2000 ft/min: the aircraft holds its feed's climb or
// descent within 150 ft; a low report neither levels it off nor takes it down, a high one does not take it up.
TEST(FliesItsFeed, SingleReportsFarOffMoveNothingInAClimbOrADescent) {
    struct Case {
        const char* name;
        double startFt, vsFpm;
        std::vector<double> offFt;  // one stray every 20 s, in turn
    };
    const Case cases[] = {
        {"a climb through 10000 ft", 8500.0, 2500.0, {-400.0, -700.0, -1000.0, -1500.0, -3000.0, -6000.0}},
        {"a descent from FL160", 16000.0, -2000.0, {400.0, 700.0, 1000.0, 2500.0, 8000.0, 19000.0}},
    };
    for (const Case& c : cases) {
        std::vector<FeedPoint> track = straight(250.0, c.startFt, c.vsFpm, 240);
        // At 250 kt straight on the engine keeps a report every 4 s (one whose position moved too little since the
        // last is left out): the strays lie on those.
        for (size_t k = 0, t = 24; t + 20 < track.size(); ++k, t += 20)
            track[t].altitudeFt += c.offFt[k % c.offFt.size()];
        const auto clean = [&](double sec) { return c.startFt + c.vsFpm * std::min(sec, 240.0) / 60.0; };
        for (double firstSeen : {0.0, 40.0}) {
            SCOPED_TRACE(fmt::format("{}, first seen at {:.0f} s", c.name, firstSeen));
            const Flight run = fly(kAtThePark, track, firstSeen);
            ASSERT_FALSE(run.samples.empty());
            Findings f;
            judgeAltitude(run, clean, run.samples.front().tick + 2000, 238.0, 150.0, f);
            judgeHarness(run, f);
            EXPECT_TRUE(f.found.empty()) << f.text();
        }
    }
}

namespace {

// A transponder that reads 300 to 500 ft high in every other report for two minutes from 20 s (the service answers
// every 2 s with the latest report).
double seesaw(double sec) {
    if (sec < 20.0 || sec >= 140.0) return 0.0;
    const auto answer = static_cast<uint32_t>(sec) / 2;
    if (answer % 2 == 0) return 0.0;
    uint32_t x = answer * 2654435761u;
    x ^= x >> 13;
    return 300.0 + static_cast<double>(x % 201);
}

// A descent at a speed from an altitude, turning at turnDegPerSec (a turn keeps the engine from leaving out reports
// that come too soon after the last on a straight way), for 3 minutes.
std::vector<FeedPoint> turningDescent(double speedKt, double startFt, double vsFpm, double turnDegPerSec) {
    std::vector<FeedPoint> track;
    LatLon p = offset(kRunway25C, 0.0, 15.0);
    double trackDeg = 90.0;
    for (int t = 0; t <= 180; ++t) {
        track.push_back({p, startFt + vsFpm * t / 60.0, speedKt, trackDeg, vsFpm, false, trackDeg});
        p = offset(p, trackDeg + turnDegPerSec / 2.0, speedKt / 3600.0);
        trackDeg = std::fmod(trackDeg + turnDegPerSec, 360.0);
    }
    return track;
}

}  // namespace

// A transponder whose altitudes jump by 300 to 500 ft between reports for two minutes, every other report high, in a
// turning descent from FL140 at 2000 ft/min and in descents from 3000 ft above the park airport at 800 ft/min (at
// 140 kt straight on, the stream keeps only one report in three as a point of its own; every other report is high in
// each of its points alike, and only the reports left out show that):
// the aircraft keeps within 300 ft of its feed's true altitude, and never climbs more than 100 ft in 10 s against its
// descent. (Which of two readings is true no report says: the aircraft flies between them.)
TEST(FliesItsFeed, AltitudesThatJumpBetweenReportsMoveTheAircraftNoMoreThanItsFeedsTrend) {
    struct Case {
        const char* name;
        double speedKt, startFt, vsFpm, turnDegPerSec;
    };
    const Case cases[] = {{"a turning descent from FL140", 250.0, 14000.0, -2000.0, 1.0},
                          {"a slow descent to the park airport", 110.0, kEddfFt + 3000.0, -800.0, 0.0},
                          {"a straight descent at 140 kt, most reports too close for points of their own", 140.0,
                           kEddfFt + 3000.0, -800.0, 0.0}};
    for (const Case& c : cases) {
        std::vector<FeedPoint> track = turningDescent(c.speedKt, c.startFt, c.vsFpm, c.turnDegPerSec);
        for (size_t t = 0; t < track.size(); ++t) track[t].altitudeFt += seesaw(static_cast<double>(t));
        const auto clean = [&](double sec) { return c.startFt + c.vsFpm * std::min(sec, 180.0) / 60.0; };
        for (double firstSeen : {0.0, 30.0}) {
            SCOPED_TRACE(fmt::format("{}, first seen at {:.0f} s", c.name, firstSeen));
            const Flight run = fly(kAtThePark, track, firstSeen);
            ASSERT_FALSE(run.samples.empty());
            Findings f;
            judgeAltitude(run, clean, run.samples.front().tick + 2000, 178.0, 300.0, f);
            judgeHarness(run, f);
            EXPECT_TRUE(f.found.empty()) << f.text();
        }
    }
}

namespace {

// A helicopter at 110 kt 1000 ft above the ground, westward of a point where it ends in a hover: from 30 s it comes
// down at 600 ft/min to 100 ft above the ground by 120 s, slowing to 40 kt, then slows to a hover over the point by
// 140 s and hovers there to 220 s.
std::vector<FeedPoint> helicopterToAHover(const LatLon& hover, double groundFt) {
    struct Second {
        double gs, alt, vs;
    };
    std::vector<Second> seconds;
    for (int t = 0; t <= 220; ++t) {
        if (t <= 30)
            seconds.push_back({110.0, groundFt + 1000.0, 0.0});
        else if (t <= 120)
            seconds.push_back({110.0 - 70.0 * (t - 30) / 90.0, groundFt + 1000.0 - 10.0 * (t - 30), -600.0});
        else if (t <= 140)
            seconds.push_back({40.0 - 2.0 * (t - 120), groundFt + 100.0, 0.0});
        else
            seconds.push_back({0.0, groundFt + 100.0, 0.0});
    }
    double toGo = 0.0;  // nm from each second's position to the hover
    for (size_t t = 1; t < seconds.size(); ++t) toGo += (seconds[t - 1].gs + seconds[t].gs) / 2.0 / 3600.0;
    std::vector<FeedPoint> track;
    for (size_t t = 0; t < seconds.size(); ++t) {
        if (t > 0) toGo -= (seconds[t - 1].gs + seconds[t].gs) / 2.0 / 3600.0;
        const LatLon p = offset(hover, 270.0, std::max(toGo, 0.0));
        track.push_back({p, seconds[t].alt, seconds[t].gs, 90.0, seconds[t].vs, false, 90.0});
    }
    return track;
}

// A rescue helicopter (an EC135) as the feed names it.
FlyOptions helicopterOptions() {
    FlyOptions options;
    options.who.type = "EC35";
    options.who.callsign = "REGA1";
    options.category = AircraftCategory::Rotorcraft;
    options.halfSpanNm = 0.0055;
    return options;
}

// A helicopter's speed over the 3 s to sample i (at least 600 in) against that over the 3 s before: within 15 kt.
constexpr uint32_t kThreeSeconds = 300;
void changesSpeedAsAHelicopter(const Flight& run, size_t i, Findings& f) {
    auto kt = [&](size_t from, size_t to) {
        return gf_distanceNm(run.samples[from].position, run.samples[to].position) * 3600.0 / 3.0;
    };
    const double now = kt(i - kThreeSeconds, i), before = kt(i - 2 * kThreeSeconds, i - kThreeSeconds);
    if (std::fabs(now - before) > 15.0)
        f.add("changed its speed faster than a helicopter",
              fmt::format("{:.0f} kt over 3 s after {:.0f} kt at {:.0f} s", now, before,
                          run.feedSecondsAt(run.samples[i].tick)));
}

}  // namespace

// A helicopter 7 nm and 25 nm from the park airport, and with no park airport, comes down to 100 ft above the ground
// and hovers there: its feed ends as it slows below 35 kt (away from the park airport the feed keeps no slower
// reports in the air). It stays in the air at its feed's last height, slows down to a hover from its feed's last
// speed as its feed did, and hovers there until it is removed: it is neither taken down to the ground nor flown on.
TEST(FliesItsFeed, AHelicopterWhoseFeedEndsInAHoverHoversThereUntilItIsRemoved) {
    constexpr double kGroundFt = 1400.0;
    const Airports cases[] = {
        {"7 nm from the park airport", offset(kEddf, 0.0, 7.0), kGroundFt, parkAirport("EDDF", kEddf, kEddfFt)},
        {"25 nm from the park airport", kElsewhere, kGroundFt, parkAirport("EDDF", kEddf, kEddfFt)},
        {"without a park airport", kRunway25C, kGroundFt, std::nullopt},
    };
    for (const Airports& airports : cases) {
        SCOPED_TRACE(airports.name);
        const std::vector<FeedPoint> track = helicopterToAHover(airports.runway, kGroundFt);
        const Flight run = fly(airports, track, 0.0, 0.0, helicopterOptions());
        ASSERT_FALSE(run.samples.empty());
        ASSERT_GT(run.feedTakenUntilSec, 100.0);
        const FeedPoint last = feedAt(track, run.feedTakenUntilSec);
        Findings f;
        std::optional<LatLon> hoverAt;
        for (const Sample& x : run.samples) {
            if (x.onGround) f.add("on the ground", fmt::format("at {:.0f} s", run.feedSecondsAt(x.tick)));
            const double sec = run.feedSecondsAt(x.tick);
            if (sec < run.feedTakenUntilSec) continue;
            if (std::fabs(x.altitudeFt - last.altitudeFt) > 50.0)
                f.add("off its feed's last height",
                      fmt::format("{:.0f} ft against {:.0f} ft at {:.0f} s", x.altitudeFt, last.altitudeFt, sec));
            // Where it hovers: 20 s after its feed's last point (it slows down to the hover from its feed's last
            // speed, as its feed did).
            if (!hoverAt && sec >= run.feedTakenUntilSec + 20.0) hoverAt = x.position;
            if (hoverAt && gf_distanceNm(*hoverAt, x.position) * kMetresPerNm > 10.0)
                f.add("flew on", fmt::format("{:.0f} m from where it hovered at {:.0f} s",
                                             gf_distanceNm(*hoverAt, x.position) * kMetresPerNm, sec));
        }
        if (!hoverAt)
            f.add("never hovered", "");
        else if (const double m = gf_distanceNm(*hoverAt, track.back().position) * kMetresPerNm; m > 60.0)
            f.add("hovers away from its feed", fmt::format("{:.0f} m from where its feed hovered", m));
        EXPECT_TRUE(run.removed);
        judgeHarness(run, f);
        EXPECT_TRUE(f.found.empty()) << f.text();
    }
}

// A helicopter whose feed ends on its way, at 87-110 kt 1000 ft above the ground (the park airport's feed, or the
// user's range, ends there): it does not stop dead in the air, but slows down straight on as a helicopter does, no
// faster than 5 kt a second over any 3 s, and hovers at its feed's last height.
TEST(FliesItsFeed, AHelicopterWhoseFeedEndsOnItsWaySlowsDownToAHover) {
    constexpr double kGroundFt = 1400.0;
    for (const int endSec : {25, 60}) {
        SCOPED_TRACE(fmt::format("its feed ends at {} s", endSec));
        const Airports airports{"without a park airport", kRunway25C, kGroundFt, std::nullopt};
        std::vector<FeedPoint> track = helicopterToAHover(airports.runway, kGroundFt);
        track.resize(endSec + 1);
        const Flight run = fly(airports, track, 0.0, 0.0, helicopterOptions());
        ASSERT_FALSE(run.samples.empty());
        const FeedPoint last = feedAt(track, run.feedTakenUntilSec);
        Findings f;
        // Its speed over 3 s against the 3 s before, from its feed's last point on.
        bool hovered = false;
        for (size_t i = 2 * kThreeSeconds; i < run.samples.size(); ++i) {
            const Sample& x = run.samples[i];
            const double sec = run.feedSecondsAt(x.tick);
            if (sec < run.feedTakenUntilSec) continue;
            changesSpeedAsAHelicopter(run, i, f);
            if (gf_distanceNm(run.samples[i - kThreeSeconds].position, x.position) * 3600.0 / 3.0 < 1.0) hovered = true;
            if (std::fabs(x.altitudeFt - last.altitudeFt) > 50.0)
                f.add("off its feed's last height",
                      fmt::format("{:.0f} ft against {:.0f} ft at {:.0f} s", x.altitudeFt, last.altitudeFt, sec));
            if (x.onGround) f.add("on the ground", fmt::format("at {:.0f} s", sec));
        }
        if (!hovered) f.add("never hovered", "");
        judgeHarness(run, f);
        EXPECT_TRUE(f.found.empty()) << f.text();
    }
}

// A helicopter 1000 ft above the ground that slows from 80 to 45 kt in a turn, reported every 3 s: it turns towards
// its feed's way ahead down to a slower speed than it starts to at, and where it goes over to its feed's points it
// goes on from where it is. It keeps its nose within 20 degrees of the way it moves above 50 kt, and its speed over
// 3 s within 15 kt of that over the 3 s before (one that took up the steps of its leg where it ran ahead of its feed
// flew back to their start: 64 kt, then 28 kt, its nose 140 degrees off).
TEST(FliesItsFeed, AHelicopterThatSlowsInATurnKeepsItsWayAndSpeed) {
    constexpr double kGroundFt = 1400.0;
    const Airports airports{"without a park airport", kRunway25C, kGroundFt, std::nullopt};
    std::vector<FeedPoint> track;
    LatLon at = kRunway25C;
    double trackDeg = 90.0;
    for (int t = 0; t <= 240; ++t) {
        const double kt = t < 60 ? 80.0 : std::max(80.0 - 0.5 * (t - 60), 45.0);
        const double turnDegPerSec = t >= 80 && t < 140 ? -3.0 : 0.0;
        track.push_back({at, kGroundFt + 1000.0, kt, trackDeg, 0.0, false, trackDeg});
        at = offset(at, trackDeg + turnDegPerSec / 2.0, kt / 3600.0);
        trackDeg += turnDegPerSec;
    }
    FlyOptions options = helicopterOptions();
    options.reportEverySec = 3.0;
    const Flight run = fly(airports, track, 0.0, 0.0, options);
    ASSERT_FALSE(run.samples.empty());
    Findings f;
    for (size_t i = 2 * kThreeSeconds; i < run.samples.size(); ++i) {
        const Sample& x = run.samples[i];
        const double sec = run.feedSecondsAt(x.tick);
        if (sec < 30.0 || sec > run.feedTakenUntilSec || x.onGround) continue;
        changesSpeedAsAHelicopter(run, i, f);
        const Sample& a = run.samples[i - 100];
        const double oneKt = gf_distanceNm(a.position, x.position) * 3600.0;
        const double wayDeg = gf_initialBearing(a.position, x.position) / kDeg;
        const double off = std::fabs(std::remainder(wayDeg - x.headingDeg, 360.0));
        if (oneKt > 50.0 && off > 20.0)
            f.add("nose off its way", fmt::format("{:.0f} deg at {:.0f} kt at {:.0f} s", off, oneKt, sec));
    }
    judgeHarness(run, f);
    EXPECT_TRUE(f.found.empty()) << f.text();
}

// Arrivals whose reports carry no vertical speed, at the park airport, at another airport and without a park airport:
// the touchdown ahead makes each a landing, so that it flares, touches down where and when its feed does, and rolls
// out.
TEST(FliesItsFeed, AnArrivalWhoseReportsCarryNoVerticalSpeedLandsAndRollsOut) {
    for (const Airports* at : {&kAtThePark, &kAtAnother, &kWithoutPark}) {
        SCOPED_TRACE(at->name);
        std::vector<FeedPoint> track = arrival(*at, straightFinal, 180.0, 240.0);
        for (FeedPoint& p : track) p.verticalSpeedFpm = std::numeric_limits<double>::quiet_NaN();
        const Flight run = fly(*at, track, 120.0);
        ASSERT_FALSE(run.samples.empty());
        Findings f;
        judgeTouchdown(run, *at, 180.0, f);
        if (const auto td = touchdownOf(run)) {
            if (!run.samples[*td - 1].landing) f.add("touched down without landing", "");
            if (!run.samples[*td].rollingOut) f.add("no roll-out after its touchdown", "");
        }
        judgeHarness(run, f);
        EXPECT_TRUE(f.found.empty()) << f.text();
    }
}

// A climb at 2500 ft/min through FL100 whose feed goes missing for a minute and comes back level 2000 ft higher than
// where the aircraft held its height meanwhile: it climbs back up to its feed no faster than an airliner climbs
// (3600 ft/min), and is on it within a minute.
TEST(FliesItsFeed, FarBelowItsLevelFeedAfterAGapTheAircraftClimbsAsAnAirlinerDoes) {
    std::vector<FeedPoint> track = straight(250.0, 9000.0, 2500.0, 240);
    // Level at 13000 ft from 96 s.
    for (FeedPoint& p : track)
        if (p.altitudeFt > 13000.0) {
            p.altitudeFt = 13000.0;
            p.verticalSpeedFpm = 0.0;
        }
    FlyOptions options;
    options.gapFromSec = 40.0;
    const Flight run = fly(kAtThePark, track, 0.0, 60.0, options);
    ASSERT_FALSE(run.samples.empty());
    Findings f;
    const auto& s = run.samples;
    std::optional<double> onItAt;
    for (size_t i = 100; i < s.size(); ++i) {
        const double sec = run.feedSecondsAt(s[i].tick);
        // Up to the gap the feed climbs at 2500 ft/min, and the aircraft may climb at one and a half times that.
        if (sec >= 100.0 && tickDiff(s[i].tick, s[i - 100].tick) == 100 &&
            (s[i].altitudeFt - s[i - 100].altitudeFt) * 60.0 > 3700.0)
            f.add("climbed faster than an airliner",
                  fmt::format("{:.0f} ft/min at {:.0f} s", (s[i].altitudeFt - s[i - 100].altitudeFt) * 60.0, sec));
        if (!onItAt && sec > 100.0 && std::fabs(s[i].altitudeFt - 13000.0) < 150.0) onItAt = sec;
    }
    if (!onItAt || *onItAt > 160.0)
        f.add("late on its feed", onItAt ? fmt::format("at {:.0f} s", *onItAt) : std::string("never"));
    judgeHarness(run, f);
    EXPECT_TRUE(f.found.empty()) << f.text();
}

// A survey flight level 80 ft above the ground away from the park airport, with one report 1500 ft higher among its
// reports: a level-off at the ground after a stray report above is no touchdown. The aircraft flies on level.
TEST(FliesItsFeed, ALowLevelFlightWithAStrayReportAboveIsNoLanding) {
    constexpr double kGroundFt = 1200.0;
    std::vector<FeedPoint> track;
    for (int t = 0; t <= 180; ++t) {
        const LatLon p = offset(kAtAnother.runway, 90.0, 100.0 * t / 3600.0);
        track.push_back({p, kGroundFt + 80.0, 100.0, 90.0, 0.0, false, 90.0});
    }
    track[100].altitudeFt += 1500.0;
    for (const Airports* at : {&kAtAnother, &kWithoutPark}) {
        SCOPED_TRACE(at->name);
        const Airports airports{at->name, at->runway, kGroundFt, at->park};
        std::vector<FeedPoint> flight = track;
        for (size_t t = 0; t < flight.size(); ++t)
            flight[t].position = offset(airports.runway, 90.0, 100.0 * static_cast<double>(t) / 3600.0);
        const Flight run = fly(airports, flight, 0.0);
        ASSERT_FALSE(run.samples.empty());
        Findings f;
        for (const Sample& x : run.samples) {
            const double sec = run.feedSecondsAt(x.tick);
            if (sec > 178.0) break;
            if (x.onGround) f.add("touched down", fmt::format("at {:.0f} s", sec));
            if (std::fabs(x.altitudeFt - kGroundFt - 80.0) > 50.0)
                f.add("off its level", fmt::format("{:.0f} ft at {:.0f} s", x.altitudeFt, sec));
        }
        judgeHarness(run, f);
        EXPECT_TRUE(f.found.empty()) << f.text();
    }
}

// A low approach away from the park airport (the feed reports it in the air all the way) that comes down to 10 ft
// above the runway and climbs away at 1200 ft/min, slowing from 150 to 125 kt in the climb: where the aircraft came
// down to the runway with it, it takes off again with its feed, a touch-and-go, and does not roll on below it.
TEST(FliesItsFeed, ALowApproachThatClimbsAwayFromTheRunwayTakesTheAircraftWithIt) {
    constexpr double kGroundFt = 1200.0;
    constexpr double kLowSec = 120.0;  // the lowest, for 4 s
    auto height = [&](double sec) {
        if (sec < kLowSec) return 10.0 + 700.0 / 60.0 * (kLowSec - sec);
        return 10.0 + 1200.0 / 60.0 * std::max(sec - kLowSec - 4.0, 0.0);
    };
    for (const Airports* at : {&kAtAnother, &kWithoutPark}) {
        SCOPED_TRACE(at->name);
        const Airports airports{at->name, at->runway, kGroundFt, at->park};
        std::vector<FeedPoint> track;
        LatLon p = offset(airports.runway, kRunwayDeg + 180.0, 150.0 * kLowSec / 3600.0);
        for (int t = 0; t <= 240; ++t) {
            const double gs = t <= kLowSec ? 150.0 : std::max(150.0 - 0.5 * (t - kLowSec), 125.0);
            const double vs = (height(t + 1.0) - height(t - 1.0)) / 2.0 * 60.0;
            track.push_back({p, kGroundFt + height(t), gs, kRunwayDeg, vs, false, kRunwayDeg});
            p = offset(p, kRunwayDeg, gs / 3600.0);
        }
        const Flight run = fly(airports, track, 0.0);
        ASSERT_FALSE(run.samples.empty());
        Findings f;
        for (const Sample& x : run.samples) {
            const double sec = run.feedSecondsAt(x.tick);
            // From 10 s after its feed is 150 ft up.
            if (sec < kLowSec + 4.0 + 150.0 / 20.0 + 10.0) continue;
            if (sec > 235.0) break;
            if (x.onGround) {
                f.add("on the ground", fmt::format("at {:.0f} s, its feed {:.0f} ft up", sec, height(sec)));
                break;
            }
            if (std::fabs(x.altitudeFt - kGroundFt - height(sec)) > kTrendFt)
                f.add("off its feed", fmt::format("{:.0f} ft against {:.0f} ft at {:.0f} s", x.altitudeFt,
                                                  kGroundFt + height(sec), sec));
        }
        judgeHarness(run, f);
        EXPECT_TRUE(f.found.empty()) << f.text();
    }
}
