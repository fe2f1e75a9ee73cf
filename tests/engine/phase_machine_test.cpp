// The phases of a live aircraft as one machine, and the one limiter every pose passes: made-up feeds that end, stop or
// turn back in a phase where no branch of the motion foresaw it, flown through the parser and the engine. Whatever
// the feed does, the aircraft does only what an aircraft does: it never lifts off from a roll it gave up or that its
// feed left short of its rotation, never runs at a roll's speed off the runway, and on the ground sits on the ground.
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "foundation/engine_clock.h"
#include "tests/engine/feed_flight.h"

using namespace feedflight;

namespace {

constexpr double kRunwayDeg = 249.66;
constexpr double kElevationFt = 364.0;
const LatLon kEddf{50.0333, 8.5706};
const LatLon kRunway25C{50.0448, 8.5862};

const Airports kAtPark{"at the park airport", kRunway25C, kElevationFt, parkAirport("EDDF", kEddf, kElevationFt)};
const Airports kNoPark{"without a park airport", kRunway25C, kElevationFt, std::nullopt};

// A feed made of pieces of a second each: where it is at each second follows the speed and the track of the piece.
struct Leg {
    double seconds;
    double fromKt, toKt;  // the speed from the leg's start to its end
    double turnDegPerSec = 0.0;
};
std::vector<FeedPoint> groundTrack(const LatLon& start, double elevationFt, const std::vector<Leg>& legs,
                                   double startTrackDeg = kRunwayDeg) {
    std::vector<FeedPoint> points;
    LatLon p = start;
    double track = startTrackDeg;
    constexpr double dt = 0.1;
    for (const Leg& leg : legs) {
        const int steps = static_cast<int>(std::lround(leg.seconds / dt));
        for (int i = 0; i < steps; ++i) {
            const double kt = leg.fromKt + (leg.toKt - leg.fromKt) * i / steps;
            if (i % 10 == 0) points.push_back({p, elevationFt, kt, track, 0.0, true, track});
            track = std::fmod(track + leg.turnDegPerSec * dt + 360.0, 360.0);
            p = offset(p, track, kt * dt / 3600.0);
        }
    }
    points.push_back({p, elevationFt, legs.back().toKt, track, 0.0, true, track});
    return points;
}

// A climb-out along the runway from the track's last point: a point a second for `seconds`, at kt, from fromFt above
// the field up at fpm.
void climbOut(std::vector<FeedPoint>& track, int seconds, double kt, double fpm, double fromFt = 0.0) {
    LatLon p = track.back().position;
    for (int s = 1; s <= seconds; ++s) {
        p = offset(p, kRunwayDeg, kt / 3600.0);
        track.push_back({p, kElevationFt + fromFt + fpm * s / 60.0, kt, kRunwayDeg, fpm, false, kRunwayDeg});
    }
}

// The aircraft's speed over the second before each sample a second after its first (kt), with the sample's time in
// the feed's seconds.
struct Motion {
    double sec, kt, headingDeg, altitudeFt;
    bool onGround;
};
std::vector<Motion> motionOf(const Flight& run) {
    std::vector<Motion> out;
    for (size_t i = 100; i < run.samples.size(); ++i) {
        const Sample& a = run.samples[i - 100];
        const Sample& b = run.samples[i];
        if (tickDiff(b.tick, a.tick) != 100) continue;
        out.push_back({run.feedSecondsAt(b.tick), gf_distanceNm(a.position, b.position) * 3600.0,
                       b.headingRad * 57.29577951308232, b.altitudeFt, b.onGround});
    }
    return out;
}

// A final of 90 s at 140 kt, 1050 ft down to its touchdown (slowing to 132 kt in its last 6 s), and a roll-out that
// brakes evenly from 132 to 30 kt in 35 s, then taxis on at 30 to 20 kt, reported every 8 s. Away from the park airport
// the feed has no ground flags: the roll-out is reported in the air, level at the field's height. Flown, one motion a
// second from the first (at the park airport from the first on the ground).
std::vector<Motion> evenRollOutEvery8Sec(bool atPark) {
    std::vector<FeedPoint> track;
    for (int s = 0; s < 90; ++s) {
        const LatLon p =
            offset(kRunway25C, kRunwayDeg + 180.0, (140.0 * (90 - s) - 4.0 * std::max(s - 84, 0)) / 3600.0);
        const double ft = std::max(1050.0 - 1050.0 * s / 90.0, 0.0);
        track.push_back(
            {p, kElevationFt + ft, 140.0 - std::max(s - 84, 0) * 1.3, kRunwayDeg, -700.0, false, kRunwayDeg});
    }
    std::vector<FeedPoint> roll = groundTrack(kRunway25C, kElevationFt, {{35.0, 132.0, 30.0}, {30.0, 30.0, 20.0}});
    if (!atPark)
        for (FeedPoint& p : roll) p.onGround = false, p.verticalSpeedFpm = 0.0;
    track.insert(track.end(), roll.begin(), roll.end());
    FlyOptions options;
    options.reportEverySec = 8.0;
    const Flight run = fly(atPark ? kAtPark : kNoPark, track, 0.0, 0.0, options);
    EXPECT_TRUE(run.violations.empty()) << run.violations.front();
    std::vector<Motion> seconds;
    for (const Motion& m : motionOf(run))
        if ((m.onGround || !atPark) && (seconds.empty() || m.sec >= seconds.back().sec + 1.0)) seconds.push_back(m);
    return seconds;
}

}  // namespace

