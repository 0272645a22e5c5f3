// The planar reflector dispatched once on the Metal device (over Vulkan, lavapipe in CI) with
// validation on, over a synthetic scene: a floor at y = 0 and a striped wall behind it, given as a
// depth image and a lit image. The reflection read back is held against the same mirror worked
// out here on the CPU.

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "core/scene-graph/Node.h"
#include "gfx/base/GFXBuffer.h"
#include "gfx/base/GFXDescriptorSet.h"
#include "gfx/metal/MTLDrawFixture.h"
#include "../forward/MetalFrame.h"
#include "renderer/pipeline/deferred/ReflectionComp.h"

namespace ox::gfx::test {
namespace {

constexpr uint32_t SIZE = 64;
constexpr float PLANE = 0.01F; // the reflecting model's height: the floor lies just below it
constexpr float WALL_Z = -1.0F;

Vec4 transform(const Mat4 &m, const Vec4 &v) {
    const float *a = m.m;
    return {a[0] * v.x + a[4] * v.y + a[8] * v.z + a[12] * v.w, a[1] * v.x + a[5] * v.y + a[9] * v.z + a[13] * v.w,
            a[2] * v.x + a[6] * v.y + a[10] * v.z + a[14] * v.w, a[3] * v.x + a[7] * v.y + a[11] * v.z + a[15] * v.w};
}

Vec3 unproject(const Mat4 &inverse, float x, float y, float z) {
    const Vec4 w = transform(inverse, Vec4(x, y, z, 1.0F));
    return {w.x / w.w, w.y / w.w, w.z / w.w};
}

// The stripe colour of a wall texel: a different colour every eight columns.
std::array<uint8_t, 4> stripe(uint32_t column) {
    const auto k = static_cast<uint8_t>(column / 8);
    return {static_cast<uint8_t>(40 + 25 * k), static_cast<uint8_t>(220 - 20 * k), static_cast<uint8_t>(90 + 10 * k), 255};
}

// The device as the engine makes it: sets and bindings mapped to backend slots.
class ReflectionMetalTest : public MetalLayerTest {
protected:
    void SetUp() override {
        MetalLayerTest::SetUp();
        if (HasFatalFailure()) return;
        device = pipeline::test::newMetalDevice();
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override {
        pipeline::test::deleteMetalDevice(device);
        MetalLayerTest::TearDown();
    }
    OXMTLDevice *device{nullptr};
};

TEST_F(ReflectionMetalTest, TheReflectorMirrorsTheWallIntoTheFloor) {
    if (!device->hasFeature(static_cast<Feature>(4))) GTEST_SKIP() << "no compute shaders";
    ReflectionComp comp;
    comp.init(device, 8, 8);
    ASSERT_NE(comp.getReflectorPipelineState(false), nullptr);

    // A camera a little above the floor, looking at the foot of the wall.
    IntrusivePtr<Node> eye(new Node());
    eye->setPosition(Vec3(0, 0.8F, 2.0F));
    eye->lookAt(Vec3(0, 0.3F, WALL_Z));
    const Mat4 view = eye->getWorldMatrix().getInversed();
    const DeviceCaps &caps = device->getCapabilities();
    Mat4 proj;
    Mat4::createPerspective(1.0F, 1.0F, 0.1F, 20.0F, true, caps.clipSpaceMinZ, caps.clipSpaceSignY, 0, &proj);
    Mat4 viewProj;
    Mat4::multiply(proj, view, &viewProj);
    const Mat4 viewProjInv = viewProj.getInversed();

    // Depth and lit image as the shader reads them: texel (x, y) at ndc (2x / SIZE - 1, 2y / SIZE - 1).
    std::vector<float> depth(SIZE * SIZE);
    std::vector<uint8_t> lit(SIZE * SIZE * 4);
    for (uint32_t y = 0; y < SIZE; ++y) {
        for (uint32_t x = 0; x < SIZE; ++x) {
            const float nx = 2.0F * static_cast<float>(x) / SIZE - 1.0F;
            const float ny = 2.0F * static_cast<float>(y) / SIZE - 1.0F;
            const Vec3 a = unproject(viewProjInv, nx, ny, 0.0F);
            const Vec3 b = unproject(viewProjInv, nx, ny, 1.0F);
            const Vec3 dir = b - a;
            float t = dir.z < 0.0F ? (WALL_Z - a.z) / dir.z : 1e9F;
            bool wall = t < 1e9F && a.y + dir.y * t >= 0.0F;
            if (!wall) t = dir.y < 0.0F ? -a.y / dir.y : 1.0F;
            const Vec3 hit = a + dir * t;
            const Vec4 clip = transform(viewProj, Vec4(hit.x, hit.y, hit.z, 1.0F));
            depth[y * SIZE + x] = clip.z / clip.w;
            const std::array<uint8_t, 4> floorTexel{30, 30, 30, 255};
            const auto texel = wall ? stripe(x) : floorTexel;
            std::memcpy(&lit[(y * SIZE + x) * 4], texel.data(), 4);
        }
    }

    Objects objects;
    const auto sampledDst = TextureUsageBit::SAMPLED | TextureUsageBit::TRANSFER_DST;
    Texture *litTex = makeTexture(device, objects, Format::RGBA8, SIZE, SIZE, sampledDst);
    Texture *depthTex = makeTexture(device, objects, Format::R32F, SIZE, SIZE, sampledDst);
    Texture *reflection = makeTexture(device, objects, Format::RGBA8, SIZE, SIZE,
                                      TextureUsageBit::STORAGE | TextureUsageBit::TRANSFER_SRC | sampledDst);
    uploadTexels(device, litTex, lit);
    std::vector<uint8_t> depthBytes(depth.size() * 4);
    std::memcpy(depthBytes.data(), depth.data(), depthBytes.size());
    uploadTexels(device, depthTex, depthBytes);
    const std::vector<uint8_t> cleared(SIZE * SIZE * 4, 0);
    uploadTexels(device, reflection, cleared);

    // The reflecting model's local block: its world matrix puts the plane at PLANE.
    Mat4 world;
    Mat4::createTranslation(0.0F, PLANE, 0.0F, &world);
    std::vector<float> local(36, 0.0F);
    std::memcpy(local.data(), world.m, 64);
    std::memcpy(local.data() + 16, world.getInversed().getTransposed().m, 64);
    Buffer *localBlock = hostBuffer(device, objects, BufferUsageBit::UNIFORM, 144, 144, local.data());

    comp.applyTexSize(SIZE, SIZE, view, viewProj, viewProjInv, proj.getInversed(), Vec4(0, 0, SIZE, SIZE));
    DescriptorSet *set = comp.getReflectorDescriptorSet();
    set->bindBuffer(0, comp.getConstantsBuffer(), 0);
    set->bindBuffer(1, localBlock, 0);
    set->bindTexture(2, litTex, 0);
    set->bindSampler(2, comp.getSampler(), 0);
    set->bindTexture(3, depthTex, 0);
    set->bindSampler(3, comp.getSampler(), 0);
    set->bindTexture(4, reflection, 0);
    set->update();
    runFrame(device, [&](CommandBuffer *cb) {
        cb->bindPipelineState(comp.getReflectorPipelineState(false));
        cb->bindDescriptorSet(0, set);
        cb->dispatch(comp.getReflectorDispatchInfo());
    });
    device->waitForCompletedFrames(device->frameNumber());
    const std::vector<uint8_t> actual = readTexels(device, reflection);
    ASSERT_EQ(actual.size(), SIZE * SIZE * 4);

    // The CPU mirror: every target pixel with the colours written to it.
    std::map<uint32_t, std::vector<uint32_t>> sources;
    for (uint32_t y = 0; y < SIZE; ++y) {
        for (uint32_t x = 0; x < SIZE; ++x) {
            const Vec3 p = unproject(viewProjInv, 2.0F * x / SIZE - 1.0F, 2.0F * y / SIZE - 1.0F, depth[y * SIZE + x]);
            if (p.y <= PLANE) continue;
            const Vec4 clip = transform(viewProj, Vec4(p.x, 2.0F * PLANE - p.y, p.z, 1.0F));
            const float u = clip.x / clip.w * 0.5F + 0.5F;
            const float v = clip.y / clip.w * 0.5F + 0.5F;
            if (std::fabs(u - 0.5F) >= 0.5F || std::fabs(v - 0.5F) >= 0.5F) continue;
            const auto tx = static_cast<uint32_t>(u * SIZE);
            const auto ty = static_cast<uint32_t>(v * SIZE);
            sources[ty * SIZE + tx].push_back(y * SIZE + x);
        }
    }
    ASSERT_GT(sources.size(), SIZE * 4U) << "the wall's mirror image should cover part of the floor";
    size_t checked = 0;
    size_t matched = 0;
    for (const auto &[target, from] : sources) {
        bool sameColour = true;
        for (uint32_t s : from) sameColour = sameColour && std::memcmp(&lit[s * 4], &lit[from[0] * 4], 4) == 0;
        if (!sameColour) continue;
        ++checked;
        matched += std::memcmp(&actual[target * 4], &lit[from[0] * 4], 4) == 0 ? 1 : 0;
    }
    // Rounding may move a pixel's mirror to a neighbour: nearly all must agree.
    EXPECT_GE(static_cast<double>(matched), 0.98 * static_cast<double>(checked)) << matched << " of " << checked;
    // Rows whose whole neighbourhood receives nothing stay cleared: the floor and what lies above
    // the plane are never written over.
    size_t untouched = 0;
    for (uint32_t y = 1; y + 1 < SIZE; ++y) {
        for (uint32_t x = 1; x + 1 < SIZE; ++x) {
            bool near = false;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) near = near || sources.count((y + dy) * SIZE + x + dx) > 0;
            }
            if (near) continue;
            ++untouched;
            EXPECT_EQ(actual[(y * SIZE + x) * 4 + 3], 0) << "pixel " << x << ", " << y;
        }
    }
    EXPECT_GT(untouched, SIZE * 4U);
}

} // namespace
} // namespace ox::gfx::test
