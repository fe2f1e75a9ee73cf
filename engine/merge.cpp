// Live-list merge: every feed record becomes a new point of a known live aircraft, a new live
// aircraft, or nothing. The filters keep each aircraft's stream of timed positions clean (those of the
// reports on the ground, and the stops they show, are in engine/ground_reports.cpp).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>

#include <fmt/format.h>

#include "airports/parking.h"
#include "catalogue/catalogue.h"
#include "engine/conflicts.h"
#include "engine/engine_state.h"
#include "engine/feed_end.h"
#include "engine/ground_reports.h"
#include "engine/ground_steer.h"
#include "engine/ground_way.h"
#include "engine/motion.h"
#include "engine/motion_detail.h"
#include "engine/motion_limits.h"
#include "engine/stand_ahead.h"
#include "engine/stands.h"
#include "feed/feed_intake.h"
#include "feed/traffic_record.h"
#include "foundation/clock.h"
#include "foundation/geodesy.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "foundation/time_text.h"
#include "simlink/commands.h"

using namespace reports;

namespace {

constexpr double kDeg = 0.017453292519943295;

// Absolute difference of two tracks in degrees, 0..180.
double trackDiffDeg(double a, double b) {
    // Reported tracks lie within 0..360: the remainder is needed only for one beyond.
    double d = std::fabs(a - b);
    if (!(d < 360.0)) d = std::fmod(d, 360.0);
    return d > 180.0 ? 360.0 - d : d;
}

// The park airport's elevation rule: an altitude of 0..10000 ft within 120 ft of the elevation.
bool nearParkElevation(double altitudeFt) {
    const double elevation = currentAirport.icao.empty() ? -1000.0 : currentAirport.altitude;
    return altitudeFt > 0.0 && altitudeFt < 10000.0 && std::fabs(altitudeFt - elevation) <= 120.0;
}

void resetWindows(LiveAircraft& ac) {
    ac.earlyWindowTicks = 3000;
    ac.lateWindowTicks = ac.takingOff ? 5000 : 3000;
}

int64_t nowTicks100ns() {
    return std::chrono::duration_cast<std::chrono::duration<int64_t, std::ratio<1, 10000000>>>(
               gf_utcNow().time_since_epoch())
        .count();
}

// A ground report without a speed whose position moved faster than this from the last one gets the speed of its
// positions: faster than a taxi, where only the speed tells a take-off roll.
constexpr double kNoSpeedMovesKt = 25.0;
// A report on the ground comes at most this soon after one in the air above the park airport: from kToGroundFt higher,
// kToGroundFtPerSec (3000 ft/min) more for each second between them.
constexpr double kToGroundFt = 100.0;
constexpr double kToGroundFtPerSec = 50.0;
// A feed this high above the ground, and climbing, has left it: a roll-out of a feed without the field's elevation
// stays below it.
constexpr double kClimbedAwayFt = 100.0;
// A report in the air right after the ground that lies this much higher than the fastest lift-off and climb since
// could take it is no lift-off's: its altitude is stale (of the cruise before it) and the aircraft is still on the
// ground. Measured from the ground under an aircraft still in the air, not the runway's, by kRoughGroundFt.
constexpr double kStaleAltitudeFt = 1000.0;
constexpr double kRoughGroundFt = 10000.0;
constexpr double kNearParkAirportNm = 10.0;

// A report in the air that repeats the place of its feed's report before it, to the digit, while its speed has it
// fly on, has a stale place (a receiver that kept it through a gap, or positions in steps), and often a stale
// altitude with it. In a stream such points give way to the next (a point on the head's place is dropped in the
// air), but one that comes while the aircraft goes on by itself after its stream's end lies behind it: the
// continuation took none such and ran out while its feed went on, and the aircraft was removed and created again
// behind itself. Such a report tells only that its feed goes on: the continuation goes on again as far as it began
// (kAirContinuationPoints), while the stale place is no older than kStalePlaceMostSec.
constexpr double kStaleAirPlaceKt = 30.0;
constexpr double kStalePlaceMostSec = 90.0;

// An aircraft that stands where it was first seen (on a stand, as a rule), and whose feed's first way from there goes
// behind its nose at a push-back's pace, is pushed back: no aircraft turns round standing, and one first seen just
// before its push-back has too few points for its creation to tell (engine/spawn.cpp): it would drive a loop round to
// its feed. Its feed's leg must be longer than its positions jitter standing.
constexpr double kPushedBackShowsM = 5.0;
constexpr double kPushedBackOffDeg = 120.0;
// Over a longer leg (its feed silent meanwhile) a walk's pace tells nothing: the aircraft may have stood most of it.
constexpr int32_t kPushedBackLegMostTicks = 3000;
bool pushedBackFromWhereItStands(const LiveAircraft& ac, const StreamPoint& p) {
    if (p.airborne || ac.stream.empty() || !ac.onGround ||
        (ac.simState != SimState::Active && ac.simState != SimState::Adding2Sim) || ac.movedOnGround ||
        ac.groundKt > 0.0 || ac.reversing || ac.takingOff || ac.rollingOut || ac.towed || ac.landing || ac.landed ||
        ac.category == static_cast<uint32_t>(AircraftCategory::Rotorcraft))
        return false;
    const LatLon at{ac.position[kPosLat], ac.position[kPosLon]}, to{p.latitude, p.longitude};
    if (gf_distanceNm(at, to) * limits::kMetresPerNm < kPushedBackShowsM) return false;
    // Its feed's place before this report (the stream may end in the engine's own points of a hold).
    const GroundRecentReports& r = ac.recentOnGround;
    uint32_t toTick = p.tick;
    std::optional<size_t> before;
    for (size_t k = 0; k < r.count && !before; ++k) {
        const size_t i = r.newest(k);
        if (gf_distanceNm(LatLon{r.latitude[i], r.longitude[i]}, to) * limits::kMetresPerNm < 1.0)
            toTick = r.tick[i];
        else
            before = i;
    }
    if (!before) return false;
    const LatLon from{r.latitude[*before], r.longitude[*before]};
    const double legM = gf_distanceNm(from, to) * limits::kMetresPerNm;
    const int32_t legTicks = tickDiff(toTick, r.tick[*before]);
    if (legM < kPushedBackShowsM || legTicks <= 0 || legTicks > kPushedBackLegMostTicks ||
        legM / limits::kMpsPerKt / (legTicks / limits::kTicksPerSecond) > limits::kPushBackKt)
        return false;
    auto behind = [&](double bearing) {
        return std::fabs(std::remainder(bearing - ac.position[kPosHeading], 2.0 * M_PI)) > kPushedBackOffDeg * kDeg;
    };
    return behind(gf_initialBearing(at, to)) && behind(gf_initialBearing(from, to));
}

bool staleAirPlaceInContinuation(const LiveAircraft& ac, const TrafficRecord& rec) {
    if (ac.extendCount < 1 || ac.onGround || !rec.airborne || ac.lastReportOnGround ||
        rec.groundSpeedKt <= kStaleAirPlaceKt || rec.latitude != ac.lastReportLatitude ||
        rec.longitude != ac.lastReportLongitude || ac.stream.empty() || !ac.stream.back().continuation)
        return false;
    const double sec = rec.timestamp - ac.lastReportPlaceTime;
    return sec > 0.0 && sec <= kStalePlaceMostSec;
}

bool checkExtendingSituations(LiveAircraft& ac, StreamPoint& p) {
    if (ac.stream.empty()) {
        gf_logError(fmt::format("{} empty sz?", "checkExtendingSituations"));
        return false;
    }
    if (!ac.onGround) {
        // In the air a report behind the aircraft is refused; its own points ahead (the continuation it flies on, which
        // may reach past a report its feed had not yet given) give way to one ahead of it.
        const StreamPoint here = [&] {
            StreamPoint q = ac.stream.front();
            q.latitude = ac.position[kPosLat];
            q.longitude = ac.position[kPosLon];
            return q;
        }();
        // A helicopter turns round to go whichever way its feed goes on.
        const bool rotor = ac.category == static_cast<uint32_t>(AircraftCategory::Rotorcraft);
        if (!rotor && angleDiffRad(bearingRad(here, p), ac.position[kPosHeading]) >= 100.0 * kDeg) return false;
        while (ac.stream.size() > 1 && ac.stream.back().continuation) ac.stream.pop_back();
    }
    // On the ground its own points ahead give way to its feed's.
    if (ac.onGround) feedResumesOnTheGround(ac, p);
    ac.extendCount = 0;
    resetWindows(ac);
    ac.stream.front().tick = engineTick.load() + 1;
    ac.holding = 0;
    ac.holdStartTick = 0;
    return true;
}

// How far a point may lie behind the last beyond what its speed covers, as a share of that and more.
constexpr double kStrayBehindFactor = 1.5;
constexpr double kStrayBehindNm = 0.1;
// A point that corrects those before it in the air goes on from the one before them at this share of its speed at
// least.
constexpr double kCorrectionLeastShare = 0.75;

bool checkNewPosDuringLanding(LiveAircraft& ac, StreamPoint& p) {
    if (ac.stream.empty()) {
        gf_logError(fmt::format("{} empty sz?", "checkNewPosDuringLanding"));
        return false;
    }
    auto samePos = [](const StreamPoint& a, const StreamPoint& b) {
        return a.latitude == b.latitude && a.longitude == b.longitude;
    };
    if (samePos(p, ac.stream.back())) return false;
    const double heading = ac.position[kPosHeading];
    auto behindFrom = [&](const StreamPoint& q, double limitDeg) {
        return angleDiffRad(bearingRad(q, p), heading) >= limitDeg * kDeg;
    };
    auto behind = [&](double limitDeg) { return behindFrom(ac.stream.back(), limitDeg); };
    // A point behind it farther than its speed goes since the last one is no correction of the points before: a
    // stray (a stale position, or another aircraft's) that no aircraft flies back to.
    if (behind(90.0)) {
        const StreamPoint& last = ac.stream.back();
        const double sec = std::max(tickDiff(p.tick, last.tick), 100) / 100.0;
        double kt = std::max(p.groundSpeedKt, last.groundSpeedKt);
        if (ac.stream.size() >= 2) {
            const StreamPoint& before = ac.stream[ac.stream.size() - 2];
            const double legSec = std::max(tickDiff(last.tick, before.tick), 100) / 100.0;
            kt = std::max(kt,
                          distNm(last.latitude, last.longitude, before.latitude, before.longitude) * 3600.0 / legSec);
        }
        // Nor does one that touched down go back up behind its wheels.
        if (distNm(p.latitude, p.longitude, last.latitude, last.longitude) >
                kStrayBehindFactor * kt * sec / 3600.0 + kStrayBehindNm ||
            (p.airborne && !last.airborne))
            return false;
    }
    if (ac.stream.size() >= 2) {
        if (behind(90.0)) {
            // A correction of the points before it (a stray ahead among them): it takes the place of one or two. One
            // that lies ahead of the point before them but on a leg in the air far slower than its reported speed is
            // a stale place (a second source some seconds behind the first), and the points stand.
            size_t keep = ac.stream.size() - 1;
            if (keep >= 2 && behindFrom(ac.stream[keep - 1], 90.0)) --keep;
            const StreamPoint& before = ac.stream[keep - 1];
            const double sec = std::max(tickDiff(p.tick, before.tick), 100) / 100.0;
            const double legKt = distNm(p.latitude, p.longitude, before.latitude, before.longitude) * 3600.0 / sec;
            if (!behindFrom(before, 90.0) && p.airborne && before.airborne &&
                legKt < kCorrectionLeastShare * p.groundSpeedKt)
                return false;
            ac.stream.resize(keep);
        }
    } else if (ac.landing) {
        if (behind(90.0)) return false;
    } else if (behind(150.0)) {
        if (ac.extendCount > 0) return false;
        StreamPoint here = ac.stream.front();
        here.latitude = ac.position[kPosLat];
        here.longitude = ac.position[kPosLon];
        here.tick = engineTick.load() + 1;
        ac.stream.front() = here;
    }
    ac.extendCount = 0;
    resetWindows(ac);
    const StreamPoint& last = ac.stream.back();
    p.engineFlag = samePos(p, last) ? 1 : 0;
    if (p.groundSpeedKt > 40.0 && p.groundSpeedKt > last.groundSpeedKt) p.groundSpeedKt = last.groundSpeedKt;
    return true;
}

// A feed's heading this far from the nose of an aircraft being pushed back shows the tug turning it.
constexpr double kPushBackTurnedRad = 5.0 * kDeg;

// The slowest an aircraft leaving its stand is taken to go when its report says less.
constexpr double kLeavingKt = 2.0;

bool lf_checkParkedPosition(LiveAircraft& ac, StreamPoint& p) {
    ac.departing = 1;
    const double d = distNm(ac.standLatitude, ac.standLongitude, p.latitude, p.longitude);
    double limit = 0.0458963282937365;
    if (ac.previousPhase == MovementPhase::Parking) limit *= 2.0;
    constexpr double k3m = 0.0016198704103671706;
    if (d <= limit) {
        ac.parkedSince = nowTicks100ns();
        auto reject = [&] {
            ac.leaveStand = 0;
            return false;
        };
        if (ac.lastStandDistNm == 0.0) {
            ac.firstStandDistNm = d;
            ac.lastStandDistNm = d;
            ac.creepCount = 0;
            return reject();
        }
        if (d - ac.lastStandDistNm >= k3m) {
            ++ac.creepCount;
            ac.lastStandDistNm = d;
            const double moved = d - ac.firstStandDistNm;
            const bool creepingAway = (ac.creepCount >= 3 && moved >= ac.halfSpanNm / 2.0) || moved > ac.halfSpanNm;
            if (!creepingAway) return reject();
        } else {
            if (ac.lastStandDistNm - d >= k3m) ac.creepCount = 0;
            return reject();
        }
    } else {
        if (ac.phase == MovementPhase::Parking) {
            ac.setPhase(MovementPhase::Taxi);
            p.engineFlag = 0;
            return true;
        }
        if (d > 0.10799136069114472) {
            if (ac.simState != SimState::Active) return true;
            removeAircraftFromSim(ac);
            return false;
        }
    }
    p.engineFlag = 0;
    ac.leaveStand = 1;
    if (ac.previousPhase != MovementPhase::Parked) {
        lf_departStand(ac);
        if (ac.phase != MovementPhase::Parked) ac.setPhase(MovementPhase::Parked);
        // The report comes half a minute before it is due: the aircraft leaves its stand when its feed does, as far
        // back from the report as the report's speed took it from the stand, not when the report comes.
        if (ac.phase == MovementPhase::Parked && !ac.stream.empty()) {
            const double kt = std::max(p.groundSpeedKt, kLeavingKt);
            const int32_t took = static_cast<int32_t>(std::lround(d * 360000.0 / kt));
            const uint32_t leaves = p.tick - static_cast<uint32_t>(std::max(took, 0));
            const uint32_t soonest = engineTick.load() + 1;
            if (tickDiff(ac.stream.front().tick, leaves) < 0 || tickDiff(leaves, soonest) > 0)
                ac.stream.front().tick = tickDiff(leaves, soonest) > 0 ? leaves : soonest;
        }
    }
    return true;
}

}  // namespace

