// An arrival whose stream ends on a stand that static aircraft hold: the statics make way while the arrival
// is still on its way, the stand is held for it meanwhile, and the arrival never drives into a static that
// is still in the simulator, however late the simulator confirms its removal.
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "airports/apf_reader.h"
#include "airports/parking.h"
#include "catalogue/catalogue.h"
#include "catalogue/livery_db.h"
#include "engine/conflicts.h"
#include "engine/engine_state.h"
#include "engine/motion.h"
#include "engine/notices.h"
#include "engine/static_jobs.h"
#include "engine/static_parking.h"
#include "foundation/geodesy.h"
#include "tests/common/engine_harness.h"
#include "tests/engine/motion_fixture.h"

namespace {

constexpr double kMetre = 0.0005399568034557236;  // nm
constexpr double kFeetPerNm = 6076.11549;
constexpr double kA319HalfSpan = 17.0 * kMetre;
constexpr double kA20nHalfSpan = 18.0 * kMetre;
constexpr uint32_t kArrival = 0x4007F1;
const LatLon kStand{47.0, 8.0};  // V115, heading north

LatLon offset(const LatLon& from, double bearingDeg, double metres) {
    return gf_destinationPoint(from, bearingDeg * 0.017453292519943295, metres * kMetre * kFeetPerNm);
}

// V115, V116 33 m east of it (coupled: the two overlap) and V120 300 m north; all of radius 20 m.
void makeStands() {
    currentStands.clear();
    for (const auto& [name, at] : {std::pair{"V115", kStand}, std::pair{"V116", offset(kStand, 90, 33)},
                                   std::pair{"V120", offset(kStand, 0, 300)}})
        currentStands.emplace_back(name, std::vector<StandOption>{}, at.latitude, at.longitude, 0.0, 20.0, 1, 1, 1);
    gf_numberAndCoupleStands(currentStands);
}

ParkPos& standNamed(const std::string& name) { return *gf_findStandByName(name); }

// One engine with the three stands, the park airport around them and the two types; parking is active.
using StandAheadWait = motiontest::MotionTest;

class Scene {
public:
    Scene() {
        h.addType("A319", AircraftCategory::Large, kA319HalfSpan);
        h.addType("A20N", AircraftCategory::Large, kA20nHalfSpan);
        h.giveLivery(kArrival);
        airlineLiveries[0]["DLH"]["A20N"] = {title_};
        makeStands();
        currentAirport.icao = "TEST";
        currentAirport.latitude = kStand.latitude;
        currentAirport.longitude = kStand.longitude;
        parkingActive.store(1);
    }
    ~Scene() { parkingActive.store(0); }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // An active static aircraft on a stand, as the placement leaves it, in the fake simulator too.
    SimAircraft& placeStatic(uint32_t id, const std::string& standName, const std::string& callsign,
                             uint32_t objectId) {
        const ParkPos& stand = standNamed(standName);
        TrafficRecord r = EngineHarness::record(0, callsign, "A20N", stand.latitude, stand.longitude, 0, 0, 0, 0);
        r.identity.airline = "DLH";
        SimAircraft head;
        gf_makeAiRecord(head, r);
        head.id = id;
        SimAircraft& s =
            staticList.emplace_back(head, stand.id, stand.latitude, stand.longitude, stand.heading, stand.cargo);
        s.simState = SimState::Active;
        s.objectId = objectId;
        h.objects.emplace(objectId, EngineHarness::Created{objectId, id, callsign, title_, engineTick.load(), false});
        return s;
    }

    EngineHarness h;

private:
    const std::string title_ = "DLH A20N static";
};

// What one arrival run showed, tick by tick.
struct Watch {
    struct Static {
        uint32_t id;
        uint32_t objectId;
        std::optional<double> arrivalAwayAtRemovalNm;  // when its removal first reached the simulator
        std::optional<uint32_t> removalTick;
    };
    std::vector<Static> statics;
    double closestMarginNm = 1.0;  // distance less the two half spans, while the static is there
    std::string closestWhat;
    uint32_t ticksAtTheEdge = 0;  // within a metre outside the two half spans of a static still there