// A take-off given up at 100 kt: its feed brakes to a stop on the runway, stands, and taxis off it at 12 kt, then
// ends. The aircraft brakes with it (it neither holds its roll's speed nor overshoots the stop), never leaves the
// ground, never runs faster than a taxi once its feed taxis, and stops when its feed ends.
TEST(PhaseMachine, ARejectedTakeOffBrakesToItsFeedsStopAndNeverLiftsOff) {
    const std::vector<FeedPoint> track = groundTrack(kRunway25C, kElevationFt,
                                                     {{10.0, 0.0, 0.0},
                                                      {40.0, 0.0, 100.0},
                                                      {20.0, 100.0, 0.0},
                                                      {10.0, 0.0, 0.0},
                                                      {10.0, 0.0, 12.0},
                                                      {15.0, 12.0, 12.0, 6.0},
                                                      {30.0, 12.0, 12.0}});
    constexpr double kStopSec = 70.0, kTaxiSec = 80.0;
    const LatLon stop = feedAt(track, kStopSec).position;
    // Away from the park airport the feed shows no ground traffic: its braking ends its feed (the test below).
    for (const Airports& airports : {kAtPark}) {
        for (double firstSeen : {0.0, 20.0, 45.0}) {
            SCOPED_TRACE(fmt::format("{}, first seen {:.0f} s", airports.name, firstSeen));
            const Flight run = fly(airports, track, firstSeen);
            EXPECT_TRUE(run.violations.empty()) << run.violations.front();
            EXPECT_LT(run.highestFt, kElevationFt + kCgFt + 20.0) << "never leaves the ground";
            double fastestAfterStop = 0.0, overshootM = 0.0;
            for (const Motion& m : motionOf(run)) {
                if (m.sec >= kStopSec + 5.0) fastestAfterStop = std::max(fastestAfterStop, m.kt);
            }
            for (const Sample& x : run.samples) {
                if (run.feedSecondsAt(x.tick) > kTaxiSec) break;
                // Beyond the stop along the runway.
                const double along = gf_distanceNm(kRunway25C, x.position) - gf_distanceNm(kRunway25C, stop);
                overshootM = std::max(overshootM, along * kMetresPerNm);
            }
            EXPECT_LT(fastestAfterStop, 20.0) << "taxis off at a taxi's speed, and stops when its feed ends";
            EXPECT_LT(overshootM, 60.0) << "stops where its feed stops";
        }
    }
}