void lf_restartTakeOffAfterTouchdown(LiveAircraft& ac) {
    ac.setPhase(MovementPhase::Taxi);
    ac.takingOff = 1;
    const bool rotor = ac.category == static_cast<uint32_t>(AircraftCategory::Rotorcraft);
    if (ac.throttleIndex != 3) {
        lf_queueEvent(ac.objectId, vsim::kEvThrottleSet, kThrottleSteps[3]);
        ac.throttleIndex = 3;
    }
    if (!rotor) lf_queueEvent(ac.objectId, vsim::kEvSpoilersSet, 16383);
    if (ac.flapsIndex != 1 && !rotor) {
        lf_queueEvent(ac.objectId, vsim::kEvFlapsSet, kFlapsSteps[1]);
        ac.flapsIndex = 1;
    }
    ac.landing = 0;
    ac.landed = 0;
    ac.goAround = 0;
    lf_queueEvents(ac.objectId, {{vsim::kEvNavLightsSet, 1},
                                 {vsim::kEvBeaconLightsSet, 1},
                                 {vsim::kEvLandingLightsSet, 1},
                                 {vsim::kEvTaxiLightsSet, 1},
                                 {vsim::kEvStrobesSet, 1},
                                 {vsim::kEvLogoLightsSet, 1},
                                 {vsim::kEvCabinLightsSet, 0}});
    ac.earlyWindowTicks = 3000;
    ac.lateWindowTicks = 5000;
}

