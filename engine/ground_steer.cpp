// Steering on the ground: the nose leads, the aircraft follows its feed's way and time within what it can do.
#include "engine/ground_steer.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/engine_state.h"
#include "engine/motion_detail.h"
#include "foundation/engine_clock.h"
#include "foundation/geodesy.h"

using namespace motion;

namespace {

constexpr double kNmPerDegLat = 60.0;
constexpr double kTicksPerHour = 360000.0;
constexpr double kMetre = 0.0005399568034557236;  // nm
constexpr double kMpsPerKt = 0.5144444444444445;

// The fastest an aircraft of each category taxis (an airliner off the runway rarely goes faster than 30 kt), and
// the fastest it is towed.
constexpr std::array<double, 6> kTaxiCapKt = {25.0, 30.0, 30.0, 30.0, 30.0, 25.0};
constexpr double kTowCapKt = 12.0;
// A feed this much faster on the ground than the taxi speed is on a runway roll (its positions are not exact).
constexpr double kRollAboveTaxiKt = 10.0;
// How much faster than its feed a roll-out may go to catch up with it.
constexpr double kRollOutCatchUpKt = 10.0;
// Speeding up and braking, kt per tick: taxiing, and on the runway (a jet gains about 5 kt a second on its take-off
// roll and brakes harder on its roll-out).
constexpr double kTaxiAccelKt = 3.0 / 100.0;
constexpr double kTaxiBrakeKt = 4.0 / 100.0;
constexpr double kRollAccelKt = 7.0 / 100.0;
constexpr double kRollBrakeKt = 8.0 / 100.0;
// The nose turns at most at the speed divided by the tightest radius the aircraft taxis on (half spans), and at
// least at the category's ground turn step (turning at a crawl, or standing).
constexpr double kTurnRadiusHalfSpans = 1.5;
constexpr double kMinTurnRadiusM = 15.0;
// Nor faster than keeps the pull to the side of a turn at what an airliner's passengers barely feel (about a sixth
// of a g): a sharp turn is taken slowly.
constexpr double kSideAccelMps2 = 1.5;
// The point on the way that the nose turns towards lies this far ahead: at least the larger of a minimum and a
// share of the aircraft's span, further at speed.
constexpr double kLookAheadSec = 1.5;
constexpr double kMinLookAheadM = 12.0;
constexpr double kLookAheadHalfSpans = 1.2;
// Off its way by more than the first angle the aircraft slows down, and beyond the second it turns before it goes
// on: it never rolls off its nose.
constexpr double kSlowFromDeg = 15.0;
constexpr double kTurnFirstDeg = 75.0;
// Slower than this it stands.
constexpr double kStandingStillKt = 0.5;
// Closer than this to a point it stands on, the aircraft is there.
constexpr double kThereM = 0.3;

double cosLat(double latDeg) { return std::max(std::cos(latDeg * kDeg), 1e-6); }

// Flat distance and bearing between two positions close together (nm, rad): good to well under a metre over the
// few hundred metres of a ground leg, and cheap enough for every tick.
double flatNm(const LatLon& a, const LatLon& b) {
    const double dy = (b.latitude - a.latitude) * kNmPerDegLat;
    const double dx = (b.longitude - a.longitude) * kNmPerDegLat * cosLat(a.latitude);
    return std::hypot(dx, dy);
}
double flatBearing(const LatLon& a, const LatLon& b) {
    const double dy = (b.latitude - a.latitude) * kNmPerDegLat;
    const double dx = (b.longitude - a.longitude) * kNmPerDegLat * cosLat(a.latitude);
    return wrapHeading(std::atan2(dx, dy));
}
LatLon moved(const LatLon& from, double bearing, double nm) {
    return {from.latitude + nm * std::cos(bearing) / kNmPerDegLat,
            from.longitude + nm * std::sin(bearing) / (kNmPerDegLat * cosLat(from.latitude))};
}
LatLon latLonOf(const StreamPoint& p) { return {p.latitude, p.longitude}; }

// On its take-off roll or its roll-out: flagged so, or its feed goes faster on the ground than any aircraft taxis (a
// roll speeds up past the taxi speeds before the feed's points show it off the ground).
bool inRoll(const LiveAircraft& ac, const StreamPoint& target) {
    const double fast = gf_taxiSpeedCapKt(ac) + kRollAboveTaxiKt;
    return ac.takingOff || ac.rollingOut || (ac.feedLegKt > fast && !target.engineFlag && target.groundSpeedKt > fast);
}

// The way ahead: the curve of a turn where one is set (from the parameter the aircraft has reached), then the
// stream's points up to the first stop (included), each with the tick it is due at (the curve's with the point it
// leads to). Fixed room: a curve of kCurveSamples and a few points.
constexpr int kCurveSamples = 8;
constexpr size_t kWayPoints = kCurveSamples + 8;
struct Way {
    std::array<LatLon, kWayPoints> at{};
    std::array<uint32_t, kWayPoints> tick{};
    size_t n = 0;
    bool endsAtStop = false;  // the last point is one the aircraft stands on
    void add(const LatLon& p, uint32_t due) {
        if (n == at.size()) return;
        at[n] = p;
        tick[n++] = due;
    }
};

// The curve's parameter nearest the aircraft, never behind the one reached.
double nearestCurveT(const LiveAircraft& ac, const LatLon& here) {
    double best = ac.curveT;
    double bestNm = 1e9;
    for (int k = 0; k <= 20; ++k) {
        const double t = ac.curveT + (0.999999 - ac.curveT) * k / 20.0;
        CurvePoint c;
        if (!gf_curvePoint(ac.curve, t, c)) break;
        const double d = flatNm(here, {c.latitude, c.longitude});
        if (d < bestNm) {
            bestNm = d;
            best = t;
        }
    }
    return best;
}

Way wayAhead(LiveAircraft& ac, const LatLon& here) {
    Way way;
    if (curveActive(ac)) {
        ac.curveT = std::min(nearestCurveT(ac, here), 0.999999);
        for (int k = 1; k < kCurveSamples; ++k) {
            CurvePoint c;
            if (gf_curvePoint(ac.curve, ac.curveT + (0.999999 - ac.curveT) * k / kCurveSamples, c))
                way.add({c.latitude, c.longitude}, ac.stream[0].tick);
        }
    }
    for (size_t i = 0; i < ac.stream.size() && way.n < way.at.size(); ++i) {
        const StreamPoint& p = ac.stream[i];
        way.add(latLonOf(p), p.tick);
        if (p.engineFlag) {
            way.endsAtStop = true;
            break;
        }
    }
    return way;
}

// The first point of the way the aircraft has not yet passed (way.n when it passed them all: it is ahead of its
// feed). Its progress is where it lies along the way: on the leg it is nearest to, past the legs before it. A point
// close behind its nose it passed beside (its feed's positions are not exact); one far behind it the way goes back
// to, and it turns there.
size_t firstAhead(const Way& way, const LatLon& here, double heading, double closeNm) {
    if (way.n == 0) return 0;
    size_t next = 0;
    double nearest = flatNm(here, way.at[0]);
    const double y0 = here.latitude * kNmPerDegLat;
    const double x0 = here.longitude * kNmPerDegLat * cosLat(here.latitude);
    for (size_t i = 1; i < way.n; ++i) {
        const double ay = way.at[i - 1].latitude * kNmPerDegLat - y0;
        const double ax = way.at[i - 1].longitude * kNmPerDegLat * cosLat(here.latitude) - x0;
        const double by = way.at[i].latitude * kNmPerDegLat - y0;
        const double bx = way.at[i].longitude * kNmPerDegLat * cosLat(here.latitude) - x0;
        const double ly = by - ay, lx = bx - ax;
        const double len2 = lx * lx + ly * ly;
        // A leg of no length (a stop where the aircraft came) is no way to be on.
        if (len2 <= 0.0) continue;
        const double u = std::clamp(-(ax * lx + ay * ly) / len2, 0.0, 1.0);
        const double d = std::hypot(ax + u * lx, ay + u * ly);
        if (d <= nearest) {
            nearest = d;
            next = u >= 1.0 ? i + 1 : i;
        }
    }
    while (next < way.n) {
        const double d = flatNm(here, way.at[next]);
        const bool behind = std::fabs(normalizeAngle(flatBearing(here, way.at[next]) - heading)) > 100.0 * kDeg;
        if (d * (1.0 / kMetre) > kThereM && !(behind && d < closeNm)) break;
        if (d * (1.0 / kMetre) <= kThereM && next + 1 == way.n) break;
        ++next;
    }
    return next;
}

// The point lookNm ahead along the way from here, from the first point not passed.
LatLon lookAheadPoint(const Way& way, size_t from, const LatLon& here, double lookNm) {
    LatLon at = here;
    double left = lookNm;
    for (size_t i = from; i < way.n; ++i) {
        const double d = flatNm(at, way.at[i]);
        if (d >= left) return moved(at, flatBearing(at, way.at[i]), left);
        left -= d;
        at = way.at[i];
    }
    return at;
}

}  // namespace

