#pragma once

#include <cstdint>
#include <string>

struct unz_file_info_s;

namespace ox {

class ResizableBuffer;

// Unpacks zlib and gzip streams held in memory, whole gzip files and the engine's compressed
// texture container OXZ (a 16-byte header in front of a zlib stream). Every output buffer comes
// from malloc and is freed by the caller; after a failure *out is null. Diagnostics are
// debug-level log lines.
class ZipUtils {
public:
    // Deflate turns one byte into as many as 1032, so a small stream can ask for any amount of
    // memory. Every inflation stops, as a failure, at an output bound: the one its caller
    // expects, or this one when the caller names none.
    static constexpr uint32_t DEFAULT_OUTPUT_LIMIT = 256u << 20;

    // zlib result code; on success *outLength holds the output size. The output buffer starts at
    // the hint and doubles as needed, up to outLimit; more output is Z_BUF_ERROR (logged).
    // Truncated or corrupt streams end with an error.
    static int inflateMemoryWithHint(const unsigned char *in, uint32_t inLength, unsigned char **out,
                                     uint32_t *outLength, uint32_t outLengthHint,
                                     uint32_t outLimit = DEFAULT_OUTPUT_LIMIT);
    // The output size, or 0 on failure (logged).
    static uint32_t inflateMemoryWithHint(const unsigned char *in, uint32_t inLength, unsigned char **out,
                                          uint32_t outLengthHint, uint32_t outLimit = DEFAULT_OUTPUT_LIMIT);
    // The above with a hint of 256 KiB. Accepts zlib and gzip streams.
    static uint32_t inflateMemory(const unsigned char *in, uint32_t inLength, unsigned char **out,
                                  uint32_t outLimit = DEFAULT_OUTPUT_LIMIT);

    // Bytes read from the whole gzip file, or -1 (also when they would pass outLimit).
    static int inflateGZipFile(const char *path, unsigned char **out, uint32_t outLimit = DEFAULT_OUTPUT_LIMIT);
    static bool isGZipFile(const char *path);
    static bool isGZipBuffer(const unsigned char *buffer, uint32_t len);

    // The payload length, or -1 (also when the header declares more than outLimit).
    static int inflateOXZFile(const char *path, unsigned char **out, uint32_t outLimit = DEFAULT_OUTPUT_LIMIT);
    static int inflateOXZBuffer(const unsigned char *buffer, uint32_t len, unsigned char **out,
                                uint32_t outLimit = DEFAULT_OUTPUT_LIMIT);
    static bool isOXZFile(const char *path);
    static bool isOXZBuffer(const unsigned char *buffer, uint32_t len);

    // Whether an archive entry that declares this size may be read into memory: no more than
    // deflate can make of its stored bytes, and within outLimit. Logs a refusal.
    static bool entrySizeAllowed(uint64_t uncompressedSize, uint64_t compressedSize, const std::string &name,
                                 uint32_t outLimit = DEFAULT_OUTPUT_LIMIT);

    // Key words of encrypted PVR textures; a change of any word marks the key for recomputation.
    static void setPvrEncryptionKeyPart(int index, uint32_t value);
    static void setPvrEncryptionKey(uint32_t keyPart1, uint32_t keyPart2, uint32_t keyPart3, uint32_t keyPart4);

private:
    static uint32_t encryptedPvrKeyParts[4];
    static bool encryptionKeyIsValid;
};

struct ZipArchiveState;

// Reader of a zip archive from a file or a memory buffer. Entries whose names begin with the
// filter are cached for lookup; one entry is read at a time. Operations are serialised.
class ZipFile {
public:
    ZipFile();
    ZipFile(const std::string &zipFile, const std::string &filter = std::string());
    virtual ~ZipFile();
    ZipFile(const ZipFile &) = delete;
    ZipFile &operator=(const ZipFile &) = delete;

    // The buffer is not copied: it must stay valid and unchanged while the archive exists.
    static ZipFile *createWithBuffer(const void *buffer, uint32_t size);
    bool initWithBuffer(const void *buffer, uint32_t size);

    // Rebuilds the entry cache with the entries whose names begin with filter (all for "").
    bool setFilter(const std::string &filter);
    bool fileExists(const std::string &fileName) const;
    // malloc copy of the whole entry, or null (and *size 0). size may be null.
    unsigned char *getFileData(const std::string &fileName, uint32_t *size);
    bool getFileData(const std::string &fileName, ResizableBuffer *buffer);

    // Walk every entry of the archive (not only cached ones); "" when the move fails.
    std::string getFirstFilename();
    std::string getNextFilename();
    // minizip's result code for the current entry; the name is "" unless it is 0.
    int getCurrentFileInfo(std::string *filename, unz_file_info_s *info);

private:
    ZipArchiveState *_data;
};

} // namespace ox
