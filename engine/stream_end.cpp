// The end of a live aircraft's stream: where its points run out, the engine's own points go on (a hold on the ground,
// a roll-out braking straight on, a helicopter coming to a hover, the air's continuation), and in the air the height it
// holds on them.
//
// Threads: run thread (the aircraft belong to the engine tick).
// Units: degrees and radians, feet, knots; ticks of 10 ms.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "airports/parking.h"
#include "engine/air_path.h"
#include "engine/engine_state.h"
#include "engine/feed_end.h"
#include "engine/feed_trend.h"
#include "engine/ground_grid.h"
#include "engine/motion_detail.h"
#include "engine/motion_limits.h"
#include "feed/readers.h"
#include "feed/record_parser.h"
#include "foundation/geodesy.h"
#include "foundation/settings.h"
#include "simlink/commands.h"

using namespace motion;

namespace {

LatLon latLonOf(const StreamPoint& p) { return {p.latitude, p.longitude}; }
LatLon latLonOf(const LiveAircraft& ac) { return {ac.position[kPosLat], ac.position[kPosLon]}; }

// Whether the feed can report the aircraft's next point on the ground: a hold waits for it. Elsewhere (no park
// airport, or another airport) the feed has the aircraft again only once it is airborne.
bool groundFeedReaches(const LiveAircraft& ac) { return gf_groundFeedReaches(currentAirport, latLonOf(ac)); }

// A roll-out that goes on where its feed ends (engine/feed_end.h brakingOnKt): a point every kRollOutOnSec. Its course
// is that of the last two points when they lie this far apart.
constexpr double kRollOutOnSec = 3.0;
// A helicopter whose feed ends on its way comes to a hover straight on, slowing down this fast (kt/s) over legs of
// kHoverLegSec (its speed changes by a few knots from one to the next).
constexpr double kHoverBrakeKtPerSec = 2.5;
constexpr double kHoverLegSec = 2.0;
// Its last leg creeps from this speed into the hover, so that no leg ends in a stop from a few knots.
constexpr double kHoverCreepKt = 1.0;

bool isRotor(const LiveAircraft& ac) { return ac.category == static_cast<uint32_t>(AircraftCategory::Rotorcraft); }

// A helicopter on its way whose feed still reports it on its way at a place it reported before (a stale position,
// which its stream leaves out) is on its way still: it holds its speed as an aeroplane does, as long as an aeroplane
// would and its legs leave those it takes to come to its hover. Once its feed has been silent this long it comes to
// its hover.
constexpr int32_t kStaleFeedTicks = 1500;
bool reportedStale(const LiveAircraft& ac, const StreamPoint& last) {
    return airpath::onItsWay(last) && !ac.lastReportOnGround && ac.lastReportKt >= airpath::kRotorOnItsWayKt &&
           ac.lastReportTime > ac.lastReportPlaceTime &&
           tickDiff(engineTick.load(), ac.lastFeedTick) <= kStaleFeedTicks;
}

// The legs a helicopter at a speed takes to come to a hover.
int32_t hoverLegs(double kt) {
    return kt > 0.0 ? static_cast<int32_t>(std::ceil(kt / (kHoverBrakeKtPerSec * kHoverLegSec))) + 1 : 0;
}
constexpr double kCourseFromNm = 5.0 / 1852.0;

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

// ---------------------------------------------------------------- the height on a continuation

// The engine's own continuation of a feed that ended (extendStream) carries no altitude of the feed's. Away from the
// park airport, beyond the reach of the feed's ground reports, the aircraft holds its height on it rather than go down
// to a touchdown that no feed shows; a climb or descent levels off there by kLevelOffStep (ft per tick, each tick:
// about a tenth of a g, so that a climb at 3000 ft/min levels off in 15 s). A climb whose step had eased off towards
// its feed's last report (whose trend lags a climb that steepens) first comes up to its feed's climb there, by
// kClimbOnStep (a fifth of a g): a climb goes on as its feed's did before it levels off.
constexpr double kLevelOffStep = 3.3 / 100.0 / 100.0;
constexpr double kClimbOnStep = 6.6 / 100.0 / 100.0;
// Lower down it holds its height at once: its feed may have ended on its final, and it lands on no runway of its own.
// A climb levels off so at any height, also near the park airport: no climb-out ends in a step.
constexpr double kLevelOffAboveFt = 1000.0;
bool holdsHeightOnContinuation(const LiveAircraft& ac) {
    return ac.extendCount > 0 &&
           (ac.climbedIntoContinuation == 1 || !gf_groundFeedReaches(currentAirport, latLonOf(ac)));
}
// A feed whose reports in the air go on while its stream takes none of them (a position and altitude that stand, then
// jump on) has not ended: the continuation goes on down with its descent, but it says nothing of a landing, and the
// aircraft comes no lower than kNoLandingFloorFt above the ground until they move.
constexpr int32_t kStillReportsTicks = 1000;
// A report that says its feed climbs faster than this (ft/min) while it stands.
constexpr double kStillClimbsFpm = 500.0;
constexpr double kStillClimbsAboveFt = 3000.0;
bool feedStillReportsOnContinuation(const LiveAircraft& ac) {
    return ac.extendCount > 0 && !ac.onGround && tickDiff(ac.lastFeedTick, ac.continuedFromTick) > kStillReportsTicks;
}
// Notes whether the continuation of its feed began in a climb, once, as it begins; its feed's next report ends it.
void noteContinuationClimb(LiveAircraft& ac) {
    if (ac.extendCount == 0) {
        ac.climbedIntoContinuation = 0;
        ac.continuationClimbStep = 0.0;
        return;
    }
    if (ac.climbedIntoContinuation != 0) return;
    const bool inTheAir = !ac.onGround && !ac.landing && ac.flareStage == 0 && !ac.stream.empty();
    // Its feed's climb at its last report.
    uint32_t lastReport = inTheAir ? ac.stream[0].tick : 0;
    for (const StreamPoint& p : ac.stream)
        if (!p.continuation) lastReport = p.tick;
    const double feedStep = inTheAir ? feedTrendAt(ac, lastReport).stepFt : 0.0;
    ac.climbedIntoContinuation = inTheAir && (ac.altStep > 0.0 || feedStep > 0.0) ? 1 : 2;
    ac.continuationClimbStep = ac.climbedIntoContinuation == 1 && feedStep > ac.altStep ? feedStep : 0.0;
}

void levelOffOnContinuation(LiveAircraft& ac) {
    // A feed whose reports go on in the air, their place and altitude stale, climbs on as their vertical speed says,
    // up to the category's climb: a climb ends in a level-off that its reports would show, not in reports that stand.
    // Only kStillClimbsAboveFt and more above the ground: lower down a climb-out or the climb after a low pass levels
    // off at a circuit's height before long.
    if (feedStillReportsOnContinuation(ac) && ac.lastReportVsFpm > kStillClimbsFpm &&
        ac.heightAglFt > kStillClimbsAboveFt) {
        const double step = std::min(ac.lastReportVsFpm / 6000.0, ac.maxClimbStep);
        ac.altStep = ac.altStep < step ? std::min(ac.altStep + kClimbOnStep, step) : step;
        return;
    }
    if (ac.continuationClimbStep > ac.altStep) {
        ac.altStep = std::min(ac.altStep + kClimbOnStep, ac.continuationClimbStep);
        if (ac.altStep >= ac.continuationClimbStep) ac.continuationClimbStep = 0.0;
    } else {
        ac.continuationClimbStep = 0.0;
        ac.altStep = ac.heightAglFt < kLevelOffAboveFt && ac.climbedIntoContinuation != 1 ? 0.0
                     : ac.altStep > 0.0 ? std::max(ac.altStep - kLevelOffStep, 0.0)
                                        : std::min(ac.altStep + kLevelOffStep, 0.0);
    }
}

// ---------------------------------------------------------------- the end of a stream

bool endOfStream(LiveAircraft& ac) {
    if (ac.stream.empty()) return false;
    if (ac.phase == MovementPhase::Parking && stillDrivingIn(ac)) {
        // Its points into the stand are all due, but it is still on its way there (it keeps to what it can do,
        // or waits for a static to make way): it goes on to the stand.
        StreamPoint p = ac.stream.back();
        p.tick = std::max(p.tick, engineTick.load()) + 100;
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
        const uint32_t now = engineTick.load();
        if (ac.holding && tickDiff(now, ac.holdStartTick) / 6000 > MAX_HOLDING_MINUTES.value.load()) return false;
        // An arrival taxiing in takes a stand near where its feed ended, once its feed has been silent a while.
        if (parksWhereFeedEnded(ac)) return true;
        const bool parksHere = parksAtItsFeedsEnd(ac);
        if (!ac.holding) ac.holdStartTick = now;
        ac.holding = 1;
        ac.extendCount = 1;
        // Ending on the move, it goes on a while (its feed may only pause), then brakes to a stop where it holds; its
        // own points, once there, brake on without going on again. An arrival that may park brakes at once, near the
        // stands about where its feed ended.
        if (appendOwnStop(ac, ac.stream.back().continuation || parksHere ? 0.0 : kFeedEndGoOnSec)) return true;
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
    } else if (isRotor(ac) && !(reportedStale(ac, p) && n > hoverLegs(p.groundSpeedKt))) {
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
        if (hoversIn) {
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
