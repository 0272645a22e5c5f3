// 2D content drawn end to end on the Metal device (over Vulkan, lavapipe in CI) with validation on:
// a grid of sprites from four textures, a quarter of them under a mask and a quarter under an
// inverted mask, walked by the root's 2D batcher in the root's frame and drawn by the forward
// pipeline's UI phase into an off-screen window that is read back pixel by pixel.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "../renderer/pipeline/forward/ForwardWorld.h"
#include "../scene/SceneFixture.h"
#include "2d/Batcher2d.h"
#include "2d/RenderDrawInfo.h"
#include "2d/RenderEntity.h"
#include "2d/Services2d.h"
#include "2d/StencilManager.h"
#include "2d/UIMeshBuffer.h"
#include "core/assets/BuiltinResMgr.h"
#include "core/scene-graph/Scene.h"
#include "renderer/gfx-metal/MTLDrawFixture.h"
#include "renderer/pipeline/classic/ClassicPipelineAdapter.h"
#include "renderer/pipeline/classic/InstancedBuffer.h"
#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/classic/RenderFlow.h"
#include "renderer/pipeline/classic/RenderStage.h"
#include "renderer/pipeline/forward/ForwardPipeline.h"
#include "scene/SceneServices.h"

namespace ox::twod::test {
namespace {

constexpr uint32_t SIZE = 400;     // window side in pixels, one world unit a pixel
constexpr uint32_t GRID = 100;     // sprites a side
constexpr uint32_t CELL = SIZE / GRID;
constexpr uint32_t STRIDE = 9;     // x, y, z, u, v, r, g, b, a
constexpr uint32_t UI_LAYER = 1U << 25U;

constexpr const char *SPRITE_VERT = R"(
layout(set = 0, binding = 1) uniform OXCamera {
  mat4 ox_matView; mat4 ox_matViewInv; mat4 ox_matProj; mat4 ox_matProjInv; mat4 ox_matViewProj;
  mat4 ox_matViewProjInv; vec4 ox_cameraPos; vec4 ox_surfaceTransform; vec4 ox_screenScale; vec4 ox_exposure;
  vec4 ox_mainLitDir; vec4 ox_mainLitColor; vec4 ox_ambientSky; vec4 ox_ambientGround; vec4 ox_fogColor;
  vec4 ox_fogBase; vec4 ox_fogAdd; vec4 ox_nearFar; vec4 ox_viewPort;
};
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec2 a_texCoord;
layout(location = 2) in vec4 a_color;
layout(location = 0) out vec2 v_uv;
layout(location = 1) out vec4 v_color;
void main() {
  v_uv = a_texCoord;
  v_color = a_color;
  gl_Position = ox_matViewProj * vec4(a_position, 1.0);
}
)";
constexpr const char *SPRITE_FRAG = R"(
layout(set = 2, binding = 12) uniform sampler2D ox_spriteTexture;
layout(location = 0) in vec2 v_uv;
layout(location = 1) in vec4 v_color;
layout(location = 0) out vec4 fragColor;
void main() { fragColor = v_color * texture(ox_spriteTexture, v_uv); }
)";
// The stencil clear covers the whole target whatever its transform.
constexpr const char *CLEAR_VERT = R"(
layout(location = 0) in vec3 a_position;
void main() { gl_Position = vec4(a_position.xy, 0.0, 1.0); }
)";
constexpr const char *CLEAR_FRAG = R"(
layout(location = 0) out vec4 fragColor;
void main() { fragColor = vec4(1.0, 0.0, 1.0, 1.0); }
)";

constexpr const char *SPRITE_PROGRAM = "test-sprite|sprite-vs:vert|sprite-fs:frag";
constexpr const char *CLEAR_PROGRAM = "test-clear-stencil|clear-vs:vert|clear-fs:frag";

IShaderInfo spriteShader() {
    IShaderInfo s;
    s.name = SPRITE_PROGRAM;
    s.hash = 7301;
    s.glsl4 = {SPRITE_VERT, SPRITE_FRAG, std::nullopt};
    s.builtins.globals.blocks = {{"OXCamera", {}}};
    s.builtins.locals.samplerTextures = {{"ox_spriteTexture", {}}};
    s.attributes = {{"a_position", gfx::Format::RGB32F, false, 0, false, 0, {}},
                    {"a_texCoord", gfx::Format::RG32F, false, 0, false, 1, {}},
                    {"a_color", gfx::Format::RGBA32F, false, 0, false, 2, {}}};
    return s;
}

IShaderInfo clearShader() {
    IShaderInfo s;
    s.name = CLEAR_PROGRAM;
    s.hash = 7302;
    s.glsl4 = {CLEAR_VERT, CLEAR_FRAG, std::nullopt};
    s.attributes = {{"a_position", gfx::Format::RGB32F, false, 0, false, 0, {}}};
    return s;
}

