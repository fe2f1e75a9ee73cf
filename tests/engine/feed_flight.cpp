/*
 * Builds the service's lines from a track, reads them through the real record parser and flies the
 * records through the harness's engine. `fly` steps the track one answer every 2 s, and
 * `FeedSide::parse` turns each answer into a record handed over as a batch that plays 3000 ticks
 * later. `step` advances the engine tick by tick and records samples and extremes into the
 * `Flight`, which `feedSecondsAt` maps back to track time. `FeedSide` sets the parser's and
 * engine's globals for the run, and its destructor puts the saved ones back.
 */
#include "tests/engine/feed_flight.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "airports/apf_reader.h"
#include "airports/current_airport.h"
#include "engine/engine_state.h"
#include "feed/readers.h"
#include "feed/record_parser.h"
#include "foundation/clock.h"
#include "shell/range.h"
#include "shell/run_flags.h"
#include "tests/common/engine_harness.h"

namespace feedflight {

LatLon offset(const LatLon& from, double bearingDeg, double nm) {
    return gf_destinationPoint(from, bearingDeg * kDeg, nm * kFeetPerNm);
}

// Interpolates linearly between the whole seconds around the time: 2.25 s takes a quarter of the
// way from point 2 to point 3 in position, altitude and speed. Track, heading and vertical speed
// come from the earlier point, and the result is on the ground only if both points are.
FeedPoint feedAt(const std::vector<FeedPoint>& track, double seconds) {
    if (track.empty()) return FeedPoint{};
    if (seconds <= 0.0) return track.front();
    const auto i = static_cast<size_t>(seconds);
    if (i + 1 >= track.size()) return track.back();
    const double f = seconds - static_cast<double>(i);
    const FeedPoint& a = track[i];
    const FeedPoint& b = track[i + 1];
    FeedPoint p = a;
    p.position = LatLon{a.position.latitude + f * (b.position.latitude - a.position.latitude),
                        a.position.longitude + f * (b.position.longitude - a.position.longitude)};
    p.altitudeFt = a.altitudeFt + f * (b.altitudeFt - a.altitudeFt);
    p.groundSpeedKt = a.groundSpeedKt + f * (b.groundSpeedKt - a.groundSpeedKt);
    p.onGround = a.onGround && b.onGround;
    return p;
}

// Slots not set stay null. A NaN vertical speed leaves slot 15 null, as a report without one.
nlohmann::json feedLine(const FeedPoint& f, double stamp, const Identity& who) {
    nlohmann::json a = nlohmann::json::array();
    for (int i = 0; i < 48; ++i) a.push_back(nullptr);
    a[0] = fmt::format("{:06x}", who.hex);
    a[1] = f.position.latitude;
    a[2] = f.position.longitude;
    a[3] = f.trackDeg;
    a[4] = std::round(f.altitudeFt);
    a[5] = f.groundSpeedKt;
    a[8] = who.type;
    a[9] = who.registration;
    a[10] = stamp;
    a[11] = who.origin;
    a[12] = who.destination;
    a[13] = who.callsign;
    if (std::isfinite(f.verticalSpeedFpm)) a[15] = f.verticalSpeedFpm;
    a[17] = "adsb_icao";
    a[18] = std::round(f.altitudeFt);
    // On the ground this slot carries -1 instead of the speed.
    a[20] = f.onGround ? -1.0 : f.groundSpeedKt;
    a[21] = f.groundSpeedKt;
    a[25] = f.headingDeg;
    a[28] = who.emitter;
    return a;
}

CurrentAirport parkAirport(const char* icao, const LatLon& at, double elevationFt) {
    CurrentAirport a;
    a.icao = icao;
    a.latitude = at.latitude;
    a.longitude = at.longitude;
    a.altitude = elevationFt;
    return a;
}

// Sets the range to 40 nm and the QNH to 1013 and places the user in the air at 6000 ft, after
// saving the values that the destructor restores. Without a park airport, no field elevation is
// stored.
FeedSide::FeedSide(const Airports& airports, const LatLon& user) {
    savedRange_ = rangeNm.load();
    savedQnh_ = qnhHpa.load();
    savedOwn_ = trafficReader.ownPositionCopy();
    savedOnGround_ = userOnGround.load();
    rangeNm.store(40.0);
    qnhHpa.store(1013);
    trafficReader.setOwnPosition(user);
    trafficReader.records.clear();
    userState.latitude = user.latitude;
    userState.longitude = user.longitude;
    userState.altitude = 6000.0;
    userOnGround.store(0);
    if (airports.park) {
        gf_setCurrentAirport(*airports.park);
        fieldElevationFt.store(airports.park->altitude);
        fieldElevationKnown.store(1);
    }
}

FeedSide::~FeedSide() {
    rangeNm.store(savedRange_);
    qnhHpa.store(savedQnh_);
    trafficReader.setOwnPosition(savedOwn_);
    trafficReader.records.clear();
    userOnGround.store(savedOnGround_);
    gf_leaveApf();
    gf_setCurrentAirport(CurrentAirport{});
}

// The records are cleared before and after, so each call returns only the line's own record, the
// last one `processLine` added.
std::optional<TrafficRecord> FeedSide::parse(const nlohmann::json& line) {
    trafficReader.records.clear();
    trafficReader.currentLine = line;
    processLine(trafficReader);
    if (trafficReader.records.empty()) return std::nullopt;
    TrafficRecord r = trafficReader.records.back();
    trafficReader.records.clear();
    return r;
}

// A hundred ticks a second, 3000 ticks behind the answer: with a first sight at 60 s, tick
// firstFedTick + 3500 plays track second 65.
double Flight::feedSecondsAt(uint32_t tick) const {
    return firstSeenSec + static_cast<double>(tickDiff(tick, firstFedTick) - 3000) / 100.0;
}

Flight fly(const Airports& airports, const std::vector<FeedPoint>& track, double firstSeenSec, double gapSec,
           const FlyOptions& options) {
    Flight run;
    run.firstSeenSec = firstSeenSec;
    const Identity& who = options.who;
    EngineHarness h;
    h.addType(who.type, options.category, options.halfSpanNm);
    h.giveLivery(who.hex);
    h.reportGround(airports.runwayElevationFt, kCgFt);
    // The user flies 20 nm north-east of the runway.
    FeedSide feed(airports, offset(airports.runway, 45.0, 20.0));
    if (options.setUp) options.setUp(h);
    const LatLon start = track.front().position;
    const double endSec = static_cast<double>(track.size() - 1);
    // Stamps are placed so that the track's last second carries the current time.
    const double stampBase = static_cast<double>(gf_unixTime()) - endSec;
    const uint32_t hex = who.hex;
    // An aircraft may be listed before it holds a simulator object; only one with an object yields
    // samples.
    auto aircraft = [hex]() -> const LiveAircraft* {
        const LiveAircraft* ac = gf_liveByHexid(hex);
        return ac && ac->objectId != 0 ? ac : nullptr;
    };
    const auto listed = [hex] { return gf_liveByHexid(hex) != nullptr; };
    std::optional<uint32_t> goneAt;  // the tick it left the list last
    auto step = [&](int ticks) {
        for (int i = 0; i < ticks; ++i) {
            const bool before = listed();
            h.tick();
            if (before && !listed()) goneAt = engineTick.load();
            // Only points from the feed count here (an `extendCount` of zero), so
            // `feedTakenUntilSec` ends where the feed the engine took ends.
            if (const LiveAircraft* ac = gf_liveByHexid(hex); ac && ac->extendCount == 0 && !ac->stream.empty())
                run.feedTakenUntilSec = std::max(run.feedTakenUntilSec, run.feedSecondsAt(ac->stream.back().tick));
            if (const LiveAircraft* ac = aircraft()) {
                const LatLon here{ac->position[kPosLat], ac->position[kPosLon]};
                run.highestFt = std::max(run.highestFt, ac->position[kPosAlt]);
                run.farthestNm = std::max(run.farthestNm, gf_distanceNm(start, here));
                run.samples.push_back({engineTick.load(), here, ac->position[kPosAlt], ac->onGround != 0,
                                       ac->position[kPosTas], ac->phase, ac->landing != 0, ac->rollingOut != 0,
                                       ac->position[kPosHeading], ac->position[kPosHeading] / kDeg, ac->motionState});
            }
        }
    };
    // The reader asks every 2 s; the engine plays each answer 30 s later.
    uint32_t lastDue = 0;
    LatLon lastFed;
    int answers = 0;
    double missingUntil = -1.0;
    run.firstFedTick = engineTick.load();
    for (double t = firstSeenSec; t <= endSec; t += 2.0) {
        // With reports every 10 s, the answer at t = 24 carries the report of second 20.
        const double reported =
            options.reportEverySec > 0.0 ? std::floor(t / options.reportEverySec) * options.reportEverySec : t;
        const FeedPoint& f = track[static_cast<size_t>(reported)];
        // Only the answer falling in the 2 s window starting at `gapFromSec` opens the gap.
        if (options.gapFromSec >= 0.0 && t >= options.gapFromSec && t < options.gapFromSec + 2.0)
            missingUntil = t + gapSec;
        if (t >= missingUntil) {
            nlohmann::json line = feedLine(f, stampBase + reported, who);
            if (options.alterLine) options.alterLine(line, reported);
            if (auto record = FeedSide::parse(line)) {
                h.handOver({*record});
                lastDue = engineTick.load() + 3000;
                lastFed = f.position;
                // After the third answer the next one is due at t + 2. With a gapSec of 0,
                // missingUntil equals that time, so nothing is skipped.
                if (++answers == 3 && options.gapFromSec < 0.0) missingUntil = t + 2.0 + gapSec;
            }
        }
        step(200);
    }
    run.fedFarthestNm = gf_distanceNm(start, lastFed);
    while (lastDue != 0 && tickDiff(engineTick.load(), lastDue) < 0) step(1);
    if (const LiveAircraft* ac = aircraft())
        run.lastPointMissNm = gf_distanceNm(LatLon{ac->position[kPosLat], ac->position[kPosLon]}, lastFed);
    // At most 60000 ticks, ten minutes, for the engine to remove the aircraft.
    for (int i = 0; i < 60000 && listed(); ++i) step(1);
    run.objects =
        static_cast<int>(std::count_if(h.created.begin(), h.created.end(), [&](auto& c) { return c.hexid == hex; }));
    run.removed = !listed();
    // Whole seconds from when the last answer was due to the tick it left the list.
    if (run.removed && goneAt && lastDue != 0) run.removedAfterFeedSec = tickDiff(*goneAt, lastDue) / 100;
    run.violations = h.takeViolations();
    return run;
}

}  // namespace feedflight
