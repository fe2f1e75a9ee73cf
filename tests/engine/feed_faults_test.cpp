// Faults put into a recording (tests/engine/feed_faults.h): each kind, from each seed, changes only what its events
// say, by sizes within its kind's, a fault of single reports only reports the service hands over, and a seed gives
// the same faults every time.
#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/geodesy.h"
#include "tests/engine/feed_faults.h"
#include "tests/engine/real_replay.h"

using feedfaults::Kind;

namespace {

constexpr double kDeg = 0.017453292519943295;
constexpr double kFeetPerMetre = 3.280839895;

// A made-up recording, a report a second: stands a minute, taxis two minutes at 15 kt, stands 20 s, rolls, climbs
// at 2000 ft/min for five minutes and descends at 1500 ft/min for five.
rtstub::RecordedFlight flight() {
    rtstub::RecordedFlight f;
    f.hex = "4b1f3a";
    f.icaoType = "A320";
    LatLon at{47.45, 8.55};
    double altitude = 0.0;
    auto report = [&](double kt, double trackDeg, std::optional<double> alt) {
        rtstub::RecordedReport r;
        r.unixTime = 1.7e9 + static_cast<double>(f.reports.size());
        r.latitude = at.latitude;
        r.longitude = at.longitude;
        r.altitudeFt = alt;
        r.groundSpeedKt = kt;
        r.trackDeg = trackDeg;
        r.callsign = "SWR8FN";
        f.reports.push_back(r);
        at = gf_destinationPoint(at, trackDeg * kDeg, kt * 6076.11549 / 3600.0);
    };
    for (int k = 0; k < 60; ++k) report(0.0, 0.0, std::nullopt);
    for (int k = 0; k < 120; ++k) report(15.0, 0.0, std::nullopt);
    for (int k = 0; k < 20; ++k) report(0.0, 90.0, std::nullopt);
    for (int k = 0; k < 40; ++k) report(3.5 * k, 90.0, std::nullopt);
    for (int k = 0; k < 300; ++k) report(160.0, 90.0, altitude += 2000.0 / 60.0);
    for (int k = 0; k < 300; ++k) report(250.0, 90.0, altitude -= 1500.0 / 60.0);
    return f;
}

struct Sizes {
    Kind kind;
    double low, high;  // of each event's size (its absolute value)
    bool singleReports;
};

bool same(const rtstub::RecordedReport& a, const rtstub::RecordedReport& b) {
    return a.latitude == b.latitude && a.longitude == b.longitude && a.altitudeFt == b.altitudeFt &&
           a.groundSpeedKt == b.groundSpeedKt && a.trackDeg == b.trackDeg && a.trueHeadingDeg == b.trueHeadingDeg &&
           a.groundReported == b.groundReported;
}

// Each seed of the kind changes only what its events say, by sizes within the kind's, a fault of single reports only
// reports the service hands over, and the same seed the same way again.
void checkKind(const rtstub::RecordedFlight& recording, const Sizes& k, const feedfaults::Context& context) {
    const double t0 = recording.reports.front().unixTime;
    const double firstSeen = 1.0, from = 0.0, until = recording.reports.back().unixTime - t0;
    std::set<size_t> handed;
    for (size_t i : realreplay::handedReports(recording, firstSeen, from, until)) handed.insert(i);
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(testing::Message() << feedfaults::kindName(k.kind) << ", seed " << seed);
        const auto faulted = feedfaults::inject(recording, k.kind, seed, firstSeen, from, until, context);
        ASSERT_FALSE(faulted.applied.events.empty()) << faulted.applied.text();
        for (const auto& e : faulted.applied.events) {
            EXPECT_GE(std::fabs(e.size), k.low) << e.what;
            EXPECT_LE(std::fabs(e.size), k.high) << e.what;
        }
        auto inAnEvent = [&](double sec) {
            for (const auto& e : faulted.applied.events)
                if (sec >= e.fromSec - 1e-6 && sec <= e.untilSec + 1e-6) return true;
            return false;
        };
        // Every report changed or left out lies within an event; a fault of single reports changes reports that
        // are handed over.
        size_t changed = 0, next = 0;
        for (size_t i = 0; i < recording.reports.size(); ++i) {
            const auto& r = recording.reports[i];
            const double sec = r.unixTime - t0;
            while (next < faulted.flight.reports.size() && faulted.flight.reports[next].unixTime < r.unixTime) ++next;
            const bool kept =
                next < faulted.flight.reports.size() && faulted.flight.reports[next].unixTime == r.unixTime;
            if (kept && same(r, faulted.flight.reports[next])) continue;
            ++changed;
            EXPECT_TRUE(inAnEvent(sec)) << "report at " << sec
                                        << " s changed outside the fault's events: " << faulted.applied.text();
            if (k.singleReports) {
                EXPECT_TRUE(handed.count(i)) << "report at " << sec << " s is not handed over";
            }
        }
        EXPECT_GT(changed, 0u);
        // The same seed, the same faults.
        const auto again = feedfaults::inject(recording, k.kind, seed, firstSeen, from, until, context);
        ASSERT_EQ(again.flight.reports.size(), faulted.flight.reports.size());
        for (size_t i = 0; i < again.flight.reports.size(); ++i)
            EXPECT_TRUE(same(again.flight.reports[i], faulted.flight.reports[i])) << i;
        EXPECT_EQ(again.applied.text(), faulted.applied.text());
    }
}

}  // namespace

