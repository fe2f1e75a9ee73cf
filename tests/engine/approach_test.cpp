// An arrival first seen anywhere on a three-minute final, at the park airport, at another airport, with no park
// airport at all, and at airports higher and lower than the park airport: the feed's answers go through the
// record parser and the engine as the traffic reader's do (tests/engine/feed_flight.h). The aircraft must follow
// its feed down, touch down as an airliner does near where its feed does, and roll out on the runway; a go-around
// in the feed climbs away with it.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "foundation/clock.h"
#include "foundation/engine_clock.h"
#include "tests/engine/feed_flight.h"

using namespace feedflight;

namespace {

constexpr double kRunwayDeg = 249.66;
constexpr double kFinalSec = 180.0;    // the final: 3000 ft above the runway to the touchdown
constexpr double kFinalFpm = 1000.0;   // its descent
constexpr double kFinalKt = 140.0;     // its speed
constexpr double kTurnOffSec = 230.0;  // 2.5 kt a second slower to 15 kt, then off the runway
constexpr double kFeedEndSec = 300.0;

// A final from 3000 ft above the runway to the touchdown at kFinalSec at the runway point, the roll-out along the
// runway to 15 kt, a right turn off it, a taxi and a stop at 290 s. A go-around instead descends to
// goAroundFt above the runway and climbs away at 2000 ft a minute, speeding up to 180 kt.
// With speedUpKt its final speeds up by that much between kSpeedUpSec and kSpeedUpSec + 20 s (a tailwind that grows
// as it comes down), and touches down all the same at the runway point at kFinalSec.
constexpr double kSpeedUpSec = 100.0;
double finalKt(double t, double speedUpKt) {
    return kFinalKt + speedUpKt * std::clamp((t - kSpeedUpSec) / 20.0, 0.0, 1.0);
}
// With lateTurnDeg its final comes in that far off the runway's heading and turns onto it at 5 degrees a second in
// its last seconds (as onto a runway between mountains), touching down all the same at the runway point.
std::vector<FeedPoint> arrival(const LatLon& touchdown, double elevationFt, std::optional<double> goAroundFt = {},
                               double speedUpKt = 0.0, double lateTurnDeg = 0.0) {
    std::vector<FeedPoint> points;
    LatLon p = offset(touchdown, kRunwayDeg + 180.0,
                      (kFinalKt * kFinalSec + speedUpKt * (kFinalSec - kSpeedUpSec - 10.0)) / 3600.0);
    double track = kRunwayDeg + lateTurnDeg;
    const double turnFromSec = kFinalSec - 2.0 - std::fabs(lateTurnDeg) / 5.0;
    double height = kFinalFpm * kFinalSec / 60.0;
    bool climbing = false;
    constexpr double dt = 0.1;
    for (int step = 0; step <= static_cast<int>(kFeedEndSec / dt); ++step) {
        const double t = step * dt;
        double gs, vs;
        bool ground = false;
        if (goAroundFt) {
            climbing = climbing || height <= *goAroundFt;
            vs = climbing ? 2000.0 : -kFinalFpm;
            gs = climbing ? std::min(kFinalKt + (t - (kFinalSec - *goAroundFt * 60.0 / kFinalFpm)), 180.0) : kFinalKt;
        } else if (t < kFinalSec) {
            vs = -kFinalFpm;
            gs = finalKt(t, speedUpKt);
        } else {
            ground = true;
            vs = 0.0;
            gs = t < 290.0 ? std::max(finalKt(kFinalSec, speedUpKt) - 2.5 * (t - kFinalSec), 15.0) : 0.0;
        }
        if (step % 10 == 0)
            points.push_back(
                {p, ground ? elevationFt : elevationFt + std::max(height, 0.0), gs, track, vs, ground, track});
        if (!ground) height += vs * dt / 60.0;
        if (ground && t >= kTurnOffSec && t < kTurnOffSec + 10.0) track = std::fmod(track + 9.0 * dt, 360.0);
        if (t >= turnFromSec && !ground) track -= std::clamp(track - kRunwayDeg, -5.0 * dt, 5.0 * dt);
        p = offset(p, track, gs * dt / 3600.0);
    }
    if (lateTurnDeg != 0.0) {
        // Moved so that it touches down at the runway point.
        const LatLon at = points[static_cast<size_t>(kFinalSec)].position;
        for (FeedPoint& q : points)
            q.position = LatLon{q.position.latitude + touchdown.latitude - at.latitude,
                                q.position.longitude + touchdown.longitude - at.longitude};
    }
    return points;
}

const LatLon kEddf{50.0333, 8.5706};
const LatLon kRunway25C{50.0448, 8.5862};
const LatLon kElsewhere{50.4000, 8.9000};  // about 25 nm from the park airport

// Signed distances of a position from the runway point in metres: along the runway heading and across it.
struct RunwayOffset {
    double along, across;
};
RunwayOffset fromRunway(const LatLon& runway, const LatLon& p) {
    const double d = gf_distanceNm(runway, p) * kMetresPerNm;
    const double off = gf_initialBearing(runway, p) - kRunwayDeg * kDeg;
    return {d * std::cos(off), d * std::sin(off)};
}

// What went wrong in one run: the first failure of each kind, empty when none.
struct Findings {
    std::vector<std::string> found;
    void add(const std::string& kind, const std::string& what) {
        for (const auto& f : found)
            if (f.rfind(kind, 0) == 0) return;
        found.push_back(kind + ": " + what);
    }
};

// Away from the park airport the engine may get the final only down to some height above the runway: the parser takes
// what lies below the park airport's elevation for the ground, which the feed reports only there, and the merge leaves
// out the reports of an aircraft not yet created that lie close to that elevation. Such a feed ends in the air.
bool fedToTheGround(const Flight& run) { return run.feedTakenUntilSec >= kFinalSec - 5.0; }

Findings judge(const Flight& run, const std::vector<FeedPoint>& track, const Airports& airports) {
    Findings f;
    const auto& s = run.samples;
    if (s.empty()) {
        f.add("never in the simulator", "");
        return f;
    }
    const uint32_t created = s.front().tick;
    size_t touchdown = s.size();  // the first sample on the ground after one in the air
    for (size_t i = 1; i < s.size(); ++i)
        if (s[i].onGround && !s[i - 1].onGround) {
            touchdown = i;
            break;
        }
    const bool landedHere = touchdown < s.size() && !s.front().onGround;
    const size_t airEnd = landedHere ? touchdown : (s.front().onGround ? 0 : s.size());
    // Where its feed ends in the air the aircraft follows it as far as it goes, then goes on level, and lands nowhere:
    // no feed shows where.
    const bool toTheGround = fedToTheGround(run);
    if (!toTheGround && landedHere) f.add("touches down where no feed shows it", "");
    const double feedEndFt = feedAt(track, run.feedTakenUntilSec).altitudeFt;
    double lowest = 1e9;
    for (size_t i = 0; i < airEnd; ++i) {
        const Sample& x = s[i];
        if (!toTheGround && run.feedSecondsAt(x.tick) > run.feedTakenUntilSec) {
            if (std::fabs(x.altitudeFt - feedEndFt) > 100.0)
                f.add("off the level of its feed's end",
                      fmt::format("{:.0f} ft against {:.0f} ft, {:.0f} s after its creation", x.altitudeFt, feedEndFt,
                                  (x.tick - created) / 100.0));
            continue;
        }
        const FeedPoint fed = feedAt(track, run.feedSecondsAt(x.tick));
        if (i >= 100 && s[i - 100].altitudeFt - x.altitudeFt > 50.0 + 0.5)
            f.add("descends faster than 3000 ft/min",
                  fmt::format("{:.0f} ft in 1 s at {:.0f} ft, {:.0f} s after its creation",
                              s[i - 100].altitudeFt - x.altitudeFt, x.altitudeFt, (x.tick - created) / 100.0));
        if (tickDiff(x.tick, created) < 2000) continue;
        if (!fed.onGround && std::fabs(x.altitudeFt - fed.altitudeFt) > 200.0)
            f.add("away from its feed's altitude",
                  fmt::format("{:.0f} ft against {:.0f} ft, {:.0f} s after its creation", x.altitudeFt, fed.altitudeFt,
                              (x.tick - created) / 100.0));
        lowest = std::min(lowest, x.altitudeFt);
        if (fed.verticalSpeedFpm < 0.0 && x.altitudeFt - lowest > 100.0)
            f.add("climbs while its feed descends",
                  fmt::format("{:.0f} ft above its lowest, {:.0f} s after its creation", x.altitudeFt - lowest,
                              (x.tick - created) / 100.0));
    }
    if (landedHere) {
        const Sample& td = s[touchdown];
        if (touchdown >= 500) {
            const double sinkFpm = (s[touchdown - 500].altitudeFt - s[touchdown - 1].altitudeFt) * 12.0;
            if (sinkFpm > 1000.0) f.add("touches down hard", fmt::format("{:.0f} ft/min over its last 5 s", sinkFpm));
        }
        const RunwayOffset at = fromRunway(airports.runway, td.position);
        if (std::fabs(at.along) > 600.0 || std::fabs(at.across) > 30.0)
            f.add("touches down away from its feed's touchdown",
                  fmt::format("{:.0f} m along the runway, {:.0f} m across it", at.along, at.across));
    }
    // The roll-out: on the ground on the runway, slowing down, until the feed turns off it.
    const size_t rollFrom = landedHere ? touchdown : (s.front().onGround ? 0 : s.size());
    for (size_t i = rollFrom; i < s.size(); ++i) {
        const Sample& x = s[i];
        if (run.feedSecondsAt(x.tick) >= kTurnOffSec) break;
        if (!x.onGround) f.add("off the ground again in its roll-out", "");
        const RunwayOffset at = fromRunway(airports.runway, x.position);
        if (std::fabs(at.across) > 30.0 || at.along < -700.0)
            f.add("off the runway in its roll-out",
                  fmt::format("{:.0f} m along the runway, {:.0f} m across it", at.along, at.across));
    }
    for (const auto& v : run.violations) f.add("harness", v);
    return f;
}

const Airports kCases[] = {
    {"at the park airport", kRunway25C, 364.0, parkAirport("EDDF", kEddf, 364.0)},
    {"at another airport", kElsewhere, 364.0, parkAirport("EDDF", kEddf, 364.0)},
    {"without a park airport", kRunway25C, 364.0, std::nullopt},
    {"at a higher airport than the park airport", kElsewhere, 1200.0, parkAirport("EDDF", kEddf, 364.0)},
    {"at a lower airport than the park airport", kElsewhere, 100.0, parkAirport("EDDF", kEddf, 364.0)},
};

}  // namespace

