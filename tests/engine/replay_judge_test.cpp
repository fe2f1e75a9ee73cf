// The judge of replayed flights (tests/engine/replay_judge.h) on made-up samples: a sound taxi, take-off, descent and
// landing pass, and each invariant fires on a scenario broken in its way.
#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "foundation/geodesy.h"
#include "tests/engine/real_replay.h"
#include "tests/engine/replay_judge.h"

using realreplay::Played;
using realreplay::Replay;
using realreplay::Sample;
using replayjudge::Breach;

namespace {

constexpr double kDeg = 0.017453292519943295;
constexpr double kFeetPerMetre = 3.280839895;
constexpr double kMetresPerSecPerKt = 0.5144444444444445;
const LatLon kStart{47.0, 8.0};
constexpr double kFieldFt = 500.0;

// A made-up flight: the true track second by second (speed, heading of the way, altitude or the ground), the
// aircraft flying it tick by tick; the feed the engine got is the true track's reports unless a case changes it.
struct Scenario {
    struct Second {
        double kt;
        double wayDeg;
        std::optional<double> altitudeFt;  // none: on the ground
    };
    std::vector<Second> seconds;
    Replay run;

    void add(int n, double kt, double wayDeg, std::optional<double> altitudeFt = std::nullopt, double climbFpm = 0.0) {
        for (int k = 0; k < n; ++k) {
            std::optional<double> alt = altitudeFt;
            if (alt) alt = *alt + climbFpm / 60.0 * k;
            seconds.push_back({kt, wayDeg, alt});
        }
    }
    // Builds the true track and the aircraft on it; `shape` may change each sample (index, second).
    void build(const std::function<void(Sample&, double)>& shape = {}) {
        run = Replay{};
        run.firstSeenSec = 0.0;
        run.firstFedTick = 0;
        LatLon at = kStart;
        std::vector<LatLon> positions;
        for (size_t k = 0; k < seconds.size(); ++k) {
            positions.push_back(at);
            at = gf_destinationPoint(at, seconds[k].wayDeg * kDeg, seconds[k].kt * kMetresPerSecPerKt * kFeetPerMetre);
        }
        positions.push_back(at);
        for (size_t k = 0; k < seconds.size(); ++k) {
            const auto& s = seconds[k];
            Played p{run.tickAt(static_cast<double>(k)),
                     static_cast<double>(k),
                     positions[k],
                     s.altitudeFt.value_or(0.0),
                     s.altitudeFt.has_value(),
                     s.kt,
                     true};
            run.truth.push_back(p);
        }
        run.feed = run.truth;
        for (size_t k = 0; k + 1 < seconds.size(); ++k)
            for (int i = 0; i < 100; ++i) {
                const double f = i / 100.0;
                const auto& s = seconds[k];
                const auto& next = seconds[k + 1];
                Sample x;
                x.tick = run.tickAt(static_cast<double>(k)) + static_cast<uint32_t>(i);
                x.objectId = 1;
                x.position = LatLon{positions[k].latitude + f * (positions[k + 1].latitude - positions[k].latitude),
                                    positions[k].longitude + f * (positions[k + 1].longitude - positions[k].longitude)};
                x.onGround = !s.altitudeFt;
                x.altitudeFt = s.altitudeFt && next.altitudeFt ? *s.altitudeFt + f * (*next.altitudeFt - *s.altitudeFt)
                                                               : s.altitudeFt.value_or(kFieldFt);
                x.headingRad = s.wayDeg * kDeg;
                x.phase = x.onGround ? MovementPhase::Taxi : MovementPhase::Flying;
                if (shape) shape(x, run.recordedSecAt(x.tick));
                run.samples.push_back(x);
            }
        run.creations.push_back({run.samples.front().tick, 1, run.samples.front().position,
                                 run.samples.front().altitudeFt, run.samples.front().onGround});
    }
};

replayjudge::Subject subject(AircraftCategory category = AircraftCategory::Large) {
    return {"a made-up flight", category, 17.9, kFieldFt, LatLon{47.3, 8.0}, 0.0};
}

std::vector<std::string> names(const std::vector<Breach>& breaches) {
    std::vector<std::string> out;
    for (const auto& b : breaches) out.push_back(b.invariant + " (" + b.text + ")");
    return out;
}
bool has(const std::vector<Breach>& breaches, const std::string& invariant) {
    for (const auto& b : breaches)
        if (b.invariant == invariant) return true;
    return false;
}

// Moves a sample some metres along a bearing.
void shift(Sample& x, double bearingDeg, double metres) {
    x.position = gf_destinationPoint(x.position, bearingDeg * kDeg, metres * kFeetPerMetre);
}

Scenario taxi() {
    Scenario s;
    s.add(150, 15.0, 0.0);
    return s;
}

// Taxis, lines up, rolls from 30 s at 4 kt/s, lifts off at 150 kt and climbs at 2000 ft/min.
Scenario takeOff() {
    Scenario s;
    s.add(30, 15.0, 90.0);
    for (int k = 0; k < 34; ++k) s.add(1, 15.0 + 4.0 * k, 90.0);
    s.add(60, 150.0, 90.0, kFieldFt + 10.0, 2000.0);
    return s;
}

// Descends at 1000 ft/min from 3000 ft above the field at 140 kt, touches down and rolls out.
Scenario landing() {
    Scenario s;
    s.add(120, 140.0, 270.0, kFieldFt + 2000.0, -1000.0);
    for (int k = 0; k < 40; ++k) s.add(1, 140.0 - 3.0 * k, 270.0);
    return s;
}

Scenario level() {
    Scenario s;
    s.add(150, 140.0, 180.0, kFieldFt + 3000.0);
    return s;
}

}  // namespace

TEST(ReplayJudge, SoundFlightsPass) {
    for (auto make : {taxi, takeOff, landing, level}) {
        Scenario s = make();
        s.build();
        EXPECT_EQ(names(replayjudge::judgeGround(s.run, subject())), std::vector<std::string>{});
        EXPECT_EQ(names(replayjudge::judgeAir(s.run, subject())), std::vector<std::string>{});
    }
}

// A jump on the ground is a step from one tick to the next faster than anything rolls: a feed that rolls at 220 kt on
// the runway (a fast jet's touch-and-go) is followed at that speed, not jumped.
TEST(ReplayJudge, AStepAsFastAsItsFeedRollsIsNoJump) {
    Scenario s;
    s.add(30, 220.0, 90.0);
    s.build();
    EXPECT_FALSE(has(replayjudge::judgeGround(s.run, subject()), "jumped on the ground"));
    s.build([](Sample& x, double sec) {
        if (sec >= 20.0 && sec < 20.015) shift(x, 90.0, 5.0);
    });
    EXPECT_TRUE(has(replayjudge::judgeGround(s.run, subject()), "jumped on the ground"));
}

// An aircraft removed and made again 30 s later (its feed went silent and came back) is created anew: a new object at
// its feed's taxi speed after the last one stood is no speed step, one at twice that speed is a step at its creation.
TEST(ReplayJudge, AnObjectMadeLongAfterTheLastOneWentIsJudgedAsACreation) {
    for (const double share : {1.0, 2.0}) {
        SCOPED_TRACE(share);
        Scenario s = taxi();
        s.build([share](Sample& x, double sec) {
            if (sec >= 60.0) {
                x.objectId = 2;
                shift(x, 0.0, (sec - 60.0) * (share - 1.0) * 15.0 * kMetresPerSecPerKt);
            } else if (sec >= 50.0) {
                shift(x, 180.0, (sec - 50.0) * 15.0 * kMetresPerSecPerKt);  // the last object stood
            }
        });
        std::erase_if(s.run.samples, [&](const Sample& x) {
            const double sec = s.run.recordedSecAt(x.tick);
            return sec >= 52.0 && sec < 82.0;
        });
        const auto found = replayjudge::judgeGround(s.run, subject());
        EXPECT_FALSE(has(found, "speed step at a new object"));
        EXPECT_EQ(has(found, "speed step at its creation"), share > 1.0);
    }
}

