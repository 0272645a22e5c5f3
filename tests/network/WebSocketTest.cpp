#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "application/ApplicationManager.h"
#include "base/Ptr.h"
#include "network/PeerProcess.h"
#include "network/WebSocket.h"
#include "support/StubApplication.h"

namespace {

using ox::IntrusivePtr;
using ox::network::WebSocket;
using State = WebSocket::ReadyState;

// Every event as one line; also notes whether each came on the test's (engine) thread.
class Recorder : public WebSocket::Delegate {
public:
    void onOpen(WebSocket *ws) override { note("open " + ws->getProtocol()); }
    void onMessage(WebSocket *, const WebSocket::Data &d) override {
        const bool terminated = d.isBinary || d.bytes[d.length] == '\0';
        note(std::string(d.isBinary ? "binary " : "text ") + std::to_string(d.length) +
             (terminated ? "" : " unterminated") + (d.length <= 64 ? " " + std::string(d.bytes, d.length) : ""));
    }
    void onClose(WebSocket *, uint16_t code, const std::string &reason, bool clean) override {
        note("close " + std::to_string(code) + " " + reason + (clean ? " clean" : " unclean"));
    }
    void onError(WebSocket *, const WebSocket::ErrorCode &e) override {
        note("error " + std::to_string(static_cast<int>(e)));
    }
    void note(const std::string &event) {
        events.push_back(event);
        if (std::this_thread::get_id() != engineThread) offThread = true;
    }

    std::vector<std::string> events;
    std::thread::id engineThread = std::this_thread::get_id();
    bool offThread{false};
};

class WebSocketTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { peer = new ox::test::PeerProcess(); }
    static void TearDownTestSuite() {
        delete peer;
        peer = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(peer->port, 0);
        app = std::static_pointer_cast<ox::test::SchedulerApplication>(
            ox::ApplicationManager::getInstance()->createApplication<ox::test::SchedulerApplication>(0, nullptr));
    }
    void TearDown() override {
        EXPECT_FALSE(recorder.offThread);
        ox::ApplicationManager::getInstance()->releaseAllApplications();
    }

    std::string url(const std::string &path, int port = 0) const {
        return "ws://127.0.0.1:" + std::to_string(port ? port : peer->port) + path;
    }
    void pump() { app->engine->scheduler->runFunctionsToBePerformedInOrvixThread(); }
    // Pumps the engine-thread queue until the recorder holds n events (5 s at most).
    bool pumpUntilEvents(size_t n, Recorder &r) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (r.events.size() < n && std::chrono::steady_clock::now() < deadline) {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return r.events.size() >= n;
    }
    bool peerSaw(const std::string &needle) {
        return peer->waitFor(needle, nullptr, [this] { pump(); });
    }
    IntrusivePtr<WebSocket> open(const std::string &path, Recorder &r,
                                 const std::vector<std::string> *protocols = nullptr) {
        IntrusivePtr<WebSocket> ws(new WebSocket());
        EXPECT_TRUE(ws->init(r, url(path), protocols));
        return ws;
    }
    IntrusivePtr<WebSocket> openAndWait(const std::string &path, Recorder &r) {
        auto ws = open(path, r);
        EXPECT_TRUE(pumpUntilEvents(1, r));
        EXPECT_EQ(ws->getReadyState(), State::OPEN);
        return ws;
    }

    static ox::test::PeerProcess *peer;
    std::shared_ptr<ox::test::SchedulerApplication> app;
    Recorder recorder;
};
ox::test::PeerProcess *WebSocketTest::peer = nullptr;

