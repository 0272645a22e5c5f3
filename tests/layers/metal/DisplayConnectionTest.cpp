#include "layers/metal/Metal.h"
#include "layers/metal/MetalTesting.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Sets an environment variable for the life of the object, then puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const std::string &value) : _name(name) {
        if (const char *old = std::getenv(name)) _old = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (_old) {
            setenv(_name, _old->c_str(), 1);
        } else {
            unsetenv(_name);
        }
    }

private:
    const char *_name;
    std::optional<std::string> _old;
};

// An X display whose server takes every connection and stops reading from it at once, as a
// server does that is going away: the client's first write fails with EPIPE and raises SIGPIPE
// on the writing thread. Vulkan's loader may bring implicit layers that talk to the display
// while devices are listed (Mesa's device selection layer does). An X client reads its
// authority file between connecting and writing; that file is a FIFO here which opens only once
// the server stopped reading, so the client never writes into a connection that still reads
// (it would then wait for an answer for ever).
class ClosingDisplay {
public:
    ClosingDisplay() {
        const int base = 3000 + static_cast<int>(getpid() % 3000);
        for (int n = base; n < base + 50 && _listener < 0; ++n) {
            int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // The abstract name X clients try first on Linux.
            const std::string name = "/tmp/.X11-unix/X" + std::to_string(n);
            std::memcpy(address.sun_path + 1, name.data(), name.size());
            const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
            if (bind(fd, reinterpret_cast<sockaddr *>(&address), length) == 0 && listen(fd, 8) == 0) {
                _listener = fd;
                display = ":" + std::to_string(n);
            } else {
                close(fd);
            }
        }
        authority = ::testing::TempDir() + "ox_closing_xauth_" + std::to_string(getpid());
        unlink(authority.c_str());
        if (_listener >= 0 && mkfifo(authority.c_str(), 0600) == 0) _server = std::thread([this] { serve(); });
    }
    ~ClosingDisplay() {
        _stop = true;
        if (_server.joinable()) _server.join();
        for (int client : _clients) close(client);
        if (_listener >= 0) close(_listener);
        unlink(authority.c_str());
    }
    bool ready() const { return _server.joinable(); }
    int connections() const { return _connections.load(); }

    std::string display;
    std::string authority;

private:
    void serve() {
        while (!_stop) {
            pollfd waiting{_listener, POLLIN, 0};
            if (poll(&waiting, 1, 20) <= 0) continue;
            int client = accept(_listener, nullptr, nullptr);
            if (client < 0) continue;
            // Kept open, so the client sees no hang-up before it writes.
            shutdown(client, SHUT_RD);
            _clients.push_back(client);
            ++_connections;
            // Now the client may read its (empty) authority file, and write.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!_stop && std::chrono::steady_clock::now() < deadline) {
                int fifo = open(authority.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fifo >= 0) {
                    close(fifo);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }

    int _listener{-1};
    std::thread _server;
    std::vector<int> _clients; // the server thread's until it is joined
    std::atomic<bool> _stop{false};
    std::atomic<int> _connections{0};
};

// A display server that drops its connection must not end the program that asked for a device:
// the write into the dropped connection raises SIGPIPE on the writing thread.
TEST(MetalDisplayConnection, ADisplayThatStopsReadingDoesNotEndTheProgram) {
    ClosingDisplay server;
    ASSERT_TRUE(server.ready());
    {
        ScopedEnv display("DISPLAY", server.display);
        ScopedEnv authority("XAUTHORITY", server.authority);
        mtl::Ref<mtl::Device> device = mtl::createSystemDefaultDevice();
        EXPECT_TRUE(device) << "the device does not depend on the display";
    }
    // Only meaningful where something in the Vulkan set-up talks to the display.
    if (server.connections() == 0) GTEST_SKIP() << "nothing in the Vulkan set-up connected to the display";
}

} // namespace
