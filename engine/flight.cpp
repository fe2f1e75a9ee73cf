// Take-off, flight and landing of live aircraft: the aim step in the air and on the runway, the
// configuration by height (gear, flaps, throttle, lights), rotation and climb-out, the flare, the
// roll-out, and the per-tick motion step that applies the step values.
//
// The engine does not simulate flight: at each advance it computes per-tick steps that bring the
// aircraft to its aim point at that point's tick, and every tick adds them.
#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <optional>

#include <fmt/format.h>

#include "airports/parking.h"
#include "engine/air_path.h"
#include "engine/engine_state.h"
#include "engine/ground_steer.h"
#include "engine/motion_detail.h"
#include "engine/motion_limits.h"
#include "engine/stands.h"
#include "feed/feed_intake.h"
#include "feed/readers.h"
#include "feed/record_parser.h"
#include "foundation/geodesy.h"
#include "foundation/log.h"
#include "platform/sim/sim_api.h"
#include "simlink/commands.h"

using namespace motion;

namespace {

// How much faster than its feed, or slower than its estimated speed, an aircraft may move to keep its feed's time.
constexpr double kPaceFactor = 1.5;

bool isRotor(const LiveAircraft& ac) { return ac.category == static_cast<uint32_t>(AircraftCategory::Rotorcraft); }
bool isLight(const LiveAircraft& ac) { return ac.category == static_cast<uint32_t>(AircraftCategory::Light); }

LatLon latLonOf(const StreamPoint& p) { return {p.latitude, p.longitude}; }
LatLon latLonOf(const LiveAircraft& ac) { return {ac.position[kPosLat], ac.position[kPosLon]}; }

double clampAbs(double v, double limit) { return std::clamp(v, -limit, limit); }

uint32_t nowTick() { return engineTick.load(); }

// The aircraft's distance from the selected airport, nm.
double airportDistanceNm(const LiveAircraft& ac) {
    return gf_distanceNm(latLonOf(ac), LatLon{currentAirport.latitude, currentAirport.longitude});
}

bool airportWithin10Nm(const LiveAircraft& ac) { return airportSelected() && airportDistanceNm(ac) <= 10.0; }

// The ground under the aircraft as the simulator last reported it: its altitude less its height above the ground.
// The simulator reports the height up to 2500 ft above the ground, where it matters here.
double groundUnderFt(const LiveAircraft& ac) { return ac.position[kPosAlt] - ac.heightAglFt; }

// A point's height above the ground under the aircraft (0 for a point on the ground).
double heightOverGroundFt(const LiveAircraft& ac, const StreamPoint& p) {
    return p.airborne ? p.altitudeFt - groundUnderFt(ac) : 0.0;
}

// A feed point this close above the ground is where the aircraft touches down or rolls out: without the field's
// elevation the feed reports a landing's roll as off the ground at the field's height.
constexpr double kAtTheGroundFt = 100.0;
// A feed that levels off at the ground and climbs above kAtTheGroundFt again within this long flies a low approach.
constexpr int32_t kClimbsAwayTicks = 2000;
// A landing whose feed levels off higher than this above the ground, away from the park airport, is none (yet).
constexpr double kLevelOffFt = 200.0;
// A ground point this fast is on the runway, in a take-off roll or a roll-out.
constexpr double kRollKt = 43.0;
// A feed point in the air lower than this over the ground is a roll's, of a feed without the field's elevation.
constexpr double kRollsAtTheGroundFt = 50.0;
// A roll-out ends where the aircraft has turned off the runway at a taxi speed.
constexpr double kRollOutEndsKt = 30.0;

// A feed point passed in the air is kept for the feed's trend (feedTrendAt).
void rememberPassedAirPoint(LiveAircraft& ac, const StreamPoint& p) {
    airpath::remember(ac, p);
    // The points before a ground point belong to another flight (before a touch-and-go), or to none.
    if (!p.airborne) {
        ac.passedCount = 0;
        ac.passedNext = 0;
        ac.leftOutCount = 0;
        ac.leftOutNext = 0;
        return;
    }
    if (p.continuation) return;
    ac.passedInAir[ac.passedNext] =
        PassedAirPoint{p.tick, static_cast<float>(p.altitudeFt), static_cast<float>(p.verticalSpeed)};
    ac.passedNext = static_cast<uint8_t>((ac.passedNext + 1) % kPassedAirPoints);
    if (ac.passedCount < kPassedAirPoints) ++ac.passedCount;
}

// An aircraft that takes off or flies an approach holds no stand any more (an arrival may have been given
// one before it went back to taxi): the stand is offered again.
void leaveStandBehind(LiveAircraft& ac) {
    lf_releaseStand(ac);
    ac.standLatitude = 0.0;
    ac.standLongitude = 0.0;
    ac.standHeading = 0.0;
    ac.standId = 0;
    ac.cargo = 0;
}

}  // namespace

void gf_rememberLeftOutAirReport(LiveAircraft& ac, const TrafficRecord& rec) {
    if (!rec.airborne || (ac.leftOutCount > 0 && rec.timestamp == ac.leftOutTime)) return;
    // One that repeats the altitude of the report before it tells nothing new: in a climb or a descent it is a reading
    // the transponder held, and a row of those would draw the trend level where the aircraft went on.
    const PassedAirPoint* newest =
        ac.leftOutCount > 0 ? &ac.leftOutInAir[(ac.leftOutNext + kPassedAirPoints - 1) % kPassedAirPoints] : nullptr;
    const bool newestLast = newest && (ac.stream.empty() || tickDiff(newest->tick, ac.stream.back().tick) > 0);
    const double before = newestLast ? newest->altitudeFt : ac.stream.empty() ? NAN : ac.stream.back().altitudeFt;
    ac.leftOutTime = rec.timestamp;
    if (rec.altitudeFt == before) return;
    ac.leftOutInAir[ac.leftOutNext] =
        PassedAirPoint{rec.tick, static_cast<float>(rec.altitudeFt), static_cast<float>(rec.verticalSpeed)};
    ac.leftOutNext = static_cast<uint8_t>((ac.leftOutNext + 1) % kPassedAirPoints);
    if (ac.leftOutCount < kPassedAirPoints) ++ac.leftOutCount;
}

// ---------------------------------------------------------------- shared numbers

namespace motion {

int32_t ticksFor(double distanceNm, double speedKt, int32_t minTicks) {
    if (!(speedKt > 0.0)) speedKt = 1.0;
    if (!std::isfinite(distanceNm) || distanceNm < 0.0) distanceNm = 0.0;
    const double t = std::round(distanceNm * 360000.0 / speedKt);
    // A week of ticks is more than any leg needs; the cap keeps the conversion defined.
    const double capped = std::min(t, 60480000.0);
    return std::max(static_cast<int32_t>(capped), minTicks);
}

// Both run every tick for every aircraft: an angle already in range (nearly always) skips the remainder.
double normalizeAngle(double a) {
    if (a > -kPi && a <= kPi) return a;
    if (!std::isfinite(a)) return 0.0;
    a = std::fmod(a, kTwoPi);
    if (a > kPi) a -= kTwoPi;
    if (a <= -kPi) a += kTwoPi;
    return a;
}

double wrapHeading(double a) {
    if (a >= 0.0 && a < kTwoPi) return a;
    if (!std::isfinite(a)) return 0.0;
    a = std::fmod(a, kTwoPi);
    if (a < 0.0) a += kTwoPi;
    if (a >= kTwoPi) a -= kTwoPi;
    return a;
}

double turnTowards(double heading, double target, double step) {
    const double diff = normalizeAngle(target - heading);
    if (std::fabs(diff) <= 0.5 * kDeg) return wrapHeading(heading);
    const double move = std::min(std::fabs(step), std::fabs(diff));
    return wrapHeading(heading + (diff > 0.0 ? move : -move));
}

int32_t ticksToAim(const LiveAircraft& ac) {
    if (ac.stream.size() < 2) return kMinTicks;
    return std::max(tickDiff(ac.stream[1].tick, nowTick()), kMinTicks);
}

void lowerWindows(LiveAircraft& ac) {
    ac.earlyWindowTicks = std::max(ac.earlyWindowTicks - 100, 1000);
    ac.lateWindowTicks = std::max(ac.lateWindowTicks - 100, 1000);
}

}  // namespace motion

int32_t motionPressureHpa() { return qnhHpa.load(); }

bool airportSelected() { return !currentAirport.icao.empty(); }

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

// ---------------------------------------------------------------- estimates

bool allAheadAirborne(const LiveAircraft& ac) {
    for (size_t i = 1; i < ac.stream.size(); ++i)
        if (!ac.stream[i].airborne) return false;
    return true;
}

bool allAheadFast(const LiveAircraft& ac) {
    const double takeOffKt = categoryValues(ac.category).takeOffSpeedKt;
    for (size_t i = 1; i < ac.stream.size(); ++i)
        if (ac.stream[i].groundSpeedKt < takeOffKt) return false;
    return true;
}

double estimateSpeedKt(const LiveAircraft& ac) {
    if (ac.stream.empty()) return 1.0;
    const StreamPoint& head = ac.stream[0];
    if (ac.stream.size() < 2) return std::max(head.groundSpeedKt, 1.0);
    const StreamPoint& next = ac.stream[1];
    if (head.groundSpeedKt == 0.0 && next.groundSpeedKt == 0.0) {
        const int32_t dt = std::max(tickDiff(next.tick, head.tick), kMinTicks);
        return std::max(gf_distanceNm(latLonOf(head), latLonOf(next)) * 360000.0 / dt, 1.0);
    }
    const double mean = (head.groundSpeedKt + next.groundSpeedKt) / 2.0;
    // A mean that is not above 0 would give no finite time; one knot stands in for it.
    return mean > 0.0 ? mean : 1.0;
}