// A helicopter that hover-taxis low over the field at 10 to 20 kt and climbs out at up to 35 kt: no fixed-wing roll
// (never faster than its feed), and a climb no steeper than a helicopter's.
TEST(PhaseMachine, AHelicopterHoverTaxiingAndClimbingOutSlowlyFliesNoRoll) {
    std::vector<FeedPoint> track;
    LatLon p = offset(kRunway25C, 0.0, 0.3);
    constexpr double kHeadingDeg = 90.0;
    for (int s = 0; s <= 180; ++s) {
        // Standing 10 s, hover-taxiing at 15 kt 10 ft up for 40 s, then climbing out at 35 kt and 700 ft a minute.
        const double kt = s < 10 ? 0.0 : s < 50 ? 15.0 : std::min(15.0 + (s - 50) * 2.0, 35.0);
        const double height = s < 10 ? 0.0 : s < 50 ? 10.0 : 10.0 + 700.0 * (s - 50) / 60.0;
        track.push_back({p, kElevationFt + height, kt, kHeadingDeg, s < 50 ? 0.0 : 700.0, height <= 0.0, kHeadingDeg});
        p = offset(p, kHeadingDeg, kt / 3600.0);
    }
    FlyOptions options;
    options.category = AircraftCategory::Rotorcraft;
    options.halfSpanNm = 0.003;
    options.who.type = "EC35";
    options.who.callsign = "CHX12";
    options.who.registration = "D-HCXA";
    options.who.emitter = "A7";
    for (double firstSeen : {0.0, 30.0, 60.0}) {
        SCOPED_TRACE(fmt::format("first seen {:.0f} s", firstSeen));
        const Flight run = fly(kAtPark, track, firstSeen, 0.0, options);
        EXPECT_TRUE(run.violations.empty()) << run.violations.front();
        double fastest = 0.0, steepestFpm = 0.0;
        const std::vector<Motion> motion = motionOf(run);
        for (size_t i = 0; i < motion.size(); ++i) {
            if (motion[i].sec > 180.0) break;
            fastest = std::max(fastest, motion[i].kt);
            if (i >= 500 && std::fabs(motion[i - 500].sec + 5.0 - motion[i].sec) < 0.01)
                steepestFpm = std::max(steepestFpm, (motion[i].altitudeFt - motion[i - 500].altitudeFt) * 12.0);
        }
        EXPECT_LT(fastest, 42.0) << "rolls as no helicopter does";
        EXPECT_LT(steepestFpm, 1500.0) << "climbs steeper than its feed";
        EXPECT_GT(run.highestFt, kElevationFt + 1000.0) << "climbs out with its feed";
    }
}

// A low pass at 300 ft and 140 kt over the runway of the park airport whose transponder sets its ground flag in every
// other answer, or in every answer, along the pass: the aircraft flies the pass with its feed's altitudes and never
// lands.
TEST(PhaseMachine, GroundFlagsOnALowPassDoNotLandIt) {
    // 60 s of descent from 1500 ft to 300 ft over the field, 60 s level at 300 ft along the runway, 60 s of climb to
    // 1500 ft.
    std::vector<FeedPoint> track;
    LatLon p = offset(kRunway25C, kRunwayDeg + 180.0, 140.0 * 60.0 / 3600.0);
    for (int s = 0; s <= 180; ++s) {
        const double height = s < 60 ? 1500.0 - 20.0 * s : s < 120 ? 300.0 : 300.0 + 20.0 * (s - 120);
        const double vs = s < 60 ? -1200.0 : s < 120 ? 0.0 : 1200.0;
        track.push_back({p, kElevationFt + height, 140.0, kRunwayDeg, vs, false, kRunwayDeg});
        p = offset(p, kRunwayDeg, 140.0 / 3600.0);
    }
    for (int every : {2, 1}) {
        SCOPED_TRACE(fmt::format("a ground flag in every {} answer(s) along the pass", every));
        FlyOptions options;
        int answers = 0;
        options.alterLine = [&](nlohmann::json& line, double sec) {
            if (sec < 62.0 || sec > 118.0 || answers++ % every != 0) return;
            line[4] = "ground";
            line[18] = nullptr;
        };
        const Flight run = fly(kAtPark, track, 0.0, 0.0, options);
        EXPECT_TRUE(run.violations.empty()) << run.violations.front();
        double lowest = 1e9;
        bool landed = false;
        for (const Sample& x : run.samples) {
            const double sec = run.feedSecondsAt(x.tick);
            if (sec < 60.0 || sec > 125.0) continue;
            lowest = std::min(lowest, x.altitudeFt);
            landed = landed || x.onGround;
        }
        EXPECT_GT(lowest, kElevationFt + 200.0) << "comes down with the ground flags";
        EXPECT_FALSE(landed);
        EXPECT_GT(run.highestFt, kElevationFt + 1200.0) << "climbs away with its feed";
    }
}

