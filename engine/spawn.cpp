// Spawn gate and spawning: when a buffered live aircraft may be created, its livery and place,
// its first attitude, and what follows when the simulator reports the new object.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "airports/parking.h"
#include "catalogue/catalogue.h"
#include "engine/aircraft_liveries.h"
#include "engine/conflicts.h"
#include "engine/engine_state.h"
#include "engine/flight_plan.h"
#include "engine/limiter.h"
#include "engine/motion.h"
#include "engine/stand_ahead.h"
#include "engine/stands.h"
#include "engine/static_jobs.h"
#include "engine/static_parking.h"
#include "feed/feed_intake.h"
#include "feed/record_parser.h"
#include "foundation/clock.h"
#include "foundation/geodesy.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "foundation/time_text.h"
#include "simlink/commands.h"

void gf_noteArrivalTried(uint32_t id, uint32_t halfHour);

namespace {

constexpr double kDeg = 0.017453292519943295;
constexpr double kFeetPerNm = 6076.11549;
// Faster than this on the ground, an aircraft is on its take-off roll or its roll-out, not taxiing.
constexpr double kRollOutFromKt = 40.0;
// Slower than this on the ground an aircraft stands.
constexpr double kStandingKt = 1.0;
// A push-back: no faster than this, seen to move this far, from a stand this close, against its heading by more than
// this.
constexpr double kPushBackKt = 5.0;
constexpr double kPushBackSeenNm = 10.0 / 1852.0;
constexpr double kPushBackFromNm = 0.029697624190064796;  // 55 m
constexpr double kBackwardsRad = 120.0 * kDeg;
// In the air a leg this far off the track its feed reports goes back against it (a turn between sparse reports may
// draw one a hundred degrees off a track reported before it).
constexpr double kJumpBackRad = 150.0 * kDeg;

bool isRotor(const SimAircraft& ac) { return ac.category == static_cast<uint32_t>(AircraftCategory::Rotorcraft); }
bool endsWithUnderscore(const std::string& s) { return !s.empty() && s.back() == '_'; }

// The nose as a point of its feed reports it: its heading, else its track (on the ground a feed's track is the nose's).
// A heading or a track of 0 (or 360) is none: the feed gives that where it has none.
std::optional<double> reportedNose(const StreamPoint& p) {
    if (p.hasTrueHeading && p.trueHeadingRad != 0.0 && p.trueHeadingRad != 2.0 * M_PI) return p.trueHeadingRad;
    if (p.trackDeg != 0.0 && p.trackDeg != 360.0) return p.trackDeg * kDeg;
    return std::nullopt;
}

// How fast its feed has the aircraft go from point i of its stream on: the speed its positions and times show to the
// next point (0 into a stop of its feed's), no faster than it reports there where it reports a speed (a reported speed
// can be stale; on the ground a feed may report none).
double feedKtFrom(const PointTrack<StreamPoint>& stream, size_t i) {
    if (i + 1 >= stream.size() || stream[i + 1].engineFlag) return 0.0;
    const StreamPoint &a = stream[i], &b = stream[i + 1];
    const double shownKt = gf_distanceNm(LatLon{a.latitude, a.longitude}, LatLon{b.latitude, b.longitude}) * 360000.0 /
                           std::max(tickDiff(b.tick, a.tick), 25);
    return a.groundSpeedKt > 0.0 ? std::min(a.groundSpeedKt, shownKt) : shownKt;
}

void discard(LiveAircraft& ac) { ac.removeFromBuffer = 1; }
void skip(LiveAircraft& ac) {
    if (!ac.stream.empty()) ac.stream.pop_front();
}

LatLon userPos() { return LatLon{userState.latitude, userState.longitude}; }

bool callsignUsable(const AircraftIdentity& id) { return isValidCallsign(id); }

}  // namespace

int64_t gf_nowTicks100ns() {
    return std::chrono::duration_cast<std::chrono::duration<int64_t, std::ratio<1, 10000000>>>(
               gf_utcNow().time_since_epoch())
        .count();
}

double lf_userDistanceNm(double latitude, double longitude) {
    return gf_distanceNm(userPos(), LatLon{latitude, longitude});
}

bool lf_aheadOfUser(double latitude, double longitude) {
    const LatLon at{latitude, longitude};
    if (gf_distanceNm(userPos(), at) == 0.0) return true;
    return std::fabs(std::remainder(gf_initialBearing(userPos(), at) - userState.heading, 2.0 * M_PI)) < M_PI / 2.0;
}

// ---------------------------------------------------------------- gate

