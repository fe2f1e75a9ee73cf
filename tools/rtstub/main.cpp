// Stand-in of the live-traffic web service: serves the scenario given on the command line on
// 127.0.0.1 until it is interrupted, beside the recorded tracks given there. Usage: see kUsage.
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "tools/rtstub/rt_stub.h"

namespace {
std::atomic<bool> interrupted{false};
void onSignal(int) { interrupted = true; }

constexpr const char* kUsage =
    "usage: rtstub [--port N] [--scenario FILE]\n"
    "              [--track FILE [--track-from S] [--track-until U] [--altitude-offset F] [--type T]] ...\n"
    "  --track plays a recorded track (README.md) beside the scenario's; the options after it, up to the\n"
    "  next --track, are its own: the stretch from S to U seconds after its first report, its barometric\n"
    "  altitudes moved by F feet, T its ICAO type.\n";

// A number of the command line, all of the argument and finite; false when it is not one.
bool numberArgument(const char* text, double& out) {
    try {
        std::size_t used = 0;
        out = std::stod(text, &used);
        return used == std::strlen(text) && std::isfinite(out);
    } catch (...) {
        return false;
    }
}
}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    std::string scenario;
    nlohmann::json tracks = nlohmann::json::array();
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        const char* option = argv[i];
        // The options of a recorded track, each with a number: the key of its scenario entry.
        const char* numberKey = std::strcmp(option, "--track-from") == 0        ? "fromSec"
                                : std::strcmp(option, "--track-until") == 0     ? "untilSec"
                                : std::strcmp(option, "--altitude-offset") == 0 ? "altitudeOffsetFt"
                                                                                : nullptr;
        double number = 0;
        if (std::strcmp(option, "--port") == 0 && hasValue)
            port = std::atoi(argv[++i]);
        else if (std::strcmp(option, "--scenario") == 0 && hasValue)
            scenario = argv[++i];
        else if (std::strcmp(option, "--track") == 0 && hasValue)
            // From the folder the stand-in was started in, whatever folder the scenario lies in.
            tracks.push_back({{"file", std::filesystem::absolute(argv[++i]).string()}});
        else if (numberKey && hasValue && !tracks.empty() && numberArgument(argv[i + 1], number)) {
            tracks.back()[numberKey] = number;
            ++i;
        } else if (std::strcmp(option, "--type") == 0 && hasValue && !tracks.empty())
            tracks.back()["type"] = argv[++i];
        else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    try {
        rtstub::Server server;
        nlohmann::json loaded = scenario.empty() ? nlohmann::json::object() : rtstub::readScenarioFile(scenario);
        if (!tracks.empty() && loaded.is_object()) {
            if (!loaded.contains("recordedTracks")) loaded["recordedTracks"] = nlohmann::json::array();
            if (loaded["recordedTracks"].is_array())
                for (const auto& t : tracks) loaded["recordedTracks"].push_back(t);
        }
        server.loadScenario(loaded, scenario.empty() ? std::filesystem::current_path()
                                                     : std::filesystem::absolute(scenario).parent_path());
        int bound = server.start(port);
        std::printf("rtstub listening on http://127.0.0.1:%d (VEXA_API_URL)\n", bound);
        // When its play began, for a summary that holds a trace against the play.
        std::printf("rtstub play began at %.0f (Unix ms)\n", server.playStartUnixMs());
        std::fflush(stdout);
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        while (!interrupted) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        server.stop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "rtstub: %s\n", e.what());
        return 1;
    }
    return 0;
}