double turnToNextLeg(const LiveAircraft& ac) {
    if (ac.stream.size() < 3) return 0.0;
    const double bearing = gf_initialBearing(latLonOf(ac.stream[1]), latLonOf(ac.stream[2]));
    return normalizeAngle(bearing - ac.position[kPosHeading]);
}

double descentRateFpm(const LiveAircraft& ac) {
    if (ac.heightAglFt <= 100.0) return -600.0;
    const double headVs = ac.stream.empty() ? 0.0 : ac.stream[0].verticalSpeed;
    const double aimVs = ac.stream.size() < 2 ? headVs : ac.stream[1].verticalSpeed;
    return std::min((headVs + aimVs) / 2.0 - (motionPressureHpa() - 1013) * 6.0, -601.0);
}

// ---------------------------------------------------------------- tick window

void setAimTick(LiveAircraft& ac, int32_t ticks) {
    if (ac.stream.size() < 2) return;
    StreamPoint& aim = ac.stream[1];
    const uint32_t now = nowTick();
    const uint32_t wanted = now + static_cast<uint32_t>(std::max(ticks, 0));
    uint32_t result;
    if (ac.extendCount > 0) {
        result = wanted;
    } else {
        // The aircraft keeps its feed's time: it reaches the point when the feed has it there, as far as a speed
        // of at most kPaceFactor times the feed's own allows, and at least the estimate over kPaceFactor. One that
        // fell behind catches up leg by leg instead of carrying its lag on; the windows bound it all the same. The
        // feed's speed is the fastest of the estimate, the reported speeds at both ends and the speed its
        // positions and times show on the leg after the point (an estimate from a standing start is low, and a
        // reported speed can lag behind the positions).
        const uint32_t t = aim.tick;
        const int32_t T = std::max(ticks, 0);
        const double d = gf_distanceNm(latLonOf(ac.stream[0]), latLonOf(aim));
        double shown = 0.0;
        if (ac.stream.size() >= 3 && !ac.stream[2].engineFlag)
            shown = gf_distanceNm(latLonOf(aim), latLonOf(ac.stream[2])) * 360000.0 /
                    std::max(tickDiff(ac.stream[2].tick, t), kMinTicks);
        const double top = kPaceFactor * std::max({T > 0 ? d * 360000.0 / T : 0.0, ac.stream[0].groundSpeedKt,
                                                   aim.groundSpeedKt, shown});
        const int32_t fastestTicks = top > 0.0 ? ticksFor(d, top, 0) : T;
        const uint32_t fastest = now + static_cast<uint32_t>(std::min(fastestTicks, T));
        const uint32_t slowest = now + static_cast<uint32_t>(std::lround(T * kPaceFactor));
        result = t;
        if (tickDiff(result, fastest) < 0) result = fastest;
        if (tickDiff(result, slowest) > 0) result = slowest;
        const uint32_t late = t + static_cast<uint32_t>(ac.lateWindowTicks);
        const uint32_t early = t - static_cast<uint32_t>(ac.earlyWindowTicks);
        if (tickDiff(result, late) > 0) result = late;
        if (tickDiff(result, early) < 0) result = early;
    }
    if (tickDiff(result, now) < 0) result = now;
    aim.tick = result;
}

namespace {

// In the air the aim point is where its feed's track has the aircraft at that point's time: the least-squares line
// through the positions of the points within 5 s of it, the head among them, at least three. Real reports give
// positions in steps (one repeats the last position, the next jumps on), and an aircraft that followed each would
// speed up and slow down by half again its speed. A sparser feed says no more than its points.
void aimOnTrack(LiveAircraft& ac) {
    constexpr int32_t kReachTicks = 500;
    StreamPoint& aim = ac.stream[1];
    if (!aim.airborne || !ac.stream[0].airborne) return;
    const int32_t behind = tickDiff(aim.tick, ac.stream[0].tick);
    if (behind <= 0 || behind > kReachTicks) return;
    double st = 0.0, stt = 0.0, sla = 0.0, slo = 0.0, stla = 0.0, stlo = 0.0, n = 0.0;
    for (const StreamPoint& p : ac.stream) {
        const double t = tickDiff(p.tick, aim.tick);
        if (t > kReachTicks) break;
        // Across the date line the positions are no line.
        if (!p.airborne || p.engineFlag || std::fabs(p.longitude - aim.longitude) > 90.0) return;
        st += t;
        stt += t * t;
        sla += p.latitude;
        slo += p.longitude;
        stla += t * p.latitude;
        stlo += t * p.longitude;
        n += 1.0;
    }
    const double spread = n * stt - st * st;
    if (n < 3.0 || !(spread > 0.0)) return;
    // The lines' values at the aim point's time (t = 0).
    aim.latitude = (sla * stt - st * stla) / spread;
    aim.longitude = (slo * stt - st * stlo) / spread;
}

}  // namespace

namespace {
std::optional<size_t> touchdownAhead(const LiveAircraft& ac);
}  // namespace

void airAimTick(LiveAircraft& ac) {
    if (ac.stream.empty()) return;
    rememberPassedAirPoint(ac, ac.stream[0]);
    if (ac.stream.size() < 2) return;
    // An aircraft that keeps to its feed's clean path is due at each point when its feed is: the path, not the time of
    // each point, sets its speed. Its last legs to a touchdown lead to the touchdown's place at its time instead.
    if (airpath::takesOver(ac, ac.stream[0].airborne && touchdownAhead(ac).has_value())) return;
    const StreamPoint& head = ac.stream[0];
    const StreamPoint& aim = ac.stream[1];
    if (aim.engineFlag) {
        if (isRotor(ac)) groundAimTick(ac);
        return;
    }
    aimOnTrack(ac);
    double speed;
    if (ac.landing && !aim.airborne)
        speed = head.groundSpeedKt > 0.0 ? head.groundSpeedKt : 100.0;
    else
        speed = estimateSpeedKt(ac);
    setAimTick(ac, ticksFor(gf_distanceNm(latLonOf(head), latLonOf(aim)), speed));
}

void landingLegSpeed(LiveAircraft& ac) {
    if (ac.stream.size() < 2) return;
    const StreamPoint& aim = ac.stream[1];
    if (aim.airborne || aim.engineFlag || !(ac.stepKt > 0.0)) return;
    // No faster than its feed reports there (a feed that reports no speed goes by its positions), nor than its
    // positions say: those of a feed on the ground may lag behind its reported speeds, and the aircraft goes on to the
    // next of them from where it touched down.
    const double reportedKt = aim.groundSpeedKt > 0.0 ? estimateSpeedKt(ac) : ac.stepKt;
    const double kt = std::min({ac.stepKt, reportedKt, limits::kRunwayMaxKt});
    ac.latStep *= kt / ac.stepKt;
    ac.lonStep *= kt / ac.stepKt;
    ac.stepKt = kt;
}

bool skipToAirborne(LiveAircraft& ac, size_t n) {
    if (n < 2 || ac.stream.size() < n || !ac.stream[n - 1].airborne) return false;
    ac.stream.erase(ac.stream.begin() + 1, ac.stream.begin() + static_cast<std::ptrdiff_t>(n - 1));
    const double d = gf_distanceNm(latLonOf(ac.stream[0]), latLonOf(ac.stream[1]));
    setAimTick(ac, ticksFor(d, estimateSpeedKt(ac)));
    climbStepToNext(ac, feedTrendAt(ac, ac.stream[1].tick));
    return true;
}

// ---------------------------------------------------------------- the feed's vertical trend and the limits

namespace {

// How much steeper than its feed's own descent an aircraft may sink, and than its feed's own climb it may climb, to
// get back onto its feed's altitude.
constexpr double kSinkFactor = 1.5;
constexpr double kClimbFactor = 1.5;
// The sink any aircraft may have whatever its feed does: an airliner that corrects its height sinks at 1000 to
// 1500 ft/min (on final 700 to 1000 ft/min); only where its feed itself descends steeper does it sink steeper. A leg
// that is short because the aircraft catches up with its feed, or whose point is due at once, or a stale altitude
// that jumps on, would otherwise drop it.
constexpr double kNormalSinkFpm = 1500.0;
// While its feed descends an aircraft below its feed climbs back at most this much a tick (50 ft in 10 s): a real
// aircraft on its way down does not climb, and the feed comes down to it.
constexpr double kClimbAgainstStep = 0.05;

// The feed's trend is a line through its points in the air around the time, the ones the aircraft has passed among
// them. Its strays are found among the points within 10 s, no farther after the time than before it where there are
// points before, at least five within 20 s and three within 30 s; the line is drawn through the three nearest of the
// others. Where the reports lie off the line through their neighbours by more than kNoisyFt (the lowest quarter of
// them within 20 s, of four at least), it is drawn through all of them within 20 s instead: more of them average the
// noise out. A kink of the feed (a level-off, a go-around) or a stray is no noise: only the points at it lie off their
// neighbours' line. At most sixteen points, the nearest.
constexpr int32_t kTrendHalfTicks = 1000;
constexpr int32_t kTrendNearTicks = 2000;
constexpr int32_t kTrendReachTicks = 3000;
constexpr size_t kTrendLeastPoints = 3;
constexpr size_t kTrendNearPoints = 5;
constexpr size_t kTrendFitPoints = 3;
constexpr size_t kTrendPoints = 16;
constexpr double kNoisyFt = 60.0;
constexpr double kQuietFt = 30.0;
constexpr size_t kNoiseLeastPoints = 4;
// Of three reports, one this far off the line through the other two is a stray (a stale or absurd altitude); of more,
// one this far off their robust line.
constexpr double kStrayFt = 1000.0;
// Of more, a report off the least-squares line through the others by more than three times their usual distance from
// it, and by more than this, is a stray too: a single report a few hundred feet off in a steady climb is no noise.
constexpr double kStrayNoiseFactor = 3.0;
constexpr double kLeastStrayFt = 200.0;
constexpr double kEdgeStrayFt = 500.0;

double median(double* first, size_t n) {
    std::sort(first, first + n);
    return n % 2 != 0 ? first[n / 2] : (first[n / 2 - 1] + first[n / 2]) / 2.0;
}

// A least-squares line through the points that `keep` keeps: its value at t = 0 and its slope; false with fewer than
// two points or no spread in time.
template <typename Keep>
bool leastSquares(const double* t, const double* a, size_t n, Keep keep, double& level, double& slope) {
    double st = 0.0, sa = 0.0, stt = 0.0, sta = 0.0, k = 0.0;
    for (size_t i = 0; i < n; ++i) {
        if (!keep(i)) continue;
        st += t[i];
        sa += a[i];
        stt += t[i] * t[i];
        sta += t[i] * a[i];
        k += 1.0;
    }
    const double spread = k * stt - st * st;
    if (k < 2.0 || !(spread > 0.0)) return false;
    slope = (k * sta - st * sa) / spread;
    level = (sa - slope * st) / k;
    return true;
}

// A point of the feed near the time: ticks from it, altitude, reported vertical speed (ft per tick).
struct NearPoint {
    double t, a, vs;
};

// How many of the points nearest the time (sorted by their distance in time) the trend takes, those within halfWidth
// ticks among them.
size_t trendPoints(const NearPoint* near, size_t reach, double halfWidth) {
    size_t n = 0;
    while (n < reach && n < kTrendPoints &&
           (n < kTrendLeastPoints || std::fabs(near[n].t) <= halfWidth ||
            (n < kTrendNearPoints && std::fabs(near[n].t) <= kTrendNearTicks)))
        ++n;
    return n;
}

// Whether those points lie on their least-squares line within kQuietFt: a steady flight, whose altitudes come in 25 ft
// steps, has neither a stray nor noise among them.
bool onALine(const NearPoint* near, size_t n) {
    // Only the first n are read: no need to clear the others.
    std::array<double, kTrendPoints> t;
    std::array<double, kTrendPoints> a;
    for (size_t i = 0; i < n; ++i) {
        t[i] = near[i].t;
        a[i] = near[i].a;
    }
    double level = 0.0, slope = 0.0;
    if (n < 3 || !leastSquares(
                     t.data(), a.data(), n, [](size_t) { return true; }, level, slope))
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::fabs(a[i] - level - slope * t[i]) > kQuietFt) return false;
    return true;
}

