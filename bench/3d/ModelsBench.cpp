#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "3d/ModelRecipes.h"
#include "3d/MorphRendering.h"
#include "3d/SkinnedRig.h"
#include "3d/SkinningModel.h"
#include "base/Log.h"
#include "script/jswrapper/v8/SeApi.h"
#include "math/Quaternion.h"
#include "gfx/base/GFXDescriptorSet.h"
#include "gfx/base/GFXDescriptorSetLayout.h"
#include "gfx/base/GFXTexture.h"
#include "shading/layouts/Define.h"
#include "gfx/support/RecordingDevice.h"

// A frame of 100 skinning models (4-level joint trees) whose deepest joints turned, so the
// cached transforms of their ancestors are reused, or whose top joints turned, so every chain is
// recomputed: updateTransform + updateUBOs of every model, against a plain loop that walks each joint's
// parents with Mat4, applies the bind pose, packs the 12 floats and updates the same buffers (or,
// in texture mode, fills the three rows and copies them into the same texture). Both are timed
// in the same iteration on the recording device, whose journal is cleared outside the timed spans.
// Also a CPU morph blend of 100 targets over 10k vertices against a plain blending loop with the
// same upload.

namespace {

using ox::IntrusivePtr;
using ox::Mat4;
using ox::Node;
using ox::test::Rig;
using Clock = std::chrono::steady_clock;

double nanosBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::nano>(b - a).count();
}

struct World {
    World() {
        ox::Log::slogLevel = static_cast<int32_t>(ox::LogLevel::ERROR);
        engine = std::make_unique<se::ScriptEngine>();
        engine->start();
        device = new ox::gfx::test::RecordingDevice();
        device->setFormatFeatures(ox::gfx::Format::RGBA32F, static_cast<ox::gfx::FormatFeatureBit>(2));
        device->caps().maxTextureSize = 4096;
        device->initialize(ox::gfx::DeviceInfo{});
        ox::pipeline::GlobalDSManager::setDescriptorSetLayout();
        ox::pipeline::SkinningJointCapacity::jointUniformCapacity = 60;
        ox::pipeline::UBOSkinning::initLayout(60);
        ox::installMorphRendering();
    }
    std::unique_ptr<se::ScriptEngine> engine;
    ox::gfx::test::RecordingDevice *device{nullptr};
};

World &world() {
    static World instance;
    return instance;
}

void clearJournal() {
    world().device->log().clear();
    world().device->clearUploads();
}

// Four levels: `widths` joints at each depth, each below a joint of the level above.
std::vector<int32_t> fourLevels(const std::vector<uint32_t> &widths) {
    std::vector<int32_t> parents;
    int32_t levelStart = -1;
    uint32_t levelWidth = 0;
    for (uint32_t width : widths) {
        const auto start = static_cast<int32_t>(parents.size());
        for (uint32_t k = 0; k < width; ++k) {
            parents.push_back(levelStart < 0 ? -1 : levelStart + static_cast<int32_t>(k % levelWidth));
        }
        levelStart = start;
        levelWidth = width;
    }
    return parents;
}

struct Crowd {
    // Turns the joints of the first level, or of the last.
    Crowd(uint32_t modelCount, const std::vector<uint32_t> &widths, bool turnTop) {
        uint32_t joints = 0;
        for (uint32_t width : widths) joints += width;
        turned = turnTop ? std::pair<uint32_t, uint32_t>{0, widths.front()}
                         : std::pair<uint32_t, uint32_t>{joints - widths.back(), joints};
        const std::vector<int32_t> parents = fourLevels(widths);
        std::vector<Mat4> bindposes(joints);
        for (uint32_t i = 0; i < joints; ++i) Mat4::createTranslation(-0.1F * static_cast<float>(i), 0, 0, &bindposes[i]);
        for (uint32_t m = 0; m < modelCount; ++m) {
            Rig rig = ox::test::makeRig(joints, {}, parents, std::nullopt, {std::nullopt}, bindposes);
            for (uint32_t i = 0; i < joints; ++i) rig.joints[i]->setPosition({0.5F, 0.25F * static_cast<float>(i % 3), 0});
            IntrusivePtr<ox::SkinningModel> model = new ox::SkinningModel();
            model->bindSkeleton(rig.skeleton, rig.root, rig.mesh);
            model->createBoundingShape(ox::Vec3{0, 0, 0}, ox::Vec3{1, 1, 1});
            data.emplace_back(model->getDataArrays()[0].size(), 0.0F);
            rigs.push_back(std::move(rig));
            models.push_back(model);
        }
        staging.resize(ox::SkinningModel::TEXTURE_DATA_BYTES);
    }

