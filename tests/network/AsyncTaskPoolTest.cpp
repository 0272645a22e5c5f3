// The task pool: order within a queue, independence of queues, stop, and completions on the
// engine thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "application/ApplicationManager.h"
#include "network/AsyncTaskPool.h"
#include "support/PumpUntil.h"
#include "support/StubApplication.h"

namespace ox::test {
namespace {

class AsyncTaskPoolTest : public ::testing::Test {
protected:
    void SetUp() override { makeApp(); }
    void TearDown() override {
        if (app) app->engine->scheduler->removeAllFunctionsToBePerformedInOrvixThread();
        ApplicationManager::getInstance()->releaseAllApplications();
    }
    void makeApp() {
        const char *argv[] = {"test"};
        app = std::static_pointer_cast<SchedulerApplication>(
            ApplicationManager::getInstance()->createApplication<SchedulerApplication>(1, argv));
    }
    template <typename Pred>
    bool pumpUntil(Pred &&pred, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
        return ox::test::pumpUntil(*app->engine->scheduler, std::forward<Pred>(pred), limit);
    }
    // A completion that appends its name, checking it runs on the engine thread.
    AsyncTaskPool::TaskCallBack record() {
        return [this](void *param) {
            EXPECT_EQ(std::this_thread::get_id(), engineThread);
            completions.push_back(static_cast<const char *>(param));
        };
    }

    std::shared_ptr<SchedulerApplication> app;
    std::thread::id engineThread = std::this_thread::get_id();
    std::vector<std::string> completions;
};

TEST_F(AsyncTaskPoolTest, QueueRunsInOrderWhileAnotherQueueIsBusy) {
    auto *pool = AsyncTaskPool::getInstance();
    ASSERT_EQ(pool, AsyncTaskPool::getInstance());
    EXPECT_EQ(pool->getThreadTasks(3), nullptr);
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    pool->getThreadTasks(0)->enqueue(record(), const_cast<char *>("blocked"), [open] { open.wait(); });

    std::atomic<bool> firstDone{false};
    bool secondSawFirstDone = false;
    static char first[] = "first", second[] = "second";
    pool->getThreadTasks(2)->enqueue(record(), first, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        firstDone = true;
    });
    pool->getThreadTasks(2)->enqueue(record(), second, [&] { secondSawFirstDone = firstDone; });
    ASSERT_TRUE(pumpUntil([&] { return completions.size() >= 2; }));
    EXPECT_EQ(completions, (std::vector<std::string>{"first", "second"}));
    EXPECT_TRUE(secondSawFirstDone);

    gate.set_value();
    ASSERT_TRUE(pumpUntil([&] { return completions.size() >= 3; }));
    EXPECT_EQ(completions.back(), "blocked");
    AsyncTaskPool::destroyInstance();
    EXPECT_EQ(AsyncTaskPool::sAsyncTaskPool, nullptr);
}

TEST_F(AsyncTaskPoolTest, StoppingDropsQueuedItemsAndFinishesTheRunningOne) {
    auto tasks = std::make_unique<AsyncTaskPool::ThreadTasks>();
    std::promise<void> started, gate;
    std::shared_future<void> open = gate.get_future().share();
    static char running[] = "running", queued[] = "queued";
    tasks->enqueue(record(), running, [&started, open] {
        started.set_value();
        open.wait();
    });
    started.get_future().wait();
    std::atomic<int> ranQueued{0};
    for (int i = 0; i < 3; ++i) tasks->enqueue(record(), queued, [&] { ++ranQueued; });
    std::thread opener([&gate] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // let the destructor drop the queue
        gate.set_value();
    });
    tasks.reset();
    opener.join();
    EXPECT_EQ(ranQueued, 0);
    ASSERT_TRUE(pumpUntil([&] { return !completions.empty(); }));
    EXPECT_EQ(completions, (std::vector<std::string>{"running"}));
}

TEST_F(AsyncTaskPoolTest, CompletionWithoutApplicationIsDropped) {
    ApplicationManager::getInstance()->releaseAllApplications();
    app.reset();
    std::atomic<bool> ran{false};
    {
        AsyncTaskPool::ThreadTasks tasks;
        static char name[] = "orphan";
        tasks.enqueue(record(), name, [&] { ran = true; });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!ran && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    } // joined: the completion was handed over or dropped by now
    ASSERT_TRUE(ran);
    makeApp();
    pumpUntil([] { return false; }, std::chrono::milliseconds(20));
    EXPECT_TRUE(completions.empty());
}

} // namespace
} // namespace ox::test