// The trend's line through the n points nearest the time (sorted by their distance in time) that trendPoints takes:
// its altitude and slope at the time. `narrow`: drawn through the three nearest that are no strays;
// `quiet`: they lie on a line (onALine), there is no stray to look for.
struct TrendLine {
    double altitudeFt, stepFt;
};
TrendLine trendLine(const NearPoint* near, size_t n, bool narrow, bool quiet) {
    // Only the first n are read (or swapped among themselves): no need to clear the others.
    std::array<double, kTrendPoints> t;
    std::array<double, kTrendPoints> a;
    for (size_t i = 0; i < n; ++i) {
        t[i] = near[i].t;
        a[i] = near[i].a;
    }
    if (n == 1) return {a[0], near[0].vs};
    std::array<bool, kTrendPoints> kept{};
    // Where the reports lie on a line but for their strays, the three nearest the time draw it: a wider line cuts the
    // corner of a level-off or a go-around.
    auto nearestLine = [&]() -> std::optional<TrendLine> {
        std::array<bool, kTrendPoints> nearest{};
        double nearFirst = 0.0, nearLast = 0.0, level = 0.0, slope = 0.0;
        for (size_t i = 0, taken = 0; i < n && taken < kTrendFitPoints; ++i) {
            if (!kept[i]) continue;
            nearest[i] = true;
            nearFirst = taken == 0 ? t[i] : std::min(nearFirst, t[i]);
            nearLast = taken == 0 ? t[i] : std::max(nearLast, t[i]);
            ++taken;
        }
        if (!leastSquares(
                t.data(), a.data(), n, [&](size_t i) { return nearest[i]; }, level, slope))
            return std::nullopt;
        return TrendLine{level + slope * std::clamp(0.0, nearFirst, nearLast), slope};
    };
    if (quiet && narrow) {
        kept.fill(true);
        if (const auto line = nearestLine()) return *line;
    }
    if (n == 3) {
        // A single stray among three reports: the line through the other two.
        for (size_t i = 0; i < 3; ++i) {
            const size_t j = (i + 1) % 3, k = (i + 2) % 3;
            if (t[k] == t[j]) continue;
            const double line = a[j] + (a[k] - a[j]) * (t[i] - t[j]) / (t[k] - t[j]);
            if (std::fabs(a[i] - line) > kStrayFt) {
                std::swap(t[i], t[2]);
                std::swap(a[i], a[2]);
                n = 2;
                break;
            }
        }
    }
    // The line is read within the points' times, never beyond them: past the last point it holds that point's value.
    const double first = *std::min_element(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(n));
    const double last = *std::max_element(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(n));
    const double at = std::clamp(0.0, first, last);
    if (n == 2) {
        const double slope = t[1] != t[0] ? (a[1] - a[0]) / (t[1] - t[0]) : 0.0;
        return {a[0] + slope * (at - t[0]), slope};
    }
    // The repeated median (each point's median slope to the others, the median of those, then the median of the
    // altitudes moved along it to the time) finds the points far astray, as long as they are fewer than half; a
    // least-squares line through the others then averages out the noise of the rest, and one through those of them
    // that lie no farther off it than the rest do leaves out a single report a few hundred feet off too.
    std::array<double, kTrendPoints> slopes{};
    std::array<double, kTrendPoints - 1> towards{};
    for (size_t i = 0; i < n; ++i) {
        size_t m = 0;
        for (size_t j = 0; j < n; ++j)
            if (t[j] != t[i]) towards[m++] = (a[j] - a[i]) / (t[j] - t[i]);
        slopes[i] = m > 0 ? median(towards.data(), m) : 0.0;
    }
    const double robustSlope = median(slopes.data(), n);
    std::array<double, kTrendPoints> moved{};
    for (size_t i = 0; i < n; ++i) moved[i] = a[i] - robustSlope * t[i];
    std::array<double, kTrendPoints> sorted = moved;
    const double robustLevel = median(sorted.data(), n);
    for (size_t i = 0; i < n; ++i) kept[i] = std::fabs(moved[i] - robustLevel) <= kStrayFt;
    double level = 0.0, slope = 0.0;
    if (!leastSquares(
            t.data(), a.data(), n, [&](size_t i) { return kept[i]; }, level, slope))
        return {robustLevel + robustSlope * at, robustSlope};
    // The report farthest off the robust line is held against the least-squares line through the others: off it by
    // more than three times as far as they lie from it (their median), and by more than kLeastStrayFt, it is a stray.
    // A quarter of them at most.
    for (size_t pass = 0; pass < n / 4; ++pass) {
        size_t worst = n;
        for (size_t i = 0; i < n; ++i)
            if (kept[i] && (worst == n || std::fabs(moved[i] - robustLevel) > std::fabs(moved[worst] - robustLevel)))
                worst = i;
        std::array<double, kTrendPoints> off{};
        double otherLevel = 0.0, otherSlope = 0.0;
        if (!leastSquares(
                t.data(), a.data(), n, [&](size_t i) { return kept[i] && i != worst; }, otherLevel, otherSlope))
            break;
        size_t others = 0;
        for (size_t i = 0; i < n; ++i)
            if (kept[i] && i != worst) off[others++] = std::fabs(a[i] - otherLevel - otherSlope * t[i]);
        if (others < 3) break;
        const double limit = std::max(kStrayNoiseFactor * median(off.data(), others), kLeastStrayFt);
        if (std::fabs(a[worst] - otherLevel - otherSlope * t[worst]) <= limit) break;
        // A point at a kink of the feed (a level-off, a go-around) lies on the line through the points before it or on
        // the one through those after it; a stray on neither.
        auto onSide = [&](bool before) {
            double sideLevel = 0.0, sideSlope = 0.0;
            const bool line = leastSquares(
                t.data(), a.data(), n,
                [&](size_t i) { return kept[i] && i != worst && (before ? t[i] < t[worst] : t[i] > t[worst]); },
                sideLevel, sideSlope);
            return line && std::fabs(a[worst] - sideLevel - sideSlope * t[worst]) <= limit;
        };
        // Nor is one that the report next to it in time bears out: a stray is a single report, a step of the feed's
        // altitudes (a held value that jumps on) goes on after it. The newest or the oldest of them may be the first of
        // a step: it is a stray only farther off than kEdgeStrayFt.
        const double worstOff = std::fabs(a[worst] - otherLevel - otherSlope * t[worst]);
        auto borneOut = [&](bool before) {
            size_t next = n;
            for (size_t i = 0; i < n; ++i)
                if (kept[i] && i != worst && (before ? t[i] < t[worst] : t[i] > t[worst]) &&
                    (next == n || std::fabs(t[i] - t[worst]) < std::fabs(t[next] - t[worst])))
                    next = i;
            if (next == n) return worstOff <= kEdgeStrayFt;
            return std::fabs(a[next] - a[worst] - robustSlope * (t[next] - t[worst])) <= limit;
        };
        if (onSide(true) || onSide(false) || borneOut(true) || borneOut(false)) break;
        kept[worst] = false;
        level = otherLevel;
        slope = otherSlope;
    }
    if (narrow)
        if (const auto line = nearestLine()) return *line;
    return {level + slope * at, slope};
}

