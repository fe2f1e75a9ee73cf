// Real recorded flights, replayed report by report through the record parser and the engine (tests/engine/
// real_replay.h), first seen at moments across each stretch: on the ground the aircraft never runs faster than a
// taxi speed or its feed, its nose points where it goes, and it never comes within the half spans of a static
// aircraft; in the air it follows its feed's trend through the altitude noise, climbs out with its feed, touches
// down where and when its feed does, and is created where its feed has it.
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine/aircraft.h"
#include "foundation/engine_clock.h"
#include "foundation/geodesy.h"
#include "tests/common/shared_data.h"
#include "tests/engine/feed_faults.h"
#include "tests/engine/real_replay.h"
#include "tests/engine/replay_judge.h"

using namespace realreplay;

namespace {

constexpr double kMetre = 0.0005399568034557236;  // nm
constexpr double kDeg = 0.017453292519943295;
constexpr double kKtPerMetrePerSec = 1.9438444924406046;
constexpr int32_t kSecond = 100;  // ticks

// What the aircraft may do on the ground.
constexpr double kTaxiMaxKt = 35.0;    // the fastest taxi of an airliner off the runway
constexpr double kBackwardsKt = 10.0;  // a push-back or a tow moves backwards at walking pace
constexpr double kNoseOffDeg = 20.0;   // moving forward, the nose is this close to the direction of travel
constexpr double kMovingKt = 10.0;     // the nose rule holds above this speed
constexpr double kFeedSlowKt = 40.0;   // a feed slower than this on the ground ...
constexpr double kRanKt = 50.0;        // ... never has the aircraft faster than this, on a roll-out neither
// What it may do in the air, below kLowFt above the ground.
constexpr double kLowFt = 3000.0;
constexpr double kTrendFt = 200.0;         // the most it may be off its feed's trend
constexpr double kClimbAgainstFt = 100.0;  // the most it may climb in 10 s while the trend descends
// Its touchdown, against its feed's.
constexpr double kTouchdownAlongM = 200.0;
constexpr double kTouchdownSec = 3.0;
constexpr double kTouchdownFpm = 1000.0;
constexpr double kLiftOffSec = 10.0;
// Its creation, against where its feed has it.
constexpr double kCreatedM = 100.0;
constexpr double kCreatedFt = 100.0;

double bearingDeg(const LatLon& from, const LatLon& to) { return gf_initialBearing(from, to) / kDeg; }
double angleOffDeg(double a, double b) {
    double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180.0 ? 360.0 - d : d;
}

// The feed as the engine played it, looked at around a tick.
class FeedView {
public:
    FeedView(const Replay& run) : feed_(run.feed) {}