bool removeFarthestLive(double d) {
    double r = d;
    LiveAircraft* candidate = nullptr;
    for (auto& ac : liveList) {
        if (ac.simState != SimState::Active) continue;
        const double dist = lf_userDistanceNm(ac.position[kPosLat], ac.position[kPosLon]);
        if (dist > r + 0.1) {
            candidate = &ac;
            r = dist;
        }
    }
    if (!candidate) return true;
    removeAircraftFromSim(*candidate);
    return false;
}

void lf_spawnGate(LiveAircraft& ac) {
    if (ac.stream.empty()) return discard(ac);
    {
        // Moving, in the air or on the ground, the aircraft is created when its first point is due, where its feed has
        // it, and moves with its feed from then on (lf_placeOnFeed): created earlier it would appear at a point its
        // feed reaches only later, and stand there while its feed moves. Standing, it is created a little ahead of
        // time at its first point.
        const StreamPoint& first = ac.stream.front();
        const bool stands = !first.airborne && (first.engineFlag || feedKtFrom(ac.stream, 0) <= kStandingKt);
        const uint32_t lead = stands ? 100u : 0u;
        if (tickDiff(engineTick.load(), first.tick - lead) < 0) return;
    }
    if (ac.stream.size() == 1) return discard(ac);
    const std::string& cs = ac.identity.callsign;
    if (endsWithUnderscore(cs) && std::find(removedGhosts.begin(), removedGhosts.end(), cs) != removedGhosts.end())
        return discard(ac);
    const bool firstAirborne = ac.stream.front().airborne != 0;
    if (std::any_of(ac.stream.begin(), ac.stream.end(),
                    [&](const StreamPoint& p) { return (p.airborne != 0) != firstAirborne; }))
        return skip(ac);

    const StreamPoint& first = ac.stream.front();
    const LatLon firstPos{first.latitude, first.longitude};
    const double d = gf_distanceNm(userPos(), firstPos);
    const double bearing = gf_initialBearing(userPos(), firstPos);
    if (!lf_userOnGround()) {
        if (COLLISION_USER_AIR.value.load()) {
            if (!firstAirborne) {
                if (ac.inUserWay) return skip(ac);
                // The offset to the side is as small behind the user as ahead of it: only an aircraft ahead is in
                // its way.
                const double side = d * kFeetPerNm * std::fabs(std::sin(userState.heading - bearing));
                if (d <= 1.5 && userState.altitudeAboveGround < 1000.0 && side <= 500.0 &&
                    lf_aheadOfUser(first.latitude, first.longitude)) {
                    ac.inUserWay = 1;
                    return skip(ac);
                }
            } else {
                const double side = d * kFeetPerNm * std::fabs(std::sin(first.trackDeg * kDeg - bearing));
                if (d <= 6.0 && std::fabs(first.altitudeFt - userState.altitude) < 3000.0 && side <= 4000.0) {
                    ac.inUserWay = 1;
                    return skip(ac);
                }
            }
        }
    } else if (!ac.inUserWay) {
        if (!firstAirborne && d <= 0.08099352051835854 && COLLISION_USER_GND.value.load()) return skip(ac);
    } else {
        if (userState.groundSpeed > 8.0) return skip(ac);
        if (!firstAirborne) {
            if (first.groundSpeedKt > 8.0) return skip(ac);
            if (d * 1852.0 < 500.0) return skip(ac);
        }
    }
    if (liveCreateFifo.size() > 10 && ac.phase == MovementPhase::Birth) return skip(ac);
    const int32_t maxLive = MAX_LIVE.value.load();
    if (maxLive != -1) {
        const auto active = std::count_if(liveList.begin(), liveList.end(),
                                          [](const LiveAircraft& a) { return a.simState == SimState::Active; });
        const auto n = static_cast<int64_t>(active + spawnIds.size() + liveCreateFifo.size());
        if (maxLive <= n && removeFarthestLive(d)) return discard(ac);
    }
    const std::string blocked = BLOCK_CALLSIGN.value();
    if (!blocked.empty() && blocked == cs) return discard(ac);

    AircraftIdentity& id = ac.identity;
    // The cargo wish belongs to the registration: one the table does not list wishes for none.
    ac.cargoWanted = 0;
    if (!id.registration.empty()) {
        if (auto entry = gf_findRegcode(id.registration)) {
            if (!entry->airline.empty()) id.airline = entry->airline;
            if (!entry->type.empty()) id.icaoType = entry->type;
            if (!entry->operatorCode.empty()) id.airline = entry->operatorCode;
            ac.cargoWanted = entry->cargo ? 1 : 0;
            if (!callsignUsable(id)) id.callsign = id.registration;
        }
    }
    if (!callsignUsable(id)) return discard(ac);
    if (id.airline.empty() && !airlineFromCallsign(id)) id.airline = "PVT";
    if (noMatchKeys.count(airlineTypeRegKey(id)) != 0) return discard(ac);
    if (endsWithUnderscore(id.callsign) && lf_hasGhostOwner(id.callsign, &ac)) return discard(ac);
    spawnLiveAc(ac);
}