// ---------------------------------------------------------------- stand departure

void gf_noteArrivalTried(uint32_t id, uint32_t halfHour);

void lf_departStand(LiveAircraft& ac) {
    if (ac.extendCount > 0 && !ac.stream.empty()) {
        if (ac.phase == MovementPhase::Parked) {
            if (ac.landed) {
                const uint32_t stood = engineTick.load() - ac.stream.front().tick + 60480000u;
                uint32_t limit = 0;
                switch (static_cast<AircraftCategory>(ac.category)) {
                case AircraftCategory::Heavy: limit = 360000; break;
                case AircraftCategory::Large: limit = 150000; break;
                case AircraftCategory::Buzjets: limit = 90000; break;
                default: break;
                }
                if (stood < limit) ac.towed = 1;
                ac.landed = 0;
            }
            ac.stream.front().tick = engineTick.load() + 1;
        }
        ac.extendCount = 0;
        resetWindows(ac);
    }
    if (!ac.identity.airline.empty() && ac.cargo == ac.cargoWanted) {
        const WeekSlot now = gf_currentWeekSlot();
        if (lf_addRealStandOption(ac.standId, ac, now, true)) gf_noteArrivalTried(ac.id, now.slot);
    }
    lf_releaseStand(ac);
}

// ---------------------------------------------------------------- adding a point

