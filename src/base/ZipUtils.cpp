#include "base/ZipUtils.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <zlib.h>

#include "base/Log.h"
#include "base/FileUtils.h"

namespace ox {

namespace {

constexpr uint32_t DEFAULT_INFLATE_HINT = 256 * 1024;
constexpr uint32_t GZIP_FIRST_CHUNK = 512 * 1024;
constexpr uint32_t OXZ_HEADER_SIZE = 16;
// Window bits 15 plus 32: zlib and gzip wrappers are both recognised.
constexpr int AUTO_WRAPPER_WINDOW_BITS = 15 + 32;
// Deflate cannot expand data by more than about 1032:1, so no valid payload inflates beyond this.
constexpr uint64_t MAX_DEFLATE_RATIO = 1032;
constexpr uint64_t DEFLATE_SLACK = 1024;
constexpr uint64_t MAX_MEMORY_OUTPUT = uint64_t{1} << 31;

uint32_t readBE16(const unsigned char *p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }
uint32_t readBE32(const unsigned char *p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

// The file utilities may not be up yet (tools, tests): then paths are used as given.
std::string suitablePath(const char *path) {
    FileUtils *files = FileUtils::getInstance();
    return files != nullptr ? files->getSuitableFOpen(path) : std::string(path);
}

Data wholeFile(const char *path) {
    FileUtils *files = FileUtils::getInstance();
    return files != nullptr ? files->getDataFromFile(path) : Data();
}

} // namespace

uint32_t ZipUtils::encryptedPvrKeyParts[4] = {0, 0, 0, 0};
bool ZipUtils::encryptionKeyIsValid = false;

int ZipUtils::inflateMemoryWithHint(const unsigned char *in, uint32_t inLength, unsigned char **out,
                                    uint32_t *outLength, uint32_t outLengthHint, uint32_t outLimit) {
    *out = nullptr;
    *outLength = 0;
    // A zero hint could never grow by doubling.
    if (outLengthHint == 0 || in == nullptr) {
        return Z_BUF_ERROR;
    }
    // Room for one byte past the limit tells a stream that ends at the limit from one that goes
    // on. Output sizes are 32-bit: the buffer never grows past 2 GiB either way.
    const uint32_t capacityLimit = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{outLimit} + 1, MAX_MEMORY_OUTPUT));
    uint32_t bufferSize = std::min(outLengthHint, capacityLimit);
    *out = static_cast<unsigned char *>(std::malloc(bufferSize));
    if (*out == nullptr) {
        return Z_MEM_ERROR;
    }

    z_stream stream{};
    stream.next_in = const_cast<Bytef *>(in);
    stream.avail_in = inLength;
    stream.next_out = *out;
    stream.avail_out = bufferSize;
    int err = inflateInit2(&stream, AUTO_WRAPPER_WINDOW_BITS);
    if (err != Z_OK) {
        return err;
    }

    for (;;) {
        err = inflate(&stream, Z_NO_FLUSH);
        if (err == Z_STREAM_END && bufferSize - stream.avail_out <= outLimit) {
            *outLength = bufferSize - stream.avail_out;
            return inflateEnd(&stream);
        }
        if (err == Z_STREAM_END || (stream.avail_out == 0 && bufferSize >= capacityLimit)) {
            OX_LOGD("ZipUtils: output passes its limit of %u bytes", outLimit);
            inflateEnd(&stream);
            std::free(*out);
            *out = nullptr;
            return Z_BUF_ERROR;
        }
        if (err == Z_NEED_DICT) {
            err = Z_DATA_ERROR;
        }
        // With room left, a stall means the input ended before the stream did.
        if (err == Z_BUF_ERROR && stream.avail_out != 0) {
            err = Z_DATA_ERROR;
        }
        if (err != Z_OK && err != Z_BUF_ERROR) {
            inflateEnd(&stream);
            return err;
        }
        if (stream.avail_out != 0) {
            continue; // progress was made and there is room: inflate again
        }
        const auto grownSize = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{bufferSize} * 2, capacityLimit));
        auto *grown = static_cast<unsigned char *>(std::realloc(*out, grownSize));
        if (grown == nullptr) {
            OX_LOGD("ZipUtils: realloc failed");
            inflateEnd(&stream);
            std::free(*out);
            *out = nullptr;
            return Z_MEM_ERROR;
        }
        *out = grown;
        stream.next_out = grown + bufferSize;
        stream.avail_out = grownSize - bufferSize;
        bufferSize = grownSize;
    }
}

