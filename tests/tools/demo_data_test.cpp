// The demo's data agree with each other: the stand-in web service accepts the demo's credential,
// the stand-in simulator has every livery of the demo's livery cache installed, the traffic lies
// within the demo's range around the user aircraft, the user's flight away and back sees the take-off
// rolls out of the airport's sight, the user's circling keeps it in the air south of the airport, the user's cruise
// keeps it at FL350 over the traffic, the download folder names a version, and the demo at Minneapolis has its stands where the recorded aircraft stood.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "foundation/version.h"
#include "platform/sim/stand_in.h"
#include "tests/tools/recorded_track_files.h"
#include "tools/rtstub/recorded_track.h"
#include "tools/rtstub/rt_stub.h"

namespace fs = std::filesystem;

namespace {

const fs::path demoDir = fs::path(VEXA_SOURCE_DIR) / "demo";
constexpr double kDemoRangeNm = 40;      // LATERAL_RANGE that scripts/demo writes
constexpr double kAirportLat = 50.0333;  // Frankfurt, the demo's airport
constexpr double kAirportLon = 8.5706;
constexpr double kFieldElevationFt = 364;

nlohmann::json readJson(const fs::path& path) {
    std::ifstream in(path);
    return nlohmann::json::parse(in);
}

double distanceNm(double lat1, double lon1, double lat2, double lon2) {
    const double r = M_PI / 180.0;
    const double a = std::pow(std::sin((lat2 - lat1) * r / 2), 2) +
                     std::cos(lat1 * r) * std::cos(lat2 * r) * std::pow(std::sin((lon2 - lon1) * r / 2), 2);
    return 2 * std::asin(std::sqrt(a)) * 3440.065;
}

// Where the stand-in puts the user at a second of its flight: straight between the waypoints, held at the last.
vsim::UserWaypoint userWaypointAt(const std::vector<vsim::UserWaypoint>& path, double t) {
    for (size_t i = 0; i + 1 < path.size(); ++i) {
        const auto &a = path[i], &b = path[i + 1];
        if (t < a.t || t > b.t) continue;
        const double f = b.t > a.t ? (t - a.t) / (b.t - a.t) : 0.0;
        vsim::UserWaypoint w = a;
        w.latitude += (b.latitude - a.latitude) * f;
        w.longitude += (b.longitude - a.longitude) * f;
        w.altitudeFt += (b.altitudeFt - a.altitudeFt) * f;
        w.groundSpeedKt += (b.groundSpeedKt - a.groundSpeedKt) * f;
        return w;
    }
    return path.back();
}

struct CacheLivery {
    std::string title, type;
};

std::vector<CacheLivery> cacheLiveries() {
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_file((demoDir / "catalogue" / "LiveriesScanned.xml").c_str()));
    std::vector<CacheLivery> out;
    for (auto liv : doc.child("liveries").children("liv"))
        out.push_back({liv.attribute("title").as_string(), liv.attribute("type").as_string()});
    return out;
}

}  // namespace

TEST(DemoData, StandInWebServiceAcceptsTheDemoCredential) {
    const auto credential = readJson(demoDir / "RealTraffic.lic");
    ASSERT_TRUE(credential.contains("License") && credential["License"].is_string());

    rtstub::Server server;
    ASSERT_NO_THROW(server.loadScenarioFile((demoDir / "traffic.json").string()));
    auto reply = server.answer("auth", {{"license", credential["License"].get<std::string>()}, {"software", "Vexa"}});
    EXPECT_EQ(reply["status"], 200);
    EXPECT_EQ(reply["type"], 2);
    reply = server.answer("auth", {{"license", "someone else's"}, {"software", "Vexa"}});
    EXPECT_EQ(reply["status"], 404);
}

TEST(DemoData, StandInSimulatorHasEveryCachedLiveryAndTheUserAtTheAirport) {
    const auto config = vsim::StandIn::configFromScenario((demoDir / "simulator.json").string());
    EXPECT_EQ(config.applicationName, "KittyHawk");  // the 2020 simulator, as MSFS_2020 in the demo's settings
    std::set<std::string> installed;
    for (const auto& t : config.titles) installed.insert(t.title);
    const auto liveries = cacheLiveries();
    ASSERT_FALSE(liveries.empty());
    for (const auto& liv : liveries) EXPECT_TRUE(installed.count(liv.title)) << liv.title;

    ASSERT_FALSE(config.user.path.empty());
    const auto& user = config.user.path.front();
    EXPECT_EQ(user.groundSpeedKt, 0);
    EXPECT_LT(distanceNm(user.latitude, user.longitude, kAirportLat, kAirportLon), 2.0);
    EXPECT_LE(user.altitudeFt - config.fieldElevationFt, 10);
}

