/*
 * Reads the JSON-lines trace into TracedObjects keyed by id, tallies what the program's created
 * aircraft did, compares two traces for the closing line, renders the Summary as text and draws an
 * SVG map of the tracks. readTrace builds the Trace; summarise takes it with the Apron and
 * FeedTracks, makes the basic counts per aircraft, then the stand counts when the apron has stands
 * and the feed counts when the feed is not empty, most of them in the count modules. summaryText
 * and svgMap only read what summarise and readTrace produced. The ground tests here share
 * trace.groundFt, the one ground elevation readTrace derives.
 */
#include "tools/demotrace/demo_trace.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <sstream>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "tools/demotrace/air_counts.h"
#include "tools/demotrace/geometry.h"
#include "tools/demotrace/ground_counts.h"
#include "tools/demotrace/live_counts.h"
#include "tools/demotrace/motion_counts.h"
#include "tools/demotrace/trace_points.h"

namespace demotrace {

namespace {

// An aircraft has moved when any of its points is more than this far from its first.
constexpr double kMovedMetres = 30.0;
// Clearly airborne: more than this above the ground and not on it.
constexpr double kAirborneFt = 20.0;
// Below the ground: this far below trace.groundFt.
constexpr double kBelowGroundFt = 50.0;
// An aircraft stands at a stand when it is within the stand's radius and this much more.
constexpr double kStandMarginMetres = 10.0;
// Rolling backwards: the course over the ground and the heading this far apart.
constexpr double kBackwardsDeg = 120.0;
// Backward rolling, summed over the whole trace, makes a push-back from this distance on.
constexpr double kPushbackMetres = 5.0;
// Forward rolling after the push-back makes a taxi out from this distance on.
constexpr double kTaxiOutMetres = 30.0;
// Steps shorter than this give no reliable course; a step shorter than kStillMetres is standing still.
constexpr double kStepMetres = 0.3;
constexpr double kStillMetres = 1.0;

using demotrace::metresBetween;  // the one of two positions, beside the one of two points below
double metresBetween(const TracePoint& a, const TracePoint& b) {
    return metresBetween(a.latitude, a.longitude, b.latitude, b.longitude);
}

using demotrace::courseDeg;  // the one of two positions, beside the one of two points below
// Course over the ground from a to b, degrees true.
double courseDeg(const TracePoint& a, const TracePoint& b) {
    return courseDeg(a.latitude, a.longitude, b.latitude, b.longitude);
}

// At a stand: within its radius and the margin.
const Stand* standAt(const Apron& apron, double latitude, double longitude) {
    return standAt(apron, latitude, longitude, kStandMarginMetres);
}

// A missing or non-numeric value gives the fallback; readTrace passes NAN to tell a missing value
// from 0.
double number(const nlohmann::json& j, const char* key, double fallback = 0) {
    auto it = j.find(key);
    return (it != j.end() && it->is_number()) ? it->get<double>() : fallback;
}

// True for true or any non-zero number; strings and other types read false.
bool flag(const nlohmann::json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end()) return false;
    if (it->is_boolean()) return it->get<bool>();
    return it->is_number() && it->get<double>() != 0;
}

std::string text(const nlohmann::json& j, const char* key) {
    auto it = j.find(key);
    return (it != j.end() && it->is_string()) ? it->get<std::string>() : std::string();
}

// Escapes character by character, so an '&' is never escaped twice; quotes become &quot; because
// the values go into double-quoted attributes and text.
std::string escapeXml(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

bool belowGround(const Trace& trace, const TracePoint& p) {
    // Without a known ground elevation no point is below the ground.
    return trace.groundFt && p.altitudeFt < *trace.groundFt - kBelowGroundFt;
}

bool airborne(const TracePoint& p) { return !p.onGround && p.aboveGroundFt > kAirborneFt; }
// A point that claims the ground but lies far below its elevation does not count as on it.
bool onTheGround(const Trace& trace, const TracePoint& p) { return p.onGround && !belowGround(trace, p); }

// Landed: a point clearly airborne followed by one on the ground (not below it); the index of that
// ground point.
std::optional<std::size_t> landing(const Trace& trace, const TracedObject& o) {
    // Set by any clearly airborne point and never cleared, so the first ground point after it ends
    // the search; points low in the air count as neither.
    bool wasAirborne = false;
    for (std::size_t i = 0; i < o.points.size(); ++i) {
        if (airborne(o.points[i]))
            wasAirborne = true;
        else if (wasAirborne && onTheGround(trace, o.points[i]))
            return i;
    }
    return std::nullopt;
}

struct GroundMoves {
    bool pushedBack = false;
    bool taxiedOut = false;
    bool tookOff = false;
};

// Backwards and forwards on the ground, step by step: a push-back rolls with its course opposite
// its heading, the taxi out after it rolls forwards, and a take-off leaves the ground.
GroundMoves groundMoves(const Trace& trace, const TracedObject& o) {
    // Steps count only when both ends are on the ground; a point that goes airborne after any
    // ground point marks a take-off.
    GroundMoves moves;
    double backwards = 0, forwardsAfterPush = 0;
    bool wasOnGround = false;
    for (std::size_t i = 0; i < o.points.size(); ++i) {
        const TracePoint& b = o.points[i];
        if (airborne(b) && wasOnGround) moves.tookOff = true;
        if (onTheGround(trace, b)) wasOnGround = true;
        if (i == 0) continue;
        const TracePoint& a = o.points[i - 1];
        if (!onTheGround(trace, a) || !onTheGround(trace, b)) continue;
        const double step = metresBetween(a, b);
        const auto heading = stepHeading(a, b);
        // Steps under kStepMetres, or without a heading, give no reliable course and are skipped.
        if (step < kStepMetres || !heading) continue;
        // E.g. heading 90 and course 270 are 180 degrees apart, above 120, so the step is
        // backwards.
        if (degreesApart(courseDeg(a, b), *heading) > kBackwardsDeg) {
            backwards += step;
            if (backwards >= kPushbackMetres) moves.pushedBack = true;
        } else if (moves.pushedBack) {
            forwardsAfterPush += step;
        }
    }
    moves.taxiedOut = forwardsAfterPush >= kTaxiOutMetres;
    return moves;
}

// After landing: stood still on the ground at a stand, or shut its engines down on the ground.
bool parkedAtStand(const Trace& trace, const TracedObject& o, std::size_t landed, const Apron& apron) {
    // groundShutdowns holds the number of points recorded at each shutdown; e.g. with the landing
    // at index 40, a shutdown recorded with 41 points came after it.
    if (std::any_of(o.groundShutdowns.begin(), o.groundShutdowns.end(),
                    [landed](std::size_t pointsBefore) { return pointsBefore > landed; }))
        return true;
    for (std::size_t i = landed + 1; i < o.points.size(); ++i) {
        const TracePoint& a = o.points[i - 1];
        const TracePoint& b = o.points[i];
        // Otherwise parked means a step of under kStillMetres between two ground points, ending at
        // a stand.
        if (onTheGround(trace, a) && onTheGround(trace, b) && metresBetween(a, b) < kStillMetres &&
            standAt(apron, b.latitude, b.longitude))
            return true;
    }
    return false;
}

bool startedOnGround(const Trace& trace, const TracedObject& o) {
    // Ground start: created on the ground, or its first point on the ground.
    return o.createdOnGround || (!o.points.empty() && onTheGround(trace, o.points.front()));
}

struct StillPoint {
    double tMs = 0;
    double latitude = 0, longitude = 0;
    bool still = false;
    const Stand* stand = nullptr;  // the stand it stands on, when it stands still on one
};

// The object's points in time order, each marked whether the aircraft stands still on the ground there (on the
// ground and less than kStillMetres a second from its previous point; its first point just on the ground), and
// on which stand.
std::vector<StillPoint> stillPoints(const Trace& trace, const TracedObject& o, const Apron& apron) {
    // A sorted copy; stable_sort keeps points with equal times in trace order.
    std::vector<TracePoint> points = o.points;
    std::stable_sort(points.begin(), points.end(),
                     [](const TracePoint& a, const TracePoint& b) { return a.tMs < b.tMs; });
    std::vector<StillPoint> out;
    out.reserve(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        const TracePoint& p = points[i];
        bool still = onTheGround(trace, p);
        if (still && i > 0) {
            // The allowance grows with the gap but never drops below 1 s: a 0.5 s gap needs under
            // 1 m, a 4 s gap under 4 m.
            const double seconds = std::max(1.0, (p.tMs - points[i - 1].tMs) / 1000.0);
            still = metresBetween(points[i - 1], p) < kStillMetres * seconds;
        }
        out.push_back(
            {p.tMs, p.latitude, p.longitude, still, still ? standAt(apron, p.latitude, p.longitude, 0) : nullptr});
    }
    return out;
}

// The longest time two aircraft stood still together (both on one stand, or closer than closeMetres to each
// other) at the moments both were traced, and where; none when they never did.
std::optional<StandingTogether> standingTogether(const std::vector<StillPoint>& a, const std::vector<StillPoint>& b,
                                                 double closeMetres) {
    std::optional<StandingTogether> longest;
    double since = 0;  // when they began to stand together, while `standing`
    bool standing = false;
    std::size_t j = 0;
    for (const StillPoint& pa : a) {
        while (j < b.size() && b[j].tMs < pa.tMs - kSameMomentMs) ++j;
        std::size_t k = j;
        // Of j and the point after it, the one nearer in time to pa is taken.
        if (k + 1 < b.size() && std::abs(b[k + 1].tMs - pa.tMs) < std::abs(b[k].tMs - pa.tMs)) ++k;
        // No point of b within kSameMomentMs of pa counts as the two not standing together there.
        const StillPoint* pb = k < b.size() && std::abs(b[k].tMs - pa.tMs) <= kSameMomentMs ? &b[k] : nullptr;
        const Stand* stand = nullptr;
        double metres = 0;
        bool together = false;
        if (pb && pa.still && pb->still) {
            metres = metresBetween(pa.latitude, pa.longitude, pb->latitude, pb->longitude);
            // One stand only when both name the same non-null stand; two off every stand compare
            // null pointers and are judged by distance.
            stand = pa.stand == pb->stand ? pa.stand : nullptr;
            together = stand != nullptr || metres < closeMetres;
        }
        // Any moment not together ends the current stretch.
        if (!together) {
            standing = false;
            continue;
        }
        if (!standing) {
            since = pa.tMs;
            standing = true;
        }
        // Seconds since the stretch began, so a single moment together is 0 s; the distance kept
        // is that of the longest moment.
        const double seconds = (pa.tMs - since) / 1000.0;
        if (!longest || seconds > longest->seconds)
            longest = StandingTogether{{}, {}, stand ? stand->name : std::string(), metres, seconds};
    }
    return longest;
}

// Every pair of created aircraft that stood together for more than kTogetherMs.
void countStandingTogether(const Trace& trace, const Apron& apron, Summary& s) {
    // Two aircraft are close within the smallest stand radius; it is only called when there are
    // stands.
    double closeMetres = std::numeric_limits<double>::infinity();
    for (const auto& stand : apron.stands) closeMetres = std::min(closeMetres, stand.radiusMetres);
    std::vector<std::pair<const TracedObject*, std::vector<StillPoint>>> standing;
    for (const auto& [id, o] : trace.objects) {
        // Only aircraft the program created, not the user's.
        if (o.user || !o.created) continue;
        std::vector<StillPoint> points = stillPoints(trace, o, apron);
        // Aircraft that never stand still cannot stand together and are left out of the pairing.
        if (std::any_of(points.begin(), points.end(), [](const StillPoint& p) { return p.still; }))
            standing.emplace_back(&o, std::move(points));
    }
    // Every pair once, i before k.
    for (std::size_t i = 0; i < standing.size(); ++i)
        for (std::size_t k = i + 1; k < standing.size(); ++k) {
            auto pair = standingTogether(standing[i].second, standing[k].second, closeMetres);
            // Pairs together for kTogetherMs or less are dropped.
            if (!pair || pair->seconds * 1000.0 <= kTogetherMs) continue;
            pair->first = nameOf(*standing[i].first);
            pair->second = nameOf(*standing[k].first);
            s.togetherPairs.push_back(std::move(*pair));
        }
    s.standingTogether = static_cast<int>(s.togetherPairs.size());
}

// The live aircraft that stood still on the ground off every stand for more than kStillOffStandMs while their feed
// took them more than kFeedMovedMetres on. A static aircraft (its callsign marked "*") has no feed; an aircraft that
// stands where its feed has ended, or holds while its feed stands too, is not counted.
void countStandingStill(const Trace& trace, const Apron& apron, const FeedTracks& feed, Summary& s) {
    for (const auto& [id, o] : trace.objects) {
        // Skips the user, aircraft not created by the program, starred static callsigns and
        // callsigns the feed does not hold.
        if (o.user || !o.created || o.atcId.empty() || o.atcId.back() == '*' || !feed.byCallsign.count(o.atcId))
            continue;
        const std::vector<StillPoint> points = stillPoints(trace, o, apron);
        // Still and off every stand, the stand test using kStandMarginMetres.
        auto stillOff = [&](const StillPoint& p) { return p.still && !standAt(apron, p.latitude, p.longitude); };
        for (std::size_t i = 0; i < points.size();) {
            if (!stillOff(points[i])) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j + 1 < points.size() && stillOff(points[j + 1])) ++j;
            const double fromSec = points[i].tMs / 1000.0;
            const double seconds = (points[j].tMs - points[i].tMs) / 1000.0;
            if (seconds * 1000.0 > kStillOffStandMs) {
                std::optional<FeedPoint> first;
                double farthest = 0;
                // The feed is sampled once a second over the run; farthest is measured from the
                // first sample found, e.g. samples 0, 20 and 45 m from it give 45.
                for (double t = fromSec; t <= fromSec + seconds; t += 1.0) {
                    const auto at = feed.at(o.atcId, feed.playSecAt(t));
                    if (!at) continue;
                    if (!first)
                        first = at;
                    else
                        farthest = std::max(
                            farthest, metresBetween(first->latitude, first->longitude, at->latitude, at->longitude));
                }
                if (farthest > kFeedMovedMetres)
                    s.stillOffStand.push_back(
                        {o.atcId, points[i].latitude, points[i].longitude, fromSec, seconds, farthest});
            }
            // The next search starts after the run, so each run is judged once.
            i = j + 1;
        }
    }
    s.standingStill = static_cast<int>(s.stillOffStand.size());
}

}  // namespace

