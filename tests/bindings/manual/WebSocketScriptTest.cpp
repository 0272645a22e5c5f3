#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "network/PeerProcess.h"
#include "network/WebSocket.h"
#include "ScriptEnvFixture.h"

namespace {

// jsb.WebSocket against ws_peer.py; handlers write what they see into the script array `log`.
class WebSocketScriptTest : public ox::test::ScriptEnvTest {
protected:
    static void SetUpTestSuite() {
        peer = new ox::test::PeerProcess();
        plainPeer = new ox::test::PeerProcess({"--no-compression"});
    }
    static void TearDownTestSuite() {
        delete peer;
        delete plainPeer;
    }
    void SetUp() override {
        ox::test::ScriptEnvTest::SetUp();
        ASSERT_NE(peer->port, 0);
        eval("var log = [];"
             "function watch(ws, name) {"
             "  ws.onopen = function (e) { log.push(name + ' open ' + e.type + ' ' + (e.target === ws) + ' ' +"
             "    ws.protocol + ' ' + ws.readyState); };"
             "  ws.onmessage = function (e) { log.push(name + ' ' + (typeof e.data === 'string' ?"
             "    'text ' + e.data.length + (e.data.length < 16 ? ' ' + JSON.stringify(e.data) : '') :"
             "    'binary ' + e.data.byteLength + ' ' + Array.from(new Uint8Array(e.data)).join(','))); };"
             "  ws.onclose = function (e) { log.push(name + ' close ' + e.code + ' ' + e.reason + ' ' + e.wasClean +"
             "    ' ' + ws.readyState); };"
             "  ws.onerror = function (e) { log.push(name + ' error ' + e.type + ' ' + ws.readyState); };"
             "  return ws;"
             "}");
    }
    std::string url(const std::string &path, int port = 0) const {
        return "ws://127.0.0.1:" + std::to_string(port ? port : peer->port) + path;
    }
    bool logHas(size_t n) {
        return pumpUntil([&] { return number("log.length") >= static_cast<double>(n); });
    }
    std::vector<std::string> logged() {
        std::vector<std::string> out;
        const auto count = static_cast<size_t>(number("log.length"));
        for (size_t i = 0; i < count; ++i) out.push_back(text("log[" + std::to_string(i) + "]"));
        return out;
    }
    bool peerSaw(ox::test::PeerProcess &p, const std::string &needle) {
        return p.waitFor(needle, nullptr, [this] { app->engine->scheduler->runFunctionsToBePerformedInOrvixThread(); });
    }

    static ox::test::PeerProcess *peer;
    static ox::test::PeerProcess *plainPeer;
};
ox::test::PeerProcess *WebSocketScriptTest::peer = nullptr;
ox::test::PeerProcess *WebSocketScriptTest::plainPeer = nullptr;

TEST_F(WebSocketScriptTest, MessagesOfEveryKindWithAndWithoutCompression) {
    for (ox::test::PeerProcess *p : {peer, plainPeer}) {
        eval("log = []; var ws = watch(new jsb.WebSocket('" + url("/echo?kinds", p->port) + "'), 'ws');"
             "ws.onopen = function () {"
             "  ws.send('a\\0b'); ws.send(new Uint8Array([1, 2, 3])); ws.send(new ArrayBuffer(2)); ws.send('');"
             "  ws.send({}); ws.send(5); ws.send('x'.repeat(1 << 20));"
             "};");
        ASSERT_TRUE(logHas(6));
        eval("ws.close();");
        ASSERT_TRUE(logHas(7));
        EXPECT_EQ(logged(), (std::vector<std::string>{"ws text 3 \"a\\u0000b\"", "ws binary 3 1,2,3", "ws binary 2 0,0",
                                                      "ws text 0 \"\"", "ws binary 0 ", "ws text 1048576",
                                                      "ws close 1000 no_reason true 3"}));
        EXPECT_TRUE(peerSaw(*p, "recv /echo?kinds binary 0"));
    }
    EXPECT_TRUE(peer->waitFor("open /echo?kinds protocol= ext=permessage-deflate"));
    EXPECT_TRUE(plainPeer->waitFor("open /echo?kinds protocol= ext=none"));
}

TEST_F(WebSocketScriptTest, OpenSetsTheChosenProtocol) {
    eval("var a = watch(new jsb.WebSocket('" + url("/frag?proto=a") + "', ['unknown', 'superchat']), 'a');"
         "var b = watch(new jsb.WebSocket('" + url("/frag?proto=b") + "', 'chat'), 'b');"
         "var c = watch(new jsb.WebSocket('" + url("/frag?proto=c") + "', [1, 'chat'], ''), 'c');"
         "var before = a.protocol + '|' + a.url + '|' + (a.URL === a.url) + '|' + a.readyState;");
    EXPECT_EQ(text("before"), "|" + url("/frag?proto=a") + "|true|0");
    ASSERT_TRUE(logHas(3));
    eval("log.sort(); a.send('fragmented!'); a.onmessage = function (e) { log.push(e.data); };");
    EXPECT_EQ(logged(), (std::vector<std::string>{"a open open true superchat 1", "b open open true chat 1",
                                                  "c open open true chat 1"}));
    ASSERT_TRUE(logHas(4));
    EXPECT_EQ(text("log[3]"), "fragmented!");
    EXPECT_EQ(number("a.OPEN + jsb.WebSocket.OPEN + a.CLOSED + jsb.WebSocket.CLOSING + a.bufferedAmount"), 7);
    EXPECT_EQ(text("typeof a.extensions"), "string");
    eval("a.close(); b.close(); c.close();");
}

TEST_F(WebSocketScriptTest, ConstructorArgumentsAreChecked) {
    const struct {
        std::string args;
        std::string logged;
    } cases[] = {
        {"", "wrong number of arguments: 0, was expecting 1<= and <=3"},
        {"'ws://a', 'p', '', 4", "wrong number of arguments: 4, was expecting 1<= and <=3"},
        {"{}", "Error processing url argument"},
        {"'ws://a', [true]", "Error processing protocol object"},
        {"'ws://a', new Array(5000)", "Error processing protocol object"},
        {"'ws://a', 'p', {}", "Error processing caFilePath"},
        {"''", "WebSocket init failed!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        const auto lines = logLines([&] {
            eval("var bad = new jsb.WebSocket(" + c.args + "); bad.send('x'); bad.close(4000);"
                 "var state = bad.readyState;");
        });
        bool found = false;
        for (const auto &line : lines) found = found || line.find(c.logged) != std::string::npos;
        EXPECT_TRUE(found) << testing::PrintToString(lines);
        EXPECT_EQ(number("state"), 3); // no socket: closed
    }
}

