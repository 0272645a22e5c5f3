#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/DeferredReleasePool.h"
#include "network/HttpClient.h"
#include "network/PeerProcess.h"
#include "network/SocketIO.h"
#include "ScriptEnvFixture.h"
#include "support/CaptureStdout.h"

namespace {

// The servers of sio_peer.py, in the order of its PORT line.
enum Server { V09 = 0, V1X, V1X_FAST, NOT_FOUND, MALFORMED, CLOSED, TRICKLE };

// jsb.SocketIO against sio_peer.py; callbacks write "<name> <event> <data as JSON> <this is the
// object>" into the script array `log`.
class SocketIOScriptTest : public ox::test::ScriptEnvTest {
protected:
    static void SetUpTestSuite() { peer = new ox::test::PeerProcess(OX_SIO_PEER, {}); }
    static void TearDownTestSuite() {
        delete peer;
        peer = nullptr;
    }
    void SetUp() override {
        ox::test::ScriptEnvTest::SetUp();
        ASSERT_GE(peer->ports.size(), 7U);
        eval("var log = [];"
             "function watch(sio, name) {"
             "  ['connect', 'disconnect', 'message', 'json', 'error', 'update'].forEach(function (ev) {"
             "    sio.on(ev, function (data) { log.push(name + ' ' + ev + ' ' + JSON.stringify(data) + ' ' +"
             "      (this === sio)); });"
             "  });"
             "  return sio;"
             "}");
    }
    void TearDown() override {
        ox::network::SocketIO::destroyInstance();
        ox::network::HttpClient::destroyInstance();
        ox::DeferredReleasePool::clear();
        ox::test::ScriptEnvTest::TearDown();
    }

    std::string url(Server server, const std::string &path = "") const {
        return "http://127.0.0.1:" + std::to_string(peer->ports[server]) + path;
    }
    // One engine frame: queued functions, timers, then the deferred releases.
    void frame() {
        app->engine->scheduler->runFunctionsToBePerformedInOrvixThread();
        app->engine->scheduler->update(0.01F);
        ox::DeferredReleasePool::clear();
    }
    bool logHas(size_t n) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (number("log.length") < static_cast<double>(n)) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    std::vector<std::string> logged() {
        std::vector<std::string> out;
        const auto count = static_cast<size_t>(number("log.length"));
        for (size_t i = 0; i < count; ++i) out.push_back(text("log[" + std::to_string(i) + "]"));
        return out;
    }
    bool peerSaw(const std::string &needle) {
        return peer->waitFor(needle, nullptr, [this] { frame(); });
    }
    size_t peerCount(const std::string &needle) {
        size_t n = 0;
        for (const auto &line : peer->lines()) n += line == needle;
        return n;
    }

    // Script clients `a` on the default endpoint and `b` on /room of one connection, both confirmed.
    bool connectTwoEndpoints(Server server) {
        eval("log = []; var a = watch(jsb.SocketIO.connect('" + url(server) + "'), 'a');");
        if (!logHas(1)) return false;
        eval("var b = watch(jsb.SocketIO.connect('" + url(server, "/room") + "'), 'b');");
        return logHas(2);
    }

