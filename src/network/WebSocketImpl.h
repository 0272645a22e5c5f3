#pragma once

#include <memory>
#include <string>
#include <vector>

#include "network/WebSocket.h"

namespace ox {
class Scheduler;
}
namespace ox::layers::websocket {
class Connection;
}

namespace ox::network {

// The adapter between a WebSocket and its client connection. The connection's events come from
// the network thread; each is posted to the engine thread with a token that dies with the
// adapter, and there checked against _isDestroyed before it reaches the delegate.
class WebSocketImpl {
public:
    WebSocketImpl(const std::string &url, const std::vector<std::string> &protocols, const std::string &caFile,
                  WebSocket *ws, WebSocket::Delegate *delegate, const std::shared_ptr<Scheduler> &scheduler);
    ~WebSocketImpl();
    WebSocketImpl(const WebSocketImpl &) = delete;
    WebSocketImpl &operator=(const WebSocketImpl &) = delete;

    void sendString(const std::string &text);
    void sendData(const unsigned char *bytes, uint32_t length);
    void close();
    void closeAsync(uint16_t code, const std::string &reason);

    WebSocket::ReadyState getReadyState() const { return _state; }
    const std::string &getUrl() const { return _url; }
    const std::string &getProtocol() const { return _selectedProtocol; }
    WebSocket::Delegate *getDelegate() const { return _delegate; }

private:
    void didOpen(const std::string &protocol);
    void didReceiveMessage(std::string &payload, bool binary);
    void didClose(int code, const std::string &reason, bool clean);
    // `sentCode`: the close code this side sent as it failed the connection, 0 for none.
    void didFail(const std::string &description, uint16_t sentCode);
    // Calls the delegate with a reference on the socket, which the delegate may release.
    template <typename Fn>
    void dispatch(Fn &&fn);

    std::unique_ptr<layers::websocket::Connection> _ws;
    WebSocket *_oxws;
    WebSocket::Delegate *_delegate;
    std::string _url;
    std::string _selectedProtocol;
    bool _isDestroyed{false};
    WebSocket::ReadyState _state{WebSocket::ReadyState::CONNECTING};
    std::shared_ptr<WebSocketImpl *> _token;
};

} // namespace ox::network
