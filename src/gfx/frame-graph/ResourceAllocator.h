#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <unordered_map>
#include <vector>

#include "base/ProcessLifetime.h"
#include "gfx/base/GFXBuffer.h"
#include "gfx/base/GFXFramebuffer.h"
#include "gfx/base/GFXRenderPass.h"
#include "gfx/base/GFXTexture.h"

namespace ox::framegraph {

// Makes one device object through the current gfx device: null (with a log line) without one.
template <typename DeviceResource, typename Descriptor>
struct DeviceResourceCreator {
    DeviceResource *operator()(const Descriptor &desc) const;
};
template <>
gfx::Buffer *DeviceResourceCreator<gfx::Buffer, gfx::BufferInfo>::operator()(const gfx::BufferInfo &) const;
template <>
gfx::Texture *DeviceResourceCreator<gfx::Texture, gfx::TextureInfo>::operator()(const gfx::TextureInfo &) const;
template <>
gfx::RenderPass *DeviceResourceCreator<gfx::RenderPass, gfx::RenderPassInfo>::operator()(
    const gfx::RenderPassInfo &) const;
template <>
gfx::Framebuffer *DeviceResourceCreator<gfx::Framebuffer, gfx::FramebufferInfo>::operator()(
    const gfx::FramebufferInfo &) const;

// A pool is keyed by the whole descriptor, compared field by field.
template <typename Descriptor>
struct PoolKey {
    using Type = Descriptor;
    static const Descriptor &make(const Descriptor &desc) { return desc; }
    struct Hash {
        size_t operator()(const Descriptor &desc) const noexcept { return gfx::Hasher<Descriptor>{}(desc); }
    };
};

// Framebuffers by their 32-bit hash, confirmed by the identities of the render pass and textures:
// unlike addresses, object ids are never given to a later object, and the key never reads an
// object that may be gone.
struct FramebufferKey {
    static constexpr size_t INLINE_COLORS = 13; // a render pass's colour slots; more go to the list
    uint32_t hash{0};
    uint32_t renderPass{0};
    uint32_t depthStencil{0};
    uint32_t depthStencilResolve{0};
    uint32_t colorCount{0};
    std::array<uint32_t, INLINE_COLORS> colors{};
    std::vector<uint32_t> moreColors;
    bool operator==(const FramebufferKey &) const = default;
};
template <>
struct PoolKey<gfx::FramebufferInfo> {
    using Type = FramebufferKey;
    static FramebufferKey make(const gfx::FramebufferInfo &desc);
    struct Hash {
        size_t operator()(const FramebufferKey &key) const noexcept { return key.hash; }
    };
};

// Collects every free pooled object of the four pools; the gfx device calls it when it goes, so
// that no pooled object outlives its device.
void collectAllPools();
void watchDeviceDestruction();

// A process-wide pool of device objects. Objects are handed out by descriptor and come back free;
// free objects are kept for later requests with an equal descriptor until collected. The clock
// advances once per compiled graph. Single-threaded, like the graphs that use it.
template <typename DeviceResource, typename Descriptor, typename Creator>
class ResourceAllocator final {
public:
    static ResourceAllocator &getInstance() {
        static ProcessLifetime<ResourceAllocator> instance;
        return *instance;
    }

    ResourceAllocator(const ResourceAllocator &) = delete;
    ResourceAllocator &operator=(const ResourceAllocator &) = delete;

    // The first free object with an equal key, else a new one; null when none can be made.
    DeviceResource *allocate(const Descriptor &desc) {
        const auto entry = _pools.try_emplace(PoolKey<Descriptor>::make(desc)).first;
        auto &list = entry->second;
        for (DeviceResource *object : list) {
            auto &age = _ages[object];
            if (age >= 0) {
                age = HANDED_OUT;
                return object;
            }
        }
        DeviceResource *object = Creator{}(desc);
        if (!object) {
            if (list.empty()) _pools.erase(entry);
            return nullptr;
        }
        object->addRef();
        list.push_back(object);
        _ages[object] = HANDED_OUT;
        return object;
    }

    void recycle(DeviceResource *object) {
        auto it = _ages.find(object);
        if (it != _ages.end()) it->second = _age;
    }

    void advanceAge() { ++_age; }

    // Destroys the free objects recycled at least `ageLimit` ticks ago (every free one for 0).
    // Kept objects stay at the front of their list; a key whose list empties goes, so that keys of
    // sizes no longer drawn do not pile up.
    void collectExpired(uint32_t ageLimit) {
        for (auto it = _pools.begin(); it != _pools.end();) {
            auto &list = it->second;
            const auto kept = std::partition(list.begin(), list.end(), [&](DeviceResource *object) {
                const int64_t age = _ages[object];
                return age < 0 || static_cast<uint64_t>(_age - age) < ageLimit;
            });
            const auto keep = static_cast<size_t>(kept - list.begin());
            while (list.size() > keep) {
                DeviceResource *object = list.back();
                list.pop_back();
                _ages.erase(object);
                drop(object);
            }
            it = list.empty() ? _pools.erase(it) : std::next(it);
        }
    }

    size_t objectCount() const { return _ages.size(); }
    size_t keyCount() const { return _pools.size(); }

private:
    static constexpr int64_t HANDED_OUT = -1;

    friend class ProcessLifetime<ResourceAllocator>;
    ResourceAllocator() { watchDeviceDestruction(); }
    ~ResourceAllocator() {
        for (auto &[key, list] : _pools) {
            for (DeviceResource *object : list) drop(object);
        }
    }

    // The pool's reference; the last one also frees the backend resources.
    static void drop(DeviceResource *object) {
        if (object->getRefCount() == 1) object->destroy();
        gfx::release(object);
    }

    std::unordered_map<typename PoolKey<Descriptor>::Type, std::vector<DeviceResource *>,
                       typename PoolKey<Descriptor>::Hash>
        _pools;
    std::unordered_map<DeviceResource *, int64_t> _ages;
    int64_t _age{0};
};

} // namespace ox::framegraph
