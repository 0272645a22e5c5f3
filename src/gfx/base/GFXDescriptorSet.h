#pragma once

#include <cstdint>
#include <vector>

#include "base/RefCounted.h"
#include "gfx/base/GFXInfos.h"
#include "gfx/base/GFXObject.h"

namespace ox::gfx {

// The objects bound to the descriptors of one set, in the flat arrays its layout defines. Binds
// that change an entry mark the set dirty; a backend's update makes the entries the ones in effect
// (applyEntries) and rebuilds what it draws with. The set holds its layout, and the buffers and
// textures both of its entries and of what is in effect, while it names them: what a bind replaced
// stays in effect, and held, until the next update. Samplers belong to the device, and one the
// device has ended since it was bound reads as null.
class DescriptorSet : public GFXObject, public RefCounted {
public:
    struct BufferEntry {
        Buffer *buffer{nullptr};
        uint32_t id{0};
        AccessFlagBit flags{AccessFlagBit::NONE};
    };
    struct TextureEntry {
        Texture *texture{nullptr};
        uint32_t id{0};
        AccessFlagBit flags{AccessFlagBit::NONE};
    };
    struct SamplerEntry {
        Sampler *sampler{nullptr};
        uint32_t id{0};
    };

    DescriptorSet();
    ~DescriptorSet() override;

    void initialize(const DescriptorSetInfo &info);
    void destroy();

    virtual void update() = 0;
    virtual void forceUpdate() = 0;
    // A bind outside the layout is refused with a log line.
    virtual void bindBuffer(uint32_t binding, Buffer *buffer, uint32_t index, AccessFlagBit flags);
    virtual void bindSampler(uint32_t binding, Sampler *sampler, uint32_t index);
    virtual void bindTexture(uint32_t binding, Texture *texture, uint32_t index, AccessFlagBit flags);

    void bindBuffer(uint32_t binding, Buffer *buffer, uint32_t index) { bindBuffer(binding, buffer, index, AccessFlagBit::NONE); }
    void bindTexture(uint32_t binding, Texture *texture, uint32_t index) {
        bindTexture(binding, texture, index, AccessFlagBit::NONE);
    }
    // Script entry points: bind, then report whether the set is dirty.
    bool bindBufferJSB(uint32_t binding, Buffer *buffer, uint32_t index);
    bool bindTextureJSB(uint32_t binding, Texture *texture, uint32_t index, AccessFlagBit flags);
    bool bindSamplerJSB(uint32_t binding, Sampler *sampler, uint32_t index);

    // Null outside the layout.
    Buffer *getBuffer(uint32_t binding, uint32_t index) const;
    Texture *getTexture(uint32_t binding, uint32_t index) const;
    Sampler *getSampler(uint32_t binding, uint32_t index) const;
    Buffer *getBuffer(uint32_t binding) const { return getBuffer(binding, 0); }
    Texture *getTexture(uint32_t binding) const { return getTexture(binding, 0); }
    Sampler *getSampler(uint32_t binding) const { return getSampler(binding, 0); }

    // Every descriptor, in layout order; an unbound one names null.
    const std::vector<BufferEntry> &getBufferEntries() const { return _buffers; }
    const std::vector<TextureEntry> &getTextureEntries() const { return _textures; }
    DescriptorSetLayout *getLayout() const { return _layout; }
    bool isDirty() const { return _isDirty; }

protected:
    virtual void doInit(const DescriptorSetInfo &info) = 0;
    virtual void doDestroy() = 0;

    // The entries take effect and the dirty mark is cleared. A null entry leaves the buffer or
    // texture in effect in place (the backend's record keeps naming it), except that a texture
    // entry with a sampler and no texture puts none in effect (the backend draws with its default
    // texture there).
    void applyEntries();
    void markDirty() { _isDirty = true; }

    // The flat descriptor index of (binding, index), or INVALID_BINDING when it lies outside the
    // layout or beyond an array of `size` entries.
    uint32_t descriptorIndex(uint32_t binding, uint32_t index, size_t size) const;

    DescriptorSetLayout *_layout{nullptr};
    std::vector<BufferEntry> _buffers;
    std::vector<TextureEntry> _textures;
    std::vector<SamplerEntry> _samplers;

private:
    friend class UsedObjects;

    void releaseBound();
    // A buffer or texture entry, or one in effect, changed: a hold record that took the set before
    // takes what it names now as well.
    void entriesChanged() { ++_entryChanges; }
    // The buffers and textures bound now and those in effect, without the empty descriptors of
    // the layout: what a hold record takes with the set. Listed again after either changed.
    void listBound();

    bool _isDirty{false};
    HeldReferences _named; // the layout while the set names it
    // In effect since the last applyEntries, one per descriptor (null: none); each held.
    std::vector<Buffer *> _appliedBuffers;
    std::vector<Texture *> _appliedTextures;
    uint32_t _entryChanges{0};
    // _entryChanges when the record the set's stamp names took its entries.
    uint32_t _entriesHeldAt{0};
    std::vector<Buffer *> _boundBuffers;
    std::vector<Texture *> _boundTextures;
    // _entryChanges when the two lists were made; never one of its values at first.
    uint32_t _boundListedAt{UINT32_MAX};
};

} // namespace ox::gfx