void decodeExisting(LiveAircraft& ac, StreamPoint p) {
    try {
        if (ac.stream.size() > 200) removeAircraftFromSim(ac);
        if (ac.holding) {
            if (!ac.stream.empty()) {
                const auto& last = ac.stream.back();
                const double meters = distNm(p.latitude, p.longitude, last.latitude, last.longitude) * 1852.0;
                if (meters > HOLDING_THRESHOLD_METERS.value.load()) {
                    ac.holding = 0;
                    ac.holdStartTick = 0;
                    removeAircraftFromSim(ac);
                    return;
                }
            }
        }
        switch (ac.phase) {
        case MovementPhase::Birth:
            if (!ac.stream.empty() && lf_markStop(ac, p)) {
                if (tickDiff(p.tick, ac.stream.back().tick) <= 0) p.tick = ac.stream.back().tick + 1;
                ac.stream.push_back(p);
            }
            return;
        case MovementPhase::Parking:
        case MovementPhase::Parked:
            if (ac.simState == SimState::Buffer || ac.simState == SimState::Adding2Sim) return;
            if (!lf_checkParkedPosition(ac, p)) return;
            break;
        case MovementPhase::PushingBack:
            // A push-back its feed shows is steered along its feed's points, as a taxi is.
            if (ac.reversing) {
                if (ac.stream.empty() || !lf_markStop(ac, p)) return;
                if (ac.extendCount > 0 && !checkExtendingSituations(ac, p)) return;
                break;
            }
            // The tug turns the aircraft the way its feed's heading turns (its track where it reports no heading). A
            // track far round from the nose is the way its tail goes: the nose is opposite it.
            if (!STRAIGHT_PBS_ONLY.value.load() && ac.pushbackStage == 2 && (p.hasTrueHeading || p.trackDeg != 0.0)) {
                const double nose = ac.position[kPosHeading];
                double heading = p.hasTrueHeading ? p.trueHeadingRad : p.trackDeg * kDeg;
                if (!p.hasTrueHeading && std::fabs(std::remainder(heading - nose, 2.0 * M_PI)) > 0.5 * M_PI)
                    heading += M_PI;
                const double turned = std::remainder(heading - nose, 2.0 * M_PI);
                if (std::fabs(turned) >= kPushBackTurnedRad) {
                    ac.pushbackTurnRight = turned > 0.0 ? 1 : 0;
                    ac.pushbackTurnKnown = 1;
                }
            }
            return;
        case MovementPhase::PushedBack: {
            const double d = distNm(p.latitude, p.longitude, ac.position[kPosLat], ac.position[kPosLon]);
            const double s = ac.halfSpanNm;
            const bool leaves = d > 6.0 * s || (d > 2.75 * s && d > ac.pushedBackDistNm);
            if (!leaves) {
                if (!ac.holding) {
                    ac.holding = 1;
                    ac.holdStartTick = engineTick.load();
                }
                ac.pushedBackDistNm = d;
                return;
            }
            p.engineFlag = 0;
            if (ac.extendCount > 0 && !ac.stream.empty()) {
                ac.stream.back().tick = engineTick.load() + 1;
                ac.extendCount = 0;
                resetWindows(ac);
            }
            ac.pushbackStage = 0;
            ac.pushbackTurnKnown = 0;
            ac.setPhase(MovementPhase::Taxi);
            ac.standLatitude = ac.standLongitude = ac.standHeading = 0.0;
            ac.standId = 0;
            ac.cargo = 0;
            ac.holding = 0;
            ac.holdStartTick = 0;
            break;
        }
        case MovementPhase::Taxi:
            if (pushedBackFromWhereItStands(ac, p)) {
                ac.setPhase(MovementPhase::PushingBack);
                ac.reversing = 1;
            }
            [[fallthrough]];
        case MovementPhase::TakeOff:
        case MovementPhase::Flying:
            if (!ac.landing && !ac.rollingOut) {
                if (ac.stream.empty() || !lf_markStop(ac, p)) return;
                if (ac.extendCount > 0 && !checkExtendingSituations(ac, p)) return;
            } else if (!checkNewPosDuringLanding(ac, p)) {
                return;
            }
            break;
        }
        if (!ac.stream.empty()) {
            const StreamPoint& last = ac.stream.back();
            if (!p.airborne && last.engineFlag) {
                if (!p.engineFlag) {
                    removeSmallStop(ac, p);
                } else if (ac.stream.size() >= 2 &&
                           std::all_of(ac.stream.begin(), ac.stream.end(),
                                       [](const StreamPoint& q) { return q.engineFlag != 0; })) {
                    ac.stream.resize(1);
                }
            }
            if (tickDiff(p.tick, ac.stream.back().tick) <= 0) p.tick = ac.stream.back().tick + 1;
        }
        if (!ac.takingOff && ac.onGround && ac.simState == SimState::Active && !ac.stream.empty()) {
            // A roll that slows down is a roll-out, also where the feed has its fast part off the ground; one whose
            // feed climbs away above the ground is a touch-and-go (or a low approach that came down to it), however
            // it slows in the climb.
            const StreamPoint& last = ac.stream.back();
            const double groundFt = ac.position[kPosAlt] - ac.heightAglFt;
            const bool climbsAway = p.altitudeFt > last.altitudeFt && p.altitudeFt - groundFt > kClimbedAwayFt;
            if (ac.rollingOut && last.airborne && p.airborne && (p.groundSpeedKt >= last.groundSpeedKt || climbsAway)) {
                lf_restartTakeOffAfterTouchdown(ac);
            } else if (ac.phase == MovementPhase::Taxi && !ac.landed && gf_showsTakeOffRoll(last, p)) {
                // (One that landed here rolls out or taxis in, whatever its reports on the ground show: a position
                // that jumps with the approach's speed is no take-off roll. A touch-and-go shows itself in the air.)
                startTakeOff(ac);
            }
        }
        ac.stream.push_back(p);
        if (ac.stream.size() == 2 && ac.stream[0].engineFlag && ac.stream[1].engineFlag) {
            ac.stream[0].tick = engineTick.load() + 1;
            ac.stream[0].groundSpeedKt = ac.stream[1].groundSpeedKt;
        }
        // A taxiing aircraft whose stream now ends on a stand: the stand is cleared while it is on its way.
        if (ac.phase == MovementPhase::Taxi) lf_makeWayAhead(ac);
    } catch (const std::exception& e) {
        gf_log(fmt::format("{} exception {}", "decodeExisting", e.what()));
        throw;
    }
}

