// A departure first seen anywhere in its take-off roll, and an arrival first seen in its roll-out: the feed's
// answers go through the record parser as the traffic reader's do (with the field elevation and the park
// airport of the case, or none), each answer is handed to the engine as a batch every 2 s, and a stand-in of the
// simulator reports the ground under each object as the simulator link does. The departure must roll, lift off
// and climb with its feed; both must go when their feed has ended.
#include <cmath>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tests/engine/feed_flight.h"

using namespace feedflight;

namespace {

constexpr double kRunwayDeg = 249.66;
constexpr double kRollSec = 60.0;       // a departure's roll: 0 to 150 kt
constexpr double kTouchdownSec = 60.0;  // an arrival's touchdown at 140 kt
constexpr double kFeedEndSec = 240.0;

// A departure from the start of its roll: 2.5 kt a second along the runway to 150 kt, lift-off at 60 s, then
// 2000 ft a minute up to 180 kt, a right turn of 90 degrees from 120 s to 150 s and on, to 240 s.
std::vector<FeedPoint> departure(const LatLon& start, double elevationFt) {
    std::vector<FeedPoint> points;
    LatLon p = start;
    double track = kRunwayDeg;
    constexpr double dt = 0.1;
    for (int step = 0; step <= static_cast<int>(kFeedEndSec / dt); ++step) {
        const double t = step * dt;
        const bool ground = t < kRollSec;
        const double gs = ground ? 2.5 * t : std::min(150.0 + (t - kRollSec), 180.0);
        if (step % 10 == 0)
            points.push_back({p, ground ? elevationFt : elevationFt + 2000.0 * (t - kRollSec) / 60.0, gs, track,
                              ground ? 0.0 : 2000.0, ground, track});
        if (t >= 120.0 && t < 150.0) track = std::fmod(track + 3.0 * dt, 360.0);
        p = offset(p, track, gs * dt / 3600.0);
    }
    return points;
}

// An arrival: 60 s of final at 140 kt down 700 ft a minute, touchdown at the start of the runway, 2.5 kt a
// second slower to 20 kt, a right turn off the runway at 15 kt from 110 s to 120 s, a taxi at 15 kt and a stop
// at 230 s, to 240 s.
std::vector<FeedPoint> arrival(const LatLon& touchdown, double elevationFt) {
    std::vector<FeedPoint> points;
    LatLon p = offset(touchdown, kRunwayDeg + 180.0, 140.0 * kTouchdownSec / 3600.0);
    double track = kRunwayDeg;
    constexpr double dt = 0.1;
    for (int step = 0; step <= static_cast<int>(kFeedEndSec / dt); ++step) {
        const double t = step * dt;
        const bool ground = t >= kTouchdownSec;
        const double gs = !ground     ? 140.0
                          : t < 108.0 ? std::max(140.0 - 2.5 * (t - kTouchdownSec), 20.0)
                          : t < 230.0 ? 15.0
                                      : 0.0;
        if (step % 10 == 0)
            points.push_back({p, ground ? elevationFt : elevationFt + 700.0 * (kTouchdownSec - t) / 60.0, gs, track,
                              ground ? 0.0 : -700.0, ground, track});
        if (t >= 110.0 && t < 120.0) track = std::fmod(track + 9.0 * dt, 360.0);
        p = offset(p, track, gs * dt / 3600.0);
    }
    return points;
}

// From this long after its creation, the aircraft is within kAlongFeedM of its feed.
constexpr double kSettleSec = 5.0;
constexpr double kAlongFeedM = 50.0;

const LatLon kEddf{50.0333, 8.5706};
const LatLon kRunway25C{50.0448, 8.5862};
const LatLon kElsewhere{50.4000, 8.9000};  // about 25 nm from the park airport

}  // namespace

// The roll walks from standing still at its start to 150 kt at lift-off; the aircraft is first seen at
// every 5 s of it, once with its feed going on without a break (and then it rolls and climbs out where its feed
// is) and once with the aircraft missing from the answers for 40 s after its third one. Without a park airport the parser knows no field elevation: the fast
// part of the roll comes as airborne at the field's height, the slow part not at all. At an airport that is
// not the park airport the same holds with the park airport's elevation: above it the fast part reads
// airborne, below it the roll is never seen.
TEST(TakeOffRoll, FirstSeenAnywhereInItsRollItRollsLiftsOffClimbsAndGoesWhenItsFeedEnds) {
    const Airports cases[] = {
        {"at the park airport", kRunway25C, 364.0, parkAirport("EDDF", kEddf, 364.0)},
        {"without a park airport", kRunway25C, 364.0, std::nullopt},
        {"at a higher airport than the park airport", kElsewhere, 1200.0, parkAirport("EDDF", kEddf, 364.0)},
        {"at a lower airport than the park airport", kElsewhere, 100.0, parkAirport("EDDF", kEddf, 364.0)},
    };
    for (const Airports& airports : cases) {
        const std::vector<FeedPoint> track = departure(airports.runway, airports.runwayElevationFt);
        for (double gap : {0.0, 40.0}) {
            for (double firstSeen = 0.0; firstSeen <= kRollSec; firstSeen += 5.0) {
                SCOPED_TRACE(fmt::format("{}, first seen {:.0f} s into the roll ({:.1f} kt), missing {:.0f} s",
                                         airports.name, firstSeen, 2.5 * firstSeen, gap));
                const Flight run = fly(airports, track, firstSeen, gap);
                EXPECT_TRUE(run.violations.empty()) << run.violations.front();
                EXPECT_GE(run.objects, 1);
                EXPECT_GT(run.highestFt, airports.runwayElevationFt + 3000.0) << "climbs with its feed";
                EXPECT_GE(run.lastPointMissNm, 0.0) << "in the simulator when its last point is due";
                EXPECT_LT(run.lastPointMissNm, 1.0) << "where its last point is, when that is due";
                EXPECT_TRUE(run.removed);
                EXPECT_LE(run.removedAfterFeedSec, 120) << "removed after its feed ended, with no long wait";
                // With its feed going on without a break: along its roll and its climb-out, from a few seconds
                // after its creation, it is where its feed is.
                if (gap > 0.0) continue;
                const double created = run.samples.empty() ? 0.0 : run.feedSecondsAt(run.samples.front().tick);
                double worstM = 0.0, worstAt = 0.0;
                for (const Sample& x : run.samples) {
                    const double sec = run.feedSecondsAt(x.tick);
                    if (sec < created + kSettleSec) continue;
                    if (sec > kRollSec + 60.0) break;
                    const double m = gf_distanceNm(feedAt(track, sec).position, x.position) * kMetresPerNm;
                    if (m > worstM) {
                        worstM = m;
                        worstAt = sec;
                    }
                }
                EXPECT_LT(worstM, kAlongFeedM)
                    << fmt::format("{:.0f} m from its feed {:.1f} s into the roll", worstM, worstAt);
            }
        }
    }
}

