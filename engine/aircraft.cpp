// Aircraft records: names of the enumerations, per-category motion values, identity labels, constructors
// and the small list operations over the creation queues.
#include "engine/aircraft.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "airports/parking.h"
#include "catalogue/catalogue.h"
#include "engine/engine_state.h"
#include "foundation/log.h"
#include "foundation/random.h"
#include "foundation/settings.h"
#include "shell/display.h"
#include "shell/fields.h"
#include "simlink/commands.h"

namespace {

// Degrees to radians (pi/180); the category table is written in degrees and converted once, and
// the pitch variation below converts back and forth with it.
constexpr double kDegToRad = 0.017453292519943295;

// Lookup in a fixed table; a key outside it is the standard out-of-range error.
template <typename Map>
const typename Map::mapped_type& lookup(const Map& map, const typename Map::key_type& key) {
    // Any key missing from the table throws std::out_of_range, so a value outside the listed ones
    // never yields an empty or default name.
    auto it = map.find(key);
    if (it == map.end()) throw std::out_of_range("invalid unordered_map<K, T> key");
    return it->second;
}

}  // namespace

// Keyed by the state's integer value, so these names follow the enumeration's numeric values, not
// its enumerator names.
std::string_view simStateName(SimState state) {
    static const std::unordered_map<uint32_t, std::string_view> names{
        {0, "buffer"}, {1, "adding2sim"}, {2, "active"}, {3, "liveryrespawn"}, {4, "removingfromsim"}};
    return lookup(names, static_cast<uint32_t>(state));
}

// Eight phases, values 0 to 7; any other value throws through lookup.
std::string_view phaseName(MovementPhase phase) {
    static const std::unordered_map<uint32_t, std::string_view> names{
        {0, "pushing_back"}, {1, "pushed_back"}, {2, "taxi"},   {3, "take_off"},
        {4, "flying"},       {5, "parking"},     {6, "parked"}, {7, "birth"}};
    return lookup(names, static_cast<uint32_t>(phase));
}

// Built once on first call (function-local static) and returned by reference, so callers may keep
// the reference.
const CategoryValues& categoryValues(uint32_t category) {
    // Only the angle arguments are converted to radians; tick counts, climbStep, taxiKt and
    // takeOffKt are stored as given. For example, takeOffDeg -9 becomes about -0.157 rad.
    auto make = [](uint32_t flare, uint32_t rollout, uint32_t rotation, uint32_t climbTicks, double takeOffDeg,
                   double climbDeg, double turnDeg, double climbStep, double taxiKt, double bankStepDeg, double bankDeg,
                   double pitchStepDeg, double takeOffKt) {
        return CategoryValues{flare,
                              rollout,
                              rotation,
                              climbTicks,
                              takeOffDeg * kDegToRad,
                              climbDeg * kDegToRad,
                              turnDeg * kDegToRad,
                              climbStep,
                              taxiKt,
                              bankStepDeg * kDegToRad,
                              bankDeg * kDegToRad,
                              pitchStepDeg * kDegToRad,
                              takeOffKt};
    };
    // Indexed by the category: the motion reads it every tick of every aircraft.
    static const std::array<CategoryValues, 6> table{
        make(250, 250, 100, 200, -9, -15, 0.15, 0.5, 5, 0.035, 40, 0.01, 90),
        make(300, 300, 200, 250, -8, -18, 0.1, 0.75, 4.5, 0.0275, 35, 0.0085, 110),
        make(400, 350, 200, 300, -6, -16.5, 0.07, 0.6, 4, 0.02, 30, 0.0075, 140),
        make(450, 450, 250, 400, -5, -12.5, 0.05, 0.5, 3, 0.015, 20, 0.005, 150),
        make(150, 150, 100, 200, -6, -20, 0.1, 1, 4.5, 0.1, 90, 0.03, 220),
        make(100, 100, 100, 100, -20, -30, 0.2, 0.75, 5, 0.06, 75, 0.03, 0),
    };
    // Same exception type as the name tables, so callers handle a bad category and a bad state the
    // same way.
    if (category >= table.size()) throw std::out_of_range("invalid unordered_map<K, T> key");
    return table[category];
}

