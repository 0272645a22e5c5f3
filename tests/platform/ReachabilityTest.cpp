#include <gtest/gtest.h>

#include "base/DeferredReleasePool.h"
#include "platform/Reachability.h"
#include "support/NetworkNamespace.h"

#include <cstdlib>
#include <vector>

namespace ox {
namespace {

using Status = Reachability::NetworkStatus;

TEST(ReachabilityTest, StatusFromFlags) {
    const std::pair<uint32_t, Status> cases[] = {
        {0x0, Status::NOT_REACHABLE},
        {0x2, Status::REACHABLE},
        {0x2 | 0x4, Status::NOT_REACHABLE},
        {0x2 | 0x4 | 0x8, Status::REACHABLE},
        {0x2 | 0x4 | 0x20, Status::REACHABLE},
        {0x2 | 0x4 | 0x20 | 0x10, Status::NOT_REACHABLE},
        {0x2 | 0x4 | 0x8 | 0x10, Status::NOT_REACHABLE},
        {0x2 | 0x10, Status::REACHABLE}, // intervention matters only when a connection is required
        {0x4, Status::NOT_REACHABLE},
        {0x4 | 0x8 | 0x20, Status::NOT_REACHABLE},
    };
    for (const auto &[flags, status] : cases) EXPECT_EQ(Reachability::statusFromFlags(flags), status) << flags;
}

TEST(ReachabilityTest, LoopbackHostIsReachableAndUnretainedInstancesGoAtFrameEnd) {
    Reachability *loopback = Reachability::createWithHostName("127.0.0.1");
    ASSERT_NE(loopback, nullptr);
    EXPECT_TRUE(DeferredReleasePool::contains(loopback));
    EXPECT_EQ(loopback->getCurrentReachabilityStatus(), Status::REACHABLE);
    EXPECT_FALSE(loopback->isConnectionRequired());
    loopback->addRef(); // kept past the frame
    DeferredReleasePool::clear();
    EXPECT_EQ(loopback->getRefCount(), 1u);
    loopback->release();

    EXPECT_NE(Reachability::createForInternetConnection(), nullptr);
    EXPECT_EQ(Reachability::createWithHostName(""), nullptr);
    DeferredReleasePool::clear();
}

TEST(ReachabilityTest, SecondStartReplacesCallbackAndUserData) {
    Reachability *reachability = Reachability::createForInternetConnection();
    ASSERT_NE(reachability, nullptr);
    reachability->addRef();
    DeferredReleasePool::clear();

    std::vector<std::pair<int, void *>> calls;
    int first = 1;
    int second = 2;
    ASSERT_TRUE(reachability->startNotifier(
        [&](Reachability *, Status status, void *data) { calls.emplace_back(10 + static_cast<int>(status), data); },
        &first));
    Reachability::onReachabilityCallback(reachability, 0x2, reachability);
    ASSERT_TRUE(reachability->startNotifier(
        [&](Reachability *, Status status, void *data) { calls.emplace_back(20 + static_cast<int>(status), data); },
        &second));
    Reachability::onReachabilityCallback(reachability, 0x4, reachability);
    EXPECT_EQ(calls, (std::vector<std::pair<int, void *>>{{11, &first}, {20, &second}}));

    // Nothing changed: the frame hook finds no notice and calls nothing; stopping removes it.
    event::broadcast<events::BeforeTick>();
    reachability->stopNotifier();
    event::broadcast<events::BeforeTick>();
    EXPECT_EQ(calls.size(), 2U);
    reachability->release();
}

// In a child process with a network namespace of its own: the frame after the loopback comes up
// reports the loopback host reachable, once.
int notifyLoopbackComingUp() {
    if (!test::enterFreshNetworkNamespace()) return 2;
    Reachability *loopback = Reachability::createWithHostName("127.0.0.1");
    if (!loopback || loopback->getCurrentReachabilityStatus() != Status::NOT_REACHABLE) return 3;
    std::vector<Status> seen;
    if (!loopback->startNotifier([&](Reachability *, Status status, void *) { seen.push_back(status); }, nullptr)) return 4;
    event::broadcast<events::BeforeTick>();
    if (!seen.empty()) return 5;
    if (!test::setLoopbackUp(true)) return 6;
    event::broadcast<events::BeforeTick>();
    event::broadcast<events::BeforeTick>();
    if (seen != std::vector<Status>{Status::REACHABLE}) return 7;
    loopback->stopNotifier();
    return 0;
}

TEST(ReachabilityTest, FrameAfterAChangeReportsTheNewStatus) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(notifyLoopbackComingUp()), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace ox