// ---------------------------------------------------------------- livery

bool lf_pickLiveLivery(LiveAircraft& ac) {
    if (!ac.liveryTitle.empty()) return true;
    if (auto it = rememberedLiveries.find(ac.id); it != rememberedLiveries.end()) {
        if (gf_isNotCreatedTitle(it->second))
            rememberedLiveries.erase(it);
        else
            ac.liveryTitle = it->second;
    }
    if (ac.liveryTitle.empty()) {
        gf_matchLivery(ac);
        if (ac.liveryTitle.empty()) return false;
        rememberedLiveries[ac.id] = ac.liveryTitle;
    }
    return true;
}

// ---------------------------------------------------------------- make way at a stand

// The static aircraft on the stand itself, in list order until one is handled: an active one is
// removed, one still queued for creation is taken out of the queue, one already sent is removed
// once created. Returns whether one was handled.
bool lf_staticAtStandMakesWay(LiveAircraft& live, const ParkPos& stand) {
    const bool log = LOG.value.load();
    for (auto& s : staticList) {
        if (s.standId != stand.id) continue;
        const bool same =
            s.identity.callsign == live.identity.callsign ||
            (!live.identity.registration.empty() && s.identity.registration == live.identity.registration);
        const char* sameText = same ? " the same live version" : "";
        if (s.simState == SimState::Active) {
            if (log)
                gf_log(fmt::format("{:8}: {:8} {} makes way for{} {} {}", stand.name, s.identity.callsign,
                                   airlineTypeKey(s), sameText, live.identity.callsign, airlineTypeKey(live)));
            removeAircraftFromSim(s);
            return true;
        }
        if (s.simState == SimState::Adding2Sim) {
            if (takeQueuedCreation(staticCreateFifo, s.id)) {
                s.removedFromQueue = 1;
                if (log)
                    gf_log(fmt::format("queued {:8}: {:8} {} makes way for{} {} {}", stand.name, s.identity.callsign,
                                       airlineTypeKey(s), sameText, live.identity.callsign, airlineTypeKey(live)));
            } else {
                s.removeWhenCreated = 1;
            }
            return true;
        }
    }
    return false;
}

// For each stand coupled to this one: the first active static aircraft on it that stands close
// enough to the stand to touch the live aircraft parked there is removed. The live aircraft may still
// be on its way to the stand.
void lf_staticAtAdjacentStandMakesWay(LiveAircraft& live, const ParkPos& stand) {
    const bool log = LOG.value.load();
    for (uint32_t coupledId : stand.coupledIds) {
        for (auto& s : staticList) {
            if (s.standId != coupledId || s.simState != SimState::Active) continue;
            const double limit = (gf_wingspan(s.identity.icaoType) + gf_wingspan(live.identity.icaoType)) * 1.1;
            if (gf_distanceNm(LatLon{s.standLatitude, s.standLongitude}, LatLon{stand.latitude, stand.longitude}) >
                limit)
                continue;
            if (log)
                gf_log(fmt::format("{:8}: {:8} removed by {} parking at adjacent stand {}", gf_standNameById(s.standId),
                                   s.identity.callsign, live.identity.callsign, stand.name));
            removeAircraftFromSim(s);
            break;
        }
    }
}

void lf_makeWayAtStand(LiveAircraft& live, const ParkPos& stand) {
    lf_staticAtStandMakesWay(live, stand);
    staticList.erase(std::remove_if(staticList.begin(), staticList.end(),
                                    [](const SimAircraft& a) { return a.removedFromQueue != 0; }),
                     staticList.end());
    lf_staticAtAdjacentStandMakesWay(live, stand);
}

bool lf_clearOfStaticsAt(LiveAircraft& live, const LatLon& at, bool askToMakeWay) {
    bool clear = true;
    for (size_t i = 0; i < staticList.size(); ++i) {
        const SimAircraft& s = staticList[i];
        if (s.removedFromQueue) continue;
        const double reach = (live.halfSpanNm + s.halfSpanNm) * 1.1;
        if (std::fabs(s.standLatitude - at.latitude) * 60.0 > reach) continue;
        if (gf_distanceNm(at, LatLon{s.standLatitude, s.standLongitude}) > reach) continue;
        clear = false;
        if (!askToMakeWay || s.simState == SimState::RemovingFromSim || s.removeWhenCreated) continue;
        if (const ParkPos* stand = gf_findStandById(s.standId)) {
            lf_makeWayAtStand(live, *stand);
            // The list may have lost entries taken out of their creation queue: look again from the start.
            i = static_cast<size_t>(-1);
        }
    }
    return clear;
}

