#include "gi/light-probe/TetGenProcess.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ProbeClouds.h"
#include "gi/light-probe/Delaunay.h"
#include "support/CaptureStdout.h"

namespace ox::gi {
namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t PAGE = 4096;

std::string readFile(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A child of this process running the named program, or 0.
pid_t childNamed(const std::string &name) {
    DIR *proc = opendir("/proc");
    if (!proc) return 0;
    pid_t found = 0;
    while (dirent *entry = readdir(proc)) {
        const pid_t pid = std::atoi(entry->d_name);
        if (pid <= 0) continue;
        // "pid (comm) state ppid ..."
        const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
        const size_t close = stat.rfind(')');
        const size_t open = stat.find('(');
        if (close == std::string::npos || open == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == getpid() && stat.substr(open + 1, close - open - 1) == name) {
            found = pid;
            break;
        }
    }
    closedir(proc);
    return found;
}

std::set<std::string> openFiles(pid_t pid) {
    std::set<std::string> fds;
    if (DIR *dir = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str())) {
        while (dirent *entry = readdir(dir)) {
            if (entry->d_name[0] != '.') fds.insert(entry->d_name);
        }
        closedir(dir);
    }
    return fds;
}

std::vector<Vertex> bigCloud() { return test::toProbes(test::randomCloud(31, 60000, 100.0F)); }

// TetGen works in its own program: it sees only its input and output (not a file this process
// left open), may write no core file, and is stopped at the time limit.
TEST(TetGenProcess, TheHelperSeesNoOtherFilesWritesNoCoreAndIsStoppedInTime) {
    const int leftOpen = ::open("/dev/null", O_RDONLY); // no close-on-exec
    ASSERT_GE(leftOpen, 0);
    std::atomic<bool> done{false};
    size_t cells = 0;
    double fullRun = 0; // seconds
    std::thread builder([&] {
        auto probes = bigCloud();
        const auto started = Clock::now();
        cells = Delaunay(probes).build().size();
        fullRun = std::chrono::duration<double>(Clock::now() - started).count();
        done = true;
    });
    pid_t helper = 0;
    while (!done && helper == 0) {
        helper = childNamed("ox-tetgen");
        if (helper == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (helper == 0) builder.join();
    ASSERT_NE(helper, 0) << "no helper program ran";
    // The helper lowers its limit first thing; look until it has or is gone.
    const std::string noCore = "Max core file size        0                    0";
    std::string limits;
    std::set<std::string> files;
    while (!done && limits.find(noCore) == std::string::npos) {
        limits = readFile("/proc/" + std::to_string(helper) + "/limits");
        files = openFiles(helper);
    }
    builder.join();
    ::close(leftOpen);
    EXPECT_GT(cells, 0U);
    EXPECT_NE(limits.find(noCore), std::string::npos) << limits;
    // Standard input, output and error only (error is inherited; read as far as visible).
    for (const std::string &fd : files) EXPECT_TRUE(fd == "0" || fd == "1" || fd == "2") << "fd " << fd;

    const auto limit = getTetGenTimeLimit();
    setTetGenTimeLimit(std::chrono::milliseconds(20));
    auto probes = bigCloud();
    std::vector<Tetrahedron> none;
    const auto started = Clock::now();
    const std::string log = ox::test::captureStdout([&] { none = Delaunay(probes).build(); });
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    setTetGenTimeLimit(limit);
    EXPECT_TRUE(none.empty());
    EXPECT_NE(log.find("TetGen ran longer than 20 ms"), std::string::npos) << log;
    // Against the full run timed above (2-3 s here, the helper alone 0.7-1.1 s): the stopped one
    // ends in a small part of it (0.07 s here).
    EXPECT_LT(seconds, fullRun / 10) << "stopped after " << seconds << " s, a full run takes " << fullRun << " s";
    EXPECT_EQ(childNamed("ox-tetgen"), 0) << "the stopped helper was not reaped";
}

// Page faults this thread takes while it writes one byte into every page of `memory`.
long faultsWriting(char *memory, size_t size, char value) {
    rusage before{};
    ::getrusage(RUSAGE_THREAD, &before);
    for (size_t i = 0; i < size; i += PAGE) memory[i] = value;
    rusage after{};
    ::getrusage(RUSAGE_THREAD, &after);
    return after.ru_minflt - before.ru_minflt;
}

// Starting the helper does not copy this process: a fork would share every page of this
// process with the child, write-protected, and each later write would fault to take its page
// back (and the copy costs time that grows with the memory in use). Counted, not timed: this
// thread's page faults while it writes over 256 MiB it already wrote, before and after a start.
TEST(TetGenProcess, StartingTheHelperDoesNotCopyThisProcess) {
    constexpr size_t SIZE = size_t{256} << 20;
    void *mapped = ::mmap(nullptr, SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto *memory = static_cast<char *>(mapped);
    // Small pages: a fork then costs one fault a page, not one per huge page.
    ::madvise(memory, SIZE, MADV_NOHUGEPAGE);
    faultsWriting(memory, SIZE, 1);
    const long settled = faultsWriting(memory, SIZE, 2);
    auto probes = test::toProbes(test::unitTetrahedron());
    EXPECT_EQ(Delaunay(probes).build().size(), 5U);
    const long afterStart = faultsWriting(memory, SIZE, 3);
    constexpr long PAGES = static_cast<long>(SIZE / PAGE);
    EXPECT_LT(settled, PAGES / 100);
    EXPECT_LT(afterStart, settled + PAGES / 100) << "of " << PAGES << " pages";
    ::munmap(mapped, SIZE);
}

} // namespace
} // namespace ox::gi