    // Between the two reports around the tick, at most 20 s apart.
    struct At {
        LatLon position;
        double altitudeFt;
        bool airborne;
    };
    std::optional<At> at(uint32_t tick) const {
        for (size_t i = 0; i + 1 < feed_.size(); ++i) {
            const Played& a = feed_[i];
            const Played& b = feed_[i + 1];
            if (tickDiff(a.tick, tick) > 0 || tickDiff(b.tick, tick) < 0) continue;
            if (tickDiff(b.tick, a.tick) > 20 * kSecond) return std::nullopt;
            const double f = tickDiff(b.tick, a.tick) > 0
                                 ? static_cast<double>(tickDiff(tick, a.tick)) / tickDiff(b.tick, a.tick)
                                 : 0.0;
            return At{LatLon{a.position.latitude + f * (b.position.latitude - a.position.latitude),
                             a.position.longitude + f * (b.position.longitude - a.position.longitude)},
                      a.altitudeFt + f * (b.altitudeFt - a.altitudeFt), a.airborne && b.airborne};
        }
        return std::nullopt;
    }
    // Where its track has the aircraft: the least-squares line through its positions within 5 s either side (at least
    // three), else between the two reports around the tick. Real positions come in steps (a report repeats the last
    // position, the next one jumps on), so that a single report is off the aircraft's way by as much as a step.
    std::optional<LatLon> trackAt(uint32_t tick) const {
        double st = 0.0, stt = 0.0, sla = 0.0, slo = 0.0, stla = 0.0, stlo = 0.0, n = 0.0;
        for (const Played& p : feed_) {
            const double t = tickDiff(p.tick, tick) / 100.0;
            if (std::fabs(t) > 5.0) continue;
            st += t;
            stt += t * t;
            sla += p.position.latitude;
            slo += p.position.longitude;
            stla += t * p.position.latitude;
            stlo += t * p.position.longitude;
            n += 1.0;
        }
        const double spread = n * stt - st * st;
        if (n < 3.0 || !(spread > 0.0)) {
            if (auto fed = at(tick)) return fed->position;
            return std::nullopt;
        }
        // The lines' values at the tick (t = 0).
        const double la = (sla * stt - st * stla) / spread;
        const double lo = (slo * stt - st * stlo) / spread;
        return LatLon{la, lo};
    }
    // Its altitude without the noise: the robust line through its reports in the air around the tick (none with one
    // on the ground among them). The median of their altitudes would be no trend where reports come unevenly.
    std::optional<double> trend(uint32_t tick) const {
        const auto line = replayjudge::altitudeLine(feed_, tick);
        return line ? std::optional<double>(line->first) : std::nullopt;
    }
    // How fast the feed moves around the tick (within 30 s either side): its positions, each the median of it and
    // its two neighbours (a single jump moves nothing), over spans of at least 5 s; the fastest such span.
    double speedAroundKt(uint32_t tick) const {
        std::vector<std::pair<uint32_t, LatLon>> near;
        for (size_t i = 0; i < feed_.size(); ++i) {
            if (std::abs(tickDiff(feed_[i].tick, tick)) > 30 * kSecond) continue;
            const size_t lo = i > 0 ? i - 1 : i, hi = std::min(i + 1, feed_.size() - 1);
            double lats[3] = {feed_[lo].position.latitude, feed_[i].position.latitude, feed_[hi].position.latitude};
            double lons[3] = {feed_[lo].position.longitude, feed_[i].position.longitude, feed_[hi].position.longitude};
            std::sort(lats, lats + 3);
            std::sort(lons, lons + 3);
            near.push_back({feed_[i].tick, LatLon{lats[1], lons[1]}});
        }
        double fastest = 0.0;
        for (size_t i = 0; i < near.size(); ++i)
            for (size_t j = i + 1; j < near.size(); ++j) {
                const int32_t dt = tickDiff(near[j].first, near[i].first);
                if (dt < 5 * kSecond) continue;
                fastest = std::max(fastest, gf_distanceNm(near[i].second, near[j].second) * 360000.0 / dt);
                break;
            }
        return fastest;
    }
    // How fast the feed goes at the tick, from the two reports around it (their reported speeds and the speed of
    // their positions); none where they lie more than 20 s apart.
    std::optional<double> speedAtKt(uint32_t tick) const {
        for (size_t i = 0; i + 1 < feed_.size(); ++i) {
            const Played& a = feed_[i];
            const Played& b = feed_[i + 1];
            if (tickDiff(a.tick, tick) > 0 || tickDiff(b.tick, tick) < 0) continue;
            const int32_t dt = tickDiff(b.tick, a.tick);
            if (dt > 20 * kSecond || dt <= 0) return std::nullopt;
            return std::max({a.groundSpeedKt, b.groundSpeedKt, gf_distanceNm(a.position, b.position) * 360000.0 / dt});
        }
        return std::nullopt;
    }
    // The first report on the ground after one in the air, and the first in the air after one on the ground.
    const Played* touchdown() const { return change(true); }
    const Played* liftOff() const { return change(false); }

private:
    const Played* change(bool down) const {
        for (size_t i = 1; i < feed_.size(); ++i)
            if (feed_[i - 1].airborne == down && feed_[i].airborne != down) return &feed_[i];
        return nullptr;
    }
    const std::vector<Played>& feed_;
};

// The first finding of each kind, naming the aircraft's stretch, when it was first seen and when it happened.
struct Findings {
    std::vector<std::string> found;
    std::string where;
    void add(const std::string& kind, const std::string& what) {
        for (const auto& f : found)
            if (f.rfind(kind, 0) == 0) return;
        found.push_back(fmt::format("{}: {} ({})", kind, what, where));
    }
};

void judgeGround(const Stretch& stretch, const Replay& run, Findings& f) {
    const FeedView feed(run);
    const auto& s = run.samples;
    for (size_t i = 0; i < s.size(); ++i) {
        const Sample& x = s[i];
        // The sample a second before, in one life of the object.
        if (i < kSecond || tickDiff(x.tick, s[i - kSecond].tick) != kSecond) continue;
        const Sample& b = s[i - kSecond];
        if (!x.onGround || !b.onGround) continue;
        const double metres = gf_distanceNm(b.position, x.position) / kMetre;
        const double kt = metres * kKtPerMetrePerSec;
        const double sec = run.recordedSecAt(x.tick);
        const bool roll = x.takingOff || x.rollingOut || b.rollingOut || x.phase == MovementPhase::TakeOff;
        // Whatever it does, a roll-out too: not faster than 50 kt where its feed goes under 40 kt.
        if (const auto fed = feed.speedAtKt(x.tick); fed && *fed < kFeedSlowKt && kt > kRanKt)
            f.add("ran on the ground", fmt::format("{:.0f} kt while its feed went {:.0f} kt at {:.0f} s ({})", kt, *fed,
                                                   sec, phaseName(x.phase)));
        if (!roll) {
            if (kt > kTaxiMaxKt)
                f.add("ran on the ground", fmt::format("{:.0f} kt at {:.0f} s ({})", kt, sec, phaseName(x.phase)));
            const double feedKt = feed.speedAroundKt(x.tick);
            if (kt > std::max(1.5 * feedKt + 5.0, 10.0))
                f.add("faster than its feed on the ground",
                      fmt::format("{:.0f} kt against its feed's {:.0f} kt at {:.0f} s ({})", kt, feedKt, sec,
                                  phaseName(x.phase)));
        }
        if (metres < 1.0) continue;
        const double off = angleOffDeg(x.headingRad / kDeg, bearingDeg(b.position, x.position));
        if (off > 90.0) {
            // A push-back (in the second that ends it, too) or a tow.
            const bool mayBack =
                x.phase == MovementPhase::PushingBack || b.phase == MovementPhase::PushingBack || x.towed;
            if (kt > kBackwardsKt || (!mayBack && kt > 3.0))
                f.add("moved backwards", fmt::format("{:.0f} kt, nose {:.0f} deg off its way at {:.0f} s ({})", kt, off,
                                                     sec, phaseName(x.phase)));
        } else if (kt > kMovingKt && off > kNoseOffDeg) {
            f.add("nose off its way",
                  fmt::format("{:.0f} deg at {:.0f} kt at {:.0f} s ({})", off, kt, sec, phaseName(x.phase)));
        }
    }
    if (run.closestStatic.marginM < 0.0)
        f.add("drove into a static",
              fmt::format("{:.1f} m inside the half spans of {} at {:.0f} s", -run.closestStatic.marginM,
                          run.closestStatic.stat, run.recordedSecAt(run.closestStatic.tick)));
    (void)stretch;
}

void judgeAir(const Stretch& stretch, const Replay& run, Findings& f) {
    const FeedView feed(run);
    const auto& s = run.samples;
    if (s.empty()) return;
    const uint32_t created = s.front().tick;
    // Created where its feed has it: on its track, measured through the steps of the reports' positions.
    if (auto fed = feed.at(created)) {
        const double m = gf_distanceNm(feed.trackAt(created).value_or(fed->position), s.front().position) / kMetre;
        const double ft = std::fabs(fed->altitudeFt - s.front().altitudeFt);
        if (m > kCreatedM || (fed->airborne && !s.front().onGround && ft > kCreatedFt))
            f.add("created away from its feed",
                  fmt::format("{:.0f} m, {:.0f} ft at {:.0f} s", m, ft, run.recordedSecAt(created)));
        for (const Sample& x : s) {
            if (tickDiff(x.tick, created) > 10 * kSecond) break;
            auto now = feed.trackAt(x.tick);
            if (!now) continue;
            const double off = gf_distanceNm(*now, x.position) / kMetre;
            if (off > std::max(m, kCreatedM) + 50.0)
                f.add("jumped after its creation", fmt::format("{:.0f} m from its feed {:.1f} s after its creation",
                                                               off, tickDiff(x.tick, created) / 100.0));
        }
    }
    // Lift-off and touchdown, against the feed's.
    std::optional<size_t> liftOff, touchdown;
    for (size_t i = 1; i < s.size(); ++i) {
        if (tickDiff(s[i].tick, s[i - 1].tick) != 1) continue;
        if (!liftOff && s[i - 1].onGround && !s[i].onGround) liftOff = i;
        if (!touchdown && !s[i - 1].onGround && s[i].onGround) touchdown = i;
    }
    if (const Played* fedLift = feed.liftOff(); fedLift && s.front().onGround) {
        const double late = liftOff ? tickDiff(s[*liftOff].tick, fedLift->tick) / 100.0 : 1e9;
        if (std::fabs(late) > kLiftOffSec)
            f.add("lifted off away from its feed's time",
                  liftOff ? fmt::format("{:+.1f} s against its feed at {:.0f} s", late, fedLift->recordedSec)
                          : fmt::format("never, its feed at {:.0f} s", fedLift->recordedSec));
    }
    if (const Played* fedDown = feed.touchdown(); fedDown && !s.front().onGround && touchdown) {
        const Sample& x = s[*touchdown];
        const double late = tickDiff(x.tick, fedDown->tick) / 100.0;
        const double course = bearingDeg(s[*touchdown - std::min<size_t>(*touchdown, 300)].position, x.position);
        const double d = gf_distanceNm(fedDown->position, x.position) / kMetre;
        const double along = d * std::cos((bearingDeg(fedDown->position, x.position) - course) * kDeg);
        if (std::fabs(late) > kTouchdownSec || std::fabs(along) > kTouchdownAlongM)
            f.add("touched down away from its feed",
                  fmt::format("{:+.0f} m along, {:+.1f} s against its feed at {:.0f} s", along, late,
                              fedDown->recordedSec));
        if (*touchdown >= 5 * kSecond) {
            const Sample& before = s[*touchdown - 5 * kSecond];
            const double fpm = (before.altitudeFt - x.altitudeFt) * 12.0;
            if (tickDiff(x.tick, before.tick) == 5 * kSecond && fpm > kTouchdownFpm)
                f.add("touched down hard", fmt::format("{:.0f} ft/min over its last 5 s", fpm));
        }
    }
    // Below kLowFt: on its feed's trend through the noise.
    for (size_t i = 0; i < s.size(); ++i) {
        const Sample& x = s[i];
        if (x.onGround || x.altitudeFt - stretch.elevationFt >= kLowFt) continue;
        const uint32_t since = liftOff && tickDiff(x.tick, s[*liftOff].tick) >= 0 ? s[*liftOff].tick + 10 * kSecond
                                                                                  : created + 20 * kSecond;
        if (tickDiff(x.tick, since) < 0) continue;
        const auto trend = feed.trend(x.tick);
        if (!trend) continue;
        const double sec = run.recordedSecAt(x.tick);
        if (std::fabs(x.altitudeFt - *trend) > kTrendFt)
            f.add("off its feed's trend",
                  fmt::format("{:.0f} ft against {:.0f} ft at {:.0f} s", x.altitudeFt, *trend, sec));
        const auto before = feed.trend(x.tick - 10 * kSecond);
        if (i < 10 * kSecond || !before || *trend >= *before) continue;
        double lowest = x.altitudeFt;
        for (size_t k = i - 10 * kSecond; k < i; ++k) lowest = std::min(lowest, s[k].altitudeFt);
        if (x.altitudeFt - lowest > kClimbAgainstFt)
            f.add("climbed against its feed",
                  fmt::format("{:.0f} ft in 10 s while its trend descends, at {:.0f} s", x.altitudeFt - lowest, sec));
    }
}

// Stands of a gate row: the gate itself and neighbours side by side, 45 m apart, each with a static.
std::vector<StandSpec> gateRow(const std::string& prefix, const LatLon& gate, double headingDeg, bool staticOnGate,
                               int neighbours = 2) {
    std::vector<StandSpec> stands{{prefix + "0", gate, headingDeg, 25.0, staticOnGate}};
    for (int k = 1; k <= neighbours; ++k) {
        for (int side : {-1, 1}) {
            const LatLon at = gf_destinationPoint(gate, (headingDeg + 90.0 * side) * kDeg, 45.0 * k * 3.280839895);
            stands.push_back({fmt::format("{}{}{}", prefix, side < 0 ? "L" : "R", k), at, headingDeg, 25.0, true});
        }
    }
    return stands;
}

// A stand beside the way the recording taxis, its static facing the taxiway: metres to the side of a point of the
// way (the side given by the bearing from the way), as the stands along a real taxiway lie.
StandSpec besideTheWay(const std::string& name, const LatLon& onTheWay, double bearingDeg, double metres = 45.0) {
    const LatLon at = gf_destinationPoint(onTheWay, bearingDeg * kDeg, metres * 3.280839895);
    return {name, at, std::fmod(bearingDeg + 180.0, 360.0), 25.0, true};
}

template <typename... More>
std::vector<StandSpec> with(std::vector<StandSpec> stands, More... more) {
    (stands.push_back(more), ...);
    return stands;
}

const LatLon kKmsp{44.8848, -93.2223};
const LatLon kKmspGate{44.88038, -93.20990};   // where DAL1812 parks, nose 31 deg
const LatLon kKmspGate2{44.88282, -93.21519};  // where DAL1615 stops, nose 20 deg

std::vector<Stretch> stretches() {
    std::vector<Stretch> all;
    // N899DN lands on 12R at Minneapolis and taxis to its gate.
    all.push_back({"KMSP arrival DAL1812", "trace_full_ac671b.json.gz", 13950, 14520, 650, "", AircraftCategory::Large,
                   17.2, "KMSP", kKmsp, 841,
                   with(gateRow("G", kKmspGate, 31.0, false), besideTheWay("W1", {44.87844, -93.21204}, 180.0),
                        besideTheWay("W2", {44.87899, -93.21080}, 287.0))});
    // It stands at the gate, pushes back, taxis out and takes off from 30L.
    all.push_back({"KMSP departure DAL2418", "trace_full_ac671b.json.gz", 22700, 23560, 566, "",
                   AircraftCategory::Large, 17.2, "KMSP", kKmsp, 841,
                   with(gateRow("G", kKmspGate, 31.0, true), besideTheWay("W1", {44.88153, -93.21667}, 214.0),
                        besideTheWay("W2", {44.88606, -93.21530}, 135.0))});
    // The next evening it lands on 12R again and creeps to another gate; after a gap in the recording it pushes
    // back from there, taxis and takes off from 17.
    all.push_back({"KMSP arrival DAL1615", "trace_full_ac671b.json.gz", 70900, 71400, 216, "", AircraftCategory::Large,
                   17.2, "KMSP", kKmsp, 841, gateRow("H", kKmspGate2, 20.0, false)});
    all.push_back({"KMSP departure", "trace_full_ac671b.json.gz", 74700, 75720, 216, "", AircraftCategory::Large, 17.2,
                   "KMSP", kKmsp, 841, gateRow("H", kKmspGate2, 20.0, true)});
    // Its landing at Denver: the recording ends in the roll-out.
    all.push_back({"KDEN arrival",
                   "trace_full_ac671b.json.gz",
                   80900,
                   81656,
                   0,
                   "",
                   AircraftCategory::Large,
                   17.2,
                   "KDEN",
                   LatLon{39.8561, -104.6737},
                   5434,
                   {}});
    // A Boeing 747 at Rome: it stands, turns on the spot, taxis and takes off (a report every 10 s).
    all.push_back({"LIRF departure ELY1747", "elal747.json.gz", 1000, 2760, 0, "B744", AircraftCategory::Heavy, 32.3,
                   "LIRF", LatLon{41.8003, 12.2389}, 13, gateRow("R", LatLon{41.79491, 12.241875}, 270.0, false, 1)});
    // Its landing at Tel Aviv, the roll-out and the taxi.
    all.push_back({"LLBG arrival ELY1747", "elal747.json.gz", 20000, 21100, 0, "B744", AircraftCategory::Heavy, 32.3,
                   "LLBG", LatLon{32.0114, 34.8867}, 135,
                   with(gateRow("T", LatLon{32.00424, 34.87618}, 236.0, false, 1),
                        besideTheWay("W1", {32.01027, 34.87010}, 210.0, 60.0))});
    // A Boeing 737 climbing out of Amsterdam, first seen at 224 ft, and its approach and landing there five hours
    // later, with the speed and vertical rate of the last airborne report stale on the ground.
    all.push_back({"EHAM climb-out TRA051",
                   "belevingsvlucht.json.gz",
                   0,
                   300,
                   0,
                   "B738",
                   AircraftCategory::Large,
                   17.9,
                   "EHAM",
                   LatLon{52.3086, 4.7639},
                   -11,
                   {}});
    all.push_back({"EHAM arrival TRA051",
                   "belevingsvlucht.json.gz",
                   17350,
                   18078,
                   0,
                   "B738",
                   AircraftCategory::Large,
                   17.9,
                   "EHAM",
                   LatLon{52.3086, 4.7639},
                   -11,
                   {}});
    // A Boeing 787 climbing out of Paris from 1300 ft, and its approach there, down to short final.
    all.push_back({"LFPG climb-out AFR787V",
                   "dreamliner_airfrance.json.gz",
                   0,
                   300,
                   0,
                   "B789",
                   AircraftCategory::Heavy,
                   30.0,
                   "LFPG",
                   LatLon{49.0097, 2.5479},
                   392,
                   {}});
    all.push_back({"LFPG approach AFR787V",
                   "dreamliner_airfrance.json.gz",
                   12700,
                   13142,
                   0,
                   "B789",
                   AircraftCategory::Heavy,
                   30.0,
                   "LFPG",
                   LatLon{49.0097, 2.5479},
                   392,
                   {}});
    return all;
}

// Flies a stretch first seen at a moment: the run, and its findings so far (the harness's, and a flight never in the
// simulator), for the judges to add to.
std::pair<Replay, Findings> flown(const Stretch& stretch, double at) {
    std::pair<Replay, Findings> out{fly(stretch, at), Findings{}};
    auto& [run, f] = out;
    f.where = fmt::format("{}, first seen at {:.0f} s", stretch.name, at);
    for (const auto& v : run.violations) f.add("harness", v);
    if (run.samples.empty()) f.add("never in the simulator", "");
    return out;
}

class RealTracks : public ::testing::TestWithParam<size_t> {};

TEST_P(RealTracks, FollowsItsFeedOnTheGroundAndInTheAir) {
    const Stretch stretch = stretches()[GetParam()];
    SKIP_WITHOUT_SHARED_DATA(std::filesystem::path("real-tracks") / stretch.file);
    const double span = stretch.untilSec - stretch.fromSec;
    for (double at = stretch.fromSec; at < stretch.untilSec - 60.0; at += std::max(span / 6.0, 30.0)) {
        auto [run, f] = flown(stretch, at);
        judgeGround(stretch, run, f);
        judgeAir(stretch, run, f);
        for (const auto& x : f.found) ADD_FAILURE() << x;
    }
}

INSTANTIATE_TEST_SUITE_P(Stretches, RealTracks, ::testing::Range<size_t>(0, stretches().size()), [](const auto& info) {
    std::string n = stretches()[info.param].name;
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
});

}  // namespace
// ---------------------------------------------------------------- made-up ground feeds

