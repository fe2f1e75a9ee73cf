// Take-off, flight and landing steps of one live aircraft.
#include <fmt/format.h>

#include "tests/engine/motion_fixture.h"

using namespace motiontest;

namespace {

// A Large aircraft rolling on the runway with its head point and the points ahead.
LiveAircraft rollingAircraft(double headKt, std::vector<StreamPoint> ahead) {
    LiveAircraft ac = makeAircraft(AircraftCategory::Large, point(47.0, 8.0, 0.0, headKt, kStart));
    for (auto& p : ahead) ac.stream.push_back(p);
    ac.takingOff = 1;
    ac.setPhase(MovementPhase::Taxi);
    return ac;
}

}  // namespace

using MotionFlight = MotionTest;

TEST_F(MotionFlight, TakeOffRollThrottleFollowsHeadAndAimSpeeds) {
    struct Case {
        double head, aim;
        uint32_t step;
    } cases[] = {{22, 26, 2}, {26, 26, 4}, {10, 30, 4}, {16, 10, 1}, {10, 20, 1}, {10, 19, 0}};
    for (const auto& c : cases) {
        LiveAircraft ac = rollingAircraft(c.head, {point(47.001, 8.0, 0.0, c.aim, kStart + 500)});
        groundAimStep(ac);
        EXPECT_EQ(ac.throttleIndex, c.step) << c.head << " / " << c.aim;
        const auto events = takeEvents();
        EXPECT_EQ(lastEventData(events, vsim::kEvThrottleSet), kThrottleSteps[c.step]);
    }
    // A rotorcraft taking off always gets full throttle.
    LiveAircraft heli = makeAircraft(AircraftCategory::Rotorcraft, point(47.0, 8.0, 0.0, 5, kStart));
    heli.stream.push_back(point(47.001, 8.0, 0.0, 5, kStart + 500));
    heli.takingOff = 1;
    groundAimStep(heli);
    EXPECT_EQ(heli.throttleIndex, 4u);
}

TEST_F(MotionFlight, RotationStartsItsLengthBeforeItsFeedsLiftOffAndNeedsSpeed) {
    // Its feed's lift-off lies before its first point in the air by the height of that point over the climb its
    // points in the air show, within what an aircraft climbs after its lift-off, and never before its last point on
    // the ground; the rotation (200 ticks for a Large) starts that long before it, and never below 43 kt.
    struct Case {
        const char* what;
        double kt;
        uint32_t groundTick, airTick;
        double airFt, laterFt;  // the first point in the air, and one 1000 ticks later
        int32_t rotatesAt;      // ticks after kStart; -1: never within 5000
    } cases[] = {
        {"1-s feed, 3000 ft/min", 150, kStart + 200, kStart + 500, 100, 600, 100},
        {"too slow to rotate", 42.9, kStart + 400, kStart + 500, 100, 600, -1},
        {"lift-off in a 27-s gap", 130, kStart, kStart + 2700, 230, 503, 2700 - 843 - 200},
        {"a climb steeper than any lift-off's", 150, kStart, kStart + 2000, 400, 1900, 2000 - 600 - 200},
        {"a climb too slow to tell", 150, kStart, kStart + 2000, 100, 102, 2000 - 1200 - 200},
        {"never before its last point on the ground", 150, kStart + 1900, kStart + 2000, 400, 900, 1900 - 200},
    };
    for (const Case& c : cases) {
        LiveAircraft ac = rollingAircraft(c.kt, {});
        ac.stream.clear();
        ac.stream.push_back(point(47.005, 8.0, 0.0, c.kt, c.groundTick));
        ac.stream.push_back(point(47.01, 8.0, c.airFt, c.kt + 10, c.airTick));
        ac.stream.push_back(point(47.02, 8.0, c.laterFt, c.kt + 15, c.airTick + 1000));
        ac.heightAglFt = 0.0;
        ac.groundKt = c.kt;
        int32_t rotated = -1;
        for (int32_t t = 0; t <= 5000 && rotated < 0; ++t) {
            engineTick.store(kStart + static_cast<uint32_t>(t));
            rotateForLiftOff(ac);
            if (ac.phase == MovementPhase::TakeOff) rotated = t;
        }
        EXPECT_NEAR(rotated, c.rotatesAt, 1) << c.what;
        if (rotated >= 0) {
            EXPECT_EQ(ac.rotationCountdown, static_cast<int32_t>(ac.rotationTicks)) << c.what;
            EXPECT_GT(ac.altStep, 0.0) << c.what;
        }
    }
    // Without a point of its feed in the air ahead (its own points go on after its feed ended on its roll) it rotates
    // at its aim step once every point ahead climbs.
    LiveAircraft climbing = rollingAircraft(
        50, {point(47.01, 8.0, 0.0, 130, kStart + 500, 1200), point(47.02, 8.0, 0.0, 135, kStart + 1000, 1500)});
    climbing.groundKt = 50;
    groundAimStep(climbing);
    EXPECT_EQ(climbing.phase, MovementPhase::TakeOff);
    EXPECT_DOUBLE_EQ(climbing.altStep, climbing.maxClimbStep);
    LiveAircraft level =
        rollingAircraft(50, {point(47.01, 8.0, 0.0, 130, kStart + 500), point(47.02, 8.0, 0.0, 135, kStart + 1000)});
    level.groundKt = 50;
    groundAimStep(level);
    EXPECT_NE(level.phase, MovementPhase::TakeOff);
}