TEST_F(WebSocketTest, EchoesTextBinaryEmptyAndLargeMessages) {
    auto ws = open("/echo?messages", recorder);
    EXPECT_EQ(ws->getReadyState(), State::CONNECTING);
    ASSERT_TRUE(pumpUntilEvents(1, recorder));
    EXPECT_EQ(recorder.events[0], "open ");
    ws->send(std::string("a\0b", 3));
    const unsigned char bytes[] = {0, 1, 255};
    ws->send(bytes, 3);
    ws->send(std::string());
    ws->send(std::string(1 << 20, 'm'));
    ASSERT_TRUE(pumpUntilEvents(5, recorder));
    EXPECT_EQ(recorder.events[1], std::string("text 3 a\0b", 10));
    EXPECT_EQ(recorder.events[2], std::string("binary 3 \0\1\xff", 12));
    EXPECT_EQ(recorder.events[3], "text 0 ");
    EXPECT_EQ(recorder.events[4], "text 1048576");
    EXPECT_TRUE(peerSaw("recv /echo?messages binary 3 0001ff"));
    ws->closeAsync();
    EXPECT_EQ(ws->getReadyState(), State::CLOSING);
    ASSERT_TRUE(pumpUntilEvents(6, recorder));
    EXPECT_EQ(recorder.events[5], "close 1000 no_reason clean");
    EXPECT_EQ(ws->getReadyState(), State::CLOSED);
    EXPECT_TRUE(peerSaw("closed /echo?messages 1000 ''"));
}

TEST_F(WebSocketTest, CompressionIsOfferedAndEitherAnswerWorks) {
    ox::test::PeerProcess plain({"--no-compression"});
    for (int port : {peer->port, plain.port}) {
        Recorder r;
        IntrusivePtr<WebSocket> ws(new WebSocket());
        ASSERT_TRUE(ws->init(r, url("/echo?deflate", port)));
        ASSERT_TRUE(pumpUntilEvents(1, r));
        ws->send(std::string(4000, 'z'));
        ASSERT_TRUE(pumpUntilEvents(2, r));
        EXPECT_EQ(r.events[1], "text 4000");
        ws->close();
    }
    EXPECT_TRUE(peer->waitFor("open /echo?deflate protocol= ext=permessage-deflate"));
    EXPECT_TRUE(plain.waitFor("open /echo?deflate protocol= ext=none"));
}

TEST_F(WebSocketTest, FragmentedMessagesArriveWhole) {
    auto ws = openAndWait("/frag", recorder);
    ws->send(std::string("fragmented text"));
    ASSERT_TRUE(pumpUntilEvents(2, recorder));
    EXPECT_EQ(recorder.events[1], "text 15 fragmented text");
    ws->close();
}

TEST_F(WebSocketTest, ProtocolIsTheServersChoiceOnceOpen) {
    const std::vector<std::string> offered{"unknown", "superchat"};
    auto ws = open("/echo?proto", recorder, &offered);
    EXPECT_EQ(ws->getProtocol(), "");
    ASSERT_TRUE(pumpUntilEvents(1, recorder));
    EXPECT_EQ(recorder.events[0], "open superchat");
    EXPECT_TRUE(peer->waitFor("open /echo?proto protocol=superchat"));
    ws->close();
}

TEST_F(WebSocketTest, PingsAreAnswered) {
    auto ws = openAndWait("/ping", recorder);
    ASSERT_TRUE(pumpUntilEvents(2, recorder));
    EXPECT_EQ(recorder.events[1], "text 7 pong-ok");
    EXPECT_TRUE(peerSaw("pong /ping"));
    ws->close();
}