// The aircraft is first seen at every 5 s of its final, from 3000 ft above the runway to its touchdown.
TEST(Approach, FirstSeenAnywhereOnFinalItFollowsItsFeedDownTouchesDownGentlyWhereItsFeedDoesAndRollsOut) {
    for (const Airports& airports : kCases) {
        const std::vector<FeedPoint> track = arrival(airports.runway, airports.runwayElevationFt);
        // Without the field's elevation the parser keeps the fast part of the roll-out as off the ground; at
        // another airport it keeps nothing on the ground, and below the park airport's elevation nothing at all.
        double lastInTheAirSec = 0.0;
        {
            FeedSide feed(airports, offset(airports.runway, 45.0, 20.0));
            for (size_t t = 0; t < track.size(); t += 2)
                if (auto r = FeedSide::parse(feedLine(track[t], static_cast<double>(gf_unixTime()), Identity{}));
                    r && r->airborne)
                    lastInTheAirSec = static_cast<double>(t);
        }
        for (double firstSeen = 0.0; firstSeen <= kFinalSec; firstSeen += 5.0) {
            SCOPED_TRACE(fmt::format("{}, first seen {:.0f} s before its touchdown, {:.0f} ft above the runway",
                                     airports.name, kFinalSec - firstSeen, (kFinalSec - firstSeen) * kFinalFpm / 60.0));
            const Flight run = fly(airports, track, firstSeen);
            // The feed leaves the engine too little of an aircraft that is about to leave it to be worth creating.
            if (run.objects == 0 && firstSeen > lastInTheAirSec - 30.0) continue;
            EXPECT_GE(run.objects, 1);
            const Findings f = judge(run, track, airports);
            EXPECT_TRUE(f.found.empty()) << fmt::format("{}", fmt::join(f.found, "\n"));
            // Where the feed reports no ground traffic, the aircraft stops briefly where its points end and goes (it
            // touches down at an approach's speed and rolls out from it); one whose feed ends in the air goes when
            // its continuation (8 points 8 s apart) ends.
            if (std::string(airports.name) != "at the park airport") {
                EXPECT_TRUE(run.removed);
                EXPECT_LE(run.removedAfterFeedSec, fedToTheGround(run) ? 65 : 70)
                    << "removed after its points ended, with no long wait";
            }
        }
    }
}