// ---------------------------------------------------------------- respawn check

bool lf_checkRespawn(LiveAircraft& ac, TrafficRecord& rec) {
    AircraftIdentity& id = ac.identity;
    const AircraftIdentity& r = rec.identity;
    if (ac.takingOff || ac.landing) return true;
    if (ac.simState == SimState::Buffer) {
        if (!r.origin.empty() && r.origin != id.origin) id.origin = r.origin;
        if (!r.destination.empty() && r.destination != id.destination) id.destination = r.destination;
        if (!r.callsign.empty() && r.callsign != id.callsign) id.callsign = r.callsign;
        if (!r.registration.empty() && r.registration != id.registration) id.registration = r.registration;
        return true;
    }
    if (ac.simState != SimState::Active || ac.phase == MovementPhase::PushingBack || ac.extendCount >= 1) return true;

    bool respawn = false;
    bool liveryChange = false;
    // Route.
    if (id.destination.empty() && !r.destination.empty()) {
        id.destination = r.destination;
        respawn = true;
    }
    if (id.origin.empty() && !r.origin.empty()) {
        id.origin = r.origin;
        respawn = true;
    }
    if (!r.destination.empty() && !r.origin.empty() && r.destination != id.destination && r.origin != id.origin) {
        const bool returnLeg =
            !currentAirport.iata.empty() && id.origin == currentAirport.iata && r.destination == id.origin;
        if (!returnLeg) {
            id.origin = r.origin;
            id.destination = r.destination;
            respawn = true;
            if (ac.onGround && ac.phase != MovementPhase::Parking && ac.phase != MovementPhase::Parked) {
                ac.setPhase(MovementPhase::Taxi);
                ac.targetHeading = ac.position[kPosHeading];
            }
        }
    }
    // Registration.
    if (!r.registration.empty()) {
        const bool noReg =
            id.registration.empty() || (id.registration == id.callsign && r.registration != id.registration);
        if (noReg) {
            const std::string_view title = gf_liveryForRegistration(r.registration);
            if (!title.empty() && title != ac.liveryTitle) {
                if (auto entry = gf_findRegcode(r.registration)) {
                    if (!entry->airline.empty()) id.airline = entry->airline;
                    if (!entry->type.empty()) id.icaoType = entry->type;
                }
                liveryChange = true;
            }
        } else if (id.registration != r.registration) {
            if (auto entry = gf_findRegcode(r.registration)) {
                AircraftIdentity probe;
                probe.airline = entry->airline;
                probe.icaoType = entry->type;
                AircraftIdentity fromCallsign;
                fromCallsign.callsign = id.callsign;
                const bool callsignAirline =
                    airlineFromCallsign(fromCallsign) &&
                    (fromCallsign.airline == entry->airline ||
                     (!entry->operatorCode.empty() && fromCallsign.airline == entry->operatorCode));
                if (!sameAirlineType(probe, id) && (entry->operatorCode.empty() || entry->operatorCode != id.airline) &&
                    callsignAirline) {
                    const std::string& airline = entry->operatorCode.empty() ? entry->airline : entry->operatorCode;
                    if (!airline.empty()) id.airline = airline;
                    if (!entry->type.empty()) id.icaoType = entry->type;
                    liveryChange = true;
                }
            }
        }
        if (liveryChange) respawn = true;
        id.registration = r.registration;
    }
    // Callsign.
    if (!r.callsign.empty() && r.callsign != id.callsign && r.callsign != id.registration) {
        if (r.callsign.back() == '_') {
            if (lf_hasGhostOwner(r.callsign, &ac)) return false;
        } else {
            lf_removeGhost(r.callsign, &ac);
        }
        id.callsign = r.callsign;
        id.identity6 = r.callsign;
        id.identity7.clear();
        respawn = true;
    }
    if (!respawn || !GUID_CHANGES.value.load()) return true;
    // The livery is given up only when the aircraft really respawns: without a respawn it stays in
    // the simulator as it is, and must keep its phase and livery to go on moving.
    if (liveryChange) {
        rememberedLiveries.erase(ac.id);
        ac.liveryTitle = {};
        ac.setPhase(MovementPhase::Birth);
    }
    if (LOG.value.load()) gf_log(fmt::format("          {} respawns", acLabel(ac)));
    liveryRespawn(ac);
    return false;
}

// ---------------------------------------------------------------- matching

