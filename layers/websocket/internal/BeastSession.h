#pragma once
// A connection's network-thread side, templated on its stream. The plain and the TLS session
// are compiled in translation units of their own, so that the two instantiations of Boost.Beast
// build side by side.
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <openssl/ssl.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "layers/websocket/internal/SessionBase.h"
#include "layers/websocket/internal/TeardownLayer.h"

namespace ox::layers::websocket::detail {

namespace beast = boost::beast;
namespace ssl = boost::asio::ssl;
namespace ws = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;
using ErrorCode = boost::system::error_code;

using PlainStream = ws::stream<TeardownLayer<beast::tcp_stream>>;
using TlsStream = ws::stream<TeardownLayer<beast::ssl_stream<beast::tcp_stream>>>;

template <class Stream>
class Session final : public SessionBase, public std::enable_shared_from_this<Session<Stream>> {
    static constexpr bool IS_TLS = std::is_same_v<Stream, TlsStream>;

public:
    Session(Options options, Events events, std::shared_ptr<ssl::context> tls, std::string setupError)
        : _options(std::move(options)), _events(std::move(events)), _tls(std::move(tls)),
          _setupError(std::move(setupError)), _resolver(networkContext()), _ws(makeStream()) {}

    void start() override {
        if (!_setupError.empty()) return fail(_setupError);
        const Endpoint &e = _options.endpoint;
        const uint16_t port = e.port != 0 ? e.port : (IS_TLS ? 443 : 80);
        _resolver.async_resolve(e.host, std::to_string(port),
                                [self = this->shared_from_this()](ErrorCode ec, tcp::resolver::results_type r) {
                                    self->onResolved(ec, std::move(r));
                                });
    }

    void send(std::string payload, bool binary) override {
        if (_phase != Phase::OPEN || _closeQueued) {
            queuedBytes.fetch_sub(payload.size() + MESSAGE_OVERHEAD);
            return;
        }
        _queue.push_back(Item{std::move(payload), binary, false, {}});
        pump();
    }

    void sendQueueFull() override {
        if (_phase == Phase::DONE) return;
        drop();
        emitClosed(1006, sendQueueFullReason(_options.maxQueuedBytes), false);
    }

    void delivered(size_t bytes) override {
        _undelivered -= std::min(_undelivered, bytes + MESSAGE_OVERHEAD);
        // While closing, the close operation does the reading.
        if (_readPaused && _undelivered <= _options.maxUndeliveredBytes && _phase == Phase::OPEN) {
            _readPaused = false;
            read();
        }
    }

    void close(uint16_t code, std::string reason) override {
        if (_phase == Phase::CONNECTING) {
            drop();
            return emitClosed(1006, {}, false);
        }
        if (_phase != Phase::OPEN || _closeQueued) return;
        _closeQueued = true;
        _queue.push_back(Item{{}, false, true, ws::close_reason(static_cast<ws::close_code>(code), ws::reason_string(reason.data(), reason.size()))});
        pump();
    }

    void detach() override {
        _events = Events{};
        close(1000, {});
    }

private:
    enum class Phase { CONNECTING, OPEN, CLOSING, DONE };
    struct Item {
        std::string data;
        bool binary;
        bool isClose;
        ws::close_reason reason;
    };

    Stream makeStream() {
        if constexpr (IS_TLS) {
            return Stream(networkContext(), *_tls);
        } else {
            return Stream(networkContext());
        }
    }

    void onResolved(ErrorCode ec, tcp::resolver::results_type results) {
        if (_phase != Phase::CONNECTING) return;
        if (ec) return fail(ec.message());
        beast::get_lowest_layer(_ws).expires_after(_options.handshakeTimeout);
        beast::get_lowest_layer(_ws).async_connect(
            results, [self = this->shared_from_this()](ErrorCode e, const tcp::endpoint &) { self->onConnected(e); });
    }

