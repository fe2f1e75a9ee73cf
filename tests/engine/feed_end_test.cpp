// The end of an aircraft's feed, and a gap in it, in each phase: made-up feeds flown through the parser and the engine
// (tests/engine/feed_flight.h). Where its feed ends the aircraft does what an aircraft in that phase does on its own:
// a taxi brakes to a stop straight on, a roll-out brakes along the runway and never speeds up again, a take-off roll
// short of its rotation is given up and brakes, one past it climbs out; an arrival taxiing in at the park airport
// takes a stand near where its feed ended, or holds and goes. Where its feed only pauses on the ground, the aircraft
// goes on at its feed's speed and meets its feed again at a taxi's speed.
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "airports/apf_reader.h"
#include "airports/parking.h"
#include "airports/stands.h"
#include "foundation/engine_clock.h"
#include "foundation/settings.h"
#include "tests/engine/feed_flight.h"

using namespace feedflight;

namespace {

constexpr double kRunwayDeg = 249.66;
constexpr double kElevationFt = 364.0;
const LatLon kEddf{50.0333, 8.5706};
const LatLon kRunway25C{50.0448, 8.5862};

const Airports kAtPark{"at the park airport", kRunway25C, kElevationFt, parkAirport("EDDF", kEddf, kElevationFt)};
const Airports kNoPark{"without a park airport", kRunway25C, kElevationFt, std::nullopt};

// A feed made of pieces: the speed goes evenly from fromKt to toKt, the track turns evenly, and the height above the
// field goes evenly from fromFt to toFt (0 on both ends: on the ground).
struct Leg {
    double seconds;
    double fromKt, toKt;
    double turnDegPerSec = 0.0;
    double fromFt = 0.0, toFt = 0.0;
};
std::vector<FeedPoint> track(const LatLon& start, const std::vector<Leg>& legs) {
    std::vector<FeedPoint> points;
    LatLon p = start;
    double course = kRunwayDeg;
    constexpr double dt = 0.1;
    FeedPoint last{};
    for (const Leg& leg : legs) {
        const int steps = static_cast<int>(std::lround(leg.seconds / dt));
        const bool ground = leg.fromFt <= 0.0 && leg.toFt <= 0.0;
        const double vs = ground ? 0.0 : (leg.toFt - leg.fromFt) / leg.seconds * 60.0;
        for (int i = 0; i < steps; ++i) {
            const double kt = leg.fromKt + (leg.toKt - leg.fromKt) * i / steps;
            const double ft = leg.fromFt + (leg.toFt - leg.fromFt) * i / steps;
            last = {p, kElevationFt + ft, kt, course, vs, ground, course};
            if (i % 10 == 0) points.push_back(last);
            course = std::fmod(course + leg.turnDegPerSec * dt + 360.0, 360.0);
            p = offset(p, course, kt * dt / 3600.0);
        }
        last = {p, kElevationFt + leg.toFt, leg.toKt, course, vs, ground, course};
    }
    points.push_back(last);
    return points;
}

// The aircraft's speed over each second (kt), its heading and where it is, from a second after its creation.
struct Second {
    double sec, kt, headingDeg;
    LatLon position;
    bool onGround;
    MovementPhase phase;
};
std::vector<Second> secondsOf(const Flight& run) {
    std::vector<Second> out;
    for (size_t i = 100; i < run.samples.size(); i += 10) {
        const Sample& a = run.samples[i - 100];
        const Sample& b = run.samples[i];
        if (tickDiff(b.tick, a.tick) != 100) continue;
        out.push_back({run.feedSecondsAt(b.tick), gf_distanceNm(a.position, b.position) * 3600.0, b.headingDeg,
                       b.position, b.onGround, b.phase});
    }
    return out;
}

double angleOff(double a, double b) { return std::fabs(std::remainder(a - b, 360.0)); }

// How long the hold at the end of a stream lasts, for the cases that wait for it.
class HoldMinutes {
public:
    explicit HoldMinutes(int minutes) { MAX_HOLDING_MINUTES.value = minutes; }
    ~HoldMinutes() { MAX_HOLDING_MINUTES.value = MAX_HOLDING_MINUTES.defaultValue; }
};

// An arrival's final of 60 s at 140 kt, 700 ft down to its touchdown.
const Leg kFinal{60.0, 140.0, 140.0, 0.0, 700.0, 0.0};

// Flies the feed at the park airport with parking running there and one free stand (its nose towards noseDeg), then
// takes the stand away again.
Flight flyWithAStand(const std::vector<FeedPoint>& feed, const LatLon& standAt, double noseDeg, double firstSeenSec,
                     double gapSec, FlyOptions options = {}) {
    options.setUp = [&](EngineHarness&) {
        currentStands.clear();
        currentStands.emplace_back("A12", std::vector<StandOption>{}, standAt.latitude, standAt.longitude,
                                   std::fmod(noseDeg, 360.0) * kDeg, 30.0, 1, 1, 1);
        gf_numberAndCoupleStands(currentStands);
        gf_publishStandPlaces();
        parkingActive.store(1);
    };
    const Flight run = fly(kAtPark, feed, firstSeenSec, gapSec, options);
    parkingActive.store(0);
    currentStands.clear();
    gf_publishStandPlaces();
    return run;
}

}  // namespace

