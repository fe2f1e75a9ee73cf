// The engine harness checks itself: a scenario that breaks an invariant fails its test at the harness's
// end, simulator objects that no aircraft holds any more are found, and so is an aircraft that stands
// still while its feed moves.
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "airports/parking.h"
#include "catalogue/livery_db.h"
#include "engine/engine_state.h"
#include "engine/static_jobs.h"
#include "tests/common/engine_harness.h"

namespace {

// A static aircraft marked as removing while no removal was ever queued: it would wait for good.
void removingWithoutRemoval() {
    SimAircraft s;
    s.id = 5;
    s.objectId = 700;
    s.identity.callsign = "NOREM*";
    s.simState = SimState::RemovingFromSim;
    staticList.push_back(s);
}

// A live aircraft at the spawn gate with a track of 30 s ahead, ticked until it is active in the simulator.
LiveAircraft& liveInSim(EngineHarness& h, uint32_t hexid) {
    h.giveLivery(hexid);
    TrafficRecord r =
        EngineHarness::record(hexid, "LIVE" + std::to_string(hexid % 100), "A320", 47.0, 8.0, 5000, 250, 90, 100);
    SimAircraft head;
    gf_makeAiRecord(head, r);
    head.id = hexid;
    LiveAircraft& ac = lf_appendLive(LiveAircraft(streamPointOf(r), head, 100.0));
    ac.stream.front().tick = engineTick.load();
    for (int i = 1; i <= 30; ++i) {
        StreamPoint next = ac.stream.front();
        next.longitude += 0.005 * i;
        next.tick += 100 * i;
        ac.stream.push_back(next);
    }
    EXPECT_TRUE(h.tickUntil([&] { return liveList.back().simState == SimState::Active; }, 400));
    return liveList.back();
}

// A static aircraft placed from a job on a stand of its own, ticked until it is active in the simulator.
SimAircraft& staticInSim(EngineHarness& h) {
    static const std::string title = "Harness static";
    airlineLiveries[0]["DLH"]["A320"] = {title};
    ParkPos stand;
    stand.id = static_cast<uint32_t>(currentStands.size()) + 1;
    stand.name = "S" + std::to_string(stand.id);
    stand.latitude = 47.0;
    stand.longitude = 8.0 + 0.01 * stand.id;
    currentStands.push_back(stand);
    StaticJob job;
    job.standId = stand.id;
    job.identity0 = "DLH";
    job.icaoType = "A320";
    staticJobs.push_back(job);
    const auto onStand = [&]() -> SimAircraft* {
        for (auto& s : staticList)
            if (s.standId == stand.id) return &s;
        return nullptr;
    };
    EXPECT_TRUE(h.tickUntil([&] { return onStand() && onStand()->simState == SimState::Active; }, 400));
    return *onStand();
}

// LIVE01 flies east at 250 kt and a given altitude over a flat ground at 0 ft, with feed records 8 s apart and
// 800 ticks after each; two minutes in (4 s after its 19th record) something is done to it.
constexpr uint32_t kFlyingHex = 0x400001;
constexpr double kNmOfLongitude = 1.0 / 60.0 / 0.6819983600624985;  // degrees of longitude at 47 N

// LIVE01, an A320 with its livery, over a flat ground at 0 ft.
void setUpLive01(EngineHarness& h) {
    h.addType("A320", AircraftCategory::Large);
    h.giveLivery(kFlyingHex);
    h.reportGround(0.0);
}

void flyEast(EngineHarness& h, double altitudeFt, int records, const std::function<void(LiveAircraft&)>& atTwoMinutes) {
    setUpLive01(h);
    double lon = 8.0;
    for (int k = 0; k < records; ++k) {
        h.handOver(
            {EngineHarness::record(kFlyingHex, "LIVE01", "A320", 47.0, lon, altitudeFt, 250, 90, 1000 + 8.0 * k)});
        lon += 250 * 8.0 / 3600.0 * kNmOfLongitude;
        h.tick(400);
        if (k == 18) {
            LiveAircraft* ac = gf_liveByHexid(kFlyingHex);
            ASSERT_TRUE(ac && ac->simState == SimState::Active);
            atTwoMinutes(*ac);
            // Past the pose limiter, as a faulty step would put it.
            ac->sent.known = 0;
        }
        h.tick(400);
    }
}

// One of the harness's findings names the invariant the scenario broke.
void expectFinding(const std::vector<std::string>& found, const std::string& finding) {
    EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](const std::string& v) {
        return v.find(finding) != std::string::npos;
    })) << (found.empty() ? "nothing found" : found.front());
}