namespace {

// A made-up recording on the ground: a report a second, as a receiver would record an aircraft that taxis, stands and
// turns, flown the same way as the real ones.
class MadeUpTaxi {
public:
    MadeUpTaxi(const std::string& type, const LatLon& start, double trackDeg) : at_(start), track_(trackDeg) {
        flight.hex = "4b1f3a";
        flight.icaoType = type;
        flight.registration = "HB-JXA";
        flight.origin = "LSZH";
        flight.destination = "EDDF";
    }
    // Stands for a while, its heading reported (a standing aircraft's position jitters by jitterM about).
    void stand(double seconds, double headingDeg, double jitterM = 0.0) {
        for (int k = 0; k < static_cast<int>(seconds); ++k) {
            const double side = (k % 2 == 0 ? 1.0 : -1.0) * jitterM;
            report(gf_destinationPoint(at_, (headingDeg + 90.0) * kDeg, side * 3.280839895), 0.0, headingDeg);
        }
    }
    // Taxis on at a speed, its track turning towards toTrackDeg at turnDegPerSec, for a number of seconds.
    void taxi(double seconds, double kt, double toTrackDeg, double turnDegPerSec = 0.0) {
        for (int k = 0; k < static_cast<int>(seconds); ++k) {
            const double turn = std::remainder(toTrackDeg - track_, 360.0);
            track_ = std::fmod(track_ + std::clamp(turn, -turnDegPerSec, turnDegPerSec) + 360.0, 360.0);
            at_ = gf_destinationPoint(at_, track_ * kDeg, kt * 6076.11549 / 3600.0);
            report(at_, kt, track_);
        }
    }
    // Stands for a while, its positions creeping on along its track by metresPerSec, its speed reported as fromKt
    // going evenly to toKt (a feed that kept the taxi's speed, or resampled between two reports far apart).
    void creep(double seconds, double metresPerSec, double fromKt, double toKt) {
        const int n = static_cast<int>(seconds);
        for (int k = 0; k < n; ++k) {
            at_ = gf_destinationPoint(at_, track_ * kDeg, metresPerSec * 3.280839895);
            report(at_, fromKt + (toKt - fromKt) * k / std::max(n - 1, 1), track_);
        }
    }
    // One report away from where the aircraft is (the feed's position jumps), and back.
    void jump(double bearingDeg, double metres, double kt) {
        report(gf_destinationPoint(at_, bearingDeg * kDeg, metres * 3.280839895), kt, track_);
    }
    // Taxis on for a second at a speed, its report off to the side of where it is (the feed's position jumps).
    void stray(double bearingDeg, double metres, double kt) {
        at_ = gf_destinationPoint(at_, track_ * kDeg, kt * 6076.11549 / 3600.0);
        report(gf_destinationPoint(at_, bearingDeg * kDeg, metres * 3.280839895), kt, track_);
    }
    // Pushed back for a number of seconds at a speed, towards a bearing, the nose on another. The feed reports the nose
    // as its heading and its track (a transponder's track on the ground is the nose's), or neither.
    void pushBack(double seconds, double kt, double towardDeg, double noseDeg, bool noseSent) {
        for (int k = 0; k < static_cast<int>(seconds); ++k) {
            at_ = gf_destinationPoint(at_, towardDeg * kDeg, kt * 6076.11549 / 3600.0);
            report(at_, kt, noseDeg);
            flight.reports.back().trackDeg = noseDeg;
            if (!noseSent) {
                flight.reports.back().trueHeadingDeg.reset();
                flight.reports.back().trackDeg.reset();
            }
        }
        track_ = noseDeg;
    }
    // Rolls along its track from fromKt, speeding up by ktPerSec, until liftOffKt; then climbs at climbFpm over the field
    // for airSeconds, speeding up a little.
    void takeOff(double fromKt, double ktPerSec, double liftOffKt, double climbFpm, double airSeconds, double fieldFt) {
        double kt = fromKt;
        while (kt < liftOffKt) {
            kt = std::min(kt + ktPerSec, liftOffKt);
            at_ = gf_destinationPoint(at_, track_ * kDeg, kt * 6076.11549 / 3600.0);
            report(at_, kt, track_);
        }
        for (int k = 1; k <= static_cast<int>(airSeconds); ++k) {
            kt += 0.5;
            at_ = gf_destinationPoint(at_, track_ * kDeg, kt * 6076.11549 / 3600.0);
            report(at_, kt, track_);
            flight.reports.back().groundReported = false;
            flight.reports.back().altitudeFt = fieldFt + climbFpm / 60.0 * k;
            flight.reports.back().verticalRateFpm = climbFpm;
        }
    }
    // Flies on at a speed for a number of seconds from fromFt over the field to toFt at the last of them, its track
    // turning towards toTrackDeg at turnDegPerSec (an approach, down to the report before its touchdown; a climb-out).
    void fly(double seconds, double kt, double fromFt, double toFt, double fieldFt, double toTrackDeg,
             double turnDegPerSec = 0.0) {
        const int n = static_cast<int>(seconds);
        for (int k = 1; k <= n; ++k) {
            const double turn = std::remainder(toTrackDeg - track_, 360.0);
            track_ = std::fmod(track_ + std::clamp(turn, -turnDegPerSec, turnDegPerSec) + 360.0, 360.0);
            at_ = gf_destinationPoint(at_, track_ * kDeg, kt * 6076.11549 / 3600.0);
            report(at_, kt, track_);
            flight.reports.back().groundReported = false;
            flight.reports.back().altitudeFt = fieldFt + fromFt + (toFt - fromFt) * k / n;
            flight.reports.back().verticalRateFpm = (toFt - fromFt) / seconds * 60.0;
        }
    }
    // Each report from fromSec to untilSec at the position of the report lagSec(its second) seconds before it: a feed
    // whose positions come in steps (held for a while, then caught up), its speeds and times right.
    void lagPositions(double fromSec, double untilSec, const std::function<int(double)>& lagSec) {
        const std::vector<rtstub::RecordedReport> was = flight.reports;
        for (size_t i = 0; i < flight.reports.size(); ++i) {
            const double sec = was[i].unixTime - 1.7e9;
            if (sec < fromSec || sec >= untilSec) continue;
            const size_t from = i - std::min(i, static_cast<size_t>(std::max(lagSec(sec), 0)));
            flight.reports[i].latitude = was[from].latitude;
            flight.reports[i].longitude = was[from].longitude;
        }
    }
    // Leaves out every report from fromSec to untilSec (a gap of the feed).
    void gap(double fromSec, double untilSec) {
        std::erase_if(flight.reports, [&](const rtstub::RecordedReport& r) {
            const double sec = r.unixTime - 1.7e9;
            return sec >= fromSec && sec < untilSec;
        });
    }
    // Keeps one report in `every` from the first report at or after fromSec on (a sparse feed).
    void thin(int every, double fromSec = 0.0) {
        std::vector<rtstub::RecordedReport> kept;
        for (size_t i = 0; i < flight.reports.size(); ++i) {
            const double sec = flight.reports[i].unixTime - 1.7e9;
            if (sec < fromSec || static_cast<int>(std::lround(sec - fromSec)) % every == 0)
                kept.push_back(flight.reports[i]);
        }
        flight.reports = std::move(kept);
    }
    // Leaves out every report's speed, track and heading, as a feed that gives none on the ground.
    void withoutSpeeds() {
        for (auto& r : flight.reports) {
            r.groundSpeedKt.reset();
            r.trackDeg.reset();
            r.trueHeadingDeg.reset();
        }
    }
    const LatLon& at() const { return at_; }
    double seconds() const { return t_; }

