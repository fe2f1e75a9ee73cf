#include "tests/engine/real_track_cases.h"

#include <cmath>
#include <stdexcept>

namespace realtrackcases {

using realreplay::StandSpec;
using realreplay::Stretch;

namespace {

constexpr double kDeg = 0.017453292519943295;

struct Type {
    const char* icao;
    AircraftCategory category;
    double halfSpanM;
};
// The savan and Toulouse recordings are one aircraft (39b415), a King Air of the French flight inspection; the
// other calibration flights fly King Airs or a Challenger.
const Type kB350{"B350", AircraftCategory::Light, 8.8};
const Type kCl60{"CL60", AircraftCategory::Buzjets, 9.8};
const Type kA320{"A320", AircraftCategory::Large, 17.95};
const Type kA321{"A321", AircraftCategory::Large, 17.95};
const Type kB738{"B738", AircraftCategory::Large, 17.9};
const Type kB739{"B739", AircraftCategory::Large, 17.2};
const Type kB744{"B744", AircraftCategory::Heavy, 32.3};
const Type kB789{"B789", AircraftCategory::Heavy, 30.0};
const Type kEc35{"EC35", AircraftCategory::Rotorcraft, 5.1};
const Type kEc45{"EC45", AircraftCategory::Rotorcraft, 5.5};

struct Field {
    const char* icao;
    LatLon at;
    double elevationFt;
};
// Elevations as the recordings' README gives them, else the highest runway end of the OurAirports runway table
// (../shared/data/ourairports); positions the mean of the runway ends.
const Field kLfbo{"LFBO", {43.6290, 1.3640}, 499};
const Field kLfpb{"LFPB", {48.9643, 2.4356}, 218};
const Field kNzch{"NZCH", {-43.4869, 172.5337}, 123};
const Field kYssy{"YSSY", {-33.9493, 151.1815}, 21};
const Field kEdhi{"EDHI", {53.5338, 9.8323}, 23};
const Field kEham{"EHAM", {52.3086, 4.7639}, -11};
const Field kLfpg{"LFPG", {49.0097, 2.5479}, 392};
const Field kLirf{"LIRF", {41.8003, 12.2389}, 13};
const Field kLlbg{"LLBG", {32.0114, 34.8867}, 135};
const Field kKmsp{"KMSP", {44.8848, -93.2223}, 841};
const Field kKden{"KDEN", {39.8561, -104.6737}, 5434};
const Field kEddm{"EDDM", {48.3538, 11.7861}, 1486};
const Field kLoww{"LOWW", {48.1101, 16.5696}, 600};
const Field kEgll{"EGLL", {51.4712, -0.4609}, 83};
const Field kEgmc{"EGMC", {51.5714, 0.6956}, 49};
const Field kLppt{"LPPT", {38.7815, -9.1358}, 374};
const Field kLpma{"LPMA", {32.6979, -16.7744}, 192};
const Field kYpph{"YPPH", {-31.9398, 115.9665}, 67};
const Field kYpea{"YPEA", {-31.6723, 116.0148}, 150};
const Field kCyvr{"CYVR", {49.1940, -123.1855}, 14};
const Field kCylw{"CYLW", {49.9562, -119.3775}, 1421};
const Field kLfcl{"LFCL", {43.5873, 1.4989}, 460};
const Field kLfbr{"LFBR", {43.4492, 1.2637}, 621};
const Field kLszh{"LSZH", {47.4603, 8.5496}, 1416};
const Field kLfok{"LFOK", {48.7762, 4.1842}, 586};
// Points of the sea under a cruise as the park airport, so that the aircraft is within the user's range.
const Field kBiscay{"ZZZZ", {44.94, -2.07}, 0};
const Field kLigurianSea{"ZZZZ", {42.42, 6.59}, 0};

// A static aircraft on a stand some metres beside a point of the recording's way on the ground, facing the way:
// where no aircraft that keeps to its way comes within the half spans.
StandSpec beside(const std::string& name, const LatLon& onTheWay, double wayDeg, double metres = 50.0) {
    const double bearing = wayDeg + 90.0;
    const LatLon at = gf_destinationPoint(onTheWay, bearing * kDeg, metres * 3.280839895);
    return {name, at, std::fmod(bearing + 180.0, 360.0), 25.0, true};
}

// After its stretch the run goes on for the aircraft to leave, at most afterSec: half a minute for one that stands at
// its end, a little for one that climbs away (a long tail is much of a run's time, and judges little).
Case stretch(const char* name, const char* file, double from, double until, double offsetFt, const Type& type,
             const Field& field, std::vector<StandSpec> stands = {}, int moments = 2, double afterSec = 30.0) {
    Stretch s{name,          file,           from,       until,    offsetFt,          type.icao,
              type.category, type.halfSpanM, field.icao, field.at, field.elevationFt, std::move(stands)};
    s.afterSec = afterSec;
    return {s, moments};
}

}  // namespace

// The stretches that move on the ground or take off. Offsets: the altitude at lift-off or touchdown against the
// field's elevation (of the first report in the air after the ground, or the last before it).
const std::vector<Case>& groundCases() {
    static const std::vector<Case> cases = [] {
        const char* savan = "savan.json.gz";
        const char* trace = "trace_full_ac671b.json.gz";
        std::vector<Case> c;
        // Toulouse: departures first seen taxiing along the parallel taxiway, lined up after a 180-degree turn,
        // ground reports without a speed or a track and with positions held for up to 100 s while it moves.
        c.push_back(stretch("SAVAN01 LFBO departure", savan, 430199, 430530, 349, kB350, kLfbo,
                            {beside("W1", {43.63328, 1.36499}, 323)}));
        c.push_back(stretch("SAVAN03 LFBO departure", savan, 513066, 513790, 349, kB350, kLfbo,
                            {beside("W1", {43.63352, 1.36476}, 323)}, 2));
        c.push_back(stretch("SAVAN07 LFBO departure", savan, 685845, 686230, 324, kB350, kLfbo,
                            {beside("W1", {43.63479, 1.36342}, 323)}));
        c.push_back(stretch("SAVAN09 LFBO departure", savan, 772307, 772500, 299, kB350, kLfbo, {}, 2));
        c.push_back(stretch("SAVAN11 LFBO departure", savan, 1027953, 1028220, 274, kB350, kLfbo,
                            {beside("W1", {43.63803, 1.36004}, 309)}, 2));
        c.push_back(stretch("SAVAN15 LFBO departure", savan, 2582912, 2583600, 274, kB350, kLfbo, {}, 2));
        // Arrivals: the roll-out and taxi report the last airborne speed and track, stale; positions every few
        // seconds to a minute; the last position held for 300 s at the end.
        c.push_back(stretch("SAVAN02 LFBO arrival", savan, 462690, 463100, 324, kB350, kLfbo,
                            {beside("W1", {43.62456, 1.36642}, 141)}));
        c.push_back(stretch("SAVAN06 LFBO arrival", savan, 629520, 629814, 324, kB350, kLfbo, {}, 2));
        c.push_back(stretch("SAVAN08 LFBO arrival", savan, 717500, 718141, 274, kB350, kLfbo, {}, 2));
        c.push_back(stretch("SAVAN10 LFBO arrival", savan, 804400, 805345, 224, kB350, kLfbo,
                            {beside("W1", {43.62641, 1.36441}, 143)}, 2));
        c.push_back(stretch("SAVAN14 LFBO arrival", savan, 1145730, 1146359, -126, kB350, kLfbo, {}, 2));
        c.push_back(stretch("SAVAN16 LFBO arrival", savan, 2614200, 2614681, 249, kB350, kLfbo, {}, 2));
        // Paris Le Bourget.
        c.push_back(stretch("SAVAN12 LFPB arrival", savan, 1058560, 1059324, 218, kB350, kLfpb,
                            {beside("W1", {48.96947, 2.44199}, 92)}, 2));
        c.push_back(stretch("SAVAN13 LFPB departure", savan, 1114585, 1114920, 18, kB350, kLfpb, {}, 2));
        // Christchurch: on the ground with a 7-minute gap, taxi and take-off; the landing, whose feed ends in the
        // roll-out.
        c.push_back(stretch("ANZ4376 NZCH departure", "kiwi.json.gz", 440, 830, -300, kA320, kNzch,
                            {beside("W1", {-43.47731, 172.54901}, 27)}));
        c.push_back(stretch("ANZ4376 NZCH arrival", "kiwi.json.gz", 10400, 10524, -300, kA320, kNzch, {}, 2));
        // Sydney, a report every 10 s resampled from sparser ones: the position hops 40-50 m back and forth while
        // the aircraft stands, its track turning through the circle; then the taxi and the take-off.
        c.push_back(stretch("QFA7474 YSSY stand", "qantas747.json.gz", 0, 400, 0, kB744, kYssy, {}, 2));
        c.push_back(stretch("QFA7474 YSSY taxi and take-off", "qantas747.json.gz", 1500, 2100, 0, kB744, kYssy,
                            {beside("W1", {-33.95232, 151.17799}, 296, 70.0)}));
        // Hamburg Finkenwerder: the landing, resampled (the altitude falls to 0 in a straight line and jumps back
        // to 423 ft), and a roll-out whose feed keeps 123 kt to its end.
        c.push_back(stretch("AIB232E EDHI arrival", "airbus_tree.json.gz", 19100, 19285, 0, kA321, kEdhi, {}, 2));
        // Rome and Tel Aviv, a report every 10 s.
        c.push_back(stretch("ELY1747 LIRF departure", "elal747.json.gz", 1000, 2760, 0, kB744, kLirf, {}, 2));
        c.push_back(stretch("ELY1747 LLBG arrival", "elal747.json.gz", 20300, 21090, 0, kB744, kLlbg, {}, 2));
        // Amsterdam: the roll-out and taxi, the speed of the last airborne report stale on the ground.
        c.push_back(stretch("TRA051 EHAM arrival", "belevingsvlucht.json.gz", 17700, 18078, 0, kB738, kEham, {}, 2));
        // Minneapolis and Denver: the readsb trace, push-backs with the track on the nose.
        c.push_back(stretch("DAL1812 KMSP arrival", trace, 13950, 14520, 650, kB739, kKmsp,
                            {beside("W1", {44.87844, -93.21204}, 90)}, 2));
        c.push_back(stretch("DAL2418 KMSP departure", trace, 22700, 23560, 566, kB739, kKmsp,
                            {beside("W1", {44.88153, -93.21667}, 304)}, 2));
        c.push_back(stretch("DAL1615 KMSP arrival", trace, 70900, 71400, 216, kB739, kKmsp, {}, 2));
        c.push_back(stretch("KMSP departure", trace, 74700, 75720, 216, kB739, kKmsp, {}, 2));
        c.push_back(stretch("KDEN arrival", trace, 80900, 81656, 0, kB739, kKden, {}, 2));
        // Calibration flights, a report every 5 s: landings, taxi and touch-and-gos.
        c.push_back(stretch("CALIBRA LFBO arrival", "toulouse.json.gz", 11900, 12455, 430, kB350, kLfbo,
                            {beside("W1", {43.62285, 1.37585}, 143)}, 2));
        c.push_back(stretch("FCK211 EDDM departure", "munich.json.gz", 0, 420, 50, kB350, kEddm, {}, 2));
        c.push_back(stretch("FCK211 EDDM arrival", "munich.json.gz", 14800, 15295, 50, kB350, kEddm, {}, 2));
        c.push_back(stretch("VOR05 EGLL touch-and-go", "london_heathrow.json.gz", 5180, 5420, 60, kB350, kEgll, {}, 2));
        c.push_back(stretch("VOR05 EGMC arrival", "london_heathrow.json.gz", 13440, 13570, 60, kB350, kEgmc, {}, 1));
        c.push_back(stretch("VOR05 LPPT arrival", "lisbon.json.gz", 13700, 13940, 390, kB350, kLppt, {}, 2));
        c.push_back(stretch("VOR05 LPMA arrival", "funchal.json.gz", 13100, 13775, 150, kB350, kLpma, {}, 2));
        c.push_back(stretch("ADA4 YPPH arrival", "perth.json.gz", 14950, 15500, -40, kB350, kYpph, {}, 2));
        c.push_back(stretch("NVC103 CYVR touch-and-go", "vancouver.json.gz", 1850, 2050, 0, kCl60, kCyvr, {}, 1));
        c.push_back(stretch("NVC103 CYVR touch-and-go 2", "vancouver.json.gz", 4200, 4400, 0, kCl60, kCyvr, {}, 1));
        c.push_back(stretch("NVC103 CYLW arrival", "vancouver.json.gz", 9150, 9390, 0, kCl60, kCylw, {}, 1));
        // One that climbs away at the end needs no time after it.
        for (Case& x : c)
            for (const char* away : {"departure", "take-off", "touch-and-go"})
                if (x.stretch.name.find(away) != std::string::npos) x.stretch.afterSec = 10.0;
        return c;
    }();
    return cases;
}

// The stretches in the air: climbs (through 10000 ft), approaches and landings, low approaches and go-arounds of
// the calibration flights, stray altitudes in cruise, helicopters slowing to a hover, feeds that end in the air.
const std::vector<Case>& airCases() {
    static const std::vector<Case> cases = [] {
        const char* savan = "savan.json.gz";
        const char* trace = "trace_full_ac671b.json.gz";
        std::vector<Case> c;
        // In the air an aircraft is first seen once, an approach twice; the run goes on a little after a climb or a
        // low approach, half a minute after a landing, two minutes after a feed that ends in the air.
        auto air = [&](const char* name, const char* file, double from, double until, double offsetFt, const Type& type,
                       const Field& field, int moments = 1, double afterSec = 10.0) {
            c.push_back(stretch(name, file, from, until, offsetFt, type, field, {}, moments, afterSec));
        };
        air("TRA051 EHAM climb-out", "belevingsvlucht.json.gz", 0, 300, 0, kB738, kEham, 2);
        air("TRA051 EHAM approach", "belevingsvlucht.json.gz", 17600, 17830, 0, kB738, kEham, 2, 30.0);
        air("AFR787V LFPG climb-out", "dreamliner_airfrance.json.gz", 0, 300, 0, kB789, kLfpg, 2);
        air("AFR787V LFPG approach, feed ends on short final", "dreamliner_airfrance.json.gz", 12900, 13142, 0, kB789,
            kLfpg, 2, 30.0);
        air("AIB232E EDHI climb through 10000 ft", "airbus_tree.json.gz", 0, 400, 0, kA321, kEdhi);
        air("AIB232E EDHI approach", "airbus_tree.json.gz", 19000, 19285, 0, kA321, kEdhi, 2, 30.0);
        air("ANZ4376 NZCH climb through 10000 ft", "kiwi.json.gz", 796, 1150, -300, kA320, kNzch);
        air("ANZ4376 NZCH approach", "kiwi.json.gz", 10250, 10524, -300, kA320, kNzch, 2, 30.0);
        air("QFA7474 YSSY climb-out", "qantas747.json.gz", 1970, 2600, 0, kB744, kYssy);
        air("QFA7474 climb through 10000 ft", "qantas747.json.gz", 4000, 4400, 0, kB744, kYssy);
        air("ELY1747 LIRF climb through 10000 ft", "elal747.json.gz", 2550, 3000, 0, kB744, kLirf);
        air("ELY1747 LLBG approach", "elal747.json.gz", 20200, 20460, 0, kB744, kLlbg, 2, 30.0);
        air("DAL1812 KMSP approach", trace, 14150, 14360, 650, kB739, kKmsp, 2, 30.0);
        air("DAL2418 KMSP climb through 10000 ft", trace, 23420, 23800, 566, kB739, kKmsp);
        air("KDEN approach", trace, 81500, 81656, 0, kB739, kKden, 2, 30.0);
        air("SAVAN07 LFBO climb through 10000 ft", savan, 686170, 686700, 324, kB350, kLfbo);
        air("SAVAN02 LFBO approach", savan, 462550, 462830, 324, kB350, kLfbo, 2, 30.0);
        air("SAVAN12 LFPB approach", savan, 1058450, 1058760, 218, kB350, kLfpb, 2, 30.0);
        // Real stray altitudes in cruise: 99800 ft twice, 6975 ft twice.
        air("SAVAN08 cruise strays", savan, 712740, 712900, 274, kB350, kBiscay, 1);
        air("SAVAN03 cruise strays", savan, 517450, 517560, 349, kB350, kLigurianSea, 1);
        // Its last position at 2325 ft, 12 nm west of Chalons-Vatry, at 441728 s (the recording repeats it to its
        // end).
        air("SAVAN01 feed ends in the air", savan, 441600, 441735, 349, kB350, kLfok, 1, 120.0);
        air("CALIBRA LFCL low approaches", "toulouse.json.gz", 1760, 2100, 430, kB350, kLfcl);
        air("FCK211 EDDM low approach", "munich.json.gz", 1000, 1250, 50, kB350, kEddm);
        air("FCK211 LOWW low approach", "vienna.json.gz", 1040, 1260, 190, kB350, kLoww);
        air("FCK211 LOWW approach, feed ends at touchdown", "vienna.json.gz", 13450, 13685, 190, kB350, kLoww, 2, 30.0);
        air("VOR05 EGLL low approach touching the ground", "london_heathrow.json.gz", 2780, 2960, 60, kB350, kEgll);
        air("VOR05 LPPT low approach", "lisbon.json.gz", 1550, 1800, 390, kB350, kLppt);
        air("VOR05 LPMA low approach", "funchal.json.gz", 11705, 11950, 150, kB350, kLpma);
        air("ADA4 YPEA low approach", "perth.json.gz", 5405, 5700, -40, kB350, kYpea);
        air("NVC103 CYVR low pass", "vancouver.json.gz", 2950, 3120, 0, kCl60, kCyvr);
        // Helicopters slowing down to a hover where their feeds end, away from the park airport.
        air("SAMU31 hover, feed ends in the air", "samu31.json.gz", 0, 377, 330, kEc35, kLfbr, 2, 120.0);
        air("REGA1 hover, feed ends in the air", "rega_sg.json.gz", 850, 1186, 145, kEc45, kLszh, 2, 120.0);
        return c;
    }();
    return cases;
}

// Cruise, ten minutes of each long flight: reports every second (TRA051, AFR787V) or every 10 s and sparser, the
// aircraft's own field a point under the middle of the stretch, so that it stays within the user's range.
const std::vector<Case>& enRouteCases() {
    static const std::vector<Case> cases = [] {
        std::vector<Case> c;
        auto cruise = [&](const char* name, const char* file, double from, const Type& type, LatLon middle) {
            c.push_back(stretch(name, file, from, from + 600, 0, type, Field{"ZZZZ", middle, 0}, {}, 1, 10.0));
        };
        cruise("TRA051 cruise at 14000 ft", "belevingsvlucht.json.gz", 11350, kB738, {52.746, 4.626});
        cruise("AFR787V cruise at FL370", "dreamliner_airfrance.json.gz", 1300, kB789, {45.967, 2.925});
        cruise("AIB232E cruise at FL410", "airbus_tree.json.gz", 4800, kA321, {49.938, 7.138});
        cruise("ELY1747 cruise at FL370", "elal747.json.gz", 6000, kB744, {36.75, 19.527});
        cruise("ANZ4376 cruise at FL190", "kiwi.json.gz", 7500, kA320, {-40.523, 172.191});
        cruise("QFA7474 cruise at FL250", "qantas747.json.gz", 5400, kB744, {-33.832, 154.948});
        return c;
    }();
    return cases;
}

const Case& find(const std::vector<Case>& cases, const std::string& name) {
    for (const Case& c : cases)
        if (c.stretch.name == name) return c;
    throw std::runtime_error("no stretch " + name);
}

}  // namespace realtrackcases