TEST(DemoData, TrafficLiesInRangeAndHasLiveriesOfItsTypes) {
    const auto traffic = readJson(demoDir / "traffic.json");
    const auto config = vsim::StandIn::configFromScenario((demoDir / "simulator.json").string());
    const auto& user = config.user.path.front();
    std::set<std::string> typesWithLivery;
    for (const auto& liv : cacheLiveries()) typesWithLivery.insert(liv.type);

    std::set<std::string> hexes;
    int airborne = 0, ground = 0;
    ASSERT_GE(traffic["tracks"].size(), 10u);
    for (const auto& track : traffic["tracks"]) {
        const std::string hex = track["hex"];
        EXPECT_TRUE(hexes.insert(hex).second) << hex;
        EXPECT_GT(std::stoul(hex, nullptr, 16), 10000u) << hex;
        const std::string callsign = track["callsign"];
        EXPECT_FALSE(callsign.empty());
        EXPECT_LE(callsign.size(), 8u) << callsign;
        EXPECT_TRUE(typesWithLivery.count(track["type"].get<std::string>())) << hex << " " << track["type"];
        ASSERT_GE(track["points"].size(), 2u) << hex;
        for (const auto& p : track["points"]) {
            const double lat = p["lat"], lon = p["lon"], alt = p["alt"];
            EXPECT_LE(distanceNm(lat, lon, user.latitude, user.longitude), kDemoRangeNm) << hex;
            if (alt <= kFieldElevationFt && p["gs"].get<double>() <= 35) {
                ++ground;
                // Ground traffic (slow at the field's elevation) counts only within 5 nm of the airport.
                EXPECT_LE(distanceNm(lat, lon, kAirportLat, kAirportLon), 5.0) << hex;
            } else {
                ++airborne;
            }
            EXPECT_TRUE(p["t"].get<double>() >= 0) << hex;
        }
    }
    EXPECT_GT(airborne, 0);
    EXPECT_GT(ground, 0);
}

// The made-up airliners (categories A3 and A5) fly as airliners can in the air: over any 10 s they turn by at most
// 3.5 degrees a second (a rate-one turn is 3), and climb or descend at most 4500 ft/min. A departure's turn onto its
// way out once took 7 to 60 degrees a second, which no follower of its feed could fly.
TEST(DemoData, TheMadeUpAirlinersTurnAndClimbAsAirlinersCan) {
    const auto traffic = readJson(demoDir / "traffic.json");
    for (const auto& track : traffic["tracks"]) {
        const std::string category = track["category"];
        if (category != "A3" && category != "A5") continue;
        const auto& points = track["points"];
        for (size_t i = 0; i < points.size(); ++i) {
            const auto& a = points[i];
            if (a["alt"].get<double>() <= kFieldElevationFt + 100 || a["gs"].get<double>() < 100) continue;
            for (size_t j = i + 1; j < points.size(); ++j) {
                const auto& b = points[j];
                const double dt = b["t"].get<double>() - a["t"].get<double>();
                if (dt < 10.0) continue;
                if (b["alt"].get<double>() <= kFieldElevationFt + 100) break;
                const double turn =
                    std::fabs(std::remainder(b["track"].get<double>() - a["track"].get<double>(), 360.0));
                EXPECT_LE(turn / dt, 3.5) << track["callsign"] << " at " << a["t"] << " s";
                const double fpm = std::fabs(b["alt"].get<double>() - a["alt"].get<double>()) / dt * 60.0;
                EXPECT_LE(fpm, 4500.0) << track["callsign"] << " at " << a["t"] << " s";
                break;
            }
        }
    }
}

