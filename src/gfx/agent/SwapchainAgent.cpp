#include "gfx/agent/SwapchainAgent.h"

#include "base/Log.h"
#include "gfx/agent/TextureAgent.h"

namespace ox::gfx {

namespace {

// A texture agent over a swapchain image of the actor; the actor swapchain keeps the image.
TextureAgent *mirrorImage(Texture *image) {
    auto *agent = new TextureAgent(image);
    agent->setOwnsActor(false);
    agent->addRef();
    return agent;
}

Format imageFormat(const Texture *image) {
    return image->isTextureView() ? image->getViewInfo().format : image->getInfo().format;
}

} // namespace

SwapchainAgent::~SwapchainAgent() { releaseTextureAgents(); }

void SwapchainAgent::releaseTextureAgents() {
    if (_colorTexture) {
        _colorTexture->release();
        _colorTexture = nullptr;
    }
    if (_depthStencilTexture) {
        _depthStencilTexture->release();
        _depthStencilTexture = nullptr;
    }
}

void SwapchainAgent::after(labels::SwapchainInit, const SwapchainInfo & /*info*/) {
    Texture *actorColor = _actor->getColorTexture();
    Texture *actorDepth = _actor->getDepthStencilTexture();
    releaseTextureAgents();
    OX_FAIL_IF(!actorColor || !actorDepth, , "Swapchain %u has no images after initialisation", getObjectID());
    _colorTexture = mirrorImage(actorColor);
    _depthStencilTexture = mirrorImage(actorDepth);

    const uint32_t width = actorColor->getWidth();
    const uint32_t height = actorColor->getHeight();
    Texture::initialize(SwapchainTextureInfo{this, imageFormat(actorColor), width, height}, _colorTexture);
    Texture::initialize(SwapchainTextureInfo{this, imageFormat(actorDepth), width, height}, _depthStencilTexture);
    _surfaceTransform = _actor->getSurfaceTransform();
}

bool SwapchainAgent::before(labels::SwapchainDestroy) {
    releaseTextureAgents();
    return true;
}

void SwapchainAgent::after(labels::SwapchainResize, uint32_t /*width*/, uint32_t /*height*/,
                           SurfaceTransform /*transform*/) {
    updateInfo();
}

void SwapchainAgent::updateInfo() {
    _generation = _actor->getGeneration();
    Texture *actorColor = _actor->getColorTexture();
    Texture *actorDepth = _actor->getDepthStencilTexture();
    if (!actorColor || !actorDepth || !_colorTexture || !_depthStencilTexture) {
        return;
    }
    const uint32_t width = actorColor->getWidth();
    const uint32_t height = actorColor->getHeight();
    Texture::updateTextureInfo(SwapchainTextureInfo{this, imageFormat(actorColor), width, height}, _colorTexture);
    Texture::updateTextureInfo(SwapchainTextureInfo{this, imageFormat(actorDepth), width, height},
                               _depthStencilTexture);
    _surfaceTransform = _actor->getSurfaceTransform();
}

void SwapchainAgent::doDestroySurface() {
    placeOrRun<labels::SwapchaindestroySurface>(deviceMessageQueue(), [actor = _actor] {
        actor->doDestroySurface();
        actor->_windowHandle = nullptr;
    });
}

void SwapchainAgent::doCreateSurface(void *windowHandle) {
    placeOrRun<labels::SwapchaincreateSurface>(deviceMessageQueue(), [actor = _actor, windowHandle] {
        actor->_windowHandle = windowHandle;
        actor->doCreateSurface(windowHandle);
    });
    updateInfo();
}

} // namespace ox::gfx