// A final that comes in 30 degrees off the runway's heading and turns onto it in its last 8 s, at 5 degrees a second
// (faster than an airliner turns): the aircraft turns onto the runway as fast as it may, its nose along the way it
// flies, and touches down on the runway near where its feed does, rather than sliding sideways onto it.
TEST(Approach, AFinalThatTurnsOntoTheRunwayInItsLastSecondsIsFlownNoseFirst) {
    for (const Airports& airports : {kCases[0]}) {
        const std::vector<FeedPoint> track = arrival(airports.runway, airports.runwayElevationFt, {}, 0.0, -30.0);
        for (const double firstSeen : {0.0, 120.0}) {
            SCOPED_TRACE(fmt::format("{}, first seen at {:.0f} s", airports.name, firstSeen));
            const Flight run = fly(airports, track, firstSeen);
            ASSERT_FALSE(run.samples.empty());
            Findings f = judge(run, track, airports);
            const auto& s = run.samples;
            for (size_t i = 100; i < s.size(); ++i) {
                if (s[i].onGround || s[i - 100].onGround || tickDiff(s[i].tick, s[i - 100].tick) != 100) continue;
                if (gf_distanceNm(s[i - 100].position, s[i].position) * 3600.0 < 50.0) continue;
                const double way = gf_initialBearing(s[i - 100].position, s[i].position) / kDeg;
                const double off = std::fabs(std::remainder(s[i].headingDeg - way, 360.0));
                if (off > 10.0)
                    f.add("flew sideways", fmt::format("its nose {:.0f} deg off its way at {:.0f} s", off,
                                                       run.feedSecondsAt(s[i].tick)));
            }
            EXPECT_TRUE(f.found.empty()) << fmt::format("{}", fmt::join(f.found, "\n"));
        }
    }
}

