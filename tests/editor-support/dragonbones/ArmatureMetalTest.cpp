// An armature drawn end to end on the Metal device (over Vulkan, lavapipe in CI) with validation
// on: the factory's world advances and renders it into the middleware mesh buffers in the
// middleware frame, the root's 2D batcher walks its render entity and the forward pipeline's UI
// phase draws it into an off-screen window that is read back pixel by pixel.

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "../MiddlewareMetalFixture.h"
#include "editor-support/dragonbones/ArmatureCacheMgr.h"
#include "editor-support/dragonbones/OXArmatureDisplay.h"
#include "editor-support/dragonbones/OXFactory.h"
#include "layers/dragonbones/Armature.h"
#include "layers/dragonbones/BaseObject.h"

namespace ox {
namespace {

constexpr float SCALE = 4.0F;   // node scale: the 16 x 8 region covers 64 x 32 pixels
constexpr float CENTRE_X = 100.0F;
constexpr float CENTRE_Y = 150.0F;

// One image slot showing the 16 x 8 region around the root bone, its display moved by (3, 2).
constexpr const char *kArmature = R"({"name": "box", "version": "5.5", "frameRate": 30, "armature": [{
  "name": "box", "bone": [{"name": "root"}], "slot": [{"name": "face", "parent": "root"}],
  "skin": [{"slot": [{"name": "face", "display": [{"name": "face", "transform": {"x": 3, "y": 2}}]}]}],
  "animation": [{"name": "idle", "duration": 1}]}]})";
constexpr const char *kAtlas = R"({"name": "box", "imagePath": "box.png", "width": 32, "height": 32,
  "SubTexture": [{"name": "face", "x": 0, "y": 0, "width": 16, "height": 8}]})";

class ArmatureMetalTest : public editor_support::test::MiddlewareMetalTest {
protected:
    void SetUp() override {
        startStage("test/armature", "test-armature|armature-vs:vert|armature-fs:frag", 7312, 32, 32, CENTRE_X, CENTRE_Y,
                   SCALE);
        if (HasFatalFailure()) return;
        dragonBones::OXFactory *factory = dragonBones::OXFactory::getFactory();
        ASSERT_NE(factory->parseDragonBonesData(kArmature), nullptr);
        ASSERT_NE(factory->parseTextureAtlasData(kAtlas, pageTexture.get()), nullptr);
        display = factory->buildArmatureDisplay("box", "box");
        ASSERT_NE(display, nullptr);
        display->setRenderEntity(entity);
        display->setMaterial(material);
        factory->add(display->armature());
        openStage();
    }
    void TearDown() override {
        if (display) display->dispose();
        display = nullptr;
        stopStage([] {
            dragonBones::ArmatureCacheMgr::destroyInstance();
            dragonBones::OXFactory::destroyFactory();
            dragonBones::BaseObject::clearPool();
            middleware::MiddlewareManager::destroyInstance();
        });
    }

    IntrusivePtr<dragonBones::OXArmatureDisplay> display;
};

// Batched, the display writes world vertices; otherwise it writes the armature's own and the
// batcher hands the node's world matrix to the shader.
TEST_F(ArmatureMetalTest, DrawsTheRegionInsideItsBoundsAndNothingOutside) {
    // The region spans -5..11 units on x and -2..6 on y around the root (the slot's vertices flip
    // to y up, its translation is the one the runtime's matrix holds), four pixels a unit.
    const float x0 = CENTRE_X - 5 * SCALE, x1 = CENTRE_X + 11 * SCALE;
    const float y0 = CENTRE_Y - 2 * SCALE, y1 = CENTRE_Y + 6 * SCALE;
    for (int pass = 0; pass < 4; ++pass) {
        const bool batched = pass < 2;
        SCOPED_TRACE(testing::Message() << (batched ? "batched" : "local") << " frame " << pass % 2);
        display->setBatchEnabled(batched);
        entity->setUseLocal(!batched);
        const std::vector<uint8_t> pixels = frameAfterMiddleware();
        ASSERT_EQ(pixels.size(), size_t{SIZE} * SIZE * 4);
        // Anything but the clear colour inside, nothing but it outside.
        const auto box = twod::test::checkBox(pixels, SIZE, x0, x1, y0, y1, [](const uint8_t *p, bool in) {
            return (p[0] <= 2 && p[1] <= 2 && p[2] <= 2) != in;
        }, "armature");
        EXPECT_GT(box.inside, 0U);
        EXPECT_EQ(box.wrong, 0U);
    }
}

} // namespace
} // namespace ox
