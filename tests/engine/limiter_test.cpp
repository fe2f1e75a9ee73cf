// The pose limiter on its own: whatever a step of the motion proposes, the pose sent differs from the last one sent
// only within what the aircraft's state and category allow.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/limiter.h"
#include "engine/motion_limits.h"
#include "engine/phase.h"
#include "tests/engine/motion_fixture.h"

using namespace motiontest;

namespace {

constexpr double kLat = 47.0, kLon = 8.0;
constexpr double kMetresPerDegLat = 111132.95;
constexpr double kKtPerMetrePerTick = 100.0 / 0.5144444444444445;

// A large aircraft on the ground in a state, its last pose sent a tick ago at kLat / kLon, heading and moving north
// at fromKt.
LiveAircraft sentAt(MotionState state, double fromKt, AircraftCategory category = AircraftCategory::Large) {
    LiveAircraft ac = makeAircraft(category, point(kLat, kLon, 0, fromKt, kStart));
    ac.motionState = state;
    ac.groundKt = fromKt;
    SentPose& m = ac.sent;
    m.latitude = kLat;
    m.longitude = kLon;
    m.altitudeFt = 8.0;
    m.headingRad = 0.0;
    m.trackNorth = 1.0;
    m.trackEast = 0.0;
    m.kt = fromKt;
    m.groundFt = 0.0;
    m.groundKnown = 1;
    m.tick = engineTick.load() - 1;
    m.known = 1;
    m.shown = 1;
    return ac;
}

// The motion proposes a move north (south where negative) of metres in the tick, at that speed.
void propose(LiveAircraft& ac, double metresNorth) {
    ac.groundKt = std::fabs(metresNorth) * kKtPerMetrePerTick;
    ac.position[kPosLat] = kLat + metresNorth / kMetresPerDegLat;
    ac.position[kPosLon] = kLon;
    ac.position[kPosHeading] = 0.0;
}

// The speed of the pose sent (kt), signed by its way (north positive).
double sentKt(const LiveAircraft& ac) { return (ac.position[kPosLat] - kLat) * kMetresPerDegLat * kKtPerMetrePerTick; }

}  // namespace

using Limiter = MotionTest;

// On the ground the speed changes per tick no more than the state lets the aircraft speed up and brake (a large
// aircraft: 3 kt a second up and 4 down taxiing, 7 and 9 on a runway, a tug's 6 either way); a rejected take-off only
// brakes, a roll-out gains less than a knot a second.
TEST_F(Limiter, OnTheGroundTheSpeedChangesOnlyAsTheStateAllows) {
    struct Case {
        const char* name;
        MotionState state;
        double fromKt, proposedKt;
        double lowestKt, highestKt;
    } cases[] = {
        {"a taxi speeds up", MotionState::Taxi, 10.0, 20.0, 10.0, 10.035},
        {"a taxi brakes to a stand-still", MotionState::Taxi, 10.0, 0.0, 9.955, 9.965},
        {"a taxi within its limits", MotionState::Taxi, 10.0, 10.02, 10.0199, 10.0201},
        {"a line-up speeds up as a roll", MotionState::LineUp, 10.0, 20.0, 10.065, 10.075},
        {"a line-up under a taxi's cap", MotionState::LineUp, 60.0, 61.0, 59.999, 60.0001},
        {"a push-back sets off at a tug's pace", MotionState::PushBack, 0.0, 5.9, 0.059, 0.063},
        {"a push-back stops at a tug's pace", MotionState::PushBack, 5.0, 0.0, 4.937, 4.941},
        {"a take-off roll speeds up", MotionState::TakeOffRoll, 60.0, 70.0, 60.065, 60.075},
        {"a take-off roll within its limits", MotionState::TakeOffRoll, 60.0, 60.05, 60.0499, 60.0501},
        {"a roll-out speeds up", MotionState::RollOut, 60.0, 61.0, 60.0064, 60.0069},
        {"a roll-out brakes to a stand-still", MotionState::RollOut, 60.0, 0.0, 59.905, 59.915},
        {"a rejected take-off speeds up", MotionState::RejectedTakeOff, 30.0, 31.0, 29.999, 30.0011},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LiveAircraft ac = sentAt(c.state, c.fromKt);
        propose(ac, c.proposedKt / kKtPerMetrePerTick);
        limitPose(ac);
        EXPECT_GE(sentKt(ac), c.lowestKt);
        EXPECT_LE(sentKt(ac), c.highestKt);
        // The steering goes on from the speed sent.
        EXPECT_NEAR(ac.groundKt, sentKt(ac), 1e-6);
        EXPECT_NEAR(ac.sent.kt, sentKt(ac), 1e-6);
    }
}

// A move its motion would turn back on its way (a stop put back where the step came from, a curve's end passed) is
// none: braking, the aircraft goes on the way it went.
TEST_F(Limiter, BrakingItGoesOnAlongItsWayNeverBack) {
    LiveAircraft ac = sentAt(MotionState::Taxi, 10.0);
    propose(ac, -2.0);
    limitPose(ac);
    EXPECT_NEAR(sentKt(ac), 9.96, 0.005);
    EXPECT_NEAR(ac.position[kPosLon], kLon, 1e-12);
}

