// Per-tick update of one live aircraft.
#include <algorithm>
#include <exception>

#include <fmt/format.h>

#include "engine/air_path.h"
#include "engine/engine_state.h"
#include "engine/ground_steer.h"
#include "engine/limiter.h"
#include "engine/motion.h"
#include "engine/phase.h"
#include "engine/stand_ahead.h"
#include "feed/feed_intake.h"
#include "foundation/geodesy.h"
#include "foundation/log.h"

namespace {

// Faster than this share of its feed's speed, and this more, a move with its feed is a jump of its place.
constexpr double kPlaceJumpShare = 1.5;
constexpr double kPlaceJumpKt = 20.0;

}  // namespace

bool updateLiveAc(LiveAircraft& ac) {
    try {
        if (ac.simState == SimState::Buffer) {
            lf_spawnGate(ac);
        } else if (ac.simState == SimState::Adding2Sim) {
            // Until its object is set up the aircraft moves with its feed: created where its feed has it, it neither
            // stands there while its feed moves on nor starts behind it.
            const LatLon before{ac.position[kPosLat], ac.position[kPosLon]};
            const bool onPath = lf_placeOnFeed(ac);
            // Once it moves by itself it goes on at the speed it moved at with its feed (on a runway, too). A jump of
            // its feed's place (a report after a gap, where its place stood at the last one before) is no speed: one
            // beyond what its feed reports there goes on at that (a tick's jump of 5 km had it fly on at 1100 kt). On its
            // clean path in the air it goes at the speed its placing there has.
            const double movedNm =
                onPath ? 0.0 : gf_distanceNm(before, LatLon{ac.position[kPosLat], ac.position[kPosLon]});
            if (onPath) {
                ac.groundKt = ac.airKt;
            } else if (movedNm > 0.0) {
                const double kt = movedNm * 360000.0;
                double reportedKt = 0.0;
                for (size_t i = 0; i < std::min<size_t>(ac.stream.size(), 2); ++i)
                    reportedKt = std::max(reportedKt, ac.stream[i].groundSpeedKt);
                ac.groundKt = reportedKt > 0.0 && kt > kPlaceJumpShare * reportedKt + kPlaceJumpKt ? reportedKt : kt;
            }
            if (ac.objectId != 0 && !ac.removeWhenCreated) {
                motionStateStep(ac);
                limitPose(ac);
                lf_appendPosition(ac);
            }
        } else if (ac.simState == SimState::Active) {
            if (!ac.stream.empty() && tickDiff(engineTick.load(), ac.stream.front().tick) >= 0) {
                nextPosMain(ac);
                ac.position[kPosVs] = ac.targetVsFpm / 60.0;
                ac.position[kPosTas] = (!ac.stream.empty() && ac.stream.front().engineFlag) ? 0.0 : ac.targetSpeedKt;
            }
            if (ac.simState == SimState::Active) {
                if (!ac.stream.empty()) {
                    // Standing where its feed has it stand, an aircraft on the ground still brakes to a stop there and turns
                    // to the heading its feed reports. An aeroplane in the air never stands, nor a helicopter on its way:
                    // a stop at the head of its stream (a report repeated on the roll it has just lifted off from, a
                    // stale position) holds it nowhere.
                    const bool flies =
                        !ac.onGround &&
                        (ac.category != static_cast<uint32_t>(AircraftCategory::Rotorcraft) || airpath::onItsWay(ac));
                    if (!ac.stream.front().engineFlag || gf_groundSteered(ac) || flies) lf_stepMotionClearOfStatics(ac);
                    if (ac.objectId != 0) {
                        motionStateStep(ac);
                        limitPose(ac);
                        lf_appendPosition(ac);
                    } else {
                        gf_logError(fmt::format("{} objectid=0? hexid: {},cs:{}, reg:{}, aimo:{} sz:{}", "updateLiveAc",
                                                ac.id, ac.identity.callsign, ac.identity.registration,
                                                airlineTypeKey(ac), ac.stream.size()));
                        removeAircraftFromSim(ac);
                    }
                } else {
                    gf_logError(fmt::format(
                        "{} stream empty ? {}, hexid:{}, objectid:{}, alt:{:.0f} ft, lalo:{:.6f},{:.6f}, TAS:{:.0f}",
                        "updateLiveAc", acLabel(ac), ac.id, ac.objectId, ac.position[kPosAlt], ac.position[kPosLat],
                        ac.position[kPosLon], ac.position[kPosTas]));
                    removeAircraftFromSim(ac);
                }
            }
        }
        return ac.removeFromBuffer || ac.removedFromQueue;
    } catch (const std::exception& e) {
        gf_log(fmt::format("{}: {} {}, sz:{}, fs:{}, st:{}", "updateLiveAc", e.what(), acLabel(ac), ac.stream.size(),
                           phaseName(ac.phase), simStateName(ac.simState)));
        return ac.removeFromBuffer;
    }
}
