#pragma once

#include <cstdint>
#include <type_traits>

#include "gfx/frame-graph/Handle.h"
#include "gfx/frame-graph/ResourceAllocator.h"
#include "gfx/base/GFXBuffer.h"
#include "gfx/base/GFXFramebuffer.h"
#include "gfx/base/GFXRenderPass.h"
#include "gfx/base/GFXTexture.h"

namespace ox::framegraph {

class PassNode;

// A resource as the graph sees it: declared by a stage, given a device object only while compiled
// passes need it.
class VirtualResource {
public:
    VirtualResource(const StringHandle &name, ID id, bool imported) noexcept;
    virtual ~VirtualResource() = default;
    VirtualResource(const VirtualResource &) = delete;
    VirtualResource &operator=(const VirtualResource &) = delete;

    virtual void requestDeviceObject() = 0;
    virtual void releaseDeviceObject() = 0;
    virtual gfx::GFXObject *getDeviceObject() const = 0;
    // Only textures can be multisampled.
    virtual bool isMultisampled() const { return false; }

    // The first live user is kept, the last one follows every call.
    void updateLifetime(PassNode *passNode) noexcept;

    const StringHandle &getName() const { return _name; }
    ID getId() const { return _id; }
    Version getVersion() const { return _version; }
    bool isImported() const { return _imported; }
    uint32_t getRefCount() const { return _refCount; }
    uint16_t getWriterCount() const { return _writerCount; }
    PassNode *getFirstUsePass() const { return _firstUsePass; }
    PassNode *getLastUsePass() const { return _lastUsePass; }
    bool isNeverLoaded() const { return _neverLoaded; }
    bool isNeverStored() const { return _neverStored; }
    bool isMemoryless() const { return _memoryless; }
    bool isMemorylessMSAA() const { return _memorylessMSAA; }

private:
    friend class FrameGraph;
    friend class PassNode;

    PassNode *_firstUsePass{nullptr};
    PassNode *_lastUsePass{nullptr};
    StringHandle _name;
    uint32_t _refCount{0};
    uint16_t _writerCount{0};
    ID _id{0};
    Version _version{0};
    bool _imported{false};
    bool _neverLoaded{true};
    bool _neverStored{true};
    bool _memoryless{false};
    bool _memorylessMSAA{false};
};

// A descriptor and, while one is held, the device object made from it.
template <typename DeviceResourceType, typename DescriptorType,
          typename Creator = DeviceResourceCreator<DeviceResourceType, DescriptorType>>
struct Resource {
    using DeviceResource = DeviceResourceType;
    using Descriptor = DescriptorType;
    using Allocator = ResourceAllocator<DeviceResourceType, DescriptorType, Creator>;

    void request() { deviceObject = Allocator::getInstance().allocate(desc); }
    void release() {
        if (deviceObject) Allocator::getInstance().recycle(deviceObject);
        deviceObject = nullptr;
    }

    Descriptor desc;
    DeviceResource *deviceObject{nullptr};
};

using Buffer = Resource<gfx::Buffer, gfx::BufferInfo>;
using Texture = Resource<gfx::Texture, gfx::TextureInfo>;
using RenderPass = Resource<gfx::RenderPass, gfx::RenderPassInfo>;
using Framebuffer = Resource<gfx::Framebuffer, gfx::FramebufferInfo>;
using BufferHandle = TypedHandle<Buffer>;
using TextureHandle = TypedHandle<Texture>;

// One typed resource of a graph. Imported entries arrive with their device object and never touch
// the pools; the entry never destroys a device object.
template <typename ResourceType>
class ResourceEntry final : public VirtualResource {
public:
    ResourceEntry(const StringHandle &name, ID id, const typename ResourceType::Descriptor &desc)
    : VirtualResource(name, id, false) {
        _resource.desc = desc;
    }
    ResourceEntry(const StringHandle &name, ID id, const ResourceType &resource)
    : VirtualResource(name, id, true), _resource(resource) {}

    void requestDeviceObject() override { _resource.request(); }
    void releaseDeviceObject() override { _resource.release(); }
    gfx::GFXObject *getDeviceObject() const override { return _resource.deviceObject; }
    bool isMultisampled() const override {
        if constexpr (std::is_same_v<typename ResourceType::Descriptor, gfx::TextureInfo>) {
            return _resource.desc.samples != gfx::SampleCount::X1;
        } else {
            return false;
        }
    }

    const ResourceType &get() const { return _resource; }

private:
    ResourceType _resource;
};

} // namespace ox::framegraph
