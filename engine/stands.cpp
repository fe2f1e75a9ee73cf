// Stands for arrivals: the choice, the nearest fitting stand, the option recorders and soft learning.
#include "engine/stands.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>

#include <fmt/format.h>

#include "airports/current_airport.h"
#include "airports/learned.h"
#include "airports/parking.h"
#include "airports/stands.h"
#include "engine/engine_state.h"
#include "engine/stand_options.h"
#include "foundation/geodesy.h"
#include "foundation/log.h"
#include "foundation/random.h"
#include "foundation/settings.h"
#include "shell/display.h"
#include "simlink/commands.h"

void gf_noteArrivalTried(uint32_t id, uint32_t halfHour);
void gf_forgetArrivalTried(uint32_t id);

namespace {

// Distances in metres expressed in nautical miles (metres divided by 1852). 1.8 m is how far a
// stand's radius may fall short of the half span and still fit. 20 m is the reach of a stand a
// stop is counted at. 85 m is the reach of the option-match fallback. 17.8 m parts the two size
// steps of 14 m and 21 m.
constexpr double kNm1_8m = 0.0009719222462203025;
constexpr double kNm20m = 0.010799136069114472;
constexpr double kNm85m = 0.0458963282937365;
constexpr double kNm17_8m = 0.009611230689557531;
constexpr double kNm14m = 0.00755939524838013;
constexpr double kNm21m = 0.011339092872570195;
constexpr double kNm1m = 0.0005399568034557236;

bool isCategory(const SimAircraft& ac, AircraftCategory c) { return ac.category == categoryIndex(c); }

// Options are keyed by registration, or by callsign when the registration is empty. An aircraft
// with neither gives an empty key, for which StandRecord finds no stand.
std::string keyOf(const SimAircraft& ac) {
    return ac.identity.registration.empty() ? ac.identity.callsign : ac.identity.registration;
}

// A day has 48 half-hours, numbered 0 to 47. Each one is a bit of a 64-bit mask. A larger value
// throws rather than shifting past the day.
uint64_t bitOf(uint32_t halfHour) {
    if (halfHour > 47) throw std::out_of_range(fmt::format("half-hour {} outside the day", halfHour));
    return uint64_t{1} << halfHour;
}

// A stand counts as reserved in a slot when any option with a nonzero id, on the same weekday, has
// that half-hour's bit set. A slot number of 48 or more never reserves.
bool reservedAt(const ParkPos& s, WeekSlot slot) {
    for (const auto& o : s.options)
        if (o.id != 0 && o.weekday == static_cast<int32_t>(slot.weekday) && slot.slot < 48 &&
            ((o.halfHours >> slot.slot) & 1u))
            return true;
    return false;
}

bool matchesAny(const ParkPos& s, const SimAircraft& ac) {
    for (const auto& o : s.options)
        if (lf_optionMatchesAircraft(ac.identity.callsign, ac, o)) return true;
    return false;
}

// One pass over the stands that pass the filter; sizeRule false is the any-size rule.
template <class Filter>
void collect(std::vector<StandCandidate>& out, WeekSlot slot, const SimAircraft& ac, bool sizeRule, Filter filter) {
    // Under the size rule, the difference counts how many size steps the stand's radius is larger
    // than the half span. For example, a 17 m half span uses 14 m steps, so a 40 m radius gives
    // llround(23/14) = 2. Under the any-size rule, the gap is rounded in whole nautical miles.
    const double size = ac.halfSpanNm;
    const double step = size <= kNm17_8m ? kNm14m : kNm21m;
    // best only falls. Each kept stand lowers it to its own difference, so later stands must be as
    // close a fit or closer. Entries kept earlier with larger differences stay in the list. A
    // reserved stand is skipped without lowering best.
    int64_t best = 100;
    for (const auto& s : currentStands) {
        if (!filter(s)) continue;
        int64_t difference = 0;
        if (sizeRule) {
            if (size - s.radius > kNm1_8m) continue;
            difference = std::llround((s.radius - size) / step);
        } else {
            difference = std::llround(std::fabs(size - s.radius));
        }
        if (difference > best) continue;
        if (reservedAt(s, slot)) continue;
        best = difference;
        // match is 1 only when the aircraft has a callsign and one of the stand's options matches
        // it. It ranks candidates ahead of their size difference in gf_orderStandCandidates.
        out.push_back({s.name, difference, !ac.identity.callsign.empty() && matchesAny(s, ac) ? 1 : 0});
    }
}

// Size rule, then any-size, over the stands of one filter; true when something was found.
template <class Filter>
bool collectBoth(std::vector<StandCandidate>& out, WeekSlot slot, const SimAircraft& ac, Filter filter) {
    // Any-size candidates are looked for only when the size rule found none within this filter.
    // They never mix with size-rule ones.
    collect(out, slot, ac, true, filter);
    if (out.empty()) collect(out, slot, ac, false, filter);
    return !out.empty();
}

// After half-hour 47, the slot becomes half-hour 0 of the next weekday. Weekday 7 wraps to 1.
WeekSlot nextSlot(WeekSlot s) {
    if (s.slot < 47) return {s.weekday, s.slot + 1};
    return {s.weekday >= 7 ? 1u : s.weekday + 1, 0};
}

// What both recorders work on: the aircraft's key, its stand, the slot's bit and weekday, and the recording of
// the half-hour in the aircraft's own option (a new one only when it has none), which notes whether anything
// changed.
struct StandRecord {
    std::string key;
    ParkPos* stand = nullptr;
    uint64_t bit = 0;
    int32_t weekday = 0;
    bool changed = false;

