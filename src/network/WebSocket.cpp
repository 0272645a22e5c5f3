#include "network/WebSocket.h"

#include <algorithm>
#include <cstdio>

#include "base/EngineServices.h"
#include "base/ProcessLifetime.h"
#include "base/Scheduler.h"
#include "network/WebSocketImpl.h"
#include "base/FileUtils.h"

namespace ox::network {

namespace {

// Every socket that exists, in order of construction; engine thread only.
std::vector<WebSocket *> &liveSockets() {
    static ProcessLifetime<std::vector<WebSocket *>> sockets;
    return *sockets;
}

// The CA file's full path when the file utilities find it; empty means the system store.
std::string trustAnchorFile(const std::string &caFilePath) {
    if (caFilePath.empty()) return {};
    FileUtils *files = FileUtils::getInstance();
    const std::string full = files ? files->fullPathForFilename(caFilePath) : std::string();
    if (!full.empty() && files->isFileExist(full)) return full;
    std::fprintf(stderr, "WebSocket: CA file %s not found, the system trust store is used\n", caFilePath.c_str());
    return {};
}

bool closingOrClosed(WebSocket::ReadyState state) {
    return state == WebSocket::ReadyState::CLOSING || state == WebSocket::ReadyState::CLOSED;
}

void logAlreadyClosed(const WebSocket *ws) {
    std::fprintf(stderr, "WebSocket (%p) was closed, no need to close it again!\n", static_cast<const void *>(ws));
}

const std::string &emptyText() {
    static const std::string empty;
    return empty;
}

} // namespace

WebSocket::WebSocket() { liveSockets().push_back(this); }

WebSocket::~WebSocket() {
    auto &sockets = liveSockets();
    auto it = std::find(sockets.begin(), sockets.end(), this);
    if (it != sockets.end()) {
        sockets.erase(it);
    } else {
        std::fprintf(stderr,
                     "ERROR: WebSocket instance wasn't added to the container which saves websocket instances!\n");
    }
    delete _impl;
}

bool WebSocket::init(Delegate &delegate, const std::string &url, const std::vector<std::string> *protocols,
                     const std::string &caFilePath) {
    if (url.empty()) return false;
    auto scheduler = engineScheduler();
    if (!scheduler) {
        std::fprintf(stderr, "WebSocket: no engine thread to deliver events to\n");
        return false;
    }
    static const std::vector<std::string> none;
    auto *impl = new WebSocketImpl(url, protocols ? *protocols : none, trustAnchorFile(caFilePath), this, &delegate,
                                   scheduler);
    delete _impl;
    _impl = impl;
    return _impl != nullptr;
}

void WebSocket::send(const std::string &text) {
    if (getReadyState() != ReadyState::OPEN) {
        std::fprintf(stderr, "Couldn't send message since websocket wasn't opened!\n");
        return;
    }
    _impl->sendString(text);
}

void WebSocket::send(const unsigned char *bytes, uint32_t length) {
    if (getReadyState() != ReadyState::OPEN) {
        std::fprintf(stderr, "Couldn't send message since websocket wasn't opened!\n");
        return;
    }
    _impl->sendData(bytes, length);
}

void WebSocket::close() {
    if (closingOrClosed(getReadyState())) return logAlreadyClosed(this);
    _impl->close();
}

void WebSocket::closeAsync() { closeAsync(1000, ""); }

void WebSocket::closeAsync(int32_t code, const std::string &reason) {
    if (closingOrClosed(getReadyState())) return logAlreadyClosed(this);
    // Codes a client may send; anything else would make the peer fail the connection.
    const bool sendable = (code == 1000 || (code >= 3000 && code <= 4999)) && reason.size() <= 123;
    _impl->closeAsync(sendable ? static_cast<uint16_t>(code) : 1000, sendable ? reason : std::string());
}

// Without an adapter (init refused or never called) a socket counts as closed.
WebSocket::ReadyState WebSocket::getReadyState() const { return _impl ? _impl->getReadyState() : ReadyState::CLOSED; }
const std::string &WebSocket::getUrl() const { return _impl ? _impl->getUrl() : emptyText(); }
const std::string &WebSocket::getProtocol() const { return _impl ? _impl->getProtocol() : emptyText(); }
WebSocket::Delegate *WebSocket::getDelegate() const { return _impl ? _impl->getDelegate() : nullptr; }
const std::string &WebSocket::getExtensions() const { return emptyText(); }

void WebSocket::closeAllConnections() {
    auto &sockets = liveSockets();
    const std::vector<WebSocket *> snapshot = sockets;
    for (WebSocket *ws : snapshot) {
        // A delegate may have destroyed a later socket of the snapshot.
        if (std::find(sockets.begin(), sockets.end(), ws) == sockets.end()) continue;
        if (closingOrClosed(ws->getReadyState())) {
            logAlreadyClosed(ws);
        } else {
            ws->_impl->close();
        }
    }
    sockets.clear();
}

} // namespace ox::network
