// An aircraft that waits for its object, or whose object is still being set up, moves with its feed: it is placed where
// its feed has it now (lf_placeOnFeed), and its object is created where its feed will have it once the simulator shows
// it (lf_feedPlaceAhead).
//
// Threads: run thread (the aircraft belong to the engine tick).
// Units: degrees, feet, knots; ticks of 10 ms.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>

#include "engine/air_path.h"
#include "engine/engine_state.h"
#include "engine/feed_trend.h"
#include "engine/motion_detail.h"
#include "foundation/engine_clock.h"
#include "foundation/geodesy.h"

using namespace motion;

namespace {

LatLon latLonOf(const LiveAircraft& ac) { return {ac.position[kPosLat], ac.position[kPosLon]}; }

uint32_t nowTick() { return engineTick.load(); }

// lf_placeOnFeed at a tick: where its feed has the aircraft then, moved on from where it is over ticksFromHere.
bool placeOnFeedAt(LiveAircraft& ac, uint32_t now, int32_t ticksFromHere) {
    // A respawn with another livery comes back where its old object was, and goes on from there.
    if (ac.respawnPending || ac.phase == MovementPhase::Parked || ac.stream.size() < 2 || ac.stream[0].engineFlag)
        return false;
    // The points its feed has passed are gone; the two around now remain.
    while (ac.stream.size() > 2 && tickDiff(ac.stream[1].tick, now) <= 0) {
        rememberPassedAirPoint(ac, ac.stream.front());
        ac.stream.pop_front();
    }
    StreamPoint& from = ac.stream[0];
    const StreamPoint& to = ac.stream[1];
    // Past the last point its feed has it nowhere new: it goes on from where it is once it moves by itself.
    if (tickDiff(now, to.tick) >= 0) return false;
    // Where it will keep to its feed's clean path it is where the path has it, heading along it at its speed: from
    // there it has nothing to catch up. Its points stay as its feed reported them, for the path.
    if (from.airborne && to.airborne && airpath::follows(ac, from.altitudeFt) && airpath::fit(ac)) {
        if (const auto place = airpath::at(ac.airPath, now)) {
            // Once its object shows it, it goes there as it flies, its speed changing gradually.
            if (ac.objectId != 0) {
                ac.airKt = airpath::approach(ac, *place, ticksFromHere, ac.position[kPosLat], ac.position[kPosLon]);
            } else {
                ac.position[kPosLat] = place->latitude;
                ac.position[kPosLon] = place->longitude;
                ac.airKt = place->speedKt;
            }
            ac.position[kPosAlt] = feedTrendAt(ac, now).altitudeFt;
            // Once its object shows it, its nose turns there no faster than it turns in the air.
            const double turn = ac.objectId != 0 ? airpath::turnPerTick(ac) : M_PI;
            ac.position[kPosHeading] =
                wrapHeading(ac.position[kPosHeading] +
                            std::clamp(normalizeAngle(place->trackRad - ac.position[kPosHeading]), -turn, turn));
            return true;
        }
    }
    const int32_t span = tickDiff(to.tick, from.tick);
    const double f = span > 0 ? std::clamp(static_cast<double>(tickDiff(now, from.tick)) / span, 0.0, 1.0) : 0.0;
    // A take-off roll that sets off from the first point speeds up along the leg: the way goes as the roll does.
    double along = f;
    if (span > 0) {
        if (const std::optional<RollFrom> roll = gf_rollFrom(ac, from, to)) {
            const double sec = f * span / 100.0, legSec = span / 100.0;
            const double legKtSec = roll->startKt * legSec + 0.5 * roll->upKtPerSec * legSec * legSec;
            if (legKtSec > 0.0) along = (roll->startKt * sec + 0.5 * roll->upKtPerSec * sec * sec) / legKtSec;
        }
    }
    double lat = from.latitude + along * (to.latitude - from.latitude);
    double lon = from.longitude + along * (to.longitude - from.longitude);
    // How far it may go there from where it is (nm), where that is held: the rest of the way to its feed's place is
    // taken back as it goes on.
    std::optional<std::pair<double, double>> reach;
    if (!from.airborne) {
        // On the ground it goes there no faster than its feed reports (positions on the ground jump), or, where its
        // feed reports no speed, than the leg goes.
        double mostKt = std::max(from.groundSpeedKt, to.groundSpeedKt);
        if (mostKt <= 0.0 && span > 0)
            mostKt = gf_distanceNm(LatLon{from.latitude, from.longitude}, LatLon{to.latitude, to.longitude}) *
                     360000.0 / span;
        reach = {0.0, std::max(mostKt / 360000.0 * ticksFromHere, 0.0)};
    } else if (ac.objectId != 0 && ac.groundKt > 0.0) {
        // Once its object shows it in the air, its speed changes from the one it has no faster than in the air: a leg
        // whose first position lags its feed's speed is no surge of the aircraft.
        const double change = airpath::speedChangePerTick(ac) * ticksFromHere;
        const double perKt = ticksFromHere / 360000.0;
        reach = {std::max(ac.groundKt - change, 0.0) * perKt, (ac.groundKt + change) * perKt};
    }
    if (reach) {
        const double wantedNm = gf_distanceNm(latLonOf(ac), LatLon{lat, lon});
        const double goNm = std::clamp(wantedNm, reach->first, reach->second);
        if (wantedNm > 0.0 && goNm != wantedNm) {
            const double share = goNm / wantedNm;
            lat = ac.position[kPosLat] + share * (lat - ac.position[kPosLat]);
            lon = ac.position[kPosLon] + share * (lon - ac.position[kPosLon]);
        }
    }
    ac.position[kPosLat] = lat;
    ac.position[kPosLon] = lon;
    if (from.airborne) ac.position[kPosAlt] = feedTrendAt(ac, now).altitudeFt;
    // Where its feed has it now, between the two, is the point it has reached: its first advance leads on from here.
    // The point keeps the feed's altitude there, not the trend, which is made of the feed's.
    if (tickDiff(now, from.tick) > 0 && !to.engineFlag) {
        from.latitude = ac.position[kPosLat];
        from.longitude = ac.position[kPosLon];
        if (from.airborne && to.airborne) from.altitudeFt += f * (to.altitudeFt - from.altitudeFt);
        from.tick = now;
        from.placedBetween = 1;
    }
    return false;
}

}  // namespace

bool lf_placeOnFeed(LiveAircraft& ac) { return placeOnFeedAt(ac, nowTick(), 1); }

std::array<double, 3> lf_feedPlaceAhead(const LiveAircraft& ac, int32_t aheadTicks) {
    LiveAircraft ahead = ac;
    const int32_t ticks = std::max(aheadTicks, 0);
    placeOnFeedAt(ahead, nowTick() + static_cast<uint32_t>(ticks), std::max(ticks, 1));
    return {ahead.position[kPosLat], ahead.position[kPosLon], ahead.position[kPosAlt]};
}
