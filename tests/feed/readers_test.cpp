#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include <fmt/format.h>

#include "airports/current_airport.h"
#include "catalogue/reference_db.h"
#include "feed/feed_intake.h"
#include "feed/parked_traffic.h"
#include "feed/readers.h"
#include "feed/record_parser.h"
#include "foundation/time_text.h"
#include "shell/display.h"
#include "shell/range.h"
#include "shell/run_flags.h"
#include "simlink/commands.h"
#include "tests/feed/feed_fixture.h"

using nlohmann::json;

namespace {

// Every test of this fixture starts logged in with an empty script queue, so the scripts a test
// adds are the only replies its readers get.
class Readers : public feedtest::FeedTest {
protected:
    void SetUp() override {
        FeedTest::SetUp();
        login();
        stub.clearScripts();
    }
    void scriptBody(const std::string& endpoint, const std::string& body) {
        rtstub::ScriptedReply r;
        r.body = body;
        stub.script(endpoint, r);
    }
    // Queues a status-only reply that is served `times` times before the next queued reply for
    // that endpoint.
    void scriptStatus(const std::string& endpoint, int status, int times = 1) {
        rtstub::ScriptedReply r;
        r.status = status;
        r.times = times;
        stub.script(endpoint, r);
    }
    // Runs one weather cycle whose weather reply is `reply`; the next METAR request ends the loop.
    std::int32_t weatherCycle(const json& reply) {
        // The order matters: the METAR request must succeed before the cycle reaches the weather
        // request, and the 401 on the next METAR request makes receive return false with code 401
        // after exactly one weather reply.
        scriptStatus("nearestmetar", 200);
        scriptBody("weather", reply.dump());
        scriptStatus("nearestmetar", 401);
        std::int32_t code = 0;
        EXPECT_FALSE(weatherReader.receive(code));
        return code;
    }
    // Clearing the window's QNH to 0 lets a test tell "a value was stored in this cycle"
    // (non-zero) from "nothing stored".
    void setQnh(std::int32_t q) {
        qnhHpa = q;
        mainWindow.qnh = 0;
    }
};

// The wrrl of 2500 in every reply is checked after each case, so each cycle must also take over
// the service's interval.
json weatherReply(const json& qnh) { return {{"status", 200}, {"wrrl", 2500}, {"data", {{"QNH", qnh}}}}; }

}  // namespace

TEST_F(Readers, WeatherQnhTable) {
    struct Case {
        const char* name;
        json qnh;
        std::int32_t start;
        // expected == 0 means both the window's QNH stays 0 and qnhHpa keeps its start value.
        std::int32_t expected;  // 0: nothing stored
        const char* logText;
    };
    // Values above 1080 are read as inches times 100, as 2992 is: 29.92 inHg gives 1013 hPa, while
    // 1081 gives 10.81 inHg, about 366 hPa, which is out of range and refused. A text with no
    // number and a non-number both fall back to 1013 and log. A value equal to the stored one is
    // not stored again, except 1013.
    const std::vector<Case> cases = {
        {"plain hPa", 1009, 1000, 1009, nullptr},
        {"inches x 100", 2992, 1000, 1013, nullptr},
        {"inches as a float are strange", 29.92, 1000, 0, "Strange QNH 30 found in"},
        {"upper limit", 1080, 1000, 1080, nullptr},
        {"above the limit converts to 366", 1081, 1000, 0, "Strange QNH 366 found in"},
        {"lower limit", 930, 1000, 930, nullptr},
        {"below the limit", 929, 1000, 0, "Strange QNH 929 found in"},
        {"float rounds", 1012.6, 1000, 1013, nullptr},
        {"leading number of a text", "1007 hPa", 1000, 1007, nullptr},
        {"text without a number", "n/a", 1000, 1013, "No QNH found in"},
        {"not a number", true, 1000, 1013, "No QNH found in"},
        {"equal to the stored value", 1005, 1005, 0, nullptr},
        {"1013 is stored every time", 1013, 1013, 1013, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setQnh(c.start);
        EXPECT_EQ(weatherCycle(weatherReply(c.qnh)), 401);
        // Nothing stored: the reader must leave the window's value at 0 and qnhHpa unchanged, even
        // when it logs a strange value.
        if (c.expected == 0) {
            EXPECT_EQ(mainWindow.qnh.load(), 0);
            EXPECT_EQ(qnhHpa.load(), c.start);
        } else {
            EXPECT_EQ(mainWindow.qnh.load(), c.expected);
            EXPECT_EQ(qnhHpa.load(), c.expected);
        }
        if (c.logText) {
            EXPECT_TRUE(logHas(c.logText));
        }
        EXPECT_EQ(weatherReader.wrrl.load(), 2500);
    }
    setQnh(1000);
    // A reply with null data must not store anything, not even the 1013 fallback of the no-QNH
    // cases.
    EXPECT_EQ(weatherCycle({{"status", 200}, {"data", nullptr}}), 401);
    EXPECT_EQ(mainWindow.qnh.load(), 0) << "no data stores nothing";
}

TEST_F(Readers, WeatherRequestAndLamp) {
    // Lamp state 2 before and 1 after: a good weather answer switches the weather lamp on and sets
    // weatherOk.
    mainWindow.weatherLampState = 2;
    EXPECT_EQ(weatherCycle(weatherReply(1023)), 401);
    EXPECT_EQ(mainWindow.weatherLampState.load(), 1u);
    EXPECT_EQ(weatherReader.weatherOk.load(), 1);
    const auto requests = stub.requests();
    const auto weather = std::find_if(requests.begin(), requests.end(),
                                      [](const rtstub::ReceivedRequest& r) { return r.endpoint == "weather"; });
    ASSERT_NE(weather, requests.end());
    // The form carries the station EHAM, the fixture's own altitude of 2500 ft and the latitude
    // with four decimals.
    EXPECT_EQ(weather->form.at("querytype"), "locwx");
    EXPECT_EQ(weather->form.at("airports"), "EHAM");
    EXPECT_EQ(weather->form.at("alt"), "2500");
    EXPECT_EQ(weather->form.at("lat"), "52.3000");
}

// ends == true means the status ends receive at once with that status as its code. Otherwise the
// reader waits its interval and runs another cycle, which the scripted 402 ends. Note the
// difference: 403 ends the loop from the weather request but not from the METAR request.
TEST_F(Readers, WeatherStatusTable) {
    struct Case {
        const char* endpoint;
        int status;
        bool ends;
    };
    const std::vector<Case> cases = {
        {"weather", 406, false},      {"weather", 500, false},      {"weather", 400, true},
        {"weather", 401, true},       {"weather", 403, true},       {"weather", 999, true},
        {"nearestmetar", 400, true},  {"nearestmetar", 401, true},  {"nearestmetar", 406, false},
        {"nearestmetar", 500, false}, {"nearestmetar", 403, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.endpoint) + " " + std::to_string(c.status));
        stub.clearScripts();
        // For a weather case the METAR request must pass first, or the weather endpoint is never
        // asked.
        if (std::string(c.endpoint) == "weather") scriptStatus("nearestmetar", 200);
        scriptStatus(c.endpoint, c.status);
        if (!c.ends)
            scriptStatus("nearestmetar", 402);  // ends the loop on the next cycle with a code that is not 400/401
        if (!c.ends) scriptStatus("weather", 402);
        std::int32_t code = 0;
        EXPECT_FALSE(weatherReader.receive(code));
        EXPECT_EQ(code, c.ends ? c.status : 402);
        if (!c.ends && std::string(c.endpoint) == "weather") {
            EXPECT_TRUE(logHas(fmt::format("{} json weather scripted status {}", c.status, c.status)));
        }
    }
}

