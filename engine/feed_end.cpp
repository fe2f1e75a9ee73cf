// The end of a live aircraft's feed on the ground, and a pause of it.
#include "engine/feed_end.h"

#include <algorithm>
#include <cmath>

#include "airports/parking.h"
#include "engine/conflicts.h"
#include "engine/engine_state.h"
#include "engine/motion_detail.h"
#include "engine/motion_limits.h"
#include "engine/phase.h"
#include "feed/record_parser.h"
#include "foundation/engine_clock.h"
#include "foundation/geodesy.h"

using namespace motion;

namespace {

using limits::kMpsPerKt;

constexpr double kFeetPerMetre = 1.0 / 0.3048;
// A roll that has reached this share of its category's take-off speed rotates (a 737 at 105 of 140 kt).
constexpr double kRotationShare = 0.75;
// Stops are planned at this share of what the aircraft can brake, as the steering plans them (engine/ground_steer.h).
constexpr double kPlannedBrakeShare = 0.6;
// The engine's own points of a roll that brakes on lie this far apart (s); slower than this it stands.
constexpr double kBrakingStepSec = 3.0;
constexpr double kStandsKt = 5.0;
// A report this fast says the aircraft moves: it goes on where its feed ended.
constexpr double kGoesOnFromKt = 3.0;
// Slower than this a report shows no speed of its own.
constexpr double kMovingKt = 1.0;
// The engine's own points of a stream that ended on the ground (engine/stream_end.cpp endOfStream).
constexpr int32_t kOwnGroundPoints = 10;
// Legs shorter than this show no direction.
constexpr double kCourseFromM = 5.0;

LatLon latLonOf(const StreamPoint& p) { return {p.latitude, p.longitude}; }

bool isRotor(const LiveAircraft& ac) { return ac.category == static_cast<uint32_t>(AircraftCategory::Rotorcraft); }

}  // namespace

double rotationKt(const LiveAircraft& ac) { return kRotationShare * categoryValues(ac.category).takeOffSpeedKt; }

bool reachedRotation(const LiveAircraft& ac) {
    return ac.phase == MovementPhase::TakeOff || isRotor(ac) || ac.groundKt >= rotationKt(ac);
}

bool feedEndedPastRotation(const LiveAircraft& ac) {
    return ac.phase == MovementPhase::TakeOff || isRotor(ac) || ac.feedEndKt >= rotationKt(ac);
}

bool feedEndRejectsRoll(LiveAircraft& ac) {
    // A rotation under way goes on into the climb-out; a helicopter has no roll to give up.
    if (!ac.onGround || !ac.takingOff || ac.extendCount <= 0 || feedEndedPastRotation(ac)) return false;
    // Where the feed reports no ground traffic its silence on a roll tells nothing: the roll goes on.
    if (!gf_groundFeedReaches(currentAirport, LatLon{ac.position[kPosLat], ac.position[kPosLon]})) return false;
    if (tickDiff(engineTick.load(), ac.lastFeedTick) < std::lround(kFeedEndRollGoesOnSec * limits::kTicksPerSecond))
        return false;
    rejectTakeOff(ac);
    // It brakes along the runway as a roll-out does.
    ac.rollingOut = 1;
    ac.touchdownHeading = ac.position[kPosHeading];
    // Its own points brake anew: as many as where its feed ended.
    if (ac.extendCount > 0) ac.extendCount = kOwnGroundPoints + 1;
    return true;
}

namespace {

bool appendOwnStopAt(LiveAircraft& ac, double goOnSec, double brakeKtPerSec, double fromKt = -1.0) {
    if (ac.stream.empty() || ac.frozen.count > 0) return false;
    const StreamPoint last = ac.stream.back();
    if (last.engineFlag || last.airborne) return false;
    // The way its points went last: from the point before the last (of the stream, or one the steering keeps
    // behind the aircraft, or its feed's recent places on the ground) at least a few metres off; else its last
    // report's track, else its nose. After a report its feed's way is that from its report before: the engine's own
    // points of an earlier pause lie where the aircraft might have gone, not where its feed went (a few metres off
    // the report they give any bearing), and a track its feed reports on the ground may be the stale one of its
    // approach, the other way round.
    const LatLon to = latLonOf(last);
    double course = last.groundSpeedKt > 0.0 ? last.trackDeg * kDeg : ac.position[kPosHeading];
    double legKt = 0.0;
    auto legFrom = [&](const LatLon& from, uint32_t tick) {
        if (gf_distanceNm(from, to) * limits::kMetresPerNm < kCourseFromM) return false;
        course = gf_initialBearing(from, to);
        legKt = gf_distanceNm(from, to) * 360000.0 / std::max(tickDiff(last.tick, tick), kMinTicks);
        return true;
    };
    const bool ownSkipped = !last.continuation;
    bool found = false;
    for (size_t i = ac.stream.size() - 1; i-- > 0 && !found;)
        if (!(ownSkipped && ac.stream[i].continuation)) found = legFrom(latLonOf(ac.stream[i]), ac.stream[i].tick);
    for (size_t i = ac.wayBehindCount; i-- > 0 && !found;)
        if (!(ownSkipped && ac.wayBehind[i].own))
            found = legFrom(LatLon{ac.wayBehind[i].latitude, ac.wayBehind[i].longitude}, ac.wayBehind[i].tick);
    const GroundRecentReports& recent = ac.recentOnGround;
    for (size_t k = 0; k < recent.count && !found; ++k) {
        const size_t i = recent.newest(k);
        if (tickDiff(last.tick, recent.tick[i]) > 0)
            found = legFrom(LatLon{recent.latitude[i], recent.longitude[i]}, recent.tick[i]);
    }
    double kt = fromKt >= 0.0 ? fromKt : last.groundSpeedKt >= kMovingKt ? last.groundSpeedKt : legKt;
    kt = std::min(kt, limits::kTaxiMaxKt);
    if (kt < kMovingKt) return false;

    StreamPoint p = last;
    p.continuation = 1;
    p.airborne = 0;
    p.verticalSpeed = 0.0;
    p.creptM = 0.0f;
    p.trackDeg = wrapHeading(course) * kRad2Deg;
    LatLon at = to;
    uint32_t tick = last.tick;
    const double mps = kt * kMpsPerKt;
    if (goOnSec > 0.0) {
        at = gf_destinationPoint(at, course, mps * goOnSec * kFeetPerMetre);
        tick += static_cast<uint32_t>(std::lround(goOnSec * limits::kTicksPerSecond));
        p.latitude = at.latitude;
        p.longitude = at.longitude;
        p.tick = tick;
        p.groundSpeedKt = kt;
        p.engineFlag = 0;
        ac.stream.push_back(p);
    }
    const double brakeMps2 = kPlannedBrakeShare * brakeKtPerSec * limits::kMpsPerKt;
    const double metres = mps * mps / (2.0 * brakeMps2);
    at = gf_destinationPoint(at, course, metres * kFeetPerMetre);
    p.latitude = at.latitude;
    p.longitude = at.longitude;
    p.tick = tick + static_cast<uint32_t>(std::max(std::lround(2.0 * metres / mps * limits::kTicksPerSecond), 1L));
    p.groundSpeedKt = 0.0;
    p.airSpeedKt = 0.0;
    p.engineFlag = 1;
    ac.stream.push_back(p);
    return true;
}

}  // namespace

