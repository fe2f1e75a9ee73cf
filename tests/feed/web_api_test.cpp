/*
 * Exercises the RT web client against a scripted stub server: login and how its reply is read, the
 * authenticater's mapping of statuses to errors, logout, the nearest-METAR request, waiting, the
 * base address override and reading numbers and intervals from replies. Each test scripts one
 * reply per endpoint through the fixture's stub, calls a client function, then checks the shared
 * reader state, the main window, the status snapshot, the captured log and the requests the stub
 * recorded. Waits are measured on the fixture's clock.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "feed/credential.h"
#include "feed/web_api.h"
#include "shell/display.h"
#include "tests/feed/feed_fixture.h"

using nlohmann::json;

namespace {

// Adds two helpers that script the next reply of one endpoint, either as a JSON body or as a bare
// HTTP status.
class WebApi : public feedtest::FeedTest {
protected:
    // The body is sent as the JSON text from dump(); the status is left at the ScriptedReply
    // default.
    void scriptBody(const std::string& endpoint, const json& body) {
        rtstub::ScriptedReply r;
        r.body = body.dump();
        stub.script(endpoint, r);
    }
    // Only the status is set; the body keeps its ScriptedReply default.
    void scriptStatus(const std::string& endpoint, int status) {
        rtstub::ScriptedReply r;
        r.status = status;
        stub.script(endpoint, r);
    }
};

}  // namespace

// One login copies a single session GUID into both readers and takes the request interval, license
// type and expiry from the fixture's scenario.
TEST_F(WebApi, LoginFillsTheSessionAndTheWindow) {
    login();
    EXPECT_FALSE(weatherReader.guid.empty());
    EXPECT_EQ(trafficReader.guid, weatherReader.guid);
    EXPECT_EQ(weatherReader.wrrl.load(), 3000);
    EXPECT_TRUE(professionalAccount.load());
    EXPECT_TRUE(mainWindow.feedLoggedIn.load());
    EXPECT_EQ(mainWindow.feedText.get(), "RT professional license, 30 days left");
    EXPECT_TRUE(logHas("Authenticated at RT server \"rtstub\""));
    EXPECT_EQ(LAST_EPOCH_TIME.value.load(), 1700000000);
    // Exactly one request means the login is a single "auth" call with no retry.
    const auto requests = stub.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].form.at("license"), "LIC-12345678");
    EXPECT_EQ(requests[0].form.at("software"), "Vexa_10.10.10");
    EXPECT_NE(requests[0].acceptEncoding.find("gzip"), std::string::npos);
    // The license is sent in the form, yet no log line may contain it.
    EXPECT_FALSE(logHas("LIC-12345678")) << "the credential never reaches the log";
}

// Spaces become "+", reserved characters are percent-encoded and "é" becomes its two UTF-8 bytes;
// the stub decodes the form, so the license must arrive unchanged.
TEST_F(WebApi, FormValuesAreUrlEncoded) {
    EXPECT_EQ(gf_formEncode("a b&c=d+e/é"), "a+b%26c%3Dd%2Be%2F%C3%A9");
    // Registering that license as known makes the stub accept it.
    stub.loadScenario({{"licenses", json::array({{{"license", "a b&c=d+e"}}})}});
    rtCredential = "a b&c=d+e";
    std::int32_t status = 0;
    EXPECT_TRUE(lf_authenticate(status));
    EXPECT_EQ(stub.requests().at(0).form.at("license"), "a b&c=d+e");
}

// Each row is one auth reply: days left come from expiry minus now, cut to whole days (2.5 days
// gives 2, 1 day and 10 s ago gives -1). In these rows the expiry warning shows at 2 days or
// fewer, a missing "wrrl" gives 2000 ms, "type" 2 reads as professional, and a missing GUID is
// stored as the text "empty GUID?".
TEST_F(WebApi, LoginReplyTable) {
    struct Case {
        const char* name;
        json reply;
        const char* feedText;
        bool warning;
        std::int32_t wrrl;
        const char* guid;
    };
    const double now = 1700000000.0;
    const std::vector<Case> cases = {
        {"no GUID",
         {{"status", 200}, {"expiry", now + 10 * 86400}},
         "RT standard license, 10 days left",
         false,
         2000,
         "empty GUID?"},
        {"2.5 days",
         {{"status", 200}, {"GUID", "g"}, {"expiry", now + 2.5 * 86400}, {"wrrl", 500}},
         "RT standard license, 2 days left",
         true,
         500,
         "g"},
        {"3.5 days",
         {{"status", 200}, {"GUID", "g"}, {"type", 2}, {"expiry", now + 3.5 * 86400}},
         "RT professional license, 3 days left",
         false,
         2000,
         "g"},
        {"expired yesterday",
         {{"status", 200}, {"GUID", "g"}, {"expiry", now - 86400 - 10}},
         "RT standard license, -1 day left",
         true,
         2000,
         "g"},
        {"one day",
         {{"status", 200}, {"GUID", "g"}, {"expiry", now + 86400 + 10}},
         "RT standard license, 1 day left",
         true,
         2000,
         "g"},
    };
    rtCredential = "LIC-12345678";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the status line so a warning from the previous row cannot satisfy this row's
        // check.
        gf_clearStatus();
        // Every row measures its expiry from the same now.
        clock.setUnixTime(1700000000);
        scriptBody("auth", c.reply);
        std::int32_t status = 0;
        EXPECT_TRUE(lf_authenticate(status));
        EXPECT_EQ(weatherReader.guid, c.guid);
        EXPECT_EQ(mainWindow.feedText.get(), c.feedText);
        EXPECT_EQ(weatherReader.wrrl.load(), c.wrrl);
        EXPECT_EQ(gf_statusSnapshot().statusText == "Warning: Your RT license will expire soon", c.warning);
    }
}

// Only status 200 succeeds; even 201 fails. The status is handed back through the out parameter
// and no GUID is kept.
TEST_F(WebApi, LoginSucceedsOnlyOnStatus200) {
    rtCredential = "LIC-12345678";
    for (int s : {400, 401, 402, 403, 404, 405, 406, 500, 201}) {
        SCOPED_TRACE(s);
        scriptStatus("auth", s);
        std::int32_t status = 0;
        EXPECT_FALSE(lf_authenticate(status));
        EXPECT_EQ(status, s);
        EXPECT_TRUE(weatherReader.guid.empty());
    }
    // A reply without a status, a malformed reply and a dropped connection are failures too.
    scriptBody("auth", {{"GUID", "g"}});
    // A reply without "status" reads as 100, the default used for a missing status.
    std::int32_t status = 0;
    EXPECT_FALSE(lf_authenticate(status));
    EXPECT_EQ(status, 100);
    // A body that is not JSON fails and is logged with the "authenticate: " prefix.
    rtstub::ScriptedReply garbage;
    garbage.body = "<html>";
    stub.script("auth", garbage);
    status = 0;
    EXPECT_FALSE(lf_authenticate(status));
    EXPECT_TRUE(logHas("authenticate: "));
    // A dropped connection never yields an HTTP status, so the out parameter stays 0 and the
    // transfer error is logged.
    rtstub::ScriptedReply drop;
    drop.dropConnection = true;
    stub.script("auth", drop);
    status = 0;
    EXPECT_FALSE(lf_authenticate(status));
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(logHas("Authentication code: "));
    EXPECT_TRUE(weatherReader.guid.empty());
}

// Statuses 402, 404 and 405 become user errors whose text stays shown for at least 10 s on the
// clock; 500 becomes a runtime error.
TEST_F(WebApi, AuthenticaterTurnsStatusesIntoErrors) {
    rtCredential = "LIC-12345678";
    struct Case {
        int status;
        const char* text;  // user error text, or runtime error text
        bool userError;
    };
    const std::vector<Case> errors = {
        {402, "402: Your RT license is expired", true},
        {404, "404: RT did not recognize your license", true},
        {405, "405: More than one RealTraffic session is not possible, do not run the RealTraffic app", true},
        {500, "No RT database connection", false},
    };
    for (const auto& c : errors) {
        SCOPED_TRACE(c.status);
        scriptStatus("auth", c.status);
        const auto before = clock.steadyNow();
        try {
            gf_authenticater();
            // Reached only when the call returned without throwing.
            ADD_FAILURE() << "no exception";
        } catch (const ovk::UserErrorException& e) {
            EXPECT_TRUE(c.userError);
            EXPECT_EQ(std::string(e.what()), c.text);
            EXPECT_GE(clock.steadyNow() - before, std::chrono::seconds(10)) << "the message stays 10 s";
        } catch (const std::runtime_error& e) {
            EXPECT_FALSE(c.userError);
            EXPECT_EQ(std::string(e.what()), c.text);
        }
    }

    // Status 400 has no exception of its own: the run is stopped through the stop flag, with the
    // reader-error exit reason and a 15 s restart delay.
    scriptStatus("auth", 400);
    // A stale session in the traffic reader shows that the failed login's empty GUID is copied
    // over it.
    trafficReader.guid = "old";
    EXPECT_EQ(stopRequested.load(), 0);
    EXPECT_NO_THROW(gf_authenticater()) << "a reader error ends the run without an exception";
    EXPECT_TRUE(trafficReader.guid.empty()) << "the empty session is copied";
    EXPECT_EQ(stopRequested.load(), 1);
    EXPECT_EQ(exitReason.load(), EXIT_READER_ERROR);
    EXPECT_EQ(restartDelaySec.load(), 15u);
    EXPECT_TRUE(logHas("The Authenticater has stopped with an error"));
}

// A login that fails on the way says why in the message line, not only in the log.
TEST_F(WebApi, AFailedLoginSaysWhyInTheMessageLine) {
    rtCredential = "LIC-12345678";
    // A dropped connection leads to a reader error whose reason must follow the fixed prefix on
    // the status line.
    rtstub::ScriptedReply drop;
    drop.dropConnection = true;
    stub.script("auth", drop);
    gf_authenticater();
    EXPECT_EQ(exitReason.load(), EXIT_READER_ERROR);
    const std::string shown = gf_statusSnapshot().statusText;
    EXPECT_EQ(shown.rfind("The Authenticater has stopped with an error: ", 0), 0u) << shown;
    EXPECT_GT(shown.size(), std::string("The Authenticater has stopped with an error: ").size());
    // The prefix holds the only ": ", so the text after it is the reason, which must also appear
    // in the log.
    EXPECT_TRUE(logHas(shown.substr(shown.find(": ") + 2))) << "the log has the same reason";
}

// Logout clears the logged-in flag, stores the epoch time again and sends the traffic reader's
// GUID; a second logout finds the session already gone and logs the 401.
TEST_F(WebApi, LogoutAndItsFailure) {
    login();
    mainWindow.feedLoggedIn = true;
    clock.setUnixTime(1700000100);
    gf_deauthenticate(trafficReader);
    EXPECT_FALSE(mainWindow.feedLoggedIn.load());
    EXPECT_TRUE(logHas("Logged out from RT server \"rtstub\""));
    EXPECT_EQ(LAST_EPOCH_TIME.value.load(), 1700000100) << "stored at logout too";
    EXPECT_EQ(stub.requests().back().form.at("GUID"), trafficReader.guid);

    gf_deauthenticate(trafficReader);  // the session is gone: 401
    EXPECT_TRUE(logHas("Deauthentication failed, status: 401"));
}

// Closing never waits on a silent service: a login under way ends with the run's stop, and the log-out is
// given up after a few seconds, saying so.
TEST_F(WebApi, SilentServiceHoldsNeitherLoginNorLogoutAtClosing) {
    // The silent service accepts requests but never answers, and the API base address is pointed
    // at it.
    feedtest::SilentService silent;
    sandbox->setEnv("VEXA_API_URL", silent.baseUrl());
    rtCredential = "LIC-12345678";
    std::int32_t status = 0;
    bool loggedIn = true;
    // The 20 s bound keeps the test from hanging; the closer thread asks for the run to close
    // after 300 ms, which must end the waiting login with false.
    EXPECT_TRUE(feedtest::endsWithin(std::chrono::seconds(20), [&] {
        std::thread closer([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            gf_requestUserClose();
        });
        loggedIn = lf_authenticate(status);
        closer.join();
    })) << "the login did not end with the run's stop";
    EXPECT_FALSE(loggedIn);
    EXPECT_TRUE(logHas("Log-in to the RT server stopped")) << logText();
    EXPECT_FALSE(logHas("has stopped with an error"));

    // With a session set, logout is sent to the silent service and must be given up on its 3 s
    // timeout.
    trafficReader.guid = "g";
    EXPECT_TRUE(feedtest::endsWithin(std::chrono::seconds(20), [] { gf_deauthenticate(trafficReader); }))
        << "the log-out was not given up";
    EXPECT_TRUE(logHas("Deauthentication code: Timeout was reached")) << logText();
    EXPECT_TRUE(logHas("Log-out given up: the RT server did not answer within 3 s"));
}

// Without a session no request is sent. After login the position is sent with four decimals and
// toffset 0, a null "data" fails and clears the ICAO, and each error status is handed back.
TEST_F(WebApi, NearestMetarStatusTable) {
    std::int32_t status = 0;
    EXPECT_FALSE(lf_getNearestMetar(status)) << "no session";
    EXPECT_EQ(stub.requestCount("nearestmetar"), 0u);

    login();
    EXPECT_TRUE(lf_getNearestMetar(status));
    EXPECT_EQ(weatherReader.metarIcao, "EHAM");
    EXPECT_EQ(weatherReader.weatherOk.load(), 1);
    const auto form = stub.requests().back().form;
    EXPECT_EQ(form.at("lat"), "52.3000");
    EXPECT_EQ(form.at("lon"), "4.7600");
    EXPECT_EQ(form.at("toffset"), "0");

    scriptBody("nearestmetar", {{"status", 200}, {"data", nullptr}});
    EXPECT_FALSE(lf_getNearestMetar(status));
    EXPECT_TRUE(weatherReader.metarIcao.empty());

    for (int s : {406, 500, 400, 401}) {
        SCOPED_TRACE(s);
        status = 0;
        scriptStatus("nearestmetar", s);
        EXPECT_FALSE(lf_getNearestMetar(status));
        EXPECT_EQ(status, s);
    }
    EXPECT_TRUE(logHas("406 json nearestmetar scripted status 406"));
    EXPECT_TRUE(logHas("500 json nearestmetar scripted status 500"));

    const auto before = clock.steadyNow();
    scriptBody("nearestmetar", json::array());
    status = 0;
    EXPECT_FALSE(lf_getNearestMetar(status));
    // After a failure the call still waits the 3000 ms interval set by login.
    EXPECT_EQ(clock.steadyNow() - before, std::chrono::milliseconds(3000)) << "waits wrrl also after a failure";
}

// 2001 ms ends after exactly 2000 ms on the clock; with readerStop set no time passes at all.
TEST_F(WebApi, WaitMsHalvesAndHonoursTheStopFlag) {
    auto before = clock.steadyNow();
    lf_waitMs(trafficReader, 2001);
    EXPECT_EQ(clock.steadyNow() - before, std::chrono::milliseconds(2000));
    trafficReader.readerStop = 1;
    before = clock.steadyNow();
    lf_waitMs(trafficReader, 2000);
    EXPECT_EQ(clock.steadyNow() - before, std::chrono::milliseconds(0));
}

// "/v4/" is appended unless the address already ends with it; without the variable the default
// address uses https and ends with "/v4/".
TEST_F(WebApi, BaseAddressOverride) {
    ::setenv("VEXA_API_URL", "http://127.0.0.1:1234", 1);
    EXPECT_EQ(gf_apiBaseUrl(), "http://127.0.0.1:1234/v4/");
    ::setenv("VEXA_API_URL", "http://127.0.0.1:1234/v4/", 1);
    EXPECT_EQ(gf_apiBaseUrl(), "http://127.0.0.1:1234/v4/");
    ::unsetenv("VEXA_API_URL");
    EXPECT_EQ(gf_apiBaseUrl().substr(0, 8), "https://");
    EXPECT_EQ(gf_apiBaseUrl().substr(gf_apiBaseUrl().size() - 4), "/v4/");
}

// A numeric text such as "200" reads as absent, 1500.7 is cut to 1500, a non-string reads as "?",
// and a missing key or a reply that is not an object gives the default.
TEST_F(WebApi, ReplyKeyDefaults) {
    const json reply = {{"status", "200"}, {"rrl", 1500.7}, {"server", 5}};
    EXPECT_EQ(gf_replyNumber(reply, "status", 100), 100);
    EXPECT_EQ(gf_replyNumber(reply, "rrl", 2000), 1500);
    EXPECT_EQ(gf_replyNumber(reply, "wrrl", 2000), 2000);
    EXPECT_EQ(gf_replyString(reply, "server"), "?");
    EXPECT_EQ(gf_replyString(reply, "message"), "");
    EXPECT_EQ(gf_replyNumber(json::array(), "status", 100), 100);

    // Numbers beyond 32 bits read as absent (no wrapped success); intervals are held within 0.5 .. 60 s.
    struct Case {
        json value;
        std::int32_t status;
        std::int32_t interval;
    };
    // 4294967496 is 2^32 + 200 and -4294967096 is -2^32 + 200; cut to 32 bits, both would read as
    // 200, so they must read as absent (status 100, interval 2000). A status of -5 is taken as it
    // stands, while the interval clamps it to 500.
    for (const auto& c : std::vector<Case>{{200, 200, 500},
                                           {4294967496LL, 100, 2000},
                                           {-4294967096LL, 100, 2000},
                                           {-5, -5, 500},
                                           {1e12, 100, 2000}}) {
        SCOPED_TRACE(c.value.dump());
        EXPECT_EQ(gf_replyStatus({{"status", c.value}}), c.status);
        EXPECT_EQ(gf_replyInterval({{"rrl", c.value}}, "rrl"), c.interval);
    }
}

// An interval from a reply is held between half a second (no flood of requests) and a minute (closing
// down and the next request never wait longer); a value outside is logged.
TEST_F(WebApi, IntervalsAreClampedWithALogLine) {
    // Values below 500 become 500 and values above 60000 become 60000, each with a log line; a
    // non-number falls back to 2000 without one.
    struct Case {
        json value;
        std::int32_t interval;
        bool logged;
    };
    for (const auto& c : std::vector<Case>{{0, 500, true},
                                           {499, 500, true},
                                           {500, 500, false},
                                           {2000, 2000, false},
                                           {60000, 60000, false},
                                           {60001, 60000, true},
                                           {2147483647, 60000, true},
                                           {"fast", 2000, false}}) {
        SCOPED_TRACE(c.value.dump());
        // The log size is noted first so that only the lines added by this call are searched.
        const auto before = logText().size();
        EXPECT_EQ(gf_replyInterval({{"wrrl", c.value}}, "wrrl"), c.interval);
        const std::string added = logText().substr(before);
        EXPECT_EQ(added.find(fmt::format("wrrl {} ms of the reply is outside 500..60000 ms, {} ms used", c.value.dump(),
                                         c.interval)) != std::string::npos,
                  c.logged)
            << added;
    }
}

// A reset clears the session GUID, the current line, the time offset and both stop flags.
TEST_F(WebApi, ResetReaderClearsTheSession) {
    login();
    weatherReader.currentLine = json::array({1, 2});
    weatherReader.toffset = 60;
    weatherReader.readerStop = 1;
    weatherReader.readerStopped = 1;
    gf_resetReader(weatherReader);
    EXPECT_TRUE(weatherReader.guid.empty());
    EXPECT_TRUE(weatherReader.currentLine.empty());
    EXPECT_EQ(weatherReader.toffset, 0);
    EXPECT_EQ(weatherReader.readerStop.load(), 0);
    EXPECT_EQ(weatherReader.readerStopped.load(), 0);
}

// The writer appends size times count bytes and returns that count (2 × 2 = 4 here); with no
// response string it returns 0.
TEST(WebApiWriter, AppendsAndRefusesAMissingResponse) {
    std::string response = "ab";
    char data[] = "cdef";
    EXPECT_EQ(lf_callbackwriter(data, 2, 2, &response), 4u);
    EXPECT_EQ(response, "abcdef");
    EXPECT_EQ(lf_callbackwriter(data, 1, 4, nullptr), 0u);
}