// A steady climb whose reports come unevenly (bunched, then sparse, as a real feed's do) is judged against the line
// through them: an aircraft on that line passes, one held 200 ft off it does not. Where every other altitude the
// engine was given is 400 ft high, it cannot tell which are true: between them it passes, on the high ones it does
// not.
TEST(ReplayJudge, AClimbIsJudgedAgainstTheLineThroughItsReports) {
    Scenario s;
    s.add(150, 250.0, 90.0, kFieldFt + 3000.0, 4000.0);
    s.build();
    std::vector<Played> kept;
    for (size_t k = 0; k < s.run.truth.size(); ++k)
        if (k % 10 < 5 || k % 10 == 8) kept.push_back(s.run.truth[k]);
    s.run.truth = s.run.feed = kept;
    EXPECT_EQ(names(replayjudge::judgeAir(s.run, subject())), std::vector<std::string>{});
    for (auto& x : s.run.samples)
        if (s.run.recordedSecAt(x.tick) >= 60.0) x.altitudeFt -= 200.0;
    EXPECT_TRUE(has(replayjudge::judgeAir(s.run, subject()), "off its feed's steady climb or descent"));

    for (const double aboveFt : {200.0, 400.0}) {
        SCOPED_TRACE(aboveFt);
        s.build([&](Sample& x, double sec) {
            if (sec >= 50.0 && sec < 110.0) x.altitudeFt += aboveFt;
        });
        for (auto& p : s.run.feed)
            if (p.recordedSec >= 40.0 && p.recordedSec < 120.0 && static_cast<int>(p.recordedSec) % 2 == 0)
                p.altitudeFt += 400.0;
        EXPECT_EQ(has(replayjudge::judgeAir(s.run, subject()), "off its feed's steady climb or descent"),
                  aboveFt > 300.0);
    }
}

