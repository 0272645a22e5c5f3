#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/threading/DummyJobGraph.h"
#include "base/threading/Semaphore.h"
#include "base/threading/ThreadSafeLinearAllocator.h"

namespace {

TEST(DummyJobGraph, RunsEachJobOnceAfterItsPredecessors) {
    std::string order;
    ox::DummyJobGraph graph;
    const uint32_t c = graph.createJob([&] { order += 'C'; });
    const uint32_t a = graph.createJob([&] { order += 'A'; });
    const uint32_t b = graph.createJob([&] { order += 'B'; });
    graph.makeEdge(a, c);
    graph.makeEdge(b, c);
    graph.makeEdge(b, c); // same edge again: held once
    graph.run();
    ASSERT_EQ(order.size(), 3U);
    EXPECT_EQ(order.back(), 'C');
    EXPECT_NE(order.find('A'), std::string::npos);
    EXPECT_NE(order.find('B'), std::string::npos);

    graph.run(); // nothing left
    EXPECT_EQ(order.size(), 3U);
    EXPECT_EQ(graph.size(), 0U);

    // Refilled from the pool, the graph runs again.
    std::vector<uint32_t> seen;
    graph.createForEachIndexJob(2, 11, 3, [&](uint32_t i) { seen.push_back(i); });
    graph.createForEachIndexJob(UINT32_MAX - 1, UINT32_MAX, 5, [&](uint32_t i) { seen.push_back(i); });
    graph.run();
    EXPECT_EQ(seen, (std::vector<uint32_t>{2, 5, 8, UINT32_MAX - 1}));
}

TEST(DummyJobGraph, ChainsRunInDependencyOrderWhateverTheCreationOrder) {
    std::vector<int> order;
    ox::DummyJobGraph graph;
    std::vector<uint32_t> jobs;
    for (int i = 0; i < 100; ++i) {
        jobs.push_back(graph.createJob([&order, i] { order.push_back(i); }));
    }
    for (int i = 99; i > 0; --i) {
        graph.makeEdge(jobs[static_cast<size_t>(i)], jobs[static_cast<size_t>(i - 1)]);
    }
    graph.run();
    ASSERT_EQ(order.size(), 100U);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(order[static_cast<size_t>(i)], 99 - i);
    }
}

TEST(DummyGraph, LinksByIndexAndRunsOncePerPass) {
    std::string order;
    ox::DummyGraph graph;
    const size_t second = graph.addNode([&] { order += '2'; });
    const size_t first = graph.addNode([&] { order += '1'; });
    graph.link(first, second);
    graph.run();
    graph.run();
    EXPECT_EQ(order, "1212");
    graph.clear();
    graph.run();
    EXPECT_EQ(order, "1212");
}

TEST(Semaphore, SignalCountsAndCrossesThreads) {
    ox::Semaphore sem;
    sem.signal(0);
    sem.signal(-1);
    sem.signal(3);
    sem.wait();
    sem.wait();
    sem.wait();

    ox::Semaphore ready(0);
    std::atomic<int> passed{0};
    std::thread waiter([&] {
        for (int i = 0; i < 3; ++i) {
            ready.wait();
            ++passed;
        }
    });
    ready.signal(3);
    waiter.join();
    EXPECT_EQ(passed.load(), 3);

    ox::Event<ox::Semaphore> event;
    int value = 0;
    std::thread signaller([&] {
        value = 42;
        event.signal();
    });
    event.wait();
    EXPECT_EQ(value, 42);
    signaller.join();
}

TEST(ThreadSafeLinearAllocator, BumpsAlignedPiecesUntilFull) {
    ox::ThreadSafeLinearAllocator alloc(64, 16);
    auto *base = static_cast<uint8_t *>(alloc.getBuffer());
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(base) % 16, 0U);
    EXPECT_EQ(alloc.doAllocate(0, 16), nullptr);
    EXPECT_EQ(alloc.getUsedSize(), 0U);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(alloc.doAllocate(16, 16), base + 16 * i);
    }
    EXPECT_EQ(alloc.doAllocate(16, 16), nullptr);

    ox::ThreadSafeLinearAllocator other(64, 16);
    auto *start = static_cast<uint8_t *>(other.getBuffer());
    EXPECT_EQ(other.doAllocate(1, 1), start);
    EXPECT_EQ(other.doAllocate(16, 16), start + 16);
    EXPECT_EQ(other.doAllocate(SIZE_MAX - 8, 1), nullptr) << "huge request must not wrap around";
    EXPECT_EQ(other.doAllocate(8, 3), nullptr) << "alignment must be a power of two";
}

TEST(ThreadSafeLinearAllocator, ThreadsNeverShareAPiece) {
    constexpr int THREADS = 4;
    constexpr int PIECES = 1000;
    ox::ThreadSafeLinearAllocator alloc(THREADS * PIECES * 16, 16);
    std::vector<std::vector<uint8_t *>> got(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < PIECES; ++i) {
                auto *p = static_cast<uint8_t *>(alloc.doAllocate(16, 16));
                p[0] = static_cast<uint8_t>(t);
                got[static_cast<size_t>(t)].push_back(p);
            }
        });
    }
    for (auto &th : threads) {
        th.join();
    }
    std::vector<uint8_t *> all;
    for (const auto &v : got) {
        all.insert(all.end(), v.begin(), v.end());
    }
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    EXPECT_EQ(alloc.doAllocate(1, 1), nullptr);
}

} // namespace
