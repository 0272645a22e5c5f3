#include "base/threading/ThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/CaptureStdout.h"
#include "support/EndsInTime.h"

namespace ox {
namespace {

using namespace std::chrono_literals;
using test::captureStdout;
using test::endsInTime;

// Holds the tasks that wait on it until opened.
class Gate {
public:
    void wait() {
        std::unique_lock<std::mutex> lock(_mutex);
        ++_waiting;
        _changed.notify_all();
        _changed.wait(lock, [this] { return _open; });
    }
    void open() {
        std::lock_guard<std::mutex> lock(_mutex);
        _open = true;
        _changed.notify_all();
    }
    void awaitWaiting(int count) {
        std::unique_lock<std::mutex> lock(_mutex);
        _changed.wait(lock, [&] { return _waiting >= count; });
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    int _waiting = 0;
    bool _open = false;
};

template <typename Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = 5000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(ThreadPool, FixedPoolStartsAllWorkersAndNeverResizes) {
    std::string out = captureStdout([] {
        std::unique_ptr<LegacyThreadPool> pool(LegacyThreadPool::newFixedThreadPool(5));
        ASSERT_TRUE(eventually([&] { return pool->getIdleThreadNum() == 5; }));
        Gate gate;
        std::mutex m;
        std::set<int> workers;
        for (int i = 0; i < 5; ++i) {
            pool->pushTask([&](int index) {
                {
                    std::lock_guard<std::mutex> lock(m);
                    workers.insert(index);
                }
                gate.wait();
            });
        }
        gate.awaitWaiting(5);
        pool->pushTask([](int) {}); // no idle worker, but a fixed pool does not grow
        gate.open();
        ASSERT_TRUE(eventually([&] { return pool->getTaskNum() == 0 && pool->getIdleThreadNum() == 5; }));
        EXPECT_EQ(workers, (std::set<int>{0, 1, 2, 3, 4}));
    });
    EXPECT_EQ(out.find("stretch"), std::string::npos) << out;
    EXPECT_EQ(out.find("shrink"), std::string::npos) << out;
}

TEST(ThreadPool, GrowsByStretchStepWhenNoWorkerIsIdle) {
    std::unique_ptr<LegacyThreadPool> pool(LegacyThreadPool::newCachedThreadPool(2, 6, 5, 2, 2));
    ASSERT_TRUE(eventually([&] { return pool->getIdleThreadNum() == 2; }));
    Gate gate;
    pool->pushTask([&](int) { gate.wait(); });
    pool->pushTask([&](int) { gate.wait(); });
    gate.awaitWaiting(2);
    ASSERT_TRUE(eventually([&] { return pool->getIdleThreadNum() == 0; }));
    const std::string out = captureStdout([&] { pool->pushTask([&](int) { gate.wait(); }); });
    EXPECT_NE(out.find("stretch pool from 2 to 4, waste "), std::string::npos) << out;
    gate.awaitWaiting(3);
    gate.open();
}

TEST(ThreadPool, ShrinksIdleWorkersAboveMinimum) {
    std::unique_ptr<LegacyThreadPool> pool(LegacyThreadPool::newCachedThreadPool(2, 6, 0, 2, 2));
    ASSERT_TRUE(eventually([&] { return pool->getIdleThreadNum() == 2; }));
    Gate gate;
    const std::string grown = captureStdout([&] {
        pool->pushTask([&](int) { gate.wait(); });
        pool->pushTask([&](int) { gate.wait(); });
        gate.awaitWaiting(2);
        ASSERT_TRUE(eventually([&] { return pool->getIdleThreadNum() == 0; }));
        pool->pushTask([&](int) { gate.wait(); });
        gate.awaitWaiting(3);
        ASSERT_TRUE(eventually([&] { return pool->getIdleThreadNum() == 1; }));
        pool->pushTask([&](int) { gate.wait(); });
    });
    ASSERT_NE(grown.find("stretch pool from 2 to 4"), std::string::npos) << grown;
    gate.awaitWaiting(4);
    gate.open();
    ASSERT_TRUE(eventually([&] { return pool->getIdleThreadNum() == 4; }));
    std::this_thread::sleep_for(5ms); // past the (zero) shrink interval at millisecond resolution
    std::atomic<bool> ran{false};
    const std::string out = captureStdout([&] { pool->pushTask([&](int) { ran = true; }); });
    EXPECT_NE(out.find("shrink pool, _idleThreadNum = 4 \n"), std::string::npos) << out;
    EXPECT_NE(out.find("shrink 2 threads, waste: "), std::string::npos) << out;
    EXPECT_TRUE(eventually([&] { return ran.load(); }));
    EXPECT_TRUE(eventually([&] { return pool->getIdleThreadNum() == 2; }));
}

TEST(ThreadPool, MaximumIsRaisedToMinimum) {
    std::unique_ptr<LegacyThreadPool> pool(LegacyThreadPool::newCachedThreadPool(3, 1, 5, 2, 2));
    ASSERT_TRUE(eventually([&] { return pool->getIdleThreadNum() == 3; }));
    Gate gate;
    std::mutex m;
    std::set<int> workers;
    for (int i = 0; i < 3; ++i) {
        pool->pushTask([&](int index) {
            {
                std::lock_guard<std::mutex> lock(m);
                workers.insert(index);
            }
            gate.wait();
        });
    }
    gate.awaitWaiting(3);
    EXPECT_EQ(workers, (std::set<int>{0, 1, 2}));
    const std::string out = captureStdout([&] {
        pool->joinThread(3);
        pool->joinThread(-1);
    });
    EXPECT_EQ(out, "Invalid thread id 3\nInvalid thread id -1\n");
    gate.open();
}

TEST(ThreadPool, StopTasksByTypeKeepsOthersInOrder) {
    std::unique_ptr<LegacyThreadPool> pool(LegacyThreadPool::newSingleThreadPool());
    Gate gate;
    std::vector<int> ran;
    pool->pushTask([&](int) { gate.wait(); });
    gate.awaitWaiting(1);
    const auto other = static_cast<LegacyThreadPool::TaskType>(7);
    pool->pushTask([&](int) { ran.push_back(1); }, LegacyThreadPool::DEFAULT);
    pool->pushTask([&](int) { ran.push_back(2); }, other);
    pool->pushTask([&](int) { ran.push_back(3); }, LegacyThreadPool::DEFAULT);
    pool->pushTask([&](int) { ran.push_back(4); }, other);
    pool->stopTasksByType(other);
    EXPECT_EQ(pool->getTaskNum(), 2);
    gate.open();
    ASSERT_TRUE(eventually([&] { return pool->getTaskNum() == 0 && pool->getIdleThreadNum() == 1; }));
    EXPECT_EQ(ran, (std::vector<int>{1, 3}));

    pool->pushTask([&](int) { gate.wait(); }); // gate is open: runs straight through
    pool->stopAllTasks();
}

TEST(ThreadPool, StopDropsWaitingTasksAndIsIdempotent) {
    auto pool = std::unique_ptr<LegacyThreadPool>(LegacyThreadPool::newSingleThreadPool());
    Gate gate;
    auto payload = std::make_shared<int>(0);
    std::atomic<bool> laterRan{false};
    pool->pushTask([&](int) { gate.wait(); });
    gate.awaitWaiting(1);
    pool->pushTask([&laterRan, payload](int) { laterRan = true; });
    EXPECT_EQ(payload.use_count(), 2);
    std::thread stopper([&] { pool->stop(); });
    // Once stop has begun, a pushed task is no longer queued.
    for (;;) {
        const int before = pool->getTaskNum();
        pool->pushTask([&laterRan](int) { laterRan = true; });
        if (pool->getTaskNum() == before) break;
        std::this_thread::sleep_for(1ms);
    }
    gate.open();
    stopper.join();
    EXPECT_FALSE(laterRan);
    EXPECT_EQ(payload.use_count(), 1); // the dropped task was destroyed
    EXPECT_EQ(pool->getTaskNum(), 0);
    pool->stop();
    pool->pushTask([&](int) { laterRan = true; }); // a stopped pool runs nothing
    EXPECT_FALSE(laterRan);
}

TEST(ThreadPool, RefusesEmptyTask) {
    std::unique_ptr<LegacyThreadPool> pool(LegacyThreadPool::newSingleThreadPool());
    const std::string out = captureStdout([&] { pool->pushTask(std::function<void(int)>()); });
    EXPECT_FALSE(out.empty());
    EXPECT_EQ(pool->getTaskNum(), 0);
}

TEST(ThreadPool, DefaultPoolIsSharedUntilDestroyed) {
    LegacyThreadPool *pool = LegacyThreadPool::getDefaultThreadPool();
    EXPECT_EQ(LegacyThreadPool::getDefaultThreadPool(), pool);
    ASSERT_TRUE(eventually([&] { return pool->getIdleThreadNum() == 4; }));
    std::atomic<int> index{-1};
    pool->pushTask([&](int i) { index = i; });
    EXPECT_TRUE(eventually([&] { return index.load() >= 0; }));
    LegacyThreadPool::destroyDefaultThreadPool();
}

// Many producers push short tasks into a pool that grows and shrinks meanwhile.
TEST(ThreadPool, StressTasksFromManyThreadsWhileResizing) {
    constexpr int PRODUCERS = 6;
    constexpr int PER_PRODUCER = 400;
    std::atomic<int> done{0};
    std::atomic<int> badIndex{0};
    captureStdout([&] {
        std::unique_ptr<LegacyThreadPool> pool(LegacyThreadPool::newCachedThreadPool(2, 8, 0, 2, 2));
        std::vector<std::thread> producers;
        for (int p = 0; p < PRODUCERS; ++p) {
            producers.emplace_back([&, p] {
                for (int i = 0; i < PER_PRODUCER; ++i) {
                    pool->pushTask([&, i](int index) {
                        if (index < 0 || index >= 8) badIndex.fetch_add(1);
                        if (i % 50 == 0) std::this_thread::sleep_for(1ms);
                        done.fetch_add(1);
                    });
                    if (i % 100 == p) std::this_thread::sleep_for(2ms); // let workers go idle
                }
            });
        }
        for (auto &t : producers) t.join();
        ASSERT_TRUE(eventually([&] { return done.load() == PRODUCERS * PER_PRODUCER; }, 30000ms));
    });
    EXPECT_EQ(done.load(), PRODUCERS * PER_PRODUCER);
    EXPECT_EQ(badIndex.load(), 0);
}

// A task keeps pushing into its own pool (with no idle worker, each push wants to grow the pool)
// while the pool stops, shrinks or joins that task's worker. None of them may hold the lock that
// pushTask needs while it waits for the worker.
TEST(ThreadPool, TaskPushingIntoItsOwnPoolNeverDeadlocksStopShrinkOrJoin) {
    enum class Action { Stop, Shrink, Join };
    const char *const names[] = {"stop", "shrink", "join"};
    for (Action action : {Action::Stop, Action::Shrink, Action::Join}) {
        for (int round = 0; round < 100; ++round) {
            captureStdout([&] {
                endsInTime(names[static_cast<int>(action)], [action] {
                    const int interval = action == Action::Shrink ? 0 : 5;
                    std::unique_ptr<LegacyThreadPool> pool(LegacyThreadPool::newCachedThreadPool(1, 4, interval, 1, 1));
                    ASSERT_TRUE(eventually([&] { return pool->getIdleThreadNum() == 1; }));
                    std::atomic<bool> started{false};
                    std::atomic<bool> go{false};
                    pool->pushTask([&](int) {
                        started = true;
                        while (!go) std::this_thread::yield();
                        for (int i = 0; i < 200; ++i) pool->pushTask([](int) { std::this_thread::yield(); });
                    });
                    ASSERT_TRUE(eventually([&] { return started.load(); }));
                    std::thread other;
                    if (action == Action::Join) {
                        other = std::thread([&] { pool->joinThread(0); }); // ends when the pool stops
                    } else if (action == Action::Shrink) {
                        // Tasks that push tasks, while idle workers are picked and ended.
                        other = std::thread([&] {
                            for (int i = 0; i < 200; ++i) {
                                pool->pushTask([&](int) { pool->pushTask([](int) {}); });
                                if (i % 8 == 0) std::this_thread::sleep_for(100us); // let workers go idle
                            }
                        });
                    }
                    std::this_thread::sleep_for(1ms); // lets the other side take the lock first
                    go = true;
                    if (action == Action::Shrink) other.join();
                    pool->stop();
                    if (action == Action::Join) other.join();
                });
            });
        }
    }
}

} // namespace
} // namespace ox
