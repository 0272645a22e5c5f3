#include "KeepAliveServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ox::bench {

KeepAliveServer::KeepAliveServer(size_t bodySize, size_t headerFields) {
    std::string fields;
    static constexpr char DIGITS[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (size_t i = 0; i < headerFields / 2; ++i) {
        std::string name;
        for (size_t v = i;; v /= 36) {
            name.insert(name.begin(), DIGITS[v % 36]);
            if (v < 36) break;
        }
        fields += name + ":a\r\n" + name + ":b\r\n";
    }
    _response = "HTTP/1.1 200 OK\r\n" + fields + "Content-Type: application/octet-stream\r\nContent-Length: " +
                std::to_string(bodySize) + "\r\n\r\n" + std::string(bodySize, 'b');
    _listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(addr);
    if (_listenFd < 0 || ::bind(_listenFd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0 ||
        ::listen(_listenFd, SOMAXCONN) != 0 || ::getsockname(_listenFd, reinterpret_cast<sockaddr *>(&addr), &length) != 0) {
        return;
    }
    _port = ntohs(addr.sin_port);
    _acceptor = std::thread(&KeepAliveServer::acceptLoop, this);
}

KeepAliveServer::~KeepAliveServer() {
    _stopping = true;
    if (_listenFd >= 0) ::shutdown(_listenFd, SHUT_RDWR);
    if (_acceptor.joinable()) _acceptor.join();
    {
        std::lock_guard<std::mutex> lock(_mutex);
        for (int fd : _connections) ::shutdown(fd, SHUT_RDWR);
    }
    for (auto &worker : _workers) worker.join(); // only the acceptor adds workers, and it has ended
    if (_listenFd >= 0) ::close(_listenFd);
}

void KeepAliveServer::acceptLoop() {
    while (!_stopping) {
        const int fd = ::accept4(_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) break;
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        std::lock_guard<std::mutex> lock(_mutex);
        _connections.push_back(fd);
        _workers.emplace_back(&KeepAliveServer::serve, this, fd);
    }
}

void KeepAliveServer::serve(int fd) {
    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0) break;
        pending.append(buffer, static_cast<size_t>(n));
        // Requests carry no body here: each ends at its blank line.
        for (size_t end; (end = pending.find("\r\n\r\n")) != std::string::npos;) {
            pending.erase(0, end + 4);
            size_t sent = 0;
            while (sent < _response.size()) {
                const ssize_t w = ::send(fd, _response.data() + sent, _response.size() - sent, MSG_NOSIGNAL);
                if (w <= 0) return;
                sent += static_cast<size_t>(w);
            }
        }
    }
    ::close(fd);
}

} // namespace ox::bench
