#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/un.h>

#include "layers/reachability/RouteReachability.h"
#include "support/NetworkNamespace.h"

#include <cstdlib>

namespace ox::layers {
namespace {

TEST(RouteReachabilityTest, LoopbackIsReachable) {
    for (const char *host : {"127.0.0.1", "::1"}) {
        SCOPED_TRACE(host);
        auto target = RouteReachability::forHostName(host);
        ASSERT_NE(target, nullptr);
        uint32_t flags = 0;
        ASSERT_TRUE(target->getFlags(&flags));
        EXPECT_EQ(flags, ReachabilityFlag::REACHABLE);
    }
    sockaddr_in loopback{};
    loopback.sin_family = AF_INET;
    loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    auto target = RouteReachability::forAddress(reinterpret_cast<sockaddr *>(&loopback));
    ASSERT_NE(target, nullptr);
    uint32_t flags = 0;
    ASSERT_TRUE(target->getFlags(&flags));
    EXPECT_EQ(flags, ReachabilityFlag::REACHABLE);
}

TEST(RouteReachabilityTest, TargetsThatCannotBeWatched) {
    EXPECT_EQ(RouteReachability::forHostName(""), nullptr);
    EXPECT_EQ(RouteReachability::forAddress(nullptr), nullptr);
    sockaddr_un local{};
    local.sun_family = AF_UNIX;
    EXPECT_EQ(RouteReachability::forAddress(reinterpret_cast<sockaddr *>(&local)), nullptr);
}

// The internet target answers from the default route: reachable exactly when this machine has one.
TEST(RouteReachabilityTest, InternetTargetFollowsTheDefaultRoute) {
    sockaddr_in zero{};
    zero.sin_family = AF_INET;
    auto target = RouteReachability::forAddress(reinterpret_cast<sockaddr *>(&zero));
    ASSERT_NE(target, nullptr);
    uint32_t flags = 0xFF;
    ASSERT_TRUE(target->getFlags(&flags));
    EXPECT_EQ(flags, test::hasDefaultRoute() ? ReachabilityFlag::REACHABLE : 0U);
    EXPECT_FALSE(target->drainChanges()); // not watching: nothing to read
}

// In a network namespace of its own (a child process), bringing the loopback up is a change the
// watcher sees, and the loopback address turns reachable.
int watchLoopbackComingUp() {
    if (!test::enterFreshNetworkNamespace()) return 2;
    auto target = RouteReachability::forHostName("127.0.0.1");
    uint32_t flags = 0xFF;
    if (!target || !target->getFlags(&flags) || flags != 0) return 3;
    if (!target->startWatching() || target->drainChanges()) return 4; // nothing changed yet
    if (!test::setLoopbackUp(true)) return 5;
    if (!target->drainChanges()) return 6; // the kernel queued its notices before the call returned
    if (target->drainChanges()) return 7;  // and they were all read
    if (!target->getFlags(&flags) || flags != ReachabilityFlag::REACHABLE) return 8;
    target->stopWatching();
    return target->isWatching() ? 9 : 0;
}

TEST(RouteReachabilityTest, WatcherSeesTheLoopbackComingUp) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(watchLoopbackComingUp()), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace ox::layers