// A departure that waits at the start of its roll with its nose 110 degrees off the runway (its feed's track from the
// taxi there): it turns onto the runway as it sets off, and that turn carries it off the runway's line. It comes back
// onto the line as its speed allows, without swinging across it and back, and lifts off with its nose along it.
TEST(TakeOffRoll, AnAircraftThatTurnsOntoItsRollOffTheLineComesBackOntoItWithoutSwingingAcrossIt) {
    const Airports airports{"at the park airport", kRunway25C, 364.0, parkAirport("EDDF", kEddf, 364.0)};
    constexpr double kWaitSec = 40.0, kNoseOffDeg = 110.0;
    std::vector<FeedPoint> track;
    for (int s = 0; s < static_cast<int>(kWaitSec); ++s)
        track.push_back({kRunway25C, 364.0, 0.0, kRunwayDeg + kNoseOffDeg, 0.0, true, kRunwayDeg + kNoseOffDeg});
    for (const FeedPoint& p : departure(kRunway25C, 364.0)) track.push_back(p);
    const Flight run = fly(airports, track, 0.0);
    ASSERT_FALSE(run.samples.empty());
    // Metres to the right of the runway's line through the roll's start (negative: to the left).
    auto rightOfLine = [](const LatLon& p) {
        const double m = gf_distanceNm(kRunway25C, p) * kMetresPerNm;
        return m * std::sin((gf_initialBearing(kRunway25C, p) / kDeg - kRunwayDeg) * kDeg);
    };
    double farthestM = 0.0, acrossM = 0.0, noseOffDeg = 0.0;
    bool aligned = false;
    for (const Sample& x : run.samples) {
        const double sec = run.feedSecondsAt(x.tick);
        if (sec > kWaitSec + kRollSec) break;
        const double off = rightOfLine(x.position);
        const double nose = std::fabs(std::remainder(x.headingDeg - kRunwayDeg, 360.0));
        aligned = aligned || nose < 15.0;
        if (!aligned) continue;
        // The side it came out of the turn on, and how far it went across to the other.
        if (std::fabs(off) > std::fabs(farthestM) && (farthestM == 0.0 || off * farthestM > 0.0)) farthestM = off;
        if (off * farthestM < 0.0) acrossM = std::max(acrossM, std::fabs(off));
        if (sec > kWaitSec + kRollSec - 10.0) noseOffDeg = std::max(noseOffDeg, nose);
    }
    EXPECT_GT(std::fabs(farthestM), 10.0) << "the turn onto the runway carries it off the line";
    EXPECT_LT(acrossM, 2.0) << fmt::format("came out {:.1f} m off the line, swung {:.1f} m across it", farthestM,
                                           acrossM);
    EXPECT_LT(noseOffDeg, 3.0) << "its nose off the runway in its last 10 s on the ground";
}

// An arrival first seen anywhere in its roll-out where the feed reports no ground traffic (without a park
// airport, or at another airport than the park airport): the feed's points end where it slows to 35 kt. It
// rolls out with them, neither holds on the runway as if it waited for its taxi nor takes off again, and goes.
TEST(TakeOffRoll, AnArrivalFirstSeenInItsRollOutWhereTheFeedShowsNoGroundTrafficGoesWhenItsPointsEnd) {
    const Airports cases[] = {
        {"without a park airport", kRunway25C, 364.0, std::nullopt},
        {"at a higher airport than the park airport", kElsewhere, 1200.0, parkAirport("EDDF", kEddf, 364.0)},
    };
    for (const Airports& airports : cases) {
        const std::vector<FeedPoint> track = arrival(airports.runway, airports.runwayElevationFt);
        for (double firstSeen = kTouchdownSec; firstSeen <= kTouchdownSec + 35.0; firstSeen += 5.0) {
            SCOPED_TRACE(fmt::format("{}, first seen {:.0f} s into the roll-out ({:.1f} kt)", airports.name,
                                     firstSeen - kTouchdownSec, 140.0 - 2.5 * (firstSeen - kTouchdownSec)));
            const Flight run = fly(airports, track, firstSeen);
            EXPECT_TRUE(run.violations.empty()) << run.violations.front();
            EXPECT_EQ(run.objects, 1);
            EXPECT_LT(run.highestFt, airports.runwayElevationFt + 100.0) << "never takes off again";
            EXPECT_LT(run.farthestNm, run.fedFarthestNm + 0.05) << "never rolls on beyond its feed";
            EXPECT_TRUE(run.removed);
            EXPECT_LE(run.removedAfterFeedSec, 60) << "removed after its points ended, with no long wait";
        }
    }
}