TEST(FeedFaults, EachKindChangesWhatItsEventsSayAndNothingElse) {
    const auto recording = flight();
    const std::vector<Sizes> kinds = {
        {Kind::Jitter, 3.0, 10.0, false},
        {Kind::Jump, 30.0, 400.0, true},
        {Kind::StandingTrack, 0.0, 360.0, false},
        {Kind::StaleSpeed, 0.0, 200.0, false},
        {Kind::Thin5, 5.0, 5.0, false},
        {Kind::Thin10, 10.0, 10.0, false},
        {Kind::CruiseOnGround, 20000.0, 39000.0, false},
        {Kind::GroundGap, 60.0, 120.0, false},
        {Kind::Repeat, 1.0, 10.0, true},
        {Kind::OutOfOrder, 1.0, 10.0, true},
        {Kind::Seesaw, 300.0, 500.0, false},
        {Kind::StrayInClimb, 1000.0, 30000.0, true},
        {Kind::StrayInDescent, 1000.0, 30000.0, true},
        {Kind::PositionSteps, 0.0, 0.0, false},
        {Kind::AirThin10, 10.0, 10.0, false},
        {Kind::AirGap, 60.0, 60.0, false},
        {Kind::Alternating, 100.0, 200.0, false},
        {Kind::Grid, 10.0, 20.0, false},
        {Kind::Frozen, 9.0, 45.0, false},
        {Kind::GroundFlagInAir, 0.0, 1000.0, false},
        {Kind::EndTaxi, 8.0, 30.0, false},
        {Kind::EndLineUp, 0.0, 15.0, false},
        {Kind::EndRoll60, 50.0, 70.0, false},
        {Kind::EndRoll120, 110.0, 130.0, false},
        {Kind::RejectedTakeOff, 55.0, 100.0, false},
        {Kind::HoverTaxi, 10.0, 30.0, false},
        {Kind::OffTrack, 0.3, 10.0, false},
        {Kind::StandJump, 0.0, 70.0, false},
        {Kind::TwoLevels, 300.0, 800.0, false},
        {Kind::LowInClimb, 600.0, 1000.0, true},
        {Kind::TwoOnTheGround, 0.0, 1e9, false},
        {Kind::ThreeOnTheGround, 0.0, 1e9, false},
        {Kind::TwoInTheAir, 0.0, 1e9, false},
        {Kind::ThreeInTheAir, 0.0, 1e9, false},
    };
    // The field at the recording's zero, the aircraft a helicopter where that matters (the hover taxi).
    const feedfaults::Context context{0.0, true};
    for (const Sizes& k : kinds) checkKind(recording, k, context);
}

