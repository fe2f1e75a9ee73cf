// The paint handler of the main window: five panels painted from the display fields.
#include <fmt/format.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "airports/airports.h"
#include "airports/current_airport.h"
#include "airports/parking.h"
#include "app/main_window.h"
#include "app/window_proc.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "foundation/text_utils.h"
#include "foundation/version.h"
#include "platform/os/os.h"
#include "shell/command_flags.h"
#include "shell/display.h"
#include "shell/fields.h"
#include "shell/status_line.h"

namespace {

// A text that failed to convert is logged once, not at every repaint, even when several bad texts
// are on the screen at the same time. The memory is bounded: a window that keeps producing new
// bad texts starts over and logs them again.
std::mutex badTextMutex;
// The transparent comparator lets contains() take the string_view as it is, without building a
// std::string for each lookup.
std::set<std::string, std::less<>> loggedBadTexts;
// Once 64 distinct texts are remembered, the next new one empties the set before it is added.
constexpr std::size_t kBadTextMemory = 64;

// The check and the insert happen under one lock, so two threads painting the same bad text log it
// only once. The log call comes after the lock is released, so a slow log write never holds up
// another check.
void logBadText(std::string_view text, const std::string& line) {
    {
        std::lock_guard lock(badTextMutex);
        if (loggedBadTexts.contains(text)) return;
        // Example: with 64 texts stored, a 65th clears all of them and the set then holds only the
        // new one. Any of the earlier 64 that comes back is logged again.
        if (loggedBadTexts.size() >= kBadTextMemory) loggedBadTexts.clear();
        loggedBadTexts.emplace(text);
    }
    gf_log(line);
}

// Only valid UTF-8 reaches the screen; the strict converter tells. A bad text is logged (once) instead.
bool drawable(std::string_view text) {
    // The converted string is thrown away: only whether the strict conversion throws matters. Only
    // these two exception types are caught here; any other propagates to the caller.
    try {
        (void)win32::Utf8ToUtf16(text);
    } catch (const win32::Utf8ConversionException& e) {
        logBadText(text, fmt::format("{} conversion exception {}, error code: {}", text, e.what(), e.errorCode()));
        return false;
    } catch (const std::overflow_error& e) {
        logBadText(text, fmt::format("{} {}", text, e.what()));
        return false;
    }
    return true;
}

// Room left between a text cut off at its field's end and the next text.
constexpr std::int32_t kFieldGap = 4;

// head + name + tail within `width` pixels as the painter measures them. When the whole does not fit, the name is
// cut at a character boundary, as little as needed, and "…" marks the cut: head and tail always show whole. A
// blank left before the cut goes. When not even head, "…" and tail fit, that is the text (its field clips it).
std::string lf_fitName(std::string_view head, std::string_view name, std::string_view tail, std::int32_t width) {
    // The ellipsis is a three-byte UTF-8 character, and its width comes from the painter like
    // every other text.
    constexpr std::string_view kEllipsis = "…";
    auto joined = [&](std::string_view middle, std::string_view mark) {
        std::string text;
        text.reserve(head.size() + middle.size() + mark.size() + tail.size());
        text.append(head).append(middle).append(mark).append(tail);
        return text;
    };
    auto fits = [&](const std::string& text) { return windowPaint.painter->textWidth(text) <= width; };
    std::string text = joined(name, {});
    // Without a painter nothing can be measured, so the whole text is returned. Because of the ||
    // order, fits never dereferences a null painter.
    if (windowPaint.painter == nullptr || fits(text)) return text;
    // Each pass moves the cut back one byte, then past any continuation bytes (10xxxxxx), so the
    // kept part ends before a lead byte. Example: "Zürich" is 7 bytes, and the cut tries 6, 5, 4,
    // 3, then skips byte 2 (continuation of ü) to 1, giving "Z", and finally 0, giving head…tail.
    for (std::size_t cut = name.size(); cut > 0;) {
        do {
            --cut;
        } while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80);
        std::string_view kept = name.substr(0, cut);
        while (!kept.empty() && kept.back() == ' ') kept.remove_suffix(1);
        text = joined(kept, kEllipsis);
        if (fits(text)) return text;
    }
    // This is reached only when not even head…tail fits. That last attempt is returned and the
    // field clips it. An empty name never enters the loop, because the whole text returned at the
    // first check.
    return text;
}