// The object's id stands in for an empty atcId.
std::string nameOf(const TracedObject& o) { return o.atcId.empty() ? std::to_string(o.id) : o.atcId; }

Trace readTrace(std::istream& in) { return readTrace(in, std::numeric_limits<std::size_t>::max()); }

Trace readTrace(std::istream& in, std::size_t maxLines) {
    Trace trace;
    std::string line;
    // maxLines counts every line read, blank ones included, while trace.lines counts the non-blank
    // ones.
    for (std::size_t n = 0; n < maxLines && std::getline(in, line); ++n) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        ++trace.lines;
        // Parsed without exceptions; a line that is no JSON object with a string "ev" counts as
        // bad.
        nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_discarded() || !j.is_object() || !j.contains("ev") || !j["ev"].is_string()) {
            ++trace.badLines;
            continue;
        }
        const std::string ev = j["ev"].get<std::string>();
        // Refusals are counted whether or not they carry an id.
        if (ev == "refused") {
            ++trace.refused;
            continue;
        }
        if (ev == "clock") {
            const double utcMs = number(j, "utcMs", NAN);
            // Only the first valid clock sets the start time.
            if (std::isfinite(utcMs) && utcMs >= 0 && !trace.startUtcMs) trace.startUtcMs = utcMs;
            continue;
        }
        // Other events need an unsigned id; those without one are dropped without counting as bad.
        if (!j.contains("id") || !j["id"].is_number_unsigned()) continue;
        const auto id = j["id"].get<std::uint32_t>();
        // The object is made on the first event that names its id, whatever that event is.
        TracedObject& o = trace.objects[id];
        o.id = id;
        // An empty atcId or title never overwrites one already known.
        if (const auto atc = text(j, "atcId"); !atc.empty()) o.atcId = atc;
        if (const auto title = text(j, "title"); !title.empty()) o.title = title;
        if (ev == "create") {
            // A create event marks either foreign or created, not both.
            if (flag(j, "foreign"))
                o.foreign = true;
            else
                o.created = true;
            o.createdOnGround = flag(j, "onGround");
            o.helicopter = flag(j, "helicopter");
            if (const double t = number(j, "t", NAN); std::isfinite(t)) o.createdMs = t;
            const double lat = number(j, "lat", NAN), lon = number(j, "lon", NAN);
            if (std::isfinite(lat) && std::isfinite(lon) && std::abs(lat) <= 90 && std::abs(lon) <= 180) {
                o.createdLatitude = lat;
                o.createdLongitude = lon;
            }
            if (const double alt = number(j, "altFt", NAN); std::isfinite(alt)) o.createdAltitudeFt = alt;
        } else if (ev == "added") {
            // Only the first added time is kept.
            if (const double t = number(j, "t", NAN); std::isfinite(t) && !o.addedMs) o.addedMs = t;
        } else if (ev == "event") {
            // The program shuts the engines down when an aircraft reaches its stand or is created there.
            if (text(j, "event") == "ENGINE_AUTO_SHUTDOWN" &&
                (o.points.empty() ? o.createdOnGround : o.points.back().onGround)) {
                o.parked = true;
                o.groundShutdowns.push_back(o.points.size());
            }
        } else if (ev == "remove" || ev == "removed") {
            o.removed = true;
            // Only the first remove time is kept.
            if (const double t = number(j, "t", NAN); std::isfinite(t) && !o.removeMs) o.removeMs = t;
        } else if (ev == "position") {
            // Once any position says user, the object stays the user's.
            if (flag(j, "user")) o.user = true;
            TracePoint p;
            p.tMs = number(j, "t");
            p.latitude = number(j, "lat");
            p.longitude = number(j, "lon");
            p.altitudeFt = number(j, "altFt");
            p.aboveGroundFt = number(j, "aglFt");
            p.onGround = flag(j, "onGround");
            // A missing heading is NAN, so it can be told from 0.
            p.headingDeg = number(j, "headingDeg", NAN);
            // Positions outside the latitude and longitude ranges are dropped.
            if (std::isfinite(p.latitude) && std::isfinite(p.longitude) && std::abs(p.latitude) <= 90 &&
                std::abs(p.longitude) <= 180) {
                // The ground elevation is taken once, from the first kept point above the ground:
                // e.g. 1500 ft at 1200 ft above the ground gives 300 ft.
                if (!trace.groundFt && p.aboveGroundFt > 0) trace.groundFt = p.altitudeFt - p.aboveGroundFt;
                o.points.push_back(p);
            }
        }
    }
    return trace;
}

