#include <gtest/gtest.h>

#include <cstdlib>

#include "gfx/base/GFXDefaultResource.h"
#include "gfx/base/DeviceTestFixture.h"

namespace ox::gfx::test {
namespace {

TEST(GFXObjectIds, FirstObjectOfTheProcessIs65537AndKindsShareOneCounter) {
    // "threadsafe" runs the statement in a freshly started copy of this binary, where no gfx
    // object exists yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            GFXObject first(ObjectType::BUFFER);
            Sampler second{SamplerInfo{}};
            GFXObject third(ObjectType::UNKNOWN);
            const bool ok = first.getObjectID() == 65537 && second.getObjectID() == 65538 &&
                            third.getObjectID() == 65539 && first.getTypedID() == 0;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(GFXObjectIds, ObjectIdOfNullIsZero) {
    GFXObject object(ObjectType::TEXTURE);
    EXPECT_EQ(GFXObject::getObjectID(nullptr), 0U);
    EXPECT_EQ(GFXObject::getObjectID(&object), object.getObjectID());
    EXPECT_EQ(object.getObjectType(), ObjectType::TEXTURE);
}

TEST(DeviceLifecycle, InstanceReferencesAndDefaultObjects) {
    auto *device = new RecordingDevice();
    EXPECT_EQ(Device::getInstance(), device);
    EXPECT_EQ(device->getRefCount(), 1U); // the device's reference on itself

    DeviceInfo info;
    info.bindingMappingInfo.setIndices = {0, 1, 2, 3};
    ASSERT_TRUE(device->initialize(info));
    EXPECT_EQ(device->bindingMappingInfo().setIndices, (std::vector<uint32_t>{0, 1, 2, 3}));
    ASSERT_NE(device->getQueue(), nullptr);
    ASSERT_NE(device->getQueryPool(), nullptr);
    ASSERT_NE(device->getCommandBuffer(), nullptr);
    EXPECT_EQ(device->getQueue()->getRefCount(), 1U);
    EXPECT_EQ(device->getCommandBuffer()->getRefCount(), 1U);
    EXPECT_EQ(device->getCommandBuffer()->getQueue(), device->getQueue());
    // The shortcut hands the backend hasAgent = false.
    for (const CallRecord &r : device->log().records()) {
        if (r.name == "Device.createCommandBuffer") {
            EXPECT_EQ(r.args, Args{0});
        }
    }
    EXPECT_EQ(device->log().count("Device.createCommandBuffer"), 1U);

    EXPECT_EQ(device->getGfxAPI(), API::UNKNOWN);
    EXPECT_EQ(device->getMaxSampleCount(Format::RGBA8, TextureUsageBit::COLOR_ATTACHMENT, TextureFlagBit::NONE), 1U);
    EXPECT_EQ(device->getMaxSampleCount(Format::DEPTH_STENCIL, TextureUsageBit::NONE, TextureFlagBit::NONE), 1U);
    EXPECT_TRUE(device->getOptions().enableBarrierDeduce);
    device->enableAutoBarrier(false);
    EXPECT_FALSE(device->getOptions().enableBarrierDeduce);
    EXPECT_FALSE(device->hasFeature(static_cast<Feature>(0)));
    EXPECT_FALSE(device->hasFeature(static_cast<Feature>(99))); // outside the table
    EXPECT_EQ(device->getFormatFeatures(static_cast<Format>(500)), FormatFeatureBit::NONE);

    device->destroy();
    EXPECT_EQ(device->log().count("Device.doDestroy"), 1U);
    delete device;
    EXPECT_EQ(Device::getInstance(), nullptr);
}

TEST(DeviceLifecycle, FailedBackendInitialisationIsReported) {
    auto *device = new RecordingDevice();
    device->setFailInit(true);
    EXPECT_FALSE(device->initialize(DeviceInfo{}));
    delete device;
}

using DeviceCaches = DeviceTest;

TEST_F(DeviceCaches, SameInfoSameObjectUntilDestroy) {
    SamplerInfo info;
    Sampler *sampler = device->getSampler(info);
    ASSERT_NE(sampler, nullptr);
    EXPECT_EQ(device->getSampler(SamplerInfo{}), sampler);
    EXPECT_EQ(sampler->getHash(), Sampler::computeHash(info));
    info.addressU = Address::CLAMP;
    EXPECT_NE(device->getSampler(info), sampler);

    GeneralBarrierInfo generalInfo{static_cast<AccessFlagBit>(0x80), static_cast<AccessFlagBit>(0x200000), {}, 0};
    GeneralBarrier *general = device->getGeneralBarrier(generalInfo);
    EXPECT_EQ(device->getGeneralBarrier(generalInfo), general);
    EXPECT_EQ(general->getInfo(), generalInfo);
    EXPECT_EQ(general->getObjectType(), ObjectType::GENERAL_BARRIER);
    EXPECT_EQ(general->getHash(), Hasher<GeneralBarrierInfo>{}(generalInfo));

    TextureBarrierInfo textureInfo;
    textureInfo.range.mipLevel = 2;
    TextureBarrier *texture = device->getTextureBarrier(textureInfo);
    EXPECT_EQ(device->getTextureBarrier(textureInfo), texture);
    textureInfo.range.mipLevel = 3;
    EXPECT_NE(device->getTextureBarrier(textureInfo), texture);

    BufferBarrierInfo bufferInfo;
    BufferBarrier *buffer = device->getBufferBarrier(bufferInfo);
    EXPECT_EQ(device->getBufferBarrier(bufferInfo), buffer);
    EXPECT_EQ(buffer->getObjectType(), ObjectType::BUFFER_BARRIER);

    const uint32_t firstId = device->getSampler(SamplerInfo{})->getObjectID();
    device->destroy();
    ASSERT_TRUE(device->initialize(DeviceInfo{}));
    EXPECT_NE(device->getSampler(SamplerInfo{})->getObjectID(), firstId); // made anew
}

TEST_F(DeviceCaches, SwapchainsAreListedInCreationOrder) {
    SwapchainInfo info;
    info.width = 8;
    info.height = 8;
    Swapchain *first = device->createSwapchain(info);
    Swapchain *second = device->createSwapchain(info);
    EXPECT_EQ(device->getSwapchains(), (std::vector<Swapchain *>{first, second}));
    for (Swapchain *swapchain : {first, second}) {
        swapchain->destroy();
        delete swapchain;
    }
}

TEST_F(DeviceCaches, ShortcutsInitialiseWhatTheyCreate) {
    BufferInfo info;
    info.size = 16;
    Buffer *buffer = device->createBuffer(info);
    EXPECT_EQ(buffer->getSize(), 16U);
    EXPECT_EQ(device->log().namesFor(buffer), std::vector<std::string>{"Buffer.doInit"});
    retain(buffer);
    release(buffer);
}

using DefaultResources = DeviceTest;

TEST_F(DefaultResources, MadeAndUploadedWhereTheDeviceCanHoldThem) {
    device->log().clear();
    {
        DefaultResource resources(device);
        for (TextureType type : {TextureType::TEX2D, TextureType::CUBE, TextureType::TEX3D, TextureType::TEX2D_ARRAY}) {
            Texture *texture = resources.getTexture(type);
            ASSERT_NE(texture, nullptr) << toNumber(type);
            EXPECT_EQ(texture->getInfo().type, type);
            EXPECT_EQ(texture->getInfo().format, Format::RGBA8);
            EXPECT_EQ(toNumber(texture->getInfo().usage), 0xEU);
            EXPECT_EQ(texture->getWidth(), 2U);
        }
        EXPECT_EQ(resources.getTexture(TextureType::TEX1D), nullptr);
        EXPECT_EQ(resources.getTexture(TextureType::CUBE)->getInfo().layerCount, 6U);
        EXPECT_EQ(resources.getTexture(TextureType::TEX3D)->getInfo().depth, 2U);
        EXPECT_EQ(resources.getTexture(TextureType::TEX2D_ARRAY)->getInfo().layerCount, 2U);

        // One upload per layer: args are {count, layer, depth}.
        std::vector<Args> uploads;
        for (const CallRecord &r : device->log().records()) {
            if (r.name == "Device.copyBuffersToTexture") uploads.push_back(r.args);
        }
        const std::vector<Args> expected = {
            {1, 0, 1},                                                            // 2D
            {1, 0, 1}, {1, 1, 1}, {1, 2, 1}, {1, 3, 1}, {1, 4, 1}, {1, 5, 1},     // cube
            {1, 0, 2},                                                            // 3D
            {1, 0, 1}, {1, 1, 1},                                                 // 2D array
        };
        EXPECT_EQ(uploads, expected);

        Buffer *buffer = resources.getBuffer();
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(toNumber(buffer->getUsage()), 0x6BU);
        EXPECT_EQ(buffer->getMemUsage(), MemoryUsageBit::DEVICE | MemoryUsageBit::HOST);
        EXPECT_EQ(buffer->getSize(), 20U);
        EXPECT_EQ(buffer->getCount(), 1U);
        EXPECT_EQ(buffer->getRefCount(), 1U);
    }
}

TEST_F(DefaultResources, SkippedWhereTheDeviceLimitsAreBelowTwo) {
    device->caps().maxTextureSize = 1;
    device->caps().max3DTextureSize = 0;
    DefaultResource resources(device);
    EXPECT_EQ(resources.getTexture(TextureType::TEX2D), nullptr);
    EXPECT_EQ(resources.getTexture(TextureType::CUBE), nullptr);
    EXPECT_EQ(resources.getTexture(TextureType::TEX3D), nullptr);
    EXPECT_NE(resources.getTexture(TextureType::TEX2D_ARRAY), nullptr);
    EXPECT_NE(resources.getBuffer(), nullptr);
}

} // namespace
} // namespace ox::gfx::test