// Its feed ends on the roll-out, fast: the aircraft brakes on straight along the runway, never faster again than a
// second before, to a taxi's speed or a stop before it goes; it never leaves the ground again.
TEST(FeedEnd, ARollOutWhoseFeedEndsBrakesStraightOnAndNeverSpeedsUpAgain) {
    for (const Airports& airports : {kAtPark, kNoPark}) {
        for (double endKt : {123.0, 90.0}) {
            SCOPED_TRACE(fmt::format("{}, its feed ending at {:.0f} kt", airports.name, endKt));
            const double braking = (140.0 - endKt) / 2.5;
            const std::vector<FeedPoint> feed = track(kRunway25C, {kFinal, {braking, 140.0, endKt}});
            const double endSec = static_cast<double>(feed.size() - 1);
            const HoldMinutes hold(1);
            const Flight run = fly(airports, feed, 20.0);
            EXPECT_TRUE(run.violations.empty()) << run.violations.front();
            EXPECT_TRUE(run.removed);
            const std::vector<Second> s = secondsOf(run);
            double before = -1.0, lastKt = -1.0;
            for (const Second& x : s) {
                if (x.sec < endSec) continue;
                EXPECT_TRUE(x.onGround) << fmt::format("in the air {:.0f} s after its feed's end", x.sec - endSec);
                if (before >= 0.0) {
                    EXPECT_LE(x.kt, before + 1.0) << fmt::format("{:.1f} kt after {:.1f} kt, {:.0f} s after the end",
                                                                 x.kt, before, x.sec - endSec);
                }
                EXPECT_LT(angleOff(x.headingDeg, kRunwayDeg), 3.0)
                    << fmt::format("heading {:.0f} deg {:.0f} s after the end", x.headingDeg, x.sec - endSec);
                before = x.kt;
                lastKt = x.kt;
                if (::testing::Test::HasFailure()) break;
            }
            EXPECT_LT(lastKt, 30.0) << "goes at a taxi's speed at most";
        }
    }
}

