#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/un.h>

#include "layers/reachability/RouteReachability.h"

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

// The internet target answers from the default route, whatever this machine has.
TEST(RouteReachabilityTest, InternetTargetAnswersAndWatches) {
    sockaddr_in zero{};
    zero.sin_family = AF_INET;
    auto target = RouteReachability::forAddress(reinterpret_cast<sockaddr *>(&zero));
    ASSERT_NE(target, nullptr);
    uint32_t flags = 0xFF;
    ASSERT_TRUE(target->getFlags(&flags));
    EXPECT_TRUE(flags == 0 || flags == ReachabilityFlag::REACHABLE);

    EXPECT_FALSE(target->drainChanges());
    ASSERT_TRUE(target->startWatching());
    EXPECT_TRUE(target->isWatching());
    target->drainChanges(); // returns at once, with or without notices
    target->stopWatching();
    EXPECT_FALSE(target->isWatching());
}

} // namespace
} // namespace ox::layers