bool lf_standBeingCleared(uint32_t standId) {
    // A static taken out of its creation queue never reached the simulator; a live aircraft still driving in
    // does not stand there yet.
    return std::any_of(staticList.begin(), staticList.end(),
                       [&](const SimAircraft& s) {
                           return s.standId == standId && s.simState == SimState::RemovingFromSim &&
                                  !s.removedFromQueue;
                       }) ||
           std::any_of(liveList.begin(), liveList.end(), [&](const LiveAircraft& ac) {
               return ac.standId == standId && ac.simState == SimState::RemovingFromSim &&
                      ac.phase == MovementPhase::Parked && !ac.removeFromBuffer;
           });
}

void lf_releaseStand(const SimAircraft& ac) {
    if (!ac.isLive() || ac.standId == 0) return;
    ParkPos* stand = gf_findStandById(ac.standId);
    if (!stand) return;
    // Aircraft on their way out of the list hold nothing.
    const bool heldByOther = std::any_of(liveList.begin(), liveList.end(), [&](const LiveAircraft& other) {
        return other.id != ac.id && other.standId == stand->id && other.simState != SimState::RemovingFromSim &&
               !other.removeFromBuffer && !other.removedFromQueue &&
               (other.phase == MovementPhase::Parked || other.phase == MovementPhase::Parking);
    });
    if (!heldByOther) stand->occupied = 0;
}

void lf_takeStand(LiveAircraft& ac, const ParkPos& stand) {
    // A stand held before (an arrival that went back to taxi and parks elsewhere) is given back.
    if (ac.standId != stand.id) lf_releaseStand(ac);
    // The stand it drove to is its own from now on, as is any other it takes instead.
    ac.standAheadId = 0;
    ac.standLatitude = stand.latitude;
    ac.standLongitude = stand.longitude;
    ac.standHeading = stand.heading;
    ac.standId = stand.id;
    ac.cargo = stand.cargo;
    lf_makeWayAtStand(ac, stand);
}

// ---------------------------------------------------------------- spawning

