// A departure from a stand at the park airport, with its feed's push-back, taxi, holds, take-off roll and
// climb-out: the feed's answers go through the record parser and the engine as the traffic reader's do
// (tests/engine/feed_flight.h). The aircraft keeps pace with its feed all the way: its roll starts and it lifts off
// when its feed's does, and it climbs out where its feed has it.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "airports/apf_reader.h"
#include "airports/parking.h"
#include "airports/stands.h"
#include "foundation/engine_clock.h"
#include "tests/common/engine_harness.h"
#include "tests/engine/feed_flight.h"

using namespace feedflight;

namespace {

constexpr double kRunwayDeg = 249.66;
constexpr double kStandDeg = 340.0;  // the stand's heading (where the nose points)
constexpr double kElevationFt = 364.0;
const LatLon kEddf{50.0333, 8.5706};
const LatLon kStand{50.0480, 8.5700};

// One piece of the feed's way out: taxi along a track, or stand still.
struct Leg {
    double trackDeg;  // the taxi's track; ignored for a stop
    double metres;    // 0 for a stop
    double seconds;   // the stop's length
};

// The feed's departure: 60 s on the stand, a push-back of 60 m at 3 kt and 20 s standing, the taxi legs at 15 kt
// (turning at 5 degrees a second, slowing to stand still at each stop), 30 s holding short of the runway, the
// line-up and 10 s standing on it, then the roll along it at 2.5 kt a second to 150 kt, the lift-off and a climb at
// 2000 ft a minute, speeding up to 200 kt, for four minutes.
struct Departure {
    std::vector<FeedPoint> track;  // one point a second
    double rollStartSec = 0.0;     // when the feed passes 40 kt on the runway
    double liftOffSec = 0.0;
};

Departure departure(const std::vector<Leg>& legs) {
    Departure d;
    LatLon p = kStand;
    double t = 0.0;
    double track = kStandDeg;
    double gs = 0.0;
    double alt = kElevationFt;
    double vs = 0.0;
    bool ground = true;
    bool pushing = false;  // the nose points the other way
    double nextSample = 0.0;
    constexpr double dt = 0.1;
    auto advance = [&](double seconds) {
        for (double end = t + seconds; t < end - 1e-9; t += dt) {
            if (t >= nextSample - 1e-9) {
                d.track.push_back({p, alt, gs, track, vs, ground, pushing ? kStandDeg : track});
                nextSample += 1.0;
            }
            p = offset(p, track, gs * dt / 3600.0);
            if (!ground) alt += vs * dt / 60.0;
        }
    };
    // On the stand, then pushed back (the nose stays on the stand's heading; the feed's track points backwards).
    advance(60.0);
    track = std::fmod(kStandDeg + 180.0, 360.0);
    gs = 3.0;
    pushing = true;
    advance(60.0 / 1852.0 * 3600.0 / 3.0);
    gs = 0.0;
    pushing = false;
    advance(20.0);
    auto taxi = [&](double toTrack, double metres, double speed, bool stopAtEnd) {
        double left = metres;
        while (left > 0.0) {
            const double turn = std::remainder(toTrack - track, 360.0);
            track = std::fmod(track + std::clamp(turn, -5.0 * dt, 5.0 * dt) + 360.0, 360.0);
            // Speed up at 1 kt a second, slow down in time for a stop at 1.5 kt a second.
            const double stopIn = gs * gs / (2.0 * 1.5) / 3600.0 * 1852.0;
            gs = stopAtEnd && left <= stopIn + 1.0 ? std::max(gs - 1.5 * dt, 2.0) : std::min(gs + 1.0 * dt, speed);
            left -= gs * dt / 3600.0 * 1852.0;
            advance(dt);
        }
        if (stopAtEnd) gs = 0.0;
    };
    for (size_t i = 0; i < legs.size(); ++i) {
        if (legs[i].metres > 0.0)
            taxi(legs[i].trackDeg, legs[i].metres, 15.0, i + 1 == legs.size() || legs[i + 1].metres == 0.0);
        else
            advance(legs[i].seconds);
    }
    // Holding short of the runway, then lining up on it (a quarter turn at 8 kt), a short stop, and the roll.
    advance(30.0);
    taxi(kRunwayDeg, 60.0, 8.0, true);
    advance(10.0);
    while (gs < 150.0) {
        gs += 2.5 * dt;
        if (gs >= 40.0 && d.rollStartSec == 0.0) d.rollStartSec = t;
        advance(dt);
    }
    d.liftOffSec = t;
    ground = false;
    vs = 2000.0;
    while (t < d.liftOffSec + 240.0) {
        gs = std::min(gs + 0.5 * dt, 200.0);
        advance(dt);
    }
    return d;
}

// The stand the aircraft is first seen on, at the park airport.
void standAtTheStart(EngineHarness&) {
    currentStands.clear();
    currentStands.emplace_back("V12", std::vector<StandOption>{}, kStand.latitude, kStand.longitude, kStandDeg * kDeg,
                               30.0, 1, 1, 1);
    gf_numberAndCoupleStands(currentStands);
}

// The aircraft's own speed over the ground, from its positions a second apart.
double speedAt(const std::vector<Sample>& s, size_t i) {
    if (i < 100) return 0.0;
    return gf_distanceNm(s[i - 100].position, s[i].position) * 3600.0;
}

}  // namespace

