#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A WebSocket client connection over Boost.Beast and OpenSSL. Every connection runs on one
// process-wide network thread; its events are called on that thread, one at a time.
namespace ox::layers::websocket {

struct Endpoint {
    bool secure{false};       // wss: TLS with the peer's certificate and host name checked
    std::string host;         // name or address to connect to, without brackets
    uint16_t port{0};         // 0: 80 or 443
    std::string hostHeader;   // the Host header (brackets kept, port when given)
    std::string target;       // path and query, "/" at least
};

struct Options {
    Endpoint endpoint;
    std::vector<std::string> protocols; // offered sub-protocols, none when empty
    std::string caFile;                 // PEM file that replaces the system trust store when set
    bool perMessageDeflate{true};
    size_t maxMessageBytes{16U << 20}; // a bigger incoming message closes the connection with 1009
    // Reading stops while messages of more than this many bytes are given to the message event
    // and not yet reported delivered, so a peer sending faster than they are handled fills its
    // own socket, not this process. Each message counts MESSAGE_OVERHEAD bytes besides its own.
    size_t maxUndeliveredBytes{4U << 20};
    // Bytes given to sendText and sendBinary and not yet written to the socket, each message
    // counting MESSAGE_OVERHEAD besides its payload. A peer that does not read lets them grow:
    // past this bound the connection is dropped and reported closed with 1006, unclean, and a
    // reason that says why.
    size_t maxQueuedBytes{16U << 20};
    std::chrono::milliseconds handshakeTimeout{30000}; // connect, TLS, upgrade and closing handshakes
    // Once the closing handshake is over, or this side failed the connection, how long the peer
    // is given to end the TCP connection before it is closed from this side.
    std::chrono::milliseconds lingerTimeout{2000};
};

// What one message costs besides its payload where it waits (its event, its record).
inline constexpr size_t MESSAGE_OVERHEAD = 256;

// Exactly one of closed and failed ends a connection's events; nothing follows it.
struct Events {
    std::function<void(const std::string &protocol)> opened;
    std::function<void(std::string &&payload, bool binary)> message;
    // code 1005 when the close frame had none; reason empty when it had none
    std::function<void(int code, const std::string &reason, bool clean)> closed;
    // `sentCode` is the code of the close frame this side sent as it failed the connection on the
    // peer's frames (1002 a protocol violation, 1007 a text message that is not UTF-8, 1009 a
    // message over maxMessageBytes); 0 when the connection broke or never opened. Reported at once.
    std::function<void(const std::string &description, uint16_t sentCode)> failed;
};

class Connection {
public:
    // Starts connecting at once.
    static std::unique_ptr<Connection> open(Options options, Events events);

    // Closes the connection (code 1000) without reporting anything more.
    virtual ~Connection() = default;

    // Reports that a message of this many payload bytes has reached its handler: reading
    // resumes once the undelivered bytes are back within the bound.
    virtual void messageDelivered(size_t bytes) = 0;

    // Sent in call order; ignored unless the connection is open, and once the queued bytes
    // passed their bound.
    virtual void sendText(std::string text) = 0;
    virtual void sendBinary(std::string bytes) = 0;
    // Sends what was queued before, then closes with the code and reason. While connecting, the
    // connection is dropped and reported closed with 1006.
    virtual void close(uint16_t code, std::string reason) = 0;
};

} // namespace ox::layers::websocket