// A departure first seen in its take-off roll, away from the park airport (its feed reports the fast part of the roll
// off the ground at the field's height): from its first pose it sits on the runway while its feed rolls, neither sunk
// below it nor floating above it.
TEST(PhaseMachine, ADepartureFirstSeenInItsRollSitsOnTheRunwayUntilItsFeedLiftsOff) {
    std::vector<FeedPoint> track = groundTrack(kRunway25C, kElevationFt, {{5.0, 0.0, 0.0}, {60.0, 0.0, 150.0}});
    constexpr double kLiftOffSec = 65.0;
    // Then a climb at 2000 ft a minute along the runway.
    climbOut(track, 120, 160.0, 2000.0);
    for (const Airports& airports : {kNoPark, kAtPark}) {
        for (double firstSeen : {25.0, 40.0, 55.0}) {
            SCOPED_TRACE(fmt::format("{}, first seen {:.0f} s", airports.name, firstSeen));
            const Flight run = fly(airports, track, firstSeen);
            EXPECT_TRUE(run.violations.empty()) << run.violations.front();
            double highest = -1e9, lowest = 1e9;
            for (const Sample& x : run.samples) {
                // The simulator tells the height of the object's centre of gravity over its wheels within a few
                // frames of its creation.
                if (tickDiff(x.tick, run.samples.front().tick) < 50) continue;
                if (run.feedSecondsAt(x.tick) > kLiftOffSec - 2.0) break;
                highest = std::max(highest, x.altitudeFt);
                lowest = std::min(lowest, x.altitudeFt);
            }
            EXPECT_LT(highest, kElevationFt + kCgFt + 2.0) << "floats above the runway";
            EXPECT_GT(lowest, kElevationFt + kCgFt - 2.0) << "sunk into the runway";
            EXPECT_GT(run.highestFt, kElevationFt + 2000.0) << "climbs out with its feed";
        }
    }
}

// A departure from the park airport climbing at 4000 ft/min, reported every 5 s, whose two reports after its first
// one in the air (330 ft up), 670 and 1000 ft up, carry the ground flag: the aircraft lifts off with its feed and
// climbs on with it, not rolling on along the runway.
TEST(PhaseMachine, GroundFlagsJustAfterALiftOffKeepNoRollGoing) {
    // Its feed's first report in the air comes 5 s after its lift-off; the aircraft rotates a few seconds more.
    constexpr double kLiftOffLateSec = 8.0;
    std::vector<FeedPoint> track = groundTrack(kRunway25C, kElevationFt, {{5.0, 0.0, 0.0}, {45.0, 0.0, 150.0}});
    constexpr double kLiftOffSec = 50.0;
    climbOut(track, 120, 160.0, 4000.0);
    for (const double flaggedSec : {kLiftOffSec + 10.0, kLiftOffSec + 15.0}) {
        FeedPoint& flagged = track[static_cast<size_t>(flaggedSec)];
        flagged.onGround = true;
        flagged.altitudeFt = kElevationFt;
    }
    FlyOptions options;
    options.reportEverySec = 5.0;
    const Flight run = fly(kAtPark, track, 0.0, 0.0, options);
    for (const Motion& m : motionOf(run)) {
        if (m.sec < kLiftOffSec + kLiftOffLateSec || m.sec > kLiftOffSec + 60.0) continue;
        EXPECT_FALSE(m.onGround) << fmt::format(
            "on the runway at {:.0f} kt at {:.0f} s, its feed lifted off at {:.0f} s", m.kt, m.sec, kLiftOffSec);
        if (m.onGround) break;
    }
    EXPECT_GT(run.highestFt, kElevationFt + 2000.0) << "climbs out with its feed";
}