// ... or none, where the scenario is sound (no finding named).
void expectFindingOrNone(const std::vector<std::string>& found, const std::string& finding) {
    if (finding.empty()) {
        EXPECT_TRUE(found.empty()) << found.front();
        return;
    }
    expectFinding(found, finding);
}

}  // namespace

TEST(HarnessSelfCheck, AViolationFailsTheTestAtTheHarnessEnd) {
    EXPECT_NONFATAL_FAILURE(
        {
            EngineHarness h;
            removingWithoutRemoval();
            h.tick();
        },
        "NOREM* removing without a queued or sent removal");
}

TEST(HarnessSelfCheck, ViolationsTakenOutFailNothing) {
    EngineHarness h;
    removingWithoutRemoval();
    h.tick();
    const std::vector<std::string> found = h.takeViolations();
    ASSERT_FALSE(found.empty());
    EXPECT_NE(found.front().find("NOREM*"), std::string::npos) << found.front();
}

// Objects in the simulator that no aircraft holds any more, whatever way their aircraft left; and an
// aircraft that counts as active while its object is being removed.
TEST(HarnessSelfCheck, LostSimulatorObjectsAreFound) {
    struct Case {
        const char* name;
        std::function<void(EngineHarness&)> act;
        const char* finding;  // empty: the scenario is sound
    };
    const Case cases[] = {
        {"live aircraft removed through the request",
         [](EngineHarness& h) { removeAircraftFromSim(liveInSim(h, 0x400001)); }, ""},
        {"static aircraft removed through the request", [](EngineHarness& h) { removeAircraftFromSim(staticInSim(h)); },
         ""},
        {"live aircraft leaving its list as if never created",
         [](EngineHarness& h) { liveInSim(h, 0x400001).removeFromBuffer = 1; }, "held by no aircraft"},
        {"static aircraft leaving its list as if taken out of its queue",
         [](EngineHarness& h) { staticInSim(h).removedFromQueue = 1; }, "held by no aircraft"},
        {"static aircraft sent down the path of one without an object",
         [](EngineHarness& h) {
             SimAircraft& s = staticInSim(h);
             s.objectId = 0;
             removeAircraftFromSim(s);
         },
         "held by no aircraft"},
        {"removal set back to active",
         [](EngineHarness& h) {
             LiveAircraft& ac = liveInSim(h, 0x400001);
             h.answerRemovals = false;
             removeAircraftFromSim(ac);
             ac.simState = SimState::Active;
         },
         "is active while the removal of its object"},
        {"one object held by two aircraft",
         [](EngineHarness& h) {
             const uint32_t first = staticInSim(h).objectId;
             staticInSim(h).objectId = first;
         },
         "held by 2 aircraft"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineHarness h;
        h.addType("A320", AircraftCategory::Large);
        c.act(h);
        ASSERT_TRUE(h.takeViolations().empty()) << "sound until the case breaks it";
        h.tick(100);
        expectFindingOrNone(h.takeViolations(), c.finding);
    }
}

// Every invariant of the harness finds the broken scenario it stands for: each row breaks one, and the
// harness must name it.
TEST(HarnessSelfCheck, EachInvariantFindsItsBrokenScenario) {
    struct Case {
        const char* name;
        std::function<void(EngineHarness&)> act;
        const char* finding;
    };
    // An aircraft removed from the simulator and confirmed; returns the object it had.
    const auto removedObject = [](EngineHarness& h) {
        const uint32_t object = liveInSim(h, 0x400001).objectId;
        removeAircraftFromSim(*gf_liveByHexid(0x400001));
        EXPECT_TRUE(h.tickUntil([&] { return gf_liveByHexid(0x400001) == nullptr; }, 100));
        return object;
    };
    const Case cases[] = {
        {"one object queued twice for its removal",
         [](EngineHarness&) {
             removeFifo.push_back(901);  // the next send takes this one
             removeFifo.push_back(900);
             removeFifo.push_back(900);
         },
         "an object id is queued twice for removal"},
        {"an object queued again after its removal was confirmed",
         [&](EngineHarness& h) { removeFifo.push_back(removedObject(h)); }, "queued again after its removal"},
        {"an object whose removal reaches the simulator twice",
         [](EngineHarness& h) {
             const uint32_t object = liveInSim(h, 0x400001).objectId;
             lf_pushRemoval(object);
             lf_pushRemoval(object);
         },
         "removed twice"},
        {"an aircraft waiting for a creation that was never ordered",
         [](EngineHarness& h) {
             h.maxCreationWait = 50;
             EngineHarness::standingLive(0x400002, "NOORD", 0, 47.0, 8.0, MovementPhase::Flying).simState =
                 SimState::Adding2Sim;
         },
         "NOORD stuck waiting for its creation"},
        {"one hexid twice in the live list",
         [](EngineHarness&) {
             EngineHarness::standingLive(0x400003, "TWICE", 801, 47.0, 8.0, MovementPhase::Parked);
             EngineHarness::standingLive(0x400003, "TWICE", 802, 47.0, 8.1, MovementPhase::Parked);
         },
         "a hexid is twice in the live list"},
        {"an object id changed past the index",
         [](EngineHarness&) {
             EngineHarness::standingLive(0x400004, "NOIDX", 803, 47.0, 8.0, MovementPhase::Parked).objectId = 804;
         },
         "live index:"},
        {"a live aircraft holding an object whose removal was confirmed",
         [&](EngineHarness& h) {
             EngineHarness::standingLive(0x400005, "AFTER", removedObject(h), 47.0, 8.0, MovementPhase::Parked);
         },
         "AFTER still listed after its removal was confirmed"},
        {"a static holding an object whose removal was confirmed",
         [&](EngineHarness& h) {
             SimAircraft s;
             s.id = 9;
             s.identity.callsign = "AFTER*";
             s.objectId = removedObject(h);
             s.simState = SimState::Active;
             staticList.push_back(s);
         },
         "static AFTER* still listed after its removal was confirmed"},
        {"a live aircraft removing without a removal",
         [](EngineHarness&) {
             EngineHarness::standingLive(0x400006, "NOREM", 805, 47.0, 8.0, MovementPhase::Parked).simState =
                 SimState::RemovingFromSim;
         },
         "NOREM removing without a queued or sent removal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineHarness h;
        h.addType("A320", AircraftCategory::Large);
        c.act(h);
        h.tick(100);
        const std::vector<std::string> found = h.takeViolations();
        expectFinding(found, c.finding);
    }
}

// A live aircraft that stands still in the simulator while its feed flies on is found; one that flies with
// its feed, one whose feed ends, and one removed while its feed goes on are not.
TEST(HarnessSelfCheck, AnAircraftStandingStillWhileItsFeedMovesIsFound) {
    struct Case {
        const char* name;
        std::function<void(LiveAircraft&)> atTwoMinutes;  // done to the aircraft after two minutes of flight
        int records;                                      // feed records, 8 s apart
        const char* finding;                              // empty: the scenario is sound
    };
    const Case cases[] = {
        {"flies with its feed", [](LiveAircraft&) {}, 40, ""},
        {"its feed ends", [](LiveAircraft&) {}, 20, ""},
        {"removed while its feed goes on", [](LiveAircraft& ac) { removeAircraftFromSim(ac); }, 40, ""},
        {"held at its current point while its feed goes on",
         [](LiveAircraft& ac) {
             // A helicopter whose head becomes a stop due in ten minutes, its feed slowed to a hover, hovers: the
             // object is sent where it is, tick after tick.
             ac.category = static_cast<uint32_t>(AircraftCategory::Rotorcraft);
             ac.airFollowing = 0;
             for (StreamPoint& p : ac.stream) p.groundSpeedKt = 0.0;
             ac.stream.front().engineFlag = 1;
             ac.stream.front().tick = engineTick.load() + 60000;
         },
         40, "LIVE01 stands still in the simulator"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineHarness h;
        flyEast(h, 5000, c.records, c.atTwoMinutes);
        h.tick(20000);
        expectFindingOrNone(h.takeViolations(), c.finding);
    }
}

// A live aircraft flies where its feed puts it: below 3000 ft above the ground within 300 ft of the feed's altitude
// once it has been in the simulator for 20 s, and within 0.5 nm of the feed's position once it has been there for a
// minute, unless it goes around or holds.
TEST(HarnessSelfCheck, AnAircraftAwayFromItsFeedIsFound) {
    struct Case {
        const char* name;
        double altitudeFt;                                // of the feed, over a flat ground at 0 ft
        std::function<void(LiveAircraft&)> atTwoMinutes;  // done to the aircraft after two minutes of flight
        const char* finding;                              // empty: the scenario is sound
    };
    const Case cases[] = {
        {"flies with its feed", 2000, [](LiveAircraft&) {}, ""},
        {"lifted 500 ft above its feed", 2000, [](LiveAircraft& ac) { ac.position[kPosAlt] += 500.0; },
         "LIVE01 flies at"},
        {"lifted 500 ft above its feed high above the ground", 4000,
         [](LiveAircraft& ac) { ac.position[kPosAlt] += 500.0; }, ""},
        {"set back 1 nm behind its feed", 2000, [](LiveAircraft& ac) { ac.position[kPosLon] -= kNmOfLongitude; },
         "LIVE01 is 1.0"},
        {"set back 1 nm behind its feed while it goes around", 2000,
         [](LiveAircraft& ac) {
             ac.goAround = 1;
             ac.position[kPosLon] -= kNmOfLongitude;
         },
         ""},
        {"set back 1 nm behind its feed while it holds", 2000,
         [](LiveAircraft& ac) {
             ac.holding = 1;
             ac.position[kPosLon] -= kNmOfLongitude;
         },
         ""},
        {"set back 1 nm behind its feed while it is removed", 2000,
         [](LiveAircraft& ac) {
             removeAircraftFromSim(ac);
             ac.position[kPosLon] -= kNmOfLongitude;
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineHarness h;
        flyEast(h, c.altitudeFt, 24, c.atTwoMinutes);
        h.tick(3000);
        expectFindingOrNone(h.takeViolations(), c.finding);
    }
}

// The altitude check starts 20 s after the aircraft entered the simulator, the position check 60 s after: LIVE01,
// flying east at 2000 ft along 47 N, is held 500 ft above its feed's altitude, or 1 nm north of its track, for
// 2 s of its flight and then put back. Held off just before the check starts, it is not found; held off
// just after, it is.
TEST(HarnessSelfCheck, TheFeedChecksStartTwentyAndSixtySecondsAfterTheAircraftEnteredTheSimulator) {
    struct Case {
        const char* name;
        bool altitude;     // held above its feed's altitude, else north of its track
        int32_t fromTick;  // held off from this tick after it was first active in the simulator
        const char* finding;
    };
    constexpr int32_t kHeldTicks = 200;  // two of the harness's once-a-second checks at least
    const Case cases[] = {
        {"500 ft above its feed from 17 s to 19 s", true, 1700, ""},
        {"500 ft above its feed from 21 s to 23 s", true, 2100, "LIVE01 flies at"},
        {"1 nm north of its feed from 57 s to 59 s", false, 5700, ""},
        {"1 nm north of its feed from 61 s to 63 s", false, 6100, "from where its feed puts it"},
    };
    constexpr double kFeedAltitudeFt = 2000.0;
    constexpr double kFeedLatitude = 47.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineHarness h;
        setUpLive01(h);
        std::optional<uint32_t> activeAt;
        int32_t heldTicks = 0;
        double lon = 8.0;
        for (int k = 0; k < 30; ++k) {
            h.handOver({EngineHarness::record(kFlyingHex, "LIVE01", "A320", kFeedLatitude, lon, kFeedAltitudeFt, 250,
                                              90, 1000 + 8.0 * k)});
            lon += 250 * 8.0 / 3600.0 * kNmOfLongitude;
            for (int t = 0; t < 800; ++t) {
                h.tick();
                LiveAircraft* ac = gf_liveByHexid(kFlyingHex);
                if (ac == nullptr || ac->simState != SimState::Active) continue;
                if (!activeAt) activeAt = engineTick.load();
                const int32_t in = tickDiff(engineTick.load(), *activeAt);
                if (in < c.fromTick || in > c.fromTick + kHeldTicks) continue;
                const bool held = in < c.fromTick + kHeldTicks;
                heldTicks += held;
                if (c.altitude)
                    ac->position[kPosAlt] = kFeedAltitudeFt + (held ? 500.0 : 0.0);
                else
                    ac->position[kPosLat] = kFeedLatitude + (held ? 1.0 / 60.0 : 0.0);
                ac->sent.known = 0;
            }
        }
        ASSERT_EQ(heldTicks, kHeldTicks) << "the feed ran out before the aircraft was held off it";
        expectFindingOrNone(h.takeViolations(), c.finding);
    }
}

// A feed whose positions turn a corner faster than any aircraft of its kind turns (east to north between two reports
// 8 s apart, at 450 kt and FL250) is cut by the aircraft on its tightest arc, about a mile inside the corner at 3
// degrees a second: near that corner the aircraft may be that much further from its feed's position, not more.
TEST(HarnessSelfCheck, NearACornerNoAircraftCanFlyItsFeedsPositionMayBeFurtherOff) {
    struct Case {
        const char* name;
        double offNm;  // held this far south-east of where it flies, at the corner
        const char* finding;
    };
    const Case cases[] = {
        {"0.6 nm off at the corner", 0.6, ""},
        {"2.5 nm off at the corner", 2.5, "from where its feed puts it"},
    };
    constexpr double kFeedLatitude = 47.0;
    constexpr double kNmOfLatitude = 1.0 / 60.0;
    constexpr double kKt = 450.0, kStepSec = 8.0;
    constexpr int kCornerReport = 24;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineHarness h;
        setUpLive01(h);
        double lat = kFeedLatitude, lon = 8.0;
        int heldTicks = 0;
        for (int k = 0; k < 2 * kCornerReport; ++k) {
            const bool north = k > kCornerReport;
            h.handOver({EngineHarness::record(kFlyingHex, "LIVE01", "A320", lat, lon, 25000.0, kKt, north ? 0 : 90,
                                              1000 + kStepSec * k)});
            (north ? lat : lon) += kKt * kStepSec / 3600.0 * (north ? kNmOfLatitude : kNmOfLongitude);
            for (int t = 0; t < 800; ++t) {
                // The engine plays a report 30 s after it came: the corner's comes due four reports later.
                LiveAircraft* ac = gf_liveByHexid(kFlyingHex);
                const bool held = ac != nullptr && k == kCornerReport + 4 && t >= 100 && t < 300;
                auto shift = [&](double by) {
                    ac->position[kPosLat] -= by * c.offNm * kNmOfLatitude / std::sqrt(2.0);
                    ac->position[kPosLon] += by * c.offNm * kNmOfLongitude / std::sqrt(2.0);
                    ac->sent.known = 0;
                };
                if (held) shift(1.0);
                h.tick();
                if (!held) continue;
                ac = gf_liveByHexid(kFlyingHex);
                shift(-1.0);
                ++heldTicks;
            }
        }
        ASSERT_GT(heldTicks, 0) << "the aircraft was never held off";
        expectFindingOrNone(h.takeViolations(), c.finding);
    }
}

// The service answers every 2 s with the last report it has of an aircraft; a report it repeats while no newer one
// comes says where the aircraft was when it was made, not where it is later (the merge takes nothing from it).
// LIVE01, reported at 250 kt and 2000 ft every 16 s and repeated in seven answers between, flies smoothly between
// its reports and is found nowhere away from its feed.
TEST(HarnessSelfCheck, AReportRepeatedWhileNoNewerOneComesPutsTheAircraftNowhereNew) {
    EngineHarness h;
    setUpLive01(h);
    double lon = 8.0;
    double alt = 2000.0;
    for (int k = 0; k < 16; ++k) {
        const TrafficRecord r =
            EngineHarness::record(kFlyingHex, "LIVE01", "A320", 47.0, lon, alt, 250, 90, 1000 + 16.0 * k);
        for (int answer = 0; answer < 8; ++answer) {
            h.handOver({r});
            h.tick(200);
        }
        lon += 250 * 16.0 / 3600.0 * kNmOfLongitude;
        alt += 400.0;
    }
    h.tick(3000);
    const std::vector<std::string> found = h.takeViolations();
    EXPECT_TRUE(found.empty()) << found.front();
}

// A report whose altitude is far off those around it (a stale cruise level, or one 1000 ft off) says nothing about
// where the aircraft is: LIVE01, level at 2000 ft with one report at 20000 ft or 3000 ft among them, flies on level
// and is found nowhere off its feed.
TEST(HarnessSelfCheck, AStrayReportIsNoAltitudeToFollow) {
    for (const double strayFt : {20000.0, 3000.0}) {
        SCOPED_TRACE(strayFt);
        EngineHarness h;
        setUpLive01(h);
        double lon = 8.0;
        for (int k = 0; k < 24; ++k) {
            h.handOver({EngineHarness::record(kFlyingHex, "LIVE01", "A320", 47.0, lon, k == 12 ? strayFt : 2000.0, 250,
                                              90, 1000 + 8.0 * k)});
            lon += 250 * 8.0 / 3600.0 * kNmOfLongitude;
            h.tick(800);
        }
        h.tick(3000);
        const std::vector<std::string> found = h.takeViolations();
        EXPECT_TRUE(found.empty()) << found.front();
    }
}

// A transponder whose reports read 250 ft high and low by turns says no more than their line does: LIVE01, reported
// every 2 s around a level of 2000 ft and held 100 ft above that level, is found nowhere off its feed (each single
// report lies up to 350 ft from it); held 450 ft above, it is.
TEST(HarnessSelfCheck, TheNoiseOfSingleReportsIsNoAltitudeToFollow) {
    struct Case {
        const char* name;
        double heldFt;  // above the level of the reports
        const char* finding;
    };
    const Case cases[] = {{"held 100 ft above the level", 100.0, ""},
                          {"held 450 ft above it", 450.0, "LIVE01 flies at"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineHarness h;
        setUpLive01(h);
        double lon = 8.0;
        for (int k = 0; k < 90; ++k) {
            h.handOver({EngineHarness::record(kFlyingHex, "LIVE01", "A320", 47.0, lon, k % 2 == 0 ? 1750.0 : 2250.0,
                                              250, 90, 1000 + 2.0 * k)});
            lon += 250 * 2.0 / 3600.0 * kNmOfLongitude;
            for (int t = 0; t < 200; ++t) {
                h.tick();
                if (LiveAircraft* ac = gf_liveByHexid(kFlyingHex); ac && ac->simState == SimState::Active)
                    ac->position[kPosAlt] = 2000.0 + c.heldFt;
            }
        }
        expectFindingOrNone(h.takeViolations(), c.finding);
    }
}

// A feed whose position jumps 1.5 km on between two reports 8 s apart, and goes on from there, says nothing about
// where the aircraft was meanwhile (it cannot have flown that): LIVE01 has as long to rejoin it as after its creation,
// and is not found away from it.
TEST(HarnessSelfCheck, AJumpOfTheFeedThatNoAircraftCanFlyGivesTimeToRejoinIt) {
    EngineHarness h;
    setUpLive01(h);
    double lon = 8.0;
    for (int k = 0; k < 30; ++k) {
        if (k == 16) lon += 1.5 / 1.852 * kNmOfLongitude;
        h.handOver({EngineHarness::record(kFlyingHex, "LIVE01", "A320", 47.0, lon, 2000.0, 250, 90, 1000 + 8.0 * k)});
        lon += 250 * 8.0 / 3600.0 * kNmOfLongitude;
        h.tick(800);
    }
    h.tick(3000);
    const std::vector<std::string> found = h.takeViolations();
    EXPECT_TRUE(found.empty()) << found.front();
}
