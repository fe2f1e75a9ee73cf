#include "tests/common/engine_harness.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <list>
#include <mutex>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "airports/parking.h"
#include "app/window_requests.h"
#include "catalogue/catalogue.h"
#include "engine/engine_state.h"
#include "engine/motion_limits.h"
#include "engine/notices.h"
#include "engine/static_jobs.h"
#include "engine/static_parking.h"
#include "feed/feed_intake.h"
#include "foundation/geodesy.h"
#include "foundation/random.h"
#include "foundation/settings.h"
#include "foundation/time_text.h"
#include "shell/run_flags.h"
#include "simlink/commands.h"
#include "tests/common/user_link.h"

namespace {
std::list<std::string> harnessTitles;  // titles the fake catalogue holds (views into them stay valid)

void clearCommandArea() {
    std::lock_guard lock(simQueueMutex);
    positionBackBuffer->clear();
    positionFrontBuffer->clear();
    eventQueue.clear();
    createQueue.clear();
    removeQueue.clear();
}
}  // namespace

EngineHarness::EngineHarness() {
    gf_resetRunFlags();
    sandbox_.emplace(Sandbox::Options{.openLog = false, .resetSettings = false});
    folder = sandbox_->program();
    gf_resetCatalogue();
    gf_resetEngineState();
    gf_resetStaticIdCounter();
    gf_setFeedIntakeOpen(true);
    clearCommandArea();
    staticJobs.clear();
    currentStands.clear();
    currentAirport = CurrentAirport{};
    gf_seedRandom(12345);
    weekSlot.store(WeekSlot{3, 20}.packed());
    categoryHalfSpanNm.fill(0.01);
    userState = UserState{};
    userState.latitude = -40.0;  // far from every scripted aircraft
    userState.longitude = -120.0;
    userOnGround.store(1);
    liveList.reserve(512);  // references to aircraft stay valid while a test adds a few more
    staticList.reserve(256);
}

EngineHarness::~EngineHarness() {
    if (!violations.empty()) {
        // The first findings tell what broke; a fault that repeats every tick would bury them.
        constexpr size_t kShown = 20;
        std::string list;
        for (size_t i = 0; i < violations.size() && i < kShown; ++i) list += "\n  " + violations[i];
        if (violations.size() > kShown) list += fmt::format("\n  ... and {} more", violations.size() - kShown);
        ADD_FAILURE() << "engine harness: " << violations.size() << " invariant violation(s):" << list;
    }
    // Calls the engine makes on the simulator itself fail without a connection and raise the
    // run's stop; the next test starts from a clean run.
    gf_resetRunFlags();
    gf_resetEngineState();
    gf_setFeedIntakeOpen(false);
    clearCommandArea();
    staticJobs.clear();
    currentStands.clear();
    currentAirport = CurrentAirport{};
    gf_resetCatalogue();
    if (userMoved_) forgetUserAircraft();
    sandbox_.reset();
}

std::vector<std::string> EngineHarness::takeViolations() {
    std::vector<std::string> taken;
    taken.swap(violations);
    return taken;
}

void EngineHarness::addType(const std::string& type, AircraftCategory category, double halfSpanNm) {
    knownAircraftTypes.insert(type);
    switch (category) {
    case AircraftCategory::Large: largeTypes.insert(type); break;
    case AircraftCategory::Heavy: heavyTypes.insert(type); break;
    case AircraftCategory::Buzjets: buzjetTypes.insert(type); break;
    case AircraftCategory::Rotorcraft: rotorcraftTypes.insert(type); break;
    case AircraftCategory::HighPerf: highPerfTypes.insert(type); break;
    case AircraftCategory::Light: break;
    }
    wingspanTable[type] = halfSpanNm;
}

void EngineHarness::giveLivery(uint32_t hexid, std::string_view title) {
    std::string own;
    if (title.empty()) {
        own = fmt::format("Test Livery {}", hexid);
        title = own;
    }
    // Titles live as long as the run; the harness keeps them for the test's life.
    auto it = std::find(harnessTitles.begin(), harnessTitles.end(), title);
    if (it == harnessTitles.end()) {
        harnessTitles.emplace_back(title);
        it = std::prev(harnessTitles.end());
    }
    rememberedLiveries[hexid] = *it;
}

