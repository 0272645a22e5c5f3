// Clustered light culling on the Metal device (over Vulkan, lavapipe in CI) with validation on:
// the cluster bounds, light lists and grid read back from the GPU equal a reference worked out
// here from the same bounds, for seeded lights of the four kinds, some clusters over 100 lights.

#include <cmath>
#include <cstring>
#include <random>
#include <set>

#include "../forward/MetalFrame.h"
#include "DeferredFixture.h"
#include "support/CaptureStdout.h"
#include "gfx/metal/MTLDrawFixture.h"
#include "renderer/pipeline/deferred/ClusterLightCulling.h"
#include "scene/PunctualLights.h"

namespace ox::pipeline::test {
namespace {

using Cluster = ClusterLightCulling;

// Takes the cluster buffers the culling pass leaves on the blackboard, for reading back.
class ClusterCapture final : public RenderStage {
public:
    ClusterCapture() {
        RenderStageInfo info;
        info.name = "ClusterCapture";
        info.priority = 31;
        initialize(info);
    }
    void render(scene::Camera * /*camera*/) override {
        struct Data {
            framegraph::BufferHandle buffers[4];
        };
        const StringHandle *names[4] = {&fgStrHandleClusterBuffer, &fgStrHandleClusterLightBuffer,
                                        &fgStrHandleClusterLightIndexBuffer, &fgStrHandleClusterLightGridBuffer};
        _pipeline->getFrameGraph().addPass<Data>(
            90, framegraph::FrameGraph::stringToHandle("clusterCapture"),
            [&](framegraph::PassNodeBuilder &builder, Data &data) {
                for (int i = 0; i < 4; ++i) {
                    data.buffers[i] = framegraph::BufferHandle(builder.readFromBlackboard(*names[i]));
                    if (data.buffers[i].isValid()) data.buffers[i] = builder.read(data.buffers[i]);
                }
                builder.markSideEffect();
            },
            [this](const Data &data, const framegraph::DevicePassResourceTable &table) {
                for (int i = 0; i < 4; ++i) buffers[i] = data.buffers[i].isValid() ? table.getRead(data.buffers[i]) : nullptr;
            });
    }
    gfx::Buffer *buffers[4]{};
};

struct Vec3d {
    double x, y, z;
};

Vec3d toView(const Mat4 &view, const float *p, double w) {
    const float *m = view.m;
    return {m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12] * w, m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13] * w,
            m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14] * w};
}

// Signed margin of the test the culling program makes: positive is a hit, negative a miss.
double hitMargin(const float *record, const Mat4 &view, const Vec3d &lo, const Vec3d &hi) {
    const int type = static_cast<int>(record[3]);
    if (type == 4) return 1.0;
    const Vec3d p = toView(view, record, 1.0);
    const double range = record[9];
    if (type == 2) {
        Vec3d dir = toView(view, record + 12, 0.0);
        const double len = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
        dir = {dir.x / len, dir.y / len, dir.z / len};
        const Vec3d c{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
        const Vec3d h{(hi.x - lo.x) / 2, (hi.y - lo.y) / 2, (hi.z - lo.z) / 2};
        const double r = std::sqrt(h.x * h.x + h.y * h.y + h.z * h.z);
        const Vec3d v{c.x - p.x, c.y - p.y, c.z - p.z};
        const double d = v.x * dir.x + v.y * dir.y + v.z * dir.z;
        const double cosA = record[10];
        const double sinA = std::sqrt(std::max(1.0 - cosA * cosA, 0.0));
        const double side = cosA * std::sqrt(std::max(v.x * v.x + v.y * v.y + v.z * v.z - d * d, 0.0)) - d * sinA;
        return std::min({r - side, r + range - d, d + r});
    }
    auto clampTo = [](double x, double a, double b) { return std::min(std::max(x, a), b); };
    const double dx = clampTo(p.x, lo.x, hi.x) - p.x;
    const double dy = clampTo(p.y, lo.y, hi.y) - p.y;
    const double dz = clampTo(p.z, lo.z, hi.z) - p.z;
    return range - std::sqrt(dx * dx + dy * dy + dz * dz);
}

template <typename T>
std::vector<T> as(const std::vector<uint8_t> &bytes) {
    std::vector<T> out(bytes.size() / sizeof(T));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(T));
    return out;
}

