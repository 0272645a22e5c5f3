#pragma once

#include <cstddef>
#include <string>

#include "network/SocketIOPacket.h"

namespace ox::network {

// What the polling handshake told: protocol generation, session id and heartbeat seconds.
struct SocketIOHandshake {
    SocketIOPacket::SocketIOVersion version{SocketIOPacket::SocketIOVersion::V09x};
    std::string sid;
    size_t sidAt{0}; // where the session id lies in the body
    int heartbeat{0};
};

// Takes a handshake body apart by position. False (with a log line) for a body too short or
// malformed for its cuts, or without a session id; the handshake then fails.
bool parseSocketIOHandshake(const std::string &body, SocketIOHandshake *out);

// One received frame, taken apart by position into what the connection has to do.
struct SocketIOFrame {
    enum class Action {
        NONE,       // logged only
        REPLY,      // send `reply` on the socket
        CONNECT,    // the endpoint's client becomes connected, fires "connect"
        DISCONNECT, // leave the endpoint, the client fires "disconnect"
        EVENT,      // the client fires `name`, then its delegate gets onMessage
        MESSAGE,    // the delegate gets onMessage, then the client fires `name`
        FIRE,       // the client fires `name`
    };
    Action action{Action::NONE};
    std::string endpoint{"/"};
    std::string name;
    std::string data;
    std::string reply;
};

// Parses a frame of `length` bytes, NUL bytes included. A frame too short for the positional
// cuts is logged and gives NONE.
SocketIOFrame parseSocketIOFrame(SocketIOPacket::SocketIOVersion version, const char *bytes, size_t length);

// A decimal integer read like atoi, independent of the locale; out-of-range values saturate.
int socketIOAtoi(const std::string &text, size_t from);

} // namespace ox::network
