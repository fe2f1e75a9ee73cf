// The numbers the motion files share (engine/motion_detail.h): tick counts for a leg, angle wraps, the steps to an aim
// point.
//
// Threads: run thread (the aircraft belong to the engine tick).
// Units: degrees and radians, knots; ticks of 10 ms.
#include "engine/motion_detail.h"

#include <algorithm>
#include <cmath>

#include "foundation/engine_clock.h"

namespace motion {

int32_t ticksFor(double distanceNm, double speedKt, int32_t minTicks) {
    if (!(speedKt > 0.0)) speedKt = 1.0;
    if (!std::isfinite(distanceNm) || distanceNm < 0.0) distanceNm = 0.0;
    const double t = std::round(distanceNm * 360000.0 / speedKt);
    // A week of ticks is more than any leg needs; the cap keeps the conversion defined.
    const double capped = std::min(t, 60480000.0);
    return std::max(static_cast<int32_t>(capped), minTicks);
}

// The rest of normalizeAngle and wrapHeading (engine/motion_detail.h), which run every tick for every aircraft and
// keep an angle already in range (nearly always) inline.
double normalizeAngleOutside(double a) {
    if (!std::isfinite(a)) return 0.0;
    a = std::fmod(a, kTwoPi);
    if (a > kPi) a -= kTwoPi;
    if (a <= -kPi) a += kTwoPi;
    return a;
}

double wrapHeadingOutside(double a) {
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
    return std::max(tickDiff(ac.stream[1].tick, engineTick.load()), kMinTicks);
}

void stepsToAim(LiveAircraft& ac) {
    const StreamPoint& to = ac.stream[1];
    const int32_t dt = ticksToAim(ac);
    double dLon = to.longitude - ac.position[kPosLon];
    // Across the date line the short way round is the one meant.
    if (dLon > 180.0) dLon -= 360.0;
    if (dLon < -180.0) dLon += 360.0;
    ac.latStep = (to.latitude - ac.position[kPosLat]) / dt;
    ac.lonStep = dLon / dt;
    ac.stepKt = std::hypot(ac.latStep, ac.lonStep * std::cos(ac.position[kPosLat] * kDeg)) * 60.0 * 360000.0;
}

void lowerWindows(LiveAircraft& ac) {
    ac.earlyWindowTicks = std::max(ac.earlyWindowTicks - 100, 1000);
    ac.lateWindowTicks = std::max(ac.lateWindowTicks - 100, 1000);
}

}  // namespace motion