// The feed descends to 300 ft above the runway and climbs away: so does the aircraft, first seen anywhere on the
// final before the go-around.
TEST(Approach, AGoAroundInTheFeedClimbsAwayWithIt) {
    for (const Airports& airports : kCases) {
        const std::vector<FeedPoint> track = arrival(airports.runway, airports.runwayElevationFt, 300.0);
        const double lowSec = kFinalSec - 300.0 * 60.0 / kFinalFpm;
        for (double firstSeen = 0.0; firstSeen < lowSec; firstSeen += 30.0) {
            SCOPED_TRACE(
                fmt::format("{}, first seen {:.0f} s before the go-around", airports.name, lowSec - firstSeen));
            const Flight run = fly(airports, track, firstSeen);
            const Findings f = judge(run, track, airports);
            EXPECT_TRUE(f.found.empty()) << fmt::format("{}", fmt::join(f.found, "\n"));
            EXPECT_TRUE(std::none_of(run.samples.begin(), run.samples.end(), [](const Sample& x) {
                return x.onGround;
            })) << "never touches down";
            EXPECT_GT(run.highestFt, airports.runwayElevationFt + 2500.0) << "climbs away with its feed";
        }
    }
}

// Its feed's final speeds up by 12 kt between 1300 and 1000 ft above the runway. A landing's reported speeds never
// rise in the engine (the merge holds a new report's to the last one's), so its positions tell the feed's speed: the
// aircraft keeps its feed's time down the final, rather than fall hundreds of metres behind and catch up in its last
// seconds.
TEST(Approach, AFinalThatSpeedsUpKeepsItsFeedsTime) {
    const Airports& airports = kCases[0];
    const std::vector<FeedPoint> track = arrival(airports.runway, airports.runwayElevationFt, std::nullopt, 12.0);
    FlyOptions every7;
    every7.reportEverySec = 7.0;
    for (double firstSeen = 0.0; firstSeen <= 90.0; firstSeen += 30.0) {
        SCOPED_TRACE(fmt::format("first seen {:.0f} s into its final", firstSeen));
        const Flight run = fly(airports, track, firstSeen, 0.0, every7);
        ASSERT_FALSE(run.samples.empty());
        const uint32_t created = run.samples.front().tick;
        double worstM = 0.0, worstSec = 0.0, fastestOverKt = -1e9;
        for (size_t i = 100; i < run.samples.size(); ++i) {
            const Sample& x = run.samples[i];
            if (x.onGround) break;
            const double sec = run.feedSecondsAt(x.tick);
            if (tickDiff(x.tick, created) < 3000 || sec > kFinalSec - 3.0) continue;
            const double m = gf_distanceNm(feedAt(track, sec).position, x.position) * kMetresPerNm;
            if (m > worstM) worstM = m, worstSec = sec;
            const double kt = gf_distanceNm(run.samples[i - 100].position, x.position) * 3600.0;
            fastestOverKt = std::max(fastestOverKt, kt - finalKt(sec, 12.0));
        }
        EXPECT_LE(worstM, 100.0) << fmt::format("{:.0f} m from its feed at {:.0f} s", worstM, worstSec);
        EXPECT_LE(fastestOverKt, 8.0) << "faster than its feed over a second";
    }
}

