// The forward pipeline drawing on the Metal device (over Vulkan, lavapipe in CI) with validation
// on: a lit cube on a checkered quad, with and without planar shadows, read back from a 256 × 256
// off-screen window and held against golden images and against Lambert and texel values worked
// out here.

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "ForwardFixture.h"
#include "platform/io/Image.h"
#include "renderer/gfx-metal/MTLDrawFixture.h"
#include "scene/Shadows.h"

namespace ox::pipeline::test {
namespace {

constexpr uint32_t SIZE = ForwardWorld::SIZE;
constexpr int CHANNEL_TOLERANCE = 3;
constexpr double OUTLIER_SHARE = 0.001;

using Pixels = std::vector<uint8_t>; // RGBA8, rows top to bottom

std::string goldenPath(const std::string &name) { return std::string(OX_FORWARD_GOLDEN_DIR) + "/" + name + ".png"; }

bool savePng(const Pixels &pixels, const std::string &path) {
    Image image;
    return image.initWithRawData(pixels.data(), static_cast<uint32_t>(pixels.size()), SIZE, SIZE, 8, false) &&
           image.saveImageToPNG(path, true);
}

// The golden image as RGB, or empty when it cannot be read.
std::vector<uint8_t> loadRgb(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    Image image;
    if (bytes.empty() || !image.initWithImageData(bytes.data(), static_cast<uint32_t>(bytes.size()))) return {};
    if (image.getWidth() != static_cast<int32_t>(SIZE) || image.getHeight() != static_cast<int32_t>(SIZE)) return {};
    const size_t channels = image.getDataLen() / (size_t{SIZE} * SIZE);
    if (channels < 3) return {};
    std::vector<uint8_t> rgb;
    for (size_t i = 0; i < size_t{SIZE} * SIZE; ++i) {
        rgb.insert(rgb.end(), image.getData() + i * channels, image.getData() + i * channels + 3);
    }
    return rgb;
}

struct Rgb {
    float r, g, b;
};

class ForwardMetalTest : public se::test::EngineTest {
protected:
    void SetUp() override {
        se::test::EngineTest::SetUp();
        startLayerValidation();
        if (HasFatalFailure()) return;
        device = new gfx::OXMTLDevice();
        // What the engine hands the device: how sets and bindings map to backend slots.
        gfx::DeviceInfo info;
        info.bindingMappingInfo = bindingMappingInfo;
        ASSERT_TRUE(device->initialize(info));
        forward.start(device);
        world.build(device);
    }
    void TearDown() override {
        world.destroy();
        forward.stop();
        if (device) {
            device->destroy();
            delete device;
        }
        EXPECT_EQ(mtl::testing::validationMessageCount(), 0U) << mtl::testing::lastValidationMessage();
        se::test::EngineTest::TearDown();
    }

    Pixels drawFrame() {
        world.update(1);
        device->frameSync();
        device->acquire(nullptr, 0);
        forward.pipeline->render({world.camera});
        device->present();
        device->waitForCompletedFrames(device->frameNumber());
        return gfx::test::readTexels(device, world.window->getColorTexture());
    }

    // Per channel within the tolerance, except for at most 0.1% of the pixels.
    void expectGolden(const Pixels &pixels, const std::string &name) {
        const std::string path = goldenPath(name);
        const char *update = std::getenv("OX_UPDATE_GOLDEN");
        if (update && std::string(update) == "1") {
            ASSERT_TRUE(savePng(pixels, path)) << path;
            return;
        }
        const std::vector<uint8_t> golden = loadRgb(path);
        ASSERT_EQ(golden.size(), size_t{SIZE} * SIZE * 3) << "no golden image at " << path;
        size_t outliers = 0;
        for (size_t i = 0; i < size_t{SIZE} * SIZE; ++i) {
            for (size_t c = 0; c < 3; ++c) {
                if (std::abs(int{pixels[i * 4 + c]} - int{golden[i * 3 + c]}) > CHANNEL_TOLERANCE) {
                    ++outliers;
                    break;
                }
            }
        }
        EXPECT_LE(static_cast<double>(outliers), OUTLIER_SHARE * SIZE * SIZE) << name << ": " << outliers << " pixels differ";
        if (HasFailure()) savePng(pixels, ::testing::TempDir() + name + "-actual.png");
    }

