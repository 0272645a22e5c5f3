#include "gi/light-probe/TetGenProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/Log.h"
#include "gi/tetgen-helper/WholeTransfer.h"

namespace ox::gi {
namespace {

constexpr const char *HELPER = "ox-tetgen";

std::chrono::milliseconds timeLimit{30000};

// Beside the program when installed; in the build tree's program folder for the tests.
std::string helperPath() {
    char exe[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (n > 0) {
        const std::string path(exe, static_cast<size_t>(n));
        const std::string beside = path.substr(0, path.rfind('/') + 1) + HELPER;
        if (::access(beside.c_str(), X_OK) == 0) return beside;
    }
    return std::string(OX_HELPER_DIR "/") + HELPER;
}

// The input as a file in memory: the helper reads it at its own pace, so writing it can
// neither block on a full pipe nor raise SIGPIPE when the helper dies early.
int inputFile(const std::vector<double> &points) {
    const int fd = ::memfd_create("ox-tetgen-input", MFD_CLOEXEC);
    if (fd < 0) return -1;
    const auto count = static_cast<int32_t>(points.size() / 3);
    if (!writeAll(fd, &count, sizeof(count)) || !writeAll(fd, points.data(), sizeof(double) * 3 * size_t(count)) ||
        ::lseek(fd, 0, SEEK_SET) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

struct SpawnSetup {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
    SpawnSetup(int input, int output) {
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
        posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
        posix_spawnattr_init(&attributes);
        // Default handlers and no blocked signals, whatever the engine thread has set.
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup &) = delete;
    SpawnSetup &operator=(const SpawnSetup &) = delete;
};

void reap(pid_t pid, int *status) {
    while (::waitpid(pid, status, 0) < 0 && errno == EINTR) {
    }
}

// Reads the helper's answer until it closes its output or the deadline passes.
bool readAnswer(int fd, std::chrono::steady_clock::time_point deadline, std::vector<uint8_t> &received) {
    uint8_t chunk[1 << 16];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), INT32_MAX)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) return false; // the deadline passed
        if (ready < 0) return true;   // what arrived so far is judged as the answer
        const ssize_t n = ::read(fd, chunk, sizeof(chunk));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return true;
        received.insert(received.end(), chunk, chunk + n);
    }
}

} // namespace

void setTetGenTimeLimit(std::chrono::milliseconds limit) { timeLimit = std::max(limit, std::chrono::milliseconds(1)); }

std::chrono::milliseconds getTetGenTimeLimit() { return timeLimit; }

bool runTetGen(const std::vector<double> &points, std::vector<int> &tetrahedra) {
    const int input = inputFile(points);
    OX_FAIL_IF(input < 0, false, "Delaunay: no input file for TetGen (errno %d); no cells", errno);
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0) {
        OX_LOGE("Delaunay: no pipe for TetGen (errno %d); no cells", errno);
        ::close(input);
        return false;
    }
    const std::string path = helperPath();
    pid_t pid = 0;
    int spawned = 0;
    {
        SpawnSetup setup(input, output[1]);
        char *argv[] = {const_cast<char *>(HELPER), nullptr};
        char *envp[] = {nullptr};
        spawned = ::posix_spawn(&pid, path.c_str(), &setup.actions, &setup.attributes, argv, envp);
    }
    const auto started = std::chrono::steady_clock::now();
    ::close(input);
    ::close(output[1]);
    if (spawned != 0) {
        OX_LOGE("Delaunay: cannot start %s (%s); no cells", path.c_str(), std::strerror(spawned));
        ::close(output[0]);
        return false;
    }
    std::vector<uint8_t> received;
    const bool answered = readAnswer(output[0], started + timeLimit, received);
    ::close(output[0]);
    int status = 0;
    if (!answered) {
        ::kill(pid, SIGKILL);
        reap(pid, &status);
        OX_LOGW("Delaunay: TetGen ran longer than %lld ms; no cells", static_cast<long long>(timeLimit.count()));
        return false;
    }
    reap(pid, &status);
    int32_t count = 0;
    OX_WARN_FAIL_IF(!WIFEXITED(status) || WEXITSTATUS(status) != 0 || received.size() < sizeof(count), false,
                    "Delaunay: TetGen failed on these probes; no cells");
    std::memcpy(&count, received.data(), sizeof(count));
    OX_WARN_FAIL_IF(count < 0, false, "Delaunay: TetGen failed with code %d; no cells", -1 - count);
    OX_FAIL_IF(received.size() != sizeof(count) + sizeof(int) * 4 * static_cast<size_t>(count), false,
               "Delaunay: TetGen's answer was cut short; no cells");
    tetrahedra.resize(4 * static_cast<size_t>(count));
    std::memcpy(tetrahedra.data(), received.data() + sizeof(count), sizeof(int) * tetrahedra.size());
    return true;
}

} // namespace ox::gi