Summary summarise(const Trace& trace, const Apron& apron, const FeedTracks& feed) {
    Summary s;
    s.refused = trace.refused;
    s.withStands = !apron.stands.empty();
    for (const auto& entry : trace.objects) {
        const TracedObject& o = entry.second;
        // Only aircraft the program created, never the user's.
        if (o.user || !o.created) continue;
        ++s.created;
        if (o.removed) ++s.removed;
        // any_of on no points is false, so front() is not reached for an empty track.
        const bool moved = std::any_of(o.points.begin(), o.points.end(), [&o](const TracePoint& p) {
            return metresBetween(o.points.front(), p) > kMovedMetres;
        });
        if (moved) ++s.moved;
        const auto landed = landing(trace, o);
        if (landed) ++s.landed;
        if (o.parked) ++s.parked;
        if (std::any_of(o.points.begin(), o.points.end(), [&](const TracePoint& p) { return belowGround(trace, p); }))
            ++s.belowGround;
        // The counts below need stands.
        if (!s.withStands) continue;

        const GroundMoves moves = groundMoves(trace, o);
        // Each bool adds 0 or 1.
        s.pushedBack += moves.pushedBack;
        s.taxiedOut += moves.taxiedOut;
        s.tookOff += moves.tookOff;
        if (landed && parkedAtStand(trace, o, *landed, apron)) ++s.parkedAtStand;
        if (!startedOnGround(trace, o)) continue;
        const TracePoint* first = o.points.empty() ? nullptr : &o.points.front();
        if (!o.createdLatitude && !first) continue;
        // The creation position, else the first traced point.
        const double lat = o.createdLatitude ? *o.createdLatitude : first->latitude;
        const double lon = o.createdLongitude ? *o.createdLongitude : first->longitude;
        if (!standAt(apron, lat, lon)) continue;
        ++s.atStands;
        // A callsign ending in '*' is static; without the '*' it is looked up among the feed's
        // parked callsigns.
        const bool starred = !o.atcId.empty() && o.atcId.back() == '*';
        if (!starred)
            ++s.atStandsDeparting;
        else if (apron.feedParked.count(o.atcId.substr(0, o.atcId.size() - 1)))
            ++s.atStandsFeedParked;
        else
            ++s.atStandsStatic;
    }
    // Stand counts after the loop, each run once over the whole trace.
    if (s.withStands) {
        countStandingTogether(trace, apron, s);
        countIntoStatics(trace, apron, s);
        countNoseOffs(trace, s);
        countJumps(trace, s);
        countSpotTurns(trace, s);
        countSnaps(trace, s);
    }
    s.withFeed = !feed.empty();
    if (s.withFeed) {
        countStandingStill(trace, apron, feed, s);
        countRoughFinals(trace, s);
        countLateLiftOffs(trace, feed, s);
        countGroundRuns(trace, feed, s);
        // The correction is worked out once and shared by the altitude counts.
        const double correctionFt = feedCorrectionFt(trace, feed);
        countClimbsAgainst(trace, feed, correctionFt, s);
        countLowClimbOuts(trace, feed, correctionFt, s);
        countLongLandings(trace, feed, s);
        countCreatedAway(trace, feed, correctionFt, s);
        countFloats(trace, feed, s);
        countRollOutSpeedUps(trace, s);
        countLoops(trace, feed, s);
        countSurges(trace, s);
        countOffPaths(trace, feed, s);
    }
    return s;
}

