#include <gtest/gtest.h>

#include "base/DeferredReleasePool.h"
#include "platform/Reachability.h"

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

    // The frame hook drains the watch socket; stopping removes it before the instance goes.
    event::broadcast<events::BeforeTick>();
    reachability->stopNotifier();
    event::broadcast<events::BeforeTick>();
    reachability->release();
}

} // namespace
} // namespace ox