// One row of texts, each kept to its own field: from its x to the next text of the row (less the gap), the
// last one to the given right edge. A long title is cut off there instead of running into the figure beside
// it; a text with a name in it shortens the name instead, so that what stands around the name shows.
class FieldRow {
public:
    // right is the right edge given to the last text of the row.
    FieldRow(std::int32_t y, std::int32_t right) : y_(y), right_(right) {}
    void add(std::int32_t x, std::string text, ui::Color colour) {
        texts_.push_back({x, std::move(text), colour, {}, {}, false});
    }
    void addWithName(std::int32_t x, std::string head, std::string name, std::string tail, ui::Color colour) {
        texts_.push_back({x, std::move(head), colour, std::move(name), std::move(tail), true});
    }
    // Works on a copy, so paint stays const and may be called again. stable_sort keeps texts with
    // equal x in the order they were added.
    void paint() const {
        std::vector<Entry> sorted = texts_;
        std::stable_sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) { return a.x < b.x; });
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            const Entry& e = sorted[i];
            // Example: row 1 with texts at 5, 85 and 430 (no "*S*") gives fields ending at 81, 426
            // and the next x less 4. The named text at 85 therefore gets 426 − 85 = 341 pixels for
            // lf_fitName.
            const std::int32_t end = i + 1 < sorted.size() ? sorted[i + 1].x - kFieldGap : right_;
            gf_drawFieldText(e.x, y_, end, e.hasName ? lf_fitName(e.text, e.name, e.tail, end - e.x) : e.text,
                             e.colour);
        }
    }

private:
    // One text of the row. hasName decides whether paint() passes it through lf_fitName or draws
    // text as it is.
    struct Entry {
        std::int32_t x;
        std::string text;  // with a name: the text before it
        ui::Color colour;
        std::string name;
        std::string tail;  // the text after the name
        bool hasName = false;
    };
    std::int32_t y_, right_;
    std::vector<Entry> texts_;
};

std::int32_t rowOf(const ParameterControl& c) { return static_cast<std::int32_t>(c.rowY); }

// The Sim lamp is red while disconnected. It is yellow when connected but no flight is running or
// the user aircraft text is empty, and lime green when both hold. The connected texts take the
// lamp's colour.
void paintStatusPanel() {
    const bool connected = mainWindow.simConnected.load();
    const std::string userAircraft = mainWindow.userAircraftText.get();
    ui::Color lamp = colour::red;
    if (connected) lamp = mainWindow.flightRunning.load() && !userAircraft.empty() ? colour::limeGreen : colour::yellow;
    windowPaint.painter->fillRect(ui::Rect{397, 30, 425, 112}, lamp);
    gf_drawText(398, 63, "Sim", colour::black);

    if (connected) {
        // A long title is cut off before the lamps.
        const std::int32_t beforeLamps = 397 - kFieldGap;
        std::string line = mainWindow.simulatorText.get();
        const std::string stand = mainWindow.userStandText.get();
        if (!stand.empty()) line += ", user stand " + stand;
        gf_drawFieldText(5, 35, beforeLamps, line, lamp);
        // The aircraft text drops to yellow while the user model is not known, even when the lamp
        // is green.
        gf_drawFieldText(5, 63, beforeLamps, userAircraft, mainWindow.userModelKnown.load() ? lamp : colour::yellow);
    } else {
        // While disconnected, only the mode chosen by the MSFS_2020 setting is shown, as "MSFS
        // 2020 mode" or "MSFS 2024 mode".
        gf_drawText(5, 35, fmt::format("MSFS 20{} mode", MSFS_2020.value.load() ? "20" : "24"), colour::limeGreen);
    }

    const std::uint64_t liveries = mainWindow.liveryCount.load();
    if (liveries == 0)
        gf_drawText(5, 91, "# liveries: ...", colour::red);
    else
        gf_drawText(5, 91, fmt::format("# liveries: {}", liveries), colour::limeGreen);

    // A count of 0 reads "..." only while the folders are not counted yet: once they are, none is 0.
    const bool counted = mainWindow.addonAirportsCounted.load();
    const std::uint64_t simaddon = mainWindow.simaddonAirportCount.load();
    // Once the folders are counted, a zero is shown as a number. The simaddon count is green only
    // while simaddonCurrent holds.
    if (simaddon == 0 && !counted)
        gf_drawText(141, 91, std::string("# ") + "simaddon" + ": ...", colour::yellow);
    else
        gf_drawText(141, 91, fmt::format("# {}: {}", "simaddon", simaddon),
                    mainWindow.simaddonCurrent.load() ? colour::limeGreen : colour::yellow);

    const std::uint64_t thirdp = mainWindow.thirdpAirportCount.load();
    if (thirdp == 0 && !counted)
        gf_drawText(278, 91, "# thirdp: ...", colour::yellow);
    else
        gf_drawText(278, 91, fmt::format("# thirdp: {}", thirdp), colour::limeGreen);

    const bool loggedIn = mainWindow.feedLoggedIn.load();
    // feedLampOff overrides the login state: the RT lamp is black even when logged in.
    ui::Color feedLamp = mainWindow.feedLampOff.load() ? colour::black : (loggedIn ? colour::limeGreen : colour::red);
    windowPaint.painter->fillRect(ui::Rect{425, 30, 453, 112}, feedLamp);
    gf_drawText(430, 63, "RT", colour::black);

    if (loggedIn) {
        gf_drawText(458, 35, mainWindow.feedText.get(), colour::limeGreen);
        const std::uint32_t weather = mainWindow.weatherLampState.load();
        // A lamp state of 3 hides the label. State 1 draws it green and any other state yellow.
        if (weather != 3) gf_drawText(458, 63, "Weather", weather == 1 ? colour::limeGreen : colour::yellow);
        const std::uint32_t traffic = mainWindow.trafficLampState.load();
        if (traffic != 3) gf_drawText(458, 91, "Traffic", traffic == 1 ? colour::limeGreen : colour::yellow);
    }
    // Drawn after both lamp fills so the border at x 425, where the Sim lamp (397–425) meets the
    // RT lamp (425–453), stays visible.
    windowPaint.painter->line(425, 29, 425, 112, windowPaint.blackPen);
}