namespace {

// A report is due as long after its aircraft's last report as its time stamp says. An answer is timed as a whole (by the
// median of its time stamps), and where it holds few aircraft the median is this one's own: its age, which varies by
// up to the time between its reports, would be lost, and its positions would come at uneven times. Each report's tick
// is drawn a share of the way back towards its answer's, so that it never drifts from it; one further off (a gap, a
// new delay) keeps its answer's. Before the simulator shows the aircraft, a report that came fresher than its points
// so far (its answer's tick earlier than their spacing has it) shows that they came late, by their age: they are all
// moved back to it, so that the aircraft is created where its feed has it.
constexpr int32_t kRespaceTicks = 300;
constexpr int32_t kRespacePull = 16;
constexpr int32_t kFresherPull = 4;
// A fresher report moves the points before it back by no more than this on the ground (the time between the reports
// of a feed there, a few seconds to 15); one in the air by up to kFreshnessAirTicks, as far as its time stamps are
// spaced at all (60 s): points spaced closer than their time stamps draw a way that fast, whether its clean path takes
// over from the first of them or, lower down, the aircraft goes from point to point of its feed, leg by leg at their
// times. An aircraft in cruise whose feed reports every 10 s, first seen with a report 10 s old, was created behind it
// and caught up at 730 kt; one whose first report came in the block of the answers before the program's start, then
// nothing for 35 s, had 35 s of way in 6 s and flew 1200 kt; one on its approach first seen with a report 6 s old
// flew its first leg at 500 kt.
constexpr int32_t kFreshnessTicks = 1500;
constexpr int32_t kFreshnessAirTicks = 6000;
// Reports further apart by their time stamps are of a feed that had a gap.
constexpr double kSpacedMostSec = 60.0;
void spaceByItsTimeStamp(LiveAircraft& ac, TrafficRecord& rec, double sinceLastSec) {
    if (ac.lastFeedTick == 0 || !std::isfinite(sinceLastSec) || sinceLastSec <= 0.0) return;
    const uint32_t spaced = ac.lastFeedTick + static_cast<uint32_t>(sinceLastSec * 100.0 + 0.5);
    const int32_t off = tickDiff(rec.tick, spaced);
    auto moveBack = [&] {
        for (StreamPoint& p : ac.stream) p.tick += static_cast<uint32_t>(off);
        ac.lastFeedTick += static_cast<uint32_t>(off);
        if (ac.stopSinceTick != 0) ac.stopSinceTick += static_cast<uint32_t>(off);
    };
    if (sinceLastSec > kSpacedMostSec) {
        // After a gap of its feed its points keep their ticks, but one not yet in the simulator whose report comes
        // sooner after the last than their time stamps are apart was made from a report older than it was taken for
        // (an answer that repeated it through the gap): its points go back by the difference, and the leg from its
        // last one takes as long as its feed's did (it took a minute's way in 10 s, at 1000 kt).
        if (off < 0 && ac.simState == SimState::Buffer) moveBack();
        return;
    }
    const bool inAir = rec.airborne && !ac.stream.empty() && ac.stream.back().airborne;
    if (off < 0 && ac.simState == SimState::Buffer && off >= -(inAir ? kFreshnessAirTicks : kFreshnessTicks)) {
        moveBack();
        return;
    }
    // A report's age only ever makes it come later than its time: the freshest reports tell the feed's time best. A
    // fresher one draws the ticks back by more, an older one on by less (enough to follow a clock that drifts).
    if (std::abs(off) <= kRespaceTicks)
        rec.tick = spaced + static_cast<uint32_t>(off < 0 ? off / kFresherPull : off / kRespacePull);
}

}  // namespace

