#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

#include <minizip/unzip.h>

#include "base/Log.h"
#include "base/ZipUtils.h"
#include "base/FileUtils.h"

namespace ox {

namespace {

constexpr size_t CACHE_NAME_CAPACITY = 256;
constexpr size_t WALK_NAME_BUFFER = 1040;
constexpr size_t WALK_NAME_CAPACITY = 1025;

// The caller's bytes seen by minizip as a read-only file.
struct ZipMemorySource {
    const unsigned char *base{nullptr};
    uint32_t size{0};
    uint32_t limit{0};
    uint32_t offset{0};
    uint32_t grow{0};
};

voidpf memoryOpen(voidpf opaque, const char * /*filename*/, int mode) {
    // Archives are only ever read from memory.
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) {
        return nullptr;
    }
    auto *source = static_cast<ZipMemorySource *>(opaque);
    source->offset = 0;
    return source;
}

uLong memoryRead(voidpf /*opaque*/, voidpf stream, void *buf, uLong size) {
    auto *source = static_cast<ZipMemorySource *>(stream);
    const uLong left = source->limit - source->offset;
    const uLong n = size < left ? size : left;
    std::memcpy(buf, source->base + source->offset, n);
    source->offset += static_cast<uint32_t>(n);
    return n;
}

uLong memoryWrite(voidpf /*opaque*/, voidpf /*stream*/, const void * /*buf*/, uLong /*size*/) { return 0; }

long memoryTell(voidpf /*opaque*/, voidpf stream) { return static_cast<long>(static_cast<ZipMemorySource *>(stream)->offset); }

long memorySeek(voidpf /*opaque*/, voidpf stream, uLong offset, int origin) {
    auto *source = static_cast<ZipMemorySource *>(stream);
    uint64_t base = 0;
    switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
        case ZLIB_FILEFUNC_SEEK_CUR: base = source->offset; break;
        case ZLIB_FILEFUNC_SEEK_END: base = source->limit; break;
        default: return -1;
    }
    const uint64_t target = base + offset;
    if (target > source->limit) {
        return -1;
    }
    source->offset = static_cast<uint32_t>(target);
    return 0;
}

int memoryClose(voidpf /*opaque*/, voidpf /*stream*/) { return 0; }

int memoryError(voidpf /*opaque*/, voidpf /*stream*/) { return 0; }

void fill_memory_filefunc(zlib_filefunc_def *functions, ZipMemorySource *source) {
    functions->zopen_file = memoryOpen;
    functions->zread_file = memoryRead;
    functions->zwrite_file = memoryWrite;
    functions->ztell_file = memoryTell;
    functions->zseek_file = memorySeek;
    functions->zclose_file = memoryClose;
    functions->zerror_file = memoryError;
    functions->opaque = source;
}

struct ZipEntryLocation {
    unz_file_pos pos;
    uLong uncompressedSize;
};

} // namespace

struct ZipArchiveState {
    mutable std::recursive_mutex mutex;
    unzFile zipFile{nullptr};
    std::unique_ptr<ZipMemorySource> memory;
    std::unordered_map<std::string, ZipEntryLocation> fileList;
};

ZipFile::ZipFile() : _data(new ZipArchiveState) {}

ZipFile::ZipFile(const std::string &zipFile, const std::string &filter) : _data(new ZipArchiveState) {
    FileUtils *files = FileUtils::getInstance();
    const std::string path = files != nullptr ? files->getSuitableFOpen(zipFile) : zipFile;
    _data->zipFile = unzOpen(path.c_str());
    setFilter(filter);
}

ZipFile::~ZipFile() {
    {
        std::lock_guard<std::recursive_mutex> lock(_data->mutex);
        if (_data->zipFile != nullptr) {
            unzClose(_data->zipFile);
            _data->zipFile = nullptr;
        }
    }
    delete _data;
}

ZipFile *ZipFile::createWithBuffer(const void *buffer, uint32_t size) {
    auto *zip = new (std::nothrow) ZipFile();
    if (zip != nullptr && zip->initWithBuffer(buffer, size)) {
        return zip;
    }
    delete zip;
    return nullptr;
}