namespace {

// Places a ground aircraft at a stand; false when it was discarded or must wait.
enum class StandResult {
    Placed,
    Taxi,
    AtFirstPoint,
    Wait,
    Discarded
};

// First seen in its push-back: slow, near a stand, and going away from it against the stand's heading (backwards,
// since an aircraft parks nose in). It is placed on the stand and pushes back from there.
bool pushedBackFromAStand(const LiveAircraft& ac) {
    const auto& stream = ac.stream;
    const StreamPoint& first = stream.front();
    const StreamPoint& last = stream.back();
    if (feedKtFrom(stream, 0) > kPushBackKt || feedKtFrom(stream, 1) > kPushBackKt) return false;
    const LatLon from{first.latitude, first.longitude};
    const LatLon to{last.latitude, last.longitude};
    if (gf_distanceNm(from, to) < kPushBackSeenNm) return false;
    const ParkPos* stand = gf_nearestFittingStand(first.latitude, first.longitude, ac, kPushBackFromNm, false);
    if (stand == nullptr) return false;
    const double away = std::fabs(std::remainder(gf_initialBearing(from, to) - stand->heading, 2.0 * M_PI));
    return away > kBackwardsRad;
}

// The heading of an aircraft created on the ground, which it keeps until it moves (it never turns standing). Standing,
// its nose as its feed reports it. Else, and moving, the way it goes: towards the first of its points far enough from
// the first that a position's jitter does not turn it; fast, the nose its feed reports where that way bears it out.
constexpr double kWayShowsM = 8.0;
constexpr double kNoseReportedFromKt = 30.0;
constexpr double kNoseAgreesRad = 20.0 * 0.017453292519943295;
double groundHeadingAtCreation(const LiveAircraft& ac) {
    const auto& stream = ac.stream;
    const StreamPoint& first = stream.front();
    const bool stands = first.engineFlag || feedKtFrom(stream, 0) <= kStandingKt;
    if (const auto nose = reportedNose(first); stands && nose) return *nose;
    const LatLon from{first.latitude, first.longitude};
    for (size_t i = 1; i < stream.size(); ++i) {
        const LatLon to{stream[i].latitude, stream[i].longitude};
        if (gf_distanceNm(from, to) * 1852.0 < kWayShowsM) continue;
        const double way = gf_initialBearing(from, to);
        // Fast, its feed's own track (or heading) is its nose, where its positions bear it out: a position or two
        // metres off across a second's way turns a bearing between them by degrees.
        const auto nose = reportedNose(first);
        if (nose && feedKtFrom(stream, 0) >= kNoseReportedFromKt &&
            std::fabs(std::remainder(*nose - way, 2.0 * M_PI)) <= kNoseAgreesRad)
            return *nose;
        return way;
    }
    if (first.hasTrueHeading) return first.trueHeadingRad;
    return first.trackDeg * kDeg;
}

// First seen in a push-back away from a stand it could be placed on: slow, and going the other way round from its nose
// as its feed reports it (a heading, or a track: on the ground a feed's track is the nose's, also in a push-back); or,
// where its feed reports neither, reversing its way further on (no aircraft turns round standing: what went one way
// and then the other was pushed back first). Its nose points against the way it is pushed.
constexpr double kReversedDeg = 120.0;
constexpr double kReverseShowsM = 15.0;
bool pushedBackFirstSeen(const LiveAircraft& ac, double& nose) {
    const auto& stream = ac.stream;
    const StreamPoint& first = stream.front();
    if (first.airborne || feedKtFrom(stream, 0) > kPushBackKt || isRotor(ac)) return false;
    const LatLon from{first.latitude, first.longitude};
    size_t i = 1;
    while (i < stream.size() &&
           gf_distanceNm(from, LatLon{stream[i].latitude, stream[i].longitude}) * 1852.0 < kReverseShowsM)
        ++i;
    if (i >= stream.size() || feedKtFrom(stream, i) > kPushBackKt || stream[i].airborne) return false;
    const double away = gf_initialBearing(from, LatLon{stream[i].latitude, stream[i].longitude});
    auto reversed = [](double a, double b) {
        return std::fabs(std::remainder(a - b, 2.0 * M_PI)) > kReversedDeg * kDeg;
    };
    if (const auto reported = reportedNose(first)) {
        nose = *reported;
        return reversed(away, nose);
    }
    // The farthest it gets that way, and where it goes from there.
    size_t turn = i;
    double farthest = 0.0;
    for (; i < stream.size() && !stream[i].airborne; ++i) {
        const LatLon at{stream[i].latitude, stream[i].longitude};
        const double d = gf_distanceNm(from, at) * 1852.0;
        if (d >= farthest) {
            farthest = d;
            turn = i;
            continue;
        }
        const LatLon turnAt{stream[turn].latitude, stream[turn].longitude};
        if (gf_distanceNm(turnAt, at) * 1852.0 < kReverseShowsM) continue;
        nose = std::fmod(away + M_PI, 2.0 * M_PI);
        return reversed(away, gf_initialBearing(turnAt, at));
    }
    return false;
}

StandResult lf_placeAtStand(LiveAircraft& ac) {
    auto& stream = ac.stream;
    const StreamPoint& first = stream.front();
    double lat = first.latitude, lon = first.longitude;
    // First seen standing, it stands on a stand near where it stands, whatever it does next (a push-back soon takes
    // it further than the last point's rule allows).
    const bool firstStands = feedKtFrom(stream, 0) <= kStandingKt && feedKtFrom(stream, 1) <= 5.0;
    if (!first.engineFlag && !firstStands && !pushedBackFromAStand(ac)) {
        const StreamPoint& last = stream.back();
        const bool nearFirst = gf_distanceNm(LatLon{last.latitude, last.longitude},
                                             LatLon{first.latitude, first.longitude}) <= 0.018898488120950324;
        if (!(stream[1].groundSpeedKt <= 5.0 && nearFirst)) return StandResult::Taxi;
        lat = last.latitude;
        lon = last.longitude;
    }
    ParkPos* stand = gf_nearestFittingStand(lat, lon, ac, 0.029697624190064796, false);
    if (!stand) {
        if (stream[1].engineFlag) {
            stream.pop_front();
            return StandResult::Wait;
        }
        return StandResult::Taxi;
    }
    // The aircraft the stand is being cleared of still stands there: the gate tries again next tick.
    if (lf_standBeingCleared(stand->id)) return StandResult::Wait;
    if (lf_reservedOrUserStand(*stand)) return StandResult::AtFirstPoint;
    if (!lf_claimStand(ac, stand->id) || lf_blockingCoupledStand(stand->coupledIds, *stand, ac) != nullptr) {
        discard(ac);
        return StandResult::Discarded;
    }
    // Static aircraft on the stand, or close enough to touch it, make way before the live one appears there.
    if (!lf_clearOfStaticsAt(ac, LatLon{stand->latitude, stand->longitude})) {
        lf_makeWayAtStand(ac, *stand);
        return StandResult::Wait;
    }
    lf_takeStand(ac, *stand);
    StreamPoint head = stream.front();
    head.engineFlag = 1;
    head.groundSpeedKt = 0.0;
    ac.setPhase(MovementPhase::Parked);
    stand->occupied = 1;
    ac.parkedSince = gf_nowTicks100ns();
    ac.lastStandDistNm = 0.0;
    ac.creepCount = 0;
    markCargoStand(ac);
    head.latitude = stand->latitude;
    head.longitude = stand->longitude;
    head.trackDeg = stand->heading * 57.29577951308232;
    stream.clear();
    stream.push_back(head);
    const WeekSlot now = gf_currentWeekSlot();
    if (lf_addRealStandOption(ac.standId, ac, now, false)) gf_noteArrivalTried(ac.id, now.slot);
    gf_keepParkedWithinPlan(1);
    return StandResult::Placed;
}

}  // namespace

