// Gzip and zlib streams, from memory and as a whole gzip file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include <zlib.h>

#include "FuzzCheck.h"
#include "base/Log.h"
#include "base/ZipUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ox::Log::slogLevel = 0;
    if (size > UINT32_MAX) {
        return 0;
    }
    unsigned char *out = nullptr;
    // A small hint makes the output grow through many reallocations.
    uint32_t inflated = 0;
    const int status = ox::ZipUtils::inflateMemoryWithHint(data, static_cast<uint32_t>(size), &out, &inflated, 64);
    ox::fuzz::verdict(status == Z_OK);
    std::free(out);

    static const int fd = memfd_create("gzip-fuzz", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    // Plain files are read through unchanged; only gzip data exercises the file reader.
    if (fd >= 0 && ox::ZipUtils::isGZipBuffer(data, static_cast<uint32_t>(size)) && ftruncate(fd, 0) == 0 && pwrite(fd, data, size, 0) == static_cast<ssize_t>(size)) {
        out = nullptr;
        ox::ZipUtils::inflateGZipFile(path.c_str(), &out);
        std::free(out);
    }
    return 0;
}