    static ox::test::PeerProcess *peer;
};
ox::test::PeerProcess *SocketIOScriptTest::peer = nullptr;

// Both versions: connect, events, frames as the server got them, and the server's disconnect.
TEST_F(SocketIOScriptTest, ConversationWithEitherVersion) {
    struct Case {
        Server server;
        std::vector<std::string> sent;      // what the server receives from send and emit
        const char *disconnectFrame;        // what the server sends to drop the default endpoint
    };
    const Case cases[] = {
        {V09, {"recv 3:::hi", R"(recv 5:::{"name":"update","args":["{\"a\":1}"]})", R"(recv 5:::{"name":"empty","args":[""]})"}, "0::"},
        {V1X, {"recv 5", R"(recv 42["message","hi"])", R"(recv 42["update","{\"a\":1}"])", R"(recv 42["empty",""])"}, "41"},
    };
    for (const auto &c : cases) {
        eval("log = []; var sio = watch(jsb.SocketIO.connect('" + url(c.server) + "'), 'sio');");
        ASSERT_TRUE(logHas(1)) << c.disconnectFrame;
        eval("sio.send('hi'); sio.emit('update', JSON.stringify({a: 1})); sio.emit('empty');"
             "sio.emit('say', '" + std::string(c.server == V09 ? R"(5:::{\"name\":\"update\",\"args\":[\"ready\"]})"
                                                                : R"(42[\"update\",\"ready\"])") + "');");
        ASSERT_TRUE(logHas(2));
        for (const auto &line : c.sent) EXPECT_TRUE(peerSaw(line)) << line;
        eval(std::string("sio.emit('say', '") + c.disconnectFrame + "');");
        ASSERT_TRUE(logHas(4));
        EXPECT_EQ(logged(), (std::vector<std::string>{"sio connect null true", R"(sio update "\"ready\"" true)",
                                                      "sio disconnect null true", "sio disconnect null true"}));
        eval("sio.emit('late');"); // reports, sends nothing
        ASSERT_TRUE(logHas(5));
        EXPECT_EQ(text("log[4]"), "sio error \"Client not yet connected\" true");
    }
}

TEST_F(SocketIOScriptTest, TwoEndpointsOnOneConnectionAndLeavingOne) {
    for (Server server : {V09, V1X}) {
        const bool current = server == V1X;
        ASSERT_TRUE(connectTwoEndpoints(server));
        EXPECT_TRUE(peerSaw(current ? "recv 40/room," : "recv 1::/room:"));
        eval("b.emit('update', 'x');");
        EXPECT_TRUE(peerSaw(current ? R"(recv 42/room,["update","x"])" : R"(recv 5::/room:{"name":"update","args":["x"]})"));
        eval("b.disconnect();");
        ASSERT_TRUE(logHas(3));
        EXPECT_TRUE(peerSaw(current ? "recv 41/room," : "recv 0::/room"));
        eval("b.emit('after'); a.emit('update', 'still');");
        ASSERT_TRUE(logHas(4));
        EXPECT_TRUE(peerSaw(current ? R"(recv 42["update","still"])" : R"(recv 5:::{"name":"update","args":["still"]})"));
        eval("a.disconnect();");
        ASSERT_TRUE(logHas(5));
        EXPECT_EQ(logged(), (std::vector<std::string>{"a connect null true",
                                                      current ? "b connect null true" : "b connect \"/room\" true",
                                                      "b disconnect null true", "b error \"Client not yet connected\" true",
                                                      "a disconnect null true"}))
            << server;
    }
}

// The server drops /room: its client hears the close and the packet, and sends nothing more,
// neither then nor after the whole connection has closed.
TEST_F(SocketIOScriptTest, ServerDropsOneOfTwoEndpoints) {
    for (Server server : {V09, V1X}) {
        const bool current = server == V1X;
        ASSERT_TRUE(connectTwoEndpoints(server));
        eval(std::string("a.emit('say', '") + (current ? "41/room" : "0::/room") + "');");
        ASSERT_TRUE(logHas(4));
        eval("b.send('x'); b.emit('update', 'x'); a.disconnect();");
        ASSERT_TRUE(logHas(7));
        eval("a.send('x'); b.emit('update', 'x');");
        ASSERT_TRUE(logHas(9));
        const std::string roomData = current ? "null" : "\"/room\"";
        EXPECT_EQ(logged(), (std::vector<std::string>{"a connect null true", "b connect " + roomData + " true",
                                                      "b disconnect null true", "b disconnect " + roomData + " true",
                                                      "b error \"Client not yet connected\" true",
                                                      "b error \"Client not yet connected\" true",
                                                      "a disconnect null true",
                                                      "a error \"Client not yet connected\" true",
                                                      "b error \"Client not yet connected\" true"}))
            << server;
    }
    for (const auto &line : peer->lines()) EXPECT_EQ(line.find("recv 3:::x"), std::string::npos) << line;
}

// A second connect for the same server and path replaces the first client and its connection.
TEST_F(SocketIOScriptTest, ConnectingTheSamePathAgainStartsAFreshConnection) {
    const auto handshakes = [this] {
        size_t n = 0;
        for (const auto &line : peer->lines()) n += line.rfind("handshake 1.x", 0) == 0;
        return n;
    };
    eval("log = []; var a = watch(jsb.SocketIO.connect('" + url(V1X, "/room") + "'), 'a');");
    ASSERT_TRUE(logHas(1));
    const size_t before = handshakes();
    eval("var b = watch(jsb.SocketIO.connect('" + url(V1X, "/room") + "'), 'b');");
    ASSERT_TRUE(logHas(3));
    EXPECT_EQ(handshakes(), before + 1);
    const auto lines = logged();
    EXPECT_EQ(lines[0], "a connect null true");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "a disconnect null true"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "b connect null true"), lines.end());
    eval("b.disconnect();");
    ASSERT_TRUE(logHas(4));
}