// A final at 140 kt reported every 2 s whose positions for 10 s, at 1000 ft, are those of 16 s before (a second source
// that lags), then where it is again: the aircraft flies on at its feed's speed. (The stale places were taken as a
// correction of the points before them: it slowed to 80 kt to meet them at their time, and caught up after.)
TEST(Approach, AFinalWhosePositionsFallBackToALaggingSourceKeepsItsSpeed) {
    const Airports& airports = kCases[0];
    std::vector<FeedPoint> track = arrival(airports.runway, airports.runwayElevationFt);
    constexpr size_t kStaleFrom = 120, kStaleUntil = 130, kLagSec = 16;
    for (size_t t = kStaleFrom; t < kStaleUntil; ++t) track[t].position = track[t - kLagSec].position;
    FlyOptions every2;
    every2.reportEverySec = 2.0;
    const Flight run = fly(airports, track, 60.0, 0.0, every2);
    ASSERT_FALSE(run.samples.empty());
    double slowest = 1e9, slowestSec = 0.0;
    for (size_t i = 100; i < run.samples.size(); ++i) {
        const Sample& x = run.samples[i];
        const double sec = run.feedSecondsAt(x.tick);
        if (x.onGround || sec > kFinalSec - 5.0) break;
        if (sec < kStaleFrom - 20.0) continue;
        const double kt = gf_distanceNm(run.samples[i - 100].position, x.position) * 3600.0;
        if (kt < slowest) slowest = kt, slowestSec = sec;
    }
    EXPECT_GE(slowest, kFinalKt - 10.0) << fmt::format("at {:.0f} s", slowestSec);
}