TEST_F(WebSocketScriptTest, CloseArgumentsReachThePeer) {
    const struct {
        std::string args;
        std::string peerSaw;  // code and reason as the peer got them
        std::string onclose;
    } cases[] = {
        {"", "1000 ''", "1000 no_reason"},
        {"'why'", "1000 ''", "1000 no_reason"}, // 1005 may not be sent
        {"4000", "4000 'no_reason'", "4000 no_reason"},
        {"4001, 'r'", "4001 'r'", "4001 r"},
        {"4002, null", "4002 'no_reason'", "4002 no_reason"},
        {"undefined, 'r'", "1000 ''", "1000 no_reason"},
        {"null, undefined", "1000 ''", "1000 no_reason"},
        {"NaN, 'r'", "1000 ''", "1000 no_reason"},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        const std::string path = "/echo?close=" + std::to_string(n++);
        eval("log = []; var ws = watch(new jsb.WebSocket('" + url(path) + "'), 'ws');");
        ASSERT_TRUE(logHas(1));
        eval("ws.close(" + c.args + ");");
        ASSERT_TRUE(logHas(2));
        EXPECT_EQ(text("log[1]"), "ws close " + c.onclose + " true 3");
        EXPECT_TRUE(peerSaw(*peer, "closed " + path + " " + c.peerSaw));
    }
    // Other arguments close nothing; three are too many.
    eval("log = []; var ws = watch(new jsb.WebSocket('" + url("/echo?close=none") + "'), 'ws');");
    ASSERT_TRUE(logHas(1));
    const auto lines = logLines([&] { eval("ws.close(true); ws.close(undefined); ws.close(1, 2, 3); ws.send(); var s = ws.readyState;"); });
    EXPECT_EQ(number("s"), 1);
    EXPECT_NE(testing::PrintToString(lines).find("was expecting <=2"), std::string::npos);
    EXPECT_NE(testing::PrintToString(lines).find("wrong number of arguments: 0, was expecting 1"), std::string::npos);
    eval("ws.close();");
    ASSERT_TRUE(logHas(2));
}

TEST_F(WebSocketScriptTest, PeerCloseFailureAndCloseAllConnections) {
    int refusedPort = 0;
    {
        ox::test::PeerProcess gone;
        refusedPort = gone.port;
    }
    eval("var closer = watch(new jsb.WebSocket('" + url("/close?code=4001&reason=bye") + "'), 'closer');"
         "var refused = watch(new jsb.WebSocket('" + url("/", refusedPort) + "'), 'refused');"
         "closer.onopen = function () { closer.send('go'); };");
    ASSERT_TRUE(logHas(3));
    EXPECT_EQ(logged(), (std::vector<std::string>{"refused error error 3", "refused close 0 onerror true 3",
                                                  "closer close 4001 bye true 3"}));

    eval("log = []; var open = watch(new jsb.WebSocket('" + url("/echo?all") + "'), 'open');");
    ASSERT_TRUE(logHas(1));
    testing::internal::CaptureStderr();
    ox::network::WebSocket::closeAllConnections(); // closer and refused are closed already
    const std::string console = testing::internal::GetCapturedStderr();
    EXPECT_EQ(logged(), (std::vector<std::string>{"open open open true  1", "open close 1000 close_normal true 3"}));
    EXPECT_NE(console.find("was closed, no need to close it again!"), std::string::npos) << console;
}