    void turn(uint32_t stamp) {
        Node::resetChangedFlags();
        ox::Quaternion q;
        ox::Quaternion::createFromAxisAngle(ox::Vec3{0, 1, 0}, 0.01F * static_cast<float>(stamp % 100), &q);
        for (Rig &rig : rigs) {
            for (uint32_t i = turned.first; i < turned.second; ++i) rig.joints[i]->setRotation(q);
        }
    }

    void modelsFrame(uint32_t stamp) {
        for (auto &model : models) {
            model->updateTransform(stamp);
            model->updateUBOs(stamp);
        }
    }

    void plainFrame() {
        for (size_t m = 0; m < rigs.size(); ++m) {
            const Rig &rig = rigs[m];
            const auto &bindposes = rig.skeleton->getBindposes();
            float *out = data[m].data();
            for (size_t i = 0; i < rig.joints.size(); ++i) {
                Mat4 world;
                for (Node *n = rig.joints[i]; n && n != rig.root.get(); n = n->getParent()) {
                    Mat4 local;
                    Mat4::fromRTS(n->getRotation(), n->getPosition(), n->getScale(), &local);
                    world = local * world;
                }
                const Mat4 joint = world * bindposes[i];
                const float *j = joint.m;
                const float packed[12] = {j[0], j[1], j[2], j[12], j[4], j[5], j[6], j[13], j[8], j[9], j[10], j[14]};
                std::memcpy(out + i * 12, packed, sizeof(packed));
            }
            const ox::SkinningModel &model = *models[m];
            if (!model.isRealTimeTextureMode()) {
                ox::gfx::Buffer *buffer = model.getJointBuffers()[0];
                buffer->update(out, buffer->getSize());
                continue;
            }
            for (uint32_t s = 0; s < ox::SkinningModel::TEXTURE_JOINT_SLOTS; ++s) {
                for (uint32_t row = 0; row < 3; ++row) {
                    std::memcpy(staging.data() + row * ox::SkinningModel::TEXTURE_ROW_BYTES + s * 16, out + s * 12 + row * 4, 16);
                }
            }
            ox::gfx::Texture *texture = model.getRealTimeJointTextures()[0];
            ox::gfx::BufferTextureCopy region;
            region.buffStride = texture->getWidth();
            region.buffTexHeight = 3;
            region.texExtent = {texture->getWidth(), 3, 1};
            const uint8_t *source = staging.data();
            world().device->copyBuffersToTexture(&source, texture, &region, 1);
        }
    }

    std::pair<uint32_t, uint32_t> turned; // joint index range
    std::vector<Rig> rigs;
    std::vector<IntrusivePtr<ox::SkinningModel>> models;
    std::vector<std::vector<float>> data;
    std::vector<uint8_t> staging;
};

void reportPair(benchmark::State &state, double ours, double plain, double units) {
    const double iterations = static_cast<double>(state.iterations());
    state.counters["ours_ns"] = ours / iterations / units;
    state.counters["plain_ns"] = plain / iterations / units;
    state.counters["ratio"] = ours / plain;
}

void runCrowd(benchmark::State &state, const std::vector<uint32_t> &widths, bool turnTop) {
    world();
    Crowd crowd(100, widths, turnTop);
    uint32_t stamp = 1;
    double ours = 0;
    double plain = 0;
    for (auto _ : state) {
        crowd.turn(++stamp);
        clearJournal();
        const auto a = Clock::now();
        crowd.modelsFrame(stamp);
        const auto b = Clock::now();
        crowd.plainFrame();
        const auto c = Clock::now();
        ours += nanosBetween(a, b);
        plain += nanosBetween(b, c);
    }
    clearJournal();
    reportPair(state, ours, plain, 100); // per model
}