TrafficRecord EngineHarness::record(uint32_t hexid, const std::string& callsign, const std::string& type, double lat,
                                    double lon, double altitudeFt, double groundSpeedKt, double trackDeg,
                                    double timestamp) {
    TrafficRecord r;
    r.identity.callsign = callsign;
    r.identity.icaoType = type;
    r.latitude = lat;
    r.longitude = lon;
    r.altitudeFt = altitudeFt;
    r.airborne = altitudeFt > 0.0 ? 1 : 0;
    r.groundSpeedKt = groundSpeedKt;
    r.trackDeg = trackDeg;
    r.airSpeedKt = groundSpeedKt;
    r.timestamp = timestamp;
    r.address = hexid;
    return r;
}

// Defined by the engine, which keeps it to itself.
int64_t gf_nowTicks100ns();

LiveAircraft& EngineHarness::standingLive(uint32_t hexid, const std::string& callsign, uint32_t objectId, double lat,
                                          double lon, MovementPhase phase) {
    TrafficRecord r = record(hexid, callsign, "A320", lat, lon, 0, 0, 0, 100);
    SimAircraft head;
    gf_makeAiRecord(head, r);
    head.id = hexid;
    LiveAircraft& ac = lf_appendLive(LiveAircraft(streamPointOf(r), head, 100.0));
    ac.stream.front().tick = engineTick.load() + 1000000;
    ac.stream.front().engineFlag = 1;
    ac.simState = SimState::Active;
    lf_setLiveObjectId(ac, objectId);
    ac.position[kPosLat] = lat;
    ac.position[kPosLon] = lon;
    ac.onGround = 1;
    ac.setPhase(phase);
    ac.parkedSince = gf_nowTicks100ns();
    return ac;
}

void EngineHarness::handOver(std::vector<TrafficRecord> batch, uint32_t delaySec) {
    // The feed as the engine gets it, each point due as the intake times it: the delay behind the batch's
    // median time stamp. A live batch that finds the last one still pending, or the intake closed, is lost.
    if (delaySec != 30 || (gf_feedIntakeOpen() && gf_pendingFeedSize() == 0)) {
        std::vector<double> stamps;
        for (const auto& r : batch)
            if (std::isfinite(r.timestamp)) stamps.push_back(r.timestamp);
        std::sort(stamps.begin(), stamps.end());
        const double median = stamps.empty() ? 0.0 : stamps[stamps.size() / 2];
        const uint32_t base = engineTick.load() + delaySec * 100u;
        for (const auto& r : batch) {
            // A report no more than a second newer than the last one of its aircraft tells the engine nothing (the
            // merge drops it): a service that repeats an aircraft's last report while it has no newer one does not
            // put the aircraft there at a later time.
            if (std::isfinite(r.timestamp)) {
                const auto last = lastStamp_.find(r.address);
                if (last != lastStamp_.end() && r.timestamp - last->second <= 1.0) continue;
                lastStamp_[r.address] = r.timestamp;
            }
            const double offset =
                std::isfinite(r.timestamp) ? std::clamp((r.timestamp - median) * 100.0, -3.6e5, 3.6e5) : 0.0;
            feedTrack_[r.address].push_back({base + static_cast<uint32_t>(static_cast<int32_t>(offset)), r.latitude,
                                             r.longitude, r.altitudeFt, r.airborne != 0, r.groundSpeedKt});
        }
    }
    double last = 1.0;
    gf_mergeTrafficRecords(batch, delaySec, last);
}