    void after(const EngineHarness& h) {
        const uint32_t now = engineTick.load();
        const LiveAircraft* ac = gf_liveByHexid(kArrival);
        for (Static& w : statics) {
            if (!w.removalTick && std::count(h.removalRequests.begin(), h.removalRequests.end(), w.objectId) != 0) {
                w.removalTick = now;
                if (ac != nullptr)
                    w.arrivalAwayAtRemovalNm = gf_distanceNm({ac->position[kPosLat], ac->position[kPosLon]}, kStand);
            }
            auto s = std::find_if(staticList.begin(), staticList.end(),
                                  [&](const SimAircraft& x) { return x.id == w.id && !x.removedFromQueue; });
            // Only an arrival in the simulator counts, as long as the static is.
            if (s == staticList.end() || ac == nullptr || ac->objectId == 0) continue;
            const double margin =
                gf_distanceNm({ac->position[kPosLat], ac->position[kPosLon]}, {s->standLatitude, s->standLongitude}) -
                (ac->halfSpanNm + s->halfSpanNm);
            if (margin >= 0.0 && margin < kMetre) ++ticksAtTheEdge;
            if (margin < closestMarginNm) {
                closestMarginNm = margin;
                closestWhat = fmt::format("tick {}: {:.1f} m short of the two half spans of {} ({})", now,
                                          -margin / kMetre, s->identity.callsign, simStateName(s->simState));
            }
        }
    }
};

// The arrival BAW906 (A319) taxis north straight into V115, first seen at the first of the points short of it
// (metres short, knots), then 4 kt on the stand, and stands there for a minute; the watch follows it tick by tick.
// Its records come 8 s apart, each handed over as a live answer.
struct ShortOfV115 {
    double metres;
    double kt;
};
void arriveOnV115(EngineHarness& h, Watch& watch, const std::vector<ShortOfV115>& approach) {
    std::vector<TrafficRecord> records;
    double time = 1000.0;
    auto add = [&](const LatLon& at, double gs) {
        records.push_back(EngineHarness::record(kArrival, "BAW906", "A319", at.latitude, at.longitude, 0, gs, 0, time));
        time += 8.0;
    };
    for (const ShortOfV115& p : approach) add(offset(kStand, 180, p.metres), p.kt);
    add(kStand, 4);
    for (int k = 0; k < 5; ++k) add(kStand, 0);
    for (const auto& r : records) {
        h.handOver({r});
        for (int t = 0; t < 800; ++t) {
            h.tick();
            watch.after(h);
        }
    }
    for (int t = 0; t < 6000; ++t) {
        h.tick();
        watch.after(h);
    }
}

}  // namespace

// The arrival taxis north straight into V115, where a static stands, with another static on the coupled
// V116 beside it, and stops there; or it is first seen 90 m short of the stand with its stop there already
// known. Both statics go: their removals reach the simulator while the arrival is still 150 m or more away,
// or, for the arrival first seen closer, before it moves. The simulator confirms the removals at once,
// 8 s late, 15 s late (after the engine sent them once more), or never (the engine drops the records after
// 20 s). While a static is still there the arrival keeps out of the two half wingspans; then it parks on V115.
TEST(StandAhead, StaticsMakeWayBeforeTheArrivalReachesThemAndItWaitsShortOfThemUntilTheyHaveGone) {
    struct Approach {
        const char* name;
        bool far;
    };
    struct Confirmation {
        const char* name;
        std::optional<uint32_t> delayTicks;  // none: never
    };
    for (const Approach approach :
         {Approach{"taxiing in from 740 m", true}, Approach{"first seen 90 m short", false}}) {
        for (const Confirmation confirmation :
             {Confirmation{"at once", 0u}, Confirmation{"8 s late", 800u}, Confirmation{"15 s late", 1500u},
              Confirmation{"never", std::nullopt}}) {
            SCOPED_TRACE(fmt::format("{}, removal confirmed {}", approach.name, confirmation.name));
            Scene scene;
            EngineHarness& h = scene.h;
            Watch watch;
            watch.statics.push_back({scene.placeStatic(5, "V115", "DLH3760*", 9005).id, 9005, {}, {}});
            watch.statics.push_back({scene.placeStatic(6, "V116", "DLH42*", 9006).id, 9006, {}, {}});
            std::map<uint32_t, uint32_t> firstSent;
            h.holdRemoval = [&](uint32_t objectId) {
                if (objectId != 9005 && objectId != 9006) return false;
                const uint32_t sent = firstSent.emplace(objectId, engineTick.load()).first->second;
                return !confirmation.delayTicks ||
                       tickDiff(engineTick.load(), sent) < int32_t(*confirmation.delayTicks);
            };

            // 18 kt is 74 m per record.
            std::vector<ShortOfV115> points;
            if (approach.far) {
                for (int k = 10; k >= 1; --k) points.push_back({k * 74.08, 18});
            } else {
                points = {{90, 10}, {45, 8}};
            }
            arriveOnV115(h, watch, points);

            for (const auto& w : watch.statics) {
                SCOPED_TRACE(fmt::format("static {}", w.id));
                ASSERT_TRUE(w.removalTick.has_value()) << "its removal never reached the simulator";
                if (approach.far) {
                    ASSERT_TRUE(w.arrivalAwayAtRemovalNm.has_value());
                    EXPECT_GE(*w.arrivalAwayAtRemovalNm, 150.0 * kMetre)
                        << "the arrival was " << *w.arrivalAwayAtRemovalNm / kMetre << " m away";
                } else {
                    // First seen moving, it moves from its creation on; the statics' removal is on its way long
                    // before it gets near them.
                    ASSERT_TRUE(w.arrivalAwayAtRemovalNm.has_value());
                    EXPECT_GE(*w.arrivalAwayAtRemovalNm, 85.0 * kMetre)
                        << "the arrival was " << *w.arrivalAwayAtRemovalNm / kMetre << " m away";
                }
            }
            EXPECT_GE(watch.closestMarginNm, -1e-9) << watch.closestWhat;
            // The arrival first seen close reaches the statics before the engine drops their records.
            if (!approach.far && !confirmation.delayTicks) {
                EXPECT_GT(watch.ticksAtTheEdge, 100u) << "it never waited";
            }
            const LiveAircraft* ac = gf_liveByHexid(kArrival);
            ASSERT_NE(ac, nullptr) << "the arrival was taken out";
            EXPECT_EQ(ac->phase, MovementPhase::Parked);
            EXPECT_EQ(ac->standId, standNamed("V115").id);
            EXPECT_LT(gf_distanceNm({ac->position[kPosLat], ac->position[kPosLon]}, kStand), 3 * kMetre);
            EXPECT_TRUE(std::none_of(staticList.begin(), staticList.end(),
                                     [](const SimAircraft& s) { return s.id == 5 || s.id == 6; }));
            EXPECT_TRUE(h.violations.empty()) << h.violations.front();
        }
    }
}

