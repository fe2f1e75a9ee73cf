// Made-up feeds on the ground whose positions are wrong in the ways real receivers get them wrong (a place frozen
// while the aircraft moves on, a single report back along its way), flown through the program's own road (tests/
// engine/real_replay.h): the aircraft follows the way its feed really took, at a taxi's speed, turning only where that
// way turns.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "foundation/geodesy.h"
#include "tests/engine/real_replay.h"

using namespace realreplay;

namespace {

constexpr double kDeg = 0.017453292519943295;
constexpr double kFeetPerMetre = 3.280839895;
constexpr double kMetresPerNm = 1852.0;
const LatLon kField{47.4582, 8.5555};
constexpr double kFieldFt = 1416.0;
constexpr double kHalfSpanM = 17.9;

double angleOffDeg(double a, double b) {
    const double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180.0 ? 360.0 - d : d;
}
double metres(const LatLon& a, const LatLon& b) { return gf_distanceNm(a, b) * kMetresPerNm; }

// A made-up recording on the ground, a report a second; `truth` keeps where the aircraft really was each second and
// the way it really went, whatever its reports say.
class GroundFeed {
public:
    GroundFeed(const LatLon& start, double trackDeg) : at_(start), track_(trackDeg) {
        flight.hex = "4b1f3b";
        flight.icaoType = "A320";
        flight.registration = "HB-JXB";
        flight.origin = "LSZH";
        flight.destination = "EDDF";
    }
    // Taxis on at a speed, its track turning towards toTrackDeg at turnDegPerSec.
    void taxi(int seconds, double kt, double toTrackDeg, double turnDegPerSec = 0.0) {
        for (int k = 0; k < seconds; ++k) {
            const double turn = std::remainder(toTrackDeg - track_, 360.0);
            track_ = std::fmod(track_ + std::clamp(turn, -turnDegPerSec, turnDegPerSec) + 360.0, 360.0);
            at_ = gf_destinationPoint(at_, track_ * kDeg, kt * kFeetPerMetre * 0.5144444444444445);
            report(kt);
        }
    }
    // The report of a second moved to another place (its speed and track stay the true ones).
    void place(int second, const LatLon& where) {
        flight.reports[static_cast<size_t>(second)].latitude = where.latitude;
        flight.reports[static_cast<size_t>(second)].longitude = where.longitude;
    }
    // The reports from fromSec to untilSec keep the place of the report before them (a receiver's position frozen while
    // the aircraft moves on; its speed and track stay the true ones).
    void freeze(int fromSec, int untilSec) {
        for (int s = fromSec; s < untilSec; ++s) place(s, truth[static_cast<size_t>(fromSec - 1)]);
    }
    double seconds() const { return static_cast<double>(truth.size()); }