void spawnLiveAc(LiveAircraft& ac) {
    auto& stream = ac.stream;
    if (stream.size() < 2) {
        gf_logError(fmt::format("{} sz:{}", "spawnLiveAc", stream.size()));
        return;
    }
    if (stream[1].engineFlag) {
        stream[0].engineFlag = 1;
        stream[0].groundSpeedKt = 0.0;
        stream[1].groundSpeedKt = 0.0;
        if (stream.size() > 2 && stream[2].engineFlag) stream[2].groundSpeedKt = 0.0;
    } else {
        stream[0].engineFlag = 0;
    }
    std::optional<double> pushedBackNose;
    if (ac.phase == MovementPhase::Birth) {
        if (!lf_pickLiveLivery(ac)) {
            if (!ac.identity.registration.empty()) noMatchKeys.insert(airlineTypeRegKey(ac.identity));
            return discard(ac);
        }
        if (stream.front().airborne) {
            ac.setPhase(MovementPhase::Flying);
        } else {
            const StreamPoint& first = stream.front();
            // Static aircraft where it appears make way first: it is created once they have gone.
            if (!lf_clearOfStaticsAt(ac, LatLon{first.latitude, first.longitude}, true)) return;
            const bool nearPark =
                !currentStands.empty() && gf_groundFeedReaches(currentAirport, LatLon{first.latitude, first.longitude});
            StandResult result = nearPark ? lf_placeAtStand(ac) : StandResult::Taxi;
            if (result == StandResult::Wait || result == StandResult::Discarded) return;
            if (result == StandResult::Taxi) {
                ac.setPhase(MovementPhase::Taxi);
                double nose = 0.0;
                if (pushedBackFirstSeen(ac, nose)) {
                    ac.setPhase(MovementPhase::PushingBack);
                    ac.reversing = 1;
                    pushedBackNose = nose;
                }
                // Before it moves: its stream may end on a stand already.
                lf_makeWayAhead(ac);
            }
        }
    }
    standCheckList.push_back(ac.id);
    const StreamPoint& first = stream.front();
    ac.position[kPosLat] = first.latitude;
    ac.position[kPosLon] = first.longitude;
    ac.position[kPosAlt] = first.altitudeFt;
    // On the ground its feed gives no altitude: it stands on the park airport where the feed reports ground traffic,
    // from its first frame, until the simulator reports the ground under it; elsewhere on the ground its feed's (the
    // field's elevation), its wheels on it.
    if (!first.airborne && gf_groundFeedReaches(currentAirport, LatLon{first.latitude, first.longitude}))
        ac.position[kPosAlt] = currentAirport.altitude + ac.cgHeightFt();
    else if (!first.airborne)
        ac.position[kPosAlt] = first.altitudeFt + ac.cgHeightFt();
    if (first.airborne) {
        double v = first.verticalSpeed;
        if (v > 0.0)
            v = std::min(v, 2400.0);
        else if (v < 0.0)
            v = std::max(v, -3000.0) / 2.0;
        ac.position[kPosPitch] = -0.05235987755982989 - v / 600.0 * 2.2 * kDeg;
    } else {
        ac.position[kPosPitch] = 0.010471975511965976;
    }
    ac.position[kPosBank] = first.hasElement23 ? first.element23Rad : 0.0;
    ac.position[kPosVs] = first.verticalSpeed / 60.0;
    ac.position[kPosTas] = first.airSpeedKt;
    double heading;
    if (ac.respawnPending)
        heading = ac.respawnHeading;
    else if (ac.phase == MovementPhase::Parked)
        heading = ac.standHeading;
    else if (pushedBackNose)
        heading = *pushedBackNose;
    else if (!first.airborne)
        heading = groundHeadingAtCreation(ac);
    else if (stream.size() > 1 && stream[1].engineFlag)
        heading = first.trackDeg * kDeg;
    else if (stream.size() > 1) {
        heading =
            gf_initialBearing(LatLon{first.latitude, first.longitude}, LatLon{stream[1].latitude, stream[1].longitude});
        // A leg against the track its feed reports is a jump of its positions back, not the way it flies.
        if (first.trackDeg != 0.0 &&
            std::fabs(std::remainder(heading - first.trackDeg * kDeg, 2.0 * M_PI)) > kJumpBackRad)
            heading = first.trackDeg * kDeg;
    } else
        heading = first.trackDeg * kDeg;
    heading = std::fmod(heading, 2.0 * M_PI);
    if (heading < 0.0) heading += 2.0 * M_PI;
    ac.position[kPosHeading] = heading;
    ac.headingStep = first.airborne ? 0.0 : heading;
    if (ac.phase == MovementPhase::Parked) {
        ac.groundKt = 0.0;
    } else if (!ac.respawnPending) {
        // It goes on at its feed's speed; also where its feed has it off the ground, as a feed without the field's
        // elevation has the fast part of a take-off roll, which it may roll on once the simulator has it on the
        // runway. A new object for a new livery goes on at the speed the old one had.
        ac.groundKt = feedKtFrom(stream, 0);
        // Where its feed sets off on a take-off roll from its first point, at the speed the roll has by now.
        if (stream.size() > 1) {
            if (const std::optional<RollFrom> roll = gf_rollFrom(ac, stream[0], stream[1]))
                ac.groundKt =
                    roll->startKt + roll->upKtPerSec * std::max(tickDiff(engineTick.load(), stream[0].tick), 0) / 100.0;
        }
    }
    if (!first.airborne && ac.phase != MovementPhase::Parked) {
        // First seen fast on the runway and slowing down: it rolls out from a landing it was not seen making (a
        // take-off roll shows itself to the ground aim step).
        if (ac.groundKt >= kRollOutFromKt && stream.size() > 1 && stream[1].groundSpeedKt <= first.groundSpeedKt) {
            ac.rollingOut = 1;
            ac.touchdownHeading = heading;
        }
    }
    // Where its feed has it now, in the air at its feed's altitude trend, which a stray first report does not move.
    // On its clean path in the air it goes at the path's speed there.
    if (lf_placeOnFeed(ac)) ac.groundKt = ac.airKt;
    ac.simState = SimState::Adding2Sim;
    ac.inUserWay = 0;
    spawnIds.push_back(ac.id);
    if (!endsWithUnderscore(ac.identity.callsign)) lf_removeGhost(ac.identity.callsign, &ac);
}

