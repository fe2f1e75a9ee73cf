// Live-list merge: every feed record becomes a new point of a known live aircraft, a new live
// aircraft, or nothing. The filters keep each aircraft's stream of timed positions clean.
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

namespace {

constexpr double kDeg = 0.017453292519943295;

double distNm(double lat1, double lon1, double lat2, double lon2) {
    return gf_distanceNm(LatLon{lat1, lon1}, LatLon{lat2, lon2});
}

// Absolute difference of two tracks in degrees, 0..180.
double trackDiffDeg(double a, double b) {
    // Reported tracks lie within 0..360: the remainder is needed only for one beyond.
    double d = std::fabs(a - b);
    if (!(d < 360.0)) d = std::fmod(d, 360.0);
    return d > 180.0 ? 360.0 - d : d;
}

// Absolute difference of two angles in radians, 0..pi.
double angleDiffRad(double a, double b) { return std::fabs(std::remainder(a - b, 2.0 * M_PI)); }

double bearingRad(const StreamPoint& from, const StreamPoint& to) {
    return gf_initialBearing(LatLon{from.latitude, from.longitude}, LatLon{to.latitude, to.longitude});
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

// Faster than this (its feed's report, and its positions over their times) an aircraft on the ground does not
// stand: it creeps.
constexpr double kStandingKt = 2.0;
constexpr double kJitterKt = 1.0;

// Whether a point close to the last one is the aircraft standing there: its feed reports it standing, or its
// positions move it less than a creep (a standing aircraft's reported position jitters by a few metres).
bool standsStill(const StreamPoint& last, const StreamPoint& p) {
    if (p.groundSpeedKt <= kStandingKt) return true;
    const int32_t dt = tickDiff(p.tick, last.tick);
    if (dt <= 0) return true;
    return distNm(p.latitude, p.longitude, last.latitude, last.longitude) * 360000.0 / dt <= kJitterKt;
}

// Whether a ground report has the aircraft still stand at the stop its stream ends in: close to it and standing (as
// lf_markStop makes a stop of it), or, where it repeats the place of the report before it at that stop, drifting off
// it no faster than a jitter since the stop began, whatever speed it reports.
constexpr double kStopBoxDeg = 0.00015;
double driftKt(const LiveAircraft& ac, const StreamPoint& p);
bool standsAtItsStop(const LiveAircraft& ac, const TrafficRecord& rec, bool repeatsAtStop) {
    if (ac.stream.empty() || rec.airborne) return false;
    const StreamPoint& last = ac.stream.back();
    if (!last.engineFlag || last.airborne) return false;
    StreamPoint p = last;
    p.latitude = rec.latitude;
    p.longitude = rec.longitude;
    p.groundSpeedKt = rec.groundSpeedKt;
    p.tick = rec.tick;
    const bool near = std::fabs(rec.latitude - last.latitude) <= kStopBoxDeg &&
                      std::fabs(rec.longitude - last.longitude) <= kStopBoxDeg;
    if (repeatsAtStop && driftKt(ac, p) <= kJitterKt) return true;
    return near && standsStill(last, p);
}

// Whether a ground report repeats the place of its feed's report before it, kept or not, within a stop's box and no
// faster than a jitter over the time between their time stamps, its speed standing, as it was (stale) or falling: its
// feed stands there (a speed that rises by more than a jitter while the place stays is one of setting off). A report
// given again (its time stamp the same) is none.
bool repeatsItsLastPlace(const LiveAircraft& ac, const TrafficRecord& rec) {
    if (rec.airborne) return false;
    const double dtSec = rec.timestamp - ac.lastReportTime;
    if (rec.groundSpeedKt > kStandingKt && rec.groundSpeedKt - ac.lastReportKt > kJitterKt) return false;
    if (!ac.lastReportOnGround || rec.airborne || !(dtSec > 0.0) ||
        std::fabs(rec.latitude - ac.lastReportLatitude) > kStopBoxDeg ||
        std::fabs(rec.longitude - ac.lastReportLongitude) > kStopBoxDeg)
        return false;
    return distNm(rec.latitude, rec.longitude, ac.lastReportLatitude, ac.lastReportLongitude) * 3600.0 / dtSec <=
           kJitterKt;
}

void noteReport(LiveAircraft& ac, const TrafficRecord& rec) {
    if (!(rec.timestamp > ac.lastReportTime)) return;
    ac.lastReportLatitude = rec.latitude;
    ac.lastReportLongitude = rec.longitude;
    ac.lastReportTime = rec.timestamp;
    ac.lastReportKt = rec.groundSpeedKt;
    ac.lastReportOnGround = rec.airborne ? 0 : 1;
}

// A ground report's speed far above what its position and time show against the last report is one the feed kept
// from before (it reports a landing's touchdown speed on along the taxiway): the positions say how fast it goes.
constexpr double kStaleSpeedFactor = 2.0;
constexpr double kStaleSpeedMarginKt = 10.0;
constexpr double kMovesKt = 1.0;
// The last report's speed was as stale when it kept the same figure: it gives way to the positions too, so that the
// jump from the one to the other is none.
void correctStaleGroundSpeed(StreamPoint& last, TrafficRecord& rec, double dtSec) {
    const double shownKt = distNm(last.latitude, last.longitude, rec.latitude, rec.longitude) * 3600.0 / dtSec;
    // Positions that do not move at all are the stale ones: the speed is kept.
    if (shownKt < kMovesKt || rec.groundSpeedKt <= kStaleSpeedFactor * shownKt + kStaleSpeedMarginKt) return;
    if (last.groundSpeedKt == rec.groundSpeedKt) last.groundSpeedKt = shownKt;
    rec.groundSpeedKt = shownKt;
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
// ground.
constexpr double kStaleAltitudeFt = 1000.0;
constexpr double kNearParkAirportNm = 10.0;

// Faster than this between two ground reports an aircraft is no longer taxiing: it rolls on the runway.
constexpr double kRunwayRollKt = 43.0;
// The fastest a ground report may put an aircraft on its runway roll, and how much faster than its taxi speed it
// may seem to taxi between two reports (their positions are not exact).
constexpr double kFastestRollKt = 250.0;
constexpr double kTaxiJumpFactor = 1.5;
constexpr double kTaxiJumpFloorKt = 30.0;
// A step within this of the way the leg before it went goes straight on; a leg shorter in time shows no speed.
constexpr double kStraightOnRad = 20.0 * kDeg;
constexpr int32_t kLegShowsTicks = 50;
// A report that has the aircraft go backwards faster than this is not one of an aircraft taxiing forward, nor one
// further round from its way than kTurnsBackRad.
constexpr double kReversingKt = 10.0;
constexpr double kTurnsBackRad = 150.0 * kDeg;

// Whether a ground report following a ground report shows what the aircraft can do: no jump faster than its taxi
// (or runway roll) allows, and no run backwards against its heading. One that does not is passed over: the feed's
// position is wrong, and the next report will be right again.
// Whether the aircraft can have gone from a point to a ground report in the time between: no faster than it taxis,
// or than its reports say it goes (a roll speeds up from one report to the next), or than a runway roll.
bool groundMovePlausible(const LiveAircraft& ac, const StreamPoint& last, const TrafficRecord& rec, double dtSec) {
    if (dtSec <= 0.0) return false;
    const double shownKt = distNm(last.latitude, last.longitude, rec.latitude, rec.longitude) * 3600.0 / dtSec;
    const bool roll =
        ac.takingOff || ac.rollingOut || (rec.groundSpeedKt >= kRunwayRollKt && last.groundSpeedKt >= kRunwayRollKt);
    // Where its feed reports no speed (or a stale one), its positions tell it: a step straight on from the leg before
    // it may be as much faster as an aircraft speeding up on its roll gets.
    double legKt = 0.0;
    if (ac.stream.size() >= 2 && &last == &ac.stream.back()) {
        const StreamPoint& before = ac.stream[ac.stream.size() - 2];
        const int32_t legTicks = tickDiff(last.tick, before.tick);
        if (legTicks >= kLegShowsTicks && !before.airborne &&
            angleDiffRad(bearingRad(before, last), gf_initialBearing(LatLon{last.latitude, last.longitude},
                                                                     LatLon{rec.latitude, rec.longitude})) <=
                kStraightOnRad) {
            legKt = distNm(before.latitude, before.longitude, last.latitude, last.longitude) * 360000.0 / legTicks;
            // A leg that sets off from a stand-still ends at up to twice its own speed, and a roll straight on from it
            // goes on speeding up as fast as a take-off roll does: a roll whose feed reports no speed shows itself
            // by its positions.
            if (before.engineFlag) legKt *= 2.0;
            legKt += limits::accelerationOf(ac).rollUp * dtSec;
        }
    }
    const double reportedKt = std::max({rec.groundSpeedKt, last.groundSpeedKt, legKt});
    const double limitKt =
        roll ? kFastestRollKt
             : std::max(kTaxiJumpFactor * kTaxiJumpFloorKt, kTaxiJumpFactor * reportedKt + kStaleSpeedMarginKt);
    return shownKt <= limitKt;
}

// A report straight ahead of the aircraft's nose (within kAheadRad) that a roll along the runway reaches from its last
// point in the time between (on the ground, or off it after its take-off); or one its feed went to from there along
// the track the report gives (an aircraft behind its feed may still be turning onto the runway its feed lined up on).
constexpr double kAheadRad = 20.0 * kDeg;
bool rolledOnAhead(const LiveAircraft& ac, const TrafficRecord& rec, double dtSec) {
    if (dtSec <= 0.0 || ac.stream.empty()) return false;
    const StreamPoint& last = ac.stream.back();
    if (distNm(last.latitude, last.longitude, rec.latitude, rec.longitude) * 3600.0 / dtSec > kFastestRollKt)
        return false;
    const LatLon to{rec.latitude, rec.longitude};
    const double bearing = gf_initialBearing(LatLon{ac.position[kPosLat], ac.position[kPosLon]}, to);
    if (angleDiffRad(bearing, ac.position[kPosHeading]) <= kAheadRad) return true;
    return rec.groundSpeedKt > 0.0 &&
           angleDiffRad(gf_initialBearing(LatLon{last.latitude, last.longitude}, to), rec.trackDeg * kDeg) <= kAheadRad;
}

bool groundReportPlausible(const LiveAircraft& ac, const TrafficRecord& rec, double dtSec) {
    if (dtSec <= 0.0 || (ac.phase == MovementPhase::PushingBack && !ac.reversing) ||
        ac.phase == MovementPhase::PushedBack)
        return true;
    const StreamPoint& last = ac.stream.back();
    if (!groundMovePlausible(ac, last, rec, dtSec)) return false;
    // A report back along its way while its feed says it goes on is a position gone wrong, however slow its step back
    // looks: kept, it would turn the aircraft round, and every report after it would seem to turn back.
    if (gw_liesBackAlongItsWay(ac, rec) || gw_flipsBack(ac, rec)) return false;
    const double shownKt = distNm(last.latitude, last.longitude, rec.latitude, rec.longitude) * 3600.0 / dtSec;
    if (shownKt <= kReversingKt) return true;
    // The way it goes at the end of its stream: its last leg there, when that is long enough to tell (the nose of
    // an aircraft that stands is no guide: it may turn on the spot before it goes on).
    constexpr double kLegNm = 5.0 / 1852.0;
    if (ac.stream.size() < 2) return true;
    const StreamPoint& before = ac.stream[ac.stream.size() - 2];
    if (distNm(before.latitude, before.longitude, last.latitude, last.longitude) < kLegNm) return true;
    const double heading = bearingRad(before, last);
    StreamPoint to = last;
    to.latitude = rec.latitude;
    to.longitude = rec.longitude;
    // Further round than a right angle (a sharp corner between reports far apart) only where an arc the aircraft can
    // turn on leads there; never back the way it came.
    const double off = angleDiffRad(bearingRad(last, to), heading);
    if (off <= 0.5 * M_PI) return true;
    if (off > kTurnsBackRad) return false;
    const double chordM = distNm(last.latitude, last.longitude, rec.latitude, rec.longitude) * 1852.0;
    return chordM >= 2.0 * limits::turnRadiusM(ac) * std::sin(off);
}

// A ground report off the aircraft's way: between two on it, the step out to it and the step back both faster than the
// aircraft goes where the step from the one before to the one after is not, the detour longer than a report's jitter;
// or, where its way runs straight on from the leg before (within kStrayStraightDeg) past the report, a report that
// lies kStrayAsideM or more to the side of it, kStrayTurnDeg or more off the way. The first report of an aircraft not
// yet created is measured against the two after it. The aircraft taxis past it, along its way.
constexpr double kStrayDetourNm = 20.0 / 1852.0;
constexpr double kStrayAsideM = 10.0;
constexpr double kStrayStraightDeg = 25.0;
constexpr double kStrayTurnDeg = 20.0;

// Flat metres east and north from a to b.
void flatM(const StreamPoint& a, double lat, double lon, double& x, double& y) {
    x = (lon - a.longitude) * 111132.95 * std::cos(a.latitude * kDeg);
    y = (lat - a.latitude) * 111132.95;
}
double angleDeg(double ax, double ay, double bx, double by) {
    return std::fabs(std::remainder(std::atan2(ax, ay) - std::atan2(bx, by), 2.0 * M_PI)) / kDeg;
}

// Whether l is a stray between b (before it, a before b where known) and r (after it), each with its tick.
bool strayBetween(const StreamPoint* a, const StreamPoint& b, const StreamPoint& l, double rLat, double rLon,
                  double rKt, uint32_t rTick) {
    const int32_t toL = tickDiff(l.tick, b.tick), toR = tickDiff(rTick, l.tick);
    if (toL <= 0 || toR <= 0) return false;
    const double bl = distNm(b.latitude, b.longitude, l.latitude, l.longitude);
    const double lr = distNm(l.latitude, l.longitude, rLat, rLon);
    const double br = distNm(b.latitude, b.longitude, rLat, rLon);
    if (bl + lr <= br + kStrayDetourNm) return false;
    const double brKt = br * 360000.0 / (toL + toR);
    const double limitKt = kTaxiJumpFactor * std::max({b.groundSpeedKt, rKt, brKt}) + kStaleSpeedMarginKt;
    if (brKt > limitKt) return false;
    if (bl * 360000.0 / toL > limitKt && lr * 360000.0 / toR > limitKt) return true;
    if (a == nullptr) return false;
    double ax, ay, rx, ry, lx, ly;
    flatM(*a, b.latitude, b.longitude, ax, ay);
    flatM(b, rLat, rLon, rx, ry);
    flatM(b, l.latitude, l.longitude, lx, ly);
    const double rm = std::hypot(rx, ry);
    if (std::hypot(ax, ay) < 5.0 || rm < 5.0) return false;
    const double aside = std::fabs(rx * ly - ry * lx) / rm;
    return aside >= kStrayAsideM && angleDeg(ax, ay, rx, ry) <= kStrayStraightDeg &&
           angleDeg(ax, ay, lx, ly) >= kStrayTurnDeg;
}

bool leadingStray(const StreamPoint& first, const StreamPoint& next, const TrafficRecord& rec) {
    const int32_t toNext = tickDiff(next.tick, first.tick), toRec = tickDiff(rec.tick, next.tick);
    if (toNext <= 0 || toRec <= 0) return false;
    double fx, fy, rx, ry;
    flatM(next, first.latitude, first.longitude, fx, fy);
    flatM(next, rec.latitude, rec.longitude, rx, ry);
    const double rm = std::hypot(rx, ry), fm = std::hypot(fx, fy);
    if (rm < 5.0 || fm < 5.0) return false;
    const double nextKt = rm / 1852.0 * 360000.0 / toRec;
    const double limitKt =
        kTaxiJumpFactor * std::max({next.groundSpeedKt, rec.groundSpeedKt, nextKt}) + kStaleSpeedMarginKt;
    if (nextKt > limitKt) return false;
    if (fm / 1852.0 * 360000.0 / toNext > limitKt) return true;
    return std::fabs(rx * fy - ry * fx) / rm >= kStrayAsideM && angleDeg(-fx, -fy, rx, ry) >= kStrayTurnDeg;
}

bool dropStrayGroundPoint(LiveAircraft& ac, const TrafficRecord& rec) {
    auto& st = ac.stream;
    if (st.size() < 2 || (ac.phase == MovementPhase::PushingBack && !ac.reversing) ||
        ac.phase == MovementPhase::PushedBack)
        return false;
    // The first report of an aircraft not yet created, against the next one and this one.
    if (ac.simState == SimState::Buffer && st.size() == 2) {
        if (st[0].airborne || st[1].airborne || st[0].engineFlag || st[1].engineFlag) return false;
        if (!leadingStray(st[0], st[1], rec)) return false;
        st.pop_front();
        return true;
    }
    const StreamPoint& b = st[st.size() - 2];
    const StreamPoint& l = st.back();
    if (b.airborne || l.airborne || l.engineFlag || tickDiff(l.tick, engineTick.load()) <= 0) return false;
    const StreamPoint* a = st.size() >= 3 && !st[st.size() - 3].airborne ? &st[st.size() - 3] : nullptr;
    if (!strayBetween(a, b, l, rec.latitude, rec.longitude, rec.groundSpeedKt, rec.tick)) return false;
    st.pop_back();
    return true;
}

// How fast a point has its feed's place drift off the stop its stream ends in since the stop began, kt.
double driftKt(const LiveAircraft& ac, const StreamPoint& p) {
    const StreamPoint& stop = ac.stream.back();
    const int32_t dt = tickDiff(p.tick, ac.stopSinceTick);
    if (dt <= 0) return 1e9;
    return distNm(p.latitude, p.longitude, stop.latitude, stop.longitude) * 360000.0 / dt;
}

// A point made a stop: a new stop begins unless the stream already ends in one at its place. It began when its feed
// was at that place (the point before it there), so that a drift is measured over all the time its feed stood.
void noteStop(LiveAircraft& ac, const StreamPoint& p) {
    const StreamPoint& last = ac.stream.back();
    if (!(last.engineFlag && last.latitude == p.latitude && last.longitude == p.longitude))
        ac.stopSinceTick = last.tick;
    ac.lastReportAtStop = 1;
}

bool lf_markStop(LiveAircraft& ac, StreamPoint& p) {
    const StreamPoint& last = ac.stream.back();
    const bool active = ac.simState == SimState::Active;
    p.engineFlag = (p.latitude == last.latitude && p.longitude == last.longitude) ? 1 : 0;
    if (ac.category == static_cast<uint32_t>(AircraftCategory::Rotorcraft)) return true;
    if (!p.engineFlag) {
        // A report at the stop its stream ends in that repeats the place of its feed's report before it stands there,
        // whatever speed it reports, as long as its feed's place drifts off the stop no faster than a jitter since the
        // stop began, also beyond the stop's box (positions that creep on while the aircraft stands); the stop keeps
        // how far they crept, which the aircraft makes up when its feed sets off.
        const bool near = std::fabs(p.latitude - last.latitude) <= kStopBoxDeg &&
                          std::fabs(p.longitude - last.longitude) <= kStopBoxDeg;
        const bool drifts = ac.reportStandsAtStop && last.engineFlag && driftKt(ac, p) <= kJitterKt;
        if (near || drifts) {
            if (p.airborne || (active && !ac.onGround) ||
                (ac.takingOff && p.groundSpeedKt > 0.0 && last.groundSpeedKt >= 50.0))
                return false;
            // An aircraft that creeps on at a slow taxi moves on: only one that stands (its feed says so, or its
            // positions only jitter about) stands here.
            if (!drifts && !standsStill(last, p)) return true;
            // It stands where it stood, turned as its feed now reports it.
            const uint32_t tick = p.tick;
            const StreamPoint reported = p;
            p = last;
            p.tick = tick;
            p.groundSpeedKt = 0.0;
            p.engineFlag = 1;
            p.trueHeadingRad = reported.trueHeadingRad;
            p.hasTrueHeading = reported.hasTrueHeading;
            p.feedHeading = reported.feedHeading;
            p.trackDeg = reported.trackDeg;
            p.creptM = static_cast<float>(distNm(reported.latitude, reported.longitude, last.latitude, last.longitude) *
                                          1852.0);
            noteStop(ac, p);
            return true;
        }
        if (p.groundSpeedKt == 0.0 && (ac.takingOff || p.airborne) && last.groundSpeedKt >= 50.0) return false;
        return true;
    }
    if (p.airborne || (active && !ac.onGround) || (ac.takingOff && p.groundSpeedKt > 0.0 && last.groundSpeedKt >= 30.0))
        return false;
    p.groundSpeedKt = 0.0;
    noteStop(ac, p);
    return true;
}

bool checkExtendingSituations(LiveAircraft& ac, StreamPoint& p) {
    if (ac.stream.empty()) {
        gf_logError(fmt::format("{} empty sz?", "checkExtendingSituations"));
        return false;
    }
    if (!ac.onGround && angleDiffRad(bearingRad(ac.stream.back(), p), ac.position[kPosHeading]) >= 100.0 * kDeg)
        return false;
    // On the ground its own points ahead give way to its feed's.
    if (ac.onGround) feedResumesOnTheGround(ac, p);
    ac.extendCount = 0;
    resetWindows(ac);
    ac.stream.front().tick = engineTick.load() + 1;
    ac.holding = 0;
    ac.holdStartTick = 0;
    return true;
}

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
    auto behind = [&](double limitDeg) {
        return angleDiffRad(bearingRad(ac.stream.back(), p), heading) >= limitDeg * kDeg;
    };
    if (ac.stream.size() >= 2) {
        if (behind(90.0)) {
            ac.stream.pop_back();
            if (ac.stream.size() >= 2 && behind(90.0)) ac.stream.pop_back();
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

void checkStops(LiveAircraft& ac, size_t k, const StreamPoint& p) {
    try {
        const size_t n = ac.stream.size();
        const StreamPoint& f = ac.stream[n - 1 - k];
        const StreamPoint& l = ac.stream.back();
        const double lasted = tickDiff(l.tick, f.tick) / 100.0;
        if (lasted >= 15.0 && distNm(p.latitude, p.longitude, f.latitude, f.longitude) > 0.011879049676025918) return;
        // Drop the k - 1 stop points after f (the last point stays as the end of the stop).
        ac.stream.erase(ac.stream.end() - static_cast<std::ptrdiff_t>(k), ac.stream.end() - 1);
    } catch (const std::exception& e) {
        gf_log(fmt::format("{}: num:{} {}", "checkStops", k, e.what()));
    }
}

void removeSmallStop(LiveAircraft& ac, const StreamPoint& p) {
    try {
        const size_t n = ac.stream.size();
        if (n < 3) return;
        for (size_t k = 1; k <= 5 && k < n; ++k) {
            if (!ac.stream[n - 1 - k].engineFlag) {
                checkStops(ac, k, p);
                return;
            }
        }
    } catch (const std::exception& e) {
        gf_log(fmt::format("{}: {}", "removeSmallStop", e.what()));
    }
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
            } else if (ac.phase == MovementPhase::Taxi && gf_showsTakeOffRoll(last, p)) {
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
// A fresher report moves the points before it back by no more than this (the time between the reports of a feed in
// the air, a few seconds).
constexpr int32_t kFreshnessTicks = 500;
void spaceByItsTimeStamp(LiveAircraft& ac, TrafficRecord& rec, double sinceLastSec) {
    if (ac.lastFeedTick == 0 || !std::isfinite(sinceLastSec) || sinceLastSec <= 0.0 || sinceLastSec > 60.0) return;
    const uint32_t spaced = ac.lastFeedTick + static_cast<uint32_t>(sinceLastSec * 100.0 + 0.5);
    const int32_t off = tickDiff(rec.tick, spaced);
    if (off < 0 && off >= -kFreshnessTicks && ac.simState == SimState::Buffer) {
        for (StreamPoint& p : ac.stream) p.tick += static_cast<uint32_t>(off);
        ac.lastFeedTick += static_cast<uint32_t>(off);
        if (ac.stopSinceTick != 0) ac.stopSinceTick += static_cast<uint32_t>(off);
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
        if (rec.airborne && !ac.stream.back().airborne && groundKnown()) {
            // Since the last report on the ground, by its time stamp where the stream left it out.
            const double sec = std::max({tickDiff(rec.tick, ac.stream.back().tick) / 100.0, 0.0,
                                         ac.lastReportOnGround && std::isfinite(rec.timestamp - ac.lastReportTime)
                                             ? rec.timestamp - ac.lastReportTime
                                             : 0.0});
            const double groundFt = ac.onGround ? ac.position[kPosAlt] - ac.heightAglFt : currentAirport.altitude;
            if (rec.altitudeFt - groundFt > limits::kLiftOffClimbMaxFpm / 60.0 * sec + kStaleAltitudeFt) {
                rec.altitudeFt = 0.0;
                rec.verticalSpeed = 0.0;
                rec.airborne = 0;
            }
        }
        repeatsPlace = repeatsItsLastPlace(ac, rec);
        atStop = repeatsPlace && ac.lastReportAtStop;
        const double beforeLatitude = ac.lastReportLatitude, beforeLongitude = ac.lastReportLongitude;
        const double beforeTime = ac.lastReportTime;
        noteReport(ac, rec);
        // A stray report before this one is dropped first; this one is then measured against the one before it.
        if (dt > 1.0 && ac.extendCount < 1 && !ac.holding && !rec.airborne && dropStrayGroundPoint(ac, rec))
            dt = tickDiff(rec.tick, ac.stream.back().tick) / 100.0;
        if (dt > 1.0 && ac.extendCount < 1 && !rec.airborne && !ac.stream.back().airborne)
            correctStaleGroundSpeed(ac.stream.back(), rec, dt);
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
    if (ac.simState == SimState::Buffer && nearParkElevation(rec.altitudeFt)) return true;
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