class ClusterMetalTest : public se::test::EngineTest {
protected:
    void SetUp() override {
        se::test::EngineTest::SetUp();
        startLayerValidation();
        if (HasFatalFailure()) return;
        device = newMetalDevice();
        ASSERT_NE(device, nullptr);
        if (!device->hasFeature(static_cast<gfx::Feature>(4))) GTEST_SKIP() << "no compute shaders";
        deferred.start(device, false, 14, {}, true);
        capture = new ClusterCapture();
        RenderFlow *main = deferred.pipeline->getFlows().back();
        RenderStageList stages = main->getStages();
        stages.emplace_back(capture);
        main->setStages(stages);
        capture->activate(deferred.pipeline, main);
        world.build(device);
    }
    void TearDown() override {
        lights.clear();
        nodes.clear();
        world.destroy();
        capture = nullptr;
        deferred.stop();
        deleteMetalDevice(device);
        EXPECT_EQ(mtl::testing::validationMessageCount(), 0U) << mtl::testing::lastValidationMessage();
        se::test::EngineTest::TearDown();
    }
    Node *nodeAt(const Vec3 &position) {
        nodes.emplace_back(new Node());
        nodes.back()->setPosition(position);
        return nodes.back();
    }
    // Lights of the four kinds scattered over the scene; the first ones all reach the cluster
    // around the cube's centre so that some clusters hold more than 100.
    void seedLights(uint32_t seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> at(-2.0F, 2.0F);
        std::uniform_real_distribution<float> reach(0.3F, 2.5F);
        for (int i = 0; i < 240; ++i) {
            const Vec3 position(at(rng), at(rng) * 0.5F + 0.5F, at(rng));
            switch (i % 4) {
                case 0: {
                    IntrusivePtr<scene::SphereLight> l(new scene::SphereLight());
                    l->initialize();
                    l->setNode(nodeAt(position));
                    l->setRange(i < 200 ? 6.0F : reach(rng));
                    world.renderScene->addSphereLight(l);
                    lights.emplace_back(l);
                    break;
                }
                case 1: {
                    IntrusivePtr<scene::SpotLight> l(new scene::SpotLight());
                    l->initialize();
                    Node *node = nodeAt(position);
                    node->setRotationFromEuler(at(rng) * 40.0F, at(rng) * 40.0F, 0);
                    l->setNode(node);
                    l->setRange(reach(rng) * 2.0F);
                    l->setSpotAngle(0.3F + reach(rng) * 0.4F);
                    world.renderScene->addSpotLight(l);
                    lights.emplace_back(l);
                    break;
                }
                case 2: {
                    IntrusivePtr<scene::PointLight> l(new scene::PointLight());
                    l->initialize();
                    l->setNode(nodeAt(position));
                    l->setRange(i < 200 ? 6.0F : reach(rng));
                    world.renderScene->addPointLight(l);
                    lights.emplace_back(l);
                    break;
                }
                default: {
                    if (i > 20) break; // a few boxes are enough
                    IntrusivePtr<scene::RangedDirectionalLight> l(new scene::RangedDirectionalLight());
                    l->initialize();
                    Node *node = nodeAt(position);
                    node->setScale(Vec3(2, 2, 2));
                    l->setNode(node);
                    world.renderScene->addRangedDirLight(l);
                    lights.emplace_back(l);
                    break;
                }
            }
        }
    }
    std::string drawFrame() { return renderMetalFrame(device, *deferred.pipeline, world); }

    gfx::OXMTLDevice *device{nullptr};
    DeferredRig deferred;
    ForwardWorld world;
    IntrusivePtr<ClusterCapture> capture;
    std::vector<IntrusivePtr<Node>> nodes;
    std::vector<IntrusivePtr<scene::Light>> lights;
};

