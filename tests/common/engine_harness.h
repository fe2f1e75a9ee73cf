#pragma once
// A deterministic engine for tests: scripted feed batches, a fake simulator that answers the
// creations and removals of the command area, stepped ticks, seeded random numbers, a fixed
// week slot, temporary program and AppData folders, and invariants checked after every tick. A harness
// that found a violation fails the running test when it ends, listing what it found.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/aircraft.h"
#include "feed/traffic_record.h"
#include "simlink/commands.h"
#include "tests/common/sandbox.h"

class EngineHarness {
public:
    EngineHarness();
    ~EngineHarness();
    EngineHarness(const EngineHarness&) = delete;
    EngineHarness& operator=(const EngineHarness&) = delete;

    // Catalogue: a known type of a category with a half span.
    void addType(const std::string& type, AircraftCategory category, double halfSpanNm = 0.01);
    // Gives the live aircraft with this hexid a livery before it spawns (by default one of its own,
    // "Test Livery <hexid>", so that a refused creation spoils no other aircraft's livery).
    void giveLivery(uint32_t hexid, std::string_view title = {});

    // One feed record (timestamp in seconds; altitude 0 = on the ground).
    static TrafficRecord record(uint32_t hexid, const std::string& callsign, const std::string& type, double lat,
                                double lon, double altitudeFt, double groundSpeedKt, double trackDeg, double timestamp);
    // An active live aircraft standing still on the ground at a position (its one point far in the future),
    // with its object id; the caller gives the fake simulator the object where the test needs it.
    static LiveAircraft& standingLive(uint32_t hexid, const std::string& callsign, uint32_t objectId, double lat,
                                      double lon, MovementPhase phase);
    // Hands a batch to the engine as the traffic reader would (30 s for live answers).
    void handOver(std::vector<TrafficRecord> batch, uint32_t delaySec = 30);

    // Runs n engine ticks; after each the fake simulator answers and the invariants are checked:
    // no object id queued twice or again after its removal; no live aircraft waiting for its creation
    // for ever, none twice in the list, the live indexes right; no aircraft, static or live, removing
    // without its removal queued or sent; no aircraft still in its list a tick after its removal notice;
    // every object the fake simulator holds held by exactly one aircraft of the lists, or its removal
    // queued or sent (so none is left behind when its aircraft leaves); no aircraft other than a
    // removing one whose object's removal is under way; no live aircraft standing still in the
    // simulator while its feed moves on (below); and every live aircraft where its feed puts it (below).
    void tick(int n = 1);
    // Ticks until the predicate holds (at most maxTicks); true when it held.
    bool tickUntil(const std::function<bool()>& done, int maxTicks);
    // Serves the window's requests as the main loop does before a tick; the invariants are checked
    // after them as after a tick.
    void serveWindowRequests();
    // Moves the user aircraft: the simulator link gets its state and on-ground answers as from the
    // simulator (steps of more than 10 nm count as a teleport), and the engine's copy follows at once.
    void moveUser(double lat, double lon, double altitudeFt, bool onGround, double groundSpeedKt = 0.0);
    // The fake simulator gets a flat ground at this elevation and reports it as the simulator link does: a new
    // live object's height above it comes with its creation answer; then every 20 ticks each live object's
    // static centre of gravity (once) and, up to 2500 ft above the ground, its height and whether it touches the
    // ground (at most the centre of gravity's height + 1 ft above it). The altitude check below measures
    // heights from this ground (from 0 ft without it).
    void reportGround(double elevationFt, double cgFt = 9.0);

    // Fake simulator.
    struct Created {
        uint32_t objectId;
        uint32_t hexid;
        std::string callsign;
        std::string title;
        uint32_t tick;  // engine tick at which the creation reached the simulator
        bool live;
        vsim::InitPosition init{};  // where the creation placed the object (degrees, feet, on the ground or not)
    };
    std::vector<Created> created;                // accepted creations in order
    std::vector<uint32_t> refused;               // hexids whose creation was refused
    std::vector<uint32_t> removed;               // object ids removed, in order
    std::set<uint32_t> removalsSent;             // object ids whose removal reached the simulator (answered or not)
    std::vector<uint32_t> removalRequests;       // every removal that reached the simulator, in order (answered or not)
    std::set<uint32_t> refuseHexids;             // creations of these ids are refused
    std::map<uint32_t, uint32_t> objectOfHexid;  // live objects in the simulator
    std::map<uint32_t, Created> objects;         // every object the simulator holds, by object id
    size_t positionsSent = 0;
    size_t eventsSent = 0;
    bool answerCreations = true;
    bool answerRemovals = true;
    // While answerCreations is on, a creation for which this holds stays unanswered for now (asked again
    // every tick): a test delays one answer and lets the others through.
    std::function<bool(const SimConnectCreateRequest&)> holdCreation;
    // While answerRemovals is on, a removal of an object for which this holds stays unanswered for now (asked
    // again every tick, and answered once however often it was sent): a test delays one confirmation, or
    // withholds it for good, and lets the others through.
    std::function<bool(uint32_t objectId)> holdRemoval;