// How far the reports within halfWidth ticks of the time (near, sorted by their distance in time) lie off the line
// through their neighbours: the lowest quarter.
double reportNoiseFt(const NearPoint* near, size_t reach, double halfWidth) {
    std::array<NearPoint, kTrendPoints> inTime{};
    size_t n = 0;
    for (size_t i = 0; i < reach && n < inTime.size() && std::fabs(near[i].t) <= halfWidth; ++i) inTime[n++] = near[i];
    if (n < 3) return 0.0;
    std::sort(inTime.begin(), inTime.begin() + static_cast<std::ptrdiff_t>(n),
              [](const NearPoint& x, const NearPoint& y) { return x.t < y.t; });
    std::array<double, kTrendPoints> off{};
    size_t m = 0;
    for (size_t i = 1; i + 1 < n; ++i) {
        const NearPoint& p = inTime[i - 1];
        const NearPoint& q = inTime[i + 1];
        if (q.t <= p.t) continue;
        off[m++] = std::fabs(inTime[i].a - p.a - (q.a - p.a) * (inTime[i].t - p.t) / (q.t - p.t));
    }
    // Too few to tell noise from a kink (which puts one or two of them off their neighbours' line): no noise. A stray
    // puts three of them off (itself and its two neighbours): the lowest quarter of them tells the noise.
    if (m < kNoiseLeastPoints) return 0.0;
    std::sort(off.begin(), off.begin() + static_cast<std::ptrdiff_t>(m));
    return off[m / 4];
}

}  // namespace

FeedTrend feedTrendAt(const LiveAircraft& ac, uint32_t tick) {
    // Gives `take` the feed's points in the air: the points passed, up to the stream's head, which is one of them
    // during an advance; the stream's; and, among enough points of its own within reach to tell a stray among them (a
    // stray the stream left out would else draw the line alone), the reports the stream left out, passed or ahead.
    // `take` says whether the point lies within reach. The engine's own continuation of a feed that ended counts only
    // while it lasts: once the feed is back its points lie where the aircraft went meanwhile, not where the feed had it.
    auto forEachPoint = [&](auto&& take) {
        const bool noHead = ac.stream.empty();
        const uint32_t headTick = noHead ? 0 : ac.stream.front().tick;
        size_t own = 0;
        for (size_t k = 0; k < ac.passedCount; ++k) {
            const PassedAirPoint& p = ac.passedInAir[k];
            if (noHead || tickDiff(p.tick, headTick) < 0) own += take(p.tick, p.altitudeFt, p.verticalSpeed);
        }
        for (const StreamPoint& p : ac.stream) {
            if (tickDiff(p.tick, tick) > kTrendReachTicks) break;
            if (p.airborne && (!p.continuation || ac.extendCount > 0))
                own += take(p.tick, p.altitudeFt, p.verticalSpeed);
        }
        if (own >= kTrendLeastPoints)
            for (size_t k = 0; k < ac.leftOutCount; ++k) {
                const PassedAirPoint& p = ac.leftOutInAir[k];
                take(p.tick, p.altitudeFt, p.verticalSpeed);
            }
    };
    auto within = [tick](uint32_t at, int32_t& dt) {
        dt = tickDiff(at, tick);
        return dt >= -kTrendReachTicks && dt <= kTrendReachTicks;
    };
    // A feed that holds its level (a cruise: its points within reach all at one altitude) is its own trend: there is
    // no line to draw and no stray to find, only the vertical speed of its report nearest the time to read.
    {
        size_t count = 0;
        bool level = true;
        double levelFt = 0.0, nearestVs = 0.0;
        int32_t nearestDt = 0;
        forEachPoint([&](uint32_t at, double altitudeFt, double verticalSpeed) -> size_t {
            int32_t dt = 0;
            if (!within(at, dt)) return 0;
            if (count == 0 || std::abs(dt) < nearestDt) {
                nearestDt = std::abs(dt);
                nearestVs = verticalSpeed;
            }
            if (count++ == 0) levelFt = altitudeFt;
            level = level && altitudeFt == levelFt;
            return 1;
        });
        if (count == 0) return {ac.position[kPosAlt], 0.0, 0.0};
        if (level && count >= 2) return {levelFt, 0.0, nearestVs / 6000.0};
    }
    // Ticks relative to the time, and altitudes, of the feed's points in the air within reach, nearest first. Only the
    // first `reach` are read, and all of them once it is full: no need to clear them.
    std::array<NearPoint, 2 * kTrendPoints> near;
    size_t reach = 0;
    forEachPoint([&](uint32_t at, double altitudeFt, double verticalSpeed) -> size_t {
        int32_t dt = 0;
        if (!within(at, dt)) return 0;
        const NearPoint here{static_cast<double>(dt), altitudeFt, verticalSpeed / 6000.0};
        if (reach < near.size()) {
            near[reach++] = here;
        } else {
            // The farthest one gives way.
            auto farthest = std::max_element(near.begin(), near.end(), [](const NearPoint& x, const NearPoint& y) {
                return std::fabs(x.t) < std::fabs(y.t);
            });
            if (std::fabs(here.t) < std::fabs(farthest->t)) *farthest = here;
        }
        return 1;
    });
    if (reach == 0) return {ac.position[kPosAlt], 0.0, 0.0};
    std::sort(near.begin(), near.begin() + static_cast<std::ptrdiff_t>(reach),
              [](const NearPoint& x, const NearPoint& y) { return std::fabs(x.t) < std::fabs(y.t); });
    const double vs = near[0].vs;  // reported by the point nearest the time
    // As far after the time as the points before it reach, so that the line is not drawn by what comes later alone:
    // it would take the aircraft there before its feed.
    auto halfWidthWithin = [&](double most) {
        double halfWidth = 0.0;
        // Sorted by their distance in time: none after the first farther than `most` is within it.
        for (size_t i = 0; i < reach && std::fabs(near[i].t) <= most; ++i)
            if (near[i].t < 0.0) halfWidth = std::max(halfWidth, -near[i].t);
        return halfWidth > 0.0 ? halfWidth : most;
    };
    const double halfWidth = halfWidthWithin(kTrendHalfTicks);
    if (const size_t n = trendPoints(near.data(), reach, halfWidth); onALine(near.data(), n)) {
        const TrendLine line = trendLine(near.data(), n, true, true);
        return {line.altitudeFt, line.stepFt, vs};
    }
    const bool noisy = reportNoiseFt(near.data(), reach, halfWidthWithin(kTrendNearTicks)) > kNoisyFt;
    const TrendLine line =
        trendLine(near.data(), trendPoints(near.data(), reach, noisy ? halfWidthWithin(kTrendNearTicks) : halfWidth),
                  !noisy, false);
    return {line.altitudeFt, line.stepFt, vs};
}