// Only the static on the coupled V116 is slow to go: the one on V115 goes at once, while the simulator
// confirms the removal of the one on V116 15 s late, or never (the engine drops its record after 20 s). V116
// lies 33 m from V115, within the two half wingspans (35 m): the arrival, first seen 45 m short of V115, stops
// short of the static on V116 and waits, never within the two half wingspans, and parks on V115 once it has
// gone.
TEST(StandAhead, TheArrivalWaitsShortOfAStaticSlowToGoFromACoupledStand) {
    struct Confirmation {
        const char* name;
        std::optional<uint32_t> delayTicks;  // none: never
    };
    for (const Confirmation confirmation : {Confirmation{"15 s late", 1500u}, Confirmation{"never", std::nullopt}}) {
        SCOPED_TRACE(fmt::format("removal on V116 confirmed {}", confirmation.name));
        Scene scene;
        EngineHarness& h = scene.h;
        Watch watch;
        scene.placeStatic(5, "V115", "DLH3760*", 9005);
        watch.statics.push_back({scene.placeStatic(6, "V116", "DLH42*", 9006).id, 9006, {}, {}});
        std::optional<uint32_t> sent;
        h.holdRemoval = [&](uint32_t objectId) {
            if (objectId != 9006) return false;
            if (!sent) sent = engineTick.load();
            return !confirmation.delayTicks || tickDiff(engineTick.load(), *sent) < int32_t(*confirmation.delayTicks);
        };

        arriveOnV115(h, watch, {{45, 8}});

        ASSERT_TRUE(watch.statics.front().removalTick.has_value()) << "the removal never reached the simulator";
        EXPECT_GE(watch.closestMarginNm, -1e-9) << watch.closestWhat;
        EXPECT_GT(watch.ticksAtTheEdge, 100u) << "it never waited";
        const LiveAircraft* ac = gf_liveByHexid(kArrival);
        ASSERT_NE(ac, nullptr) << "the arrival was taken out";
        EXPECT_EQ(ac->phase, MovementPhase::Parked);
        EXPECT_EQ(ac->standId, standNamed("V115").id);
        EXPECT_LT(gf_distanceNm({ac->position[kPosLat], ac->position[kPosLon]}, kStand), 3 * kMetre);
        EXPECT_TRUE(std::none_of(staticList.begin(), staticList.end(),
                                 [](const SimAircraft& s) { return s.id == 5 || s.id == 6; }));
        EXPECT_TRUE(h.violations.empty()) << h.violations.front();
    }
}

