// The chunked mipmap container and the ASTC and PKM headers.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "FuzzCheck.h"
#include "base/TextureHeaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    bool taken = false;
    if (ox::isCompressedMipmap(data, size)) {
        // The magic is four bytes; the chunk count after it is there only in longer input.
        uint32_t count = 0;
        if (size >= 8) std::memcpy(&count, data + 4, sizeof(count));
        taken = size >= 8;
        for (uint32_t i = 0; i < 8; ++i) {
            uint32_t length = 0;
            unsigned char *chunk = getChunk(data, size, i, &length);
            if (chunk == nullptr) {
                taken = taken && i >= count;
                break;
            }
            std::free(chunk);
        }
        uint32_t length = 0;
        std::free(getChunk(data, size, UINT32_MAX - 1, &length));
    }
    if (ox::isValidAstcHeader(data, size)) {
        taken = true;
        ox::astcImageWidth(data);
        ox::astcImageHeight(data);
    }
    if (etc1_pkm_is_valid(data, size)) {
        taken = true;
        etc1_pkm_get_width(data);
        etc1_pkm_get_height(data);
    }
    if (etc2_pkm_is_valid(data, size)) {
        taken = true;
        etc2_pkm_get_format(data);
    }
    ox::fuzz::verdict(taken);
    return 0;
}