TEST_F(Readers, WeatherSurvivesTransferErrorsAndMalformedReplies) {
    // Three cycles whose weather reply is a dropped connection, invalid JSON and an empty body;
    // each is logged and the loop goes on, until the 400 on the fourth METAR request ends it.
    scriptStatus("nearestmetar", 200);
    rtstub::ScriptedReply drop;
    drop.dropConnection = true;
    stub.script("weather", drop);
    scriptStatus("nearestmetar", 200);
    scriptBody("weather", "{not json");
    scriptStatus("nearestmetar", 200);
    scriptBody("weather", "");
    scriptStatus("nearestmetar", 400);
    std::int32_t code = 0;
    EXPECT_FALSE(weatherReader.receive(code));
    EXPECT_EQ(code, 400);
    EXPECT_TRUE(logHas("weather code_w: "));
    EXPECT_TRUE(logHas("receive: "));
    EXPECT_TRUE(logHas("Empty content?, no QNH to be found"));
    // None of the three replies held a QNH, so the weather is still not counted as good.
    EXPECT_EQ(weatherReader.weatherOk.load(), 0);
}

TEST_F(Readers, WeatherStopsOnRequest) {
    // A stop raised before the call ends receive with code 9999.
    weatherReader.readerStop = 1;
    std::int32_t code = 0;
    EXPECT_FALSE(weatherReader.receive(code));
    EXPECT_EQ(code, 9999);
    weatherReader.readerStop = 0;
    // Without a session guid receive returns false and leaves the code at 0.
    weatherReader.guid.clear();
    code = 0;
    EXPECT_FALSE(weatherReader.receive(code));
    EXPECT_EQ(code, 0);
}

TEST_F(Readers, BufferedThenLiveTraffic) {
    // Three 200 replies: the first request is the buffered one and the next two are live; the
    // fourth request, answered 500, ends the reader.
    scriptStatus("traffic", 200, 3);  // buffered, two live answers
    scriptStatus("traffic", 500);     // ends the reader
    std::int32_t code = 0;
    EXPECT_FALSE(trafficReader.receive(code));
    EXPECT_EQ(code, 500);

    const auto requests = stub.requests();
    std::vector<rtstub::ReceivedRequest> traffic;
    for (const auto& r : requests)
        if (r.endpoint == "traffic") traffic.push_back(r);
    ASSERT_EQ(traffic.size(), 4u);
    // Only the first request asks for history: five blocks, 6 s apart. The live requests instead
    // carry the query type and the box bounds.
    EXPECT_EQ(traffic[0].form.at("buffercount"), "5");
    EXPECT_EQ(traffic[0].form.at("buffertime"), "6");
    EXPECT_EQ(traffic[1].form.count("buffercount"), 0u);
    EXPECT_EQ(traffic[1].form.at("querytype"), "locationtraffic");
    EXPECT_EQ(traffic[1].form.at("top"), "52.44");
    EXPECT_EQ(traffic[1].form.at("left"), "4.54");

    EXPECT_EQ(trafficReader.bufferedMode.load(), 1);
    // The buffered answer's callsigns are the two tracks of the basic scenario. The live count
    // comes from the last live answer.
    EXPECT_EQ(trafficReader.bufferedCallsigns, (std::set<std::string>{"KLM123", "RYR45"}));
    EXPECT_EQ(trafficReader.liveCount.load(), 2);
    EXPECT_TRUE(trafficReader.records.empty()) << "handed over";
    EXPECT_EQ(trafficReader.rrl.load(), 2000);
    EXPECT_DOUBLE_EQ(trafficReader.lastFeedTimestamp.load(), 1700000000.0);
}

