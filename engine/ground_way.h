#pragma once
// The feed's clean way on the ground: which of a live aircraft's ground reports its stream takes, and where, so that
// the way the steering follows (engine/ground_steer.h) is one its feed really took. A report some way back along the
// way while its feed says it goes on is a position that went wrong, and is left out; reports whose place stays that of
// the stream's last point while their speed says the aircraft moves on (a receiver's position frozen) are held, and
// when a report from the place it went to comes, the way between is drawn along the speeds and tracks they reported.
//
// Threads: run thread (the merge and the tick own the aircraft).
// Units: degrees, knots, metres; ticks of 10 ms.
#include <array>
#include <cstddef>

#include "engine/aircraft.h"
#include "feed/traffic_record.h"

// Whether a ground report lies back along the aircraft's way from the last point of its stream (further than its
// positions jitter), while its feed reports it moving on along that way: no aircraft taxiing forward goes there.
bool gw_liesBackAlongItsWay(const LiveAircraft& ac, const TrafficRecord& rec);

// Whether a ground report has the place of the last point of the stream, taken while the aircraft moved, while its
// own speed says that it still moves: its feed's place is frozen, and the report is held (gw_holdFrozen), not made a
// stop.
bool gw_placeFrozen(const LiveAircraft& ac, const TrafficRecord& rec);
void gw_holdFrozen(LiveAircraft& ac, const TrafficRecord& rec);

// Whether a moving ground report's track is turned round from that of the last point of the stream, moving too, and
// its place jumps, while reports that go the stream's way came less than an aircraft's turn round before it: its
// feed's place alternates between two (two receivers that disagree), and the report is left out.
bool gw_flipsBack(const LiveAircraft& ac, const TrafficRecord& rec);

// Notes a ground report as its feed gave it (an airborne one forgets those noted).
void gw_noteReport(LiveAircraft& ac, const TrafficRecord& rec);
// A report of a straight taxi (its latest reports' tracks steady) is put onto the line fitted through their places:
// the direction of that line is the median of the directions between them (near the tracks), its place the mean of
// the middle half of their offsets from it, so that positions on a coarse grid or scattered about their way draw a
// straight one.
void gw_fitToItsLine(const LiveAircraft& ac, TrafficRecord& rec);

// The way its feed took while its place was frozen, from the last point of the stream to the report that moved on
// from there: a point at each report held, where its speeds and tracks since the stream's last point put it, drawn
// evenly onto the report's place. None when they do not lead near there (the aircraft went elsewhere than its speeds
// and tracks tell), or none were held. The reports held are forgotten.
inline constexpr size_t kFrozenWayPoints = GroundFrozenReports::kReports;
size_t gw_takeFrozenWay(LiveAircraft& ac, const TrafficRecord& rec, std::array<StreamPoint, kFrozenWayPoints>& way);
