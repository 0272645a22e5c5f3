#include "gfx/metal/MTLDevice.h"

#include "base/Log.h"
#include "gfx/metal/MTLBuffer.h"
#include "gfx/metal/MTLCommandBuffer.h"
#include "gfx/metal/MTLDescriptorSet.h"
#include "gfx/metal/MTLFramebuffer.h"
#include "gfx/metal/MTLGPUGarbageCollectionPool.h"
#include "gfx/metal/MTLPipelineState.h"
#include "gfx/metal/MTLQueue.h"
#include "gfx/metal/MTLRenderPass.h"
#include "gfx/metal/MTLSampler.h"
#include "gfx/metal/MTLShader.h"
#include "gfx/metal/MTLSwapchain.h"
#include "gfx/metal/MTLTexture.h"
#include "gfx/metal/MTLTransfers.h"
#include "gfx/metal/MTLUtils.h"

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <new>
#include <string>

namespace ox::gfx {

OXMTLDevice *OXMTLDevice::_instance = nullptr;

namespace {

// Format feature bits as the engine reads them.
constexpr uint32_t RENDER_TARGET = 1;
constexpr uint32_t SAMPLED_TEXTURE = 2;
constexpr uint32_t LINEAR_FILTER = 4;
constexpr uint32_t STORAGE_TEXTURE = 8;
constexpr uint32_t VERTEX_ATTRIBUTE = 16;

constexpr Format FILTERABLE_COLOR[]{Format::R8,      Format::R8SN,  Format::RG8,  Format::RG8SN, Format::RGBA8,
                                    Format::BGRA8,   Format::RGBA8SN, Format::R16F, Format::RG16F, Format::RGBA16F};
constexpr Format UNFILTERED_COLOR[]{Format::R8UI,     Format::RG8UI, Format::RGBA8UI, Format::R16UI,  Format::RG16UI,
                                    Format::RGBA16UI, Format::R32F,  Format::RG32F,   Format::RGBA32F};
constexpr Format UINT32_COLOR[]{Format::R32UI, Format::RG32UI, Format::RGBA32UI};
constexpr Format VERTEX_FORMATS[]{
    Format::R8,       Format::R8SN,    Format::R8UI,    Format::R8I,      Format::R16F,    Format::R16UI,
    Format::R16I,     Format::R32F,    Format::R32UI,   Format::R32I,     Format::RG8,     Format::RG8SN,
    Format::RG8UI,    Format::RG8I,    Format::RG16F,   Format::RG16UI,   Format::RG16I,   Format::RG32F,
    Format::RG32UI,   Format::RG32I,   Format::RGB8,    Format::RGB8SN,   Format::RGB8UI,  Format::RGB8I,
    Format::RGB16F,   Format::RGB16UI, Format::RGB16I,  Format::RGB32F,   Format::RGB32UI, Format::RGB32I,
    Format::RGBA8,    Format::RGBA8SN, Format::RGBA8UI, Format::RGBA8I,   Format::RGBA16F, Format::RGBA16UI,
    Format::RGBA16I,  Format::RGBA32F, Format::RGBA32UI, Format::RGBA32I, Format::RGB10A2};

// Compressed families: first and last format value of each.
struct CompressedRange {
    bool (*supported)(uint32_t family);
    Format first;
    Format last;
};
constexpr CompressedRange COMPRESSED[]{
    {mu::isPVRTCSuppported, Format::PVRTC_RGB2, Format::PVRTC_RGBA4},
    {mu::isEAC_ETCCSuppported, Format::ETC2_RGB8, Format::ETC2_SRGB8_A8},
    {mu::isASTCSuppported, Format::ASTC_RGBA_4X4, Format::ASTC_SRGBA_12X12},
    {mu::isBCSupported, Format::BC1, Format::BC3_SRGB},
};

} // namespace

OXMTLDevice::OXMTLDevice() {
    _instance = this;
    _api = API::METAL;
    _deviceName = "Metal";
    _caps.supportQuery = true;
    _caps.clipSpaceMinZ = 0.F;
    _caps.screenSpaceSignY = -1.F;
    _caps.clipSpaceSignY = 1.F;
}

OXMTLDevice::~OXMTLDevice() {
    waitForPresentedFrames();
    OXMTLGPUGarbageCollectionPool::getInstance()->setSerialSource(nullptr);
    _instance = nullptr;
}

bool OXMTLDevice::doInit(const DeviceInfo & /*info*/) {
    OX_FAIL_IF(_mtlDevice, false, "Metal device is initialised already: destroy it before initialising it again");
    // The Metal layer has said why when it gives no device.
    _mtlDevice = mtl::createSystemDefaultDevice();
    if (!_mtlDevice) {
        return false;
    }
    _clock.start(_mtlDevice.get());
    _stagingPoolFrames = {};
    _renderer = _mtlDevice->name();
    _vendor = _renderer.substr(0, _renderer.find(' '));
    _mtlFeatureSet = mu::highestSupportedFeatureSet(*_mtlDevice);
    _version = std::to_string(static_cast<uint64_t>(_mtlFeatureSet));

    const uint32_t family = mu::getGPUFamily(_mtlFeatureSet);
    _caps.maxVertexAttributes = mu::getMaxVertexAttributes(family);
    _caps.maxTextureUnits = _caps.maxVertexTextureUnits = mu::getMaxEntriesInTextureArgumentTable(family);
    _maxSamplerUnits = mu::getMaxEntriesInSamplerStateArgumentTable(family);
    _caps.maxTextureSize = mu::getMaxTexture2DWidthHeight(family);
    _caps.maxCubeMapTextureSize = mu::getMaxCubeMapTextureWidthHeight(family);
    _caps.maxColorRenderTargets = mu::getMaxColorRenderTarget(family);
    _caps.uboOffsetAlignment = mu::getMinBufferOffsetAlignment(family);
    _caps.maxComputeWorkGroupInvocations = mu::getMaxThreadsPerGroup(family);
    _caps.maxVertexUniformVectors = _caps.maxFragmentUniformVectors = 256;
    _caps.maxUniformBufferBindings = mu::getMaxUniformBufferBindings(family);
    _maxDeviceBufferSize = OXMTLBuffer::largestSize(MemoryUsageBit::DEVICE, _mtlDevice->maxBufferLength(),
                                                    _caps.uboOffsetAlignment);
    _maxHostBufferSize = OXMTLBuffer::largestSize(MemoryUsageBit::DEVICE | MemoryUsageBit::HOST,
                                                  _mtlDevice->maxBufferLength(), _caps.uboOffsetAlignment);
    _maxBufferBindingIndex = mu::getMaxEntriesInBufferArgumentTable(family);
    _indirectDrawSupported = mu::isIndirectDrawSupported(family);
    _samplerCompareSupported = mu::isSamplerDescriptorCompareFunctionSupported(family);

    for (auto &pool : _stagingPools) pool = std::make_unique<OXMTLGPUStagingPool>(_mtlDevice.get());
    initFormatFeatures(family);

    _features.fill(true);
    _features[7] = false;
    _features[9] = _mtlDevice->supportsFamily(static_cast<mtl::GPUFamily>(1005)) ||
                   _mtlDevice->supportsFamily(mtl::GPUFamily::Mac2);

    if (!createDefaultObjects()) return false;
    // Cleared before the Metal device goes (doDestroy, or the destructor of a device never destroyed).
    OXMTLGPUGarbageCollectionPool::getInstance()->setSerialSource(
        [device = _mtlDevice.get()] { return device->submittedSerial() + 1; });
    // The program's "Graphics device" line names the device; the feature set is a detail.
    OX_LOGD("Metal Feature Set: %s", mu::featureSetToString(_mtlFeatureSet));
    return true;
}

bool OXMTLDevice::createDefaultObjects() {
    _queue = createQueue(QueueInfo{QueueType::GRAPHICS});
    if (!_queue || !static_cast<OXMTLQueue *>(_queue)->mtlCommandQueue()) {
        OX_LOGE("The Metal device gave no command queue");
        destroyDefaultObjects();
        _clock.stop();
        _mtlDevice = nullptr;
        return false;
    }
    _queryPool = createQueryPool(QueryPoolInfo{QueryType::OCCLUSION, 32767, true});
    _cmdBuff = createCommandBuffer(CommandBufferInfo{_queue, CommandBufferType::PRIMARY});
    return _cmdBuff != nullptr;
}

OXMTLQueue *OXMTLDevice::metalQueue() const { return static_cast<OXMTLQueue *>(_queue); }

OXMTLTransferTarget *OXMTLDevice::transferTarget() const { return static_cast<OXMTLCommandBuffer *>(_cmdBuff); }

void OXMTLDevice::initFormatFeatures(uint32_t family) {
    auto assign = [this](std::initializer_list<Format> formats, uint32_t bits) {
        for (Format f : formats) _formatFeatures[toNumber(f)] = static_cast<FormatFeatureBit>(bits);
    };
    auto assignAll = [this](const auto &formats, uint32_t bits) {
        for (Format f : formats) _formatFeatures[toNumber(f)] = static_cast<FormatFeatureBit>(bits);
    };
    constexpr uint32_t COLOR = RENDER_TARGET | SAMPLED_TEXTURE | STORAGE_TEXTURE;
    assignAll(FILTERABLE_COLOR, COLOR | LINEAR_FILTER);
    assignAll(UNFILTERED_COLOR, COLOR);
    assignAll(UINT32_COLOR, mu::isUISamplerSupported(family) ? RENDER_TARGET | STORAGE_TEXTURE : COLOR);
    assign({Format::RGB10A2UI}, mu::isRGB10A2UIStorageSupported(family) ? RENDER_TARGET | SAMPLED_TEXTURE : COLOR);
    assign({Format::R11G11B10F, Format::RGB9E5}, RENDER_TARGET | SAMPLED_TEXTURE);
    assign({Format::DEPTH, Format::DEPTH_STENCIL}, mu::isDDepthStencilFilterSupported(family)
                                                       ? RENDER_TARGET | SAMPLED_TEXTURE
                                                       : RENDER_TARGET | SAMPLED_TEXTURE | LINEAR_FILTER);
    for (const CompressedRange &range : COMPRESSED) {
        if (!range.supported(family)) continue;
        for (uint32_t f = toNumber(range.first); f <= toNumber(range.last); ++f) {
            _formatFeatures[f] = static_cast<FormatFeatureBit>(SAMPLED_TEXTURE | LINEAR_FILTER);
        }
    }
    for (Format f : VERTEX_FORMATS) {
        _formatFeatures[toNumber(f)] |= static_cast<FormatFeatureBit>(VERTEX_ATTRIBUTE);
    }
}

void OXMTLDevice::doDestroy() {
    waitForPresentedFrames();
    // The command buffer waits for its own submissions before it goes.
    destroyDefaultObjects();
    // The area clear's pipelines, the shared texture and sampler retire their Metal objects,
    // which the flush then releases.
    mu::clearUtilResource();
    OXMTLTexture::deleteDefaultTexture();
    OXMTLSampler::deleteDefaultSampler();
    for (auto &pool : _stagingPools) pool.reset();
    // The layer's completion thread may still be finishing the last frames: their handlers ran
    // (the waits above returned), but it still holds their command buffers and so the Metal
    // device. Let it finish, so that the device goes here and now, not later on that thread,
    // which nothing waits for (the window system or the whole process could be gone by then).
    waitForCommittedWork();
    // Nothing is in flight any more: every release waiting for the GPU runs, and objects that
    // outlive the device release theirs at once from now on.
    OXMTLGPUGarbageCollectionPool::getInstance()->setSerialSource(nullptr);
    OXMTLGPUGarbageCollectionPool::getInstance()->flush();
    _clock.stop();
    _mtlDevice = nullptr;
}

void OXMTLDevice::waitForCommittedWork() {
    if (!_mtlDevice) return;
    // Command buffers complete in the order they were committed.
    mtl::Ref<mtl::CommandQueue> queue = _mtlDevice->newCommandQueue();
    mtl::Ref<mtl::CommandBuffer> last = queue ? queue->commandBuffer() : nullptr;
    OX_FAIL_IF(!last, , "Metal device: no command buffer to wait for committed work with");
    last->commit();
    last->waitUntilCompleted();
}

void OXMTLDevice::waitForPresentedFrames() {
    // A GPU that never finishes is logged every 10 s: what it still runs is not torn down under it.
    while (!waitForCompletedFrames(frameNumber())) {
    }
}

void OXMTLDevice::waitForFrameSlot() {
    const uint64_t frame = frameNumber();
    if (frame >= FRAMES_IN_FLIGHT - 1) waitForCompletedFrames(frame - (FRAMES_IN_FLIGHT - 1));
}

void OXMTLDevice::releaseCompleted() {
    if (_mtlDevice) OXMTLGPUGarbageCollectionPool::getInstance()->releaseCompleted(_mtlDevice->completedSerial());
}

void OXMTLDevice::frameSync() {
    releaseCompleted();
    // The primary command buffer's submissions, then the presented frames.
    if (_cmdBuff) static_cast<OXMTLCommandBuffer *>(_cmdBuff)->waitFence();
    waitForFrameSlot();
}

// --- swapchains and drawables ------------------------------------------------------------

void OXMTLDevice::registerSwapchain(OXMTLSwapchain *swapchain) {
    if (std::find(_swapchains.begin(), _swapchains.end(), swapchain) == _swapchains.end()) {
        _swapchains.push_back(swapchain);
    }
}

void OXMTLDevice::unregisterSwapchain(OXMTLSwapchain *swapchain) {
    auto it = std::find(_swapchains.begin(), _swapchains.end(), swapchain);
    if (it != _swapchains.end()) _swapchains.erase(it);
}

void OXMTLDevice::acquire(Swapchain *const * /*swapchains*/, uint32_t /*count*/) {
    // Every registered swapchain, whatever the caller names: the frame presents them all.
    for (OXMTLSwapchain *swapchain : _swapchains) swapchain->acquire();
    if (OXMTLQueue *queue = metalQueue(); queue && queue->gpuQueueObject()) {
        OXMTLGPUQueueObject &counters = *queue->gpuQueueObject();
        counters.numDrawCalls = counters.numInstances = counters.numTriangles = 0;
    }
}

// Takes every held drawable (each swapchain lets go of its own) to present with the frame.
std::vector<mtl::Ref<ca::MetalDrawable>> OXMTLDevice::takeDrawables() {
    std::vector<mtl::Ref<ca::MetalDrawable>> drawables;
    for (OXMTLSwapchain *swapchain : _swapchains) {
        if (ca::MetalDrawable *drawable = swapchain->currentDrawable()) drawables.emplace_back(drawable);
        swapchain->release();
    }
    return drawables;
}

void OXMTLDevice::present() {
    mtl::CommandQueue *commandQueue = metalQueue() ? metalQueue()->mtlCommandQueue() : nullptr;
    OX_FAIL_IF(!commandQueue, , "Metal device presents before it was initialised");
    if (OXMTLGPUQueueObject *counters = metalQueue()->gpuQueueObject()) {
        _numDrawCalls = counters->numDrawCalls;
        _numInstances = counters->numInstances;
        _numTris = counters->numTriangles;
    }
    std::vector<mtl::Ref<ca::MetalDrawable>> drawables = takeDrawables();
    // Transfers recorded since the last submission (a frame that drew nothing still uploads)
    // run before the frame's present.
    if (auto *primary = static_cast<OXMTLCommandBuffer *>(_cmdBuff); primary && !primary->isRecording()) {
        primary->commitMTLCommandBuffer();
    }

    mtl::Ref<mtl::CommandBuffer> commandBuffer = commandQueue->commandBuffer();
    if (!commandBuffer) {
        // Nothing of the frame can be in flight without a commit: it has completed.
        OX_LOGE("Metal device: no command buffer to present with");
        _clock.presented(nullptr);
        return;
    }
    commandBuffer->enqueue();
    for (const mtl::Ref<ca::MetalDrawable> &drawable : drawables) commandBuffer->presentDrawable(drawable.get());
    waitForFrameSlot();
    commandBuffer->addCompletedHandler([clock = &_clock](mtl::CommandBuffer &cb) { clock->presentCompleted(cb); });
    commandBuffer->commit();
    _clock.presented(std::move(commandBuffer));
    releaseCompleted();
}

bool OXMTLDevice::waitForCompletedFrames(uint64_t count) {
    OX_FAIL_IF(!_clock.waitForCompletedFrames(count, std::chrono::seconds(10)), false,
               "Metal device: frame %llu has not completed after 10 s", static_cast<unsigned long long>(count));
    return true;
}

OXMTLGPUStagingPool *OXMTLDevice::stagingPool() {
    const uint64_t frame = frameNumber();
    const auto index = static_cast<uint32_t>(frame % FRAMES_IN_FLIGHT);
    OXMTLGPUStagingPool *pool = _stagingPools[index].get();
    if (!pool || _stagingPoolFrames[index] == frame + 1) return pool;
    // Whatever the frame that last took it allocated may be read until that frame has completed.
    if (_stagingPoolFrames[index] != 0 && !waitForCompletedFrames(_stagingPoolFrames[index])) return nullptr;
    pool->reset();
    pool->shrinkSize();
    _stagingPoolFrames[index] = frame + 1;
    return pool;
}

void OXMTLDevice::onMemoryWarning() {
    for (auto &pool : _stagingPools) {
        if (pool) pool->shrinkSize();
    }
}

// On the primary command buffer, in order with what it records.
void OXMTLDevice::copyBuffersToTexture(const uint8_t *const *buffers, Texture *dst, const BufferTextureCopy *regions,
                                       uint32_t count) {
    if (OXMTLTransferTarget *target = transferTarget()) {
        mtltransfer::copyBuffersToTexture(*target, buffers, dst, regions, count);
    }
}
void OXMTLDevice::copyTextureToBuffers(Texture *src, uint8_t *const *buffers, const BufferTextureCopy *regions,
                                       uint32_t count) {
    if (OXMTLTransferTarget *target = transferTarget()) {
        mtltransfer::copyTextureToBuffers(*target, src, buffers, regions, count);
    }
}
void OXMTLDevice::getQueryPoolResults(QueryPool *queryPool) {
    auto *pool = static_cast<OXMTLQueryPool *>(queryPool);
    if (!pool || !pool->gpuQueryPool()) return;
    OXMTLGPUQueryPool &gpu = *pool->gpuQueryPool();
    OX_FAIL_IF(!gpu.semaphore->wait(std::chrono::seconds(10)), , "Metal device: query results did not arrive in 10 s");
    std::unordered_map<uint32_t, uint64_t> results;
    const auto *counters = gpu.visibilityResultBuffer ? static_cast<const uint64_t *>(gpu.visibilityResultBuffer->contents()) : nullptr;
    const size_t n = std::min<size_t>(pool->ids.size(), gpu.maxQueryObjects);
    for (size_t i = 0; counters && i < n; ++i) results[pool->ids[i]] += counters[i];
    pool->setResults(std::move(results));
}

uint32_t OXMTLDevice::getMaxSampleCount(Format, TextureUsageBit, TextureFlagBit) const {
    if (!_mtlDevice) return 1;
    for (uint32_t samples : {64U, 32U, 16U, 8U, 4U, 2U}) {
        if (_mtlDevice->supportsTextureSampleCount(samples)) return samples;
    }
    return 1;
}

CommandBuffer *OXMTLDevice::createCommandBuffer(const CommandBufferInfo &, bool) {
    return new (std::nothrow) OXMTLCommandBuffer();
}
#define OX_MTL_FACTORY(Type)                                                                                           \
    Type *OXMTLDevice::create##Type() { return new (std::nothrow) OXMTL##Type(); }
OX_GFX_DEVICE_OBJECTS(OX_MTL_FACTORY)
#undef OX_MTL_FACTORY
Sampler *OXMTLDevice::createSampler(const SamplerInfo &info) { return new (std::nothrow) OXMTLSampler(info); }

} // namespace ox::gfx
