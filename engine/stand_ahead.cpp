// The stand ahead of a taxiing arrival: held for it and cleared of static aircraft before it arrives, and the
// wait short of a static aircraft that has not yet gone.
#include "engine/stand_ahead.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "airports/parking.h"
#include "engine/engine_state.h"
#include "engine/motion.h"
#include "engine/stands.h"
#include "foundation/geodesy.h"
#include "foundation/log.h"
#include "foundation/settings.h"

namespace {

// A static aircraft asked to make way that still stands in the simulator until its removal is confirmed, or
// will stand there once its creation is answered, and go with the removal that follows. One taken out of its
// creation queue never gets there: nothing waits for it.
bool leavesTheSim(const SimAircraft& s) {
    return !s.removedFromQueue && (s.simState == SimState::RemovingFromSim || s.removeWhenCreated != 0);
}

// A static aircraft that stands in the simulator, or will: placed, being created, or on its way out until its
// removal is confirmed.
bool standsInTheSim(const SimAircraft& s) {
    return !s.removedFromQueue && (s.simState == SimState::Active || s.simState == SimState::Adding2Sim ||
                                   s.simState == SimState::RemovingFromSim);
}

// How far ahead of a moving aircraft on the ground statics in its way are asked to make way: far enough for their
// removal to reach the simulator before the aircraft does.
constexpr double kMakeWaySec = 20.0;
constexpr double kMakeWayMinNm = 60.0 / 1852.0;
// Statics are looked for ahead once this many ticks (the way ahead changes slowly).
constexpr uint32_t kLookAheadTicks = 25;
// How far ahead a static still in the simulator makes the aircraft brake to stand short of it: more than a taxi's
// braking distance.
constexpr double kStopShortLookNm = 150.0 / 1852.0;

bool leavesItsList(const LiveAircraft& ac) {
    return ac.simState == SimState::RemovingFromSim || ac.removeFromBuffer || ac.removedFromQueue ||
           ac.removeWhenCreated;
}

}  // namespace

uint32_t lf_heldStandAhead(const LiveAircraft& ac) {
    if (ac.standAheadId == 0 || ac.phase != MovementPhase::Taxi || ac.takingOff || leavesItsList(ac)) return 0;
    return ac.standAheadId;
}

void lf_makeWayAhead(LiveAircraft& ac) {
    if (ac.phase != MovementPhase::Taxi || ac.takingOff || leavesItsList(ac) || !parkingActive.load() ||
        ac.stream.empty()) {
        ac.standAheadId = 0;
        return;
    }
    const StreamPoint& last = ac.stream.back();
    // Still on its way at the end: where it comes to rest is not known yet. A slow point beside a stand is no rest
    // (an aircraft slows down by the stands it passes): only the stop where the stream ends is.
    if (last.airborne || last.engineFlag == 0) return;
    ParkPos* stand = lf_parkingStandAt(last.latitude, last.longitude, ac);
    if (stand != nullptr && lf_reservedOrUserStand(*stand)) stand = nullptr;
    if (stand != nullptr) {
        ac.standAheadId = stand->id;
        lf_makeWayAtStand(ac, *stand);
    } else {
        ac.standAheadId = 0;
    }
}

namespace {

// Statics that stand in the way ahead of a moving aircraft on the ground make way: those whose half span and the
// aircraft's own reach its way (from where it is through the points of its feed it has not passed) within the
// distance it covers in kMakeWaySec. A static beside a turn of the way is none, even where the nose points at it.
constexpr size_t kWayAheadPoints = 16;
void askStaticsAheadToMakeWay(LiveAircraft& ac) {
    const double reachM = std::max(kMakeWayMinNm, ac.groundKt * kMakeWaySec / 3600.0) * 1852.0;
    // The way ahead in flat metres east and north of the aircraft.
    const double lat0 = ac.position[kPosLat], lon0 = ac.position[kPosLon];
    const double perDegLat = 111132.95, perDegLon = perDegLat * std::max(std::cos(lat0 * 0.017453292519943295), 1e-6);
    std::array<double, kWayAheadPoints> x{}, y{};
    size_t n = 1;
    double along = 0.0;
    auto add = [&](double lat, double lon) {
        if (n >= kWayAheadPoints || along >= reachM) return;
        x[n] = (lon - lon0) * perDegLon;
        y[n] = (lat - lat0) * perDegLat;
        along += std::hypot(x[n] - x[n - 1], y[n] - y[n - 1]);
        ++n;
    };
    for (size_t i = 0; i < ac.wayBehindCount; ++i)
        if (!ac.wayBehind[i].passed) add(ac.wayBehind[i].latitude, ac.wayBehind[i].longitude);
    for (const StreamPoint& p : ac.stream) add(p.latitude, p.longitude);
    for (size_t i = 0; i < staticList.size(); ++i) {
        const SimAircraft& s = staticList[i];
        if (s.simState != SimState::Active && s.simState != SimState::Adding2Sim) continue;
        if (s.removedFromQueue || s.removeWhenCreated) continue;
        const double spansM = (ac.halfSpanNm + s.halfSpanNm) * 1852.0;
        const double sx = (s.standLongitude - lon0) * perDegLon, sy = (s.standLatitude - lat0) * perDegLat;
        if (std::hypot(sx, sy) > reachM + spansM) continue;
        bool inTheWay = n == 1 && std::hypot(sx, sy) < spansM;
        for (size_t k = 0; k + 1 < n && !inTheWay; ++k) {
            const double dx = x[k + 1] - x[k], dy = y[k + 1] - y[k];
            const double len2 = dx * dx + dy * dy;
            const double t = len2 > 0.0 ? std::clamp(((sx - x[k]) * dx + (sy - y[k]) * dy) / len2, 0.0, 1.0) : 0.0;
            inTheWay = std::hypot(sx - x[k] - t * dx, sy - y[k] - t * dy) < spansM;
        }
        if (!inTheWay) continue;
        const ParkPos* stand = gf_findStandById(s.standId);
        if (stand == nullptr) continue;
        lf_makeWayAtStand(ac, *stand);
        // The list may have lost entries taken out of their creation queue: look again from the start.
        i = static_cast<size_t>(-1);
    }
}

}  // namespace

