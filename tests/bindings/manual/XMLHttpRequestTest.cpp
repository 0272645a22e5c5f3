// Script XMLHttpRequest in a real VM against the Python test server, frames pumped by hand.
#include <gmock/gmock.h>

#include <regex>

#include "ScriptEnvFixture.h"
#include "layers/url-session/UrlSession.h"
#include "network/HttpClient.h"
#include "support/LoweredLimits.h"
#include "support/TestHttpServer.h"

namespace ox::test {
namespace {

using ::testing::HasSubstr;

class XhrTest : public ScriptEnvTest {
protected:
    void SetUp() override {
        ScriptEnvTest::SetUp();
        ASSERT_NE(server.port(), 0);
        eval("var base = '" + server.url("") + "'; var log = [];"
             "function watch(x) {"
             "  ['loadstart','load','loadend','readystatechange','abort','error','timeout'].forEach(function (n) {"
             "    x['on' + n] = function () { log.push(n + ':' + this.readyState); };"
             "  });"
             "  return x;"
             "}"
             "function events() { var s = log.join(' '); log = []; return s; }");
    }
    void TearDown() override {
        network::HttpClient::destroyInstance();
        app->engine->scheduler->removeAllFunctionsToBePerformedInOrvixThread();
        ScriptEnvTest::TearDown();
    }