// Field-by-field copy; any StreamPoint member not set here keeps its default.
StreamPoint streamPointOf(const TrafficRecord& r) {
    StreamPoint p;
    p.latitude = r.latitude;
    p.longitude = r.longitude;
    p.element23Rad = r.element23Rad;
    p.hasElement23 = r.hasElement23;
    p.trueHeadingRad = r.trueHeadingRad;
    p.hasTrueHeading = r.hasTrueHeading;
    p.altitudeFt = r.altitudeFt;
    p.groundSpeedKt = r.groundSpeedKt;
    p.trackDeg = r.trackDeg;
    p.verticalSpeed = r.verticalSpeed;
    p.airSpeedKt = r.airSpeedKt;
    p.tick = r.tick;
    p.airborne = r.airborne;
    p.engineFlag = r.engineFlag;
    p.feedHeading = r.feedHeading;
    return p;
}

// Starts as a full copy of head, then clears everything tied to one simulator instance: objectId 0
// means no object yet, the state is Buffer, and throttle and flaps are marked as never sent, so no
// earlier setting is taken as already applied.
SimAircraft::SimAircraft(const SimAircraft& head, uint32_t standIdArg, double standLat, double standLon,
                         double standHeadingRad, uint8_t cargoFlag)
    : SimAircraft(head) {
    objectId = 0;
    standLatitude = standLat;
    standLongitude = standLon;
    standHeading = standHeadingRad;
    parkedSlot = 0;
    feedHexid = 0;
    standId = standIdArg;
    simState = SimState::Buffer;
    throttleIndex = kNoThrottleSent;
    flapsIndex = kNoFlapsSent;
    cargo = cargoFlag;
    planned = 1;
    removeWhenCreated = 0;
    removeFromBuffer = 0;
    removedFromQueue = 0;
}

// A live aircraft has no stand (id 0, zero position and heading). Every report time starts at
// feedTime, so the first report counts as both the latest report and the latest position.
LiveAircraft::LiveAircraft(const StreamPoint& first, const SimAircraft& head, double feedTime)
    : SimAircraft(head, 0, 0.0, 0.0, 0.0, 0) {
    lastFeedTime = feedTime;
    lastFeedTick = first.tick;
    lastReportLatitude = first.latitude;
    lastReportLongitude = first.longitude;
    lastReportTime = feedTime;
    lastReportPlaceTime = feedTime;
    lastReportAfterFeedTime = feedTime;
    lastReportKt = first.groundSpeedKt;
    // A non-finite vertical speed in the first point is stored as 0.
    lastReportVsFpm = std::isfinite(first.verticalSpeed) ? static_cast<float>(first.verticalSpeed) : 0.0f;
    // Stored inverted: a point that is not airborne counts as on the ground.
    lastReportOnGround = first.airborne ? 0 : 1;
    stream.push_back(first);
}

// ---------------------------------------------------------------- identity texts

bool sameAirlineType(const AircraftIdentity& a, const AircraftIdentity& b) {
    return a.airline == b.airline && a.icaoType == b.icaoType;
}

bool isValidCallsign(const AircraftIdentity& id) {
    // Valid only if non-empty, not the all-'@' placeholder, and at most 8 characters.
    return !id.callsign.empty() && id.callsign != "@@@@@@@@" && id.callsign.size() <= 8;
}

// Needs three letters then a digit. "baw123" gives "BAW"; "BA12" (third character a digit) and
// "EZY" (fewer than 4 characters) give nullopt.
std::optional<std::string> airlineCodeOfCallsign(std::string_view cs) {
    auto letter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; };
    if (cs.size() < 4 || !letter(cs[0]) || !letter(cs[1]) || !letter(cs[2]) ||
        !std::isdigit(static_cast<unsigned char>(cs[3])))
        return std::nullopt;
    std::string code(cs.substr(0, 3));
    for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return code;
}

// id.airline changes only on success; on failure the previous airline stays.
bool airlineFromCallsign(AircraftIdentity& id) {
    auto code = airlineCodeOfCallsign(id.callsign);
    if (!code) return false;
    id.airline = std::move(*code);
    return true;
}

// ---------------------------------------------------------------- creation queues

bool isQueuedForCreation(std::deque<SpawnOrder>& fifo, std::string_view callsign) {
    // Removes every queued order with this callsign, not just the first, and reports whether any
    // was removed. An empty callsign returns false at once, so orders with an empty callsign are
    // never dropped here.
    if (callsign.empty()) return false;
    const auto before = fifo.size();
    fifo.erase(std::remove_if(fifo.begin(), fifo.end(), [&](const SpawnOrder& o) { return o.callsign == callsign; }),
               fifo.end());
    return fifo.size() != before;
}

// Same as above, keyed by aircraft id, so another aircraft's order with the same callsign stays
// queued.
bool takeQueuedCreation(std::deque<SpawnOrder>& fifo, uint32_t id) {
    const auto before = fifo.size();
    fifo.erase(std::remove_if(fifo.begin(), fifo.end(), [&](const SpawnOrder& o) { return o.id == id; }), fifo.end());
    return fifo.size() != before;
}

