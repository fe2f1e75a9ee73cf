// Every real recording (../shared/data/real-tracks), in stretches, replayed report by report through the record
// parser and the engine and judged tick by tick against invariants that no real aircraft breaks
// (tests/engine/replay_judge.h): the stretches that move on the ground or take off by the ground's invariants, the
// others by the air's; and the same with seeded faults in the feed, one kind at a time.
//
// Each case is a test of its own, so that CTest runs them side by side and a filter picks them:
//   ground:                --gtest_filter='RealTrackGround*'
//   air:                   --gtest_filter='RealTrackAir*'
//   one stretch, one seed: --gtest_filter='RealTrackGroundFaults/Judged.Flies/position_jitter_seed2_SAVAN10_LFBO_arrival'
#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "foundation/engine_clock.h"
#include "tests/common/shared_data.h"
#include "tests/engine/feed_faults.h"
#include "tests/engine/real_replay.h"
#include "tests/engine/real_track_cases.h"
#include "tests/engine/replay_judge.h"

using feedfaults::Kind;
using realtrackcases::airCases;
using realtrackcases::Case;
using realtrackcases::enRouteCases;
using realtrackcases::find;
using realtrackcases::groundCases;
using replayjudge::Family;

namespace {

// One flight of a case: the stretch, when it is first seen, and the fault in its feed.
struct Flight {
    std::string name;
    const Case* c;
    double firstSeenSec;
    std::optional<replayjudge::FeedFault> fault;
};

void PrintTo(const Flight& flight, std::ostream* out) { *out << flight.name; }

std::string testName(std::string n) {
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
}

std::vector<Flight> unfaulted(const std::vector<Case>& cases) {
    std::vector<Flight> flights;
    for (const Case& c : cases) {
        const double span = c.stretch.untilSec - c.stretch.fromSec;
        const double step = std::max((span - 60.0) / c.moments, 20.0);
        for (int k = 0; k < c.moments; ++k) {
            const double at = std::round(c.stretch.fromSec + k * step);
            flights.push_back({testName(fmt::format("{}_at_{:.0f}", c.stretch.name, at)), &c, at, std::nullopt});
        }
    }
    return flights;
}

// Three seeds of each kind, each on a stretch where the kind has a place.
std::vector<Flight> faulted(const std::vector<Case>& cases,
                            const std::vector<std::pair<Kind, std::vector<std::string>>>& plan) {
    std::vector<Flight> flights;
    for (const auto& [kind, names] : plan)
        for (size_t k = 0; k < names.size(); ++k) {
            const Case& c = find(cases, names[k]);
            const uint32_t seed = static_cast<uint32_t>(k + 1);
            flights.push_back({testName(fmt::format("{}_seed{}_{}", feedfaults::kindName(kind), seed, names[k])), &c,
                               c.stretch.fromSec, replayjudge::FeedFault{kind, seed}});
        }
    return flights;
}

const std::vector<Flight>& groundFlights() {
    static const auto flights = unfaulted(groundCases());
    return flights;
}
const std::vector<Flight>& airFlights() {
    static const auto flights = unfaulted(airCases());
    return flights;
}
const std::vector<Flight>& groundFaultFlights() {
    static const auto flights =
        faulted(groundCases(),
                {{Kind::Jitter, {"SAVAN03 LFBO departure", "SAVAN10 LFBO arrival", "DAL2418 KMSP departure"}},
                 {Kind::Jump, {"SAVAN01 LFBO departure", "SAVAN12 LFPB arrival", "ELY1747 LIRF departure"}},
                 {Kind::StandingTrack, {"SAVAN03 LFBO departure", "DAL2418 KMSP departure", "DAL1812 KMSP arrival"}},
                 {Kind::StaleSpeed, {"DAL1812 KMSP arrival", "SAVAN07 LFBO departure", "ANZ4376 NZCH departure"}},
                 {Kind::Thin5, {"SAVAN09 LFBO departure", "KMSP departure", "FCK211 EDDM departure"}},
                 {Kind::Thin10, {"SAVAN11 LFBO departure", "DAL1615 KMSP arrival", "SAVAN13 LFPB departure"}},
                 {Kind::CruiseOnGround, {"SAVAN01 LFBO departure", "SAVAN02 LFBO arrival", "KMSP departure"}},
                 {Kind::GroundGap, {"SAVAN03 LFBO departure", "SAVAN10 LFBO arrival", "DAL1812 KMSP arrival"}},
                 {Kind::Repeat, {"SAVAN07 LFBO departure", "SAVAN11 LFBO departure", "KDEN arrival"}},
                 {Kind::OutOfOrder, {"SAVAN09 LFBO departure", "SAVAN13 LFPB departure", "ELY1747 LLBG arrival"}}});
    return flights;
}
const std::vector<Flight>& airFaultFlights() {
    static const auto flights = faulted(
        airCases(),
        {{Kind::Seesaw,
          {"SAVAN07 LFBO climb through 10000 ft", "DAL2418 KMSP climb through 10000 ft", "TRA051 EHAM approach"}},
         {Kind::StrayInClimb,
          {"SAVAN07 LFBO climb through 10000 ft", "ANZ4376 NZCH climb through 10000 ft", "AFR787V LFPG climb-out"}},
         {Kind::StrayInDescent,
          {"SAVAN02 LFBO approach", "AFR787V LFPG approach, feed ends on short final", "DAL1812 KMSP approach"}},
         {Kind::PositionSteps, {"TRA051 EHAM approach", "SAVAN12 LFPB approach", "SAMU31 hover, feed ends in the air"}},
         {Kind::AirThin10, {"REGA1 hover, feed ends in the air", "SAVAN02 LFBO approach", "TRA051 EHAM climb-out"}},
         {Kind::AirGap,
          {"ANZ4376 NZCH climb through 10000 ft", "AFR787V LFPG approach, feed ends on short final",
           "SAVAN07 LFBO climb through 10000 ft"}}});
    return flights;
}

void flyAndReport(const Flight& flight, Family family) {
    SKIP_WITHOUT_SHARED_DATA(std::filesystem::path("real-tracks") / flight.c->stretch.file);
    const auto judged = replayjudge::flyJudged(flight.c->stretch, flight.firstSeenSec, family, flight.fault);
    if (judged.fault && judged.fault->events.empty())
        ADD_FAILURE() << "the fault found no place: " << judged.fault->text() << " (" << flight.c->stretch.name << ")";
    for (const auto& finding : judged.findings) ADD_FAILURE() << finding;
    // Of the invariants of the aircraft's own motion (scripts/replay-sweep holds it to all of them), those that every
    // flight here keeps today.
    static const std::vector<std::string> holding = {"ran on through its feed's rejected take-off",
                                                     "climbed against its clean descent"};
    const auto own = replayjudge::judgePhysical(judged.run, judged.subject, family == Family::Air);
    std::vector<replayjudge::Breach> held;
    for (const auto& b : own)
        if (std::find(holding.begin(), holding.end(), b.invariant) != holding.end()) held.push_back(b);
    for (const auto& finding : replayjudge::describe(held, judged.subject, judged.fault ? &*judged.fault : nullptr))
        ADD_FAILURE() << finding;
}

// Flies the stretch first seen at each of the moments, judged with the invariants of its own motion too: no finding
// of `kind` (as "[surged in the air]").
void expectNoFinding(const Case& c, std::initializer_list<double> firstSeen, const std::string& kind) {
    for (const double at : firstSeen) {
        const auto judged = replayjudge::flyJudged(c.stretch, at, Family::Air, std::nullopt, true);
        for (const auto& finding : judged.findings)
            EXPECT_EQ(finding.rfind(kind, 0), std::string::npos) << finding << " (first seen at " << at << " s)";
    }
}

// A touch-and-go whose feed's positions on the runway come at a report's pace (each the same step on, whether 4 or 6 s
// later): its roll runs ahead of its feed, and it lifts off ahead of its feed's first points in the air. It climbs out
// along its nose: never back to them, nor sideways.
TEST(RealTrackTouchAndGo, AClimbOutAheadOfItsFeedsPointsFliesAlongItsNose) {
    const Case& c = find(groundCases(), "VOR05 EGLL touch-and-go");
    SKIP_WITHOUT_SHARED_DATA(std::filesystem::path("real-tracks") / c.stretch.file);
    const auto judged = replayjudge::flyJudged(c.stretch, 5180.0, Family::Both, std::nullopt);
    for (const auto& b : replayjudge::judgePhysical(judged.run, judged.subject, true))
        if (b.invariant == "nose off its way in the air") ADD_FAILURE() << b.invariant << ": " << b.text;
}

// The same touch-and-go: behind its feed's points on the runway, which run on at a report's pace while its feed
// slows from 146 to 124 kt, its roll catches up no faster than 15 kt over its feed's speed (it ran up to 200 kt, the
// most on a runway, and lifted off at 190 kt, its feed at 121).
TEST(RealTrackTouchAndGo, ItsRollCatchesUpWithItsFeedsPointsNoFasterThanItsSpeedAllows) {
    const Case& c = find(groundCases(), "VOR05 EGLL touch-and-go");
    SKIP_WITHOUT_SHARED_DATA(std::filesystem::path("real-tracks") / c.stretch.file);
    const auto judged = replayjudge::flyJudged(c.stretch, 5180.0, Family::Both, std::nullopt);
    for (const auto& b : replayjudge::judgePhysical(judged.run, judged.subject, true))
        if (b.invariant == "faster than its clean speed" || b.invariant == "lifted off outside a take-off roll")
            ADD_FAILURE() << b.invariant << ": " << b.text;
}

// A touch-and-go at Vancouver whose feed repeats the report of its roll at 4305 s five seconds later: the repeat makes
// the head of its stream a stop just as it lifts off, and it held still in the air for a second (97.6 kt, then 1 kt).
// An aeroplane in the air never stands.
TEST(RealTrackTouchAndGo, AReportRepeatedOnItsRollHoldsItNowhereInTheAir) {
    const Case& c = find(groundCases(), "NVC103 CYVR touch-and-go 2");
    SKIP_WITHOUT_SHARED_DATA(std::filesystem::path("real-tracks") / c.stretch.file);
    const auto judged =
        replayjudge::flyJudged(c.stretch, 4260.0, Family::Both, replayjudge::FeedFault{Kind::Repeat, 31337});
    ASSERT_TRUE(judged.fault && !judged.fault->events.empty());
    for (const auto& finding : judged.findings)
        if (finding.rfind("[speed step at lift-off]", 0) == 0) ADD_FAILURE() << finding;
}

// A climb-out whose feed ends at 13000 ft climbing at 3800 ft/min, reported every 2 s: the aircraft climbs on as its
// feed did before it levels off, keeping to the altitudes the recording goes on with (it levelled off from the
// climb it had eased into on the way to its feed's last report, 300 ft below them 8 s on), and then holds its level.
TEST(RealTrackFeedEnd, AClimbOutWhoseFeedEndsClimbsOnAsItsFeedDidBeforeItLevelsOff) {
    const Case& c = find(airCases(), "AFR787V LFPG climb-out");
    SKIP_WITHOUT_SHARED_DATA(std::filesystem::path("real-tracks") / c.stretch.file);
    const auto judged = replayjudge::flyJudged(c.stretch, c.stretch.fromSec, Family::Air, std::nullopt);
    for (const auto& b : replayjudge::judgePhysical(judged.run, judged.subject, true))
        if (b.invariant == "off its clean altitude" || b.invariant == "off its clean climb or descent" ||
            b.invariant == "left its level after its feed's end")
            ADD_FAILURE() << b.invariant << ": " << b.text;
    // 8 s after its feed's last report, against the recording's altitude there.
    const auto& run = judged.run;
    ASSERT_FALSE(run.feed.empty());
    const double atSec = run.feed.back().recordedSec + 8.0;
    std::optional<double> recorded;
    for (size_t k = 1; k < run.truth.size() && !recorded; ++k)
        if (run.truth[k - 1].recordedSec <= atSec && run.truth[k].recordedSec >= atSec) {
            const double f = (atSec - run.truth[k - 1].recordedSec) /
                             std::max(run.truth[k].recordedSec - run.truth[k - 1].recordedSec, 1e-9);
            recorded = run.truth[k - 1].altitudeFt + f * (run.truth[k].altitudeFt - run.truth[k - 1].altitudeFt);
        }
    ASSERT_TRUE(recorded.has_value());
    const uint32_t at = run.tickAt(atSec);
    const auto sample =
        std::find_if(run.samples.begin(), run.samples.end(), [at](const auto& x) { return tickDiff(x.tick, at) >= 0; });
    ASSERT_NE(sample, run.samples.end());
    EXPECT_GE(sample->altitudeFt, *recorded - 250.0) << "8 s after its feed's end, against the recording's";
}

// An arrival taxiing in whose feed, its reports keeping the roll-out's stale 55 kt, falls silent for 70 s at 23 kt
// and comes back 490 m on round a corner: the aircraft had stopped on its own way short of where that way's stop lay.
// When its feed is back it makes for it from where it stands; it went on 270 m to its own stop first, past the corner,
// and turned back round 143 degrees to its feed.
TEST(RealTrackFeedEnd, AFeedBackAfterASilenceOnTheGroundIsMetFromWhereTheAircraftIs) {
    const Case& c = find(groundCases(), "SAVAN10 LFBO arrival");
    SKIP_WITHOUT_SHARED_DATA(std::filesystem::path("real-tracks") / c.stretch.file);
    for (const double firstSeen : {804400.0, 804700.0}) {
        const auto judged = replayjudge::flyJudged(c.stretch, firstSeen, Family::Ground, std::nullopt);
        for (const auto& b : replayjudge::judgePhysical(judged.run, judged.subject, false))
            if (b.invariant == "turned more than its feed's clean way")
                ADD_FAILURE() << "first seen at " << firstSeen << " s: " << b.invariant << ": " << b.text;
    }
}

// A calibration aircraft taxiing in at Munich, reported every 5 s, through a corner of 78 degrees at 17 kt and then
// one of 45 at 15 kt: it started each turn at the corner itself, swung wide of the way beyond and back, and turned 169
// degrees in a minute while its feed's way turned 124. It starts a turn before its corner, as far ahead as it turns at
// its speed on an arc that passes the corner within a few metres.
TEST(RealTrackCorners, ATaxiThroughASharpCornerStartsItsTurnInTime) {
    const Case& c = find(groundCases(), "FCK211 EDDM arrival");
    SKIP_WITHOUT_SHARED_DATA(std::filesystem::path("real-tracks") / c.stretch.file);
    for (const double firstSeen : {14800.0, 15010.0, 15100.0}) {
        const auto judged = replayjudge::flyJudged(c.stretch, firstSeen, Family::Ground, std::nullopt);
        for (const auto& b : replayjudge::judgePhysical(judged.run, judged.subject, false))
            if (b.invariant == "turned more than its feed's clean way")
                ADD_FAILURE() << "first seen at " << firstSeen << " s: " << b.invariant << ": " << b.text;
    }
}

// The same aircraft's corner of 78 degrees, taken at 15 kt as its feed went round it (its positions 5 s apart show no
// arc): on the arc it turned at that speed from half a leg before the corner, it came out east of the way beyond and
// swung 23 degrees past that way's 5 degrees to get back onto it. It starts that arc as far before the corner as the
// way runs straight, passing the corner within 10 m, and swings past the way beyond by half as much (12 degrees).
TEST(RealTrackCorners, ACornerTakenAtItsFeedsSpeedSwingsNoWayPastTheWayBeyond) {
    const Case& c = find(groundCases(), "FCK211 EDDM arrival");
    SKIP_WITHOUT_SHARED_DATA(std::filesystem::path("real-tracks") / c.stretch.file);
    constexpr double kWayBeyondDeg = 4.8;
    for (const double firstSeen : {14830.0, 14950.0, 15070.0}) {
        const auto judged = replayjudge::flyJudged(c.stretch, firstSeen, Family::Ground, std::nullopt);
        double mostPastDeg = 0.0;
        for (const auto& x : judged.run.samples) {
            const double sec = judged.run.recordedSecAt(x.tick);
            if (sec < 15112.0 || sec > 15135.0) continue;
            const double off = std::fmod(x.headingRad * 57.29577951308232 - kWayBeyondDeg + 540.0, 360.0) - 180.0;
            mostPastDeg = std::max(mostPastDeg, -off);
        }
        EXPECT_LT(mostPastDeg, 15.0) << "first seen at " << firstSeen << " s";
    }
}

// A landing whose feed rolls out behind where the aircraft touched down (TRA051 at Amsterdam): its roll-out brakes
// less to keep its feed's time, and gains no speed a second's measure shows. It gained 0.8 kt a second, which across
// the second of its touchdown measured 1 kt.
TEST(RealTrackRollOut, ARollOutKeepingItsFeedsTimeGainsNoSpeedASecondShows) {
    const Case& c = find(airCases(), "TRA051 EHAM approach");
    SKIP_WITHOUT_SHARED_DATA(std::filesystem::path("real-tracks") / c.stretch.file);
    expectNoFinding(c, {17615.0, 17675.0}, "[sped up on its roll-out]");
}

// First seen below the height at which it keeps to its clean path (an approach, a climb-out), where its feed's first
// positions lag its reported speed: while the simulator set up its object the aircraft went from its first position
// to the next at the speed of that leg (215 kt on an approach its feed reports at 123 kt), then at its feed's. Its
// speed now changes from the one it was created at no faster than in the air.
TEST(RealTrackCreation, FirstSeenLowWhereItsFirstPositionsLagItDrawsNoSurge) {
    const struct {
        bool ground;
        const char* stretch;
        double firstSeen;
    } cases[] = {{true, "VOR05 LPMA arrival", 13130.0},
                 {true, "ANZ4376 NZCH arrival", 10400.0},
                 {false, "ADA4 YPEA low approach", 5540.0},
                 {false, "QFA7474 YSSY climb-out", 2510.0},
                 {false, "TRA051 EHAM approach", 17735.0}};
    for (const auto& k : cases) {
        const Case& c = find(k.ground ? groundCases() : airCases(), k.stretch);
        SKIP_WITHOUT_SHARED_DATA(std::filesystem::path("real-tracks") / c.stretch.file);
        const auto judged =
            replayjudge::flyJudged(c.stretch, k.firstSeen, k.ground ? Family::Ground : Family::Air, std::nullopt);
        for (const auto& b : replayjudge::judgePhysical(judged.run, judged.subject, !k.ground))
            if (b.invariant == "surged in the air")
                ADD_FAILURE() << k.stretch << ", first seen at " << k.firstSeen << " s: " << b.invariant << ": "
                              << b.text;
    }
}

// AIB232E in cruise at FL410, reported every 10 s and first seen at 4920 s, speeds up from 466 to 523 kt as its path
// turns at 3 degrees a second. Over 3 s of such a turn the way's chord is shorter than the way by about 0.5 kt of its
// speed: speeding up at 95 % of its 3 kt a second, it went 9.1 kt faster over 3 s than over the 3 s before, more
// than 3 kt a second allows. It speeds up at 90 % of that rate, which leaves room for the turn.
TEST(RealTrackCruise, SpeedingUpInATurnItDrawsNoSurge) {
    const Case& c = find(enRouteCases(), "AIB232E cruise at FL410");
    SKIP_WITHOUT_SHARED_DATA(std::filesystem::path("real-tracks") / c.stretch.file);
    const auto judged =
        replayjudge::flyJudged(c.stretch, 4920.0, Family::Air, replayjudge::FeedFault{Kind::AirThin10, 1});
    for (const auto& b : replayjudge::judgePhysical(judged.run, judged.subject, true))
        if (b.invariant == "surged in the air") ADD_FAILURE() << b.invariant << ": " << b.text;
}

// TRA051 at 14000 ft and 321 kt, reported every 2 s, first seen with a report whose position the next repeats, the
// one after 160 m on in 4 s, and its positions after them 140 and 470 kt apart in turn: too few reports yet to tell
// whether its positions bear its reported speed out, the path took the speed of its first legs, and the aircraft,
// created at 150 kt, sped up at 3 kt a second for a minute. Its reported speed stands along its positions' way.
TEST(RealTrackCreation, FirstSeenWhereItsFirstPositionsStandItStartsAtItsReportedSpeed) {
    const Case& c = find(enRouteCases(), "TRA051 cruise at 14000 ft");
    SKIP_WITHOUT_SHARED_DATA(std::filesystem::path("real-tracks") / c.stretch.file);
    expectNoFinding(c, {11530.0, 11575.0}, "[surged in the air]");
}

// QFA7474 at FL250, its positions drawn by its recording in straight legs between sparse fixes, corners of 60 to 80
// degrees at them, one leg timed at 254 kt and the next faster, while its reports hold 383 to 460 kt and turn their
// tracks gradually. Across a corner the chord between the positions half a minute either side is a third shorter than
// their way, and the path took the speed of the leg through the corner (254 kt) where its reports' speed bore the way
// out: it slowed to 324 kt in the turns. Measured along the positions, the way bears the reported speed out.
TEST(RealTrackCruise, ACourseDrawnInStraightLegsKeepsItsSpeedThroughTheCorners) {
    const Case& c = find(enRouteCases(), "QFA7474 cruise at FL250");
    SKIP_WITHOUT_SHARED_DATA(std::filesystem::path("real-tracks") / c.stretch.file);
    expectNoFinding(c, {5415.0, 5520.0}, "[slower than its clean speed]");
}

// An approach at 1100 ft over the park airport's field, level on its downwind leg away from the runway, whose feed is
// silent for a minute: its continuation slowed it by a tenth every 8 s, a Boeing 787 from 132 kt down to 78 kt in the
// air. It slows to no slower than an approach of its category flies.
TEST(RealTrackFeedEnd, AGapOnTheApproachStallsNoAircraft) {
    const Case& c = find(airCases(), "AFR787V LFPG approach, feed ends on short final");
    SKIP_WITHOUT_SHARED_DATA(std::filesystem::path("real-tracks") / c.stretch.file);
    const auto judged =
        replayjudge::flyJudged(c.stretch, 13035.0, Family::Air, replayjudge::FeedFault{Kind::AirGap, 99991}, true);
    ASSERT_TRUE(judged.fault && !judged.fault->events.empty());
    for (const auto& finding : judged.findings)
        if (finding.rfind("[slower than its clean speed]", 0) == 0 ||
            finding.rfind("[speed step at a new object]", 0) == 0)
            ADD_FAILURE() << finding;
}

// An approach reported every 10 s with single positions 0.8 nm off its track, one of them across it 1000 ft above the
// field: the aircraft turned towards that one, and its feed's next positions then lay more than a right angle round
// from its nose. Taken for points it had passed, they left it flying on straight away from them for two minutes,
// until it came down in the fields 8 km from its feed. It turns back to its feed's way, and stays within reach of it.
TEST(RealTrackStrays, AStrayPositionAcrossTheApproachLeadsNoAircraftAway) {
    const Case& c = find(airCases(), "SAVAN12 LFPB approach");
    SKIP_WITHOUT_SHARED_DATA(std::filesystem::path("real-tracks") / c.stretch.file);
    const auto judged =
        replayjudge::flyJudged(c.stretch, c.stretch.fromSec, Family::Air, replayjudge::FeedFault{Kind::OffTrack, 5151});
    ASSERT_TRUE(judged.fault && !judged.fault->events.empty());
    for (const auto& finding : judged.findings) ADD_FAILURE() << finding;
    for (const auto& b : replayjudge::judgePhysical(judged.run, judged.subject, true))
        if (b.invariant == "jumped on the ground") ADD_FAILURE() << b.invariant << ": " << b.text;
}

class Judged : public ::testing::TestWithParam<Flight> {};

TEST_P(Judged, Flies) {
    const Flight& flight = GetParam();
    const bool ground = std::find_if(groundCases().begin(), groundCases().end(),
                                     [&](const Case& c) { return &c == flight.c; }) != groundCases().end();
    flyAndReport(flight, ground ? Family::Ground : Family::Air);
}

auto nameOf = [](const ::testing::TestParamInfo<Flight>& info) { return info.param.name; };

INSTANTIATE_TEST_SUITE_P(RealTrackGround, Judged, ::testing::ValuesIn(groundFlights()), nameOf);
INSTANTIATE_TEST_SUITE_P(RealTrackAir, Judged, ::testing::ValuesIn(airFlights()), nameOf);
INSTANTIATE_TEST_SUITE_P(RealTrackGroundFaults, Judged, ::testing::ValuesIn(groundFaultFlights()), nameOf);
INSTANTIATE_TEST_SUITE_P(RealTrackAirFaults, Judged, ::testing::ValuesIn(airFaultFlights()), nameOf);

}  // namespace
