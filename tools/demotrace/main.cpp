// Summary and map of a stand-in simulator trace (VEXA_SIM_TRACE).
// Usage: demotrace TRACE [--svg MAP.svg] [--summary SUMMARY.txt] [--stands AIRPORT.xml] [--scenario TRAFFIC.json]
//                  [--track RECORDING [--track-from S] [--track-until U] [--altitude-offset F]]
//                  [--feed-start-utc-ms MS] [--log LOG.txt] [--closing-line N]
// Prints the counts; writes the map and the summary when asked. With the park airport's parking file
// the counts include the apron (stands, push-backs, take-offs, parking) and the map an airport panel;
// the feed scenario tells the aircraft it reports parked from the static ones, and the live ones are held against
// their feed (where they stood still while it moved on, how they left the ground, rolled, flew and landed). A
// recorded real flight (gzip-compressed or plain) adds its track to the feed as the stand-in service plays it: the
// stretch from S to U seconds after its first report (Unix seconds when that large), its altitudes moved by F feet.
// With the UTC time (milliseconds since 1970) at which the service's play began, the feed is held against the trace
// on the trace's clock line; without it the play is taken to begin with the trace. The program's log gives the
// renewals of the parking plan, and the counts the statics placed and removed at them. With the number of trace
// lines written when the program was asked to close, the counts and the map are those of the run up to there, and a
// last line tells what the closing took out of the simulator and what it left there. Exit 0 when the files were
// read, 1 when one could not be opened, read or written, 2 for bad arguments.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include "tools/demotrace/demo_trace.h"
#include "tools/demotrace/recorded_feed.h"
#include "tools/demotrace/renewals.h"