void EngineHarness::answerSimulator() {
    std::vector<SimConnectCreateRequest> creations;
    std::vector<uint32_t> removals;
    {
        std::lock_guard lock(simQueueMutex);
        for (auto& c : createQueue) pendingCreations_.push_back(std::move(c));
        createQueue.clear();
        removals.swap(removeQueue);
        positionsSent += positionFrontBuffer->size();
        positionFrontBuffer->clear();
        eventsSent += eventQueue.size();
        eventQueue.clear();
    }
    const uint32_t now = engineTick.load();
    if (answerCreations) {
        creations.swap(pendingCreations_);
        for (auto& c : creations) {
            if (holdCreation && holdCreation(c)) {
                pendingCreations_.push_back(std::move(c));
                continue;
            }
            const bool live = c.hexid > 10000;
            if (refuseHexids.count(c.hexid)) {
                refused.push_back(c.hexid);
                gf_postEngineNotice(makeCreationAnswer(0, c.hexid, NoticeKind::CreateFailed, c.requestId));
                continue;
            }
            const uint32_t objectId = nextObjectId_++;
            created.push_back({objectId, c.hexid, c.callsign, std::string(c.title), now, live, c.initPosition});
            objects.emplace(objectId, created.back());
            if (live) objectOfHexid[c.hexid] = objectId;
            // The link answers a live creation with the new object's height above the ground.
            double height = live ? 3000.0 : 0.0;
            if (const LiveAircraft* ac = live && groundFt_ ? gf_liveByHexid(c.hexid) : nullptr)
                height = std::max(ac->position[kPosAlt] - *groundFt_, 0.0);
            gf_postEngineNotice(makeCreationAnswer(
                objectId, c.hexid, live ? NoticeKind::LiveCreated : NoticeKind::StaticCreated, c.requestId, height));
        }
    }
    for (uint32_t objectId : removals) {
        removalsSent.insert(objectId);
        removalRequests.push_back(objectId);
    }
    if (answerRemovals) {
        // A removal sent again while it is held gets the one answer; two sent at once are two (and a fault).
        const auto heldBefore = static_cast<std::ptrdiff_t>(pendingRemovals_.size());
        for (uint32_t objectId : removals)
            if (std::find(pendingRemovals_.begin(), pendingRemovals_.begin() + heldBefore, objectId) ==
                pendingRemovals_.begin() + heldBefore)
                pendingRemovals_.push_back(objectId);
        removals.clear();
        std::erase_if(pendingRemovals_, [&](uint32_t objectId) {
            if (holdRemoval && holdRemoval(objectId)) return false;
            removals.push_back(objectId);
            return true;
        });
        for (uint32_t objectId : removals) {
            if (std::find(removed.begin(), removed.end(), objectId) != removed.end())
                violations.push_back(fmt::format("tick {}: object {} removed twice", now, objectId));
            removed.push_back(objectId);
            objects.erase(objectId);
            confirmedAt_.emplace(objectId, now);
            gf_postEngineNotice(makeNotice(objectId, 0, NoticeKind::ObjectRemoved));
        }
    }
}

