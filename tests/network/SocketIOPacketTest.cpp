#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Log.h"
#include "network/SocketIOPacket.h"
#include "support/CaptureStdout.h"

namespace {

using ox::network::SocketIOPacket;
using Version = SocketIOPacket::SocketIOVersion;

struct FrameCase {
    Version version;
    const char *type;
    const char *endpoint;
    const char *name;
    std::vector<std::string> args;
    const char *id;
    const char *ack;
    const char *frame;
};

TEST(SocketIOPacketTest, FramesAsSent) {
    const std::string tab01 = std::string("a\tb") + '\x01' + "/\xC3";
    const FrameCase cases[] = {
        {Version::V09x, "heartbeat", "", "", {}, "", "", "2:::"},
        {Version::V10x, "heartbeat", "", "", {}, "", "", "2"},
        {Version::V09x, "connect", "", "", {}, "", "", "1:::"},
        {Version::V10x, "connect", "", "", {}, "", "", "40"},
        {Version::V09x, "connect", "/room", "", {}, "", "", "1::/room:"},
        {Version::V10x, "connect", "/room", "", {}, "", "", "40/room,"},
        {Version::V09x, "event", "", "update", {"ready"}, "", "", R"(5:::{"name":"update","args":["ready"]})"},
        {Version::V10x, "event", "", "update", {"ready"}, "", "", R"(42["update","ready"])"},
        {Version::V09x, "event", "/room", "update", {"ready"}, "", "", R"(5::/room:{"name":"update","args":["ready"]})"},
        {Version::V10x, "event", "/room", "update", {"ready"}, "", "", R"(42/room,["update","ready"])"},
        {Version::V09x, "message", "", "", {"ready"}, "", "", "3:::ready"},
        {Version::V09x, "message", "/room", "", {"ready"}, "", "", "3::/room:ready"},
        // "/" is the default endpoint; disconnect and heartbeat never carry one.
        {Version::V09x, "event", "/", "e", {}, "", "", "5:::"},
        {Version::V09x, "event", "/x", "e", {}, "", "", "5::/x:"},
        {Version::V09x, "disconnect", "/room", "", {}, "", "", "0:::"},
        {Version::V09x, "heartbeat", "/room", "", {}, "", "", "2:::"},
        {Version::V10x, "event", "", "update", {}, "", "", "42"},
        // Ids, acknowledgements, unknown types.
        {Version::V09x, "event", "", "e", {"a"}, "7", "data", R"(5:7+::{"name":"e","args":["a"]})"},
        {Version::V09x, "ack", "/room", "", {"a"}, "7", "data", R"(6:::7++{"name":"","args":["a"]})"},
        {Version::V09x, "ack", "", "", {"a"}, "7", "", R"(6:::7+{"name":"","args":["a"]})"},
        {Version::V09x, "bogus", "", "", {}, "", "", "0:::"},
        {Version::V10x, "bogus", "", "", {}, "", "", "7"},
        {Version::V10x, "binarevent", "", "", {}, "", "", "45"},
        // Arguments are always strings, escaped by the JSON writer.
        {Version::V09x, "event", "", "e", {R"({"a":1})"}, "", "", R"(5:::{"name":"e","args":["{\"a\":1}"]})"},
        {Version::V10x, "event", "", "e", {R"({"a":1})"}, "", "", R"(42["e","{\"a\":1}"])"},
        {Version::V10x, "event", "", "e", {tab01}, "", "", "42[\"e\",\"a\\tb\\u0001/\xC3\"]"},
        {Version::V10x, "event", "", "e", {std::string("cut\0off", 7), "x\\"}, "", "", R"(42["e","cut","x\\"])"},
    };
    for (const auto &c : cases) {
        std::unique_ptr<SocketIOPacket> packet(ox::network::createSocketIOPacket(c.version));
        packet->initWithType(c.type);
        packet->endpoint = c.endpoint;
        packet->name = c.name;
        packet->id = c.id;
        packet->ack = c.ack;
        for (const auto &arg : c.args) packet->addData(arg);
        EXPECT_EQ(packet->toString(), c.frame) << c.type << " " << c.endpoint;
    }
}

// Each built argument list is logged at INFO, by its size: the arguments' text stays out of the log.
TEST(SocketIOPacketTest, BuiltArgumentsAreLoggedWithoutTheirText) {
    const int32_t savedLevel = ox::Log::slogLevel;
    ox::Log::slogLevel = static_cast<int32_t>(ox::LogLevel::INFO);
    for (const Version version : {Version::V09x, Version::V10x}) {
        std::unique_ptr<SocketIOPacket> packet(ox::network::createSocketIOPacket(version));
        packet->initWithType("event");
        packet->name = "login";
        packet->addData("secret-token");
        std::string json;
        const std::string log = ox::test::captureStdout([&] { json = packet->stringify(); });
        EXPECT_NE(log.find("create args object: <event \"login\", 1 arguments, " + std::to_string(json.size()) + " bytes>:"),
                  std::string::npos)
            << log;
        EXPECT_NE(json.find("secret-token"), std::string::npos);
        EXPECT_EQ(log.find("secret-token"), std::string::npos) << log;
    }
    ox::Log::slogLevel = savedLevel;
}

TEST(SocketIOPacketTest, TypeIndexOutsideTheTableGivesNoType) {
    SocketIOPacket old;
    ox::network::SocketIOPacketV10x current;
    EXPECT_EQ(old.typeForIndex(8), "noop");
    EXPECT_EQ(old.typeForIndex(9), "");
    EXPECT_EQ(old.typeForIndex(-1), "");
    EXPECT_EQ(current.typeForIndex(6), "noop");
    current.initWithType("event");
    current.initWithTypeIndex(7);
    EXPECT_EQ(current.type, "");
    EXPECT_EQ(current.typeAsNumber(), 7);
}

} // namespace