void paintQnh() {
    const std::uint32_t weather = mainWindow.weatherLampState.load();
    const std::int32_t qnh = mainWindow.qnh.load();
    // The QNH shows only while logged in, with weather state 1 or 2 and a value of at least 1.
    // {:4} pads it to four characters, so 998 reads "qnh:  998".
    if (mainWindow.feedLoggedIn.load() && (weather == 1 || weather == 2) && qnh >= 1)
        gf_drawText(642, 63, fmt::format("qnh: {:4}", qnh), colour::limeGreen);
}

// Yellow marks a setting that is switched on or changed from its default. gf_drawLabel greys a
// label whose control or condition is off.
void paintSettingsLabels() {
    const bool timeShift = mainWindow.timeShiftEnabled.load();
    const bool ptOnly = RT_PARKTRAFFIC_ONLY.value.load();
    const ui::Color black = colour::black;
    const ui::Color yellow = colour::yellow;
    const ui::Color grey = colour::grey;

    gf_drawText(25, rowOf(ALL_INSTALL_PATH), "Install path:", black);

    const std::int32_t r147 = rowOf(LIG_AUTOMATIC);
    gf_drawText(25, r147, "Scan for liveries", SCAN_LIVERIES.value.load() ? yellow : black);
    gf_drawText(237, r147, "Automatic, selector:", black);
    gf_drawText(450, rowOf(LIG_PRIORITIZE), "Prioritize", black);
    gf_drawText(556, rowOf(SUPPRESS_STUB), "Stub", black);
    gf_drawText(672, rowOf(LOG), "Log", black);
    gf_drawText(768, rowOf(ALWAYS_ON_TOP), "Stay on top", ALWAYS_ON_TOP.value.load() ? yellow : black);

    const std::int32_t r175 = rowOf(SCAN_AIRPORTS);
    gf_drawText(25, r175, "Scan for addon airports", SCAN_AIRPORTS.value.load() ? yellow : black);
    // The count of generated addon airports appears only after at least one was found.
    if (addonAirportsFound > 0)
        gf_drawText(217, r175,
                    gf_formatAirportCount("{} airport{} in {} folder", static_cast<std::uint64_t>(addonAirportsFound)),
                    yellow);
    gf_drawText(672, rowOf(NAV_LIGHTS_WHILE_PARKED), "Nav lights", black);
    gf_drawText(768, rowOf(LEARN_SOFT), "Learn Soft", black);

    gf_drawText(5, rowOf(MATCHING_DEPTH), "Max aircraft matching depth", black);
    gf_drawText(253, rowOf(LIGHT_AIRCRAFT), "Optional:", black);
    gf_drawLabel(343, rowOf(LIGHT_AIRCRAFT), "Light aircraft", gf_controlEnabled(LIGHT_AIRCRAFT.controlId));
    gf_drawLabel(450, rowOf(HELICOPTERS), "Helicopters", gf_controlEnabled(HELICOPTERS.controlId));
    gf_drawLabel(556, rowOf(HIGH_PERF_AIRCRAFT), "FighterJets", gf_controlEnabled(HIGH_PERF_AIRCRAFT.controlId));
    gf_drawLabel(672, rowOf(CALLSIGN_OBJECTIDS), "objectids", MSFS_2020.value.load());
    // Unlike the other labels, GUID changes turns yellow when the setting is off.
    gf_drawText(768, rowOf(GUID_CHANGES), "GUID changes", GUID_CHANGES.value.load() ? black : yellow);

    const std::int32_t r231 = rowOf(LATERAL_RANGE);
    gf_drawText(5, r231, "Traffic injection", black);
    gf_drawText(167, r231, "radius:", black);
    gf_drawText(260, r231, "nm,  or", black);
    gf_drawText(343, rowOf(AUTO_RANGE), "auto range", black);
    const bool autoRange = AUTO_RANGE.value.load();
    gf_drawLabel(430, rowOf(AUTO_RANGE_ABOVE_HEIGHT), "ah:", autoRange);
    gf_drawLabel(510, rowOf(AUTO_RANGE_ABOVE_HEIGHT), "ft", autoRange);
    gf_drawLabel(672, rowOf(TIME_SHIFT_HOURS), "Sim Time", timeShift);
    gf_drawLabel(788, rowOf(TIME_SHIFT_HOURS), fmt::format("hour{}", gf_pluralLetter(TIME_SHIFT_HOURS.value.load())),
                 timeShift);

    const std::int32_t r259 = rowOf(BLOCK_CALLSIGN);
    gf_drawText(5, r259, "Callsigns", black);
    gf_drawText(172, r259, "block:", black);
    gf_drawText(430, rowOf(CALLSIGN_2_OBJECTID), "oid:", black);
    const std::string objectId = mainWindow.objectIdText.get();
    // The object id is shown only when both the callsign-to-objectid setting and the text found
    // for it are non-empty.
    if (!CALLSIGN_2_OBJECTID.value().empty() && !objectId.empty())
        gf_drawText(561, rowOf(CALLSIGN_2_OBJECTID), objectId, black);
    gf_drawLabel(652, rowOf(TIME_SHIFT_DAYS), "Time shift:", timeShift);
    gf_drawLabel(788, rowOf(TIME_SHIFT_DAYS), fmt::format("day{}", gf_pluralLetter(TIME_SHIFT_DAYS.value.load())),
                 timeShift);

    const std::int32_t r287 = rowOf(COLLISION_USER_GND);
    gf_drawText(5, r287, "Collision avoidance", black);
    gf_drawText(237, r287, "User ground", black);
    gf_drawText(343, rowOf(COLLISION_USER_AIR), "User air", black);
    gf_drawText(450, rowOf(COLLISION_LIVE_PARKED_GND), "Live X parked", black);
    gf_drawLabel(672, rowOf(KEEP_SIM_TIME_PAR), "Save", timeShift);
    gf_drawLabel(788, rowOf(TIME_SHIFT_MINS), fmt::format("minute{}", gf_pluralLetter(TIME_SHIFT_MINS.value.load())),
                 timeShift);

    const std::int32_t r315 = rowOf(CUSTOM_MAX_PARK);
    const bool busy = uiBusy.load() != 0;
    gf_drawText(5, r315, fmt::format("Airport parking{}", busy ? " active" : ""), busy ? yellow : black);
    // Grey while the value is the default, yellow once the user has changed it.
    gf_drawText(217, r315, "generic max park:", CUSTOM_MAX_PARK.isDefault() ? grey : yellow);
    gf_drawText(536, rowOf(MAX_LIVE), "max live:", MAX_LIVE.isDefault() ? grey : yellow);
    gf_drawLabel(672, rowOf(STRAIGHT_PBS_ONLY), "Straight push backs only", STRAIGHT_PBS_ONLY.value.load());

    const std::int32_t r343 = rowOf(DESTINATION);
    gf_drawText(139, r343, "destination:", black);
    gf_drawText(303, rowOf(AIRPORT_RANGE), "range:", black);
    gf_drawText(393, rowOf(AIRPORT_RANGE), "nm", black);
    gf_drawText(440, rowOf(AIRPORT_HEIGHT), "height above gnd:", black);
    gf_drawText(621, rowOf(AIRPORT_HEIGHT), "ft", black);
    const std::int32_t minutes = mainWindow.minutesToRenewal.load();
    // The renewal countdown shows only while parking is active and not busy, with ILO off (or PT
    // only on), and for 1 to 19 minutes. A value of 20 or 0 shows nothing.
    if (parkingActive.load() != 0 && !busy && (!INITIAL_LOAD_ONLY.value.load() || ptOnly) && minutes >= 1 &&
        minutes <= 19)
        gf_drawText(5, rowOf(AIRPORT_RANGE), fmt::format("(next in {} min)", minutes), black);

    const std::int32_t r371 = rowOf(PARK_FAKE);
    // In PT only mode the static parking labels are greyed, and ILO is grey whatever its value.
    gf_drawLabel(25, r371, "Fake", !ptOnly);
    gf_drawLabel(91, rowOf(WEEK), "Week", !ptOnly);
    gf_drawLabel(171, rowOf(PARK_SOFT), "Soft", !ptOnly);
    gf_drawLabel(264, rowOf(parking_percentage), "wanted: ", !ptOnly);
    gf_drawLabel(363, rowOf(parking_percentage), "%", !ptOnly);
    gf_drawText(450, rowOf(INITIAL_LOAD_ONLY), "ILO",
                ptOnly ? grey : (INITIAL_LOAD_ONLY.value.load() ? yellow : black));
    gf_drawLabel(506, rowOf(MAX_FIT_FL), "Max fit:", !ptOnly);
    gf_drawText(662, rowOf(RT_PARKTRAFFIC_ONLY), "PT only", black);
}

