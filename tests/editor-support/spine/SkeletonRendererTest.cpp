#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "SpineSceneFixture.h"
#include "support/CaptureStdout.h"
#include "2d/RenderDrawInfo.h"
#include "2d/RenderEntity.h"
#include "2d/Services2d.h"
#include "core/assets/Texture2D.h"
#include "core/scene-graph/Node.h"
#include "editor-support/middleware/IOTypedArray.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "editor-support/middleware/Texture2D.h"
#include "editor-support/spine/AttachmentVertices.h"
#include "editor-support/spine/SkeletonCache.h"
#include "editor-support/spine/SkeletonDataMgr.h"
#include "editor-support/spine/SkeletonRenderer.h"
#include "editor-support/spine/SpineLoaders.h"
#include "editor-support/spine/VertexEffectDelegate.h"
#include "scene/MaterialInstance.h"
#include "spine/Atlas.h"
#include "spine/Bone.h"
#include "spine/MeshAttachment.h"
#include "spine/RegionAttachment.h"
#include "spine/Skeleton.h"
#include "spine/SkeletonClipping.h"
#include "spine/SkeletonJson.h"
#include "spine/Slot.h"
#include "spine/VertexEffect.h"

namespace ox {
namespace {

using middleware::MiddlewareManager;

// Slots in draw order: a region on a turned, scaled bone (normal blend), a mesh (additive), a
// half-transparent region with a dark colour (additive), a clipping slot (empty at setup)
// ending at the last region.
constexpr const char *kRenderedSkeleton = R"({
"skeleton": {"spine": "3.8.99"},
"bones": [{"name": "root"},
          {"name": "arm", "parent": "root", "x": 10, "y": 5, "rotation": 30, "scaleX": 2, "length": 20}],
"slots": [{"name": "a", "bone": "arm", "attachment": "quad", "color": "ff8040ff"},
          {"name": "b", "bone": "root", "attachment": "cloth", "blend": "additive"},
          {"name": "c", "bone": "root", "attachment": "quad", "color": "ffffff80", "dark": "204060", "blend": "additive"},
          {"name": "clip", "bone": "root"},
          {"name": "d", "bone": "root", "attachment": "quad"}],
"skins": [{"name": "default", "attachments": {
  "a": {"quad": {"x": 3, "width": 16, "height": 16}},
  "b": {"cloth": {"type": "mesh", "width": 32, "height": 32, "hull": 3,
        "uvs": [0, 0, 1, 0, 0.5, 1], "triangles": [0, 1, 2], "vertices": [0, 0, 10, 0, 5, 10]}},
  "c": {"quad": {"x": -20, "width": 8, "height": 8}},
  "clip": {"box": {"type": "clipping", "end": "d", "vertexCount": 3, "vertices": [100, 100, 110, 100, 105, 110]},
           "half": {"type": "clipping", "end": "d", "vertexCount": 4, "vertices": [-100, -100, 0, -100, 0, 100, -100, 100]}},
  "d": {"quad": {"width": 10, "height": 10}}
}}]})";

using spinetest::Vertex;

class SkeletonRendererTest : public spinetest::SpineSceneTest {
protected:
    void SetUp() override {
        SpineSceneTest::SetUp();
        effect = new EffectAsset();
        effect->setName("standin-effect");
        effect->shaders = {scene::test::standinShader()};
        effect->techniques = {scene::test::standinTechnique()};
        material = new Material();
        IMaterialInfo info;
        info.effectAsset = effect;
        material->initialize(info);

        registerAsset("hero");
        renderer = new SkeletonRenderer();
        renderer->initWithUUID("hero");
        renderer->setRenderEntity(entity);
        renderer->setMaterial(material);
    }
    void TearDown() override {
        renderer = nullptr;
        material = nullptr;
        effect = nullptr;
        SpineSceneTest::TearDown();
    }

    void registerAsset(const std::string &uuid, const char *json = kRenderedSkeleton) {
        spinetest::registerAsset(uuid, json, texture.get(), textureLoader);
    }

