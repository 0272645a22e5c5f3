#include "base/Scheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/Log.h"
#include "support/CaptureStdout.h"

namespace ox {
namespace {

using test::captureStdout;
using test::splitLines;
using test::withoutTime;

struct Recorder {
    std::vector<float> args;
    std::function<void(float)> callback() {
        return [this](float dt) { args.push_back(dt); };
    }
};

TEST(Scheduler, FiresRepeatPlusOneTimesThenCancels) {
    Scheduler scheduler;
    Recorder rec;
    int target = 0;
    scheduler.schedule(rec.callback(), &target, 1.0F, 2, 0.0F, false, "tick");
    scheduler.update(0.5F); // starts the clock only
    EXPECT_TRUE(rec.args.empty());
    for (int i = 0; i < 6; ++i) scheduler.update(0.5F);
    EXPECT_EQ(rec.args, (std::vector<float>{1.0F, 1.0F, 1.0F}));
    EXPECT_FALSE(scheduler.isScheduled("tick", &target));
    scheduler.update(5.0F);
    EXPECT_EQ(rec.args.size(), 3U);
}

// unschedule ignores an empty key and a null target; a timer scheduled with either still ends
// after its repeats.
TEST(Scheduler, TimerWithEmptyKeyOrNullTargetEndsAfterItsRepeats) {
    int target = 0;
    const struct {
        void *target;
        const char *key;
    } cases[] = {{&target, ""}, {nullptr, "tick"}, {nullptr, ""}};
    for (const auto &c : cases) {
        Scheduler scheduler;
        Recorder rec;
        scheduler.schedule(rec.callback(), c.target, 1.0F, 2, 0.0F, false, c.key);
        scheduler.update(0.0F);
        for (int i = 0; i < 8; ++i) scheduler.update(1.0F);
        EXPECT_EQ(rec.args.size(), 3U) << "key '" << c.key << "', target " << c.target;
        EXPECT_FALSE(scheduler.isScheduled(c.key, c.target));
    }
}

// An interval below the float resolution of the elapsed time (a tiny interval, or a normal one
// after a very long frame such as a resume from sleep) ends the update after a bounded number of
// firings. The callback's own guard stops a runaway loop so that the test ends either way.
TEST(Scheduler, CatchUpIsBoundedWhenTheIntervalIsBelowTheFloatResolution) {
    const struct {
        float interval;
        float frame;
    } cases[] = {{1e-10F, 0.016F}, {1e-5F, 1000.0F}};
    for (const auto &c : cases) {
        Scheduler scheduler;
        int target = 0;
        unsigned int fired = 0;
        scheduler.schedule(
            [&](float) {
                if (++fired > Timer::MAX_FIRINGS_PER_UPDATE) scheduler.unschedule("t", &target);
            },
            &target, c.interval, false, "t");
        scheduler.update(0.0F);
        scheduler.update(c.frame);
        EXPECT_EQ(fired, Timer::MAX_FIRINGS_PER_UPDATE) << c.interval;
        ASSERT_TRUE(scheduler.isScheduled("t", &target));
        fired = 0;
        scheduler.update(c.interval * 3.5F); // the dropped firings are not owed later
        EXPECT_LE(fired, 4U) << c.interval;
    }
}

TEST(Scheduler, LongFrameCatchesUpWithTheInterval) {
    Scheduler scheduler;
    Recorder rec;
    int target = 0;
    scheduler.schedule(rec.callback(), &target, 1.0F, false, "t");
    scheduler.update(0.0F);
    scheduler.update(3.5F);
    EXPECT_EQ(rec.args, (std::vector<float>{1.0F, 1.0F, 1.0F}));
    scheduler.update(0.5F); // the kept 0.5 s completes the next interval
    EXPECT_EQ(rec.args.size(), 4U);
}

TEST(Scheduler, DelayFiresFirstWithTheDelay) {
    Scheduler scheduler;
    Recorder rec;
    int target = 0;
    scheduler.schedule(rec.callback(), &target, 1.0F, REPEAT_FOREVER, 2.0F, false, "d");
    scheduler.update(0.0F);
    scheduler.update(1.5F);
    EXPECT_TRUE(rec.args.empty());
    scheduler.update(0.5F);
    EXPECT_EQ(rec.args, (std::vector<float>{2.0F}));
    scheduler.update(1.0F);
    EXPECT_EQ(rec.args, (std::vector<float>{2.0F, 1.0F}));
}

TEST(Scheduler, ZeroIntervalFiresEveryUpdateWithAccumulatedTime) {
    Scheduler scheduler;
    Recorder rec;
    int target = 0;
    scheduler.schedule(rec.callback(), &target, 0.0F, false, "z");
    scheduler.update(0.1F);
    scheduler.update(0.25F);
    scheduler.update(0.5F);
    EXPECT_EQ(rec.args, (std::vector<float>{0.25F, 0.5F}));
    // Also when no time passed (no 0/0).
    scheduler.update(0.0F);
    scheduler.update(0.0F);
    EXPECT_EQ(rec.args, (std::vector<float>{0.25F, 0.5F, 0.0F, 0.0F}));
}

// A frame time that is not a finite non-negative number counts as none: the timer neither fires
// for it nor loses the time gathered before and after it.
TEST(Scheduler, NonFiniteOrNegativeFrameTimeCountsAsZero) {
    const float bad[] = {std::nanf(""), -0.75F, INFINITY, -INFINITY};
    for (float dt : bad) {
        for (float interval : {0.0F, 1.0F}) {
            Scheduler scheduler;
            Recorder rec;
            int target = 0;
            scheduler.schedule(rec.callback(), &target, interval, false, "t");
            scheduler.update(0.0F);
            scheduler.update(0.5F);
            scheduler.update(dt);
            scheduler.update(0.5F);
            const std::vector<float> expected =
                interval > 0.0F ? std::vector<float>{1.0F} : std::vector<float>{0.5F, 0.0F, 0.5F};
            EXPECT_EQ(rec.args, expected) << "dt " << dt << " interval " << interval;
        }
    }
}

TEST(Scheduler, RescheduleKeepsOneTimerAndLogsTheIntervals) {
    Scheduler scheduler;
    Recorder first;
    Recorder second;
    int target = 0;
    scheduler.schedule(first.callback(), &target, 1.0F, false, "k");
    const int32_t level = Log::slogLevel;
    Log::slogLevel = static_cast<int32_t>(LogLevel::DEBUG);
    const auto lines = splitLines(captureStdout([&] { scheduler.schedule(second.callback(), &target, 0.5F, false, "k"); }));
    Log::slogLevel = level;
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(withoutTime(lines[0]),
              "[DEBUG]: OXScheduler#scheduleSelector. Selector already scheduled. Updating interval from: 1.0000 to 0.5000");
    scheduler.update(0.0F);
    scheduler.update(1.0F);
    EXPECT_EQ(first.args, (std::vector<float>{0.5F, 0.5F})); // old callback, new interval
    EXPECT_TRUE(second.args.empty());
}

TEST(Scheduler, TimerUnschedulingItselfStopsAndSurvivesItsUpdate) {
    Scheduler scheduler;
    int target = 0;
    int fired = 0;
    scheduler.schedule(
        [&](float) {
            ++fired;
            scheduler.unschedule("self", &target);
        },
        &target, 1.0F, false, "self");
    scheduler.update(0.0F);
    scheduler.update(3.0F); // would catch up three times if it kept going
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(scheduler.isScheduled("self", &target));
    scheduler.update(3.0F);
    EXPECT_EQ(fired, 1);
}

TEST(Scheduler, UnscheduleAllOfRunningTargetStopsItAndWalkGoesOn) {
    Scheduler scheduler;
    int a = 0;
    int b = 0;
    int firedA = 0;
    int firedA2 = 0;
    int firedB = 0;
    scheduler.schedule(
        [&](float) {
            ++firedA;
            scheduler.unscheduleAllForTarget(&a);
        },
        &a, 1.0F, false, "a1");
    scheduler.schedule([&](float) { ++firedA2; }, &a, 1.0F, false, "a2");
    scheduler.schedule([&](float) { ++firedB; }, &b, 1.0F, false, "b");
    scheduler.update(0.0F);
    scheduler.update(2.0F);
    EXPECT_EQ(firedA, 1);
    EXPECT_EQ(firedA2, 0);
    EXPECT_EQ(firedB, 2);
    EXPECT_FALSE(scheduler.isScheduled("a2", &a));
    // The entry is gone: scheduling again starts from a fresh, unpaused entry.
    scheduler.pauseTarget(&a);
    EXPECT_FALSE(scheduler.isTargetPaused(&a));
}

TEST(Scheduler, CallbacksMayAddAndRemoveOtherTargets) {
    Scheduler scheduler;
    std::vector<int> targets(64);
    // Per update: how often each (target, key) ran, and the targets unscheduled so far.
    std::map<std::pair<int *, std::string>, int> visits;
    std::set<int *> removed;
    int fired = 0;
    auto visit = [&](int *target, const std::string &key) {
        ++fired;
        ++visits[{target, key}];
        EXPECT_EQ(removed.count(target), 0U) << "a target unscheduled earlier in this update ran";
    };
    for (size_t i = 0; i < targets.size(); ++i) {
        scheduler.schedule(
            [&, i](float) {
                visit(&targets[i], "t");
                // Remove a neighbour and add new targets while the table is being walked.
                int *neighbour = &targets[(i + 1) % targets.size()];
                scheduler.unscheduleAllForTarget(neighbour);
                removed.insert(neighbour);
                int *later = &targets[(i + 7) % targets.size()];
                removed.erase(later);
                scheduler.schedule([&, later](float) { visit(later, "late"); }, later, 1.0F, false, "late");
            },
            &targets[i], 1.0F, false, "t");
    }
    scheduler.update(0.0F);
    for (int i = 0; i < 5; ++i) {
        visits.clear();
        removed.clear();
        scheduler.update(1.0F);
        for (const auto &[entry, count] : visits) {
            EXPECT_EQ(count, 1) << entry.second << " of target " << (entry.first - targets.data()) << " in update " << i;
        }
    }
    EXPECT_GT(fired, 0);
    scheduler.unscheduleAll();
    for (auto &t : targets) EXPECT_FALSE(scheduler.isScheduled("t", &t));
}

TEST(Scheduler, PauseAndResume) {
    Scheduler scheduler;
    Recorder rec;
    int target = 0;
    int empty = 0;
    scheduler.pauseTarget(&empty);
    EXPECT_FALSE(scheduler.isTargetPaused(&empty));

    scheduler.schedule(rec.callback(), &target, 1.0F, REPEAT_FOREVER, 0.0F, true, "p");
    EXPECT_TRUE(scheduler.isTargetPaused(&target));
    scheduler.update(0.0F);
    scheduler.update(5.0F);
    EXPECT_TRUE(rec.args.empty());
    scheduler.resumeTarget(&target);
    scheduler.update(0.0F); // elapsed did not advance while paused: this only starts the clock
    scheduler.update(1.0F);
    EXPECT_EQ(rec.args.size(), 1U);
    // A later schedule with paused=true keeps the entry's flag.
    scheduler.schedule(rec.callback(), &target, 1.0F, REPEAT_FOREVER, 0.0F, true, "q");
    EXPECT_FALSE(scheduler.isTargetPaused(&target));
}

TEST(Scheduler, UnscheduleIgnoresUnknownKeysAndTargets) {
    Scheduler scheduler;
    int target = 0;
    scheduler.schedule([](float) {}, &target, 1.0F, false, "k");
    scheduler.unschedule("", &target);
    scheduler.unschedule("k", nullptr);
    scheduler.unschedule("other", &target);
    scheduler.unscheduleAllForTarget(nullptr);
    EXPECT_TRUE(scheduler.isScheduled("k", &target));
    scheduler.unschedule("k", &target);
    EXPECT_FALSE(scheduler.isScheduled("k", &target));
}

TEST(SchedulerQueue, RunsInOrderAndAllowsPostingFromFunctions) {
    Scheduler scheduler;
    std::vector<int> order;
    scheduler.performFunctionInOrvixThread([&] {
        order.push_back(1);
        scheduler.performFunctionInOrvixThread([&] { order.push_back(3); });
    });
    scheduler.performFunctionInOrvixThread([&] { order.push_back(2); });
    scheduler.update(0.0F);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    scheduler.runFunctionsToBePerformedInOrvixThread();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));