// The user's flight out of sight of the airport and back: the same simulator and liveries, from E3 out beyond the
// airport's sight (20 nm, AIRPORT_RANGE) to 60 nm and back to E3; the departures' take-off rolls come while the
// user is out of sight but within the range of the feed (20 to 40 nm), on the way out in the traffic's first play
// and on the way back in its second.
TEST(DemoData, OutAndBackFlightSeesTheTakeOffRollsOutOfTheAirportsSight) {
    const auto parked = vsim::StandIn::configFromScenario((demoDir / "simulator.json").string());
    const auto config = vsim::StandIn::configFromScenario((demoDir / "simulator_out_and_back.json").string());
    EXPECT_EQ(config.applicationName, parked.applicationName);
    EXPECT_EQ(config.titles.size(), parked.titles.size());
    const auto& path = config.user.path;
    ASSERT_GE(path.size(), 2u);
    auto userAt = [&](double t) {
        for (size_t i = 0; i + 1 < path.size(); ++i) {
            const auto &a = path[i], &b = path[i + 1];
            if (t < a.t || t > b.t) continue;
            const double f = b.t > a.t ? (t - a.t) / (b.t - a.t) : 0.0;
            return distanceNm(a.latitude + (b.latitude - a.latitude) * f, a.longitude + (b.longitude - a.longitude) * f,
                              kAirportLat, kAirportLon);
        }
        return distanceNm(path.back().latitude, path.back().longitude, kAirportLat, kAirportLon);
    };
    double farthest = 0;
    for (const auto& w : path)
        farthest = std::max(farthest, distanceNm(w.latitude, w.longitude, kAirportLat, kAirportLon));
    EXPECT_GT(farthest, 55.0);
    for (const auto* w : {&path.front(), &path.back()}) {
        EXPECT_LT(distanceNm(w->latitude, w->longitude, kAirportLat, kAirportLon), 2.0);
        EXPECT_EQ(w->groundSpeedKt, 0);
        EXPECT_LE(w->altitudeFt - config.fieldElevationFt, 10);
    }

    const auto traffic = readJson(demoDir / "traffic.json");
    const double loopSec = traffic["loopSec"];
    int rollsOut = 0, rollsBack = 0;
    for (const auto& track : traffic["tracks"]) {
        if (track["origin"] != "EDDF") continue;
        // The roll: on the ground at the field's elevation, faster than the 35 kt of a taxi.
        for (const auto& p : track["points"]) {
            if (p["alt"].get<double>() > kFieldElevationFt || p["gs"].get<double>() <= 35) continue;
            const double t = p["t"].get<double>() - config.user.menuSeconds;
            const double out = userAt(t), back = userAt(t + loopSec);
            rollsOut += out > 20.0 && out < 40.0;
            rollsBack += back > 20.0 && back < 40.0;
        }
    }
    EXPECT_GT(rollsOut, 0);
    EXPECT_GT(rollsBack, 0);
}

// The user circling in the air south of the airport, run with an empty park-airport list: the same simulator and
// liveries, the user in the air from the start, at about 8000 ft and about 15 nm south of Frankfurt, moving on
// around its circle for at least 1500 s (the stand-in holds the user at its last waypoint).
TEST(DemoData, CirclingFlightKeepsTheUserInTheAirSouthOfTheAirport) {
    const auto parked = vsim::StandIn::configFromScenario((demoDir / "simulator.json").string());
    const auto config = vsim::StandIn::configFromScenario((demoDir / "simulator_circling.json").string());
    EXPECT_EQ(config.applicationName, parked.applicationName);
    EXPECT_EQ(config.titles.size(), parked.titles.size());
    const auto& path = config.user.path;
    ASSERT_GE(path.size(), 2u);
    EXPECT_EQ(path.front().t, 0);
    EXPECT_GE(path.back().t, 1500.0);
    auto userAt = [&](double t) { return userWaypointAt(path, t); };
    double least = 1e9, most = 0, travelledNm = 0;
    auto previous = userAt(0);
    for (double t = 0; t <= 1500; t += 10) {
        const auto w = userAt(t);
        const double nm = distanceNm(w.latitude, w.longitude, kAirportLat, kAirportLon);
        least = std::min(least, nm);
        most = std::max(most, nm);
        EXPECT_LT(w.latitude, kAirportLat - 10.0 / 60) << "south of the airport at " << t << " s";
        EXPECT_LT(std::abs(w.longitude - kAirportLon), 0.15) << t << " s";  // 0.15 degree of longitude: about 6 nm
        EXPECT_NEAR(w.altitudeFt, 8000, 200) << t << " s";
        EXPECT_GT(w.altitudeFt - config.fieldElevationFt, 5000) << "in the air at " << t << " s";
        EXPECT_GT(w.groundSpeedKt, 150) << t << " s";
        travelledNm += distanceNm(previous.latitude, previous.longitude, w.latitude, w.longitude);
        previous = w;
    }
    EXPECT_GT(least, 10.0);
    EXPECT_LT(most, 20.0);
    EXPECT_NEAR((least + most) / 2, 15.0, 2.0);
    EXPECT_GT(travelledNm, 1500 * 150 / 3600.0) << "it moves on around its circle the whole time";
}