// From the moment the arrival's stream ends on V115 the stand is held for it: a static job for V115, or for
// the coupled V116, is used up. The hold ends on every path on which the arrival no longer drives there to
// park (a job for V115 is then placed), and passes to the stand claim when it parks there.
TEST(StandAhead, TheStandIsHeldForTheArrivalUntilItNoLongerDrivesThereToPark) {
    struct Path {
        const char* name;
        std::function<void(EngineHarness&, LiveAircraft&)> end;
        bool held;  // a job for V115 is still used up afterwards
    };
    auto point = [](const LatLon& at, double gs, uint32_t dueIn) {
        StreamPoint p;
        p.latitude = at.latitude;
        p.longitude = at.longitude;
        p.groundSpeedKt = gs;
        p.airSpeedKt = gs;
        p.tick = engineTick.load() + dueIn;
        return p;
    };
    const std::vector<Path> paths = {
        {"still on its way", [](EngineHarness&, LiveAircraft&) {}, true},
        {"parks there", [](EngineHarness&, LiveAircraft& ac) { try2Park(ac, false); }, true},
        {"removed", [](EngineHarness&, LiveAircraft& ac) { removeAircraftFromSim(ac); }, false},
        {"its stream ends at a stop away from the stands",
         [&](EngineHarness&, LiveAircraft& ac) {
             const LatLon away = offset(kStand, 270, 150);
             decodeExisting(ac, point(away, 3, 3000));
             decodeExisting(ac, point(away, 0, 5000));
         },
         false},
        {"its stream ends on another stand",
         [&](EngineHarness&, LiveAircraft& ac) {
             decodeExisting(ac, point(offset(kStand, 0, 300), 2, 3000));
             decodeExisting(ac, point(offset(kStand, 0, 300), 0, 3100));
         },
         false},
        {"its take-off roll starts", [](EngineHarness&, LiveAircraft& ac) { startTakeOff(ac); }, false},
        {"it leaves its list",
         [](EngineHarness& h, LiveAircraft& ac) {
             gf_postEngineNotice(makeNotice(ac.objectId, 0, NoticeKind::ObjectRemoved));
             h.tick(2);
         },
         false},
    };
    auto staticOn = [](const std::string& standName) {
        const uint32_t id = standNamed(standName).id;
        return std::any_of(staticList.begin(), staticList.end(), [&](const SimAircraft& s) { return s.standId == id; });
    };
    auto placeJob = [](const std::string& standName) {
        StaticJob job;
        job.standId = standNamed(standName).id;
        job.identity0 = "DLH";
        job.icaoType = "A20N";
        job.callsignA = "DLH3760";
        job.preferA = 1;
        staticJobs.push_back(job);
        gf_placeStaticAircraft();
        staticJobs.clear();
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        Scene scene;
        // Taxiing north 200 m short of V115, its stream ending there at 2 kt and then at a stop.
        LiveAircraft& ac = EngineHarness::standingLive(kArrival, "BAW906", 701, offset(kStand, 180, 200).latitude,
                                                       offset(kStand, 180, 200).longitude, MovementPhase::Taxi);
        ac.identity.icaoType = "A319";
        ac.halfSpanNm = kA319HalfSpan;
        decodeExisting(ac, point(kStand, 2, 2000));
        decodeExisting(ac, point(kStand, 0, 2100));
        if (std::string(path.name) == "still on its way") {
            placeJob("V116");
            EXPECT_FALSE(staticOn("V116")) << "coupled to the stand held";
            // One placed there would keep the next job off V115 by itself.
            staticList.clear();
            staticCreateFifo.clear();
        }
        path.end(scene.h, ac);
        placeJob("V115");
        EXPECT_EQ(staticOn("V115"), !path.held);
        EXPECT_TRUE(scene.h.violations.empty()) << scene.h.violations.front();
    }
}

