#pragma once

// Skeletal content drawn end to end on the Metal device: a UI effect, a white page texture (so the
// colour drawn is the content's own), and a scaled node on the UI layer with a dynamic render
// entity under a scene the window shows; each frame runs the middleware frame first, as the game
// loop orders them.

#include <cstdint>
#include <vector>

#include "../2d/UiMetalFixture.h"
#include "2d/RenderEntity.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "editor-support/middleware/Texture2D.h"

namespace ox::editor_support::test {

class MiddlewareMetalTest : public twod::test::UiMetalTest {
protected:
    static constexpr uint32_t SIZE = 256; // window side in pixels, one world unit a pixel
    static constexpr gfx::Color CLEAR_COLOUR{0.0F, 0.0F, 0.0F, 1.0F};

    // The effect `name` (its shader numbered `shaderId`), a page texture of the given size and the
    // node at (x, y) scaled by `scale`.
    void startStage(const char *name, const char *program, uint32_t shaderId, uint32_t pageWide, uint32_t pageHigh,
                    float x, float y, float scale) {
        se::test::EngineTest::SetUp();
        startUi({twod::test::uiEffect(name, twod::test::uiSpriteShader(program, shaderId, gfx::Format::RGBA8), true)});
        if (HasFatalFailure()) return;
        white = pipeline::test::texture(1, 1, {255, 255, 255, 255});
        pageTexture = new middleware::Texture2D();
        pageTexture->setPixelsWide(static_cast<int32_t>(pageWide));
        pageTexture->setPixelsHigh(static_cast<int32_t>(pageHigh));
        pageTexture->setRealTexture(white);
        material = twod::test::materialOf(name);
        top = new Scene();
        top->sharedBlock().stateBits |= Node::ACTIVE_IN_HIERARCHY_BIT;
        node = new Node();
        node->sharedBlock().stateBits |= Node::ACTIVE_IN_HIERARCHY_BIT;
        node->sharedBlock().layer = twod::test::UI_LAYER;
        node->setPosition(Vec3(x, y, 0.0F));
        node->setScale(Vec3(scale, scale, 1.0F));
        top->addChild(node);
        entity = new RenderEntity(RenderEntityType::DYNAMIC);
        entity->setEnabled(true);
        entity->setNode(node);
    }
    // Once the content is on the entity.
    void openStage() {
        batcher().syncRootNodesToNative({top.get()});
        openWindow(top, SIZE, CLEAR_COLOUR);
    }
    // Once the content and its singletons are gone (`releaseContent` between the two).
    template <typename Release>
    void stopStage(Release &&releaseContent) {
        if (entity) entity->setNode(nullptr);
        entity = nullptr;
        node = nullptr;
        top = nullptr;
        material = nullptr;
        pageTexture = nullptr;
        white = nullptr;
        releaseContent();
        stopUi();
        se::test::EngineTest::TearDown();
    }

    std::vector<uint8_t> frameAfterMiddleware() {
        middleware::MiddlewareManager *mgr = middleware::MiddlewareManager::getInstance();
        mgr->update(0.016F);
        mgr->render(0.016F);
        return frame();
    }

    IntrusivePtr<Texture2D> white;
    IntrusivePtr<middleware::Texture2D> pageTexture;
    IntrusivePtr<Material> material;
    IntrusivePtr<Scene> top;
    IntrusivePtr<Node> node;
    IntrusivePtr<RenderEntity> entity;
};

} // namespace ox::editor_support::test
