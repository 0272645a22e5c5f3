#pragma once

// 32-bit hashing of the info records. The values key the device caches and the object hashes
// (render passes, textures, framebuffers), and script reads some of them, so the mixing is fixed.

#include <cstdint>
#include <string>
#include <vector>

#include "base/MurmurMix.h"
#include "gfx/base/GFXInfos.h"

namespace ox::gfx {

// One mixing step.
constexpr uint32_t hashCombine(uint32_t seed, uint32_t v) { return murmur3Block(seed, v); }

// An object reference taken by itself in a composite hash.
inline uint32_t hashPointer(const void *p) {
    const auto a = reinterpret_cast<uintptr_t>(p);
    return static_cast<uint32_t>(a + (a >> 3));
}

// Folds a record read as consecutive 64-bit words: pairs of 32-bit fields in field order (the
// first in the low half), a reference or 64-bit field as one word, a trailing 32-bit field with
// a zero high half.
class WordHash {
public:
    template <typename E>
    constexpr WordHash &field(E v) {
        const auto u = static_cast<uint32_t>(v);
        if (_pending) {
            _pending = false;
            _seed = hashCombine(_seed, foldWord(static_cast<uint64_t>(_low) | (static_cast<uint64_t>(u) << 32)));
        } else {
            _low = u;
            _pending = true;
        }
        return *this;
    }
    WordHash &pointer(const void *p) { return word(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p))); }
    constexpr WordHash &word(uint64_t w) {
        flush();
        _seed = hashCombine(_seed, foldWord(w));
        return *this;
    }
    constexpr uint32_t value() {
        flush();
        return _seed;
    }

private:
    constexpr void flush() {
        if (_pending) {
            _pending = false;
            _seed = hashCombine(_seed, foldWord(_low));
        }
    }

    uint32_t _seed{0};
    uint32_t _low{0};
    bool _pending{false};
};

template <typename T>
struct Hasher;

template <>
struct Hasher<ColorAttachment> {
    uint32_t operator()(const ColorAttachment &v) const noexcept {
        return WordHash{}.field(v.format).field(v.sampleCount).field(v.loadOp).field(v.storeOp).pointer(v.barrier).value();
    }
};

template <>
struct Hasher<DepthStencilAttachment> {
    uint32_t operator()(const DepthStencilAttachment &v) const noexcept {
        return WordHash{}
            .field(v.format)
            .field(v.sampleCount)
            .field(v.depthLoadOp)
            .field(v.depthStoreOp)
            .field(v.stencilLoadOp)
            .field(v.stencilStoreOp)
            .pointer(v.barrier)
            .value();
    }
};

template <>
struct Hasher<BufferInfo> {
    uint32_t operator()(const BufferInfo &v) const noexcept {
        return WordHash{}.field(v.usage).field(v.memUsage).field(v.size).field(v.stride).field(v.flags).value();
    }
};

template <>
struct Hasher<TextureInfo> {
    uint32_t operator()(const TextureInfo &v) const noexcept {
        return WordHash{}
            .field(v.type)
            .field(v.usage)
            .field(v.format)
            .field(v.width)
            .field(v.height)
            .field(v.flags)
            .field(v.layerCount)
            .field(v.levelCount)
            .field(v.samples)
            .field(v.depth)
            .pointer(v.externalRes)
            .value();
    }
};

template <>
struct Hasher<TextureViewInfo> {
    uint32_t operator()(const TextureViewInfo &v) const noexcept {
        return WordHash{}
            .pointer(v.texture)
            .field(v.type)
            .field(v.format)
            .field(v.baseLevel)
            .field(v.levelCount)
            .field(v.baseLayer)
            .field(v.layerCount)
            .field(v.basePlane)
            .field(v.planeCount)
            .value();
    }
};

template <>
struct Hasher<GeneralBarrierInfo> {
    uint32_t operator()(const GeneralBarrierInfo &v) const noexcept {
        return WordHash{}.field(v.prevAccesses).field(v.nextAccesses).field(v.type).field(v._padding).value();
    }
};

template <>
struct Hasher<BufferBarrierInfo> {
    uint32_t operator()(const BufferBarrierInfo &v) const noexcept {
        return WordHash{}
            .field(v.prevAccesses)
            .field(v.nextAccesses)
            .field(v.type)
            .field(v.offset)
            .field(v.size)
            .field(v._padding)
            .word(v.discardContents)
            .pointer(v.srcQueue)
            .pointer(v.dstQueue)
            .value();
    }
};