TEST_F(Readers, TrafficStatusTable) {
    struct Case {
        int status;
        bool ends;
    };
    for (const auto& c :
         std::vector<Case>{{400, true}, {401, true}, {403, true}, {500, true}, {406, false}, {200, false}}) {
        SCOPED_TRACE(c.status);
        stub.clearScripts();
        scriptStatus("traffic", 200);       // buffered
        scriptStatus("traffic", c.status);  // the case
        scriptStatus("traffic", 402);       // ends the loop when the case did not
        std::int32_t code = 0;
        EXPECT_FALSE(trafficReader.receive(code));
        EXPECT_EQ(code, c.ends ? c.status : 402);
    }
    // Checked after the loop, since the log file holds every case's lines.
    EXPECT_TRUE(logHas("curl traffic msg scripted status 406"));
}

// A failed buffered request is only logged: the live polling starts all the same.
TEST_F(Readers, BufferedStatusTable) {
    for (int status : {400, 401, 403, 406, 500}) {
        SCOPED_TRACE(status);
        stub.clearScripts();
        // Each round starts out of buffered mode, so the check below shows that a failed buffered
        // request leaves it off.
        trafficReader.bufferedMode = 0;
        scriptStatus("traffic", status);  // buffered
        scriptStatus("traffic", 200);     // live
        scriptStatus("traffic", 402);     // ends the loop
        const auto before = stub.requestCount("traffic");
        std::int32_t code = 0;
        EXPECT_FALSE(trafficReader.receive(code));
        EXPECT_EQ(code, 402);
        // Three requests: the failed buffered one, the live one and the one that ends the loop. A
        // failed history request does not repeat and does not stop live polling.
        EXPECT_EQ(stub.requestCount("traffic") - before, 3u);
        EXPECT_TRUE(logHas(fmt::format("buffer failed {}", status)));
        EXPECT_EQ(trafficReader.bufferedMode.load(), 0) << "no buffered answer, no buffered mode";
        EXPECT_EQ(trafficReader.liveCount.load(), 2) << "the live answer was handed over";
    }
}

TEST_F(Readers, MalformedTrafficRepliesCostOneInterval) {
    // After the buffered reply come five unusable live replies: HTML, JSON without status or data,
    // array data, an empty body and a dropped connection. Then one good reply and the 401 that
    // ends the loop.
    scriptStatus("traffic", 200);  // buffered
    scriptBody("traffic", "<html>busy</html>");
    scriptBody("traffic", R"({"rrl":1000})");
    scriptBody("traffic", R"({"status":200,"data":[1,2,3]})");
    scriptBody("traffic", "");
    rtstub::ScriptedReply drop;
    drop.dropConnection = true;
    stub.script("traffic", drop);
    scriptStatus("traffic", 200);  // a good one after all that
    scriptStatus("traffic", 401);
    // The manual clock moves only by the readers' waits, so the elapsed time counts the waits
    // exactly; the scenario's rrl is 2000 ms.
    const auto before = clock.steadyNow();
    std::int32_t code = 0;
    EXPECT_FALSE(trafficReader.receive(code));
    EXPECT_EQ(code, 401);
    // Only the good reply after the bad ones set the live count.
    EXPECT_EQ(trafficReader.liveCount.load(), 2);
    EXPECT_TRUE(logHas("traffic receive: "));
    EXPECT_TRUE(logHas("traffic receive: empty content"));
    EXPECT_TRUE(logHas("curl traffic code_t: "));
    // Buffered sleep plus six waits of the interval.
    EXPECT_EQ(clock.steadyNow() - before, std::chrono::milliseconds(7 * 2000));
}

TEST_F(Readers, TrafficAnswerShapes) {
    json line = feedtest::aircraftLine();
    json shortLine = line;
    // Removing the last element leaves 47 elements, and "x" maps to a number. Only the full
    // 48-element record counts as an aircraft.
    shortLine.erase(shortLine.size() - 1);
    json reply = {{"status", 200}, {"rrl", 1500}, {"data", {{"484a3b", line}, {"4ca123", shortLine}, {"x", 5}}}};
    scriptStatus("traffic", 200);  // buffered
    scriptBody("traffic", reply.dump());
    scriptStatus("traffic", 401);
    std::int32_t code = 0;
    trafficReader.receive(code);
    EXPECT_EQ(trafficReader.liveCount.load(), 1) << "only the 48-element array counts";
    EXPECT_EQ(trafficReader.rrl.load(), 1500);

    stub.clearScripts();
    // A non-zero time stamp set before the second run shows that an answer with null data resets
    // it to 0 and the live count to 0.
    trafficReader.lastFeedTimestamp = 5.0;
    scriptStatus("traffic", 200);
    scriptBody("traffic", R"({"status":200,"data":null})");
    scriptStatus("traffic", 401);
    trafficReader.receive(code);
    EXPECT_EQ(trafficReader.liveCount.load(), 0);
    EXPECT_DOUBLE_EQ(trafficReader.lastFeedTimestamp.load(), 0.0) << "an empty answer zeroes the time stamp";
}

