// The plausibility filters of a live aircraft's ground reports, and the stops they show (engine/ground_reports.h).
//
// Threads: run thread (the aircraft belong to the engine tick).
// Units: knots, nautical miles, metres, radians, seconds between reports; ticks of 10 ms.
#include "engine/ground_reports.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include <fmt/format.h>

#include "engine/air_path.h"
#include "engine/engine_state.h"
#include "engine/ground_way.h"
#include "engine/motion_detail.h"
#include "engine/motion_limits.h"
#include "foundation/engine_clock.h"
#include "foundation/geodesy.h"
#include "foundation/log.h"

namespace reports {

double distNm(double lat1, double lon1, double lat2, double lon2) {
    return gf_distanceNm(LatLon{lat1, lon1}, LatLon{lat2, lon2});
}

double angleDiffRad(double a, double b) { return std::fabs(std::remainder(a - b, 2.0 * M_PI)); }

double bearingRad(const StreamPoint& from, const StreamPoint& to) {
    return gf_initialBearing(LatLon{from.latitude, from.longitude}, LatLon{to.latitude, to.longitude});
}

namespace {

using motion::kDeg;

constexpr double kJitterKt = 1.0;

// Whether a point close to the last one is the aircraft standing there: its feed reports it standing, or its
// positions move it less than a creep (a standing aircraft's reported position jitters by a few metres).
bool standsStill(const StreamPoint& last, const StreamPoint& p) {
    if (p.groundSpeedKt <= kStandingKt) return true;
    const int32_t dt = tickDiff(p.tick, last.tick);
    if (dt <= 0) return true;
    return distNm(p.latitude, p.longitude, last.latitude, last.longitude) * 360000.0 / dt <= kJitterKt;
}

constexpr double kStopBoxDeg = 0.00015;

// How fast a point has its feed's place drift off the stop its stream ends in since the stop began, kt.
double driftKt(const LiveAircraft& ac, const StreamPoint& p) {
    const StreamPoint& stop = ac.stream.back();
    const int32_t dt = tickDiff(p.tick, ac.stopSinceTick);
    if (dt <= 0) return 1e9;
    return distNm(p.latitude, p.longitude, stop.latitude, stop.longitude) * 360000.0 / dt;
}

// A ground report's speed far above what its position and time show against the last report is one the feed kept
// from before (it reports a landing's touchdown speed on along the taxiway): the positions say how fast it goes.
constexpr double kStaleSpeedFactor = 2.0;
constexpr double kStaleSpeedMarginKt = 10.0;
constexpr double kMovesKt = 1.0;
// Positions this far apart show the way they go, whatever their jitter.
constexpr double kStaleTrackShowsM = 3.0;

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
constexpr double kAheadRad = 20.0 * kDeg;

// A ground report off the aircraft's way: between two on it, the step out to it and the step back both faster than the
// aircraft goes where the step from the one before to the one after is not, the detour longer than a report's jitter;
// or, where its way runs straight on from the leg before (within kStrayStraightDeg) past the report, a report that
// lies kStrayAsideM or more to the side of it, kStrayTurnDeg or more off the way. The first report of an aircraft not
// yet created is measured against the two after it. The aircraft taxis past it, along its way.
constexpr double kStrayDetourNm = 20.0 / 1852.0;
constexpr double kStrayAsideM = 10.0;
constexpr double kStrayStraightDeg = 25.0;
constexpr double kStrayTurnDeg = 20.0;
// A leg shorter than this shows no way.
constexpr double kStrayLegM = 5.0;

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
    const double brKt = br * 360000.0 / (toL + toR);
    const double limitKt = kTaxiJumpFactor * std::max({b.groundSpeedKt, rKt, brKt}) + kStaleSpeedMarginKt;
    if (brKt > limitKt) return false;
    if (bl + lr > br + kStrayDetourNm && bl * 360000.0 / toL > limitKt && lr * 360000.0 / toR > limitKt) return true;
    if (a == nullptr) return false;
    double ax, ay, rx, ry, lx, ly;
    flatM(*a, b.latitude, b.longitude, ax, ay);
    flatM(b, rLat, rLon, rx, ry);
    flatM(b, l.latitude, l.longitude, lx, ly);
    const double rm = std::hypot(rx, ry);
    if (std::hypot(ax, ay) < kStrayLegM || rm < kStrayLegM) return false;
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

}  // namespace

// Whether a ground report has the aircraft still stand at the stop its stream ends in: close to it and standing (as
// lf_markStop makes a stop of it), or, where it repeats the place of the report before it at that stop, drifting off
// it no faster than a jitter since the stop began, whatever speed it reports.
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
    if (rec.latitude != ac.lastReportLatitude || rec.longitude != ac.lastReportLongitude)
        ac.lastReportPlaceTime = rec.timestamp;
    ac.lastReportLatitude = rec.latitude;
    ac.lastReportLongitude = rec.longitude;
    ac.lastReportTime = rec.timestamp;
    ac.lastReportAfterFeedTime = ac.lastFeedTime;
    ac.lastReportKt = rec.groundSpeedKt;
    ac.lastReportVsFpm = std::isfinite(rec.verticalSpeed) ? static_cast<float>(rec.verticalSpeed) : 0.0f;
    ac.lastReportOnGround = rec.airborne ? 0 : 1;
}