bool appendOwnStop(LiveAircraft& ac, double goOnSec) {
    if (ac.stream.empty()) return false;
    // It goes on where its last report says it moves; else it brakes at once, from the speed it has (it may have
    // braked already, or stand).
    const double reportedKt = ac.stream.back().groundSpeedKt;
    if (goOnSec > 0.0 && reportedKt >= kGoesOnFromKt)
        return appendOwnStopAt(ac, goOnSec, limits::leastBrakePerTick(ac) * limits::kTicksPerSecond);
    return appendOwnStopAt(ac, 0.0, limits::leastBrakePerTick(ac) * limits::kTicksPerSecond,
                           std::min(reportedKt, ac.groundKt));
}

bool appendOwnStopOnRunway(LiveAircraft& ac, double kt) {
    return appendOwnStopAt(ac, 0.0, limits::accelerationOf(ac).rollDown, kt);
}

double brakingOnKt(const LiveAircraft& ac, double kt, int32_t n) {
    const double planned = kPlannedBrakeShare * limits::accelerationOf(ac).rollDown * kBrakingStepSec;
    const double even = kt / std::max(n - 1, 1);
    const double v = kt - std::max(planned, even);
    return v < kStandsKt ? 0.0 : v;
}

bool parksAtItsFeedsEnd(const LiveAircraft& ac) {
    return parkingActive.load() && ac.onGround && ac.phase == MovementPhase::Taxi && ac.landed && !ac.takingOff &&
           !ac.rollingOut && !ac.towed && !ac.stream.empty() && (!ac.stream.back().continuation || ac.holding);
}

bool feedSilentToPark(const LiveAircraft& ac) {
    return tickDiff(engineTick.load(), ac.lastFeedTick) >= std::lround(kFeedEndParksAfterSec * limits::kTicksPerSecond);
}

bool parksWhereFeedEnded(LiveAircraft& ac) {
    if (!parksAtItsFeedsEnd(ac) || !feedSilentToPark(ac)) return false;
    try2Park(ac, true);
    return ac.phase == MovementPhase::Parking;
}

void feedResumesOnTheGround(LiveAircraft& ac, const StreamPoint& next) {
    auto& st = ac.stream;
    if (st.empty() || std::none_of(st.begin(), st.end(), [](const StreamPoint& q) { return q.continuation != 0; }))
        return;
    const double headLatitude = st.front().latitude, headLongitude = st.front().longitude;
    auto ownAhead = [&](const StreamPoint& q) {
        return q.continuation || (q.engineFlag && q.latitude == headLatitude && q.longitude == headLongitude);
    };
    while (st.size() > 1 && ownAhead(st.back())) st.pop_back();
    StreamPoint& head = st.front();
    if (head.continuation && head.engineFlag && !next.engineFlag) {
        head.engineFlag = 0;
        head.groundSpeedKt = next.groundSpeedKt;
    }
    // So do its own points that the steering keeps on its way behind the head, not yet reached: an aircraft that fell
    // behind its own points (they went on at a stale speed of its feed's) stands short of their stop, and would drive
    // on to it before it turned to its feed. Its own head is where the aircraft is: it makes for its feed from there.
    size_t kept = 0;
    for (size_t i = 0; i < ac.wayBehindCount; ++i)
        if (ac.wayBehind[i].passed || !ac.wayBehind[i].own) ac.wayBehind[kept++] = ac.wayBehind[i];
    ac.wayBehindCount = static_cast<uint8_t>(kept);
    if (head.continuation) {
        head.latitude = ac.position[kPosLat];
        head.longitude = ac.position[kPosLon];
    }
}