    // Throws std::out_of_range for a half-hour outside the day.
    StandRecord(uint32_t standId, const SimAircraft& ac, WeekSlot slot)
        : key(keyOf(ac)), stand(key.empty() ? nullptr : gf_findStandById(standId)), bit(bitOf(slot.slot)),
          weekday(static_cast<int32_t>(slot.weekday)) {}

    // The real flag passes through to gf_recordStandOption. changed accumulates over calls, so one
    // change is enough for the caller to call countChange.
    int32_t record(const SimAircraft& ac, int32_t real, WeekSlot slot) {
        const RecordedOption recorded = gf_recordStandOption(stand->options, ac, real, slot, ac.identity.callsign, key);
        changed = changed || recorded.changed;
        return recorded.id;
    }
};

// Bumps the count of learned updates and invalidates the main window. It is called after any
// change to stand options or to a stand's radius.
void countChange() {
    learnedUpdateCount.fetch_add(1);
    mainWindow.invalidate();
}

}  // namespace

// An insertion sort. A candidate moves ahead of the one before it while its match is at least as
// high and its difference at most as large. For example, (match 1, diff 2) stops behind (match 0,
// diff 1), because neither ranks ahead on both. Run after the shuffle, this leaves the order among
// equal candidates random.
void gf_orderStandCandidates(std::vector<StandCandidate>& c) {
    auto before = [](const StandCandidate& a, const StandCandidate& b) {
        return a.match >= b.match && a.difference <= b.difference;
    };
    for (size_t i = 1; i < c.size(); ++i)
        for (size_t j = i; j > 0 && before(c[j], c[j - 1]); --j) std::swap(c[j], c[j - 1]);
}

ParkPos* gf_chooseStand(WeekSlot slot, const SimAircraft& ac, bool retry) {
    std::vector<StandCandidate> found;
    // Rotorcraft try helipads, then ramps, under the size rule, and only then both again under the
    // any-size rule. Every other branch goes through collectBoth, where the any-size rule follows
    // each filter at once.
    if (isCategory(ac, AircraftCategory::Rotorcraft)) {
        auto heli = [](const ParkPos& s) { return s.heli != 0; };
        auto ramp = [](const ParkPos& s) { return s.ramp != 0; };
        collect(found, slot, ac, true, heli);
        if (found.empty()) collect(found, slot, ac, true, ramp);
        if (found.empty()) collect(found, slot, ac, false, heli);
        if (found.empty()) collect(found, slot, ac, false, ramp);
    } else if (ac.cargoWanted) {
        if (!collectBoth(found, slot, ac, [](const ParkPos& s) { return s.cargo != 0 && s.heli == 0; }))
            collectBoth(found, slot, ac, [](const ParkPos& s) { return s.heli == 0; });
    } else if ((isCategory(ac, AircraftCategory::Large) || isCategory(ac, AircraftCategory::Heavy) ||
                isCategory(ac, AircraftCategory::HighPerf)) &&
               ac.identity.airline != "PVT") {
        const std::string icao = gf_currentAirportCopy().icao;
        // Gates are non-ramp stands. Airports whose ICAO code starts with K always try gates
        // first. Elsewhere, gates come first only when the random draw modulo 100 is above 9.
        const bool gates = (!icao.empty() && icao.front() == 'K') || gf_randomDraw() % 100 > 9;
        auto kind = [](bool gate) {
            return [gate](const ParkPos& s) { return s.cargo == 0 && s.heli == 0 && (s.ramp == 0) == gate; };
        };
        if (!collectBoth(found, slot, ac, kind(gates))) collectBoth(found, slot, ac, kind(!gates));
    } else {
        collectBoth(found, slot, ac, [](const ParkPos& s) { return s.cargo == 0 && s.heli == 0 && s.ramp != 0; });
    }
    if (found.empty()) {
        // With nothing found, a second try is made for the next half-hour, but only at airports
        // with at most 10 stands. The retry flag is cleared, so no third try follows.
        if (retry && currentStands.size() <= 10) return gf_chooseStand(nextSlot(slot), ac, false);
        return nullptr;
    }
    if (found.size() > 1) {
        std::shuffle(found.begin(), found.end(), gf_randomEngine());
        gf_orderStandCandidates(found);
    }
    return gf_findStandByName(found.front().name);
}