TEST_F(SocketIOScriptTest, HeartbeatFollowsThePingInterval) {
    eval("log = []; var sio = watch(jsb.SocketIO.connect('" + url(V1X_FAST) + "'), 'sio');");
    ASSERT_TRUE(logHas(1));
    // 1000 ms gives one second, so a heartbeat every 0.9 s of frame time: one second of frames
    // sends it. The peer prints it when it gets it, which on a loaded machine can take a while.
    for (int i = 0; i < 100; ++i) frame();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (peerCount("recv 2") < 1 && std::chrono::steady_clock::now() < deadline) {
        app->engine->scheduler->runFunctionsToBePerformedInOrvixThread();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_GE(peerCount("recv 2"), 1U);
    eval("sio.disconnect();");
    ASSERT_TRUE(logHas(2));
}

TEST_F(SocketIOScriptTest, FailedHandshakes) {
    eval("log = []; var nf = watch(jsb.SocketIO.connect('" + url(NOT_FOUND) + "'), 'nf');");
    ASSERT_TRUE(logHas(2));
    eval("var bad = watch(jsb.SocketIO.connect('" + url(MALFORMED) + "'), 'bad');");
    ASSERT_TRUE(logHas(4));
    eval("var gone = watch(jsb.SocketIO.connect('" + url(CLOSED) + "'), 'gone');");
    ASSERT_TRUE(logHas(6));
    const auto lines = logged();
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4),
              (std::vector<std::string>{"nf error null true", "nf disconnect null true", "bad error null true",
                                        "bad disconnect null true"}));
    EXPECT_NE(lines[4].find("gone error \""), std::string::npos) << lines[4]; // the transport's error text
    EXPECT_NE(lines[4], "gone error null true");
    EXPECT_EQ(lines[5], "gone disconnect null true");
}

// A handshake answered a byte at a time (no idle time-out ever fires) holds up no later connect:
// another server's handshake and socket open at once; the slow one ends at its deadline.
TEST_F(SocketIOScriptTest, TricklingHandshakeHoldsUpNoOtherConnect) {
    eval("log = []; var slow = watch(jsb.SocketIO.connect('" + url(TRICKLE) + "'), 'slow');");
    ASSERT_TRUE(peerSaw("handshake trickle /socket.io/1/"));
    eval("var fast = watch(jsb.SocketIO.connect('" + url(V1X) + "'), 'fast');");
    ASSERT_TRUE(logHas(1));
    EXPECT_EQ(logged(), (std::vector<std::string>{"fast connect null true"}));
    eval("fast.disconnect();");
    ASSERT_TRUE(logHas(2));
}