    rtstub::RecordedFlight flight;

private:
    void report(const LatLon& where, double kt, double headingDeg) {
        rtstub::RecordedReport r;
        r.unixTime = 1.7e9 + t_;
        r.latitude = where.latitude;
        r.longitude = where.longitude;
        r.groundReported = true;
        r.groundSpeedKt = kt;
        r.trackDeg = kt > 0.0 ? track_ : headingDeg;
        r.trueHeadingDeg = headingDeg;
        r.callsign = "SWR8FN";
        flight.reports.push_back(r);
        t_ += 1.0;
    }
    LatLon at_;
    double track_;
    double t_ = 0.0;
};

const LatLon kMadeUpField{47.4582, 8.5555};

// A made-up flight at the made-up field, flown from its first report to its last.
Stretch madeUpStretch(std::string name, const MadeUpTaxi& taxi, AircraftCategory category, double halfSpanM,
                      std::vector<StandSpec> stands = {}) {
    Stretch stretch{std::move(name), "",        0.0,    taxi.seconds() - 1.0, 0.0,    "",
                    category,        halfSpanM, "LSZH", kMadeUpField,         1416.0, std::move(stands)};
    stretch.madeUp = &taxi.flight;
    return stretch;
}

// Flies a made-up taxi first seen at moments across it, with the ground judge; more checks may follow per run.
template <typename Check>
void flyMadeUp(const MadeUpTaxi& taxi, const std::string& name, AircraftCategory category, double halfSpanM,
               std::vector<StandSpec> stands, Check check) {
    const Stretch stretch = madeUpStretch(name, taxi, category, halfSpanM, std::move(stands));
    for (double at = 0.0; at < taxi.seconds() - 60.0; at += std::max((taxi.seconds() - 60.0) / 4.0, 20.0)) {
        auto [run, f] = flown(stretch, at);
        judgeGround(stretch, run, f);
        check(run, f);
        for (const auto& x : f.found) ADD_FAILURE() << x;
    }
}

}  // namespace

// A single report 150 m to the side of a straight taxi at 15 kt (a speed of about 290 kt from the report before) is
// passed over: the aircraft goes on along its way at its feed's speed, its nose where it goes.
TEST(MadeUpGroundFeed, APositionJumpIsPassedOver) {
    MadeUpTaxi taxi("A320", kMadeUpField, 0.0);
    taxi.taxi(60, 15.0, 0.0);
    taxi.jump(90.0, 150.0, 15.0);
    taxi.taxi(90, 15.0, 0.0);
    flyMadeUp(taxi, "a position jump", AircraftCategory::Large, 17.9, {}, [](const Replay&, Findings&) {});
}

// An aircraft standing on its stand for three minutes while its reported position jitters by 4 m either side, then
// pulling out: it does not move while its feed stands.
TEST(MadeUpGroundFeed, StandJitterMovesNothing) {
    MadeUpTaxi taxi("A320", kMadeUpField, 0.0);
    taxi.stand(180, 0.0, 4.0);
    taxi.taxi(60, 8.0, 0.0);
    flyMadeUp(taxi, "stand jitter", AircraftCategory::Large, 17.9, {{"B31", kMadeUpField, 0.0, 25.0, false}},
              [](const Replay& run, Findings& f) {
                  std::optional<LatLon> first;
                  for (const Sample& x : run.samples) {
                      if (run.recordedSecAt(x.tick) > 175.0) break;
                      if (!first) first = x.position;
                      const double m = gf_distanceNm(*first, x.position) / kMetre;
                      if (m > 0.5)
                          f.add("moved while its feed stood",
                                fmt::format("{:.1f} m at {:.0f} s", m, run.recordedSecAt(x.tick)));
                  }
              });
}

// The feed taxis south-east to the runway, stands 20 s there reporting the runway's heading (the turn onto it is not
// in its positions), and rolls along it: a standing report's heading is none to turn to. The aircraft does not turn
// while it stands; it lines up by rolling onto the runway (a rolling take-off), its nose within 20 degrees of the
// runway's direction by 30 kt, and its roll passes 40 kt within 3 s of its feed's.
TEST(MadeUpGroundFeed, ALineUpReportedStandingIsRolledOntoNotTurnedStanding) {
    MadeUpTaxi taxi("A320", kMadeUpField, 160.0);
    taxi.taxi(60, 12.0, 160.0);
    taxi.taxi(8, 6.0, 160.0);
    taxi.stand(20, 249.7);
    for (int k = 1; k <= 30; ++k) taxi.taxi(1, 3.0 * k, 249.7, 180.0);
    flyMadeUp(
        taxi, "a line-up reported standing", AircraftCategory::Large, 17.9, {}, [](const Replay& run, Findings& f) {
            bool lined = false, rolled = false;
            for (size_t i = 100; i < run.samples.size(); ++i) {
                const Sample& x = run.samples[i];
                const Sample& b = run.samples[i - 100];
                const double kt = gf_distanceNm(b.position, x.position) * 3600.0;
                const double sec = run.recordedSecAt(x.tick);
                // No tighter than on a circle of half its half span (9 m) as it moves.
                const double turned = angleOffDeg(x.headingRad / kDeg, b.headingRad / kDeg);
                const double metres = gf_distanceNm(b.position, x.position) / kMetre;
                if (turned > metres / 9.0 / kDeg + 1.0)
                    f.add("turned standing",
                          fmt::format("{:.0f} deg in a second, moving {:.1f} m, at {:.0f} s", turned, metres, sec));
                if (!lined && kt >= 30.0) {
                    lined = true;
                    const double off = angleOffDeg(x.headingRad / kDeg, 249.7);
                    if (off > 20.0)
                        f.add("rolls off the runway's heading",
                              fmt::format("{:.0f} deg at {:.0f} kt at {:.0f} s", off, kt, sec));
                }
                // Its feed sets off at 88 s, 3 kt faster each second: 40 kt at about 101 s.
                if (!rolled && kt >= 40.0) {
                    rolled = true;
                    if (std::fabs(sec - 101.0) > 3.0)
                        f.add("rolls away from its feed's time", fmt::format("40 kt at {:.1f} s", sec));
                }
            }
            if (!rolled) f.add("never rolled", "");
        });
}

// An A380 taking a 135-degree corner of a taxiway at 20 kt, as its feed has it (15 degrees a second): its nose stays
// on its way through the turn, and it never runs faster than a taxi.
TEST(MadeUpGroundFeed, AHundredAndThirtyFiveDegreeTaxiTurn) {
    MadeUpTaxi taxi("A388", kMadeUpField, 90.0);
    taxi.taxi(60, 20.0, 90.0);
    taxi.taxi(90, 20.0, 315.0, 15.0);
    flyMadeUp(taxi, "a 135-degree taxi turn", AircraftCategory::Heavy, 39.9, {}, [](const Replay&, Findings&) {});
}

// A single report 30 to 60 m to the side of a straight taxi at 15 kt, once in the service's answers (one every 2 s, so
// that the step out to it and back is no faster than a quick taxi) is passed over: the aircraft keeps to its way
// within 5 m, never swerving after it.
TEST(MadeUpGroundFeed, AReportBesideAStraightTaxiIsPassedOver) {
    for (const double side : {30.0, 45.0, 60.0}) {
        MadeUpTaxi taxi("A320", kMadeUpField, 0.0);
        taxi.taxi(60, 15.0, 0.0);
        taxi.stray(90.0, side, 15.0);
        taxi.stray(90.0, side, 15.0);
        taxi.taxi(60, 15.0, 0.0);
        flyMadeUp(taxi, fmt::format("a report {:.0f} m beside a taxi", side), AircraftCategory::Large, 17.9, {},
                  [](const Replay& run, Findings& f) {
                      for (const Sample& x : run.samples) {
                          // The way runs due north from the field's point.
                          const double aside =
                              gf_distanceNm(LatLon{x.position.latitude, kMadeUpField.longitude}, x.position) / kMetre;
                          if (aside > 5.0)
                              f.add("swerved",
                                    fmt::format("{:.0f} m off its way at {:.0f} s", aside, run.recordedSecAt(x.tick)));
                      }
                  });
    }
}

