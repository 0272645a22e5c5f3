#pragma once

#include <sys/resource.h>

#include <csignal>

namespace ox::test {

// While it lasts, no regular file grows past `bytes`: writes fail as on a full disk (EFBIG instead
// of ENOSPC, on every thread of the process), and files can still be created. A test whose code
// under test might write without end runs under one, so that a fault fills no disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &_saved);
        _savedSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = _saved;
        limit.rlim_cur = bytes;
        _applied = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &_saved);
        std::signal(SIGXFSZ, _savedSignal);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool applied() const { return _applied; }

private:
    rlimit _saved{};
    void (*_savedSignal)(int){nullptr};
    bool _applied{false};
};

} // namespace ox::test
