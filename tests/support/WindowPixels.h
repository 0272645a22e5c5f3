#pragma once

// Reads what the X server shows in a window, with the xwd tool (package x11-apps).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace ox::test {

// Held by every test while it shows a window on the test run's X server, and by those that read
// their window back. Parallel test processes share that server, which runs no window manager:
// their windows open at the same place, a window shown later covers one being read back (and the
// read-back sees the other window), and windows going fullscreen or away disturb it too.
// Re-entrant within a process: a fixture and a test may both hold it. A death test's child that
// runs the test binary again works under its parent's hold: waiting for it would never end.
class WindowReadbackLock {
public:
    WindowReadbackLock() {
        if (holders()++ > 0 || !GTEST_FLAG_GET(internal_run_death_test).empty()) return;
        const char *display = std::getenv("DISPLAY");
        std::string path = "/tmp/ox-window-readback";
        for (const char *c = display ? display : ""; *c; ++c) path += (*c == '/' ? '_' : *c);
        descriptor() = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (descriptor() >= 0) ::flock(descriptor(), LOCK_EX);
    }
    ~WindowReadbackLock() {
        if (--holders() > 0 || descriptor() < 0) return;
        ::close(descriptor()); // closing releases the lock
        descriptor() = -1;
    }
    WindowReadbackLock(const WindowReadbackLock &) = delete;
    WindowReadbackLock &operator=(const WindowReadbackLock &) = delete;

private:
    // A second open and flock of the file in the same process would wait for the first.
    static int &holders() {
        static int count = 0;
        return count;
    }
    static int &descriptor() {
        static int fd = -1;
        return fd;
    }
};

// What X window `xid` shows, rows top first, three bytes (R, G, B) a pixel.
struct WindowImage {
    uint32_t width{0};
    uint32_t height{0};
    std::vector<uint8_t> rgb;

    const uint8_t *at(uint32_t x, uint32_t y) const { return &rgb[(size_t{y} * width + x) * 3]; }
};

// False when the window cannot be read.
inline bool readWindow(unsigned long xid, WindowImage *image) {
    const std::string command = "xwd -silent -id " + std::to_string(xid);
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    std::vector<uint8_t> dump;
    uint8_t chunk[4096];
    for (size_t n; (n = fread(chunk, 1, sizeof(chunk), pipe)) > 0;) dump.insert(dump.end(), chunk, chunk + n);
    pclose(pipe);
    // XWD: a header of big-endian 32-bit fields, the window name, a colour map, then rows.
    if (dump.size() < 100) return false;
    auto field = [&](size_t i) {
        const uint8_t *p = &dump[i * 4];
        return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
    };
    const uint32_t headerSize = field(0), width = field(4), height = field(5), byteOrder = field(7),
                   bitsPerPixel = field(11), bytesPerLine = field(12), colours = field(19);
    const size_t rows = headerSize + size_t{colours} * 12;
    if (bitsPerPixel != 32 || bytesPerLine < size_t{width} * 4 || rows + size_t{height} * bytesPerLine > dump.size()) return false;
    image->width = width;
    image->height = height;
    image->rgb.resize(size_t{width} * height * 3);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t *p = &dump[rows + y * bytesPerLine + x * 4];
            uint8_t *out = &image->rgb[(size_t{y} * width + x) * 3];
            // 0 is least significant byte first: B, G, R, unused.
            const std::array<uint8_t, 3> rgb =
                byteOrder == 0 ? std::array<uint8_t, 3>{p[2], p[1], p[0]} : std::array<uint8_t, 3>{p[1], p[2], p[3]};
            std::copy(rgb.begin(), rgb.end(), out);
        }
    }
    return true;
}

// The pixel of X window `xid` at (fx, fy), fractions of its width and height, as (R, G, B); zeros
// when it cannot be read.
inline std::array<uint8_t, 3> windowPixel(unsigned long xid, double fx, double fy) {
    WindowImage image;
    if (!(fx >= 0 && fx < 1 && fy >= 0 && fy < 1) || !readWindow(xid, &image)) return {};
    const uint8_t *p = image.at(static_cast<uint32_t>(fx * image.width), static_cast<uint32_t>(fy * image.height));
    return {p[0], p[1], p[2]};
}

// The pixel at the centre of X window `xid`.
inline std::array<uint8_t, 3> windowCentrePixel(unsigned long xid) { return windowPixel(xid, 0.5, 0.5); }

} // namespace ox::test
