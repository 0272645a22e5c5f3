// A skeleton drawn end to end on the Metal device (over Vulkan, lavapipe in CI) with validation
// on: the skeleton renderer writes into the middleware mesh buffers in the middleware frame, the
// root's 2D batcher walks its render entity and the forward pipeline's UI phase draws it into an
// off-screen window that is read back pixel by pixel.

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

#include "../MiddlewareMetalFixture.h"
#include "2d/RenderEntity.h"
#include "SpineSceneFixture.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "editor-support/spine/SkeletonRenderer.h"

namespace ox {
namespace {

constexpr float SCALE = 4.0F;   // node scale: the 16-unit quad covers 64 pixels
constexpr float CENTRE_X = 100.0F;
constexpr float CENTRE_Y = 150.0F;

// One slot tinted ff8040 showing the 16×16 region, offset 2 units right of the bone.
constexpr const char *kDrawnSkeleton = R"({
"skeleton": {"spine": "3.8.99"},
"bones": [{"name": "root"}],
"slots": [{"name": "body", "bone": "root", "attachment": "quad", "color": "ff8040ff"}],
"skins": [{"name": "default", "attachments": {"body": {"quad": {"x": 2, "width": 16, "height": 16}}}}]})";

using Rgba = std::array<uint8_t, 4>;

class SkeletonMetalTest : public editor_support::test::MiddlewareMetalTest {
protected:
    void SetUp() override {
        startStage("test/skeleton", "test-skeleton|skeleton-vs:vert|skeleton-fs:frag", 7311, 64, 32, CENTRE_X, CENTRE_Y,
                   SCALE);
        if (HasFatalFailure()) return;
        spinetest::registerAsset("hero", kDrawnSkeleton, pageTexture.get(), textureLoader);
        if (HasFatalFailure()) return;
        renderer = new SkeletonRenderer();
        renderer->initWithUUID("hero");
        renderer->setRenderEntity(entity);
        renderer->setMaterial(material);
        renderer->onEnable();
        openStage();
    }
    void TearDown() override {
        if (renderer) renderer->stopSchedule();
        renderer = nullptr;
        stopStage([] { spinetest::releaseSpineSingletons(); });
    }

    OrvixkitTextureLoader textureLoader;
    IntrusivePtr<SkeletonRenderer> renderer;
};

// Batched, the renderer writes world vertices; otherwise it writes the skeleton's own and the
// batcher hands the node's world matrix to the shader.
TEST_F(SkeletonMetalTest, DrawsTheTintedRegionInsideItsBoundsAndNothingOutside) {
    // The quad spans -6..10 units on x and -8..8 on y around the bone, four pixels a unit.
    const float x0 = CENTRE_X + (2 - 8) * SCALE, x1 = CENTRE_X + (2 + 8) * SCALE;
    const float y0 = CENTRE_Y - 8 * SCALE, y1 = CENTRE_Y + 8 * SCALE;
    const Rgba tint{255, 128, 64, 255};
    for (int pass = 0; pass < 4; ++pass) {
        const bool batched = pass < 2;
        SCOPED_TRACE(testing::Message() << (batched ? "batched" : "local") << " frame " << pass % 2);
        renderer->setBatchEnabled(batched);
        entity->setUseLocal(!batched);
        const std::vector<uint8_t> pixels = frameAfterMiddleware();
        ASSERT_EQ(pixels.size(), size_t{SIZE} * SIZE * 4);
        const auto box = twod::test::checkBox(pixels, SIZE, x0, x1, y0, y1, [&](const uint8_t *p, bool in) {
            const Rgba expected = in ? tint : Rgba{0, 0, 0, 255};
            bool same = true;
            for (int c = 0; c < 3; ++c) same = same && std::abs(int{p[c]} - int{expected[c]}) <= 2;
            return same;
        }, "skeleton");
        EXPECT_GT(box.inside, 0U);
        EXPECT_EQ(box.wrong, 0U);
    }
}

} // namespace
} // namespace ox