bool ZipFile::initWithBuffer(const void *buffer, uint32_t size) {
    if (buffer == nullptr || size == 0) {
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(_data->mutex);
    if (_data->zipFile != nullptr) {
        unzClose(_data->zipFile);
        _data->zipFile = nullptr;
    }
    _data->memory = std::make_unique<ZipMemorySource>();
    _data->memory->base = static_cast<const unsigned char *>(buffer);
    _data->memory->size = size;
    _data->memory->limit = size;
    zlib_filefunc_def functions{};
    fill_memory_filefunc(&functions, _data->memory.get());
    _data->zipFile = unzOpen2(nullptr, &functions);
    if (_data->zipFile == nullptr) {
        return false;
    }
    setFilter(std::string());
    return true;
}

bool ZipFile::setFilter(const std::string &filter) {
    std::lock_guard<std::recursive_mutex> lock(_data->mutex);
    if (_data->zipFile == nullptr) {
        return false;
    }
    _data->fileList.clear();
    char name[CACHE_NAME_CAPACITY + 1];
    unz_file_info info;
    int err = unzGoToFirstFile(_data->zipFile);
    while (err == UNZ_OK) {
        err = unzGetCurrentFileInfo(_data->zipFile, &info, name, CACHE_NAME_CAPACITY, nullptr, 0, nullptr, 0);
        if (err != UNZ_OK) {
            break;
        }
        name[info.size_filename < CACHE_NAME_CAPACITY ? info.size_filename : CACHE_NAME_CAPACITY] = '\0';
        unz_file_pos pos;
        if (unzGetFilePos(_data->zipFile, &pos) == UNZ_OK &&
            (filter.empty() || std::strncmp(name, filter.c_str(), filter.length()) == 0)) {
            _data->fileList[name] = ZipEntryLocation{pos, info.uncompressed_size};
        }
        err = unzGoToNextFile(_data->zipFile);
    }
    return true;
}

bool ZipFile::fileExists(const std::string &fileName) const {
    std::lock_guard<std::recursive_mutex> lock(_data->mutex);
    return _data->fileList.count(fileName) != 0;
}

namespace {

// Opens the cached entry as minizip's current file; its size checked against what deflate allows.
bool openEntry(unzFile zip, const std::unordered_map<std::string, ZipEntryLocation> &list, const std::string &name,
               uint32_t *size) {
    if (zip == nullptr || name.empty()) {
        return false;
    }
    const auto it = list.find(name);
    if (it == list.end()) {
        return false;
    }
    unz_file_pos pos = it->second.pos;
    unz_file_info info;
    if (unzGoToFilePos(zip, &pos) != UNZ_OK ||
        unzGetCurrentFileInfo(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        return false;
    }
    if (!ZipUtils::entrySizeAllowed(info.uncompressed_size, info.compressed_size, name)) {
        return false;
    }
    if (unzOpenCurrentFile(zip) != UNZ_OK) {
        return false;
    }
    *size = static_cast<uint32_t>(info.uncompressed_size);
    return true;
}

// Reads the whole open entry; closing it checks the CRC.
bool readEntry(unzFile zip, void *buffer, uint32_t size) {
    bool ok = true;
    if (size > 0) {
        const int n = unzReadCurrentFile(zip, buffer, size);
        ok = n >= 0 && static_cast<uint32_t>(n) == size;
    }
    if (ok) {
        // Nothing may follow the declared size.
        char probe;
        ok = unzReadCurrentFile(zip, &probe, 1) == 0;
    }
    return unzCloseCurrentFile(zip) == UNZ_OK && ok;
}

} // namespace

unsigned char *ZipFile::getFileData(const std::string &fileName, uint32_t *size) {
    if (size != nullptr) {
        *size = 0;
    }
    std::lock_guard<std::recursive_mutex> lock(_data->mutex);
    uint32_t length = 0;
    if (!openEntry(_data->zipFile, _data->fileList, fileName, &length)) {
        return nullptr;
    }
    auto *buffer = static_cast<unsigned char *>(std::malloc(length == 0 ? 1 : length));
    if (buffer == nullptr) {
        unzCloseCurrentFile(_data->zipFile);
        return nullptr;
    }
    if (!readEntry(_data->zipFile, buffer, length)) {
        std::free(buffer);
        return nullptr;
    }
    if (size != nullptr) {
        *size = length;
    }
    return buffer;
}

bool ZipFile::getFileData(const std::string &fileName, ResizableBuffer *buffer) {
    std::lock_guard<std::recursive_mutex> lock(_data->mutex);
    uint32_t length = 0;
    if (buffer == nullptr || !openEntry(_data->zipFile, _data->fileList, fileName, &length)) {
        return false;
    }
    buffer->resize(length);
    if (length > 0 && buffer->buffer() == nullptr) {
        unzCloseCurrentFile(_data->zipFile);
        return false;
    }
    return readEntry(_data->zipFile, buffer->buffer(), length);
}

std::string ZipFile::getFirstFilename() {
    std::lock_guard<std::recursive_mutex> lock(_data->mutex);
    if (_data->zipFile == nullptr || unzGoToFirstFile(_data->zipFile) != UNZ_OK) {
        return {};
    }
    std::string path;
    unz_file_info info;
    getCurrentFileInfo(&path, &info);
    return path;
}

std::string ZipFile::getNextFilename() {
    std::lock_guard<std::recursive_mutex> lock(_data->mutex);
    if (_data->zipFile == nullptr || unzGoToNextFile(_data->zipFile) != UNZ_OK) {
        return {};
    }
    std::string path;
    unz_file_info info;
    getCurrentFileInfo(&path, &info);
    return path;
}

int ZipFile::getCurrentFileInfo(std::string *filename, unz_file_info_s *info) {
    std::lock_guard<std::recursive_mutex> lock(_data->mutex);
    if (_data->zipFile == nullptr) {
        filename->clear();
        return UNZ_PARAMERROR;
    }
    char path[WALK_NAME_BUFFER];
    const int ret = unzGetCurrentFileInfo(_data->zipFile, info, path, WALK_NAME_CAPACITY, nullptr, 0, nullptr, 0);
    if (ret != UNZ_OK) {
        filename->clear();
        return ret;
    }
    path[info->size_filename < WALK_NAME_CAPACITY ? info->size_filename : WALK_NAME_CAPACITY] = '\0';
    filename->assign(path);
    return ret;
}

} // namespace ox
