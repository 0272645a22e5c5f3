#include "extensions/assets-manager/Unpack.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <minizip/unzip.h>
#include <openssl/evp.h>

#include "base/Log.h"
#include "extensions/assets-manager/ContainedFs.h"
#include "extensions/assets-manager/PathRule.h"

namespace ox::extension {
namespace {

constexpr size_t NAME_BUFFER = 512;
constexpr size_t BLOCK = 8192;

bool writeAll(int fd, const char *data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

struct Extraction {
    std::string root;      // the folder entries land in, ending in a separator
    uint64_t allowed;      // bytes the archive may unpack to
    uint64_t declared{0};  // bytes its entries declared so far
    std::string *refusal;  // why an entry was refused, when the caller asks
    std::string archiveNote; // how `allowed` came about, for the refusal
};

bool refuse(Extraction &x, const std::string &name, const std::string &why) {
    OX_LOGW("AssetsManagerEx : can not extract file %s: %s", name.c_str(), why.c_str());
    if (x.refusal) *x.refusal = "\"" + name + "\" " + why;
    return false;
}

// A fault of the archive itself, not of one entry.
bool refuseArchive(std::string *refusal, const std::string &zipPath, const std::string &why) {
    OX_LOGW("AssetsManagerEx : can not extract %s: %s", zipPath.c_str(), why.c_str());
    if (refusal) *refusal = why;
    return false;
}

// Why an entry's folder or file could not be made, in the archive's terms.
std::string placingFailure(int error) {
    switch (error) {
        case ELOOP:
            return "passes through a symbolic link";
        case ENOTDIR:
            return "clashes with a file of the same name on its way";
        case EISDIR:
            return "clashes with a folder of the same name";
        case ENAMETOOLONG:
            return "has a name part longer than the file system allows";
        case EINVAL:
            return "names no file";
        default:
            return std::string("cannot be written: ") + std::strerror(error);
    }
}

// One entry at the archive's current position.
bool extractEntry(unzFile zip, Extraction &x) {
    const std::string &root = x.root;
    unz_file_info64 info{};
    std::array<char, NAME_BUFFER> nameBuffer{};
    if (unzGetCurrentFileInfo64(zip, &info, nameBuffer.data(), nameBuffer.size(), nullptr, 0, nullptr, 0) != UNZ_OK) {
        return refuseArchive(x.refusal, x.root, "an entry of the archive cannot be read");
    }
    if (info.size_filename >= NAME_BUFFER) {
        return refuse(x, std::string(nameBuffer.data(), NAME_BUFFER - 1) + "...",
                      "has a name longer than " + std::to_string(NAME_BUFFER - 1) + " bytes");
    }
    const std::string name(nameBuffer.data(), info.size_filename);
    std::string bare = name;
    while (!bare.empty() && (bare.back() == '/' || bare.back() == '\\')) bare.pop_back();
    if (!isContainedPath(name) || !isContainedPath(bare)) return refuse(x, name, "leaves the archive's folder");
    if (isManagerFileName(bare)) return refuse(x, name, "names one of the update's own files");
    // minizip gives no more of an entry than its declared size (closing it fails the checksum
    // otherwise), so the declared sizes bound what lands on disk.
    if (info.uncompressed_size > x.allowed - x.declared) {
        return refuse(x, name, "would unpack the archive past " + std::to_string(x.allowed) + " bytes" + x.archiveNote);
    }
    x.declared += info.uncompressed_size;
    if (name.back() == '/' || name.back() == '\\') {
        if (!contained::makeParents(root, name)) return refuse(x, name, placingFailure(errno));
        return true;
    }
    if (const int opened = unzOpenCurrentFile(zip); opened != UNZ_OK) {
        // The entry's own header disagrees with the directory: damaged, or laid over another entry.
        if (opened == UNZ_BADZIPFILE) return refuse(x, name, "does not match its header in the archive (damaged or overlapping)");
        return refuse(x, name, "cannot be read from the archive (error " + std::to_string(opened) + ")");
    }
    const int fd = contained::openForWrite(root, name);
    if (fd < 0) {
        const int error = errno;
        unzCloseCurrentFile(zip);
        return refuse(x, name, placingFailure(error));
    }
    std::array<char, BLOCK> block{};
    std::string failure;
    for (;;) {
        const int read = unzReadCurrentFile(zip, block.data(), static_cast<unsigned>(block.size()));
        if (read < 0) {
            failure = "is damaged in the archive (error " + std::to_string(read) + ")";
            break;
        }
        if (read == 0) break;
        if (!writeAll(fd, block.data(), static_cast<size_t>(read))) {
            failure = std::string("cannot be written: ") + std::strerror(errno);
            break;
        }
    }
    ::close(fd);
    // A truncated or corrupt entry fails its checksum here.
    if (unzCloseCurrentFile(zip) != UNZ_OK && failure.empty()) failure = "does not match its checksum";
    return failure.empty() || refuse(x, name, failure);
}

// minizip refuses an archive that is only its end record; such an archive has nothing to extract.
bool isEmptyArchive(const std::string &zipPath) {
    unsigned char record[23] = {};
    FILE *in = std::fopen(zipPath.c_str(), "rb");
    if (!in) return false;
    const size_t n = std::fread(record, 1, sizeof(record), in);
    std::fclose(in);
    return n == 22 && record[0] == 'P' && record[1] == 'K' && record[2] == 5 && record[3] == 6 && record[10] == 0 &&
           record[11] == 0;
}

} // namespace

bool unpackBesideArchive(const std::string &zipPath, std::string *refusal, const UnpackLimits &limits) {
    const auto slash = zipPath.find_last_of("/\\");
    if (slash == std::string::npos) return refuseArchive(refusal, zipPath, "the archive's path names no folder");
    struct stat archive {};
    if (::stat(zipPath.c_str(), &archive) != 0) {
        return refuseArchive(refusal, zipPath, std::string("the archive cannot be opened: ") + std::strerror(errno));
    }
    const auto size = static_cast<uint64_t>(archive.st_size);
    const uint64_t times = limits.timesArchive;
    const uint64_t allowed = times != 0 && size > limits.mostBytes / times ? limits.mostBytes
                                                                           : std::min(size * times, limits.mostBytes);
    Extraction x{zipPath.substr(0, slash + 1), allowed, 0, refusal,
                 " (" + std::to_string(times) + " times the archive's " + std::to_string(size) + " bytes, at most " +
                     std::to_string(limits.mostBytes) + ")"};
    unzFile zip = unzOpen64(zipPath.c_str());
    if (!zip && isEmptyArchive(zipPath)) return true;
    if (!zip) return refuseArchive(refusal, zipPath, "the file is no zip archive, or a damaged one");
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(zip, &global) != UNZ_OK) {
        unzClose(zip);
        return refuseArchive(refusal, zipPath, "the archive's directory cannot be read");
    }
    bool ok = true;
    for (ZPOS64_T i = 0; ok && i < global.number_entry; ++i) {
        ok = extractEntry(zip, x);
        if (ok && i + 1 < global.number_entry && unzGoToNextFile(zip) != UNZ_OK) {
            ok = refuseArchive(refusal, zipPath, "the archive's directory ends before its last entry");
        }
    }
    unzClose(zip);
    return ok;
}

bool fileHasMd5(const std::string &path, const std::string &expected) {
    if (expected.size() != 32) return false;
    for (char c : expected) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    FILE *in = std::fopen(path.c_str(), "rb");
    if (!in) return false;
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    bool ok = ctx && EVP_DigestInit_ex(ctx, EVP_md5(), nullptr) == 1;
    std::array<unsigned char, BLOCK> block{};
    while (ok) {
        const size_t n = std::fread(block.data(), 1, block.size(), in);
        if (n > 0) ok = EVP_DigestUpdate(ctx, block.data(), n) == 1;
        if (n < block.size()) {
            ok = ok && !std::ferror(in);
            break;
        }
    }
    std::fclose(in);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    ok = ok && EVP_DigestFinal_ex(ctx, digest, &length) == 1 && length == 16;
    EVP_MD_CTX_free(ctx);
    if (!ok) return false;
    static const char HEX[] = "0123456789abcdef";
    for (unsigned i = 0; i < 16; ++i) {
        if (HEX[digest[i] >> 4] != std::tolower(static_cast<unsigned char>(expected[2 * i])) ||
            HEX[digest[i] & 15] != std::tolower(static_cast<unsigned char>(expected[2 * i + 1]))) {
            return false;
        }
    }
    return true;
}

} // namespace ox::extension