bool gf_groundSteered(const LiveAircraft& ac) {
    // An aircraft that just touched down rolls out on its wheels before its next point makes it taxi.
    return ac.onGround && (ac.phase == MovementPhase::Taxi || ac.phase == MovementPhase::Parking ||
                           (ac.phase == MovementPhase::Flying && !ac.takingOff));
}

double gf_taxiSpeedCapKt(const LiveAircraft& ac) {
    const double cap = ac.category < kTaxiCapKt.size() ? kTaxiCapKt[ac.category] : kTaxiCapKt[2];
    return ac.towed ? std::min(cap, kTowCapKt) : cap;
}

void groundSteerStep(LiveAircraft& ac) {
    if (ac.stream.empty()) return;
    const uint32_t now = engineTick.load();
    const LatLon here{ac.position[kPosLat], ac.position[kPosLon]};
    double& heading = ac.position[kPosHeading];
    const StreamPoint& target = ac.stream[0];
    const Way way = wayAhead(ac, here);
    const double halfSpanM = ac.halfSpanNm / kMetre;
    const double lookNm =
        std::max({kMinLookAheadM, kLookAheadHalfSpans * halfSpanM, ac.groundKt * kMpsPerKt * kLookAheadSec}) * kMetre;
    const size_t next = firstAhead(way, here, heading, 2.0 * lookNm);

    // The speed the aircraft must go to reach the next point of its way when it is due. Past every point (ahead of
    // its feed) it brakes and lets its feed come up.
    double wantKt = 0.0;
    if (next < way.n) {
        const int32_t ticksLeft = std::max(tickDiff(way.tick[next], now), 1);
        double toNextNm = flatNm(here, way.at[next]);
        // Points due at one tick (the samples of a curve) are reached together.
        for (size_t i = next + 1; i < way.n && way.tick[i] == way.tick[next]; ++i)
            toNextNm += flatNm(way.at[i - 1], way.at[i]);
        wantKt = toNextNm * kTicksPerHour / ticksLeft;
        // Standing, it sets off in time to reach the point at the speed its feed reports there, speeding up all the
        // way, rather than creeping there from the start (its feed stood on, then went).
        const double thereKt = way.tick[next] == target.tick && !target.engineFlag ? target.groundSpeedKt : 0.0;
        if (ac.groundKt < kStandingStillKt && thereKt > 2.0 * wantKt &&
            ticksLeft > 2.0 * toNextNm * kTicksPerHour / thereKt)
            wantKt = 0.0;
    }

    // Within what the aircraft may and can do.
    const bool roll = inRoll(ac, target);
    // The feed's speed on the leg, from its points' positions and times: a reported speed can be stale.
    const double feedKt = ac.feedLegKt;
    double capKt = kGroundPaceFactor * feedKt + kGroundPaceMarginKt;
    if (!roll) capKt = std::min(capKt, gf_taxiSpeedCapKt(ac));
    // A roll-out behind its feed catches up little: it slows down as its feed does.
    if (ac.rollingOut) capKt = std::min(capKt, feedKt + kRollOutCatchUpKt);
    const double accel = roll ? kRollAccelKt : kTaxiAccelKt;
    const double brake = roll ? kRollBrakeKt : kTaxiBrakeKt;
    const double brakeMps2 = brake * 100.0 * kMpsPerKt;
    if (way.endsAtStop && next < way.n) {
        // It stops where its way ends, braking in time.
        double toStopNm = flatNm(here, way.at[next]);
        for (size_t i = next + 1; i < way.n; ++i) toStopNm += flatNm(way.at[i - 1], way.at[i]);
        wantKt = std::min(wantKt, std::sqrt(2.0 * brakeMps2 * toStopNm / kMetre) / kMpsPerKt);
    }
    wantKt = std::min(wantKt, capKt);
    double kt = std::max(std::clamp(wantKt, ac.groundKt - brake, ac.groundKt + accel), 0.0);

    // The nose turns towards the point a little ahead on its way, at what the aircraft can turn at this speed.
    const double radiusM = std::max(kMinTurnRadiusM, kTurnRadiusHalfSpans * halfSpanM);
    const double mps = kt * kMpsPerKt;
    const double turnStep =
        std::max(ac.groundTurnStep, std::min(mps / radiusM, kSideAccelMps2 / std::max(mps, 0.1)) / 100.0);
    if (next < way.n) {
        const LatLon aimAt = lookAheadPoint(way, next, here, lookNm);
        const double aimNm = flatNm(here, aimAt);
        if (aimNm / kMetre > kThereM) {
            const double toward = flatBearing(here, aimAt);
            // The turn the way ahead asks for (the arc through the point the nose turns to) is taken no faster than
            // the pull to the side allows.
            const double sideways = std::fabs(std::sin(normalizeAngle(toward - heading)));
            if (sideways > 1e-6) {
                const double curvaturePerM = 2.0 * sideways / (aimNm / kMetre);
                kt = std::min(kt, std::max(std::sqrt(kSideAccelMps2 / curvaturePerM) / kMpsPerKt, ac.groundKt - brake));
            }
            heading = turnTowards(heading, toward, turnStep);
            // Off its way it slows down, and far off it turns before it goes on.
            const double off = std::fabs(normalizeAngle(toward - heading)) / kDeg;
            if (off > kSlowFromDeg) {
                const double floor = std::max(ac.groundKt - brake, 0.0);
                const double share = std::clamp((kTurnFirstDeg - off) / (kTurnFirstDeg - kSlowFromDeg), 0.0, 1.0);
                kt = std::min(kt, floor + share * std::max(kt - floor, 0.0));
            }
        } else {
            kt = 0.0;
        }
    }
    const double stepNm = kt / kTicksPerHour;
    // Standing where its feed has it stand, it turns to the heading its feed reports there.
    if (stepNm <= 0.0 && target.engineFlag && target.feedHeading && target.hasTrueHeading)
        heading = turnTowards(heading, target.trueHeadingRad, ac.groundTurnStep);

    LatLon to = moved(here, heading, stepNm);
    // A stop at the end of the way is reached exactly, never passed.
    if (way.endsAtStop && next + 1 == way.n && flatNm(here, way.at[next]) <= stepNm) to = way.at[next];
    ac.position[kPosLat] = to.latitude;
    ac.position[kPosLon] = to.longitude;
    ac.groundKt = flatNm(here, to) * kTicksPerHour;
}
