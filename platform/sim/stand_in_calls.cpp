// The simulator API calls, served by the installed stand-in.
#include "platform/sim/stand_in_detail.h"

namespace vsim {

namespace {

// Locks the connection's simulator; fails for a null or closed handle, after quit (unless
// `afterQuit`) and for a call told to fail. On success counts the packet.
class CallGuard {
public:
    // The simulator mutex is taken before the closed, quit and failure checks, so they are read
    // under it; the lock is held until the guard is destroyed at the end of the calling API
    // function, even when the guard reports failure.
    CallGuard(SimHandle h, const char* call, bool afterQuit = false) {
        if (!h || !h->sim) return;
        sim_ = h->sim.get();
        lock_ = std::unique_lock(sim_->m);
        if (h->closed || (sim_->quitted && !afterQuit) || sim_->shouldFail(call)) return;
        ok_ = true;
        // Only a call that passes every check raises the connection's packet counter, which
        // getLastSentPacketId reports.
        ++h->packetId;
    }
    explicit operator bool() const { return ok_; }
    // Valid only when the guard converted to true; for a null handle or a handle without a
    // simulator the pointer is still null.
    StandIn::Impl& sim() { return *sim_; }

private:
    StandIn::Impl* sim_ = nullptr;
    // Held for the guard's whole lifetime, so each call's body runs with the simulator locked.
    std::unique_lock<std::mutex> lock_;
    bool ok_ = false;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// The client API
// ---------------------------------------------------------------------------------------------

SimResult open(SimHandle* handle, std::string_view clientName, std::uint32_t configIndex) {
    // A null output pointer fails before anything is created or changed.
    if (!handle) return kFail;
    *handle = nullptr;
    std::shared_ptr<StandIn> sim;
    {
        std::lock_guard lock(g_mutex);
        if (!g_current) {
            try {
                g_current = std::make_shared<StandIn>(StandIn::configFromEnvironment());
            } catch (const std::exception& e) {
                // An unreadable scenario: no simulator to talk to. Said once, the client retries.
                static std::once_flag said;
                // g_current stays null after a failed construction, so each later open tries
                // again; the message is printed only once per process.
                std::call_once(said, [&] { std::fprintf(stderr, "stand-in simulator: %s\n", e.what()); });
                return kFail;
            }
        }
        sim = g_current;
    }
    auto& impl = sim->impl();
    auto conn = std::make_unique<Connection>();
    {
        // g_mutex is released before the simulator mutex is taken and retaken only after it is
        // dropped, so this function never holds both at once.
        std::lock_guard lock(impl.m);
        if (!impl.running || impl.quitted) return kFail;
        // A countdown of refused opens: with failOpens at 2 the first two opens fail and the third
        // goes on to the remaining checks.
        if (impl.failOpens > 0) {
            --impl.failOpens;
            return kFail;
        }
        if (impl.shouldFail("open")) return kFail;
        impl.log(fmt::format("open {} {}", clientName, configIndex));
        // Aliasing constructor: the pointer addresses the Impl but shares ownership of the whole
        // StandIn, so the simulator outlives every connection.
        conn->sim = std::shared_ptr<StandIn::Impl>(sim, &impl);
        conn->name = std::string(clientName);
        RecvOpenMsg o{};
        copyText(o.applicationName, sizeof o.applicationName, impl.cfg.applicationName);
        o.applicationVersionMajor = impl.cfg.version[0];
        o.applicationVersionMinor = impl.cfg.version[1];
        o.applicationBuildMajor = impl.cfg.version[2];
        o.applicationBuildMinor = impl.cfg.version[3];
        o.simConnectVersionMajor = impl.cfg.version[0];
        o.simConnectVersionMinor = impl.cfg.version[1];
        o.simConnectBuildMajor = impl.cfg.version[2];
        o.simConnectBuildMinor = impl.cfg.version[3];
        // The open reply is the first message in the connection's queue and is delivered by the
        // first callDispatch.
        conn->queue.push_back(makeMsg(o, RecvOpen));
        // impl.conns holds only a raw pointer; ownership goes to g_connections below, and close
        // removes the pointer from this list.
        impl.conns.push_back(conn.get());
        if (impl.cfg.realTime) {
            // a real-time simulator counts from its first client
            if (impl.conns.size() == 1 && impl.now == 0) {
                impl.realStart = std::chrono::steady_clock::now();
                // The trace's time 0 on the UTC clock, so that a reader can place the program's log beside it.
                const auto utcMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::system_clock::now().time_since_epoch())
                                       .count();
                impl.traceLine({{"ev", "clock"}, {"utcMs", utcMs}});
            }
        }
    }
    // The handle is published only after the connection is fully set up.
    std::lock_guard lock(g_mutex);
    *handle = conn.get();
    // g_connections owns the Connection; close in this file only marks it closed, so the handle's
    // memory stays valid after close.
    g_connections.push_back(std::move(conn));
    return kOk;
}

SimResult close(SimHandle handle) {
    if (!handle || !handle->sim) return kFail;
    std::lock_guard lock(handle->sim->m);
    // Closing twice fails the second time.
    if (handle->closed) return kFail;
    handle->closed = true;
    auto& conns = handle->sim->conns;
    conns.erase(std::remove(conns.begin(), conns.end(), handle), conns.end());
    // Messages not yet dispatched are discarded.
    handle->queue.clear();
    handle->sim->log("close");
    return kOk;
}

SimResult callDispatch(SimHandle handle, DispatchProc proc, void* context) {
    // The queue is moved out under the lock and the callbacks run without it, so a callback can
    // call other API functions (which lock the same non-recursive mutex) without deadlocking.
    std::deque<Msg> batch;
    {
        if (!handle || !handle->sim) return kFail;
        auto& impl = *handle->sim;
        std::lock_guard lock(impl.m);
        if (handle->closed || impl.shouldFail("callDispatch")) return kFail;
        // In real-time mode each dispatch advances simulated time to the milliseconds elapsed
        // since realStart.
        if (impl.cfg.realTime && !impl.quitted) {
            const auto real =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - impl.realStart)
                    .count();
            // Simulated time may lag real time by at most 2 s: with real 10000 and now 3000, now
            // jumps to 8000 and stepTo simulates only 8000..10000; nextFrame is raised so no frame
            // before the jump is due.
            if (real - impl.now > 2000) {
                impl.now = real - 2000;
                impl.nextFrame = std::max(impl.nextFrame, static_cast<double>(impl.now));
            }
            impl.stepTo(real);
        }
        // Takes every queued message and leaves the queue empty; messages queued while callbacks
        // run wait for the next dispatch.
        batch.swap(handle->queue);
    }
    while (!batch.empty()) {
        Msg msg = std::move(batch.front());
        batch.pop_front();
        const auto* header = reinterpret_cast<const RecvHeader*>(msg.data());
        try {
            // With a null callback the batch is drained and discarded.
            if (proc) proc(header, header->size, context);
        } catch (...) {
            // If a callback throws, the undelivered rest of the batch goes back to the front of
            // the queue in its original order (reverse walk with push_front), ahead of anything
            // queued meanwhile; the message that threw is not requeued, and nothing is requeued
            // once the connection is closed.
            if (handle->sim) {
                std::lock_guard lock(handle->sim->m);
                if (!handle->closed)
                    for (auto it = batch.rbegin(); it != batch.rend(); ++it) handle->queue.push_front(std::move(*it));
            }
            throw;
        }
    }
    return kOk;
}

SimResult addToDataDefinition(SimHandle handle, std::uint32_t defineId, std::string_view datumName,
                              std::string_view unitsName, DataType type, float epsilon, std::uint32_t datumId) {
    CallGuard g(handle, "addToDataDefinition");
    if (!g) return kFail;
    auto& sim = g.sim();
    sim.log(fmt::format("addToDataDefinition {} {}|{}|{}", defineId, datumName, unitsName, typeName(type)));
    // operator[] creates the definition on first use.
    Definition& def = handle->definitions[defineId];
    // Variable and unit names match case-insensitively; the original spellings are kept in the
    // field.
    const std::string name = lower(datumName);
    const std::string unit = lower(unitsName);
    const VarInfo* vi = findVar(name);
    std::optional<double> factor;
    // An empty factor means the unit does not fit the variable's kind.
    if (vi) factor = unitFactor(vi->kind, unit);
    const bool textVar = vi && vi->kind == Kind::Text;
    const bool textType = type == DataType::String32 || type == DataType::StringV;
    // Refused for an unknown variable, an unfitting unit, a text variable with a non-string type
    // or the reverse, or an Invalid type; the definition stays invalid for good, and the refusal
    // carries the index the field would have had (2 for a third field). The call itself still
    // succeeds: the error reaches the client as a message.
    if (!vi || !factor || textVar != textType || type == DataType::Invalid) {
        def.valid = false;
        sim.refuse(handle, ExceptionNameUnrecognized, static_cast<std::uint32_t>(def.fields.size()));
        return kOk;
    }
    def.fields.push_back(
        Field{std::string(datumName), std::string(unitsName), type, vi->var, vi->kind, *factor, vi->writable});
    return kOk;
}

SimResult requestDataOnSimObject(SimHandle handle, std::uint32_t requestId, std::uint32_t defineId,
                                 std::uint32_t objectId, Period period, std::uint32_t flags, std::uint32_t origin,
                                 std::uint32_t interval, std::uint32_t limit) {
    CallGuard g(handle, "requestDataOnSimObject");
    if (!g) return kFail;
    auto& sim = g.sim();
    sim.log(fmt::format("requestDataOnSimObject {} {} {} {}", requestId, defineId, objectId, static_cast<int>(period)));
    auto& per = handle->periodic;
    // Any earlier request with this id is removed first, so Never cancels it and even a refused
    // call drops it.
    per.erase(std::remove_if(per.begin(), per.end(), [&](const Periodic& p) { return p.requestId == requestId; }),
              per.end());
    if (period == Period::Never) return kOk;
    auto def = handle->definitions.find(defineId);
    Obj* o = sim.find(objectId, true);
    if (def == handle->definitions.end() || !o) {
        sim.refuse(handle, ExceptionUnrecognizedId);
        return kOk;
    }
    // Invalid definitions yield no data and no second refusal.
    if (!def->second.valid) return kOk;  // refused when its fields were declared
    if (period == Period::Once) {
        // The user object's values are refreshed before a one-shot send.
        if (o->info.isUser) sim.refreshUser();
        sim.sendData(handle, RecvSimObjectData, requestId, defineId, *o, 0, 0);
        return kOk;
    }
    // Stores the object's own id, not the id as passed, and the current simulated time as the
    // request's start.
    per.push_back(Periodic{requestId, defineId, o->info.id, period, sim.now, false});
    return kOk;
}

SimResult requestDataOnSimObjectType(SimHandle handle, std::uint32_t requestId, std::uint32_t defineId,
                                     std::uint32_t radiusMetres, SimObjectType type) {
    CallGuard g(handle, "requestDataOnSimObjectType");
    if (!g) return kFail;
    auto& sim = g.sim();
    sim.log(fmt::format("requestDataOnSimObjectType {} {} {} {}", requestId, defineId, radiusMetres,
                        static_cast<int>(type)));
    auto def = handle->definitions.find(defineId);
    if (def == handle->definitions.end()) {
        sim.refuse(handle, ExceptionUnrecognizedId);
        return kOk;
    }
    if (!def->second.valid) return kOk;
    // The user aircraft is the centre of the search, so its position is brought up to date first.
    sim.refreshUser();
    const auto& u = sim.user().info.position;
    std::vector<const Obj*> found;
    for (const auto& [id, o] : sim.objects) {
        if (!o.info.visible || o.info.removed) continue;
        bool typeOk = false;
        // All and Aircraft accept every visible object, the user aircraft included; Helicopter
        // accepts only helicopters; any other type matches nothing.
        switch (type) {
        case SimObjectType::User: typeOk = o.info.isUser; break;
        case SimObjectType::All:
        case SimObjectType::Aircraft: typeOk = true; break;
        case SimObjectType::Helicopter: typeOk = o.info.helicopter; break;
        default: typeOk = false;
        }
        if (!typeOk) continue;
        const auto& p = o.info.position;
        // Only latitude and longitude enter the distance; altitude is ignored.
        if (distanceMetres(u.latitude, u.longitude, p.latitude, p.longitude) > radiusMetres) continue;
        found.push_back(&o);
    }
    // Each reply carries a 1-based index and the total, e.g. (1,3), (2,3), (3,3); when nothing is
    // found no message is sent.
    for (std::size_t i = 0; i < found.size(); ++i)
        sim.sendData(handle, RecvSimObjectDataByType, requestId, defineId, *found[i], static_cast<std::uint32_t>(i + 1),
                     static_cast<std::uint32_t>(found.size()));
    return kOk;
}

SimResult setDataOnSimObject(SimHandle handle, std::uint32_t defineId, std::uint32_t objectId, std::uint32_t flags,
                             std::uint32_t arrayCount, std::uint32_t unitSize, const void* data) {
    CallGuard g(handle, "setDataOnSimObject");
    if (!g) return kFail;
    auto& sim = g.sim();
    sim.log(fmt::format("setDataOnSimObject {} {} {}", defineId, objectId, unitSize));
    auto def = handle->definitions.find(defineId);
    Obj* o = sim.find(objectId, true);
    if (def == handle->definitions.end() || !o) {
        sim.refuse(handle, ExceptionUnrecognizedId);
        return kOk;
    }
    // The expected buffer size is the sum of the field sizes; a field type whose fieldSize is 0
    // makes the definition unsettable.
    std::size_t size = 0;
    bool fixed = true;
    for (const auto& f : def->second.fields) {
        size += fieldSize(f.type);
        fixed = fixed && fieldSize(f.type) > 0;
    }
    // Only one unit of exactly the definition's size is accepted (arrayCount 0 or 1) and the data
    // pointer must be present.
    if (!fixed || unitSize != size || arrayCount > 1 || !data) {
        sim.refuse(handle, ExceptionInvalidDataSize);
        return kOk;
    }
    // Writes to the user aircraft pass the size checks and succeed but change nothing.
    if (o->info.isUser) return kOk;  // the user flies the user aircraft
    const auto* bytes = static_cast<const std::byte*>(data);
    std::size_t at = 0;
    bool moved = false;
    for (const auto& f : def->second.fields) {
        double v = 0;
        switch (f.type) {
        case DataType::Int32: {
            std::int32_t x;
            std::memcpy(&x, bytes + at, 4);
            v = x;
            break;
        }
        case DataType::Int64: {
            std::int64_t x;
            std::memcpy(&x, bytes + at, 8);
            v = static_cast<double>(x);
            break;
        }
        case DataType::Float32: {
            float x;
            std::memcpy(&x, bytes + at, 4);
            v = x;
            break;
        }
        // Any other type is read as an 8-byte double.
        default: std::memcpy(&v, bytes + at, 8); break;
        }
        // The offset advances past read-only fields too, so the later fields stay aligned with the
        // caller's buffer.
        at += fieldSize(f.type);
        if (!f.writable) continue;
        // Dividing by the unit factor turns the caller's units back into the stored ones.
        v /= f.factor;
        auto& p = o->info.position;
        switch (f.var) {
        case Var::Lat:
            p.latitude = v;
            moved = true;
            break;
        case Var::Lon:
            p.longitude = v;
            moved = true;
            break;
        case Var::Pitch: p.pitch = v; break;
        case Var::Bank: p.bank = v; break;
        case Var::Heading: p.heading = v; break;
        case Var::Alt:
            p.altitude = v;
            moved = true;
            break;
        case Var::VerticalSpeed: p.verticalSpeed = v; break;
        case Var::Airspeed: p.airspeed = v; break;
        case Var::Spoilers: o->info.spoilers = v; break;
        case Var::Throttle1: o->info.throttle1 = v; break;
        case Var::Throttle2: o->info.throttle2 = v; break;
        default: break;
        }
    }
    // Counts calls that set latitude, longitude or altitude at least once, not the fields written.
    if (moved) ++o->info.positionWrites;
    // Ground state is recomputed after every accepted write, moved or not.
    sim.refreshGround(*o);
    return kOk;
}

SimResult mapClientEventToSimEvent(SimHandle handle, std::uint32_t eventId, std::string_view eventName) {
    CallGuard g(handle, "mapClientEventToSimEvent");
    if (!g) return kFail;
    g.sim().log(fmt::format("mapClientEventToSimEvent {} {}", eventId, eventName));
    // Mapping an id again replaces its name; the name is lowered only when the event is
    // transmitted.
    handle->eventMap[eventId] = std::string(eventName);
    return kOk;
}

SimResult addClientEventToNotificationGroup(SimHandle handle, std::uint32_t groupId, std::uint32_t eventId,
                                            bool maskable) {
    CallGuard g(handle, "addClientEventToNotificationGroup");
    if (!g) return kFail;
    g.sim().log(fmt::format("addClientEventToNotificationGroup {} {} {}", groupId, eventId, maskable ? 1 : 0));
    // Adding the same event twice lists it twice; maskable is only logged.
    handle->groups[groupId].push_back(eventId);
    return kOk;
}

SimResult setNotificationGroupPriority(SimHandle handle, std::uint32_t groupId, std::uint32_t priority) {
    CallGuard g(handle, "setNotificationGroupPriority");
    if (!g) return kFail;
    g.sim().log(fmt::format("setNotificationGroupPriority {} {}", groupId, priority));
    return kOk;
}

SimResult transmitClientEvent(SimHandle handle, std::uint32_t objectId, std::uint32_t eventId, std::uint32_t data,
                              std::uint32_t groupId, std::uint32_t flags) {
    CallGuard g(handle, "transmitClientEvent");
    if (!g) return kFail;
    auto& sim = g.sim();
    sim.log(fmt::format("transmitClientEvent {} {} {} {} {}", objectId, eventId, data, groupId, flags));
    auto ev = handle->eventMap.find(eventId);
    Obj* o = sim.find(objectId, true);
    if (ev == handle->eventMap.end() || !o) {
        sim.refuse(handle, ExceptionUnrecognizedId);
        return kOk;
    }
    // Names are compared in lower case; the object's event list and the trace keep the mapped
    // spelling.
    const std::string name = lower(ev->second);
    // Every transmitted event is recorded on the object, including names that change no state.
    o->info.events.emplace_back(ev->second, data);
    // Nonzero data sets the bit, zero clears it.
    auto light = [&](std::int64_t bit) {
        if (data)
            o->lights |= bit;
        else
            o->lights &= ~bit;
    };
    // Only the names below change state; all_lights_toggle turns every light off when any is on,
    // else sets all ten low bits (0x3FF).
    if (name == "freeze_latitude_longitude_set")
        o->info.frozenLatLon = data != 0;
    else if (name == "freeze_altitude_set")
        o->info.frozenAltitude = data != 0;
    else if (name == "freeze_attitude_set")
        o->info.frozenAttitude = data != 0;
    else if (name == "nav_lights_set")
        light(0x1);
    else if (name == "beacon_lights_set")
        light(0x2);
    else if (name == "landing_lights_set")
        light(0x4);
    else if (name == "taxi_lights_set")
        light(0x8);
    else if (name == "strobes_set")
        light(0x10);
    else if (name == "logo_lights_set")
        light(0x100);
    else if (name == "cabin_lights_set")
        light(0x200);
    else if (name == "all_lights_toggle")
        o->lights = o->lights ? 0 : 0x3FF;
    sim.traceLine({{"ev", "event"}, {"id", o->info.id}, {"event", ev->second}, {"data", data}});
    return kOk;
}

SimResult subscribeToSystemEvent(SimHandle handle, std::uint32_t eventId, std::string_view systemEventName) {
    CallGuard g(handle, "subscribeToSystemEvent");
    if (!g) return kFail;
    auto& sim = g.sim();
    sim.log(fmt::format("subscribeToSystemEvent {} {}", eventId, systemEventName));
    const std::string name = lower(systemEventName);
    // Only these five names are accepted, in any case.
    if (name != "sim" && name != "objectadded" && name != "objectremoved" && name != "flightloaded" &&
        name != "frame") {
        sim.refuse(handle, ExceptionNameUnrecognized);
        return kOk;
    }
    // One event id per name: subscribing again replaces the id.
    handle->systemEvents[name] = eventId;
    // The "sim" subscription is answered at once with the current in-flight state, 1 or 0.
    if (name == "sim") {
        RecvEventMsg e{};
        e.groupId = kUnused;
        e.eventId = eventId;
        e.data = sim.inFlight ? 1 : 0;
        sim.send(handle, makeMsg(e, RecvEventId));
    }
    return kOk;
}

SimResult aiCreateNonAtcAircraft(SimHandle handle, std::string_view containerTitle, std::string_view tailNumber,
                                 const InitPosition& position, std::uint32_t requestId) {
    CallGuard g(handle, "aiCreateNonAtcAircraft");
    if (!g) return kFail;
    auto& sim = g.sim();
    sim.log(fmt::format("aiCreateNonAtcAircraft {}|{} {}", containerTitle, tailNumber, requestId));
    const TitleInfo* t = sim.titleInfo(containerTitle);
    if (!t) {
        // An unknown title is traced as well as refused.
        sim.traceLine({{"ev", "refused"}, {"title", std::string(containerTitle)}, {"atcId", std::string(tailNumber)}});
        sim.refuse(handle, ExceptionCreateObjectFailed);
        return kOk;
    }
    // Only live AI objects count toward the limit; with maxObjects 2 and two of them present, a
    // third create is refused, while objects marked removed no longer count.
    std::uint32_t count = 0;
    for (const auto& [id, o] : sim.objects)
        if (!o.info.isUser && !o.info.removed) ++count;
    if (count >= sim.cfg.maxObjects) {
        sim.refuse(handle, ExceptionTooManyObjects);
        return kOk;
    }
    Obj o;
    // Ids come from a running counter and are not reused here.
    o.info.id = sim.nextId++;
    o.info.title = t->title;
    // Tail numbers are cut to 31 characters.
    o.info.atcId = std::string(tailNumber.substr(0, 31));
    o.info.cgHeightFt = t->cgHeightFt;
    o.info.helicopter = t->helicopter;
    o.staticPitch = t->staticPitchRad;
    sim.place(o, position);
    o.framesLeft = sim.cfg.framesToAdd;
    const auto id = o.info.id;
    // The position is read for the trace before the object is moved into the map.
    const auto& p = o.info.position;
    sim.traceLine({{"ev", "create"},
                   {"id", id},
                   {"title", o.info.title},
                   {"atcId", o.info.atcId},
                   {"helicopter", o.info.helicopter},
                   {"lat", p.latitude},
                   {"lon", p.longitude},
                   {"altFt", p.altitude},
                   {"onGround", position.onGround}});
    sim.objects.emplace(id, std::move(o));
    RecvAssignedObjectIdMsg a{};
    a.requestId = requestId;
    a.objectId = id;
    // The assigned id is queued right away, before any object-added notification.
    sim.send(handle, makeMsg(a, RecvAssignedObjectId));
    return kOk;
}

SimResult aiRemoveObject(SimHandle handle, std::uint32_t objectId, std::uint32_t requestId) {
    CallGuard g(handle, "aiRemoveObject");
    if (!g) return kFail;
    auto& sim = g.sim();
    sim.log(fmt::format("aiRemoveObject {} {}", objectId, requestId));
    Obj* o = sim.find(objectId, false);
    // The user aircraft cannot be removed.
    if (!o || objectId == kObjectIdUser) {
        sim.refuse(handle, ExceptionUnrecognizedId);
        return kOk;
    }
    // Removal only marks the object and queues its id; it stays in the object map.
    o->info.removed = true;
    sim.pendingRemoved.push_back(o->info.id);
    sim.traceLine({{"ev", "remove"}, {"id", o->info.id}});
    return kOk;
}

SimResult aiReleaseControl(SimHandle handle, std::uint32_t objectId, std::uint32_t requestId) {
    CallGuard g(handle, "aiReleaseControl");
    if (!g) return kFail;
    auto& sim = g.sim();
    sim.log(fmt::format("aiReleaseControl {} {}", objectId, requestId));
    Obj* o = sim.find(objectId, false);
    if (!o || objectId == kObjectIdUser) {
        sim.refuse(handle, ExceptionUnrecognizedId);
        return kOk;
    }
    // Only marks the object released; it stays in the simulator.
    o->info.released = true;
    sim.traceLine({{"ev", "release"}, {"id", o->info.id}});
    return kOk;
}

SimResult aiSetAircraftFlightPlan(SimHandle handle, std::uint32_t objectId, std::string_view flightPlanPath,
                                  std::uint32_t requestId) {
    CallGuard g(handle, "aiSetAircraftFlightPlan");
    if (!g) return kFail;
    auto& sim = g.sim();
    sim.log(fmt::format("aiSetAircraftFlightPlan {} {} {}", objectId, flightPlanPath, requestId));
    Obj* o = sim.find(objectId, false);
    if (!o || objectId == kObjectIdUser) {
        sim.refuse(handle, ExceptionUnrecognizedId);
        return kOk;
    }
    std::error_code ec;
    std::string file(flightPlanPath);
    // ".pln" is appended unless the path already ends with it in any case: "route" becomes
    // "route.pln", "ROUTE.PLN" stays.
    if (file.size() < 4 || lower(file.substr(file.size() - 4)) != ".pln") file += ".pln";
    // A filesystem error counts as a missing file.
    if (!std::filesystem::exists(file, ec)) {
        sim.refuse(handle, ExceptionLoadFlightplanFailed);
        return kOk;
    }
    // Stores the path as given, without any appended extension.
    o->info.flightPlan = std::string(flightPlanPath);
    sim.traceLine({{"ev", "flightplan"}, {"id", o->info.id}, {"file", std::string(flightPlanPath)}});
    return kOk;
}

SimResult getLastSentPacketId(SimHandle handle, std::uint32_t* packetId) {
    // The output is zeroed first, so every failure leaves 0 behind.
    if (packetId) *packetId = 0;
    if (!handle || !handle->sim || !packetId) return kFail;
    // Locks directly instead of using CallGuard, so asking does not itself raise the counter and
    // works after quit.
    std::lock_guard lock(handle->sim->m);
    if (handle->closed || handle->sim->shouldFail("getLastSentPacketId")) return kFail;
    *packetId = handle->packetId;
    return kOk;
}

}  // namespace vsim
