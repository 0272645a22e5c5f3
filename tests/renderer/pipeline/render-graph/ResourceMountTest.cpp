// Mounting and unmounting frame resources over the recording device: what gets created when,
// what is released at a frame's end, and the render-pass cache that must not outlive textures.

#include <gtest/gtest.h>

#include <memory>

#include "gfx/base/GFXFramebuffer.h"
#include "gfx/base/GFXSwapchain.h"
#include "renderer/pipeline/render-graph/execution/NativeRenderContext.h"
#include "renderer/pipeline/render-graph/records/ResourceGraph.h"
#include "gfx/support/RecordingDevice.h"

namespace ox::render {
namespace {

struct Mount : ::testing::Test {
    gfx::test::RecordingDevice device;
    Allocator alloc;
    ResourceGraph g{alloc};

    static ResourceDesc texDesc(uint32_t width = 64, gfx::Format format = gfx::Format::RGBA8) {
        ResourceDesc desc;
        desc.dimension = ResourceDimension::TEXTURE2D;
        desc.width = width;
        desc.height = 32;
        desc.depthOrArraySize = 1;
        desc.mipLevels = 4;
        desc.format = format;
        desc.flags = ResourceFlags::COLOR_ATTACHMENT | ResourceFlags::SAMPLED;
        return desc;
    }
    uint32_t texture(const char *name, ResourceResidency residency = ResourceResidency::MANAGED) {
        return addVertex(ManagedTextureTag{}, name, texDesc(), {residency}, {}, ManagedTexture{}, g, NULL_VERTEX);
    }
    uint32_t view(const char *name, uint32_t parent, SubresourceView sub) {
        return addVertex(SubresourceViewTag{}, name, texDesc(), {}, {}, sub, g, parent);
    }
    size_t count(const char *call) const { return const_cast<Mount *>(this)->device.log().count(call); }