namespace {

// The feed's own vertical speed, ft per tick: the gentler of what its altitudes show and what it reports, where it
// reports one. A stale altitude that jumps on shows a dive or a zoom the aircraft never flew; a vertical speed the
// feed leaves out shows nothing.
double feedStep(const FeedTrend& trend) {
    if (trend.reportedStepFt == 0.0) return trend.stepFt;
    if ((trend.stepFt < 0.0) != (trend.reportedStepFt < 0.0)) return 0.0;
    return std::fabs(trend.stepFt) < std::fabs(trend.reportedStepFt) ? trend.stepFt : trend.reportedStepFt;
}

// The steepest sink of a leg (ft per tick, negative): kNormalSinkFpm, or kSinkFactor times the feed's own descent
// where that is steeper.
double sinkLimit(const FeedTrend& trend) {
    return std::min(-kNormalSinkFpm / 6000.0, kSinkFactor * std::min(feedStep(trend), 0.0));
}

// The steepest climb of a leg: the category's largest climb step, or kClimbFactor times the feed's own climb where
// that is steeper (a departure climbs at 3500 to 4000 ft/min); while the feed's altitudes descend, kClimbAgainstStep.
double climbLimit(const LiveAircraft& ac, const FeedTrend& trend) {
    if (trend.stepFt < 0.0) return std::min(kClimbAgainstStep, ac.maxClimbStep);
    return std::max(ac.maxClimbStep, kClimbFactor * feedStep(trend));
}

// The share of the climb step that the climb-out adds at countdown c (after the tick's decrement): none while the
// nose comes up, then a tenth, a fifth and a half for 100 ticks each, then all of it.
double climbOutShare(int32_t c) {
    if (c >= 0) return 0.0;
    if (c >= -99) return 0.1;
    if (c >= -199) return 0.2;
    if (c >= -299) return 0.5;
    return 1.0;
}

// The ticks of full climb in the next dt ticks: fewer than dt while the climb-out still rotates or ramps up, so
// that the step that reaches the aim point in time is larger.
double climbTicks(const LiveAircraft& ac, int32_t dt) {
    if (ac.phase != MovementPhase::TakeOff) return dt;
    double ticks = 0.0;
    for (int32_t k = 1; k <= dt; ++k) {
        const int32_t c = ac.rotationCountdown - k;
        if (c <= -300) return ticks + (dt - k + 1);
        ticks += climbOutShare(c);
    }
    return ticks;
}

// The step that brings the aircraft to an altitude at the aim point's tick.
double stepTo(const LiveAircraft& ac, double altitudeFt) {
    return (altitudeFt - ac.position[kPosAlt]) / std::max(climbTicks(ac, ticksToAim(ac)), 1.0);
}

// Applied once, after every vertical step of the aim step.
void limitVerticalStep(LiveAircraft& ac, const FeedTrend& trend) {
    ac.altStep = std::clamp(ac.altStep, sinkLimit(trend), climbLimit(ac, trend));
}

// The flare, from each height above the static centre of gravity down: the step per tick and the vertical speed the
// head then reports. The wheels touch at the centre of gravity's height.
struct FlareStage {
    double aboveCgFt, stepFt, vsFpm;
};
constexpr std::array<FlareStage, 4> kFlare{
    {{30.0, -0.1, -601.0}, {20.0, -0.075, -450.0}, {10.0, -0.05, -300.0}, {3.0, -0.025, -150.0}}};
// Ticks from the flare's start to the touch of the wheels.
constexpr double flareTicks() {
    double ticks = 0.0;
    for (size_t i = 0; i < kFlare.size(); ++i)
        ticks += (kFlare[i].aboveCgFt - (i + 1 < kFlare.size() ? kFlare[i + 1].aboveCgFt : 0.0)) / -kFlare[i].stepFt;
    return ticks;
}

// A real aircraft floats in its flare a little beyond the moment its descent would meet the runway.
constexpr double kFloatTicks = 130.0;

// The ground a landing aircraft touches: the park airport's elevation where it lands there, elsewhere the
// simulator's ground under it.
double landingGroundFt(const LiveAircraft& ac) {
    return airportWithin10Nm(ac) ? currentAirport.altitude : groundUnderFt(ac);
}

// Whether its feed climbs away from the ground within kClimbsAwayTicks of a point: two points in the air in a row
// after it higher than kAtTheGroundFt above the ground, and climbing (a single report up there is a stray).
bool climbsAwayAfter(const LiveAircraft& ac, size_t from) {
    for (size_t i = from + 1; i + 1 < ac.stream.size(); ++i) {
        const StreamPoint& q = ac.stream[i];
        if (tickDiff(q.tick, ac.stream[from].tick) > kClimbsAwayTicks || !q.airborne) return false;
        const StreamPoint& next = ac.stream[i + 1];
        if (next.airborne && heightOverGroundFt(ac, q) > kAtTheGroundFt &&
            heightOverGroundFt(ac, next) > kAtTheGroundFt && next.altitudeFt > q.altitudeFt &&
            q.altitudeFt > ac.stream[i - 1].altitudeFt)
            return true;
    }
    return false;
}

// The touchdown ahead: the first point after the head on the ground from which the feed stays there. Two points in
// the air in a row after it take the feed back up (a touch-and-go, or a ground report among reports in the air); a
// single one among points on the ground is a stray report (a stale altitude in the roll-out) and changes nothing.
// Without the field's elevation a feed reports a landing's roll-out as off the ground at the field's height: the
// point where its feed, coming down, levels off at the ground and stays there is its touchdown.
bool levelsOffAtTheGround(const LiveAircraft& ac, size_t i) {
    if (i == 0 || i + 1 >= ac.stream.size()) return false;
    const StreamPoint& before = ac.stream[i - 1];
    const StreamPoint& p = ac.stream[i];
    const StreamPoint& next = ac.stream[i + 1];
    // Low down, coming down to it (a stray report above is no descent). A helicopter's feed shows no roll-out (slower
    // than 35 kt the feed has an aircraft on the ground): its level flight low down is a hover.
    if (isRotor(ac) || ac.heightAglFt > 1000.0 || !before.airborne || !p.airborne || !next.airborne ||
        before.altitudeFt <= p.altitudeFt || before.altitudeFt - p.altitudeFt >= kStrayFt ||
        p.altitudeFt != next.altitudeFt || p.verticalSpeed + next.verticalSpeed > 100.0 ||
        heightOverGroundFt(ac, p) > kAtTheGroundFt)
        return false;
    // A level part just above the runway (the flare as a feed reports it) is not yet the ground: the feed comes lower.
    // Nor is one from which the feed climbs away again soon (a low approach, or a touch-and-go that the feed reports
    // in the air): the aircraft flies it down and up with its feed.
    return !climbsAwayAfter(ac, i) &&
           std::none_of(ac.stream.begin() + static_cast<std::ptrdiff_t>(i) + 2, ac.stream.end(),
                        [&](const StreamPoint& q) { return q.airborne && q.altitudeFt < p.altitudeFt; });
}

std::optional<size_t> touchdownAhead(const LiveAircraft& ac) {
    std::optional<size_t> touchdown;
    for (size_t i = 1; i < ac.stream.size(); ++i) {
        if (!ac.stream[i].airborne) {
            if (!touchdown) touchdown = i;
        } else if (touchdown && i + 1 < ac.stream.size() && ac.stream[i + 1].airborne) {
            touchdown.reset();
        }
    }
    if (!touchdown)
        for (size_t i = 1; i + 1 < ac.stream.size(); ++i)
            if (levelsOffAtTheGround(ac, i)) return i;
    return touchdown;
}

// When the aircraft's feed touches down at the touchdown point ahead: its tick, or, where the feed levels off at the
// ground without the field's elevation, the moment its descent at the point before meets the level one's height, and
// kFloatTicks more, between the two. The descent there is the one that point reports, else the one from the point
// before it.
uint32_t touchdownTick(const LiveAircraft& ac, size_t touchdown) {
    const StreamPoint& p = ac.stream[touchdown];
    if (!p.airborne || touchdown < 1) return p.tick;
    const StreamPoint& b = ac.stream[touchdown - 1];
    if (!b.airborne || b.altitudeFt <= p.altitudeFt) return p.tick;
    double perTick = -b.verticalSpeed / 6000.0;
    {
        // The point before it: in the stream, or passed (the newest passed is the head itself during an advance).
        std::optional<PassedAirPoint> a;
        if (touchdown >= 2) {
            const StreamPoint& q = ac.stream[touchdown - 2];
            if (q.airborne)
                a = PassedAirPoint{q.tick, static_cast<float>(q.altitudeFt), static_cast<float>(q.verticalSpeed)};
        } else {
            for (size_t k = 0; k < ac.passedCount; ++k) {
                const PassedAirPoint& q = ac.passedInAir[k];
                if (tickDiff(q.tick, b.tick) < 0 && (!a || tickDiff(q.tick, a->tick) > 0)) a = q;
            }
        }
        const int32_t before = a ? tickDiff(b.tick, a->tick) : 0;
        if (before > 0 && a->altitudeFt > b.altitudeFt)
            perTick = std::max(perTick, (a->altitudeFt - b.altitudeFt) / before);
        if (!(perTick > 0.0)) return p.tick;
    }
    const double span = std::max(tickDiff(p.tick, b.tick), 0);
    const double meet = std::clamp((b.altitudeFt - p.altitudeFt) / perTick + kFloatTicks, 0.0, span);
    return b.tick + static_cast<uint32_t>(std::lround(meet));
}

// The descent to a touchdown ahead is timed by it: the aircraft comes down in a straight line to the flare's start,
// reached the flare's length before the feed's touchdown, so that its wheels touch when and where its feed's do. The
// feed's altitudes in the last seconds above the runway are no guide: they come in 25 ft steps, and off the field's
// pressure by as much again, so that followed they put the aircraft on the ground seconds early.
void descendToTouchdown(LiveAircraft& ac, size_t touchdown) {
    const double entry = landingGroundFt(ac) + ac.staticCgFt + kFlare[0].aboveCgFt;
    const double alt = ac.position[kPosAlt];
    if (alt <= entry) {
        ac.altStep = kFlare[0].stepFt;
        return;
    }
    const int32_t toEntry = tickDiff(touchdownTick(ac, touchdown), nowTick()) - static_cast<int32_t>(flareTicks());
    ac.altStep = (entry - alt) / std::max(toEntry, kMinTicks);
}

// The engine's own continuation of a feed that ended (extendStream) carries no altitude of the feed's. Away from the
// park airport, beyond the reach of the feed's ground reports, the aircraft holds its height on it rather than go down
// to a touchdown that no feed shows.
bool holdsHeightOnContinuation(const LiveAircraft& ac) {
    return ac.extendCount > 0 && !gf_groundFeedReaches(currentAirport, latLonOf(ac));
}

}  // namespace

void climbStepToNext(LiveAircraft& ac, const FeedTrend& trend) {
    if (ac.stream.size() < 2) return;
    const double alt = ac.position[kPosAlt];
    ac.altStep = trend.altitudeFt > alt ? std::min(stepTo(ac, trend.altitudeFt), climbLimit(ac, trend)) : 0.0;
}

// ---------------------------------------------------------------- on its feed before it moves by itself

namespace {

// lf_placeOnFeed at a tick: where its feed has the aircraft then, moved on from where it is over ticksFromHere.
void placeOnFeedAt(LiveAircraft& ac, uint32_t now, int32_t ticksFromHere) {
    // A respawn with another livery comes back where its old object was, and goes on from there.
    if (ac.respawnPending || ac.phase == MovementPhase::Parked || ac.stream.size() < 2 || ac.stream[0].engineFlag)
        return;
    // The points its feed has passed are gone; the two around now remain.
    while (ac.stream.size() > 2 && tickDiff(ac.stream[1].tick, now) <= 0) {
        rememberPassedAirPoint(ac, ac.stream.front());
        ac.stream.pop_front();
    }
    StreamPoint& from = ac.stream[0];
    const StreamPoint& to = ac.stream[1];
    // Past the last point its feed has it nowhere new: it goes on from where it is once it moves by itself.
    if (tickDiff(now, to.tick) >= 0) return;
    // Where it will keep to its feed's clean path it is where the path has it, heading along it at its speed: from
    // there it has nothing to catch up. Its points stay as its feed reported them, for the path.
    if (from.airborne && to.airborne && airpath::follows(ac, from.altitudeFt) && airpath::fit(ac)) {
        if (const auto place = airpath::at(ac.airPath, now)) {
            ac.position[kPosLat] = place->latitude;
            ac.position[kPosLon] = place->longitude;
            ac.position[kPosAlt] = feedTrendAt(ac, now).altitudeFt;
            // Once its object shows it, its nose turns there no faster than it turns in the air.
            const double turn = ac.objectId != 0 ? airpath::turnPerTick(ac) : M_PI;
            ac.position[kPosHeading] =
                wrapHeading(ac.position[kPosHeading] +
                            std::clamp(normalizeAngle(place->trackRad - ac.position[kPosHeading]), -turn, turn));
            ac.airKt = place->speedKt;
            return;
        }
    }
    const int32_t span = tickDiff(to.tick, from.tick);
    const double f = span > 0 ? std::clamp(static_cast<double>(tickDiff(now, from.tick)) / span, 0.0, 1.0) : 0.0;
    double lat = from.latitude + f * (to.latitude - from.latitude);
    double lon = from.longitude + f * (to.longitude - from.longitude);
    if (!from.airborne) {
        // On the ground it goes there no faster than its feed reports (positions on the ground jump), or, where its
        // feed reports no speed, than the leg goes.
        const double wantedNm = gf_distanceNm(latLonOf(ac), LatLon{lat, lon});
        double mostKt = std::max(from.groundSpeedKt, to.groundSpeedKt);
        if (mostKt <= 0.0 && span > 0)
            mostKt = gf_distanceNm(LatLon{from.latitude, from.longitude}, LatLon{to.latitude, to.longitude}) *
                     360000.0 / span;
        const double mostNm = mostKt / 360000.0 * ticksFromHere;
        if (wantedNm > mostNm) {
            const double share = mostNm / wantedNm;
            lat = ac.position[kPosLat] + share * (lat - ac.position[kPosLat]);
            lon = ac.position[kPosLon] + share * (lon - ac.position[kPosLon]);
        }
    }
    ac.position[kPosLat] = lat;
    ac.position[kPosLon] = lon;
    if (from.airborne) ac.position[kPosAlt] = feedTrendAt(ac, now).altitudeFt;
    // Where its feed has it now, between the two, is the point it has reached: its first advance leads on from here.
    // The point keeps the feed's altitude there, not the trend, which is made of the feed's.
    if (tickDiff(now, from.tick) > 0 && !to.engineFlag) {
        from.latitude = ac.position[kPosLat];
        from.longitude = ac.position[kPosLon];
        if (from.airborne && to.airborne) from.altitudeFt += f * (to.altitudeFt - from.altitudeFt);
        from.tick = now;
    }
}

}  // namespace