bool lf_matchFeedRecord(TrafficRecord& rec, LiveAircraft& ac) {
    if (rec.address != ac.id) return false;
    if (ac.simState == SimState::LiveryRespawn || ac.simState == SimState::RemovingFromSim) return true;
    std::optional<StreamPoint> arrival;
    bool repeatsPlace = false, atStop = false;
    if (!ac.stream.empty()) {
        double dt = rec.timestamp - ac.lastFeedTime;
        spaceByItsTimeStamp(ac, rec, dt);
        // The ground is the aircraft's own in the simulator; before it is there, the park airport's where the report
        // lies near it.
        auto groundKnown = [&] {
            return ac.onGround || (ac.simState == SimState::Buffer && !currentAirport.icao.empty() &&
                                   distNm(rec.latitude, rec.longitude, currentAirport.latitude,
                                          currentAirport.longitude) <= kNearParkAirportNm);
        };
        // Still in the air itself behind a feed that touched down, the ground under it tells the runway's height only
        // roughly (it may fly over a valley or the sea by the runway): a report that no climb reaches from there by
        // kRoughGroundFt is as stale (a cruise altitude in the roll-out, which would make a touch-and-go of it), but
        // nothing tells it from a stray altitude of a climb away from a touch: it is left out.
        const bool roughGround = !ac.onGround && ac.simState == SimState::Active && !groundKnown();
        if (rec.airborne && !ac.stream.back().airborne && (groundKnown() || roughGround)) {
            // Since the last report on the ground, by its time stamp where the stream left it out.
            const double sec = std::max({tickDiff(rec.tick, ac.stream.back().tick) / 100.0, 0.0,
                                         ac.lastReportOnGround && std::isfinite(rec.timestamp - ac.lastReportTime)
                                             ? rec.timestamp - ac.lastReportTime
                                             : 0.0});
            const double groundFt =
                ac.onGround || roughGround ? ac.position[kPosAlt] - ac.heightAglFt : currentAirport.altitude;
            if (rec.altitudeFt - groundFt >
                limits::kLiftOffClimbMaxFpm / 60.0 * sec + (roughGround ? kRoughGroundFt : kStaleAltitudeFt)) {
                if (roughGround) return true;
                rec.altitudeFt = 0.0;
                rec.verticalSpeed = 0.0;
                rec.airborne = 0;
            }
        }
        // So is one in the air far above both its feed's last report in the air and the aircraft itself, higher than
        // its category climbs from either by its time and kRoughGroundFt more: the cruise altitude of a report on the
        // ground that the service has in the air, right after the approach.
        if (rec.airborne && ac.stream.back().airborne && !ac.stream.back().continuation &&
            ac.simState == SimState::Active) {
            const double climbFtPerSec = limits::airLimitsOf(ac).climbFpm / 60.0;
            const double sinceLast = std::max(tickDiff(rec.tick, ac.stream.back().tick) / 100.0, 0.0);
            const double sinceNow = std::max(tickDiff(rec.tick, engineTick.load()) / 100.0, 0.0);
            if (rec.altitudeFt - ac.stream.back().altitudeFt > climbFtPerSec * sinceLast + kRoughGroundFt &&
                rec.altitudeFt - ac.position[kPosAlt] > climbFtPerSec * sinceNow + kRoughGroundFt)
                return true;
        }
        // A report given again (the service answers with an aircraft's latest report until it has a newer one) that
        // the stream did not take, and nothing taken since, tells nothing new: taken later (once the aircraft holds
        // at its stream's end), it would come at its answer's tick, seconds after its time, and have the aircraft
        // turn round to drive back to where it was then. (One that came before its report before, out of order, is
        // measured again once that one is taken.)
        if (rec.timestamp == ac.lastReportTime && rec.timestamp > ac.lastFeedTime &&
            ac.lastFeedTime == ac.lastReportAfterFeedTime)
            return true;
        repeatsPlace = repeatsItsLastPlace(ac, rec);
        atStop = repeatsPlace && ac.lastReportAtStop;
        const double beforeLatitude = ac.lastReportLatitude, beforeLongitude = ac.lastReportLongitude;
        const double beforeTime = ac.lastReportTime;
        const double beforeKt = ac.lastReportKt;
        const bool beforeOnGround = ac.lastReportOnGround != 0;
        const bool staleInContinuation = staleAirPlaceInContinuation(ac, rec);
        noteReport(ac, rec);
        if (staleInContinuation) {
            ac.extendCount = std::max(ac.extendCount, kAirContinuationPoints);
            return true;
        }
        // A stray report before this one is dropped first; this one is then measured against the one before it.
        if (dt > 1.0 && ac.extendCount < 1 && !ac.holding && !rec.airborne && dropStrayGroundPoint(ac, rec))
            dt = tickDiff(rec.tick, ac.stream.back().tick) / 100.0;
        if (dt > 1.0 && ac.extendCount < 1 && !rec.airborne && !ac.stream.back().airborne) {
            correctStaleGroundSpeed(ac.stream.back(), rec, dt);
        } else if (ac.extendCount >= 1 && !ac.takingOff && !rec.airborne && beforeOnGround &&
                   rec.groundSpeedKt == beforeKt && rec.timestamp - beforeTime > 1.0) {
            // A stream that ends in the engine's own points (its feed paused) has no report of its feed there: a
            // speed that keeps the figure of its feed's report before is measured against that report, or the
            // aircraft would go on at a stale speed (that of its approach, on a taxi) once its feed pauses again.
            // (A roll that speeds up through the pause reports a new speed each time: its speed is its own.)
            StreamPoint before;
            before.latitude = beforeLatitude;
            before.longitude = beforeLongitude;
            before.groundSpeedKt = beforeKt;
            correctStaleGroundSpeed(before, rec, rec.timestamp - beforeTime);
        }
        double gs = rec.groundSpeedKt;
        const StreamPoint& last = ac.stream.back();
        const double gsLast = last.groundSpeedKt;
        if (dt <= 1.0) return true;
        // Its feed's place stays where its stream ends while its speed says it moves on: the report is held until one
        // from the place it went to comes (also while the aircraft holds at that end for want of newer points).
        if (!rec.airborne && (ac.extendCount < 1 || (ac.holding && ac.frozen.count > 0)) && gw_placeFrozen(ac, rec)) {
            gw_holdFrozen(ac, rec);
            return true;
        }
        gw_noteReport(ac, rec);
        // A jump in speed, or a report too soon after the last, is measured against the feed's last report. A
        // stream that ends in points of the engine's own (a hold, a continuation) has none there: the standing
        // point of a hold would keep out every faster point of a feed that went on.
        // (A holding aircraft's next report decides by itself whether it goes on or went elsewhere.)
        if (ac.extendCount < 1 && !ac.holding && !rec.airborne && !last.airborne && !groundReportPlausible(ac, rec, dt))
            return true;
        // A report on the ground soon after one in the air high above the park airport is none of a landing: no
        // aircraft comes down from there that fast (a single report with the flag of the ground in an approach). Later
        // reports on the ground, measured against the same report in the air, count once a landing can have come.
        if (ac.extendCount < 1 && !rec.airborne && last.airborne && !currentAirport.icao.empty() &&
            last.altitudeFt - currentAirport.altitude > kToGroundFt + kToGroundFtPerSec * dt)
            return true;
        // A report on the ground without a speed (a feed that gives none there) that moves faster than a taxi, as far
        // as an aircraft can: its positions say how fast it goes (a take-off roll shows itself by them).
        if (!rec.airborne && !last.airborne && rec.groundSpeedKt == 0.0) {
            const double shownKt = distNm(last.latitude, last.longitude, rec.latitude, rec.longitude) * 3600.0 / dt;
            if (shownKt >= kNoSpeedMovesKt) gs = rec.groundSpeedKt = shownKt;
        }
        // A change of speed that no aircraft makes in the time between is a jump; one that a take-off roll (from its
        // line-up to its lift-off) or a roll-out makes is none.
        const limits::Acceleration& a = limits::accelerationOf(ac);
        const bool canChange = gs - gsLast <= a.rollUp * dt && gsLast - gs <= a.rollDown * dt;
        if (ac.extendCount < 1 && !canChange) {
            if (gsLast > 5.0 && gs >= 10.0 * gsLast) return true;
            if (gs > 5.0 && gsLast >= 10.0 * gs) return true;
            if ((gsLast <= 5.0 && gs >= 80.0) || (gs <= 5.0 && gsLast >= 80.0)) return true;
        }
        if (ac.extendCount < 1) {
            const double turn = trackDiffDeg(rec.trackDeg, last.trackDeg);
            // (Never the first report in the air after the ground: it tells the lift-off.)
            if (rec.airborne && last.airborne && gs > 120.0 && turn <= 1.0 &&
                dt <= 0.2429805615550756 / (gs / 3600.0)) {
                gf_rememberLeftOutAirReport(ac, rec);
                return true;
            }
            // A report that has the aircraft come to a stand, or set off from one, is kept: without it the stream
            // would have it creep on through a short stop (the line-up before the roll) and set off late.
            const bool startsOrStops = (gs <= kStandingKt) != (gsLast <= kStandingKt);
            // Only a report that did not move 20 m either: one further on shows the way (a slow report time does
            // not make a short leg). The distance is measured last: only a slow report on the ground needs it.
            // A report that has it still stand at the stop its stream ends in is kept: the stop lasts until its feed's
            // last such report, and the aircraft sets off no earlier. So is one that has it come to a stand where its
            // stream ends moving, as the positions of a feed without speeds show it.
            const bool comesToStand = repeatsPlace && !last.engineFlag;
            // Its feed stood there from the report before it on, which its stream left out: the aircraft gets there
            // then.
            if (comesToStand && beforeTime > ac.lastFeedTime) {
                arrival = streamPointOf(rec);
                arrival->latitude = beforeLatitude;
                arrival->longitude = beforeLongitude;
                arrival->tick = rec.tick - static_cast<uint32_t>(std::lround((rec.timestamp - beforeTime) * 100.0));
            }
            if (!rec.airborne && gs <= 30.0 && turn <= 2.0 && !startsOrStops && !comesToStand &&
                !standsAtItsStop(ac, rec, atStop) &&
                distNm(rec.latitude, rec.longitude, last.latitude, last.longitude) <= 0.010799136069114472) {
                const double limit = gs == 0.0 ? 15.0 : std::min(15.0, 0.010799136069114472 / (gs / 3600.0));
                if (dt <= limit) return true;
            }
        }
    }
    // Before the simulator shows it, an aircraft is not made from reports just above the park airport. One already
    // made from its reports higher up keeps them on its final: dropped, they left a hole in its last 20 s in the air.
    auto madeHigher = [&ac] {
        return std::any_of(ac.stream.begin(), ac.stream.end(), [](const StreamPoint& p) {
            return p.airborne && !p.engineFlag && !nearParkElevation(p.altitudeFt);
        });
    };
    if (ac.simState == SimState::Buffer && nearParkElevation(rec.altitudeFt) && !madeHigher()) return true;
    if (!lf_checkRespawn(ac, rec)) return true;
    // An aircraft that holds at the end of its stream on the ground goes on with a report that it can have reached
    // since its last one (a take-off roll after its line-up, reported every 10 s), or one straight ahead of its nose
    // that a roll along the runway reaches (a feed that gives no speed, its positions held for a while); only one it
    // cannot have reached is of an aircraft that went elsewhere.
    if (ac.holding && ac.onGround && !ac.stream.empty() &&
        distNm(rec.latitude, rec.longitude, ac.stream.back().latitude, ac.stream.back().longitude) * 1852.0 >
            HOLDING_THRESHOLD_METERS.value.load() &&
        ((!rec.airborne && groundMovePlausible(ac, ac.stream.back(), rec, rec.timestamp - ac.lastFeedTime)) ||
         rolledOnAhead(ac, rec, rec.timestamp - ac.lastFeedTime))) {
        ac.holding = 0;
        ac.holdStartTick = 0;
    }
    ac.lastFeedTime = rec.timestamp;
    ac.lastFeedTick = rec.tick;
    if (arrival && !ac.stream.empty() && tickDiff(arrival->tick, ac.stream.back().tick) > 0)
        decodeExisting(ac, *arrival);
    // On its line, where it taxis straight; the way its feed took while its place was frozen before it.
    if (!ac.stream.empty() && !ac.stream.back().airborne) gw_fitToItsLine(ac, rec);
    if (ac.frozen.count > 0 && !ac.stream.empty()) {
        std::array<StreamPoint, kFrozenWayPoints> way;
        const size_t n = gw_takeFrozenWay(ac, rec, way);
        // An aircraft that held at the end of its stream goes on from its hold as its feed went on, which never stood
        // there: the way's points keep their times, also those already due (it catches up along them at what it
        // may), and the hold is no stop its feed sets off from.
        if (n > 0 && ac.extendCount > 0 && ac.stream.size() == 1 && ac.stream.back().engineFlag &&
            checkExtendingSituations(ac, way[0])) {
            StreamPoint& hold = ac.stream.back();
            if (tickDiff(hold.tick, way[0].tick) >= 0) hold.tick = way[0].tick - 1;
            hold.engineFlag = 0;
            hold.groundSpeedKt = way[0].groundSpeedKt;
        }
        for (size_t i = 0; i < n; ++i) decodeExisting(ac, way[i]);
    }
    ac.reportStandsAtStop = atStop ? 1 : 0;
    ac.lastReportAtStop = 0;
    decodeExisting(ac, streamPointOf(rec));
    ac.reportStandsAtStop = 0;
    return true;
}

