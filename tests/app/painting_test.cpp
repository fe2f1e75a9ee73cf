/*
 * Checks what the main window paints by calling the fixture's paint() and searching the returned
 * list of paint operations for fills, lines and texts by rectangle, content, position and colour.
 * Each test changes main-window fields, setting values or status-line state, repaints and compares
 * the result. The helpers findFill, findText and findTextStarting return the first matching op or
 * an empty result, and textsIn returns the texts lying inside a panel rectangle. Some tests save
 * and put back the globals they change. The last two tests run writer threads against the painter
 * to check that painting keeps working while the shared display fields change under it.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "airports/airports.h"
#include "airports/current_airport.h"
#include "app/main_window.h"
#include "app/run_services.h"
#include "app/window_proc.h"
#include "shell/display.h"
#include "shell/fields.h"
#include "shell/status_line.h"
#include "tests/app/window_fixture.h"

namespace {

using Painting = WindowFixture;
using ui::PaintOp;

// Checks the fill colour of each of the five panels, the number of line ops of each colour, and
// where the title texts sit.
TEST_F(Painting, PanelsLinesAndTitle) {
    auto ops = paint();
    EXPECT_EQ(findFill(ops, panel::title)->color, colour::black);
    EXPECT_EQ(findFill(ops, panel::status)->color, colour::black);
    EXPECT_EQ(findFill(ops, panel::settings)->color, colour::panelBlue);
    EXPECT_EQ(findFill(ops, panel::statistics)->color, colour::black);
    EXPECT_EQ(findFill(ops, panel::message)->color, colour::limeGreen);
    int white = 0;
    int black = 0;
    // Only line ops are counted, so fills and texts of the same colour do not add to the totals.
    for (const auto& op : ops) {
        if (op.kind != PaintOp::Kind::line) continue;
        if (op.color == colour::white) ++white;
        if (op.color == colour::black) ++black;
    }
    EXPECT_EQ(white, 4);
    EXPECT_EQ(black, 9) << "seven separators, the vertical one and the line between the lamps";
    // The version text is matched by its prefix, so the test holds whatever version number follows
    // it.
    auto version = findTextStarting(ops, "Version ");
    ASSERT_TRUE(version);
    EXPECT_EQ(version->x(), 3);
    EXPECT_EQ(version->y(), 7);
    auto name = findText(ops, "Vexa");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->x(), 390);
    EXPECT_EQ(name->color, colour::limeGreen);
}

TEST_F(Painting, SimLampFollowsConnectionFlightAndUserAircraft) {
    // The lamp is green only when connected, with a flight running and a non-empty user aircraft
    // text. While connected, a missing flight or a missing aircraft gives yellow. Not connected
    // gives red.
    struct Case {
        bool connected, flight;
        const char* user;
        ui::Color lamp;
    } cases[] = {
        {false, false, "", colour::red},
        {true, false, "A320", colour::yellow},
        {true, true, "", colour::yellow},
        {true, true, "A320", colour::limeGreen},
    };
    for (const auto& c : cases) {
        mainWindow.simConnected = c.connected;
        mainWindow.flightRunning = c.flight;
        mainWindow.userAircraftText.set(c.user);
        auto ops = paint();
        // The rectangle is the sim lamp. The extra parentheses stop the commas of the braced
        // initializer from splitting the macro's arguments. The label "Sim" stays black whatever
        // the lamp colour is.
        EXPECT_EQ(findFill(ops, (ui::Rect{397, 30, 425, 112}))->color, c.lamp) << c.connected << c.flight << c.user;
        EXPECT_EQ(findText(ops, "Sim")->color, colour::black);
    }
}

TEST_F(Painting, StatusPanelTextsWhenNotConnectedAndConnected) {
    // The first paint uses the start-up state. Counts not yet known read "...", the livery count
    // in red and the two add-on counts in yellow.
    auto ops = paint();
    EXPECT_EQ(findText(ops, "MSFS 2020 mode")->color, colour::limeGreen);
    EXPECT_EQ(findText(ops, "# liveries: ...")->color, colour::red);
    EXPECT_EQ(findText(ops, "# simaddon: ...")->color, colour::yellow);
    EXPECT_EQ(findText(ops, "# thirdp: ...")->color, colour::yellow);

    // Switches the mode and gives every status field a value, then expects the connected texts in
    // place of the mode line.
    MSFS_2020.value = false;
    mainWindow.simConnected = true;
    mainWindow.flightRunning = true;
    mainWindow.simulatorText.set("SunRise 12.1");
    mainWindow.userStandText.set("A12");
    mainWindow.userAircraftText.set("Cessna");
    mainWindow.userModelKnown = false;
    mainWindow.liveryCount = 1234;
    mainWindow.simaddonAirportCount = 7;
    mainWindow.simaddonCurrent = false;
    mainWindow.thirdpAirportCount = 2;
    ops = paint();
    EXPECT_FALSE(findText(ops, "MSFS 2024 mode"));
    // While connected, the simulator text takes the mode line's place, with the user stand joined
    // after a comma.
    auto sim = findText(ops, "SunRise 12.1, user stand A12");
    ASSERT_TRUE(sim);
    EXPECT_EQ(sim->color, colour::limeGreen);
    // With userModelKnown false, the aircraft text is yellow.
    EXPECT_EQ(findText(ops, "Cessna")->color, colour::yellow) << "unknown model";
    EXPECT_EQ(findText(ops, "# liveries: 1234")->color, colour::limeGreen);
    // simaddonCurrent false keeps the simaddon count yellow even though it has a value, while the
    // thirdp count with a value turns green.
    EXPECT_EQ(findText(ops, "# simaddon: 7")->color, colour::yellow);
    EXPECT_EQ(findText(ops, "# thirdp: 2")->color, colour::limeGreen);

    // Disconnecting brings the mode line back, now naming the other mode because MSFS_2020 was set
    // to false.
    mainWindow.simConnected = false;
    EXPECT_TRUE(findText(paint(), "MSFS 2024 mode"));
}

// Before the add-on airport folders are counted a 0 reads "...", as a count still to come; once counted, an
// empty folder shows 0.
TEST_F(Painting, AddonAirportCountsOfZeroShowZeroOnceCounted) {
    // The setter comes from the default run services, not from a recorder, so calling it changes
    // what the window shows. Its third argument says whether the counting has finished.
    const auto setCounts = gf_defaultRunServices().prep.setAddonAirportCounts;
    setCounts(0, 0, false);
    auto ops = paint();
    EXPECT_EQ(findText(ops, "# simaddon: ...")->color, colour::yellow);
    EXPECT_EQ(findText(ops, "# thirdp: ...")->color, colour::yellow);
    // Once counting is marked as finished, the same zero counts are shown as "0" in green instead
    // of "...".
    setCounts(0, 0, true);
    ops = paint();
    EXPECT_FALSE(findText(ops, "# simaddon: ..."));
    ASSERT_TRUE(findText(ops, "# simaddon: 0"));
    EXPECT_EQ(findText(ops, "# simaddon: 0")->color, colour::limeGreen);
    ASSERT_TRUE(findText(ops, "# thirdp: 0"));
    EXPECT_EQ(findText(ops, "# thirdp: 0")->color, colour::limeGreen);
    // resetRunFields clears the finished state, so a zero reads "..." again.
    mainWindow.resetRunFields();
    EXPECT_TRUE(findText(paint(), "# simaddon: ...")) << "a new run counts again";
}

TEST_F(Painting, FeedLampWeatherTrafficQnhAndLiveCount) {
    // The feed lamp's rectangle sits just right of the sim lamp. It is black while feedLampOff is
    // set, red once switched on, and green once logged in.
    const ui::Rect lamp{425, 30, 453, 112};
    auto ops = paint();
    EXPECT_EQ(findFill(ops, lamp)->color, colour::black) << "lamp off at start";
    mainWindow.feedLampOff = false;
    EXPECT_EQ(findFill(paint(), lamp)->color, colour::red);

    mainWindow.feedLoggedIn = true;
    mainWindow.feedText.set("RT professional license, 30 days left");
    mainWindow.qnh = 1013;
    mainWindow.liveCount = 5;
    ops = paint();
    EXPECT_EQ(findFill(ops, lamp)->color, colour::limeGreen);
    EXPECT_TRUE(findText(ops, "RT professional license, 30 days left"));
    // The qnh and live-count texts stay hidden along with the titles, even though both values are
    // set.
    EXPECT_FALSE(findText(ops, "Weather")) << "state 3: not shown";
    EXPECT_FALSE(findText(ops, "Traffic"));
    EXPECT_FALSE(findTextStarting(ops, "qnh:"));
    EXPECT_FALSE(findTextStarting(ops, "live:"));

    // Lamp state 2 paints its title yellow and state 1 paints it green. With the titles shown, the
    // qnh and live count appear too.
    mainWindow.weatherLampState = 2;
    mainWindow.trafficLampState = 1;
    ops = paint();
    EXPECT_EQ(findText(ops, "Weather")->color, colour::yellow);
    EXPECT_EQ(findText(ops, "Traffic")->color, colour::limeGreen);
    auto qnh = findText(ops, "qnh: 1013");
    ASSERT_TRUE(qnh);
    EXPECT_EQ(qnh->x(), 642);
    EXPECT_EQ(qnh->y(), 63);
    // The live count is padded to three columns, so 5 reads as "live:   5".
    EXPECT_TRUE(findText(ops, "live:   5"));

    // A qnh of 0 counts as no value and removes the qnh text.
    mainWindow.qnh = 0;
    EXPECT_FALSE(findTextStarting(paint(), "qnh:"));
}

TEST_F(Painting, MessageLineGreenWithTextAndRedWhileAnErrorIsHeld) {
    // A plain status shows in yellow at the line's left edge, on a green message line.
    gf_showStatus("Working", false);
    auto ops = paint();
    EXPECT_EQ(findFill(ops, panel::message)->color, colour::limeGreen);
    auto text = findText(ops, "Working");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->x(), 3);
    EXPECT_EQ(text->y(), 455);
    EXPECT_EQ(text->color, colour::yellow);

    // While an error is held, later gf_showStatus calls are dropped. The line turns red, keeps the
    // error text, and neither the earlier nor the later status shows.
    gf_showError("150: No Community folder");
    gf_showStatus("ignored", false);
    ops = paint();
    EXPECT_EQ(findFill(ops, panel::message)->color, colour::red);
    EXPECT_TRUE(findText(ops, "150: No Community folder"));
    EXPECT_FALSE(findText(ops, "Working"));
    EXPECT_FALSE(findText(ops, "ignored"));
}

TEST_F(Painting, StatusLineWritersInvalidateTheMessageLine) {
    // The first takeInvalidated discards whatever the setup invalidated, so the second call
    // reports only the rectangle that the status write invalidated.
    window->takeInvalidated();
    gf_showStatus("x", false);
    EXPECT_EQ(window->takeInvalidated(), panel::message);
}

TEST_F(Painting, SettingsLabelsFollowTheirSettings) {
    auto ops = paint();
    // With the default settings, the label colours reflect each setting. Later, disabled controls
    // give grey labels.
    EXPECT_EQ(findText(ops, "Install path:")->y(), 119);
    EXPECT_EQ(findText(ops, "Scan for liveries")->color, colour::yellow);
    EXPECT_EQ(findText(ops, "Stay on top")->color, colour::black);
    EXPECT_EQ(findText(ops, "GUID changes")->color, colour::black);
    EXPECT_EQ(findText(ops, "objectids")->color, colour::black);
    // A TIME_SHIFT_HOURS of 1 later gives the singular "hour".
    EXPECT_EQ(findText(ops, "hours")->color, colour::black) << "TIME_SHIFT_HOURS 0: plural";
    EXPECT_TRUE(findText(ops, "days"));
    EXPECT_TRUE(findText(ops, "minutes"));
    EXPECT_EQ(findText(ops, "generic max park:")->color, colour::grey);
    EXPECT_EQ(findText(ops, "max live:")->color, colour::grey);
    EXPECT_EQ(findText(ops, "Airport parking")->color, colour::black);
    EXPECT_EQ(findText(ops, "ah:")->color, colour::black);
    EXPECT_EQ(findText(ops, "Light aircraft")->color, colour::black);
    EXPECT_EQ(findText(ops, "Straight push backs only")->color, colour::grey);
    // No renewal note while parking is not active.
    EXPECT_FALSE(findTextStarting(ops, "(next in"));
    // The x of "nm,  or" is also listed in the full label table below.
    EXPECT_EQ(findText(ops, "nm,  or")->x(), 260);

    SCAN_LIVERIES.value = false;
    ALWAYS_ON_TOP.value = true;
    GUID_CHANGES.value = false;
    MSFS_2020.value = false;
    AUTO_RANGE.value = false;
    // With TIME_SHIFT_HOURS at 1 the label becomes singular, and with timeShiftEnabled false both
    // it and "Sim Time" turn grey.
    TIME_SHIFT_HOURS.value = 1;
    MAX_LIVE.value = 50;
    mainWindow.timeShiftEnabled = false;
    // Disabling the LIGHT_AIRCRAFT control greys its label. gf_disableParkingControls changes the
    // parking label to "Airport parking active" in yellow.
    gf_enableControl(LIGHT_AIRCRAFT.controlId, false);
    gf_disableParkingControls();
    ops = paint();
    EXPECT_EQ(findText(ops, "Scan for liveries")->color, colour::black);
    EXPECT_EQ(findText(ops, "Stay on top")->color, colour::yellow);
    EXPECT_EQ(findText(ops, "GUID changes")->color, colour::yellow);
    EXPECT_EQ(findText(ops, "objectids")->color, colour::grey);
    EXPECT_EQ(findText(ops, "ah:")->color, colour::grey);
    EXPECT_EQ(findText(ops, "hour")->color, colour::grey);
    EXPECT_EQ(findText(ops, "Sim Time")->color, colour::grey);
    EXPECT_EQ(findText(ops, "max live:")->color, colour::yellow);
    EXPECT_EQ(findText(ops, "Light aircraft")->color, colour::grey);
    EXPECT_EQ(findText(ops, "Airport parking active")->color, colour::yellow);
}

// Every label of the settings panel at its place; nothing else is written on the panel.
TEST_F(Painting, EverySettingsLabelAtItsPlace) {
    // Each entry is a label's exact text and the top-left point where it is drawn.
    struct Label {
        const char* text;
        int x, y;
    };
    std::vector<Label> labels = {
        {"Install path:", 25, 119},
        {"Scan for liveries", 25, 147},
        {"Automatic, selector:", 237, 147},
        {"Prioritize", 450, 147},
        {"Stub", 556, 147},
        {"Log", 672, 147},
        {"Stay on top", 768, 147},
        {"Scan for addon airports", 25, 175},
        {"Nav lights", 672, 175},
        {"Learn Soft", 768, 175},
        {"Max aircraft matching depth", 5, 203},
        {"Optional:", 253, 203},
        {"Light aircraft", 343, 203},
        {"Helicopters", 450, 203},
        {"FighterJets", 556, 203},
        {"objectids", 672, 203},
        {"GUID changes", 768, 203},
        {"Traffic injection", 5, 231},
        {"radius:", 167, 231},
        {"nm,  or", 260, 231},
        {"auto range", 343, 231},
        {"ah:", 430, 231},
        {"ft", 510, 231},
        {"Sim Time", 672, 231},
        {"hours", 788, 231},
        {"Callsigns", 5, 259},
        {"block:", 172, 259},
        {"oid:", 430, 259},
        {"Time shift:", 652, 259},
        {"days", 788, 259},
        {"Collision avoidance", 5, 287},
        {"User ground", 237, 287},
        {"User air", 343, 287},
        {"Live X parked", 450, 287},
        {"Save", 672, 287},
        {"minutes", 788, 287},
        {"Airport parking", 5, 315},
        {"generic max park:", 217, 315},
        {"max live:", 536, 315},
        {"Straight push backs only", 672, 315},
        {"destination:", 139, 343},
        {"range:", 303, 343},
        {"nm", 393, 343},
        {"height above gnd:", 440, 343},
        {"ft", 621, 343},
        {"Fake", 25, 371},
        {"Week", 91, 371},
        {"Soft", 171, 371},
        {"wanted: ", 264, 371},
        {"%", 363, 371},
        {"ILO", 450, 371},
        {"Max fit:", 506, 371},
        {"PT only", 662, 371},
    };
    // Paints once and takes every text inside the settings panel. Requiring the count to equal the
    // list makes an extra or missing label fail, as well as a misplaced one.
    auto check = [&](const std::vector<Label>& expected) {
        const auto texts = textsIn(paint(), panel::settings);
        EXPECT_EQ(texts.size(), expected.size());
        for (const Label& l : expected) {
            const bool found = std::any_of(texts.begin(), texts.end(), [&](const PaintOp& op) {
                // Text and both coordinates must match exactly. A text with the right content at
                // another point does not count as found.
                return op.text == l.text && op.x() == l.x && op.y() == l.y;
            });
            EXPECT_TRUE(found) << l.text << " at " << l.x << "," << l.y;
        }
    };
    check(labels);

    // The labels that appear only with their state.
    const int found = addonAirportsFound;
    // Each change adds one label. The airport count adds the folder line, the object id text adds
    // its field, and parkingActive with 7 minutes adds the renewal note.
    addonAirportsFound = 3;
    CALLSIGN_2_OBJECTID.set("DLH4");
    mainWindow.objectIdText.set("object id 1234");
    parkingActive = 1;
    mainWindow.minutesToRenewal = 7;
    labels.push_back({"3 airports in TBLO folder", 217, 175});
    labels.push_back({"object id 1234", 561, 259});
    labels.push_back({"(next in 7 min)", 5, 343});
    check(labels);
    addonAirportsFound = found;
    CALLSIGN_2_OBJECTID.set("");
}

TEST_F(Painting, ParkTrafficOnlyGreysTheParkingLabels) {
    auto ops = paint();
    // With default settings all parking labels are black. RT_PARKTRAFFIC_ONLY greys every one of
    // them except "PT only".
    for (const char* label : {"Fake", "Week", "Soft", "wanted: ", "%", "ILO", "Max fit:"})
        EXPECT_EQ(findText(ops, label)->color, colour::black) << label;
    RT_PARKTRAFFIC_ONLY.value = true;
    ops = paint();
    for (const char* label : {"Fake", "Week", "Soft", "wanted: ", "%", "ILO", "Max fit:"})
        EXPECT_EQ(findText(ops, label)->color, colour::grey) << label;
    EXPECT_EQ(findText(ops, "PT only")->color, colour::black);
    RT_PARKTRAFFIC_ONLY.value = false;
    // After RT_PARKTRAFFIC_ONLY is switched off again, INITIAL_LOAD_ONLY colours "ILO" yellow.
    INITIAL_LOAD_ONLY.value = true;
    EXPECT_EQ(findText(paint(), "ILO")->color, colour::yellow);
}

TEST_F(Painting, NextRenewalShownOnlyWhileParkingRuns) {
    // The renewal note needs parkingActive. INITIAL_LOAD_ONLY hides it unless RT_PARKTRAFFIC_ONLY
    // is also on.
    mainWindow.minutesToRenewal = 12;
    EXPECT_FALSE(findTextStarting(paint(), "(next in"));
    parkingActive = 1;
    EXPECT_TRUE(findText(paint(), "(next in 12 min)"));
    INITIAL_LOAD_ONLY.value = true;
    EXPECT_FALSE(findTextStarting(paint(), "(next in"));
    RT_PARKTRAFFIC_ONLY.value = true;
    EXPECT_TRUE(findTextStarting(paint(), "(next in"));
    // With the same flags, 20 minutes hides the note where 12 minutes showed it.
    mainWindow.minutesToRenewal = 20;
    EXPECT_FALSE(findTextStarting(paint(), "(next in"));
}

TEST_F(Painting, StatisticsPanelIsGatedByAirportAndReadiness) {
    // Each call repaints and returns only the statistics panel's texts.
    auto inStatistics = [&] { return textsIn(paint(), panel::statistics); };
    EXPECT_TRUE(inStatistics().empty()) << "no park airport";

    // With an airport set but airportReady still false, only the "ICAO (IATA)" line is drawn, in
    // yellow, on the first statistics row.
    currentAirport.icao = "EDDF";
    currentAirport.iata = "FRA";
    auto texts = inStatistics();
    ASSERT_EQ(texts.size(), 1u) << "not ready: only the airport";
    EXPECT_EQ(texts[0].text, "EDDF (FRA)");
    EXPECT_EQ(texts[0].color, colour::yellow);
    EXPECT_EQ(texts[0].y(), 399);

    // Once ready, the airport line turns green and the rows fill in. airportFileMark adds " (h)",
    // trafficWeek gives "wk=3", and the counts are padded to a fixed width.
    mainWindow.airportReady = true;
    mainWindow.airportSourceText.set("stock");
    mainWindow.airportFileText.set("EDDF.xml");
    mainWindow.airportFileMark = true;
    mainWindow.trafficWeek = 3;
    mainWindow.qualityText.set("A");
    mainWindow.standCount = 120;
    mainWindow.parkedLiveCount = 4;
    mainWindow.updateCount = 9;
    auto ops = paint();
    EXPECT_EQ(findText(ops, "EDDF (FRA)")->color, colour::limeGreen);
    EXPECT_TRUE(findText(ops, " stock, EDDF.xml (h), wk=3"));
    EXPECT_TRUE(findText(ops, "qf: A"));
    EXPECT_TRUE(findText(ops, "# updates:    9"));
    EXPECT_EQ(findText(ops, "# stands: 120")->y(), 427);
    EXPECT_TRUE(findText(ops, "parked live:   4"));
    // With no wanted parked count set, the max-park field reads "no max park live". The optional
    // texts stay hidden.
    EXPECT_TRUE(findText(ops, "no max park live"));
    EXPECT_FALSE(findText(ops, "*S*"));
    EXPECT_FALSE(findTextStarting(ops, "average fit"));
    EXPECT_FALSE(findTextStarting(ops, "parked static"));
    EXPECT_FALSE(findTextStarting(ops, "reserved stand"));

    // A reserved stand adds a red line and staticPlanningMark adds "*S*". Each park figure shows
    // its own average fit, at x 249 and x 571, and 3.0f prints as "3".
    currentAirport.reservedStand = "V12";
    mainWindow.staticPlanningMark = true;
    mainWindow.liveParkFigure = 2.5f;
    mainWindow.staticParkFigure = 3.0f;
    mainWindow.wantedParkedCount = 36;
    mainWindow.parkingPercentageShown = 30;
    mainWindow.parkedStaticCount = 30;
    ops = paint();
    EXPECT_EQ(findText(ops, "reserved stand: V12")->color, colour::red);
    EXPECT_TRUE(findText(ops, "*S*"));
    EXPECT_EQ(findText(ops, "average fit: 2.5")->x(), 249);
    EXPECT_EQ(findText(ops, "average fit: 3")->x(), 571);
    EXPECT_TRUE(findText(ops, "parked static:  30"));
    // A wanted count of 36 is shown with parkingPercentageShown in brackets.
    EXPECT_TRUE(findText(ops, "max park:  36 (=30 %)"));

    // With WEEK and RT_PARKTRAFFIC_ONLY both on, the static average fit, the quality and the
    // max-park texts are removed.
    WEEK.value = true;
    RT_PARKTRAFFIC_ONLY.value = true;
    ops = paint();
    EXPECT_FALSE(findText(ops, "average fit: 3"));
    EXPECT_FALSE(findTextStarting(ops, "qf:"));
    EXPECT_FALSE(findTextStarting(ops, "max park"));
}

// Each text of a row keeps to its own field: it ends before the next text of the row begins, the last one
// inside the window. The cases: the demo's Frankfurt file (its long name ran into "qf:"), with every text of
// the rows shown and long, and the status panel's titles beside the lamps.
TEST_F(Painting, EveryTextOfARowKeepsToItsField) {
    // 120 wide letters, far wider than any field of a row.
    const std::string longName(120, 'M');
    struct Case {
        const char* name;
        bool planningMark, ptOnly;
        std::string fileText, quality, stand, userAircraft;
    } cases[] = {
        {"demo", false, false, "Frankfurt am Main (demo, synthetic stands)", "80", "E3", "Airbus A320 Neo Asobo"},
        {"all long", true, false, longName, longName, longName, longName},
        {"pt only", false, true, longName, "80", "", longName},
    };
    // Sets every statistics and status field, so every row is full before the cases vary the long
    // texts.
    currentAirport.icao = "EDDF";
    currentAirport.iata = "FRA";
    mainWindow.airportReady = true;
    mainWindow.airportSourceText.set("stock");
    mainWindow.trafficWeek = 24;
    mainWindow.standCount = 46;
    mainWindow.parkedLiveCount = 3;
    mainWindow.liveParkFigure = 2.5f;
    mainWindow.staticParkFigure = 3.0f;
    mainWindow.wantedParkedCount = 14;
    mainWindow.parkingPercentageShown = 30;
    mainWindow.parkedStaticCount = 14;
    mainWindow.updateCount = 1234;
    mainWindow.simConnected = true;
    mainWindow.flightRunning = true;
    mainWindow.simulatorText.set("KittyHawk 11.0.282174");
    for (const Case& c : cases) {
        mainWindow.staticPlanningMark = c.planningMark;
        RT_PARKTRAFFIC_ONLY.value = c.ptOnly;
        mainWindow.airportFileText.set(c.fileText);
        mainWindow.qualityText.set(c.quality);
        currentAirport.reservedStand = c.stand;
        mainWindow.userStandText.set(c.stand);
        mainWindow.userAircraftText.set(c.userAircraft);
        const auto ops = paint();
        auto statistics = textsIn(ops, panel::statistics);
        // The expected number of statistics texts is 8 in PT-only mode, otherwise 12 with the
        // planning mark and 11 without it.
        EXPECT_EQ(statistics.size(), c.ptOnly ? 8u : 12u - (c.planningMark ? 0 : 1)) << c.name;
        // Sorting by row and then by x puts each text right before its neighbour on the same row,
        // so the next element's x marks where this field ends.
        std::sort(statistics.begin(), statistics.end(),
                  [](const PaintOp& a, const PaintOp& b) { return std::pair(a.y(), a.x()) < std::pair(b.y(), b.x()); });
        for (std::size_t i = 0; i < statistics.size(); ++i) {
            const bool lastOfRow = i + 1 == statistics.size() || statistics[i + 1].y() != statistics[i].y();
            // The last text of a row may run up to the panel's right edge.
            const int fieldEnd = lastOfRow ? panel::statistics.right : statistics[i + 1].x();
            EXPECT_LE(statistics[i].rect.right, fieldEnd) << c.name << ": " << statistics[i].text;
        }
        // The status-panel titles at x 5 on rows 35 and 63 must end before x 397, the left edge of
        // the sim lamp.
        for (int y : {35, 63}) {
            const auto title = std::find_if(ops.begin(), ops.end(), [y](const PaintOp& op) {
                return op.kind == PaintOp::Kind::text && op.x() == 5 && op.y() == y;
            });
            ASSERT_NE(title, ops.end()) << c.name << " " << y;
            EXPECT_LE(title->rect.right, 397) << c.name << ": " << title->text << " runs into the lamps";
        }
    }
}

// The airport text of the statistics row, " <publisher>, <airport name>[ (h)], wk=N", keeps the publisher, the
// handmade mark and the week when the name is too long for its field: the name is cut, with "…" where it is cut,
// never inside a character and no more than needed. The field ends 4 px before the next text of the row; widths
// are measured in the headless font, as the window measures them.
TEST_F(Painting, ALongAirportNameIsShortenedSoThatPublisherMarkAndWeekShow) {
    const std::string demoName = "Frankfurt am Main (demo, synthetic stands)";
    // Holds letters encoded in several bytes, so a cut must fall between characters and not inside
    // one.
    const std::string accented = "Zürich–Kloten, Südseite mit Vorfeld Ost und West (Übersicht)";
    const std::string longName(120, 'M');
    struct Case {
        const char* name;
        std::string fileText;
        bool handmade, planningMark, ptOnly;
        int nextText;  // x of the next text of the row
        bool cut;
    } cases[] = {
        {"demo name, handmade", demoName, true, false, false, 430, true},
        {"demo name, not handmade", demoName, false, false, false, 430, true},
        {"demo name before *S*", demoName, true, true, false, 370, true},
        {"long name up to the updates", longName, true, false, true, 748, true},
        {"characters of several bytes", accented, true, false, false, 430, true},
        {"a short name stays whole", "Frankfurt am Main", true, false, false, 430, false},
    };
    currentAirport.icao = "EDDF";
    currentAirport.iata = "FRA";
    mainWindow.airportReady = true;
    mainWindow.airportSourceText.set("stock");
    mainWindow.trafficWeek = 24;
    mainWindow.qualityText.set("80");
    // x is where the airport text starts on row 399. gap is the margin kept before the next text
    // of the row.
    constexpr int x = 85;
    constexpr int gap = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mainWindow.airportFileText.set(c.fileText);
        mainWindow.airportFileMark = c.handmade;
        mainWindow.staticPlanningMark = c.planningMark;
        RT_PARKTRAFFIC_ONLY.value = c.ptOnly;
        const auto ops = paint();
        // The airport text is found by its position and not by its content, because the content is
        // what is being checked.
        const auto shown = std::find_if(ops.begin(), ops.end(), [](const PaintOp& op) {
            return op.kind == PaintOp::Kind::text && op.x() == x && op.y() == 399;
        });
        ASSERT_NE(shown, ops.end()) << "the airport text is drawn (valid UTF-8)";
        const std::string& text = shown->text;
        const std::string head = " stock, ";
        const std::string tail = std::string(c.handmade ? " (h)" : "") + ", wk=24";
        // The text must be at least as long as head and tail together before they are compared as
        // substrings.
        ASSERT_GE(text.size(), head.size() + tail.size()) << text;
        EXPECT_EQ(text.substr(0, head.size()), head) << text;
        EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
        const int width = ui::headlessTextWidth(text);
        // rect.right equal to x plus the measured width means the op holds the whole string, with
        // no clipping at paint time.
        EXPECT_EQ(shown->rect.right, x + width) << "nothing of \"" << text << "\" is clipped";
        EXPECT_LE(x + width, c.nextText - gap) << text;
        // The name is what lies between head and tail. In the uncut case it must equal the file
        // text unchanged.
        std::string name = text.substr(head.size(), text.size() - head.size() - tail.size());
        if (!c.cut) {
            EXPECT_EQ(name, c.fileText);
            continue;
        }
        // A cut name must end in the ellipsis, and what comes before it must be a prefix of the
        // file text.
        const std::string ellipsis = "…";
        ASSERT_GE(name.size(), ellipsis.size()) << text;
        EXPECT_EQ(name.substr(name.size() - ellipsis.size()), ellipsis) << text;
        name.resize(name.size() - ellipsis.size());
        // rfind with position 0 returns 0 only if fileText starts with name.
        EXPECT_EQ(c.fileText.rfind(name, 0), 0u) << "the name's beginning: " << text;
        // A blank before the cut is dropped, so one character's room may stay free.
        EXPECT_LT(c.nextText - gap - (x + width), 2 * ui::kHeadlessCharWidth) << "cut no more than needed: " << text;
    }
}

TEST_F(Painting, InvalidUtf8IsLoggedOnceAndNotDrawnWhilePaintingGoesOn) {
    // Opens the log so that the conversion failure can be read back.
    openLog();
    gf_showStatus("bad \xff text", false);
    mainWindow.liveryCount = 3;
    auto ops = paint();
    // A second paint of the same bad text must not log it again.
    paint();
    // The bad status text is left out, while the other texts of the same paint are still drawn.
    EXPECT_FALSE(findTextStarting(ops, "bad "));
    EXPECT_TRUE(findText(ops, "# liveries: 3")) << "painting went on";
    const std::string log = logText();
    // The log line is the bad text followed by "conversion exception".
    const std::string line = "bad \xff text conversion exception";
    ASSERT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line), log.rfind(line)) << "logged once";
    EXPECT_NE(log.find("error code: 1113"), std::string::npos);
}

TEST_F(Painting, AirportCountLabel) {
    // A count of 1 gives the singular and 12 gives the plural. The folder name is filled in as the
    // third argument.
    EXPECT_EQ(gf_formatAirportCount("{} airport{} in {} folder", 1), "1 airport in TBLO folder");
    EXPECT_EQ(gf_formatAirportCount("{} airport{} in {} folder", 12), "12 airports in TBLO folder");
}

TEST_F(Painting, EachBadTextIsLoggedOnceWhileSeveralAreOnScreen) {
    // Two different bad texts are on screen together and painted three times. Each is logged
    // exactly once, so the once-only rule holds for each text separately.
    openLog();
    gf_showStatus("first \xff bad", false);
    mainWindow.simConnected = true;
    mainWindow.simulatorText.set("second \xc3 bad");
    for (int i = 0; i < 3; ++i) paint();
    const std::string log = logText();
    for (const std::string line : {"first \xff bad conversion exception", "second \xc3 bad conversion exception"}) {
        ASSERT_NE(log.find(line), std::string::npos) << log;
        EXPECT_EQ(log.find(line), log.rfind(line)) << "logged once: " << line;
    }
}

using PaintingThreads = WindowFixture;

// Writers on several threads while the GUI thread paints: the status line and the display texts
// are read as copies, the counters are atomics.
TEST_F(PaintingThreads, WritersAndPainterShareTheDisplayFields) {
    // go releases all writers at once. running counts the threads that have started, so painting
    // begins only after all four are waiting.
    std::atomic<bool> go{false};
    std::atomic<int> running{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&, t] {
            ++running;
            while (!go.load()) std::this_thread::yield();
            // Every writer repeats the same mix of status, error, field, control and setting
            // writes 300 times.
            for (int i = 0; i < 300; ++i) {
                gf_showStatus(fmt::format("note {} {}", t, i), false);
                // Thread 0 sets a held error every 50 rounds and thread 1 clears it 25 rounds
                // later, so the line keeps switching between held and free.
                if (t == 0 && i % 50 == 0) gf_showError("held");
                if (t == 1 && i % 50 == 25) gf_clearHeldError();
                // Only thread 2 calls the second-step writer, so that call also overlaps with the
                // other writers.
                if (t == 2) gf_statusSecondStep();
                mainWindow.feedText.set(fmt::format("feed {}", i));
                mainWindow.liveCount = static_cast<std::uint64_t>(i);
                mainWindow.simConnected = (i & 1) != 0;
                mainWindow.userAircraftText.set(std::string(static_cast<std::size_t>(i % 40), 'x'));
                gf_enableControl(LIGHT_AIRCRAFT.controlId, (i & 1) != 0);
                LATERAL_RANGE.value = 2 + i % 90;
                gf_showIntField(LATERAL_RANGE);
            }
            --running;
        });
    }
    while (running.load() < 4) std::this_thread::yield();
    go = true;
    int paints = 0;
    // The loop paints until every writer has finished, and at least five times even if the writers
    // end first. An empty op list would mean a paint was lost.
    while (running.load() > 0 || paints < 5) {
        auto ops = paint();
        ASSERT_FALSE(ops.empty());
        ++paints;
    }
    for (auto& w : writers) w.join();
    // Thread 0 may have left an error held, which would drop "last". Clearing it first lets the
    // final status show.
    gf_clearHeldError();
    gf_showStatus("last", false);
    EXPECT_TRUE(findText(paint(), "last"));
}

// The run thread replaces the park airport while the GUI thread paints the statistics panel.
TEST_F(PaintingThreads, ParkAirportReplacedWhilePainting) {
    // airportReady makes the painter read every airport field, not only the ICAO line.
    mainWindow.airportReady = true;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 500; ++i) {
            // Each round builds a new airport with an IATA text 0 to 29 characters long and a
            // reserved stand every third round, so the painter sees texts of changing length.
            CurrentAirport airport;
            airport.icao = i % 2 == 0 ? "EDDF" : "LOWW";
            airport.iata = std::string(static_cast<std::size_t>(i % 30), 'X');
            airport.reservedStand = i % 3 == 0 ? "V12" : "";
            gf_setCurrentAirport(airport);
        }
        done = true;
    });
    int paints = 0;
    while (!done.load() || paints < 5) {
        ASSERT_FALSE(paint().empty());
        ++paints;
    }
    writer.join();
    // Puts back an empty airport so that no park airport is left behind.
    gf_setCurrentAirport(CurrentAirport{});
}

}  // namespace