// The user cruising over the traffic, run with an empty park-airport list: the same simulator and liveries, the user
// at FL350 and about 450 kt from the start, never more than 20 nm from Frankfurt, on straight legs and in turns an
// airliner flies (at most 3 degrees a second), moving on around its track for at least 1500 s.
TEST(DemoData, CruiseKeepsTheUserAtFlightLevel350OverTheTraffic) {
    const auto parked = vsim::StandIn::configFromScenario((demoDir / "simulator.json").string());
    const auto config = vsim::StandIn::configFromScenario((demoDir / "simulator_cruise.json").string());
    EXPECT_EQ(config.applicationName, parked.applicationName);
    EXPECT_EQ(config.titles.size(), parked.titles.size());
    const auto& path = config.user.path;
    ASSERT_GE(path.size(), 2u);
    EXPECT_EQ(path.front().t, 0);
    EXPECT_GE(path.back().t, 1500.0);
    double most = 0, travelledNm = 0, fastestTurn = 0;
    auto previous = userWaypointAt(path, 0);
    for (double t = 0; t <= 1500; t += 10) {
        const auto w = userWaypointAt(path, t);
        most = std::max(most, distanceNm(w.latitude, w.longitude, kAirportLat, kAirportLon));
        EXPECT_NEAR(w.altitudeFt, 35000, 1) << t << " s";
        EXPECT_NEAR(w.groundSpeedKt, 450, 30) << t << " s";
        travelledNm += distanceNm(previous.latitude, previous.longitude, w.latitude, w.longitude);
        previous = w;
    }
    for (size_t i = 0; i + 1 < path.size(); ++i)
        if (path[i + 1].t > path[i].t)
            fastestTurn =
                std::max(fastestTurn, std::abs(std::remainder(path[i + 1].headingDeg - path[i].headingDeg, 360.0)) /
                                          (path[i + 1].t - path[i].t));
    EXPECT_LT(most, 20.0);
    EXPECT_LE(fastestTurn, 3.0);
    EXPECT_GT(travelledNm, 1500 * 400 / 3600.0) << "it moves on around its track the whole time";
}

TEST(DemoData, DownloadFolderHoldsTheVersionAndTheDatabase) {
    std::ifstream in(demoDir / "downloads" / "release" / "version.json");
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    const VersionData server(line);
    EXPECT_GT(server, VersionData{});
    EXPECT_LE(server, VersionData(10, 10, 10));  // never asks the demo to install a newer program
    EXPECT_TRUE(fs::exists(demoDir / "downloads" / "dbase.zip"));
}

namespace {

// Minneapolis (KMSP), where the demo plays a recorded track (scripts/demo --kmsp).
constexpr double kKmspLat = 44.881925, kKmspLon = -93.221963, kKmspFieldFt = 841;

struct DemoStand {
    std::string name;
    double latitude = 0, longitude = 0, heading = 0, radius = 0;
    std::vector<std::string> planTypes;  // the types of its week plan's options
    std::set<int> planDays;
};

std::map<std::string, DemoStand> kmspStands() {
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_file((demoDir / "downloads" / "MSFS" / "archive" / "stock" / "KMSP.xml").c_str()));
    std::map<std::string, DemoStand> stands;
    for (auto p : doc.child("parkpositions").children("parkpos")) {
        DemoStand s{p.attribute("id").as_string(),
                    p.attribute("latitude").as_double(),
                    p.attribute("longitude").as_double(),
                    p.attribute("heading").as_double(),
                    p.attribute("radius").as_double(),
                    {},
                    {}};
        for (auto opt : p.children("opt")) {
            s.planTypes.push_back(opt.attribute("type").as_string());
            s.planDays.insert(opt.attribute("day").as_int());
        }
        stands[s.name] = s;
    }
    return stands;
}

double metres(double lat1, double lon1, double lat2, double lon2) { return distanceNm(lat1, lon1, lat2, lon2) * 1852; }

}  // namespace