    // One middleware frame of this renderer alone.
    void frame() {
        MiddlewareManager *mgr = MiddlewareManager::getInstance();
        for (int format : {6, 7}) {
            mgr->getMeshBuffer(format)->reset();
        }
        mgr->getAttachInfoMgr().getBuffer()->reset();
        renderer->render(0);
    }
    middleware::MeshBuffer *meshBuffer() const {
        return MiddlewareManager::getInstance()->getMeshBuffer(tint ? 7 : 6);
    }
    std::vector<Vertex> vertices() const {
        middleware::IOBuffer &vb = meshBuffer()->getVB();
        const size_t stride = tint ? 28 : 24;
        std::vector<Vertex> out(vb.getCurPos() / stride);
        for (size_t i = 0; i < out.size(); ++i) {
            std::memcpy(&out[i], vb.getBuffer() + i * stride, stride);
        }
        return out;
    }
    std::vector<uint16_t> indices() const {
        middleware::IOBuffer &ib = meshBuffer()->getIB();
        std::vector<uint16_t> out(ib.getCurPos() / 2);
        std::memcpy(out.data(), ib.getBuffer(), out.size() * 2);
        return out;
    }
    std::vector<RenderDrawInfo *> drawInfos() const {
        std::vector<RenderDrawInfo *> out;
        for (const auto &info : entity->getDynamicRenderDrawInfos()) {
            out.push_back(info.get());
        }
        return out;
    }
    // The world vertices the runtime computes for a slot, as x, y pairs.
    std::vector<float> runtimeVertices(const char *slotName) const {
        spine::Slot *slot = renderer->findSlot(slotName);
        spine::Attachment *attachment = slot->getAttachment();
        std::vector<float> out;
        if (attachment->getRTTI().isExactly(spine::RegionAttachment::rtti)) {
            out.resize(8);
            static_cast<spine::RegionAttachment *>(attachment)->computeWorldVertices(slot->getBone(), out.data(), 0, 2);
        } else {
            auto *mesh = static_cast<spine::MeshAttachment *>(attachment);
            out.resize(mesh->getWorldVerticesLength());
            mesh->computeWorldVertices(*slot, 0, out.size(), out.data(), 0, 2);
        }
        return out;
    }
    static uint32_t blendOf(const RenderDrawInfo *info) {
        const gfx::BlendTarget &target = (*info->getMaterial()->getPasses())[0]->getBlendState()->targets[0];
        return static_cast<uint32_t>(target.blendSrc) << 16 | static_cast<uint32_t>(target.blendDst);
    }

    IntrusivePtr<EffectAsset> effect;
    IntrusivePtr<Material> material;
    IntrusivePtr<SkeletonRenderer> renderer;
    bool tint{false};
};

TEST_F(SkeletonRendererTest, WritesTheRuntimesWorldVerticesAndOneDrawInfoPerBlendRun) {
    for (bool withTint : {false, true}) {
        SCOPED_TRACE(withTint ? "two-colour" : "one-colour");
        tint = withTint;
        renderer->setUseTint(withTint);
        frame();
        const std::vector<Vertex> written = vertices();
        // a (4), b (3), c (4), d (4).
        ASSERT_EQ(written.size(), 15U);
        size_t first = 0;
        for (const char *slot : {"a", "b", "c", "d"}) {
            const std::vector<float> expected = runtimeVertices(slot);
            for (size_t i = 0; i < expected.size() / 2; ++i) {
                EXPECT_NEAR(written[first + i].x, expected[2 * i], 1e-4) << slot << i;
                EXPECT_NEAR(written[first + i].y, expected[2 * i + 1], 1e-4) << slot << i;
                EXPECT_EQ(written[first + i].z, 0) << slot << i;
            }
            first += expected.size() / 2;
        }
        // The quad's texture coordinates cover its region of the page: u 0 → 0.25.
        EXPECT_FLOAT_EQ(std::max({written[0].u, written[1].u, written[2].u, written[3].u}), 0.25F);
        EXPECT_FLOAT_EQ(written[4].u, 0.5F);
        EXPECT_FLOAT_EQ(written[6].u, 0.75F);

        // Indices rebased on each slot's first vertex.
        EXPECT_EQ(indices(), (std::vector<uint16_t>{0, 1, 2, 2, 3, 0, 4, 5, 6, 7, 8, 9, 9, 10, 7, 11, 12, 13, 13, 14, 11}));

        // a: normal; b and c: additive and joined; d: normal again.
        const std::vector<RenderDrawInfo *> infos = drawInfos();
        ASSERT_EQ(infos.size(), 3U);
        const uint32_t normal = 2U << 16 | 4U, additive = 2U << 16 | 1U;
        EXPECT_EQ(blendOf(infos[0]), normal);
        EXPECT_EQ(blendOf(infos[1]), additive);
        EXPECT_EQ(blendOf(infos[2]), normal);
        EXPECT_EQ(infos[0]->getMaterial(), infos[2]->getMaterial());
        EXPECT_EQ(infos[1]->getIndexOffset(), 6U);
        EXPECT_EQ(infos[1]->getIbCount(), 9U);
        EXPECT_EQ(infos[2]->getIndexOffset(), 15U);
        EXPECT_EQ(infos[2]->getIbCount(), 6U);
        for (RenderDrawInfo *info : infos) {
            EXPECT_EQ(info->getMeshBuffer(), meshBuffer()->getUIMeshBuffer());
            const MacroRecord &defines = (*info->getMaterial()->getPasses())[0]->getDefines();
            EXPECT_EQ(std::get<bool>(defines.at("TWO_COLORED")), withTint);
            EXPECT_EQ(std::get<bool>(defines.at("USE_LOCAL")), true);
        }
    }
}