void paintStatisticsPanel() {
    // The run thread replaces the current airport while the window paints: read a copy.
    const CurrentAirport airport = gf_currentAirportCopy();
    // A copy with no ICAO leaves the statistics panel empty, apart from its black background.
    if (airport.icao.empty()) return;
    const std::int32_t right = panel::statistics.right;
    FieldRow row1(mainWindow.statisticsRow.load(), right);
    // The second row sits 28 px below the first.
    FieldRow row2(mainWindow.statisticsRow.load() + 28, right);
    const ui::Color green = colour::limeGreen;
    const bool ready = mainWindow.airportReady.load();
    row1.add(5, gf_parkAirportText(airport), ready ? green : colour::yellow);
    // Until the airport is ready, only its park-airport text is drawn, in yellow.
    if (!ready) {
        row1.paint();
        return;
    }

    // " <publisher>, <airport name>[ (h)], wk=N": a long name is shortened, the publisher, mark and week show.
    row1.addWithName(
        85, fmt::format(" {}, ", mainWindow.airportSourceText.get()), mainWindow.airportFileText.get(),
        fmt::format("{}, wk={}", mainWindow.airportFileMark.load() ? " (h)" : "", mainWindow.trafficWeek.load()),
        green);
    if (mainWindow.staticPlanningMark.load()) row1.add(370, "*S*", green);
    const bool ptOnly = RT_PARKTRAFFIC_ONLY.value.load();
    if (!ptOnly) row1.add(430, fmt::format("qf: {}", mainWindow.qualityText.get()), green);
    if (!airport.reservedStand.empty())
        row1.add(571, fmt::format("reserved stand: {}", airport.reservedStand),
                 mainWindow.reservedStandValid.load() ? green : colour::red);
    row1.add(748, fmt::format("# updates: {:4}", mainWindow.updateCount.load()), green);

    row2.add(5, fmt::format("# stands: {:3}", mainWindow.standCount.load()), green);
    row2.add(111, fmt::format("parked live: {:3}", mainWindow.parkedLiveCount.load()), green);
    const float liveFigure = mainWindow.liveParkFigure.load();
    // An average fit appears only when it is positive; 0 means none yet.
    if (liveFigure > 0.0f) row2.add(249, fmt::format("average fit: {}", gf_floatText(liveFigure)), green);
    const std::int32_t wanted = mainWindow.wantedParkedCount.load();
    // The static figures need a positive wanted count. The max-park text below tests wanted != 0
    // instead.
    if (wanted > 0) {
        row2.add(430, fmt::format("parked static: {:3}", mainWindow.parkedStaticCount.load()), green);
        const float staticFigure = mainWindow.staticParkFigure.load();
        // With WEEK set, the static average fit is not shown.
        if (!WEEK.value.load() && staticFigure > 0.0f)
            row2.add(571, fmt::format("average fit: {}", gf_floatText(staticFigure)), green);
    }
    if (!ptOnly) {
        if (wanted != 0)
            row2.add(708, fmt::format("max park: {:3} (={} %)", wanted, mainWindow.parkingPercentageShown.load()),
                     green);
        else
            row2.add(708, "no max park live", green);
    }
    // Painting waits until every text is added, because each field's width depends on the x of the
    // next text in its row.
    row1.paint();
    row2.paint();
}