// Its feed ends on the take-off roll at the park airport. Short of its rotation the roll is given up (after a while:
// its feed may only pause): the aircraft never leaves the ground, and once it brakes along the runway it never speeds
// up again. Past its rotation, it lifts off as fast as a rotation needs, no slower in the air. (Where the feed reports
// no ground traffic its silence on a roll tells nothing, and the roll goes on: tests/engine/take_off_roll_test.cpp.)
TEST(FeedEnd, ATakeOffRollWhoseFeedEndsBrakesShortOfItsRotationAndClimbsOutPastIt) {
    struct Case {
        double endKt;
        bool liftsOff;
    };
    const double rotateKt = 0.75 * 140.0;  // a Large aircraft's
    for (const Airports& airports : {kAtPark}) {
        for (const Case c : {Case{60.0, false}, Case{80.0, false}, Case{135.0, true}}) {
            SCOPED_TRACE(fmt::format("{}, its feed ending at {:.0f} kt", airports.name, c.endKt));
            const std::vector<FeedPoint> feed = track(kRunway25C, {{10.0, 0.0, 0.0}, {c.endKt / 2.5, 0.0, c.endKt}});
            const double endSec = static_cast<double>(feed.size() - 1);
            const HoldMinutes hold(1);
            const Flight run = fly(airports, feed, 0.0);
            EXPECT_TRUE(run.violations.empty()) << run.violations.front();
            EXPECT_TRUE(run.removed);
            const std::vector<Second> s = secondsOf(run);
            std::optional<double> liftOffKt;
            double before = -1.0, slowestInAir = 1e9;
            bool braked = false;
            for (size_t i = 0; i < s.size(); ++i) {
                const Second& x = s[i];
                if (!x.onGround && !liftOffKt) liftOffKt = i > 0 ? s[i - 1].kt : 0.0;
                if (!x.onGround) slowestInAir = std::min(slowestInAir, x.kt);
                if (c.liftsOff || x.sec < endSec + 1.0) continue;
                if (before >= 0.0 && !braked) braked = x.kt < before - 1.0;
                if (braked) {
                    EXPECT_LE(x.kt, before + 1.0) << fmt::format("{:.1f} kt after {:.1f} kt, {:.0f} s after the end",
                                                                 x.kt, before, x.sec - endSec);
                }
                EXPECT_LT(angleOff(x.headingDeg, kRunwayDeg), 3.0);
                before = x.kt;
                if (::testing::Test::HasFailure()) break;
            }
            if (c.liftsOff) {
                ASSERT_TRUE(liftOffKt.has_value()) << "climbs out";
                EXPECT_GE(*liftOffKt, rotateKt);
                EXPECT_GE(slowestInAir, rotateKt) << "no slower in the air than a rotation needs";
            } else {
                EXPECT_FALSE(liftOffKt.has_value()) << fmt::format("lifted off at {:.0f} kt", liftOffKt.value_or(0));
                EXPECT_LT(before, 30.0) << "brakes to a taxi's speed at most before it goes";
            }
        }
    }
}

// Its feed ends in a taxi, at speed, straight on or just out of a turn: the aircraft brakes to a stop within what it
// can, never turns round, stands where it stopped, and goes once its hold is over. (Away from the park airport the
// feed reports no taxi.)
TEST(FeedEnd, ATaxiWhoseFeedEndsBrakesToAStopStraightOnAndStands) {
    struct Case {
        const char* name;
        std::vector<Leg> legs;
    };
    const Case cases[] = {
        {"straight at 20 kt", {{60.0, 20.0, 20.0}}},
        {"out of a turn at 15 kt", {{40.0, 15.0, 15.0}, {10.0, 15.0, 15.0, 9.0}, {4.0, 15.0, 15.0}}},
        {"speeding up to 28 kt", {{40.0, 10.0, 10.0}, {6.0, 10.0, 28.0}}},
    };
    for (const Airports& airports : {kAtPark}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(fmt::format("{}, {}", airports.name, c.name));
            const std::vector<FeedPoint> feed = track(kRunway25C, c.legs);
            const double endSec = static_cast<double>(feed.size() - 1);
            const HoldMinutes hold(1);
            const Flight run = fly(airports, feed, 0.0);
            EXPECT_TRUE(run.violations.empty()) << run.violations.front();
            EXPECT_TRUE(run.removed);
            EXPECT_LE(run.removedAfterFeedSec, 200) << "goes once its hold is over";
            const std::vector<Second> s = secondsOf(run);
            std::optional<Second> stood;
            double headingAtEnd = -1.0, before = -1.0;
            for (const Second& x : s) {
                if (x.sec < endSec) continue;
                if (headingAtEnd < 0.0) headingAtEnd = x.headingDeg;
                EXPECT_LT(angleOff(x.headingDeg, headingAtEnd), 15.0)
                    << fmt::format("turned to {:.0f} deg {:.0f} s after the end", x.headingDeg, x.sec - endSec);
                if (before >= 0.0) {
                    EXPECT_GE(x.kt, before - 5.0) << "brakes no harder than a taxi";
                }
                before = x.kt;
                if (!stood && x.kt < 0.3) stood = x;
                if (stood) {
                    EXPECT_LT(gf_distanceNm(stood->position, x.position) * kMetresPerNm, 1.0)
                        << fmt::format("moved again {:.0f} s after it stood", x.sec - stood->sec);
                }
                if (::testing::Test::HasFailure()) break;
            }
            ASSERT_TRUE(stood.has_value()) << "stands";
            EXPECT_LT(stood->sec - endSec, 40.0) << "stands soon after its feed's end";
        }
    }
}

