#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Log.h"
#include "network/HttpRequest.h"
#include "network/HttpResponse.h"
#include "network/SocketIO.h"
#include "network/SocketIOParse.h"
#include "SocketIOTestSupport.h"

namespace {

using ox::IntrusivePtr;
using ox::network::SIOClient;
using ox::network::SIOClientImpl;
using ox::network::SocketIOHandshake;
using ox::network::Uri;
using ox::network::test::SocketIORecorder;
using Version = ox::network::SocketIOPacket::SocketIOVersion;

const char *const BODY_1X = R"(97:0{"sid":"abc","upgrades":["websocket"],"pingInterval":25000,"pingTimeout":60000})";

// A connection with clients for `paths` that has been handed a handshake response, with no
// network: the WebSocket cannot start without an engine, so every send is dropped.
struct Connection {
    IntrusivePtr<SIOClientImpl> impl;
    std::vector<IntrusivePtr<SIOClient>> clients;

    Connection(SocketIORecorder &recorder, const std::vector<std::string> &paths) {
        impl = SIOClientImpl::create(Uri::parse("http://127.0.0.1:1"), "");
        for (const auto &path : paths) {
            auto *client = new SIOClient(path, impl.get(), recorder);
            client->addRef(); // the creator's, given back by close handling
            impl->addClient(path, client);
            clients.emplace_back(client);
        }
    }
    ~Connection() {
        if (impl) impl->onClose(nullptr, 1000, "", true);
    }

    void respond(const std::string &body, int64_t code = 200, bool succeeded = true, const char *error = "") {
        IntrusivePtr<ox::network::HttpRequest> request(new ox::network::HttpRequest());
        request->setTag("handshake");
        IntrusivePtr<ox::network::HttpResponse> response(new ox::network::HttpResponse(request.get()));
        response->setSucceed(succeeded);
        response->setResponseCode(code);
        response->setErrorBuffer(error);
        response->getResponseData()->assign(body.begin(), body.end());
        impl->handshakeResponse(nullptr, response.get());
    }

