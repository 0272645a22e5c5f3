#include "script/dop/BufferAllocator.h"

#include "script/jswrapper/v8/Object.h"

namespace se {

BufferAllocator::BufferAllocator(PoolType type) : _type(type) { _buffers.max_load_factor(1.0F); }

BufferAllocator::~BufferAllocator() {
    for (auto &entry : _buffers) {
        entry.second->decRef();
    }
    _buffers.clear();
}

Object *BufferAllocator::alloc(uint32_t index, uint32_t bytes) {
    Object *buffer = Object::createArrayBufferObject(nullptr, bytes);
    if (!buffer) return nullptr;
    auto [it, inserted] = _buffers.try_emplace(index, buffer);
    if (!inserted) {
        it->second->decRef();
        it->second = buffer;
    }
    return buffer;
}

void BufferAllocator::free(uint32_t index) {
    auto it = _buffers.find(index);
    if (it == _buffers.end()) return;
    it->second->decRef();
    _buffers.erase(it);
}

} // namespace se
