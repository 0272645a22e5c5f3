#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "base/Log.h"
#include "layers/dragonbones/Animation.h"
#include "layers/dragonbones/Armature.h"
#include "layers/dragonbones/BaseFactory.h"
#include "layers/dragonbones/Bone.h"
#include "layers/dragonbones/DragonBones.h"
#include "layers/dragonbones/IArmatureProxy.h"
#include "layers/dragonbones/JSONDataParser.h"
#include "layers/dragonbones/Slot.h"
#include "layers/dragonbones/TextureAtlasData.h"
#include "layers/dragonbones/TestRuntime.h"
#include "layers/dragonbones/WorldClock.h"
#include "ArmatureBenchFixture.h"

namespace {

using namespace dragonBones;

using namespace dragonBones::bench;

const std::string &animatedJson() {
    static const std::string text = fixtureJson(1);
    return text;
}

void BM_DragonBones_AdvanceAndPose100(benchmark::State &state) {
    ox::Log::slogLevel = 1;
    DragonBones world(nullptr);
    testing::TestFactory factory(&world);
    factory.parseDragonBonesData(animatedJson().c_str());
    std::vector<Armature *> armatures;
    for (int i = 0; i < kArmatures; ++i) {
        Armature *armature = factory.buildArmature("rig");
        armature->getAnimation()->play("a0");
        world.getClock()->add(armature);
        armatures.push_back(armature);
    }
    for (auto _ : state) {
        world.advanceTime(kFrame);
        benchmark::DoNotOptimize(armatures.back()->getSlots().back()->globalTransformMatrix.tx);
    }
    for (Armature *armature : armatures) {
        armature->dispose();
    }
    world.advanceTime(0.0F);
    factory.clear();
}
BENCHMARK(BM_DragonBones_AdvanceAndPose100)->Unit(benchmark::kMicrosecond);

// The same trees and key frames by hand: per bone, the linear tweens of its values between the
// two key frames around the play head, the local 2x3 from them, its product with the parent's; per
// slot, the product of its bone's matrix with the display's (identity) transform.
void BM_Baseline_TweenAndAffine100(benchmark::State &state) {
    JSONDataParser parser;
    DragonBonesData *data = parser.parseDragonBonesData(animatedJson().data(), animatedJson().size());
    const ArmatureData &armatureData = *data->getArmature("rig");
    struct Key {
        float x, y, rotation, scaleX, scaleY;
    };
    struct Node {
        int parent;
        Transform origin;
        Key keys[3];
    };
    std::vector<Node> tree;
    for (const BoneData *bone : armatureData.sortedBones) {
        const int i = std::stoi(bone->name.substr(1));
        Node node{-1, bone->transform, {}};
        for (std::size_t k = 0; k < tree.size(); ++k) {
            if (bone->parent != nullptr && armatureData.sortedBones[k] == bone->parent) {
                node.parent = static_cast<int>(k);
            }
        }
        node.keys[0] = {0, 0, 0, 1, 1};
        node.keys[1] = {static_cast<float>(i % 7), -static_cast<float>(i % 7), (20.0F + i) * 3.1415927F / 180.0F, 1.2F, 0.9F};
        node.keys[2] = {0, 0, 0, 1, 1};
        tree.push_back(node);
    }
    std::vector<int> slotBones;
    for (const SlotData *slot : armatureData.sortedSlots) {
        for (std::size_t k = 0; k < tree.size(); ++k) {
            if (armatureData.sortedBones[k] == slot->parent) {
                slotBones.push_back(static_cast<int>(k));
            }
        }
    }
    data->returnToPool();
    std::vector<std::vector<Matrix>> bones(kArmatures, std::vector<Matrix>(tree.size()));
    std::vector<std::vector<Matrix>> slots(kArmatures, std::vector<Matrix>(slotBones.size()));
    float time = 0.0F;
    // Each timeline finds its own key frame pair and progress, as its keys could differ.
    const auto tween = [](float frame, float p0, float p1, float p2, float key0, float key1, float key2) {
        const bool first = frame < p1;
        const float from = first ? p0 : p1, to = first ? p1 : p2;
        const float a = first ? key0 : key1, b = first ? key1 : key2;
        return a + (b - a) * (frame - from) / (to - from);
    };
    for (auto _ : state) {
        time = std::fmod(time + kFrame, 1.0F);
        const float frame = time * 30.0F;
        for (std::size_t a = 0; a < bones.size(); ++a) {
            std::vector<Matrix> &world = bones[a];
            for (std::size_t i = 0; i < tree.size(); ++i) {
                const Node &n = tree[i];
                const Key &k0 = n.keys[0], &k1 = n.keys[1], &k2 = n.keys[2];
                const float x = n.origin.x + tween(frame, 0, 15, 30, k0.x, k1.x, k2.x);
                const float y = n.origin.y + tween(frame, 0, 15, 30, k0.y, k1.y, k2.y);
                const float r = n.origin.rotation + tween(frame, 0, 15, 30, k0.rotation, k1.rotation, k2.rotation);
                const float sx = n.origin.scaleX * tween(frame, 0, 15, 30, k0.scaleX, k1.scaleX, k2.scaleX);
                const float sy = n.origin.scaleY * tween(frame, 0, 15, 30, k0.scaleY, k1.scaleY, k2.scaleY);
                const float k = r + n.origin.skew;
                const Matrix local{std::cos(r) * sx, std::sin(r) * sx, -std::sin(k) * sy, std::cos(k) * sy, x, y};
                world[i] = n.parent < 0 ? local : world[static_cast<std::size_t>(n.parent)].concat(local);
            }
            for (std::size_t s = 0; s < slotBones.size(); ++s) {
                slots[a][s] = world[static_cast<std::size_t>(slotBones[s])].concat(Matrix{});
            }
        }
        benchmark::DoNotOptimize(slots.back().back().tx);
    }
}
BENCHMARK(BM_Baseline_TweenAndAffine100)->Unit(benchmark::kMicrosecond);


} // namespace