void paintMessageLine() {
    // A copy taken under the lock: painting never holds up a writer of the status line.
    StatusLineSnapshot s = gf_statusSnapshot();
    // A held error takes the line over: red background, with the status text hidden until the
    // error is cleared.
    if (!s.heldErrorText.empty()) {
        windowPaint.painter->fillRect(panel::message, windowPaint.redBrush);
        gf_drawText(3, 455, s.heldErrorText, colour::yellow);
    } else {
        windowPaint.painter->fillRect(panel::message, windowPaint.greenBrush);
        if (!s.statusText.empty()) gf_drawText(3, 455, s.statusText, colour::yellow);
    }
}

}  // namespace

// Does nothing outside a paint (no painter) and for text that is not valid UTF-8.
void gf_drawText(std::int32_t x, std::int32_t y, std::string_view text, ui::Color colour) {
    if (windowPaint.painter == nullptr || !drawable(text)) return;
    windowPaint.painter->text(x, y, text, colour);
}

void gf_drawFieldText(std::int32_t x, std::int32_t y, std::int32_t right, std::string_view text, ui::Color colour) {
    if (windowPaint.painter == nullptr || !drawable(text)) return;
    // Unlike gf_drawText, the text is clipped at right, so it cannot run into the next field.
    windowPaint.painter->clippedText(x, y, text, colour, right);
}