// Slot a is ff8040ff, slot c ffffff80 with dark 204060, under a renderer tint of (255, 255, 255, 255).
TEST_F(SkeletonRendererTest, ColoursStraightAndPremultiplied) {
    struct Case {
        const char *name;
        bool premultiplied;
        float opacity;
        uint8_t a[4];
        uint8_t c[4];
        uint8_t cDark[4];
        uint32_t additive;
    };
    const Case cases[] = {
        {"straight", false, 1.0F, {255, 128, 64, 255}, {255, 255, 255, 128}, {32, 64, 96, 0}, 2U << 16 | 1U},
        {"premultiplied", true, 1.0F, {255, 128, 64, 255}, {128, 128, 128, 128}, {16, 32, 48, 255}, 1U << 16 | 1U},
        {"premultiplied, entity half opaque", true, 0.5F, {127, 63, 32, 127}, {64, 64, 64, 64}, {8, 16, 24, 255},
         1U << 16 | 1U},
    };
    tint = true;
    renderer->setUseTint(true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        renderer->setOpacityModifyRGB(c.premultiplied);
        entity->setOpacity(c.opacity);
        renderer->setMaterial(material);
        frame();
        const std::vector<Vertex> written = vertices();
        ASSERT_EQ(written.size(), 15U);
        for (int ch = 0; ch < 4; ++ch) {
            EXPECT_NEAR(written[0].color[ch], c.a[ch], 1) << ch;
            EXPECT_NEAR(written[7].color[ch], c.c[ch], 1) << ch;
            EXPECT_NEAR(written[7].dark[ch], c.cDark[ch], 1) << ch;
        }
        EXPECT_EQ(written[0].dark[0], 0);
        EXPECT_EQ(blendOf(drawInfos()[1]), c.additive);
    }
}

TEST_F(SkeletonRendererTest, ClippingCutsTheSlotsUpToItsEnd) {
    // A clip far from everything leaves nothing of d, but does not touch the slots before it.
    ASSERT_TRUE(renderer->setAttachment("clip", "box"));
    frame();
    EXPECT_EQ(vertices().size(), 11U);

    // The left half-plane keeps the left half of d's quad (-5..5 → -5..0).
    ASSERT_TRUE(renderer->setAttachment("clip", "half"));
    frame();
    const std::vector<Vertex> written = vertices();
    ASSERT_GT(written.size(), 11U);
    float minX = 1e9F, maxX = -1e9F;
    for (size_t i = 11; i < written.size(); ++i) {
        minX = std::min(minX, written[i].x);
        maxX = std::max(maxX, written[i].x);
        EXPECT_GE(written[i].u, 0.0F);
        EXPECT_LE(written[i].u, 0.25F + 1e-6F);
    }
    EXPECT_NEAR(minX, -5, 1e-4);
    EXPECT_NEAR(maxX, 0, 1e-4);
    const std::vector<uint16_t> ids = indices();
    for (size_t i = 15; i < ids.size(); ++i) {
        EXPECT_GE(ids[i], 11);
        EXPECT_LT(ids[i], written.size());
    }
}