const std::vector<uint32_t> JOINTS_60{2, 6, 18, 34};
const std::vector<uint32_t> JOINTS_256{4, 16, 64, 172};

void BM_SkinningUniform60JointsLeavesTurn(benchmark::State &state) { runCrowd(state, JOINTS_60, false); }
BENCHMARK(BM_SkinningUniform60JointsLeavesTurn)->Unit(benchmark::kMicrosecond);

void BM_SkinningUniform60JointsRootsTurn(benchmark::State &state) { runCrowd(state, JOINTS_60, true); }
BENCHMARK(BM_SkinningUniform60JointsRootsTurn)->Unit(benchmark::kMicrosecond);

void BM_SkinningTexture256JointsLeavesTurn(benchmark::State &state) { runCrowd(state, JOINTS_256, false); }
BENCHMARK(BM_SkinningTexture256JointsLeavesTurn)->Unit(benchmark::kMicrosecond);

void BM_CpuMorph100Targets10kVertices(benchmark::State &state) {
    world();
    constexpr uint32_t TARGETS = 100;
    constexpr uint32_t VERTICES = 10000;
    IntrusivePtr<ox::Mesh> mesh = ox::test::morphMesh({VERTICES, TARGETS});
    mesh->initialize();
    IntrusivePtr<ox::MorphRenderingInstance> instance = mesh->getMorphRendering()->createInstance();
    ox::gfx::DescriptorSetLayoutInfo layoutInfo;
    for (const auto &binding : ox::pipeline::localDescriptorSetLayout.bindings) {
        if (binding.count > 0) layoutInfo.bindings.push_back(binding);
    }
    IntrusivePtr<ox::gfx::DescriptorSetLayout> layout = world().device->createDescriptorSetLayout(layoutInfo);
    IntrusivePtr<ox::gfx::DescriptorSet> set = world().device->createDescriptorSet({layout.get()});
    instance->adaptPipelineState(0, set);
    ox::gfx::Texture *texture = set->getTexture(8);
    if (texture->isTextureView()) texture = texture->getViewInfo().texture;

    // The plain loop's displacements, as the mesh holds them, and a texture-sized output.
    std::vector<float> displacements;
    for (uint32_t t = 0; t < TARGETS; ++t) {
        for (uint32_t v = 0; v < VERTICES; ++v) {
            for (uint32_t c = 0; c < 3; ++c) displacements.push_back(ox::test::defaultDisplacement(t, v, c));
        }
    }
    std::vector<float> out(static_cast<size_t>(texture->getWidth()) * texture->getHeight() * 4, 0.0F);
    std::vector<float> weights(TARGETS);
    double ours = 0;
    double plain = 0;
    uint32_t round = 0;
    for (auto _ : state) {
        ++round;
        for (uint32_t t = 0; t < TARGETS; ++t) weights[t] = 0.01F * static_cast<float>((t + round) % 50 + 1);
        clearJournal();
        const auto a = Clock::now();
        instance->setWeights(0, weights);
        const auto b = Clock::now();
        for (uint32_t t = 0; t < TARGETS; ++t) {
            const float w = weights[t];
            const float *d = displacements.data() + static_cast<size_t>(t) * VERTICES * 3;
            for (uint32_t v = 0; v < VERTICES; ++v) {
                for (uint32_t c = 0; c < 3; ++c) out[v * 4 + c] = t == 0 ? d[v * 3 + c] * w : out[v * 4 + c] + d[v * 3 + c] * w;
            }
        }
        ox::gfx::BufferTextureCopy region;
        region.texExtent = {texture->getWidth(), texture->getHeight(), 1};
        const auto *source = reinterpret_cast<const uint8_t *>(out.data());
        world().device->copyBuffersToTexture(&source, texture, &region, 1);
        const auto c = Clock::now();
        benchmark::DoNotOptimize(out.data());
        ours += nanosBetween(a, b);
        plain += nanosBetween(b, c);
    }
    clearJournal();
    reportPair(state, ours, plain, 1);
}
BENCHMARK(BM_CpuMorph100Targets10kVertices)->Unit(benchmark::kMillisecond);

} // namespace