// A business jet first seen rolling out at 120 kt whose feed brakes hard (10 kt a second, harder than it can) to 20 kt
// and turns off the runway at 60 degrees: it never runs much faster than its feed once its feed taxies, and takes the
// turn-off at a taxi speed, its heading turning no faster than the pull to the side allows at its speed.
TEST(MadeUpGroundFeed, AHardBrakingRollOutTurnsOffAtATaxiSpeed) {
    MadeUpTaxi taxi("C560", kMadeUpField, 280.0);
    for (double kt = 120.0; kt > 20.0; kt -= 10.0) taxi.taxi(1, kt, 280.0);
    taxi.taxi(8, 20.0, 280.0);
    taxi.taxi(10, 20.0, 340.0, 10.0);
    taxi.taxi(40, 20.0, 340.0);
    flyMadeUp(taxi, "a hard-braking roll-out", AircraftCategory::Buzjets, 8.0, {}, [](const Replay& run, Findings& f) {
        const FeedView feed(run);
        for (size_t i = 100; i < run.samples.size(); ++i) {
            const Sample& x = run.samples[i];
            const Sample& b = run.samples[i - 100];
            if (tickDiff(x.tick, b.tick) != 100) continue;
            const double kt = gf_distanceNm(b.position, x.position) * 3600.0;
            const double sec = run.recordedSecAt(x.tick);
            // Once its feed taxies (from 9 s on), no faster than it and 15 kt.
            if (sec >= 12.0 && kt > 35.0)
                f.add("rolled on fast", fmt::format("{:.0f} kt while its feed taxies at 20 kt, at {:.0f} s", kt, sec));
            const double turnedRad = angleOffDeg(x.headingRad / kDeg, b.headingRad / kDeg) * kDeg;
            const double mps = kt / 1.9438444924406046;
            if (mps > 10.0 && turnedRad > 1.5 / mps + 0.5 * kDeg)
                f.add("swung its heading",
                      fmt::format("{:.1f} deg in a second at {:.0f} kt, at {:.0f} s", turnedRad / kDeg, kt, sec));
        }
        (void)feed;
    });
}

// A feed that reports only every 10 s through a 135-degree corner at 20 kt: the aircraft passes within 10 m of each
// report, cutting no corner.
TEST(MadeUpGroundFeed, ASparseFeedThroughASharpCornerCutsNoCorner) {
    MadeUpTaxi taxi("A320", kMadeUpField, 90.0);
    taxi.taxi(60, 20.0, 90.0);
    taxi.taxi(90, 20.0, 315.0, 15.0);
    taxi.thin(10);
    flyMadeUp(taxi, "a sparse corner", AircraftCategory::Large, 17.9, {}, [&taxi](const Replay& run, Findings& f) {
        for (const rtstub::RecordedReport& r : taxi.flight.reports) {
            const double sec = r.unixTime - 1.7e9;
            if (sec < run.firstSeenSec + 20.0 || sec > taxi.seconds() - 15.0) continue;
            double nearest = 1e9;
            for (const Sample& x : run.samples)
                nearest = std::min(nearest, gf_distanceNm(x.position, LatLon{r.latitude, r.longitude}) / kMetre);
            if (nearest > 10.0)
                f.add("cut the corner", fmt::format("{:.0f} m from its report at {:.0f} s", nearest, sec));
        }
    });
}

// A sparse feed (a report every 5 s) of a U-turn at 12 kt, and of a hold short: 40 s standing, then on. The aircraft
// turns round as it moves, never standing, and sets off from the hold short when its feed does, within 3 s.
TEST(MadeUpGroundFeed, ASparseFeedsUTurnAndHoldShort) {
    MadeUpTaxi taxi("A320", kMadeUpField, 0.0);
    taxi.taxi(40, 12.0, 0.0);
    taxi.taxi(30, 12.0, 180.0, 12.0);
    taxi.taxi(20, 12.0, 180.0);
    taxi.taxi(5, 4.0, 180.0);
    const double stopped = taxi.seconds();
    taxi.stand(40, 180.0);
    const double setOff = taxi.seconds();
    for (int k = 1; k <= 12; ++k) taxi.taxi(1, k * 1.0, 180.0);
    taxi.taxi(30, 12.0, 180.0);
    taxi.thin(5);
    flyMadeUp(taxi, "a sparse U-turn and hold short", AircraftCategory::Large, 17.9, {},
              [stopped, setOff](const Replay& run, Findings& f) {
                  std::optional<double> stoodAt, movedAt;
                  for (size_t i = 100; i < run.samples.size(); ++i) {
                      const Sample& x = run.samples[i];
                      const Sample& b = run.samples[i - 100];
                      const double metres = gf_distanceNm(b.position, x.position) / kMetre;
                      const double sec = run.recordedSecAt(x.tick);
                      const double turned = angleOffDeg(x.headingRad / kDeg, b.headingRad / kDeg);
                      if (turned > metres / 9.0 / kDeg + 1.0)
                          f.add("turned standing", fmt::format("{:.0f} deg in a second, moving {:.1f} m, at {:.0f} s",
                                                               turned, metres, sec));
                      if (sec > stopped && sec < setOff && !stoodAt && metres < 0.05) stoodAt = sec;
                      if (stoodAt && !movedAt && metres > 0.5) movedAt = sec - 1.0;
                  }
                  if (stoodAt && movedAt && std::fabs(*movedAt - setOff) > 3.0)
                      f.add("set off away from its feed's time",
                            fmt::format("at {:.1f} s, its feed at {:.0f} s", *movedAt, setOff));
              });
}

// An aircraft first seen in its push-back away from any stand (3 kt towards the south-south-west, its nose
// north-north-east), then standing and taxiing off to the west: its feed reports its nose (heading and track), or
// neither. With its nose reported it is pushed back tail first, its nose where its feed has it; with neither nothing
// tells a push-back from a slow taxi until its feed turns back, and it goes where its feed goes. Either way it never
// turns standing. (A nose of exactly north would read as none: a feed gives a heading of 0 where it has none.)
TEST(MadeUpGroundFeed, FirstSeenInItsPushBackItIsPushedBackTailFirst) {
    for (const bool headingSent : {true, false}) {
        MadeUpTaxi taxi("A320", kMadeUpField, 20.0);
        taxi.stand(10, 20.0);
        taxi.pushBack(50, 3.0, 200.0, 20.0, headingSent);
        taxi.stand(15, 20.0);
        taxi.taxi(10, 6.0, 270.0, 18.0);
        taxi.taxi(50, 12.0, 270.0);
        flyMadeUp(taxi, headingSent ? "a push-back with its nose reported" : "a push-back without",
                  AircraftCategory::Large, 17.9, {}, [headingSent](const Replay& run, Findings& f) {
                      for (size_t i = 100; i < run.samples.size(); ++i) {
                          const Sample& x = run.samples[i];
                          const Sample& b = run.samples[i - 100];
                          const double metres = gf_distanceNm(b.position, x.position) / kMetre;
                          const double sec = run.recordedSecAt(x.tick);
                          // No tighter than on a circle of half its half span (9 m) as it moves, but for the tug's
                          // turn as it pushes.
                          const double turned = angleOffDeg(x.headingRad / kDeg, b.headingRad / kDeg);
                          if (turned > metres / 9.0 / kDeg + 1.0 &&
                              !(x.phase == MovementPhase::PushingBack && metres > 0.5))
                              f.add("turned standing",
                                    fmt::format("{:.0f} deg, moving {:.1f} m, at {:.0f} s", turned, metres, sec));
                          if (metres < 0.5 || !headingSent) continue;
                          const double off = angleOffDeg(x.headingRad / kDeg, bearingDeg(b.position, x.position));
                          if (sec < 60.0 && off < 150.0)
                              f.add("pushed back nose first",
                                    fmt::format("its nose {:.0f} deg off its way back at {:.0f} s", 180.0 - off, sec));
                      }
                  });
    }
}

// First seen standing on its stand, then pushed back at a walk, its feed reporting every 10 s: its object is there
// before its feed shows where it goes, and its feed's first way from there, behind its nose, is a push-back. It is
// pushed back tail first; it never drives a loop round to its feed.
TEST(MadeUpGroundFeed, FirstSeenStandingBeforeASparseFeedsPushBackItIsPushedBackTailFirst) {
    MadeUpTaxi taxi("B744", kMadeUpField, 334.0);
    taxi.stand(10, 334.0);
    taxi.pushBack(60, 2.5, 154.0, 334.0, true);
    taxi.stand(20, 334.0);
    taxi.thin(10);
    flyMadeUp(taxi, "a sparse push-back", AircraftCategory::Heavy, 32.0, {}, [](const Replay& run, Findings& f) {
        for (size_t i = 100; i < run.samples.size(); ++i) {
            const Sample& x = run.samples[i];
            const Sample& b = run.samples[i - 100];
            const double metres = gf_distanceNm(b.position, x.position) / kMetre;
            const double sec = run.recordedSecAt(x.tick);
            if (angleOffDeg(x.headingRad / kDeg, 334.0) > 15.0)
                f.add("turned off its nose", fmt::format("to {:.0f} deg at {:.0f} s", x.headingRad / kDeg, sec));
            if (metres > 0.2 && angleOffDeg(x.headingRad / kDeg, bearingDeg(b.position, x.position)) < 150.0)
                f.add("went nose first", fmt::format("{:.1f} m in a second at {:.0f} s", metres, sec));
        }
    });
}

// An aircraft standing with a stale track the other way round from where it goes, then moving off backwards from that
// nose: 10 s at a tug's walk, then two minutes at 20 kt, the track still stale, and a stop. What sets off at a walk
// tail first may be pushed back, but no tug pushes at 20 kt: it taxis on with its feed and comes to its feed's stop.
TEST(MadeUpGroundFeed, AFeedThatGoesOnFasterThanATugPushesIsNoPushBack) {
    MadeUpTaxi taxi("B744", kMadeUpField, 90.0);
    taxi.stand(60, 90.0);
    taxi.pushBack(10, 3.0, 270.0, 90.0, true);
    taxi.pushBack(120, 20.0, 270.0, 90.0, true);
    taxi.stand(40, 90.0);
    const auto& last = taxi.flight.reports.back();
    const LatLon stop{last.latitude, last.longitude};
    flyMadeUp(taxi, "a stale track and a taxi tail first", AircraftCategory::Heavy, 32.0, {},
              [stop](const Replay& run, Findings& f) {
                  if (run.samples.empty()) return;
                  const Sample& end = run.samples.back();
                  const double off = gf_distanceNm(end.position, stop) / kMetre;
                  if (off > 30.0)
                      f.add("missed its feed's stop",
                            fmt::format("{:.0f} m from it at the end ({})", off, phaseName(end.phase)));
              });
}