    // A cached render pass whose framebuffer draws into the texture.
    void cacheFramebufferOf(uint32_t id, RasterPass key) {
        gfx::FramebufferInfo info;
        info.colorTextures.push_back(g.getTexture(id));
        IntrusivePtr<gfx::Framebuffer> framebuffer = device.createFramebuffer(info);
        g.renderPasses.emplace(std::move(key), PersistentRenderPassAndFramebuffer(nullptr, framebuffer, alloc));
    }
    RasterPass rasterPass(uint32_t width) {
        RasterPass pass(alloc);
        pass.width = width;
        return pass;
    }
};

TEST_F(Mount, ManagedResourcesLiveFromFirstUseToTheEndOfTheFirstFrameWithoutUse) {
    const auto target = texture("target", ResourceResidency::PERSISTENT);
    ResourceDesc bufferDesc;
    bufferDesc.width = 256;
    bufferDesc.flags = ResourceFlags::STORAGE;
    const auto buffer = addVertex(ManagedBufferTag{}, "buffer", bufferDesc, {}, {}, ManagedBuffer{}, g, NULL_VERTEX);

    // Frame 1 stamps with fence 1 and completes fence 0: both are made once and kept.
    g.nextFenceValue = 1;
    g.mount(&device, target);
    g.mount(&device, target);
    g.mount(&device, buffer);
    EXPECT_EQ(count("Texture.doInit"), 1U);
    EXPECT_EQ(count("Buffer.doInit"), 1U);
    ASSERT_NE(g.getBuffer(buffer), nullptr);
    EXPECT_EQ(g.getBuffer(buffer)->getSize(), 256U);
    EXPECT_EQ(static_cast<uint32_t>(g.getBuffer(buffer)->getUsage()), 0x3U | 0x20U);
    cacheFramebufferOf(target, rasterPass(1));
    cacheFramebufferOf(target, rasterPass(2));
    g.states[target].states = static_cast<gfx::AccessFlagBit>(0x80000);
    g.unmount(0);
    EXPECT_NE(g.getTexture(target), nullptr);
    EXPECT_NE(g.getBuffer(buffer), nullptr);

    // Frame 2 mounts only the buffer: the texture, its framebuffers and its carried state go.
    g.nextFenceValue = 2;
    g.mount(&device, buffer);
    g.unmount(1);
    EXPECT_EQ(g.getTexture(target), nullptr);
    EXPECT_NE(g.getBuffer(buffer), nullptr);
    EXPECT_TRUE(g.renderPasses.empty());
    EXPECT_EQ(g.states[target].states, gfx::AccessFlagBit::NONE);
    EXPECT_EQ(count("Texture.delete"), 1U);

    // Frame 3 mounts nothing: the buffer goes too; a later use makes a new one.
    g.unmount(2);
    EXPECT_EQ(g.getBuffer(buffer), nullptr);
    g.mount(&device, buffer);
    EXPECT_EQ(count("Buffer.doInit"), 2U);
}

TEST_F(Mount, ABufferIsKeptWhenItsDescriptionGrows) {
    ResourceDesc desc;
    desc.width = 64;
    const auto buffer = addVertex(ManagedBufferTag{}, "b", desc, {}, {}, ManagedBuffer{}, g, NULL_VERTEX);
    g.mount(&device, buffer);
    g.descs[buffer].width = 4096;
    g.mount(&device, buffer);
    EXPECT_EQ(count("Buffer.doInit"), 1U);
    EXPECT_EQ(g.getBuffer(buffer)->getSize(), 64U);
}

TEST_F(Mount, ASizeChangeRecreatesTheTextureAndEveryViewBelowIt) {
    const auto root = texture("root");
    const auto mip = view("root/mip", root, {nullptr, gfx::Format::RGBA8, 1, 2, 0, 1, 0, 1});
    const auto nested = view("root/mip/deeper", mip, {nullptr, gfx::Format::RGBA8, 1, 1, 0, 1, 0, 1});
    g.mount(&device, nested);
    g.mount(&device, mip);
    EXPECT_EQ(count("Texture.doInit"), 1U);
    EXPECT_EQ(count("Texture.doInitView"), 2U);
    // The nested view starts at the sum of the mips along its chain.
    const auto *nestedView = g.getTexture(nested);
    ASSERT_NE(nestedView, nullptr);
    EXPECT_EQ(nestedView->getViewInfo().baseLevel, 2U);
    EXPECT_EQ(nestedView->getViewInfo().texture, g.getTexture(root));

    // The front end resizes a texture together with its views.
    for (const auto id : {root, mip, nested}) g.descs[id].width = 128;
    g.mount(&device, root);
    EXPECT_EQ(count("Texture.doInit"), 2U);
    EXPECT_EQ(count("Texture.doInitView"), 4U);
    EXPECT_EQ(g.getTexture(nested)->getViewInfo().texture, g.getTexture(root));
    EXPECT_EQ(g.getTexture(mip)->getViewInfo().texture, g.getTexture(root));
    g.mount(&device, nested);
    EXPECT_EQ(count("Texture.doInitView"), 4U);
}

TEST_F(Mount, AFormatViewMountsTheResourceItStandsFor) {
    const auto root = texture("root");
    const auto formatView = addVertex(FormatViewTag{}, "root/srgb", texDesc(), {}, {}, FormatView{}, g, root);
    g.nextFenceValue = 5;
    g.mount(&device, formatView);
    ASSERT_NE(g.getTexture(root), nullptr);
    EXPECT_EQ(get(ManagedTextureTag{}, root, g).fenceValue, 5U);
    EXPECT_EQ(g.getTexture(formatView), nullptr);
    // A subresource view under a format view has no texture to look into: nothing is made.
    const auto orphan = view("root/srgb/mip", formatView, {});
    g.mount(&device, orphan);
    EXPECT_EQ(g.getTexture(orphan), nullptr);
}

TEST_F(Mount, AccessorsAnswerByKind) {
    const auto managed = texture("managed");
    g.mount(&device, managed);
    IntrusivePtr<gfx::Texture> script = device.createTexture(gfx::TextureInfo{});
    const auto persistent =
        addVertex(PersistentTextureTag{}, "p", texDesc(), {}, {}, PersistentTexture{script, 0}, g, NULL_VERTEX);
    const auto persistentBuffer =
        addVertex(PersistentBufferTag{}, "pb", ResourceDesc{}, {}, {}, PersistentBuffer{}, g, NULL_VERTEX);
    const auto buffer = addVertex(ManagedBufferTag{}, "mb", ResourceDesc{}, {}, {}, ManagedBuffer{}, g, NULL_VERTEX);
    const auto formatView = addVertex(FormatViewTag{}, "fv", texDesc(), {}, {}, FormatView{}, g, managed);
    EXPECT_EQ(g.getTexture(persistent), nullptr);
    EXPECT_EQ(g.getBuffer(persistentBuffer), nullptr);
    EXPECT_FALSE(g.isTexture(buffer));
    EXPECT_TRUE(g.isTexture(persistentBuffer));
    EXPECT_TRUE(g.isTextureView(formatView));
    EXPECT_FALSE(g.isTextureView(managed));
    // A view of a persistent texture looks into script's texture.
    const auto sub = view("p/mip", persistent, {nullptr, gfx::Format::RGBA8, 0, 1, 0, 1, 0, 1});
    g.mount(&device, sub);
    ASSERT_NE(g.getTexture(sub), nullptr);
    EXPECT_EQ(g.getTexture(sub)->getViewInfo().texture, script.get());
}

TEST_F(Mount, ANewSwapchainGenerationEmptiesTheRenderPassCacheOnce) {
    std::unique_ptr<gfx::Swapchain> swapchain(device.createSwapchain(gfx::SwapchainInfo{}));
    RenderSwapchain record;
    record.swapchain = swapchain.get();
    addVertex(SwapchainTag{}, "back", texDesc(), {ResourceResidency::BACKBUFFER}, {}, record, g, NULL_VERTEX);
    const auto target = texture("t");
    g.mount(&device, target);

    cacheFramebufferOf(target, rasterPass(1));
    g.validateSwapchains(); // first sight of the swapchain
    EXPECT_TRUE(g.renderPasses.empty());
    cacheFramebufferOf(target, rasterPass(1));
    g.validateSwapchains();
    EXPECT_EQ(g.renderPasses.size(), 1U);

    swapchain->resize(100, 50, gfx::SurfaceTransform::IDENTITY);
    g.validateSwapchains();
    EXPECT_TRUE(g.renderPasses.empty());
    EXPECT_EQ(g.swapchains.front().generation, swapchain->getGeneration());
}

TEST_F(Mount, ClearingPreviousResourcesDropsGroupsUpToTheFence) {
    NativeRenderContext context(nullptr, alloc);
    for (uint64_t fence : {5U, 6U, 7U, 8U}) context.resourceGroups.emplace(fence, ResourceGroup(alloc));
    context.clearPreviousResources(7);
    ASSERT_EQ(context.resourceGroups.size(), 1U);
    EXPECT_EQ(context.resourceGroups.begin()->first, 8U);
}

} // namespace
} // namespace ox::render