// Its feed misses 40 s of a taxi at 15 kt: the aircraft neither stops at the last report before the gap nor stands
// while its feed moves on, nor races after it when it is back: it goes on at its feed's speed, and is where its feed
// is soon after.
TEST(FeedEnd, ATaxiGoesOnThroughAGapOfItsFeedAndMeetsItAtATaxisSpeed) {
    struct Case {
        const char* name;
        std::vector<Leg> legs;
    };
    const Case cases[] = {
        {"straight", {{160.0, 15.0, 15.0}}},
        {"in a long bend", {{40.0, 15.0, 15.0}, {60.0, 15.0, 15.0, 0.5}, {60.0, 15.0, 15.0}}},
    };
    constexpr double kGapFrom = 40.0, kGap = 40.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<FeedPoint> feed = track(kRunway25C, c.legs);
        const HoldMinutes hold(1);
        FlyOptions options;
        options.gapFromSec = kGapFrom;
        const Flight run = fly(kAtPark, feed, 0.0, kGap, options);
        EXPECT_TRUE(run.violations.empty()) << run.violations.front();
        const std::vector<Second> s = secondsOf(run);
        double fastest = 0.0, stoodSec = 0.0, worstM = 0.0;
        for (const Second& x : s) {
            if (x.sec < kGapFrom - 10.0 || x.sec > kGapFrom + kGap + 40.0) continue;
            fastest = std::max(fastest, x.kt);
            if (x.kt < 3.0) stoodSec += 0.1;
            if (x.sec > kGapFrom + kGap + 30.0)
                worstM = std::max(worstM, gf_distanceNm(feedAt(feed, x.sec).position, x.position) * kMetresPerNm);
        }
        EXPECT_LT(fastest, 27.0) << "catches up at a taxi's speed";
        EXPECT_LT(stoodSec, 5.0) << "goes on through the gap";
        EXPECT_LT(worstM, 50.0) << "where its feed is, 30 s after the gap";
    }
}

// A taxi whose reports every 10 s keep the speed and track of its approach (68 kt, the runway's way round), stale,
// with its feed paused for 100 s and ending after: the aircraft neither goes on at the stale speed nor turns to the
// stale track, through the pause nor at its feed's end. Its way is that of its feed's positions.
TEST(FeedEnd, ATaxiWhoseReportsKeepAStaleSpeedAndTrackGoesOnAlongItsPositions) {
    std::vector<FeedPoint> feed = track(kRunway25C, {{200.0, 15.0, 15.0}});
    for (FeedPoint& p : feed) {
        p.groundSpeedKt = 68.0;
        p.trackDeg = std::fmod(kRunwayDeg + 180.0, 360.0);
    }
    const double endSec = static_cast<double>(feed.size() - 1);
    FlyOptions options;
    options.reportEverySec = 10.0;
    options.gapFromSec = 60.0;
    const Flight run = fly(kAtPark, feed, 0.0, 100.0, options);
    EXPECT_TRUE(run.violations.empty()) << run.violations.front();
    double fastest = 0.0, worstOff = 0.0, worstSec = 0.0;
    for (const Second& x : secondsOf(run)) {
        if (x.sec < 30.0) continue;
        fastest = std::max(fastest, x.kt);
        if (x.kt > 1.0 && angleOff(x.headingDeg, kRunwayDeg) > worstOff)
            worstOff = angleOff(x.headingDeg, kRunwayDeg), worstSec = x.sec;
    }
    EXPECT_LT(fastest, 27.0) << "goes on at its positions' speed";
    EXPECT_LT(worstOff, 15.0) << fmt::format("its nose off its way at {:.0f} s (its feed ended at {:.0f} s)", worstSec,
                                             endSec);
}

