#include "tools/rtstub/rt_stub.h"

#include <cmath>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>

#include <fmt/format.h>
#include <httplib.h>

#include "tools/rtstub/recorded_play.h"

namespace rtstub {

namespace {

// One point of a scripted track, with t in play seconds. A heading or ias of -1 means the point
// has none; sample and aircraftArray test for this with >= 0.
struct TrackPoint {
    double t = 0, lat = 0, lon = 0, alt = 0, gs = 0, track = 0, vs = 0, heading = -1, ias = -1, roll = 0;
};

// One scripted aircraft. Its points are in non-decreasing t, which loadScenario enforces.
struct Track {
    std::string hex, callsign, type, registration, origin, destination, category, source;
    std::vector<TrackPoint> points;
};

// qnh is kept as raw JSON, so a scenario can give any JSON value and the weather answer passes it
// on unchanged.
struct Station {
    std::string icao;
    double lat = 0, lon = 0;
    nlohmann::json qnh = 1013;
    std::string metar;
};

// A negative expiryDays makes auth fail with 402. Otherwise the expiry sent is the Unix time now
// plus expiryDays * 86400.
struct License {
    std::string license;
    int type = 1;
    double expiryDays = 365;
};

// Stored in sessions under the GUID handed out by auth.
struct Session {
    std::string license;
    int type = 1;
};

// Gives the fallback when the key is missing or its value is not a JSON number, so the string "5"
// also gives the fallback.
double num(const nlohmann::json& j, const char* key, double fallback) {
    auto it = j.find(key);
    return (it != j.end() && it->is_number()) ? it->get<double>() : fallback;
}

// Gives the fallback when the key is missing or its value is not a JSON string.
std::string str(const nlohmann::json& j, const char* key, const std::string& fallback = {}) {
    auto it = j.find(key);
    return (it != j.end() && it->is_string()) ? it->get<std::string>() : fallback;
}

// Interpolates along the shorter arc. For a=350, b=10, f=0.5: d = fmod(200,360)-180 = 20, then r =
// fmod(350+10+360,360) = 0, not the 180 that plain interpolation would give.
double angleLerp(double a, double b, double f) {
    double d = std::fmod(b - a + 540.0, 360.0) - 180.0;
    double r = std::fmod(a + d * f + 360.0, 360.0);
    return r;
}

// Accepts only a value that std::stod consumes to its end, so "12abc" gives none. Empty or
// out-of-range text makes stod throw, which also gives none.
std::optional<double> formNumber(const std::map<std::string, std::string>& form, const char* key) {
    auto it = form.find(key);
    if (it == form.end()) return std::nullopt;
    try {
        std::size_t used = 0;
        double v = std::stod(it->second, &used);
        if (used != it->second.size()) return std::nullopt;
        return v;
    } catch (...) {
        return std::nullopt;
    }
}

// The error status travels in the JSON body. The /v4 route sets no HTTP status from it.
nlohmann::json failure(int status, const std::string& message) { return {{"status", status}, {"message", message}}; }

}  // namespace

// Everything below is guarded by mutex, except http, thread and stopping, which the server thread
// and stop() use directly.
struct Server::Impl {
    mutable std::mutex mutex;
    // scenario
    std::string serverName = "rtstub";
    // rrl goes out in traffic answers. wrrl goes out in auth and weather answers.
    int rrl = 2000;
    int wrrl = 2000;
    bool loop = true;
    bool singleSession = false;
    std::vector<License> licenses;
    std::vector<Station> stations;
    std::vector<Track> tracks;
    std::vector<RecordedPlay> recorded;
    // Kept as given by the scenario and read entry by entry on each parkedtraffic request.
    nlohmann::json parked = nlohmann::json::array();
    // The loop period: the largest of the track end times, the recorded lengths and loopSec. At 0,
    // looped leaves the time unchanged.
    double duration = 0;
    // sessions and scripting
    std::map<std::string, Session> sessions;
    // A FIFO queue per endpoint. The front reply is used until its times count runs out; a times
    // of 0 or less is never popped, so that reply repeats on every request.
    std::map<std::string, std::deque<ScriptedReply>> scripts;
    // Every /v4 request in arrival order, including those later answered by a script.
    std::vector<ReceivedRequest> received;
    std::optional<double> pinnedPlay;
    std::optional<double> pinnedUnix;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    // Fixed seed, so the GUIDs come out in the same sequence on every run.
    std::mt19937_64 random{12345};
    // server
    httplib::Server http;
    std::thread thread;
    // Set by stop() so that scripted delays in handler threads end early.
    std::atomic<bool> stopping{false};