// A server flooding 1 MiB events at a handler that takes 20 ms each gets only a few of them
// ahead of the handler: the connection's socket stops reading while the events wait for the
// engine thread (it would otherwise hand over all 200 at once).
TEST_F(SocketIOScriptTest, FloodingServerWaitsForTheHandler) {
    eval("log = []; var handled = 0; var sio = watch(jsb.SocketIO.connect('" + url(V1X) + "'), 'sio');"
         "sio.on('flood', function () { var end = Date.now() + 20; while (Date.now() < end) {} ++handled; });");
    ASSERT_TRUE(logHas(1));
    eval("sio.emit('flood', '1048576 200');");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (number("handled") < 40 && std::chrono::steady_clock::now() < deadline) {
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto handled = static_cast<long>(number("handled"));
    ASSERT_GE(handled, 40);
    long sent = 0;
    for (const auto &line : peer->lines()) {
        if (line.rfind("sent ", 0) == 0) sent = std::max(sent, std::stol(line.substr(5)));
    }
    EXPECT_LE(sent, handled + 24) << handled << " handled";
    eval("sio.disconnect();");
    ASSERT_TRUE(logHas(2));
}

TEST_F(SocketIOScriptTest, EarlyEmitKeepsTheObjectAlive) {
    eval("log = []; var found; (function () { var sio = watch(jsb.SocketIO.connect('" + url(V1X) + "'), 'sio');"
         "  sio.emit('early'); sio.on('connect', function () { log.push('sio connect'); found = this; }); })();");
    ASSERT_TRUE(logHas(1));
    EXPECT_EQ(text("log[0]"), "sio error \"Client not yet connected\" true");
    engine->garbageCollect();
    engine->garbageCollect();
    ASSERT_TRUE(logHas(2)); // the collector left the rooted object: its events still arrive
    EXPECT_EQ(text("log[1]"), "sio connect");
    ASSERT_TRUE(peerSaw("recv 5")); // the socket's first frame
    for (const auto &line : peer->lines()) EXPECT_EQ(line.find("early"), std::string::npos) << line;
    eval("found.disconnect();");
    ASSERT_TRUE(logHas(3));
}

TEST_F(SocketIOScriptTest, ArgumentsAndTag) {
    struct Case {
        const char *call;
        bool result;
    };
    const Case cases[] = {
        {"jsb.SocketIO.connect()", false},
        {"jsb.SocketIO.connect('a', 'b', 'c', 'd')", false},
        {"jsb.SocketIO.connect(true)", false},
        {"jsb.SocketIO.close()", true},
        {"sio.emit('update', {a: 1})", false},
        {"sio.emit()", false},
        {"sio.send()", false},
        {"sio.on('x')", false},
        {"sio.disconnect(1)", false},
    };
    eval("var sio = jsb.SocketIO.connect('" + url(V1X) + "'); sio.on('connect', function () { log.push('c'); });");
    for (const auto &c : cases) {
        const std::string output = ox::test::captureStdout([&] { eval(c.call); });
        EXPECT_EQ(output.find("Failed to invoke") == std::string::npos, c.result) << c.call << "\n" << output;
    }
    EXPECT_EQ(text("typeof sio.tag + ':' + sio.tag"), "string:");
    eval("var other = jsb.SocketIO.connect('" + url(V1X, "/room") + "');"
         "other.on('connect', function () { log.push('c'); });"
         "sio.tag = 'one\\0two'; other.tag = 'b'; sio.tag = {};");
    EXPECT_EQ(text("sio.tag + '|' + other.tag"), "one|b");
    EXPECT_EQ(text("typeof new jsb.SocketIO().tag"), "undefined");
    ASSERT_TRUE(logHas(2));
    // Made before the first connection opened, `other` has a connection of its own.
    eval("sio.on('disconnect', function () { log.push('d'); }); other.on('disconnect', function () { log.push('d'); });"
         "sio.disconnect(); other.disconnect();");
    ASSERT_TRUE(logHas(4));
}

TEST_F(SocketIOScriptTest, FinalizerAfterCloseFreesTheDelegateOnceAtFrameEnd) {
    eval("log = []; (function () { var sio = watch(jsb.SocketIO.connect('" + url(V09) + "'), 'sio');"
         "  sio.on('connect', function () { log.push('up'); sio.disconnect(); }); })();");
    ASSERT_TRUE(logHas(2)); // up, then the close's disconnect
    ox::Log::slogLevel = 3;
    const std::string lines = ox::test::captureStdout([&] {
        engine->garbageCollect();
        engine->garbageCollect();
    });
    EXPECT_NE(lines.find("(SocketIO)"), std::string::npos);
    EXPECT_EQ(lines.find("In the destructor of JSB_SocketIODelegate"), std::string::npos); // not before frame end
    const std::string atFrameEnd = ox::test::captureStdout([] { ox::DeferredReleasePool::clear(); });
    EXPECT_NE(atFrameEnd.find("In the destructor of JSB_SocketIODelegate"), std::string::npos);
}

TEST_F(SocketIOScriptTest, SecureHandshakeAndSocketUseTheirOwnCa) {
    const auto certs = std::filesystem::path(dir) / "certs";
    ASSERT_TRUE(ox::test::makeTestCertificates(certs));
    ox::test::PeerProcess secure(OX_SIO_PEER, {"--tls", (certs / "server.pem").string(), (certs / "server.key").string()});
    ASSERT_GE(secure.ports.size(), 2U);
    const std::string base = "https://127.0.0.1:" + std::to_string(secure.ports[V1X]);
    eval("log = []; var sio = watch(jsb.SocketIO.connect('" + base + "', {}, '" + (certs / "testca.pem").string() + "'), 's');"
         "var untrusted = watch(jsb.SocketIO.connect('https://localhost:" + std::to_string(secure.ports[V1X]) + "'), 'u');");
    ASSERT_TRUE(logHas(3));
    const auto lines = logged();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "s connect null true"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "u disconnect null true"), lines.end());
    EXPECT_TRUE(secure.waitFor("open 1.x sid=ok"));
    EXPECT_EQ(ox::network::HttpClient::getInstance()->getSSLVerification(), "");
    eval("sio.disconnect();");
    ASSERT_TRUE(logHas(4));
}

// Tearing the VM down after the close finalizes the object then: its delegate must not be left,
// however often the VM restarts.
TEST_F(SocketIOScriptTest, TeardownFreesTheDelegate) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        eval("var log = []; var kept = jsb.SocketIO.connect('" + url(V09) + "');"
             "kept.on('connect', function () { log.push('up'); kept.disconnect(); });"
             "kept.on('disconnect', function () { log.push('down'); });");
        ASSERT_TRUE(logHas(2));
        ox::Log::slogLevel = 3;
        const std::string lines = ox::test::captureStdout([&] {
            engine->cleanup();
            start();
        });
        EXPECT_NE(lines.find("In the destructor of JSB_SocketIODelegate"), std::string::npos);
    }
}

} // namespace