TEST_F(MotionFlight, ClimbOutRaisesGearOnceAtTheEndOfTheRampAndThenFlies) {
    LiveAircraft ac =
        rollingAircraft(140, {point(47.01, 8.0, 600, 150, kStart + 5000), point(47.02, 8.0, 900, 150, kStart + 9000)});
    ac.position[kPosPitch] = ac.staticPitch;
    startRotation(ac);
    takeEvents();
    ac.altStep = 0.5;
    ac.heightAglFt = 1000.0;
    std::vector<size_t> gearTicks;
    int tick = 0;
    const int rotation = static_cast<int>(ac.rotationTicks);
    for (; tick < 2000 && ac.phase == MovementPhase::TakeOff; ++tick) {
        climbOutStep(ac);
        const auto events = takeEvents();
        if (countEvent(events, vsim::kEvGearSet)) gearTicks.push_back(static_cast<size_t>(tick));
        if (tick < rotation - 1) {
            EXPECT_EQ(ac.position[kPosAlt], 0.0) << "no climb while rotating";
        }
        ASSERT_GE(ac.position[kPosPitch], ac.climbPitch - 0.001);
    }
    ASSERT_EQ(gearTicks.size(), 1u);
    // The rotation ends when the countdown reaches 0; the gear goes up 300 ticks later.
    EXPECT_EQ(gearTicks[0], static_cast<size_t>(rotation - 1 + 300));
    EXPECT_EQ(ac.phase, MovementPhase::Flying);
    EXPECT_EQ(ac.onGround, 0);
    EXPECT_EQ(ac.throttleIndex, 3u);
    EXPECT_GT(ac.position[kPosAlt], 0.0);
}

// The first positions of a feed in the air may lie far apart for their times (their time stamps jitter): a climb-out
// whose steps would have it fly 210 kt to its next point, its feed reporting 160 kt there, speeds up to a little above
// its feed's speed, not to its steps'.
TEST_F(MotionFlight, AClimbOutGoesOverToItsFeedsSpeedNotToItsJitteringPositions) {
    LiveAircraft ac =
        rollingAircraft(140, {point(47.01, 8.0, 600, 160, kStart + 1000), point(47.02, 8.0, 900, 160, kStart + 2000)});
    ac.setPhase(MovementPhase::TakeOff);
    ac.onGround = 0;
    ac.rotationCountdown = -1;
    ac.heightAglFt = 300.0;  // its take-off's climb-out, low still
    ac.groundKt = 140.0;
    ac.stepKt = 210.0;
    ac.latStep = 210.0 / 360000.0 / 60.0;
    ac.lonStep = 0.0;
    double fastest = 0.0;
    for (int tick = 0; tick < 2000; ++tick) {
        stepMotion(ac);
        fastest = std::max(fastest, ac.groundKt);
    }
    ASSERT_EQ(ac.phase, MovementPhase::TakeOff);
    EXPECT_GT(fastest, 165.0);
    EXPECT_LT(fastest, 1.05 * 160.0 + 10.5);
}