void gf_drawLabel(std::int32_t x, std::int32_t y, std::string_view text, bool enabled) {
    gf_drawText(x, y, text, enabled ? colour::black : colour::grey);
}

std::string gf_formatAirportCount(std::string_view format, std::uint64_t count) {
    // The count is clamped only for the plural letter, which takes int32. Example: 3 000 000 000
    // gives n = 2147483647, while the full count is still printed.
    const auto n = static_cast<std::int32_t>(count > 0x7fffffffu ? 0x7fffffffu : count);
    // The format is read at run time and must take three arguments in order: the count, the plural
    // letter and the generated-airports folder name.
    return fmt::format(fmt::runtime(format), count, gf_pluralLetter(n), kGeneratedAirportsFolder);
}

// The painter is published for the length of this call only, and every draw helper reads it from
// windowPaint. Backgrounds go first, then the white panel borders, then the texts, with the
// message line last.
void lf_paintMainWindow(ui::Painter& painter) {
    windowPaint.painter = &painter;
    painter.fillRect(panel::title, windowPaint.blackBrush);
    painter.fillRect(panel::status, windowPaint.blackBrush);
    painter.fillRect(panel::settings, windowPaint.panelBrush);
    painter.fillRect(panel::statistics, windowPaint.blackBrush);

    // White borders at y 28, 113, 392 and 449 divide the title, status, settings, statistics and
    // message panels.
    painter.line(0, 28, 880, 28, windowPaint.whitePen);
    painter.line(0, 113, 880, 113, windowPaint.whitePen);
    painter.line(0, 449, 880, 449, windowPaint.whitePen);
    painter.line(0, 392, 880, 392, windowPaint.whitePen);

    gf_drawText(3, 7, fmt::format("Version {}", gf_versionString(programVersion)), colour::limeGreen);
    gf_drawText(390, 7, programShortName, colour::limeGreen);

    for (const LineSegment& s : windowPaint.separatorLines) painter.line(s.x1, s.y1, s.x2, s.y2, windowPaint.blackPen);
    // A vertical divider at x 642 in the settings panel, from y 140 to 308.
    painter.line(642, 140, 642, 308, windowPaint.blackPen);

    paintStatusPanel();
    paintQnh();
    const std::uint32_t traffic = mainWindow.trafficLampState.load();
    // The live count shows only while logged in and the traffic lamp state is 1 or 2.
    if (mainWindow.feedLoggedIn.load() && (traffic == 1 || traffic == 2))
        gf_drawText(642, 91, fmt::format("live: {:3}", mainWindow.liveCount.load()), colour::limeGreen);
    paintSettingsLabels();
    paintStatisticsPanel();
    paintMessageLine();
    // Cleared so that draw calls made outside a paint do nothing, instead of using a painter that
    // no longer exists.
    windowPaint.painter = nullptr;
}