// A time shift (up to 4 weeks) reaches every reader of the service's answers: the buffered blocks and the live
// answer hand their aircraft to the engine with the shifted time as the feed's time, and the parked aircraft
// are aged on the shifted clock, with the feed's time and, before any, on the clock less the shift.
TEST_F(Readers, TimeShiftedAnswersReachEveryCaller) {
    const double now = 1700000000.0;
    // The type is made known and EHAM made the current airport so the parked aircraft of the
    // scenario is accepted by gf_readParkedTraffic.
    knownAircraftTypes.insert("B738");
    CurrentAirport airport;
    airport.icao = "EHAM";
    airport.latitude = 52.31;
    airport.longitude = 4.76;
    gf_setCurrentAirport(airport);
    json scenario = feedtest::basicScenario();
    scenario["parked"] = json::array({{{"hex", "484a3c"},
                                       {"lat", 52.31},
                                       {"lon", 4.77},
                                       {"stand", "D4"},
                                       {"type", "B738"},
                                       {"registration", "PH-BXB"},
                                       {"callsign", "KLM9"},
                                       {"seenAgoSec", 60}}});
    stub.loadScenario(scenario);
    MAX_FIT.value = 0;  // the current half-hour only
    professionalAccount = true;
    // Shifts of none, 90 minutes, one day and 40320 minutes, which is 28 days, the 4-week upper
    // end.
    for (const std::int32_t minutes : {0, 90, 1440, 40320}) {
        SCOPED_TRACE(minutes);
        timeShifted = minutes > 0 ? 1 : 0;
        trafficReader.toffset = minutes;
        trafficReader.readerStop = 0;
        // Pending feed records from the previous round are dropped so the count below is this
        // round's alone.
        gf_clearPendingFeed();
        stub.clearScripts();
        scriptStatus("traffic", 200, 2);  // buffered, live
        scriptStatus("traffic", 402);     // ends the loop
        std::int32_t code = 0;
        EXPECT_FALSE(trafficReader.receive(code));
        EXPECT_EQ(code, 402);
        EXPECT_EQ(trafficReader.liveCount.load(), 2) << "the live answer";
        EXPECT_DOUBLE_EQ(trafficReader.lastFeedTimestamp.load(), now - minutes * 60.0);
        int buffered = 0;
        gf_takeFeedIntake(0, [&](TrafficRecord&) { ++buffered; });
        EXPECT_EQ(buffered, 10) << "two aircraft in each of the five buffered blocks";

        // First with the shifted feed time, then with 0 as if no answer had come yet. Both must
        // age the aircraft seen 60 s ago into slot 0.
        for (const double feedTime : {now - minutes * 60.0, 0.0}) {
            SCOPED_TRACE(feedTime);
            trafficReader.lastFeedTimestamp = feedTime;
            ASSERT_TRUE(gf_readParkedTraffic());
            ASSERT_EQ(trafficReader.parkedRecords.size(), 1u) << "seen a minute ago: age 0";
            EXPECT_EQ(trafficReader.parkedRecords[0].slot, 0);
        }
    }
    // These globals outlive the test, so they are put back to the values other tests expect.
    professionalAccount = false;
    timeShifted = 0;
    trafficReader.toffset = 0;
    MAX_FIT.value = 47;
    gf_setCurrentAirport(CurrentAirport{});
    gf_resetReferenceDatabase();
}

// An aircraft with an absurd altitude never leaves the feed, on the live and the buffered path alike, while the
// sound aircraft of the same answer reach the engine.
TEST_F(Readers, AbsurdAircraftStayInTheFeedOnEveryPath) {
    json sound = feedtest::aircraftLine();
    json absurd = feedtest::aircraftLine();
    absurd[0] = "4ca123";
    absurd[13] = "RYR45";
    // Both the altitude and the vertical rate are set to 1e300.
    absurd[4] = 1e300;
    absurd[15] = 1e300;
    const json aircraft = {{"484a3b", sound}, {"4ca123", absurd}};
    // Both buffered blocks and the live answer carry the sound and the absurd aircraft together.
    scriptBody("traffic", json{{"status", 200}, {"data", {{"buffer_4", aircraft}, {"buffer_0", aircraft}}}}.dump());
    scriptBody("traffic", json{{"status", 200}, {"data", aircraft}}.dump());
    scriptStatus("traffic", 402);  // ends the loop
    gf_clearPendingFeed();
    // The intake is opened so records of both paths collect in it and can be taken below.
    gf_setFeedIntakeOpen(true);
    std::int32_t code = 0;
    EXPECT_FALSE(trafficReader.receive(code));
    // Only the sound aircraft of the live answer counts as live.
    EXPECT_EQ(trafficReader.liveCount.load(), 1);
    std::vector<std::uint32_t> reached;
    gf_takeFeedIntake(10, [&](TrafficRecord& r) {
        EXPECT_LT(r.altitudeFt, 1e5);
        reached.push_back(r.address);
    });
    gf_setFeedIntakeOpen(false);
    // One copy of the sound aircraft per block and one from the live answer, and none of the
    // absurd one.
    EXPECT_EQ(reached, (std::vector<std::uint32_t>{0x484a3b, 0x484a3b, 0x484a3b})) << "two buffered blocks, one live";
}

