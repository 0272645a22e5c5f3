#pragma once

#include <cstdint>
#include <unordered_map>

#include "script/dop/PoolType.h"

namespace se {

class Object;

// ArrayBuffers handed to script by index. The allocator keeps the reference creation gave each
// buffer (the native handle only: script keeps the buffer itself alive by holding it).
class BufferAllocator final {
public:
    explicit BufferAllocator(PoolType type);
    ~BufferAllocator();
    BufferAllocator(const BufferAllocator &) = delete;
    BufferAllocator &operator=(const BufferAllocator &) = delete;

    // A new zero-filled buffer under index, replacing (and letting go of) the one held there;
    // null when the buffer cannot be made, and the old one is then kept.
    Object *alloc(uint32_t index, uint32_t bytes);
    void free(uint32_t index);

    PoolType getType() const { return _type; }

private:
    std::unordered_map<uint32_t, Object *> _buffers;
    PoolType _type;
};

} // namespace se