uint32_t ZipUtils::inflateMemoryWithHint(const unsigned char *in, uint32_t inLength, unsigned char **out,
                                         uint32_t outLengthHint, uint32_t outLimit) {
    uint32_t outLength = 0;
    const int err = inflateMemoryWithHint(in, inLength, out, &outLength, outLengthHint, outLimit);
    if (err == Z_OK && *out != nullptr) {
        return outLength;
    }
    switch (err) {
        case Z_VERSION_ERROR: OX_LOGD("ZipUtils: Incompatible zlib version!"); break;
        case Z_MEM_ERROR: OX_LOGD("ZipUtils: Out of memory while decompressing map data!"); break;
        case Z_DATA_ERROR: OX_LOGD("ZipUtils: Incorrect zlib compressed data!"); break;
        case Z_BUF_ERROR: break; // a zero hint, or an output past its limit (logged where it was met)
        default: OX_LOGD("ZipUtils: Unknown error while decompressing map data!"); break;
    }
    std::free(*out);
    *out = nullptr;
    return 0;
}

uint32_t ZipUtils::inflateMemory(const unsigned char *in, uint32_t inLength, unsigned char **out, uint32_t outLimit) {
    return inflateMemoryWithHint(in, inLength, out, DEFAULT_INFLATE_HINT, outLimit);
}

int ZipUtils::inflateGZipFile(const char *path, unsigned char **out, uint32_t outLimit) {
    *out = nullptr;
    const std::string fullPath = suitablePath(path);
    gzFile file = gzopen(fullPath.c_str(), "rb");
    if (file == nullptr) {
        OX_LOGD("ZipUtils: error open gzip file: %s", path);
        return -1;
    }

    unsigned char *buffer = nullptr;
    const auto fail = [&](const char *why, const char *name = "") {
        OX_LOGD("ZipUtils: %s%s", why, name);
        std::free(buffer);
        gzclose(file);
        return -1;
    };
    // The buffer never holds more than one byte past the limit: reaching that byte is the failure.
    const uint64_t room = uint64_t{outLimit} + 1;
    uint64_t chunk = std::min<uint64_t>(GZIP_FIRST_CHUNK, room);
    uint64_t total = chunk;
    buffer = static_cast<unsigned char *>(std::malloc(total));
    if (buffer == nullptr) return fail("out of memory");
    uint64_t count = 0;
    for (;;) {
        const int len = gzread(file, buffer + count, static_cast<unsigned>(chunk));
        if (len < 0) return fail("error in gzread");
        count += static_cast<uint32_t>(len);
        if (count > outLimit) return fail("gzip output passes its limit: ", path);
        if (static_cast<uint32_t>(len) < chunk) break;
        chunk = std::min(chunk * 2, room - count);
        // The result is an int: stop before the buffer could outgrow it.
        if (total + chunk > INT_MAX) return fail("gzip file too large: ", path);
        total += chunk;
        auto *grown = static_cast<unsigned char *>(std::realloc(buffer, total));
        if (grown == nullptr) return fail("out of memory");
        buffer = grown;
    }
    // gzread hands out what it could decode of a cut-off stream; only gzerror tells.
    int errnum = Z_OK;
    gzerror(file, &errnum);
    if (errnum != Z_OK) return fail("error in gzread");
    if (gzclose(file) != Z_OK) {
        OX_LOGD("ZipUtils: gzclose failed");
    }
    *out = buffer;
    return static_cast<int>(count);
}

bool ZipUtils::isGZipFile(const char *path) {
    const Data data = wholeFile(path);
    if (data.isNull()) {
        OX_LOGD("ZipUtils: loading file failed");
        return false;
    }
    return isGZipBuffer(data.getBytes(), data.getSize());
}

bool ZipUtils::isGZipBuffer(const unsigned char *buffer, uint32_t len) {
    return buffer != nullptr && len >= 2 && buffer[0] == 0x1F && buffer[1] == 0x8B;
}

bool ZipUtils::isOXZFile(const char *path) {
    const Data data = wholeFile(path);
    if (data.isNull()) {
        OX_LOGD("ZipUtils: loading file failed");
        return false;
    }
    return isOXZBuffer(data.getBytes(), data.getSize());
}

