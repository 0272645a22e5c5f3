#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace ox::gi {

// Moves all `size` bytes through `fd` with ::read or ::write, resuming after signals; false on an
// error or when the other end closes first. Shared by the engine and the TetGen helper program.
template <typename Byte, typename Transfer>
bool transferAll(Transfer transfer, int fd, Byte *bytes, size_t size) {
    while (size > 0) {
        const ssize_t n = transfer(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

inline bool readAll(int fd, void *data, size_t size) {
    return transferAll(::read, fd, static_cast<uint8_t *>(data), size);
}

inline bool writeAll(int fd, const void *data, size_t size) {
    return transferAll(::write, fd, static_cast<const uint8_t *>(data), size);
}

} // namespace ox::gi