    void frame(const std::string &bytes) {
        std::vector<char> copy(bytes.begin(), bytes.end());
        ox::network::WebSocket::Data data;
        data.bytes = copy.data();
        data.length = static_cast<uint32_t>(copy.size());
        impl->onMessage(nullptr, data);
    }
};

TEST(SocketIOReceiveTest, FramesReachTheirEndpoint) {
    struct Case {
        bool current;
        std::string frame;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        {true, R"(42["update","ready"])", {R"(/ fire update "ready")", R"(/ onMessage "ready")"}},
        {true, R"(42/room,["update",{"a":1}])", {R"(/room fire update {"a":1})", R"(/room onMessage {"a":1})"}},
        {true, R"(42["update","a",2])", {R"(/ fire update "a",2)", R"(/ onMessage "a",2)"}},
        {true, R"(42["x"])", {"/ fire x ", "/ onMessage "}},
        {true, "40", {"/ fire connect "}},
        {true, "40/room", {"/room fire connect "}},
        {true, R"(44/nobody,["bad"])", {}},
        {true, R"(44/room,["bad"])", {R"(/room fire error ["bad"])"}},
        {true, R"(44/room,"bad")", {}}, // without "[" the data counts as part of the endpoint
        {true, "2probe", {}},
        {true, "3probe", {}},
        {true, R"(43["a"])", {}},
        // Too short or malformed for the cuts: logged and dropped.
        {true, "", {}},
        {true, "4", {}},
        {true, "4/abc", {}},
        {true, R"(42")", {}},
        {true, R"(42"")", {}},
        {true, R"(42/room,)", {}},
        {true, R"(42/room,["x)", {}},
        {false, R"(5:::{"name":"update","args":["ready"]})", {R"(/ fire update "ready")"}},
        {false, R"(5::/room:{"name":"update","args":["a","b"]})", {R"(/room fire update "a","b")"}},
        {false, "5:::nocolon", {"/ fire  nocolon"}},
        {false, R"(5:::{"name":"x"})", {}},
        {false, R"(5:::{"a":,})", {}},
        {false, "1::/room", {"/room fire connect /room"}},
        {false, "3:::hello", {"/ onMessage hello", "/ fire message hello"}},
        {false, "4:::{}", {"/ onMessage {}", "/ fire json {}"}},
        {false, "7::/room:oops", {"/room fire error oops"}},
        {false, "3::/nobody:hello", {}},
        {false, "2::", {}},
        {false, "x", {"/ fire disconnect "}},
        // A NUL is part of the payload like any other byte.
        {false, std::string("3:::hi\0there", 12), {std::string("/ onMessage hi\0there", 20), std::string("/ fire message hi\0there", 23)}},
        {true, std::string("42[\"ok\",\"x\0y\"]", 14), {std::string("/ fire ok \"x\0y\"", 15), std::string("/ onMessage \"x\0y\"", 17)}},
    };
    for (const auto &c : cases) {
        SocketIORecorder recorder;
        Connection connection(recorder, {"/", "/room"});
        connection.respond(c.current ? BODY_1X : "abc:25:60:websocket");
        connection.frame(c.frame);
        EXPECT_EQ(recorder.heard, c.heard) << c.frame;
    }
}

TEST(SocketIOReceiveTest, TextEndsAtTheFrameLength) {
    const char bytes[] = "3:::hiTAIL";
    const auto frame = ox::network::parseSocketIOFrame(Version::V09x, bytes, 6);
    EXPECT_EQ(frame.data, "hi");
    EXPECT_EQ(ox::network::parseSocketIOFrame(Version::V10x, "2probe", 6).reply, "3probe");
    EXPECT_EQ(ox::network::parseSocketIOFrame(Version::V10x, "3probe", 6).reply, "5");
    EXPECT_EQ(ox::network::parseSocketIOFrame(Version::V10x, "3", 1).action, ox::network::SocketIOFrame::Action::NONE);
    EXPECT_EQ(ox::network::parseSocketIOFrame(Version::V10x, nullptr, 0).action, ox::network::SocketIOFrame::Action::NONE);
}

TEST(SocketIOReceiveTest, ConnectAndLeaveFromTheServer) {
    SocketIORecorder recorder;
    Connection connection(recorder, {"/", "/room"});
    connection.respond(BODY_1X);
    connection.frame("40/room");
    SIOClient *room = connection.clients[1].get();
    EXPECT_TRUE(room->isConnected());
    EXPECT_FALSE(connection.clients[0]->isConnected());

    // The server leaves /room: the client leaves the table and can no longer reach the connection.
    const uint32_t references = room->getRefCount();
    connection.frame("41/room");
    EXPECT_EQ(room->getRefCount(), references - 2); // the table's and the creator's
    EXPECT_FALSE(room->isConnected());
    EXPECT_EQ(connection.impl->getClient("/room"), nullptr);
    room->emit("update", "ready");
    room->send("hi");
    const std::vector<std::string> expected = {"/room fire connect ", "/room close", "/room fire disconnect ",
                                               "/room error Client not yet connected",
                                               "/room error Client not yet connected"};
    EXPECT_EQ(recorder.heard, expected);
}

TEST(SocketIOReceiveTest, CloseTellsEveryClientOnce) {
    SocketIORecorder recorder;
    {
        Connection connection(recorder, {"/", "/room"});
        connection.respond("abc:25:60:websocket");
        connection.impl->onClose(nullptr, 1000, "", true);
        EXPECT_EQ(connection.impl->getClient("/"), nullptr);
        EXPECT_EQ(connection.clients[0]->getRefCount(), 1U); // only the test's own reference left
        connection.impl = nullptr; // the connection is gone; its clients must not reach it
        connection.clients[0]->emit("update", "x");
        connection.clients[1]->send("x");
        connection.clients[1]->disconnect();
    }
    EXPECT_EQ(recorder.heard, (std::vector<std::string>{"/ close", "/room close", "/ error Client not yet connected",
                                                        "/room error Client not yet connected"}));
}

TEST(SocketIOReceiveTest, FailedHandshakes) {
    struct Case {
        std::string body;
        int64_t code;
        bool succeeded;
        const char *error;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        {"not found", 404, true, "", {"/ error ", "/ close"}},
        {"", -1, false, "Could not connect", {"/ error Could not connect", "/ close"}},
        {"}", 200, true, "", {"/ error ", "/ close"}},
        {R"(0{"sid"})", 200, true, "", {"/ error ", "/ close"}},
        {R"(0{"sid":x,"u":1})", 200, true, "", {"/ error ", "/ close"}},
        {R"(0{"sid":"abc","u"})", 200, true, "", {"/ error ", "/ close"}},
        // No session to open a socket for: garbage, nothing, an empty or unusable session id.
        {"garbage", 200, true, "", {"/ error ", "/ close"}},
        {"", 200, true, "", {"/ error ", "/ close"}},
        {":25:60:websocket", 200, true, "", {"/ error ", "/ close"}},
        {"<html><p>a:b:c", 200, true, "", {"/ error ", "/ close"}},
        {R"(0{"sid":"","upgrades":[],"pingInterval":25000})", 200, true, "", {"/ error ", "/ close"}},
        {R"(0{"sid":"a/../b","upgrades":[],"pingInterval":25000})", 200, true, "", {"/ error ", "/ close"}},
    };
    for (const auto &c : cases) {
        SocketIORecorder recorder;
        Connection connection(recorder, {"/"});
        connection.respond(c.body, c.code, c.succeeded, c.error);
        EXPECT_EQ(recorder.heard, c.heard) << c.body;
        EXPECT_EQ(connection.clients[0]->getRefCount(), 1U) << c.body;
    }
}

TEST(SocketIOReceiveTest, HandshakeBodies) {
    struct Case {
        std::string body;
        Version version;
        std::string sid;
        int heartbeat;
    };
    const Case cases[] = {
        {BODY_1X, Version::V10x, "abc", 25},
        {R"(0{"sid":"abc","upgrades":[],"pingInterval":999,"pingTimeout":1})", Version::V10x, "abc", 0},
        {R"(0{"sid":"a","upgrades":[],"pingInterval": 3000x})", Version::V10x, "a", 3},
        {R"(0{"sid":"a","upgrades":[],"pingInterval":99999999999999})", Version::V10x, "a", 2147483},
        {R"(0{"sid":"a","upgrades":[],"pingInterval":-5000})", Version::V10x, "a", 0},
        {R"(0{"sid":"a","upgrades":[]})", Version::V10x, "a", 0},
        {"abc:25:60:websocket", Version::V09x, "abc", 25},
        {"abc:+7x:60", Version::V09x, "abc", 7},
        {"abc:25", Version::V09x, "abc", 0},
        {"a-b_c.9~+=:1:2", Version::V09x, "a-b_c.9~+=", 1},
    };
    for (const auto &c : cases) {
        SocketIOHandshake parsed;
        ASSERT_TRUE(ox::network::parseSocketIOHandshake(c.body, &parsed)) << c.body;
        EXPECT_EQ(parsed.version, c.version) << c.body;
        EXPECT_EQ(parsed.sid, c.sid) << c.body;
        EXPECT_EQ(parsed.heartbeat, c.heartbeat) << c.body;
    }
}

// The session id is masked where it stands, and only there: the rest of the body is logged as it is.
TEST(SocketIOReceiveTest, SessionIdStaysOutOfTheLog) {
    const struct {
        const char *body;
        const char *logged;
    } cases[] = {
        {R"(0{"sid":"s3cr3tSid","upgrades":[],"pingInterval":25000})", R"(0{"sid":"***","upgrades":[],"pingInterval":25000})"},
        {R"(0{"sid":"s","upgrades":["websocket"],"pingInterval":25000})",
         R"(0{"sid":"***","upgrades":["websocket"],"pingInterval":25000})"},
        {"s:25:60:websocket", "***:25:60:websocket"},
    };
    for (const auto &c : cases) {
        const int32_t level = ox::Log::slogLevel;
        ox::Log::slogLevel = 4;
        testing::internal::CaptureStdout();
        {
            SocketIORecorder recorder;
            Connection connection(recorder, {"/"});
            connection.respond(c.body);
        }
        const std::string text = testing::internal::GetCapturedStdout();
        ox::Log::slogLevel = level;
        EXPECT_NE(text.find(std::string("dump data: ") + c.logged + "\n"), std::string::npos) << text;
    }
}

} // namespace
