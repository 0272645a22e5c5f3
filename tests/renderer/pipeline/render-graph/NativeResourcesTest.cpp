// Declaring resources by name: repeated names update, descriptions per kind, render windows and
// external or custom objects, over the recording device.

#include <gtest/gtest.h>

#include "gfx/base/GFXFramebuffer.h"
#include "renderer/pipeline/render-graph/execution/NativeRenderContext.h"
#include "renderer/pipeline/render-graph/execution/NativeResources.h"
#include "gfx/support/RecordingDevice.h"
#include "scene/RenderWindow.h"
#include "support/CaptureStdout.h"

namespace ox::render {
namespace {

struct DeclaredResources : ::testing::Test {
    gfx::test::RecordingDevice device;
    Allocator alloc;
    ResourceGraph g{alloc};
    ResourceSite site{&g, false, nullptr};

    // A framebuffer cached for a render pass that draws into the texture.
    void cacheFramebufferOf(gfx::Texture *texture, uint32_t width) {
        gfx::FramebufferInfo info;
        info.colorTextures.push_back(texture);
        RasterPass key(alloc);
        key.width = width;
        g.renderPasses.emplace(std::move(key),
                               PersistentRenderPassAndFramebuffer(nullptr, device.createFramebuffer(info), alloc));
    }
    IntrusivePtr<scene::RenderWindow> offscreenWindow(bool withColor) {
        services::RenderWindowInfo info;
        info.width = 40;
        info.height = 30;
        if (withColor) info.renderPassInfo.colorAttachments.push_back({gfx::Format::BGRA8});
        info.renderPassInfo.depthStencilAttachment.format = gfx::Format::DEPTH_STENCIL;
        IntrusivePtr<scene::RenderWindow> window(new scene::RenderWindow());
        window->initialize(&device, info);
        return window;
    }
};

TEST_F(DeclaredResources, RepeatedNamesUpdateOneVertexAndDropPassesOverTheOldTexture) {
    const uint32_t rt = addRenderTarget(site, "rt", gfx::Format::RGBA8, 64, 32, ResourceResidency::MANAGED);
    g.mount(&device, rt);
    cacheFramebufferOf(g.getTexture(rt), 64);

    EXPECT_EQ(addRenderTarget(site, "rt", gfx::Format::RGBA8, 64, 32, ResourceResidency::MANAGED), rt);
    EXPECT_EQ(g.renderPasses.size(), 1U); // nothing changed: the cache stays
    EXPECT_EQ(addRenderTarget(site, "rt", gfx::Format::UNKNOWN, 128, 32, ResourceResidency::MANAGED), rt);
    EXPECT_EQ(g.numVertices(), 1U);
    EXPECT_EQ(g.descs[rt].width, 128U);
    EXPECT_EQ(g.descs[rt].format, gfx::Format::RGBA8); // UNKNOWN keeps the stored format
    EXPECT_TRUE(g.renderPasses.empty());
}

TEST_F(DeclaredResources, DepthStencilsNameTheirPlanesAndResizeThem) {
    const uint32_t ds = addDepthStencil(site, "ds", gfx::Format::DEPTH_STENCIL, 16, 16, ResourceResidency::MANAGED);
    EXPECT_EQ(g.numVertices(), 3U);
    for (const auto &[name, plane] : {std::pair{"ds/depth", 0}, std::pair{"ds/stencil", 1}}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(containsResource(site, name));
        const uint32_t v = findVertex(name, g);
        EXPECT_EQ(get(SubresourceViewTag{}, v, g).firstPlane, plane);
        EXPECT_EQ(g.vertices[v].inEdges.front(), ds);
    }
    updateDepthStencil(site, "ds", 32, 8, gfx::Format::UNKNOWN);
    for (uint32_t v : {ds, findVertex("ds/stencil", g)}) {
        EXPECT_EQ(g.descs[v].width, 32U);
        EXPECT_EQ(g.descs[v].format, gfx::Format::DEPTH_STENCIL);
    }
    EXPECT_EQ(g.descs[ds].flags, static_cast<ResourceFlags>(0x368));
}

TEST_F(DeclaredResources, DescriptionsFollowTheKindDeclared) {
    struct Case {
        const char *name;
        uint32_t (*declare)(const ResourceSite &);
        ResourceDimension dimension;
        uint32_t width;
        gfx::Format format;
        uint32_t flags;
        uint32_t textureFlags;
    };
    const Case cases[] = {
        {"memoryless", [](const ResourceSite &s) {
             return addTexture(s, "memoryless", gfx::TextureType::TEX2D, gfx::Format::RGBA8, 8, 8, 1, 1, 1,
                               gfx::SampleCount::X1, ResourceFlags::SAMPLED, ResourceResidency::MEMORYLESS);
         }, ResourceDimension::TEXTURE2D, 8, gfx::Format::RGBA8, 0x8, 0x10},
        {"buffer by dimension", [](const ResourceSite &s) {
             return addResource(s, "buffer by dimension", ResourceDimension::BUFFER, gfx::Format::RGBA8, 256, 1, 1, 1,
                                1, gfx::SampleCount::X1, ResourceFlags::STORAGE, ResourceResidency::MANAGED);
         }, ResourceDimension::BUFFER, 256, gfx::Format::UNKNOWN, 0x4, 0},
        {"storage buffer", [](const ResourceSite &s) {
             return addStorageBuffer(s, "storage buffer", gfx::Format::R32F, 64, ResourceResidency::MANAGED);
         }, ResourceDimension::BUFFER, 64, gfx::Format::R32F, 0x304, 0},
        {"shading rate", [](const ResourceSite &s) {
             return addShadingRateTexture(s, "shading rate", 4, 4, ResourceResidency::MANAGED);
         }, ResourceDimension::TEXTURE2D, 4, gfx::Format::R8UI, 0x38C, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t v = c.declare(site);
        ASSERT_NE(v, NULL_VERTEX);
        EXPECT_EQ(g.descs[v].dimension, c.dimension);
        EXPECT_EQ(g.descs[v].width, c.width);
        EXPECT_EQ(g.descs[v].format, c.format);
        EXPECT_EQ(static_cast<uint32_t>(g.descs[v].flags), c.flags);
        EXPECT_EQ(static_cast<uint32_t>(g.descs[v].textureFlags), c.textureFlags);
    }
}

TEST_F(DeclaredResources, OffscreenWindowsTakeTheirTexturesFormatAndRefuseWithoutOne) {
    IntrusivePtr<scene::RenderWindow> window = offscreenWindow(true);
    const uint32_t v = addRenderWindow(site, "win", gfx::Format::RGBA8, 40, 30, window.get(), "");
    ASSERT_NE(v, NULL_VERTEX);
    EXPECT_EQ(g.numVertices(), 1U); // no depth-stencil name, no depth-stencil
    EXPECT_EQ(g.descs[v].format, gfx::Format::BGRA8);
    EXPECT_EQ(g.traits[v].residency, ResourceResidency::EXTERNAL);
    const RenderSwapchain &payload = get(SwapchainTag{}, v, g);
    EXPECT_EQ(payload.renderWindow.get(), window.get());
    EXPECT_EQ(payload.texture.get(), window->getFramebuffer()->getColorTextures().front());

    IntrusivePtr<scene::RenderWindow> bare = offscreenWindow(false);
    for (scene::RenderWindow *w : {bare.get(), static_cast<scene::RenderWindow *>(nullptr)}) {
        const std::string out = ox::test::captureStdout(
            [&] { EXPECT_EQ(addRenderWindow(site, "bad", gfx::Format::RGBA8, 4, 4, w, "bad-ds"), NULL_VERTEX); });
        EXPECT_NE(out.find("ERROR"), std::string::npos);
    }
    EXPECT_FALSE(containsResource(site, "bad"));
    EXPECT_FALSE(containsResource(site, "bad-ds"));
}

TEST_F(DeclaredResources, ExternalTexturesAreReplacedAndTheirCachedPassesDropped) {
    IntrusivePtr<gfx::Texture> first = device.createTexture({gfx::TextureType::TEX2D, gfx::TextureUsageBit::SAMPLED,
                                                            gfx::Format::RGBA8, 8, 8});
    IntrusivePtr<gfx::Texture> second = device.createTexture({gfx::TextureType::TEX2D, gfx::TextureUsageBit::SAMPLED,
                                                             gfx::Format::RGBA8, 16, 16});
    const uint32_t v = addExternalTexture(site, "ext", first.get(), ResourceFlags::SAMPLED);
    cacheFramebufferOf(first.get(), 8);
    EXPECT_EQ(addExternalTexture(site, "ext", second.get(), ResourceFlags::SAMPLED), v);
    EXPECT_EQ(get(PersistentTextureTag{}, v, g).texture, second);
    EXPECT_EQ(g.descs[v].width, 16U);
    EXPECT_TRUE(g.renderPasses.empty());
}

TEST_F(DeclaredResources, CustomObjectsNeedAContextThatMakesThem) {
    struct Maker : CustomPipelineContext {
        gfx::Device *device{nullptr};
        IntrusivePtr<gfx::Buffer> createCustomBuffer(std::string_view type, const gfx::BufferInfo &info) override {
            return type == "known" ? device->createBuffer(info) : nullptr;
        }
    } maker;
    maker.device = &device;
    gfx::BufferInfo info;
    info.size = 48;

    const std::string out = ox::test::captureStdout([&] {
        EXPECT_EQ(addCustomBuffer(site, "b", info, "known"), NULL_VERTEX); // no context set
        site.customContext = &maker;
        EXPECT_EQ(addCustomBuffer(site, "b", info, "unknown"), NULL_VERTEX);
    });
    EXPECT_NE(out.find("no custom context"), std::string::npos);
    EXPECT_NE(out.find("made nothing"), std::string::npos);
    const uint32_t v = addCustomBuffer(site, "b", info, "known");
    ASSERT_NE(v, NULL_VERTEX);
    EXPECT_TRUE(get(PersistentBufferTag{}, v, g).buffer);
    EXPECT_EQ(g.traits[v].residency, ResourceResidency::EXTERNAL);
    EXPECT_EQ(g.descs[v].width, 48U);
}

} // namespace
} // namespace ox::render