Closing summariseClosing(const Trace& run, const Trace& whole) {
    Closing c;
    // The program's aircraft: created, not the user's and not foreign.
    const auto programs = [](const TracedObject& o) { return !o.user && !o.foreign && o.created; };
    for (const auto& [id, o] : whole.objects) {
        if (!programs(o)) continue;
        const auto before = run.objects.find(id);
        // In the simulator at the end of run: a program aircraft there not yet removed.
        const bool inBefore = before != run.objects.end() && programs(before->second) && !before->second.removed;
        if (inBefore) ++c.inSimulator;
        if (inBefore && o.removed) ++c.removed;
        // Left counts every program aircraft not removed by the end of whole, whether or not it
        // was in run.
        if (!o.removed) ++c.left;
    }
    return c;
}

std::string closingText(const Closing& c) {
    return fmt::format("closing          {} in the simulator, {} removed, {} left in it\n", c.inSimulator, c.removed,
                       c.left);
}

namespace {

// A count's line ("long landing  2") and the lines below it that name its first kTogetherLines aircraft.
template <typename Record, typename Line>
std::string countLines(const char* label, const std::vector<Record>& records, Line line) {
    // E.g. 12 records with kTogetherLines of 10 give the count line, 10 named lines and "(and 2
    // more)".
    std::string text = fmt::format("{}{}\n", label, records.size());
    for (std::size_t i = 0; i < records.size() && i < kTogetherLines; ++i) text += line(records[i]);
    if (records.size() > kTogetherLines) text += fmt::format("  (and {} more)\n", records.size() - kTogetherLines);
    return text;
}

}  // namespace

