#pragma once
// The layer between a session's WebSocket stream and its transport, there to decide how the TCP
// connection ends. Boost.Beast tears the transport down after the closing handshake and after
// failing the connection, and its own teardown waits for the peer to end the TCP connection
// with no deadline: a peer that breaks the protocol and then holds its connection open would
// keep the failure from being reported for as long as it likes.
#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include <array>
#include <chrono>
#include <memory>
#include <type_traits>
#include <utility>

namespace ox::layers::websocket::detail {

namespace asio = boost::asio;
namespace beast = boost::beast;

template <class Next>
class TeardownLayer {
public:
    using executor_type = typename Next::executor_type;
    using next_layer_type = Next;

    template <class... Args>
    explicit TeardownLayer(Args &&...args) : _next(std::forward<Args>(args)...) {}

    executor_type get_executor() noexcept { return _next.get_executor(); }
    Next &next_layer() noexcept { return _next; }
    const Next &next_layer() const noexcept { return _next; }

    template <class Buffers, class Handler>
    decltype(auto) async_read_some(const Buffers &buffers, Handler &&handler) {
        return _next.async_read_some(buffers, std::forward<Handler>(handler));
    }
    template <class Buffers, class Handler>
    decltype(auto) async_write_some(const Buffers &buffers, Handler &&handler) {
        if (replyCloseCode != 0) patchCloseReply(buffers);
        return _next.async_write_some(buffers, std::forward<Handler>(handler));
    }

    // Set by the session once the closing handshake is under way (its close frame was sent, or
    // the peer's arrived). A teardown without it is this side failing the connection.
    bool closingHandshake{false};
    // How long the peer is given to end the TCP connection once the stream is done with it.
    std::chrono::milliseconds lingerTimeout{2000};
    // Set when the peer's close frame carries a code no peer may send, which the stream would
    // echo as it is: its reply goes out with this code instead (1002, failing the connection).
    uint16_t replyCloseCode{0};

private:
    // The stream's close reply is one masked frame of a code and no reason (0x88, 0x82, four mask
    // bytes, two masked code bytes), written from the stream's own buffer; the code is replaced
    // there, so that a partial write goes on with the same bytes.
    template <class Buffers>
    void patchCloseReply(const Buffers &buffers) {
        auto first = asio::buffer_sequence_begin(buffers);
        if (first == asio::buffer_sequence_end(buffers)) return;
        const asio::const_buffer frame = *first;
        if (frame.size() != 8) return;
        auto *bytes = static_cast<unsigned char *>(const_cast<void *>(frame.data()));
        if (bytes[0] != 0x88 || bytes[1] != 0x82) return;
        bytes[6] = static_cast<unsigned char>((replyCloseCode >> 8) ^ bytes[2]);
        bytes[7] = static_cast<unsigned char>((replyCloseCode & 0xFF) ^ bytes[3]);
        replyCloseCode = 0;
    }

    Next _next;
};

// Reads and discards what the peer still sends until it ends the connection or the stream's
// deadline passes, then closes the socket and calls `done`.
template <class Done>
struct DrainOp {
    beast::tcp_stream &stream;
    std::shared_ptr<std::array<char, 4096>> scratch;
    Done done;

    void operator()(boost::system::error_code ec = {}, size_t = 0) {
        if (!ec) return stream.async_read_some(asio::buffer(*scratch), std::move(*this));
        boost::system::error_code ignored;
        stream.socket().close(ignored);
        done();
    }
};

template <class Done>
void drainThenClose(beast::tcp_stream &stream, std::chrono::milliseconds deadline, Done done) {
    stream.expires_after(deadline);
    DrainOp<Done>{stream, std::make_shared<std::array<char, 4096>>(), std::move(done)}();
}

// Found by the stream through argument-dependent lookup, in place of Boost.Beast's teardown
// (which also closes the socket). Either way the stream hears that the teardown succeeded: the
// closing handshake, or the failure, is what it reports.
template <class Next, class Handler>
void async_teardown(beast::role_type, TeardownLayer<Next> &layer, Handler &&handler) {
    beast::tcp_stream &tcp = beast::get_lowest_layer(layer);
    auto succeeded = [&layer, h = std::forward<Handler>(handler)]() mutable {
        asio::post(layer.get_executor(), beast::bind_front_handler(std::move(h), boost::system::error_code{}));
    };
    if (!layer.closingHandshake) {
        // Failing: reported at once, while the socket, taken from the stream, ends on its own. Its
        // close frame went out before: the peer is told the connection ends and given the deadline
        // to end its side.
        auto owned = std::make_shared<beast::tcp_stream>(tcp.release_socket());
        boost::system::error_code ignored;
        owned->socket().shutdown(asio::socket_base::shutdown_send, ignored);
        drainThenClose(*owned, layer.lingerTimeout, [owned] {});
        return succeeded();
    }
    if constexpr (std::is_same_v<Next, beast::tcp_stream>) {
        // As a client should: the peer ends the connection first, within the deadline.
        drainThenClose(tcp, layer.lingerTimeout, std::move(succeeded));
    } else {
        tcp.expires_after(layer.lingerTimeout);
        layer.next_layer().async_shutdown([&tcp, s = std::move(succeeded)](boost::system::error_code) mutable {
            boost::system::error_code ignored;
            tcp.socket().close(ignored);
            s();
        });
    }
}

} // namespace ox::layers::websocket::detail