TEST(Departure, FromItsStandItKeepsPaceWithItsFeedRollsAndLiftsOffWithItAndClimbsOutWhereItsFeedIs) {
    struct Case {
        const char* name;
        std::vector<Leg> legs;
    };
    // The roll starts where the taxi ends. The long taxi is 3250 m, the short one 400 m.
    const Case cases[] = {
        {"a long taxi", {{250.0, 900.0, 0}, {160.0, 600.0, 0}, {70.0, 1500.0, 0}, {160.0, 250.0, 0}}},
        {"a short taxi", {{250.0, 150.0, 0}, {160.0, 250.0, 0}}},
        {"a taxi that holds twice",
         {{250.0, 600.0, 0},
          {0.0, 0.0, 45.0},
          {160.0, 400.0, 0},
          {0.0, 0.0, 30.0},
          {70.0, 600.0, 0},
          {160.0, 200.0, 0}}},
    };
    const Airports airports{"at the park airport", kStand, kElevationFt, parkAirport("EDDF", kEddf, kElevationFt)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Departure d = departure(c.legs);
        const Flight run = fly(airports, d.track, 0.0, 0.0, {.who = Identity{}, .setUp = standAtTheStart});
        EXPECT_TRUE(run.violations.empty()) << run.violations.front();
        ASSERT_FALSE(run.samples.empty());
        EXPECT_TRUE(run.samples.front().phase == MovementPhase::Parked) << "created on its stand";
        std::optional<double> rollStart, liftOff;
        for (size_t i = 0; i < run.samples.size(); ++i) {
            const Sample& x = run.samples[i];
            const double feedSec = run.feedSecondsAt(x.tick);
            if (!rollStart && feedSec > d.rollStartSec - 60.0 && speedAt(run.samples, i) >= 40.0) rollStart = feedSec;
            if (!liftOff && !x.onGround) liftOff = feedSec;
            if (liftOff && feedSec <= d.liftOffSec + 180.0) {
                const double behind = gf_distanceNm(x.position, feedAt(d.track, feedSec).position);
                EXPECT_LE(behind, 0.3) << fmt::format("{:.2f} nm from its feed {:.0f} s after the feed's lift-off",
                                                      behind, feedSec - d.liftOffSec);
                if (behind > 0.3) break;
            }
        }
        ASSERT_TRUE(rollStart && liftOff);
        EXPECT_NEAR(*rollStart, d.rollStartSec, 5.0) << "passes 40 kt on the runway when its feed does";
        EXPECT_NEAR(*liftOff, d.liftOffSec, 5.0) << "lifts off when its feed does";
    }
}