TEST_F(SkeletonRendererTest, SlotRangesAndAttachmentSwitches) {
    struct Case {
        int start, end;
        size_t vertexCount;
    };
    // Slot indices: a 0, b 1, c 2, clip 3, d 4.
    const Case cases[] = {{-1, -1, 15}, {1, 2, 7}, {2, 4, 8}, {-1, 2, 0}, {4, -1, 4}};
    for (const Case &c : cases) {
        renderer->setSlotsRange(c.start, c.end);
        frame();
        EXPECT_EQ(vertices().size(), c.vertexCount) << c.start << ".." << c.end;
    }
    renderer->setSlotsRange(-1, -1);

    struct Switch {
        const char *slot, *attachment;
        bool found;
    };
    const Switch switches[] = {{"a", "quad", true}, {"a", "", true}, {"a", "nothing", false}, {"nobody", "quad", false}};
    for (const Switch &s : switches) {
        EXPECT_EQ(renderer->setAttachment(s.slot, s.attachment), s.found) << s.slot << "/" << s.attachment;
    }
    EXPECT_EQ(renderer->findSlot("a")->getAttachment(), nullptr);
}

TEST_F(SkeletonRendererTest, BatchModePlacesVerticesInTheWorld) {
    node->setPosition(Vec3(100, 50, 0));
    renderer->setBatchEnabled(true);
    frame();
    const std::vector<float> expected = runtimeVertices("d");
    const std::vector<Vertex> written = vertices();
    ASSERT_EQ(written.size(), 15U);
    EXPECT_NEAR(written[11].x, expected[0] + 100, 1e-4);
    EXPECT_NEAR(written[11].y, expected[1] + 50, 1e-4);
    const MacroRecord &defines = (*drawInfos()[0]->getMaterial()->getPasses())[0]->getDefines();
    EXPECT_EQ(std::get<bool>(defines.at("USE_LOCAL")), false);
}

// The entity script hands over may lose its script object (and so its other owner) before the
// renderer: the renderer holds it, and still draws into it and clears it when it goes.
TEST_F(SkeletonRendererTest, HoldsTheRenderEntityItDrawsInto) {
    Node *node = entity->getNode();
    IntrusivePtr<RenderEntity> own(new RenderEntity(RenderEntityType::DYNAMIC));
    RenderEntity *held = own.get();
    renderer->setRenderEntity(held);
    EXPECT_EQ(held->getRefCount(), 2U);
    held->setNode(node);
    own = nullptr;
    frame();
    EXPECT_GT(held->getRenderDrawInfosSize(), 0U);
    held->setNode(nullptr);
    renderer = nullptr; // clears the entity's draw infos: it must still be there
    entity->setNode(node); // the node is the fixture entity's again
}

// Released by script while drawn: the data stays until the renderer goes.
TEST_F(SkeletonRendererTest, DrawsFromReleasedDataUntilItGoes) {
    std::vector<void *> freed;
    setSpineObjectDisposeCallback([&](void *address) { freed.push_back(address); });
    spine::SkeletonData *data = renderer->getSkeleton()->getData();
    SkeletonDataMgr::getInstance()->releaseByUUID("hero");
    frame();
    EXPECT_EQ(vertices().size(), 15U);
    EXPECT_EQ(std::find(freed.begin(), freed.end(), data), freed.end());
    renderer = nullptr;
    EXPECT_NE(std::find(freed.begin(), freed.end(), data), freed.end());
    setSpineObjectDisposeCallback(nullptr);
}

TEST_F(SkeletonRendererTest, VertexEffectMovesEveryVertexWhileSet) {
    IntrusivePtr<VertexEffectDelegate> delegate = new VertexEffectDelegate();
    spine::JitterVertexEffect *jitter = delegate->initJitter(0, 0);
    renderer->setVertexEffectDelegate(delegate);
    frame();
    const std::vector<Vertex> still = vertices();
    jitter->setJitterX(3);
    frame();
    const std::vector<Vertex> shaken = vertices();
    ASSERT_EQ(still.size(), shaken.size());
    size_t moved = 0;
    for (size_t i = 0; i < still.size(); ++i) {
        EXPECT_LE(std::abs(shaken[i].x - still[i].x), 3.0F + 1e-4F);
        EXPECT_EQ(shaken[i].y, still[i].y);
        moved += shaken[i].x != still[i].x ? 1 : 0;
    }
    EXPECT_GT(moved, 0U);
    delegate->clear();
    frame();
    const std::vector<Vertex> cleared = vertices();
    for (size_t i = 0; i < still.size(); ++i) {
        EXPECT_EQ(cleared[i].x, still[i].x);
    }
}

