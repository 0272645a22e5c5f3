#include "network/WebSocketImpl.h"

#include <cstdio>

#include "base/Scheduler.h"
#include "layers/websocket/WebSocketClient.h"
#include "network/Uri.h"

namespace ox::network {

namespace {

namespace client = layers::websocket;

// A ws:// or wss:// address with a host, as the client connects to it.
bool endpointOf(const std::string &url, client::Endpoint *out) {
    const Uri uri = Uri::parse(url);
    if (!uri.isValid() || !uri.hasAuthority() || uri.getHostName().empty() ||
        (uri.getScheme() != "ws" && uri.getScheme() != "wss")) {
        return false;
    }
    out->secure = uri.isSecure();
    out->host = uri.getHostName();
    out->port = uri.getPort();
    out->hostHeader = uri.getHost() + (uri.getPort() != 0 ? ":" + std::to_string(uri.getPort()) : "");
    out->target = uri.getPath().empty() ? "/" : uri.getPath();
    if (!uri.getQuery().empty()) out->target += "?" + uri.getQuery();
    return true;
}

} // namespace

WebSocketImpl::WebSocketImpl(const std::string &url, const std::vector<std::string> &protocols,
                             const std::string &caFile, WebSocket *ws, WebSocket::Delegate *delegate,
                             const std::shared_ptr<Scheduler> &scheduler)
    : _oxws(ws), _delegate(delegate), _url(url), _token(std::make_shared<WebSocketImpl *>(this)) {
    // Runs fn on the engine thread while this adapter still exists.
    auto post = [queue = std::weak_ptr<Scheduler>(scheduler),
                 token = std::weak_ptr<WebSocketImpl *>(_token)](std::function<void(WebSocketImpl &)> fn) {
        if (auto s = queue.lock()) {
            s->performFunctionInOrvixThread([token, fn = std::move(fn)] {
                if (auto alive = token.lock()) fn(**alive);
            });
        }
    };
    client::Options options;
    if (!endpointOf(url, &options.endpoint)) {
        post([](WebSocketImpl &self) { self.didFail("not a ws:// or wss:// address with a host", 0); });
        return;
    }
    options.protocols = protocols;
    options.caFile = caFile;
    client::Events events;
    events.opened = [post](const std::string &protocol) {
        post([protocol](WebSocketImpl &self) { self.didOpen(protocol); });
    };
    events.message = [post](std::string &&payload, bool binary) {
        auto shared = std::make_shared<std::string>(std::move(payload)); // moved once, never copied
        post([shared, binary](WebSocketImpl &self) { self.didReceiveMessage(*shared, binary); });
    };
    events.closed = [post](int code, const std::string &reason, bool clean) {
        post([code, reason, clean](WebSocketImpl &self) { self.didClose(code, reason, clean); });
    };
    events.failed = [post](const std::string &description, uint16_t sentCode) {
        post([description, sentCode](WebSocketImpl &self) { self.didFail(description, sentCode); });
    };
    _ws = client::Connection::open(std::move(options), std::move(events));
}

WebSocketImpl::~WebSocketImpl() = default;

void WebSocketImpl::sendString(const std::string &text) {
    if (_ws) _ws->sendText(text);
}

void WebSocketImpl::sendData(const unsigned char *bytes, uint32_t length) {
    if (_ws) _ws->sendBinary(std::string(reinterpret_cast<const char *>(bytes), length));
}

void WebSocketImpl::close() {
    _isDestroyed = true;
    _state = WebSocket::ReadyState::CLOSED;
    WebSocket *ws = _oxws;
    ws->addRef();
    _delegate->onClose(ws, 1000, "close_normal", true);
    if (_ws) _ws->close(1000, {});
    ws->release();
}

void WebSocketImpl::closeAsync(uint16_t code, const std::string &reason) {
    if (!_ws) return;
    _state = WebSocket::ReadyState::CLOSING;
    _ws->close(code, reason);
}

template <typename Fn>
void WebSocketImpl::dispatch(Fn &&fn) {
    WebSocket *ws = _oxws;
    ws->addRef();
    fn(ws);
    ws->release(); // may destroy this adapter
}

void WebSocketImpl::didOpen(const std::string &protocol) {
    if (_isDestroyed) {
        std::fprintf(stderr, "WebSocketImpl webSocketDidOpen was destroyed!\n");
        return;
    }
    if (!protocol.empty()) _selectedProtocol = protocol;
    _state = WebSocket::ReadyState::OPEN;
    dispatch([this](WebSocket *ws) { _delegate->onOpen(ws); });
}

void WebSocketImpl::didReceiveMessage(std::string &payload, bool binary) {
    // The message has left the engine thread's queue: the connection may read the next ones.
    if (_ws) _ws->messageDelivered(payload.size());
    if (_isDestroyed) {
        std::fprintf(stderr, binary ? "WebSocketImpl didReceiveMessageWithData was destroyed!\n"
                                    : "WebSocketImpl didReceiveMessageWithString was destroyed!\n");
        return;
    }
    WebSocket::Data data;
    data.bytes = payload.data(); // a std::string keeps a NUL after its bytes
    data.length = static_cast<uint32_t>(payload.size()); // the client caps messages far below 4 GiB
    data.isBinary = binary;
    dispatch([this, &data](WebSocket *ws) { _delegate->onMessage(ws, data); });
}

void WebSocketImpl::didClose(int code, const std::string &reason, bool clean) {
    _state = WebSocket::ReadyState::CLOSED;
    if (_isDestroyed) {
        std::fprintf(stderr, "WebSocketImpl didCloseWithCode was destroyed!\n");
        return;
    }
    const auto lowBits = static_cast<uint16_t>(static_cast<uint32_t>(code) & 0xFFFFU);
    const std::string &text = reason.empty() ? std::string(WebSocket::NO_REASON) : reason;
    dispatch([&](WebSocket *ws) { _delegate->onClose(ws, lowBits, text, clean); });
}

void WebSocketImpl::didFail(const std::string &description, uint16_t sentCode) {
    if (_isDestroyed) {
        std::fprintf(stderr, "WebSocketImpl didFailWithError was destroyed!\n");
        return;
    }
    std::fprintf(stderr, ":( Websocket Failed With Error %s\n", description.c_str());
    _state = WebSocket::ReadyState::CLOSED;
    dispatch([&](WebSocket *ws) {
        const WebSocket::ErrorCode error = WebSocket::ErrorCode::UNKNOWN;
        _delegate->onError(ws, error);
        // A connection this side failed on the peer's frames closes with the code it sent and why,
        // unclean as it is; a broken one as the platform client reports it.
        if (sentCode != 0) {
            didClose(sentCode, description, false);
        } else {
            didClose(0, "onerror", true);
        }
    });
}

} // namespace ox::network