// An aircraft first seen taxiing at the park airport: from its first pose, before the simulator has told the height of
// its model's centre of gravity over its wheels, it stands on its wheels, not sunk into the ground.
TEST(PhaseMachine, FirstSeenTaxiingItStandsOnItsWheelsFromItsFirstPose) {
    const std::vector<FeedPoint> track = groundTrack(kRunway25C, kElevationFt, {{60.0, 12.0, 12.0}});
    for (double firstSeen : {0.0, 10.0, 25.0}) {
        SCOPED_TRACE(fmt::format("first seen at {:.0f} s", firstSeen));
        const Flight run = fly(kAtPark, track, firstSeen);
        ASSERT_FALSE(run.samples.empty());
        double highest = -1e9, lowest = 1e9;
        for (const Sample& x : run.samples) {
            if (run.feedSecondsAt(x.tick) > 50.0) break;
            highest = std::max(highest, x.altitudeFt);
            lowest = std::min(lowest, x.altitudeFt);
        }
        EXPECT_LT(highest, kElevationFt + kCgFt + 2.0) << "floats above the ground";
        EXPECT_GT(lowest, kElevationFt + kCgFt - 2.0) << "sunk into the ground";
    }
}

// A departure that taxis up to the runway, turns onto it, stands lined up for 15 s and rolls: the machine lines up
// (its take-off shown well before its roll by its feed's points ahead) and rolls when its feed sets off, not while it
// turns onto the runway or waits on it.
TEST(PhaseMachine, ADepartureLinesUpBeforeItsRoll) {
    std::vector<FeedPoint> track =
        groundTrack(kRunway25C, kElevationFt,
                    {{30.0, 12.0, 12.0}, {15.0, 12.0, 6.0, 6.0}, {5.0, 6.0, 0.0}, {15.0, 0.0, 0.0}, {45.0, 0.0, 150.0}},
                    kRunwayDeg - 90.0);
    constexpr double kRollSec = 65.0;
    climbOut(track, 90, 160.0, 2000.0);
    for (double firstSeen : {0.0, 20.0}) {
        SCOPED_TRACE(fmt::format("first seen {:.0f} s", firstSeen));
        const Flight run = fly(kAtPark, track, firstSeen);
        EXPECT_TRUE(run.violations.empty()) << run.violations.front();
        std::optional<double> linedUp, rolled;
        for (const Sample& x : run.samples) {
            const double sec = run.feedSecondsAt(x.tick);
            if (x.state == MotionState::LineUp && !linedUp) linedUp = sec;
            if (x.state == MotionState::TakeOffRoll && !rolled) rolled = sec;
        }
        ASSERT_TRUE(linedUp) << "never lined up";
        ASSERT_TRUE(rolled) << "never rolled";
        EXPECT_LT(*linedUp, kRollSec - 5.0) << "lines up as it waits on the runway";
        EXPECT_GT(*rolled, kRollSec - 1.0) << "rolls before its feed sets off";
        EXPECT_LT(*rolled, kRollSec + 3.0) << "rolls after its feed set off";
        EXPECT_GT(run.highestFt, kElevationFt + 2000.0) << "climbs out with its feed";
    }
}

// A departure whose feed leaves the ground at 90 kt, short of the speed at which an airliner rotates, and reports
// 120 kt in the air: the aircraft rolls on until it is that fast, and lifts off then.
TEST(PhaseMachine, ItLiftsOffNoSlowerThanItsCategoryRotates) {
    std::vector<FeedPoint> track = groundTrack(kRunway25C, kElevationFt, {{5.0, 0.0, 0.0}, {30.0, 0.0, 90.0}});
    climbOut(track, 120, 120.0, 2000.0, 100.0);
    const double rotationKt = 0.75 * categoryValues(static_cast<uint32_t>(AircraftCategory::Large)).takeOffSpeedKt;
    for (const Airports& airports : {kNoPark, kAtPark}) {
        SCOPED_TRACE(airports.name);
        const Flight run = fly(airports, track, 0.0);
        EXPECT_TRUE(run.violations.empty()) << run.violations.front();
        std::optional<Motion> liftOff;
        bool wasOnGround = false;
        for (const Motion& m : motionOf(run)) {
            if (wasOnGround && !m.onGround) {
                liftOff = m;
                break;
            }
            wasOnGround = m.onGround;
        }
        ASSERT_TRUE(liftOff.has_value()) << "never lifted off";
        EXPECT_GE(liftOff->kt, rotationKt - 1.0) << "lifted off at " << liftOff->sec << " s";
        EXPECT_GT(run.highestFt, kElevationFt + 2000.0) << "climbs out with its feed";
    }
}