// ---------------------------------------------------------------- new aircraft

void lf_newLiveAircraft(TrafficRecord& rec) {
    rec.identity.identity6 = rec.identity.callsign;
    rec.identity.identity7.clear();
    rec.identity.identityNumber = 0;
    SimAircraft head;
    gf_makeAiRecord(head, rec);
    head.id = rec.address;
    const CategoryValues& values = categoryValues(head.category);
    head.turnStep = head.groundTurnStep;
    head.maxClimbStep = values.maxClimbStep;
    head.standTaxiSpeedKt = values.standTaxiSpeedKt;
    lf_appendLive(LiveAircraft(streamPointOf(rec), head, rec.timestamp));
}

void lf_addLiveAircraft(TrafficRecord& rec) {
    AircraftIdentity& id = rec.identity;
    std::optional<DbaseReg> entry;
    if (!id.registration.empty()) entry = gf_findRegcode(id.registration);
    if (id.icaoType.empty() && entry && !entry->type.empty()) id.icaoType = entry->type;
    if (!gf_isKnownModel(id.icaoType)) {
        if (!entry || entry->type.empty()) return;
        id.icaoType = entry->type;
    }
    if (!gf_categoryEnabled(categoryIndex(gf_aircraftCategory(id.icaoType)))) return;
    if (nearParkElevation(rec.altitudeFt)) return;
    lf_newLiveAircraft(rec);
}

void lf_mergeFeedRecord(TrafficRecord& rec) {
    // Only the aircraft with the record's hexid can match it.
    if (LiveAircraft* ac = gf_liveByHexid(rec.address)) {
        if (lf_matchFeedRecord(rec, *ac)) return;
    }
    if (!rec.identity.callsign.empty() && !liveList.empty()) {
        for (const auto& ac : liveList)
            if (ac.identity.callsign == rec.identity.callsign && ac.identity.icaoType == rec.identity.icaoType) return;
    }
    lf_addLiveAircraft(rec);
}

void lf_mergeFeedIntake(int maxRecords) {
    gf_takeFeedIntake(maxRecords, [](TrafficRecord& record) { lf_mergeFeedRecord(record); });
}