    // The pixel (column, row) where a world point lands.
    std::pair<int, int> pixelOf(const Vec3 &world) const {
        Vec3 ndc;
        Vec3::transformMat4(world, this->world.camera->getMatViewProj(), &ndc);
        return {static_cast<int>((ndc.x * 0.5F + 0.5F) * SIZE), static_cast<int>((0.5F - ndc.y * 0.5F) * SIZE)};
    }
    // Where the ray through the pixel's centre meets the horizontal plane at that height.
    Vec3 onPlane(int column, int row, float height) const {
        const float x = (static_cast<float>(column) + 0.5F) / SIZE * 2.0F - 1.0F;
        const float y = 1.0F - (static_cast<float>(row) + 0.5F) / SIZE * 2.0F;
        Vec3 nearPoint(x, y, 0.0F);
        Vec3 farPoint(x, y, 1.0F);
        const Mat4 &inverse = world.camera->getMatViewProjInv();
        Vec3::transformMat4(nearPoint, inverse, &nearPoint);
        Vec3::transformMat4(farPoint, inverse, &farPoint);
        const float t = (height - nearPoint.y) / (farPoint.y - nearPoint.y);
        return nearPoint + (farPoint - nearPoint) * t;
    }
    // The lit surface's colour at a point facing up, as the stand-in effect computes it.
    Rgb litUpFacing(const Vec3 &p, const Rgb &albedo) const {
        const Vec3 &dir = world.mainLight->direction;
        const float len = dir.length();
        const float lambert = std::max(-dir.y / len, 0.0F) * world.mainLight->illuminanceLDR;
        float base = lambert + AMBIENT;
        Rgb c{albedo.r * base, albedo.g * base, albedo.b * base};
        const Vec3 toLight = world.pointLight->position - p;
        const float dist = toLight.length();
        const float add = std::max(toLight.y / dist, 0.0F) * std::clamp(1.0F - dist / world.pointLight->range, 0.0F, 1.0F) *
                          world.pointLight->luminanceLDR;
        const Vec3 &lc = world.pointLight->color;
        c.r += albedo.r * lc.x * add;
        c.g += albedo.g * lc.y * add;
        c.b += albedo.b * lc.z * add;
        return c;
    }
    // The checker texel under a point of the quad (side 4, centred at the origin).
    static Rgb checkerAt(const Vec3 &p) {
        const int u = static_cast<int>(std::floor((p.x + 2.0F) / 4.0F * 2.0F));
        const int v = static_cast<int>(std::floor((p.z + 2.0F) / 4.0F * 2.0F));
        const auto &texel = (u + v) % 2 == 0 ? CHECKER_LIGHT : CHECKER_DARK;
        return {texel[0] / 255.0F, texel[1] / 255.0F, texel[2] / 255.0F};
    }
    void expectColor(const Pixels &pixels, std::pair<int, int> at, const Rgb &expected, const char *what) {
        const size_t i = (static_cast<size_t>(at.second) * SIZE + static_cast<size_t>(at.first)) * 4;
        const float want[3] = {expected.r, expected.g, expected.b};
        for (size_t c = 0; c < 3; ++c) {
            const float clamped = std::clamp(want[c], 0.0F, 1.0F) * 255.0F;
            EXPECT_NEAR(pixels[i + c], clamped, CHANNEL_TOLERANCE)
                << what << " at (" << at.first << ", " << at.second << ") channel " << c;
        }
    }
    // Points on the quad away from the cube and its shadow, and one on the cube's top.
    void expectCpuValues(const Pixels &pixels) {
        for (const Vec3 &approx : {Vec3(-1.4F, 0, 1.4F), Vec3(1.4F, 0, 0.6F), Vec3(-1.4F, 0, -0.6F)}) {
            const auto at = pixelOf(approx);
            const Vec3 p = onPlane(at.first, at.second, 0.0F);
            expectColor(pixels, at, litUpFacing(p, checkerAt(p)), "quad");
        }
        const auto top = pixelOf(Vec3(0.0F, 1.0F, 0.0F));
        const Vec3 p = onPlane(top.first, top.second, 1.0F);
        expectColor(pixels, top, litUpFacing(p, {CUBE_COLOR.x, CUBE_COLOR.y, CUBE_COLOR.z}), "cube top");
    }

    gfx::OXMTLDevice *device{nullptr};
    ForwardRig forward;
    ForwardWorld world;
};

TEST_F(ForwardMetalTest, ALitCubeOnATexturedQuad) {
    const Pixels pixels = drawFrame();
    expectGolden(pixels, "forward-lit");
    expectCpuValues(pixels);
}

TEST_F(ForwardMetalTest, ALitCubeWithItsPlanarShadow) {
    scene::Shadows &shadows = *forward.pipeline->getPipelineSceneData()->getShadows();
    shadows.setEnabled(true);
    shadows.setType(scene::ShadowType::PLANAR);
    const Pixels pixels = drawFrame();
    expectGolden(pixels, "forward-planar");
    expectCpuValues(pixels);
}

} // namespace
} // namespace ox::pipeline::test