// ---------------------------------------------------------------- arrivals

namespace {
struct ArrivalTry {
    uint32_t id;
    uint32_t halfHour;
};
// File-local, one entry per aircraft id, holding the half hour of its last arrival try.
std::vector<ArrivalTry> arrivalsTried;
}  // namespace

// Updates the id's entry if it has one, otherwise appends, so an id never appears twice.
void gf_noteArrivalTried(uint32_t id, uint32_t halfHour) {
    for (auto& t : arrivalsTried) {
        if (t.id == id) {
            t.halfHour = halfHour;
            return;
        }
    }
    arrivalsTried.push_back({id, halfHour});
}

void gf_forgetArrivalTried(uint32_t id) {
    for (auto& t : arrivalsTried) {
        if (t.id != id) continue;
        // Swap-with-last removal: list order is not kept. An id not in the list is ignored.
        t = arrivalsTried.back();
        arrivalsTried.pop_back();
        return;
    }
}

// The half hour comes from the upper 32 bits of weekSlot. The distance is taken modulo 48, so a
// try at 47 followed by a check at 1 gives (1+48-47)%48 = 2.
bool isArrivalDue(uint64_t weekSlot, uint32_t aircraftId, bool force) {
    const auto halfHour = static_cast<uint32_t>(weekSlot >> 32);
    for (auto& t : arrivalsTried) {
        if (t.id != aircraftId) continue;
        // Under 3 half hours since the last try: not due and not recorded. Tried at 10, a check at
        // 12 gives 2 (not due) and one at 13 gives 3 (due, and the try moves to 13). force skips
        // the wait but still records the try.
        if (!force && (halfHour + 48 - t.halfHour) % 48 < 3) return false;
        t.halfHour = halfHour;
        return true;
    }
    // An aircraft never tried is due at once, and its try is recorded.
    arrivalsTried.push_back({aircraftId, halfHour});
    return true;
}

// ---------------------------------------------------------------- categories and records

void gf_makeAiRecord(SimAircraft& out, const TrafficRecord& record) {
    // Built in a local and moved into out at the end, so every field of out is replaced, including
    // ones not set here.
    SimAircraft made;
    made.category = 2;
    made.identity = record.identity;
    made.halfSpanNm = gf_wingspan(made.identity.icaoType);
    made.category = categoryIndex(gf_aircraftCategory(made.identity.icaoType));
    const CategoryValues& v = categoryValues(made.category);
    made.flareTicks = v.flareTicks;
    made.rolloutTicks = v.rolloutTicks;
    made.rotationTicks = v.rotationTicks;
    made.climbPitchTicks = v.climbPitchTicks;
    // Both pitches are varied in degrees and stored in radians, so aircraft of one category do not
    // all pitch alike.
    made.takeOffPitch = gf_randomVariation(v.takeOffPitch / kDegToRad, 2.5) * kDegToRad;
    made.climbPitch = gf_randomVariation(v.climbPitch / kDegToRad, 5.0) * kDegToRad;
    made.groundTurnStep = v.groundTurnStep;
    out = std::move(made);
}

// ---------------------------------------------------------------- stands of the current airport

ParkPos* gf_findStandById(uint32_t standId) {
    // Linear search; returns the first stand with this id, or nullptr if there is none.
    for (auto& s : currentStands)
        if (s.id == standId) return &s;
    return nullptr;
}

ParkPos* gf_findStandByName(std::string_view name) {
    for (auto& s : currentStands)
        if (s.name == name) return &s;
    return nullptr;
}

void gf_occupyStand(ParkPos& stand) {
    stand.taken = 1;
    // Coupled ids with no stand in currentStands are skipped.
    for (uint32_t coupled : stand.coupledIds)
        if (ParkPos* other = gf_findStandById(coupled)) other->coupledOccupied = 1;
}

// ---------------------------------------------------------------- removal and parked pattern

void gf_logRemoval(const SimAircraft& ac, std::string_view reason) {
    if (LOG.value.load())
        gf_log(fmt::format("{:8}: {:8} removed, {}", gf_standNameById(ac.standId), ac.identity.callsign, reason));
}