TEST_F(MotionFlight, PitchTargetFollowsTheAimVerticalSpeed) {
    // HighPerf with a long leg: the per-tick limit does not bite, so pitchStep x dt is the target.
    struct Case {
        double vs, pitchDeg;
    } cases[] = {{1200, -7.4}, {-1200, -0.8}, {3000, -11.8}, {2400, -11.8}, {0, -3.0}, {-4000, 2.5}};
    for (const auto& c : cases) {
        LiveAircraft ac = makeAircraft(AircraftCategory::HighPerf, point(47.0, 8.0, 20000, 300, kStart, c.vs));
        ac.stream.push_back(point(47.5, 8.0, 20000, 300, kStart + 10000, c.vs));
        ac.setPhase(MovementPhase::Flying);
        ac.heightAglFt = 19000;
        flightAimStep(ac);
        EXPECT_NEAR(ac.pitchStep * 10000 / kDeg, c.pitchDeg, 1e-9) << c.vs;
    }
}

TEST_F(MotionFlight, BankTargetIsTheHeadingChangeInRadiansWithinTheCategoryLimit) {
    // The next leg turns right by the given angle; bankStep x dt is the bank target (negative: right).
    auto bankTarget = [&](AircraftCategory cat, double turnDeg) {
        LiveAircraft ac = makeAircraft(cat, point(47.0, 8.0, 20000, 300, kStart));
        ac.position[kPosHeading] = 0.0;
        ac.stream.push_back(point(47.5, 8.0, 20000, 300, kStart + 100000));
        const LatLon next = gf_destinationPoint({47.5, 8.0}, turnDeg * kDeg, 50000);
        ac.stream.push_back(point(next.latitude, next.longitude, 20000, 300, kStart + 200000));
        ac.setPhase(MovementPhase::Flying);
        flightAimStep(ac);
        return ac.bankStep * 100000 / kDeg;
    };
    EXPECT_NEAR(bankTarget(AircraftCategory::HighPerf, 10), -10.0, 0.05);
    EXPECT_NEAR(bankTarget(AircraftCategory::Heavy, 60), -20.0, 1e-9);
    EXPECT_NEAR(bankTarget(AircraftCategory::HighPerf, -57.29577951308232), 57.2958, 0.05);
    // A bank change per tick never exceeds the category's limit.
    LiveAircraft ac = makeAircraft(AircraftCategory::Heavy, point(47.0, 8.0, 20000, 300, kStart));
    setBankStep(ac, 1.0, 25);
    EXPECT_NEAR(std::fabs(ac.bankStep), categoryValues(3).maxBankStep, 1e-15);
}

