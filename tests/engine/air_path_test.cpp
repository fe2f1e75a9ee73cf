// Live aircraft in the air keep to their feed's clean path at a steady speed, flown through the record parser and the
// engine (tests/engine/feed_flight.h): a stray position, a feed reported every 10 s, positions that stand and then jump
// on, a creation mid-flight, altitudes that jump between two levels or drop for a single report draw no surge of
// speed, no sideways flight, no swing of the nose and no climb or descent against the feed.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "foundation/engine_clock.h"
#include "tests/engine/feed_flight.h"

using namespace feedflight;

namespace {

const LatLon kRunway{50.0448, 8.5862};
const Airports kNoPark{"without a park airport", kRunway, 364.0, std::nullopt};
// The user flies 20 nm north-east of the runway (feed_flight.h); the flights pass near it.
const LatLon kUser = offset(kRunway, 45.0, 20.0);

// What no aircraft does in the air.
constexpr double kCruiseKtPerSec = 3.0;             // its speed over 3 s against the 3 s before
constexpr double kApproachKtPerSec = 5.0;           // ... on an approach
constexpr double kSpeedShare = 0.1;                 // against its feed's clean speed, once 60 s in the simulator,
constexpr double kSpeedMarginKt = 20.0;             // ... this more or less
constexpr double kPathNm = 0.5;                     // that long in, from its feed's clean path
constexpr double kNoseOffDeg = 10.0;                // its nose off the way it moves
constexpr double kTurnDegPerSec = 3.0 + 0.5;        // an airliner's turn over a second, and a little for the measure
constexpr double kRotorTurnDegPerSec = 10.0 + 0.5;  // ... a helicopter's
constexpr double kAgainstFt = 100.0;                // a climb (descent) in 10 s while its feed descends (climbs)

// A flight along a course from a point: its speed, altitude and vertical speed, and the course after `turnAtSec` turned
// at 3 degrees a second by turnDeg, one point a second for `seconds`.
struct Course {
    LatLon from;
    double courseDeg, speedKt, startFt, vsFpm;
    double turnAtSec = 1e9, turnDeg = 0.0;
    double speedUpKtPerSec = 0.0;
    double leastKt = 0.0;  // it slows down to no less than this
};
std::vector<FeedPoint> fly(const Course& c, int seconds) {
    std::vector<FeedPoint> track;
    LatLon p = c.from;
    double course = c.courseDeg;
    auto ktAt = [&c](double t) { return std::max(c.speedKt + c.speedUpKtPerSec * t, c.leastKt); };
    for (int t = 0; t <= seconds; ++t) {
        const double kt = ktAt(t);
        track.push_back({p, c.startFt + c.vsFpm * t / 60.0, kt, std::fmod(course + 360.0, 360.0), c.vsFpm, false,
                         std::fmod(course + 360.0, 360.0)});
        if (t >= c.turnAtSec && std::fabs(course - c.courseDeg) < std::fabs(c.turnDeg))
            course += std::clamp(c.turnDeg - (course - c.courseDeg), -3.0, 3.0);
        p = offset(p, course, (kt + ktAt(t + 1.0)) / 2.0 / 3600.0);
    }
    return track;
}

// A number in no pattern for a second of the track, 0 to 1.
double scatter(int sec, uint32_t salt) {
    uint32_t x = (static_cast<uint32_t>(sec) + salt * 7919u) * 2654435761u;
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    x ^= x >> 15;
    return static_cast<double>(x % 10007) / 10006.0;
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

double bearingDeg(const LatLon& a, const LatLon& b) { return gf_initialBearing(a, b) / kDeg; }
double offDeg(double a, double b) { return std::fabs(std::remainder(a - b, 360.0)); }

// The samples in the air, `span` ticks apart, both held by one object in a row.
template <typename Each>
void inTheAir(const Flight& run, size_t span, Each each) {
    const auto& s = run.samples;
    for (size_t i = 0; i + span < s.size(); ++i) {
        const Sample& a = s[i];
        const Sample& b = s[i + span];
        if (a.onGround || b.onGround || tickDiff(b.tick, a.tick) != static_cast<int32_t>(span)) continue;
        each(i, a, b);
    }
}

// From its creation on: its speed over every 3 s within ktPerSec of the 3 s before; once 60 s in, within kSpeedShare
// (and kSpeedMarginKt) of its feed's clean speed and within kPathNm of its feed's clean place; its nose within
// kNoseOffDeg of the way it moves and turning no faster than turnDegPerSec.
void judgeSteady(const Flight& run, const std::vector<FeedPoint>& clean, double ktPerSec, Findings& f,
                 double turnDegPerSec = kTurnDegPerSec) {
    if (run.samples.empty()) {
        f.add("never in the simulator", "");
        return;
    }
    const uint32_t first = run.samples.front().tick;
    inTheAir(run, 600, [&](size_t i, const Sample& a, const Sample& b) {
        if (i % 10 != 0) return;
        const Sample& m = run.samples[i + 300];
        const double before = gf_distanceNm(a.position, m.position) * 1200.0;
        const double after = gf_distanceNm(m.position, b.position) * 1200.0;
        const double sec = run.feedSecondsAt(m.tick);
        if (std::fabs(after - before) > 3.0 * ktPerSec + 0.5)
            f.add("surged", fmt::format("{:.0f} kt, then {:.0f} kt over 3 s at {:.0f} s", before, after, sec));
        if (tickDiff(m.tick, first) < 6000 || sec > static_cast<double>(clean.size() - 1)) return;
        const FeedPoint fed = feedAt(clean, sec);
        if (after > (1.0 + kSpeedShare) * fed.groundSpeedKt + kSpeedMarginKt ||
            after < (1.0 - kSpeedShare) * fed.groundSpeedKt - kSpeedMarginKt)
            f.add("off its feed's speed",
                  fmt::format("{:.0f} kt, its feed {:.0f} kt at {:.0f} s", after, fed.groundSpeedKt, sec));
        const double nm = gf_distanceNm(fed.position, m.position);
        if (nm > kPathNm) f.add("off its feed's path", fmt::format("{:.2f} nm at {:.0f} s", nm, sec));
    });
    inTheAir(run, 100, [&](size_t, const Sample& a, const Sample& b) {
        const double moved = gf_distanceNm(a.position, b.position) * 3600.0;
        const double sec = run.feedSecondsAt(b.tick);
        if (moved > 50.0) {
            const double way = bearingDeg(a.position, b.position);
            const double nose = offDeg(b.headingDeg, way);
            if (nose > kNoseOffDeg)
                f.add("flew sideways",
                      fmt::format("nose {:.0f} deg off its way at {:.0f} kt at {:.0f} s", nose, moved, sec));
        }
        const double turned = offDeg(a.headingDeg, b.headingDeg);
        if (turned > turnDegPerSec) f.add("swung its nose", fmt::format("{:.1f} deg in 1 s at {:.0f} s", turned, sec));
    });
}

// From 20 s in until its feed's time untilSec: within toleranceFt of the altitude its feed has without its noise, and never going more than
// kAgainstFt in 10 s the other way than that goes.
void judgeAltitude(const Flight& run, const std::function<double(double)>& altitudeAt, double untilSec,
                   double toleranceFt, Findings& f) {
    if (run.samples.empty()) return;
    const uint32_t first = run.samples.front().tick;
    inTheAir(run, 1000, [&](size_t, const Sample& a, const Sample& b) {
        if (tickDiff(a.tick, first) < 2000) return;
        const double sec = run.feedSecondsAt(b.tick);
        if (sec > untilSec) return;
        const double fed = altitudeAt(sec);
        if (std::fabs(b.altitudeFt - fed) > toleranceFt)
            f.add("off its feed's altitude",
                  fmt::format("{:.0f} ft against {:.0f} ft at {:.0f} s", b.altitudeFt, fed, sec));
        const double feedWent = fed - altitudeAt(sec - 10.0);
        const double went = b.altitudeFt - a.altitudeFt;
        if ((feedWent < 0.0 && went > kAgainstFt) || (feedWent > 0.0 && went < -kAgainstFt))
            f.add("against its feed",
                  fmt::format("{:+.0f} ft in 10 s, its feed {:+.0f} ft, at {:.0f} s", went, feedWent, sec));
    });
}

void judgeHarness(const Flight& run, Findings& f) {
    for (const auto& v : run.violations) f.add("harness", v);
}

// The track flown from its start with these options, judged steady against its clean track at ktPerSec, and by the
// harness.
Findings flownSteady(const std::vector<FeedPoint>& track, const std::vector<FeedPoint>& clean,
                     const FlyOptions& options, double ktPerSec) {
    const Flight run = feedflight::fly(kNoPark, track, 0.0, 0.0, options);
    Findings f;
    judgeSteady(run, clean, ktPerSec, f,
                options.category == AircraftCategory::Rotorcraft ? kRotorTurnDegPerSec : kTurnDegPerSec);
    judgeHarness(run, f);
    return f;
}

// The track flown from its start, reported every everySec, judged against its clean track's altitude until untilSec.
Findings altitudeFlown(const std::vector<FeedPoint>& track, const std::vector<FeedPoint>& clean, double everySec,
                       double untilSec, double toleranceFt) {
    FlyOptions options;
    options.reportEverySec = everySec;
    const Flight run = feedflight::fly(kNoPark, track, 0.0, 0.0, options);
    Findings f;
    judgeAltitude(
        run, [&](double sec) { return feedAt(clean, sec).altitudeFt; }, untilSec, toleranceFt, f);
    return f;
}

// The track with each position up to mostNm off it, in no pattern (direction and distance by their salts).
std::vector<FeedPoint> scattered(std::vector<FeedPoint> track, double mostNm, uint32_t waySalt, uint32_t sizeSalt) {
    for (size_t t = 0; t < track.size(); ++t)
        track[t].position = offset(track[t].position, 360.0 * scatter(static_cast<int>(t), waySalt),
                                   mostNm * scatter(static_cast<int>(t), sizeSalt));
    return track;
}

// From its creation on, not only once 60 s in: its speed over every 3 s of its first minute within kSpeedShare of its
// feed's, found as `kind`.
void judgeFromCreation(const Flight& run, double feedKt, const std::string& kind, Findings& f) {
    inTheAir(run, 300, [&](size_t i, const Sample& a, const Sample& b) {
        if (i % 50 != 0 || tickDiff(a.tick, run.samples.front().tick) > 6000) return;
        const double kt = gf_distanceNm(a.position, b.position) * 1200.0;
        if (std::fabs(kt - feedKt) > kSpeedShare * feedKt)
            f.add(kind, fmt::format("{:.0f} kt {:.0f} s after its creation", kt,
                                    tickDiff(a.tick, run.samples.front().tick) / 100.0));
    });
}

// A low pass 1000 ft above the field at 160 kt, reported every 5 s, every other report's position 100 to 250 m off its
// track towards firstDeg, the others towards secondDeg: what the aircraft does that no aircraft does.
Findings lowPassWithOffPositions(double firstDeg, double secondDeg, uint32_t salt) {
    const Course pass{offset(kRunway, 250.0, 9.0), 70.0, 160.0, 364.0 + 1000.0, 0.0};
    const std::vector<FeedPoint> clean = fly(pass, 200);
    std::vector<FeedPoint> track = clean;
    for (size_t t = 0; t < track.size(); t += 5) {
        const double m = 100.0 + 150.0 * scatter(static_cast<int>(t), salt);
        track[t].position = offset(track[t].position, t % 10 == 0 ? firstDeg : secondDeg, m / kMetresPerNm);
    }
    FlyOptions options;
    options.reportEverySec = 5.0;
    return flownSteady(track, clean, options, kApproachKtPerSec);
}

}  // namespace

// En route at FL350 and 480 kt, reported every 10 s and every second: single positions 0.3 to 0.45 nm ahead of, beside
// and behind its track. The aircraft flies on at its feed's speed along its track, its speed never stepping.
TEST(AirPath, EnRouteStrayPositionsAndA10sCadenceDrawNoSurge) {
    const Course cruise{offset(kUser, 270.0, 19.0), 90.0, 480.0, 35000.0, 0.0};
    const std::vector<FeedPoint> clean = fly(cruise, 280);
    std::vector<FeedPoint> track = clean;
    // Ahead, to the left, behind, to the right.
    const struct {
        size_t sec;
        double bearingDeg, nm;
    } strays[] = {{80, 90.0, 0.45}, {130, 0.0, 0.45}, {180, 270.0, 0.4}, {230, 180.0, 0.3}};
    for (const auto& s : strays) track[s.sec].position = offset(track[s.sec].position, s.bearingDeg, s.nm);
    for (double every : {10.0, 0.0}) {
        SCOPED_TRACE(fmt::format("reported every {:.0f} s", every));
        FlyOptions options;
        options.reportEverySec = every;
        const Findings f = flownSteady(track, clean, options, kCruiseKtPerSec);
        EXPECT_TRUE(f.found.empty()) << f.text();
    }
}

// A climb speeding up from 200 to 560 kt and a cruise at 480 kt reported every 10 s, each position of which is where
// the aircraft was up to 3 s before or after its report's time and up to 0.05 nm beside its track, as a real feed's
// can be (its legs show 100 to 200 kt where it flies 160), the climb's reported speeds 15 s behind its positions':
// from its creation on, when it has too few reports to tell a stray, the aircraft flies its feed's speed, not from
// one position to the next, and its speed never steps.
TEST(AirPath, EveryPositionScatteredInA10sCadenceDrawsNoSpeedSteps) {
    Course climb{offset(kUser, 200.0, 25.0), 20.0, 200.0, 6000.0, 2000.0};
    climb.speedUpKtPerSec = 1.0;
    const Course cruise{offset(kUser, 270.0, 19.0), 90.0, 480.0, 35000.0, 0.0};
    for (const Course& c : {climb, cruise})
        for (uint32_t salt : {11u, 12u, 13u}) {
            SCOPED_TRACE(fmt::format("from {:.0f} kt, scatter {}", c.speedKt, salt));
            const std::vector<FeedPoint> clean = fly(c, 360);
            std::vector<FeedPoint> track = clean;
            for (size_t t = 0; t < track.size(); ++t) {
                const int sec = static_cast<int>(t);
                const double along = clean[t].groundSpeedKt / 3600.0 * 6.0 * (0.5 - scatter(sec, salt)),
                             across = 0.1 * scatter(sec, salt + 50) - 0.05;
                track[t].position = offset(offset(track[t].position, c.courseDeg, along), c.courseDeg + 90.0, across);
                track[t].groundSpeedKt = clean[t > 15 ? t - 15 : 0].groundSpeedKt;
            }
            FlyOptions options;
            options.reportEverySec = 10.0;
            const Flight run = feedflight::fly(kNoPark, track, 0.0, 0.0, options);
            Findings f;
            judgeSteady(run, clean, kCruiseKtPerSec, f);
            EXPECT_TRUE(f.found.empty()) << f.text();
        }
}

// A circuit 1200 ft above the field at 220 kt, level and turning onto its downwind leg, reported every 10 s, each
// position where the aircraft was up to 3 s before or after its report's time (its legs show 150 to 290 kt, as a real
// feed's can): below the height at which an approach goes from report to report, a feed that holds its level has no
// touchdown to time, and the aircraft flies its clean path at its feed's speed, its speed never stepping. Nor where
// the legs next to its newest reports all go faster or slower than they do: over half a minute the positions bear the
// reports out, the turn's chord against the way the reports' tracks turn.
TEST(AirPath, ALevelCircuitLowDownIsFlownAtItsFeedsSpeed) {
    Course circuit{offset(kRunway, 160.0, 4.0), 70.0, 220.0, 364.0 + 1200.0, 0.0};
    circuit.turnAtSec = 150.0;
    circuit.turnDeg = 90.0;
    for (uint32_t salt : {21u, 22u, 25u}) {
        SCOPED_TRACE(fmt::format("scatter {}", salt));
        const std::vector<FeedPoint> clean = fly(circuit, 330);
        std::vector<FeedPoint> track = clean;
        for (size_t t = 0; t < track.size(); ++t) {
            const double along = clean[t].groundSpeedKt / 3600.0 * 6.0 * (0.5 - scatter(static_cast<int>(t), salt));
            track[t].position = offset(track[t].position, clean[t].trackDeg, along);
        }
        FlyOptions options;
        options.reportEverySec = 10.0;
        const Findings f = flownSteady(track, clean, options, kApproachKtPerSec);
        EXPECT_TRUE(f.found.empty()) << f.text();
    }
}

// A climb at 140 kt through 2500 ft reported every 5 s whose reported tracks lie 70 degrees off its way (a feed that
// reports a heading of its own), its positions lagging it by 0 to 16 s in turn (four legs at a fifth of its speed, then
// one at four times it): over a minute its positions go as fast as it reports, and the aircraft flies that speed along
// their way, not the speed its positions show over a few reports.
TEST(AirPath, ReportedTracksOfTheirOwnLeaveItTheReportedSpeed) {
    const Course climb{offset(kUser, 200.0, 12.0), 20.0, 140.0, 2500.0, 1000.0};
    const std::vector<FeedPoint> clean = fly(climb, 298);
    std::vector<FeedPoint> track = clean;
    for (size_t t = 0; t < track.size(); ++t) {
        const size_t lag = 4 * ((t / 5) % 5);
        track[t].position = clean[t >= lag ? t - lag : 0].position;
        track[t].trackDeg = std::fmod(clean[t].trackDeg + 70.0, 360.0);
    }
    FlyOptions options;
    options.reportEverySec = 5.0;
    const Flight run = feedflight::fly(kNoPark, track, 0.0, 0.0, options);
    Findings f;
    judgeSteady(run, clean, kCruiseKtPerSec, f);
    EXPECT_TRUE(f.found.empty()) << f.text();
}

// First seen mid-flight at 455 kt, its positions a little noisy as real ones are: created where and at the speed its
// feed has it, the aircraft has nothing to catch up, and flies on at a steady speed from its first tick. So it does
// where its reports say 525 kt while its positions go on at 455 (a real feed's ground speed can be its own), and where
// its first report, of a feed that reports every 10 s, is 9 s old when it is first seen, or of one that reports every
// 40 s, 39 s old.
TEST(AirPath, CreatedMidFlightItStartsAtItsFeedsCleanSpeedAndPlace) {
    const Course cruise{offset(kUser, 250.0, 18.0), 70.0, 455.0, 31000.0, 0.0};
    const std::vector<FeedPoint> clean = fly(cruise, 280);
    std::vector<FeedPoint> track = scattered(clean, 0.03, 1, 2);
    struct Seen {
        double every, firstSeen;
    };
    const Seen seen[] = {{10.0, 40.0}, {10.0, 95.0}, {10.0, 99.0}, {0.0, 40.0}, {0.0, 95.0}, {40.0, 119.0}};
    for (double reportedKt : {455.0, 525.0})
        for (const auto& [every, firstSeen] : seen) {
            // (Reports 40 s apart whose speed is 70 kt off their positions' leave the way between them half a mile
            // apart, which is not what this is about.)
            if (every > 10.0 && reportedKt != cruise.speedKt) continue;
            SCOPED_TRACE(fmt::format("reported every {:.0f} s at {:.0f} kt, first seen at {:.0f} s", every, reportedKt,
                                     firstSeen));
            for (FeedPoint& p : track) p.groundSpeedKt = reportedKt;
            FlyOptions options;
            options.reportEverySec = every;
            const Flight run = feedflight::fly(kNoPark, track, firstSeen, 0.0, options);
            ASSERT_FALSE(run.samples.empty());
            Findings f;
            judgeSteady(run, clean, kCruiseKtPerSec, f);
            judgeFromCreation(run, cruise.speedKt, "caught up", f);
            judgeHarness(run, f);
            EXPECT_TRUE(f.found.empty()) << f.text();
        }
}

// En route at FL350 and 455 kt, reported every 2 s, each position up to 0.15 nm off its track (a feed whose positions
// scatter by more than the way between two reports), first seen at moments across its first minute and a half: from
// its first report on the aircraft flies its feed's speed along its track, not from one of its first few positions to
// the next, and a report that comes while its object is set up moves it no faster.
TEST(AirPath, CreatedAmongScatteredPositionsItFliesNoSurgeFromItsFirstReports) {
    const Course cruise{offset(kUser, 250.0, 18.0), 70.0, 455.0, 35000.0, 0.0};
    const std::vector<FeedPoint> clean = fly(cruise, 240);
    const std::vector<FeedPoint> track = scattered(clean, 0.15, 3, 4);
    FlyOptions options;
    options.reportEverySec = 2.0;
    for (double firstSeen = 10.0; firstSeen <= 100.0; firstSeen += 9.0) {
        SCOPED_TRACE(fmt::format("first seen at {:.0f} s", firstSeen));
        const Flight run = feedflight::fly(kNoPark, track, firstSeen, 0.0, options);
        Findings f;
        judgeSteady(run, clean, kCruiseKtPerSec, f);
        judgeFromCreation(run, cruise.speedKt, "off its feed's speed from its creation", f);
        EXPECT_TRUE(f.found.empty()) << f.text();
    }
}

// Descending at 160 kt through 2500 ft, reported every 10 s, one position 0.6 nm to the side of its track, first seen
// 5 to 35 s before it: created heading along the way its first few positions draw, which the next report turns, the
// aircraft flies the way its nose points while its nose turns, never sideways.
TEST(AirPath, CreatedAmongItsFirstPositionsOneOffItsTrackItFliesNoWaySideways) {
    const Course descent{offset(kRunway, 250.0, 14.0), 20.0, 160.0, 364.0 + 2500.0, -700.0, 40.0, -40.0};
    const std::vector<FeedPoint> clean = fly(descent, 200);
    std::vector<FeedPoint> track = clean;
    constexpr size_t kOffAt = 60;
    track[kOffAt].position = offset(track[kOffAt].position, clean[kOffAt].trackDeg - 90.0, 0.6);
    FlyOptions options;
    options.reportEverySec = 10.0;
    for (double firstSeen = 25.0; firstSeen <= 55.0; firstSeen += 1.0) {
        SCOPED_TRACE(fmt::format("first seen at {:.0f} s", firstSeen));
        const Flight run = feedflight::fly(kNoPark, track, firstSeen, 0.0, options);
        Findings f;
        judgeSteady(run, clean, kApproachKtPerSec, f);
        EXPECT_TRUE(f.found.empty()) << f.text();
    }
}

// A climb-out at 250 kt and 2000 ft/min whose positions (and altitudes with them) stand for 15 to 40 s and then jump on
// to where it is, once just before a turn of 60 degrees: the aircraft flies on along its feed's speed and track, its
// nose the way it moves, turning as an airliner turns.
TEST(AirPath, PositionsThatStandAndThenJumpMakeItFlyNeitherSidewaysNorFast) {
    const Course climb{offset(kUser, 200.0, 8.0), 20.0, 250.0, 4000.0, 2000.0, 150.0, 60.0};
    const std::vector<FeedPoint> clean = fly(climb, 280);
    std::vector<FeedPoint> track = clean;
    for (const auto& [from, to] : {std::pair{60, 75}, std::pair{110, 150}, std::pair{200, 230}})
        for (int t = from + 1; t < to; ++t) {
            track[static_cast<size_t>(t)].position = track[static_cast<size_t>(from)].position;
            track[static_cast<size_t>(t)].altitudeFt = track[static_cast<size_t>(from)].altitudeFt;
        }
    for (double every : {0.0, 5.0}) {
        SCOPED_TRACE(fmt::format("reported every {:.0f} s", every));
        FlyOptions options;
        options.reportEverySec = every;
        const Findings f = flownSteady(track, clean, options, kCruiseKtPerSec);
        EXPECT_TRUE(f.found.empty()) << f.text();
    }
}

// A helicopter on its way at 110 kt, 1200 ft above the field, turning onto a new course, reported every 2 s: with
// each position where it was, with every other report repeating the position before (a feed whose positions come in
// steps), and with its positions standing for 20 s and then jumping on. It flies its feed's clean path at its feed's
// speed as an aeroplane does, neither stopping at a repeated position nor catching up after it, nor slowing down in
// its turn, nor coming to a hover while its feed still reports it on its way.
TEST(AirPath, AHelicopterOnItsWayFliesItsFeedsSpeedThroughPositionsInSteps) {
    Course onItsWay{offset(kUser, 200.0, 6.0), 20.0, 110.0, 364.0 + 1200.0, 0.0};
    onItsWay.turnAtSec = 100.0;
    onItsWay.turnDeg = 90.0;
    const std::vector<FeedPoint> clean = fly(onItsWay, 240);
    FlyOptions options;
    options.who.type = "EC35";
    options.who.callsign = "SAMU31";
    options.category = AircraftCategory::Rotorcraft;
    options.halfSpanNm = 0.0055;
    options.reportEverySec = 2.0;
    enum class Positions {
        Each,
        InSteps,
        StandAndJump
    };
    for (Positions kind : {Positions::Each, Positions::InSteps, Positions::StandAndJump}) {
        SCOPED_TRACE(kind == Positions::Each      ? "each position where it was"
                     : kind == Positions::InSteps ? "positions in steps"
                                                  : "positions that stand and jump");
        std::vector<FeedPoint> track = clean;
        if (kind == Positions::InSteps)
            for (size_t t = 2; t < track.size(); t += 4) {
                track[t].position = track[t - 2].position;
                track[t + 1].position = track[t - 2].position;
            }
        if (kind == Positions::StandAndJump)
            for (size_t t = 81; t < 101; ++t) track[t].position = track[80].position;
        const Findings f = flownSteady(track, clean, options, kApproachKtPerSec);
        EXPECT_TRUE(f.found.empty()) << f.text();
    }
}

// An approach at 123 kt whose positions jump 0.55 nm back against the track its feed reports 5 s in and then catch up
// over 10 s (a feed that sent part of its track again), first seen before the jump and just before it: the aircraft,
// created heading along its reported track, never moves back against its nose nor against that track, nor faster than
// its feed's speed can explain.
TEST(AirPath, PositionsThatJumpBackAfterItsCreationNeverMoveItBackwards) {
    const Course approach{offset(kRunway, 70.0, 4.0), 250.0, 123.0, 364.0 + 1500.0, -830.0};
    const std::vector<FeedPoint> clean = fly(approach, 90);
    std::vector<FeedPoint> track = clean;
    for (size_t t = 5; t < 15; ++t)
        track[t].position = offset(clean[t].position, 70.0, 0.55 * static_cast<double>(15 - t) / 10.0);
    for (double firstSeen : {0.0, 4.0}) {
        SCOPED_TRACE(fmt::format("first seen at {:.0f} s", firstSeen));
        const Flight run = feedflight::fly(kNoPark, track, firstSeen);
        Findings f;
        if (run.samples.empty()) f.add("never in the simulator", "");
        inTheAir(run, 100, [&](size_t, const Sample& a, const Sample& b) {
            const double kt = gf_distanceNm(a.position, b.position) * 3600.0;
            const double sec = run.feedSecondsAt(b.tick);
            const double way = bearingDeg(a.position, b.position);
            if (kt > 20.0 && offDeg(b.headingDeg, way) > 90.0)
                f.add("moved backwards", fmt::format("{:.0f} kt against its nose at {:.0f} s", kt, sec));
            if (kt > 20.0 && offDeg(approach.courseDeg, way) > 90.0)
                f.add("flew against its feed's track",
                      fmt::format("{:.0f} kt towards {:.0f} deg at {:.0f} s", kt, way, sec));
            if (kt > 1.5 * approach.speedKt) f.add("too fast", fmt::format("{:.0f} kt at {:.0f} s", kt, sec));
        });
        EXPECT_TRUE(f.found.empty()) << f.text();
    }
}

// An approach at 170 kt descending at 900 ft/min whose altitudes jump between two levels 500 ft apart from report to
// report, and whose positions stand for 6 to 10 s and then jump on: the aircraft flies a steady speed and comes down
// with its feed, never climbing against it.
TEST(AirPath, ANoisyApproachFliesASteadySpeedAndNeverClimbsAgainstItsFeed) {
    const Course approach{offset(kUser, 180.0, 10.0), 0.0, 170.0, 6000.0, -900.0};
    const std::vector<FeedPoint> clean = fly(approach, 240);
    std::vector<FeedPoint> track = clean;
    for (size_t t = 0; t < track.size(); ++t)
        if (scatter(static_cast<int>(t), 3) < 0.5) track[t].altitudeFt += 500.0;
    for (const auto& [from, to] : {std::pair{50, 58}, std::pair{120, 127}, std::pair{180, 190}})
        for (int t = from + 1; t < to; ++t)
            track[static_cast<size_t>(t)].position = track[static_cast<size_t>(from)].position;
    const Flight run = feedflight::fly(kNoPark, track, 0.0);
    Findings f;
    judgeSteady(run, clean, kApproachKtPerSec, f);
    // First seen among the two levels, it cannot tell which one is true: it flies one of them, 250 ft from between.
    judgeAltitude(
        run, [&](double sec) { return feedAt(clean, sec).altitudeFt + 250.0; }, 240.0, 300.0, f);
    judgeHarness(run, f);
    EXPECT_TRUE(f.found.empty()) << f.text();
}

// A climb at 2000 ft/min, a descent at 800 ft/min and a low approach (down at 900 ft/min for two minutes, then up at
// 1500 ft/min), reported every 5 s, whose altitudes from the second minute on are taken at random from two levels
// 650 ft apart, the other one higher, for three minutes (runs of several reports on either): the aircraft, which flew
// the true level before, keeps to it on its steady climb or descent, never between the two, and never the other way.
TEST(AirPath, AltitudesAtTwoLevelsAreFlownOnTheLevelItFlewBefore) {
    struct Case {
        const char* name;
        double startFt, vsFpm, turnUpAtSec, upFpm;
    };
    const Case cases[] = {{"a climb at 2000 ft/min", 4000.0, 2000.0, 1e9, 0.0},
                          {"a descent at 800 ft/min", 7000.0, -800.0, 1e9, 0.0},
                          {"a low approach", 3500.0, -900.0, 150.0, 1500.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto trueFt = [&](double sec) {
            return sec <= c.turnUpAtSec
                       ? c.startFt + c.vsFpm * sec / 60.0
                       : c.startFt + c.vsFpm * c.turnUpAtSec / 60.0 + c.upFpm * (sec - c.turnUpAtSec) / 60.0;
        };
        const Course course{offset(kUser, 180.0, 10.0), 0.0, 200.0, c.startFt, c.vsFpm};
        std::vector<FeedPoint> clean = fly(course, 300);
        for (size_t t = 0; t < clean.size(); ++t) {
            clean[t].altitudeFt = trueFt(static_cast<double>(t));
            if (static_cast<double>(t) > c.turnUpAtSec) clean[t].verticalSpeedFpm = c.upFpm;
        }
        std::vector<FeedPoint> track = clean;
        for (size_t t = 60; t <= 240; t += 5)
            if (scatter(static_cast<int>(t / 15), 5) < 0.5 || scatter(static_cast<int>(t), 6) < 0.3)
                track[t].altitudeFt += 650.0;
        FlyOptions options;
        options.reportEverySec = 5.0;
        const Flight run = feedflight::fly(kNoPark, track, 0.0, 0.0, options);
        Findings f;
        judgeSteady(run, clean, kCruiseKtPerSec, f);
        judgeAltitude(run, trueFt, 290.0, 150.0, f);
        judgeHarness(run, f);
        EXPECT_TRUE(f.found.empty()) << f.text();
    }
}

// An approach descending at 900 ft/min, reported every 8 s, whose altitudes after a minute of true ones take a second
// level 650 ft higher in runs of three reports and come back to the true one for a report between them (the higher
// level has more of them): its reports' vertical speeds all say it descends, and the aircraft never climbs, neither
// in 10 s nor little by little over half a minute.
TEST(AirPath, AltitudesThatJumpToASecondLevelInRunsMakeNoClimbAgainstADescent) {
    const Course approach{offset(kUser, 180.0, 10.0), 0.0, 150.0, 5000.0, -900.0};
    const std::vector<FeedPoint> clean = fly(approach, 200);
    std::vector<FeedPoint> track = clean;
    for (size_t t = 64, k = 0; t <= 184; t += 8, ++k)
        if (k % 4 != 3) track[t].altitudeFt += 650.0;
    FlyOptions options;
    options.reportEverySec = 8.0;
    const Flight run = feedflight::fly(kNoPark, track, 0.0, 0.0, options);
    Findings f;
    // Either level may be the true one: it flies one of them (the harness, which holds it to each report's altitude,
    // finds it 650 ft off the other).
    judgeAltitude(
        run, [&](double sec) { return feedAt(clean, sec).altitudeFt; }, 200.0, 700.0, f);
    double lowest = 1e9, rise = 0.0, at = 0.0;
    for (const Sample& x : run.samples) {
        if (x.onGround) continue;
        lowest = std::min(lowest, x.altitudeFt);
        if (x.altitudeFt - lowest > rise) rise = x.altitudeFt - lowest, at = run.feedSecondsAt(x.tick);
    }
    if (rise > kAgainstFt) f.add("climbed against its feed", fmt::format("{:.0f} ft up by {:.0f} s", rise, at));
    EXPECT_TRUE(f.found.empty()) << f.text();
}

// An approach descending at 850 ft/min, reported every 10 s with its vertical speed, and a cruise at FL250, whose
// altitudes from the third report on take a second level 775 ft higher now and then (a third of them, two in a row
// among them): from few reports the altitudes alone cannot tell two levels from a climb, but their vertical speeds
// can (a cruise's, none, say it holds its level). The aircraft, first seen at its first report, flies the level most
// of them take (on the approach it held its height for a minute above a trend drawn through both, and touched down far
// beyond its feed).
TEST(AirPath, AltitudesAtTwoLevelsFromItsFirstReportsOnAreToldByTheirVerticalSpeeds) {
    const struct {
        const char* name;
        Course course;
    } cases[] = {{"an approach", {offset(kUser, 180.0, 10.0), 0.0, 150.0, 6000.0, -850.0}},
                 {"a cruise", {offset(kUser, 270.0, 19.0), 90.0, 450.0, 25000.0, 0.0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<FeedPoint> clean = fly(c.course, 200);
        std::vector<FeedPoint> track = clean;
        for (size_t t : {20, 40, 50, 90, 120, 150}) track[t].altitudeFt += 775.0;
        const Findings f = altitudeFlown(track, clean, 10.0, 190.0, 250.0);
        EXPECT_TRUE(f.found.empty()) << f.text();
    }
}

// A climb at 2800 ft/min whose single altitudes read 600 to 1000 ft low every half a minute: the aircraft climbs on
// with its feed, never down towards them.
TEST(AirPath, SingleLowAltitudesInAFastClimbMakeItNeitherDescendNorFallBehind) {
    const Course climb{offset(kUser, 160.0, 10.0), 340.0, 300.0, 5000.0, 2800.0};
    const std::vector<FeedPoint> clean = fly(climb, 240);
    std::vector<FeedPoint> track = clean;
    for (size_t t = 30; t < track.size(); t += 30)
        track[t].altitudeFt -= 600.0 + 400.0 * scatter(static_cast<int>(t), 4);
    const Flight run = feedflight::fly(kNoPark, track, 0.0);
    Findings f;
    judgeSteady(run, clean, kCruiseKtPerSec, f);
    judgeAltitude(
        run, [&](double sec) { return feedAt(clean, sec).altitudeFt; }, 240.0, 150.0, f);
    judgeHarness(run, f);
    EXPECT_TRUE(f.found.empty()) << f.text();
}

// A climb at 250 kt that turns 240 degrees at 3 degrees a second, first seen 60 s and 20 s before the turn and 10 s into
// it: the aircraft turns with its feed's clean path, not behind it on the outside of the turn, and created in the turn
// its nose turns no faster than an airliner's while its object is set up.
TEST(AirPath, ASteadyTurnIsFlownOnItsPathNotOutsideIt) {
    const Course turn{offset(kUser, 180.0, 8.0), 300.0, 250.0, 6000.0, 1500.0, 60.0, 240.0};
    const std::vector<FeedPoint> clean = fly(turn, 200);
    constexpr double kOnPathM = 150.0;
    for (double firstSeen : {0.0, 40.0, 70.0}) {
        SCOPED_TRACE(fmt::format("first seen at {:.0f} s", firstSeen));
        const Flight run = feedflight::fly(kNoPark, clean, firstSeen);
        ASSERT_FALSE(run.samples.empty());
        Findings f;
        judgeSteady(run, clean, kCruiseKtPerSec, f);
        double farthest = 0.0, at = 0.0;
        for (const Sample& x : run.samples) {
            const double sec = run.feedSecondsAt(x.tick);
            if (x.onGround || sec > 200.0) continue;
            const double m = gf_distanceNm(feedAt(clean, sec).position, x.position) * kMetresPerNm;
            if (m > farthest) farthest = m, at = sec;
        }
        if (farthest > kOnPathM) f.add("off its path", fmt::format("{:.0f} m at {:.0f} s", farthest, at));
        judgeHarness(run, f);
        EXPECT_TRUE(f.found.empty()) << f.text();
    }
}

// En route at FL410 and 455 kt south-west, reported every 2 s, as a real feed can: for 9 s its longitude leaps 0.7 nm
// ahead and holds there while its latitude creeps, until the aircraft catches up with it; a report later, nothing for
// 25 s. The first of those positions is a stray, the others half stale: the aircraft flies on at its feed's speed.
TEST(AirPath, ALongitudeThatLeapsAheadAndHoldsDrawsNoSurge) {
    const Course cruise{offset(kUser, 45.0, 20.0), 229.0, 455.0, 41000.0, 0.0};
    const std::vector<FeedPoint> clean = fly(cruise, 280);
    std::vector<FeedPoint> track = clean;
    constexpr size_t kFrom = 100, kUntil = 109;
    for (size_t t = kFrom; t < kUntil; ++t) {
        track[t].position.longitude = clean[kUntil].position.longitude;
        track[t].position.latitude =
            clean[kFrom].position.latitude + 0.1 * static_cast<double>(t - kFrom) *
                                                 (clean[kFrom + 1].position.latitude - clean[kFrom].position.latitude);
    }
    FlyOptions options;
    options.reportEverySec = 2.0;
    options.gapFromSec = kUntil + 3;
    const Flight run = feedflight::fly(kNoPark, track, 40.0, 25.0, options);
    Findings f;
    judgeSteady(run, clean, kCruiseKtPerSec, f);
    judgeHarness(run, f);
    EXPECT_TRUE(f.found.empty()) << f.text();
}

// A low pass 1000 ft above the field at 160 kt, reported every 5 s, whose positions lie 100 to 250 m ahead of and behind
// its track in turn (below the height at which it keeps to its clean path, it goes from report to report): the
// aircraft flies its feed's speed, its lag taken back gradually, not the speed from one report to the next.
TEST(AirPath, BelowItsCleanPathsHeightPositionsAheadAndBehindDrawNoSurge) {
    const Findings f = lowPassWithOffPositions(70.0, 250.0, 5);
    EXPECT_TRUE(f.found.empty()) << f.text();
}

// Missing from the answers for 60 s, in cruise at FL350 and 480 kt and on an approach at 2500 ft and 160 kt: the
// aircraft flies on at its speed meanwhile, and meets its feed where it comes back without a surge.
TEST(AirPath, AGapInTheFeedKeepsItsSpeed) {
    const struct {
        const char* what;
        Course course;
        double ktPerSec;
    } cases[] = {
        {"in cruise", {offset(kUser, 270.0, 19.0), 90.0, 480.0, 35000.0, 0.0}, kCruiseKtPerSec},
        {"on an approach", {offset(kRunway, 250.0, 12.0), 70.0, 160.0, 364.0 + 2500.0, -300.0}, kApproachKtPerSec},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<FeedPoint> clean = fly(c.course, 240);
        FlyOptions options;
        options.reportEverySec = 2.0;
        options.gapFromSec = 90.0;
        const Flight run = feedflight::fly(kNoPark, clean, 0.0, 60.0, options);
        Findings f;
        judgeSteady(run, clean, c.ktPerSec, f);
        judgeHarness(run, f);
        EXPECT_TRUE(f.found.empty()) << f.text();
    }
}

// A climb turning 90 degrees and an approach slowing from 180 to 130 kt while their feed is missing for a minute: the
// aircraft flew on straight and at its speed, past where its feed comes back. Its feed goes on, and so does the
// aircraft, one object, from where it is back onto its feed's way (its reports lay behind the end of the way it went
// on by itself, were refused one by one, and it was removed and created again 9 km on).
TEST(AirPath, AFeedThatComesBackBehindWhereTheAircraftWentOnIsFollowed) {
    Course slowing{offset(kRunway, 250.0, 14.0), 70.0, 180.0, 364.0 + 2500.0, -300.0};
    slowing.speedUpKtPerSec = -0.4;
    slowing.leastKt = 130.0;
    const struct {
        const char* what;
        Course course;
    } cases[] = {
        {"a climb turning through the gap",
         {offset(kRunway, 250.0, 6.0), 250.0, 220.0, 364.0 + 1200.0, 2000.0, 100.0, 90.0}},
        {"an approach slowing through the gap", slowing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<FeedPoint> clean = fly(c.course, 300);
        FlyOptions options;
        options.reportEverySec = 2.0;
        options.gapFromSec = 90.0;
        const Flight run = feedflight::fly(kNoPark, clean, 0.0, 60.0, options);
        EXPECT_EQ(run.objects, 1);
        ASSERT_FALSE(run.samples.empty());
        // From where it is back onto its feed's way, ever nearer.
        double before = 1e9;
        for (double at : {152.0, 190.0, 230.0, 280.0}) {
            const auto x = std::find_if(run.samples.begin(), run.samples.end(),
                                        [&](const Sample& s) { return run.feedSecondsAt(s.tick) >= at; });
            ASSERT_NE(x, run.samples.end()) << fmt::format("gone at {:.0f} s", at);
            const double nm = gf_distanceNm(feedAt(clean, at).position, x->position);
            EXPECT_LT(nm, before) << fmt::format("at {:.0f} s", at);
            before = nm;
        }
        EXPECT_LT(before, 0.75);
    }
}

// First seen in a descent at 250 kt with a single report, which the answers repeat through a gap of its feed of 70 s,
// then reported every 10 s: the aircraft is created on its feed's way and flies its speed (one made again from a
// repeat of the stale report took it as fresh, had its feed's 70 s of way in 10 s, and started 5 nm behind it; on an
// approach it flew 1000 kt).
TEST(AirPath, AFirstReportRepeatedThroughAGapIsNoFreshOne) {
    const Course descent{offset(kUser, 250.0, 14.0), 70.0, 250.0, 9000.0, -800.0};
    const std::vector<FeedPoint> clean = fly(descent, 200);
    FlyOptions options;
    options.reportEverySec = 10.0;
    nlohmann::json first;
    options.alterLine = [&](nlohmann::json& line, double sec) {
        if (sec == 0.0) first = line;
        if (sec > 0.0 && sec < 70.0) line = first;
    };
    const Findings f = flownSteady(clean, clean, options, kApproachKtPerSec);
    EXPECT_TRUE(f.found.empty()) << f.text();
}

// In cruise at FL190 and 380 kt, reported every 10 s, missing for a minute; its reports for 50 s after the gap still
// hold the place of its last one before it (a receiver that kept a stale position), then they are where it is: the
// feed goes on, and so does the aircraft, one object flying on at its speed (it was removed as its feed's end, and
// created again at the stale place, from where it flew 2900 kt to catch up).
TEST(AirPath, AGapThatEndsOnTheStalePlaceBeforeItKeepsTheAircraftFlying) {
    const Course cruise{offset(kUser, 270.0, 19.0), 90.0, 380.0, 19000.0, 0.0};
    const std::vector<FeedPoint> clean = fly(cruise, 280);
    std::vector<FeedPoint> track = clean;
    for (size_t t = 150; t < 200; ++t) track[t].position = track[90].position;
    FlyOptions options;
    options.reportEverySec = 10.0;
    options.gapFromSec = 91.0;
    const Flight run = feedflight::fly(kNoPark, track, 0.0, 60.0, options);
    Findings f;
    if (run.objects != 1) f.add("objects", fmt::format("{} objects created for it", run.objects));
    judgeSteady(run, clean, kCruiseKtPerSec, f);
    judgeHarness(run, f);
    EXPECT_TRUE(f.found.empty()) << f.text();
}

// A climb at 2500 ft/min through FL100, reported every 5 s, whose reports for 45 s repeat the place and altitude of the
// first of them (their speed and vertical speed go on), then are where it is again: the aircraft climbs on as its
// reports say (it levelled off as at its feed's end, and fell hundreds of feet below its feed while they stood).
TEST(AirPath, AClimbWhoseReportsStandClimbsOnAsTheySay) {
    const Course climb{offset(kUser, 200.0, 15.0), 20.0, 320.0, 8000.0, 2500.0};
    const std::vector<FeedPoint> clean = fly(climb, 200);
    std::vector<FeedPoint> track = clean;
    for (size_t t = 81; t < 125; ++t) {
        track[t].position = track[80].position;
        track[t].altitudeFt = track[80].altitudeFt;
    }
    const Findings f = altitudeFlown(track, clean, 5.0, 190.0, 300.0);
    EXPECT_TRUE(f.found.empty()) << f.text();
}

// The same low pass, its positions 100 to 250 m to the left and the right of its track in turn: the aircraft flies where
// its nose points, along its feed's way, neither sideways from leg to leg nor swinging its nose from one to the next.
TEST(AirPath, BelowItsCleanPathsHeightPositionsLeftAndRightDrawNoSidewaysFlight) {
    const Findings f = lowPassWithOffPositions(340.0, 160.0, 6);
    EXPECT_TRUE(f.found.empty()) << f.text();
}

// At FL250 and 450 kt, reported every 8 s, a feed whose course turns from east to north between two reports: no
// airliner turns that (90 degrees in 8 s), and one that meets the corner as it comes swings wide of the leg beyond and
// back across it (29 degrees past it, 1.9 nm out). Flown by, its arc starts before the corner and ends along that leg.
TEST(AirPath, ACornerSharperThanItTurnsIsFlownByNotSwungWideOf) {
    const Course east{offset(kUser, 270.0, 19.0), 90.0, 450.0, 25000.0, 0.0};
    std::vector<FeedPoint> track = fly(east, 150);
    const LatLon corner = track.back().position;
    const Course north{offset(corner, 0.0, 450.0 / 3600.0), 0.0, 450.0, 25000.0, 0.0};
    for (const FeedPoint& p : fly(north, 150)) track.push_back(p);
    FlyOptions options;
    options.reportEverySec = 8.0;
    const Flight run = feedflight::fly(kNoPark, track, 0.0, 0.0, options);
    ASSERT_FALSE(run.samples.empty());
    double pastDeg = 0.0, outNm = 0.0;
    for (const Sample& x : run.samples) {
        if (x.onGround || run.feedSecondsAt(x.tick) > 300.0) continue;
        if (x.position.latitude > corner.latitude) pastDeg = std::max(pastDeg, -std::remainder(x.headingDeg, 360.0));
        const double nm = (x.position.longitude - corner.longitude) * 60.0 * std::cos(corner.latitude * kDeg);
        outNm = std::max(outNm, nm);
    }
    EXPECT_LE(pastDeg, 5.0) << "its nose swung past the leg beyond the corner";
    EXPECT_LE(outNm, 0.25) << "it swung out beyond the leg after the corner";
}