// A static aircraft that would never go (its removal is under way to nothing that answers or drops it): the
// arrival driving in stops short of it, waits two minutes and is then taken out, as an arrival whose stand
// was given away is, and its stand is offered again.
TEST_F(StandAheadWait, ArrivalWaitsForAStaticThatNeverGoesTwoMinutesAndIsThenTakenOut) {
    makeStands();
    const ParkPos& stand = standNamed("V115");
    SimAircraft parked;
    parked.id = 5;
    parked.objectId = 9005;
    parked.identity.callsign = "DLH3760*";
    parked.identity.icaoType = "A20N";
    parked.halfSpanNm = kA20nHalfSpan;
    parked.standId = stand.id;
    parked.standLatitude = stand.latitude;
    parked.standLongitude = stand.longitude;
    parked.simState = SimState::RemovingFromSim;
    staticList.push_back(parked);
    // Driving in to park on V115 from 60 m short of it, at about 5 kt.
    const LatLon from = offset(kStand, 180, 60);
    LiveAircraft ac = motiontest::makeAircraft(
        AircraftCategory::Large, motiontest::point(from.latitude, from.longitude, 0, 5, engineTick.load()));
    ac.halfSpanNm = kA319HalfSpan;
    ac.standId = stand.id;
    ac.standLatitude = stand.latitude;
    ac.standLongitude = stand.longitude;
    ac.setPhase(MovementPhase::Parking);
    ac.stream.push_back(motiontest::point(kStand.latitude, kStand.longitude, 0, 5, engineTick.load() + 2400));
    StreamPoint stop = motiontest::point(kStand.latitude, kStand.longitude, 0, 0, engineTick.load() + 2450);
    stop.engineFlag = 1;
    ac.stream.push_back(stop);
    const uint32_t hexid = ac.id;
    lf_appendLive(std::move(ac));
    gf_findStandById(stand.id)->occupied = 1;

    const uint32_t start = engineTick.load();
    double closest = 1.0;
    std::optional<uint32_t> firstStill, removedAt;
    LatLon last = from;
    for (int t = 0; t < 20000 && !removedAt; ++t) {
        lf_updateLiveList();
        engineTick.store(engineTick.load() + 1);
        const LiveAircraft* live = gf_liveByHexid(hexid);
        ASSERT_NE(live, nullptr);
        const LatLon at{live->position[kPosLat], live->position[kPosLon]};
        closest = std::min(closest, gf_distanceNm(at, kStand) - (kA319HalfSpan + kA20nHalfSpan));
        if (!firstStill && t > 0 && gf_distanceNm(at, last) == 0.0) firstStill = engineTick.load();
        last = at;
        if (live->simState == SimState::RemovingFromSim) removedAt = engineTick.load();
    }
    ASSERT_TRUE(firstStill.has_value()) << "it never stopped";
    ASSERT_TRUE(removedAt.has_value()) << "it waits for ever";
    EXPECT_GE(closest, 0.0) << -closest / kMetre << " m inside the two half spans";
    EXPECT_NEAR(double(tickDiff(*removedAt, *firstStill)), 12000.0, 5.0)
        << "stood still from tick " << *firstStill - start;
    EXPECT_EQ(gf_liveByHexid(hexid)->extendCount, 1);
    EXPECT_EQ(gf_findStandById(stand.id)->occupied, 0) << "its stand is offered again";
}

// Only the stop where an arrival's stream ends holds the stand there, and the static on the coupled V116 makes
// way: a slow point 10 m beside V115 is an aircraft passing it (it slows down by the stands it passes), and an
// aircraft that has just left V115 may stop by it as well.
TEST(StandAhead, OnlyTheStopWhereAnArrivalsStreamEndsHoldsTheStand) {
    for (const auto& [who, previous, stops, clears] :
         {std::tuple{"arrival at 3 kt", MovementPhase::Flying, false, false},
          std::tuple{"arrival stopping", MovementPhase::Flying, true, true},
          std::tuple{"pulled out of V115, at 3 kt", MovementPhase::Parked, false, false},
          std::tuple{"pushed back from V115, at 3 kt", MovementPhase::PushedBack, false, false}}) {
        SCOPED_TRACE(who);
        Scene scene;
        scene.placeStatic(6, "V116", "DLH42*", 9006);
        const LatLon at = offset(kStand, 180, 60);
        LiveAircraft& ac = EngineHarness::standingLive(kArrival, "BAW906", 701, at.latitude, at.longitude, previous);
        ac.setPhase(MovementPhase::Taxi);
        StreamPoint p;
        const LatLon slow = offset(kStand, 0, 10);
        p.latitude = slow.latitude;
        p.longitude = slow.longitude;
        p.groundSpeedKt = 3.0;
        p.tick = engineTick.load() + 2000;
        decodeExisting(ac, p);
        if (stops) {
            p.groundSpeedKt = 0.0;
            p.tick += 100;
            decodeExisting(ac, p);
        }
        EXPECT_EQ(staticList.front().simState, clears ? SimState::RemovingFromSim : SimState::Active);
    }
}
