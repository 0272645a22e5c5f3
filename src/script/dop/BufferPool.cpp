#include "script/dop/BufferPool.h"

#include "base/Log.h"
#include "script/jswrapper/v8/Object.h"

namespace se {

namespace {
constexpr uint32_t MAX_ENTRY_BITS = 30;
constexpr uint32_t HANDLE_BIT_30_CLEAR = 0xBFFFFFFFU;
} // namespace

bool BufferPool::isValidLayout(uint32_t entryBits, uint32_t bytesPerEntry) {
    if (entryBits > MAX_ENTRY_BITS) return false;
    const uint64_t bytesPerChunk = static_cast<uint64_t>(bytesPerEntry) << entryBits;
    return bytesPerChunk <= UINT32_MAX;
}

BufferPool::BufferPool(PoolType type, uint32_t entryBits, uint32_t bytesPerEntry)
    : _allocator(type), _entryBits(entryBits), _bytesPerEntry(bytesPerEntry), _type(type) {
    _valid = isValidLayout(entryBits, bytesPerEntry);
    OX_FAIL_IF(!_valid, , "BufferPool: %u entry bits of %u bytes do not fit a chunk", entryBits, bytesPerEntry);
    _entriesPerChunk = 1U << entryBits;
    _entryMask = _entriesPerChunk - 1;
    _chunkMask = ~_entryMask & HANDLE_BIT_30_CLEAR;
    _bytesPerChunk = bytesPerEntry << entryBits;
}

Object *BufferPool::allocateNewChunk() {
    if (!_valid) return nullptr;
    Object *chunk = _allocator.alloc(static_cast<uint32_t>(_chunks.size()), _bytesPerChunk);
    if (!chunk) return nullptr;
    uint8_t *data = nullptr;
    size_t length = 0;
    chunk->getArrayBufferData(&data, &length);
    _chunks.push_back(data);
    return chunk;
}

} // namespace se