void EngineHarness::checkInvariants() {
    const uint32_t now = engineTick.load();
    // No object id waits twice for its removal.
    std::vector<uint32_t> queued(removeFifo.begin(), removeFifo.end());
    std::sort(queued.begin(), queued.end());
    if (std::adjacent_find(queued.begin(), queued.end()) != queued.end())
        violations.push_back(fmt::format("tick {}: an object id is queued twice for removal", now));
    for (uint32_t id : queued)
        if (std::find(removed.begin(), removed.end(), id) != removed.end())
            violations.push_back(fmt::format("tick {}: object {} queued again after its removal", now, id));
    // No live aircraft waits for its creation for ever.
    std::map<uint32_t, uint32_t> waiting;
    for (const auto& ac : liveList) {
        if (ac.simState != SimState::Adding2Sim) continue;
        auto it = waitingSince_.find(ac.id);
        const uint32_t since = it == waitingSince_.end() ? now : it->second;
        waiting[ac.id] = since;
        if (tickDiff(now, since) > static_cast<int32_t>(maxCreationWait))
            violations.push_back(fmt::format("tick {}: {} stuck waiting for its creation", now, ac.identity.callsign));
    }
    waitingSince_ = std::move(waiting);
    // Every live aircraft appears once.
    std::vector<uint32_t> ids;
    for (const auto& ac : liveList) ids.push_back(ac.id);
    std::sort(ids.begin(), ids.end());
    if (std::adjacent_find(ids.begin(), ids.end()) != ids.end())
        violations.push_back(fmt::format("tick {}: a hexid is twice in the live list", now));
    // The hexid and object-id indexes hold exactly the aircraft of the list, at their places.
    if (const std::string mismatch = gf_liveIndexMismatch(); !mismatch.empty())
        violations.push_back(fmt::format("tick {}: live index: {}", now, mismatch));
    // An aircraft removing from the simulator has its removal queued or sent: nothing else would ever take
    // it out of its list, and a static one would hold its stand and count as parked for good. (One taken
    // out of its creation queue, or one without an object, leaves its list without any removal.)
    auto removalUnderWay = [&](uint32_t objectId) {
        return objectId != 0 && (std::find(removeFifo.begin(), removeFifo.end(), objectId) != removeFifo.end() ||
                                 removalsSent.count(objectId) != 0);
    };
    for (const auto& s : staticList)
        if (s.simState == SimState::RemovingFromSim && !s.removedFromQueue && !removalUnderWay(s.objectId))
            violations.push_back(fmt::format("tick {}: static {} removing without a queued or sent removal (object {})",
                                             now, s.identity.callsign, s.objectId));
    for (const auto& ac : liveList)
        if (ac.simState == SimState::RemovingFromSim && !ac.removeFromBuffer && !removalUnderWay(ac.objectId))
            violations.push_back(fmt::format("tick {}: {} removing without a queued or sent removal (object {})", now,
                                             ac.identity.callsign, ac.objectId));
    // Every object in the simulator is held by exactly one aircraft, or its removal is under way; an object
    // whose creation notice still waits in the inbox is not yet known to the engine. An aircraft flagged to
    // leave its list without a removal (removeFromBuffer, removedFromQueue) holds nothing: its object would
    // stay in the simulator for good. A static aircraft learns its object id only at the end of its light
    // set-up; until then it holds the object created for its id.
    std::set<uint32_t> announced;
    for (const SimNotice& n : gf_pendingEngineNotices())
        if (n.kind == static_cast<uint32_t>(NoticeKind::LiveCreated) ||
            n.kind == static_cast<uint32_t>(NoticeKind::StaticCreated))
            announced.insert(n.objectId);
    auto leaving = [](const SimAircraft& a) { return a.removeFromBuffer != 0 || a.removedFromQueue != 0; };
    for (const auto& [objectId, object] : objects) {
        if (removalUnderWay(objectId) || announced.count(objectId) != 0) continue;
        size_t holders = 0;
        for (const auto& ac : liveList) holders += ac.objectId == objectId && !leaving(ac);
        for (const auto& s : staticList)
            holders +=
                !leaving(s) && (s.objectId == objectId || (!object.live && s.objectId == 0 &&
                                                           s.simState == SimState::Adding2Sim && s.id == object.hexid));
        if (holders == 1 || !objectsReported_.insert(objectId).second) continue;
        if (holders == 0)
            violations.push_back(
                fmt::format("tick {}: object {} ({}) is in the simulator, held by no aircraft and with no removal "
                            "under way",
                            now, objectId, object.callsign));
        else
            violations.push_back(
                fmt::format("tick {}: object {} ({}) is held by {} aircraft", now, objectId, object.callsign, holders));
    }
    // An aircraft whose object is being removed is removing (or being created again with another livery):
    // one set back to active would count as in the simulator after its object is gone.
    auto checkHolder = [&](const SimAircraft& ac) {
        if (ac.objectId == 0 || !removalUnderWay(ac.objectId) || ac.simState == SimState::RemovingFromSim ||
            ac.simState == SimState::LiveryRespawn || !objectsReported_.insert(ac.objectId).second)
            return;
        violations.push_back(fmt::format("tick {}: {} is {} while the removal of its object {} is under way", now,
                                         ac.identity.callsign, simStateName(ac.simState), ac.objectId));
    };
    for (const auto& ac : liveList) checkHolder(ac);
    for (const auto& s : staticList) checkHolder(s);
    // A removal notice is drained on the next tick: an aircraft still in its list after that waits for good.
    auto confirmedLongAgo = [&](uint32_t objectId) {
        auto it = confirmedAt_.find(objectId);
        return objectId != 0 && it != confirmedAt_.end() && tickDiff(now, it->second) >= 1;
    };
    for (const auto& s : staticList)
        if (confirmedLongAgo(s.objectId))
            violations.push_back(fmt::format("tick {}: static {} still listed after its removal was confirmed", now,
                                             s.identity.callsign));
    for (const auto& ac : liveList)
        if (confirmedLongAgo(ac.objectId))
            violations.push_back(
                fmt::format("tick {}: {} still listed after its removal was confirmed", now, ac.identity.callsign));
}

