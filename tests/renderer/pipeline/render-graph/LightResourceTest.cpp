// The forward-light buffer: element size from the library's light block and the device's
// alignment, one element per distinct light, growth by doubling, and the upload.

#include <gtest/gtest.h>

#include <memory>

#include "LayoutFixture.h"
#include "gfx/base/GFXBuffer.h"
#include "renderer/pipeline/render-graph/NativeProgramLibrary.h"
#include "renderer/pipeline/render-graph/execution/NativeRenderContext.h"
#include "gfx/support/RecordingDevice.h"
#include "scene/Material.h"
#include "scene/PunctualLights.h"

namespace ox::render {
namespace {

using gfx::test::callText;

struct LightResourceTest : ::testing::Test {
    gfx::test::RecordingDevice device;
    Allocator alloc;
    std::unique_ptr<NativeProgramLibrary> library = std::make_unique<NativeProgramLibrary>(alloc);
    LightResource lights{alloc};

    LightResourceTest() {
        device.caps().uboOffsetAlignment = 256;
        EXPECT_TRUE(device.initialize(gfx::DeviceInfo{}));
        test::addNames(library->layoutGraph, {"OXForwardLight"}, {});
        const NameLocalID id = *findName(library->layoutGraph.descriptorIndex, "OXForwardLight");
        // 100 bytes: six vec4 and a float.
        library->localLayoutData.uniformBlocks.emplace(
            id, gfx::UniformBlock{2, 5, "OXForwardLight",
                                  {{"ox_a", gfx::Type::FLOAT4, 6}, {"ox_b", gfx::Type::FLOAT, 1}}, 1, 0});
        library->localLayoutData.bindingMap.emplace(id, 5U);
    }
    ~LightResourceTest() override {
        lights = LightResource(alloc);
        device.destroy();
    }
};

TEST_F(LightResourceTest, ElementsAreAlignedAndEachLightTakesOneUntilTheBufferDoubles) {
    ASSERT_TRUE(lights.init(library->layoutGraph, library->localLayoutData, &device, 16));
    EXPECT_EQ(lights.elementSize, 256U);
    EXPECT_EQ(lights.binding, 5U);
    EXPECT_EQ(lights.lightBuffer->getSize(), 16U * 256U);
    const gfx::Buffer *firstView = lights.lightBufferView.get();

    std::vector<IntrusivePtr<scene::SpotLight>> spots;
    for (int i = 0; i < 17; ++i) spots.emplace_back(new scene::SpotLight());
    lights.resized = false;
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(lights.addLight(spots[i].get(), false, 1, nullptr), i * 256U);
    EXPECT_EQ(lights.addLight(spots[2].get(), false, 1, nullptr), 2U * 256U); // the same light, the same element
    EXPECT_FALSE(lights.resized);

    EXPECT_EQ(lights.addLight(spots[16].get(), false, 1, nullptr), 16U * 256U);
    EXPECT_TRUE(lights.resized);
    EXPECT_EQ(lights.maxNumLights, 32U);
    EXPECT_EQ(lights.lightBuffer->getSize(), 32U * 256U);
    EXPECT_NE(lights.lightBufferView.get(), firstView); // a view of the grown buffer
    EXPECT_EQ(lights.cpuBuffer.size(), 32U * 256U);

    device.log().clear();
    gfx::CommandBuffer *cmd = device.getCommandBuffer();
    lights.buildLightBuffer(*cmd);
    const auto calls = device.log().take();
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].name, "CommandBuffer.updateBuffer");
    EXPECT_EQ(calls[0].args[1], gfx::test::Arg(17U * 256U));

    lights.clear(); // the next frame starts with no lights and uploads nothing
    device.log().clear();
    lights.buildLightBuffer(*cmd);
    EXPECT_TRUE(device.log().take().empty());
    EXPECT_EQ(lights.addLight(spots[5].get(), false, 1, nullptr), 0U);
}

TEST_F(LightResourceTest, ALibraryWithoutTheLightBlockIsRefused) {
    NativeProgramLibrary bare(alloc);
    EXPECT_FALSE(lights.init(bare.layoutGraph, bare.localLayoutData, &device, 16));
    EXPECT_EQ(lights.lightBuffer, nullptr);
}

} // namespace
} // namespace ox::render