void lf_placeOnFeed(LiveAircraft& ac) { placeOnFeedAt(ac, nowTick(), 1); }

std::array<double, 3> lf_feedPlaceAhead(const LiveAircraft& ac, int32_t aheadTicks) {
    LiveAircraft ahead = ac;
    const int32_t ticks = std::max(aheadTicks, 0);
    placeOnFeedAt(ahead, nowTick() + static_cast<uint32_t>(ticks), std::max(ticks, 1));
    return {ahead.position[kPosLat], ahead.position[kPosLon], ahead.position[kPosAlt]};
}

// ---------------------------------------------------------------- air aim step

void lowVerticalStep(LiveAircraft& ac) {
    double vsSum = 0.0;
    for (const auto& p : ac.stream) vsSum += p.verticalSpeed;
    if (!ac.landing && vsSum > 100.0) {
        const size_t last = std::min<size_t>(ac.stream.size() - 1, 10);
        for (size_t n = 3; n <= last; ++n) {
            if (skipToAirborne(ac, n)) {
                sendGear(ac, 1);
                return;
            }
        }
        StreamPoint& aim = ac.stream[1];
        aim.verticalSpeed = std::max(aim.verticalSpeed, 601.0);
        ac.targetVsFpm = aim.verticalSpeed;
        ac.altStep = aim.verticalSpeed / 6000.0;
        sendGear(ac, 1);
        return;
    }
    const double v = descentRateFpm(ac);
    ac.stream[1].verticalSpeed = v;
    ac.targetVsFpm = v;
    ac.altStep = v / 6000.0;
    sendGear(ac, 1);
}

void airVerticalStep(LiveAircraft& ac, const FeedTrend& trend) {
    const StreamPoint& head = ac.stream[0];
    StreamPoint& aim = ac.stream[1];
    // The aircraft follows its feed's trend, not each report.
    const double s = stepTo(ac, trend.altitudeFt);
    if (!ac.landing) {
        if (ac.heightAglFt > 1000.0 || trend.stepFt < 0.0) {
            // High up, or where the feed descends (an arrival, the dip before a go-around), the aircraft goes with it.
            ac.altStep = s;
        } else {
            // A low aircraft whose feed climbs or flies level never sinks; one below its feed climbs to it, and none
            // climbs away above it.
            ac.altStep = std::max(s, 0.0);
        }
        return;
    }
    // Level feed points at the ground are the touchdown and the roll-out of a feed without the field's elevation:
    // the aircraft goes down to touch the ground. Level points higher up are a level part of the approach.
    if (head.altitudeFt == aim.altitudeFt && ac.heightAglFt <= 1000.0 &&
        head.verticalSpeed + aim.verticalSpeed <= 100.0 && heightOverGroundFt(ac, aim) <= kAtTheGroundFt &&
        !climbsAwayAfter(ac, 1)) {
        const double v = descentRateFpm(ac);
        aim.verticalSpeed = v;
        ac.targetVsFpm = v;
        ac.altStep = v / 6000.0;
    } else {
        ac.altStep = s;
    }
}

void setBankStep(LiveAircraft& ac, double headingChange, int32_t dt) {
    const CategoryValues& cv = categoryValues(ac.category);
    // The heading change in radians is taken as the bank in radians (one radian asks for 57.3
    // degrees of bank) before the category's limit; a right turn banks to the negative side.
    const double target = -clampAbs(headingChange, cv.maxBank);
    ac.bankStep = clampAbs((target - ac.position[kPosBank]) / std::max(dt, 1), cv.maxBankStep);
}

// Gear, flaps, throttle and lights by the head point's altitude and the height above the ground.
static void flightConfigByHeight(LiveAircraft& ac);

void flightAimStep(LiveAircraft& ac) {
    if (ac.stream.size() < 2) return;
    if (ac.phase != MovementPhase::TakeOff && ac.phase != MovementPhase::Flying) ac.setPhase(MovementPhase::Flying);
    {
        const StreamPoint& aim = ac.stream[1];
        ac.targetSpeedKt = aim.airSpeedKt;
        ac.targetVsFpm = aim.verticalSpeed;
    }

    // Vertical: the steps of the branches below, within the limits of a climb and a sink applied once after them.
    if (ac.flareStage == 0) {
        const FeedTrend trend = feedTrendAt(ac, ac.stream[1].tick);
        const bool headAir = ac.stream[0].airborne != 0;
        const bool aimAir = ac.stream[1].airborne != 0;
        const std::optional<size_t> touchdown = headAir ? touchdownAhead(ac) : std::nullopt;
        if (holdsHeightOnContinuation(ac)) {
            ac.altStep = 0.0;
        } else if (!headAir && !aimAir) {
            lowVerticalStep(ac);
        } else if (!headAir && aimAir) {
            climbStepToNext(ac, trend);
        } else if (touchdown) {
            descendToTouchdown(ac, *touchdown);
            if (!aimAir) sendGear(ac, 1);
        } else {
            airVerticalStep(ac, trend);
        }
        limitVerticalStep(ac, trend);
    }
    // The vertical step may have dropped points: read the aim point and its ticks again.
    const StreamPoint& aim = ac.stream[1];
    const int32_t dt = ticksToAim(ac);
    const CategoryValues& cv = categoryValues(ac.category);

    // Pitch.
    if (ac.phase == MovementPhase::Flying) {
        double c = aim.verticalSpeed;
        c = c >= 0.0 ? std::min(c, 2400.0) : std::max(c, -3000.0) / 2.0;
        const double target = -0.05235987755982989 - (c / 600.0) * 2.2 * 0.017453292519943295;
        ac.pitchStep = clampAbs((target - ac.position[kPosPitch]) / dt, cv.maxPitchStep);
    }

    // Heading and bank: tick by tick along its feed's clean path, where it keeps to one.
    if (ac.airFollowing) {
        flightConfigByHeight(ac);
        return;
    }
    double dh;
    const double lowLimit = ac.landing ? 2000.0 : 1000.0;
    if (aim.feedHeading && aim.hasElement23 && aim.hasTrueHeading && ac.heightAglFt < lowLimit)
        dh = normalizeAngle(aim.trueHeadingRad - ac.position[kPosHeading]);
    else
        dh = turnToNextLeg(ac);
    ac.headingStep = dh / dt;
    if (aim.hasElement23)
        ac.bankStep = (aim.element23Rad - ac.position[kPosBank]) / dt;
    else
        setBankStep(ac, dh, dt);
    flightConfigByHeight(ac);
}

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

// ---------------------------------------------------------------- configuration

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

// ---------------------------------------------------------------- ground aim step and take-off

bool gf_showsTakeOffRoll(const StreamPoint& from, const StreamPoint& to) {
    // A point that gives no speed of its own (a feed without speeds on the ground, its positions there slow) before one
    // at a roll's speed is where the roll sped up from.
    const bool rolling =
        to.airborne || ((from.groundSpeedKt >= kRollKt || from.groundSpeedKt == 0.0) && to.groundSpeedKt >= kRollKt);
    if (!rolling || to.groundSpeedKt < from.groundSpeedKt) return false;
    // The positions must show the roll as well: a report on the ground may carry a speed (or an altitude) of the
    // approach, stale, while the aircraft slows down or taxis. Points less than a second apart show no speed of
    // their own.
    const int32_t dt = tickDiff(to.tick, from.tick);
    return dt < 100 || gf_distanceNm(latLonOf(from), latLonOf(to)) * 360000.0 / dt >= kRollKt;
}

// The first point from `from` on in the air from which the feed stays there, on a take-off roll (during an advance the
// points ahead start at 1, between two advances at the head).
// A report in the air right after one on the ground that lies higher than the fastest climb since then, by
// kStrayFt, is a stale altitude (of the cruise before, say) of an aircraft still on its roll: it lifts off nowhere.
std::optional<size_t> liftOffAhead(const LiveAircraft& ac, size_t from) {
    std::optional<size_t> air;
    for (size_t i = from; i < ac.stream.size(); ++i) {
        const StreamPoint& p = ac.stream[i];
        bool stray = false;
        if (p.airborne && !air && i > 0 && !ac.stream[i - 1].airborne) {
            const double most =
                limits::kLiftOffClimbMaxFpm / 6000.0 * std::max(tickDiff(p.tick, ac.stream[i - 1].tick), 0);
            stray = p.altitudeFt - groundUnderFt(ac) > most + kStrayFt;
        }
        // At the ground's height a feed without the field's elevation still rolls (it reports the fast part of a roll
        // off the ground): the wheels leave the ground where its altitudes rise from it.
        const bool atTheGround = p.airborne && p.altitudeFt - groundUnderFt(ac) < kRollsAtTheGroundFt;
        if (!p.airborne || stray || atTheGround)
            air.reset();
        else if (!air)
            air = i;
    }
    return air;
}