    rtstub::RecordedFlight flight;
    std::vector<LatLon> truth;
    std::vector<double> trueTrack;

private:
    void report(double kt) {
        rtstub::RecordedReport r;
        r.unixTime = 1.7e9 + static_cast<double>(flight.reports.size());
        r.latitude = at_.latitude;
        r.longitude = at_.longitude;
        r.groundReported = true;
        r.groundSpeedKt = kt;
        r.trackDeg = track_;
        r.trueHeadingDeg = track_;
        r.callsign = "SWR8FB";
        flight.reports.push_back(r);
        truth.push_back(at_);
        trueTrack.push_back(track_);
    }
    LatLon at_;
    double track_;
};

Stretch stretchOf(const std::string& name, const GroundFeed& feed) {
    Stretch stretch{name,   "",       0.0, feed.seconds() - 1.0, 0.0, "", AircraftCategory::Large, 17.9, "LSZH",
                    kField, kFieldFt, {}};
    stretch.madeUp = &feed.flight;
    stretch.afterSec = 30.0;
    return stretch;
}

// What the aircraft did, measured over each second of its samples on the ground.
struct Seen {
    double fastestKt = 0.0;
    double fastestAtSec = 0.0;
    // The most it turned in a second beyond what its way allows at its tightest turn.
    double snapDeg = 0.0;
    double snapAtSec = 0.0;
    // The most it turned in 60 s beyond what its feed's true way turned in the same 60 s and the 30 s before.
    double loopDeg = 0.0;
    double loopAtSec = 0.0;
    // The farthest it got from its feed's true way.
    double offWayM = 0.0;
    double offWayAtSec = 0.0;
    // The most its nose was off the way it moved (faster than 5 kt).
    double noseOffDeg = 0.0;
    double noseOffAtSec = 0.0;
    int samples = 0;
};

// The distance from a point to the true way, within `aroundSec` of a second of it.
double offTheWayM(const GroundFeed& feed, const LatLon& p, double sec, double aroundSec) {
    const int from = std::max(0, static_cast<int>(sec - aroundSec));
    const int until = std::min(static_cast<int>(feed.truth.size()) - 1, static_cast<int>(sec + aroundSec));
    double best = 1e9;
    const double perDegLon = std::cos(p.latitude * kDeg);
    for (int i = from; i < until; ++i) {
        const LatLon& a = feed.truth[static_cast<size_t>(i)];
        const LatLon& b = feed.truth[static_cast<size_t>(i + 1)];
        const double ax = (a.longitude - p.longitude) * perDegLon, ay = a.latitude - p.latitude;
        const double bx = (b.longitude - p.longitude) * perDegLon, by = b.latitude - p.latitude;
        const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
        const double u = len2 > 0.0 ? std::clamp(-(ax * dx + ay * dy) / len2, 0.0, 1.0) : 0.0;
        best = std::min(best, std::hypot(ax + u * dx, ay + u * dy) * 60.0 * kMetresPerNm);
    }
    return best;
}

Seen watch(const GroundFeed& feed, const Replay& run) {
    Seen seen;
    const auto& s = run.samples;
    const double radiusM = std::max(5.0, 0.4 * kHalfSpanM);
    std::vector<double> turnedBySecond;  // the aircraft's turning in each second
    for (size_t i = 100; i < s.size(); i += 100) {
        const Sample& x = s[i];
        const Sample& b = s[i - 100];
        if (!x.onGround || !b.onGround || x.tick - b.tick != 100) continue;
        // While its feed lasts (what it does after its feed's end is another matter).
        const double sec = run.recordedSecAt(x.tick);
        if (sec > feed.seconds() - 1.0) break;
        ++seen.samples;
        const double m = metres(b.position, x.position);
        const double kt = m / 0.5144444444444445;
        if (kt > seen.fastestKt) {
            seen.fastestKt = kt;
            seen.fastestAtSec = sec;
        }
        const double turned = angleOffDeg(x.headingRad / kDeg, b.headingRad / kDeg);
        const double snap = turned - (m / radiusM / kDeg + 1.0);
        if (snap > seen.snapDeg) {
            seen.snapDeg = snap;
            seen.snapAtSec = sec;
        }
        if (kt > 5.0) {
            const double off = angleOffDeg(x.headingRad / kDeg, gf_initialBearing(b.position, x.position) / kDeg);
            if (off > seen.noseOffDeg) {
                seen.noseOffDeg = off;
                seen.noseOffAtSec = sec;
            }
        }
        const double offWay = offTheWayM(feed, x.position, sec, 40.0);
        if (offWay > seen.offWayM) {
            seen.offWayM = offWay;
            seen.offWayAtSec = sec;
        }
        turnedBySecond.push_back(turned);
        if (turnedBySecond.size() >= 60) {
            double mine = 0.0, its = 0.0;
            for (size_t k = turnedBySecond.size() - 60; k < turnedBySecond.size(); ++k) mine += turnedBySecond[k];
            // Its true way's turning in those 60 s and the 30 s before (the aircraft may be that far behind).
            for (int t = std::max(1, static_cast<int>(sec) - 90); t <= static_cast<int>(sec); ++t)
                its += angleOffDeg(feed.trueTrack[static_cast<size_t>(t)], feed.trueTrack[static_cast<size_t>(t - 1)]);
            if (mine - its > seen.loopDeg) {
                seen.loopDeg = mine - its;
                seen.loopAtSec = sec;
            }
        }
    }
    return seen;
}

// Flies the feed first seen at each moment, and hands what the aircraft did to the check.
void flyAt(const GroundFeed& feed, const std::string& name, const std::vector<double>& firstSeen,
           const std::function<void(const Replay&, const Seen&, const std::string&)>& check) {
    const Stretch stretch = stretchOf(name, feed);
    for (const double at : firstSeen) {
        const Replay run = fly(stretch, at);
        const std::string where = fmt::format("{}, first seen at {:.0f} s", name, at);
        for (const auto& v : run.violations) ADD_FAILURE() << where << ": " << v;
        const Seen seen = watch(feed, run);
        ASSERT_GT(seen.samples, 30) << where << ": hardly on the ground";
        check(run, seen, where);
    }
}

}  // namespace