// One pass in the UI phase, depth and culling off (the stencil clear's quad winds both ways);
// colourless passes write only the stencil.
IntrusivePtr<EffectAsset> effect(const char *name, const IShaderInfo &shader, bool colour) {
    IntrusivePtr<EffectAsset> e(new EffectAsset());
    e->setName(name);
    e->shaders = {shader};
    IPassInfoFull pass;
    pass.program = shader.name;
    pass.phase = "default";
    auto &ds = pass.depthStencilState.emplace();
    ds.depthTest = false;
    ds.depthWrite = false;
    pass.rasterizerState.emplace().cullMode = gfx::CullMode::NONE;
    if (!colour) pass.blendState.emplace().targets.emplace(1)[0].blendColorMask = gfx::ColorMask::NONE;
    ITechniqueInfo technique;
    technique.passes = {pass};
    e->techniques = {technique};
    return e;
}

IntrusivePtr<Material> materialOf(const char *effectName) {
    IntrusivePtr<Material> m(new Material());
    IMaterialInfo info;
    info.effectName = effectName;
    m->initialize(info);
    return m;
}

using Rgba = std::array<uint8_t, 4>;
constexpr std::array<Rgba, 4> TEXTURE_COLOURS{Rgba{220, 40, 40, 255}, Rgba{40, 200, 60, 255}, Rgba{50, 80, 230, 255},
                                              Rgba{230, 210, 40, 255}};
constexpr gfx::Color CLEAR_COLOUR{0.0F, 0.0F, 0.0F, 1.0F};

struct Rect2 {
    float x0, y0, x1, y1;
    bool contains(float x, float y) const { return x > x0 && x < x1 && y > y0 && y < y1; }
};
// Rows 50..74 of the grid sit under the mask, rows 75..99 under the inverted mask.
constexpr Rect2 MASK_RECT{100, 220, 300, 280};
constexpr Rect2 INVERTED_RECT{100, 320, 300, 380};

class SpritesMetalTest : public se::test::EngineTest {
protected:
    void SetUp() override {
        se::test::EngineTest::SetUp();
        startLayerValidation();
        if (HasFatalFailure()) return;
        device = new gfx::OXMTLDevice();
        gfx::DeviceInfo info;
        info.bindingMappingInfo = pipeline::bindingMappingInfo;
        ASSERT_TRUE(device->initialize(info));
        startRoot();
        if (HasFatalFailure()) return;
        buildScene();
    }
    void TearDown() override {
        // A node and its entity hold each other until the entity lets go of the node.
        for (auto &node : nodes) {
            if (auto *entity = static_cast<RenderEntity *>(node->getUserData())) entity->setNode(nullptr);
        }
        nodes.clear();
        top = nullptr;
        mb = nullptr;
        sprite = maskMaterial = nullptr;
        textures = {};
        if (camera) camera->destroy();
        camera = nullptr;
        resources.reset();
        if (pipe) pipe->destroy();
        pipe = nullptr;
        for (auto &e : effects) EffectAsset::remove(e);
        effects.clear();
        rig.stop();
        OXObject::deferredDestroy();
        if (device) {
            device->destroy();
            delete device;
        }
        EXPECT_EQ(mtl::testing::validationMessageCount(), 0U) << mtl::testing::lastValidationMessage();
        se::test::EngineTest::TearDown();
    }

    // The root over the Metal device with the real 2D batcher and the forward pipeline.
    void startRoot() {
        rig.start(device, nullptr);
        rig.root.reset();
        scene::installSceneServices();
        install2dServices();
        rig.root = std::make_unique<Root>(device);
        rig.root->initialize(nullptr);
        pipeline::InstancedBuffer::installFactory();
        pipe = new pipeline::ForwardPipeline();
        ASSERT_TRUE(pipe->initialize({}));
        ASSERT_TRUE(rig.root->setRenderPipeline(new pipeline::ClassicPipelineAdapter(pipe)));
        pipe->getPipelineSceneData()->setHDR(false);
        effects = {effect("test/sprite", spriteShader(), true), effect("test/sprite-mask", spriteShader(), false),
                   effect("test/clear-stencil", clearShader(), false)};
        for (auto &e : effects) {
            EffectAsset::registerAsset(e);
            rig.lib->registerEffect(e);
        }
        resources = std::make_unique<BuiltinResMgr>();
        resources->addAsset("default-clear-stencil", materialOf("test/clear-stencil"));
        StencilManager::getInstance()->setMaskStackSize(0);
        StencilManager::getInstance()->setStencilStage(StencilStage::DISABLED);
        Batcher2d::setSorting2DCount(0);
    }

    Batcher2d &batcher() { return *dynamic_cast<Batcher2d *>(rig.root->getBatcher2D()); }