// The last report's speed was as stale when it kept the same figure: it gives way to the positions too, so that the
// jump from the one to the other is none. So does a track (or a heading) of those reports that has the aircraft go
// more than a right angle off the way its positions go: it is as stale (its approach's, or its roll-out's), and taken
// for its nose it would have a taxi forwards seen as a push-back. (A push-back reports a walking pace, no stale
// speed.)
void correctStaleGroundSpeed(StreamPoint& last, TrafficRecord& rec, double dtSec) {
    const double shownKt = distNm(last.latitude, last.longitude, rec.latitude, rec.longitude) * 3600.0 / dtSec;
    // Positions that do not move at all are the stale ones: the speed is kept.
    if (shownKt < kMovesKt || rec.groundSpeedKt <= kStaleSpeedFactor * shownKt + kStaleSpeedMarginKt) return;
    const bool sameFigure = last.groundSpeedKt == rec.groundSpeedKt;
    if (sameFigure) last.groundSpeedKt = shownKt;
    rec.groundSpeedKt = shownKt;
    if (distNm(last.latitude, last.longitude, rec.latitude, rec.longitude) * 1852.0 < kStaleTrackShowsM) return;
    const double wayDeg =
        gf_initialBearing(LatLon{last.latitude, last.longitude}, LatLon{rec.latitude, rec.longitude}) *
        motion::kRad2Deg;
    auto offTheWay = [wayDeg](double deg) { return std::fabs(std::remainder(deg - wayDeg, 360.0)) > 90.0; };
    auto alongTheWay = [&](auto& report) {
        if (offTheWay(report.trackDeg)) report.trackDeg = wayDeg;
        if (report.hasTrueHeading && offTheWay(report.trueHeadingRad * motion::kRad2Deg))
            report.trueHeadingRad = wayDeg * motion::kDeg;
    };
    if (sameFigure) alongTheWay(last);
    alongTheWay(rec);
}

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
    // The stream keeps only the points still ahead of the aircraft: the way it came to b is then that of its feed's
    // last report on the ground before b, of those noted, 5 m from b at least.
    StreamPoint noted;
    if (a == nullptr) {
        const GroundRecentReports& r = ac.recentOnGround;
        for (size_t k = 0; k < r.count; ++k) {
            const size_t i = r.newest(k);
            if (tickDiff(r.tick[i], b.tick) >= 0) continue;
            double x, y;
            flatM(b, r.latitude[i], r.longitude[i], x, y);
            if (std::hypot(x, y) < kStrayLegM) continue;
            noted.latitude = r.latitude[i];
            noted.longitude = r.longitude[i];
            a = &noted;
            break;
        }
    }
    if (!strayBetween(a, b, l, rec.latitude, rec.longitude, rec.groundSpeedKt, rec.tick)) return false;
    st.pop_back();
    return true;
}

namespace {

// A point made a stop: a new stop begins unless the stream already ends in one at its place. It began when its feed
// was at that place (the point before it there), so that a drift is measured over all the time its feed stood.
void noteStop(LiveAircraft& ac, const StreamPoint& p) {
    const StreamPoint& last = ac.stream.back();
    if (!(last.engineFlag && last.latitude == p.latitude && last.longitude == p.longitude))
        ac.stopSinceTick = last.tick;
    ac.lastReportAtStop = 1;
}

}  // namespace

bool lf_markStop(LiveAircraft& ac, StreamPoint& p) {
    const StreamPoint& last = ac.stream.back();
    const bool active = ac.simState == SimState::Active;
    p.engineFlag = (p.latitude == last.latitude && p.longitude == last.longitude) ? 1 : 0;
    // A helicopter's repeated position is its hover, or where it is on its way a stale one, which an aeroplane's is.
    if (ac.category == static_cast<uint32_t>(AircraftCategory::Rotorcraft) &&
        !(p.engineFlag && airpath::onItsWay(p) && airpath::onItsWay(last)))
        return true;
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

namespace {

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

}  // namespace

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

}  // namespace reports
