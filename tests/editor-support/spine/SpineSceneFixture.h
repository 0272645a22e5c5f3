#pragma once

#include <memory>

#include "../../scene/SceneFixture.h"
#include "2d/RenderEntity.h"
#include "2d/Services2d.h"
#include "SpineFixtures.h"
#include "base/DeferredReleasePool.h"
#include "core/scene-graph/Node.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "editor-support/spine/SkeletonCacheAnimation.h"

namespace ox::spinetest {

// A written vertex; one-colour vertices are its first 24 bytes.
struct Vertex {
    float x, y, z, u, v;
    uint8_t color[4];
    uint8_t dark[4];
};

// What displays leave behind them once they are gone: deferred releases, caches, registered
// data and the middleware buffers.
inline void releaseSpineSingletons() {
    DeferredReleasePool::clear();
    SkeletonCacheMgr::destroyInstance();
    SkeletonDataMgr::destroyInstance();
    middleware::MiddlewareManager::destroyInstance();
}

// A root with the 2D services, the page texture, and a node with a render entity to draw on.
class SpineSceneTest : public scene::test::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        rig.root.reset();
        install2dServices();
        rig.root = std::make_unique<Root>(device);
        rig.root->initialize(nullptr);
        ASSERT_TRUE(rig.root->setRenderPipeline(nullptr));
        texture = new middleware::Texture2D();
        texture->setPixelsWide(64);
        texture->setPixelsHigh(32);
        node = new Node();
        entity = new RenderEntity(RenderEntityType::DYNAMIC);
        entity->setNode(node);
    }
    // Displays made by the test must be gone before this runs.
    void TearDown() override {
        entity->setNode(nullptr);
        entity = nullptr;
        node = nullptr;
        releaseSpineSingletons();
        texture = nullptr;
        SceneFixture::TearDown();
    }

    IntrusivePtr<middleware::Texture2D> texture;
    OrvixkitTextureLoader textureLoader;
    IntrusivePtr<Node> node;
    IntrusivePtr<RenderEntity> entity;
};

} // namespace ox::spinetest