    void onConnected(ErrorCode ec) {
        if (_phase != Phase::CONNECTING) return;
        if (ec) return fail(ec.message());
        // Messages are sent whole; waiting to coalesce them only adds latency.
        ErrorCode ignored;
        beast::get_lowest_layer(_ws).socket().set_option(tcp::no_delay(true), ignored);
        if constexpr (IS_TLS) {
            const std::string &host = _options.endpoint.host;
            auto &tls = _ws.next_layer().next_layer();
            ErrorCode notAddress;
            asio::ip::make_address(host, notAddress);
            // SNI carries names only, never addresses.
            if (notAddress && !SSL_set_tlsext_host_name(tls.native_handle(), host.c_str())) {
                return fail("could not set the TLS server name");
            }
            tls.set_verify_mode(ssl::verify_peer);
            tls.set_verify_callback(ssl::host_name_verification(host));
            tls.async_handshake(ssl::stream_base::client,
                                [self = this->shared_from_this()](ErrorCode e) { self->upgrade(e); });
        } else {
            upgrade(ec);
        }
    }

    void upgrade(ErrorCode ec) {
        if (_phase != Phase::CONNECTING) return;
        if (ec) return fail(ec.message());
        beast::get_lowest_layer(_ws).expires_never();
        ws::stream_base::timeout timeout{};
        timeout.handshake_timeout = _options.handshakeTimeout;
        timeout.idle_timeout = ws::stream_base::none();
        timeout.keep_alive_pings = false;
        _ws.set_option(timeout);
        if (_options.perMessageDeflate) {
            ws::permessage_deflate deflate;
            deflate.client_enable = true;
            _ws.set_option(deflate);
        }
        _ws.read_message_max(_options.maxMessageBytes);
        std::string offered;
        for (const std::string &p : _options.protocols) offered += (offered.empty() ? "" : ", ") + p;
        if (!offered.empty()) {
            _ws.set_option(ws::stream_base::decorator([offered](ws::request_type &req) {
                req.set(beast::http::field::sec_websocket_protocol, offered);
            }));
        }
        _ws.async_handshake(_response, _options.endpoint.hostHeader, _options.endpoint.target,
                            [self = this->shared_from_this()](ErrorCode e) { self->onUpgraded(e); });
    }

    void onUpgraded(ErrorCode ec) {
        if (_phase != Phase::CONNECTING) return;
        if (ec) return fail(ec.message());
        const std::string chosen(_response[beast::http::field::sec_websocket_protocol]);
        const auto &offered = _options.protocols;
        if (!chosen.empty() && std::find(offered.begin(), offered.end(), chosen) == offered.end()) {
            return fail("the server chose the sub-protocol \"" + chosen + "\", which was not offered");
        }
        _response = {};
        _phase = Phase::OPEN;
        _ws.next_layer().lingerTimeout = _options.lingerTimeout;
        _ws.control_callback([this](ws::frame_type kind, beast::string_view) {
            if (kind != ws::frame_type::close) return;
            // Codes above 4999 are not for peers to send (RFC 6455, 7.4.2); the stream takes them,
            // so the connection is failed here as it fails one on any other forbidden code.
            if (static_cast<uint16_t>(_ws.reason().code) > LAST_PEER_CLOSE_CODE) {
                _peerCodeForbidden = true;
                _ws.next_layer().replyCloseCode = static_cast<uint16_t>(ws::close_code::protocol_error);
                return;
            }
            _ws.next_layer().closingHandshake = true;
        });
        if (_events.opened) _events.opened(chosen);
        read();
    }

    void read() {
        _ws.async_read(_buffer, [self = this->shared_from_this()](ErrorCode ec, size_t) { self->onRead(ec); });
    }

    void onRead(ErrorCode ec) {
        if (_phase == Phase::DONE) return;
        if (!ec) {
            if (_events.message) {
                _undelivered += _buffer.size() + MESSAGE_OVERHEAD;
                _events.message(beast::buffers_to_string(_buffer.data()), !_ws.got_text());
            }
            _buffer.consume(_buffer.size());
            // The next read waits until the handler has caught up.
            if (_undelivered > _options.maxUndeliveredBytes) {
                _readPaused = true;
                return;
            }
            return read();
        }
        if (ec == ws::error::closed) return closedByHandshake();
        // While closing, the close operation reports how it ended.
        if (_phase == Phase::CLOSING) return;
        if (const ws::close_code sent = failingCode(ec); sent != ws::close_code::none) {
            return fail(failingReason(ec), static_cast<uint16_t>(sent));
        }
        fail(ec.message());
    }

