#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/TestCertificates.h"

extern char **environ;

namespace ox::test {

// A Python test peer (tests/network/ws_peer.py unless told otherwise) in a process of its own;
// collects the lines it prints.
class PeerProcess {
public:
    explicit PeerProcess(std::vector<std::string> args = {}) : PeerProcess(OX_WS_PEER, std::move(args)) {}
    PeerProcess(const std::string &script, std::vector<std::string> args) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        std::vector<std::string> argv{OX_PEER_PYTHON, script};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char *> raw;
        for (auto &a : argv) raw.push_back(a.data());
        raw.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        if (posix_spawn(&_pid, raw[0], &actions, nullptr, raw.data(), environ) != 0) _pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        _reader = std::thread([this, fd = fds[0]] { readLines(fd); });
        std::string first;
        if (waitFor("PORT ", &first)) {
            std::istringstream numbers(first.substr(5));
            for (int p = 0; numbers >> p;) ports.push_back(p);
            ports.resize(std::max<size_t>(ports.size(), 4));
            port = ports[0];
            stallPort = ports[1];
            roguePort = ports[2];
            deafPort = ports[3];
        }
    }
    ~PeerProcess() {
        if (_pid > 0) {
            ::kill(_pid, SIGKILL);
            ::waitpid(_pid, nullptr, 0);
        }
        if (_reader.joinable()) _reader.join();
    }
    PeerProcess(const PeerProcess &) = delete;
    PeerProcess &operator=(const PeerProcess &) = delete;

    // Waits (calling idle between looks) until a line holding needle arrives.
    bool waitFor(const std::string &needle, std::string *line = nullptr,
                 const std::function<void()> &idle = nullptr) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        std::unique_lock<std::mutex> lock(_mutex);
        for (;;) {
            for (const auto &l : _lines) {
                if (l.find(needle) != std::string::npos) {
                    if (line) *line = l;
                    return true;
                }
            }
            if (std::chrono::steady_clock::now() > deadline || _ended) return false;
            if (idle) {
                lock.unlock();
                idle();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                lock.lock();
            } else {
                _changed.wait_for(lock, std::chrono::milliseconds(20));
            }
        }
    }
    std::vector<std::string> lines() {
        std::lock_guard<std::mutex> lock(_mutex);
        return _lines;
    }

    std::vector<int> ports; // every port of the PORT line
    int port{0};
    int stallPort{0};
    int roguePort{0};
    int deafPort{0}; // ws_peer.py: accepts the upgrade, then never reads

private:
    void readLines(int fd) {
        std::string pending;
        char buffer[4096];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
            pending.append(buffer, static_cast<size_t>(n));
            std::lock_guard<std::mutex> lock(_mutex);
            for (size_t eol; (eol = pending.find('\n')) != std::string::npos; pending.erase(0, eol + 1)) {
                _lines.push_back(pending.substr(0, eol));
            }
            _changed.notify_all();
        }
        ::close(fd);
        std::lock_guard<std::mutex> lock(_mutex);
        _ended = true;
        _changed.notify_all();
    }

    pid_t _pid{-1};
    std::thread _reader;
    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<std::string> _lines;
    bool _ended{false};
};

} // namespace ox::test
