#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/IssuedHandles.h"
#include "gfx/base/GFXFramebuffer.h"
#include "gfx/base/GFXTexture.h"
#include "gfx/support/RecordingDevice.h"
#include "scene/Camera.h"
#include "platform/linux/MacPlatform.h"
#include "scene/RenderWindow.h"
#include "scene/SystemWindowDoubles.h"

namespace ox::scene {
namespace {

using gfx::Format;

// A camera that tells which of the window's calls reached it.
struct CountingCamera final : services::Camera {
    CountingCamera(uint32_t p, bool e) : priority(p), enabled(e) {}
    uint32_t getPriority() const override { return priority; }
    bool isEnabled() const override { return enabled; }
    void update(bool force) override { updates.push_back(force); }
    void resize(uint32_t w, uint32_t h) override { sizes.emplace_back(w, h); }
    uint32_t priority;
    bool enabled;
    std::vector<bool> updates;
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
};

// Images capped at 640 x 480, as a display smaller than the request would give.
class CappedSwapchain final : public gfx::Swapchain {
protected:
    void doInit(const gfx::SwapchainInfo &info) override {
        holdTexture(_colorTexture, gfx::Device::getInstance()->createTexture());
        holdTexture(_depthStencilTexture, gfx::Device::getInstance()->createTexture());
        _windowId = info.windowId;
        setImages(info.width, info.height, gfx::Texture::initialize);
    }
    void doDestroy() override {
        holdTexture(_colorTexture, nullptr);
        holdTexture(_depthStencilTexture, nullptr);
    }
    void doResize(uint32_t w, uint32_t h, gfx::SurfaceTransform /*t*/) override {
        setImages(w, h, gfx::Texture::updateTextureInfo);
    }
    void setImages(uint32_t w, uint32_t h, void (*apply)(const gfx::SwapchainTextureInfo &, gfx::Texture *)) {
        const uint32_t cw = std::min(w, 640U), ch = std::min(h, 480U);
        apply(gfx::SwapchainTextureInfo{this, Format::BGRA8, cw, ch}, _colorTexture);
        apply(gfx::SwapchainTextureInfo{this, Format::DEPTH_STENCIL, cw, ch}, _depthStencilTexture);
    }
    void doDestroySurface() override { ++surfaceDestroys; }
    void doCreateSurface(void * /*handle*/) override { ++surfaceCreates; }

public:
    int surfaceDestroys{0};
    int surfaceCreates{0};
};

class RenderWindowTest : public testing::Test {
protected:
    void SetUp() override {
        device = new gfx::test::RecordingDevice();
        ASSERT_TRUE(device->initialize(gfx::DeviceInfo{}));
    }
    void TearDown() override {
        device->destroy();
        delete device;
    }

    static IRenderWindowInfo offscreen(std::vector<Format> colors, Format depth, uint32_t w = 16, uint32_t h = 8) {
        IRenderWindowInfo info;
        info.width = w;
        info.height = h;
        for (Format f : colors) {
            gfx::ColorAttachment a;
            a.format = f;
            info.renderPassInfo.colorAttachments.push_back(a);
        }
        info.renderPassInfo.depthStencilAttachment.format = depth;
        return info;
    }
    static std::vector<uint32_t> priorities(const RenderWindow &window) {
        std::vector<uint32_t> out;
        for (const auto &c : window.getCameras()) out.push_back(c->getPriority());
        return out;
    }