    // The code of the close frame the stream sent as it failed the connection on this error,
    // none when the error did not come from the peer's frames.
    static ws::close_code failingCode(const ErrorCode &ec) {
        if (ec == ws::error::message_too_big) return ws::close_code::too_big;
        if (ec == ws::error::bad_frame_payload) return ws::close_code::bad_payload;
        if (ec == ws::condition::protocol_violation) return ws::close_code::protocol_error;
        return ws::close_code::none;
    }
    std::string failingReason(const ErrorCode &ec) const {
        if (ec == ws::error::message_too_big) {
            return "a message is larger than the limit of " + std::to_string(_options.maxMessageBytes) + " bytes";
        }
        if (ec == ws::error::bad_frame_payload) return "invalid UTF-8 in a text message";
        return ec.message();
    }

    void pump() {
        if (_writing || _queue.empty() || _phase != Phase::OPEN) return;
        _writing = true;
        Item &item = _queue.front();
        if (item.isClose) {
            _phase = Phase::CLOSING;
            _ws.next_layer().closingHandshake = true;
            // With a control callback set, a read that finds the peer's close frame already in its
            // buffer hands it to the callback on a later turn, holding the stream's read side; a
            // close whose frame was written meanwhile waits for that side while the read waits for
            // the close to give back the write side, and the connection hangs. The callback has
            // nothing more to tell once this side closes.
            _ws.control_callback();
            _ws.async_close(item.reason, [self = this->shared_from_this()](ErrorCode ec) { self->onCloseSent(ec); });
            return;
        }
        _ws.text(!item.binary);
        _ws.async_write(asio::buffer(item.data), [self = this->shared_from_this()](ErrorCode ec, size_t) {
            self->_writing = false;
            self->queuedBytes.fetch_sub(self->_queue.front().data.size() + MESSAGE_OVERHEAD);
            self->_queue.pop_front();
            if (ec) return self->fail(ec.message());
            self->pump();
        });
    }

    void onCloseSent(ErrorCode ec) {
        if (_phase == Phase::DONE) return;
        if (ec) {
            drop();
            return emitClosed(1006, {}, false);
        }
        closedByHandshake();
    }

    void closedByHandshake() {
        if (_peerCodeForbidden) {
            return fail("The WebSocket close frame reason code was invalid",
                        static_cast<uint16_t>(ws::close_code::protocol_error));
        }
        const ws::close_reason &r = _ws.reason();
        const int code = r.code == ws::close_code::none ? 1005 : static_cast<int>(r.code);
        emitClosed(code, std::string(r.reason.data(), r.reason.size()), true);
    }

    void emitClosed(int code, const std::string &reason, bool clean) {
        if (_phase == Phase::DONE) return;
        _phase = Phase::DONE;
        dropQueue();
        if (_events.closed) _events.closed(code, reason, clean);
        _events = Events{};
    }

    // `sent`: the code of the close frame this side sent as it failed the connection, 0 for none.
    void fail(const std::string &description, uint16_t sent = 0) {
        if (_phase == Phase::DONE) return;
        _phase = Phase::DONE;
        drop();
        dropQueue();
        if (_events.failed) _events.failed(description, sent);
        _events = Events{};
    }

    // The message being written stays until its write ends, which gives back its bytes.
    void dropQueue() {
        const size_t keep = _writing && !_queue.empty() ? 1 : 0;
        while (_queue.size() > keep) {
            const Item &item = _queue.back();
            if (!item.isClose) queuedBytes.fetch_sub(item.data.size() + MESSAGE_OVERHEAD);
            _queue.pop_back();
        }
    }

    // Ends every pending operation at once.
    void drop() {
        _resolver.cancel();
        ErrorCode ignored;
        beast::get_lowest_layer(_ws).socket().close(ignored);
    }

    Options _options;
    Events _events;
    std::shared_ptr<ssl::context> _tls;
    std::string _setupError;
    tcp::resolver _resolver;
    Stream _ws;
    ws::response_type _response;
    beast::flat_buffer _buffer;
    std::deque<Item> _queue;
    Phase _phase{Phase::CONNECTING};
    bool _writing{false};
    bool _closeQueued{false};
    size_t _undelivered{0}; // bytes handed to the message event and not yet reported delivered
    bool _readPaused{false};
    bool _peerCodeForbidden{false}; // the peer's close frame carried a code above 4999
    static constexpr uint16_t LAST_PEER_CLOSE_CODE = 4999;
};

} // namespace ox::layers::websocket::detail
