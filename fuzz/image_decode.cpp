// Any bytes handed to the image loader: wrappers, detection and every decoder behind it.
#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "base/Log.h"
#include "platform/io/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ox::Log::slogLevel = 0;
    auto *image = new ox::Image();
    image->addRef();
    const bool taken = image->initWithImageData(data, static_cast<uint32_t>(size)) && image->getData() != nullptr;
    ox::fuzz::verdict(taken);
    if (taken) {
        // Touch the whole block so a length that overstates the allocation shows up.
        volatile unsigned char sink = 0;
        for (uint32_t i = 0; i < image->getDataLen(); i += 4096) {
            sink = sink ^ image->getData()[i];
        }
        sink = sink ^ image->getData()[image->getDataLen() - 1];
    }
    image->release();
    return 0;
}
