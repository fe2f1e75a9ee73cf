#pragma once
// The live aircraft of the feed: where the stand-in service reports each callsign at a moment of its play, how
// high and how fast, and when its track leaves or touches the ground, so that the trace's aircraft can be held
// against their feed. The tracks come from the feed scenario (demo/traffic.json: linear between points, again
// from the start after the loop) and from a recorded real flight (recorded_feed.h: each report held until the
// next one, played once).
//
// Units: play seconds, degrees, feet (barometric, at standard pressure as the scenario gives them), knots.
#include <istream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace demotrace {

struct FeedPoint {
    double tSec = 0;  // seconds of the service's play
    double latitude = 0, longitude = 0;
    // The scenario gives an indicated air speed ("ias") only to the points of a track in the air; one without
    // it is on the ground. Between two points it is in the air when both are (the service reports no air
    // speed otherwise). A recorded report is on the ground when it says so or has no altitude.
    bool inAir = false;
    // The barometric altitude ("alt") and the ground speed ("gs") the service reports; none when the point has
    // none (a recorded report on the ground has no altitude).
    std::optional<double> altitudeFt, groundSpeedKt;
};

struct FeedTrack {
    std::vector<FeedPoint> points;  // time order
    // A recorded flight: the service reports the latest report at or before the moment, not interpolated, none
    // once it is more than kRecordedHoldSec old or after endSec, and plays it once (no loop).
    bool recorded = false;
    double endSec = 0;
};

// How far behind its feed the program plays it.
constexpr double kFeedDelaySec = 30.0;
// How long the service keeps reporting a recorded report when no newer one has come.
constexpr double kRecordedHoldSec = 60.0;
// Reports of a recorded flight this close in time are a way the aircraft flew between them.
constexpr double kBetweenGapSec = 10.0;
// The feed's altitude trend at a moment: the median of its altitudes over this span around it, taken every second.
constexpr double kTrendSpanSec = 10.0;

// A weather station of the scenario: the program moves every barometric altitude of the feed by
// (QNH - 1013) x 30 ft with the pressure of the station it asks for.
struct FeedStation {
    double latitude = 0, longitude = 0;
    int qnhHpa = 1013;
};

struct FeedTracks {
    std::map<std::string, FeedTrack> byCallsign;
    // The play starts again after this many seconds (the longest scenario track, or "loopSec" when longer);
    // 0: it plays once. A recorded track never loops.
    double loopSec = 0;
    std::vector<FeedStation> stations;
    // The trace second at which the service's play began (negative: before the trace's); 0 when not known, as the
    // demo starts the service just before the program.
    double playStartSec = 0;

    // The second of the play that the program shows at a trace second, kFeedDelaySec behind, and back.
    double playSecAt(double traceSec) const { return traceSec - playStartSec - kFeedDelaySec; }
    double traceSecAt(double playSec) const { return playSec + playStartSec + kFeedDelaySec; }

    bool empty() const { return byCallsign.empty(); }
    // Where the service reports the callsign at that second of its play; none when it does not report it
    // then (before its first point, after its last, or no such track).
    std::optional<FeedPoint> at(const std::string& callsign, double playSec) const;
    // Where the aircraft was at that second of the play, as its reports' own times place it: for a recorded flight,
    // between the report before and the one after when they are at most kBetweenGapSec apart (the program moves its
    // aircraft so), else as at().
    std::optional<FeedPoint> between(const std::string& callsign, double playSec) const;
    // The seconds after which the callsign's track plays again; 0 when it plays once.
    double loopSecOf(const std::string& callsign) const;
    // The seconds of the play (in its first round) at which the callsign's track leaves the ground: each point
    // in the air whose previous point is on the ground.
    std::vector<double> liftOffs(const std::string& callsign) const;
    // The points (in its first round) at which the callsign's track touches down: each point on the ground whose
    // previous point is in the air.
    std::vector<FeedPoint> touchdowns(const std::string& callsign) const;
    // The callsign's speed at that second of the play: the larger of the ground speed the service reports and the
    // speed of its positions (over the second around it; between the reports before and after it for a recorded
    // flight). The program follows the positions, and a scenario's positions can run ahead of its ground speed
    // (the demo's take-off rolls leave their holding point faster than their "gs" says) or behind it; the feed is
    // slow only when both say so.
    std::optional<double> speedKt(const std::string& callsign, double playSec) const;
    // The callsign's altitude trend at that second of the play: the median of its altitudes taken every second
    // over kTrendSpanSec around it (barometric); none when fewer than half of them are known.
    std::optional<double> trendFt(const std::string& callsign, double playSec) const;
    // What the program adds to the feed's barometric altitudes with the pressure of the station nearest to the
    // position (degrees): (QNH - 1013) x 30 ft; 0 without stations.
    double altitudeCorrectionFt(double latitude, double longitude) const;
};

// The tracks and weather stations of the feed scenario. Throws std::runtime_error saying what is wrong when the
// text is no JSON object, "tracks" is not a list, or a track's points are not in time order.
void readFeedTracks(std::istream& in, FeedTracks& tracks);

}  // namespace demotrace
