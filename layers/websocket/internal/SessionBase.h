#pragma once
// What the script side's handle of a connection needs of its network-thread side: the session's
// interface, the network thread's context and the two session makers. Kept apart from the
// session template so that the handle's translation unit does not parse Boost.Beast.
#include <boost/asio/io_context.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "layers/websocket/WebSocketClient.h"

namespace ox::layers::websocket::detail {

namespace asio = boost::asio;

// The network-thread side of a connection; the handle posts to it.
class SessionBase {
public:
    virtual ~SessionBase() = default;
    virtual void start() = 0;
    virtual void send(std::string payload, bool binary) = 0;
    virtual void delivered(size_t bytes) = 0;
    virtual void close(uint16_t code, std::string reason) = 0;
    virtual void detach() = 0;
    // The queued bytes passed their bound: the connection ends.
    virtual void sendQueueFull() = 0;

    // Counted where a send is made and where its bytes are written or dropped, so that messages
    // still on their way to the network thread count as well.
    std::atomic<size_t> queuedBytes{0};
};

// The reason a connection closed on its send bound reports.
std::string sendQueueFullReason(size_t bound);

// The context of the process's network thread, on which every session runs.
asio::io_context &networkContext();

// A session that fails with `setupError` when it starts, if that is not empty.
std::shared_ptr<SessionBase> makePlainSession(Options options, Events events, std::string setupError);
// Trusts the CA file of the options alone when one is given, else the system store; a store that
// cannot be loaded fails the session when it starts (after any earlier setup error).
std::shared_ptr<SessionBase> makeTlsSession(Options options, Events events, std::string setupError);

} // namespace ox::layers::websocket::detail