// A move its motion sets sideways on the ground (its way put back onto a line beside it, 45 degrees off in one tick)
// bends the way the wheels roll only as far as the nose may turn in the tick at that speed, at the speed proposed;
// tick after tick it turns onto the new way no faster than the nose does.
TEST_F(Limiter, ASideStepOnTheGroundBendsItsWayOnlyAsFarAsItsNoseMayTurn) {
    struct Case {
        const char* name;
        MotionState state;
        double kt;
    } cases[] = {
        {"rolling out", MotionState::RollOut, 60.0},
        {"taxiing", MotionState::Taxi, 15.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setNow(kStart);
        LiveAircraft ac = sentAt(c.state, c.kt);
        const double mostPerTick = limits::turnPerTick(ac, c.kt) * limits::kSlackShare;
        double turnedRad = 0.0;
        for (int tick = 1; tick <= 100; ++tick) {
            const double step = c.kt / kKtPerMetrePerTick;
            const double fromLat = ac.sent.latitude, fromLon = ac.sent.longitude;
            const double lonScale = kMetresPerDegLat * std::cos(fromLat * kDeg);
            ac.groundKt = c.kt;
            ac.position[kPosLat] = fromLat + step * std::cos(45.0 * kDeg) / kMetresPerDegLat;
            ac.position[kPosLon] = fromLon + step * std::sin(45.0 * kDeg) / lonScale;
            ac.position[kPosHeading] = 0.0;
            limitPose(ac);
            const double north = (ac.position[kPosLat] - fromLat) * kMetresPerDegLat;
            const double east = (ac.position[kPosLon] - fromLon) * lonScale;
            const double way = std::atan2(east, north);
            EXPECT_LE(std::fabs(way - turnedRad), mostPerTick * 1.001 + 1e-7) << "tick " << tick;
            EXPECT_NEAR(std::hypot(north, east) * kKtPerMetrePerTick, c.kt, 0.01) << "tick " << tick;
            turnedRad = way;
            setNow(kStart + tick);
        }
        EXPECT_GT(turnedRad, 50.0 * mostPerTick);
        EXPECT_LT(turnedRad, 45.0 * kDeg);
    }
}

// A touch-and-go rolls on into its take-off: the machine takes it from the roll-out to a take-off roll, which speeds
// up, where a roll-out never does.
TEST_F(Limiter, ATouchAndGoSpeedsUpAsATakeOffRoll) {
    LiveAircraft ac = sentAt(MotionState::RollOut, 80.0);
    ac.onGround = 1;
    ac.rollingOut = 1;
    ac.takingOff = 1;
    motionStateStep(ac);
    EXPECT_EQ(motionStateName(ac.motionState), "take_off_roll");
    propose(ac, 81.0 / kKtPerMetrePerTick);
    limitPose(ac);
    EXPECT_GT(sentKt(ac), 80.06);
}

// In its flare the aircraft bleeds speed: a move its motion proposes faster than the last pose (making good a lag
// behind its feed) goes at the last pose's speed, which its roll-out would otherwise carry on; in the approach before
// it, the air's own change of speed stands.
TEST_F(Limiter, AFlareNeverSpeedsUp) {
    for (const MotionState state : {MotionState::Flare, MotionState::Approach}) {
        SCOPED_TRACE(motionStateName(state));
        LiveAircraft ac = sentAt(state, 130.0);
        ac.onGround = 0;
        ac.sent.inAir = 1;
        ac.sent.altitudeFt = ac.position[kPosAlt] = 40.0;
        propose(ac, 131.0 / kKtPerMetrePerTick);
        ac.position[kPosAlt] = 39.9;
        limitPose(ac);
        if (state == MotionState::Flare)
            EXPECT_NEAR(sentKt(ac), 130.0, 0.01);
        else
            EXPECT_NEAR(sentKt(ac), 131.0, 0.01);
    }
}

// A heading its motion snaps round at 1 kt (284, 155, 357 and 269 degrees, a second each) turns no faster than the
// aircraft turns in its state: taxiing at that speed by a few degrees a second, behind a tug as fast as the tug turns
// it, a helicopter's hover as fast as it turns standing, in the air as fast as its category turns.
TEST_F(Limiter, AHeadingSnappedRoundAtACrawlTurnsOnlyAsTheStateAllows) {
    struct Case {
        const char* name;
        MotionState state;
        AircraftCategory category;
        double mostDegPerSec;
    } cases[] = {
        {"taxiing", MotionState::Taxi, AircraftCategory::Large, 0.514 / 9.0 / kDeg},
        {"pushed back", MotionState::PushBack, AircraftCategory::Large, 6.0},
        {"hovering", MotionState::Hover, AircraftCategory::Rotorcraft, 20.0},
        {"in the air", MotionState::Air, AircraftCategory::Large, 3.0},
    };
    constexpr double kSnapsDeg[] = {155.0, 357.0, 269.0, 284.0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setNow(kStart);
        LiveAircraft ac = sentAt(c.state, 1.0, c.category);
        ac.sent.headingRad = 284.0 * kDeg;
        double worstDegPerSec = 0.0;
        for (int second = 0; second < 8; ++second) {
            const double before = ac.sent.headingRad;
            for (int tick = 0; tick < 100; ++tick) {
                setNow(now() + 1);
                ac.position[kPosLat] = ac.sent.latitude + 1.0 / kKtPerMetrePerTick / kMetresPerDegLat;
                ac.position[kPosLon] = ac.sent.longitude;
                ac.position[kPosAlt] = ac.sent.altitudeFt;
                ac.position[kPosHeading] = kSnapsDeg[second % 4] * kDeg;
                ac.groundKt = 1.0;
                limitPose(ac);
            }
            const double turned = std::fabs(std::remainder(ac.sent.headingRad - before, 2.0 * M_PI)) / kDeg;
            worstDegPerSec = std::max(worstDegPerSec, turned);
        }
        EXPECT_LE(worstDegPerSec, c.mostDegPerSec * 1.03 + 0.01);
        EXPECT_GT(worstDegPerSec, c.mostDegPerSec * 0.5) << "turns towards the heading proposed";
    }
}