// A taxi at 20 kt whose reported position stays where it was for 20 to 45 s while its speed and track go on (around a
// corner of 90 degrees), then comes to its true place: the aircraft goes round the corner its feed took, no faster
// than a catch-up from its feed's speed allows, and turns no more than that corner.
TEST(GroundWay, APositionFrozenWhileItsSpeedMovesIsFollowedAlongItsFeedsWay) {
    for (const int frozenSec : {20, 30, 45}) {
        GroundFeed feed(kField, 0.0);
        feed.taxi(60, 20.0, 0.0);
        feed.taxi(10, 20.0, 0.0);
        feed.taxi(10, 20.0, 90.0, 9.0);
        feed.taxi(80, 20.0, 90.0);
        feed.freeze(60, 60 + frozenSec);
        flyAt(feed, fmt::format("a position frozen {} s", frozenSec), {0.0, 40.0},
              [](const Replay&, const Seen& seen, const std::string& where) {
                  EXPECT_LE(seen.fastestKt, 33.0) << where << ": caught up at " << seen.fastestAtSec << " s";
                  EXPECT_LE(seen.offWayM, 15.0) << where << ": off its feed's way at " << seen.offWayAtSec << " s";
                  EXPECT_LE(seen.loopDeg, 45.0) << where << ": turned more than its way at " << seen.loopAtSec << " s";
                  EXPECT_LE(seen.snapDeg, 0.0) << where << ": turned tighter than it can at " << seen.snapAtSec << " s";
              });
    }
}

// A straight taxi whose feed has a single report some way back along it (its speed the true one), its reported track
// a few degrees either side of its way from one report to the next, reported every 2 s: the aircraft goes straight on
// along its way, its nose on it, neither turning back nor standing; the reports after the one back are kept.
TEST(GroundWay, ASingleReportBackAlongTheWayIsLeftOut) {
    struct Case {
        double kt, backM;
        int at;
    };
    for (const Case c : {Case{15.0, 25.0, 60}, Case{15.0, 25.0, 61}, Case{12.0, 20.0, 60}, Case{8.0, 14.0, 60},
                         Case{15.0, 35.0, 60}, Case{25.0, 60.0, 60}}) {
        GroundFeed feed(kField, 30.0);
        feed.taxi(120, c.kt, 30.0);
        for (size_t s = 0; s < feed.flight.reports.size(); ++s)
            feed.flight.reports[s].trackDeg = 30.0 + ((s / 2) % 2 == 0 ? 3.0 : -3.0);
        feed.place(c.at,
                   gf_destinationPoint(feed.truth[static_cast<size_t>(c.at)], 210.0 * kDeg, c.backM * kFeetPerMetre));
        flyAt(feed, fmt::format("a report {:.0f} m back at {:.0f} kt at {} s", c.backM, c.kt, c.at), {0.0, 30.0},
              [&c, &feed](const Replay& run, const Seen& seen, const std::string& where) {
                  EXPECT_LE(seen.noseOffDeg, 10.0) << where << ": nose off its way at " << seen.noseOffAtSec << " s";
                  EXPECT_LE(seen.offWayM, 5.0) << where << ": off its way at " << seen.offWayAtSec << " s";
                  // It keeps its feed's time, never further behind than 5 s of its speed, and goes on at its speed,
                  // its nose along its way.
                  double behindM = 0.0, noseOffDeg = 0.0, slowestKt = 1e9;
                  for (size_t i = 100; i < run.samples.size(); ++i) {
                      const Sample& x = run.samples[i];
                      const double sec = run.recordedSecAt(x.tick);
                      if (sec < 50.0 || sec > 110.0) continue;
                      behindM = std::max(behindM, metres(x.position, feed.truth[static_cast<size_t>(sec)]));
                      noseOffDeg = std::max(noseOffDeg, angleOffDeg(x.headingRad / kDeg, 30.0));
                      slowestKt =
                          std::min(slowestKt, metres(run.samples[i - 100].position, x.position) / 0.5144444444444445);
                  }
                  EXPECT_LE(noseOffDeg, 3.0) << where << ": its nose swung off its way";
                  EXPECT_GE(slowestKt, 0.8 * c.kt) << where << ": slowed down";
                  EXPECT_LE(behindM, 5.0 * c.kt * 0.5144444444444445 + 10.0) << where << ": fell behind its feed";
              });
    }
}