// A low approach at the park airport whose position and altitude stand for 50 s, 190 ft above the runway, while its
// reports go on, then jump on to its climb-out 1000 ft up: its feed never said it landed, and the aircraft, which goes
// on down with its descent while they stand, touches no runway.
TEST(PhaseMachine, AnApproachWhoseReportsStandLowDownTouchesNoRunway) {
    std::vector<FeedPoint> track;
    for (int s = 0; s <= 160; ++s) {
        // Down at 700 ft/min to 100 ft above the runway, then up at 1500 ft/min, along the runway at 140 kt.
        const double ft = s <= 77 ? 1000.0 - 700.0 * s / 60.0 : 100.0 + 1500.0 * (s - 77) / 60.0;
        const LatLon p = offset(kRunway25C, kRunwayDeg, 140.0 * (s - 70) / 3600.0);
        track.push_back(
            {p, kElevationFt + std::max(ft, 100.0), 140.0, kRunwayDeg, s <= 77 ? -700.0 : 1500.0, false, kRunwayDeg});
    }
    for (int s = 70; s < 120; ++s) {
        track[static_cast<size_t>(s)].position = track[70].position;
        track[static_cast<size_t>(s)].altitudeFt = track[70].altitudeFt;
    }
    FlyOptions options;
    options.reportEverySec = 5.0;
    const Flight run = fly(kAtPark, track, 0.0, 0.0, options);
    for (const Motion& m : motionOf(run)) {
        EXPECT_FALSE(m.onGround) << fmt::format("on the ground at {:.0f} kt at {:.0f} s, its feed in the air", m.kt,
                                                m.sec);
        if (m.onGround) break;
    }
}

// An arrival whose feed's altitudes come down to 260 ft above the runway and whose next report is on the ground (its
// feed came down steeper than its altitudes tell), its roll-out braking from 90 kt: the aircraft lands and rolls out
// on the runway, not in the air at the height of its feed's last report there.
TEST(PhaseMachine, ARollOutAfterAnAltitudeThatCameDownLateRollsOnTheGround) {
    // Its wheels touch when its feed's first report on the ground says, give or take the flare.
    constexpr double kTouchdownLateSec = 3.0;
    std::vector<FeedPoint> track;
    for (int s = 0; s < 60; ++s) {
        const LatLon p = offset(kRunway25C, kRunwayDeg + 180.0, 100.0 * (60 - s) / 3600.0);
        track.push_back({p, kElevationFt + 860.0 - 10.0 * s, 100.0, kRunwayDeg, -600.0, false, kRunwayDeg});
    }
    const std::vector<FeedPoint> roll = groundTrack(kRunway25C, kElevationFt, {{40.0, 90.0, 15.0}, {60.0, 15.0, 15.0}});
    track.insert(track.end(), roll.begin(), roll.end());
    for (const Airports& airports : {kAtPark, kNoPark}) {
        SCOPED_TRACE(airports.name);
        const Flight run = fly(airports, track, 0.0);
        EXPECT_TRUE(run.violations.empty()) << run.violations.front();
        for (const Motion& m : motionOf(run)) {
            if (m.sec < 60.0 + kTouchdownLateSec || m.sec > 150.0) continue;
            EXPECT_TRUE(m.onGround) << fmt::format("{:.0f} ft up at {:.0f} kt at {:.0f} s, its feed on the ground",
                                                   m.altitudeFt - kElevationFt, m.kt, m.sec);
            if (!m.onGround) break;
        }
    }
}