std::string summaryText(const Summary& s) {
    std::string text = fmt::format("created  {}\nmoved    {}\nlanded   {}\nparked   {}\nremoved  {}\nrefused  {}\n",
                                   s.created, s.moved, s.landed, s.parked, s.removed, s.refused);
    // The stand section appears only when the apron has stands, as in summarise.
    if (s.withStands) {
        text += fmt::format("at stands        {} (static {}, feed-parked {}, departing {})\n"
                            "pushed back      {}\ntaxied out       {}\ntook off         {}\nparked at stand  {}\n"
                            "stood together   {}\n",
                            s.atStands, s.atStandsStatic, s.atStandsFeedParked, s.atStandsDeparting, s.pushedBack,
                            s.taxiedOut, s.tookOff, s.parkedAtStand, s.standingTogether);
        for (std::size_t i = 0; i < s.togetherPairs.size() && i < kTogetherLines; ++i) {
            const StandingTogether& p = s.togetherPairs[i];
            text += fmt::format("  {} and {} {} for {:.0f} s\n", p.first, p.second,
                                p.stand.empty() ? fmt::format("{:.0f} m apart", p.metres) : "on stand " + p.stand,
                                p.seconds);
        }
        if (s.togetherPairs.size() > kTogetherLines)
            text += fmt::format("  (and {} more)\n", s.togetherPairs.size() - kTogetherLines);
        text += fmt::format("drove into a static  {}\n", s.intoStatic);
        for (std::size_t i = 0; i < s.intoStatics.size() && i < kTogetherLines; ++i) {
            const IntoStatic& p = s.intoStatics[i];
            text += fmt::format("  {} {:.0f} m from {}{} at {:.0f} s\n", p.live, p.metres, p.stat,
                                p.stand.empty() ? std::string() : " on stand " + p.stand, p.atSec);
        }
        if (s.intoStatics.size() > kTogetherLines)
            text += fmt::format("  (and {} more)\n", s.intoStatics.size() - kTogetherLines);
        text += countLines("nose off its way  ", s.noseOffs, [](const NoseOff& p) {
            // Beyond 90 degrees the aircraft is described as rolling backwards.
            return p.degrees > 90
                       ? fmt::format("  {} rolled backwards at {:.0f} kt at {:.0f} s, its way {:.0f} deg off "
                                     "its nose\n",
                                     p.callsign, p.knots, p.atSec, p.degrees)
                       : fmt::format("  {} rolled at {:.0f} kt at {:.0f} s with its nose {:.0f} deg off its "
                                     "way\n",
                                     p.callsign, p.knots, p.atSec, p.degrees);
        });
        text += countLines("jumped  ", s.jumps, [](const Jump& p) {
            return fmt::format("  {} jumped {:.0f} m in {:.1f} s ({:.0f} kt) on the ground at {:.0f} s\n", p.callsign,
                               p.metres, p.seconds, p.knots, p.atSec);
        });
        text += countLines("turned on the spot  ", s.spotTurns, [](const SpotTurn& p) {
            return fmt::format("  {} turned {:.0f} deg standing from {:.0f} s to {:.0f} s\n", p.callsign, p.degrees,
                               p.fromSec, p.toSec);
        });
        text += countLines("snapped its heading  ", s.snaps, [](const Snap& p) {
            return fmt::format("  {} turned {:.0f} deg in {:.1f} s at {:.0f} kt at {:.0f} s, where it could turn "
                               "{:.0f} deg\n",
                               p.callsign, p.degrees, p.seconds, p.knots, p.atSec, p.allowedDeg);
        });
    }
    if (s.withFeed) {
        text += fmt::format("stood still off a stand  {}\n", s.standingStill);
        for (std::size_t i = 0; i < s.stillOffStand.size() && i < kTogetherLines; ++i) {
            const StandingStill& p = s.stillOffStand[i];
            text += fmt::format("  {} at {:.5f},{:.5f} for {:.0f} s from {:.0f} s, while its feed moved {:.0f} m\n",
                                p.callsign, p.latitude, p.longitude, p.seconds, p.fromSec, p.feedMetres);
        }
        if (s.stillOffStand.size() > kTogetherLines)
            text += fmt::format("  (and {} more)\n", s.stillOffStand.size() - kTogetherLines);
        text += fmt::format("off the feed on final  {}\n", s.roughFinal);
        for (std::size_t i = 0; i < s.roughFinals.size() && i < kTogetherLines; ++i) {
            const RoughFinal& f = s.roughFinals[i];
            // Each final names only the parts past their thresholds, joined by "and" when both
            // are.
            const bool climbed = f.climbFt > kFinalClimbFt, sank = f.sinkFpm > kFinalSinkFpm;
            text += fmt::format("  {} touched down at {:.0f} s after {}{}{}\n", f.callsign, f.touchdownSec,
                                climbed ? fmt::format("climbing back {:.0f} ft (at {:.0f} s)", f.climbFt, f.climbAtSec)
                                        : std::string(),
                                climbed && sank ? " and " : "",
                                sank ? fmt::format("sinking {:.0f} ft/min over {:.0f} s (from {:.0f} s)", f.sinkFpm,
                                                   kSinkSpanSec, f.sinkFromSec)
                                     : std::string());
        }
        if (s.roughFinals.size() > kTogetherLines)
            text += fmt::format("  (and {} more)\n", s.roughFinals.size() - kTogetherLines);
        text += fmt::format("late off the ground  {}\n", s.lateLiftOff);
        for (std::size_t i = 0; i < s.lateLiftOffs.size() && i < kTogetherLines; ++i) {
            const LateLiftOff& p = s.lateLiftOffs[i];
            // No lift-off time means the aircraft was still on the ground at its last point.
            if (p.liftOffSec)
                text +=
                    fmt::format("  {} lifted off at {:.0f} s, {:.0f} s after its feed, and was up to {:.2f} nm "
                                "behind it (at {:.0f} s)\n",
                                p.callsign, *p.liftOffSec, *p.liftOffSec - p.feedLiftOffSec, p.behindNm, p.behindAtSec);
            else
                text += fmt::format("  {} still on the ground at {:.0f} s, {:.0f} s after its feed lifted off\n",
                                    p.callsign, p.lastSec, p.lastSec - p.feedLiftOffSec);
        }
        if (s.lateLiftOffs.size() > kTogetherLines)
            text += fmt::format("  (and {} more)\n", s.lateLiftOffs.size() - kTogetherLines);
        text += countLines("ran on the ground  ", s.groundRuns, [](const GroundRun& p) {
            return fmt::format("  {} ran {:.0f} kt on the ground at {:.0f} s while its feed went at most {:.0f} kt\n",
                               p.callsign, p.knots, p.atSec, p.feedKnots);
        });
        text += countLines("climbed against its feed  ", s.climbsAgainst, [](const ClimbAgainst& p) {
            // As on final: the climb and the offset each show only when past their thresholds.
            const bool climbed = p.climbFt > kAgainstClimbFt, off = std::abs(p.offFt) > kOffTrendFt;
            return fmt::format("  {} {}{}{} while its feed descended\n", p.callsign,
                               climbed ? fmt::format("climbed {:.0f} ft in {:.0f} s (to {:.0f} s)", p.climbFt,
                                                     kTrendSpanSec, p.climbToSec)
                                       : std::string(),
                               climbed && off ? " and " : "",
                               off ? fmt::format("was {:.0f} ft {} its feed's trend (at {:.0f} s)", std::abs(p.offFt),
                                                 p.offFt > 0 ? "above" : "below", p.offAtSec)
                                   : std::string());
        });
        text += countLines("low on the climb-out  ", s.lowClimbOuts, [](const LowClimbOut& p) {
            return fmt::format("  {} lifted off at {:.0f} s and was {:.0f} ft below its feed's trend at {:.0f} s, "
                               "{:.0f} ft above the ground\n",
                               p.callsign, p.liftOffSec, p.belowFt, p.atSec, p.aboveGroundFt);
        });
        text += countLines("long landing  ", s.longLandings, [](const LongLanding& p) {
            const std::string against =
                p.pastMetres && p.lateSec
                    ? fmt::format("{:.0f} m past and {:.1f} s after its feed's touchdown", *p.pastMetres, *p.lateSec)
                    : std::string("its feed has no touchdown");
            return fmt::format("  {} touched down at {:.0f} s, {}, sinking {:.0f} ft/min over its last {:.0f} s\n",
                               p.callsign, p.touchdownSec, against, p.sinkFpm, kLongSinkSec);
        });
        text += countLines("created away from its feed  ", s.createdAways, [](const CreatedAway& p) {
            std::string line = fmt::format("  {} created at {:.0f} s {:.0f} m", p.callsign, p.createdSec, p.metres);
            if (p.feet) line += fmt::format(" and {:.0f} ft", *p.feet);
            line += " from its feed";
            // The later stray shows only when it exceeded kCreatedAwayMetres.
            if (p.jumpMetres > kCreatedAwayMetres)
                line += fmt::format(", then {:.0f} m from it at {:.0f} s", p.jumpMetres, p.jumpAtSec);
            return line + "\n";
        });
        text += countLines("floated  ", s.floats, [](const Float& p) {
            return fmt::format("  {} floated {} for {:.0f} s from {:.0f} s while its feed rolled at up to {:.0f} kt\n",
                               p.callsign,
                               p.highestFt ? fmt::format("up to {:.0f} ft above the ground", *p.highestFt)
                                           : std::string("off the ground"),
                               p.seconds, p.fromSec, p.feedKnots);
        });
        text += countLines("sped up on its roll-out  ", s.rollOutSpeedUps, [](const RollOutSpeedUp& p) {
            return fmt::format("  {} touched down at {:.0f} s and sped up from {:.0f} kt to {:.0f} kt on its roll-out "
                               "(at {:.0f} s)\n",
                               p.callsign, p.touchdownSec, p.fromKnots, p.toKnots, p.atSec);
        });
        text += countLines("looped  ", s.loops, [](const Loop& p) {
            return fmt::format("  {} turned {:.0f} deg in the {:.0f} s to {:.0f} s, its feed's way {:.0f} deg\n",
                               p.callsign, p.degrees, kLoopSpanSec, p.toSec, p.feedDegrees);
        });
        text += countLines("surged  ", s.surges, [](const Surge& p) {
            return fmt::format("  {} went from {:.0f} kt to {:.0f} kt over {:.0f} s to {:.0f} s in the air (at most "
                               "{:.0f} kt/s)\n",
                               p.callsign, p.fromKnots, p.toKnots, kSurgeSpanSec, p.atSec, p.limitKtPerSec);
        });
        const auto offLine = [](const OffPath& p) {
            return fmt::format("{} was {:.2f} nm{} from its feed's clean path at {:.0f} s", p.callsign, p.nm,
                               p.seconds ? fmt::format(" ({:.0f} s of its speed)", *p.seconds) : std::string(),
                               p.atSec);
        };
        text +=
            countLines("off its clean path  ", s.offPaths, [&](const OffPath& p) { return "  " + offLine(p) + "\n"; });
        // The farthest off-path record is printed even when the list is empty.
        text += s.farthestOffPath ? "  the farthest: " + offLine(*s.farthestOffPath) + "\n"
                                  : std::string("  none measured in the air\n");
    }
    // The below-ground note prints only when some aircraft went below.
    if (s.belowGround > 0)
        text += fmt::format("({} aircraft went more than {:.0f} ft below the ground)\n", s.belowGround, kBelowGroundFt);
    return text;
}

