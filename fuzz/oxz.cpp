// The OXZ texture container: header checks and the zlib payload.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "FuzzCheck.h"
#include "base/Log.h"
#include "base/ZipUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ox::Log::slogLevel = 0;
    if (size > UINT32_MAX) {
        return 0;
    }
    unsigned char *out = nullptr;
    const int n = ox::ZipUtils::inflateOXZBuffer(data, static_cast<uint32_t>(size), &out);
    ox::fuzz::verdict(n > 0);
    if (n > 0) {
        // Every byte handed out must have been written.
        unsigned sum = 0;
        for (int i = 0; i < n; ++i) {
            sum += out[i];
        }
        static volatile unsigned sink;
        sink = sum;
        (void)sink;
    }
    std::free(out);
    ox::ZipUtils::isOXZBuffer(data, static_cast<uint32_t>(size));
    return 0;
}
