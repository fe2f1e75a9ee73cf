// Ground movement of live aircraft and the advance from one aim point to the next: taxi legs and
// turns, the timing of ground aim points, leaving a stand (pulling out or pushing back), the last
// leg into a stand and the arrival there, the continuation of an aircraft whose positions run out
// (synthetic points and holding), and the respawn with another livery.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <stdexcept>

#include <fmt/format.h>

#include "airports/learned.h"
#include "airports/parking.h"
#include "engine/conflicts.h"
#include "engine/engine_state.h"
#include "engine/feed_end.h"
#include "engine/ground_grid.h"
#include "engine/ground_steer.h"
#include "engine/motion_detail.h"
#include "engine/phase.h"
#include "engine/stands.h"
#include "engine/static_parking.h"
#include "feed/feed_intake.h"
#include "feed/record_parser.h"
#include "foundation/geodesy.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "foundation/time_text.h"
#include "platform/sim/sim_api.h"
#include "shell/display.h"
#include "shell/fields.h"
#include "simlink/commands.h"

using namespace motion;

namespace {

LatLon latLonOf(const StreamPoint& p) { return {p.latitude, p.longitude}; }
LatLon latLonOf(const LiveAircraft& ac) { return {ac.position[kPosLat], ac.position[kPosLon]}; }

uint32_t nowTick() { return engineTick.load(); }

bool isRotor(const LiveAircraft& ac) { return ac.category == static_cast<uint32_t>(AircraftCategory::Rotorcraft); }

bool logOn() { return LOG.value.load(); }

// System clock in ticks of 100 ns.
int64_t nowTicks100ns() {
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;
    return std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void resetWindowsForStand(LiveAircraft& ac) {
    ac.earlyWindowTicks = 3000;
    ac.lateWindowTicks = ac.takingOff ? 5000 : 3000;
}

// A point at a given position that otherwise copies `from`.
StreamPoint pointAt(const StreamPoint& from, const LatLon& at) {
    StreamPoint p = from;
    p.latitude = at.latitude;
    p.longitude = at.longitude;
    p.engineFlag = 0;
    p.airborne = 0;
    p.verticalSpeed = 0.0;
    return p;
}

// Whether the feed can report the aircraft's next point on the ground: a hold waits for it. Elsewhere (no park
// airport, or another airport) the feed has the aircraft again only once it is airborne.
bool groundFeedReaches(const LiveAircraft& ac) { return gf_groundFeedReaches(currentAirport, latLonOf(ac)); }

// Another aircraft stands on the stand: a live one parked there, or a static one placed there.
bool standGivenAway(const LiveAircraft& ac, const ParkPos& stand) {
    if (!stand.occupied) return false;
    for (const auto& other : liveList) {
        if (other.id == ac.id || other.standId != stand.id) continue;
        if (other.simState == SimState::RemovingFromSim) continue;
        if (other.phase == MovementPhase::Parked) return true;
    }
    for (const auto& other : staticList) {
        if (other.standId != stand.id || other.simState == SimState::RemovingFromSim) continue;
        if (other.removedFromQueue || other.removeWhenCreated) continue;
        return true;
    }
    return false;
}

// A roll-out that goes on where its feed ends (engine/feed_end.h brakingOnKt): a point every kRollOutOnSec. Its course
// is that of the last two points when they lie this far apart.
constexpr double kRollOutOnSec = 3.0;
// A helicopter whose feed ends on its way comes to a hover straight on, slowing down this fast (kt/s) over legs of
// kHoverLegSec (its speed changes by a few knots from one to the next).
constexpr double kHoverBrakeKtPerSec = 2.5;
constexpr double kHoverLegSec = 2.0;
// Its last leg creeps from this speed into the hover, so that no leg ends in a stop from a few knots.
constexpr double kHoverCreepKt = 1.0;

// The legs a helicopter at a speed takes to come to a hover.
int32_t hoverLegs(double kt) {
    return kt > 0.0 ? static_cast<int32_t>(std::ceil(kt / (kHoverBrakeKtPerSec * kHoverLegSec))) + 1 : 0;
}
constexpr double kCourseFromNm = 5.0 / 1852.0;

// Its feed leaves the stand in the direction of its first point this far from it; where its first point this many half
// spans from the stand lies, to the side, tells where it goes on to after a push-back.
constexpr double kLeavesStandM = 8.0;
constexpr double kGoesOnFromHalfSpans = 4.0;
// Within this of straight back from the stand, the way on shows no side to turn to.
constexpr double kStraightBackRad = 10.0 * kDeg;
const StreamPoint* firstAwayFrom(const LiveAircraft& ac, const LatLon& from, double metres) {
    for (const StreamPoint& p : ac.stream)
        if (gf_distanceNm(from, latLonOf(p)) * 1852.0 >= metres) return &p;
    return nullptr;
}

// An aircraft parking that has not yet reached its stand, but drives there or waits short of a static on its way
// out: it is near, its last point is the stand, and it moved in the last tick or waits.
constexpr double kDrivingInNm = 100.0 / 1852.0;
constexpr double kDrivingInKt = 0.5;
bool stillDrivingIn(const LiveAircraft& ac) {
    const LatLon stand{ac.standLatitude, ac.standLongitude};
    const double d = gf_distanceNm(latLonOf(ac), stand);
    if (d <= kTwoMetresNm * (1.0 + 1e-6) || d > kDrivingInNm) return false;
    const StreamPoint& last = ac.stream.back();
    if (last.latitude != stand.latitude || last.longitude != stand.longitude) return false;
    return ac.groundKt > kDrivingInKt || ac.staticWaitTicks > 0;
}

}  // namespace

// ---------------------------------------------------------------- the advance

void nextPosMain(LiveAircraft& ac) {
    try {
        // Every pass takes a point away or adds one at the end; the bound only guards the loop.
        for (int pass = 0; pass < 1000; ++pass) {
            if (ac.stream.size() >= 2) {
                if (!ac.onGround && !isRotor(ac) && ac.stream[1].engineFlag) {
                    ac.stream.erase(ac.stream.begin() + 1);
                    continue;
                }
                nextPos(ac);
                return;
            }
            if (endOfStream(ac)) continue;
            if (ac.phase != MovementPhase::Parked) lf_learnSoftStand(ac, ac.phase != MovementPhase::Flying);
            removeAircraftFromSim(ac);
            return;
        }
        throw std::runtime_error("no aim point found");
    } catch (const std::exception& e) {
        gf_logError(fmt::format("{}: {} {}, sz:{}, fs:{}, st:{}", "nextPosMain", e.what(), acLabel(ac),
                                ac.stream.size(), phaseName(ac.phase), simStateName(ac.simState)));
        throw;
    }
}

void nextPos(LiveAircraft& ac) {
    clearCurve(ac);
    if (ac.stream.empty()) {
        removeAircraftFromSim(ac);
        throw std::runtime_error(fmt::format("{} {} fs:{}, st:{} stream at the end is empty?", "nextPos", acLabel(ac),
                                             phaseName(ac.phase), simStateName(ac.simState)));
    }
    if (ac.stream.size() >= 2) {
        StreamPoint& aim = ac.stream[1];
        const StreamPoint& head = ac.stream[0];
        if (!aim.engineFlag && aim.latitude == head.latitude && aim.longitude == head.longitude) aim.engineFlag = 1;
        if (!aim.engineFlag) ac.targetHeading = gf_initialBearing(latLonOf(head), latLonOf(aim));
    }
    if (ac.onGround) {
        // A take-off roll lifts off with its feed's first report in the air, whatever ground flags follow it.
        if (ac.takingOff) liftGroundFlagsInTheAir(ac);
        groundAimLogic(ac);
    } else {
        liftGroundFlagsInTheAir(ac);
        airAimTick(ac);
    }

    if (ac.stream.size() >= 2) {
        const StreamPoint& aim = ac.stream[1];
        if (aim.engineFlag) {
            ac.latStep = 0.0;
            ac.lonStep = 0.0;
            if (!ac.takingOff && !ac.rollingOut) lowerWindows(ac);
        } else {
            auto aimSteps = [&ac] {
                const StreamPoint& to = ac.stream[1];
                const int32_t dt = ticksToAim(ac);
                double dLon = to.longitude - ac.position[kPosLon];
                // Across the date line the short way round is the one meant.
                if (dLon > 180.0) dLon -= 360.0;
                if (dLon < -180.0) dLon += 360.0;
                ac.latStep = (to.latitude - ac.position[kPosLat]) / dt;
                ac.lonStep = dLon / dt;
                // The speed of the steps, once per advance: the motion goes over to it within what the aircraft can
                // speed up or slow down.
                ac.stepKt =
                    std::hypot(ac.latStep, ac.lonStep * std::cos(ac.position[kPosLat] * kDeg)) * 60.0 * 360000.0;
                startAirSteps(ac, 1);
                if (!ac.onGround) landingLegSpeed(ac);
            };
            aimSteps();
            const size_t pointsBefore = ac.stream.size();
            if (ac.onGround) {
                groundAimStep(ac);
            } else {
                flightAimStep(ac);
                // A lift-off may skip the ground points ahead: the steps then lead to the new
                // aim point at its own tick, not to a point that is gone.
                if (ac.stream.size() != pointsBefore && ac.stream.size() >= 2 && !ac.stream[1].engineFlag) aimSteps();
            }
        }
    }
    // A steered aircraft on the ground keeps the point on its way until it passes it (it may be behind its feed).
    if (gf_groundSteered(ac))
        groundWayKeepHead(ac);
    else
        groundWayClear(ac);
    ac.stream.pop_front();
}

// ---------------------------------------------------------------- ground decisions

void groundAimLogic(LiveAircraft& ac) {
    // (A push-back along its feed's points is steered as a taxi is.)
    if (ac.phase == MovementPhase::PushingBack && !ac.reversing) {
        ac.pushbackStage -= 1;
        if (ac.pushbackStage == 1) {
            // The straight part is done.
            if (!ac.pushbackTurnKnown) {
                if (ac.stream.size() > 2) ac.stream.pop_back();
            } else {
                if (ac.pushbackTurnRight && ac.stream.size() > 2) ac.stream.back() = ac.pushbackAltPoint;
                buildCurve(ac);
                const double turn = std::max(ac.turnStep, 1e-9);
                // Degrees over radians per tick, as the turn speed of a pushback has always been scaled.
                const double n = std::max(std::round(90.0 / turn / 100.0), 1.0);
                ac.curveTStep = 1.0 / n;
                ac.curveTurnDeg = 90.0;
            }
        } else if (ac.pushbackStage < 1) {
            ac.targetHeading = ac.position[kPosHeading];
            lf_queueEvent(ac.objectId, vsim::kEvEngineAutoStart, 0);
            if (ac.throttleIndex != 0) sendThrottleStep(ac, 0);
            sendFlapsStep(ac, 1);
            ac.setPhase(MovementPhase::PushedBack);
            ac.groundKt = 0.0;
            ac.pushbackStage = 1;
            ac.pushedBackDistNm = 900.0;
            ac.extendCount = 0;
            ac.leaveStand = 0;
        }
        groundAimTick(ac);
        return;
    }
    if (ac.phase == MovementPhase::Parked) {
        resetWindowsForStand(ac);
        if (ac.leaveStand && !ac.stream.empty()) {
            // The way its feed leaves the stand: ahead of the stand it pulls out, behind it it is pushed back, the tail
            // swung away from the side its feed goes on to, so that its nose points there.
            const LatLon stand{ac.standLatitude, ac.standLongitude};
            const StreamPoint* away = firstAwayFrom(ac, stand, kLeavesStandM);
            const LatLon to = away ? latLonOf(*away) : latLonOf(ac.stream.back());
            const double d = std::trunc(normalizeAngle(gf_initialBearing(stand, to) - ac.standHeading) * kRad2Deg);
            if (std::fabs(d) < 90.0) {
                pullOut(ac);
            } else {
                const StreamPoint* onTo = firstAwayFrom(ac, stand, kGoesOnFromHalfSpans * ac.halfSpanNm * 1852.0);
                if (onTo && !ac.pushbackTurnKnown) {
                    const double side =
                        normalizeAngle(gf_initialBearing(stand, latLonOf(*onTo)) - wrapHeading(ac.standHeading + kPi));
                    if (std::fabs(side) >= kStraightBackRad) {
                        ac.pushbackTurnKnown = 1;
                        ac.pushbackTurnRight = side < 0.0 ? 1 : 0;
                    }
                }
                startPushback(ac);
            }
        }
        groundAimTick(ac);
        return;
    }
    if (ac.phase == MovementPhase::PushedBack) {
        groundAimTick(ac);
        return;
    }

    // The curves and extra points of a taxi leg are for the motion by steps; the steering makes its own way through
    // its feed's points.
    if (ac.stream.size() >= 2 && !ac.stream[1].engineFlag && !gf_groundSteered(ac)) {
        if (ac.stream.size() >= 3 && !ac.stream[2].engineFlag) {
            const double t = turnToNextLeg(ac) * kRad2Deg;
            const double at = std::fabs(t);
            const StreamPoint& head = ac.stream[0];
            const StreamPoint& aim = ac.stream[1];
            if (at > 45.0 && gf_distanceNm(latLonOf(head), latLonOf(aim)) > kFiftyMetresNm &&
                head.groundSpeedKt <= 43.0 && tickDiff(aim.tick, head.tick) >= 600) {
                insertMidpoint(ac);
            } else if (at > 3.0 && at <= 160.0) {
                const StreamPoint& third = ac.stream[2];
                if (third.latitude != head.latitude || third.longitude != head.longitude) {
                    buildCurve(ac);
                    ac.curveTurnDeg = at;
                } else {
                    splitOnSpeedChange(ac);
                }
            } else {
                splitOnSpeedChange(ac);
            }
        } else if (ac.stream.size() >= 3 || ac.extendCount < 1) {
            splitOnSpeedChange(ac);
        }
        if (!curveActive(ac)) {
            ac.turnToTargetDeg = std::fabs(normalizeAngle(ac.targetHeading - ac.position[kPosHeading])) * kRad2Deg;
            ac.turningToTarget = ac.turnToTargetDeg > 3.0 ? 1 : 0;
        } else {
            ac.turningToTarget = 0;
        }
    }

    // Parking trigger: an arrival coming to rest takes a stand. So does an aircraft towed from one stand to
    // another: one that left a stand and comes to rest by another without a take-off roll. A tow is known
    // at its start only for an aircraft that landed in this session; one the feed found parked is known as
    // towed when it comes to rest at a stand.
    const bool leftAStand = ac.previousPhase == MovementPhase::Parked ||
                            ac.previousPhase == MovementPhase::PushingBack ||
                            ac.previousPhase == MovementPhase::PushedBack;
    const bool towedHere = leftAStand && !ac.towed && !ac.takingOff;
    if (!ac.stream.empty() && ac.stream.back().engineFlag && ac.phase == MovementPhase::Taxi && parkingActive.load() &&
        (ac.towed || !leftAStand || towedHere)) {
        if (ac.extendCount > 0) {
            try2Park(ac, ac.landed != 0);
        } else if (ac.stream.size() >= 2 && ac.stream[1].groundSpeedKt <= 5.0 &&
                   gf_distanceNm(latLonOf(ac), latLonOf(ac.stream.back())) <= kThirtyFiveMetresNm) {
            try2Park(ac, false);
        }
        if (towedHere && ac.phase == MovementPhase::Parking) ac.towed = 1;
    }
    groundAimTick(ac);
}

void groundAimTick(LiveAircraft& ac) {
    if (ac.stream.size() < 2) return;
    const StreamPoint& head = ac.stream[0];
    StreamPoint& aim = ac.stream[1];
    const uint32_t now = nowTick();
    // A steered aircraft keeps its feed's time: the aim point stays due when its feed was there.
    if (gf_groundSteered(ac)) {
        if (tickDiff(aim.tick, now) < 0) aim.tick = now;
        return;
    }
    if (!aim.engineFlag) {
        ac.turnStep = ac.groundTurnStep;
        const double distance = gf_distanceNm(latLonOf(head), latLonOf(aim));
        const int32_t T = ticksFor(distance, estimateSpeedKt(ac));
        if (curveActive(ac) || ac.turningToTarget) {
            const double a = ac.turningToTarget ? ac.turnToTargetDeg : ac.curveTurnDeg;
            // The turn in degrees over the turn step in radians per tick, as the turn speed has
            // always been scaled.
            const double k = ac.turnStep > 0.0 ? std::round(a / ac.turnStep / 100.0) : 0.0;
            if (a != 0.0 && distance != 0.0) {
                const double r = T / std::max(k, 1.0);
                if (a <= 45.0) {
                    if (r >= 1.2) {
                        const double f = std::min({r * 10.0 / a, r * 30.0 * kNmPerMetre / distance, r});
                        if (f != 0.0) ac.turnStep /= f;
                    } else if (r != 0.0) {
                        ac.turnStep /= r;
                    }
                } else {
                    ac.turnStep *= std::min(r, std::min(a, 90.0) / 30.0);
                    if (a >= 90.0) {
                        ac.earlyWindowTicks = std::max(ac.earlyWindowTicks, 2000);
                        ac.lateWindowTicks = std::max(ac.lateWindowTicks, 2000);
                    }
                }
            }
        }
        setAimTick(ac, T);
        return;
    }
    const int32_t dt = std::max(tickDiff(aim.tick, head.tick), kMinTicks);
    const uint32_t candidate = now + static_cast<uint32_t>(std::max(tickDiff(head.tick, now) + dt, kMinTicks));
    uint32_t result = candidate;
    if (ac.extendCount < 1) {
        const uint32_t late = aim.tick + static_cast<uint32_t>(ac.lateWindowTicks);
        const uint32_t early = aim.tick - static_cast<uint32_t>(ac.earlyWindowTicks);
        if (tickDiff(candidate, late) > 0)
            result = late;
        else if (tickDiff(candidate, early) < 0)
            result = early;
    }
    if (tickDiff(result, now) < 0) result = now;
    aim.tick = result;
}

// ---------------------------------------------------------------- leaving a stand

void pullOut(LiveAircraft& ac) {
    ac.leaveStand = 0;
    ac.extendCount = 0;
    groundWayClear(ac);
    if (ac.stream.empty()) return;
    const LatLon stand{ac.standLatitude, ac.standLongitude};
    const LatLon target = gf_destinationPoint(stand, ac.standHeading, 2.0 * ac.halfSpanNm * kFeetPerNm);
    const double speed = ac.standTaxiSpeedKt;
    StreamPoint head = ac.stream.front();
    head.groundSpeedKt = speed;
    StreamPoint p = pointAt(head, target);
    p.groundSpeedKt = speed;
    p.airSpeedKt = speed;
    const double d = gf_distanceNm(latLonOf(ac), target);
    p.tick = nowTick() + static_cast<uint32_t>(speed > 0.0 ? std::round(d / speed * 360000.0) : 0.0);
    ac.stream.clear();
    ac.stream.push_back(head);
    ac.stream.push_back(p);
    ac.setPhase(MovementPhase::Taxi);
    ac.targetHeading = ac.position[kPosHeading];
    sendLightPattern(ac, LightPattern::Taxi);
    lf_queueEvent(ac.objectId, vsim::kEvEngineAutoStart, 0);
    if (ac.throttleIndex != 0) sendThrottleStep(ac, 0);
    sendFlapsStep(ac, 1);
    if (logOn()) gf_log(fmt::format("{:8}: {:8} pulling out", gf_standNameById(ac.standId), ac.identity.callsign));
}

void startPushback(LiveAircraft& ac) {
    ac.extendCount = 0;
    groundWayClear(ac);
    const double r = wrapHeading(ac.standHeading + kPi);  // the direction of motion
    const ParkPos* stand = gf_findStandById(ac.standId);
    if (!stand || ac.stream.empty()) return;
    const double speed = ac.standTaxiSpeedKt;
    auto ticksOf = [&](double nm) {
        return static_cast<uint32_t>(speed > 0.0 ? std::round(nm / speed * 360000.0) : 0.0);
    };
    const uint32_t now = nowTick();

    StreamPoint head = ac.stream.front();
    head.groundSpeedKt = speed;
    const LatLon p1Pos = gf_destinationPoint(latLonOf(ac), r, stand->radius * 2.5 * kFeetPerNm);
    StreamPoint p1 = pointAt(head, p1Pos);
    p1.groundSpeedKt = speed;
    p1.airSpeedKt = speed;
    const uint32_t t1 = ticksOf(gf_distanceNm(latLonOf(ac), p1Pos));
    p1.tick = now + t1;
    ac.targetHeading = ac.position[kPosHeading];

    ac.stream.clear();
    ac.stream.push_back(head);
    ac.stream.push_back(p1);
    insertMidpoint(ac);

    const double halfSpanFt = ac.halfSpanNm * kFeetPerNm;
    const LatLon p2Pos = gf_destinationPoint(p1Pos, wrapHeading(r + kPi / 2.0), halfSpanFt);
    const LatLon p3Pos = gf_destinationPoint(p1Pos, wrapHeading(r - kPi / 2.0), halfSpanFt);
    const LatLon aimPos = latLonOf(ac.stream[1]);
    StreamPoint p2 = pointAt(p1, p2Pos);
    p2.tick = now + t1 / 2 + ticksOf(gf_distanceNm(aimPos, p2Pos));
    StreamPoint p3 = pointAt(p1, p3Pos);
    p3.tick = now + t1 / 2 + ticksOf(gf_distanceNm(aimPos, p3Pos));
    // The end of the turn never comes before the straight part's end.
    if (tickDiff(p2.tick, p1.tick) <= 0) p2.tick = p1.tick + 1;
    if (tickDiff(p3.tick, p1.tick) <= 0) p3.tick = p1.tick + 1;
    ac.pushbackAltPoint = p2;
    ac.stream.push_back(p3);

    sendLightPattern(ac, LightPattern::Taxi);
    ac.setPhase(MovementPhase::PushingBack);
    ac.pushbackStage = 2;
}

// ---------------------------------------------------------------- into a stand

void drive2Stand(LiveAircraft& ac, const StandPoint& stand) {
    if (ac.stream.empty()) {
        gf_logError(fmt::format("{} empty sz?", "drive2Stand"));
        return;
    }
    const double speed = ac.standTaxiSpeedKt;
    StreamPoint& last = ac.stream.back();
    const LatLon standPos{stand.latitude, stand.longitude};
    const bool lastAtStand = last.latitude == stand.latitude && last.longitude == stand.longitude;
    const int32_t T = ticksFor(gf_distanceNm(latLonOf(last), standPos), speed, 100);
    last.groundSpeedKt = speed;
    const StreamPoint& head = ac.stream.front();
    StreamPoint p;
    p.latitude = stand.latitude;
    p.longitude = stand.longitude;
    p.element23Rad = ac.position[kPosBank];
    p.hasElement23 = 1;
    p.trueHeadingRad = 0.0;
    p.hasTrueHeading = 0;
    p.altitudeFt = ac.position[kPosAlt];
    p.groundSpeedKt = speed;
    p.airSpeedKt = speed;
    p.trackDeg = stand.heading * kRad2Deg;
    p.verticalSpeed = 0.0;
    p.tick = head.tick + static_cast<uint32_t>(T);
    p.airborne = 0;
    p.engineFlag = lastAtStand ? 1 : 0;
    p.feedHeading = head.feedHeading;
    StreamPoint final = p;
    final.groundSpeedKt = 0.0;
    final.airSpeedKt = 0.0;
    final.engineFlag = 1;
    final.tick = head.tick + 50 + static_cast<uint32_t>(T);
    ac.stream.push_back(p);
    ac.stream.push_back(final);
    ac.targetHeading = stand.heading;
    if (ac.extendCount > 0) {
        ac.extendCount = 0;
        resetWindowsForStand(ac);
    }
}

void markCargoStand(LiveAircraft& ac) {
    if (ac.cargo != 0 || ac.cargoWanted != 1) return;
    ParkPos* stand = gf_findStandById(ac.standId);
    if (!stand) return;
    stand->cargo = 1;
    stand->cargoChanged = 1;
    learnedUpdateCount.fetch_add(1);
    gf_logError(fmt::format("{} stand: {}, cargo attribute set to true, {} parked here", currentAirport.icao,
                            stand->name, acLabel(ac)));
    mainWindow.invalidate();
}

void arriveAtStand(LiveAircraft& ac) {
    ParkPos* stand = gf_findStandById(ac.standId);
    if (stand && standGivenAway(ac, *stand)) {
        ac.extendCount = 1;
        // The removal leaves the stand taken while a live aircraft parks there; a static one there is no
        // live aircraft on it and makes way for the next arrival that takes the stand.
        removeAircraftFromSim(ac);
        return;
    }
    const LatLon standPos{ac.standLatitude, ac.standLongitude};
    // Two metres, with room for the rounding of the distance itself.
    if (gf_distanceNm(latLonOf(ac), standPos) > kTwoMetresNm * (1.0 + 1e-6)) {
        ac.setPhase(MovementPhase::Taxi);
        return;
    }
    ac.setPhase(MovementPhase::Parked);
    groundWayClear(ac);
    ac.groundKt = 0.0;
    const uint64_t slot = weekSlot.load();
    ac.parkedSlot = slot;
    if (ac.towed && logOn()) gf_log(fmt::format("          towed aircraft {} parks", acLabel(ac)));
    if (!ac.stream.empty()) ac.stream.front().engineFlag = 1;
    ac.parkedSince = nowTicks100ns();
    ac.lastStandDistNm = 0.0;
    ac.creepCount = 0;
    markCargoStand(ac);
    parkedLightPattern(ac);
    if (logOn()) gf_log(fmt::format("{:8}: {:8} arrived at stand", gf_standNameById(ac.standId), ac.identity.callsign));
    standCheckList.push_back(ac.id);
    if (!ac.identity.airline.empty() && ac.cargo == ac.cargoWanted) {
        if (lf_addRealStandOption(
                ac.standId, ac, WeekSlot{static_cast<uint32_t>(slot & 0xffffffffu), static_cast<uint32_t>(slot >> 32)},
                false)) {
            isArrivalDue(slot, ac.id, true);
            gf_keepParkedWithinPlan(0);
        }
    }
}

// ---------------------------------------------------------------- the end of a stream

bool endOfStream(LiveAircraft& ac) {
    if (ac.stream.empty()) return false;
    if (ac.phase == MovementPhase::Parking && stillDrivingIn(ac)) {
        // Its points into the stand are all due, but it is still on its way there (it keeps to what it can do,
        // or waits for a static to make way): it goes on to the stand.
        StreamPoint p = ac.stream.back();
        p.tick = std::max(p.tick, nowTick()) + 100;
        ac.stream.push_back(p);
        return true;
    }
    // A take-off roll whose feed ended a while ago short of its rotation is given up: it brakes on as a rejected
    // take-off.
    if (ac.phase != MovementPhase::Parking) feedEndRejectsRoll(ac);
    if (ac.phase == MovementPhase::Parking) {
        arriveAtStand(ac);
    } else if ((ac.phase == MovementPhase::PushedBack ||
                (ac.phase == MovementPhase::Taxi && !ac.takingOff && !ac.rollingOut &&
                 ac.motionState != MotionState::RejectedTakeOff)) &&
               groundFeedReaches(ac)) {
        auto inTheWay = [&](const LiveAircraft& other) {
            if (&other == &ac || other.objectId == ac.objectId) return false;
            if (!other.onGround || other.phase != MovementPhase::Taxi || other.simState != SimState::Active)
                return false;
            const double limit = 1.2 * (ac.halfSpanNm + other.halfSpanNm);
            return gf_distanceNm(latLonOf(ac), latLonOf(other)) <= limit;
        };
        bool blocked = false;
        if (const auto* near =
                lf_groundNeighbourCandidates(ac.position[kPosLat], ac.position[kPosLon], 1.2 * ac.halfSpanNm, 1.2)) {
            for (uint32_t i : *near)
                if ((blocked = inTheWay(liveList[i]))) break;
        } else {
            for (const auto& other : liveList)
                if ((blocked = inTheWay(other))) break;
        }
        if (blocked) {
            ac.holding = 0;
            ac.holdStartTick = 0;
            return false;
        }
        const uint32_t now = nowTick();
        if (ac.holding && tickDiff(now, ac.holdStartTick) / 6000 > MAX_HOLDING_MINUTES.value.load()) return false;
        // An arrival taxiing in takes a stand near where its feed ended.
        if (parksWhereFeedEnded(ac)) return true;
        if (!ac.holding) ac.holdStartTick = now;
        ac.holding = 1;
        ac.extendCount = 1;
        // Ending on the move, it goes on a while (its feed may only pause), then brakes to a stop where it holds; its
        // own points, once there, brake on without going on again.
        if (appendOwnStop(ac, ac.stream.back().continuation ? 0.0 : kFeedEndGoOnSec)) return true;
        StreamPoint p = ac.stream.front();
        p.tick += 300;
        p.groundSpeedKt = 0.0;
        p.engineFlag = 1;
        ac.stream.push_back(p);
        return true;
    }

    if (ac.extendCount < 0) return false;
    if (ac.extendCount > 1) {
        extendStream(ac, ac.extendCount - 1);
        return true;
    }
    if (ac.extendCount == 1) {
        ac.extendCount = -1;
        return false;
    }
    // Where its feed ended on a take-off roll, at what speed.
    if (ac.onGround && ac.takingOff && !ac.stream.back().continuation)
        ac.feedEndKt = static_cast<float>(ac.stream.back().groundSpeedKt);
    if (!gf_categoryEnabled(ac.category)) return false;
    int32_t n;
    if (!ac.onGround) {
        const LatLon user{userState.latitude, userState.longitude};
        if (!gf_positionIsSet(user))
            n = kAirContinuationPoints;
        else
            n = gf_distanceNm(user, latLonOf(ac)) < LATERAL_RANGE.value.load() - 0.5 ? kAirContinuationPoints : 0;
    } else {
        n = ac.phase == MovementPhase::Parked ? 1 : 10;
    }
    if (n == 0) return false;
    // A helicopter on its way hovers after the legs it takes to slow down.
    if (!ac.onGround && isRotor(ac) && !ac.stream.back().engineFlag) n += hoverLegs(ac.stream.back().groundSpeedKt);
    ac.continuedFromTick = ac.stream.back().tick;
    extendStream(ac, n);
    return true;
}

void extendStream(LiveAircraft& ac, int32_t n) {
    ac.extendCount = n;
    if (ac.stream.empty()) return;
    StreamPoint p = ac.stream.back();
    const bool parked = ac.phase == MovementPhase::Parked;
    const bool inAir = !ac.onGround;
    // A roll-out, a take-off given up, or its own points braking on: it brakes on straight along its way.
    double brakedFromKt = 0.0;
    bool hoversIn = false;
    const bool brakesOn =
        !inAir && !ac.takingOff &&
        (ac.rollingOut || ac.motionState == MotionState::RejectedTakeOff || (p.continuation && p.groundSpeedKt > 0.0));
    if (p.engineFlag || parked) {
        p.engineFlag = 1;
        p.groundSpeedKt = 0.0;
    } else if (brakesOn) {
        // From the speed it has where its feed ended, when it already braked below its feed's.
        if (!p.continuation) p.groundSpeedKt = std::min(p.groundSpeedKt, ac.groundKt);
        brakedFromKt = p.groundSpeedKt;
        p.groundSpeedKt = brakingOnKt(ac, p.groundSpeedKt, n);
        p.verticalSpeed = 0.0;
        // The last of it to a stop.
        if (!(p.groundSpeedKt > 0.0) && appendOwnStopOnRunway(ac, brakedFromKt)) return;
    } else if (!inAir && !ac.takingOff) {
        // A taxi brakes to a stop straight on.
        if (appendOwnStop(ac, 0.0)) return;
        p.groundSpeedKt = 0.0;
        p.engineFlag = 1;
    } else if (!inAir && ac.takingOff) {
        const double g = p.groundSpeedKt;
        if (g <= 30.0) {
            p.groundSpeedKt = 40.0;
        } else if (g <= 60.0) {
            p.groundSpeedKt = 80.0;
        } else if (g <= 100.0) {
            p.groundSpeedKt = 110.0;
        } else if (g <= 140.0) {
            p.groundSpeedKt = 150.0;
            p.verticalSpeed = 600.0;
        } else if (g <= 160.0) {
            p.groundSpeedKt = 170.0;
            p.verticalSpeed = 1200.0;
        } else {
            p.groundSpeedKt = 180.0;
            p.verticalSpeed = 2400.0;
        }
        // Where its feed ended short of its rotation it rolls on while its feed may still go on, but never on into a
        // rotation of its own (engine/feed_end.h gives the roll up when its feed does not come back); nor does it
        // rotate before it is as fast as that. (Where the feed reports no ground traffic, its silence on a roll tells
        // nothing: it goes on into its climb-out.)
        if (groundFeedReaches(ac) && (!feedEndedPastRotation(ac) || !reachedRotation(ac))) p.verticalSpeed = 0.0;
    } else if (isRotor(ac)) {
        // A helicopter whose feed ends in the air comes to a hover straight on, slowing down as a helicopter does (away
        // from the park airport the feed reports it no more once it slows below 35 kt, as it comes to a hover; one
        // whose feed ends on its way does not stop dead in the air either).
        hoversIn = true;
        brakedFromKt = std::max(p.groundSpeedKt, 0.0);
        p.groundSpeedKt = brakedFromKt > kHoverCreepKt
                              ? std::max(brakedFromKt - kHoverBrakeKtPerSec * kHoverLegSec, kHoverCreepKt)
                              : 0.0;
        p.verticalSpeed = 0.0;
    } else {
        // In the air it holds its speed: its feed may come back, and it is then where its feed has it. On its final
        // approach it slows down once its feed has been silent for a while (a gap ends sooner), to no slower than 0.9
        // of its category's take-off speed (an approach flies about as fast as it lifts off) nor than it went.
        if (ac.landing && n <= 5)
            p.groundSpeedKt = std::max(p.groundSpeedKt * 0.90,
                                       std::min(p.groundSpeedKt, 0.9 * categoryValues(ac.category).takeOffSpeedKt));
        p.groundSpeedKt = std::max(p.groundSpeedKt, 1.0);
    }

    const double s = hoversIn ? kHoverLegSec : inAir ? 8.0 : kRollOutOnSec;
    // Braking, it covers the leg at the mean of its speeds at the two ends.
    const double legKt = brakesOn || hoversIn ? 0.5 * (brakedFromKt + p.groundSpeedKt) : p.groundSpeedKt;
    const bool noSpeed = inAir && !hoversIn && !(p.groundSpeedKt > 0.0);
    if (!p.engineFlag && !noSpeed && legKt > 0.0) {
        // A helicopter slowing down that got ahead of its last point goes on from where it is: a lead it took on one
        // leg is not carried to the next (the legs shorten as it slows, and would soon lie behind it).
        LatLon from = latLonOf(p);
        if (hoversIn && std::cos(gf_initialBearing(from, latLonOf(ac)) - ac.position[kPosHeading]) > 0.0) {
            from = latLonOf(ac);
            ac.stream.back().latitude = from.latitude;
            ac.stream.back().longitude = from.longitude;
        }
        // On the ground it goes on the way its points went last (its nose may still be turning towards them).
        double course = ac.position[kPosHeading];
        if (!inAir && ac.stream.size() >= 2) {
            const LatLon before = latLonOf(ac.stream[ac.stream.size() - 2]);
            if (gf_distanceNm(before, from) >= kCourseFromNm) course = gf_initialBearing(before, from);
        }
        const LatLon to = gf_destinationPoint(from, course, legKt * s * kFeetPerNm / 3600.0);
        p.latitude = to.latitude;
        p.longitude = to.longitude;
        p.engineFlag = (to == from) ? 1 : 0;
        if (ac.landing && ac.flareStage == 0 && !hoversIn) {
            p.verticalSpeed = -667.0;
            p.altitudeFt = std::max(p.altitudeFt - 10.005 * s, 0.0);
            p.airborne = p.altitudeFt > 0.0 ? 1 : 0;
        }
        if (ac.phase == MovementPhase::TakeOff && !hoversIn) {
            p.verticalSpeed = 1500.0;
            p.altitudeFt += 25.0 * s;
        }
    }
    // A helicopter hovers from the point after the leg on which it came to a hover.
    if ((brakesOn && !(p.groundSpeedKt > 0.0)) || (hoversIn && !(brakedFromKt > 0.0))) p.engineFlag = 1;
    if (parked) {
        p.tick += 604800u * 100u;
        ac.departing = 0;
        lf_releaseStand(ac);
    } else {
        p.tick += static_cast<uint32_t>(s * 100.0);
    }
    p.continuation = 1;
    ac.stream.push_back(p);
}

// ---------------------------------------------------------------- livery respawn

void liveryRespawn(LiveAircraft& ac) {
    // An aircraft on its way out, or already respawning, has its object's removal under way.
    if (ac.simState == SimState::RemovingFromSim || ac.simState == SimState::LiveryRespawn) return;
    try {
        if (ac.stream.empty()) throw std::runtime_error("empty stream");
        StreamPoint p = ac.stream.front();
        if (ac.phase != MovementPhase::Parked) {
            p.latitude = ac.position[kPosLat];
            p.longitude = ac.position[kPosLon];
            p.element23Rad = ac.position[kPosBank];
            p.hasElement23 = 1;
            p.altitudeFt = ac.position[kPosAlt];
            StreamPoint& head = ac.stream.front();
            head.engineFlag = (head.latitude == p.latitude && head.longitude == p.longitude) ? 1 : 0;
        } else {
            ac.stream.resize(1);
            StreamPoint& head = ac.stream.front();
            head.engineFlag = 1;
            head.trackDeg = ac.position[kPosHeading] * kRad2Deg;
            p = head;
        }
        p.tick = nowTick() + 1;
        ac.stream.push_front(p);
        ac.simState = SimState::LiveryRespawn;
        ac.respawnHeading = ac.position[kPosHeading];
        ac.respawnPending = 1;
        if (ac.objectId != 0 && ac.objectId == watchedObjectId) {
            watchedObjectId = 0;
            mainWindow.objectIdText.clear();
            mainWindow.invalidate();
            // The watch follows the callsign to the new object.
            CALLSIGN_2_OBJECTID.set(ac.identity.callsign);
            gf_showTextField(CALLSIGN_2_OBJECTID);
        }
        if (ac.objectId != 0)
            gf_queueRemoval(ac.objectId);
        else
            gf_logError(fmt::format("{} removing act {} with objectid=0 ?", "liveryRespawn", acLabel(ac)));
    } catch (const std::exception& e) {
        gf_logError(fmt::format("{}: {}", "liveryRespawn", e.what()));
    }
}
