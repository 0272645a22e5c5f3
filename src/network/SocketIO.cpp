#include "network/SocketIO.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "base/EngineServices.h"
#include "base/Log.h"
#include "base/Scheduler.h"
#include "network/HttpClient.h"
#include "network/HttpRequest.h"
#include "network/HttpResponse.h"
#include "network/SocketIOParse.h"

namespace ox::network {

namespace {

using Version = SocketIOPacket::SocketIOVersion;

constexpr float HANDSHAKE_DEADLINE_SECONDS = 20.0F;

SocketIO *gSocketIO = nullptr;
uint32_t gNextInstanceId = 0;

// The handshake body as it may be logged: the session id is a credential.
std::string maskedBody(std::string body, const SocketIOHandshake &handshake) {
    if (!handshake.sid.empty()) body.replace(handshake.sidAt, handshake.sid.size(), "***");
    return body;
}

} // namespace

// ---- registry ----

SocketIO *SocketIO::getInstance() {
    if (!gSocketIO) gSocketIO = new SocketIO();
    return gSocketIO;
}

void SocketIO::destroyInstance() {
    SocketIO *registry = gSocketIO;
    gSocketIO = nullptr;
    delete registry;
}

SocketIO::~SocketIO() = default;

SIOClient *SocketIO::connect(const std::string &uri, SIODelegate &delegate, const std::string &caFilePath) {
    Uri parsed = Uri::parse(uri);
    OX_FAIL_IF(!parsed.isValid(), nullptr, "SocketIO: cannot connect, the address is not a valid URI");
    const std::string path = parsed.getPath().empty() ? "/" : parsed.getPath();
    if (IntrusivePtr<SIOClientImpl> socket = getSocket(parsed.getAuthority())) {
        if (SIOClient *previous = socket->getClient(path)) {
            OX_LOGD("SocketIO: disconnect previous client");
            previous->disconnect();
            OX_LOGD("SocketIO: recreate a new socket, new client, connect");
        } else {
            auto *client = new SIOClient(path, socket.get(), delegate);
            socket->addClient(path, client);
            socket->connectToEndpoint(path);
            return client;
        }
    }
    IntrusivePtr<SIOClientImpl> socket = SIOClientImpl::create(parsed, caFilePath);
    auto *client = new SIOClient(path, socket.get(), delegate);
    socket->addClient(path, client);
    socket->connect();
    return client;
}

SIOClientImpl *SocketIO::getSocket(const std::string &authority) {
    auto it = _sockets.find(authority);
    return it == _sockets.end() ? nullptr : it->second.get();
}

void SocketIO::addSocket(const std::string &authority, SIOClientImpl *socket) { _sockets[authority] = socket; }

void SocketIO::removeSocket(const std::string &authority) {
    auto it = _sockets.find(authority);
    if (it == _sockets.end()) return;
    IntrusivePtr<SIOClientImpl> removed = std::move(it->second); // released after the erase
    _sockets.erase(it);
}

// ---- connection ----

SIOClientImpl::SIOClientImpl(Uri uri, std::string caFilePath) : _uri(std::move(uri)), _caFilePath(std::move(caFilePath)) {}

// Ending without close handling happens only to a connection whose handshake the engine dropped
// undelivered as it stopped: no script is left to tell. Its clients let go of it, and of the
// reference close handling would have given back.
SIOClientImpl::~SIOClientImpl() {
    std::vector<std::pair<std::string, IntrusivePtr<SIOClient>>> clients;
    clients.swap(_clients);
    for (auto &entry : clients) {
        entry.second->detach();
        entry.second->release();
    }
}

SIOClientImpl *SIOClientImpl::create(const Uri &uri, const std::string &caFilePath) {
    auto *socket = new SIOClientImpl(uri, caFilePath);
    socket->init();
    return socket;
}

bool SIOClientImpl::init() {
    OX_LOGI("SIOClientImpl::init() successful");
    return true;
}

void SIOClientImpl::connect() { handshake(); }

void SIOClientImpl::handshake() {
    OX_LOGI("SIOClientImpl::handshake() called");
    const std::string url = std::string(_uri.isSecure() ? "https://" : "http://") + _uri.getAuthority() +
                            "/socket.io/1/?EIO=2&transport=polling&b64=true";
    IntrusivePtr<HttpRequest> request(new HttpRequest());
    request->setRequestType(HttpRequest::Type::GET);
    request->setUrl(url);
    request->setTag("handshake");
    // The callback keeps the connection alive while the handshake is under way, and lets go of it
    // with the request, delivered or not: an engine that stops delivering ends the connection.
    request->setResponseCallback([self = IntrusivePtr<SIOClientImpl>(this)](HttpClient *sender, HttpResponse *response) {
        self->handshakeResponse(sender, response);
    });
    OX_LOGI("SIOClientImpl::handshake() waiting");
    // The CA file pins this request only; later HTTPS requests keep the client-wide setting.
    if (_uri.isSecure() && !_caFilePath.empty()) request->setCaFile(_caFilePath);
    // A peer that answers a byte at a time keeps an idle time-out from firing: the handshake ends
    // by its deadline. It goes on the immediate path, so a slow server holds up no other connect.
    request->setDeadline(HANDSHAKE_DEADLINE_SECONDS);
    HttpClient::getInstance()->sendImmediate(request.get());
}

void SIOClientImpl::handshakeResponse(HttpClient * /*sender*/, HttpResponse *response) {
    OX_LOGI("SIOClientImpl::handshakeResponse() called");
    if (const char *tag = response->getHttpRequest()->getTag(); tag && *tag) OX_LOGI("%s completed", tag);
    const int64_t code = response->getResponseCode();
    OX_LOGI("response code: %ld", static_cast<long>(code));
    if (!response->isSucceed() || static_cast<int32_t>(code) >= 400) {
        OX_LOGE("SIOClientImpl::handshake() failed");
        OX_LOGE("error buffer: %s", response->getErrorBuffer());
        failHandshake(response->getErrorBuffer());
        return;
    }
    OX_LOGI("SIOClientImpl::handshake() succeeded");
    const std::vector<char> *data = response->getResponseData();
    const std::string body(data->begin(), data->end());
    SocketIOHandshake parsed;
    const bool readable = parseSocketIOHandshake(body, &parsed);
    OX_LOGI("SIOClientImpl::handshake() dump data: %s", maskedBody(body, parsed).c_str());
    if (!readable) {
        failHandshake("");
        return;
    }
    if (parsed.version == Version::V10x) {
        OX_LOGI("SIOClientImpl::handshake() Socket.IO 1.x detected");
        OX_LOGI("done parsing 1.x");
    } else {
        OX_LOGI("SIOClientImpl::handshake() Socket.IO 0.9.x detected");
    }
    _version = parsed.version;
    _sid = parsed.sid;
    _heartbeat = parsed.heartbeat;
    openSocket();
}

void SIOClientImpl::failHandshake(const std::string &errorText) {
    std::vector<IntrusivePtr<SIOClient>> clients;
    for (auto &entry : _clients) clients.push_back(entry.second);
    for (auto &client : clients) client->getDelegate()->onError(client.get(), errorText);
    onClose(nullptr, 1015, "handshake_failure", false);
}

void SIOClientImpl::openSocket() {
    OX_LOGI("SIOClientImpl::openSocket() called");
    std::string url = std::string(_uri.isSecure() ? "wss://" : "ws://") + _uri.getAuthority();
    url += _version == Version::V10x ? "/socket.io/1/websocket/?EIO=2&transport=websocket&sid=" : "/socket.io/1/websocket/";
    url += _sid;
    _ws = new WebSocket();
    // From here close handling ends the connection, and the connection holds itself until then.
    addRef();
    _holdsItself = true;
    if (!_ws->init(*this, url, nullptr, _caFilePath)) _ws = nullptr;
}

SIOClient *SIOClientImpl::getClient(const std::string &path) {
    for (auto &entry : _clients) {
        if (entry.first == path) return entry.second.get();
    }
    return nullptr;
}

void SIOClientImpl::addClient(const std::string &path, SIOClient *client) {
    for (auto &entry : _clients) {
        if (entry.first == path) {
            if (entry.second.get() != client) entry.second->detach();
            entry.second = client;
            return;
        }
    }
    _clients.emplace_back(path, client);
}

void SIOClientImpl::dropClient(const std::string &path) {
    auto it = std::find_if(_clients.begin(), _clients.end(), [&](const auto &entry) { return entry.first == path; });
    if (it == _clients.end()) return;
    IntrusivePtr<SIOClient> client = std::move(it->second);
    _clients.erase(it);
    // Close handling will not reach this client any more: it hears its close now.
    client->detach();
    client->socketClosed();
}

void SIOClientImpl::connectToEndpoint(const std::string &path) {
    std::unique_ptr<SocketIOPacket> packet(createSocketIOPacket(_version));
    packet->initWithType("connect");
    packet->endpoint = path;
    send(packet.get());
}

void SIOClientImpl::disconnectFromEndpoint(const std::string &path) {
    if (_clients.size() == 1 || path == "/") {
        OX_LOGI("SIOClientImpl::disconnectFromEndpoint out of endpoints, checking for disconnect");
        if (_connected) disconnect();
        return;
    }
    // 1.x leaves a namespace with its disconnect packet; 0.9 with "0::" and the path.
    sendText(_version == Version::V10x ? "41" + path + "," : "0::" + path);
    dropClient(path);
}

void SIOClientImpl::disconnect() {
    if (_ws && _ws->getReadyState() == WebSocket::ReadyState::OPEN) sendText(_version == Version::V10x ? "41" : "0::");
    if (auto scheduler = engineScheduler()) scheduler->unscheduleAllForTarget(this);
    _connected = false;
    unregister();
    if (_ws) _ws->closeAsync();
}

// A later connection to the same server may have taken the registry entry: only our own goes.
void SIOClientImpl::unregister() {
    SocketIO *registry = SocketIO::getInstance();
    if (registry->getSocket(_uri.getAuthority()) == this) registry->removeSocket(_uri.getAuthority());
}

void SIOClientImpl::sendText(const std::string &text) {
    if (_ws) _ws->send(text);
}

void SIOClientImpl::send(SocketIOPacket *packet) {
    const std::string frame = packet->toString();
    if (_connected) {
        OX_LOGD("-->SEND:%s", frame.c_str());
        sendText(frame);
    } else {
        OX_LOGD("Cant send the message (%s) because disconnected", frame.c_str());
    }
}

void SIOClientImpl::send(const std::string &endpoint, const std::string &text) {
    if (_version == Version::V10x) {
        emit(endpoint, "message", text);
        return;
    }
    std::unique_ptr<SocketIOPacket> packet(createSocketIOPacket(_version));
    packet->initWithType("message");
    packet->endpoint = endpoint;
    packet->addData(text);
    send(packet.get());
}

void SIOClientImpl::emit(const std::string &endpoint, const std::string &eventName, const std::string &payload) {
    OX_LOGI("Emitting event \"%s\"", eventName.c_str());
    std::unique_ptr<SocketIOPacket> packet(createSocketIOPacket(_version));
    packet->initWithType("event");
    packet->endpoint = endpoint == "/" ? "" : endpoint;
    packet->name = eventName;
    packet->addData(payload);
    send(packet.get());
}

void SIOClientImpl::heartbeat(float /*dt*/) {
    std::unique_ptr<SocketIOPacket> packet(createSocketIOPacket(_version));
    packet->initWithType("heartbeat");
    send(packet.get());
    OX_LOGI("Heartbeat sent");
}

void SIOClientImpl::onOpen(WebSocket * /*ws*/) {
    _connected = true;
    SocketIO::getInstance()->addSocket(_uri.getAuthority(), this);
    if (_version == Version::V10x) sendText("5"); // Engine.IO upgrade
    if (auto scheduler = engineScheduler()) {
        scheduler->schedule([this](float dt) { heartbeat(dt); }, this, static_cast<float>(_heartbeat) * 0.9F, false,
                            "heartbeat");
    }
    std::vector<IntrusivePtr<SIOClient>> clients;
    for (auto &entry : _clients) clients.push_back(entry.second);
    for (auto &client : clients) client->onOpen();
    OX_LOGI("SIOClientImpl::onOpen socket connected!");
}

void SIOClientImpl::onMessage(WebSocket * /*ws*/, const WebSocket::Data &data) {
    IntrusivePtr<SIOClientImpl> self(this);
    applyFrame(parseSocketIOFrame(_version, data.bytes, data.length));
}

void SIOClientImpl::applyFrame(const SocketIOFrame &frame) {
    using Action = SocketIOFrame::Action;
    if (frame.action == Action::REPLY) {
        sendText(frame.reply);
        return;
    }
    // Held until its events have been delivered, even when leaving the endpoint drops it.
    IntrusivePtr<SIOClient> client = getClient(frame.endpoint);
    if (!client && _version == Version::V09x) OX_LOGI("SIOClientImpl::onMessage client lookup returned nullptr");
    switch (frame.action) {
        case Action::CONNECT:
            if (client) {
                client->onConnect();
                client->fireEvent("connect", frame.data);
            }
            break;
        case Action::DISCONNECT:
            disconnectFromEndpoint(frame.endpoint);
            if (client) client->fireEvent("disconnect", frame.data);
            break;
        case Action::EVENT:
            if (client) {
                client->fireEvent(frame.name, frame.data);
                client->getDelegate()->onMessage(client.get(), frame.data);
            }
            break;
        case Action::MESSAGE:
            if (client) {
                client->getDelegate()->onMessage(client.get(), frame.data);
                client->fireEvent(frame.name, frame.data);
            }
            break;
        case Action::FIRE:
            if (client) client->fireEvent(frame.name, frame.data);
            break;
        default:
            break;
    }
}

void SIOClientImpl::onClose(WebSocket *ws, uint16_t /*code*/, const std::string &reason, bool wasClean) {
    if (_closed) return;
    _closed = true;
    // Unregistered and silenced before the clients hear of it, so nothing they do in their
    // callbacks reaches this connection again.
    _connected = false;
    if (auto scheduler = engineScheduler()) scheduler->unscheduleAllForTarget(this);
    unregister();
    // A connection that ended on a fault (the peer stopped reading, or sent what may not be
    // read) tells its clients why before they hear of the close.
    if (ws && !wasClean && reason != WebSocket::NO_REASON) {
        OX_LOGW("SocketIO: the connection to %s ended: %s", _uri.getAuthority().c_str(), reason.c_str());
        std::vector<IntrusivePtr<SIOClient>> told;
        for (auto &entry : _clients) told.push_back(entry.second);
        for (auto &client : told) client->getDelegate()->onError(client.get(), reason);
    }
    std::vector<std::pair<std::string, IntrusivePtr<SIOClient>>> clients;
    clients.swap(_clients);
    for (auto &entry : clients) {
        entry.second->detach();
        entry.second->socketClosed();
    }
    clients.clear(); // the table's references
    if (std::exchange(_holdsItself, false)) release(); // the connection's own, taken with its socket
}

void SIOClientImpl::onError(WebSocket * /*ws*/, const WebSocket::ErrorCode &error) {
    OX_LOGE("Websocket error received: %d", static_cast<int>(error));
}

// ---- endpoint client ----

SIOClient::SIOClient(std::string path, SIOClientImpl *impl, SocketIO::SIODelegate &delegate)
: _path(std::move(path)), _socket(impl), _delegate(&delegate), _instanceId(gNextInstanceId++) {}

void SIOClient::send(const std::string &text) {
    if (_connected && _socket) {
        _socket->send(_path, text);
    } else {
        _delegate->onError(this, "Client not yet connected");
    }
}

void SIOClient::emit(const std::string &eventName, const std::string &payload) {
    if (_connected && _socket) {
        _socket->emit(_path, eventName, payload);
    } else {
        _delegate->onError(this, "Client not yet connected");
    }
}

void SIOClient::disconnect() {
    if (!_connected) return;
    _connected = false;
    IntrusivePtr<SIOClient> self(this); // leaving the endpoint may drop the table's reference
    if (_socket) _socket->disconnectFromEndpoint(_path);
}

void SIOClient::on(const std::string &eventName, SIOEvent handler) { _eventRegistry[eventName] = std::move(handler); }

void SIOClient::fireEvent(const std::string &eventName, const std::string &data) {
    OX_LOGD("SIOClient::fireEvent called with event name: %s and data: %s", eventName.c_str(), data.c_str());
    IntrusivePtr<SIOClient> self(this);
    _delegate->fireEventToScript(this, eventName, data);
    auto it = _eventRegistry.find(eventName);
    if (it == _eventRegistry.end()) {
        OX_LOGI("SIOClient::fireEvent no native event with name %s found", eventName.c_str());
        return;
    }
    SIOEvent handler = it->second; // the handler may replace itself
    handler(this, data);
}

void SIOClient::onOpen() {
    if (_path != "/" && _socket) _socket->connectToEndpoint(_path);
}

void SIOClient::onConnect() { _connected = true; }

void SIOClient::socketClosed() {
    _connected = false;
    _delegate->onClose(this);
    release(); // the creator's reference, taken for this moment
}

} // namespace ox::network
