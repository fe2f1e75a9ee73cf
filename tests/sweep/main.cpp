// The replay sweep: every stretch of the real recordings (tests/engine/real_track_cases.h) flown through the engine
// under every fault kind and run of kinds, with each seed of a range, and judged by every invariant, physical ones
// included (tests/engine/replay_judge.h). scripts/replay-sweep builds it and runs it in shards side by side.
//
//   replay_sweep --seeds A-B [--every SECONDS] [--shard K/N] [--match TEXT] [--list]
//
// Each stretch is first seen at moments SECONDS apart along it (default 15): unfaulted at every moment, the cruise
// stretches also thinned to a report every 10 s at every moment; each fault kind of its side (ground or air) with
// each seed at one of those moments, the seed and the kind choosing which, so that a range of seeds covers the
// stretch. A run whose fault finds no place in its stretch is left out. Prints each breach as it is found, then
// "N runs, M breaches" (and the runs left out); exits 1 on a breach, 2 on wrong arguments.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "tests/common/shared_data.h"
#include "tests/engine/feed_faults.h"
#include "tests/engine/real_track_cases.h"
#include "tests/engine/replay_judge.h"

namespace {

using feedfaults::Kind;
using realtrackcases::Case;
using replayjudge::Family;

struct Run {
    const Case* c;
    Family family;
    double firstSeenSec;
    std::optional<replayjudge::FeedFault> fault;
};

struct Options {
    uint32_t firstSeed = 1, lastSeed = 1;
    double every = 15.0;
    unsigned shard = 0, shards = 1;
    std::string match;
    bool list = false;
};

int usage(const std::string& why) {
    std::fprintf(stderr,
                 "replay_sweep: %s\nusage: replay_sweep --seeds A-B [--every SECONDS] [--shard K/N] [--match TEXT] "
                 "[--list]\n",
                 why.c_str());
    return 2;
}

std::optional<Options> parse(int argc, char** argv, std::string& why) {
    Options o;
    bool seeds = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string(argv[++i]);
        };
        try {
            if (arg == "--seeds") {
                const auto v = value();
                if (!v) return why = "--seeds needs A-B", std::nullopt;
                const auto dash = v->find('-');
                o.firstSeed = static_cast<uint32_t>(std::stoul(v->substr(0, dash)));
                o.lastSeed =
                    dash == std::string::npos ? o.firstSeed : static_cast<uint32_t>(std::stoul(v->substr(dash + 1)));
                if (o.firstSeed == 0 || o.lastSeed < o.firstSeed)
                    return why = "seeds run from 1 up: " + *v, std::nullopt;
                seeds = true;
            } else if (arg == "--every") {
                const auto v = value();
                if (!v || (o.every = std::stod(*v)) < 1.0)
                    return why = "--every needs seconds, 1 or more", std::nullopt;
            } else if (arg == "--shard") {
                const auto v = value();
                const auto slash = v ? v->find('/') : std::string::npos;
                if (slash == std::string::npos) return why = "--shard needs K/N", std::nullopt;
                o.shard = static_cast<unsigned>(std::stoul(v->substr(0, slash)));
                o.shards = static_cast<unsigned>(std::stoul(v->substr(slash + 1)));
                if (o.shards == 0 || o.shard >= o.shards) return why = "--shard K/N needs K below N", std::nullopt;
            } else if (arg == "--match") {
                const auto v = value();
                if (!v) return why = "--match needs a text", std::nullopt;
                o.match = *v;
            } else if (arg == "--list") {
                o.list = true;
            } else {
                return why = "unknown argument " + arg, std::nullopt;
            }
        } catch (const std::exception&) {
            return why = "not a number after " + arg, std::nullopt;
        }
    }
    if (!seeds) return why = "--seeds is needed", std::nullopt;
    return o;
}

std::vector<double> moments(const realreplay::Stretch& s, double every) {
    std::vector<double> out;
    for (double at = s.fromSec; at <= s.untilSec - 60.0 || out.empty(); at += every) out.push_back(std::round(at));
    return out;
}

