#pragma once
// How the counts read a traced object: whether it is one of the program's static or live aircraft, its points in
// time order, and its nose over a step between two points (degrees true).
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "tools/demotrace/demo_trace.h"

namespace demotrace {

// A static aircraft carries the static mark "*" at the end of its callsign.
inline bool isStatic(const TracedObject& o) { return !o.atcId.empty() && o.atcId.back() == '*'; }
// A live aircraft: one the program created under a callsign without the static mark.
inline bool isLive(const TracedObject& o) { return !o.user && o.created && !isStatic(o); }

inline std::vector<TracePoint> inTimeOrder(const TracedObject& o) {
    std::vector<TracePoint> points = o.points;
    std::stable_sort(points.begin(), points.end(),
                     [](const TracePoint& a, const TracePoint& b) { return a.tMs < b.tMs; });
    return points;
}

// The heading over a step: the mean of its ends' headings, or the one that is known.
inline std::optional<double> stepHeading(const TracePoint& a, const TracePoint& b) {
    if (!std::isfinite(a.headingDeg)) return std::isfinite(b.headingDeg) ? std::optional(b.headingDeg) : std::nullopt;
    if (!std::isfinite(b.headingDeg)) return a.headingDeg;
    const double ra = a.headingDeg * M_PI / 180.0, rb = b.headingDeg * M_PI / 180.0;
    const double deg = std::atan2(std::sin(ra) + std::sin(rb), std::cos(ra) + std::cos(rb)) * 180.0 / M_PI;
    return deg < 0 ? deg + 360 : deg;
}

}  // namespace demotrace