void lf_stepMotionClearOfStatics(LiveAircraft& ac) {
    const bool onTheGround = ac.onGround != 0 && ac.phase != MovementPhase::Parked &&
                             ac.phase != MovementPhase::PushedBack && ac.phase != MovementPhase::TakeOff;
    if (!onTheGround || !std::any_of(staticList.begin(), staticList.end(), standsInTheSim)) {
        ac.staticWaitTicks = 0;
        stepMotion(ac);
        return;
    }
    const std::array<double, 8> before = ac.position;
    const double curveTBefore = ac.curveT;
    // A static still in the simulator straight ahead: the aircraft brakes in time to stand short of it.
    {
        const LatLon here{before[kPosLat], before[kPosLon]};
        const double heading = before[kPosHeading];
        double clear = kNoObstacleM;
        for (const auto& s : staticList) {
            if (!standsInTheSim(s)) continue;
            const double spans = ac.halfSpanNm + s.halfSpanNm;
            const double reach = spans + kStopShortLookNm;
            if (std::fabs(s.standLatitude - here.latitude) * 60.0 > reach) continue;
            const LatLon at{s.standLatitude, s.standLongitude};
            const double d = gf_distanceNm(here, at);
            if (d > reach || d < spans) continue;
            const double off = gf_initialBearing(here, at) - heading;
            const double along = d * std::cos(off);
            const double aside = std::fabs(d * std::sin(off));
            if (along <= 0.0 || aside >= spans) continue;
            clear = std::min(clear, (along - std::sqrt(spans * spans - aside * aside)) * 1852.0);
        }
        ac.clearAheadM = clear;
    }
    stepMotion(ac);
    ac.clearAheadM = kNoObstacleM;
    const LatLon from{before[kPosLat], before[kPosLon]};
    const LatLon to{ac.position[kPosLat], ac.position[kPosLon]};
    if (from == to) return;
    if (engineTick.load() % kLookAheadTicks == 0) askStaticsAheadToMakeWay(ac);
    const SimAircraft* waitedFor = nullptr;
    for (const auto& s : staticList) {
        if (!standsInTheSim(s)) continue;
        const double spans = ac.halfSpanNm + s.halfSpanNm;
        if (std::fabs(s.standLatitude - to.latitude) * 60.0 > spans) continue;
        const LatLon at{s.standLatitude, s.standLongitude};
        const double d = gf_distanceNm(to, at);
        if (d < spans && d < gf_distanceNm(from, at)) {
            waitedFor = &s;
            break;
        }
    }
    if (waitedFor == nullptr) {
        ac.staticWaitTicks = 0;
        return;
    }
    // The step is taken back, and every point ahead is due a tick later: the aircraft goes on from here, as
    // it would have, once the static has gone. A static that was not yet asked makes way now.
    ac.position = before;
    ac.curveT = curveTBefore;
    ac.groundKt = 0.0;
    for (StreamPoint& p : ac.stream) ++p.tick;
    for (size_t i = 0; i < ac.wayBehindCount; ++i) ++ac.wayBehind[i].tick;
    const std::string standName = gf_standNameById(waitedFor->standId);
    const std::string staticCallsign = waitedFor->identity.callsign;
    if (!leavesTheSim(*waitedFor) && waitedFor->simState != SimState::RemovingFromSim) {
        if (const ParkPos* stand = gf_findStandById(waitedFor->standId)) lf_makeWayAtStand(ac, *stand);
    }
    const bool log = LOG.value.load();
    if (ac.staticWaitTicks == 0 && log)
        gf_log(fmt::format("{:8}: {:8} waits for {} to make way", standName, ac.identity.callsign, staticCallsign));
    if (++ac.staticWaitTicks <= kMaxStaticWaitTicks) return;
    // The static never went: the aircraft goes as one whose stand was given away.
    if (log)
        gf_log(fmt::format("{:8}: {:8} removed, {} did not make way within {} s", standName, ac.identity.callsign,
                           staticCallsign, kMaxStaticWaitTicks / 100));
    ac.staticWaitTicks = 0;
    ac.extendCount = 1;
    removeAircraftFromSim(ac);
}