// A peer floods 1 MiB messages at a handler that takes 20 ms each: reading stops while more than
// 4 MiB wait for the engine thread, so the peer gets only that, and what the socket buffers
// hold, ahead of the handler (it would otherwise hand over all 200 at once).
TEST_F(WebSocketScriptTest, FloodingPeerWaitsForTheHandler) {
    eval("var handled = 0; var flood = new jsb.WebSocket('" + url("/flood?bytes=1048576&count=200", plainPeer->port) + "');"
         "flood.onopen = flood.onclose = flood.onerror = function () {};"
         "flood.onmessage = function () { var end = Date.now() + 20; while (Date.now() < end) {} ++handled; };");
    ASSERT_TRUE(pumpUntil([&] { return number("handled") >= 40; }));
    const auto handled = static_cast<long>(number("handled"));
    long sent = 0;
    for (const auto &line : plainPeer->lines()) {
        if (line.rfind("sent ", 0) == 0) sent = std::max(sent, std::stol(line.substr(5)));
    }
    EXPECT_LE(sent, handled + 24) << handled << " handled";
    eval("flood.close();");
}

// A text message whose bytes are not UTF-8 fails the connection with 1007 and tells script why.
TEST_F(WebSocketScriptTest, InvalidUtf8TextClosesWith1007) {
    eval("log = []; var bad = watch(new jsb.WebSocket('" + url("/badutf8") + "'), 'bad');");
    ASSERT_TRUE(logHas(3));
    EXPECT_EQ(logged(), (std::vector<std::string>{"bad open open true  1", "bad error error 3",
                                                  "bad close 1007 invalid UTF-8 in a text message false 3"}));
    EXPECT_TRUE(peerSaw(*peer, "closed /badutf8 1007"));
}

TEST_F(WebSocketScriptTest, MissingHandlersAreReported) {
    const auto lines = logLines([&] {
        // onopen and onclose are absent; onmessage is no function, and notes that it was read.
        eval("var bare = new jsb.WebSocket('" + url("/echo?bare") + "');"
             "Object.defineProperty(bare, 'onmessage', { get: function () { log.push('read'); return 42; } });");
        EXPECT_TRUE(pumpUntil([&] { return number("bare.readyState") == 1; }));
        eval("bare.send('echo me');");
        EXPECT_TRUE(logHas(1));
        eval("bare.close();");
        EXPECT_TRUE(pumpUntil([&] { return number("bare.readyState") == 3; }));
    });
    const std::string all = testing::PrintToString(lines);
    EXPECT_NE(all.find("Can't get onopen function!"), std::string::npos);
    EXPECT_NE(all.find("Can't get onmessage function!"), std::string::npos);
    EXPECT_NE(all.find("Can't get onclose function!"), std::string::npos);
}

TEST_F(WebSocketScriptTest, ClosedSocketObjectIsCollected) {
    eval("(function () {"
         "  var ws = new jsb.WebSocket('" + url("/echo?collect") + "');"
         "  ws.onopen = function () { log.push('open'); ws.close(); };"
         "  ws.onclose = function () { log.push('closed'); };"
         "})();");
    ASSERT_TRUE(logHas(1));
    // Rooted while open: a collection now finalizes nothing.
    EXPECT_TRUE(logHas(2));
    const auto lines = logLines([&] {
        engine->garbageCollect();
        engine->garbageCollect();
    });
    const std::string all = testing::PrintToString(lines);
    EXPECT_NE(all.find("(WebSocket)"), std::string::npos) << all;
    EXPECT_EQ(all.find("isn't closed"), std::string::npos) << all;
    EXPECT_NE(all.find("In the destructor of JSbWebSocketDelegate"), std::string::npos) << all;
}

TEST_F(WebSocketScriptTest, OpenSocketIsNotCollected) {
    eval("(function () { var ws = new jsb.WebSocket('" + url("/echo?rooted") + "');"
         "  ws.onopen = function () { log.push('open'); }; })();");
    ASSERT_TRUE(logHas(1));
    const auto lines = logLines([&] { engine->garbageCollect(); });
    EXPECT_EQ(testing::PrintToString(lines).find("(WebSocket)"), std::string::npos);
    ox::network::WebSocket::closeAllConnections();
}

// Tearing the VM down with a connection open frees its socket and delegate: the peer sees the
// close and the delegate is destroyed.
TEST_F(WebSocketScriptTest, TeardownReleasesOpenSockets) {
    eval("var kept = new jsb.WebSocket('" + url("/echo?teardown") + "');"
         "kept.onopen = function () { log.push('open'); };");
    ASSERT_TRUE(logHas(1));
    const auto lines = logLines([&] { engine.reset(); });
    EXPECT_NE(testing::PrintToString(lines).find("In the destructor of JSbWebSocketDelegate"), std::string::npos);
    EXPECT_TRUE(peer->waitFor("closed /echo?teardown 1000"));
}

} // namespace
