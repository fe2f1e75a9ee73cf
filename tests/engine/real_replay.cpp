/*
 * Plays a stretch of a recorded flight through an EngineHarness and gathers what the simulator
 * saw. Recordings are read once and cached under a mutex. The replay first installs the stretch's
 * stands in the global parking state and places static aircraft on them. It then builds the parsed
 * truth, and every 2 s hands the latest recent report over as a batch due 3000 ticks (30 s) later,
 * stepping 200 ticks between answers. Each tick it samples the aircraft, its closest approach to
 * statics, and static removals, and at the end it clears the parking state again.
 */
#include "tests/engine/real_replay.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

#include <fmt/format.h>

#include "airports/apf_reader.h"
#include "airports/parking.h"
#include "airports/stands.h"
#include "catalogue/livery_db.h"
#include "engine/engine_state.h"
#include "foundation/clock.h"
#include "tests/common/engine_harness.h"
#include "tests/common/shared_data.h"
#include "tests/engine/feed_flight.h"

namespace realreplay {

namespace {

// Nautical miles per metre (1/1852): multiplying converts metres to nm, dividing converts nm back
// to metres; 17.9 m is about 0.00967 nm.
constexpr double kMetre = 0.0005399568034557236;  // nm
// Radians per degree.
constexpr double kDeg = 0.017453292519943295;
// Statics get ids 9000, 9001, … and object ids 50000 plus that id, so the first static is object
// 59000; noteRemovals rebuilds these ids from list positions.
constexpr uint32_t kStaticIdBase = 9000;
const std::string kStaticType = "A320";
constexpr double kStaticHalfSpanM = 17.9;
// The truth reaches this far beyond the stretch, for the filters that look at the reports around a time.
constexpr double kTruthMarginSec = 10.0;

}  // namespace

// Reads each file once and returns a reference into the map, which stays valid because std::map
// never moves its nodes on insert. The lock is held during the read, so a second caller waits for
// the first.
const rtstub::RecordedFlight& recording(const std::string& file) {
    static std::mutex mutex;
    static std::map<std::string, rtstub::RecordedFlight> read;
    std::lock_guard lock(mutex);
    auto it = read.find(file);
    if (it == read.end())
        it = read.emplace(file, rtstub::readRecordedTrack(shareddata::folder() / "real-tracks" / file)).first;
    return it->second;
}

// The key holds the window as well, so the same file asked for with a different window is read and
// kept again.
const rtstub::RecordedFlight& recording(const std::string& file, double fromSec, double untilSec) {
    static std::mutex mutex;
    static std::map<std::tuple<std::string, double, double>, rtstub::RecordedFlight> read;
    std::lock_guard lock(mutex);
    const auto key = std::make_tuple(file, fromSec, untilSec);
    auto it = read.find(key);
    if (it == read.end())
        it =
            read.emplace(key, rtstub::readRecordedTrack(shareddata::folder() / "real-tracks" / file, fromSec, untilSec))
                .first;
    return it->second;
}

// For each answer time t, upper_bound finds the last report at or before t0 + t, so reports must
// be sorted by unixTime. Example: with reports at 0 s and 5 s and firstSeenSec 0, t = 0, 2 and 4
// give index 0 and t = 6 gives index 1, so the result is {0, 1}.
std::vector<size_t> handedReports(const rtstub::RecordedFlight& flight, double firstSeenSec, double fromSec,
                                  double untilSec) {
    std::vector<size_t> handed;
    const auto& reports = flight.reports;
    if (reports.empty()) return handed;
    const double t0 = reports.front().unixTime;
    for (double t = firstSeenSec; t <= untilSec; t += kAnswerSec) {
        auto after = std::upper_bound(reports.begin(), reports.end(), t0 + t,
                                      [](double at, const rtstub::RecordedReport& r) { return at < r.unixTime; });
        // No report exists yet at this time, so the answer is empty.
        if (after == reports.begin()) continue;
        const auto i = static_cast<size_t>(std::prev(after) - reports.begin());
        const double recordedSec = reports[i].unixTime - t0;
        // A report older than kReportedForSec is no longer answered, and one before fromSec is
        // never handed.
        if (t - recordedSec > kReportedForSec || recordedSec < fromSec) continue;
        // The index never falls as t rises, so comparing with the last entry is enough to keep
        // each report once.
        if (handed.empty() || handed.back() != i) handed.push_back(i);
    }
    return handed;
}

// Engine ticks run 100 per second, and a batch plays 3000 ticks after it is fed. So tick
// firstFedTick + 3500 maps to firstSeenSec + 5.
double Replay::recordedSecAt(uint32_t tick) const {
    return firstSeenSec + static_cast<double>(tickDiff(tick, firstFedTick) - 3000) / 100.0;
}

// Casting through int32 lets seconds before firstSeenSec wrap to earlier ticks. For firstSeenSec -
// 10, lround gives -1000 and the result is firstFedTick + 2000.
uint32_t Replay::tickAt(double recordedSec) const {
    return firstFedTick + 3000u +
           static_cast<uint32_t>(static_cast<int32_t>(std::lround((recordedSec - firstSeenSec) * 100.0)));
}

// The window starts kReportedForSec earlier so a report still answered at fromSec is included, and
// both ends get the truth margin. For 440 to 830 s the read covers 370 to 840 s.
const rtstub::RecordedFlight& stretchRecording(const Stretch& stretch) {
    return stretch.madeUp ? *stretch.madeUp
                          : recording(stretch.file, stretch.fromSec - kReportedForSec - kTruthMarginSec,
                                      stretch.untilSec + kTruthMarginSec);
}

Replay fly(const Stretch& stretch, double firstSeenSec, const rtstub::RecordedFlight* feed,
           const rtstub::RecordedFlight* truth) {
    const rtstub::RecordedFlight& recorded = stretchRecording(stretch);
    // A copy, so the type override below leaves the cached recording untouched.
    rtstub::RecordedFlight flight = feed ? *feed : recorded;
    if (!stretch.type.empty()) flight.icaoType = stretch.type;
    // The hex string is parsed as base 16; std::stoul throws if it holds no hex digits.
    const uint32_t hex = static_cast<uint32_t>(std::stoul(flight.hex, nullptr, 16));
    // Seconds count from the recording's own first report, which a faulted feed may have left out.
    const double t0 = recorded.reports.front().unixTime;

    Replay run;
    run.firstSeenSec = firstSeenSec;
    EngineHarness h;
    // Half spans are handed over in nautical miles.
    h.addType(flight.icaoType, stretch.category, stretch.halfSpanM * kMetre);
    h.addType(kStaticType, AircraftCategory::Large, kStaticHalfSpanM * kMetre);
    h.giveLivery(hex);
    h.reportGround(stretch.elevationFt, feedflight::kCgFt);
    const feedflight::Airports airports{
        stretch.name.c_str(), stretch.airport, stretch.elevationFt,
        feedflight::parkAirport(stretch.icao.c_str(), stretch.airport, stretch.elevationFt)};
    // The user flies 20 nm north-east of the airport, out of every aircraft's way.
    feedflight::FeedSide side(airports, feedflight::offset(stretch.airport, 45.0, 20.0));

    // currentStands is global: it is rebuilt and numbered before gf_findStandByName can find the
    // stands below.
    currentStands.clear();
    for (const StandSpec& s : stretch.stands)
        currentStands.emplace_back(s.name, std::vector<StandOption>{}, s.at.latitude, s.at.longitude,
                                   s.headingDeg * kDeg, s.radiusM, 1, 1, 1);
    gf_numberAndCoupleStands(currentStands);
    gf_publishStandPlaces();
    // Parking is switched on only after the stands are published, and it is switched off again at
    // the end of the run.
    parkingActive.store(1);
    uint32_t staticId = kStaticIdBase;
    for (const StandSpec& s : stretch.stands) {
        if (!s.withStatic) continue;
        const ParkPos* stand = gf_findStandByName(s.name);
        const std::string callsign = fmt::format("STA{}", staticId - kStaticIdBase);
        TrafficRecord r =
            EngineHarness::record(0, callsign, kStaticType, stand->latitude, stand->longitude, 0, 0, 0, 0);
        r.identity.airline = "STA";
        SimAircraft head;
        gf_makeAiRecord(head, r);
        head.id = staticId;
        SimAircraft& placed =
            staticList.emplace_back(head, stand->id, stand->latitude, stand->longitude, stand->heading, stand->cargo);
        placed.simState = SimState::Active;
        // Registering the static in h.objects makes the harness treat it as already created in the
        // simulator.
        placed.objectId = 50000 + staticId;
        h.objects.emplace(placed.objectId, EngineHarness::Created{placed.objectId, staticId, callsign, "static",
                                                                  engineTick.load(), false});
        run.statics.push_back({callsign, LatLon{stand->latitude, stand->longitude}, kStaticHalfSpanM, std::nullopt});
        ++staticId;
    }

    // An aircraft counts only once it has a simulator object; before that watch records nothing.
    auto aircraft = [hex]() -> const LiveAircraft* {
        const LiveAircraft* ac = gf_liveByHexid(hex);
        return ac && ac->objectId != 0 ? ac : nullptr;
    };
    auto watch = [&]() {
        const LiveAircraft* ac = aircraft();
        if (!ac) return;
        const LatLon here{ac->position[kPosLat], ac->position[kPosLon]};
        run.samples.push_back({engineTick.load(), ac->objectId, here, ac->position[kPosAlt], ac->position[kPosHeading],
                               ac->onGround != 0, ac->phase, ac->takingOff != 0, ac->rollingOut != 0, ac->landing != 0,
                               ac->towed != 0, ac->motionState});
        // Nearness to statics is judged only on the ground.
        if (!ac->onGround) return;
        for (const SimAircraft& s : staticList) {
            // Only a static that the simulator still holds counts.
            if (s.objectId == 0 || h.objects.count(s.objectId) == 0) continue;
            // The margin is the distance less both half spans, in metres. At 0.05 nm with half
            // spans of 0.0048 nm and 0.0097 nm, it is 0.0355 nm, about 65.7 m.
            const double margin =
                (gf_distanceNm(here, LatLon{s.standLatitude, s.standLongitude}) - ac->halfSpanNm - s.halfSpanNm) /
                kMetre;
            if (margin < run.closestStatic.marginM)
                run.closestStatic = {margin, engineTick.load(), s.identity.callsign};
        }
    };
    // This is true while the aircraft is in the live list, even without an object, which is what
    // lets the after-run end once it is gone.
    const auto listed = [hex] { return gf_liveByHexid(hex) != nullptr; };
    auto noteRemovals = [&] {
        // Position k matches the id given to the k-th static above, and only the first tick a
        // removal is seen is kept.
        for (size_t k = 0; k < run.statics.size(); ++k)
            if (!run.statics[k].removedTick && h.removalsSent.count(50000 + kStaticIdBase + static_cast<uint32_t>(k)))
                run.statics[k].removedTick = engineTick.load();
    };
    auto step = [&](int ticks) {
        for (int i = 0; i < ticks; ++i) {
            h.tick();
            watch();
            noteRemovals();
        }
    };

    // The service answers every 2 s with the latest report at or before the time it plays.
    const auto& reports = flight.reports;
    const double endSec = stretch.untilSec;
    // Stamps are chosen so the report at endSec is stamped now. With firstSeenSec 100 and endSec
    // 400, a report at 250 s is stamped now minus 150 s.
    const double stampBase = static_cast<double>(gf_unixTime()) - (endSec - firstSeenSec);
    run.firstFedTick = engineTick.load();
    // One sample per tick: the stretch, the 30 s delay and afterSec at 100 ticks a second, plus
    // slack.
    run.samples.reserve(static_cast<size_t>((endSec - firstSeenSec + 30.0 + stretch.afterSec) * 100.0) + 1000);
    // The truth: the recording's own reports, parsed as the feed's are.
    {
        // Truth seconds count from the file recording's first report, even when a separate truth
        // is given.
        const double t0Truth = recorded.reports.front().unixTime;
        for (const rtstub::RecordedReport& r : (truth ? *truth : recorded).reports) {
            const double recordedSec = r.unixTime - t0Truth;
            if (recordedSec < stretch.fromSec - kTruthMarginSec || recordedSec > stretch.untilSec + kTruthMarginSec)
                continue;
            // tickAt gives the tick at which a report of that second plays if handed at once.
            Played p{run.tickAt(recordedSec),       recordedSec, LatLon{r.latitude, r.longitude}, 0.0, false,
                     r.groundSpeedKt.value_or(0.0), false};
            const nlohmann::json line = rtstub::recordedAircraftArray(
                flight, r, stampBase + (recordedSec - firstSeenSec), stretch.altitudeOffsetFt);
            if (auto record = feedflight::FeedSide::parse(line)) {
                p.altitudeFt = record->altitudeFt;
                p.airborne = record->airborne != 0;
                p.groundSpeedKt = record->groundSpeedKt;
                p.parsed = true;
            } else {
                // Left out by the parser (a ground report beyond the reach of the ground feed): the report's own
                // values, on the ground as the parser would have it.
                p.altitudeFt = line[4].get<double>();
                // The parser's ground rule is applied by hand: a report at 20 kt and 300 ft counts
                // as on the ground, at altitude 0.
                p.airborne = p.altitudeFt > 0.0 && p.groundSpeedKt > 35.0;
                if (!p.airborne) p.altitudeFt = 0.0;
            }
            run.truth.push_back(p);
        }
    }
    // The sentinel lies below any recorded second, so the first handed report is always logged.
    double lastHanded = -1e18;
    uint32_t lastDue = 0;
    for (double t = firstSeenSec; t <= endSec; t += 2.0) {
        auto after = std::upper_bound(reports.begin(), reports.end(), t0 + t,
                                      [](double at, const rtstub::RecordedReport& r) { return at < r.unixTime; });
        if (after != reports.begin()) {
            const rtstub::RecordedReport& r = *std::prev(after);
            const double recordedSec = r.unixTime - t0;
            if (t - recordedSec <= kReportedForSec && recordedSec >= stretch.fromSec) {
                const nlohmann::json line = rtstub::recordedAircraftArray(
                    flight, r, stampBase + (recordedSec - firstSeenSec), stretch.altitudeOffsetFt);
                if (auto record = feedflight::FeedSide::parse(line)) {
                    // A report repeated over several answers is handed over each time but logged
                    // in run.feed once.
                    if (recordedSec != lastHanded) {
                        lastHanded = recordedSec;
                        run.feed.push_back({engineTick.load() + 3000, recordedSec,
                                            LatLon{record->latitude, record->longitude}, record->altitudeFt,
                                            record->airborne != 0, record->groundSpeedKt, true});
                    }
                    h.handOver({*record});
                    // The last batch's due tick, so the drain below runs until it has played.
                    lastDue = engineTick.load() + 3000;
                }
            }
        }
        // 200 ticks are the 2 s until the next answer.
        step(200);
    }
    while (lastDue != 0 && tickDiff(engineTick.load(), lastDue) < 0) step(1);
    const int afterTicks = static_cast<int>(stretch.afterSec * 100.0);
    // afterSec caps the tail, 30 s being 3000 ticks, and it ends early once the aircraft leaves
    // the live list.
    for (int i = 0; i < afterTicks && listed(); ++i) step(1);
    // Counting this hex's creations shows whether the aircraft was created more than once.
    run.objects =
        static_cast<int>(std::count_if(h.created.begin(), h.created.end(), [&](auto& c) { return c.hexid == hex; }));
    for (const auto& c : h.created)
        if (c.hexid == hex)
            run.creations.push_back(
                {c.tick, c.objectId, LatLon{c.init.latitude, c.init.longitude}, c.init.altitude, c.init.onGround != 0});
    run.violations = h.takeViolations();
    // The global parking state is cleared and republished so later runs start without this
    // stretch's stands.
    parkingActive.store(0);
    currentStands.clear();
    gf_publishStandPlaces();
    return run;
}

}  // namespace realreplay