namespace {

// Whether the points from the head on show a take-off roll; a helicopter's, a point in the air.
bool takeOffRollAhead(const LiveAircraft& ac) {
    for (size_t i = 0; i + 1 < ac.stream.size(); ++i)
        if (gf_showsTakeOffRoll(ac.stream[i], ac.stream[i + 1]) || (isRotor(ac) && ac.stream[i + 1].airborne))
            return true;
    return false;
}

// The steps of the air from where the aircraft is to the head of its stream (its aim point between two advances) at
// that point's time, and their speed. A head it has already passed (the steering keeps its feed's time, not its
// points) gives no direction: it goes on along its nose at its speed until the next advance.
void airStepsFromHere(LiveAircraft& ac) {
    if (ac.stream.empty()) return;
    const StreamPoint& to = ac.stream.front();
    const double lat = ac.position[kPosLat];
    const double cosLat = std::max(std::cos(lat * kDeg), 1e-6);
    double dLon = to.longitude - ac.position[kPosLon];
    if (dLon > 180.0) dLon -= 360.0;
    if (dLon < -180.0) dLon += 360.0;
    const double north = (to.latitude - lat) * kMetresPerDegLat, east = dLon * kMetresPerDegLat * cosLat;
    const double heading = ac.position[kPosHeading];
    const bool ahead =
        north * std::cos(heading) + east * std::sin(heading) > std::hypot(north, east) * 0.5 && !to.engineFlag;
    if (ahead) {
        const int32_t dt = std::max(tickDiff(to.tick, nowTick()), kMinTicks);
        ac.latStep = (to.latitude - lat) / dt;
        ac.lonStep = dLon / dt;
    } else {
        const double degPerTick = ac.groundKt / (60.0 * 360000.0);
        ac.latStep = degPerTick * std::cos(heading);
        ac.lonStep = degPerTick * std::sin(heading) / cosLat;
    }
    ac.stepKt = std::hypot(ac.latStep, ac.lonStep * cosLat) * 60.0 * 360000.0;
}

// The feed's points in the air after its lift-off that show its climb: those within this of its first one.
constexpr int32_t kClimbShownTicks = 2000;
constexpr int32_t kClimbShownFromTicks = 300;

}  // namespace

// When the wheels of its feed left the ground, the first point in the air being `air`: the first reports in the air
// are some height up, which the aircraft climbed in the first seconds after the lift-off at the climb they show (their
// own vertical speed where they show no climb yet), within what an aircraft climbs there. Never before its feed's last
// report on the ground, nor after its first in the air: where the two lie far apart (a gap, a sparse feed) the climb
// alone places the lift-off between them.
uint32_t feedLiftOffTick(const LiveAircraft& ac, size_t air) {
    const StreamPoint& first = ac.stream[air];
    uint32_t ground = nowTick();
    if (air > 0)
        ground = ac.stream[air - 1].tick;
    else if (ac.wayBehindCount > 0)
        ground = ac.wayBehind[ac.wayBehindCount - 1].tick;
    if (tickDiff(first.tick, ground) <= 0) return first.tick;
    double perTick = first.verticalSpeed / 6000.0;
    for (size_t i = ac.stream.size(); i-- > air + 1;) {
        const StreamPoint& p = ac.stream[i];
        const int32_t dt = tickDiff(p.tick, first.tick);
        if (dt < kClimbShownFromTicks || dt > kClimbShownTicks || !p.airborne) continue;
        perTick = (p.altitudeFt - first.altitudeFt) / dt;
        break;
    }
    perTick = std::clamp(perTick, limits::kLiftOffClimbMinFpm / 6000.0, limits::kLiftOffClimbMaxFpm / 6000.0);
    const double height = std::max(first.altitudeFt - groundUnderFt(ac), 0.0);
    const int32_t climbed = std::min(static_cast<int32_t>(std::lround(height / perTick)), tickDiff(first.tick, ground));
    return first.tick - static_cast<uint32_t>(climbed);
}

namespace {

// The climb-out's step from now to the feed's altitude at its first point in the air, `air`: the rotation and the
// ramp of the climb-out climb less (climbTicks), and no faster than the aircraft climbs.
void climbOutTowards(LiveAircraft& ac, size_t air) {
    const uint32_t at = ac.stream[air].tick;
    const FeedTrend trend = feedTrendAt(ac, at);
    const double ticks = std::max(climbTicks(ac, std::max(tickDiff(at, nowTick()), kMinTicks)), 1.0);
    const double rise = trend.altitudeFt - ac.position[kPosAlt];
    ac.altStep = rise > 0.0 ? std::min(rise / ticks, climbLimit(ac, trend)) : ac.maxClimbStep;
}

}  // namespace

void rotateForLiftOff(LiveAircraft& ac) {
    // On its take-off roll (or the roll of a touch-and-go), fast enough to rotate, with its feed's lift-off ahead.
    // A helicopter lifts off at any speed.
    if (!ac.takingOff || ac.phase != MovementPhase::Taxi || !ac.onGround || ac.stream.empty() ||
        (ac.groundKt < limits::kRotateFromKt && !isRotor(ac)))
        return;
    const std::optional<size_t> air = liftOffAhead(ac, 0);
    if (!air) return;
    // The nose comes up the rotation's length before the wheels leave the ground, when its feed's did.
    const uint32_t liftOff = feedLiftOffTick(ac, *air);
    const uint32_t rotated = nowTick() + std::max<uint32_t>(ac.rotationTicks, 1);
    // A feed whose heights have it off the ground sooner than its speed allows: the aircraft rolls on until it is fast
    // enough, but no longer than to its feed's first report in the air. Past that, it rotates at once.
    const StreamPoint& first = ac.stream[*air];
    if (!ac.feedAirborne &&
        (tickDiff(rotated, liftOff) < 0 ||
         (ac.groundKt < limits::kLiftOffSpeedShare * first.groundSpeedKt && tickDiff(rotated, first.tick) < 0)))
        return;
    startRotation(ac);
    climbOutTowards(ac, *air);
}

void groundAimStep(LiveAircraft& ac) {
    if (ac.stream.size() < 2) return;
    if (ac.phase == MovementPhase::Parked || ac.phase == MovementPhase::Flying) ac.setPhase(MovementPhase::Taxi);
    // The merge starts a roll that it sees in a point added to an aircraft in the simulator; an aircraft first seen
    // in its roll may have all its points from before it was there. Without the start it would stop at the end of
    // its points as a taxiing aircraft does, to hold. One that landed here is in its roll-out or its taxi in, whatever
    // speed its reports on the ground carry; a touch-and-go shows itself by points in the air.
    if (ac.phase == MovementPhase::Taxi && !ac.takingOff && !ac.rollingOut && !ac.landed && takeOffRollAhead(ac))
        startTakeOff(ac);
    // An aircraft that came down to the runway with a feed that stays in the air and climbs away from it (a low
    // approach, a touch-and-go reported in the air) goes round with it at once: its roll-out is none.
    if (ac.rollingOut && !ac.takingOff && ac.stream[0].airborne && climbsAwayAfter(ac, 0))
        lf_restartTakeOffAfterTouchdown(ac);

    // Throttle.
    if (!ac.takingOff && !ac.rollingOut) {
        sendThrottleStep(ac, 0);
    } else if (ac.rollingOut) {
        rollOutStep(ac);
    } else if (isRotor(ac)) {
        sendThrottleStep(ac, 4);
    } else {
        const double g0 = ac.stream[0].groundSpeedKt;
        const double g1 = ac.stream[1].groundSpeedKt;
        if (g0 >= 25.0 || g1 >= 30.0)
            sendThrottleStep(ac, 4);
        else if (g0 >= 20.0 || g1 >= 25.0)
            sendThrottleStep(ac, 2);
        else if (g0 >= 15.0 || g1 >= 20.0)
            sendThrottleStep(ac, 1);
        else
            sendThrottleStep(ac, 0);
    }
    if (!ac.rollingOut && !ac.takingOff) lowerWindows(ac);

    if (ac.flareStage == 0 && ac.phase != MovementPhase::TakeOff) {
        ac.position[kPosPitch] = ac.staticPitch;
        ac.pitchStep = 0.0;
        ac.position[kPosBank] = 0.0;
        ac.bankStep = 0.0;
    }
    const int32_t dt = ticksToAim(ac);
    if (curveActive(ac)) ac.curveTStep = 1.0 / dt;
    ac.targetSpeedKt =
        ac.phase == MovementPhase::PushingBack ? -ac.stream[1].groundSpeedKt : ac.stream[1].groundSpeedKt;

    // A point of its feed in the air from which it stays there, reached on its roll (not a stale altitude far up): its
    // feed's lift-off is behind it.
    if (ac.takingOff && ac.stream[0].airborne && liftOffAhead(ac, 0) == std::optional<size_t>(0) &&
        ac.stream[0].altitudeFt - groundUnderFt(ac) <= kStrayFt)
        ac.feedAirborne = 1;
    // Rotation decision. With its feed's lift-off ahead the rotation starts when it is due (rotateForLiftOff, every
    // tick); without one (its feed ends on its roll, and its own points go on) every point ahead must climb.
    if (!ac.takingOff || ac.phase == MovementPhase::TakeOff || ac.groundKt < limits::kRotateFromKt || liftOffAhead(ac))
        return;
    for (size_t i = 1; i < ac.stream.size(); ++i)
        if (ac.stream[i].verticalSpeed <= 256.0) return;
    ac.altStep = ac.maxClimbStep;
    startRotation(ac);
}