// A straight taxi reported sparsely (every 10 or 16 s, as some receivers do on the ground), with one report 4 s after
// another lying 12-13 m beside the way: its next report, back on the line, shows it a stray. The aircraft taxis
// straight on past it, with no S-turn out to it and back.
TEST(GroundWay, AReportBesideASparselyReportedStraightTaxiDrawsNoSTurn) {
    struct Case {
        int everySec;
        double asideM, sideDeg;
    };
    for (const Case c : {Case{16, 13.0, 0.0}, Case{10, 12.0, 180.0}}) {
        GroundFeed feed(kField, 93.0);
        feed.taxi(160, 12.0, 93.0);
        const int strayAt = 5 * c.everySec + 4;
        feed.place(strayAt, gf_destinationPoint(feed.truth[static_cast<size_t>(strayAt)], c.sideDeg * kDeg,
                                                c.asideM * kFeetPerMetre));
        std::vector<rtstub::RecordedReport> kept;
        for (size_t sec = 0; sec < feed.flight.reports.size(); ++sec)
            if (sec % static_cast<size_t>(c.everySec) == 0 || static_cast<int>(sec) == strayAt)
                kept.push_back(feed.flight.reports[sec]);
        feed.flight.reports = kept;
        flyAt(feed, fmt::format("a report {:.0f} m aside, reported every {} s", c.asideM, c.everySec), {0.0},
              [](const Replay&, const Seen& seen, const std::string& where) {
                  EXPECT_LE(seen.loopDeg, 15.0) << where << ": turned out and back at " << seen.loopAtSec << " s";
                  EXPECT_LE(seen.offWayM, 6.0) << where << ": off its way at " << seen.offWayAtSec << " s";
              });
    }
}

// A straight taxi along 110 degrees whose reported positions lie on a coarse grid (13 m east, 19 m north: a staircase
// under its steady track): the aircraft taxis straight at its feed's speed, neither wiggling nor stopping and going.
TEST(GroundWay, PositionsOnACoarseGridDrawAStraightTaxi) {
    GroundFeed feed(kField, 110.0);
    feed.taxi(150, 15.0, 110.0);
    const double perDegLon = 111132.95 * std::cos(kField.latitude * kDeg);
    for (size_t s = 0; s < feed.truth.size(); ++s) {
        const double x = std::round((feed.truth[s].longitude - kField.longitude) * perDegLon / 13.0) * 13.0;
        const double y = std::round((feed.truth[s].latitude - kField.latitude) * 111132.95 / 19.0) * 19.0;
        feed.place(static_cast<int>(s), LatLon{kField.latitude + y / 111132.95, kField.longitude + x / perDegLon});
    }
    flyAt(feed, "positions on a grid", {0.0, 30.0},
          [&feed](const Replay& run, const Seen& seen, const std::string& where) {
              // Its true way turns not at all; the line through places a grid's step off it turns a little.
              EXPECT_LE(seen.loopDeg, 60.0) << where << ": wiggled, at " << seen.loopAtSec << " s";
              EXPECT_LE(seen.offWayM, 12.0) << where << ": off its way at " << seen.offWayAtSec << " s";
              // Under way, it goes on at about its feed's speed, its nose along its track.
              double slowest = 1e9, slowestAt = 0.0;
              for (size_t i = 100; i < run.samples.size(); i += 100) {
                  const double sec = run.recordedSecAt(run.samples[i].tick);
                  if (sec < run.firstSeenSec + 30.0 || sec > feed.seconds() - 20.0) continue;
                  EXPECT_LE(angleOffDeg(run.samples[i].headingRad / kDeg, 110.0), 10.0)
                      << where << ": nose at " << sec << " s";
                  const double kt = metres(run.samples[i - 100].position, run.samples[i].position) / 0.5144444444444445;
                  if (kt < slowest) {
                      slowest = kt;
                      slowestAt = sec;
                  }
              }
              EXPECT_GE(slowest, 10.0) << where << ": stopped and went at " << slowestAt << " s";
          });
}