// Each invariant of the ground on a scenario broken in its way.
TEST(ReplayJudge, EachGroundInvariantFires) {
    struct Case {
        const char* invariant;
        std::function<Scenario()> make;
        std::function<void(Scenario&)> breakIt;
        AircraftCategory category = AircraftCategory::Large;
    };
    auto shaped = [](std::function<void(Sample&, double)> shape) { return [shape](Scenario& s) { s.build(shape); }; };
    const std::vector<Case> cases = {
        {"jumped on the ground", taxi, shaped([](Sample& x, double sec) {
             if (sec >= 60.0 && sec < 60.015) shift(x, 90.0, 5.0);
         })},
        {"speed step on the ground", taxi, shaped([](Sample& x, double sec) {
             if (sec >= 60.0) shift(x, 0.0, (sec - 60.0) * 20.0 * kMetresPerSecPerKt);
         })},
        {"speed step at its creation", taxi,
         shaped([](Sample& x, double sec) { shift(x, 180.0, std::max(0.0, 3.0 - sec) * 15.0 * kMetresPerSecPerKt); })},
        {"speed step at lift-off", takeOff, shaped([](Sample& x, double sec) {
             if (sec >= 64.0) shift(x, 90.0, (sec - 64.0) * 40.0 * kMetresPerSecPerKt);
         })},
        {"speed step at a new object", taxi, shaped([](Sample& x, double sec) {
             if (sec >= 60.0) {
                 x.objectId = 2;
                 shift(x, 0.0, (sec - 60.0) * 30.0 * kMetresPerSecPerKt);
             }
         })},
        {"jumped to a new object", taxi,
         [](Scenario& s) {
             s.build([](Sample& x, double sec) {
                 if (sec >= 60.0) {
                     x.objectId = 2;
                     shift(x, 0.0, 300.0);
                 }
             });
             // The new object comes a second later.
             std::erase_if(s.run.samples, [&](const Sample& x) {
                 const double sec = s.run.recordedSecAt(x.tick);
                 return sec >= 60.0 && sec < 61.0;
             });
         }},
        {"turned on the spot", taxi,
         [](Scenario& s) {
             s.seconds[60].kt = s.seconds[61].kt = s.seconds[62].kt = 0.0;
             s.build([](Sample& x, double sec) {
                 if (sec >= 60.0 && sec < 63.0) x.headingRad = (sec - 60.0) * 10.0 * kDeg;
             });
         }},
        {"nose off its way", taxi, shaped([](Sample& x, double sec) {
             if (sec >= 60.0 && sec < 70.0) x.headingRad = 30.0 * kDeg;
         })},
        {"moved backwards", taxi, shaped([](Sample& x, double sec) {
             if (sec >= 60.0 && sec < 70.0) x.headingRad = 180.0 * kDeg;
         })},
        {"lost its feed's time", taxi, shaped([](Sample& x, double sec) {
             if (sec >= 30.0) shift(x, 180.0, 150.0);
         })},
        {"missed its feed's stop", taxi,
         [](Scenario& s) {
             for (int k = 60; k < 100; ++k) s.seconds[static_cast<size_t>(k)].kt = 0.0;
             s.build();
             // The aircraft taxis on through its feed's stop, and is back on its track after it.
             const Scenario moving = [] {
                 Scenario m = taxi();
                 m.build();
                 return m;
             }();
             for (size_t i = 0; i < s.run.samples.size(); ++i) {
                 const double sec = s.run.recordedSecAt(s.run.samples[i].tick);
                 if (sec >= 60.0 && sec < 75.0) s.run.samples[i].position = moving.run.samples[i].position;
             }
         }},
        {"set off before its feed", taxi,
         [](Scenario& s) {
             for (int k = 60; k < 100; ++k) s.seconds[static_cast<size_t>(k)].kt = 0.0;
             s.build([](Sample& x, double sec) {
                 if (sec >= 85.0 && sec < 100.0) shift(x, 0.0, (sec - 85.0) * 2.0);
             });
         }},
        {"crawled", taxi,
         [](Scenario& s) {
             for (int k = 60; k < 100; ++k) s.seconds[static_cast<size_t>(k)].kt = 0.0;
             s.build([](Sample& x, double sec) {
                 if (sec >= 62.0 && sec < 98.0) shift(x, 0.0, (std::min(sec, 80.0) - 62.0) * 2.0 * kMetresPerSecPerKt);
                 if (sec >= 98.0) shift(x, 0.0, 18.0 * 2.0 * kMetresPerSecPerKt);
             });
         }},
        {"take-off roll away from its feed's", takeOff,
         [](Scenario& s) {
             // The aircraft rolls 5 s before its feed.
             Scenario early;
             early.add(25, 15.0, 90.0);
             for (int k = 0; k < 34; ++k) early.add(1, 15.0 + 4.0 * k, 90.0);
             early.add(65, 150.0, 90.0, kFieldFt + 10.0, 2000.0);
             early.build();
             s.build();
             s.run.samples = early.run.samples;
         }},
        {"lifted off away from its feed's", takeOff, shaped([](Sample& x, double sec) {
             if (sec >= 64.0 && sec < 72.0) {
                 x.onGround = true;
                 x.altitudeFt = kFieldFt;
             }
         })},
        {"lifted off slower than its feed", takeOff, shaped([](Sample& x, double sec) {
             // It stands still in the last second of its roll, and lifts off from there.
             if (sec >= 63.0) shift(x, 270.0, std::min(sec - 63.0, 1.0) * 147.0 * kMetresPerSecPerKt);
         })},
        {"off its feed after lift-off", takeOff, shaped([](Sample& x, double sec) {
             if (sec >= 64.0) x.altitudeFt += 400.0;
         })},
        {"never lifted off", takeOff, shaped([](Sample& x, double) {
             x.onGround = true;
             x.altitudeFt = kFieldFt;
         })},
        {"missed its feed's take-off", takeOff,
         [](Scenario& s) {
             s.build();
             std::erase_if(s.run.samples, [&](const Sample& x) {
                 const double sec = s.run.recordedSecAt(x.tick);
                 return sec >= 50.0 && sec < 70.0;
             });
         }},
        {"created below the ground", taxi,
         [](Scenario& s) {
             s.build();
             s.run.creations.front().altitudeFt = 0.0;
         }},
        {"below the ground", taxi, shaped([](Sample& x, double sec) {
             if (sec < 1.0) x.altitudeFt = 0.0;
         })},
        {"drove into a static", taxi,
         [](Scenario& s) {
             s.build();
             s.run.closestStatic = {-3.0, s.run.samples[5000].tick, "STA0"};
         }},
        {"static sent away off every way", taxi,
         [](Scenario& s) {
             s.build();
             s.run.statics.push_back({"STA1", gf_destinationPoint(kStart, 90.0 * kDeg, 200.0 * kFeetPerMetre), 17.9,
                                      s.run.samples[3000].tick});
         }},
        {"left the simulator while its feed went on", taxi,
         [](Scenario& s) {
             s.build();
             std::erase_if(s.run.samples, [&](const Sample& x) {
                 const double sec = s.run.recordedSecAt(x.tick);
                 return sec >= 50.0 && sec < 60.0;
             });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.invariant);
        Scenario s = c.make();
        c.breakIt(s);
        const auto breaches = replayjudge::judgeGround(s.run, subject(c.category));
        EXPECT_TRUE(has(breaches, c.invariant)) << testing::PrintToString(names(breaches));
    }
}

// Where its feed's lift-off falls in a gap of its reports, the aircraft lifts off between its feed's last report on
// the ground and its first in the air, along its way from the one to the other, no sooner than that report's height
// takes at the slowest climb; an aircraft that lifts off long before passes only where its feed tells the lift-off.
TEST(ReplayJudge, ALiftOffInAGapOfItsFeedLiesBetweenItsReports) {
    struct Case {
        double gapFromSec;  // none of its feed's reports from here to 70 s (it lifts off at 64 s, 210 ft up at 70 s)
        double liftsOffSec;
        bool away;
    } cases[] = {{56.0, 64.0, false}, {56.0, 68.0, false}, {56.0, 45.0, true}, {64.0, 62.0, false}, {64.0, 58.0, true}};
    for (const Case& c : cases) {
        Scenario s = takeOff();
        s.build([&](Sample& x, double sec) {
            if (sec >= std::min(c.liftsOffSec, 64.0) && sec < std::max(c.liftsOffSec, 64.0)) {
                x.onGround = c.liftsOffSec > 64.0;
                x.altitudeFt = x.onGround ? kFieldFt : kFieldFt + 10.0;
            }
        });
        if (c.gapFromSec < 64.0)
            for (auto* reports : {&s.run.truth, &s.run.feed})
                std::erase_if(*reports,
                              [&](const Played& p) { return p.recordedSec >= c.gapFromSec && p.recordedSec < 70.0; });
        const auto breaches = replayjudge::judgeGround(s.run, subject());
        EXPECT_EQ(has(breaches, "lifted off away from its feed's"), c.away)
            << c.gapFromSec << " / " << c.liftsOffSec << testing::PrintToString(names(breaches));
    }
}

// Where its feed's last report on the ground is its line-up, standing, and its next the first in the air, its feed's
// roll started somewhere between the two: an aircraft that rolls anywhere there passes, one that stands on for longer
// than that does not.
TEST(ReplayJudge, ARollInAGapOfItsFeedAfterItsLineUpStartsBetweenItsReports) {
    // Taxis for 30 s, stands lined up for `standSec`, rolls from there at 4 kt/s to 120 kt in 30 s and climbs away.
    auto departure = [](int standSec) {
        Scenario s;
        s.add(30, 15.0, 90.0);
        s.add(standSec, 0.0, 90.0);
        for (int k = 0; k < 30; ++k) s.add(1, 4.0 * k, 90.0);
        s.add(60, 120.0, 90.0, kFieldFt + 10.0, 2000.0);
        return s;
    };
    struct Case {
        int standSec;  // its feed stands for 10 s, from 30 s on; none of its feed's reports from 41 s to 70 s
        bool away;
    } cases[] = {{10, false}, {20, false}, {50, true}};
    for (const Case& c : cases) {
        Scenario s = departure(10);
        s.build();
        Scenario aircraft = departure(c.standSec);
        aircraft.build();
        s.run.samples = aircraft.run.samples;
        for (auto* reports : {&s.run.truth, &s.run.feed})
            std::erase_if(*reports, [](const Played& p) { return p.recordedSec > 40.0 && p.recordedSec < 70.0; });
        const auto breaches = replayjudge::judgeGround(s.run, subject());
        EXPECT_EQ(has(breaches, "take-off roll away from its feed's"), c.away)
            << c.standSec << testing::PrintToString(names(breaches));
    }
}

// Where the feed as the engine got it (not its true track: a fault) has a gap over its roll's start and its lift-off,
// the engine cannot tell either: an aircraft that rolls and lifts off anywhere between the feed's last report on the
// ground and its first in the air passes (and has the time after the gap to climb back to its feed); one that lifts
// off after that does not, nor one that rolls late where its feed has no gap.
TEST(ReplayJudge, ATakeOffInAGapOfTheFeedItGotLiesBetweenItsReports) {
    // Taxis for 30 s, stands lined up for `standSec`, rolls from there at 4 kt/s to 120 kt in 30 s and climbs away.
    auto departure = [](int standSec) {
        Scenario s;
        s.add(30, 15.0, 90.0);
        s.add(standSec, 0.0, 90.0);
        for (int k = 0; k < 30; ++k) s.add(1, 4.0 * k, 90.0);
        s.add(60, 120.0, 90.0, kFieldFt + 10.0, 2000.0);
        return s;
    };
    struct Case {
        bool gap;  // none of the feed's reports from 38 s to 75 s (its true track rolls from 40 s, lifts off at 70 s)
        int standSec;  // the aircraft stands this long (its true track 10 s)
        bool rollAway, liftOffAway;
    } cases[] = {{true, 10, false, false}, {true, 18, false, false}, {false, 18, true, true}, {true, 40, false, true}};
    for (const Case& c : cases) {
        Scenario s = departure(10);
        s.build();
        Scenario aircraft = departure(c.standSec);
        aircraft.build();
        s.run.samples = aircraft.run.samples;
        if (c.gap)
            std::erase_if(s.run.feed, [](const Played& p) { return p.recordedSec > 38.0 && p.recordedSec < 75.0; });
        const auto breaches = replayjudge::judgeGround(s.run, subject());
        EXPECT_EQ(has(breaches, "take-off roll away from its feed's"), c.rollAway)
            << c.gap << " " << c.standSec << testing::PrintToString(names(breaches));
        EXPECT_EQ(has(breaches, "lifted off away from its feed's"), c.liftOffAway)
            << c.gap << " " << c.standSec << testing::PrintToString(names(breaches));
        EXPECT_FALSE(c.gap && has(breaches, "off its feed after lift-off"))
            << c.standSec << testing::PrintToString(names(breaches));
    }
}

// A helicopter may turn standing; a push-back may turn and go backwards at walking pace, not faster.
TEST(ReplayJudge, TheExceptionsOfTheGround) {
    auto turnStanding = [](Scenario& s) {
        s.seconds[60].kt = s.seconds[61].kt = s.seconds[62].kt = 0.0;
        s.build([](Sample& x, double sec) {
            if (sec >= 60.0 && sec < 63.0) x.headingRad = (sec - 60.0) * 10.0 * kDeg;
        });
    };
    Scenario helicopter = taxi();
    turnStanding(helicopter);
    EXPECT_FALSE(
        has(replayjudge::judgeGround(helicopter.run, subject(AircraftCategory::Rotorcraft)), "turned on the spot"));
    for (double kt : {4.0, 9.0}) {
        Scenario push;
        push.add(60, kt, 180.0);
        push.add(60, 10.0, 60.0);
        push.build([](Sample& x, double sec) {
            if (sec < 60.0) {
                x.headingRad = std::clamp(sec - 30.0, 0.0, 1.0) * 60.0 * kDeg;
                x.phase = MovementPhase::PushingBack;
            }
        });
        const auto breaches = replayjudge::judgeGround(push.run, subject());
        EXPECT_EQ(has(breaches, "moved backwards"), kt > 6.0) << kt << testing::PrintToString(names(breaches));
        EXPECT_EQ(has(breaches, "turned on the spot"), kt > 6.0) << kt << testing::PrintToString(names(breaches));
    }
}

// A jump of the feed that no aircraft makes, and a gap in it, give the aircraft time to rejoin its true track.
TEST(ReplayJudge, AFeedJumpOrGapExcusesTheAircraftForAWhile) {
    for (bool gap : {false, true}) {
        Scenario s = taxi();
        s.build([](Sample& x, double sec) {
            if (sec >= 60.0 && sec < 80.0) shift(x, 180.0, 150.0);
        });
        const auto unexcused = replayjudge::judgeGround(s.run, subject());
        EXPECT_TRUE(has(unexcused, "lost its feed's time"));
        if (gap)
            std::erase_if(s.run.feed, [](const Played& p) { return p.recordedSec > 35.0 && p.recordedSec < 60.0; });
        else
            s.run.feed[60].position = gf_destinationPoint(s.run.feed[60].position, 90.0 * kDeg, 400.0 * kFeetPerMetre);
        EXPECT_FALSE(has(replayjudge::judgeGround(s.run, subject()), "lost its feed's time")) << gap;
    }
    // After a gap of 60 s in a climb the aircraft may need as long again to climb back to its feed, no longer.
    for (const double offSec : {50.0, 70.0}) {
        Scenario climb;
        climb.add(200, 250.0, 90.0, kFieldFt + 3000.0, 2000.0);
        climb.build([&](Sample& x, double sec) {
            if (sec >= 60.0 && sec < 120.0 + offSec) x.altitudeFt -= 500.0;
        });
        std::erase_if(climb.run.feed, [](const Played& p) { return p.recordedSec > 60.0 && p.recordedSec < 120.0; });
        EXPECT_EQ(has(replayjudge::judgeAir(climb.run, subject()), "off its feed's steady climb or descent"),
                  offSec > 60.0)
            << offSec;
    }
    // A touchdown 6 s late: shortly after a gap of its feed the aircraft is still on its way back to it.
    Scenario s = landing();
    s.build([](Sample& x, double sec) {
        if (sec >= 120.0 && sec < 126.0) {
            x.onGround = false;
            x.altitudeFt = kFieldFt + 10.0;
        }
    });
    EXPECT_TRUE(has(replayjudge::judgeAir(s.run, subject()), "touched down away from its feed's"));
    std::erase_if(s.run.feed, [](const Played& p) { return p.recordedSec > 95.0 && p.recordedSec < 118.0; });
    EXPECT_FALSE(has(replayjudge::judgeAir(s.run, subject()), "touched down away from its feed's"));
}

// A feed on the ground that reports a stale speed (its approach's 135 kt while it taxis at 15 kt) jumps all the same
// where its positions go 150 m in a second, far faster than they go before and after: the aircraft is excused for a
// while, as after any jump. With the same speeds and no jump it is not.
TEST(ReplayJudge, AFeedReportingAStaleSpeedOnTheGroundJumpsByItsPositions) {
    Scenario s = taxi();
    s.build([](Sample& x, double sec) {
        if (sec >= 60.0 && sec < 80.0) shift(x, 180.0, 150.0);
    });
    for (Played& p : s.run.feed) p.groundSpeedKt = 135.0;
    EXPECT_TRUE(has(replayjudge::judgeGround(s.run, subject()), "lost its feed's time"));
    s.run.feed[60].position = gf_destinationPoint(s.run.feed[60].position, 90.0 * kDeg, 150.0 * kFeetPerMetre);
    EXPECT_FALSE(has(replayjudge::judgeGround(s.run, subject()), "lost its feed's time"));
}

// A feed on the ground whose way turns back at 25 kt from one report to the next (no aircraft stops, turns round and
// speeds up again in a second) excuses the aircraft that is still on its way round for a while, as a jump does; a
// feed that turns off by 90 degrees at once does not, nor one that backs off at walking pace.
TEST(ReplayJudge, AFeedThatTurnsRoundOnTheSpotExcusesTheAircraftForAWhile) {
    struct Case {
        double wayDeg, kt;
        bool excused;
    };
    for (const Case& c : {Case{180.0, 25.0, true}, Case{90.0, 25.0, false}, Case{180.0, 4.0, false}}) {
        Scenario s;
        s.add(60, 15.0, 0.0);
        s.add(60, c.kt, c.wayDeg);
        // The aircraft goes on 120 m past the turn before it follows, from 61 s to 70 s.
        s.build([](Sample& x, double sec) {
            if (sec > 60.0 && sec < 71.0) shift(x, 0.0, 120.0);
        });
        EXPECT_EQ(has(replayjudge::judgeGround(s.run, subject()), "lost its feed's time"), !c.excused)
            << "its way turned by " << c.wayDeg << " degrees at " << c.kt << " kt";
    }
}

// A feed reporting every 10 s whose positions go on one way over two reports in a row, 20 m each, and come back at
// once (a sparse feed that wanders about its stand) shows no stop there, though the medians of its positions stay
// within a stand's radius: an aircraft that moves there neither misses a stop nor sets off before one. A stand whose feed strays once, out
// and back, or whose positions wander by less than a stand's radius, is a stop all the same.
TEST(ReplayJudge, AFeedThatMovesOnOverTwoReportsStandsNot) {
    struct Case {
        const char* what;
        std::vector<double> northM;  // the feed's positions from 70 s on, north of where it stands
        bool stop;
    };
    for (const Case& c : {Case{"wanders 20 m a report", {-7.0, -14.0, 7.0, 29.0, -20.0}, false},
                          Case{"strays once", {0.0, 0.0, 30.0, 0.0, 0.0}, true},
                          Case{"wanders 8 m a report", {-3.0, -6.0, 2.0, 10.0, -8.0}, true}}) {
        Scenario s = taxi();
        for (int k = 40; k < 130; ++k) s.seconds[static_cast<size_t>(k)].kt = 0.0;
        // The aircraft goes 30 m north from 85 s to 100 s and back by 106 s, and stands until its feed sets off.
        s.build([](Sample& x, double sec) {
            if (sec >= 85.0 && sec < 106.0) shift(x, 0.0, sec < 100.0 ? (sec - 85.0) * 2.0 : (106.0 - sec) * 5.0);
        });
        std::erase_if(s.run.truth, [](const Played& p) {
            return p.recordedSec > 40.0 && p.recordedSec < 130.0 && std::lround(p.recordedSec) % 10 != 0;
        });
        for (Played& p : s.run.truth) {
            const auto k = static_cast<size_t>(std::lround((p.recordedSec - 70.0) / 10.0));
            if (p.recordedSec >= 70.0 && k < c.northM.size())
                p.position = gf_destinationPoint(p.position, 0.0, c.northM[k] * kFeetPerMetre);
        }
        const auto breaches = replayjudge::judgeGround(s.run, subject());
        EXPECT_EQ(has(breaches, "set off before its feed") || has(breaches, "missed its feed's stop"), c.stop)
            << c.what << testing::PrintToString(names(breaches));
    }
}

// A feed that reports every 10 s says only that the touchdown came between its last report in the air and its first
// on the ground: a touchdown there passes, one 5 s after both does not.
TEST(ReplayJudge, ASparseFeedTimesItsTouchdownOnlyBetweenItsReports) {
    for (const double lateSec : {6.0, 15.0}) {
        SCOPED_TRACE(lateSec);
        Scenario s = landing();
        s.build([&](Sample& x, double sec) {
            if (sec >= 120.0 && sec < 120.0 + lateSec) {
                x.onGround = false;
                x.altitudeFt = kFieldFt + 10.0;
            }
        });
        std::erase_if(s.run.feed, [](const Played& p) { return static_cast<int>(p.recordedSec) % 10 != 5; });
        EXPECT_EQ(has(replayjudge::judgeAir(s.run, subject()), "touched down away from its feed's"), lateSec > 12.0);
    }
}

// Each invariant of the air on a scenario broken in its way.
TEST(ReplayJudge, EachAirInvariantFires) {
    struct Case {
        const char* invariant;
        std::function<Scenario()> make;
        std::function<void(Scenario&)> breakIt;
        AircraftCategory category = AircraftCategory::Large;
    };
    auto shaped = [](std::function<void(Sample&, double)> shape) { return [shape](Scenario& s) { s.build(shape); }; };
    const std::vector<Case> cases = {
        {"off its feed's altitude", level, shaped([](Sample& x, double sec) {
             if (sec >= 60.0) x.altitudeFt += 350.0;
         })},
        {"off its feed's steady climb or descent", landing, shaped([](Sample& x, double sec) {
             if (sec >= 40.0 && sec < 80.0) x.altitudeFt += 200.0;
         })},
        {"followed a stray altitude", level,
         [](Scenario& s) {
             s.build([](Sample& x, double sec) {
                 if (sec >= 60.0 && sec < 70.0) x.altitudeFt += (sec - 60.0) * 30.0;
             });
             s.run.feed[60].altitudeFt += 5000.0;
         }},
        {"climbed against its feed's descent", landing, shaped([](Sample& x, double sec) {
             if (sec >= 60.0 && sec < 70.0) x.altitudeFt += (sec - 60.0) * 40.0;
             if (sec >= 70.0 && sec < 120.0) x.altitudeFt += 400.0 - (sec - 70.0) * 8.0;
         })},
        {"descended against its feed's climb",
         [] {
             Scenario s;
             s.add(150, 160.0, 90.0, kFieldFt + 1000.0, 1500.0);
             return s;
         },
         shaped([](Sample& x, double sec) {
             if (sec >= 60.0 && sec < 70.0) x.altitudeFt -= (sec - 60.0) * 50.0;
             if (sec >= 70.0) x.altitudeFt -= std::max(0.0, 500.0 - (sec - 70.0) * 10.0);
         })},
        {"left its level after its feed's end", level,
         [](Scenario& s) {
             s.build();
             std::erase_if(s.run.feed, [](const Played& p) { return p.recordedSec > 60.0; });
             for (auto& x : s.run.samples)
                 if (s.run.recordedSecAt(x.tick) > 80.0) x.altitudeFt -= (s.run.recordedSecAt(x.tick) - 80.0) * 20.0;
         }},
        {"drifted after its feed's end",
         [] {
             Scenario s;
             s.add(150, 30.0, 90.0, kFieldFt + 500.0);
             return s;
         },
         [](Scenario& s) {
             s.build();
             std::erase_if(s.run.feed, [](const Played& p) { return p.recordedSec > 60.0; });
         },
         AircraftCategory::Rotorcraft},
        {"touched down away from its feed's", landing, shaped([](Sample& x, double sec) {
             if (sec >= 120.0 && sec < 126.0) {
                 x.onGround = false;
                 x.altitudeFt = kFieldFt + 10.0;
             }
         })},
        {"never touched down", landing, shaped([](Sample& x, double) {
             if (x.onGround) {
                 x.onGround = false;
                 x.altitudeFt = kFieldFt + 50.0;
             }
         })},
        {"left the simulator while its feed went on", level,
         [](Scenario& s) {
             s.build();
             std::erase_if(s.run.samples, [&](const Sample& x) { return s.run.recordedSecAt(x.tick) >= 100.0; });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.invariant);
        Scenario s = c.make();
        c.breakIt(s);
        const auto breaches = replayjudge::judgeAir(s.run, subject(c.category));
        EXPECT_TRUE(has(breaches, c.invariant)) << testing::PrintToString(names(breaches));
    }
}

// A helicopter whose feed ends at 60 kt slows down at 2.5 kt a second to a hover and holds it: it does not drift,
// though it comes to its hover some 700 m on; one that hovers and then flies off again drifts.
TEST(ReplayJudge, AHelicopterSlowingToAHoverAfterItsFeedsEndHoldsIt) {
    auto slowing = [] {
        Scenario s;
        s.add(60, 60.0, 90.0, kFieldFt + 500.0);
        for (int k = 1; k <= 24; ++k) s.add(1, 60.0 - 2.5 * k, 90.0, kFieldFt + 500.0);
        s.add(40, 0.0, 90.0, kFieldFt + 500.0);
        return s;
    };
    Scenario holds = slowing();
    holds.build();
    std::erase_if(holds.run.feed, [](const Played& p) { return p.recordedSec > 60.0; });
    EXPECT_FALSE(
        has(replayjudge::judgeAir(holds.run, subject(AircraftCategory::Rotorcraft)), "drifted after its feed's end"));
    Scenario off = slowing();
    off.add(30, 30.0, 90.0, kFieldFt + 500.0);
    off.build();
    std::erase_if(off.run.feed, [](const Played& p) { return p.recordedSec > 60.0; });
    EXPECT_TRUE(
        has(replayjudge::judgeAir(off.run, subject(AircraftCategory::Rotorcraft)), "drifted after its feed's end"));
}

// A breach names the aircraft, the recorded second, the fault and the fault's event near it.
TEST(ReplayJudge, ABreachNamesTheAircraftTheTimeAndTheFault) {
    Scenario s = taxi();
    s.build([](Sample& x, double sec) {
        if (sec >= 60.0 && sec < 70.0) x.headingRad = 180.0 * kDeg;
    });
    feedfaults::Applied fault{feedfaults::Kind::Jump, 2, {{"a jump 120 m to the side", 55.0, 55.0, 120.0}}, {}};
    const auto lines = replayjudge::describe(replayjudge::judgeGround(s.run, subject(), &fault), subject(), &fault);
    const auto line = std::find_if(lines.begin(), lines.end(),
                                   [](const std::string& l) { return l.rfind("[moved backwards]", 0) == 0; });
    ASSERT_NE(line, lines.end()) << testing::PrintToString(lines);
    EXPECT_EQ(line->substr(0, line->find(" at 60 s")),
              "[moved backwards] a made-up flight: 15.0 kt, nose 180 deg off its way (taxi)");
    EXPECT_NE(line->find("more); fault: position jumps, seed 2: a jump 120 m to the side at 55 s [near: a jump 120 m "
                         "to the side at 55 s]"),
              std::string::npos)
        << *line;
}

// A single report on the ground in the feed's approach is no touchdown, and a report next to a stray altitude is no
// stray itself: a sound landing through both passes.
TEST(ReplayJudge, AFlickerOrAStraysNeighbourIsNoEventOfTheFeed) {
    Scenario s = landing();
    s.build();
    s.run.truth[60].airborne = false;
    s.run.truth[60].altitudeFt = 0.0;
    s.run.feed = s.run.truth;
    s.run.feed[80].altitudeFt += 20000.0;
    EXPECT_EQ(names(replayjudge::judgeAir(s.run, subject())), std::vector<std::string>{});
}

namespace {

// The flags an engine shows on a runway: a take-off roll from 30 s to the lift-off at 64 s, a roll-out after the
// touchdown at 120 s.
void takeOffFlags(Sample& x, double sec) { x.takingOff = x.onGround && sec >= 30.0; }
void rollOutFlags(Sample& x, double sec) { x.rollingOut = x.onGround && sec >= 120.0; }

// Taxis, rolls from 30 s to 90 kt, brakes at 5 kt/s to a stop and stands.
Scenario rejected() {
    Scenario s;
    s.add(30, 15.0, 90.0);
    for (int k = 0; k < 19; ++k) s.add(1, 15.0 + 4.0 * k, 90.0);
    for (int k = 0; k < 18; ++k) s.add(1, 87.0 - 5.0 * k, 90.0);
    s.add(60, 0.0, 90.0);
    return s;
}

// The flags and states an engine shows through that rejected take-off: it rolls under its take-off flag, then brakes
// in a rejected take-off with the flag cleared, and taxis once it has braked below 30 kt.
void rejectedFlags(Sample& x, double sec) {
    x.takingOff = x.onGround && sec >= 30.0 && sec < 49.0;
    x.state = sec < 30.0   ? MotionState::Taxi
              : sec < 49.0 ? MotionState::TakeOffRoll
              : sec < 61.0 ? MotionState::RejectedTakeOff
                           : MotionState::Taxi;
}

bool physicallyBreaks(const Scenario& s, const std::string& invariant,
                      AircraftCategory category = AircraftCategory::Large) {
    const auto breaches = replayjudge::judgePhysical(s.run, subject(category), true);
    const bool found = has(breaches, invariant);
    if (!found) ADD_FAILURE() << invariant << " not found in " << testing::PrintToString(names(breaches));
    return found;
}

}  // namespace

// The invariants of the aircraft's own motion: sound flights (with the flags an engine shows on the runway) pass, a
// rejected take-off that stops passes, and each invariant fires on a scenario broken in its way, inside the feed and
// after its end alike.
TEST(ReplayJudge, SoundFlightsPassThePhysicalInvariants) {
    const std::vector<std::pair<std::function<Scenario()>, std::function<void(Sample&, double)>>> sound = {
        {taxi, {}},  {takeOff, takeOffFlags},  {landing, rollOutFlags},
        {level, {}}, {rejected, takeOffFlags}, {rejected, rejectedFlags}};
    for (const auto& [make, flags] : sound) {
        Scenario s = make();
        s.build(flags);
        EXPECT_EQ(names(replayjudge::judgePhysical(s.run, subject(), true)), std::vector<std::string>{});
    }
    // A corner its feed went round at the start of a gap of 38 s, the aircraft 10 s behind it: its way turns
    // somewhere along the chord's time, and the aircraft that turns the corner after the feed's last report before
    // the gap turns no more than its way.
    Scenario corner;
    corner.add(20, 0.0, 0.0);
    corner.add(13, 8.0, 0.0);
    for (int k = 1; k <= 15; ++k) corner.add(1, 8.0, 6.0 * k);
    corner.add(60, 8.0, 90.0);
    corner.build();
    auto& samples = corner.run.samples;
    for (size_t i = samples.size(); i-- > 1000;) {
        samples[i].position = samples[i - 1000].position;
        samples[i].headingRad = samples[i - 1000].headingRad;
    }
    std::erase_if(corner.run.feed, [](const Played& p) { return p.recordedSec > 34.0 && p.recordedSec < 72.0; });
    corner.run.truth = corner.run.feed;
    EXPECT_EQ(names(replayjudge::judgePhysical(corner.run, subject(), true)), std::vector<std::string>{});
    // A receiver's position that leaps 12 s ahead and waits there for the aircraft (its speed steady): no place of
    // its track, and the aircraft that flies on at its speed is neither faster nor slower than its feed.
    Scenario leap = level();
    leap.build();
    for (size_t k = 60; k < 72; ++k) leap.run.feed[k].position = leap.run.feed[72].position;
    leap.run.truth = leap.run.feed;
    EXPECT_EQ(names(replayjudge::judgePhysical(leap.run, subject(), true)), std::vector<std::string>{});
    // A roll-out that braked to 20 kt and taxis on along the runway, speeding up to 30 kt as a taxi does, its flag
    // still on until it turns off: its roll-out is over.
    Scenario taxiesOn = landing();
    for (int k = 1; k <= 5; ++k) taxiesOn.add(1, 20.0 + 2.0 * k, 270.0);
    taxiesOn.add(30, 30.0, 270.0);
    taxiesOn.build(rollOutFlags);
    EXPECT_EQ(names(replayjudge::judgePhysical(taxiesOn.run, subject(), true)), std::vector<std::string>{});
}

TEST(ReplayJudge, EachPhysicalInvariantFires) {
    struct Case {
        const char* invariant;
        std::function<Scenario()> make;
        std::function<void(Sample&, double)> shape;
    };
    const double mps = kMetresPerSecPerKt;
    const std::vector<Case> cases = {
        {"faster than a taxi off the runway",
         [] {
             Scenario s;
             s.add(100, 70.0, 0.0);
             return s;
         },
         {}},
        {"sped up on its roll-out", landing,
         [mps](Sample& x, double sec) {
             rollOutFlags(x, sec);
             if (sec >= 140.0) shift(x, 270.0, (sec - 140.0) * (sec - 140.0) * 2.0 * mps);
         }},
        {"ran on through its feed's rejected take-off", rejected,
         [mps](Sample& x, double sec) {
             takeOffFlags(x, sec);
             if (sec >= 67.0) shift(x, 90.0, (sec - 67.0) * 20.0 * mps);
         }},
        {"lifted off outside a take-off roll", takeOff,
         [](Sample& x, double sec) {
             takeOffFlags(x, sec);
             if (sec >= 40.0) {
                 x.onGround = false;
                 x.altitudeFt = kFieldFt + 100.0;
             }
         }},
        {"lifted off where its feed did not", taxi,
         [](Sample& x, double sec) {
             if (sec >= 60.0) {
                 x.onGround = false;
                 x.altitudeFt = kFieldFt + 100.0;
             }
         }},
        {"on the ground under its feed in the air", level,
         [](Sample& x, double sec) {
             if (sec >= 60.0 && sec < 70.0) x.onGround = true;
         }},
        {"off the ground's height on the ground", taxi,
         [](Sample& x, double sec) {
             if (sec >= 60.0 && sec < 70.0) x.altitudeFt += 10.0;
         }},
        {"floated while its feed rolled", takeOff,
         [](Sample& x, double sec) {
             takeOffFlags(x, sec);
             if (sec >= 40.0 && sec < 50.0) {
                 x.onGround = false;
                 x.altitudeFt += 20.0;
             }
         }},
        {"turned more than its feed's clean way", taxi,
         [](Sample& x, double sec) {
             if (sec >= 60.0 && sec < 120.0) x.headingRad = 15.0 * std::sin(sec) * kDeg;
         }},
        {"surged in the air", level,
         [mps](Sample& x, double sec) {
             if (sec >= 60.0) shift(x, 180.0, (sec - 60.0) * 30.0 * mps);
         }},
        {"faster than its clean speed", level,
         [mps](Sample& x, double sec) {
             if (sec >= 60.0) shift(x, 180.0, (sec - 60.0) * 60.0 * mps);
         }},
        {"slower than its clean speed", level,
         [mps](Sample& x, double sec) {
             if (sec >= 60.0) shift(x, 0.0, (sec - 60.0) * 60.0 * mps);
         }},
        {"off its clean path", level,
         [](Sample& x, double sec) {
             if (sec >= 70.0) shift(x, 90.0, 1200.0);
         }},
        {"off its clean altitude", level,
         [](Sample& x, double sec) {
             if (sec >= 70.0) x.altitudeFt += 400.0;
         }},
        {"climbed against its clean descent", landing,
         [](Sample& x, double sec) {
             if (sec >= 60.0 && sec < 80.0) x.altitudeFt += (sec - 60.0) * 35.0;
             if (sec >= 80.0 && sec < 120.0) x.altitudeFt += 700.0 * (120.0 - sec) / 40.0;
         }},
        {"nose off its way in the air", level,
         [](Sample& x, double sec) {
             if (sec >= 60.0 && sec < 70.0) x.headingRad = 200.0 * kDeg;
         }},
        {"turned faster than its category", level,
         [](Sample& x, double sec) {
             if (sec >= 60.0 && sec < 62.0) x.headingRad = (180.0 + (sec - 60.0) * 10.0) * kDeg;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.invariant);
        Scenario s = c.make();
        s.build(c.shape);
        physicallyBreaks(s, c.invariant);
    }
}

// A taxi that stops, whose positions then creep 30 m back the way it came for five minutes (it turns round there),
// and that sets off back that way: an aircraft that stood at the stop and turns round as it sets off turns no more
// than its feed's way did about that place; one that drives a full circle at the stop first does.
TEST(ReplayJudge, ATurnRoundWhileItsFeedStoodIsItsFeedsTurn) {
    Scenario s;
    s.add(60, 15.0, 230.0);
    s.add(300, 0.2, 50.0);
    s.add(60, 15.0, 50.0);
    s.build();
    const LatLon stop = s.run.truth[60].position;
    auto standThenTurn = [&](Scenario& sc, bool circle) {
        for (auto& x : sc.run.samples) {
            const double sec = sc.run.recordedSecAt(x.tick);
            if (sec < 60.0 || sec >= 368.0) continue;
            x.position = stop;
            x.headingRad = 230.0 * kDeg;
            if (circle && sec >= 100.0 && sec < 130.0) x.headingRad = (230.0 + (sec - 100.0) * 12.0) * kDeg;
            if (sec >= 360.0) x.headingRad = (230.0 + (sec - 360.0) / 8.0 * 180.0) * kDeg;
        }
    };
    Scenario turn = s;
    standThenTurn(turn, false);
    EXPECT_FALSE(has(replayjudge::judgePhysical(turn.run, subject(), false), "turned more than its feed's clean way"));
    Scenario circle = s;
    standThenTurn(circle, true);
    EXPECT_TRUE(has(replayjudge::judgePhysical(circle.run, subject(), false), "turned more than its feed's clean way"));
}

// Its true track climbs on past its feed's last report (the reports a recording has beyond the stretch the engine
// got): an aircraft that holds the level of its feed's end keeps its clean altitude, as one that climbs on with its
// true track would; one that sinks 500 ft below that level does not.
TEST(ReplayJudge, AfterItsFeedsEndItMayHoldTheAltitudeItEndedAt) {
    Scenario s;
    s.add(180, 250.0, 90.0, kFieldFt + 5000.0, 3000.0);
    s.build([](Sample& x, double sec) {
        if (sec > 150.0) x.altitudeFt = kFieldFt + 5000.0 + 3000.0 / 60.0 * 150.0;
    });
    std::erase_if(s.run.feed, [](const Played& p) { return p.recordedSec > 150.0; });
    EXPECT_EQ(names(replayjudge::judgePhysical(s.run, subject(), true)), std::vector<std::string>{});
    for (auto& x : s.run.samples)
        if (s.run.recordedSecAt(x.tick) > 165.0) x.altitudeFt -= 500.0;
    EXPECT_TRUE(has(replayjudge::judgePhysical(s.run, subject(), true), "off its clean altitude"));
}

// Its feed ends in a descent at 1000 ft (an approach) and its true track climbs away beyond (a go-around the engine
// never got): an aircraft that goes on down its approach after its feed's end descends against no climb it was given;
// one that descends 350 ft in 10 s while its feed still climbs does.
TEST(ReplayJudge, AfterItsFeedsEndItsTrueTracksClimbIsNoneItWasGiven) {
    Scenario s;
    s.add(120, 160.0, 90.0, kFieldFt + 2200.0, -600.0);
    s.add(60, 160.0, 90.0, kFieldFt + 1000.0, 1500.0);
    s.add(60, 160.0, 90.0, kFieldFt + 2500.0, 0.0);
    s.build([](Sample& x, double sec) {
        if (sec >= 120.0) x.altitudeFt = kFieldFt + 1000.0 - 600.0 / 60.0 * (sec - 120.0);
    });
    std::erase_if(s.run.feed, [](const Played& p) { return p.recordedSec > 120.0; });
    EXPECT_FALSE(has(replayjudge::judgePhysical(s.run, subject(), true), "descended against its clean climb"));
    Scenario climbs = s;
    climbs.build([](Sample& x, double sec) {
        if (sec >= 140.0 && sec < 150.0) x.altitudeFt -= 60.0 * (sec - 140.0);
        if (sec >= 150.0) x.altitudeFt -= 600.0;
    });
    EXPECT_TRUE(has(replayjudge::judgePhysical(climbs.run, subject(), true), "descended against its clean climb"));
}

// A recording every 10 s whose time stamps jitter (each position 3 s early or late of its time, at random) shows
// speeds over half a minute that no aircraft flies; its reports give the true one: an aircraft that flies it passes,
// one 100 kt slower does not.
TEST(ReplayJudge, WherePositionsJitterItsReportedSpeedIsAsCleanASpeed) {
    Scenario s;
    s.add(200, 250.0, 180.0, kFieldFt + 5000.0);
    s.build();
    std::vector<Played> kept;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> early(0, 1);
    for (size_t k = 0; k < s.run.truth.size(); k += 10) {
        Played p = s.run.truth[k];
        const double jitterSec = early(random) ? -3.0 : 3.0;
        p.position =
            gf_destinationPoint(p.position, 180.0 * kDeg, jitterSec * 250.0 * kMetresPerSecPerKt * kFeetPerMetre);
        kept.push_back(p);
    }
    s.run.truth = s.run.feed = kept;
    EXPECT_EQ(names(replayjudge::judgePhysical(s.run, subject(), true)), std::vector<std::string>{});
    Scenario slow = s;
    const double mps = 100.0 * kMetresPerSecPerKt;
    for (auto& x : slow.run.samples) {
        const double sec = slow.run.recordedSecAt(x.tick);
        if (sec >= 100.0) shift(x, 0.0, (sec - 100.0) * mps);
    }
    EXPECT_TRUE(has(replayjudge::judgePhysical(slow.run, subject(), true), "slower than its clean speed"));
}

// A recording whose last two positions lie 5 km ahead (a receiver's, past the last the engine was given) shows no
// way the aircraft flew: one that flies on along its way is neither slower than its clean speed nor off its clean path.
TEST(ReplayJudge, AJumpOfItsTrueTrackIsNoWayItFlew) {
    Scenario s = level();
    s.build();
    s.run.feed.resize(140);
    for (size_t k = s.run.truth.size() - 2; k < s.run.truth.size(); ++k)
        s.run.truth[k].position = gf_destinationPoint(s.run.truth[k].position, 180.0 * kDeg, 5000.0 * kFeetPerMetre);
    EXPECT_EQ(names(replayjudge::judgePhysical(s.run, subject(), true)), std::vector<std::string>{});
}

// A recording whose positions fall back 600 m the way they came and run on from there (two receivers' tracks
// joined) shows no way the aircraft flew: one that takes that back over the next 25 s is not slower than its clean
// speed (as it is where its true track slows down so).
TEST(ReplayJudge, ATrueTrackThatFallsBackTheWayItCameIsNoWayItFlew) {
    Scenario s = level();
    s.build([](Sample& x, double sec) {
        if (sec >= 100.0) shift(x, 0.0, std::min(sec - 100.0, 25.0) / 25.0 * 600.0);
    });
    Scenario fallsBack = s;
    for (auto& p : fallsBack.run.truth)
        if (p.recordedSec >= 100.0) p.position = gf_destinationPoint(p.position, 0.0, 600.0 * kFeetPerMetre);
    fallsBack.run.feed = fallsBack.run.truth;
    EXPECT_FALSE(has(replayjudge::judgePhysical(fallsBack.run, subject(), true), "slower than its clean speed"));
    EXPECT_TRUE(has(replayjudge::judgePhysical(s.run, subject(), true), "slower than its clean speed"));
}

// A feed that turns round and then creeps on for almost seven minutes at 0.45 kt (its positions stale, 90 m), then
// taxis on: the aircraft that stood where the creep began and turns round as it sets off turns where its feed did (one
// that turns round again there turns more than its feed's clean way).
TEST(ReplayJudge, AnAircraftThatStoodWhileItsFeedCreptTurnsWhereItsCreepBegan) {
    Scenario s;
    s.add(20, 15.0, 0.0);
    s.add(400, 0.45, 180.0);
    s.add(60, 15.0, 180.0);
    s.build();
    const LatLon stood = s.run.samples[2000].position;  // where its creep began, at 20 s
    auto turnsAt = [stood](double fromSec, double degrees) {
        return [stood, fromSec, degrees](Sample& x, double sec) {
            if (sec >= 20.0 && sec < 420.0) x.position = stood;
            x.headingRad = (sec < 420.0 ? 0.0 : std::min(sec - 420.0, 10.0) / 10.0 * 180.0) * kDeg;
            if (sec >= fromSec) x.headingRad += std::min(sec - fromSec, 10.0) / 10.0 * degrees * kDeg;
        };
    };
    s.build(turnsAt(1e9, 0.0));
    EXPECT_FALSE(has(replayjudge::judgePhysical(s.run, subject(), true), "turned more than its feed's clean way"));
    Scenario again = s;
    again.build(turnsAt(440.0, 90.0));
    EXPECT_TRUE(has(replayjudge::judgePhysical(again.run, subject(), true), "turned more than its feed's clean way"));
}

// A recording that joins two tracks of one landing: after the roll-out of the first its positions leap 1.5 km back
// and 400 ft up to the second one's final. That is no lift-off: the aircraft that stays on the ground misses none.
TEST(ReplayJudge, ALeapFromTheGroundBackIntoTheAirIsNoLiftOff) {
    Scenario s = landing();
    s.add(30, 20.0, 270.0);
    s.build();
    for (auto& p : s.run.truth)
        if (p.recordedSec >= 160.0) {
            p.position = gf_destinationPoint(p.position, 90.0 * kDeg, 1500.0 * kFeetPerMetre);
            p.airborne = true;
            p.altitudeFt = kFieldFt + 400.0;
            p.groundSpeedKt = 140.0;
        }
    s.run.feed = s.run.truth;
    EXPECT_FALSE(has(replayjudge::judgeGround(s.run, subject()), "never lifted off"));
}

// An aircraft that stands with its nose 90 degrees off the way its feed sets off on (where its stand pointed it)
// turns onto that way as it sets off; one that swings its nose 60 degrees to and fro after that turns more than its
// feed's clean way.
TEST(ReplayJudge, AnAircraftStandingOffItsFeedsWayTurnsOntoItAsItSetsOff) {
    Scenario s;
    s.add(30, 0.0, 0.0);
    s.add(120, 15.0, 0.0);
    auto turns = [](bool swings) {
        return [swings](Sample& x, double sec) {
            x.headingRad = (90.0 - std::clamp(sec - 30.0, 0.0, 6.0) * 15.0) * kDeg;
            if (swings && sec >= 50.0 && sec < 60.0) x.headingRad += (sec - 50.0) * 6.0 * kDeg;
            if (swings && sec >= 60.0 && sec < 70.0) x.headingRad += (70.0 - sec) * 6.0 * kDeg;
        };
    };
    s.build(turns(false));
    EXPECT_FALSE(has(replayjudge::judgePhysical(s.run, subject(), true), "turned more than its feed's clean way"));
    s.build(turns(true));
    EXPECT_TRUE(has(replayjudge::judgePhysical(s.run, subject(), true), "turned more than its feed's clean way"));
}

// Where its true track turns after its feed's last report, the turn is none the aircraft was given: one that flies
// on straight is not off its clean path; one that slows down after its feed's end is slower than its clean speed.
TEST(ReplayJudge, AfterItsFeedsEndInTheAirItsTrueTracksTurnIsNoneItWasGiven) {
    Scenario turning;
    turning.add(120, 300.0, 180.0, kFieldFt + 19000.0);
    for (int k = 0; k < 100; ++k) turning.add(1, 300.0, 180.0 - 1.5 * k, kFieldFt + 19000.0);
    turning.build();
    Scenario straight;
    straight.add(220, 300.0, 180.0, kFieldFt + 19000.0);
    straight.build();
    straight.run.truth = turning.run.truth;
    straight.run.feed = turning.run.truth;
    straight.run.feed.resize(120);
    EXPECT_EQ(names(replayjudge::judgePhysical(straight.run, subject(), true)), std::vector<std::string>{});

    Scenario slowing;
    slowing.add(120, 300.0, 180.0, kFieldFt + 19000.0);
    for (int k = 0; k < 100; ++k) slowing.add(1, std::max(300.0 - 2.0 * k, 180.0), 180.0, kFieldFt + 19000.0);
    slowing.build();
    slowing.run.truth = turning.run.truth;
    slowing.run.feed = straight.run.feed;
    EXPECT_TRUE(has(replayjudge::judgePhysical(slowing.run, subject(), true), "slower than its clean speed"));
}

// After its feed's end an aircraft is held all the same: a taxi whose feed ends, the aircraft turning circles after
// it, turns more than its feed's clean way (which stands); where its feed ends in a roll past rotation, it may lift
// off, but not from a taxi.
TEST(ReplayJudge, ThePhysicalInvariantsHoldAfterTheFeedsEnd) {
    Scenario s = taxi();
    s.build([](Sample& x, double sec) {
        if (sec >= 100.0) x.headingRad = (sec - 100.0) * 3.0 * kDeg;
    });
    std::erase_if(s.run.truth, [](const Played& p) { return p.recordedSec > 100.0; });
    s.run.feed = s.run.truth;
    physicallyBreaks(s, "turned more than its feed's clean way");

    Scenario roll = takeOff();
    roll.build(takeOffFlags);
    std::erase_if(roll.run.truth, [](const Played& p) { return p.recordedSec > 60.0; });
    roll.run.feed = roll.run.truth;
    EXPECT_FALSE(has(replayjudge::judgePhysical(roll.run, subject(), true), "lifted off where its feed did not"));
    Scenario early = takeOff();
    early.build(takeOffFlags);
    std::erase_if(early.run.truth, [](const Played& p) { return p.recordedSec > 35.0; });
    early.run.feed = early.run.truth;
    physicallyBreaks(early, "lifted off where its feed did not");
}

// A final whose altitudes hold 600 ft and then fall to the runway in 8 s (a recording drawn in straight lines): an
// aircraft that comes down at 1,800 ft a minute from there touches down 12 s after its feed, and floated not; after
// a final its feed came down at 1,000 ft a minute, it floated.
TEST(ReplayJudge, ATouchdownSteeperThanAnyDescentIsDueWhenADescentReachesTheGround) {
    auto final = [](bool dives) {
        Scenario s;
        if (dives) {
            s.add(100, 140.0, 270.0, kFieldFt + 600.0);
            for (int k = 0; k < 8; ++k) s.add(1, 140.0, 270.0, kFieldFt + 600.0 - 75.0 * k);
        } else {
            s.add(108, 140.0, 270.0, kFieldFt + 1800.0, -1000.0);
        }
        for (int k = 0; k < 40; ++k) s.add(1, 130.0 - 3.0 * k, 270.0);
        s.build([](Sample& x, double sec) {
            if (sec < 100.0 || sec >= 120.0) return;
            x.onGround = false;
            x.phase = MovementPhase::Flying;
            x.altitudeFt = kFieldFt + 600.0 - (sec - 100.0) * 30.0;
        });
        return s;
    };
    EXPECT_FALSE(has(replayjudge::judgePhysical(final(true).run, subject(), true), "floated while its feed rolled"));
    const auto breaches = replayjudge::judgePhysical(final(false).run, subject(), true);
    EXPECT_TRUE(has(breaches, "floated while its feed rolled")) << fmt::format("{}", fmt::join(names(breaches), "; "));
}

// Two reports of a dive after a gap tell nothing of the altitude in the gap before them: the line goes there from the
// report before the gap (at 600 ft) to them, and is not drawn on back up to 776 ft.
TEST(ReplayJudge, AnAltitudeInAGapLiesBetweenTheReportsAcrossIt) {
    Scenario s;
    s.add(101, 140.0, 270.0, kFieldFt + 600.0);
    s.build();
    std::vector<Played> reports;
    for (const Played& p : s.run.truth)
        if (p.recordedSec >= 90.0) reports.push_back(p);
    for (const double ft : {520.0, 456.0}) {
        Played p = reports.back();
        p.recordedSec = p.recordedSec < 112.0 ? 112.0 : 113.0;
        p.tick = s.run.tickAt(p.recordedSec);
        p.altitudeFt = kFieldFt + ft;
        reports.push_back(p);
    }
    const auto line = replayjudge::altitudeLine(reports, s.run.tickAt(108.0));
    ASSERT_TRUE(line.has_value());
    EXPECT_NEAR(line->first, kFieldFt + 600.0 - 80.0 * 8.0 / 12.0, 2.0);
}

// A recording that joins two tracks of one landing leaps from the first one's roll-out 3 km back into the air: its
// track has no speed across the leap, and an aircraft that came down at its feed's speed just before is not slower
// than the speed of some 220 kt the leap would give it.
TEST(ReplayJudge, ALeapFromTheGroundIntoTheAirGivesItsTrackNoSpeed) {
    Scenario s;
    s.add(120, 140.0, 270.0, kFieldFt + 2000.0, -1000.0);
    for (int k = 0; k < 8; ++k) s.add(1, 140.0 - 3.0 * k, 270.0);
    s.add(20, 140.0, 270.0, kFieldFt + 400.0);
    s.build();
    for (auto& p : s.run.truth)
        if (p.recordedSec >= 128.0) {
            p.position = gf_destinationPoint(p.position, 90.0 * kDeg, 3000.0 * kFeetPerMetre);
            p.airborne = true;
        }
    s.run.feed = s.run.truth;
    s.run.samples.erase(std::remove_if(s.run.samples.begin(), s.run.samples.end(),
                                       [&](const Sample& x) { return s.run.recordedSecAt(x.tick) >= 126.0; }),
                        s.run.samples.end());
    const auto breaches = replayjudge::judgePhysical(s.run, subject(), true);
    EXPECT_FALSE(has(breaches, "slower than its clean speed")) << fmt::format("{}", fmt::join(names(breaches), "; "));
}

// A feed whose positions run at 50 kt over its last 10 s in the air (a recording drawn in straight lines between sparse
// fixes): an airliner comes down faster, ahead of them, and brakes on its roll-out till its feed's positions are
// where it is. That is no loss of its feed's time; after a final at 140 kt the same lead is.
TEST(ReplayJudge, ATouchdownSlowerThanItsCategoryFliesLetsItComeDownAhead) {
    auto arrival = [](double lastKt) {
        Scenario s;
        s.add(100, 140.0, 270.0, kFieldFt + 1700.0, -1000.0);
        for (int k = 0; k < 10; ++k) s.add(1, lastKt, 270.0, kFieldFt + 30.0 - 3.0 * k);
        s.add(60, 30.0, 270.0);
        s.build([](Sample& x, double sec) {
            const double lead =
                sec < 110.0 ? std::max(sec - 100.0, 0.0) * 25.0 : std::max(250.0 - (sec - 110.0) * 10.0, 0.0);
            shift(x, 270.0, lead);
        });
        return s;
    };
    EXPECT_FALSE(has(replayjudge::judgeGround(arrival(50.0).run, subject()), "lost its feed's time"));
    EXPECT_TRUE(has(replayjudge::judgeGround(arrival(140.0).run, subject()), "lost its feed's time"));
}