void EngineHarness::notePositionsSent() {
    const uint32_t now = engineTick.load();
    std::lock_guard lock(simQueueMutex);
    for (const PositionUpdate& p : *positionFrontBuffer) {
        auto& track = simTrack_[p.objectId];
        if (track.empty() || tickDiff(now, track.back().tick) >= 100)
            track.push_back({now, p.position.latitude, p.position.longitude});
    }
}

void EngineHarness::checkFeedFollowed() {
    const uint32_t now = engineTick.load();
    if (tickDiff(now, lastFeedCheck_) >= 0 && tickDiff(now, lastFeedCheck_) < 100) return;
    lastFeedCheck_ = now;
    constexpr int32_t kMinute = 6000;
    const uint32_t from = now - 2 * kMinute;  // the feed's minute starts here, the simulator's two minutes too
    auto span = [](const std::vector<TrackSample>& track, uint32_t begin, uint32_t end) {
        const TrackSample* first = nullptr;
        double farthest = 0.0;
        for (const auto& s : track) {
            if (tickDiff(s.tick, begin) < 0 || tickDiff(s.tick, end) > 0) continue;
            if (!first)
                first = &s;
            else
                farthest = std::max(farthest, gf_distanceNm(LatLon{first->latitude, first->longitude},
                                                            LatLon{s.latitude, s.longitude}));
        }
        return farthest;
    };
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> inSim;
    for (const auto& ac : liveList) {
        if (ac.simState != SimState::Active || ac.objectId == 0 || ac.removeFromBuffer || ac.removedFromQueue) continue;
        auto it = inSimSince_.find(ac.id);
        const uint32_t since = it != inSimSince_.end() && it->second.first == ac.objectId ? it->second.second : now;
        inSim[ac.id] = {ac.objectId, since};
        checkFeedKept(ac, since);
        if (tickDiff(now, since) < 2 * kMinute || standingReported_.count(ac.id) != 0) continue;
        auto feed = feedTrack_.find(ac.id);
        if (feed == feedTrack_.end()) continue;
        const double feedNm = span(feed->second, from, from + kMinute);
        if (feedNm <= feedMoveNm) continue;
        const double simNm = span(simTrack_[ac.objectId], from, now);
        if (simNm >= simMoveNm) continue;
        standingReported_.insert(ac.id);
        violations.push_back(fmt::format("tick {}: {} stands still in the simulator ({:.2f} nm in two minutes) while "
                                         "its feed moved {:.1f} nm in a minute",
                                         now, ac.identity.callsign, simNm, feedNm));
    }
    inSimSince_ = std::move(inSim);
    for (auto it = lastCheckedAt_.begin(); it != lastCheckedAt_.end();)
        it = inSimSince_.count(it->first) != 0 ? std::next(it) : lastCheckedAt_.erase(it);
    // What lies before the windows is of no use any more.
    auto old = [&](const TrackSample& s) { return tickDiff(s.tick, from) < 0; };
    for (auto it = feedTrack_.begin(); it != feedTrack_.end();) {
        std::erase_if(it->second, old);
        it = it->second.empty() ? feedTrack_.erase(it) : std::next(it);
    }
    for (auto it = simTrack_.begin(); it != simTrack_.end();) {
        std::erase_if(it->second, old);
        it = it->second.empty() ? simTrack_.erase(it) : std::next(it);
    }
}

void EngineHarness::reportGround(double elevationFt, double cgFt) {
    groundFt_ = elevationFt;
    groundCgFt_ = cgFt;
}

void EngineHarness::reportGroundUnderObjects() {
    if (!groundFt_ || engineTick.load() % 20 != 0) return;
    for (const auto& ac : liveList) {
        if (ac.objectId == 0 || objects.count(ac.objectId) == 0) continue;
        if (cgReported_.insert(ac.objectId).second)
            gf_postEngineNotice(
                makeNotice(ac.objectId, ac.id, NoticeKind::StaticCg, groundCgFt_, 0.6 * 0.017453292519943295));
        const double height = std::max(ac.position[kPosAlt] - *groundFt_, 0.0);
        if (height > 2500.0) continue;
        gf_postEngineNotice(
            makeNotice(ac.objectId, height <= groundCgFt_ + 1.0 ? 1u : 0u, NoticeKind::GroundInfo, *groundFt_, height));
    }
}