namespace {

// The nearest fitting stand; with adjustRadius a smaller stand within 20 m that is found gets the aircraft's
// size as its radius (a look ahead leaves that to the aircraft that parks there).
ParkPos* nearestFittingStand(double latitude, double longitude, const SimAircraft& ac, double maxNm,
                             bool allowOptionMatch, bool adjustRadius) {
    const LatLon at{latitude, longitude};
    const double size = ac.halfSpanNm;
    ParkPos* best = nullptr;
    // 900 nm serves as "nothing yet" for both the best and the fallback distance.
    double bestR = 900.0;
    bool bestTooSmall = false;
    ParkPos* fallback = nullptr;
    double fallbackR = 900.0;
    bool fallbackOn = allowOptionMatch;
    // No stand farther north or south than this can count; the latitude difference alone (a degree is a
    // little over 60 nm) rules most stands out without the full distance.
    const double reach = std::max(maxNm, allowOptionMatch ? kNm85m : 0.0);
    for (auto& s : currentStands) {
        if (s.occupied) continue;
        // One degree of latitude is about 60 nm, so a stand whose latitude alone puts it beyond
        // reach is skipped before the full distance is computed.
        if (std::fabs(s.latitude - latitude) * 60.0 > reach) continue;
        const double r = gf_distanceNm(at, LatLon{s.latitude, s.longitude});
        bool counted = false;
        if (r <= maxNm && r < bestR) {
            const bool tooSmall = s.radius + kNm1_8m < size;
            // A stand too small for the aircraft counts only when it lies within 20 m of the
            // position. Once any stand counts, the fallback search stops for the stands after it.
            if (!tooSmall || r <= kNm20m) {
                best = &s;
                bestR = r;
                bestTooSmall = tooSmall;
                fallbackOn = false;
                counted = true;
            }
        }
        // The fallback is a fitting stand within 85 m that one of its options matches to the
        // aircraft. It is used only when no stand counted as best.
        if (!counted && fallbackOn && r <= kNm85m && r < fallbackR && s.radius + kNm1_8m >= size && matchesAny(s, ac)) {
            fallback = &s;
            fallbackR = r;
        }
    }
    ParkPos* result = best ? best : fallback;
    if (!result) return nullptr;
    const bool rotor = isCategory(ac, AircraftCategory::Rotorcraft);
    // The chosen stand must be a helipad exactly when the aircraft is a rotorcraft. Otherwise
    // nothing is returned, and no other stand is tried.
    if ((result->heli != 0) != rotor) return nullptr;
    if (adjustRadius && result == best && bestTooSmall) {
        // The radius is set 1 m under the half span, which is within the 1.8 m tolerance, so the
        // stand fits the aircraft afterwards. For example, a 20 m half span on a 15 m stand (15 +
        // 1.8 < 20) sets the radius to 19 m.
        result->radius = size - kNm1m;
        result->sizeAdjusted = 1;
        countChange();
    }
    return result;
}

}  // namespace

ParkPos* gf_nearestFittingStand(double latitude, double longitude, const SimAircraft& ac, double maxNm,
                                bool allowOptionMatch) {
    // Assigning an aircraft takes the radius adjustment.
    return nearestFittingStand(latitude, longitude, ac, maxNm, allowOptionMatch, true);
}

ParkPos* lf_parkingStandAt(double latitude, double longitude, const SimAircraft& ac) {
    // Only a stand within 20 m of the stop counts, without the option-match fallback and without
    // changing any radius.
    return nearestFittingStand(latitude, longitude, ac, kNm20m, false, false);
}