std::vector<Run> plan(const Options& o) {
    std::vector<Run> runs;
    const auto kinds = feedfaults::allKinds();
    auto add = [&](const std::vector<Case>& cases, Family family, bool cruise) {
        for (const Case& c : cases) {
            const auto at = moments(c.stretch, o.every);
            for (double m : at) {
                runs.push_back({&c, family, m, std::nullopt});
                if (cruise) runs.push_back({&c, family, m, replayjudge::FeedFault{Kind::AirThin10, 1}});
            }
            for (size_t k = 0; k < kinds.size(); ++k) {
                if (feedfaults::onTheGround(kinds[k]) != (family == Family::Ground)) continue;
                for (uint32_t seed = o.firstSeed; seed <= o.lastSeed; ++seed)
                    runs.push_back(
                        {&c, family, at[(seed - 1 + k) % at.size()], replayjudge::FeedFault{kinds[k], seed}});
            }
        }
    };
    add(realtrackcases::groundCases(), Family::Ground, false);
    add(realtrackcases::airCases(), Family::Air, false);
    add(realtrackcases::enRouteCases(), Family::Air, true);
    if (!o.match.empty())
        std::erase_if(runs, [&](const Run& r) {
            const std::string name =
                fmt::format("{}, first seen at {:.0f} s, {}", r.c->stretch.name, r.firstSeenSec,
                            r.fault ? std::string(feedfaults::kindName(r.fault->kind)) : "no fault");
            return name.find(o.match) == std::string::npos;
        });
    return runs;
}

}  // namespace

int main(int argc, char** argv) {
    std::string why;
    const auto options = parse(argc, argv, why);
    if (!options) return usage(why);
    const auto runs = plan(*options);
    if (options->list) {
        std::printf("%zu runs\n", runs.size());
        return 0;
    }
    const auto data = shareddata::folder() / "real-tracks";
    if (!std::filesystem::exists(data)) {
        std::fprintf(stderr, "replay_sweep: nothing run. %s\n", shareddata::notThere("real-tracks").c_str());
        std::printf("0 runs, 0 breaches\n");
        return 0;
    }
    size_t done = 0, breaches = 0, noPlace = 0;
    for (size_t r = options->shard; r < runs.size(); r += options->shards) {
        const Run& run = runs[r];
        const auto judged = replayjudge::flyJudged(run.c->stretch, run.firstSeenSec, run.family, run.fault, true);
        if (judged.fault && judged.fault->events.empty()) {
            std::fprintf(stderr, "left out: %s\t%s\n", std::string(feedfaults::kindName(judged.fault->kind)).c_str(),
                         run.c->stretch.name.c_str());
            ++noPlace;
            continue;
        }
        ++done;
        // The harness's findings come tick by tick: one line for each kind of them (its figures aside), with a count.
        std::vector<std::pair<std::string, int>> harness;
        auto pattern = [](const std::string& line) {
            std::string p;
            for (char ch : line)
                if (!std::isdigit(static_cast<unsigned char>(ch)) && ch != '.') p += ch;
            return p;
        };
        std::vector<std::string> findings;
        for (const auto& finding : judged.findings) {
            if (finding.rfind("[harness]", 0) == 0) {
                auto same = std::find_if(harness.begin(), harness.end(),
                                         [&](const auto& h) { return pattern(h.first) == pattern(finding); });
                if (same != harness.end()) {
                    ++same->second;
                    continue;
                }
                harness.emplace_back(finding, 1);
                continue;
            }
            findings.push_back(finding);
        }
        for (const auto& [line, count] : harness)
            findings.push_back(count > 1 ? fmt::format("{} (and {} more)", line, count - 1) : line);
        for (auto& finding : findings) {
            // Every line names its fault.
            if (judged.fault && finding.find("; fault: ") == std::string::npos)
                finding += "; fault: " + judged.fault->text();
            std::printf("%s\n", finding.c_str());
            ++breaches;
        }
        std::fflush(stdout);
    }
    std::printf("%zu runs, %zu breaches (%zu runs left out: the fault found no place)\n", done, breaches, noPlace);
    return breaches == 0 ? 0 : 1;
}