// A feed that ends just after its touchdown, still rolling fast (its positions on the ground lag, as a receiver's
// often do, and its last report is passed before the aircraft can brake): the aircraft brakes to a stand straight on
// along the runway, never turning back to its feed's last point.
TEST(MadeUpGroundFeed, AFeedEndingInItsRollOutBrakesStraightOn) {
    MadeUpTaxi taxi("B789", kMadeUpField, 85.0);
    taxi.fly(70, 135.0, 700.0, 20.0, 1416.0, 85.0);
    taxi.taxi(3, 55.0, 85.0);
    for (size_t i = taxi.flight.reports.size() - 3; i < taxi.flight.reports.size(); ++i)
        taxi.flight.reports[i].groundSpeedKt = 130.0;
    flyMadeUp(taxi, "a feed ending in its roll-out", AircraftCategory::Heavy, 30.0, {},
              [](const Replay& run, Findings& f) {
                  for (const Sample& x : run.samples) {
                      if (!x.onGround) continue;
                      const double off = angleOffDeg(x.headingRad / kDeg, 85.0);
                      if (off > 10.0)
                          f.add("turned off the runway's heading",
                                fmt::format("{:.0f} deg off at {:.0f} s", off, run.recordedSecAt(x.tick)));
                  }
              });
}

// An approach and its roll-out from 130 kt, reported every 5 s, whose feed 10 to 20 s after its touchdown (or from its
// touchdown on) reports a cruise altitude of 34,500 ft off the ground (a stale altitude at 130 to 73 kt; the service
// has it in the air). While the aircraft itself is still on its final, no touch-and-go climbs away: it lands with its
// feed and rolls out.
TEST(MadeUpGroundFeed, AStaleCruiseAltitudeJustAfterItsFeedsTouchdownIsNoTouchAndGo) {
    for (const int staleFrom : {10, 0}) {
        MadeUpTaxi taxi("A320", kMadeUpField, 85.0);
        taxi.fly(90, 140.0, 1500.0, 20.0, 1416.0, 85.0);
        const double touchdown = taxi.seconds();
        for (int k = 0; k < 30; ++k) {
            taxi.taxi(1, 130.0 - 3.0 * k, 85.0);
            if (k >= staleFrom && k < 20) {
                taxi.flight.reports.back().groundReported = false;
                taxi.flight.reports.back().altitudeFt = 34500.0;
            }
        }
        taxi.taxi(40, 40.0, 85.0);
        taxi.thin(5);
        const Stretch stretch =
            madeUpStretch("a stale cruise altitude after a touchdown", taxi, AircraftCategory::Large, 17.9);
        for (const double at : {0.0, 40.0}) {
            const Replay run = fly(stretch, at);
            ASSERT_FALSE(run.samples.empty());
            double highest = 0.0, highestAt = 0.0;
            for (const Sample& x : run.samples) {
                const double sec = run.recordedSecAt(x.tick);
                if (sec > touchdown && x.altitudeFt - 1416.0 > highest)
                    highest = x.altitudeFt - 1416.0, highestAt = sec;
            }
            const std::string where = fmt::format("stale from {} s, first seen at {:.0f} s", staleFrom, at);
            EXPECT_LT(highest, 150.0) << where << ": " << highest << " ft above the field at " << highestAt
                                      << " s, its feed on the ground since " << touchdown << " s";
            EXPECT_TRUE(run.samples.back().onGround) << where;
        }
    }
}

// A taxi at 25 kt after a landing whose feed reports the approach's speed of 59 kt, stale, and four reports in a row
// at a cruise altitude, stale too (the service has them in the air): the aircraft taxis on with its feed, no take-off
// and no faster, and comes to its stand.
TEST(MadeUpGroundFeed, AStaleCruiseAltitudeInARollOutIsNoTakeOff) {
    MadeUpTaxi taxi("A320", kMadeUpField, 140.0);
    taxi.taxi(45, 25.0, 140.0);
    for (int k = 0; k < 4; ++k) {
        taxi.taxi(1, 25.0, 140.0);
        taxi.flight.reports.back().groundReported = false;
        taxi.flight.reports.back().altitudeFt = 20500.0;
    }
    taxi.taxi(30, 25.0, 140.0);
    for (auto& r : taxi.flight.reports) r.groundSpeedKt = 59.0;
    for (int k = 1; k <= 5; ++k) taxi.taxi(1, 25.0 - 5.0 * k, 140.0);
    taxi.stand(30, 140.0);
    flyMadeUp(taxi, "a stale cruise altitude in a roll-out", AircraftCategory::Large, 17.9, {},
              [](const Replay& run, Findings& f) {
                  for (size_t i = 100; i < run.samples.size(); ++i) {
                      const Sample& x = run.samples[i];
                      const Sample& b = run.samples[i - 100];
                      const double kt = gf_distanceNm(b.position, x.position) * 3600.0;
                      if (!x.onGround || x.takingOff || kt > 35.0)
                          f.add("took off", fmt::format("{:.0f} kt, {} on the ground, at {:.0f} s", kt,
                                                        x.onGround ? "" : "not", run.recordedSecAt(x.tick)));
                  }
              });
}

// A taxi whose reports keep the approach's speed of 135 kt, stale, and which stands: one report from the stand jumps
// 45 m ahead with a roll's speed, then its feed stands on and taxis on. No roll from a stand-still gets that far in a
// second: the aircraft starts no take-off, and taxis on with its feed.
TEST(MadeUpGroundFeed, APositionThatJumpsFromAStopIsNoTakeOffRoll) {
    MadeUpTaxi taxi("B738", kMadeUpField, 140.0);
    taxi.taxi(30, 15.0, 140.0);
    for (auto& r : taxi.flight.reports) r.groundSpeedKt = 135.0;
    taxi.stand(20, 140.0);
    taxi.jump(140.0, 45.0, 44.0);
    taxi.stand(10, 140.0);
    taxi.taxi(30, 12.0, 140.0);
    flyMadeUp(taxi, "a position that jumps from a stop", AircraftCategory::Large, 17.9, {},
              [](const Replay& run, Findings& f) {
                  for (size_t i = 100; i < run.samples.size(); ++i) {
                      const Sample& x = run.samples[i];
                      const Sample& b = run.samples[i - 100];
                      const double kt = gf_distanceNm(b.position, x.position) * 3600.0;
                      if (x.takingOff || kt > 35.0)
                          f.add("took off", fmt::format("{:.0f} kt at {:.0f} s", kt, run.recordedSecAt(x.tick)));
                  }
              });
}

// A made-up recording flown and judged as the real ones are (tests/engine/replay_judge.h), also with a fault put
// into its feed: a stand, a taxi with a 90-degree turn, a stand and a taxi on, with single position jumps of the
// feed and with its reports thinned to one every 10 s.
TEST(RealTrackGroundMadeUp, ATaxiWithItsFeedsFaultsIsJudgedAsTheRealOnes) {
    MadeUpTaxi taxi("A320", kMadeUpField, 0.0);
    taxi.stand(40, 0.0);
    taxi.taxi(60, 15.0, 0.0);
    taxi.taxi(40, 15.0, 90.0, 6.0);
    taxi.taxi(5, 6.0, 90.0);
    taxi.stand(30, 90.0);
    taxi.taxi(60, 12.0, 90.0);
    Stretch stretch = madeUpStretch("made-up taxi", taxi, AircraftCategory::Large, 17.9);
    stretch.afterSec = 30.0;
    for (const auto& fault :
         {std::optional<replayjudge::FeedFault>{}, std::optional<replayjudge::FeedFault>{{feedfaults::Kind::Jump, 1}},
          std::optional<replayjudge::FeedFault>{{feedfaults::Kind::Thin10, 1}}}) {
        const auto judged = replayjudge::flyJudged(stretch, 0.0, replayjudge::Family::Ground, fault);
        if (judged.fault) {
            EXPECT_FALSE(judged.fault->events.empty()) << judged.fault->text();
        }
        for (const auto& finding : judged.findings) ADD_FAILURE() << finding;
    }
}

// A taxi at 20 kt reported every 15 s (a receiver that hears it now and then on the ground), its reports keeping the
// 45 kt of its roll-out, first seen 8 to 11 s after one of its reports: that first report comes older than the ones
// after it, and the aircraft keeps to its feed's time from its first leg on. Its first leg took the first report's
// age in the time left, and it set off at up to the stale 45 kt.
TEST(RealTrackGroundMadeUp, ASparselyReportedTaxiFirstSeenLateSetsOffAtItsFeedsSpeed) {
    MadeUpTaxi taxi("A320", kMadeUpField, 40.0);
    taxi.taxi(200, 20.0, 40.0);
    taxi.thin(15);
    for (auto& r : taxi.flight.reports) r.groundSpeedKt = 45.0;
    Stretch stretch = madeUpStretch("made-up taxi reported every 15 s", taxi, AircraftCategory::Large, 17.9);
    stretch.afterSec = 30.0;
    for (const double seen : {8.0, 11.0, 25.0}) {
        const auto judged = replayjudge::flyJudged(stretch, seen, replayjudge::Family::Ground);
        for (const auto& finding : judged.findings) ADD_FAILURE() << finding << " (first seen at " << seen << " s)";
    }
}

// A feed that stands a minute and a half after its taxi while its positions creep on by up to 0.9 kt and its speed
// stays that of the taxi (kept), or falls off slowly: the aircraft stands while its feed stands, however its speed
// reads, and sets off with its feed (never before it, never hopping after the creeping place), catching up the creep
// at a taxi; reported every second, and every 5 or 10 s.
TEST(RealTrackGroundMadeUp, AStopWhosePositionsCreepIsStoodAt) {
    struct Case {
        double creepMps, fromKt, toKt;
        int every;
    };
    for (const Case c :
         {Case{0.14, 12.0, 13.0, 5}, Case{0.46, 12.0, 2.0, 10}, Case{0.1, 12.0, 12.0, 1}, Case{0.05, 0.5, 6.0, 10}}) {
        MadeUpTaxi taxi("A320", kMadeUpField, 0.0);
        taxi.taxi(60, 12.0, 0.0);
        taxi.creep(90, c.creepMps, c.fromKt, c.toKt);
        taxi.taxi(60, 10.0, 0.0);
        if (c.every > 1) taxi.thin(c.every);
        const std::string name = fmt::format("made-up stop creeping {:.2f} m/s, {:.0f}-{:.0f} kt, every {} s",
                                             c.creepMps, c.fromKt, c.toKt, c.every);
        Stretch stretch = madeUpStretch(name, taxi, AircraftCategory::Large, 17.9);
        stretch.afterSec = 30.0;
        for (const double at : {0.0, 90.0}) {
            const auto judged = replayjudge::flyJudged(stretch, at, replayjudge::Family::Ground);
            for (const auto& finding : judged.findings) ADD_FAILURE() << finding;
        }
    }
}

