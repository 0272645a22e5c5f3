#include "gfx/frame-graph/ResourceAllocator.h"

#include "base/Log.h"
#include "gfx/frame-graph/FrameGraph.h"
#include "gfx/frame-graph/Resource.h"
#include "gfx/base/GFXDevice.h"

namespace ox::framegraph {

namespace {

template <typename DeviceResource, typename Descriptor, typename Make>
DeviceResource *makeOnDevice(const Descriptor &desc, Make make) {
    gfx::Device *device = gfx::Device::getInstance();
    DeviceResource *object = device ? make(device) : nullptr;
    OX_FAIL_IF(!object, nullptr, "frame graph: no gfx device to make a pooled object");
    object->initialize(desc);
    return object;
}

} // namespace

template <>
gfx::Buffer *DeviceResourceCreator<gfx::Buffer, gfx::BufferInfo>::operator()(const gfx::BufferInfo &desc) const {
    return makeOnDevice<gfx::Buffer>(desc, [](gfx::Device *d) { return d->createBuffer(); });
}

template <>
gfx::Texture *DeviceResourceCreator<gfx::Texture, gfx::TextureInfo>::operator()(const gfx::TextureInfo &desc) const {
    return makeOnDevice<gfx::Texture>(desc, [](gfx::Device *d) { return d->createTexture(); });
}

template <>
gfx::RenderPass *DeviceResourceCreator<gfx::RenderPass, gfx::RenderPassInfo>::operator()(
    const gfx::RenderPassInfo &desc) const {
    return makeOnDevice<gfx::RenderPass>(desc, [](gfx::Device *d) { return d->createRenderPass(); });
}

template <>
gfx::Framebuffer *DeviceResourceCreator<gfx::Framebuffer, gfx::FramebufferInfo>::operator()(
    const gfx::FramebufferInfo &desc) const {
    return makeOnDevice<gfx::Framebuffer>(desc, [](gfx::Device *d) { return d->createFramebuffer(); });
}

FramebufferKey PoolKey<gfx::FramebufferInfo>::make(const gfx::FramebufferInfo &desc) {
    FramebufferKey key;
    key.hash = gfx::Hasher<gfx::FramebufferInfo>{}(desc);
    key.renderPass = gfx::GFXObject::getObjectID(desc.renderPass);
    key.colorCount = static_cast<uint32_t>(desc.colorTextures.size());
    for (size_t i = 0; i < desc.colorTextures.size(); ++i) {
        const uint32_t id = gfx::GFXObject::getObjectID(desc.colorTextures[i]);
        if (i < FramebufferKey::INLINE_COLORS) {
            key.colors[i] = id;
        } else {
            key.moreColors.push_back(id);
        }
    }
    key.depthStencil = gfx::GFXObject::getObjectID(desc.depthStencilTexture);
    key.depthStencilResolve = gfx::GFXObject::getObjectID(desc.depthStencilResolveTexture);
    return key;
}

void collectAllPools() { FrameGraph::gc(0); }

void watchDeviceDestruction() { gfx::Device::addDestroyListener(&collectAllPools); }

VirtualResource::VirtualResource(const StringHandle &name, ID id, bool imported) noexcept
: _name(name), _id(id), _imported(imported) {}

void VirtualResource::updateLifetime(PassNode *passNode) noexcept {
    if (!_firstUsePass) _firstUsePass = passNode;
    _lastUsePass = passNode;
}

} // namespace ox::framegraph