// A departure whose feed runs back along the runway at 25 kt to its far end, turns round there and rolls, with its
// reports missing for a minute of the run back: the aircraft catches up with its feed along the runway the other way
// (as fast as a taxi goes), which is no take-off roll (no roll's speeds and no roll's cap), and rolls once it has
// turned round.
TEST(PhaseMachine, ARunBackAlongTheRunwayIsNoTakeOffRoll) {
    constexpr double kRunBackSec = 100.0;
    std::vector<FeedPoint> track = groundTrack(offset(kRunway25C, kRunwayDeg, 0.75), kElevationFt,
                                               {{90.0, 25.0, 25.0},
                                                {10.0, 25.0, 10.0},
                                                {18.0, 10.0, 10.0, 10.0},
                                                {2.0, 10.0, 0.0},
                                                {5.0, 0.0, 0.0},
                                                {45.0, 0.0, 150.0}},
                                               kRunwayDeg + 180.0);
    climbOut(track, 90, 160.0, 2000.0);
    FlyOptions options;
    options.gapFromSec = 30.0;
    const Flight run = fly(kAtPark, track, 0.0, 70.0, options);
    EXPECT_TRUE(run.violations.empty()) << run.violations.front();
    bool rolled = false;
    for (const Sample& x : run.samples) {
        if (x.state != MotionState::TakeOffRoll) continue;
        rolled = true;
        const double off = std::fabs(std::remainder(x.headingDeg - kRunwayDeg, 360.0));
        ASSERT_LT(off, 45.0) << fmt::format("its take-off roll heads {:.0f} deg at {:.0f} s", x.headingDeg,
                                            run.feedSecondsAt(x.tick));
        ASSERT_GT(run.feedSecondsAt(x.tick), kRunBackSec)
            << fmt::format("its take-off roll starts on its run back, at {:.0f} s", run.feedSecondsAt(x.tick));
    }
    EXPECT_TRUE(rolled) << "never rolled";
    EXPECT_GT(run.highestFt, kElevationFt + 2000.0) << "climbs out with its feed";
}

// A take-off roll whose positions scatter up to 8 m to either side of the runway's line, report by report: the roll
// holds the line, its nose steady (a pilot corrects by a degree or two on a roll, not by the feed's jitter).
TEST(PhaseMachine, ATakeOffRollHoldsTheRunwaysLineThroughItsFeedsJitter) {
    constexpr double kLiftOffSec = 55.0, kSteadyDeg = 3.0;
    std::vector<FeedPoint> track = groundTrack(kRunway25C, kElevationFt, {{5.0, 0.0, 0.0}, {50.0, 0.0, 150.0}});
    uint32_t x = 12345u;
    for (FeedPoint& p : track) {
        x = x * 1103515245u + 12345u;
        const double aside = ((x >> 8) % 1601) / 100.0 - 8.0;
        p.position = offset(p.position, kRunwayDeg + 90.0, aside / kMetresPerNm);
    }
    climbOut(track, 90, 160.0, 2000.0);
    for (double firstSeen : {0.0, 30.0}) {
        SCOPED_TRACE(fmt::format("first seen {:.0f} s", firstSeen));
        const Flight run = fly(kAtPark, track, firstSeen);
        EXPECT_TRUE(run.violations.empty()) << run.violations.front();
        double lowest = 1e9, highest = -1e9;
        for (const Sample& s : run.samples) {
            const double sec = run.feedSecondsAt(s.tick);
            if (!s.onGround || sec < kLiftOffSec - 20.0 || sec > kLiftOffSec + 5.0) continue;
            const double off = std::remainder(s.headingDeg - kRunwayDeg, 360.0);
            lowest = std::min(lowest, off);
            highest = std::max(highest, off);
        }
        EXPECT_LT(highest - lowest, kSteadyDeg)
            << fmt::format("its nose swings {:.1f} deg over the last 20 s of its roll", highest - lowest);
        EXPECT_GT(run.highestFt, kElevationFt + 2000.0) << "climbs out with its feed";
    }
}

