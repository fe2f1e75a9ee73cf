#pragma once
// Made-up ground traffic for the engine tick benchmark: where an aircraft on the ground is at each moment of its
// script, and the point its feed reports there. A script is a way (straight legs and turns on arcs) and a timetable
// of stages, each standing or speeding up or slowing down evenly from one speed to another. The way of a taxi
// circuit closes on itself and its timetable drives it once, so that an aircraft can go round it for as long as the
// benchmark runs; any other script has a life, after which the benchmark makes its aircraft anew, and a tail of
// feed beyond it, so that its aircraft's stream is as long at the end of its life as before.
//
// Units: metres east and north of an origin, headings in radians clockwise from north, seconds and knots; the
// points handed to the engine are its own (degrees, ticks of 10 ms).
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/aircraft.h"
#include "foundation/geodesy.h"

namespace groundtraffic {

inline constexpr double kPi = 3.141592653589793;
inline constexpr double kDeg = kPi / 180.0;
inline constexpr double kMpsPerKt = 1852.0 / 3600.0;
inline constexpr double kMetresPerDegLat = 1852.0 * 60.0;

struct Pose {
    double east = 0.0;
    double north = 0.0;
    double heading = 0.0;
};

// Straight legs and arcs one after another, from the origin at a heading.
class Way {
public:
    explicit Way(double headingDeg = 0.0) { end_.heading = headingDeg * kDeg; }

    Way& straight(double metres) {
        pieces_.push_back({end_, length_, metres, 0.0, 0.0});
        length_ += metres;
        end_ = at(length_);
        return *this;
    }
    // Positive degrees turn to the right.
    Way& turn(double degrees, double radiusMetres) {
        pieces_.push_back({end_, length_, std::fabs(degrees) * kDeg * radiusMetres, degrees * kDeg, radiusMetres});
        length_ += pieces_.back().length;
        end_ = at(length_);
        return *this;
    }

    double length() const { return length_; }
    const Pose& end() const { return end_; }

    // Where the way is this far along; beyond either end it goes straight on.
    Pose at(double metres) const {
        if (pieces_.empty()) return along(end_, metres);
        size_t i = 0;
        while (i + 1 < pieces_.size() && metres >= pieces_[i + 1].start) ++i;
        const Piece& p = pieces_[i];
        const double s = metres - p.start;
        if (p.turn == 0.0 || s < 0.0 || s > p.length) {
            if (s <= p.length || p.turn == 0.0) return along(p.from, s);
            return along(arcAt(p, p.length), s - p.length);
        }
        return arcAt(p, s);
    }

private:
    struct Piece {
        Pose from;
        double start;   // metres along the way
        double length;  // metres
        double turn;    // rad, positive to the right; 0 for a straight leg
        double radius;  // metres
    };

    static Pose along(const Pose& from, double metres) {
        return {from.east + metres * std::sin(from.heading), from.north + metres * std::cos(from.heading),
                from.heading};
    }
    // On an arc the centre lies abeam on the side of the turn.
    static Pose arcAt(const Piece& p, double s) {
        const double side = p.turn > 0.0 ? 1.0 : -1.0;
        const double h = p.from.heading;
        const double cEast = p.from.east + side * p.radius * std::cos(h);
        const double cNorth = p.from.north - side * p.radius * std::sin(h);
        const double now = h + side * s / p.radius;
        return {cEast - side * p.radius * std::cos(now), cNorth + side * p.radius * std::sin(now), now};
    }

    std::vector<Piece> pieces_;
    Pose end_{};
    double length_ = 0.0;
};

struct Stage {
    double seconds;
    double fromKt;
    double toKt;
};

// Stages one after another; beyond the end the last speed goes on.
class Timetable {
public:
    Timetable& stage(double seconds, double fromKt, double toKt) {
        stages_.push_back({seconds, fromKt, toKt});
        return *this;
    }
    Timetable& stand(double seconds) { return stage(seconds, 0.0, 0.0); }
    // From standing to standing over a length: speeding up and slowing down at a rate (kt a second), at a speed
    // between; a length too short for the speed is driven slower.
    Timetable& drive(double metres, double kt, double ktPerSec) {
        const double rampMetres = kt * kMpsPerKt * (kt / ktPerSec) / 2.0;
        if (2.0 * rampMetres > metres) kt = std::sqrt(metres / kMpsPerKt * ktPerSec);
        const double ramp = kt / ktPerSec;
        const double even = (metres - kt * kMpsPerKt * ramp) / (kt * kMpsPerKt);
        stage(ramp, 0.0, kt);
        if (even > 0.0) stage(even, kt, kt);
        return stage(ramp, kt, 0.0);
    }

