#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "layers/websocket/WebSocketClient.h"
#include "network/PeerProcess.h"

namespace {

using namespace ox::layers::websocket;

Endpoint local(int port) { return Endpoint{false, "127.0.0.1", static_cast<uint16_t>(port), "127.0.0.1", "/"}; }

// A peer that accepts TCP and never answers the upgrade: the handshake time limit ends it.
TEST(WebSocketConnectionTest, StalledHandshakeFailsAfterTheTimeLimit) {
    ox::test::PeerProcess peer;
    ASSERT_NE(peer.stallPort, 0);
    std::promise<std::string> outcome;
    Events events;
    events.opened = [&](const std::string &) { outcome.set_value("opened"); };
    events.closed = [&](int, const std::string &, bool) { outcome.set_value("closed"); };
    events.failed = [&](const std::string &description) { outcome.set_value("failed: " + description); };
    Options options;
    options.endpoint = local(peer.stallPort);
    options.handshakeTimeout = std::chrono::milliseconds(200);
    const auto begin = std::chrono::steady_clock::now();
    auto connection = Connection::open(options, events);
    auto result = outcome.get_future();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(result.get().rfind("failed: ", 0), 0U);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(3));
}

// A sub-protocol the client did not offer fails the connection.
TEST(WebSocketConnectionTest, UnofferedProtocolChoiceFails) {
    ox::test::PeerProcess peer;
    ASSERT_NE(peer.roguePort, 0);
    std::promise<std::string> outcome;
    Events events;
    events.opened = [&](const std::string &p) { outcome.set_value("opened " + p); };
    events.failed = [&](const std::string &description) { outcome.set_value("failed: " + description); };
    Options options;
    options.endpoint = local(peer.roguePort);
    options.protocols = {"chat"};
    auto connection = Connection::open(options, events);
    auto result = outcome.get_future();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(result.get(), "failed: the server chose the sub-protocol \"rogue\", which was not offered");
}

} // namespace
