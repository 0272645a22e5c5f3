#include "gfx/base/GFXDescriptorSet.h"

#include <type_traits>
#include <utility>

#include "base/Log.h"
#include "gfx/base/GFXBuffer.h"
#include "gfx/base/GFXDescriptorSetLayout.h"
#include "gfx/base/GFXSampler.h"
#include "gfx/base/GFXTexture.h"

namespace ox::gfx {

namespace {

// Stores the object when it differs from the bound one (by id); reports whether it changed.
// Counted objects are held while bound.
template <typename Entry, typename Object>
bool bindEntry(Entry &entry, Object *Entry::*slot, Object *object) {
    const uint32_t id = GFXObject::getObjectID(object);
    if (id == entry.id) return false;
    if constexpr (std::is_base_of_v<RefCounted, Object>) {
        retain(object);
        release(entry.*slot);
    }
    entry.*slot = object;
    entry.id = id;
    return true;
}

// Puts `next` in effect in place of `applied`; reports whether it changed.
template <typename Object> bool applyEntry(Object *&applied, Object *next) {
    if (next == applied) return false;
    retain(next);
    release(std::exchange(applied, next));
    return true;
}

} // namespace

DescriptorSet::DescriptorSet() : GFXObject(ObjectType::DESCRIPTOR_SET) {}

DescriptorSet::~DescriptorSet() { releaseBound(); }

void DescriptorSet::releaseBound() {
    entriesChanged();
    for (BufferEntry &entry : _buffers) gfx::release(std::exchange(entry.buffer, nullptr));
    for (TextureEntry &entry : _textures) gfx::release(std::exchange(entry.texture, nullptr));
    for (Buffer *&applied : _appliedBuffers) gfx::release(std::exchange(applied, nullptr));
    for (Texture *&applied : _appliedTextures) gfx::release(std::exchange(applied, nullptr));
}

void DescriptorSet::applyEntries() {
    _isDirty = false;
    bool changed = false;
    for (size_t i = 0; i < _buffers.size(); ++i) {
        if (_buffers[i].buffer) changed |= applyEntry(_appliedBuffers[i], _buffers[i].buffer);
    }
    for (size_t i = 0; i < _textures.size(); ++i) {
        if (_textures[i].texture) {
            changed |= applyEntry(_appliedTextures[i], _textures[i].texture);
        } else if (_samplers[i].sampler) {
            changed |= applyEntry(_appliedTextures[i], static_cast<Texture *>(nullptr));
        }
    }
    if (changed) entriesChanged();
}

void DescriptorSet::listBound() {
    _boundBuffers.clear();
    _boundTextures.clear();
    for (size_t i = 0; i < _buffers.size(); ++i) {
        Buffer *bound = _buffers[i].buffer;
        if (bound) _boundBuffers.push_back(bound);
        if (_appliedBuffers[i] && _appliedBuffers[i] != bound) _boundBuffers.push_back(_appliedBuffers[i]);
    }
    for (size_t i = 0; i < _textures.size(); ++i) {
        Texture *bound = _textures[i].texture;
        if (bound) _boundTextures.push_back(bound);
        if (_appliedTextures[i] && _appliedTextures[i] != bound) _boundTextures.push_back(_appliedTextures[i]);
    }
    _boundListedAt = _entryChanges;
}

void DescriptorSet::initialize(const DescriptorSetInfo &info) {
    cancelDeferredDestroy();
    releaseBound();
    HeldReferences named;
    named.hold(info.layout);
    _named = std::move(named);
    _layout = info.layout;
    const uint32_t count = _layout ? _layout->getDescriptorCount() : 0;
    _buffers.assign(count, {});
    _textures.assign(count, {});
    _samplers.assign(count, {});
    _appliedBuffers.assign(count, nullptr);
    _appliedTextures.assign(count, nullptr);
    doInit(info);
}

void DescriptorSet::destroy() {
    if (deferDestroy()) return;
    doDestroy();
    releaseBound();
    _layout = nullptr;
    _named.clear();
    _buffers.clear();
    _textures.clear();
    _samplers.clear();
    _appliedBuffers.clear();
    _appliedTextures.clear();
}

uint32_t DescriptorSet::descriptorIndex(uint32_t binding, uint32_t index, size_t size) const {
    if (!_layout) return INVALID_BINDING;
    const std::vector<uint32_t> &indices = _layout->getDescriptorIndices();
    if (binding >= indices.size() || indices[binding] == INVALID_BINDING) return INVALID_BINDING;
    const uint64_t i = static_cast<uint64_t>(indices[binding]) + index;
    return i < size ? static_cast<uint32_t>(i) : INVALID_BINDING;
}

void DescriptorSet::bindBuffer(uint32_t binding, Buffer *buffer, uint32_t index, AccessFlagBit flags) {
    const uint32_t i = descriptorIndex(binding, index, _buffers.size());
    OX_FAIL_IF(i == INVALID_BINDING, , "Descriptor set has no descriptor at binding %u, index %u: buffer not bound",
               binding, index);
    if (bindEntry(_buffers[i], &BufferEntry::buffer, buffer)) {
        _buffers[i].flags = flags;
        _isDirty = true;
        entriesChanged();
    }
}

void DescriptorSet::bindTexture(uint32_t binding, Texture *texture, uint32_t index, AccessFlagBit flags) {
    const uint32_t i = descriptorIndex(binding, index, _textures.size());
    OX_FAIL_IF(i == INVALID_BINDING, , "Descriptor set has no descriptor at binding %u, index %u: texture not bound",
               binding, index);
    if (bindEntry(_textures[i], &TextureEntry::texture, texture)) {
        _textures[i].flags = flags;
        _isDirty = true;
        entriesChanged();
    }
}

void DescriptorSet::bindSampler(uint32_t binding, Sampler *sampler, uint32_t index) {
    const uint32_t i = descriptorIndex(binding, index, _samplers.size());
    OX_FAIL_IF(i == INVALID_BINDING, , "Descriptor set has no descriptor at binding %u, index %u: sampler not bound",
               binding, index);
    if (bindEntry(_samplers[i], &SamplerEntry::sampler, sampler)) _isDirty = true;
}

bool DescriptorSet::bindBufferJSB(uint32_t binding, Buffer *buffer, uint32_t index) {
    bindBuffer(binding, buffer, index, AccessFlagBit::NONE);
    return _isDirty;
}

bool DescriptorSet::bindTextureJSB(uint32_t binding, Texture *texture, uint32_t index, AccessFlagBit flags) {
    bindTexture(binding, texture, index, flags);
    return _isDirty;
}

bool DescriptorSet::bindSamplerJSB(uint32_t binding, Sampler *sampler, uint32_t index) {
    bindSampler(binding, sampler, index);
    return _isDirty;
}

Buffer *DescriptorSet::getBuffer(uint32_t binding, uint32_t index) const {
    const uint32_t i = descriptorIndex(binding, index, _buffers.size());
    return i == INVALID_BINDING ? nullptr : _buffers[i].buffer;
}

Texture *DescriptorSet::getTexture(uint32_t binding, uint32_t index) const {
    const uint32_t i = descriptorIndex(binding, index, _textures.size());
    return i == INVALID_BINDING ? nullptr : _textures[i].texture;
}

Sampler *DescriptorSet::getSampler(uint32_t binding, uint32_t index) const {
    const uint32_t i = descriptorIndex(binding, index, _samplers.size());
    if (i == INVALID_BINDING) return nullptr;
    const SamplerEntry &entry = _samplers[i];
    return GFXObject::isLive(entry.sampler, ObjectType::SAMPLER, entry.id) ? entry.sampler : nullptr;
}

} // namespace ox::gfx
