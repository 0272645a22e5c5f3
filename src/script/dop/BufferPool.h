#pragma once

#include <cstdint>
#include <vector>

#include "script/dop/BufferAllocator.h"

namespace se {

// Chunks of equally sized entries, each chunk one ArrayBuffer of 2^entryBits entries. A handle
// into the pool holds the entry index in its low entryBits and the chunk index above them; bit
// 30 is outside both masks.
class BufferPool final {
public:
    // The largest layout a handle can address: entry bits up to 30 and a chunk that fits 32 bits.
    static bool isValidLayout(uint32_t entryBits, uint32_t bytesPerEntry);

    // An invalid layout (see isValidLayout) makes a pool that allocates no chunk.
    BufferPool(PoolType type, uint32_t entryBits, uint32_t bytesPerEntry);

    // Chunk n is allocator index n; null when the buffer cannot be made.
    Object *allocateNewChunk();

    uint32_t getEntryBits() const { return _entryBits; }
    uint32_t getChunkMask() const { return _chunkMask; }
    uint32_t getEntryMask() const { return _entryMask; }
    uint32_t getBytesPerChunk() const { return _bytesPerChunk; }
    uint32_t getEntriesPerChunk() const { return _entriesPerChunk; }
    uint32_t getBytesPerEntry() const { return _bytesPerEntry; }
    PoolType getType() const { return _type; }
    const std::vector<uint8_t *> &getChunks() const { return _chunks; }
    bool isValid() const { return _valid; }

private:
    BufferAllocator _allocator;
    std::vector<uint8_t *> _chunks;
    uint32_t _entryBits{0};
    uint32_t _chunkMask{0};
    uint32_t _entryMask{0};
    uint32_t _bytesPerChunk{0};
    uint32_t _entriesPerChunk{0};
    uint32_t _bytesPerEntry{0};
    PoolType _type{0};
    bool _valid{false};
};

} // namespace se