void startTakeOff(LiveAircraft& ac) {
    // A landing's roll-out is no take-off roll, however fast its feed's points on the ground: a report on the ground
    // may carry the approach's speed, stale. A touch-and-go shows itself by points in the air again (the merge starts
    // it then).
    if (ac.rollingOut) return;
    // Nor is a take-off given up before it has braked to a taxi.
    if (ac.motionState == MotionState::RejectedTakeOff) return;
    if (ac.towed) gf_logError("towed aircraft takes-off?");
    ac.takingOff = 1;
    if (ac.throttleIndex != 0) sendThrottleStep(ac, 0);
    sendSpoilers(ac, 0);
    sendFlapsStep(ac, 1);
    ac.landing = 0;
    ac.landed = 0;
    ac.goAround = 0;
    sendLightPattern(ac, LightPattern::TakeOff);
    ac.lateWindowTicks = 5000;
    ac.earlyWindowTicks = 3000;
    if (!ac.identity.airline.empty()) lf_learnSoftStand(ac, true);
    leaveStandBehind(ac);
}

void startRotation(LiveAircraft& ac) {
    const uint32_t rotationTicks = std::max<uint32_t>(ac.rotationTicks, 1);
    ac.rotationCountdown = static_cast<int32_t>(rotationTicks);
    ac.position[kPosBank] = 0.0;
    ac.bankStep = 0.0;
    ac.pitchStep = (ac.takeOffPitch - ac.position[kPosPitch]) / rotationTicks;
    if (!ac.takingOff) startTakeOff(ac);
    ac.feedAirborne = 0;
    ac.setPhase(MovementPhase::TakeOff);
    ac.headingStep = 0.0;
    clearCurve(ac);
    // A touch-and-go rolls on without a take-off start.
    leaveStandBehind(ac);
    if (ac.rollingOut) {
        // Touch and go.
        ac.rollingOut = 0;
        ac.landing = 0;
        ac.landed = 0;
        sendThrottleStep(ac, 4);
        sendSpoilers(ac, 16383);
        sendFlapsStep(ac, 1);
    }
}

void climbOutStep(LiveAircraft& ac) {
    const int32_t c = ac.rotationCountdown - 1;
    ac.rotationCountdown = c;
    double& pitch = ac.position[kPosPitch];
    double& alt = ac.position[kPosAlt];
    // The nose comes up with the wheels on the ground; they leave it as the rotation ends.
    if (c >= 1) {
        if (pitch > ac.takeOffPitch) pitch += ac.pitchStep;
        return;
    }
    if (ac.onGround) {
        // The wheels leave the ground: the steering hands the aircraft over to the steps of the air, which lead from
        // where it is to its aim point at that point's time, at the speed it rolled at (stepMotion).
        ac.onGround = 0;
        groundWayClear(ac);
        airStepsFromHere(ac);
    }
    const double s = (ac.climbPitch - ac.takeOffPitch) / std::max<uint32_t>(ac.climbPitchTicks, 1);
    ac.position[kPosBank] += ac.bankStep;
    if (pitch > ac.climbPitch) pitch += s;
    if (c == 0) return;
    alt += ac.altStep * climbOutShare(c);
    if (c == -300) {
        sendGear(ac, 0);
    } else if (c < -300) {
        if (pitch <= ac.climbPitch) {
            ac.pitchStep = 0.0;
            if (ac.heightAglFt >= 800.0) {
                sendThrottleStep(ac, 3);
                ac.setPhase(MovementPhase::Flying);
                ac.rotationCountdown = 1;
            }
        }
    }
}

// ---------------------------------------------------------------- landing

void flareStep(LiveAircraft& ac) {
    if (ac.stream.empty() || ac.flareStage >= kFlare.size()) return;  // the last stage waits for the ground notice
    StreamPoint& head = ac.stream[0];
    const FlareStage& next = kFlare[ac.flareStage];
    double height = ac.heightAglFt;
    if (ac.flareStage == 0) {
        // The park airport's elevation is the ground only where the aircraft lands there; elsewhere the
        // simulator's report of the height above the ground is.
        if (!ac.groundRefKnown && airportWithin10Nm(ac)) {
            ac.groundRefFt = currentAirport.altitude;
            ac.groundRefKnown = 1;
        }
        const double h = ac.groundRefKnown ? ac.position[kPosAlt] - ac.groundRefFt : ac.heightAglFt;
        ac.flareHeightFt = h;
        height = std::min(ac.heightAglFt, h);
    }
    if (ac.staticCgFt + next.aboveCgFt < height) return;
    if (ac.flareStage == 0) {
        ac.pitchStep = (-4.0 * kDeg - ac.position[kPosPitch]) / std::max<uint32_t>(ac.flareTicks, 1);
    } else {
        ac.groundRefKnown = 0;
    }
    if (ac.flareStage == 2 && ac.throttleIndex != 0) sendThrottleStep(ac, 0);
    ac.altStep = next.stepFt;
    head.verticalSpeed = next.vsFpm;
    ++ac.flareStage;
}

void rollOutStep(LiveAircraft& ac) {
    // The turn off the runway is measured the shorter way round, so that a runway heading near
    // north does not read as a turn of almost 360 degrees.
    const double d = std::fabs(normalizeAngle(ac.position[kPosHeading] - ac.touchdownHeading)) * kRad2Deg;
    // A high-speed exit turns off the runway faster than any taxi: the roll-out ends once the aircraft taxis.
    if (d < 15.0 || ac.groundKt > kRollOutEndsKt) {
        const double g = ac.stream.empty() ? 0.0 : ac.stream[0].groundSpeedKt;
        if (g > 90.0) return;
        sendSpoilers(ac, 0);
        if (!isLight(ac)) lf_setSpoilerThrottle(ac.objectId, 0.0, 0.0);
        sendFlapsStep(ac, 1);
        return;
    }
    sendFlapsStep(ac, 0);
    ac.rollingOut = 0;
    ac.touchdownHeading = 0.0;
    sendThrottleStep(ac, isRotor(ac) ? 4 : 0);
    sendSpoilers(ac, 0);
    if (!isLight(ac)) lf_setSpoilerThrottle(ac.objectId, 0.0, 0.0);
    sendLightPattern(ac, LightPattern::RunwayExit);
}

// ---------------------------------------------------------------- the per-tick step

void stepMotion(LiveAircraft& ac) {
    const std::array<double, 8> before = ac.position;
    rotateForLiftOff(ac);
    double& heading = ac.position[kPosHeading];
    const bool groundPhase = ac.phase == MovementPhase::PushingBack || ac.phase == MovementPhase::PushedBack ||
                             ac.phase == MovementPhase::Taxi || ac.phase == MovementPhase::Parking;
    if (gf_groundSteered(ac)) {
        groundSteerStep(ac);
    } else if (curveActive(ac)) {
        curveMotionStep(ac);
    } else if (airpath::step(ac)) {
        // Along its feed's clean path in the air.
    } else {
        if (!groundPhase) {
            heading = wrapHeading(heading + ac.headingStep);
        } else if (ac.phase == MovementPhase::Parking || ac.turningToTarget) {
            heading = turnTowards(heading, ac.targetHeading, ac.turnStep);
        }
        if (ac.phase != MovementPhase::PushedBack) {
            // From its take-off roll the speed goes over to that of the steps within what the aircraft can speed up or
            // slow down: a lift-off goes on at the speed of its roll, however far its feed's next point lies.
            double share = 1.0;
            // So does an aircraft in the air on its way down to the ground (to its touchdown and past it until its
            // wheels touch): it lands at the speed its approach had.
            const bool towardsGround =
                ac.phase == MovementPhase::Flying && !ac.onGround && !ac.stream.empty() && !ac.stream.front().airborne;
            if (ac.phase != MovementPhase::TakeOff && !towardsGround) {
                ac.groundKt = ac.stepKt;
            } else if (ac.groundKt != ac.stepKt) {
                constexpr double kMostKt = limits::kAirKtPerSec / limits::kTicksPerSecond;
                ac.groundKt = std::clamp(ac.stepKt, ac.groundKt - kMostKt, ac.groundKt + kMostKt);
                share = ac.stepKt > 0.0 ? ac.groundKt / ac.stepKt : 1.0;
            }
            ac.position[kPosLat] += ac.latStep * share;
            ac.position[kPosLon] += ac.lonStep * share;
        }
    }

    double& pitch = ac.position[kPosPitch];
    double& bank = ac.position[kPosBank];
    if (ac.phase == MovementPhase::TakeOff) {
        climbOutStep(ac);
    } else {
        if (ac.landing && !ac.onGround && ac.heightAglFt <= 400.0) flareStep(ac);
        if (ac.derotating) {
            // A step that would not lower the nose ends the derotation at once.
            pitch += ac.pitchStep;
            if (pitch > ac.staticPitch || !(ac.pitchStep > 0.0)) {
                pitch = ac.staticPitch;
                ac.pitchStep = 0.0;
                bank = 0.0;
                ac.bankStep = 0.0;
                ac.derotating = 0;
                ac.flareStage = 0;
            }
            bank += ac.bankStep;
        } else if (ac.flareStage == 0 && ac.onGround) {
            pitch = ac.staticPitch;
            bank = 0.0;
        } else {
            pitch += ac.pitchStep;
            if (ac.flareStage != 0 && pitch < -4.0 * kDeg) pitch = -4.0 * kDeg;
            bank += ac.bankStep;
            ac.position[kPosAlt] += ac.altStep;
        }
    }

    double& lon = ac.position[kPosLon];
    if (lon > 180.0) lon -= 360.0;
    if (lon < -180.0) lon += 360.0;

    // A step value that went wrong never leaves a position or an attitude undefined.
    for (size_t i = 0; i < ac.position.size(); ++i)
        if (!std::isfinite(ac.position[i])) ac.position[i] = before[i];
}