namespace {

// One colour per traced aircraft (not the user), the same in both panels.
std::map<std::uint32_t, const char*> trackColours(const Trace& trace) {
    // The colours cycle in the order the aircraft are met, so the thirteenth reuses the first.
    static const char* palette[] = {"#ff6b6b", "#ffd93d", "#6bcb77", "#4d96ff", "#c77dff", "#ff9f1c",
                                    "#2ec4b6", "#f15bb5", "#9ef01a", "#00bbf9", "#fee440", "#e76f51"};
    std::map<std::uint32_t, const char*> colours;
    std::size_t n = 0;
    for (const auto& entry : trace.objects)
        if (!entry.second.user && !entry.second.points.empty())
            colours[entry.first] = palette[n++ % (sizeof palette / sizeof *palette)];
    return colours;
}

// The airport at apron scale in the square panel at (left, 0): every stand as a circle of its
// radius with its name, filled when an aircraft stands on it at the end of the trace; the ground
// tracks; where every aircraft ended, with its callsign; the user aircraft.
void drawApron(std::ostringstream& svg, const Trace& trace, const Apron& apron,
               const std::map<std::uint32_t, const char*>& colours, double left, double size) {
    // The stands' bounding box; there is always at least one stand when this is called.
    double minLat = 90, maxLat = -90, minLon = 180, maxLon = -180;
    for (const auto& stand : apron.stands) {
        minLat = std::min(minLat, stand.latitude);
        maxLat = std::max(maxLat, stand.latitude);
        minLon = std::min(minLon, stand.longitude);
        maxLon = std::max(maxLon, stand.longitude);
    }
    const double lat0 = (minLat + maxLat) / 2, lon0 = (minLon + maxLon) / 2;
    constexpr double marginMetres = 250, leastHalfMetres = 500;
    // Half the panel in metres: the larger half-extent of the stands, at least 500 m, plus 250 m;
    // e.g. stands 600 m wide give max(300, …, 500) + 250 = 750 m, and a 900 px panel 0.6 px per
    // metre.
    const double half =
        std::max({eastMetres(lat0, lon0, lat0, maxLon), northMetres(lat0, maxLat), leastHalfMetres}) + marginMetres;
    const double k = size / 2 / half;  // pixels per metre
    // Offset by `left`, since this panel sits to the right of the main map.
    auto px = [&](double lat, double lon) { return left + size / 2 + eastMetres(lat0, lon0, lat, lon) * k; };
    auto py = [&](double lat) { return size / 2 - northMetres(lat0, lat) * k; };
    // Far-away points are left out rather than drawn at huge coordinates; the clip does the rest.
    auto near = [&](const TracePoint& p) {
        // Points more than twice the half-width away are skipped.
        return std::abs(eastMetres(lat0, lon0, p.latitude, p.longitude)) <= 2 * half &&
               std::abs(northMetres(lat0, p.latitude)) <= 2 * half;
    };

    svg << fmt::format(R"(<clipPath id="apron"><rect x="{0:.1f}" y="0" width="{1:.1f}" height="{1:.1f}"/></clipPath>)"
                       R"(<rect x="{0:.1f}" y="0" width="{1:.1f}" height="{1:.1f}" fill="#101c24" stroke="#9fb8d0"/>)"
                       "\n<g clip-path=\"url(#apron)\">\n",
                       left, size);

    // Stands taken at the end: by every aircraft still there whose last point is on the ground.
    std::set<const Stand*> occupied;
    // A stand is taken when an aircraft not removed ends on the ground within it or its margin.
    for (const auto& entry : trace.objects) {
        const TracedObject& o = entry.second;
        if (o.removed || o.points.empty() || !o.points.back().onGround) continue;
        if (const Stand* stand = standAt(apron, o.points.back().latitude, o.points.back().longitude))
            occupied.insert(stand);
    }
    for (const auto& stand : apron.stands) {
        const double x = px(stand.latitude, stand.longitude), y = py(stand.latitude);
        // At least 1.5 px so small stands stay visible.
        const double r = std::max(stand.radiusMetres * k, 1.5);
        const bool taken = occupied.count(&stand) > 0;
        svg << fmt::format(R"(<circle cx="{:.1f}" cy="{:.1f}" r="{:.1f}" fill="{}" stroke="{}" stroke-width="1">)"
                           "<title>stand {} ({:.0f} m){}</title></circle>\n",
                           x, y, r, taken ? "#6b4a1c" : "none", taken ? "#ffb347" : "#4f7396", escapeXml(stand.name),
                           stand.radiusMetres, taken ? ", taken" : "");
        const double h = stand.headingDeg * M_PI / 180.0;
        // Heading 0 points up: SVG's y grows downwards, hence the negated cosine.
        svg << fmt::format(R"(<path d="M {:.1f} {:.1f} l {:.1f} {:.1f}" stroke="#4f7396" stroke-width="1"/>)"
                           "\n",
                           x, y, std::sin(h) * r, -std::cos(h) * r);
        svg << fmt::format(R"(<text x="{:.1f}" y="{:.1f}" fill="#7f9bb5" font-size="7" text-anchor="middle">{}</text>)"
                           "\n",
                           x, y - r - 2, escapeXml(stand.name));
    }

    for (const auto& [id, o] : trace.objects) {
        if (o.user || o.points.empty()) continue;
        const char* colour = colours.at(id);
        std::string d;
        bool drawing = false;
        for (const auto& p : o.points) {
            // Ground points near the apron only; anything else breaks the path so that no line
            // jumps across the gap.
            if (!p.onGround || !near(p)) {
                drawing = false;
                continue;
            }
            d += fmt::format("{}{:.1f} {:.1f} ", drawing ? "L " : "M ", px(p.latitude, p.longitude), py(p.latitude));
            drawing = true;
        }
        if (!d.empty())
            svg << fmt::format(R"(<path d="{}" fill="none" stroke="{}" stroke-width="1.5" stroke-linejoin="round">)"
                               "<title>{}</title></path>\n",
                               d, colour, escapeXml(o.atcId + " " + o.title));
        const TracePoint& last = o.points.back();
        // An aircraft that ended far away gets no end marker or label.
        if (!near(last)) continue;
        const double x = px(last.latitude, last.longitude), y = py(last.latitude);
        svg << fmt::format(R"(<circle cx="{:.1f}" cy="{:.1f}" r="3" fill="{}" stroke="{}"/>)"
                           "\n",
                           x, y, o.removed ? "none" : colour, colour);
        svg << fmt::format(R"(<text x="{:.1f}" y="{:.1f}" fill="{}" font-size="9">{}{}</text>)"
                           "\n",
                           x + 5, y + 3, colour, escapeXml(o.atcId.empty() ? std::to_string(id) : o.atcId),
                           o.removed ? " (removed)" : "");
    }
    for (const auto& entry : trace.objects) {
        const TracedObject& o = entry.second;
        if (!o.user || o.points.empty() || !near(o.points.back())) continue;
        const double x = px(o.points.back().latitude, o.points.back().longitude), y = py(o.points.back().latitude);
        svg << fmt::format(R"(<rect x="{:.1f}" y="{:.1f}" width="8" height="8" fill="#ffffff"/>)"
                           R"(<text x="{:.1f}" y="{:.1f}" fill="#ffffff" font-size="10">user aircraft</text>)"
                           "\n",
                           x - 4, y - 4, x + 7, y + 14);
        // Only the first user aircraft with points is marked.
        break;
    }
    svg << "</g>\n";

    svg << fmt::format(
        R"(<text x="{:.1f}" y="20" fill="#ffffff" font-size="14">{}: {} stands, {} taken at the end</text>)"
        "\n",
        left + 12, escapeXml(apron.airportName.empty() ? std::string("Airport") : apron.airportName),
        apron.stands.size(), occupied.size());
    const double barMetres = 500;
    svg << fmt::format(R"(<path d="M {0:.1f} {1:.1f} h {2:.1f}" stroke="#ffffff" stroke-width="2"/>)"
                       R"(<text x="{0:.1f}" y="{3:.1f}" fill="#ffffff">{4:.0f} m</text>)"
                       "\n",
                       left + 20, size - 20, barMetres * k, size - 26, barMetres);
}

}  // namespace

