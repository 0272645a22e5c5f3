#include "MTLDeviceFixture.h"

#include "layers/metal/DispatchSemaphore.h"
#include "layers/metal/HeldRelease.h"
#include "gfx/metal/MTLGPUGarbageCollectionPool.h"
#include "gfx/metal/MTLUtils.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ox::gfx::test {
namespace {

TEST_F(MTLDeviceTest, CapabilitiesComeFromTheFeatureSetsFamily) {
    EXPECT_EQ(OXMTLDevice::getInstance(), device);
    EXPECT_EQ(device->getGfxAPI(), API::METAL);
    EXPECT_EQ(device->getDeviceName(), "Metal");
    EXPECT_EQ(device->getRenderer(), device->mtlDevice()->name());
    const std::string &name = device->getRenderer();
    EXPECT_EQ(device->getVendor(), name.substr(0, name.find(' ')));
    EXPECT_EQ(device->getVersion(), std::to_string(static_cast<uint64_t>(device->mtlFeatureSet())));
    // A detail below the default log level, not a line of every start.
    EXPECT_EQ(initLog.find("Metal Feature Set"), std::string::npos) << initLog;

    const DeviceCaps &caps = device->getCapabilities();
    EXPECT_TRUE(caps.supportQuery);
    EXPECT_EQ(caps.clipSpaceMinZ, 0.F);
    EXPECT_EQ(caps.screenSpaceSignY, -1.F);
    EXPECT_EQ(caps.clipSpaceSignY, 1.F);
    // Both families this platform reports (6 and 7) have the same limits.
    EXPECT_EQ(caps.maxVertexAttributes, 31U);
    EXPECT_EQ(caps.maxTextureUnits, 128U);
    EXPECT_EQ(caps.maxVertexTextureUnits, 128U);
    EXPECT_EQ(caps.maxTextureSize, 16384U);
    EXPECT_EQ(caps.maxCubeMapTextureSize, 16384U);
    EXPECT_EQ(caps.maxColorRenderTargets, 8U);
    EXPECT_EQ(caps.uboOffsetAlignment, 256U);
    EXPECT_EQ(caps.maxComputeWorkGroupInvocations, 1024U);
    EXPECT_EQ(caps.maxVertexUniformVectors, 256U);
    EXPECT_EQ(caps.maxFragmentUniformVectors, 256U);
    EXPECT_EQ(caps.maxUniformBufferBindings, 14U);
    EXPECT_EQ(device->maxSamplerUnits(), 16U);
    EXPECT_EQ(device->maxBufferBindingIndex(), 31U);
    EXPECT_TRUE(device->isIndirectDrawSupported());
    EXPECT_TRUE(device->isSamplerCompareSupported());

    for (uint32_t f = 0; f < FEATURE_COUNT; ++f) {
        if (f != 7 && f != 9) {
            EXPECT_TRUE(device->hasFeature(static_cast<Feature>(f))) << f;
        }
    }
    EXPECT_FALSE(device->hasFeature(static_cast<Feature>(7)));

    const uint32_t samples = device->getMaxSampleCount(Format::RGBA8, TextureUsageBit::COLOR_ATTACHMENT, TextureFlagBit::NONE);
    EXPECT_TRUE(samples == 1 || device->mtlDevice()->supportsTextureSampleCount(samples)) << samples;
}

TEST_F(MTLDeviceTest, FormatFeaturesOfTheDesktopFamilies) {
    struct Case {
        Format format;
        uint32_t features;
    };
    const Case cases[] = {
        {Format::UNKNOWN, 0},   {Format::R8, 31},        {Format::RGBA16F, 31},  {Format::BGRA8, 15},
        {Format::R8UI, 27},     {Format::RGBA32F, 27},   {Format::R32UI, 25},    {Format::RGBA32UI, 25},
        {Format::R8I, 16},      {Format::RGB8, 16},      {Format::RGB32I, 16},   {Format::RGB10A2, 16},
        {Format::RGB10A2UI, 3}, {Format::R11G11B10F, 3}, {Format::RGB9E5, 3},    {Format::DEPTH, 3},
        {Format::DEPTH_STENCIL, 3}, {Format::BC1, 6},    {Format::BC3_SRGB, 6},  {Format::BC4, 0},
        {Format::SRGB8, 0},     {Format::SRGB8_A8, 0},   {Format::ETC2_RGB8, 0}, {Format::ASTC_RGBA_4X4, 0},
        {Format::PVRTC_RGBA2, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(toNumber(device->getFormatFeatures(c.format)), c.features) << toNumber(c.format);
    }
}

TEST_F(MTLDeviceTest, PresentWithoutSwapchainsRecyclesTheFrame) {
    auto *gc = OXMTLGPUGarbageCollectionPool::getInstance();
    EXPECT_EQ(device->currentFrameIndex(), 0U);
    OXMTLGPUStagingPool *pool = device->stagingPool();
    ASSERT_NE(pool, nullptr);
    const OXMTLStagingAllocation upload = pool->allocate(100, 256);
    ASSERT_NE(upload.mtlBuffer, nullptr);
    bool released = false;
    gc->collect([&released] { released = true; });
    EXPECT_EQ(gc->pendingCount(), 1U);

    device->present();
    EXPECT_EQ(device->presentedFrameIndex(), 0U);
    EXPECT_EQ(device->currentFrameIndex(), 1U);
    ASSERT_TRUE(eventually([&] {
        device->frameSync();
        return released;
    }));
    EXPECT_EQ(gc->pendingCount(), 0U);

    // The frame index cycles through the three frames, frames never pile up, and the pool of an
    // index is taken over afresh by each frame that records under it.
    for (uint32_t frame = 1; frame < 10; ++frame) {
        device->frameSync();
        EXPECT_EQ(device->currentFrameIndex(), frame % 3);
        if (frame % 3 == 0) {
            EXPECT_EQ(device->stagingPool(), pool);
            EXPECT_EQ(pool->entries().front().currentOffset, 0U) << frame;
            pool->allocate(100, 256);
        }
        device->present();
    }
    EXPECT_EQ(device->currentFrameIndex(), 1U);
}

// Three frames in flight and none completed (the GPU is held up): the frame recorded next takes
// over the first one's upload memory only once that frame has completed, whether or not anything
// paced the frames.
TEST_F(MTLDeviceTest, AFramesUploadMemoryIsTakenOverOnlyOnceTheFrameCompleted) {
    mtl::DispatchSemaphore gate(0);
    mtl::Ref<mtl::CommandQueue> queue = device->mtlDevice()->newCommandQueue();
    mtl::Ref<mtl::CommandBuffer> gateWork = queue->commandBuffer();
    gateWork->addCompletedHandler([&gate](mtl::CommandBuffer &) { gate.wait(); });
    gateWork->commit();
    OXMTLGPUStagingPool *pool = device->stagingPool();
    ASSERT_NE(pool->allocate(64).mtlBuffer, nullptr);
    for (int frame = 0; frame < 3; ++frame) device->present();
    EXPECT_EQ(device->completedFrameCount(), 0U);

    std::thread opener([&gate] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        gate.signal();
    });
    EXPECT_EQ(device->stagingPool(), pool);
    EXPECT_GE(device->completedFrameCount(), 1U) << "the pool was taken over while its frame ran";
    EXPECT_EQ(pool->entries().front().currentOffset, 0U);
    opener.join();
}

class MTLDeviceInitTest : public MetalLayerTest {};

// Releases filed after the device has gone must not ask the deleted device for its serial: with
// nothing in flight any more they run at once.
TEST_F(MTLDeviceInitTest, ReleasesAfterTheDeviceGoRunAtOnce) {
    auto *device = new OXMTLDevice();
    ox::test::captureStdout([&] { ASSERT_TRUE(device->initialize(DeviceInfo{})); });
    device->present();
    device->destroy();
    delete device;
    auto *gc = OXMTLGPUGarbageCollectionPool::getInstance();
    bool released = false;
    gc->collect([&released] { released = true; });
    EXPECT_TRUE(released);
    EXPECT_EQ(gc->pendingCount(), 0U);
}

// The Metal device goes with the gfx device, on the thread that destroys it, even while the
// layer's completion thread is still finishing work committed earlier: otherwise it would go
// later on that thread, which nothing waits for (the process may be ending by then).
TEST_F(MTLDeviceInitTest, DestroyReleasesTheMetalDeviceBeforeItReturns) {
    using ox::test::HeldRelease;
    auto *device = new OXMTLDevice();
    ox::test::captureStdout([&] { ASSERT_TRUE(device->initialize(DeviceInfo{})); });
    mtl::DispatchSemaphore releasing(0), letGo(0), destroyed(0);
    {
        mtl::Ref<mtl::CommandQueue> queue = device->mtlDevice()->newCommandQueue();
        mtl::Ref<mtl::CommandBuffer> commandBuffer = queue->commandBuffer();
        // The handler holds the only reference, so that it ends on the completion thread even when
        // that thread is done before this block is.
        commandBuffer->addCompletedHandler(
            [held = std::make_shared<HeldRelease>(releasing, letGo)](mtl::CommandBuffer &) {});
        commandBuffer->commit();
    }
    releasing.wait(); // the completion thread is finishing that command buffer
    // Lets it go once destroy returned, or after a while if destroy waits for it.
    std::thread opener([&] {
        destroyed.wait(std::chrono::milliseconds(200));
        letGo.signal();
    });
    device->destroy();
    const uint32_t alive = mtl::testing::liveDeviceCount();
    destroyed.signal();
    opener.join();
    delete device;
    EXPECT_EQ(alive, 0U) << "the Metal device outlived destroy";
}

// Without a Metal device the engine must learn that initialisation failed, so it can fall back.
TEST_F(MTLDeviceInitTest, NoMetalDeviceFailsInitialisation) {
    auto *device = new OXMTLDevice();
    mtl::testing::setFailure(mtl::testing::FailurePoint::DeviceCreation, true);
    bool ok = true;
    const std::string out = ox::test::captureStdout([&] { ok = device->initialize(DeviceInfo{}); });
    mtl::testing::setFailure(mtl::testing::FailurePoint::DeviceCreation, false);
    EXPECT_FALSE(ok);
    // The Metal layer says why; the device passes the failure on without a report of its own.
    EXPECT_NE(out.find("Metal layer: device creation failed (injected)"), std::string::npos) << out;
    EXPECT_EQ(out.find("[ERROR]: [ERROR] file"), out.rfind("[ERROR]: [ERROR] file")) << out;
    EXPECT_EQ(device->mtlDevice(), nullptr);
    device->destroy();
    delete device;
    EXPECT_EQ(OXMTLDevice::getInstance(), nullptr);
}

// An upload outside any frame records into the device's command buffer without beginning it;
// destroying the device must still send it and let the layer's device go (the fixture checks).
TEST_F(MTLDeviceTest, AnUploadOutsideAnyFrameIsSentAndLetsTheDeviceGo) {
    TextureInfo info;
    info.width = 4;
    info.height = 4;
    info.format = Format::RGBA8;
    info.usage = TextureUsageBit::SAMPLED | TextureUsageBit::TRANSFER_DST;
    Texture *texture = keep<Texture>(device->createTexture(info));
    const std::vector<uint8_t> bytes(64, 7);
    const uint8_t *data = bytes.data();
    BufferTextureCopy region;
    region.texExtent = {4, 4, 1};
    device->copyBuffersToTexture(&data, texture, &region, 1);
}

} // namespace
} // namespace ox::gfx::test
