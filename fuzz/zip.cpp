// Zip archives read from memory: open, walk every entry and read the cached ones.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "FuzzCheck.h"
#include "base/Log.h"
#include "base/ZipUtils.h"

namespace {

bool readEveryEntry(ox::ZipFile &zip) {
    bool whole = true;
    int walked = 0;
    for (std::string name = zip.getFirstFilename(); !name.empty() && walked < 64; name = zip.getNextFilename()) {
        ++walked;
        if (zip.fileExists(name)) {
            uint32_t length = 0;
            unsigned char *bytes = zip.getFileData(name, &length);
            whole = whole && (bytes != nullptr || name.back() == '/');
            std::free(bytes);
        }
    }
    return whole;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ox::Log::slogLevel = 0;
    if (size > UINT32_MAX) {
        return 0;
    }
    std::unique_ptr<ox::ZipFile> zip(ox::ZipFile::createWithBuffer(data, static_cast<uint32_t>(size)));
    if (!zip) {
        ox::fuzz::verdict(false);
        return 0;
    }
    ox::fuzz::verdict(readEveryEntry(*zip));
    zip->setFilter("a");
    return 0;
}