    // Seconds since started, which start() resets, unless a test pinned the play time.
    double playTime() const {
        if (pinnedPlay) return *pinnedPlay;
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    double unixTime() const {
        if (pinnedUnix) return *pinnedUnix;
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    }

    // The play time within the current round of the loop.
    double looped(double t) const { return (loop && duration > 0) ? std::fmod(t, duration) : t; }

    // Example: points at t=0 and t=600 and a play time of 150 give f = 0.25. Outside the first and
    // last point the aircraft is absent, so with loop on it disappears at the end of its points
    // until the round wraps, e.g. t=700 with duration 600 samples 100. Two points at one time give
    // f = 0, i.e. the earlier one.
    std::optional<TrackPoint> sample(const Track& track, double t) const {
        if (track.points.empty()) return std::nullopt;
        t = looped(t);
        if (t < track.points.front().t || t > track.points.back().t) return std::nullopt;
        for (std::size_t i = 0; i + 1 < track.points.size(); ++i) {
            const auto& a = track.points[i];
            const auto& b = track.points[i + 1];
            if (t >= a.t && t <= b.t) {
                double f = (b.t > a.t) ? (t - a.t) / (b.t - a.t) : 0.0;
                TrackPoint p = a;
                p.t = t;
                p.lat = a.lat + (b.lat - a.lat) * f;
                p.lon = a.lon + (b.lon - a.lon) * f;
                p.alt = a.alt + (b.alt - a.alt) * f;
                p.gs = a.gs + (b.gs - a.gs) * f;
                p.vs = a.vs + (b.vs - a.vs) * f;
                p.track = angleLerp(a.track, b.track, f);
                // If only one end has a heading, p keeps a's heading as copied above, which may be
                // -1.
                if (a.heading >= 0 && b.heading >= 0) p.heading = angleLerp(a.heading, b.heading, f);
                if (a.ias >= 0 && b.ias >= 0) p.ias = a.ias + (b.ias - a.ias) * f;
                p.roll = a.roll + (b.roll - a.roll) * f;
                return p;
            }
        }
        return track.points.back();
    }

    // The 48-element array of one aircraft.
    static nlohmann::json aircraftArray(const Track& tr, const TrackPoint& p, double stamp) {
        nlohmann::json a = nlohmann::json::array();
        for (int i = 0; i < 48; ++i) a.push_back(nullptr);
        a[0] = tr.hex;
        a[1] = p.lat;
        a[2] = p.lon;
        a[3] = p.track;
        a[4] = std::round(p.alt);
        a[5] = p.gs;
        a[6] = "1000";
        a[7] = "RTSTUB";
        a[8] = tr.type.empty() ? nlohmann::json("ZZZZ") : nlohmann::json(tr.type);
        a[9] = tr.registration.empty() ? nlohmann::json("null") : nlohmann::json(tr.registration);
        a[10] = stamp;
        a[11] = tr.origin.empty() ? nlohmann::json("null") : nlohmann::json(tr.origin);
        a[12] = tr.destination.empty() ? nlohmann::json("null") : nlohmann::json(tr.destination);
        a[13] = tr.callsign.empty() ? nlohmann::json("null") : nlohmann::json(tr.callsign);
        // On-ground flag. For example, taxiing at 20 kt with alt 0 gives 1, and so does any point
        // below 40 kt even at altitude.
        a[14] = (p.alt <= 0 || p.gs < 40) ? 1 : 0;
        a[15] = p.vs;
        a[16] = tr.callsign;
        a[17] = tr.source.empty() ? nlohmann::json("adsb_icao") : nlohmann::json(tr.source);
        a[18] = std::round(p.alt);
        a[20] = p.ias >= 0 ? nlohmann::json(p.ias) : nlohmann::json(-1);
        a[21] = p.gs;
        a[23] = p.roll;
        a[25] = p.heading >= 0 ? nlohmann::json(p.heading) : nlohmann::json(p.track);
        a[26] = p.heading >= 0 ? nlohmann::json(p.heading) : nlohmann::json(p.track);
        a[28] = tr.category.empty() ? nlohmann::json("null") : nlohmann::json(tr.category);
        return a;
    }

    // t is play time and stamp is the Unix stamp for the answer. The box is inclusive on every
    // edge. A scripted track sharing a hex with another scripted track is not rejected at load,
    // and the later one in the list overwrites the earlier here.
    nlohmann::json snapshot(double t, double stamp, double top, double bottom, double left, double right) const {
        nlohmann::json data = nlohmann::json::object();
        for (const auto& tr : tracks) {
            auto p = sample(tr, t);
            if (!p || p->lat > top || p->lat < bottom || p->lon < left || p->lon > right) continue;
            data[tr.hex] = aircraftArray(tr, *p, stamp);
        }
        // A recorded track sends its last report as it was, time-stamped with its age.
        for (const auto& play : recorded) {
            // recordedSampleAt takes the time within the round, so t is looped here, while sample
            // does its own looping.
            const auto s = recordedSampleAt(play, looped(t));
            if (!s) continue;
            const auto& r = *s->report;
            if (r.latitude > top || r.latitude < bottom || r.longitude < left || r.longitude > right) continue;
            data[play.flight.hex] = recordedAircraftArray(play.flight, r, stamp - s->ageSec, play.altitudeOffsetFt);
        }
        return data;
    }

    // Compares squared distances on a flat approximation, with the longitude difference scaled by
    // the cosine of the query latitude. It returns nullptr when no stations are loaded.
    const Station* nearestStation(double lat, double lon) const {
        const Station* best = nullptr;
        double bestD = 1e300;
        for (const auto& s : stations) {
            double dlat = s.lat - lat;
            double dlon = (s.lon - lon) * std::cos(lat * M_PI / 180.0);
            double d = dlat * dlat + dlon * dlon;
            if (d < bestD) {
                bestD = d;
                best = &s;
            }
        }
        return best;
    }

    // Gives 16 hex digits, a dash, then 8 hex digits from the low 32 bits of a second draw.
    std::string newGuid() {
        std::uniform_int_distribution<std::uint64_t> dist;
        return fmt::format("{:016x}-{:08x}", dist(random), static_cast<std::uint32_t>(dist(random)));
    }
};

Server::Server() : impl_(std::make_unique<Impl>()) {}

Server::~Server() { stop(); }

// Relative recording paths are resolved against the process's current directory.
void Server::loadScenario(const nlohmann::json& s) { loadScenario(s, std::filesystem::current_path()); }

// A failing recording throws before anything is changed, so the previous scenario stays. A track
// without hex, points out of order or a taken address is found later, when the settings, licences
// and stations are already replaced and the track lists cleared.
void Server::loadScenario(const nlohmann::json& s, const std::filesystem::path& folder) {
    if (!s.is_object()) throw std::runtime_error("scenario: not a JSON object");
    // The recordings are read before the lock: a long one must not hold up the answers.
    std::vector<RecordedPlay> recorded;
    if (s.contains("recordedTracks")) {
        const auto& list = s["recordedTracks"];
        if (!list.is_array()) throw std::runtime_error("scenario: \"recordedTracks\" is not a list");
        for (std::size_t i = 0; i < list.size(); ++i) {
            const auto& entry = list[i];
            // The file name, used only to label the error below.
            const std::string name = entry.is_object() && entry.contains("file") && entry["file"].is_string()
                                         ? fmt::format(" ({})", entry["file"].get<std::string>())
                                         : std::string();
            try {
                recorded.push_back(recordedPlayFromEntry(entry, folder));
            } catch (const std::exception& e) {
                throw std::runtime_error(fmt::format("scenario: recordedTracks[{}]{}: {}", i, name, e.what()));
            }
        }
    }
    std::lock_guard lock(impl_->mutex);
    auto& im = *impl_;
    im.serverName = str(s, "server", "rtstub");
    im.rrl = static_cast<int>(num(s, "rrl", 2000));
    im.wrrl = static_cast<int>(num(s, "wrrl", 2000));
    im.loop = s.value("loop", true);
    im.singleSession = s.value("singleSession", false);
    im.licenses.clear();
    for (const auto& l : s.value("licenses", nlohmann::json::array()))
        im.licenses.push_back({str(l, "license"), static_cast<int>(num(l, "type", 1)), num(l, "expiryDays", 365)});
    im.stations.clear();
    for (const auto& st : s.value("stations", nlohmann::json::array()))
        im.stations.push_back({str(st, "icao"), num(st, "lat", 0), num(st, "lon", 0),
                               st.contains("qnh") ? st["qnh"] : nlohmann::json(1013), str(st, "metar")});
    im.tracks.clear();
    im.recorded.clear();
    im.duration = 0;
    for (const auto& t : s.value("tracks", nlohmann::json::array())) {
        Track tr;
        tr.hex = str(t, "hex");
        if (tr.hex.empty()) throw std::runtime_error("scenario: a track without \"hex\"");
        tr.callsign = str(t, "callsign");
        tr.type = str(t, "type");
        tr.registration = str(t, "registration");
        tr.origin = str(t, "origin");
        tr.destination = str(t, "destination");
        tr.category = str(t, "category");
        tr.source = str(t, "source", "adsb_icao");
        for (const auto& p : t.value("points", nlohmann::json::array())) {
            TrackPoint tp;
            tp.t = num(p, "t", 0);
            tp.lat = num(p, "lat", 0);
            tp.lon = num(p, "lon", 0);
            tp.alt = num(p, "alt", 0);
            tp.gs = num(p, "gs", 0);
            tp.track = num(p, "track", 0);
            tp.vs = num(p, "vs", 0);
            tp.heading = num(p, "heading", -1);
            tp.ias = num(p, "ias", -1);
            tp.roll = num(p, "roll", 0);
            // Equal times are allowed (0, 0, 600 loads); only a step back in time is rejected.
            if (!tr.points.empty() && tp.t < tr.points.back().t)
                throw std::runtime_error("scenario: track " + tr.hex + " has points out of time order");
            tr.points.push_back(tp);
        }
        if (!tr.points.empty()) im.duration = std::max(im.duration, tr.points.back().t);
        im.tracks.push_back(std::move(tr));
    }
    // Two aircraft under one address would be one aircraft jumping between them.
    std::set<std::string> addresses;
    for (const auto& tr : im.tracks) addresses.insert(tr.hex);
    for (std::size_t i = 0; i < recorded.size(); ++i)
        if (!addresses.insert(recorded[i].flight.hex).second)
            throw std::runtime_error(fmt::format("scenario: recordedTracks[{}] ({}): the address {} is taken; give it "
                                                 "its own \"hex\"",
                                                 i, recorded[i].file, recorded[i].flight.hex));
    for (const auto& play : recorded) im.duration = std::max(im.duration, play.lengthSec());
    im.recorded = std::move(recorded);
    im.parked = s.value("parked", nlohmann::json::array());
    // A longer replay period leaves a quiet stretch after the last track; a shorter one never cuts a track.
    im.duration = std::max(im.duration, num(s, "loopSec", 0));
}

// Reports a file that cannot be opened and a file that does not parse with different messages,
// both naming the path.
nlohmann::json readScenarioFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("scenario: cannot open " + path);
    try {
        return nlohmann::json::parse(in);
    } catch (const std::exception& e) {
        throw std::runtime_error("scenario: " + path + ": " + e.what());
    }
}

void Server::loadScenarioFile(const std::string& path) {
    // Relative recording paths in the scenario are resolved against the scenario file's folder.
    loadScenario(readScenarioFile(path), std::filesystem::absolute(path).parent_path());
}

// Runs entirely under the mutex. Only auth works without a GUID. toffset is in minutes: toffset=5
// gives 300 s, and only the traffic stamps use it.
nlohmann::json Server::answer(const std::string& endpoint, const std::map<std::string, std::string>& form) {
    std::lock_guard lock(impl_->mutex);
    auto& im = *impl_;
    auto get = [&](const char* k) -> std::string {
        auto it = form.find(k);
        return it == form.end() ? std::string() : it->second;
    };
    const double offsetSec = formNumber(form, "toffset").value_or(0.0) * 60.0;

    if (endpoint == "auth") {
        std::string license = get("license");
        if (license.empty() || get("software").empty()) return failure(400, "missing license or software");
        // With no licences configured, any non-empty licence is accepted with type 1 and 365 days.
        License found{license, 1, 365};
        if (!im.licenses.empty()) {
            auto it = std::find_if(im.licenses.begin(), im.licenses.end(),
                                   [&](const License& l) { return l.license == license; });
            if (it == im.licenses.end()) return failure(404, "license not recognised");
            found = *it;
        }
        if (found.expiryDays < 0) return failure(402, "license expired");
        // Any existing session blocks a new login, even one for the same licence.
        if (im.singleSession && !im.sessions.empty()) return failure(405, "more than one session");
        std::string guid = im.newGuid();
        im.sessions[guid] = {license, found.type};
        return {{"status", 200},
                {"wrrl", im.wrrl},
                {"server", im.serverName},
                {"type", found.type},
                {"GUID", guid},
                {"expiry", static_cast<std::int64_t>(im.unixTime() + found.expiryDays * 86400.0)}};
    }

    const std::string guid = get("GUID");
    if (guid.empty()) return failure(400, "missing GUID");
    // The session is checked before the endpoint name, so an unknown endpoint with a bad GUID gets
    // 401, not 400.
    if (im.sessions.find(guid) == im.sessions.end()) return failure(401, "session not valid");

    if (endpoint == "deauth") {
        im.sessions.erase(guid);
        return {{"status", 200}, {"message", "Logged out from"}, {"server", im.serverName}};
    }

    if (endpoint == "nearestmetar" || endpoint == "weather") {
        auto lat = formNumber(form, "lat");
        auto lon = formNumber(form, "lon");
        if (!lat || !lon) return failure(400, "missing lat or lon");
        if (endpoint == "weather" && get("querytype") != "locwx") return failure(400, "unknown querytype");
        const Station* st = nullptr;
        if (endpoint == "weather") {
            std::string wanted = get("airports");
            // The last station whose ICAO matches wins. If none matches, the nearest one is used
            // below.
            for (const auto& s : im.stations)
                if (s.icao == wanted) st = &s;
        }
        if (st == nullptr) st = im.nearestStation(*lat, *lon);
        if (endpoint == "nearestmetar") {
            // With no stations, nearestmetar answers 200 with null data rather than an error.
            if (st == nullptr) return {{"status", 200}, {"data", nullptr}};
            return {{"status", 200},
                    {"data", {{"ICAO", st->icao}, {"METAR", st->metar}, {"Lat", st->lat}, {"Lon", st->lon}}}};
        }
        nlohmann::json data = nlohmann::json::object();
        // Weather without any station still answers, with QNH 1013 and an empty METAR.
        data["QNH"] = st ? st->qnh : nlohmann::json(1013);
        data["METAR"] = st ? st->metar : std::string();
        // SLP repeats the QNH, and alt echoes the request's alt (0 if absent).
        data["locWX"] = {{"SLP", data["QNH"]}, {"alt", formNumber(form, "alt").value_or(0.0)}};
        return {{"status", 200}, {"wrrl", im.wrrl}, {"data", data}};
    }

    if (endpoint == "traffic") {
        auto top = formNumber(form, "top");
        auto bottom = formNumber(form, "bottom");
        auto left = formNumber(form, "left");
        auto right = formNumber(form, "right");
        if (!top || !bottom || !left || !right) return failure(400, "missing query box");
        const std::string type = get("querytype");
        // A shifted request is answered from the scenario moved into the shifted time: the same aircraft
        // play at the same places, their time stamps lie the shift in the past.
        const double now = im.unixTime() - offsetSec;
        const double t = im.playTime();
        if (type == "parkedtraffic") {
            nlohmann::json data = nlohmann::json::object();
            for (const auto& p : im.parked) {
                double lat = num(p, "lat", 0), lon = num(p, "lon", 0);
                if (lat > *top || lat < *bottom || lon < *left || lon > *right) continue;
                // An aircraft that has left its stand is no longer reported parked; the loop of the
                // tracks does not bring it back.
                if (p.contains("leftAtSec") && t >= num(p, "leftAtSec", 0)) continue;
                // The last-seen stamp is the shifted now minus seenAgoSec, truncated to whole
                // seconds.
                data[str(p, "hex")] = nlohmann::json::array(
                    {lat, lon, str(p, "stand"), str(p, "type"), str(p, "registration", "null"),
                     static_cast<std::int64_t>(now - num(p, "seenAgoSec", 0)), str(p, "callsign", "null")});
            }
            return {{"status", 200}, {"data", data}};
        }
        if (type != "locationtraffic") return failure(400, "unknown querytype");
        // Example: buffercount 3 and buffertime 10 give buffer_0 at t, buffer_1 at t-10 and
        // buffer_2 at t-20, each stamped back by the same amount. A count of 0 is raised to 1, and
        // 50 is cut to 30.
        auto count = formNumber(form, "buffercount");
        if (count) {
            int n = std::clamp(static_cast<int>(*count), 1, 30);
            double step = formNumber(form, "buffertime").value_or(10.0);
            nlohmann::json data = nlohmann::json::object();
            for (int k = 0; k < n; ++k)
                data[fmt::format("buffer_{}", k)] =
                    im.snapshot(t - k * step, now - k * step, *top, *bottom, *left, *right);
            return {{"status", 200}, {"rrl", im.rrl}, {"data", data}};
        }
        return {{"status", 200}, {"rrl", im.rrl}, {"data", im.snapshot(t, now, *top, *bottom, *left, *right)}};
    }
    return failure(400, "unknown endpoint");
}

// Wall clock minus the steady time elapsed since start, in milliseconds. Pinned times are ignored.
double Server::playStartUnixMs() const {
    const auto sinceStart = std::chrono::steady_clock::now() - impl_->started;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double, std::milli>(now - sinceStart).count();
}

// Resetting started makes play time count from this call.
int Server::start(int port) {
    auto& im = *impl_;
    im.stopping = false;
    im.started = std::chrono::steady_clock::now();
    im.http.Post(R"(/v4/(\w+))", [this](const httplib::Request& req, httplib::Response& res) {
        auto& im = *impl_;
        const std::string endpoint = req.matches[1];
        // The Accept-Encoding header is kept for tests. /control requests are not recorded.
        ReceivedRequest rec{endpoint, {}, req.get_header_value("Accept-Encoding")};
        for (const auto& [k, v] : req.params) rec.form[k] = v;
        // The reply is copied before its count is decremented. Example: times 2 serves two
        // requests, and the second decrements the count to 0 and pops it.
        std::optional<ScriptedReply> scripted;
        {
            std::lock_guard lock(im.mutex);
            im.received.push_back(rec);
            auto it = im.scripts.find(endpoint);
            if (it != im.scripts.end() && !it->second.empty()) {
                scripted = it->second.front();
                auto& front = it->second.front();
                if (front.times > 0 && --front.times == 0) it->second.pop_front();
            }
        }
        // The delay runs outside the lock in 5 ms steps, so other requests are still answered
        // meanwhile, and stop() ends it early.
        if (scripted && scripted->delayMs > 0) {
            auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(scripted->delayMs);
            while (!im.stopping && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // A content provider that returns false makes httplib abandon the response, so the client
        // gets no body.
        if (scripted && scripted->dropConnection) {
            res.set_content_provider(1000, "application/json",
                                     [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
            return;
        }
        std::string body;
        // A scripted body replaces the answer completely; answer is not called, so, for example,
        // no session is created or checked.
        if (scripted && scripted->body) {
            body = *scripted->body;
        } else {
            // Called after the scoped lock above is released. std::mutex is not recursive, so this
            // call must stay outside that block.
            nlohmann::json reply = answer(endpoint, rec.form);
            // A scripted 200 only overwrites the status in the real answer. Any other status
            // replaces the whole answer with a failure body.
            if (scripted && scripted->status) {
                if (*scripted->status == 200)
                    reply["status"] = 200;
                else
                    reply = failure(*scripted->status, fmt::format("scripted status {}", *scripted->status));
            }
            body = reply.dump();
        }
        res.set_content(body, "application/json");
    });
    // "endpoint" is required; its absence, bad JSON or a wrongly typed field answers HTTP 400 with
    // the error text. "times" defaults to 1.
    im.http.Post("/control/script", [this](const httplib::Request& req, httplib::Response& res) {
        try {
            auto j = nlohmann::json::parse(req.body);
            ScriptedReply r;
            if (j.contains("status")) r.status = j["status"].get<int>();
            if (j.contains("body")) r.body = j["body"].get<std::string>();
            r.delayMs = j.value("delayMs", 0);
            r.dropConnection = j.value("drop", false);
            r.times = j.value("times", 1);
            script(j.at("endpoint").get<std::string>(), r);
            res.set_content("{\"ok\":true}", "application/json");
        } catch (const std::exception& e) {
            res.status = 400;
            res.set_content(nlohmann::json{{"error", e.what()}}.dump(), "application/json");
        }
    });
    im.http.Post("/control/clear", [this](const httplib::Request&, httplib::Response& res) {
        clearScripts();
        res.set_content("{\"ok\":true}", "application/json");
    });
    im.http.Get("/control/requests", [this](const httplib::Request&, httplib::Response& res) {
        nlohmann::json list = nlohmann::json::array();
        // Lists only the endpoint and form of each request, not the Accept-Encoding header.
        for (const auto& r : requests()) list.push_back({{"endpoint", r.endpoint}, {"form", r.form}});
        res.set_content(list.dump(), "application/json");
    });

    // Listens on loopback only. Port 0 lets httplib pick a free port, which start then returns.
    if (port == 0)
        port_ = im.http.bind_to_any_port("127.0.0.1");
    else
        port_ = im.http.bind_to_port("127.0.0.1", port) ? port : -1;
    if (port_ <= 0) throw std::runtime_error("rtstub: cannot listen on 127.0.0.1");
    im.thread = std::thread([this] { impl_->http.listen_after_bind(); });
    // The server only honours stop() once its accept loop runs: wait for it, also on a busy machine.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!im.http.is_running() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!im.http.is_running()) {
        stop();
        throw std::runtime_error("rtstub: the server did not start");
    }
    return port_;
}

// Safe to call again: after a join the thread is no longer joinable and the call returns early.
// The destructor relies on this.
void Server::stop() {
    if (!impl_) return;
    impl_->stopping = true;
    if (!impl_->thread.joinable()) return;
    // A stop() before the accept loop runs is lost and the join would wait for ever.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!impl_->http.is_running() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    impl_->http.stop();
    impl_->thread.join();
}

std::string Server::baseUrl() const { return fmt::format("http://127.0.0.1:{}", port_); }

// Appended at the back, so a new reply waits until the ones before it for the same endpoint are
// used up.
void Server::script(const std::string& endpoint, ScriptedReply reply) {
    std::lock_guard lock(impl_->mutex);
    impl_->scripts[endpoint].push_back(std::move(reply));
}

void Server::clearScripts() {
    std::lock_guard lock(impl_->mutex);
    impl_->scripts.clear();
}

void Server::clearRequests() {
    std::lock_guard lock(impl_->mutex);
    impl_->received.clear();
}

std::vector<ReceivedRequest> Server::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->received;
}

std::size_t Server::requestCount(const std::string& endpoint) const {
    std::lock_guard lock(impl_->mutex);
    return static_cast<std::size_t>(std::count_if(impl_->received.begin(), impl_->received.end(),
                                                  [&](const ReceivedRequest& r) { return r.endpoint == endpoint; }));
}

// Pinning makes every traffic answer sample this one play time until it is pinned again.
void Server::setPlayTime(double seconds) {
    std::lock_guard lock(impl_->mutex);
    impl_->pinnedPlay = seconds;
}

double Server::playTime() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->playTime();
}

void Server::setUnixTime(double unixSeconds) {
    std::lock_guard lock(impl_->mutex);
    impl_->pinnedUnix = unixSeconds;
}

double Server::unixTime() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->unixTime();
}

// Builds count straight, level tracks of 600 s within ±0.4° of the given point. The fixed seed
// gives the same scenario on every call.
nlohmann::json syntheticScenario(int count, double latitude, double longitude) {
    nlohmann::json tracks = nlohmann::json::array();
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> offset(-0.4, 0.4);
    std::uniform_real_distribution<double> course(0.0, 360.0);
    std::uniform_real_distribution<double> altitude(3000.0, 38000.0);
    static const char* types[] = {"B738", "A320", "A21N", "B77W", "E190", "A359", "B789", "C172"};
    for (int i = 0; i < count; ++i) {
        double lat = latitude + offset(rng);
        double lon = longitude + offset(rng);
        double crs = course(rng);
        double alt = altitude(rng);
        // Ground speeds run from 250 to 449 kt and repeat after 200 tracks.
        double gs = 250 + (i % 200);
        // Knots / 3600 is nm per second, times 600 s, over 60 nm per degree. For example, 300 kt
        // gives 50 nm, about 0.833°.
        double dist = gs / 3600.0 * 600.0 / 60.0;  // degrees in 10 minutes
        nlohmann::json points = nlohmann::json::array();
        points.push_back(
            {{"t", 0}, {"lat", lat}, {"lon", lon}, {"alt", alt}, {"gs", gs}, {"track", crs}, {"heading", crs}});
        points.push_back({{"t", 600},
                          {"lat", lat + dist * std::cos(crs * M_PI / 180.0)},
                          {"lon", lon + dist * std::sin(crs * M_PI / 180.0) / std::cos(lat * M_PI / 180.0)},
                          {"alt", alt},
                          {"gs", gs},
                          {"track", crs},
                          {"heading", crs}});
        // Addresses count up from 400000 in six hex digits. The eighth type of each cycle, C172,
        // is paired with category A1.
        tracks.push_back({{"hex", fmt::format("{:06x}", 0x400000 + i)},
                          {"callsign", fmt::format("TST{}", 100 + i)},
                          {"type", types[i % 8]},
                          {"registration", fmt::format("PH-{:03d}", i)},
                          {"origin", "EHAM"},
                          {"destination", "EGLL"},
                          {"category", i % 8 == 7 ? "A1" : "A3"},
                          {"points", points}});
    }
    // One station without a METAR, so nearestmetar answers with an empty METAR and weather with
    // QNH 1013.
    return {{"tracks", tracks},
            {"stations", nlohmann::json::array({{{"icao", "EHAM"}, {"lat", 52.31}, {"lon", 4.76}, {"qnh", 1013}}})}};
}

}  // namespace rtstub