bool lf_addRealStandOption(uint32_t standId, LiveAircraft& ac, WeekSlot slot, bool departing) {
    try {
        StandRecord r(standId, ac, slot);
        if (!r.stand) return false;
        ParkPos& stand = *r.stand;
        StandOption* open = nullptr;
        bool held = false;
        for (auto& o : stand.options) {
            // Only real options of this key and weekday count. One already holding the half-hour
            // marks it as held. A closed one without it refuses the record. The first other one is
            // the open option that can take the bit.
            if (o.real == 0 || o.key != r.key || o.weekday != r.weekday) continue;
            if (o.halfHours & r.bit) {
                held = true;
                continue;
            }
            if (o.closed) return false;
            if (!open) open = &o;
        }
        if (held) {
            // The half-hour is recorded already: one identity holds one half-hour once on a stand, so the
            // option holding it is left alone. A departure ends the stay all the same.
            if (departing) stand.realMap.erase(ac.id);
        } else if (!open) {
            // Without an open option, a new real option is recorded. An arrival remembers its slot
            // and option id in realMap, so its departure can find them.
            const int32_t id = r.record(ac, 1, slot);
            if (!departing && id > 0) stand.realMap[ac.id] = {slot, static_cast<uint32_t>(id)};
        } else if (!departing) {
            open->halfHours |= r.bit;
            r.changed = true;
        } else if (auto it = stand.realMap.find(ac.id); it == stand.realMap.end()) {
            r.record(ac, 1, slot);
        } else {
            // At departure, when the stay began in another half-hour, lf_updateStandSlots is tried
            // first. When it changes nothing, a fresh option is recorded. In either case the stay
            // is then forgotten.
            if (!(it->second.slot == slot)) {
                if (lf_updateStandSlots(slot, stand.options, stand.id, it->second, ac, 1))
                    r.changed = true;
                else
                    r.record(ac, 1, slot);
            }
            stand.realMap.erase(ac.id);
        }
        if (r.changed) countChange();
        return true;
    } catch (const std::exception& e) {
        // Errors, including an out-of-range half-hour thrown by the StandRecord constructor, are
        // logged and reported as false.
        gf_logError(fmt::format("{}: hh_now: {}, {}", "lf_addRealStandOption", slot.slot, e.what()));
        return false;
    }
}

bool lf_addSoftStandOption(uint32_t standId, const SimAircraft& ac, bool moved, WeekSlot slot, bool closing) {
    try {
        StandRecord r(standId, ac, slot);
        if (!r.stand) return false;
        ParkPos& stand = *r.stand;
        StandOption* open = nullptr;
        bool heldByFile = false;
        for (auto& o : stand.options) {
            // Only soft options count here. A closed soft option that lacks this half-hour refuses
            // the sighting outright. One that holds it marks the half-hour as held by the file.
            if (o.real != 0 || o.key != r.key || o.weekday != r.weekday) continue;
            if (o.closed) {
                if (!(o.halfHours & r.bit)) return false;
                heldByFile = true;
                continue;
            }
            if (!open) open = &o;
        }
        if (heldByFile) {
            // The airport file has the aircraft here in this half-hour: one identity holds one half-hour once
            // on a stand, so nothing is learned, and a closing sighting is forgotten.
            if (closing) stand.softMap.erase(ac.id);
        } else if (!open) {
            const int32_t id = r.record(ac, 0, slot);
            if (id > 0) stand.softMap[ac.id] = {slot, static_cast<uint32_t>(id)};
        } else if (open->halfHours & r.bit) {
            // Already recorded for this half-hour.
        } else if (!moved && !closing) {
            open->halfHours |= r.bit;
            r.changed = true;
        } else if (auto it = stand.softMap.find(ac.id); it == stand.softMap.end()) {
            const int32_t id = r.record(ac, 0, slot);
            if (!closing && id > 0) stand.softMap[ac.id] = {slot, static_cast<uint32_t>(id)};
        } else {
            if (!(it->second.slot == slot)) {
                // When the sighting began in another half-hour, lf_updateStandSlots is tried
                // first. A fresh option is recorded only when closing, and only closing forgets
                // the sighting.
                if (lf_updateStandSlots(slot, stand.options, stand.id, it->second, ac, 0))
                    r.changed = true;
                else if (closing)
                    r.record(ac, 0, slot);
            }
            if (closing) stand.softMap.erase(ac.id);
        }
        if (r.changed) countChange();
        return true;
    } catch (const std::exception& e) {
        gf_logError(fmt::format("{}: hh_now: {}, {}", "lf_addSoftStandOption", slot.slot, e.what()));
        return false;
    }
}

