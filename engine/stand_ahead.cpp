// The stand ahead of a taxiing arrival: held for it and cleared of static aircraft before it arrives, and the
// wait short of a static aircraft that has not yet gone.
#include "engine/stand_ahead.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "airports/parking.h"
#include "engine/engine_state.h"
#include "engine/motion.h"
#include "engine/stands.h"
#include "foundation/geodesy.h"
#include "foundation/log.h"
#include "foundation/settings.h"

namespace {

// A point this slow on a stand is the arrival driving in: the feed gives the stop itself only with its next
// reports, when the arrival is almost there.
constexpr double kParkingSpeedKt = 5.0;

// The stand whose leaving statics the aircraft keeps clear of: the one it holds ahead, or the one it drives
// into to park (0: none).
uint32_t targetStandId(const LiveAircraft& ac) {
    const uint32_t id = lf_heldStandAhead(ac);
    return id == 0 && ac.phase == MovementPhase::Parking ? ac.standId : id;
}

// A static aircraft asked to make way that still stands in the simulator until its removal is confirmed, or
// will stand there once its creation is answered, and go with the removal that follows. One taken out of its
// creation queue never gets there: nothing waits for it.
bool leavesTheSim(const SimAircraft& s) {
    return !s.removedFromQueue && (s.simState == SimState::RemovingFromSim || s.removeWhenCreated != 0);
}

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
    const bool stops = last.engineFlag != 0;
    // One that left a stand (a departure, or a tow) is slow by the stands it passes: only its stop counts.
    const bool leftAStand = ac.previousPhase == MovementPhase::Parked ||
                            ac.previousPhase == MovementPhase::PushingBack ||
                            ac.previousPhase == MovementPhase::PushedBack;
    // Still on its way at the end: where it comes to rest is not known yet.
    if (last.airborne || (!stops && (leftAStand || last.groundSpeedKt > kParkingSpeedKt))) return;
    ParkPos* stand = lf_parkingStandAt(last.latitude, last.longitude, ac);
    if (stand != nullptr && lf_reservedOrUserStand(*stand)) stand = nullptr;
    if (stand != nullptr) {
        ac.standAheadId = stand->id;
        lf_makeWayAtStand(ac, *stand);
    } else if (stops) {
        ac.standAheadId = 0;
    }
}

void lf_stepMotionClearOfStatics(LiveAircraft& ac) {
    const uint32_t targetId = targetStandId(ac);
    const ParkPos* stand = targetId != 0 && std::any_of(staticList.begin(), staticList.end(), leavesTheSim)
                               ? gf_findStandById(targetId)
                               : nullptr;
    if (stand == nullptr) {
        ac.staticWaitTicks = 0;
        stepMotion(ac);
        return;
    }
    const std::array<double, 8> before = ac.position;
    const double curveTBefore = ac.curveT;
    stepMotion(ac);
    const LatLon from{before[kPosLat], before[kPosLon]};
    const LatLon to{ac.position[kPosLat], ac.position[kPosLon]};
    const SimAircraft* waitedFor = nullptr;
    for (const auto& s : staticList) {
        if (!leavesTheSim(s) || !lf_onStandOrCoupled(s.standId, *stand)) continue;
        const LatLon at{s.standLatitude, s.standLongitude};
        const double d = gf_distanceNm(to, at);
        if (d < ac.halfSpanNm + s.halfSpanNm && d < gf_distanceNm(from, at)) {
            waitedFor = &s;
            break;
        }
    }
    if (waitedFor == nullptr) {
        ac.staticWaitTicks = 0;
        return;
    }
    // The step is taken back, and every point ahead is due a tick later: the aircraft goes on from here, as
    // it would have, once the static has gone.
    ac.position = before;
    ac.curveT = curveTBefore;
    for (StreamPoint& p : ac.stream) ++p.tick;
    const bool log = LOG.value.load();
    if (ac.staticWaitTicks == 0 && log)
        gf_log(fmt::format("{:8}: {:8} waits for {} to make way", stand->name, ac.identity.callsign,
                           waitedFor->identity.callsign));
    if (++ac.staticWaitTicks <= kMaxStaticWaitTicks) return;
    // The static never went: the aircraft goes as one whose stand was given away.
    if (log)
        gf_log(fmt::format("{:8}: {:8} removed, {} did not make way within {} s", stand->name, ac.identity.callsign,
                           waitedFor->identity.callsign, kMaxStaticWaitTicks / 100));
    ac.staticWaitTicks = 0;
    ac.extendCount = 1;
    removeAircraftFromSim(ac);
}