std::string svgMap(const Trace& trace, const Summary& summary, const Apron& apron) {
    constexpr double size = 900, margin = 40;
    // Twice as wide with stands, the apron panel taking the right half.
    const double width = apron.stands.empty() ? size : 2 * size;
    // Centre: the user aircraft's first position, else the middle of every traced point.
    std::optional<TracePoint> centre;
    double minLat = 1e9, maxLat = -1e9, minLon = 1e9, maxLon = -1e9;
    for (const auto& [id, o] : trace.objects) {
        for (const auto& p : o.points) {
            // The centre is the first user point met, taken before any bounds.
            if (o.user && !centre) centre = p;
            minLat = std::min(minLat, p.latitude);
            maxLat = std::max(maxLat, p.latitude);
            minLon = std::min(minLon, p.longitude);
            maxLon = std::max(maxLon, p.longitude);
        }
    }
    if (!centre) {
        TracePoint c;
        // With no points at all the centre is 0, 0.
        c.latitude = minLat <= maxLat ? (minLat + maxLat) / 2 : 0;
        c.longitude = minLon <= maxLon ? (minLon + maxLon) / 2 : 0;
        centre = c;
    }
    // A flat projection about the centre: longitude degrees shrink by the cosine of its latitude.
    const double cosLat = std::cos(centre->latitude * M_PI / 180.0);
    auto east = [&](const TracePoint& p) { return (p.longitude - centre->longitude) * kMetresPerDegree * cosLat; };
    auto north = [&](const TracePoint& p) { return (p.latitude - centre->latitude) * kMetresPerDegree; };
    // The half-width is at least 2 nm, grows to the farthest point in either axis, and gets 5%
    // more.
    double halfMetres = 2 * kMetresPerNm;
    for (const auto& [id, o] : trace.objects)
        for (const auto& p : o.points) halfMetres = std::max({halfMetres, std::abs(east(p)), std::abs(north(p))});
    halfMetres *= 1.05;
    // Pixels per metre, leaving a 40 px margin on each side.
    const double scale = (size / 2 - margin) / halfMetres;

    std::ostringstream svg;
    svg << fmt::format(R"(<svg xmlns="http://www.w3.org/2000/svg" width="{0}" height="{1}" viewBox="0 0 {0} {1}" )"
                       R"(font-family="sans-serif" font-size="12">)"
                       "\n",
                       width, size);
    svg << fmt::format(R"(<rect width="{0}" height="{0}" fill="#0b1a2a"/>)"
                       "\n",
                       size);
    // Range rings every 5 or 10 nm around the centre.
    const double halfNm = halfMetres / kMetresPerNm;
    // Ring spacing: 10 nm beyond a 30 nm half-width, 5 nm beyond 8 nm, else 1 nm.
    const double ringNm = halfNm > 30 ? 10 : (halfNm > 8 ? 5 : 1);
    // Rings run to 1.42 half-widths so they reach the corners.
    for (double r = ringNm; r <= halfNm * 1.42; r += ringNm) {
        svg << fmt::format(
            R"(<circle cx="{:.1f}" cy="{:.1f}" r="{:.1f}" fill="none" stroke="#24405e" stroke-width="1"/>)"
            "\n",
            size / 2, size / 2, r * kMetresPerNm * scale);
        svg << fmt::format(R"(<text x="{:.1f}" y="{:.1f}" fill="#5b7fa3">{} nm</text>)"
                           "\n",
                           size / 2 + 3, size / 2 - r * kMetresPerNm * scale - 3, r);
    }
    svg << fmt::format(R"(<text x="{0:.1f}" y="24" fill="#9fb8d0" text-anchor="middle">N</text>)"
                       R"(<path d="M {0:.1f} 28 l -6 14 l 6 -4 l 6 4 z" fill="#9fb8d0"/>)"
                       "\n",
                       size - 30);

    const auto colours = trackColours(trace);
    // The tracks drawn into a square viewport at (left, top) of `width` pixels showing `half` metres
    // each way from the centre; aircraft that end within `quiet` metres of the centre get no label
    // (the close-up names them).
    auto drawTracks = [&](double left, double top, double width, double half, double quiet, int fontSize) {
        const double k = width / 2 / half;
        auto px = [&](const TracePoint& p) { return left + width / 2 + east(p) * k; };
        // Centred on the viewport; north is up because y is negated.
        auto py = [&](const TracePoint& p) { return top + width / 2 - north(p) * k; };
        for (const auto& [id, o] : trace.objects) {
            if (o.user || o.points.empty()) continue;
            const char* colour = colours.at(id);
            // Only the parts inside the viewport are drawn (the path is broken where it leaves it).
            auto inside = [&](const TracePoint& p) { return std::abs(east(p)) <= half && std::abs(north(p)) <= half; };
            std::string d;
            bool drawing = false;
            for (const auto& p : o.points) {
                if (!inside(p)) {
                    drawing = false;
                    continue;
                }
                d += fmt::format("{}{:.1f} {:.1f} ", drawing ? "L " : "M ", px(p), py(p));
                drawing = true;
            }
            if (d.empty()) continue;
            svg << fmt::format(R"(<path d="{}" fill="none" stroke="{}" stroke-width="2" stroke-linejoin="round">)"
                               "<title>{}</title></path>\n",
                               d, colour, escapeXml(o.atcId + " " + o.title));
            const auto& first = o.points.front();
            const auto& last = o.points.back();
            if (inside(first))
                svg << fmt::format(R"(<circle cx="{:.1f}" cy="{:.1f}" r="3" fill="none" stroke="{}"/>)"
                                   "\n",
                                   px(first), py(first), colour);
            if (!inside(last)) continue;
            svg << fmt::format(R"(<circle cx="{:.1f}" cy="{:.1f}" r="4" fill="{}"/>)"
                               "\n",
                               px(last), py(last), colour);
            // A negative quiet labels every aircraft that ends inside the viewport.
            if (std::abs(east(last)) > quiet || std::abs(north(last)) > quiet)
                svg << fmt::format(R"(<text x="{:.1f}" y="{:.1f}" fill="{}" font-size="{}">{} {}</text>)"
                                   "\n",
                                   px(last) + 6, py(last) - 6, colour, fontSize,
                                   escapeXml(o.atcId.empty() ? std::to_string(id) : o.atcId),
                                   last.onGround ? std::string("gnd") : fmt::format("{:.0f} ft", last.altitudeFt));
        }
        svg << fmt::format(R"(<rect x="{:.1f}" y="{:.1f}" width="8" height="8" fill="#ffffff"/>)"
                           "\n",
                           left + width / 2 - 4, top + width / 2 - 4);
    };
    // The airport close up, when the whole map is too large to show it.
    constexpr double insetNm = 3, inset = 300;
    // The close-up is drawn only when the map's half-width exceeds three times the 3 nm inset, 9
    // nm.
    const bool closeUp = halfMetres > 3 * insetNm * kMetresPerNm;
    // With a close-up, aircraft ending within 3 nm of the centre go unlabelled on the main map.
    drawTracks(0, 0, size, halfMetres, closeUp ? insetNm * kMetresPerNm : -1, 12);
    svg << fmt::format(R"(<text x="{:.1f}" y="{:.1f}" fill="#ffffff">user aircraft</text>)"
                       "\n",
                       size / 2 + 8, size / 2 + 16);
    if (closeUp) {
        // The inset sits in the bottom-right corner, 10 px in from both edges.
        const double left = size - inset - 10, top = size - inset - 10;
        svg << fmt::format(R"(<rect x="{0:.1f}" y="{1:.1f}" width="{2:.1f}" height="{2:.1f}" )"
                           R"(fill="#071320" stroke="#9fb8d0"/>)"
                           "\n",
                           left, top, inset);
        drawTracks(left, top, inset, insetNm * kMetresPerNm, -1, 10);
        svg << fmt::format(R"(<text x="{:.1f}" y="{:.1f}" fill="#9fb8d0">{} nm around the user aircraft</text>)"
                           "\n",
                           left + 6, top + 16, insetNm);
    }
    svg << fmt::format(R"(<text x="12" y="20" fill="#ffffff" font-size="14">Traced aircraft: {} created, {} moved, )"
                       R"({} landed, {} parked, {} removed, {} refused</text>)"
                       "\n",
                       summary.created, summary.moved, summary.landed, summary.parked, summary.removed,
                       summary.refused);
    // Scale bar of one ring spacing.
    const double bar = ringNm * kMetresPerNm * scale;
    svg << fmt::format(R"(<path d="M 20 {0:.1f} h {1:.1f}" stroke="#ffffff" stroke-width="2"/>)"
                       R"(<text x="20" y="{2:.1f}" fill="#ffffff">{3} nm</text>)"
                       "\n",
                       size - 20, bar, size - 26, ringNm);
    // The apron panel goes to the right of the map, at x = size.
    if (!apron.stands.empty()) drawApron(svg, trace, apron, colours, size, size);
    svg << "</svg>\n";
    return svg.str();
}

}  // namespace demotrace