// An arrival at 140 kt whose feed's first report on the runway comes a second after its last in the air, its roll-out
// braking from 130 kt: the aircraft's way on the ground starts at that report, which it reaches after its wheels
// touched. It rolls out braking as its feed does, and gains no more than a few knots on its roll-out (it neither
// brakes hard for a feed it takes to stand where its way starts, nor then speeds up to catch up with it).
TEST(PhaseMachine, ARollOutWhoseWayStartsAfterItsTouchdownNeverSpeedsUp) {
    constexpr double kGainKt = 5.0;
    std::vector<FeedPoint> track;
    for (int s = 0; s < 60; ++s) {
        const LatLon p = offset(kRunway25C, kRunwayDeg + 180.0, 140.0 * (60 - s) / 3600.0);
        track.push_back({p, kElevationFt + 700.0 - 700.0 * s / 60.0, 140.0, kRunwayDeg, -700.0, false, kRunwayDeg});
    }
    const std::vector<FeedPoint> roll =
        groundTrack(kRunway25C, kElevationFt, {{40.0, 130.0, 20.0}, {60.0, 20.0, 15.0}});
    track.insert(track.end(), roll.begin(), roll.end());
    for (const Airports& airports : {kNoPark, kAtPark}) {
        SCOPED_TRACE(airports.name);
        const Flight run = fly(airports, track, 0.0);
        EXPECT_TRUE(run.violations.empty()) << run.violations.front();
        double slowest = 1e9;
        bool landed = false;
        for (const Motion& m : motionOf(run)) {
            landed = landed || m.onGround;
            if (!landed || m.kt < 30.0) continue;
            slowest = std::min(slowest, m.kt);
            EXPECT_LT(m.kt, slowest + kGainKt)
                << fmt::format("sped up from {:.0f} to {:.0f} kt on its roll-out at {:.0f} s", slowest, m.kt, m.sec);
            if (m.kt >= slowest + kGainKt) break;
        }
        EXPECT_TRUE(landed) << "never landed";
    }
}

// An arrival whose feed has no ground flags (away from the park airport): its roll-out is reported in the air, level at
// the field's height, and its reports come every 8 s. The speed its positions show up to its touchdown is its
// approach's, not the roll-out's braking after it: the aircraft slowed down in its last seconds in the air to the speed
// of its positions over the next 30 s, the roll-out's among them, and touched down 7 to 17 kt slower than its feed
// (then sped up on its roll-out while its feed braked).
TEST(PhaseMachine, AnArrivalWhoseRollOutIsReportedInTheAirTouchesDownAtItsFeedsSpeed) {
    const std::vector<Motion> seconds = evenRollOutEvery8Sec(false);
    const auto down = std::find_if(seconds.begin(), seconds.end(), [](const Motion& m) { return m.onGround; });
    ASSERT_NE(down, seconds.end()) << "never touched down";
    EXPECT_GT(down->kt, 128.0) << fmt::format("touched down at {:.0f} kt at {:.0f} s, its feed at 132 kt", down->kt,
                                              down->sec);
    for (auto m = down + 1; m != seconds.end(); ++m)
        EXPECT_LT(m->kt, (m - 1)->kt + 1.0)
            << fmt::format("sped up from {:.0f} to {:.0f} kt on its roll-out at {:.0f} s", (m - 1)->kt, m->kt, m->sec);
}

// An arrival at the park airport whose feed brakes evenly on its roll-out, from 132 to 30 kt, reported every 8 s: the
// aircraft brakes with it all the way (it held its speed for 3 s and more, then braked at 8 kt a second, report by
// report).
TEST(PhaseMachine, ARollOutReportedEvery8SecondsBrakesEvenly) {
    const std::vector<Motion> seconds = evenRollOutEvery8Sec(true);
    ASSERT_GT(seconds.size(), 10u) << "never rolled out";
    // While its feed brakes above 40 kt (to 115 s), over every 3 s.
    for (size_t i = 3; i < seconds.size() && seconds[i].sec < 115.0; ++i)
        EXPECT_GT(seconds[i - 3].kt - seconds[i].kt, 2.0)
            << fmt::format("held {:.0f} to {:.0f} kt from {:.0f} to {:.0f} s, its feed braking at 2.9 kt a second",
                           seconds[i - 3].kt, seconds[i].kt, seconds[i - 3].sec, seconds[i].sec);
}