TEST_F(WebSocketTest, PeerCloseReachesTheDelegate) {
    const struct {
        const char *path;
        const char *event;
    } cases[] = {
        {"/close?code=4001&reason=bye", "close 4001 bye clean"},
        {"/close?code=1000", "close 1000 no_reason clean"},
        {"/close", "close 1005 no_reason clean"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        Recorder r;
        IntrusivePtr<WebSocket> ws(new WebSocket());
        ASSERT_TRUE(ws->init(r, url(c.path)));
        ASSERT_TRUE(pumpUntilEvents(1, r));
        ws->send(std::string("go"));
        ASSERT_TRUE(pumpUntilEvents(2, r));
        EXPECT_EQ(r.events, (std::vector<std::string>{"open ", c.event}));
        EXPECT_EQ(ws->getReadyState(), State::CLOSED);
        testing::internal::CaptureStderr();
        ws->close();
        EXPECT_NE(testing::internal::GetCapturedStderr().find("was closed, no need to close it again!"),
                  std::string::npos);
    }
}

TEST_F(WebSocketTest, FailuresGiveErrorThenCloseOnError) {
    // A port that was just free: nothing listens there.
    int refusedPort = 0;
    {
        ox::test::PeerProcess gone;
        refusedPort = gone.port;
    }
    const std::vector<std::string> failures{"error 2", "close 0 onerror clean"};
    {
        SCOPED_TRACE("dropped TCP connection");
        auto ws = openAndWait("/drop", recorder);
        ws->send(std::string("go"));
        testing::internal::CaptureStderr();
        ASSERT_TRUE(pumpUntilEvents(3, recorder));
        EXPECT_NE(testing::internal::GetCapturedStderr().find(":( Websocket Failed With Error "), std::string::npos);
        EXPECT_EQ(std::vector<std::string>(recorder.events.begin() + 1, recorder.events.end()), failures);
        EXPECT_EQ(ws->getReadyState(), State::CLOSED);
    }
    // A connection this side fails on the peer's frames closes with the code it sent, and why.
    const std::vector<std::string> tooLarge{"error 2", "close 1009 a message is larger than the limit of 16777216 bytes unclean"};
    const struct {
        const char *what;
        std::string address;
        const std::vector<std::string> &events;
    } cases[] = {
        {"refused", url("/", refusedPort), failures},
        {"message above 16 MiB", url("/big?bytes=16777217"), tooLarge},
        {"not a WebSocket address", "http://127.0.0.1:1/", failures},
        {"no authority", "ws:nowhere", failures},
        {"header injected through the query", url("/echo?a HTTP/1.1\r\nCookie: x"), failures},
        {"header injected through the host", "ws://[::1\r\nCookie: x]/echo", failures},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Recorder r;
        IntrusivePtr<WebSocket> ws(new WebSocket());
        ASSERT_TRUE(ws->init(r, c.address));
        ASSERT_TRUE(pumpUntilEvents(2, r));
        const std::vector<std::string> tail(r.events.end() - 2, r.events.end());
        EXPECT_EQ(tail, c.events);
    }
    EXPECT_TRUE(peer->waitFor("closed /big?bytes=16777217 1009"));
}

TEST_F(WebSocketTest, SynchronousCloseReportsAtOnceAndNothingAfter) {
    auto ws = openAndWait("/echo?sync", recorder);
    ws->send(std::string("in flight"));
    ws->close();
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"open ", "close 1000 close_normal clean"}));
    EXPECT_EQ(ws->getReadyState(), State::CLOSED);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(peerSaw("closed /echo?sync 1000"));
    for (int i = 0; i < 50; ++i) {
        pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("WebSocketImpl didCloseWithCode was destroyed!"), std::string::npos) << log;
    EXPECT_EQ(recorder.events.size(), 2U);
}

TEST_F(WebSocketTest, CloseAsyncSendsOnlyCodesAClientMay) {
    const struct {
        int32_t code;
        std::string reason;
        std::string peerSaw;
    } cases[] = {
        {4000, "bye", "4000 'bye'"},
        {3000, std::string(123, 'r'), "3000 '" + std::string(123, 'r') + "'"},
        {3000, std::string(124, 'r'), "1000 ''"},
        {1005, "reserved", "1000 ''"},
        {2999, "", "1000 ''"},
        {5000, "", "1000 ''"},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        const std::string path = "/echo?closeAsync=" + std::to_string(n++);
        Recorder r;
        IntrusivePtr<WebSocket> ws(new WebSocket());
        ASSERT_TRUE(ws->init(r, url(path)));
        ASSERT_TRUE(pumpUntilEvents(1, r));
        ws->closeAsync(c.code, c.reason);
        ASSERT_TRUE(pumpUntilEvents(2, r));
        EXPECT_TRUE(peer->waitFor("closed " + path + " " + c.peerSaw));
    }
}