    // Frames: timers advance with real time and posted work runs, until the condition holds.
    bool frames(const std::string &condition, std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        auto last = std::chrono::steady_clock::now();
        while (!eval(condition).toBoolean()) {
            const auto now = std::chrono::steady_clock::now();
            if (now > deadline) return false;
            app->engine->scheduler->update(std::chrono::duration<float>(now - last).count());
            last = now;
            if (collectEachFrame) engine->garbageCollect();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    // Frames for a while, for checking that nothing more happens.
    void idleFrames(std::chrono::milliseconds span) { frames("false", span); }

    TestHttpServer server;
    bool collectEachFrame{false};
};

TEST_F(XhrTest, CompletionTransitionsAndEvents) {
    eval("var x = watch(new jsb.XMLHttpRequest());"
         "var opened = x.open('GET', base + '/status/404'); x.send();");
    EXPECT_TRUE(eval("opened").toBoolean());
    EXPECT_EQ(text("events()"), "readystatechange:1 loadstart:1");
    ASSERT_TRUE(frames("x.readyState === 4 && log.length === 3"));
    EXPECT_EQ(text("events()"), "readystatechange:4 load:4 loadend:4");
    EXPECT_EQ(text("[x.status, x.statusText, x.responseText].join('|')"), "404|Not Found|status 404");
    // A finished object refuses a new open until abort brings it back.
    EXPECT_EQ(text("String(x.open('GET', base + '/echo'))"), "false");
    eval("x.abort()");
    EXPECT_EQ(text("events() + ' ' + x.readyState"), "abort:4 loadend:4 0");
    EXPECT_EQ(text("String(x.open('GET', base + '/echo'))"), "true");
}

// A request that reaches no server ends as web scripts expect: readyState 4, then error and
// loadend, each handler given its event.
TEST_F(XhrTest, TransportFailuresEndTheRequestWithAnErrorEvent) {
    const std::string urls[] = {
        "http://127.0.0.1:" + std::to_string(closedPort()) + "/", // connection refused
        "not a url",
        "http://[::1/",
        "gopher://127.0.0.1/",
        server.url("/echo?x=a\\u0000b"), // would be sent as ?x=a
    };
    eval("var seen = [];");
    for (const std::string &url : urls) {
        eval("var x = watch(new jsb.XMLHttpRequest()); x.onerror = function (ev) {"
             "  log.push('error:' + this.readyState); seen.push(ev && ev.type + '|' + (ev.target === x)); };"
             "x.open('GET', '" + url + "'); x.send(); events();");
        ASSERT_TRUE(frames("log.length === 3")) << url;
        EXPECT_EQ(text("events() + ' ' + x.status + '|' + x.statusText"), "readystatechange:4 error:4 loadend:4 0|") << url;
        EXPECT_EQ(text("seen.pop()"), "error|true") << url;
    }
}

// A timed-out send stays outstanding: a new open is allowed but its send does nothing, and the
// late response brings only the timed-out send's loadend, never an answer to the new open.
TEST_F(XhrTest, TimeOutThenLateResponse) {
    const auto lines = logLines([&] { eval("var x = watch(new jsb.XMLHttpRequest()); x.timeout = 40;"); });
    ASSERT_FALSE(lines.empty());
    EXPECT_THAT(lines[0], HasSubstr("The timeout value (40 ms) is too small"));
    eval("x.open('GET', base + '/slow?ms=700'); x.send(); events();");
    ASSERT_TRUE(frames("log.length === 1"));
    EXPECT_EQ(text("events() + ' ' + x.readyState"), "timeout:1 0");
    eval("x.open('POST', base + '/echo'); x.send('late');");
    EXPECT_EQ(text("events()"), "readystatechange:1");
    ASSERT_TRUE(frames("log.length === 1"));
    EXPECT_EQ(text("events()"), "loadend:1");
    EXPECT_EQ(text("[x.readyState, x.status, x.responseText].join('|')"), "1|0|");
    idleFrames(std::chrono::milliseconds(200));
    EXPECT_EQ(text("events()"), "");
}

// A frame that lasts long after its time-out fired (here a later timer that stalls it) lets the
// client end the cancelled transfer before the frame's posted work runs: the loadend still waits
// for a later frame, and until then a new send does nothing.
TEST_F(XhrTest, ATimedOutSendEndsInALaterFrameHoweverLongItsFrameLasts) {
    eval("var x = watch(new jsb.XMLHttpRequest()); x.timeout = 60; x.open('GET', base + '/slow?ms=2000'); x.send();"
         "events();");
    int stall = 0;
    app->engine->scheduler->schedule(
        [](float) { std::this_thread::sleep_for(std::chrono::milliseconds(150)); }, &stall, 0.0F, false, "stall");
    ASSERT_TRUE(frames("log.length > 0"));
    app->engine->scheduler->unscheduleAllForTarget(&stall);
    EXPECT_EQ(text("events()"), "timeout:1");
    eval("x.open('GET', base + '/echo'); x.send();");
    ASSERT_TRUE(frames("log.indexOf('loadend:1') >= 0"));
    EXPECT_EQ(text("events()"), "readystatechange:1 loadend:1");
}

TEST_F(XhrTest, AbortInFlightSilencesTheResponse) {
    eval("var x = watch(new jsb.XMLHttpRequest()); x.abort(); x.open('GET', base + '/slow?ms=300'); x.send(); events();"
         "x.abort();");
    EXPECT_EQ(text("events() + ' ' + x.readyState"), "readystatechange:4 abort:4 loadend:4 0");
    // The object is reusable at once; the first transfer's answer goes nowhere.
    eval("x.open('GET', base + '/status/201'); x.send();");
    ASSERT_TRUE(frames("x.readyState === 4"));
    idleFrames(std::chrono::milliseconds(400));
    EXPECT_EQ(text("events() + ' ' + x.status"), "readystatechange:1 loadstart:1 readystatechange:4 load:4 loadend:4 201");
}

// Nothing in script holds the object while its request runs; it is kept until loadend.
TEST_F(XhrTest, RunningRequestOutlivesItsLastReference) {
    eval("var survived = 0; (function () { var x = new jsb.XMLHttpRequest();"
         "  x.onload = function () { survived = this.status; }; x.open('GET', base + '/slow?ms=200'); x.send(); })();"
         "__jsb_gc__(); __jsb_gc__();");
    engine->garbageCollect();
    ASSERT_TRUE(frames("survived === 200"));
}

// A handler that aborts and re-sends at readyState 4, on an object only its handlers hold, with
// a collection every frame: the first answer's load and loadend are not delivered after the
// re-open, and the new request is kept until its own answer.
TEST_F(XhrTest, ReSentFromItsOwnDoneEventIsKeptUntilItsAnswer) {
    eval("(function () { var x = new jsb.XMLHttpRequest(), resent = false;"
         "  x.onreadystatechange = function () {"
         "    log.push('rsc' + this.readyState);"
         "    if (this.readyState === 4 && !resent) { resent = true; this.abort(); this.open('GET', base + '/status/201'); this.send(); }"
         "  };"
         "  x.onload = function () { log.push('load' + this.status); };"
         "  x.onabort = function () { log.push('abort'); };"
         "  x.onloadend = function () { log.push('end'); };"
         "  x.open('GET', base + '/status/200'); x.send(); })();");
    collectEachFrame = true;
    EXPECT_TRUE(frames("log.indexOf('load201') >= 0"));
    idleFrames(std::chrono::milliseconds(100));
    EXPECT_EQ(text("events()"), "rsc1 rsc4 abort end rsc1 rsc4 load201 end");
}

// An abort handler that aborts again ends with the one abort under way.
TEST_F(XhrTest, AbortFromItsOwnAbortHandlerEndsOnce) {
    eval("var x = watch(new jsb.XMLHttpRequest()), aborts = 0;"
         "x.onabort = function () { ++aborts; this.abort(); };"
         "x.open('GET', base + '/slow?ms=300'); x.send(); events(); x.abort();");
    EXPECT_EQ(text("aborts + ' ' + events() + ' ' + x.readyState"), "1 readystatechange:4 loadend:4 0");
}

TEST_F(XhrTest, SendBodiesAndRequestHeaders) {
    eval("function echo(method, body, headers) {"
         "  var x = new jsb.XMLHttpRequest(); x.open(method, base + '/echo'); x.responseType = 'json';"
         "  (headers || []).forEach(function (h) { x.setRequestHeader(h[0], h[1]); });"
         "  x.send(body); return x;"
         "}"
         "var xs = [echo('GET', 'dropped'), echo('post', 'kept'), echo('PUT', new Uint8Array([0, 1, 255])),"
         "          echo('Get', null, [['X-A', 1], ['X-A', 'two'], ['x-b', '']])];");
    ASSERT_TRUE(frames("xs.every(function (x) { return x.readyState === 4; })"));
    eval("function field(r, n) { var f = r.headers.filter(function (h) { return h[0] === n; }); return f.length ? f[0][1] : null; }");
    EXPECT_EQ(text("xs[0].response.method + '|' + xs[0].response.body"), "GET|");
    EXPECT_EQ(text("xs[1].response.body"), "a2VwdA=="); // "kept"
    EXPECT_EQ(text("xs[2].response.body"), "AAH/");     // 00 01 ff
    EXPECT_EQ(text("xs[3].response.method"), "GET");    // mixed case is an unknown method
    EXPECT_EQ(text("field(xs[3].response, 'X-A') + '|' + field(xs[3].response, 'x-b')"), "1,two|");
}

TEST_F(XhrTest, OpenStartsAFreshRequest) {
    eval("var x = new jsb.XMLHttpRequest(); x.responseType = 'json'; x.open('POST', base + '/echo');"
         "x.setRequestHeader('X-Old', 'o'); x.send('old body');");
    ASSERT_TRUE(frames("x.readyState === 4"));
    eval("x.abort(); x.open('POST', base + '/echo'); var cleared = String(x.response) + '|' + x.getAllResponseHeaders();"
         "x.send();");
    EXPECT_EQ(text("cleared"), "null|");
    ASSERT_TRUE(frames("x.readyState === 4"));
    EXPECT_EQ(text("x.response.body + '|' + JSON.stringify(x.response.headers).indexOf('X-Old')"), "|-1");
}

TEST_F(XhrTest, RefusedCalls) {
    const auto lines = logLines([&] {
        eval("var x = watch(new jsb.XMLHttpRequest()); x.send(); x.open('GET', base + '/echo');"
             "x.setRequestHeader('X-A', 'v\\r\\nX-Evil: 1'); x.setRequestHeader('Bad Name', 'v');"
             "x.send(true); x.send({});"
             "XMLHttpRequest_open_other = jsb.XMLHttpRequest.prototype.open.call({}, 'GET', base);");
    });
    EXPECT_EQ(text("events()"), "readystatechange:1"); // nothing sent before open, nor for bad bodies
    std::string all;
    for (const auto &l : lines) all += l + "\n";
    EXPECT_THAT(all, HasSubstr("invalid header field"));
    EXPECT_THAT(all, HasSubstr("args[0] type: boolean isn't supported!"));
    EXPECT_THAT(all, HasSubstr("args[0] isn't a typed array or an array buffer"));
    EXPECT_THAT(all, HasSubstr("Failed to invoke XMLHttpRequest_open"));
    eval("x.responseType = 'json'; x.send();");
    ASSERT_TRUE(frames("x.readyState === 4"));
    EXPECT_EQ(text("JSON.stringify(x.response.headers).indexOf('Evil')"), "-1");
}

TEST_F(XhrTest, ResponseTypesAndHeaders) {
    eval("function get(path, type) { var x = new jsb.XMLHttpRequest(); x.open('GET', base + path);"
         "  x.responseType = type; x.send(); return x; }"
         "var buf = get('/status/200', 'arraybuffer'); var early = buf.response;"
         "var bad = get('/status/200', 'json'); var json = get('/echo', 'json'); var multi = get('/multi', 'text');"
         "var odd = get('/status/299', 'text'); var blob = get('/status/200', 'blob');");
    EXPECT_EQ(text("String(early)"), "null");
    ASSERT_TRUE(frames("[buf, bad, json, multi, odd, blob].every(function (x) { return x.readyState === 4; })"));
    EXPECT_EQ(text("new TextDecoder().decode(new Uint8Array(buf.response))"), "status 200");
    EXPECT_EQ(text("String(bad.response) + '|' + json.response.method"), "null|GET");
    EXPECT_EQ(text("multi.getResponseHeader('X-MULTI') + '|' + multi.getResponseHeader('x-missing')"), "a, b|");
    EXPECT_THAT(text("multi.getAllResponseHeaders()"), HasSubstr("x-multi: a, b\nx-single: s\n"));
    EXPECT_EQ(text("json.__mimeType + '|' + multi.__mimeType"), "application/json|text");
    eval("multi.overrideMimeType('text/x-custom'); multi.overrideMimeType(5);");
    EXPECT_EQ(text("multi.__mimeType"), "text/x-custom");
    EXPECT_EQ(text("odd.status + '|' + odd.statusText"), "299|");
    EXPECT_EQ(text("String(blob.responseType) + '|' + String(blob.responseXML) + '|' + String(blob.withCredentials)"),
              "undefined|null|undefined");
    const auto lines = logLines([&] { eval("var r = blob.response; blob.responseType = 'xml';"); });
    std::string all;
    for (const auto &l : lines) all += l + "\n";
    EXPECT_THAT(all, HasSubstr("Don't support blob response type"));
    EXPECT_THAT(all, HasSubstr("The response type isn't supported!"));
}

class XhrBoundsTest : public XhrTest {
protected:
    void SetUp() override {
        XhrTest::SetUp();
        eval("var seen = {};"
             "function track(name, path, timeout) {"
             "  var x = new jsb.XMLHttpRequest(); seen[name] = [];"
             "  ['load','loadend','abort','error','timeout'].forEach(function (n) {"
             "    x['on' + n] = function () { seen[name].push(n); };"
             "  });"
             "  if (timeout) x.timeout = timeout;"
             "  x.open('GET', base + path); x.send(); return x;"
             "}"
             "function ended(names) { return names.every(function (n) { return seen[n].indexOf('loadend') >= 0; }); }");
    }
    // A figure of the test server's stats, read over a transfer of its own.
    long serverStat(const std::string &name) {
        urlsession::TransferRequest request;
        request.url = server.url("/stats");
        urlsession::TransferResult result;
        urlsession::perform(request, result);
        std::smatch match;
        return std::regex_search(result.body, match, std::regex("\"" + name + "\": (-?[0-9]+)")) ? std::stol(match[1]) : -1;
    }
    // Frames until the server has no endless body open any more (it notices at its next write).
    bool endlessBodiesClosed() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (serverStat("endlessOpen") != 0) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            idleFrames(std::chrono::milliseconds(50));
        }
        return true;
    }
    std::string logged(const std::function<void()> &fn) {
        std::string all;
        for (const auto &line : logLines(fn)) all += line + "\n";
        return all;
    }
};

// A body that never ends grows to the ceiling and no further; one that trickles a byte every
// 100 ms (so no idle time-out ever fires) ends at the deadline. Both report why.
TEST_F(XhrBoundsTest, EndlessAndTricklingBodiesEndAtTheirBounds) {
    LoweredLimits limits(1.5, 1 << 20);
    const std::string log = logged([&] {
        eval("track('big', '/endless?ms=1'); track('slow', '/endless?chunk=1&ms=100');");
        EXPECT_TRUE(frames("ended(['big', 'slow'])", std::chrono::milliseconds(5000)));
    });
    EXPECT_EQ(text("seen.big.join() + '|' + seen.slow.join()"), "error,loadend|error,loadend");
    EXPECT_THAT(log, HasSubstr("GET " + server.url("/endless") + " failed: The response body is larger than the limit of 1048576 bytes."));
    EXPECT_THAT(log, HasSubstr("failed: The request passed its deadline of 1.5 s."));
    EXPECT_TRUE(endlessBodiesClosed());
}

// A time-out or an abort ends the transfer itself: the peer sees its connection closed and no
// byte is read after it.
TEST_F(XhrBoundsTest, TimeOutAndAbortEndTheTransfer) {
    eval("var t = track('timed', '/endless?ms=10', 300); var a = track('aborted', '/endless?ms=10');");
    ASSERT_TRUE(frames("seen.timed.length > 0"));
    EXPECT_EQ(text("seen.timed.join()"), "timeout");
    eval("a.abort();");
    EXPECT_EQ(text("seen.aborted.join()"), "abort,loadend");
    ASSERT_TRUE(frames("ended(['timed'])"));
    EXPECT_EQ(text("seen.timed.join()"), "timeout,loadend");
    ASSERT_TRUE(endlessBodiesClosed());
    const long sent = serverStat("endlessBytes");
    idleFrames(std::chrono::milliseconds(300));
    EXPECT_EQ(serverStat("endlessBytes"), sent);
}

// A peer that trickles holds sockets, never the threads other requests need: with twelve slow
// requests to it in flight (six of them timed out) a request to a healthy peer loads at once.
TEST_F(XhrBoundsTest, SlowPeersNeverHoldUpAnother) {
    TestHttpServer healthyPeer;
    ASSERT_NE(healthyPeer.port(), 0);
    eval("for (var i = 0; i < 6; ++i) { track('timed' + i, '/endless?chunk=1&ms=500', 200); track('slow' + i, '/endless?chunk=1&ms=500'); }");
    ASSERT_TRUE(frames("[0,1,2,3,4,5].every(function (i) { return seen['timed' + i].indexOf('timeout') >= 0; })"));
    eval("base = '" + healthyPeer.url("") + "'; var healthy = track('healthy', '/status/200');");
    ASSERT_TRUE(frames("ended(['healthy'])"));
    EXPECT_EQ(text("seen.healthy.join() + '|' + healthy.status"), "load,loadend|200");
    EXPECT_EQ(text("[0,1,2,3,4,5].every(function (i) { return seen['slow' + i].length === 0; })"), "true");
}

// 40,000 short header fields, every name twice: merged by name, as a response of few fields is.
TEST_F(XhrBoundsTest, ManyHeaderFieldsAreMergedByName) {
    eval("var many = track('many', '/manyheaders?n=20000');");
    ASSERT_TRUE(frames("ended(['many'])"));
    EXPECT_EQ(text("seen.many.join()"), "load,loadend");
    EXPECT_EQ(text("many.getResponseHeader('fez') + '|' + many.getResponseHeader('0')"), "a, b|a, b");
    EXPECT_EQ(number("many.getAllResponseHeaders().split('\\n').length"), 20000 + 2); // and content-length, and the last newline
}

// A header field past what the network library keeps names its cause, not "Out of memory"; a
// JSON body of 200,000 nested arrays parses without recursing once per level.
TEST_F(XhrBoundsTest, HugeHeaderFieldsAndDeepJson) {
    const std::string log = logged([&] {
        eval("track('header', '/bigheader'); var deep = track('deep', '/deep?n=200000'); deep.responseType = 'json';");
        EXPECT_TRUE(frames("ended(['header', 'deep'])"));
    });
    EXPECT_EQ(text("seen.header.join()"), "error,loadend");
    EXPECT_THAT(log, HasSubstr("failed: A response header field is larger than the 102400 bytes allowed."));
    EXPECT_EQ(number("var d = 0; for (var v = deep.response; v.length; v = v[0]) ++d; d"), 199999);
}

TEST_F(XhrTest, TimeoutProperty) {
    EXPECT_EQ(number("new jsb.XMLHttpRequest().timeout"), 10000);
    EXPECT_EQ(number("var t = new jsb.XMLHttpRequest(); t.timeout = 5000; t.timeout"), 7000);
    EXPECT_EQ(number("t.timeout = NaN; t.timeout"), 2000);
    EXPECT_NEAR(number("t.timeout = 1e12; t.timeout"), 3567589328.0, 1024.0); // 1e12 modulo 2^32, plus 2 s
    EXPECT_EQ(number("t.timeout = 4294967295; t.timeout"), 4294967295.0);
}

} // namespace
} // namespace ox::test
