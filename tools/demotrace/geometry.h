#pragma once
// Distances on the ground around one airport, flat over a few tens of kilometres: metres east and north of a
// position (latitude and longitude in degrees), and courses between positions, as the trace summary and its map
// measure them.
#include <cmath>

namespace demotrace {

constexpr double kMetresPerDegree = 111320.0;
constexpr double kMetresPerNm = 1852.0;
constexpr double kMetresPerSecondPerKnot = kMetresPerNm / 3600.0;

// East and north offsets in metres of (lat, lon) from (lat0, lon0).
inline double eastMetres(double lat0, double lon0, double lat, double lon) {
    return (lon - lon0) * kMetresPerDegree * std::cos((lat0 + lat) / 2 * M_PI / 180.0);
}
inline double northMetres(double lat0, double lat) { return (lat - lat0) * kMetresPerDegree; }

inline double metresBetween(double lat0, double lon0, double lat, double lon) {
    return std::hypot(eastMetres(lat0, lon0, lat, lon), northMetres(lat0, lat));
}

// Course over the ground from (lat0, lon0) to (lat, lon), degrees true.
inline double courseDeg(double lat0, double lon0, double lat, double lon) {
    const double deg = std::atan2(eastMetres(lat0, lon0, lat, lon), northMetres(lat0, lat)) * 180.0 / M_PI;
    return deg < 0 ? deg + 360 : deg;
}

// How far apart two directions are, 0 to 180 degrees.
inline double degreesApart(double a, double b) { return std::abs(std::remainder(a - b, 360.0)); }

}  // namespace demotrace
