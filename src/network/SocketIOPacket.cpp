#include "network/SocketIOPacket.h"

#include <algorithm>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "base/Log.h"

namespace ox::network {

namespace {

// Position of a name in a table, or -1.
int indexIn(const std::vector<std::string> &table, const std::string &name) {
    auto it = std::find(table.begin(), table.end(), name);
    return it == table.end() ? -1 : static_cast<int>(it - table.begin());
}

// The writer stops each string at its first NUL, as the wire form asks.
void writeString(rapidjson::Writer<rapidjson::StringBuffer> &writer, const std::string &text) {
    writer.String(text.c_str());
}

// The built arguments as the log shows them: their count and size, not their text, which is the
// game's own data (tokens, messages) and would otherwise be printed in the clear.
void logArgsObject(const std::string &name, size_t argCount, size_t jsonBytes) {
    OX_LOGI("create args object: <event \"%s\", %zu arguments, %zu bytes>:", name.c_str(), argCount, jsonBytes);
}

} // namespace

SocketIOPacket::SocketIOPacket()
: separator(":"),
  types{"disconnect", "connect", "heartbeat", "message", "json", "event", "ack", "error", "noop"} {}

std::string SocketIOPacket::typeForIndex(int index) const {
    OX_FAIL_IF(index < 0 || static_cast<size_t>(index) >= types.size(), {},
               "SocketIOPacket: type index %d is outside the type table", index);
    return types[static_cast<size_t>(index)];
}

int SocketIOPacket::typeAsNumber() const { return std::max(indexIn(types, type), 0); }

std::string SocketIOPacket::stringify() const {
    if (type == "message") return args.empty() ? std::string() : args.front();
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("name");
    writeString(writer, name);
    writer.Key("args");
    writer.StartArray();
    for (const auto &arg : args) writeString(writer, arg);
    writer.EndArray();
    writer.EndObject();
    std::string json = buffer.GetString();
    logArgsObject(name, args.size(), json.size());
    return json;
}

std::string SocketIOPacket::toString() const {
    const std::string idPart = id + (ack == "data" ? "+" : "");
    std::string frame = std::to_string(typeAsNumber());
    frame += separator;
    if (type != "ack") frame += idPart;
    frame += separator;
    const bool defaultEndpoint = endpoint.empty() || endpoint == "/";
    if (!defaultEndpoint && type != "ack" && type != "heartbeat" && type != "disconnect") {
        frame += endpoint + endpointseparator;
    }
    frame += separator;
    if (!args.empty()) {
        if (type == "ack") frame += idPart + "+";
        frame += stringify();
    }
    return frame;
}

SocketIOPacketV10x::SocketIOPacketV10x()
: typesMessage{"connect", "disconnect", "event", "ack", "error", "binarevent", "binaryack"} {
    separator.clear();
    endpointseparator.assign(1, ',');
    types = {"disconnected", "connected", "heartbeat", "pong", "message", "upgrade", "noop"};
}

int SocketIOPacketV10x::typeAsNumber() const {
    if (const int message = indexIn(typesMessage, type); message >= 0) return 40 + message;
    const int engine = indexIn(types, type);
    return engine >= 0 ? engine : 7;
}

std::string SocketIOPacketV10x::stringify() const {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartArray();
    writeString(writer, name);
    for (const auto &arg : args) writeString(writer, arg);
    writer.EndArray();
    std::string json = buffer.GetString();
    logArgsObject(name, args.size(), json.size());
    return json;
}

SocketIOPacket *createSocketIOPacket(SocketIOPacket::SocketIOVersion version) {
    if (version == SocketIOPacket::SocketIOVersion::V10x) return new SocketIOPacketV10x();
    return new SocketIOPacket();
}

} // namespace ox::network