// What removal does depends on the aircraft's state. An aircraft still in the buffer only gets a
// flag, and one already marked for removal on creation, or already removing, is left unchanged.
void removeAircraftFromSim(SimAircraft& ac) {
    if (ac.simState == SimState::Buffer) {
        ac.removeFromBuffer = 1;
        return;
    }
    if (ac.removeWhenCreated) return;
    // A second request for an aircraft already being removed queues nothing.
    if (ac.simState == SimState::RemovingFromSim) return;
    // A livery respawn has queued (or sent) the removal of its object already: the notice of that
    // removal now ends the aircraft instead of bringing it back.
    const bool removalUnderWay = ac.simState == SimState::LiveryRespawn && ac.objectId != 0;
    if (ac.simState == SimState::Adding2Sim) {
        // Only this aircraft's own order is taken out: another aircraft may fly the same callsign.
        if (takeQueuedCreation(liveCreateFifo, ac.id) || takeQueuedCreation(staticCreateFifo, ac.id)) {
            ac.removedFromQueue = 1;
        } else if (ac.isLive() && std::find(spawnIds.begin(), spawnIds.end(), ac.id) != spawnIds.end()) {
            // Cleared for creation but not yet ordered: it never reaches the simulator.
            spawnIds.erase(std::remove(spawnIds.begin(), spawnIds.end(), ac.id), spawnIds.end());
            ac.removedFromQueue = 1;
        }
        if (ac.removedFromQueue) {
            // It leaves the list without ever standing there: a stand it was placed on is free again.
            lf_releaseStand(ac);
        } else {
            // Its creation may already be sent: the removal then has to wait until the object
            // exists.
            ac.removeWhenCreated = 1;
        }
        return;
    }
    // Every path from here marks the aircraft as removing, after its stand is released.
    lf_releaseStand(ac);
    ac.simState = SimState::RemovingFromSim;
    // If the watched object is removed, the display's object id is cleared. The callsign field is
    // only rewritten and shown when it holds text.
    if (ac.isLive() && ac.objectId != 0 && ac.objectId == watchedObjectId) {
        watchedObjectId = 0;
        mainWindow.objectIdText.clear();
        mainWindow.invalidate();
        if (!CALLSIGN_2_OBJECTID.value().empty()) {
            CALLSIGN_2_OBJECTID.set(std::string());
            gf_showTextField(CALLSIGN_2_OBJECTID);
        }
    }
    if (ac.objectId != 0) {
        // During a livery respawn with an object, the removal is already queued, so queueing it
        // again would remove it twice.
        if (!removalUnderWay) gf_queueRemoval(ac.objectId);
        return;
    }
    gf_logError(fmt::format("{} removing act {}, with objectid=0 ?", "removeAircraftFromSim", acLabel(ac)));
    // No object to take out of the simulator, so no removal notice will ever come: the aircraft leaves
    // its list with the next compaction instead of staying there, removing, for good (which would also
    // swallow every later record of its hexid).
    if (ac.isLive())
        ac.removeFromBuffer = 1;
    else
        ac.removedFromQueue = 1;
}

void parkedLightPattern(SimAircraft& ac) {
    const uint32_t obj = ac.objectId;
    // Only settings not already at 0 are sent. The first call after construction sends them,
    // because both are marked as never sent.
    if (ac.throttleIndex != 0) {
        lf_queueEvent(obj, vsim::kEvThrottleSet, 0);
        ac.throttleIndex = 0;
    }
    // Flaps are never set for rotorcraft.
    if (ac.flapsIndex != 0 && ac.category != static_cast<uint32_t>(AircraftCategory::Rotorcraft)) {
        lf_queueEvent(obj, vsim::kEvFlapsSet, 0);
        ac.flapsIndex = 0;
    }
    lf_queueEvent(obj, vsim::kEvEngineAutoShutdown, 0);
    // Cargo aircraft always have cabin lights off. Others have them on when the draw modulo 10 is
    // below 9: 9 of the 10 residues.
    const uint32_t cabin = ac.cargo ? 0u : (gf_randomDraw() % 10 < 9 ? 1u : 0u);
    // The logo light is always on while parked. Nav lights follow the NAV_LIGHTS_WHILE_PARKED
    // setting, and every other exterior light is off.
    lf_queueEvents(obj, {{vsim::kEvNavLightsSet, NAV_LIGHTS_WHILE_PARKED.value.load() ? 1u : 0u},
                         {vsim::kEvBeaconLightsSet, 0},
                         {vsim::kEvLandingLightsSet, 0},
                         {vsim::kEvTaxiLightsSet, 0},
                         {vsim::kEvStrobesSet, 0},
                         {vsim::kEvLogoLightsSet, 1},
                         {vsim::kEvCabinLightsSet, cabin}});
}