// A slow straight taxi along 114 degrees whose reports give a speed and a track of their own (16 kt, the track
// swinging away from the way) while their positions go on at 3.5 kt along the way: the track is no line its places lie
// on, and the aircraft keeps to the line they draw. Reported every second, the track 5 to 25 degrees off; or every
// 5 s, 40 to 55 degrees off, first seen a few reports before (too short a way to tell it from the places' line alone).
TEST(GroundWay, ATrackThatDisagreesWithThePositionsPullsNoPlaceSideways) {
    struct Case {
        int everySec;
        double fromDeg, swingDeg;
        std::vector<double> firstSeen;
    };
    for (const Case& c : {Case{1, 109.0, -20.0, {0.0, 30.0}}, Case{5, 74.0, -15.0, {0.0, 20.0, 35.0, 50.0}}}) {
        GroundFeed feed(kField, 114.0);
        feed.taxi(160, 3.5, 114.0);
        for (size_t s = 0; s < feed.flight.reports.size(); ++s) {
            feed.flight.reports[s].groundSpeedKt = 16.0;
            feed.flight.reports[s].trackDeg = c.fromDeg + c.swingDeg * static_cast<double>(s) / 160.0;
            feed.flight.reports[s].trueHeadingDeg = feed.flight.reports[s].trackDeg;
        }
        std::erase_if(feed.flight.reports,
                      [&c, s = 0](const rtstub::RecordedReport&) mutable { return s++ % c.everySec != 0; });
        flyAt(feed, fmt::format("a track of its own, a report every {} s", c.everySec), c.firstSeen,
              [](const Replay&, const Seen& seen, const std::string& where) {
                  EXPECT_LE(seen.loopDeg, 15.0) << where << ": wiggled, at " << seen.loopAtSec << " s";
                  EXPECT_LE(seen.offWayM, 3.0) << where << ": off its way at " << seen.offWayAtSec << " s";
              });
    }
}

// A slow taxi along 70 degrees whose feed's place flips for minutes to a place 150 m further on and back, the track
// reported there turned round and its speed anything from 2 to 50 kt (two receivers that disagree): the aircraft
// drives no circles and no runs; it taxis along its way.
TEST(GroundWay, PlacesThatAlternateDrawNoCirclesAndNoRuns) {
    GroundFeed feed(kField, 70.0);
    feed.taxi(240, 5.0, 70.0);
    uint32_t seed = 7;
    auto draw = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % 1000 / 1000.0;
    };
    // Each answer (every 2 s) is the true place or the other one, one to three answers in a row.
    for (int s = 30; s < 210;) {
        const int run = 1 + static_cast<int>(draw() * 3.0);
        for (int k = 0; k < 2 * run && s < 210; ++k, ++s) {
            auto& r = feed.flight.reports[static_cast<size_t>(s)];
            const LatLon other =
                gf_destinationPoint(feed.truth[static_cast<size_t>(s)], 70.0 * kDeg, 150.0 * kFeetPerMetre);
            r.latitude = other.latitude;
            r.longitude = other.longitude;
            r.trackDeg = 250.0;
            r.trueHeadingDeg = 250.0;
            r.groundSpeedKt = 2.0 + 48.0 * draw();
        }
        s += 2 * (1 + static_cast<int>(draw() * 3.0));
    }
    flyAt(feed, "places that alternate", {0.0, 20.0}, [](const Replay&, const Seen& seen, const std::string& where) {
        EXPECT_LE(seen.fastestKt, 15.0) << where << ": ran at " << seen.fastestAtSec << " s";
        EXPECT_LE(seen.loopDeg, 45.0) << where << ": drove circles, at " << seen.loopAtSec << " s";
        EXPECT_LE(seen.offWayM, 20.0) << where << ": off its way at " << seen.offWayAtSec << " s";
    });
}