TEST_F(Readers, BufferedSnapshotsAreHandedOverEvenWhenMissing) {
    json line = feedtest::aircraftLine();
    json reply = {
        {"status", 200},
        {"data", {{"buffer_4", {{"484a3b", line}}}, {"buffer_2", nullptr}, {"buffer_0", {{"484a3b", line}}}}}};
    scriptBody("traffic", reply.dump());
    std::int32_t code = 0;
    // The answer counts as buffered and its records are handed over at once, leaving the reader's
    // records empty.
    EXPECT_TRUE(trafficReader.buffer(code));
    EXPECT_EQ(trafficReader.bufferedMode.load(), 1);
    EXPECT_TRUE(trafficReader.records.empty());

    scriptStatus("traffic", 406);
    code = 0;
    // A failed history request returns false with the status as its code and is logged.
    EXPECT_FALSE(trafficReader.buffer(code));
    EXPECT_EQ(code, 406);
    EXPECT_TRUE(logHas(" buffer traffic msg scripted status 406"));
}

// A clock whose waits let the engine's ticks run on with it, as they do in the program.
class EngineRunsWithTheClock final : public Clock {
public:
    explicit EngineRunsWithTheClock(ManualClock& inner) : inner_(inner) {}
    SteadyTime steadyNow() override { return inner_.steadyNow(); }
    UtcTime utcNow() override { return inner_.utcNow(); }
    // Routed through sleepFor so a wait until a deadline also moves the engine's ticks.
    void sleepUntil(SteadyTime deadline) override { sleepFor(deadline - inner_.steadyNow()); }
    void sleepFor(std::chrono::nanoseconds d) override {
        // Waits of zero or less would add no ticks and need no sleep.
        if (d.count() <= 0) return;
        inner_.sleepFor(d);
        // One engine tick per 10 ms of sleep (nanoseconds divided by 10,000,000): a 2 s wait adds
        // 200 ticks.
        engineTick.fetch_add(static_cast<uint32_t>(d.count() / 10'000'000));
    }

private:
    ManualClock& inner_;
};

// The buffered answer's snapshots, 6 s apart, play as far behind their time as the live answers do (30 s): an
// aircraft first seen in them is where its feed has it when its live reports come. The live answer, of this one
// aircraft, comes after the reader's wait with a report made a second after the buffered answer: it plays by its
// own time too, not by the time it came.
TEST_F(Readers, BufferedSnapshotsPlayAsFarBehindTheirTimeAsLiveAnswers) {
    EngineRunsWithTheClock running(clock);
    // Installed before `now` is read so the snapshot times and the ticks come from the same clock.
    gf_setClock(&running);
    const double now = std::chrono::duration<double>(gf_utcNow().time_since_epoch()).count();
    json buffered = json::object();
    for (int k = 0; k <= 4; ++k) {
        json line = feedtest::aircraftLine();
        // Snapshot k is 6·k s old, so buffer_0 is the newest and buffer_4 is 24 s old.
        line[10] = now - 6.0 * k;
        buffered[fmt::format("buffer_{}", k)] = {{"484a3b", line}};
    }
    json live = feedtest::aircraftLine();
    // The live report is dated one second after the newest snapshot.
    live[10] = now + 1.0;
    scriptBody("traffic", json{{"status", 200}, {"data", buffered}}.dump());
    scriptBody("traffic", json{{"status", 200}, {"data", {{"484a3b", live}}}}.dump());
    scriptStatus("traffic", 402);  // ends the loop
    gf_clearPendingFeed();
    gf_setFeedIntakeOpen(true);
    std::int32_t code = 0;
    EXPECT_FALSE(trafficReader.receive(code));
    std::vector<double> behind;  // seconds from each record's time stamp to the tick it plays at
    // Ticks are divided by 100 to get seconds, matching 10 ms per tick above.
    gf_takeFeedIntake(10, [&](TrafficRecord& r) { behind.push_back(r.tick / 100.0 - r.timestamp); });
    gf_setFeedIntakeOpen(false);
    gf_setClock(&clock);
    ASSERT_EQ(behind.size(), 6u) << "five snapshots and the live answer";
    const auto [least, most] = std::minmax_element(behind.begin(), behind.end());
    // All six records play within half a second of the same delay after their own time stamps.
    EXPECT_NEAR(*least, *most, 0.5);
}

// A clock that runs like the manual one, remembers the longest single sleep since the stop was raised
// and raises the stop at a given sleep.
class StoppingClock final : public Clock {
public:
    StoppingClock(ManualClock& inner, std::function<void()> stop, int stopAtSleep)
        : inner_(inner), stop_(std::move(stop)), stopAt_(stopAtSleep) {}
    SteadyTime steadyNow() override { return inner_.steadyNow(); }
    UtcTime utcNow() override { return inner_.utcNow(); }
    void sleepUntil(SteadyTime deadline) override {
        note(deadline - inner_.steadyNow());
        inner_.sleepUntil(deadline);
    }
    void sleepFor(std::chrono::nanoseconds d) override {
        note(d);
        inner_.sleepFor(d);
    }
    std::chrono::nanoseconds sleptAfterStop{0};
    bool stopped = false;

private:
    void note(std::chrono::nanoseconds d) {
        // Sleeps are counted from 1, so stopAtSleep 3 raises the stop on entry to the third sleep.
        if (++sleeps_ == stopAt_) {
            stop_();
            stopped = true;
        }
        // The sleep during which the stop is raised is counted too. A reader that asked for its
        // whole interval in one sleep would exceed the limit, so each wait must come in short
        // slices that check the stop.
        if (stopped) sleptAfterStop += d;
    }
    ManualClock& inner_;
    std::function<void()> stop_;
    int stopAt_;
    int sleeps_ = 0;
};

