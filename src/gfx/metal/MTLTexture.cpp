#include "gfx/metal/MTLTexture.h"

#include "base/Log.h"
#include "gfx/metal/MTLDevice.h"
#include "gfx/metal/MTLGPUGarbageCollectionPool.h"
#include "gfx/metal/MTLSwapchain.h"
#include "gfx/metal/MTLUtils.h"

#include <new>
#include <utility>

namespace ox::gfx {

namespace {

OXMTLTexture *defaultTexture = nullptr;

void retire(mtl::Ref<mtl::Texture> texture) {
    if (!texture) return;
    OXMTLGPUGarbageCollectionPool::getInstance()->collect([texture = std::move(texture)]() mutable { texture = nullptr; });
}

void addTextureSize(int64_t delta) {
    if (OXMTLDevice *device = OXMTLDevice::getInstance()) {
        uint32_t &total = device->getMemoryStatus().textureSize;
        total = static_cast<uint32_t>(static_cast<int64_t>(total) + delta);
    }
}

constexpr TextureUsageBit ATTACHMENT_USAGE = TextureUsageBit::COLOR_ATTACHMENT |
                                             TextureUsageBit::DEPTH_STENCIL_ATTACHMENT |
                                             TextureUsageBit::INPUT_ATTACHMENT;

} // namespace

OXMTLTexture::OXMTLTexture() = default;

OXMTLTexture::~OXMTLTexture() { destroy(); }

void OXMTLTexture::setFormatFlags(TextureType type, Format format) {
    _isArray = type == TextureType::TEX1D_ARRAY || type == TextureType::TEX2D_ARRAY;
    _isPVRTC = format >= Format::PVRTC_RGB2 && format <= Format::PVRTC2_4BPP;
    _convertedFormat = mu::convertGFXPixelFormat(format);
}

void OXMTLTexture::doInit(const TextureInfo &info) {
    setFormatFlags(info.type, info.format);
    if (info.externalRes != nullptr) {
        OX_LOGW("OXMTLTexture: external pixel buffers are not supported; the texture is made empty.");
    }
    const MadeTexture made = createMTLTexture();
    if (made == MadeTexture::REFUSED) OX_LOGE("OXMTLTexture: create MTLTexture failed.");
    if (made != MadeTexture::MADE) return;
    if (_allocateMemory) addTextureSize(_size);
}

OXMTLTexture::MadeTexture OXMTLTexture::createMTLTexture() {
    OX_FAIL_IF(_info.width == 0 || _info.height == 0, MadeTexture::REFUSED,
               "OXMTLTexture: width or height should not be zero.");
    OXMTLDevice *device = OXMTLDevice::getInstance();
    if (!device || !device->mtlDevice()) return MadeTexture::REFUSED;
    _convertedFormat = mu::convertGFXPixelFormat(_info.format);
    const mtl::PixelFormat pf = mu::toMTLPixelFormat(_convertedFormat);
    if (pf == mtl::PixelFormat::Invalid) return MadeTexture::REFUSED;

    const mtl::TextureType type = mu::toMTLTextureType(_info.type);
    mtl::TextureDescriptor descriptor;
    if (type == mtl::TextureType::Type2D || type == mtl::TextureType::Type2DArray) {
        descriptor = mtl::TextureDescriptor::texture2DDescriptor(pf, _info.width, _info.height, false);
    } else if (type == mtl::TextureType::TypeCube) {
        descriptor = mtl::TextureDescriptor::textureCubeDescriptor(pf, _info.width, false);
    } else {
        return MadeTexture::REFUSED;
    }
    descriptor.usage = mu::toMTLTextureUsage(_info.usage);
    if (hasFlag(_info.flags, TEXTURE_FLAG_MUTABLE_VIEW_FORMAT)) descriptor.usage |= mtl::TextureUsagePixelFormatView;
    descriptor.sampleCount = mu::toMTLSampleCount(_info.samples);
    if (descriptor.sampleCount > 1) {
        // Shaders cannot write multisampled textures; asking for it makes the texture fail to build.
        descriptor.textureType = mtl::TextureType::Type2DMultisample;
        descriptor.usage &= ~mtl::TextureUsageShaderWrite;
    } else {
        descriptor.textureType = type;
    }
    descriptor.mipmapLevelCount = _info.levelCount;
    descriptor.arrayLength = _info.type == TextureType::CUBE ? 1 : _info.layerCount;

    _allocateMemory = true;
    if (hasFlag(_info.flags, TEXTURE_FLAG_LAZILY_ALLOCATED) && !hasFlag(_info.usage, ~ATTACHMENT_USAGE)) {
        descriptor.storageMode = mtl::StorageMode::Memoryless;
        _allocateMemory = false;
    } else if (!_isPVRTC) {
        descriptor.storageMode = mtl::StorageMode::Private;
    }
    _mtlTexture = device->mtlDevice()->newTexture(descriptor);
    return _mtlTexture ? MadeTexture::MADE : MadeTexture::FAILED_BELOW;
}

void OXMTLTexture::doInit(const TextureViewInfo &info) {
    setFormatFlags(info.type, info.format);
    auto *parent = static_cast<OXMTLTexture *>(info.texture);
    mtl::Texture *parentTexture = parent->mtlTexture();
    // A viewed texture without storage was reported when it failed to get it.
    if (!parentTexture) return;
    mtl::PixelFormat pf = mu::toMTLPixelFormat(_convertedFormat);
    if (info.format == Format::DEPTH_STENCIL) {
        pf = info.basePlane == 0 ? mu::toMTLPixelFormat(parent->getFormat()) : mtl::PixelFormat::X32_Stencil8;
    }
    // The Metal layer reports a view it refuses.
    _mtlTextureView = parentTexture->newTextureView(pf, mu::toMTLTextureType(info.type),
                                                    {info.baseLevel, info.levelCount}, {info.baseLayer, info.layerCount});
}

void OXMTLTexture::doInit(const SwapchainTextureInfo &info) {
    _swapchain = info.swapchain;
    setFormatFlags(TextureType::TEX2D, info.format);
    if (isSwapchainColor()) {
        update(); // borrows the drawable's texture, when one is held
    } else if (createMTLTexture() == MadeTexture::REFUSED) {
        OX_LOGE("OXMTLTexture: create MTLTexture failed.");
    }
}

OXMTLSwapchain *OXMTLTexture::swapChain() const { return static_cast<OXMTLSwapchain *>(_swapchain); }

void OXMTLTexture::update() {
    if (!isSwapchainColor()) return;
    ca::MetalDrawable *drawable = swapChain()->currentDrawable();
    _mtlTexture = drawable ? drawable->texture() : nullptr;
}

void OXMTLTexture::doResize(uint32_t width, uint32_t height, uint32_t size) {
    OX_FAIL_IF(_isTextureView, , "TextureView does not support resize! at %p", static_cast<void *>(this));
    if (isSwapchainColor()) {
        // The drawable's texture follows the window; nothing of its own to build.
        _info.width = width;
        _info.height = height;
        _size = size;
        return;
    }
    const uint32_t oldWidth = _info.width, oldHeight = _info.height, oldSize = _size;
    mtl::Ref<mtl::Texture> oldTexture = std::move(_mtlTexture);
    const bool oldAllocate = _allocateMemory;
    _info.width = width;
    _info.height = height;
    _size = size;
    if (const MadeTexture made = createMTLTexture(); made != MadeTexture::MADE) {
        _info.width = oldWidth;
        _info.height = oldHeight;
        _size = oldSize;
        _mtlTexture = std::move(oldTexture);
        _allocateMemory = oldAllocate;
        if (made == MadeTexture::REFUSED) {
            OX_LOGE("OXMTLTexture: create MTLTexture failed when try to resize the texture.");
        }
        return;
    }
    if (!_swapchain) {
        if (oldAllocate && oldTexture) addTextureSize(-static_cast<int64_t>(oldSize));
        if (_allocateMemory) addTextureSize(size);
    }
    retire(std::move(oldTexture));
}

void OXMTLTexture::doDestroy() {
    if (_swapchain) {
        // A borrowed drawable texture is only forgotten; the depth-stencil image is our own.
        if (isSwapchainColor()) {
            _mtlTexture = nullptr;
        } else {
            retire(std::move(_mtlTexture));
        }
        _swapchain = nullptr;
        return;
    }
    if (_mtlTexture && _allocateMemory) addTextureSize(-static_cast<int64_t>(_size));
    retire(std::move(_mtlTextureView));
    retire(std::move(_mtlTexture));
}

OXMTLTexture *OXMTLTexture::getDefaultTexture() {
    if (!defaultTexture) {
        defaultTexture = new (std::nothrow) OXMTLTexture();
        if (!defaultTexture) return nullptr;
        TextureInfo info;
        info.type = TextureType::TEX2D;
        info.usage = TextureUsageBit::SAMPLED;
        info.format = Format::BGRA8;
        info.width = info.height = 2;
        defaultTexture->initialize(info);
    }
    return defaultTexture;
}

void OXMTLTexture::deleteDefaultTexture() {
    delete defaultTexture;
    defaultTexture = nullptr;
}

} // namespace ox::gfx
