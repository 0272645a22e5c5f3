// Zip archives read from memory: open, walk every entry and read the cached ones.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/Log.h"
#include "base/ZipUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ox::Log::slogLevel = 0;
    if (size > UINT32_MAX) {
        return 0;
    }
    std::unique_ptr<ox::ZipFile> zip(ox::ZipFile::createWithBuffer(data, static_cast<uint32_t>(size)));
    if (!zip) {
        return 0;
    }
    int walked = 0;
    for (std::string name = zip->getFirstFilename(); !name.empty() && walked < 64; name = zip->getNextFilename()) {
        ++walked;
        if (zip->fileExists(name)) {
            uint32_t length = 0;
            std::free(zip->getFileData(name, &length));
        }
    }
    zip->setFilter("a");
    return 0;
}
