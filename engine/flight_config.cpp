// The configuration of a live aircraft in the air and the commands that set it: gear, flaps, throttle, spoilers and
// lights, by the head point's altitude and the height above the ground (cruise, approach, final approach, a missed
// approach).
//
// Threads: run thread (the aircraft belong to the engine tick; the commands go to the command area).
// Units: feet, feet per minute.
#include <array>

#include "airports/parking.h"
#include "engine/engine_state.h"
#include "engine/motion_detail.h"
#include "engine/motion_limits.h"
#include "engine/touchdown.h"
#include "platform/sim/sim_api.h"
#include "simlink/commands.h"

using namespace motion;

namespace {

using limits::isRotor;

// A landing whose feed levels off higher than this above the ground, away from the park airport, is none (yet).
constexpr double kLevelOffFt = 200.0;

}  // namespace

// ---------------------------------------------------------------- commands

void sendThrottleStep(LiveAircraft& ac, uint32_t step) {
    if (step >= kThrottleSteps.size() || ac.throttleIndex == step) return;
    lf_queueEvent(ac.objectId, vsim::kEvThrottleSet, kThrottleSteps[step]);
    ac.throttleIndex = step;
}

void sendFlapsStep(LiveAircraft& ac, uint32_t step) {
    if (isRotor(ac) || step >= kFlapsSteps.size() || ac.flapsIndex == step) return;
    lf_queueEvent(ac.objectId, vsim::kEvFlapsSet, kFlapsSteps[step]);
    ac.flapsIndex = step;
}

void sendGear(LiveAircraft& ac, uint32_t down) {
    if (isRotor(ac)) return;
    lf_queueEvent(ac.objectId, vsim::kEvGearSet, down);
}

void sendSpoilers(LiveAircraft& ac, uint32_t value) {
    if (isRotor(ac)) return;
    lf_queueEvent(ac.objectId, vsim::kEvSpoilersSet, value);
}

void sendLightPattern(const LiveAircraft& ac, LightPattern pattern) {
    // nav, beacon, landing, taxi, strobes, logo, cabin
    std::array<uint32_t, 7> v{};
    switch (pattern) {
    case LightPattern::Cruise: v = {1, 1, 0, 0, 0, 0, 1}; break;
    case LightPattern::Low: v = {1, 1, 1, 1, 1, 1, 1}; break;
    case LightPattern::TakeOff: v = {1, 1, 1, 1, 1, 1, 0}; break;
    case LightPattern::RunwayExit: v = {1, 1, 0, 1, 0, 1, 1}; break;
    case LightPattern::Taxi: v = {1, 1, 0, 1, 0, 1, 0}; break;
    }
    lf_queueEvents(ac.objectId, {{vsim::kEvNavLightsSet, v[0]},
                                 {vsim::kEvBeaconLightsSet, v[1]},
                                 {vsim::kEvLandingLightsSet, v[2]},
                                 {vsim::kEvTaxiLightsSet, v[3]},
                                 {vsim::kEvStrobesSet, v[4]},
                                 {vsim::kEvLogoLightsSet, v[5]},
                                 {vsim::kEvCabinLightsSet, v[6]}});
}

// ---------------------------------------------------------------- configuration

void flightConfigByHeight(LiveAircraft& ac) {
    // Configuration by the head point's altitude.
    if (ac.stream[0].altitudeFt >= 10000.0) {
        cruiseConfig(ac);
        return;
    }
    if (!ac.lowLightsSet) {
        ac.lowLightsSet = 1;
        ac.cruiseConfigSet = 0;
        sendLightPattern(ac, LightPattern::Low);
    }
    const bool bigJet = ac.category == static_cast<uint32_t>(AircraftCategory::Buzjets) ||
                        ac.category == static_cast<uint32_t>(AircraftCategory::Large) ||
                        ac.category == static_cast<uint32_t>(AircraftCategory::Heavy);
    const double threshold = bigJet ? 2050.0 : 625.0;
    if (ac.heightAglFt > threshold)
        approachConfigByHeight(ac);
    else
        finalApproachConfig(ac);
}

void cruiseConfig(LiveAircraft& ac) {
    if (ac.cruiseConfigSet) return;
    ac.cruiseConfigSet = 1;
    // The next descent below 10000 ft sends the low lights again.
    ac.lowLightsSet = 0;
    sendLightPattern(ac, LightPattern::Cruise);
    sendThrottleStep(ac, 3);
    sendGear(ac, 0);
    if (ac.flapsIndex != 0) sendFlapsStep(ac, 0);
}

void approachConfigByHeight(LiveAircraft& ac) {
    lowerWindows(ac);
    gf_queueCabinLights(ac.objectId, 1);
    ac.takingOff = 0;
    ac.landing = 0;
    const double vs = ac.stream.empty() ? 0.0 : ac.stream[0].verticalSpeed;
    if (vs <= -250.0 && ac.throttleIndex == 3)
        sendThrottleStep(ac, 2);
    else if (vs > 400.0 && ac.throttleIndex == 4 && !isRotor(ac))
        sendThrottleStep(ac, 3);
    const double h = ac.heightAglFt;
    if (h >= 2400.0) {
        sendGear(ac, 0);
        sendFlapsStep(ac, 0);
    } else if (h >= 2000.0) {
        if (vs <= 100.0 && ac.flapsIndex == 0) sendFlapsStep(ac, 1);
    } else if (vs <= 100.0) {
        if (ac.flapsIndex == 0)
            sendFlapsStep(ac, 1);
        else if (ac.flapsIndex == 1)
            sendFlapsStep(ac, 2);
    }
}

void finalApproachConfig(LiveAircraft& ac) {
    gf_queueCabinLights(ac.objectId, 0);
    const double v = ac.stream.empty() ? 0.0 : ac.stream[0].verticalSpeed;
    // A touchdown ahead makes a landing whatever the vertical speed reported (which a feed may leave out).
    if (v > -250.0 && !touchdownAhead(ac)) {
        if (v <= 600.0) {
            // A level part of an approach is no missed approach. Away from the park airport the aircraft lands where
            // its feed takes it down to the ground, which the simulator reports: a landing stays one while the
            // feed's level points lie at the ground; higher up it is none (yet), and the aircraft flies on as it is
            // until its feed descends again.
            const bool landsHere =
                airportWithin10Nm(ac) || (!ac.stream.empty() && heightOverGroundFt(ac, ac.stream[0]) <= kLevelOffFt);
            if (ac.landing && !landsHere) ac.landing = 0;
            return;
        }
        if (ac.goAround) return;
        // Missed approach: climbing fast.
        lowerWindows(ac);
        sendThrottleStep(ac, 4);
        sendGear(ac, 0);
        ac.goAround = 1;
        ac.landing = 0;
        sendFlapsStep(ac, 0);
        ac.flareStage = 0;
        leaveStandBehind(ac);
        return;
    }
    if (ac.landing) return;
    sendThrottleStep(ac, 1);
    sendFlapsStep(ac, 3);
    sendGear(ac, 1);
    standCheckList.push_back(ac.id);
    ac.landing = 1;
    ac.goAround = 0;
    leaveStandBehind(ac);
    ac.lateWindowTicks = ac.takingOff ? 5000 : 3000;
    ac.rotationCountdown = 1;
    ac.earlyWindowTicks = 3000;
}
