#include <gtest/gtest.h>

#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/TerminationSignals.h"

namespace ox::test {
namespace {

// Both signals of a thread of `pid` were taken from its queue (their handlers run or ran).
bool nothingPending(pid_t pid, pid_t tid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigPnd:", 0) == 0) return line.find_first_not_of("0\t ", 7) == std::string::npos;
    }
    return false;
}

// SIGTERM and SIGINT handled at the same moment on two threads (a terminal and a session manager
// closing the game together) are the one request: neither ends the process, and the loop takes one
// close. Each trial is a child process of its own, as the request comes once in a process; on two
// running threads the handlers overlap in most trials.
TEST(TerminationSignals, TwoSignalsHandledAtOnceOnTwoThreadsAreOneRequest) {
    constexpr int TRIALS = 20;
    int killed = 0;
    for (int trial = 0; trial < TRIALS; ++trial) {
        int tidPipe[2];
        int goPipe[2];
        ASSERT_EQ(::pipe(tidPipe), 0);
        ASSERT_EQ(::pipe(goPipe), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The tests before this one may have closed a game in this process.
            TerminationSignals::reset();
            TerminationSignals::install();
            std::atomic<bool> stop{false};
            std::atomic<int> ready{0};
            std::array<pid_t, 2> tids{};
            std::vector<std::thread> spinners;
            for (size_t i = 0; i < tids.size(); ++i) {
                spinners.emplace_back([&, i] {
                    tids[i] = static_cast<pid_t>(::syscall(SYS_gettid));
                    ++ready;
                    while (!stop) {
                    }
                });
            }
            while (ready < 2) {
            }
            const bool told = ::write(tidPipe[1], tids.data(), sizeof(tids)) == sizeof(tids);
            char go = 0;
            const bool released = ::read(goPipe[0], &go, 1) == 1;
            stop = true;
            for (std::thread &t : spinners) t.join();
            const bool one = TerminationSignals::takeCloseRequest() && !TerminationSignals::takeCloseRequest();
            ::_exit(told && released && one ? 0 : 3);
        }
        std::array<pid_t, 2> tids{};
        ASSERT_EQ(::read(tidPipe[0], tids.data(), sizeof(tids)), static_cast<ssize_t>(sizeof(tids)));
        ::syscall(SYS_tgkill, child, tids[0], SIGTERM);
        ::syscall(SYS_tgkill, child, tids[1], SIGINT);
        // The loop (here the child's main thread) may take the request only once both were handled:
        // a signal that comes after that is rightly another one.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int status = 0;
        bool ended = false;
        while (!(ended = ::waitpid(child, &status, WNOHANG) == child) &&
               !(nothingPending(child, tids[0]) && nothingPending(child, tids[1])) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!ended) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the handlers' few instructions
            const char go = 1;
            EXPECT_EQ(::write(goPipe[1], &go, 1), 1);
            ended = ::waitpid(child, &status, 0) == child;
        }
        for (int fd : {tidPipe[0], tidPipe[1], goPipe[0], goPipe[1]}) ::close(fd);
        ASSERT_TRUE(ended);
        if (WIFSIGNALED(status)) {
            ++killed;
        } else {
            EXPECT_EQ(WEXITSTATUS(status), 0) << "trial " << trial;
        }
    }
    EXPECT_EQ(killed, 0) << "of " << TRIALS << " trials";
}

} // namespace
} // namespace ox::test