    // The invariant checker's findings (empty when every tick was sound). Whatever is left here when the
    // harness ends fails the test; a test that breaks an invariant on purpose takes its findings out.
    std::vector<std::string> violations;
    std::vector<std::string> takeViolations();
    // Ticks an aircraft may wait in adding2sim before it counts as stuck.
    uint32_t maxCreationWait = 6000;
    // A live aircraft whose feed takes it more than feedMoveNm from where it was within a minute of due
    // points also moves in the simulator: in that minute and the next (the engine may run up to a minute
    // late), the positions sent for its object take it at least simMoveNm from the first of them. Only an
    // aircraft that was in the simulator, with one object and not removing, for those two minutes counts.
    double feedMoveNm = 1.0;
    double simMoveNm = 0.25;
    // A live aircraft follows its feed: where the feed has points before and after the time, at most 20 s
    // apart, the aircraft is compared with the feed between them, once a second. In the air below 3000 ft above
    // the ground, once it has been in the simulator for 20 s, it flies within feedAltitudeFt of the feed's altitude
    // (where both points are in the air): the least-squares line through its reports within 5 s, so that the noise of
    // single reports is not taken for it. Once it has been there for 60 s and moves, on the ground or in the air,
    // it is within feedPositionNm of the feed's position (in the air near a corner of the feed's way, as much further
    // as the category's tightest arc cuts inside it); exempt are an aircraft that goes around, one that holds
    // and one on its way out of the simulator. After a gap of more than 20 s in its feed, the aircraft has as long
    // again to rejoin the feed as after its creation, and so it has from the start of a jump of the feed's position that
    // it cannot have flown (faster than twice the speed the feed reports, and 50 kt more). A report more than 1000 ft
    // off the line through its neighbours is a stray that the engine does not follow: no altitude is compared next to
    // it. Nor is a position next to one that a feed in the air repeats (its positions stand, then jump on).
    double feedAltitudeFt = 300.0;
    double feedPositionNm = 0.5;
    // When the checks start, in ticks after the aircraft entered the simulator (as the once-a-second check first
    // found it active), or after the first feed point past a gap of more than 20 s: its altitude 20 s after, its
    // position 60 s after.
    static constexpr int32_t kAltitudeCheckFromTicks = 2000;
    static constexpr int32_t kPositionCheckFromTicks = 6000;
    // The altitude is checked only up to this height above the ground (ft).
    static constexpr double kAltitudeCheckBelowFt = 3000.0;

    std::filesystem::path folder;  // temporary program folder (the working directory)

private:
    void answerSimulator();
    void checkInvariants();
    void notePositionsSent();
    void checkFeedFollowed();
    void checkFeedKept(const LiveAircraft& ac, uint32_t since);
    void reportGroundUnderObjects();
    uint32_t nextObjectId_ = 100;
    std::vector<SimConnectCreateRequest> pendingCreations_;
    std::vector<uint32_t> pendingRemovals_;      // object ids whose removal holdRemoval keeps unanswered
    std::map<uint32_t, uint32_t> waitingSince_;  // hexid -> tick it entered adding2sim
    std::map<uint32_t, uint32_t> confirmedAt_;   // object id -> tick its removal notice was posted
    std::set<uint32_t> objectsReported_;         // object ids already named in a violation (once each)
    struct TrackSample {
        uint32_t tick;  // engine tick at which the feed point is due, or at which the position was sent
        double latitude, longitude;
        double altitudeFt = 0.0;  // the feed's (0 on the ground)
        bool airborne = false;
        double speedKt = 0.0;  // the feed's ground speed
    };
    std::map<uint32_t, std::vector<TrackSample>> feedTrack_;        // hexid -> the feed points handed over
    std::map<uint32_t, double> lastStamp_;                          // hexid -> time stamp of its last feed point
    std::map<uint32_t, std::vector<TrackSample>> simTrack_;         // object id -> a position sent each second
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> inSimSince_;  // hexid -> object id, tick it was active since
    std::set<uint32_t> standingReported_;                           // hexids named standing still (once each)
    std::set<uint32_t> altitudeReported_;                           // hexids named off their feed's altitude
    std::set<uint32_t> positionReported_;                           // hexids named away from their feed
    std::map<uint32_t, std::pair<double, double>> lastCheckedAt_;   // hexid -> position at the last check
    std::optional<double> groundFt_;                                // the fake simulator's ground
    double groundCgFt_ = 9.0;
    std::set<uint32_t> cgReported_;  // objects whose static centre of gravity was reported
    uint32_t lastFeedCheck_ = 0;
    std::optional<Sandbox> sandbox_;
    bool userMoved_ = false;
};