    gfx::test::RecordingDevice *device{nullptr};
};

TEST_F(RenderWindowTest, FreshWindowsTakeConsecutiveIdsAndNamesFromThem) {
    IntrusivePtr<RenderWindow> first(new RenderWindow());
    IntrusivePtr<RenderWindow> second(new RenderWindow());
    const uint32_t id = first->getRenderWindowId();
    EXPECT_EQ(second->getRenderWindowId(), id + 1);
    EXPECT_EQ(second->getColorName(), "Color" + std::to_string(id + 1));
    EXPECT_EQ(second->getDepthStencilName(), "DepthStencil" + std::to_string(id + 1));
    EXPECT_EQ(first->getWidth(), 1U);
    EXPECT_EQ(first->getHeight(), 1U);
    EXPECT_TRUE(first->isRenderWindowResized());
    EXPECT_EQ(first->getFramebuffer(), nullptr);
}

TEST_F(RenderWindowTest, OffscreenTexturesFollowTheRenderPass) {
    int issuedTarget = 0;
    const uint64_t issued = issueHandle(&issuedTarget);
    const auto low = static_cast<uint32_t>(issued), high = static_cast<uint32_t>(issued >> 32U);
    constexpr auto EXTERNAL = static_cast<gfx::TextureFlagBit>(0x8);
    constexpr auto OTHER = static_cast<gfx::TextureFlagBit>(0x2);

    struct Case {
        const char *name;
        IRenderWindowInfo info;
        size_t colors;
        bool depth;
        uint32_t width, height;
        gfx::TextureFlagBit colorFlags;
        void *external;
    };
    auto withExternal = [&](gfx::TextureFlagBit flag) {
        IRenderWindowInfo info = offscreen({Format::RGBA8}, Format::DEPTH_STENCIL);
        info.externalResLow = low;
        info.externalResHigh = high;
        info.externalFlag = flag;
        return info;
    };
    const Case cases[] = {
        {"two colours, no depth", offscreen({Format::RGBA8, Format::RGBA16F}, Format::UNKNOWN), 2, false, 16, 8,
         gfx::TextureFlagBit::NONE, nullptr},
        {"colour and depth", offscreen({Format::RGBA8}, Format::DEPTH_STENCIL), 1, true, 16, 8,
         gfx::TextureFlagBit::NONE, nullptr},
        {"size 0 becomes 1", offscreen({Format::RGBA8}, Format::DEPTH_STENCIL, 0, 0), 1, true, 1, 1,
         gfx::TextureFlagBit::NONE, nullptr},
        {"flag without the external bit", withExternal(OTHER), 1, true, 16, 8, gfx::TextureFlagBit::NONE, nullptr},
        {"issued external resource", withExternal(EXTERNAL), 1, true, 16, 8, EXTERNAL, &issuedTarget},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        IntrusivePtr<RenderWindow> window(new RenderWindow());
        ASSERT_TRUE(window->initialize(device, c.info));
        EXPECT_EQ(window->getWidth(), c.width);
        EXPECT_EQ(window->getHeight(), c.height);
        ASSERT_EQ(window->getColorTextures().size(), c.colors);
        for (size_t i = 0; i < c.colors; ++i) {
            const gfx::TextureInfo &t = window->getColorTextures()[i]->getInfo();
            EXPECT_EQ(t.format, c.info.renderPassInfo.colorAttachments[i].format);
            EXPECT_EQ(t.usage, static_cast<gfx::TextureUsageBit>(0x15));
            EXPECT_EQ(t.type, gfx::TextureType::TEX2D);
            EXPECT_EQ((std::pair{t.width, t.height}), (std::pair{c.width, c.height}));
            EXPECT_EQ((std::tuple{t.layerCount, t.levelCount, t.samples, t.depth}),
                      (std::tuple{1U, 1U, gfx::SampleCount::X1, 1U}));
            EXPECT_EQ(t.flags, c.colorFlags);
            EXPECT_EQ(t.externalRes, c.external);
        }
        ASSERT_EQ(window->getDepthStencilTexture() != nullptr, c.depth);
        if (c.depth) {
            const gfx::TextureInfo &d = window->getDepthStencilTexture()->getInfo();
            EXPECT_EQ(d.usage, static_cast<gfx::TextureUsageBit>(0x24));
            EXPECT_EQ(d.format, Format::DEPTH_STENCIL);
            EXPECT_EQ(d.flags, gfx::TextureFlagBit::NONE);
            EXPECT_EQ(d.externalRes, nullptr);
        }
        gfx::Framebuffer *framebuffer = window->getFramebuffer();
        ASSERT_NE(framebuffer, nullptr);
        EXPECT_EQ(framebuffer->getRenderPass(), window->getRenderPass());
        EXPECT_EQ(framebuffer->getColorTextures().size(), c.colors);
        EXPECT_EQ(framebuffer->getDepthStencilTexture(), window->getDepthStencilTexture());

        window->resize(0, 3);
        EXPECT_EQ((std::pair{window->getWidth(), window->getHeight()}), (std::pair{1U, 3U}));
        for (const auto &t : window->getColorTextures()) EXPECT_EQ((std::pair{t->getWidth(), t->getHeight()}), (std::pair{1U, 3U}));
        EXPECT_NE(window->getFramebuffer(), framebuffer) << "resize makes a new framebuffer";
    }
    revokeHandle(&issuedTarget);
}

// Script could otherwise hand the device any address as a texture to write into.
TEST_F(RenderWindowTest, ExternalResourcesNativeCodeDidNotIssueAreRefused) {
    int target = 0;
    const uint64_t issued = issueHandle(&target);
    revokeHandle(&target);
    const uint64_t plainNumbers[] = {0x12345678ULL, reinterpret_cast<uintptr_t>(&target), issued};
    for (uint64_t value : plainNumbers) {
        SCOPED_TRACE(value);
        IRenderWindowInfo info = offscreen({Format::RGBA8}, Format::UNKNOWN);
        info.externalFlag = static_cast<gfx::TextureFlagBit>(0x8);
        info.externalResLow = static_cast<uint32_t>(value);
        info.externalResHigh = static_cast<uint32_t>(value >> 32U);
        IntrusivePtr<RenderWindow> window(new RenderWindow());
        EXPECT_FALSE(window->initialize(device, info));
        EXPECT_TRUE(window->getColorTextures().empty());
        EXPECT_EQ(window->getFramebuffer(), nullptr);
    }
}

TEST_F(RenderWindowTest, InitializeFailsWhenTheDeviceMakesNoObject) {
    CappedSwapchain imageless; // never initialised: no images
    IRenderWindowInfo onScreen = offscreen({Format::BGRA8}, Format::DEPTH_STENCIL);
    onScreen.swapchain = &imageless;
    EXPECT_FALSE(IntrusivePtr<RenderWindow>(new RenderWindow())->initialize(device, onScreen));

    for (gfx::ObjectType refused : {gfx::ObjectType::RENDER_PASS, gfx::ObjectType::TEXTURE, gfx::ObjectType::FRAMEBUFFER}) {
        SCOPED_TRACE(static_cast<int>(refused));
        device->refuseCreating(refused, true);
        IntrusivePtr<RenderWindow> window(new RenderWindow());
        EXPECT_FALSE(window->initialize(device, offscreen({Format::RGBA8}, Format::DEPTH_STENCIL)));
        EXPECT_EQ(window->getFramebuffer(), nullptr);
        device->refuseCreating(refused, false);
        EXPECT_TRUE(window->initialize(device, offscreen({Format::RGBA8}, Format::DEPTH_STENCIL)));
        EXPECT_EQ(window->getColorTextures().size(), 1U) << "a second initialize starts the lists anew";
        EXPECT_NE(window->getFramebuffer(), nullptr);
    }
}

TEST_F(RenderWindowTest, CamerasAreListedByPriorityInAttachOrder) {
    IntrusivePtr<RenderWindow> window(new RenderWindow());
    std::vector<IntrusivePtr<CountingCamera>> cameras;
    for (uint32_t p : {5U, 1U, 5U, 0U}) {
        cameras.emplace_back(new CountingCamera(p, true));
        window->attachCamera(cameras.back());
    }
    const auto &listed = window->getCameras();
    ASSERT_EQ(priorities(*window), (std::vector<uint32_t>{0, 1, 5, 5}));
    EXPECT_EQ(listed[2], cameras[0]);
    EXPECT_EQ(listed[3], cameras[2]);

    window->setRenderWindowResizeHandled();
    window->attachCamera(cameras[1]);
    window->attachCamera(nullptr);
    EXPECT_EQ(listed.size(), 4U);
    EXPECT_FALSE(window->isRenderWindowResized()) << "attaching a listed camera changes nothing";

    IntrusivePtr<CountingCamera> stranger(new CountingCamera(1, true));
    window->detachCamera(stranger);
    window->detachCamera(cameras[0]);
    EXPECT_EQ(priorities(*window), (std::vector<uint32_t>{0, 1, 5}));
    EXPECT_EQ(listed[2], cameras[2]);
    EXPECT_FALSE(window->isRenderWindowResized());

    cameras[3]->priority = 9;
    window->sortCameras();
    EXPECT_EQ(priorities(*window), (std::vector<uint32_t>{1, 5, 9}));
}

TEST_F(RenderWindowTest, ExtractingUpdatesAndListsOnlyEnabledCameras) {
    IntrusivePtr<RenderWindow> window(new RenderWindow());
    IntrusivePtr<CountingCamera> on(new CountingCamera(2, true)), off(new CountingCamera(1, false));
    window->attachCamera(on);
    window->attachCamera(off);
    std::vector<services::Camera *> frame{nullptr};
    window->extractRenderCameras(frame);
    EXPECT_EQ(frame, (std::vector<services::Camera *>{nullptr, on.get()})) << "appended to what the list held";
    EXPECT_EQ(on->updates, std::vector<bool>{false});
    EXPECT_TRUE(off->updates.empty());
}

TEST_F(RenderWindowTest, SwapchainWindowTakesTheSwapchainsSizeAndCamerasTheRequest) {
    CappedSwapchain swapchain;
    gfx::SwapchainInfo swapchainInfo;
    swapchainInfo.windowId = 3;
    swapchainInfo.width = 320;
    swapchainInfo.height = 200;
    swapchain.initialize(swapchainInfo);

    IRenderWindowInfo info = offscreen({Format::BGRA8}, Format::DEPTH_STENCIL, 320, 200);
    info.swapchain = &swapchain;
    IntrusivePtr<RenderWindow> window(new RenderWindow());
    ASSERT_TRUE(window->initialize(device, info));
    ASSERT_EQ(window->getColorTextures().size(), 1U);
    EXPECT_EQ(window->getColorTextures()[0], swapchain.getColorTexture());
    EXPECT_EQ(window->getDepthStencilTexture(), swapchain.getDepthStencilTexture());

    IntrusivePtr<CountingCamera> camera(new CountingCamera(0, true));
    window->attachCamera(camera);
    window->setRenderWindowResizeHandled();
    window->resize(800, 600);
    EXPECT_EQ((std::pair{window->getWidth(), window->getHeight()}), (std::pair{640U, 480U}));
    EXPECT_EQ(camera->sizes, (std::vector<std::pair<uint32_t, uint32_t>>{{800, 600}}));
    EXPECT_TRUE(window->isRenderWindowResized());

    gfx::Framebuffer *framebuffer = window->getFramebuffer();
    window->onNativeWindowDestroy(4);
    EXPECT_EQ(swapchain.surfaceDestroys, 0);
    window->onNativeWindowDestroy(3);
    EXPECT_EQ(swapchain.surfaceDestroys, 1);
    // No platform lists a system window 3 yet: the surface stays down, the framebuffer stays.
    window->onNativeWindowResume(3);
    EXPECT_EQ(swapchain.surfaceCreates, 0);
    EXPECT_EQ(window->getFramebuffer(), framebuffer);

    auto manager = std::make_shared<test::ListedWindowManager>();
    auto platform = std::make_unique<MacPlatform>();
    platform->registerInterface(manager);
    manager->add(3, 0, Size{640.0F, 480.0F}); // listed, but its native window is gone
    window->onNativeWindowResume(3);
    EXPECT_EQ(swapchain.surfaceCreates, 0);
    manager->add(3, 0x5000, Size{640.0F, 480.0F});
    window->onNativeWindowResume(4);
    EXPECT_EQ(swapchain.surfaceCreates, 0);
    window->onNativeWindowResume(3);
    EXPECT_EQ(swapchain.surfaceCreates, 1);
    EXPECT_EQ(swapchain.getWindowHandle(), reinterpret_cast<void *>(0x5000));
    EXPECT_NE(window->getFramebuffer(), framebuffer) << "the surface came back with a new framebuffer";
    window->destroy();
    swapchain.destroy();
}

// A camera keeps a plain pointer to its window; a window that lets it go must not stay named.
TEST_F(RenderWindowTest, DestroyAndClearCamerasLeaveNoCameraNamingTheWindow) {
    for (bool destroy : {true, false}) {
        SCOPED_TRACE(destroy ? "destroy" : "clearCameras");
        IntrusivePtr<RenderWindow> window(new RenderWindow());
        ASSERT_TRUE(window->initialize(device, offscreen({Format::RGBA8}, Format::DEPTH_STENCIL)));
        IntrusivePtr<Camera> camera(new Camera(device));
        camera->changeTargetWindow(window);
        ASSERT_EQ(camera->window, window.get());
        ASSERT_EQ(window->getCameras().size(), 1U);
        if (destroy) {
            window->destroy();
            EXPECT_EQ(window->getFramebuffer(), nullptr);
            EXPECT_TRUE(window->getColorTextures().empty());
            EXPECT_EQ(window->getDepthStencilTexture(), nullptr);
        } else {
            window->clearCameras();
        }
        EXPECT_TRUE(window->getCameras().empty());
        EXPECT_EQ(camera->window, nullptr);
        window = nullptr;
        camera->destroy(); // would reach into the freed window if it still named it
    }
}

} // namespace
} // namespace ox::scene