TEST_F(SkeletonRendererTest, BonesReachTheAttachInfoBuffer) {
    renderer->setAttachEnabled(true);
    frame();
    middleware::IOTypedArray *attachInfo = MiddlewareManager::getInstance()->getAttachInfoMgr().getBuffer();
    ASSERT_EQ(attachInfo->getCurPos(), 2U * 64U);
    const auto *m = reinterpret_cast<const float *>(attachInfo->getBuffer()) + 16;
    spine::Bone *arm = renderer->findBone("arm");
    const float expected[16] = {arm->getA(), arm->getC(), 0, 0, arm->getB(), arm->getD(), 0, 0,
                                0, 0, 1, 0, arm->getWorldX(), arm->getWorldY(), 0, 1};
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(m[i], expected[i]) << i;
    }
}

TEST_F(SkeletonRendererTest, DebugBonesRecoverAfterAnOverflowingFrame) {
    renderer->setDebugBonesEnabled(true);
    renderer->setDebugMeshEnabled(true);
    // A mesh whose debug triangles alone overflow the debug array.
    std::string triangles;
    for (int i = 0; i < 18000; ++i) {
        triangles += i == 0 ? "0, 1, 2" : ", 0, 1, 2";
    }
    std::string heavy = kRenderedSkeleton;
    heavy.replace(heavy.find("\"triangles\": [0, 1, 2]"), std::strlen("\"triangles\": [0, 1, 2]"),
                  "\"triangles\": [" + triangles + "]");
    registerAsset("heavy", heavy.c_str());
    renderer = new SkeletonRenderer();
    renderer->initWithUUID("heavy");
    renderer->setRenderEntity(entity);
    renderer->setMaterial(material);
    renderer->setDebugBonesEnabled(true);
    renderer->setDebugMeshEnabled(true);
    frame();
    auto debugFloats = [&]() {
        se::Object *array = renderer->getDebugData();
        uint8_t *data = nullptr;
        size_t length = 0;
        array->getTypedArrayData(&data, &length);
        return reinterpret_cast<const float *>(data);
    };
    EXPECT_EQ(debugFloats()[0], 0.0F);

    // The heavy mesh hidden, the next frame's bones come through again.
    ASSERT_TRUE(renderer->setAttachment("b", ""));
    frame();
    const float *debug = debugFloats();
    ASSERT_EQ(debug[0], 3.0F);
    ASSERT_EQ(debug[1], 8.0F);
    spine::Bone *arm = renderer->findBone("arm");
    EXPECT_FLOAT_EQ(debug[6], arm->getWorldX());
    EXPECT_FLOAT_EQ(debug[8], arm->getWorldX() + arm->getA() * 20);
    EXPECT_EQ(debug[10], 0.0F);
}