    void buildScene() {
        for (size_t t = 0; t < 4; ++t) {
            const Rgba &c = TEXTURE_COLOURS[t];
            textures[t] = pipeline::test::texture(1, 1, {c[0], c[1], c[2], c[3]});
        }
        sprite = materialOf("test/sprite");
        maskMaterial = materialOf("test/sprite-mask");

        const uint32_t quads = GRID * GRID + 2;
        mb = new UIMeshBuffer();
        mb->initialize(std::vector<gfx::Attribute>(Batcher2d::defaultAttributes()), true);
        auto vertices = std::make_shared<std::vector<float>>(size_t{quads} * 4 * STRIDE, 0.0F);
        auto indices = std::make_shared<std::vector<uint16_t>>(size_t{quads} * 6, 0);
        mb->setVData({vertices, reinterpret_cast<uint8_t *>(vertices->data()), static_cast<uint32_t>(vertices->size() * 4)});
        mb->setIData({indices, reinterpret_cast<uint8_t *>(indices->data()), static_cast<uint32_t>(indices->size() * 2)});
        mb->setByteOffset(static_cast<uint32_t>(vertices->size() * 4));
        vertexStore = vertices;
        batcher().syncMeshBuffersToNative(0, {mb.get()});

        top = new Scene();
        top->sharedBlock().stateBits |= Node::ACTIVE_IN_HIERARCHY_BIT;
        Node *plain = child(top);
        Node *mask = quad(top, MASK_RECT, 0, maskMaterial, 0, 1);
        Node *inverted = quad(top, INVERTED_RECT, 0, maskMaterial, 0, 2);
        for (uint32_t row = 0; row < GRID; ++row) {
            const uint32_t t = row / 25;
            Node *parent = t < 2 ? plain : t == 2 ? mask : inverted;
            for (uint32_t col = 0; col < GRID; ++col) {
                const auto x = static_cast<float>(col * CELL);
                const auto y = static_cast<float>(row * CELL);
                quad(parent, {x, y, x + CELL, y + CELL}, t, sprite, t + 1, 0);
            }
        }
        batcher().syncRootNodesToNative({top.get()});

        services::RenderWindowInfo info;
        info.width = SIZE;
        info.height = SIZE;
        info.renderPassInfo.colorAttachments.push_back({gfx::Format::RGBA8});
        info.renderPassInfo.depthStencilAttachment.format = gfx::Format::DEPTH_STENCIL;
        window = dynamic_cast<scene::RenderWindow *>(rig.root->createWindow(info));
        ASSERT_NE(window, nullptr);
        cameraNode = new Node();
        cameraNode->setPosition(Vec3(SIZE / 2.0F, SIZE / 2.0F, 500.0F));
        camera = new scene::Camera(device);
        scene::ICameraInfo cameraInfo;
        cameraInfo.name = "ui";
        cameraInfo.node = cameraNode;
        cameraInfo.projection = scene::CameraProjection::ORTHO;
        cameraInfo.window = window;
        camera->initialize(cameraInfo);
        camera->attachToScene(dynamic_cast<scene::RenderScene *>(top->getRenderScene()));
        camera->enabled = true;
        camera->visibility = UI_LAYER;
        camera->clearFlag = pipeline::test::CLEAR_ALL;
        camera->clearColor = CLEAR_COLOUR;
        camera->setOrthoHeight(SIZE / 2.0F);
        camera->setNearClip(1.0F);
        camera->setFarClip(1000.0F);
    }

    Node *child(Node *parent) {
        IntrusivePtr<Node> node(new Node());
        node->sharedBlock().stateBits |= Node::ACTIVE_IN_HIERARCHY_BIT;
        node->sharedBlock().layer = UI_LAYER;
        parent->addChild(node);
        nodes.push_back(node);
        return node;
    }