// The demo at Minneapolis: the stand-in web service accepts the credential and reports standard pressure (the
// recorded track brings its own altitude offset), the user is parked on the stand its park-airport list reserves,
// the stands lie side by side 45 m apart without overlapping, and the week plan places statics of types with
// liveries on every stand but the user's and the two the recorded aircraft takes.
TEST(DemoData, MinneapolisAgreesWithItsParkingFile) {
    rtstub::Server server;
    ASSERT_NO_THROW(server.loadScenarioFile((demoDir / "traffic_kmsp.json").string()));
    const auto credential = readJson(demoDir / "RealTraffic.lic");
    EXPECT_EQ(server.answer("auth", {{"license", credential["License"].get<std::string>()}, {"software", "Vexa"}})
                  .at("status"),
              200);
    const auto traffic = readJson(demoDir / "traffic_kmsp.json");
    ASSERT_EQ(traffic["stations"].size(), 1u);
    EXPECT_EQ(traffic["stations"][0]["icao"], "KMSP");
    EXPECT_EQ(traffic["stations"][0]["qnh"], 1013);

    std::ifstream list(demoDir / "airports" / "my_park_airports_kmsp.txt");
    std::string line;
    ASSERT_TRUE(std::getline(list, line));
    ASSERT_EQ(line.rfind("KMSP,", 0), 0u) << line;
    const std::string userStand = line.substr(5);

    const auto stands = kmspStands();
    ASSERT_EQ(stands.size(), 10u);
    ASSERT_TRUE(stands.count(userStand)) << userStand;
    const auto parked = vsim::StandIn::configFromScenario((demoDir / "simulator.json").string());
    const auto config = vsim::StandIn::configFromScenario((demoDir / "simulator_kmsp.json").string());
    EXPECT_EQ(config.titles.size(), parked.titles.size());
    EXPECT_EQ(config.fieldElevationFt, kKmspFieldFt);
    const auto& user = config.user.path.front();
    const auto& mine = stands.at(userStand);
    EXPECT_LT(metres(user.latitude, user.longitude, mine.latitude, mine.longitude), 2.0);
    EXPECT_NEAR(user.headingDeg, mine.heading, 1.0);
    EXPECT_EQ(user.groundSpeedKt, 0);
    EXPECT_LE(user.altitudeFt - kKmspFieldFt, 10);

    std::set<std::string> typesWithLivery;
    for (const auto& liv : cacheLiveries()) typesWithLivery.insert(liv.type);
    for (const auto& [name, s] : stands) {
        SCOPED_TRACE(name);
        EXPECT_LT(distanceNm(s.latitude, s.longitude, kKmspLat, kKmspLon), 2.0);
        double nearest = 1e9;
        for (const auto& [other, o] : stands)
            if (other != name) nearest = std::min(nearest, metres(s.latitude, s.longitude, o.latitude, o.longitude));
        EXPECT_NEAR(nearest, 45.0, 1.0) << "a neighbour side by side";
        EXPECT_GE(nearest, 2 * s.radius) << "stands overlap";
        EXPECT_GE(2 * s.radius, 36.0) << "a B737's wingspan fits";
        const bool free = name == userStand || name == "G3" || name == "C3";
        EXPECT_EQ(s.planTypes.empty(), free);
        EXPECT_EQ(s.planDays.size(), free ? 0u : 7u) << "statics on every weekday";
        for (const auto& type : s.planTypes) EXPECT_TRUE(typesWithLivery.count(type)) << type;
    }
}

// N899DN of the public recording stands on G3 after its landing, and on C3 before its push-back to the take-off.
TEST(DemoData, MinneapolisStandsLieWhereTheRecordedAircraftStood) {
    SKIP_WITHOUT_REAL_TRACK("trace_full_ac671b.json.gz");
    const auto flight = rtstub::readRecordedTrack(recordedfiles::realTracksFolder() / "trace_full_ac671b.json.gz");
    const double first = flight.reports.front().unixTime;
    auto reportAt = [&](double sec) {
        for (const auto& r : flight.reports)
            if (std::abs(r.unixTime - first - sec) < 0.01) return r;
        ADD_FAILURE() << "no report at " << sec << " s";
        return flight.reports.front();
    };
    const auto stands = kmspStands();
    struct Case {
        const char* stand;
        double sec;  // the last report of its taxi in, where it stands still
    };
    for (const Case& c : {Case{"G3", 14494.61}, Case{"C3", 71372.82}}) {
        SCOPED_TRACE(c.stand);
        const auto r = reportAt(c.sec);
        const auto& s = stands.at(c.stand);
        EXPECT_LT(metres(r.latitude, r.longitude, s.latitude, s.longitude), 5.0);
        ASSERT_TRUE(r.trackDeg);
        EXPECT_NEAR(*r.trackDeg, s.heading, 15.0);
        EXPECT_TRUE(r.groundReported);
    }
}