namespace {
// Feed points further apart than this leave the time between them unknown.
constexpr int32_t kFeedGapTicks = 2000;
// A step between two feed points faster than this many times the faster speed they report, and kJumpMarginKt more,
// is a jump of the feed's position that no aircraft flies.
constexpr double kJumpFactor = 2.0;
constexpr double kJumpMarginKt = 50.0;
// So is a step that goes further than its speed covers by more than this (nm), and it is taken back as fast as these.
constexpr double kJumpNm = 0.3;
constexpr double kCatchUpShare = 0.1, kCatchUpMarginKt = 20.0;
// A report this far off the line through its neighbours is a stray altitude: far more than a transponder's readings
// jump by (up to 500 ft), less than a stale or absurd altitude lies off (1000 ft and more).
constexpr double kStrayFt = 700.0;
// The feed's altitude at a time is the line through its reports within this of it.
constexpr double kFeedLineTicks = 500.0;
// Reports within kLevelsLineTicks that spread this far about their line disagree.
constexpr double kLevelsLineTicks = 2500.0;
constexpr double kLevelJumpFt = 250.0;
// How far beyond the spread of reports that disagree an aircraft may fly.
constexpr double kOnALevelFt = 150.0;
// Faster than this a feed in the air moves: a position it repeats is stale.
constexpr double kMovingInAirKt = 30.0;
}  // namespace

namespace {

// How far inside a corner of its feed's way in the air, near now, an aircraft passes that turns no faster than its
// category may: R (1 / cos(half the turn) - 1), R the radius of that turn at its feed's speed. A feed whose positions
// come seconds apart draws a corner where its aircraft turned in an arc, and one sharper than any aircraft of its kind
// turns (80 degrees in 10 s at 458 kt) is cut by nearly a mile. Near the corner is while the aircraft is within the
// time its arc takes, and the way back onto the next leg as long again, of it.
template <typename Sample>
double cornerCutNm(const std::vector<Sample>& track, uint32_t now, const LiveAircraft& ac) {
    constexpr double kLeastLegNm = 0.05;
    constexpr double kMostHalfTurnRad = 75.0 * 0.017453292519943295;
    constexpr double kAroundSec = 20.0;
    const double rateRadPerSec = limits::airLimitsOf(ac).turnDegPerSec * 0.017453292519943295;
    double most = 0.0;
    for (size_t i = 1; i + 1 < track.size(); ++i) {
        const auto& a = track[i - 1];
        const auto& p = track[i];
        const auto& b = track[i + 1];
        if (!a.airborne || !p.airborne || !b.airborne) continue;
        const LatLon la{a.latitude, a.longitude}, lp{p.latitude, p.longitude}, lb{b.latitude, b.longitude};
        if (gf_distanceNm(la, lp) < kLeastLegNm || gf_distanceNm(lp, lb) < kLeastLegNm) continue;
        const double turn =
            std::fabs(std::remainder(gf_initialBearing(lp, lb) - gf_initialBearing(la, lp), 2.0 * 3.141592653589793));
        const double half = std::min(0.5 * turn, kMostHalfTurnRad);
        const double nearSec = (turn + 2.0 * std::tan(half)) / rateRadPerSec + kAroundSec;
        if (std::fabs(tickDiff(p.tick, now)) * 0.01 > nearSec) continue;
        const double radiusNm = std::max(p.speedKt, 0.0) / 3600.0 / rateRadPerSec;
        most = std::max(most, radiusNm * (1.0 / std::cos(half) - 1.0));
    }
    return most;
}

}  // namespace