// ---------------------------------------------------------------- the object exists

// The height of an airliner's centre of gravity over its wheels, before the simulator has told the object's own.
constexpr double kWheelsCgFt = 15.0;

bool lf_onLiveCreated(LiveAircraft& ac, const SimNotice& notice) {
    if (notice.objectId < 3) return false;
    lf_setLiveObjectId(ac, notice.objectId);
    ac.heightAglFt = notice.b;
    // The ground under the new object: it stands where it was created.
    if (notice.b < 2500.0 && ac.sent.known) limiterGroundReport(ac, ac.sent.altitudeFt - notice.b);
    // A feed without the field's elevation has the fast part of a roll off the ground at the field's height: an object
    // created there, on its wheels, rolls on them.
    const bool onItsWheels = !isRotor(ac) && notice.b <= std::max(ac.staticCgFt, kWheelsCgFt) + 1.0;
    if (!ac.stream.empty() && (!ac.stream.front().airborne || onItsWheels)) {
        ac.onGround = 1;
        if (!isRotor(ac)) lf_queueEvent(ac.objectId, vsim::kEvGearSet, 1);
        ac.altStep = 0.0;
        if (ac.phase == MovementPhase::Parked) {
            ac.parkedSlot = gf_currentWeekSlot().packed();
            const std::string standName = gf_standNameById(ac.standId);
            if (LOG.value.load()) gf_log(fmt::format("{:8}: {:8} parks", standName, ac.identity.callsign));
            staticJobs.erase(std::remove_if(staticJobs.begin(), staticJobs.end(),
                                            [&](const StaticJob& j) { return j.standId == ac.standId; }),
                             staticJobs.end());
            for (auto& s : staticList) {
                if (s.standId == ac.standId && s.simState == SimState::Active) {
                    gf_log(fmt::format("{:8}: {:8} parks over static {} ? static will be removed ...", standName,
                                       ac.identity.callsign, s.identity.callsign));
                    removeAircraftFromSim(s);
                    break;
                }
            }
        }
        ac.rotationCountdown = 1;
    }
    lf_setFlightPlan(ac);
    lf_requestStaticCg(ac.objectId);
    return true;
}