// A take-off made up as a receiver records it, flown and judged as the real ones are: the roll passes 40 kt within 3 s
// of its feed's, the wheels leave the ground within 5 s and 150 m of its feed's lift-off and at its speed, and 10 s
// later it is within 200 ft of its feed. Also where its feed's lift-off falls in a gap of 20 s: then it lifts off
// between its feed's last report on the ground and its first in the air, no sooner than that one's height allows.
TEST(RealTrackGroundMadeUp, ATakeOffRollsAndLiftsOffWithItsFeed) {
    for (const bool gap : {false, true}) {
        MadeUpTaxi taxi("A320", kMadeUpField, 120.0);
        taxi.taxi(40, 12.0, 120.0);
        taxi.taxi(5, 4.0, 120.0);
        taxi.stand(20, 120.0);
        const double rollFrom = taxi.seconds();
        taxi.takeOff(0.0, 4.0, 145.0, 2000.0, 90, 1416.0);
        // The roll takes 37 s; the gap covers its last 12 s and the first 8 s in the air.
        if (gap) taxi.gap(rollFrom + 25.0, rollFrom + 45.0);
        Stretch stretch = madeUpStretch(gap ? "made-up take-off, its lift-off in a gap" : "made-up take-off", taxi,
                                        AircraftCategory::Large, 17.9);
        stretch.afterSec = 30.0;
        for (const double seen : {0.0, rollFrom - 10.0}) {
            const auto judged = replayjudge::flyJudged(stretch, seen, replayjudge::Family::Both);
            for (const auto& finding : judged.findings) ADD_FAILURE() << finding;
            // It took off.
            EXPECT_TRUE(std::any_of(judged.run.samples.begin(), judged.run.samples.end(),
                                    [](const Sample& x) { return !x.onGround && x.altitudeFt > 1416.0 + 500.0; }))
                << stretch.name << ", first seen at " << seen;
        }
    }
}

// A take-off whose feed is silent from its stand to well into its roll: its first report on the runway at 70 kt,
// 35 degrees off the straight line from the stand, then nothing more on the ground before it is in the air. The
// aircraft turns onto the runway there no faster than it can turn, and rolls and lifts off along its feed's way,
// within 5 s and 150 m of its feed's lift-off; not at its taxi's and roll's speed through the corner, swinging wide.
TEST(RealTrackGroundMadeUp, ARollFirstReportedFarAlongTheRunwayIsTurnedOntoInTime) {
    MadeUpTaxi taxi("A320", kMadeUpField, 250.0);
    taxi.stand(60, 250.0);
    const double setOff = taxi.seconds();
    taxi.taxi(40, 15.0, 250.0);
    taxi.taxi(10, 15.0, 325.0, 10.0);
    taxi.taxi(5, 4.0, 325.0);
    taxi.stand(10, 325.0);
    const double rollFrom = taxi.seconds();
    taxi.takeOff(0.0, 4.0, 145.0, 2000.0, 60, 1416.0);
    // The roll is first reported at 70 kt; its next report on the ground is its last one, at lift-off.
    taxi.gap(setOff, rollFrom + 17.0);
    taxi.gap(rollFrom + 18.0, rollFrom + 36.0);
    Stretch stretch =
        madeUpStretch("made-up take-off first reported far along its roll", taxi, AircraftCategory::Large, 17.9);
    stretch.afterSec = 30.0;
    const auto judged = replayjudge::flyJudged(stretch, 0.0, replayjudge::Family::Both);
    for (const auto& finding : judged.findings) ADD_FAILURE() << finding;
}

// A feed that gives neither a speed nor a track on the ground (the aircraft's positions alone tell where and how fast
// it goes), judged as the real ones, first seen standing, taxiing and at its second stand: an aircraft first seen
// taxiing is created at its feed's speed, its nose on its way.
TEST(RealTrackGroundMadeUp, AFeedWithoutSpeedsIsJudgedAsTheRealOnes) {
    MadeUpTaxi taxi("A320", kMadeUpField, 0.0);
    taxi.stand(30, 0.0);
    taxi.taxi(60, 15.0, 0.0);
    taxi.taxi(40, 15.0, 90.0, 6.0);
    taxi.taxi(5, 6.0, 90.0);
    taxi.stand(30, 90.0);
    taxi.taxi(60, 12.0, 90.0);
    taxi.withoutSpeeds();
    Stretch stretch = madeUpStretch("made-up taxi without speeds", taxi, AircraftCategory::Large, 17.9);
    stretch.afterSec = 30.0;
    for (const double at : {0.0, 45.0, 110.0, 150.0}) {
        const auto judged = replayjudge::flyJudged(stretch, at, replayjudge::Family::Ground);
        for (const auto& finding : judged.findings) ADD_FAILURE() << finding;
    }
}

// A static aircraft 80 m straight on from a corner where the taxi turns off to the east, its nose pointing at it until
// the turn: it stays, since the aircraft's way never comes within their half spans; one on the way after the turn
// makes way.
TEST(RealTrackGroundMadeUp, AStaticStraightOnFromACornerStays) {
    MadeUpTaxi taxi("A320", kMadeUpField, 0.0);
    taxi.taxi(60, 15.0, 0.0);
    const LatLon corner = taxi.at();
    taxi.taxi(12, 15.0, 90.0, 15.0);
    taxi.taxi(60, 15.0, 90.0);
    const LatLon onTheWay = gf_destinationPoint(taxi.at(), 270.0 * kDeg, 150.0 * 3.280839895);
    std::vector<StandSpec> stands{{"S1", gf_destinationPoint(corner, 0.0, 80.0 * 3.280839895), 180.0, 25.0, true},
                                  {"S2", onTheWay, 0.0, 25.0, true}};
    Stretch stretch =
        madeUpStretch("made-up corner by a static", taxi, AircraftCategory::Large, 17.9, std::move(stands));
    stretch.afterSec = 30.0;
    const auto judged = replayjudge::flyJudged(stretch, 0.0, replayjudge::Family::Ground);
    for (const auto& finding : judged.findings) ADD_FAILURE() << finding;
    ASSERT_EQ(judged.run.statics.size(), 2u);
    EXPECT_FALSE(judged.run.statics[0].removedTick) << "the static straight on from the corner was sent away";
    EXPECT_TRUE(judged.run.statics[1].removedTick) << "the static on the way stayed";
}

// A touch-and-go of a business jet reported every 5 s, its positions in steps (each held up to 3 s, then caught up: a
// leg of its feed is flown at 0.6 to 1.2 times its speed), its speeds right: on final it flies at its feed's speed,
// touches down at that speed, rolls on with its feed and lifts off with it; its feed turning away as it climbs out does
// not slow down its roll.
TEST(RealTrackGroundMadeUp, ATouchAndGoReportedInStepsRollsAndLiftsOffWithItsFeed) {
    // On final from 4.5 nm out, touching down at the field.
    MadeUpTaxi taxi("CL60", gf_destinationPoint(kMadeUpField, 100.0 * kDeg, 4.5 * 6076.11549), 280.0);
    taxi.fly(90, 180.0, 1500.0, 20.0, 1416.0, 280.0);
    const double touchdown = taxi.seconds();
    taxi.taxi(35, 180.0, 280.0);
    taxi.takeOff(180.0, 1.0, 185.0, 0.0, 0, 1416.0);
    taxi.fly(60, 188.0, 25.0, 1525.0, 1416.0, 190.0, 6.0);
    taxi.lagPositions(0.0, taxi.seconds(), [](double sec) {
        constexpr int kLagSec[] = {0, 2, 3, 2, 1};
        return kLagSec[static_cast<int>(std::lround(sec)) / 5 % 5];
    });
    taxi.thin(5);
    Stretch stretch =
        madeUpStretch("made-up touch-and-go, its positions in steps", taxi, AircraftCategory::Buzjets, 10.6);
    stretch.afterSec = 30.0;
    for (const double seen : {0.0, touchdown - 30.0}) {
        const auto judged = replayjudge::flyJudged(stretch, seen, replayjudge::Family::Both);
        for (const auto& finding : judged.findings) ADD_FAILURE() << finding;
        // It touched down and took off again.
        const auto& x = judged.run.samples;
        const auto down = std::find_if(x.begin(), x.end(), [](const Sample& s) { return s.onGround; });
        EXPECT_TRUE(
            down != x.end() &&
            std::any_of(down, x.end(), [](const Sample& s) { return !s.onGround && s.altitudeFt > 1416.0 + 500.0; }))
            << "first seen at " << seen;
    }
}

// A feed that reports every 5 s, first seen between two of its reports: the service gives the last one, seconds old,
// and in an answer of its own its age is lost. The reports after it come fresh: the aircraft is created where its
// feed has it, not where it was when that first report was made.
TEST(RealTrackAirMadeUp, AFeedFirstSeenBetweenItsReportsIsCreatedWhereItIs) {
    MadeUpTaxi taxi("A320", gf_destinationPoint(kMadeUpField, 100.0 * kDeg, 20.0 * 6076.11549), 280.0);
    taxi.fly(180, 250.0, 8000.0, 5000.0, 1416.0, 280.0);
    taxi.thin(5);
    Stretch stretch = madeUpStretch("made-up descent reported every 5 s", taxi, AircraftCategory::Large, 17.9);
    for (const double seen : {41.0, 42.5, 44.0}) {
        const Replay run = fly(stretch, seen);
        Findings f;
        f.where = fmt::format("first seen at {:.0f} s", seen);
        for (const auto& v : run.violations) f.add("harness", v);
        judgeAir(stretch, run, f);
        for (const auto& x : f.found) ADD_FAILURE() << x;
        const auto judged = replayjudge::flyJudged(stretch, seen, replayjudge::Family::Air);
        for (const auto& finding : judged.findings) ADD_FAILURE() << finding << " (first seen at " << seen << " s)";
    }
}

