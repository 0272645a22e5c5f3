#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../scene/SceneFixture.h"
#include "2d/RenderDrawInfo.h"
#include "2d/RenderEntity.h"
#include "2d/Services2d.h"
#include "base/DeferredReleasePool.h"
#include "core/scene-graph/Node.h"
#include "editor-support/dragonbones/ArmatureCacheMgr.h"
#include "editor-support/dragonbones/OXArmatureDisplay.h"
#include "editor-support/dragonbones/OXFactory.h"
#include "editor-support/middleware/IOTypedArray.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "editor-support/middleware/Texture2D.h"
#include "layers/dragonbones/BaseObject.h"
#include "scene/MaterialInstance.h"

namespace dragonBones::enginetest {

// body: an image quad (normal), a weighted mesh on a rotated region, the same image added, and
// a child armature (gem, one image) on the arm bone at half alpha. Every display shares one
// 128 x 128 atlas texture.
inline const char *const kHeroJson = R"json({
"name": "hero", "version": "5.5", "frameRate": 30,
"armature": [{
  "name": "body",
  "bone": [{"name": "root"}, {"name": "arm", "parent": "root", "length": 20, "transform": {"x": 100}}],
  "slot": [{"name": "img", "parent": "root"}, {"name": "cloth", "parent": "root"},
           {"name": "glow", "parent": "root", "blendMode": "add"},
           {"name": "gem", "parent": "arm", "color": {"aM": 50}}],
  "skin": [{"slot": [
    {"name": "img", "display": [{"name": "img"}]},
    {"name": "cloth", "display": [{"type": "mesh", "name": "cloth", "vertices": [0, 0, 10, 0, 0, 10],
      "uvs": [0, 0, 1, 0, 0.25, 0.75], "triangles": [0, 1, 2], "slotPose": [1, 0, 0, 1, 0, 0],
      "bonePose": [0, 1, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 100, 0],
      "weights": [1, 0, 1, 1, 1, 1, 2, 0, 0.5, 1, 0.5]}]},
    {"name": "glow", "display": [{"name": "img"}]},
    {"name": "gem", "display": [{"type": "armature", "name": "gem", "path": "gem"}]}]}],
  "animation": [{"name": "idle", "duration": 2},
                {"name": "wave", "duration": 6, "playTimes": 1, "bone": [{"name": "arm",
                  "translateFrame": [{"duration": 6, "tweenEasing": 0, "x": 0}, {"duration": 0, "x": 60}]}]}]
}, {
  "name": "gem",
  "bone": [{"name": "root"}],
  "slot": [{"name": "shine", "parent": "root"}],
  "skin": [{"slot": [{"name": "shine", "display": [{"name": "img"}]}]}],
  "animation": [{"name": "spin", "duration": 6}]
}]})json";

inline const char *const kHeroAtlas = R"json({"name": "hero", "imagePath": "hero.png", "width": 128, "height": 128,
"SubTexture": [{"name": "img", "x": 32, "y": 64, "width": 16, "height": 8},
               {"name": "cloth", "x": 0, "y": 0, "width": 64, "height": 32, "rotated": true}]})json";

// A written vertex of format 6.
struct Vertex {
    float x, y, z, u, v;
    uint8_t color[4];
};

// A root with the 2D services, the factory holding the hero data and atlas, and a node with a
// render entity to draw on.
class ArmatureSceneTest : public ox::scene::test::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        rig.root.reset();
        ox::install2dServices();
        rig.root = std::make_unique<ox::Root>(device);
        rig.root->initialize(nullptr);
        ASSERT_TRUE(rig.root->setRenderPipeline(nullptr));
        effect = ox::scene::test::standinEffect();
        material = ox::scene::test::standinMaterial(effect);
        texture = new ox::middleware::Texture2D();
        texture->setPixelsWide(128);
        texture->setPixelsHigh(128);
        texture->setRealTextureIndex(7);
        node = new ox::Node();
        entity = new ox::RenderEntity(ox::RenderEntityType::DYNAMIC);
        entity->setNode(node);
        factory = OXFactory::getFactory();
        ASSERT_NE(factory->parseDragonBonesDataByPath(kHeroJson, "hero"), nullptr);
        ASSERT_NE(factory->parseTextureAtlasData(kHeroAtlas, texture.get(), "hero"), nullptr);
    }
    void TearDown() override {
        ArmatureCacheMgr::destroyInstance();
        OXFactory::destroyFactory();
        BaseObject::clearPool();
        entity->setNode(nullptr);
        entity = nullptr;
        node = nullptr;
        ox::DeferredReleasePool::clear();
        ox::middleware::MiddlewareManager::destroyInstance();
        texture = nullptr;
        material = nullptr;
        effect = nullptr;
        SceneFixture::TearDown();
    }

    OXArmatureDisplay *build(const std::string &armature = "body") {
        OXArmatureDisplay *display = factory->buildArmatureDisplay(armature, "hero");
        if (display != nullptr) {
            display->setRenderEntity(entity);
            display->setMaterial(material);
        }
        return display;
    }
    static void resetBuffers() {
        auto *manager = ox::middleware::MiddlewareManager::getInstance();
        manager->getMeshBuffer(6)->reset();
        manager->getAttachInfoMgr().getBuffer()->reset();
    }
    static ox::middleware::MeshBuffer *meshBuffer() { return ox::middleware::MiddlewareManager::getInstance()->getMeshBuffer(6); }
    static std::vector<Vertex> vertices() {
        ox::middleware::IOBuffer &vb = meshBuffer()->getVB();
        std::vector<Vertex> out(vb.getCurPos() / sizeof(Vertex));
        if (!out.empty()) {
            std::memcpy(out.data(), vb.getBuffer(), out.size() * sizeof(Vertex));
        }
        return out;
    }
    static std::vector<uint16_t> indices() {
        ox::middleware::IOBuffer &ib = meshBuffer()->getIB();
        std::vector<uint16_t> out(ib.getCurPos() / 2);
        if (!out.empty()) {
            std::memcpy(out.data(), ib.getBuffer(), out.size() * 2);
        }
        return out;
    }
    std::vector<ox::RenderDrawInfo *> drawInfos() const {
        std::vector<ox::RenderDrawInfo *> out;
        for (const auto &info : entity->getDynamicRenderDrawInfos()) {
            out.push_back(info.get());
        }
        return out;
    }
    static uint32_t blendOf(const ox::RenderDrawInfo *info) {
        const ox::gfx::BlendTarget &target = (*info->getMaterial()->getPasses())[0]->getBlendState()->targets[0];
        return static_cast<uint32_t>(target.blendSrc) << 16 | static_cast<uint32_t>(target.blendDst);
    }
    static std::vector<float> floatsOf(se::Object *array) {
        uint8_t *bytes = nullptr;
        size_t length = 0;
        if (array == nullptr || !array->getTypedArrayData(&bytes, &length)) {
            return {};
        }
        std::vector<float> out(length / 4);
        std::memcpy(out.data(), bytes, out.size() * 4);
        return out;
    }

    ox::IntrusivePtr<ox::EffectAsset> effect;
    ox::IntrusivePtr<ox::Material> material;
    ox::IntrusivePtr<ox::middleware::Texture2D> texture;
    ox::IntrusivePtr<ox::Node> node;
    ox::IntrusivePtr<ox::RenderEntity> entity;
    OXFactory *factory{nullptr};
};

} // namespace dragonBones::enginetest