// An arrival whose feed ends on its taxi in at the park airport, off the runway: with a stand near where its feed
// ended it drives there and parks; without one it holds, then goes.
TEST(FeedEnd, AnArrivalWhoseFeedEndsTaxiingInParksNearbyOrHoldsAndGoes) {
    const std::vector<FeedPoint> feed =
        track(kRunway25C, {kFinal, {48.0, 140.0, 20.0}, {10.0, 15.0, 15.0, 9.0}, {20.0, 15.0, 15.0}});
    const FeedPoint end = feed.back();
    struct Case {
        const char* name;
        double aheadM, asideM;  // the stand from the feed's end
        bool parks;
    };
    const Case cases[] = {
        {"a stand 40 m off to the side", 20.0, 35.0, true},
        {"no stand within 300 m", 300.0, 100.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LatLon standAt = offset(offset(end.position, end.trackDeg, c.aheadM / kMetresPerNm), end.trackDeg + 90.0,
                                      c.asideM / kMetresPerNm);
        const HoldMinutes hold(1);
        const Flight run = flyWithAStand(feed, standAt, end.trackDeg + 90.0, 30.0, 0.0);
        EXPECT_TRUE(run.violations.empty()) << run.violations.front();
        ASSERT_FALSE(run.samples.empty());
        const auto parked = std::find_if(run.samples.begin(), run.samples.end(),
                                         [](const Sample& x) { return x.phase == MovementPhase::Parked; });
        if (c.parks) {
            ASSERT_NE(parked, run.samples.end()) << "parks";
            EXPECT_LT(gf_distanceNm(parked->position, standAt) * kMetresPerNm, 2.0) << "on the stand";
        } else {
            EXPECT_EQ(parked, run.samples.end()) << "parks nowhere";
            EXPECT_TRUE(run.removed);
            EXPECT_LE(run.removedAfterFeedSec, 200) << "goes once its hold is over";
        }
    }
}

// An arrival taxiing in at the park airport whose feed pauses for 45 s (a receiver that loses it behind a hangar), a
// free stand 50 m to the side of where its feed paused: the aircraft brakes to a stop and waits there rather than
// turning off to the stand, and when its feed comes back it goes on along its feed's way, parking nowhere.
TEST(FeedEnd, AnArrivalWhoseFeedPausesTaxiingInWaitsForItRatherThanTurningToAStand) {
    const std::vector<FeedPoint> feed =
        track(kRunway25C, {kFinal, {48.0, 140.0, 20.0}, {10.0, 15.0, 15.0, 9.0}, {120.0, 15.0, 15.0}});
    constexpr double kGapFrom = 140.0, kGap = 45.0;
    const FeedPoint& paused = feed[static_cast<size_t>(kGapFrom)];
    const LatLon standAt = offset(paused.position, paused.trackDeg + 90.0, 50.0 / kMetresPerNm);
    const HoldMinutes hold(1);
    FlyOptions options;
    options.gapFromSec = kGapFrom;
    const Flight run = flyWithAStand(feed, standAt, paused.trackDeg + 90.0, 30.0, kGap, options);
    EXPECT_TRUE(run.violations.empty()) << run.violations.front();
    double turnedDeg = 0.0, worstM = 0.0;
    std::optional<Second> before;
    for (const Second& x : secondsOf(run)) {
        if (x.sec < kGapFrom || x.sec > kGapFrom + kGap + 40.0) continue;
        ASSERT_NE(x.phase, MovementPhase::Parking) << "turned off to the stand at " << x.sec << " s";
        if (before) turnedDeg += angleOff(before->headingDeg, x.headingDeg);
        before = x;
        if (x.sec > kGapFrom + kGap + 20.0)
            worstM = std::max(worstM, gf_distanceNm(feedAt(feed, x.sec).position, x.position) * kMetresPerNm);
    }
    EXPECT_LT(turnedDeg, 10.0) << "its feed went straight on";
    EXPECT_LT(worstM, 50.0) << "where its feed is, 20 s after the pause";
}

// A light aircraft's feed falls silent for 60 s on its approach to the park airport, 800 ft above the field, and comes
// back with its roll-out: the engine's own points through the gap hold the aircraft's height, but they are no reports
// of its feed's, and its feed's reports on the ground are no ground flags in the air. The aircraft comes down to its
// feed and rolls out, not taxiing along the runway at 800 ft.
TEST(FeedEnd, AnApproachWhoseFeedComesBackOnTheGroundAfterAGapComesDown) {
    const std::vector<FeedPoint> feed =
        track(kRunway25C,
              {{40.0, 150.0, 140.0, 0.0, 1500.0, 800.0}, {30.0, 140.0, 140.0, 0.0, 800.0, 0.0}, {60.0, 140.0, 30.0}});
    FlyOptions options;
    options.category = AircraftCategory::Light;
    options.gapFromSec = 45.0;
    options.reportEverySec = 5.0;
    const Flight run = fly(kAtPark, feed, 0.0, 60.0, options);
    ASSERT_FALSE(run.samples.empty());
    double highestRolling = 0.0, highestSec = 0.0;
    for (const Sample& x : run.samples) {
        const double sec = run.feedSecondsAt(x.tick);
        if (sec < 125.0 || x.onGround) continue;
        if (x.altitudeFt - kElevationFt > highestRolling)
            highestRolling = x.altitudeFt - kElevationFt, highestSec = sec;
    }
    EXPECT_LT(highestRolling, 100.0) << fmt::format("{:.0f} ft above the field at {:.0f} s, its feed rolling out since "
                                                    "120 s",
                                                    highestRolling, highestSec);
}

// Its feed ends in a climb at 3000 ft/min and 250 kt, 8000 ft above the field, and in a descent at 2000 ft/min: the
// aircraft levels off over some seconds, its vertical speed never stepping, and holds its height then. So does a
// climb-out at 2000 ft/min over the park airport whose feed ends 1300 ft above it.
TEST(FeedEnd, AClimbOrDescentWhoseFeedEndsLevelsOffGradually) {
    struct Case {
        const Airports& airports;
        double fromFt, fpm, kt, seconds, northNm;
    };
    for (const Case& c :
         {Case{kNoPark, 8000.0, 3000.0, 250.0, 90.0, 25.0}, Case{kNoPark, 8000.0, -2000.0, 250.0, 90.0, 25.0},
          Case{kAtPark, 300.0, 2000.0, 160.0, 30.0, 1.0}}) {
        SCOPED_TRACE(fmt::format("{:+.0f} ft/min, {}", c.fpm, c.airports.name));
        const double toFt = c.fromFt + c.fpm * c.seconds / 60.0;
        const std::vector<FeedPoint> points =
            track(offset(kRunway25C, 0.0, c.northNm), {{c.seconds, c.kt, c.kt, 0.0, c.fromFt, toFt}});
        const Flight run = fly(c.airports, points, 0.0);
        ASSERT_FALSE(run.samples.empty());
        double lastFt = NAN, lastFpm = NAN, steadyFt = NAN;
        for (size_t i = 100; i < run.samples.size(); i += 100) {
            const Sample& a = run.samples[i - 100];
            const Sample& b = run.samples[i];
            if (tickDiff(b.tick, a.tick) != 100 || b.onGround || run.feedSecondsAt(a.tick) < c.seconds - 30.0) continue;
            const double vs = (b.altitudeFt - a.altitudeFt) * 60.0;
            if (!std::isnan(lastFpm)) {
                EXPECT_LE(std::fabs(vs - lastFpm), 600.0) << fmt::format(
                    "{:.0f} to {:.0f} ft/min in a second at {:.0f} s", lastFpm, vs, run.feedSecondsAt(b.tick));
            }
            lastFpm = vs;
            lastFt = b.altitudeFt;
            if (run.feedSecondsAt(b.tick) > c.seconds + 30.0 && std::isnan(steadyFt)) steadyFt = lastFt;
        }
        ASSERT_FALSE(std::isnan(steadyFt));
        EXPECT_NEAR(lastFt, steadyFt, 1.0) << "holds its height once levelled off";
    }
}