void lf_learnSoftStand(LiveAircraft& ac, bool force) {
    // Learning needs the setting, loaded stands, and a known airport within 5 nm. The aircraft
    // must be below 2500 ft above ground unless forced, and must have no assigned stand.
    if (!LEARN_SOFT.value.load() || !standsLoaded) return;
    const CurrentAirport airport = gf_currentAirportCopy();
    if (airport.icao.empty()) return;
    if (gf_distanceNm(LatLon{ac.position[kPosLat], ac.position[kPosLon]}, LatLon{airport.latitude, airport.longitude}) >
        5.0)
        return;
    if (!force && ac.heightAglFt >= 2500.0) return;
    if (ac.standId != 0) return;
    const WeekSlot slot = gf_currentWeekSlot();
    for (auto& s : currentStands) {
        auto it = s.softMap.find(ac.id);
        // An aircraft already sighted on a stand in an earlier half-hour is recorded there again
        // as moved, closing unless forced. The function then returns, even when that record fails.
        if (it == s.softMap.end() || it->second.slot == slot) continue;
        if (lf_addSoftStandOption(s.id, ac, true, slot, !force)) gf_noteArrivalTried(ac.id, slot.slot);
        return;
    }
    if (!isArrivalDue(slot.packed(), ac.id, false)) return;
    const std::string& registration = ac.identity.registration;
    // This half-hour and its two neighbours, wrapped within the day (slot 0 also covers 47 and 1).
    // A real option of this registration on the same weekday covering any of them leaves learning
    // out.
    const uint64_t around = bitOf(slot.slot) | bitOf((slot.slot + 47) % 48) | bitOf((slot.slot + 1) % 48);
    for (const auto& s : currentStands)
        for (const auto& o : s.options)
            if (o.real && o.weekday == static_cast<int32_t>(slot.weekday) && o.key == registration &&
                (o.halfHours & around))
                return;
    ParkPos* stand = gf_chooseStand(slot, ac, true);
    if (!stand) return;
    // gf_noteArrivalTried is called only on the moved path above. Here the tried mark is dropped
    // when the chosen stand does not take the record.
    if (!lf_addSoftStandOption(stand->id, ac, false, slot, !force)) gf_forgetArrivalTried(ac.id);
}

void lf_searchForCoupledCsAroundThisTime(WeekSlot slot, SimAircraft& ac) {
    try {
        // The window spans 14 half-hours either side for heavies and 10 for others, clipped to the
        // day. For example, slot 20 on a heavy covers half-hours 6 to 34.
        const int window = isCategory(ac, AircraftCategory::Heavy) ? 14 : 10;
        const int from = std::max(0, static_cast<int>(slot.slot) - window);
        const int to = std::min(47, static_cast<int>(slot.slot) + window);
        uint64_t mask = 0;
        for (int h = from; h <= to; ++h) mask |= uint64_t{1} << h;
        std::string key = ac.identity.callsign;
        // A trailing underscore is stripped from the callsign before it is compared with either
        // callsign of a pair.
        if (!key.empty() && key.back() == '_') key.pop_back();
        for (const auto& s : currentStands) {
            for (const auto& o : s.options) {
                if (o.id == 0 || o.weekday != static_cast<int32_t>(slot.weekday) || !(o.halfHours & mask) ||
                    o.airline != ac.identity.airline || o.callsignB.empty() ||
                    (key != o.callsignA && key != o.callsignB))
                    continue;
                // The first matching pair found, in stand and option order, is copied into the
                // identity. Later matches are not looked at.
                ac.identity.identity6 = o.callsignA;
                ac.identity.identity7 = o.callsignB;
                return;
            }
        }
    } catch (const std::exception& e) {
        gf_logError(fmt::format("{}: {}", "lf_searchForCoupledCsAroundThisTime", e.what()));
    }
}

std::string lf_userStandName() {
    // The name is empty when the user is not on the ground.
    if (!lf_userOnGround()) return {};
    return gf_standNameAt(userState.latitude, userState.longitude);
}

bool lf_reservedOrUserStand(const ParkPos& stand) {
    const std::string reserved = gf_currentAirportCopy().reservedStand;
    // An empty reserved name matches no stand.
    return (!reserved.empty() && stand.name == reserved) || stand.name == lf_userStandName();
}

bool lf_onStandOrCoupled(uint32_t standId, const ParkPos& stand) {
    // True when the id is this stand's own id or any id in its coupled list.
    return standId == stand.id ||
           std::find(stand.coupledIds.begin(), stand.coupledIds.end(), standId) != stand.coupledIds.end();
}