namespace {

// A made-up arrival, a report a second: descends at 1000 ft/min at 140 kt, touches down, rolls out from 130 kt at
// 3 kt/s, taxis two minutes at 15 kt and stands; then its push-back, 60 s at 3 kt, its track on its nose.
rtstub::RecordedFlight arrival() {
    rtstub::RecordedFlight f;
    f.hex = "4b1f3b";
    f.icaoType = "A320";
    LatLon at{47.45, 8.55};
    auto report = [&](double kt, double wayDeg, std::optional<double> alt, double trackDeg) {
        rtstub::RecordedReport r;
        r.unixTime = 1.7e9 + static_cast<double>(f.reports.size());
        r.latitude = at.latitude;
        r.longitude = at.longitude;
        r.altitudeFt = alt;
        r.groundSpeedKt = kt;
        r.trackDeg = trackDeg;
        r.callsign = "SWR9FN";
        f.reports.push_back(r);
        at = gf_destinationPoint(at, wayDeg * kDeg, kt * 6076.11549 / 3600.0);
    };
    for (int k = 0; k < 180; ++k) report(140.0, 270.0, 3000.0 - 1000.0 / 60.0 * k, 270.0);
    for (int k = 0; k < 39; ++k) report(130.0 - 3.0 * k, 270.0, std::nullopt, 270.0);
    for (int k = 0; k < 120; ++k) report(15.0, 0.0, std::nullopt, 0.0);
    for (int k = 0; k < 60; ++k) report(0.0, 0.0, std::nullopt, 0.0);
    for (int k = 0; k < 60; ++k) report(3.0, 180.0, std::nullopt, 0.0);
    for (int k = 0; k < 30; ++k) report(0.0, 180.0, std::nullopt, 0.0);
    return f;
}

}  // namespace

TEST(FeedFaults, TheKindsOfAnArrivalAndAPushBack) {
    const std::vector<Sizes> kinds = {
        {Kind::StaleRollOut, 60.0, 130.0, false},
        {Kind::EndRollOut120, 110.0, 130.0, false},
        {Kind::EndPushBack, 1.0, 8.0, false},
    };
    for (const Sizes& k : kinds) checkKind(arrival(), k, {});
}

// Where a kind has no place in the window (no stand, no climb), it says so and changes nothing.
TEST(FeedFaults, AKindWithoutAPlaceChangesNothing) {
    auto recording = flight();
    recording.reports.resize(200);  // the stand and the taxi only
    for (Kind kind : {Kind::StrayInClimb, Kind::Seesaw, Kind::AirGap}) {
        const auto faulted = feedfaults::inject(recording, kind, 1, 0.0, 0.0, 200.0);
        EXPECT_TRUE(faulted.applied.events.empty()) << faulted.applied.text();
        EXPECT_EQ(faulted.applied.text().find("found no place") != std::string::npos, true);
        EXPECT_EQ(faulted.flight.reports.size(), recording.reports.size());
    }
}

// A taxi its feed reports only every 20 s is no stand, however long it goes between reports: its reports lie a
// taxi's 150 m apart. The same reports at one place are one.
TEST(FeedFaults, ASparselyReportedTaxiIsNoStand) {
    const auto full = flight();
    rtstub::RecordedFlight sparse = full;
    sparse.reports.clear();
    for (size_t i = 60; i < 180; i += 20) sparse.reports.push_back(full.reports[i]);
    const auto taxiing = feedfaults::inject(sparse, Kind::StandingTrack, 3, 0.0, 0.0, 120.0);
    EXPECT_TRUE(taxiing.applied.events.empty()) << taxiing.applied.text();

    for (auto& r : sparse.reports) {
        r.latitude = sparse.reports.front().latitude;
        r.longitude = sparse.reports.front().longitude;
        r.groundSpeedKt = 0.0;
    }
    const auto standing = feedfaults::inject(sparse, Kind::StandingTrack, 3, 0.0, 0.0, 120.0);
    EXPECT_FALSE(standing.applied.events.empty()) << standing.applied.text();
}

// A recording with a gap of minutes in the air (its receiver out of range): the kinds that walk its reports from one
// stand to the next go past the gap and end.
TEST(FeedFaults, AGapOfMinutesInTheRecordingEndsEveryKindInTheAir) {
    const auto full = flight();
    rtstub::RecordedFlight gapped = full;
    gapped.reports.clear();
    for (size_t i = 0; i < full.reports.size(); ++i)
        if (i < 300 || i >= 480) gapped.reports.push_back(full.reports[i]);  // three minutes of the climb left out
    const double until = gapped.reports.back().unixTime - gapped.reports.front().unixTime;
    for (Kind kind : {Kind::StandJump, Kind::OffTrack, Kind::TwoLevels, Kind::ThreeInTheAir})
        for (uint32_t seed = 1; seed <= 40; ++seed) {
            const auto faulted = feedfaults::inject(gapped, kind, seed, 0.0, 0.0, until);
            EXPECT_LE(faulted.flight.reports.size(), gapped.reports.size()) << feedfaults::kindName(kind);
        }
}