template <>
struct Hasher<TextureBarrierInfo> {
    uint32_t operator()(const TextureBarrierInfo &v) const noexcept {
        const ResourceRange &r = v.range;
        return WordHash{}
            .field(v.prevAccesses)
            .field(v.nextAccesses)
            .field(v.type)
            .field(r.width)
            .field(r.height)
            .field(r.depthOrArraySize)
            .field(r.firstSlice)
            .field(r.numSlices)
            .field(r.mipLevel)
            .field(r.levelCount)
            .field(r.basePlane)
            .field(r.planeCount)
            .word(v.discardContents)
            .pointer(v.srcQueue)
            .pointer(v.dstQueue)
            .value();
    }
};

// The packed sampler hash: unique while filters and address modes are below 4, maxAnisotropy
// below 32 and cmpFunc below 8 (the fields are not masked).
template <>
struct Hasher<SamplerInfo> {
    uint32_t operator()(const SamplerInfo &v) const noexcept {
        return toNumber(v.minFilter) | toNumber(v.magFilter) << 2 | toNumber(v.mipFilter) << 4 |
               toNumber(v.addressU) << 6 | toNumber(v.addressV) << 8 | toNumber(v.addressW) << 10 |
               v.maxAnisotropy << 12 | toNumber(v.cmpFunc) << 17;
    }
};

namespace detail {
inline uint32_t foldValues(uint32_t seed, const std::vector<uint32_t> &values) {
    for (uint32_t v : values) seed = hashCombine(seed, v);
    return seed;
}
// Both zeros hash as 0.
inline uint32_t colorChannel(float v) { return v == 0.F ? 0 : std::bit_cast<uint32_t>(v); }
} // namespace detail

template <typename T>
uint32_t hashList(const std::vector<T> &list);

template <>
struct Hasher<Color> {
    uint32_t operator()(const Color &v) const noexcept {
        uint32_t seed = 0;
        seed = hashCombine(seed, detail::colorChannel(v.x));
        seed = hashCombine(seed, detail::colorChannel(v.y));
        seed = hashCombine(seed, detail::colorChannel(v.z));
        return hashCombine(seed, detail::colorChannel(v.w));
    }
};

template <>
struct Hasher<SubpassInfo> {
    uint32_t operator()(const SubpassInfo &v) const noexcept {
        uint32_t seed = 8;
        seed = hashCombine(seed, detail::foldValues(0, v.inputs));
        seed = hashCombine(seed, detail::foldValues(0, v.colors));
        seed = hashCombine(seed, detail::foldValues(0, v.resolves));
        seed = hashCombine(seed, detail::foldValues(0, v.preserves));
        seed = hashCombine(seed, v.depthStencil);
        seed = hashCombine(seed, v.depthStencilResolve);
        seed = hashCombine(seed, toNumber(v.depthResolveMode));
        return hashCombine(seed, toNumber(v.stencilResolveMode));
    }
};

template <>
struct Hasher<SubpassDependency> {
    uint32_t operator()(const SubpassDependency &v) const noexcept {
        uint32_t seed = 8;
        seed = hashCombine(seed, v.dstSubpass);
        seed = hashCombine(seed, v.srcSubpass);
        seed = hashCombine(seed, hashPointer(v.generalBarrier));
        seed = hashCombine(seed, toNumber(v.prevAccesses));
        return hashCombine(seed, toNumber(v.nextAccesses));
    }
};

template <>
struct Hasher<RenderPassInfo> {
    uint32_t operator()(const RenderPassInfo &v) const noexcept {
        uint32_t seed = 4;
        seed = hashCombine(seed, hashList(v.colorAttachments));
        seed = hashCombine(seed, Hasher<DepthStencilAttachment>{}(v.depthStencilAttachment));
        seed = hashCombine(seed, Hasher<DepthStencilAttachment>{}(v.depthStencilResolveAttachment));
        seed = hashCombine(seed, hashList(v.subpasses));
        return hashCombine(seed, hashList(v.dependencies));
    }
};

template <>
struct Hasher<FramebufferInfo> {
    uint32_t operator()(const FramebufferInfo &v) const noexcept;
};

// fold(0, element hashes)
template <typename T>
uint32_t hashList(const std::vector<T> &list) {
    uint32_t seed = 0;
    for (const T &e : list) seed = hashCombine(seed, Hasher<T>{}(e));
    return seed;
}

// The attribute-list hash of an input assembler.
uint32_t hashAttributes(const std::vector<Attribute> &attributes);

} // namespace ox::gfx