TEST_F(ClusterMetalTest, ClusterListsEqualTheReference) {
    seedLights(417);
    drawFrame();
    ClusterLightCulling *culling = deferred.pipeline->getClusterLightCulling();
    ASSERT_NE(culling, nullptr);
    for (gfx::Buffer *b : capture->buffers) ASSERT_NE(b, nullptr);
    const auto bounds = as<float>(gfx::test::readBufferSlice(device, capture->buffers[0]));
    const auto records = culling->getLightData();
    const auto indices = as<uint32_t>(gfx::test::readBufferSlice(device, capture->buffers[2]));
    const auto grid = as<uint32_t>(gfx::test::readBufferSlice(device, capture->buffers[3]));
    ASSERT_GE(bounds.size(), Cluster::CLUSTER_COUNT * 8U);
    ASSERT_GE(grid.size(), Cluster::CLUSTER_COUNT * 4U);
    const auto lightCount = static_cast<uint32_t>(culling->getVisibleLights().size());
    ASSERT_GT(lightCount, 100U);

    // Bounds: the slices of depth z run from near x (far / near)^(z / 24) onwards.
    const auto &k = culling->getConstants();
    const double nearClip = k[0];
    const double farClip = k[1];
    Mat4 view;
    std::memcpy(view.m, k.data() + 8, sizeof(float) * 16);
    size_t full = 0;
    size_t mismatched = 0;
    for (uint32_t cluster = 0; cluster < Cluster::CLUSTER_COUNT; ++cluster) {
        const uint32_t z = cluster / (Cluster::CLUSTERS_X * Cluster::CLUSTERS_Y);
        const Vec3d lo{bounds[cluster * 8], bounds[cluster * 8 + 1], bounds[cluster * 8 + 2]};
        const Vec3d hi{bounds[cluster * 8 + 4], bounds[cluster * 8 + 5], bounds[cluster * 8 + 6]};
        const double zNear = -nearClip * std::pow(farClip / nearClip, z / 24.0);
        const double zFar = -nearClip * std::pow(farClip / nearClip, (z + 1) / 24.0);
        EXPECT_NEAR(hi.z, zNear, std::fabs(zNear) * 1e-4) << cluster;
        EXPECT_NEAR(lo.z, zFar, std::fabs(zFar) * 1e-4) << cluster;

        const uint32_t offset = grid[cluster * 4];
        const uint32_t count = grid[cluster * 4 + 1];
        ASSERT_LE(count, Cluster::MAX_LIGHTS_PER_CLUSTER);
        ASSERT_LE(size_t{offset} + count, indices.size());
        std::set<uint32_t> gpu(indices.begin() + offset, indices.begin() + offset + count);
        ASSERT_EQ(gpu.size(), count) << cluster;
        std::vector<uint32_t> sure;
        std::set<uint32_t> unsure;
        for (uint32_t i = 0; i < lightCount; ++i) {
            const double margin = hitMargin(records.data() + i * Cluster::RECORD_FLOATS, view, lo, hi);
            if (std::fabs(margin) < 1e-3) {
                unsure.insert(i);
            } else if (margin > 0) {
                sure.push_back(i);
            }
        }
        // The first 100 in light order; lights on a boundary may go either way.
        if (sure.size() + unsure.size() > Cluster::MAX_LIGHTS_PER_CLUSTER) {
            ++full;
            EXPECT_EQ(count, Cluster::MAX_LIGHTS_PER_CLUSTER) << cluster;
            EXPECT_TRUE(std::is_sorted(indices.begin() + offset, indices.begin() + offset + count)) << cluster;
            for (uint32_t i : gpu) {
                const bool expected = std::find(sure.begin(), sure.end(), i) != sure.end() || unsure.count(i);
                if (!expected) ++mismatched;
            }
            continue;
        }
        for (uint32_t i : sure) {
            if (!gpu.count(i)) ++mismatched;
        }
        for (uint32_t i : gpu) {
            if (!unsure.count(i) && std::find(sure.begin(), sure.end(), i) == sure.end()) ++mismatched;
        }
    }
    EXPECT_EQ(mismatched, 0U);
    EXPECT_GT(full, 0U);
}

// The lighting subpass reads the G-buffer and the depth its first subpass wrote as inputs.
TEST_F(ClusterMetalTest, DeferredFrameReadsItsSubpassInputs) {
    const std::string out = drawFrame();
    EXPECT_EQ(out.find("subpass input"), std::string::npos) << out;
}

} // namespace
} // namespace ox::pipeline::test