TEST_F(WebSocketTest, CloseAllConnectionsClosesOpenSocketsAndForgetsAll) {
    Recorder a, b, c;
    auto first = openAndWait("/echo?all=1", a);
    auto second = openAndWait("/echo?all=2", b);
    auto third = open("/close?code=1000&all=3", c);
    ASSERT_TRUE(pumpUntilEvents(1, c));
    third->send(std::string("go"));
    ASSERT_TRUE(pumpUntilEvents(2, c));
    ASSERT_EQ(third->getReadyState(), State::CLOSED);

    testing::internal::CaptureStderr();
    WebSocket::closeAllConnections();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(a.events.back(), "close 1000 close_normal clean");
    EXPECT_EQ(b.events.back(), "close 1000 close_normal clean");
    EXPECT_EQ(c.events.size(), 2U);
    EXPECT_NE(log.find("WebSocket (" ), std::string::npos);

    testing::internal::CaptureStderr();
    first = nullptr;
    log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("ERROR: WebSocket instance wasn't added to the container"), std::string::npos);
}

TEST_F(WebSocketTest, RefusedInitLeavesAClosedSocket) {
    IntrusivePtr<WebSocket> ws(new WebSocket());
    EXPECT_FALSE(ws->init(recorder, ""));
    EXPECT_EQ(ws->getReadyState(), State::CLOSED);
    EXPECT_EQ(ws->getUrl(), "");
    testing::internal::CaptureStderr();
    ws->send(std::string("x"));
    ws->close();
    ws->closeAsync(4000, "x");
    WebSocket::closeAllConnections();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Couldn't send message since websocket wasn't opened!"), std::string::npos);
    size_t closedLines = 0;
    for (size_t at = 0; (at = log.find("was closed, no need", at)) != std::string::npos; ++at) ++closedLines;
    EXPECT_EQ(closedLines, 3U);
    EXPECT_TRUE(recorder.events.empty());
}

TEST_F(WebSocketTest, StalledHandshakeClosesAtOnce) {
    IntrusivePtr<WebSocket> ws(new WebSocket());
    ASSERT_TRUE(ws->init(recorder, url("/", peer->stallPort)));
    testing::internal::CaptureStderr();
    ws->send(std::string("early"));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("wasn't opened"), std::string::npos);
    ws->close();
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"close 1000 close_normal clean"}));

    // Closing asynchronously before the upgrade drops the connection: an unclean 1006.
    Recorder r;
    IntrusivePtr<WebSocket> early(new WebSocket());
    ASSERT_TRUE(early->init(r, url("/", peer->stallPort)));
    early->closeAsync();
    EXPECT_EQ(early->getReadyState(), State::CLOSING);
    ASSERT_TRUE(pumpUntilEvents(1, r));
    EXPECT_EQ(r.events, (std::vector<std::string>{"close 1006 no_reason unclean"}));
}

TEST_F(WebSocketTest, ReleasedWithMessagesInFlightDeliversNothingMore) {
    auto ws = openAndWait("/echo?inflight", recorder);
    for (int i = 0; i < 200; ++i) ws->send(std::string(1000, 'f'));
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // let echoes queue up
    ws = nullptr;
    for (int i = 0; i < 20; ++i) {
        pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (size_t i = 1; i < recorder.events.size(); ++i) EXPECT_EQ(recorder.events[i], "text 1000");
    EXPECT_TRUE(peerSaw("closed /echo?inflight 1000"));
}

} // namespace