bool ZipUtils::isOXZBuffer(const unsigned char *buffer, uint32_t len) {
    return buffer != nullptr && len >= OXZ_HEADER_SIZE && std::memcmp(buffer, "OXZ", 3) == 0 &&
           (buffer[3] == '!' || buffer[3] == 'p');
}

int ZipUtils::inflateOXZBuffer(const unsigned char *buffer, uint32_t len, unsigned char **out, uint32_t outLimit) {
    *out = nullptr;
    if (buffer == nullptr || len < OXZ_HEADER_SIZE || buffer[0] != 'O' || buffer[1] != 'X') {
        OX_LOGD("Invalid OXZ file");
        return -1;
    }
    const uint32_t version = readBE16(buffer + 6);
    if (buffer[2] == 'Z' && buffer[3] == '!') {
        if (version >= 3) {
            OX_LOGD("Unsupported OXZ header format");
            return -1;
        }
    } else if (buffer[2] == 'Z' && buffer[3] == 'p') {
        if (version != 0) {
            OX_LOGD("Unsupported OXZ header format");
            return -1;
        }
    } else {
        OX_LOGD("Invalid OXZ file");
        return -1;
    }
    if (readBE16(buffer + 4) != 0) {
        OX_LOGD("OXZ Unsupported compression method");
        return -1;
    }
    const uint32_t declared = readBE32(buffer + 12);
    const uint32_t payload = len - OXZ_HEADER_SIZE;
    // The header is outside input: never allocate more than the payload could possibly inflate
    // to, nor more than the caller takes (a payload that inflates past that fails).
    const uint64_t bound = std::min<uint64_t>(static_cast<uint64_t>(payload) * MAX_DEFLATE_RATIO + DEFLATE_SLACK, outLimit);
    const uLongf room = declared < bound ? declared : static_cast<uLongf>(bound);
    // The result is an int.
    if (room > INT_MAX) {
        OX_LOGD("OXZ: Failed to allocate memory for texture");
        return -1;
    }
    auto *data = static_cast<unsigned char *>(std::malloc(room == 0 ? 1 : room));
    if (data == nullptr) {
        OX_LOGD("OXZ: Failed to allocate memory for texture");
        return -1;
    }
    uLongf destLength = room;
    const int err = uncompress(data, &destLength, buffer + OXZ_HEADER_SIZE, payload);
    if (err != Z_OK) {
        OX_LOGD("OXZ: Failed to uncompress data");
        std::free(data);
        return -1;
    }
    // A payload shorter than declared yields its true length, so no byte handed out is unwritten.
    *out = data;
    return static_cast<int>(destLength);
}

int ZipUtils::inflateOXZFile(const char *path, unsigned char **out, uint32_t outLimit) {
    *out = nullptr;
    const Data data = wholeFile(path);
    if (data.isNull()) {
        OX_LOGD("Error loading OXZ compressed file");
        return -1;
    }
    return inflateOXZBuffer(data.getBytes(), data.getSize(), out, outLimit);
}

bool ZipUtils::entrySizeAllowed(uint64_t uncompressedSize, uint64_t compressedSize, const std::string &name,
                                uint32_t outLimit) {
    if (uncompressedSize > compressedSize * MAX_DEFLATE_RATIO + DEFLATE_SLACK) {
        OX_LOGD("ZipUtils: entry %s declares more than its data can hold", name.c_str());
        return false;
    }
    if (uncompressedSize > outLimit) {
        OX_LOGD("ZipUtils: entry %s passes the output limit of %u bytes", name.c_str(), outLimit);
        return false;
    }
    return true;
}

void ZipUtils::setPvrEncryptionKeyPart(int index, uint32_t value) {
    if (index < 0 || index > 3) {
        return;
    }
    if (encryptedPvrKeyParts[index] != value) {
        encryptedPvrKeyParts[index] = value;
        encryptionKeyIsValid = false;
    }
}

void ZipUtils::setPvrEncryptionKey(uint32_t keyPart1, uint32_t keyPart2, uint32_t keyPart3, uint32_t keyPart4) {
    setPvrEncryptionKeyPart(0, keyPart1);
    setPvrEncryptionKeyPart(1, keyPart2);
    setPvrEncryptionKeyPart(2, keyPart3);
    setPvrEncryptionKeyPart(3, keyPart4);
}

} // namespace ox