void lf_setFlightPlan(LiveAircraft& ac) {
    if (ac.identity.origin.empty() || ac.identity.destination.empty()) return;
    // The writer thread writes (and assigns) the file; once asked for, the plan is the object's, so
    // the removal of the object deletes it after it was written, or finds nothing to delete.
    gf_queueFlightPlan(ac, ac.objectId, MSFS_2020.value.load());
    ac.hasFlightPlan = 1;
}

void lf_initialLights(LiveAircraft& ac) {
    const uint32_t obj = ac.objectId;
    const bool rotor = isRotor(ac);
    if (!ac.stream.empty() && ac.stream.front().airborne) {
        lf_queueEvent(obj, vsim::kEvEngineAutoStart, 0);
        if (!rotor) lf_queueEvent(obj, vsim::kEvSpoilersSet, 0);
        const uint32_t low = ac.position[kPosAlt] <= 10000.0 ? 1 : 0;
        lf_queueEvents(obj, {{vsim::kEvNavLightsSet, 1},
                             {vsim::kEvBeaconLightsSet, 1},
                             {vsim::kEvLandingLightsSet, low},
                             {vsim::kEvTaxiLightsSet, 0},
                             {vsim::kEvStrobesSet, 1},
                             {vsim::kEvLogoLightsSet, low},
                             {vsim::kEvCabinLightsSet, ac.heightAglFt >= 2000.0 ? 1u : 0u}});
        ac.simState = SimState::Active;
        return;
    }
    const bool parked = ac.phase == MovementPhase::Parked;
    if (!rotor) lf_queueEvent(obj, vsim::kEvSpoilersSet, 0);
    if (parked)
        lf_queueEvent(obj, vsim::kEvEngineAutoShutdown, 0);
    else
        lf_queueEvent(obj, vsim::kEvEngineAutoStart, 0);
    const uint32_t nav = parked ? (NAV_LIGHTS_WHILE_PARKED.value.load() ? 1u : 0u) : 1u;
    lf_queueEvents(obj, {{vsim::kEvNavLightsSet, nav},
                         {vsim::kEvBeaconLightsSet, parked ? 0u : 1u},
                         {vsim::kEvLandingLightsSet, 0},
                         {vsim::kEvTaxiLightsSet, ac.phase == MovementPhase::Taxi ? 1u : 0u},
                         {vsim::kEvStrobesSet, 0},
                         {vsim::kEvLogoLightsSet, 1},
                         {vsim::kEvCabinLightsSet, 1}});
    const uint32_t throttle = rotor ? 4u : 0u;
    if (ac.throttleIndex != throttle) {
        lf_queueEvent(obj, vsim::kEvThrottleSet, kThrottleSteps[throttle]);
        ac.throttleIndex = throttle;
    }
    if (!rotor) {
        const uint32_t flaps = ac.phase == MovementPhase::Taxi ? 1u : 0u;
        if (ac.flapsIndex != flaps) {
            lf_queueEvent(obj, vsim::kEvFlapsSet, kFlapsSteps[flaps]);
            ac.flapsIndex = flaps;
        }
    }
    ac.simState = SimState::Active;
}

void lf_onGroundContact(LiveAircraft& ac) {
    if (ac.simState == SimState::RemovingFromSim || ac.phase == MovementPhase::TakeOff) return;
    if (ac.flareStage != 0 || ac.landing) {
        ac.derotating = 1;
        ac.rollingOut = 1;
        ac.landing = 0;
        ac.landed = 1;
        // The runway's direction is where the aircraft goes, which a crab into the wind leaves off its nose.
        const double east = ac.lonStep * std::cos(ac.position[kPosLat] * kDeg);
        ac.touchdownHeading = (ac.latStep != 0.0 || east != 0.0)
                                  ? std::fmod(std::atan2(east, ac.latStep) + 2.0 * M_PI, 2.0 * M_PI)
                                  : ac.position[kPosHeading];
        if (!isRotor(ac)) lf_queueEvent(ac.objectId, vsim::kEvSpoilersSet, 16383);
        if (ac.category != static_cast<uint32_t>(AircraftCategory::Light))
            lf_setSpoilerThrottle(ac.objectId, 100.0, ac.titlePrefixFlag ? -100.0 : 100.0);
        if (ac.rolloutTicks == 0) {
            gf_log(fmt::format("{} ! onGround slots {:.1F}", acLabel(ac), 0.0));
        } else {
            // Level the wings and lower the nose to the ground attitude over the roll-out.
            ac.bankStep = -ac.position[kPosBank] / ac.rolloutTicks;
            ac.pitchStep = (ac.staticPitch - ac.position[kPosPitch]) / ac.rolloutTicks;
        }
        standCheckList.push_back(ac.id);
    }
    ac.onGround = 1;
    ac.altStep = 0.0;
    ac.rotationCountdown = 1;
}
