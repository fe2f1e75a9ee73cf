#pragma once
// The feed's clean path in the air, and a live aircraft that keeps to it at a steady speed.
//
// A feed in the air reports a position every second to every ten, and its positions are noisy: a single one lies up to
// a nautical mile off its neighbours, a row of them stands still and then jumps on by kilometres. Its reported ground
// speeds and tracks are steadier. The clean path is the way the velocities draw from one report to the next (each
// report's own where the positions about it agree with it, over a few seconds or, where their legs go faster and
// slower in turn, over half a minute; else the one its neighbours' positions show across it, at the report's speed
// where only its track goes its own way), moved onto the reports' positions by the median of their offsets from it,
// so that a stray or a stale position moves it by next to nothing.
//
// The aircraft follows the path tick by tick: its speed goes towards the path's own, plus what takes back its lag
// along the path, gradually and within a tenth of the path's speed (and 20 kt: as fast as a live aircraft may be off
// its feed's clean speed); its heading meets the path's own turn as it comes and goes towards the path's track, plus
// what brings it back onto the path from the side, no faster than its category turns. It moves the way its nose
// points.
//
// Threads: the run thread (the engine's) only. Units: ticks of 10 ms, nautical miles, knots, radians.
#include <cstdint>
#include <optional>

#include "engine/aircraft.h"

namespace airpath {

// Where the clean path has the aircraft at a tick, and how it moves there.
struct Place {
    double latitude = 0.0, longitude = 0.0;  // deg
    double speedKt = 0.0;
    double trackRad = 0.0;
    double trackEast = 0.0, trackNorth = 1.0;  // the track as a unit vector
    double speedChangeKt = 0.0;                // per tick
    double turnRad = 0.0;                      // per tick
};

// Keeps a point the aircraft passed in the air for the fit; a point on the ground forgets those before it (they belong
// to another flight), an engine's own continuation is no report.
void remember(LiveAircraft& ac, const StreamPoint& p);

// Fits the clean path from the reports passed and the stream's points in the air (the head's among them); false (and
// no path) when there are none.
bool fit(LiveAircraft& ac);

// The fitted path at a tick (held straight on beyond its reports).
std::optional<Place> at(const AirPathFit& path, uint32_t tick);

// Where an aircraft whose object the simulator shows goes over ticks towards its path's place: the way its nose points
// (which its caller turns towards the path's track), by as far as the place lies ahead along that track at a speed
// that changes from its own (airKt) no faster than it changes in the air, within what its path allows, and to the
// side no faster than it takes back a lag. A new report that moves the path (a few reports tell little of
// where it lies) is no jump of the aircraft: it takes the difference back as it flies on.
// Returns the speed it goes at (kt).
double approach(const LiveAircraft& ac, const Place& place, int32_t ticks, double& latitude, double& longitude);

// Whether a helicopter in the air is on its way: its feed reports it at a forward flight's speed at the head of its
// stream and the point after it. Its positions then scatter and stand as an aeroplane's do (a repeated one is stale, no
// hover), and it keeps to its clean path as an aeroplane does; slower, it goes from point to point into its hover.
bool onItsWay(const LiveAircraft& ac);
// A helicopter reported this fast is on its way (slower, its feed goes into a hover; away from the park airport its
// feed reports it no more below 35 kt).
inline constexpr double kRotorOnItsWayKt = 35.0;
// ... as a report or point of its stream shows it (in the air, at that speed).
bool onItsWay(const StreamPoint& p);

// Whether an aircraft at this altitude keeps to its clean path: not on an approach, and higher than its feed's lift-off
// and touchdown, or a little lower where its feed holds its level.
bool follows(const LiveAircraft& ac, double altitudeFt);

// At an advance in the air: whether the aircraft keeps to its clean path from here on (in level flight, climb and
// descent; not with its feed's touchdown ahead in its stream, nor in its climb-out). Fits the path when it does; one
// that starts to follow it goes on at the speed it has.
bool takesOver(LiveAircraft& ac, bool touchdownAhead);

// The per-tick step of an aircraft that follows its clean path: speed, heading and bank, and the move; false (and
// nothing done) when it no longer follows one.
bool step(LiveAircraft& ac);

// The fastest its speed changes (kt per tick) and its heading turns (rad per tick) in the air.
double speedChangePerTick(const LiveAircraft& ac);
double turnPerTick(const LiveAircraft& ac);

}  // namespace airpath