namespace {

// A final at 130 kt whose feed drops from 600 ft to the runway in 4 s, at 104 s (its altitudes came late), and whose
// positions on the runway run at 50 kt from its touchdown on and at 25 kt from 8 s after it (a recording's), until
// `untilSec`.
std::vector<FeedPoint> finalThatTaxis(const Airports& airports, int untilSec) {
    std::vector<FeedPoint> track;
    constexpr double kDropSec = 100.0, kDownSec = 104.0;
    LatLon p = offset(airports.runway, kRunwayDeg + 180.0, 130.0 * kDownSec / 3600.0);
    for (int t = 0; t <= untilSec; ++t) {
        const bool ground = t >= kDownSec;
        const double gs = !ground ? 130.0 : t < kDownSec + 8.0 ? 50.0 : 25.0;
        const double height =
            t < kDropSec ? 600.0 + (kDropSec - t) * 12.0 : std::max(600.0 * (kDownSec - t) / 4.0, 0.0);
        track.push_back(
            {p, airports.runwayElevationFt + height, gs, kRunwayDeg, ground ? 0.0 : -700.0, ground, kRunwayDeg});
        p = offset(p, kRunwayDeg, gs / 3600.0);
    }
    return track;
}

}  // namespace

// A final whose feed drops from 600 ft to the runway in 4 s (its altitudes came late) and whose positions on the
// runway run at 50 kt from its touchdown on, and at 25 kt from 8 s after it (a recording's): the aircraft comes down
// as fast as it may, and meanwhile its feed's positions ahead run at a taxi's speed. In the air it slows down to no
// less than 60 % of an airliner's take-off speed, 84 kt (it flew 25 kt), and brakes once its wheels touch.
TEST(Approach, AnAirlinerComingDownToAFeedThatTaxisStaysAboveItsStallsSpeed) {
    const Airports& airports = kCases[0];
    const Flight run = fly(airports, finalThatTaxis(airports, 160), 0.0);
    ASSERT_FALSE(run.samples.empty());
    double slowest = 1e9, slowestSec = 0.0;
    bool landed = false;
    for (size_t i = 100; i < run.samples.size(); ++i) {
        const Sample& x = run.samples[i];
        landed = landed || x.onGround;
        if (x.onGround || run.samples[i - 100].onGround) continue;
        const double kt = gf_distanceNm(run.samples[i - 100].position, x.position) * 3600.0;
        if (kt < slowest) slowest = kt, slowestSec = run.feedSecondsAt(x.tick);
    }
    EXPECT_TRUE(landed);
    EXPECT_GE(slowest, 83.0) << fmt::format("in the air at {:.0f} s", slowestSec);
}

// The same final, its feed rolling on at 25 kt for a minute: the aircraft, no slower than 84 kt in the air, comes down
// beyond its feed's points and rolls on ahead of them. It brakes straight on and stands on the runway until they pass
// it (it turned round on the runway, 100 degrees, to drive back to its feed's newest point).
TEST(Approach, AnAirlinerThatCameDownBeyondItsFeedsLastPointBrakesStraightOn) {
    const Airports& airports = kCases[0];
    const Flight run = fly(airports, finalThatTaxis(airports, 164), 0.0);
    ASSERT_FALSE(run.samples.empty());
    bool landed = false;
    double mostOff = 0.0, mostOffSec = 0.0;
    for (const Sample& x : run.samples) {
        landed = landed || x.onGround;
        if (!landed) continue;
        const double off = std::fabs(std::remainder(x.headingDeg - kRunwayDeg, 360.0));
        if (off > mostOff) mostOff = off, mostOffSec = run.feedSecondsAt(x.tick);
    }
    EXPECT_TRUE(landed);
    EXPECT_LE(mostOff, 10.0) << fmt::format("its heading off the runway's at {:.0f} s", mostOffSec);
}