// A taxi along 58 degrees that stops, its feed then turning on the spot (as its positions show it) onto a way along 275
// degrees: the aircraft, standing, turns round at its tightest and comes out wide of that way; it comes back onto it
// at a shallow angle rather than swinging across it and back (its nose 37 degrees past the way at 9 kt).
TEST(GroundWay, AWideTurnRoundFromAStopComesBackOntoItsWayWithoutSwingingAcrossIt) {
    GroundFeed feed(kField, 58.0);
    feed.taxi(60, 15.0, 58.0);
    for (const double kt : {12.0, 9.0, 6.0, 3.0, 1.0}) feed.taxi(1, kt, 58.0);
    feed.taxi(6, 0.0, 58.0);
    feed.taxi(3, 0.5, 275.0, 50.0);
    feed.taxi(90, 5.0, 275.0);
    flyAt(feed, "a turn round from a stop", {0.0, 45.0}, [](const Replay&, const Seen& seen, const std::string& where) {
        EXPECT_LE(seen.loopDeg, 45.0) << where << ": turned more than its way at " << seen.loopAtSec << " s";
        EXPECT_LE(seen.snapDeg, 0.0) << where << ": turned tighter than it can at " << seen.snapAtSec << " s";
    });
}

// A taxi reported every 9 s with the stale speed of its approach (77 kt), whose last report before a gap of 40 s comes
// 1.1 s after the one before it, a few metres on: the stream does not take it, and the service answers with it again
// and again through the gap. Taken once the aircraft held at its stream's end, at its answer's tick, 30 s after its
// time, it had the aircraft, which had gone on past its place, turn round to it (a loop of 200 degrees) before its
// feed came back round the next corner.
TEST(GroundWay, AReportGivenAgainThroughAGapIsNoNewPlace) {
    GroundFeed feed(kField, 140.0);
    feed.taxi(30, 14.0, 140.0);
    feed.taxi(10, 14.0, 60.0, 9.0);
    feed.taxi(30, 14.0, 60.0);
    feed.taxi(10, 14.0, 140.0, 9.0);
    feed.taxi(60, 14.0, 140.0);
    std::vector<rtstub::RecordedReport> kept;
    for (size_t s = 0; s < feed.flight.reports.size(); ++s) {
        rtstub::RecordedReport r = feed.flight.reports[s];
        r.groundSpeedKt = 77.0;
        const bool sparse = s % 9 == 0 && (s < 60 || s > 105);
        if (s == 68) r.unixTime += 0.1;
        if (sparse || s == 67 || s == 68) kept.push_back(r);
    }
    feed.flight.reports = kept;
    flyAt(feed, "a report given again through a gap", {0.0, 20.0},
          [](const Replay&, const Seen& seen, const std::string& where) {
              EXPECT_LE(seen.loopDeg, 45.0) << where << ": turned more than its way at " << seen.loopAtSec << " s";
          });
}

// A taxi at 4 kt whose reports keep the speed and the track of its roll-out (135 kt, 58 degrees, as a receiver that
// lost them gives them) while its positions go the other way round: the track is as stale as the speed, and the
// aircraft, first seen anywhere along it, taxis nose first along its way, not pushed back tail first.
TEST(GroundWay, AStaleTrackAgainstTheWayItsPositionsGoIsNoPushBack) {
    GroundFeed feed(kField, 270.0);
    feed.taxi(120, 4.0, 270.0);
    for (auto& r : feed.flight.reports) {
        r.groundSpeedKt = 135.0;
        r.trackDeg = r.trueHeadingDeg = 58.0;
    }
    flyAt(feed, "a stale track of 58 degrees", {0.0, 30.0, 60.0},
          [](const Replay& run, const Seen& seen, const std::string& where) {
              EXPECT_LE(seen.noseOffDeg, 10.0) << where << ": nose off its way at " << seen.noseOffAtSec << " s";
              EXPECT_LE(seen.loopDeg, 45.0) << where << ": turned more than its way at " << seen.loopAtSec << " s";
              for (const Sample& x : run.samples)
                  ASSERT_NE(x.state, MotionState::PushBack)
                      << where << ": pushed back at " << run.recordedSecAt(x.tick);
          });
}