// Every wait of a reader, and the login's, ends within 100 ms of a stop, however long the interval the
// service asked for: closing down never waits on an interval.
TEST_F(Readers, EveryWaitWakesForAStopWithinATenthOfASecond) {
    // rrl and wrrl of 2147483647 ms ask for waits of about 24.8 days. The GUID and data let the
    // same body serve as a login, traffic and weather reply.
    const json slow = {{"status", 200},
                       {"rrl", 2147483647},
                       {"wrrl", 2147483647},
                       {"GUID", "g"},
                       {"data", {{"QNH", 1023}, {"ICAO", "EHAM"}}}};
    auto raiseReaders = [] {
        trafficReader.readerStop = 1;
        weatherReader.readerStop = 1;
    };
    // The login waits on the run's stop rather than on a reader's flag, so its case raises that.
    auto raiseRun = [] { gf_requestStop(EXIT_USER_CLOSED_SIM, 0); };
    struct Case {
        const char* name;
        const char* endpoint;
        std::function<void()> stop;
        std::function<void()> call;
    };
    const std::vector<Case> cases = {
        {"buffered traffic", "traffic", raiseReaders,
         [] {
             std::int32_t code = 0;
             trafficReader.buffer(code);
         }},
        {"live traffic", "traffic", raiseReaders,
         [] {
             std::int32_t code = 0;
             trafficReader.receive(code);
         }},
        {"weather", "weather", raiseReaders,
         [] {
             std::int32_t code = 0;
             weatherReader.receive(code);
         }},
        {"login", "auth", raiseRun,
         [] {
             std::int32_t status = 0;
             lf_authenticate(status);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stub.clearScripts();
        // Two replies, so the call gets past its first answer and reaches its long wait.
        scriptBody(c.endpoint, slow.dump());
        scriptBody(c.endpoint, slow.dump());
        trafficReader.readerStop = 0;
        weatherReader.readerStop = 0;
        gf_resetRunFlags();
        // The stop is raised at the third sleep of the call.
        StoppingClock stopping(clock, c.stop, 3);
        gf_setClock(&stopping);
        c.call();
        gf_setClock(&clock);
        EXPECT_TRUE(stopping.stopped);
        EXPECT_LE(stopping.sleptAfterStop, std::chrono::milliseconds(100));
    }
    gf_resetRunFlags();
    trafficReader.readerStop = 0;
    weatherReader.readerStop = 0;
}

// A reply above the size limit is refused with a log line, and the reader's buffers give their memory
// back; a large reply within the limit leaves no large buffer behind either.
TEST_F(Readers, OversizedReplyIsRefusedAndBuffersShrinkAgain) {
    const json line = feedtest::aircraftLine();
    auto replyWith = [&](int aircraft) {
        std::string body = R"({"status":200,"rrl":2000,"data":{)";
        for (int i = 0; i < aircraft; ++i) {
            json a = line;
            a[0] = fmt::format("{:06x}", 0x400000 + i);
            a[13] = fmt::format("T{}", i);
            body += fmt::format("{}\"{:x}\":{}", i == 0 ? "" : ",", i, a.dump());
        }
        return body + "}}";
    };
    scriptStatus("traffic", 200);  // buffered
    const std::string large = replyWith(1500);
    // The large reply of 1500 aircraft stays under the 16 MB limit and must be accepted.
    ASSERT_LT(large.size(), 16u << 20);
    scriptBody("traffic", large);
    // A body of more than 17 MB must be refused as a whole.
    std::string huge = R"({"status":200,"data":{"x":")" + std::string(17u << 20, 'a') + R"("}})";
    scriptBody("traffic", huge);
    scriptStatus("traffic", 401);
    std::int32_t code = 0;
    EXPECT_FALSE(trafficReader.receive(code));
    EXPECT_EQ(code, 401);
    EXPECT_TRUE(logHas("Web service reply refused: more than 16 MB"));
    // After both replies the response text and the record list must have given their memory back:
    // under 1 MB and under 1024 records.
    EXPECT_LT(trafficReader.response.capacity(), 1u << 20);
    EXPECT_LT(trafficReader.records.capacity(), 1024u) << logText();
}

TEST_F(Readers, TrafficThreadEndsOnServerFaultAndStopsTheOther) {
    // The buffered and one live answer succeed, then a server fault.
    scriptStatus("traffic", 200, 2);
    scriptStatus("traffic", 500);
    gf_trafficReader();  // runs on this thread until the loop ends
    // The thread function marks its reader stopped, stops the weather reader, sets the traffic
    // lamp to 3 and ends the run with a system error.
    EXPECT_EQ(trafficReader.readerStopped.load(), 1);
    EXPECT_EQ(weatherReader.readerStop.load(), 1);
    EXPECT_EQ(mainWindow.trafficLampState.load(), 3u);
    EXPECT_TRUE(logHas("Traffic Reader connected"));
    EXPECT_TRUE(logHas("===> Traffic RT API error: 500"));
    EXPECT_EQ(exitReason.load(), EXIT_SYSTEM_ERROR) << "a server fault ends the run";
    EXPECT_TRUE(logHas("The Traffic Reader has stopped with an error"));
}

TEST_F(Readers, ThreadMessagesByCode) {
    struct Case {
        int status;
        const char* text;
    };
    // A 401 from the weather service asks for a restart after 15 s with a reader error; a 400 or
    // 403 ends the run as a system error with no restart delay.
    for (const auto& c : std::vector<Case>{{401, "re-authentication to RT API is needed, restart Vexa"},
                                           {400, "Weather RT API: parameter fault"},
                                           {403, "Weather RT API: No data for this license type"}}) {
        SCOPED_TRACE(c.status);
        stub.clearScripts();
        // The thread function sets readerStopped, so each case clears it first.
        weatherReader.readerStopped = 0;
        scriptStatus("nearestmetar", 200);
        scriptStatus("weather", c.status);
        gf_resetRunFlags();
        gf_weatherReader();
        EXPECT_TRUE(logHas(c.text));
        EXPECT_EQ(exitReason.load(), c.status == 401 ? EXIT_READER_ERROR : EXIT_SYSTEM_ERROR);
        EXPECT_EQ(restartDelaySec.load(), c.status == 401 ? 15u : 0u);
        EXPECT_EQ(trafficReader.readerStop.load(), 1);
        // Each case's end stops the traffic reader, so the flag is cleared for the next case.
        trafficReader.readerStop = 0;
    }
}

TEST_F(Readers, QueryBoxAround) {
    const GeoBox box = gf_queryBoxAround(LatLon{50.0, 8.0}, 10.0);
    // The box reaches about 0.16655 degrees north and south of a centre at 50 degrees for 10 nm.
    EXPECT_NEAR(box.top, 50.16655, 1e-5);
    EXPECT_NEAR(box.bottom, 49.83345, 1e-5);
    EXPECT_NEAR(box.right - 8.0, 8.0 - box.left, 1e-9);
    // East and west it is widened by 1/cos(latitude): at 50 degrees 10/60 of a degree becomes
    // about 0.259.
    EXPECT_NEAR(box.right - 8.0, 10.0 / 60.0 / std::cos(50.0 * 0.017453292519943295), 2e-3);
}

TEST_F(Readers, QueryBoxFollowsTheUserAircraft) {
    const UserState saved = userState;
    rangeNm = 10.0;
    // A position within a few thousandths of a degree of 0, 0 counts as not set.
    userState.latitude = 0.0005;
    userState.longitude = 0.01;
    gf_setQueryBox(LatLon{userState.latitude, userState.longitude});
    EXPECT_DOUBLE_EQ(trafficReader.liveBoxCopy().top, 52.44) << "an unset position changes nothing";

    userState.latitude = 50.0;
    userState.longitude = 8.0;
    gf_setQueryBox(LatLon{userState.latitude, userState.longitude});
    EXPECT_NEAR(trafficReader.liveBoxCopy().top, 50.16655, 1e-5);
    // The range used for the box is remembered, so a change of range alone recomputes it.
    EXPECT_DOUBLE_EQ(trafficReader.lastRange, 10.0);

    userState.latitude = 50.0001;  // less than 0.00015 degrees: the box stays
    gf_setQueryBox(LatLon{userState.latitude, userState.longitude});
    EXPECT_NEAR(trafficReader.liveBoxCopy().top, 50.16655, 1e-5);
    rangeNm = 20.0;  // a new range recomputes it
    gf_setQueryBox(LatLon{userState.latitude, userState.longitude});
    // 20 nm gives twice the 10 nm height, about 0.3331 degrees, around the new latitude.
    EXPECT_NEAR(trafficReader.liveBoxCopy().top, 50.0001 + 0.3331, 1e-4);
    // userState and the range are globals, so they are restored for later tests.
    userState = saved;
    rangeNm = 40.0;
}

TEST_F(Readers, StatusLightsFollowTheData) {
    mainWindow.feedLoggedIn = true;
    weatherReader.weatherOk = 1;
    trafficReader.liveCount = 3;
    // State 1 with data, state 2 without, for each lamp on its own reader's data.
    gf_setStatusLights();
    EXPECT_EQ(mainWindow.weatherLampState.load(), 1u);
    EXPECT_EQ(mainWindow.trafficLampState.load(), 1u);
    weatherReader.weatherOk = 0;
    trafficReader.liveCount = 0;
    gf_setStatusLights();
    EXPECT_EQ(mainWindow.weatherLampState.load(), 2u);
    EXPECT_EQ(mainWindow.trafficLampState.load(), 2u);
    mainWindow.feedLoggedIn = false;
    weatherReader.weatherOk = 1;
    gf_setStatusLights();
    EXPECT_EQ(mainWindow.weatherLampState.load(), 2u) << "nothing changes while logged out";
}

// Both reader threads against the stand-in, then closing down as the run does it.
class ReadersThreads : public Readers {};

TEST_F(ReadersThreads, EndToEnd) {
    // The intake is opened so the traffic thread's records have somewhere to go while the threads
    // run.
    gf_setFeedIntakeOpen(true);
    gf_startWeatherReaderThread();
    gf_startTrafficReaderThread();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Waits on real time until the threads have made enough requests and a QNH is stored.
    while ((stub.requestCount("traffic") < 4 || stub.requestCount("weather") < 2 || mainWindow.qnh.load() == 0) &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Both readers are stopped and the test waits for each to report it has stopped before reading
    // the results.
    weatherReader.readerStop = 1;
    trafficReader.readerStop = 1;
    while ((weatherReader.readerStopped.load() == 0 || trafficReader.readerStopped.load() == 0) &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(weatherReader.readerStopped.load(), 1);
    ASSERT_EQ(trafficReader.readerStopped.load(), 1);
    gf_setFeedIntakeOpen(false);

    // 1023 is the QNH of the EHAM station in the basic scenario.
    EXPECT_EQ(qnhHpa.load(), 1023);
    EXPECT_EQ(weatherReader.metarIcao, "EHAM");
    EXPECT_EQ(trafficReader.liveCount.load(), 2);
    EXPECT_GE(stub.requestCount("nearestmetar"), 2u);

    // Logging out sends one deauth request and logs it.
    gf_deauthenticate(trafficReader);
    EXPECT_TRUE(logHas("Logged out from RT server"));
    EXPECT_EQ(stub.requestCount("deauth"), 1u);
}

// The run thread changes what the traffic reader reads (blocked callsign, park airport, own
// position, query box, buffered history) while the reader parses.
TEST_F(ReadersThreads, SharedInputsChangeWhileTheReaderParses) {
    gf_startTrafficReaderThread();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Every millisecond the test thread changes each input the reader reads, until the reader has
    // made 30 requests. The test passes when the reader keeps polling and stops on request.
    for (int i = 0; stub.requestCount("traffic") < 30 && std::chrono::steady_clock::now() < until; ++i) {
        BLOCK_CALLSIGN.set(i % 2 == 0 ? "KLM123" : "RYR45");
        CurrentAirport airport;
        airport.icao = i % 3 == 0 ? "" : "EHAM";
        airport.latitude = 52.31;
        airport.longitude = 4.76;
        gf_setCurrentAirport(airport);
        trafficReader.setOwnPosition(LatLon{52.3 + (i % 5) * 0.001, 4.76}, 2000.0);
        trafficReader.setLiveBox(gf_queryBoxAround(LatLon{52.3, 4.76}, 20.0 + i % 3));
        trafficReader.bufferedMode = 1;
        gf_takeBufferedHistory();
        (void)gf_blockedCallsignSeen();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    trafficReader.readerStop = 1;
    while (trafficReader.readerStopped.load() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(trafficReader.readerStopped.load(), 1);
    EXPECT_GE(stub.requestCount("traffic"), 30u);
    gf_setCurrentAirport(CurrentAirport{});
    BLOCK_CALLSIGN.set("");
}

// Closing down does not wait for a service that hangs: the transfer ends with the stop flag.
TEST_F(ReadersThreads, StopAbortsAHangingRequest) {
    scriptStatus("traffic", 200);  // buffered
    rtstub::ScriptedReply hang;
    // The second traffic request is held for 120 s, long beyond the 60 s deadline the test waits.
    hang.delayMs = 120000;
    stub.script("traffic", hang);
    gf_startTrafficReaderThread();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (stub.requestCount("traffic") < 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    trafficReader.readerStop = 1;
    while (trafficReader.readerStopped.load() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(trafficReader.readerStopped.load(), 1) << "the reader still waits for the service";
    // The aborted transfer must not be logged as a transfer error.
    EXPECT_FALSE(logHas("curl traffic code_t")) << "an abort on request is no error";
}

// A reader counts as stopped only after its last action. Closing down waits for the stopped flag and a restart
// then clears the stop flags for the new run: a reader that ended on an error code at that moment must already
// have stopped the other reader and reported its end, never the new run's reader or the new run.
TEST_F(ReadersThreads, AStoppedReaderTouchesNothingAfterwards) {
    // Ten rounds, since the moment the reader stops and the restart race each other on real
    // threads.
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        stub.clearScripts();
        scriptStatus("traffic", 200);  // buffered
        scriptStatus("traffic", 500);  // ends the reader with an error
        gf_resetRunFlags();
        weatherReader.readerStop = 0;
        trafficReader.readerStop = 0;
        trafficReader.readerStopped = 0;
        // The thread function runs on a real thread of its own so the test can act the moment the
        // stopped flag shows.
        std::thread reader(gf_trafficReader);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (trafficReader.readerStopped.load() == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        // Read right after the stopped flag is seen: by then the run's stop and the weather
        // reader's stop must both be raised.
        const bool reported = stopRequested.load() != 0 && weatherReader.readerStop.load() != 0;
        // The restart: the new run's flags.
        gf_resetRunFlags();
        weatherReader.readerStop = 0;
        reader.join();
        EXPECT_TRUE(reported) << "stopped before its end was reported";
        EXPECT_EQ(weatherReader.readerStop.load(), 0) << "the old reader stopped the new run's reader";
        EXPECT_EQ(stopRequested.load(), 0) << "the old reader ended the new run";
    }
}