void EngineHarness::checkFeedKept(const LiveAircraft& ac, uint32_t since) {
    const uint32_t now = engineTick.load();
    const std::pair<double, double> here{ac.position[kPosLat], ac.position[kPosLon]};
    const auto last = lastCheckedAt_.find(ac.id);
    const bool moves = last != lastCheckedAt_.end() && last->second != here;
    lastCheckedAt_[ac.id] = here;
    auto feed = feedTrack_.find(ac.id);
    if (feed == feedTrack_.end()) return;
    // The feed's two points around now (the last such pair when the feed came twice for one time). Where the
    // aircraft was missing from the feed for a while, the feed does not say where it was.
    const TrackSample* before = nullptr;
    const TrackSample* after = nullptr;
    const auto& track = feed->second;
    for (size_t i = 0; i + 1 < track.size(); ++i) {
        if (tickDiff(track[i].tick, now) <= 0 && tickDiff(track[i + 1].tick, now) >= 0 &&
            tickDiff(track[i + 1].tick, track[i].tick) <= kFeedGapTicks) {
            before = &track[i];
            after = &track[i + 1];
        }
        // After a gap, or a jump of the feed's position that the aircraft cannot have flown, the aircraft rejoins its
        // feed as after its creation: from the first point past the gap, and from the jump's start (across the jump
        // the feed says nothing of where the aircraft is).
        const TrackSample& a = track[i];
        const TrackSample& b = track[i + 1];
        const int32_t step = tickDiff(b.tick, a.tick);
        const double stepKt =
            step > 0 ? gf_distanceNm(LatLon{a.latitude, a.longitude}, LatLon{b.latitude, b.longitude}) * 360000.0 / step
                     : 0.0;
        // A jump puts the aircraft behind by what the step covers beyond its speed, which it takes back no faster
        // than a tenth of its speed and kCatchUpMarginKt more: its checks wait as long again.
        const double fastestKt = std::max(a.speedKt, b.speedKt);
        const double beyondNm = std::max(stepKt - fastestKt, 0.0) * step / 360000.0;
        const bool jump = stepKt > kJumpFactor * fastestKt + kJumpMarginKt || beyondNm > kJumpNm;
        const uint32_t rejoinFrom = step > kFeedGapTicks ? b.tick : a.tick;
        if ((step > kFeedGapTicks || jump) && tickDiff(rejoinFrom, now) <= 0 && tickDiff(rejoinFrom, since) > 0) {
            const double catchUpKt = kCatchUpShare * fastestKt + kCatchUpMarginKt;
            since = rejoinFrom + (jump ? static_cast<uint32_t>(beyondNm / catchUpKt * 360000.0) : 0u);
        }
    }
    if (!before) return;
    // A report far off the line through its neighbours is a stray (a stale or absurd altitude) that the engine does
    // not follow: between it and its neighbours the feed does not say how high the aircraft is.
    auto stray = [&](const TrackSample* p) {
        const size_t i = static_cast<size_t>(p - track.data());
        if (i == 0 || i + 1 >= track.size() || !track[i - 1].airborne || !track[i + 1].airborne) return false;
        const int32_t whole = tickDiff(track[i + 1].tick, track[i - 1].tick);
        const double f = whole > 0 ? static_cast<double>(tickDiff(p->tick, track[i - 1].tick)) / whole : 0.0;
        const double line = track[i - 1].altitudeFt + f * (track[i + 1].altitudeFt - track[i - 1].altitudeFt);
        return std::fabs(p->altitudeFt - line) > kStrayFt;
    };
    const bool strayAround = stray(before) || stray(after);
    const int32_t span = tickDiff(after->tick, before->tick);
    const double f = span > 0 ? static_cast<double>(tickDiff(now, before->tick)) / span : 0.0;
    const double altitude = ac.position[kPosAlt];
    if (tickDiff(now, since) >= kAltitudeCheckFromTicks && !ac.onGround && before->airborne && after->airborne &&
        !strayAround && altitude - groundFt_.value_or(0.0) < kAltitudeCheckBelowFt &&
        altitudeReported_.count(ac.id) == 0) {
        // The feed's altitude without the noise of single reports: the least-squares line through its reports within
        // 5 s but the strays, where it has three there and all in the air; else the line between the two around now.
        double st = 0.0, sa = 0.0, stt = 0.0, sta = 0.0, count = 0.0;
        bool ground = false;
        for (const TrackSample& q : track) {
            const double t = tickDiff(q.tick, now);
            if (std::fabs(t) > kFeedLineTicks) continue;
            ground = ground || !q.airborne;
            if (stray(&q)) continue;
            st += t;
            sa += q.altitudeFt;
            stt += t * t;
            sta += t * q.altitudeFt;
            count += 1.0;
        }
        const double spread = count * stt - st * st;
        double fed = before->altitudeFt + f * (after->altitudeFt - before->altitudeFt);
        if (count >= 3.0 && !ground && spread > 0.0) fed = (sa - (count * sta - st * sa) / spread * st) / count;
        // Reports that disagree by more than the bound (two levels that they take in turn, a second source a few
        // hundred feet off) cannot tell which of them is true: there the aircraft is held to within kOnALevelFt of
        // their spread about their line over kLevelsLineTicks, wherever they spread kLevelJumpFt at least.
        bool onALevel = false;
        {
            double lt = 0.0, la = 0.0, ltt = 0.0, lta = 0.0, k = 0.0;
            for (const TrackSample& q : track) {
                const double t = tickDiff(q.tick, now);
                if (std::fabs(t) > kLevelsLineTicks || !q.airborne || stray(&q)) continue;
                lt += t;
                la += q.altitudeFt;
                ltt += t * t;
                lta += t * q.altitudeFt;
                k += 1.0;
            }
            const double lspread = k * ltt - lt * lt;
            if (k >= 3.0 && lspread > 0.0) {
                const double slope = (k * lta - lt * la) / lspread;
                const double level = (la - slope * lt) / k;
                double lowest = 0.0, highest = 0.0;
                for (const TrackSample& q : track) {
                    const double t = tickDiff(q.tick, now);
                    if (std::fabs(t) > kLevelsLineTicks || !q.airborne || stray(&q)) continue;
                    const double off = q.altitudeFt - level - slope * t;
                    lowest = std::min(lowest, off);
                    highest = std::max(highest, off);
                }
                const double here = altitude - level;
                onALevel =
                    highest - lowest >= kLevelJumpFt && here >= lowest - kOnALevelFt && here <= highest + kOnALevelFt;
            }
        }
        if (std::fabs(altitude - fed) > feedAltitudeFt && !onALevel) {
            violations.push_back(fmt::format("tick {}: {} flies at {:.0f} ft, {:.0f} ft {} its feed's {:.0f} ft", now,
                                             ac.identity.callsign, altitude, std::fabs(altitude - fed),
                                             altitude > fed ? "above" : "below", fed));
        }
    }
    // A position that a feed in the air repeats while it reports a speed is stale (its positions stand, then jump on):
    // from it to the next report the feed does not say where the aircraft is.
    auto standsInAir = [&](const TrackSample* p) {
        const size_t i = static_cast<size_t>(p - track.data());
        return i > 0 && p->airborne && p->speedKt > kMovingInAirKt && track[i - 1].latitude == p->latitude &&
               track[i - 1].longitude == p->longitude;
    };
    if (tickDiff(now, since) >= kPositionCheckFromTicks && moves && !ac.goAround && !ac.holding &&
        !standsInAir(before) && !standsInAir(after) && positionReported_.count(ac.id) == 0) {
        // Between two points close together the straight line is near enough to the great circle.
        const LatLon fed{before->latitude + f * (after->latitude - before->latitude),
                         before->longitude + f * (after->longitude - before->longitude)};
        const double off = gf_distanceNm(fed, LatLon{here.first, here.second});
        if (off > feedPositionNm + (ac.onGround ? 0.0 : cornerCutNm(track, now, ac))) {
            positionReported_.insert(ac.id);
            violations.push_back(fmt::format("tick {}: {} is {:.2f} nm from where its feed puts it ({})", now,
                                             ac.identity.callsign, off, phaseName(ac.phase)));
        }
    }
}

void EngineHarness::tick(int n) {
    for (int i = 0; i < n; ++i) {
        gf_engineTick();
        notePositionsSent();
        answerSimulator();
        reportGroundUnderObjects();
        checkInvariants();
        checkFeedFollowed();
    }
}

void EngineHarness::serveWindowRequests() {
    gf_serveWindowRequests();
    checkInvariants();
}

void EngineHarness::moveUser(double lat, double lon, double altitudeFt, bool onGround, double groundSpeedKt) {
    userMoved_ = true;
    reportUserAircraft(lat, lon, altitudeFt, onGround, groundSpeedKt);
    userState = gf_linkUserState();
}

bool EngineHarness::tickUntil(const std::function<bool()>& done, int maxTicks) {
    for (int i = 0; i < maxTicks; ++i) {
        if (done()) return true;
        tick();
    }
    return done();
}