    // A node drawing one textured quad over the rectangle, written into the shared mesh buffer
    // the way script writes it: vertices at the quad's slot, indices relative to the buffer.
    Node *quad(Node *parent, const Rect2 &r, uint32_t textureIndex, Material *material, uint32_t hash, uint8_t maskMode) {
        Node *node = child(parent);
        IntrusivePtr<RenderEntity> entity(new RenderEntity(RenderEntityType::DYNAMIC));
        entity->setEnabled(true);
        entity->block().maskMode = maskMode;
        entity->setNode(node);
        const uint32_t slot = slots++;
        float *v = vertexStore->data() + size_t{slot} * 4 * STRIDE;
        const float corners[4][4] = {{r.x0, r.y0, 0, 1}, {r.x1, r.y0, 1, 1}, {r.x0, r.y1, 0, 0}, {r.x1, r.y1, 1, 0}};
        std::vector<float> local(4 * STRIDE);
        for (int i = 0; i < 4; ++i) {
            const float row[STRIDE] = {corners[i][0], corners[i][1], 0, corners[i][2], corners[i][3], 1, 1, 1, 1};
            std::copy(row, row + STRIDE, v + i * STRIDE);
            std::copy(row, row + STRIDE, local.begin() + i * STRIDE);
        }
        IntrusivePtr<RenderDrawInfo> drawInfo(new RenderDrawInfo());
        drawInfo->setStride(STRIDE);
        drawInfo->setVbCount(4);
        drawInfo->setIbCount(6);
        drawInfo->setDataHash(hash);
        drawInfo->setMaterial(material);
        drawInfo->setMeshBuffer(mb);
        drawInfo->setTexture(textures[textureIndex]->getGFXTexture());
        drawInfo->setSampler(textures[textureIndex]->getGFXSampler());
        drawInfo->setVbBuffer({vertexStore, reinterpret_cast<uint8_t *>(v), 4 * STRIDE * 4});
        auto localStore = std::make_shared<std::vector<float>>(std::move(local));
        drawInfo->setRender2dBufferToNative({localStore, reinterpret_cast<uint8_t *>(localStore->data()), 4 * STRIDE * 4});
        const auto base = static_cast<uint16_t>(slot * 4);
        auto ib = std::make_shared<std::array<uint16_t, 6>>(std::array<uint16_t, 6>{
            base, uint16_t(base + 1), uint16_t(base + 2), uint16_t(base + 2), uint16_t(base + 1), uint16_t(base + 3)});
        drawInfo->setIbBuffer({ib, reinterpret_cast<uint8_t *>(ib->data()), 12});
        entity->addDynamicRenderDrawInfo(drawInfo);
        return node;
    }

    std::vector<uint8_t> frame() {
        rig.root->frameMove(0.016F, 1);
        device->waitForCompletedFrames(device->frameNumber());
        return gfx::test::readTexels(device, window->getColorTextures()[0]);
    }

    gfx::OXMTLDevice *device{nullptr};
    scene::test::SceneRig rig;
    IntrusivePtr<pipeline::ForwardPipeline> pipe;
    std::vector<IntrusivePtr<EffectAsset>> effects;
    std::unique_ptr<BuiltinResMgr> resources;
    std::array<IntrusivePtr<Texture2D>, 4> textures;
    IntrusivePtr<Material> sprite;
    IntrusivePtr<Material> maskMaterial;
    IntrusivePtr<UIMeshBuffer> mb;
    std::shared_ptr<std::vector<float>> vertexStore;
    IntrusivePtr<Scene> top;
    std::vector<IntrusivePtr<Node>> nodes;
    scene::RenderWindow *window{nullptr};
    IntrusivePtr<Node> cameraNode;
    IntrusivePtr<scene::Camera> camera;
    uint32_t slots{0};
};

TEST_F(SpritesMetalTest, TenThousandSpritesDrawInEightBatchesWithTheirMasks) {
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        const std::vector<uint8_t> pixels = frame();
        ASSERT_EQ(pixels.size(), size_t{SIZE} * SIZE * 4);
        size_t wrong = 0;
        for (uint32_t row = 0; row < GRID; ++row) {
            for (uint32_t col = 0; col < GRID; ++col) {
                const float x = static_cast<float>(col * CELL) + CELL / 2.0F;
                const float y = static_cast<float>(row * CELL) + CELL / 2.0F;
                const uint32_t t = row / 25;
                const bool shown = t < 2 || (t == 2 && MASK_RECT.contains(x, y)) || (t == 3 && !INVERTED_RECT.contains(x, y));
                // Pixel rows run top to bottom, world y bottom to top.
                const size_t px = static_cast<size_t>(x);
                const size_t py = SIZE - 1 - static_cast<size_t>(y);
                const uint8_t *p = pixels.data() + (py * SIZE + px) * 4;
                const Rgba expected = shown ? TEXTURE_COLOURS[t] : Rgba{0, 0, 0, 255};
                bool same = true;
                for (int c = 0; c < 3; ++c) same = same && std::abs(int{p[c]} - int{expected[c]}) <= 2;
                if (!same && ++wrong <= 5) {
                    ADD_FAILURE() << "sprite (" << col << ", " << row << ") reads " << int{p[0]} << "," << int{p[1]} << ","
                                  << int{p[2]} << (shown ? " where its texture shows" : " where its mask hides it");
                }
            }
        }
        EXPECT_EQ(wrong, 0U);
    }
    // Two textures outside masks, then per mask: its stencil clear, its shape and its sprites.
    rig.root->frameMoveBegin();
    EXPECT_EQ(batcher().getBatches().size(), 8U);
    rig.root->frameMoveEnd();
}

} // namespace
} // namespace ox::twod::test