namespace {

constexpr const char* kUsage =
    "usage: demotrace TRACE [--svg MAP.svg] [--summary SUMMARY.txt] [--stands AIRPORT.xml] [--scenario "
    "TRAFFIC.json] [--track RECORDING [--track-from S] [--track-until U] [--altitude-offset F]] "
    "[--feed-start-utc-ms MS] [--log LOG.txt] [--closing-line N]\n";

// A whole number of feet or seconds, or one with a fraction; none when the text is not one.
std::optional<double> numberArgument(const char* text) {
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Reads one of the airport or feed files into its record; false (with a message) when it cannot be read.
template <typename Reader, typename Into>
bool readInto(const std::string& path, const char* what, Reader reader, Into& into) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "demotrace: cannot open %s %s\n", what, path.c_str());
        return false;
    }
    try {
        reader(in, into);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "demotrace: cannot read %s %s: %s\n", what, path.c_str(), e.what());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string tracePath, svgPath, summaryPath, standsPath, scenarioPath, logPath, trackPath;
    std::optional<std::size_t> closingLine;
    demotrace::RecordedStretch stretch;
    bool stretchGiven = false;
    std::optional<double> feedStartUtcMs;
    for (int i = 1; i < argc; ++i) {
        const bool numberOption =
            std::strcmp(argv[i], "--track-from") == 0 || std::strcmp(argv[i], "--track-until") == 0 ||
            std::strcmp(argv[i], "--altitude-offset") == 0 || std::strcmp(argv[i], "--feed-start-utc-ms") == 0;
        if (numberOption && i + 1 < argc) {
            const auto value = numberArgument(argv[i + 1]);
            if (!value) {
                std::fputs(kUsage, stderr);
                return 2;
            }
            const std::string option = argv[i];
            if (option == "--feed-start-utc-ms") {
                feedStartUtcMs = *value;
            } else {
                if (option == "--track-from")
                    stretch.fromSec = *value;
                else if (option == "--track-until")
                    stretch.untilSec = *value;
                else
                    stretch.altitudeOffsetFt = *value;
                stretchGiven = true;
            }
            ++i;
            continue;
        }
        if (std::strcmp(argv[i], "--svg") == 0 && i + 1 < argc)
            svgPath = argv[++i];
        else if (std::strcmp(argv[i], "--summary") == 0 && i + 1 < argc)
            summaryPath = argv[++i];
        else if (std::strcmp(argv[i], "--stands") == 0 && i + 1 < argc)
            standsPath = argv[++i];
        else if (std::strcmp(argv[i], "--scenario") == 0 && i + 1 < argc)
            scenarioPath = argv[++i];
        else if (std::strcmp(argv[i], "--track") == 0 && i + 1 < argc)
            trackPath = argv[++i];
        else if (std::strcmp(argv[i], "--log") == 0 && i + 1 < argc)
            logPath = argv[++i];
        else if (std::strcmp(argv[i], "--closing-line") == 0 && i + 1 < argc) {
            const std::string n = argv[++i];
            if (n.empty() || n.size() > 12 || n.find_first_not_of("0123456789") != std::string::npos) {
                std::fputs(kUsage, stderr);
                return 2;
            }
            closingLine = std::stoull(n);
        } else if (argv[i][0] != '-' && tracePath.empty())
            tracePath = argv[i];
        else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (tracePath.empty() || (stretchGiven && trackPath.empty())) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    demotrace::Apron apron;
    if (!standsPath.empty() && !readInto(standsPath, "stands file", demotrace::readStands, apron)) return 1;
    demotrace::FeedTracks feed;
    if (!scenarioPath.empty() && (!readInto(scenarioPath, "scenario", demotrace::readFeedParked, apron) ||
                                  !readInto(scenarioPath, "scenario", demotrace::readFeedTracks, feed)))
        return 1;
    if (!trackPath.empty()) {
        try {
            demotrace::addRecordedFlight(rtstub::readRecordedTrack(trackPath), stretch, feed);
        } catch (const std::exception& e) {
            // The reader's message names the file.
            std::fprintf(stderr, "demotrace: cannot read the recorded track: %s\n", e.what());
            return 1;
        }
    }
    std::ifstream in(tracePath);
    if (!in) {
        std::fprintf(stderr, "demotrace: cannot open %s\n", tracePath.c_str());
        return 1;
    }
    const auto whole = demotrace::readTrace(in);
    std::optional<demotrace::Trace> run;
    if (closingLine) {
        std::ifstream again(tracePath);
        run = demotrace::readTrace(again, *closingLine);
    }
    const demotrace::Trace& trace = run ? *run : whole;
    if (feedStartUtcMs) {
        if (whole.startUtcMs)
            feed.playStartSec = (*feedStartUtcMs - *whole.startUtcMs) / 1000.0;
        else
            std::fputs("demotrace: the trace has no clock line; the feed's play is taken to begin with it\n", stderr);
    }
    const auto summary = demotrace::summarise(trace, apron, feed);
    std::string text = demotrace::summaryText(summary);
    if (!logPath.empty()) {
        std::ifstream log(logPath, std::ios::binary);
        if (!log) {
            std::fprintf(stderr, "demotrace: cannot open log %s\n", logPath.c_str());
            return 1;
        }
        text += demotrace::renewalText(demotrace::summariseRenewals(trace, demotrace::readRenewals(log)));
    }
    if (run) text += demotrace::closingText(demotrace::summariseClosing(*run, whole));
    std::cout << text;
    if (whole.badLines > 0)
        std::cout << whole.badLines << " unreadable trace line" << (whole.badLines == 1 ? "" : "s") << " skipped\n";
    if (!summaryPath.empty()) {
        std::ofstream out(summaryPath);
        out << text;
        if (!out) {
            std::fprintf(stderr, "demotrace: cannot write %s\n", summaryPath.c_str());
            return 1;
        }
    }
    if (!svgPath.empty()) {
        std::ofstream out(svgPath);
        out << demotrace::svgMap(trace, summary, apron);
        if (!out) {
            std::fprintf(stderr, "demotrace: cannot write %s\n", svgPath.c_str());
            return 1;
        }
    }
    return 0;
}
