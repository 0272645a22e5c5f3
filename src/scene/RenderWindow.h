#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/Ptr.h"
#include "core/RenderServices.h"

namespace ox::scene {

using IRenderWindowInfo = services::RenderWindowInfo;

// What cameras draw into: a swapchain's images (on screen) or colour textures of its own with an
// optional depth-stencil texture (off screen), with the render pass and framebuffer the pipelines
// begin their passes with. It lists its cameras by ascending priority and holds each while
// listed. Main thread only.
class RenderWindow final : public services::RenderWindow {
public:
    RenderWindow();
    ~RenderWindow() override;
    RenderWindow(const RenderWindow &) = delete;
    RenderWindow &operator=(const RenderWindow &) = delete;

    // False (logged) when the device makes no render pass, texture or framebuffer, or when the
    // external resource is not one native code issued; the window then holds what it made.
    bool initialize(gfx::Device *device, const IRenderWindowInfo &info) override;
    // Lets go of the cameras and every gfx object; the swapchain, size and id stay.
    void destroy() override;
    // On screen the swapchain decides the size; off screen 0 becomes 1.
    void resize(uint32_t width, uint32_t height) override;
    void extractRenderCameras(std::vector<services::Camera *> &cameras) override;

    void attachCamera(services::Camera *camera) override;
    void detachCamera(services::Camera *camera) override;
    void clearCameras();
    void sortCameras();
    bool isRenderWindowResized() const { return _isResized; }
    void setRenderWindowResizeHandled() { _isResized = false; }

    // Replaces the framebuffer; false (and no framebuffer) when the device makes none.
    bool generateFrameBuffer();
    void onNativeWindowDestroy(uint32_t windowId) override;
    void onNativeWindowResume(uint32_t windowId) override;

    uint32_t getWidth() const override { return _width; }
    uint32_t getHeight() const override { return _height; }
    gfx::Swapchain *getSwapchain() const override { return _swapchain; }
    void setSwapchain(gfx::Swapchain *swapchain) override { _swapchain = swapchain; }
    gfx::Framebuffer *getFramebuffer() const override { return _frameBuffer; }
    gfx::RenderPass *getRenderPass() const { return _renderPass; }
    const std::vector<IntrusivePtr<gfx::Texture>> &getColorTextures() const { return _colorTextures; }
    gfx::Texture *getDepthStencilTexture() const { return _depthStencilTexture; }
    const std::vector<IntrusivePtr<services::Camera>> &getCameras() const { return _cameras; }
    uint32_t getRenderWindowId() const { return _renderWindowId; }
    const std::string &getTitle() const { return _title; }
    const std::string &getColorName() const { return _colorName; }
    const std::string &getDepthStencilName() const { return _depthStencilName; }

private:
    bool makeOffscreenTextures(gfx::Device *device, const IRenderWindowInfo &info);
    void releaseCameras();

    uint32_t _width{1};
    uint32_t _height{1};
    gfx::Swapchain *_swapchain{nullptr};
    std::string _title;
    IntrusivePtr<gfx::RenderPass> _renderPass;
    IntrusivePtr<gfx::Texture> _depthStencilTexture;
    IntrusivePtr<gfx::Framebuffer> _frameBuffer;
    std::vector<IntrusivePtr<services::Camera>> _cameras;
    std::vector<IntrusivePtr<gfx::Texture>> _colorTextures;
    uint32_t _renderWindowId{0};
    bool _isResized{true};
    std::string _colorName;
    std::string _depthStencilName;
};

} // namespace ox::scene
