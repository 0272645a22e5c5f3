#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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
    events.failed = [&](const std::string &description, uint16_t) { outcome.set_value("failed: " + description); };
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
    events.failed = [&](const std::string &description, uint16_t) { outcome.set_value("failed: " + description); };
    Options options;
    options.endpoint = local(peer.roguePort);
    options.protocols = {"chat"};
    auto connection = Connection::open(options, events);
    auto result = outcome.get_future();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(result.get(), "failed: the server chose the sub-protocol \"rogue\", which was not offered");
}

// Line breaks, NUL or spaces in any part of the upgrade request would let an address add headers or a
// second request: such a connection fails before any byte is sent. The peer would accept these if sent.
TEST(WebSocketConnectionTest, AddressesAndProtocolsThatBreakTheRequestLineFail) {
    ox::test::PeerProcess peer;
    ASSERT_NE(peer.port, 0);
    const std::string nul("/a\0b", 4);
    const struct {
        const char *what;
        std::string host, hostHeader, target;
        std::vector<std::string> protocols;
        const char *description;
    } cases[] = {
        {"header in the query", "127.0.0.1", "127.0.0.1", "/p?a HTTP/1.1\r\nCookie: x", {}, "the address's path or query"},
        {"LF in the path", "127.0.0.1", "127.0.0.1", "/p\nX: y", {}, "the address's path or query"},
        {"NUL in the path", "127.0.0.1", "127.0.0.1", nul, {}, "the address's path or query"},
        {"space in the path", "127.0.0.1", "127.0.0.1", "/a b", {}, "the address's path or query"},
        {"CR in the host header", "127.0.0.1", "127.0.0.1\r\nCookie: x", "/", {}, "the address's host"},
        {"LF inside brackets", "::1\nX: y", "[::1\nX: y]", "/", {}, "the address's host"},
        {"space in the host", "127.0.0.1 x", "127.0.0.1", "/", {}, "the address's host"},
        {"header in a protocol", "127.0.0.1", "127.0.0.1", "/", {"chat", "x\r\nCookie: y"}, "a sub-protocol"},
        {"space in a protocol", "127.0.0.1", "127.0.0.1", "/", {"a b"}, "a sub-protocol"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::promise<std::string> outcome;
        Events events;
        events.opened = [&](const std::string &) { outcome.set_value("opened"); };
        events.closed = [&](int, const std::string &, bool) { outcome.set_value("closed"); };
        events.failed = [&](const std::string &description, uint16_t) { outcome.set_value("failed: " + description); };
        Options options;
        options.endpoint = Endpoint{false, c.host, static_cast<uint16_t>(peer.port), c.hostHeader, c.target};
        options.protocols = c.protocols;
        auto connection = Connection::open(options, events);
        auto result = outcome.get_future();
        ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        EXPECT_EQ(result.get().rfind(std::string("failed: ") + c.description, 0), 0U);
    }
    for (const std::string &line : peer.lines()) EXPECT_EQ(line.rfind("open", 0), std::string::npos) << line;
}

// The peer's last messages and its close frame wait in one read while this side starts its own
// close: the close and the read that then finds the peer's frame must not wait for each other.
// Events run on the network thread: the open event holds it until the burst has arrived, and the
// first message starts the close while the rest of the burst is still to be read.
TEST(WebSocketConnectionTest, ACloseStartedAsThePeersCloseArrivesEnds) {
    ox::test::PeerProcess peer;
    ASSERT_NE(peer.port, 0);
    std::promise<Connection *> handle;
    std::shared_future<Connection *> connectionOf = handle.get_future().share();
    std::promise<std::string> ended;
    std::vector<std::string> messages; // network thread only, until the end
    Events events;
    events.opened = [&](const std::string &) { peer.waitFor("burst sent"); };
    events.message = [&](std::string &&text, bool) {
        messages.push_back(text);
        if (messages.size() == 1) connectionOf.get()->close(1000, {});
    };
    events.closed = [&](int code, const std::string &reason, bool clean) {
        ended.set_value("closed " + std::to_string(code) + " " + reason + (clean ? " clean" : " unclean"));
    };
    events.failed = [&](const std::string &description, uint16_t) { ended.set_value("failed: " + description); };
    Options options;
    options.endpoint = local(peer.port);
    options.endpoint.target = "/burst";
    options.perMessageDeflate = false;
    auto connection = Connection::open(options, events);
    handle.set_value(connection.get());
    auto outcome = ended.get_future();
    ASSERT_EQ(outcome.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the close never ended";
    EXPECT_EQ(outcome.get(), "closed 4001 burst clean");
    EXPECT_EQ(messages, (std::vector<std::string>{"a", "b"}));
}

// What waits to be sent is bounded: against a peer that reads nothing the connection is dropped once
// more than the bound waits, and says why; a peer that reads takes any amount through the same bound.
TEST(WebSocketConnectionTest, SendsWaitingPastTheirBoundEndTheConnection) {
    ox::test::PeerProcess peer;
    ASSERT_NE(peer.deafPort, 0);
    constexpr size_t BOUND = 1U << 20;
    const std::string chunk(64U << 10, 'q');
    struct Row {
        const char *what;
        int port;
        const char *target;
        bool waitForEcho;
        const char *outcome;
    } rows[] = {
        {"a peer that reads nothing", peer.deafPort, "/", false,
         "closed 1006 unclean: more than 1048576 bytes wait to be sent: the peer does not read them"},
        {"a peer that echoes each message", peer.port, "/echo", true, nullptr}, // stays open
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        std::promise<void> opened;
        std::promise<std::string> ended;
        std::atomic<int> echoes{0};
        std::atomic<bool> over{false};
        Events events;
        events.opened = [&](const std::string &) { opened.set_value(); };
        events.message = [&](std::string &&, bool) { ++echoes; };
        events.closed = [&](int code, const std::string &reason, bool clean) {
            ended.set_value("closed " + std::to_string(code) + (clean ? " clean: " : " unclean: ") + reason);
            over = true;
        };
        events.failed = [&](const std::string &description, uint16_t) {
            ended.set_value("failed: " + description);
            over = true;
        };
        Options options;
        options.endpoint = local(row.port);
        options.endpoint.target = row.target;
        options.perMessageDeflate = false;
        options.maxQueuedBytes = BOUND;
        options.maxUndeliveredBytes = 1U << 30; // what comes back is never reported delivered here
        auto connection = Connection::open(options, events);
        ASSERT_EQ(opened.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
        // 200 messages are 12.5 times the bound.
        for (int i = 0; i < 200 && !over; ++i) {
            connection->sendText(chunk);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (row.waitForEcho && echoes <= i && !over && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            if (i % 16 == 15) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!row.outcome) {
            EXPECT_FALSE(over);
            EXPECT_EQ(echoes, 200);
            continue;
        }
        auto outcome = ended.get_future();
        ASSERT_EQ(outcome.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        EXPECT_EQ(outcome.get(), row.outcome);
    }
}

} // namespace
