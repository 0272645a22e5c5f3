#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/TestCertificates.h"

extern char **environ;

namespace ox::test {

// The Python test server of tests/support, started on 127.0.0.1 and a free port; stopped
// (this process's child only) when the object goes.
class TestHttpServer {
public:
    // With a certificate and key, the server speaks TLS. Another loopback address serves where
    // 127.0.0.1 is treated specially (libcurl counts it as a secure context for cookies).
    explicit TestHttpServer(const std::string &cert = {}, const std::string &key = {}, const std::string &host = "127.0.0.1")
        : _host(host) {
        const std::string script = std::string(OX_TEST_SUPPORT_DIR) + "/http_test_server.py";
        std::vector<std::string> argv{"python3", script, "--host", _host};
        if (!cert.empty()) {
            argv.push_back(cert);
            argv.push_back(key);
        }
        start(argv);
    }
    // Another server script of the same kind: prints its port first, serves until killed.
    explicit TestHttpServer(const std::vector<std::string> &command) : _host("127.0.0.1") { start(command); }
    ~TestHttpServer() {
        if (_pid > 0) {
            ::kill(_pid, SIGTERM);
            ::waitpid(_pid, nullptr, 0);
        }
    }
    TestHttpServer(const TestHttpServer &) = delete;
    TestHttpServer &operator=(const TestHttpServer &) = delete;

    int port() const { return _port; }
    std::string url(const std::string &path, const char *scheme = "http") const {
        return std::string(scheme) + "://" + _host + ":" + std::to_string(_port) + path;
    }

private:
    void start(const std::vector<std::string> &command) {
        int out[2];
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<const char *> argv;
        for (const auto &arg : command) argv.push_back(arg.c_str());
        argv.push_back(nullptr);
        if (posix_spawnp(&_pid, "python3", &actions, nullptr, const_cast<char *const *>(argv.data()), environ) != 0) {
            _pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (FILE *in = ::fdopen(out[0], "r")) {
            if (std::fscanf(in, "%d", &_port) != 1) _port = 0;
            std::fclose(in);
        } else {
            ::close(out[0]);
        }
    }

    std::string _host;
    pid_t _pid{-1};
    int _port{0};
};

// A port nothing listens on: bound, then closed.
inline int closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(addr);
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &length) == 0) {
        port = ntohs(addr.sin_port);
    }
    if (fd >= 0) ::close(fd);
    return port;
}

} // namespace ox::test
