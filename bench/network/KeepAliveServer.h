#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ox::bench {

// An HTTP/1.1 server on 127.0.0.1 that answers every request with the same body and keeps
// connections open; one thread per connection. With headerFields, the response carries that many
// short fields besides, every name twice ("k:a", "k:b").
class KeepAliveServer {
public:
    explicit KeepAliveServer(size_t bodySize, size_t headerFields = 0);
    ~KeepAliveServer();
    KeepAliveServer(const KeepAliveServer &) = delete;
    KeepAliveServer &operator=(const KeepAliveServer &) = delete;

    int port() const { return _port; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(_port) + "/data"; }

private:
    void acceptLoop();
    void serve(int fd);

    std::string _response;
    int _listenFd{-1};
    int _port{0};
    std::atomic<bool> _stopping{false};
    std::thread _acceptor;
    std::mutex _mutex;
    std::vector<int> _connections;
    std::vector<std::thread> _workers;
};

} // namespace ox::bench