    double seconds() const {
        double s = 0.0;
        for (const Stage& st : stages_) s += st.seconds;
        return s;
    }
    double metresAt(double sec) const {
        double metres = 0.0;
        for (const Stage& st : stages_) {
            const double t = std::min(sec, st.seconds);
            metres += (st.fromKt + (st.toKt - st.fromKt) * t / (2.0 * st.seconds)) * t * kMpsPerKt;
            sec -= st.seconds;
            if (sec <= 0.0) return metres;
        }
        return metres + (stages_.empty() ? 0.0 : stages_.back().toKt * sec * kMpsPerKt);
    }
    double ktAt(double sec) const {
        for (const Stage& st : stages_) {
            if (sec < st.seconds) return st.fromKt + (st.toKt - st.fromKt) * sec / st.seconds;
            sec -= st.seconds;
        }
        return stages_.empty() ? 0.0 : stages_.back().toKt;
    }

private:
    std::vector<Stage> stages_;
};

struct Script {
    Way way;
    Timetable timetable;
    bool circuit = false;  // goes round for ever; else its aircraft is made anew after its life
    double lifeSec = 0.0;
};

// Where a script is driven: its origin, and mirrored (east for west: its turns go the other way).
struct Placement {
    LatLon origin;
    bool mirrored = false;
};

// Metres travelled from the script's start, counting the whole laps of a circuit.
inline double travelledMetres(const Script& s, double sec) {
    if (!s.circuit) return s.timetable.metresAt(sec);
    const double lap = s.timetable.seconds();
    const double laps = std::floor(sec / lap);
    return laps * s.timetable.metresAt(lap) + s.timetable.metresAt(sec - laps * lap);
}

// The point its feed reports at a moment of the script (seconds from its start), due at a tick. Every point of one
// stand is at the very same place.
inline StreamPoint feedPoint(const Script& s, const Placement& at, double sec, uint32_t tick) {
    if (s.circuit) sec -= std::floor(sec / s.timetable.seconds()) * s.timetable.seconds();
    const Pose pose = s.way.at(s.timetable.metresAt(sec));
    const double east = at.mirrored ? -pose.east : pose.east;
    double heading = at.mirrored ? -pose.heading : pose.heading;
    heading -= std::floor(heading / (2.0 * kPi)) * 2.0 * kPi;
    StreamPoint p;
    p.latitude = at.origin.latitude + pose.north / kMetresPerDegLat;
    p.longitude = at.origin.longitude + east / (kMetresPerDegLat * std::cos(at.origin.latitude * kDeg));
    p.trueHeadingRad = heading;
    p.hasTrueHeading = 1;
    p.feedHeading = 1;
    p.altitudeFt = 0.0;
    p.groundSpeedKt = s.timetable.ktAt(sec);
    p.airSpeedKt = p.groundSpeedKt;
    p.trackDeg = heading / kDeg;
    p.tick = tick;
    p.airborne = 0;
    return p;
}

// ---------------------------------------------------------------- the scripts

// A taxi circuit that turns right by 30, 45, 60, 90 and 135 degrees, each on an arc the size of a taxiway's
// fillet; the last two legs' lengths close it.
inline Way taxiCircuit() {
    constexpr double kTurns[5] = {30.0, 45.0, 60.0, 90.0, 135.0};
    constexpr double kRadii[5] = {60.0, 50.0, 45.0, 40.0, 30.0};
    constexpr double kFirstLegs[3] = {300.0, 250.0, 250.0};
    auto build = [&](double leg4, double leg5) {
        const double legs[5] = {kFirstLegs[0], kFirstLegs[1], kFirstLegs[2], leg4, leg5};
        Way w(0.0);
        for (int i = 0; i < 5; ++i) w.straight(legs[i]).turn(kTurns[i], kRadii[i]);
        return w;
    };
    // The gap left with the last two legs at no length, closed along their headings.
    const Pose gap = build(0.0, 0.0).end();
    const double h4 = (kTurns[0] + kTurns[1] + kTurns[2]) * kDeg;
    const double h5 = h4 + kTurns[3] * kDeg;
    const double det = std::sin(h4) * std::cos(h5) - std::sin(h5) * std::cos(h4);
    const double leg4 = (-gap.east * std::cos(h5) + gap.north * std::sin(h5)) / det;
    const double leg5 = (-gap.north * std::sin(h4) + gap.east * std::cos(h4)) / det;
    return build(leg4, leg5);
}

// Round the circuit at an even speed.
inline Script taxiLoop(double kt) {
    Script s;
    s.way = taxiCircuit();
    s.timetable.stage(s.way.length() / (kt * kMpsPerKt), kt, kt);
    s.circuit = true;
    return s;
}

// Round the circuit with a stand of a minute after the first leg, after the third and back at the start: for most of
// a lap its stream ends in a standing point.
inline Script standingLoop(double kt) {
    Script s;
    s.way = taxiCircuit();
    const double total = s.way.length();
    // The stops: after the first leg (300 m), after the third and its turns, and back at the start.
    const double stops[3] = {300.0, 800.0 + 30.0 * kDeg * 60.0 + 45.0 * kDeg * 50.0, total};
    double from = 0.0;
    for (double stop : stops) {
        s.timetable.drive(stop - from, kt, 1.5).stand(60.0);
        from = stop;
    }
    s.circuit = true;
    return s;
}

inline constexpr double kRunwayHeadingDeg = 150.0;

// A departure: taxi out through a turn of 60 and one of 90 degrees onto the runway, line up and stand there, then
// the take-off roll to 150 kt; its feed goes on faster on the ground beyond its life.
inline Script lineUp() {
    Script s;
    s.way = Way(0.0);
    s.way.straight(250.0).turn(60.0, 45.0).straight(200.0).turn(kRunwayHeadingDeg - 60.0, 40.0);
    const double toRunway = s.way.length();
    s.way.straight(8000.0);
    s.timetable.drive(toRunway, 15.0, 1.5).stand(40.0).stage(50.0, 0.0, 150.0);
    s.lifeSec = s.timetable.seconds();
    s.timetable.stage(30.0, 150.0, 170.0);
    return s;
}

// A take-off roll from a stand on the runway.
inline Script takeOffRoll() {
    Script s;
    s.way = Way(kRunwayHeadingDeg);
    s.way.straight(8000.0);
    s.timetable.stand(10.0).stage(50.0, 0.0, 150.0);
    s.lifeSec = s.timetable.seconds();
    s.timetable.stage(30.0, 150.0, 170.0);
    return s;
}

inline constexpr double kTouchdownKt = 140.0;
inline constexpr double kRollOutSec = 46.0;  // down to 25 kt

// A landing's roll-out from its touchdown, slowing down 2.5 kt a second, off the runway through a fast exit of 45
// degrees and on along a taxiway through a turn of 90 degrees.
inline Script rollOut() {
    Script s;
    s.timetable.stage(kRollOutSec, kTouchdownKt, 25.0).stage(5.0, 25.0, 15.0);
    const double runway = s.timetable.metresAt(kRollOutSec) + 40.0;
    s.way = Way(kRunwayHeadingDeg);
    s.way.straight(runway).turn(45.0, 120.0).straight(400.0).turn(-90.0, 40.0).straight(2000.0);
    s.timetable.stage(60.0, 15.0, 15.0);
    s.lifeSec = s.timetable.seconds();
    s.timetable.stage(30.0, 15.0, 15.0);
    return s;
}

}  // namespace groundtraffic