// Three meshes of 30,000 vertices: the third does not fit the first vertex buffer of 65,535, so it
// starts the next buffer with its own draw info and indices from 0.
TEST_F(SkeletonRendererTest, ASkeletonTooLargeForOneBufferContinuesInTheNext) {
    std::string uvs, vertices;
    for (int i = 0; i < 30000; ++i) {
        const std::string sep = i == 0 ? "" : ", ";
        uvs += sep + "0, 0";
        vertices += sep + std::to_string(i % 100) + ", " + std::to_string(i / 100);
    }
    std::string mesh = R"({"type": "mesh", "width": 8, "height": 8, "uvs": [)" + uvs + R"(], "triangles": [0, 1, 29999], "vertices": [)" +
                       vertices + "]}";
    const std::string json = R"({"skeleton": {"spine": "3.8.99"}, "bones": [{"name": "root"}],
        "slots": [{"name": "m0", "bone": "root", "attachment": "cloth"}, {"name": "m1", "bone": "root", "attachment": "cloth"},
                  {"name": "m2", "bone": "root", "attachment": "cloth"}],
        "skins": [{"name": "default", "attachments": {"m0": {"cloth": )" + mesh + R"(}, "m1": {"cloth": )" + mesh +
                             R"(}, "m2": {"cloth": )" + mesh + "}}}]}";
    registerAsset("large", json.c_str());
    renderer = new SkeletonRenderer();
    renderer->initWithUUID("large");
    renderer->setRenderEntity(entity);
    renderer->setMaterial(material);
    frame();
    middleware::MeshBuffer *mb = meshBuffer();
    EXPECT_EQ(mb->getBufferPos(), 1);
    EXPECT_EQ(mb->getVB().getCurPos(), 30000U * 24U);
    EXPECT_EQ(indices(), (std::vector<uint16_t>{0, 1, 29999}));
    const std::vector<RenderDrawInfo *> infos = drawInfos();
    ASSERT_EQ(infos.size(), 2U);
    EXPECT_EQ(infos[0]->getMeshBuffer(), mb->uiMeshBuffers()[0]);
    EXPECT_EQ(infos[0]->getIbCount(), 6U);
    EXPECT_EQ(infos[1]->getMeshBuffer(), mb->uiMeshBuffers()[1]);
    EXPECT_EQ(infos[1]->getIndexOffset(), 0U);
    EXPECT_EQ(infos[1]->getIbCount(), 3U);
    EXPECT_FALSE(mb->getVB().isOutRange());
}

// Skeletons load and pose without their page textures; their attachments then draw nothing,
// live or baked, and the page is named once however often it is drawn.
TEST_F(SkeletonRendererTest, APageWithoutTextureDrawsNothingAndSaysSoOnce) {
    spinetest::registerAsset("bare", kRenderedSkeleton, nullptr, textureLoader, {});
    renderer = new SkeletonRenderer();
    renderer->initWithUUID("bare");
    renderer->setRenderEntity(entity);
    renderer->setMaterial(material);
    IntrusivePtr<SkeletonCache> cache = new SkeletonCache();
    cache->initWithUUID("bare");
    SkeletonCache::AnimationData baked;
    const std::string log = test::captureStdout([&] {
        frame();
        frame();
        cache->renderAnimationFrame(&baked);
    });
    EXPECT_TRUE(vertices().empty());
    EXPECT_TRUE(drawInfos().empty());
    ASSERT_EQ(baked.getFrameCount(), 1U);
    EXPECT_EQ(baked.getFrameData(0)->getSegmentCount(), 0U);
    EXPECT_EQ(baked.getFrameData(0)->vb.getCurPos(), 0U);
    ASSERT_NE(renderer->findBone("arm"), nullptr);
    EXPECT_GT(renderer->findBone("arm")->getWorldX(), 0);
    size_t warnings = 0;
    for (size_t at = log.find("'page.png' has no texture"); at != std::string::npos;
         at = log.find("'page.png' has no texture", at + 1)) {
        ++warnings;
    }
    EXPECT_EQ(warnings, 1U) << log;
}

TEST_F(SkeletonRendererTest, BoundingBoxAndSlotTextures) {
    float minX = 1e9F, minY = 1e9F, maxX = -1e9F, maxY = -1e9F;
    for (const char *slot : {"a", "b", "c", "d"}) {
        const std::vector<float> v = runtimeVertices(slot);
        for (size_t i = 0; i < v.size(); i += 2) {
            minX = std::min(minX, v[i]);
            maxX = std::max(maxX, v[i]);
            minY = std::min(minY, v[i + 1]);
            maxY = std::max(maxY, v[i + 1]);
        }
    }
    const Rect box = renderer->getBoundingBox();
    EXPECT_NEAR(box.x, minX, 1e-4);
    EXPECT_NEAR(box.y, minY, 1e-4);
    EXPECT_NEAR(box.width, maxX - minX, 1e-4);
    EXPECT_NEAR(box.height, maxY - minY, 1e-4);

    // A texture of its own for slot d, on a copied attachment: the shared data is untouched.
    IntrusivePtr<ox::Texture2D> own = new ox::Texture2D();
    ITexture2DCreateInfo size;
    size.width = 40;
    size.height = 20;
    size.format = PIXEL_FORMAT_RGBA8;
    own->reset(size);
    spine::Attachment *shared = renderer->findSlot("d")->getAttachment();
    AttachmentVertices *sharedVertices = getAttachmentVertices(shared);
    renderer->setSlotTexture("d", own, true);
    frame();
    const std::vector<Vertex> written = vertices();
    ASSERT_EQ(written.size(), 15U);
    // The copy spans the texture: 40 × 20, u and v over 0..1.
    float left = 1e9F, right = -1e9F, maxU = 0;
    for (size_t i = 11; i < 15; ++i) {
        left = std::min(left, written[i].x);
        right = std::max(right, written[i].x);
        maxU = std::max(maxU, written[i].u);
    }
    EXPECT_NEAR(right - left, 40, 1e-4);
    EXPECT_EQ(maxU, 1.0F);
    EXPECT_EQ(sharedVertices->_texture, texture.get());
    EXPECT_FLOAT_EQ(static_cast<spine::RegionAttachment *>(shared)->getWidth(), 10);

    IntrusivePtr<SkeletonRenderer> empty = new SkeletonRenderer();
    EXPECT_EQ(empty->getBoundingBox().width, 0);
}

} // namespace
} // namespace ox