// The vertical step of a leg in the air, in each of its branches, near an airport at 1400 ft: a low aircraft follows a
// level or climbing feed without climbing away above it and never climbs back up against a descending one; a landing
// aircraft flies a level part of its approach level; no leg sinks the aircraft faster than 1500 ft/min or one and a
// half times its feed's own descent (the gentler of what its altitudes show and what it reports), whichever is
// steeper, also on the leg to the landing point whatever the pressure.
TEST_F(MotionFlight, VerticalStepFollowsTheFeedWithinTheClimbAndSinkLimits) {
    constexpr double kGroundFt = 1400.0;
    constexpr double kSink = -1500.0 / 6000.0;  // ft per tick
    struct Case {
        const char* name;
        double altitudeFt;  // the aircraft's
        bool landing;
        double headFt, aimFt;  // the feed's; an aim at 0 ft is the landing point on the ground
        double vsFpm;          // the feed's reported vertical speed at both
        uint32_t legTicks;
        int32_t qnh;
        bool airport;            // the airport is the park airport
        double lowest, highest;  // the step, ft per tick
    };
    const Case cases[] = {
        {"a low aircraft at its level feed", 2100, false, 2100, 2100, 0, 1000, 1013, true, -1e-9, 1e-9},
        {"a low aircraft above its level feed", 2150, false, 2100, 2100, 0, 1000, 1013, true, -1.0, 0.0},
        {"a low aircraft below its climbing feed", 2000, false, 2100, 2300, 1200, 1000, 1013, true, 0.0, 0.6},
        {"a low aircraft far below its descending feed", 1700, false, 2200, 2150, -300, 25, 1013, true, -1.0, 0.1},
        {"a landing aircraft on a level part of its approach", 1900, true, 1900, 1900, 0, 1000, 1013, true, -1e-9,
         1e-9},
        {"a landing aircraft far above its feed", 2900, true, 2000, 1930, -700, 1000, 1013, true, kSink, 0.0},
        {"an aircraft far above its level feed", 6000, false, 5500, 5500, 0, 1000, 1013, true, kSink, 0.0},
        {"an aircraft whose feed descends at 5400 ft/min", 12000, false, 12000, 11100, -4000, 1000, 1013, true,
         -0.9 - 1e-9, -0.9 + 1e-9},
        {"the landing point at 1020 hPa, reported at -5000 ft/min", 1900, false, 1900, 0, -5000, 3000, 1020, true,
         kSink, 0.0},
        {"the landing point due soon", 2400, false, 2400, 0, -700, 700, 1013, true, kSink, 0.0},
        {"the landing point without an airport", 2400, false, 2400, 0, -700, 3000, 1013, false, kSink, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        currentAirport = CurrentAirport{};
        if (c.airport) {
            currentAirport.icao = "LSZH";
            currentAirport.latitude = 47.46;
            currentAirport.longitude = 8.55;
            currentAirport.altitude = kGroundFt;
        }
        qnhHpa.store(c.qnh);
        LiveAircraft ac = makeAircraft(AircraftCategory::Large, point(47.40, 8.55, c.headFt, 140, kStart, c.vsFpm));
        ac.stream.push_back(
            point(47.40 + 0.0001 * c.legTicks / 10.0, 8.55, c.aimFt, 140, kStart + c.legTicks, c.vsFpm));
        ac.position[kPosAlt] = c.altitudeFt;
        ac.heightAglFt = std::min(c.altitudeFt - kGroundFt, 2500.0);
        ac.landing = c.landing ? 1 : 0;
        ac.setPhase(MovementPhase::Flying);
        flightAimStep(ac);
        EXPECT_GE(ac.altStep, c.lowest);
        EXPECT_LE(ac.altStep, c.highest);
    }
}

// Above 2500 ft over the ground the simulator reports no height, and the engine keeps the last it had: the ground it
// takes under an aircraft high up may lie just below where its feed levels off after a steep descent. Such a level-off
// is no touchdown for an aircraft that high: it follows its feed down as it would over any ground.
TEST_F(MotionFlight, AHighAircraftWhoseFeedLevelsOffFarBelowIsNoLanding) {
    currentAirport = CurrentAirport{};
    auto flown = [&](double heightAglFt) {
        LiveAircraft ac = makeAircraft(AircraftCategory::Large, point(47.40, 8.55, 12000, 250, kStart, -6000));
        const double fts[] = {11000, 10000, 9600, 9600, 9600};
        for (size_t k = 0; k < std::size(fts); ++k)
            ac.stream.push_back(point(47.40 + 0.01 * static_cast<double>(k + 1), 8.55, fts[k], 250,
                                      kStart + 1000 * static_cast<uint32_t>(k + 1), k < 2 ? -6000 : 0));
        ac.heightAglFt = heightAglFt;
        ac.setPhase(MovementPhase::Flying);
        flightAimStep(ac);
        return ac;
    };
    // The ground it takes under it 2500 ft below, 100 ft below the level-off; and the ground where it is, far below.
    const LiveAircraft kept = flown(2500.0);
    const LiveAircraft known = flown(10600.0);
    EXPECT_DOUBLE_EQ(kept.altStep, known.altStep);
    EXPECT_EQ(kept.landing, 0);
}

// A level part of an approach is no missed approach. A landing at the park airport stays one, and so does one away
// from it whose feed flies level at the ground (a roll-out that the feed reports off the ground at the field's
// height); one away from it whose feed levels off higher up is no landing yet, and flies on as it is. Only a climb
// of more than 600 ft/min is a missed approach: gear up and full throttle.
TEST_F(MotionFlight, ALevelPartOfAnApproachIsNoMissedApproach) {
    struct Case {
        const char* name;
        bool atThePark;
        double heightFt;  // the head's above the ground
        double vsFpm;
        uint8_t landing, goAround;
    };
    const Case cases[] = {
        {"level at the park airport, 500 ft up", true, 500, 0, 1, 0},
        {"level away from it at the ground", false, 50, 0, 1, 0},
        {"level away from it, 500 ft up", false, 500, 0, 0, 0},
        {"climbing 1000 ft/min away from it", false, 500, 1000, 0, 1},
        {"climbing 1000 ft/min at the park airport", true, 500, 1000, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        currentAirport = CurrentAirport{};
        currentAirport.icao = "LSZH";
        currentAirport.latitude = c.atThePark ? 47.46 : 46.0;
        currentAirport.longitude = 8.55;
        currentAirport.altitude = 1400;
        LiveAircraft ac = makeAircraft(AircraftCategory::Large, point(47.40, 8.55, 1400 + c.heightFt, 140, kStart));
        ac.stream.push_back(point(47.41, 8.55, 1400 + c.heightFt, 140, kStart + 1000));
        ac.heightAglFt = c.heightFt;
        ac.setPhase(MovementPhase::Flying);
        // Landing, configured for it.
        ac.stream[0].verticalSpeed = -700.0;
        finalApproachConfig(ac);
        ASSERT_EQ(ac.landing, 1);
        takeEvents();
        ac.stream[0].verticalSpeed = c.vsFpm;
        finalApproachConfig(ac);
        const auto events = takeEvents();
        EXPECT_EQ(ac.landing, c.landing);
        EXPECT_EQ(ac.goAround, c.goAround);
        EXPECT_EQ(lastEventData(events, vsim::kEvGearSet), c.goAround ? 0 : -1);
        EXPECT_EQ(ac.throttleIndex, c.goAround ? 4u : 1u);
    }
}

TEST_F(MotionFlight, ConfigurationByHeightLandsNearTheAirportAndGoesAroundWhenClimbing) {
    currentAirport.icao = "LSZH";
    currentAirport.latitude = 47.46;
    currentAirport.longitude = 8.55;
    LiveAircraft ac = makeAircraft(AircraftCategory::Large, point(47.40, 8.55, 2000, 140, kStart, -700));
    ac.stream.push_back(point(47.41, 8.55, 1900, 140, kStart + 1000, -700));
    ac.setPhase(MovementPhase::Flying);
    ac.heightAglFt = 1500;  // below the Large threshold of 2050 ft
    flightAimStep(ac);
    auto events = takeEvents();
    EXPECT_EQ(ac.landing, 1);
    EXPECT_EQ(ac.throttleIndex, 1u);
    EXPECT_EQ(ac.flapsIndex, 3u);
    EXPECT_EQ(lastEventData(events, vsim::kEvGearSet), 1);
    ASSERT_FALSE(standCheckList.empty());
    EXPECT_EQ(standCheckList.back(), ac.id);
    EXPECT_EQ(ac.earlyWindowTicks, 3000);
    // Now climbing fast: a missed approach, once.
    ac.stream.push_front(point(47.41, 8.55, 1900, 140, kStart + 1000, 1500));
    ac.stream.push_back(point(47.42, 8.55, 2200, 140, kStart + 2000, 1500));
    flightAimStep(ac);
    events = takeEvents();
    EXPECT_EQ(ac.goAround, 1);
    EXPECT_EQ(ac.landing, 0);
    EXPECT_EQ(ac.throttleIndex, 4u);
    EXPECT_EQ(lastEventData(events, vsim::kEvGearSet), 0);
    flightAimStep(ac);
    EXPECT_EQ(countEvent(takeEvents(), vsim::kEvThrottleSet), 0u);
}

TEST_F(MotionFlight, LowLightsAreSentAgainOnEveryNewDescentBelow10000Ft) {
    LiveAircraft ac = makeAircraft(AircraftCategory::Large, point(47.0, 8.0, 9000, 250, kStart, 1000));
    ac.setPhase(MovementPhase::Flying);
    ac.heightAglFt = 8000;
    auto lowLightsAfter = [&](double headAlt) {
        ac.stream.clear();
        ac.stream.push_back(point(47.0, 8.0, headAlt, 250, now()));
        ac.stream.push_back(point(47.1, 8.0, headAlt, 250, now() + 3000));
        flightAimStep(ac);
        const auto events = takeEvents();
        // The low pattern is the only one with the strobes on.
        return lastEventData(events, vsim::kEvStrobesSet) == 1;
    };
    EXPECT_TRUE(lowLightsAfter(9000));
    EXPECT_FALSE(lowLightsAfter(8000));
    EXPECT_FALSE(lowLightsAfter(11000));  // cruise pattern
    EXPECT_EQ(ac.cruiseConfigSet, 1);
    EXPECT_TRUE(lowLightsAfter(9500));  // a new descent
    EXPECT_FALSE(lowLightsAfter(9000));
}

TEST_F(MotionFlight, FlareStagesByHeightOverTheStaticCg) {
    currentAirport.icao = "LSZH";
    currentAirport.altitude = 1400;
    LiveAircraft ac = makeAircraft(AircraftCategory::Large, point(47.0, 8.0, 1450, 130, kStart, -700));
    ac.landing = 1;
    ac.setPhase(MovementPhase::Flying);
    struct Step {
        double agl;
        uint32_t stage;
        double altStep;
    } steps[] = {{50, 0, 0.0}, {38, 1, -0.1}, {28, 2, -0.075}, {18, 3, -0.05}, {11, 4, -0.025}};
    for (const auto& s : steps) {
        ac.heightAglFt = s.agl;
        ac.position[kPosAlt] = 1400 + s.agl;
        flareStep(ac);
        EXPECT_EQ(ac.flareStage, s.stage) << s.agl;
        if (s.stage) {
            EXPECT_DOUBLE_EQ(ac.altStep, s.altStep);
        }
    }
    EXPECT_EQ(ac.throttleIndex, 0u);
    // While flaring the nose never rises above -4 degrees.
    ac.pitchStep = -1.0;
    stepMotion(ac);
    EXPECT_NEAR(ac.position[kPosPitch], -4.0 * kDeg, 1e-12);
}

TEST_F(MotionFlight, RollOutEndsWhenTheHeadingTurnsOffTheRunwayTheShorterWay) {
    LiveAircraft ac = makeAircraft(AircraftCategory::Light, point(47.0, 8.0, 0, 60, kStart));
    ac.stream.push_back(point(47.001, 8.0, 0, 50, kStart + 300));
    ac.rollingOut = 1;
    ac.touchdownHeading = 359.0 * kDeg;
    ac.position[kPosHeading] = 2.0 * kDeg;  // 3 degrees across north: still on the runway
    rollOutStep(ac);
    auto events = takeEvents();
    EXPECT_EQ(ac.rollingOut, 1);
    EXPECT_EQ(lastEventData(events, vsim::kEvSpoilersSet), 0);
    EXPECT_EQ(ac.flapsIndex, 1u);
    ac.position[kPosHeading] = 30.0 * kDeg;  // turned off
    rollOutStep(ac);
    events = takeEvents();
    EXPECT_EQ(ac.rollingOut, 0);
    EXPECT_EQ(ac.flapsIndex, 0u);
    EXPECT_EQ(ac.throttleIndex, 0u);
    // Runway-exit lights: landing off, taxi on, cabin on.
    EXPECT_EQ(lastEventData(events, vsim::kEvLandingLightsSet), 0);
    EXPECT_EQ(lastEventData(events, vsim::kEvTaxiLightsSet), 1);
    EXPECT_EQ(lastEventData(events, vsim::kEvCabinLightsSet), 1);
}

TEST_F(MotionFlight, RotorcraftNeverGetGearFlapsOrSpoilers) {
    LiveAircraft heli = makeAircraft(AircraftCategory::Rotorcraft, point(47.0, 8.0, 0, 0, kStart));
    startTakeOff(heli);
    cruiseConfig(heli);
    heli.rollingOut = 1;
    heli.position[kPosHeading] = 1.0;
    rollOutStep(heli);
    const auto events = takeEvents();
    EXPECT_EQ(countEvent(events, vsim::kEvGearSet), 0u);
    EXPECT_EQ(countEvent(events, vsim::kEvFlapsSet), 0u);
    EXPECT_EQ(countEvent(events, vsim::kEvSpoilersSet), 0u);
    EXPECT_EQ(heli.throttleIndex, 4u);
}

TEST_F(MotionFlight, TickWindowKeepsTheAimTickWithinItsLimits) {
    LiveAircraft ac = makeAircraft(AircraftCategory::Large, point(47.0, 8.0, 5000, 250, kStart));
    ac.stream.push_back(point(47.1, 8.0, 5000, 250, kStart + 5000));
    ac.earlyWindowTicks = 1000;
    ac.lateWindowTicks = 1000;
    // The 6 nm to a point due in 30 s ask for 720 kt, more than one and a half times the feed's 250 kt: the late
    // limit.
    ac.stream[1].tick = kStart + 3000;
    setAimTick(ac, 10000);
    EXPECT_EQ(ac.stream[1].tick, kStart + 4000);
    ac.stream[1].tick = kStart + 5000;
    setAimTick(ac, 100);  // far too early: the early limit
    EXPECT_EQ(ac.stream[1].tick, kStart + 4000);
    // Within the windows the aircraft keeps the point's own time, as far as a speed between two thirds of the
    // estimate and one and a half times the feed's allows: it catches up with a lag, and waits when it would be
    // early.
    ac.stream[1].tick = kStart + 5000;
    setAimTick(ac, 4500);
    EXPECT_EQ(ac.stream[1].tick, kStart + 5000);
    ac.stream[1].tick = kStart + 5000;
    setAimTick(ac, 5900);
    EXPECT_EQ(ac.stream[1].tick, kStart + 5000);
    ac.stream[1].tick = kStart + 5000;
    setAimTick(ac, 3000);
    EXPECT_EQ(ac.stream[1].tick, kStart + 4500) << "at two thirds of the estimated speed at least";
    ac.lateWindowTicks = 3000;
    ac.stream[1].tick = kStart + 4000;
    setAimTick(ac, 8700);
    const double sixNm = gf_distanceNm(LatLon{47.0, 8.0}, LatLon{47.1, 8.0});
    EXPECT_EQ(ac.stream[1].tick, kStart + static_cast<uint32_t>(motion::ticksFor(sixNm, 375.0)))
        << "at one and a half times the feed's speed at most";
    // Where the reported speeds (100 kt) lag behind the positions, the leg after the point shows the feed's speed:
    // 6 nm more in 38.4 s (562 kt). Without it the estimate (216 kt) is the fastest.
    ac.stream[0].groundSpeedKt = 100.0;
    ac.stream[1].groundSpeedKt = 100.0;
    ac.stream[1].tick = kStart + 4000;
    setAimTick(ac, 10000);
    EXPECT_EQ(ac.stream[1].tick,
              kStart + static_cast<uint32_t>(motion::ticksFor(sixNm, 1.5 * sixNm * 360000.0 / 10000.0)));
    ac.stream.push_back(point(47.2, 8.0, 5000, 100, kStart + 7840));
    ac.stream[1].tick = kStart + 4000;
    setAimTick(ac, 10000);
    EXPECT_EQ(ac.stream[1].tick, kStart + 4000);
    ac.stream.pop_back();
    ac.lateWindowTicks = 1000;
    ac.stream[1].groundSpeedKt = 250.0;
    ac.stream[0].groundSpeedKt = 250.0;
    // While extending, the aim tick is simply now + T.
    ac.extendCount = 3;
    setAimTick(ac, 100);
    EXPECT_EQ(ac.stream[1].tick, kStart + 100);
    // Never before now.
    ac.extendCount = 0;
    ac.stream[1].tick = kStart - 5000;
    setAimTick(ac, 25);
    EXPECT_EQ(ac.stream[1].tick, kStart);
    // Ticks from distance and speed: nm x 360000 / kt, at least 25.
    EXPECT_EQ(motion::ticksFor(1.0, 360.0), 1000);
    EXPECT_EQ(motion::ticksFor(0.0001, 360.0), 25);
    EXPECT_EQ(motion::ticksFor(1.0, 0.0), 360000);
}

TEST_F(MotionFlight, StepMotionNeverLeavesANaNAndWrapsHeadingAndLongitude) {
    LiveAircraft ac = makeAircraft(AircraftCategory::Large, point(10.0, 179.9999, 5000, 250, kStart));
    ac.setPhase(MovementPhase::Flying);
    ac.position[kPosHeading] = 6.28;
    ac.headingStep = 0.01;
    ac.lonStep = 0.001;
    stepMotion(ac);
    EXPECT_GE(ac.position[kPosHeading], 0.0);
    EXPECT_LT(ac.position[kPosHeading], motion::kTwoPi);
    EXPECT_LT(ac.position[kPosLon], -179.0);
    ac.pitchStep = std::numeric_limits<double>::quiet_NaN();
    ac.headingStep = std::numeric_limits<double>::infinity();
    ac.altStep = std::numeric_limits<double>::quiet_NaN();
    stepMotion(ac);
    EXPECT_TRUE(finitePosition(ac));
}

TEST_F(MotionFlight, LiftOffOverGroundPointsLeadsToTheFirstAirbornePointAtItsTick) {
    // In the air, but the points ahead still lie on the ground: the climbing stream skips to its
    // first airborne point, and the aircraft must get there at that point's tick.
    LiveAircraft ac = makeAircraft(AircraftCategory::Large, point(47.0, 8.0, 0.0, 150, kStart, 500));
    ac.onGround = 0;
    ac.setPhase(MovementPhase::Flying);
    ac.heightAglFt = 50.0;
    ac.stream.push_back(point(47.001, 8.0, 0.0, 150, kStart + 200, 500));
    ac.stream.push_back(point(47.002, 8.0, 0.0, 150, kStart + 400, 500));
    ac.stream.push_back(point(47.006, 8.0, 400.0, 160, kStart + 1200, 1500));
    ac.stream.push_back(point(47.010, 8.0, 800.0, 170, kStart + 2000, 1500));
    ac.position[kPosHeading] = 0.0;
    nextPos(ac);
    ASSERT_EQ(ac.stream.size(), 2u);
    ASSERT_DOUBLE_EQ(ac.stream[0].latitude, 47.006);
    const uint32_t due = ac.stream[0].tick;
    for (uint32_t t = kStart; t < due; ++t) stepMotion(ac);
    EXPECT_NEAR(ac.position[kPosLat], 47.006, 1e-9);
    EXPECT_NEAR(ac.position[kPosLon], 8.0, 1e-9);
}

// An aircraft whose object is being set up moves with its feed, and once it moves by itself goes on at the speed it
// moved at. Its feed's place that jumps in a tick (a report after a gap, its place held at the one before) is no
// such speed: it goes on at its feed's 160 kt, not at thousands of knots.
TEST_F(MotionFlight, AJumpOfItsFeedsPlaceWhileItsObjectIsSetUpIsNoSpeed) {
    LiveAircraft ac = makeAircraft(AircraftCategory::Large, point(51.478, -0.318, 1300.0, 160.0, kStart - 6500));
    ac.stream.push_back(point(51.4777, -0.405, 300.0, 160.0, kStart + 1000));
    ac.simState = SimState::Adding2Sim;
    ac.objectId = 0;
    ac.groundKt = 160.0;
    lf_appendLive(LiveAircraft(ac));
    LiveAircraft& live = liveList.back();
    updateLiveAc(live);
    EXPECT_GT(gf_distanceNm(LatLon{51.478, -0.318}, LatLon{live.position[kPosLat], live.position[kPosLon]}), 2.0);
    EXPECT_LE(live.groundKt, 160.0);
}
