#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/Ptr.h"
#include "base/RefCounted.h"
#include "network/SocketIOPacket.h"
#include "network/Uri.h"
#include "network/WebSocket.h"

namespace ox::network {

class HttpClient;
class HttpResponse;
class SIOClient;
class SIOClientImpl;
struct SocketIOFrame;

// Socket.IO 0.9 and 1.x (Engine.IO 2) clients. The registry maps a server's authority to the one
// connection open to it; each connection carries one endpoint client per namespace path.
// Everything runs on the engine thread.
class SocketIO {
public:
    // Receives what happens to an endpoint client.
    class SIODelegate {
    public:
        virtual ~SIODelegate() = default;
        virtual void onConnect(SIOClient * /*client*/) {}
        virtual void onMessage(SIOClient * /*client*/, const std::string & /*data*/) {}
        virtual void onClose(SIOClient *client) = 0;
        virtual void onError(SIOClient *client, const std::string &data) = 0;
        virtual void fireEventToScript(SIOClient * /*client*/, const std::string & /*eventName*/,
                                       const std::string & /*data*/) {}
    };

    static SocketIO *getInstance();
    static void destroyInstance();

    // A new client for the URI's path, or null for an invalid URI. The connection's table holds
    // one reference; the caller takes one more, which the connection's close handling gives back.
    SIOClient *connect(const std::string &uri, SIODelegate &delegate, const std::string &caFilePath = "");
    SIOClient *connect(SIODelegate &delegate, const std::string &uri) { return connect(uri, delegate); }

    SIOClientImpl *getSocket(const std::string &authority);
    void addSocket(const std::string &authority, SIOClientImpl *socket);
    void removeSocket(const std::string &authority);

    SocketIO() = default;
    virtual ~SocketIO();

private:
    std::unordered_map<std::string, IntrusivePtr<SIOClientImpl>> _sockets;
};

// One connection: the polling handshake over the HTTP client, then one WebSocket for all
// endpoints of the server. The handshake under way holds it; once its WebSocket exists it holds
// a reference on itself until its close handling ends.
class SIOClientImpl : public RefCounted, public WebSocket::Delegate {
public:
    static SIOClientImpl *create(const Uri &uri, const std::string &caFilePath);
    ~SIOClientImpl() override;

    bool init();
    void connect();
    void handshake();
    void handshakeResponse(HttpClient *sender, HttpResponse *response);
    void openSocket();

    SIOClient *getClient(const std::string &path);
    void addClient(const std::string &path, SIOClient *client);
    void connectToEndpoint(const std::string &path);
    void disconnectFromEndpoint(const std::string &path);
    void disconnect();

    void send(SocketIOPacket *packet);
    void send(const std::string &endpoint, const std::string &text);
    void emit(const std::string &endpoint, const std::string &eventName, const std::string &payload);
    void heartbeat(float dt);

    void onOpen(WebSocket *ws) override;
    void onMessage(WebSocket *ws, const WebSocket::Data &data) override;
    void onClose(WebSocket *ws, uint16_t code, const std::string &reason, bool wasClean) override;
    void onError(WebSocket *ws, const WebSocket::ErrorCode &error) override;

    SocketIOPacket::SocketIOVersion getVersion() const { return _version; }
    bool isConnected() const { return _connected; }

private:
    SIOClientImpl(Uri uri, std::string caFilePath);
    void sendText(const std::string &text);
    void dropClient(const std::string &path);
    void failHandshake(const std::string &errorText);
    void unregister();
    void applyFrame(const SocketIOFrame &frame);

    int _heartbeat{0};
    std::string _sid;
    Uri _uri;
    std::string _caFilePath;
    bool _connected{false};
    bool _closed{false};
    bool _holdsItself{false};
    SocketIOPacket::SocketIOVersion _version{SocketIOPacket::SocketIOVersion::V09x};
    IntrusivePtr<WebSocket> _ws;
    // Endpoint path to client, in insertion order; one reference per client.
    std::vector<std::pair<std::string, IntrusivePtr<SIOClient>>> _clients;
};

// One endpoint of a connection: sends messages and events and hands received events on.
class SIOClient : public RefCounted {
public:
    using SIOEvent = std::function<void(SIOClient *, const std::string &)>;

    SIOClient(std::string path, SIOClientImpl *impl, SocketIO::SIODelegate &delegate);
    ~SIOClient() override = default;

    void send(const std::string &text);
    void emit(const std::string &eventName, const std::string &payload);
    void disconnect();
    void on(const std::string &eventName, SIOEvent handler);
    void setTag(const char *tag) { _tag = tag ? tag : ""; }
    const std::string &getTag() const { return _tag; }
    uint32_t getInstanceId() const { return _instanceId; }
    const std::string &getPath() const { return _path; }
    bool isConnected() const { return _connected; }
    SocketIO::SIODelegate *getDelegate() const { return _delegate; }

    void fireEvent(const std::string &eventName, const std::string &data);
    void onOpen();
    void onConnect();
    void socketClosed();

private:
    friend class SIOClientImpl;
    // Called when the connection's table lets go of this client: nothing reaches it any more.
    void detach() {
        _connected = false;
        _socket = nullptr;
    }

    std::string _path;
    std::string _tag;
    bool _connected{false};
    SIOClientImpl *_socket{nullptr};
    SocketIO::SIODelegate *_delegate{nullptr};
    std::unordered_map<std::string, SIOEvent> _eventRegistry;
    uint32_t _instanceId{0};
};

} // namespace ox::network