    scheduler.performFunctionInOrvixThread([&] { order.push_back(4); });
    scheduler.removeAllFunctionsToBePerformedInOrvixThread();
    scheduler.runFunctionsToBePerformedInOrvixThread();
    EXPECT_EQ(order.size(), 3U);

    const std::string out = captureStdout([&] { scheduler.performFunctionInOrvixThread(std::function<void()>()); });
    EXPECT_NE(out.find("[ERROR]"), std::string::npos);
    scheduler.runFunctionsToBePerformedInOrvixThread(); // nothing empty was queued
}

TEST(SchedulerQueue, BudgetLeavesTheRestForNextRunAheadOfNewWork) {
    Scheduler scheduler;
    std::vector<int> order;
    for (int i = 0; i < 100; ++i) {
        scheduler.performFunctionInOrvixThread([&order, i] {
            order.push_back(i);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    }
    scheduler.runFunctionsToBePerformedInOrvixThread();
    const size_t firstRun = order.size();
    EXPECT_GE(firstRun, 1U);
    EXPECT_LE(firstRun, 18U); // 1 ms each within a 17 ms budget
    scheduler.performFunctionInOrvixThread([&order] { order.push_back(1000); });
    while (order.size() < 101) scheduler.runFunctionsToBePerformedInOrvixThread();
    for (int i = 0; i < 100; ++i) ASSERT_EQ(order[static_cast<size_t>(i)], i);
    EXPECT_EQ(order.back(), 1000);
}

// Many threads post while the engine thread runs the queue; nothing is lost or run twice and
// each producer's functions run in the order it posted them.
TEST(SchedulerQueue, StressManyPostingThreads) {
    Scheduler scheduler;
    constexpr int THREADS = 8;
    constexpr int PER_THREAD = 2000;
    std::vector<std::vector<int>> seen(THREADS);
    std::atomic<int> finished{0};
    std::vector<std::thread> producers;
    for (int t = 0; t < THREADS; ++t) {
        producers.emplace_back([&, t] {
            for (int i = 0; i < PER_THREAD; ++i) {
                scheduler.performFunctionInOrvixThread([&seen, t, i] { seen[static_cast<size_t>(t)].push_back(i); });
            }
            finished.fetch_add(1);
        });
    }
    size_t total = 0;
    while (finished.load() < THREADS || total < static_cast<size_t>(THREADS * PER_THREAD)) {
        scheduler.update(0.016F);
        total = 0;
        for (const auto &s : seen) total += s.size();
    }
    for (auto &p : producers) p.join();
    scheduler.runFunctionsToBePerformedInOrvixThread();
    for (const auto &s : seen) {
        ASSERT_EQ(s.size(), static_cast<size_t>(PER_THREAD));
        for (int i = 0; i < PER_THREAD; ++i) ASSERT_EQ(s[static_cast<size_t>(i)], i);
    }
}

} // namespace
} // namespace ox