// An airliner in the air reported every 10 s, first seen some seconds after one of its reports: that first report is
// older than the ones after it (each is seen a second after its time), and the aircraft keeps to its feed's time from
// its first leg on, not the first report's age. High up its clean path takes over; low on an approach it goes from
// point to point of its feed, and its first leg took the first report's age in 2 s (a surge to 700 kt and back).
TEST(RealTrackGroundMadeUp, AFirstReportInTheAirSeenLateLeavesNoLagBehind) {
    for (const auto& [fromFt, toFt, kt] : {std::tuple{5000.0, 3000.0, 180.0}, std::tuple{1400.0, 700.0, 140.0}}) {
        MadeUpTaxi taxi("B744", gf_destinationPoint(kMadeUpField, 100.0 * kDeg, 20.0 * 6076.11549), 280.0);
        taxi.fly(240, kt, fromFt, toFt, 1416.0, 280.0);
        taxi.thin(10);
        Stretch stretch = madeUpStretch(fmt::format("made-up descent from {:.0f} ft reported every 10 s", fromFt), taxi,
                                        AircraftCategory::Heavy, 32.3);
        stretch.afterSec = 30.0;
        for (const double seen : {3.0, 5.0, 9.0, 63.0}) {
            auto [run, f] = flown(stretch, seen);
            judgeAir(stretch, run, f);
            for (const auto& x : f.found) ADD_FAILURE() << x;
            const auto judged = replayjudge::flyJudged(stretch, seen, replayjudge::Family::Air, std::nullopt, true);
            for (const auto& finding : judged.findings) ADD_FAILURE() << finding << " (first seen at " << seen << " s)";
        }
    }
}

// A descent reported every 10 s, first seen with the report before one 3300 ft high: of the first three reports the
// stray is the one whose leaving out draws the line nearest the descent they report. The line through the other two
// climbed at 20,000 ft/min: the aircraft was placed at the stray's altitude and never came down to its feed.
TEST(RealTrackAirMadeUp, AStrayAltitudeSecondOfThreeIsLeftOut) {
    MadeUpTaxi taxi("B744", gf_destinationPoint(kMadeUpField, 100.0 * kDeg, 20.0 * 6076.11549), 280.0);
    taxi.fly(180, 150.0, 2400.0, 600.0, 1416.0, 280.0);
    taxi.thin(10);
    for (auto& r : taxi.flight.reports)
        if (std::lround(r.unixTime - 1.7e9) == 60) r.altitudeFt = *r.altitudeFt + 3300.0;
    Stretch stretch = madeUpStretch("made-up descent with a stray altitude", taxi, AircraftCategory::Heavy, 32.3);
    const auto judged = replayjudge::flyJudged(stretch, 50.0, replayjudge::Family::Air, std::nullopt, true);
    for (const auto& finding : judged.findings) ADD_FAILURE() << finding;
}

// A departure whose feed reports its line-up standing, then nothing until its first report in the air 30 s later at
// 120 kt (its roll left out): a take-off roll speeds up that much in that time, so that the report is no jump of speed:
// the aircraft rolls and lifts off with its feed, and never leaves the simulator while its feed goes on.
TEST(RealTrackGroundMadeUp, ALineUpThenAFirstReportInTheAirIsATakeOffNotAJump) {
    // It taxis fast up to its line-up and turns onto the runway there: the aircraft is still turning onto it when its
    // feed has it stand lined up.
    MadeUpTaxi taxi("A320", kMadeUpField, 80.0);
    taxi.taxi(40, 25.0, 80.0);
    taxi.taxi(1, 5.0, 120.0, 40.0);
    taxi.stand(1, 120.0);
    const double rollFrom = taxi.seconds();
    taxi.takeOff(0.0, 4.0, 120.0, 2000.0, 90, 1416.0);
    // The roll takes 30 s: its feed's last report on the ground is its line-up, its next the first in the air.
    taxi.gap(rollFrom, rollFrom + 30.0);
    Stretch stretch = madeUpStretch("made-up take-off, its roll left out", taxi, AircraftCategory::Large, 17.9);
    stretch.afterSec = 30.0;
    for (const double seen : {0.0, rollFrom - 10.0}) {
        const auto judged = replayjudge::flyJudged(stretch, seen, replayjudge::Family::Both);
        for (const auto& finding : judged.findings) ADD_FAILURE() << finding;
        EXPECT_EQ(judged.run.objects, 1) << "first seen at " << seen;
    }
}

// A Boeing 747 reported every 10 s, standing at its line-up in one report and 226 m down the runway at 80 kt in the
// next: first seen there, it sets off on its roll from about a stand-still, as its feed's roll does, not at the leg's
// mean speed of 44 kt (it appeared at that, held it and then sped up).
TEST(RealTrackGroundMadeUp, AnAircraftFirstSeenAtTheStartOfItsRollSetsOffAsItsFeedDoes) {
    MadeUpTaxi taxi("B744", kMadeUpField, 160.0);
    taxi.taxi(60, 15.0, 160.0);
    taxi.stand(30, 160.0);
    taxi.takeOff(0.0, 8.0, 80.0, 0.0, 0, 1416.0);
    taxi.takeOff(80.0, 2.0, 160.0, 2000.0, 60, 1416.0);
    taxi.thin(10, 9.0);
    Stretch stretch = madeUpStretch("made-up roll reported every 10 s", taxi, AircraftCategory::Heavy, 32.3);
    stretch.afterSec = 30.0;
    for (const double seen : {79.0, 84.0, 89.0}) {
        const auto judged = replayjudge::flyJudged(stretch, seen, replayjudge::Family::Ground, std::nullopt, true);
        for (const auto& finding : judged.findings) ADD_FAILURE() << finding;
    }
}

// A light twin's departure whose feed gives no speed on the ground, leaves out the end of its stand at the line-up and
// the first seconds of its roll (a gap of 21 s), and speeds up at first harder than the aircraft can (10 kt a second,
// then 3): the aircraft sets off sooner than the speed its feed's positions show after the gap alone tells, and its
// roll passes 40 kt within 3 s of its feed's.
TEST(RealTrackGroundMadeUp, ARollThatSpeedsUpHarderThanTheAircraftCanSetsOffSooner) {
    MadeUpTaxi taxi("B350", kMadeUpField, 120.0);
    taxi.taxi(40, 12.0, 120.0);
    taxi.taxi(5, 4.0, 120.0);
    taxi.stand(30, 120.0);
    const double rollFrom = taxi.seconds();
    taxi.takeOff(0.0, 10.0, 50.0, 0.0, 0, 1416.0);
    taxi.takeOff(50.0, 3.0, 110.0, 1500.0, 60, 1416.0);
    for (auto& r : taxi.flight.reports)
        if (r.groundReported) {
            r.groundSpeedKt.reset();
            r.trackDeg.reset();
            r.trueHeadingDeg.reset();
        }
    taxi.gap(rollFrom - 18.0, rollFrom + 3.0);
    Stretch stretch = madeUpStretch("made-up hard roll after a gap", taxi, AircraftCategory::Light, 8.8);
    stretch.afterSec = 30.0;
    for (const double seen : {0.0, rollFrom - 30.0}) {
        const auto judged = replayjudge::flyJudged(stretch, seen, replayjudge::Family::Ground);
        for (const auto& finding : judged.findings) ADD_FAILURE() << finding;
    }
}

// A light twin's take-off reported every 5 s whose feed's positions creep on at 12 kt for the first 16 s of its roll
// while its speeds go up (a recording resampled from sparse positions), then catch up: the aircraft speeds up in time
// to lift off as fast as its feed flies in its first report in the air, not at the speed its feed's positions show.
TEST(RealTrackGroundMadeUp, ARollWhosePositionsLagLiftsOffAtItsFeedsSpeed) {
    MadeUpTaxi taxi("B350", kMadeUpField, 120.0);
    taxi.taxi(40, 12.0, 120.0);
    taxi.taxi(5, 4.0, 120.0);
    taxi.stand(20, 120.0);
    const double rollFrom = taxi.seconds();
    const LatLon lineUp = taxi.at();
    taxi.takeOff(0.0, 5.0, 105.0, 1500.0, 60, 1416.0);
    for (auto& r : taxi.flight.reports) {
        const double sec = r.unixTime - 1.7e9 - rollFrom;
        if (sec < 0.0 || sec >= 16.0) continue;
        const LatLon crept = gf_destinationPoint(lineUp, 120.0 * kDeg, 12.0 * (sec + 1.0) * 6076.11549 / 3600.0);
        r.latitude = crept.latitude;
        r.longitude = crept.longitude;
    }
    taxi.thin(5);
    Stretch stretch = madeUpStretch("made-up roll, its positions creeping", taxi, AircraftCategory::Light, 8.8);
    stretch.afterSec = 30.0;
    for (const double seen : {0.0, rollFrom - 30.0}) {
        const auto judged = replayjudge::flyJudged(stretch, seen, replayjudge::Family::Ground);
        for (const auto& finding : judged.findings) ADD_FAILURE() << finding;
    }
}

// A feed with two reports two minutes apart and none after (a recording's last reports before a long gap): the engine
// plays a report 30 s after it came, and its first is due before its second comes, so nothing shows where the aircraft
// goes and it creates nothing; the judge does not ask it to.
TEST(RealTrackGroundMadeUp, TwoReportsMinutesApartMakeNoAircraftAndAskForNone) {
    MadeUpTaxi taxi("B738", kMadeUpField, 90.0);
    taxi.taxi(130, 15.0, 90.0);
    taxi.thin(120);
    ASSERT_EQ(taxi.flight.reports.size(), 2u);
    Stretch stretch = madeUpStretch("made-up two reports minutes apart", taxi, AircraftCategory::Large, 17.9);
    stretch.afterSec = 30.0;
    const auto judged = replayjudge::flyJudged(stretch, 0.0, replayjudge::Family::Ground, std::nullopt, true);
    EXPECT_TRUE(judged.run.samples.empty());
    for (const auto& finding : judged.findings) ADD_FAILURE() << finding;
}
