// 2D content drawn end to end on the Metal device (over Vulkan, lavapipe in CI) with validation on:
// a grid of sprites from four textures, a quarter of them under a mask and a quarter under an
// inverted mask, walked by the root's 2D batcher in the root's frame and drawn by the forward
// pipeline's UI phase into an off-screen window that is read back pixel by pixel.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "2d/RenderDrawInfo.h"
#include "2d/RenderEntity.h"
#include "2d/StencilManager.h"
#include "2d/UIMeshBuffer.h"
#include "UiMetalFixture.h"
#include "core/assets/BuiltinResMgr.h"

namespace ox::twod::test {
namespace {

constexpr uint32_t SIZE = 400;     // window side in pixels, one world unit a pixel
constexpr uint32_t GRID = 100;     // sprites a side
constexpr uint32_t CELL = SIZE / GRID;
constexpr uint32_t FLOATS_PER_VERTEX = 9;     // x, y, z, u, v, r, g, b, a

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

IShaderInfo spriteShader() { return uiSpriteShader(SPRITE_PROGRAM, 7301, gfx::Format::RGBA32F); }

IShaderInfo clearShader() {
    IShaderInfo s;
    s.name = CLEAR_PROGRAM;
    s.hash = 7302;
    s.glsl4 = {CLEAR_VERT, CLEAR_FRAG, std::nullopt};
    s.attributes = {{"a_position", gfx::Format::RGB32F, false, 0, false, 0, {}}};
    return s;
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

class SpritesMetalTest : public UiMetalTest {
protected:
    void SetUp() override {
        se::test::EngineTest::SetUp();
        startUi({uiEffect("test/sprite", spriteShader(), true), uiEffect("test/sprite-mask", spriteShader(), false),
                 uiEffect("test/clear-stencil", clearShader(), false)});
        if (HasFatalFailure()) return;
        resources = std::make_unique<BuiltinResMgr>();
        resources->addAsset("default-clear-stencil", materialOf("test/clear-stencil"));
        StencilManager::getInstance()->setMaskStackSize(0);
        StencilManager::getInstance()->setStencilStage(StencilStage::DISABLED);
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
        resources.reset();
        stopUi();
        se::test::EngineTest::TearDown();
    }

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
        auto vertices = std::make_shared<std::vector<float>>(size_t{quads} * 4 * FLOATS_PER_VERTEX, 0.0F);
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

        openWindow(top, SIZE, CLEAR_COLOUR);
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
        float *v = vertexStore->data() + size_t{slot} * 4 * FLOATS_PER_VERTEX;
        const float corners[4][4] = {{r.x0, r.y0, 0, 1}, {r.x1, r.y0, 1, 1}, {r.x0, r.y1, 0, 0}, {r.x1, r.y1, 1, 0}};
        std::vector<float> local(4 * FLOATS_PER_VERTEX);
        for (int i = 0; i < 4; ++i) {
            const float row[FLOATS_PER_VERTEX] = {corners[i][0], corners[i][1], 0, corners[i][2], corners[i][3], 1, 1, 1, 1};
            std::copy(row, row + FLOATS_PER_VERTEX, v + i * FLOATS_PER_VERTEX);
            std::copy(row, row + FLOATS_PER_VERTEX, local.begin() + i * FLOATS_PER_VERTEX);
        }
        IntrusivePtr<RenderDrawInfo> drawInfo(new RenderDrawInfo());
        drawInfo->setStride(FLOATS_PER_VERTEX);
        drawInfo->setVbCount(4);
        drawInfo->setIbCount(6);
        drawInfo->setDataHash(hash);
        drawInfo->setMaterial(material);
        drawInfo->setMeshBuffer(mb);
        drawInfo->setTexture(textures[textureIndex]->getGFXTexture());
        drawInfo->setSampler(textures[textureIndex]->getGFXSampler());
        drawInfo->setVbBuffer({vertexStore, reinterpret_cast<uint8_t *>(v), 4 * FLOATS_PER_VERTEX * 4});
        auto localStore = std::make_shared<std::vector<float>>(std::move(local));
        drawInfo->setRender2dBufferToNative({localStore, reinterpret_cast<uint8_t *>(localStore->data()), 4 * FLOATS_PER_VERTEX * 4});
        const auto base = static_cast<uint16_t>(slot * 4);
        auto ib = std::make_shared<std::array<uint16_t, 6>>(std::array<uint16_t, 6>{
            base, uint16_t(base + 1), uint16_t(base + 2), uint16_t(base + 2), uint16_t(base + 1), uint16_t(base + 3)});
        drawInfo->setIbBuffer({ib, reinterpret_cast<uint8_t *>(ib->data()), 12});
        entity->addDynamicRenderDrawInfo(drawInfo);
        return node;
    }

    std::unique_ptr<BuiltinResMgr> resources;
    std::array<IntrusivePtr<Texture2D>, 4> textures;
    IntrusivePtr<Material> sprite;
    IntrusivePtr<Material> maskMaterial;
    IntrusivePtr<UIMeshBuffer> mb;
    std::shared_ptr<std::vector<float>> vertexStore;
    IntrusivePtr<Scene> top;
    std::vector<IntrusivePtr<Node>> nodes;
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
