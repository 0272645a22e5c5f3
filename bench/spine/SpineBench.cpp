#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <map>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "layers/spine/ManyRegions.h"
#include "layers/spine/SkelWriter.h"
#include "spine/Atlas.h"
#include "spine/AnimationState.h"
#include "spine/AnimationStateData.h"
#include "spine/AttachmentLoader.h"
#include "spine/Bone.h"
#include "spine/BoneData.h"
#include "spine/BoundingBoxAttachment.h"
#include "spine/ClippingAttachment.h"
#include "spine/MeshAttachment.h"
#include "spine/PathAttachment.h"
#include "spine/PointAttachment.h"
#include "spine/RegionAttachment.h"
#include "spine/Skeleton.h"
#include "spine/SkeletonClipping.h"
#include "spine/SkeletonBinary.h"
#include "spine/SkeletonData.h"
#include "spine/SkeletonJson.h"
#include "spine/SlotData.h"

namespace {

constexpr int kBones = 100, kSlots = 40, kSkins = 4, kSkeletons = 50;

class BenchLoader : public spine::AttachmentLoader {
public:
    spine::RegionAttachment *newRegionAttachment(spine::Skin &, const spine::String &n, const spine::String &) override {
        auto *a = new spine::RegionAttachment(n);
        a->setRegionWidth(32);
        a->setRegionHeight(32);
        a->setRegionOriginalWidth(32);
        a->setRegionOriginalHeight(32);
        return a;
    }
    spine::MeshAttachment *newMeshAttachment(spine::Skin &, const spine::String &n, const spine::String &) override {
        return new spine::MeshAttachment(n);
    }
    spine::BoundingBoxAttachment *newBoundingBoxAttachment(spine::Skin &, const spine::String &n) override {
        return new spine::BoundingBoxAttachment(n);
    }
    spine::PathAttachment *newPathAttachment(spine::Skin &, const spine::String &n) override {
        return new spine::PathAttachment(n);
    }
    spine::PointAttachment *newPointAttachment(spine::Skin &, const spine::String &n) override {
        return new spine::PointAttachment(n);
    }
    spine::ClippingAttachment *newClippingAttachment(spine::Skin &, const spine::String &n) override {
        return new spine::ClippingAttachment(n);
    }
};

std::string num(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", v);
    return text;
}

// Two animations over the bone tree: "a" turns every bone and moves every third, "b" turns
// every second bone and scales every fifth; Bézier keys, one second long.
std::string animationsJson() {
    std::string j = R"("animations":{)";
    for (int a = 0; a < 2; ++a) {
        j += std::string(a ? "," : "") + (a == 0 ? R"("a":{"bones":{)" : R"("b":{"bones":{)");
        bool first = true;
        for (int i = 0; i < kBones; ++i) {
            if (a == 1 && i % 2 != 0) {
                continue;
            }
            const std::string angle = num(10 + i % 7 * (a ? -5 : 5));
            j += std::string(first ? "" : ",") + R"("b)" + std::to_string(i) + R"(":{"rotate":[{"curve":0.25,"c3":0.75},{"time":0.5,"angle":)" +
                 angle + R"(},{"time":1}])";
            first = false;
            if (a == 0 && i % 3 == 0) {
                j += R"(,"translate":[{},{"time":0.5,"x":4,"y":-3,"curve":"stepped"},{"time":1}])";
            }
            if (a == 1 && i % 5 == 0) {
                j += R"(,"scale":[{},{"time":0.6,"x":1.2,"y":0.8},{"time":1}])";
            }
            j += "}";
        }
        j += "}}";
    }
    return j + "}";
}

// Bones in a tree (each parent earlier), slots over them, and four skins giving every slot a
// region or a mesh (every third mesh weighted over two bones).
std::string fixtureJson() {
    std::string j = R"({"skeleton":{"hash":"bench","spine":"3.8.99"},"bones":[{"name":"b0"})";
    for (int i = 1; i < kBones; ++i) {
        j += R"(,{"name":"b)" + std::to_string(i) + R"(","parent":"b)" + std::to_string((i * 7) % i) +
             R"(","length":20,"x":)" + num(i % 13) + R"(,"y":)" + num(i % 5 - 2) + R"(,"rotation":)" +
             num(i * 37 % 360) + R"(,"scaleX":)" + num(1 + (i % 3) * 0.1) + R"(,"shearY":)" + num(i % 4) + "}";
    }
    j += R"(],"slots":[)";
    for (int s = 0; s < kSlots; ++s) {
        j += std::string(s ? "," : "") + R"({"name":"s)" + std::to_string(s) + R"(","bone":"b)" +
             std::to_string(s * 2 + 1) + R"(","attachment":"a","color":"ffeeddcc"})";
    }
    j += R"(],"skins":[)";
    for (int k = 0; k < kSkins; ++k) {
        j += std::string(k ? "," : "") + R"({"name":")" + (k == 0 ? std::string("default") : "skin" + std::to_string(k)) +
             R"(","attachments":{)";
        for (int s = 0; s < kSlots; ++s) {
            j += std::string(s ? "," : "") + R"("s)" + std::to_string(s) + R"(":{"a":)";
            if ((s + k) % 2 == 0) {
                j += R"({"x":3,"y":-2,"rotation":12,"width":30,"height":20})";
            } else if (s % 3 == 0) {
                const std::string b1 = std::to_string(s * 2 + 1), b2 = std::to_string(s * 2);
                j += R"({"type":"mesh","uvs":[0,0,1,0,1,1,0,1],"triangles":[0,1,2,2,3,0],"hull":4,"vertices":[)"
                     "2," + b1 + ",-5,-5,0.5," + b2 + ",-5,-5,0.5,2," + b1 + ",5,-5,0.7," + b2 + ",5,-5,0.3,"
                     "2," + b1 + ",5,5,0.4," + b2 + ",5,5,0.6,1," + b1 + ",-5,5,1]}";
            } else {
                j += R"({"type":"mesh","uvs":[0,0,1,0,1,1,0,1],"triangles":[0,1,2,2,3,0],"hull":4,"vertices":[-5,-5,5,-5,5,5,-5,5]})";
            }
            j += "}";
        }
        j += "}}";
    }
    return j + "]," + animationsJson() + "}";
}

struct Fixture {
    std::string json = fixtureJson();
    std::vector<uint8_t> skel;
    Fixture() {
        BenchLoader loader;
        spine::SkeletonJson reader(&loader);
        spine::SkeletonData *data = reader.readSkeletonData(json.data(), json.size());
        skel = spine::test::writeSkel(*data);
        delete data;
    }
};

Fixture &fixture() {
    static Fixture f;
    return f;
}

void BM_Spine_ReadJson(benchmark::State &state) {
    const std::string &json = fixture().json;
    BenchLoader loader;
    spine::SkeletonJson reader(&loader);
    for (auto _ : state) {
        spine::SkeletonData *data = reader.readSkeletonData(json.data(), json.size());
        if (data == nullptr || data->getBones().size() != kBones) {
            state.SkipWithError("the fixture was refused");
        }
        delete data;
    }
}
BENCHMARK(BM_Spine_ReadJson)->Unit(benchmark::kMicrosecond);

void BM_Baseline_RapidjsonParse(benchmark::State &state) {
    const std::string &json = fixture().json;
    for (auto _ : state) {
        rapidjson::Document doc;
        doc.Parse(json.data(), json.size());
        benchmark::DoNotOptimize(doc.IsObject());
    }
}
BENCHMARK(BM_Baseline_RapidjsonParse)->Unit(benchmark::kMicrosecond);

void BM_Spine_ReadBinary(benchmark::State &state) {
    const std::vector<uint8_t> &skel = fixture().skel;
    BenchLoader loader;
    spine::SkeletonBinary reader(&loader);
    for (auto _ : state) {
        spine::SkeletonData *data = reader.readSkeletonData(skel.data(), static_cast<int>(skel.size()));
        if (data == nullptr) {
            state.SkipWithError("the fixture was refused");
        }
        delete data;
    }
}
BENCHMARK(BM_Spine_ReadBinary)->Unit(benchmark::kMicrosecond);

// An atlas of N regions and a skeleton of N slots whose attachments each take their region from
// it, against the same two reads with the attachments made without looking their regions up.
const spine::test::ManyRegions &manyRegions(int64_t n) {
    static std::map<int64_t, spine::test::ManyRegions> made;
    return made.try_emplace(n, static_cast<int>(n)).first->second;
}

template <bool lookUp>
void readAtlasAndSkeleton(benchmark::State &state) {
    const spine::test::ManyRegions &files = manyRegions(state.range(0));
    for (auto _ : state) {
        spine::Atlas atlas(files.atlas.data(), static_cast<int>(files.atlas.size()), "", nullptr);
        spine::AtlasAttachmentLoader atlasLoader(&atlas);
        BenchLoader plainLoader;
        spine::SkeletonJson reader(lookUp ? static_cast<spine::AttachmentLoader *>(&atlasLoader) : &plainLoader);
        spine::SkeletonData *data = reader.readSkeletonData(files.skeleton.data(), files.skeleton.size());
        if (data == nullptr || static_cast<int64_t>(data->getSlots().size()) != state.range(0)) {
            state.SkipWithError("the skeleton was refused");
        }
        delete data;
    }
}

void BM_Spine_AtlasRegionsForAttachments(benchmark::State &state) { readAtlasAndSkeleton<true>(state); }
BENCHMARK(BM_Spine_AtlasRegionsForAttachments)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

void BM_Baseline_AtlasAndSkeletonWithoutLookups(benchmark::State &state) { readAtlasAndSkeleton<false>(state); }
BENCHMARK(BM_Baseline_AtlasAndSkeletonWithoutLookups)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

void BM_Spine_UpdateWorldTransform50(benchmark::State &state) {
    BenchLoader loader;
    spine::SkeletonJson reader(&loader);
    spine::SkeletonData *data = reader.readSkeletonData(fixture().json.data(), fixture().json.size());
    std::vector<spine::Skeleton *> skeletons;
    for (int i = 0; i < kSkeletons; ++i) {
        skeletons.push_back(new spine::Skeleton(data));
    }
    for (auto _ : state) {
        for (spine::Skeleton *s : skeletons) {
            s->updateWorldTransform();
        }
        benchmark::DoNotOptimize(skeletons.back()->getBones()[kBones - 1]->worldX);
    }
    for (spine::Skeleton *s : skeletons) {
        delete s;
    }
    delete data;
}
BENCHMARK(BM_Spine_UpdateWorldTransform50)->Unit(benchmark::kMicrosecond);

// The same tree and local values: each bone's local 2x3 from its rotation, scale and shear,
// multiplied onto its parent's.
void BM_Baseline_AffineTree50(benchmark::State &state) {
    BenchLoader loader;
    spine::SkeletonJson reader(&loader);
    spine::SkeletonData *data = reader.readSkeletonData(fixture().json.data(), fixture().json.size());
    struct Local {
        int parent;
        float x, y, rotation, scaleX, scaleY, shearX, shearY;
    };
    std::vector<Local> tree;
    for (size_t i = 0; i < data->getBones().size(); ++i) {
        const spine::BoneData &b = *data->getBones()[i];
        tree.push_back({b.getParent() ? b.getParent()->getIndex() : -1, b.getX(), b.getY(), b.getRotation(),
                        b.getScaleX(), b.getScaleY(), b.getShearX(), b.getShearY()});
    }
    delete data;
    std::vector<std::vector<float>> world(kSkeletons, std::vector<float>(tree.size() * 6));
    constexpr float rad = 3.14159265f / 180;
    for (auto _ : state) {
        for (std::vector<float> &w : world) {
            for (size_t i = 0; i < tree.size(); ++i) {
                const Local &l = tree[i];
                const float la = std::cos((l.rotation + l.shearX) * rad) * l.scaleX;
                const float lb = std::cos((l.rotation + 90 + l.shearY) * rad) * l.scaleY;
                const float lc = std::sin((l.rotation + l.shearX) * rad) * l.scaleX;
                const float ld = std::sin((l.rotation + 90 + l.shearY) * rad) * l.scaleY;
                float *m = &w[i * 6];
                if (l.parent < 0) {
                    m[0] = la, m[1] = lb, m[2] = lc, m[3] = ld, m[4] = l.x, m[5] = l.y;
                    continue;
                }
                const float *p = &w[static_cast<size_t>(l.parent) * 6];
                m[0] = p[0] * la + p[1] * lc;
                m[1] = p[0] * lb + p[1] * ld;
                m[2] = p[2] * la + p[3] * lc;
                m[3] = p[2] * lb + p[3] * ld;
                m[4] = p[0] * l.x + p[1] * l.y + p[4];
                m[5] = p[2] * l.x + p[3] * l.y + p[5];
            }
        }
        benchmark::DoNotOptimize(world.back().back());
    }
}
BENCHMARK(BM_Baseline_AffineTree50)->Unit(benchmark::kMicrosecond);

} // namespace

namespace {

// A 64x64 grid of quads (8192 triangles, uvs from the positions) clipped by a ten-point star,
// which splits into several convex parts; against emitting the same triangles unclipped
// (copying positions, uvs and indices), the floor of any clipper's output work.
constexpr int kGrid = 64;
constexpr float kCell = 4;

struct ClipScene {
    spine::SkeletonData data;
    spine::Skeleton *skeleton;
    spine::ClippingAttachment clip{"star"};
    spine::Vector<float> vertices, uvs;
    spine::Vector<unsigned short> triangles;

    ClipScene() {
        auto *root = new spine::BoneData(0, "root");
        data.getBones().add(root);
        data.getSlots().add(new spine::SlotData(0, "slot", *root));
        skeleton = new spine::Skeleton(&data);
        skeleton->updateWorldTransform();
        const float centre = kGrid * kCell / 2;
        for (int i = 0; i < 10; ++i) {
            const float r = (i % 2 == 0 ? 0.45f : 0.2f) * kGrid * kCell, a = static_cast<float>(i) * 3.14159265f / 5;
            clip.getVertices().add(centre + r * std::cos(a));
            clip.getVertices().add(centre + r * std::sin(a));
        }
        clip.setWorldVerticesLength(20);
        for (int y = 0; y <= kGrid; ++y) {
            for (int x = 0; x <= kGrid; ++x) {
                vertices.add(static_cast<float>(x) * kCell);
                vertices.add(static_cast<float>(y) * kCell);
                uvs.add(static_cast<float>(x) / kGrid);
                uvs.add(static_cast<float>(y) / kGrid);
            }
        }
        for (int y = 0; y < kGrid; ++y) {
            for (int x = 0; x < kGrid; ++x) {
                const auto i = static_cast<unsigned short>(y * (kGrid + 1) + x);
                const unsigned short quad[] = {i, static_cast<unsigned short>(i + 1),
                                               static_cast<unsigned short>(i + kGrid + 2), i,
                                               static_cast<unsigned short>(i + kGrid + 2),
                                               static_cast<unsigned short>(i + kGrid + 1)};
                for (unsigned short v : quad) {
                    triangles.add(v);
                }
            }
        }
    }
    ~ClipScene() { delete skeleton; }
};

void reportTriangles(benchmark::State &state, size_t triangles) {
    state.counters["triangles_per_s"] = benchmark::Counter(
        static_cast<double>(triangles) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Spine_ClipTrianglesStar(benchmark::State &state) {
    ClipScene scene;
    spine::SkeletonClipping clipping;
    clipping.clipStart(*scene.skeleton->getSlots()[0], &scene.clip);
    for (auto _ : state) {
        clipping.clipTriangles(scene.vertices, scene.triangles, scene.uvs, 2);
        benchmark::DoNotOptimize(clipping.getClippedTriangles().size());
    }
    reportTriangles(state, scene.triangles.size() / 3);
}
BENCHMARK(BM_Spine_ClipTrianglesStar)->Unit(benchmark::kMicrosecond);

void BM_Baseline_EmitTrianglesUnclipped(benchmark::State &state) {
    ClipScene scene;
    spine::Vector<float> outVertices, outUVs;
    spine::Vector<unsigned short> outTriangles;
    for (auto _ : state) {
        outVertices.clear();
        outUVs.clear();
        outTriangles.clear();
        for (size_t i = 0; i < scene.triangles.size(); ++i) {
            const size_t v = scene.triangles[i] * 2u;
            outVertices.add(scene.vertices[v]);
            outVertices.add(scene.vertices[v + 1]);
            outUVs.add(scene.uvs[v]);
            outUVs.add(scene.uvs[v + 1]);
            outTriangles.add(static_cast<unsigned short>(i));
        }
        benchmark::DoNotOptimize(outTriangles.size());
    }
    reportTriangles(state, scene.triangles.size() / 3);
}
BENCHMARK(BM_Baseline_EmitTrianglesUnclipped)->Unit(benchmark::kMicrosecond);

} // namespace

namespace {

// 100 skeletons each playing "a" and "b" on two tracks, switching track 0 between them every
// half second with a quarter-second mix; a frame is update + apply + updateWorldTransform of
// all of them. The baseline is the published runtime doing the same under Node, in this run.
constexpr int kAnimated = 100;
constexpr float kFrameTime = 1.0f / 60;

void BM_Spine_AnimateTwoTracks100(benchmark::State &state) {
    BenchLoader loader;
    spine::SkeletonJson reader(&loader);
    spine::SkeletonData *data = reader.readSkeletonData(fixture().json.data(), fixture().json.size());
    if (data == nullptr || data->getAnimations().size() != 2) {
        state.SkipWithError("the fixture was refused");
        delete data;
        return;
    }
    spine::AnimationStateData mixes(data);
    mixes.setDefaultMix(0.25f);
    std::vector<spine::Skeleton *> skeletons;
    std::vector<spine::AnimationState *> states;
    for (int i = 0; i < kAnimated; ++i) {
        skeletons.push_back(new spine::Skeleton(data));
        states.push_back(new spine::AnimationState(&mixes));
        states.back()->setAnimation(0, spine::String("a"), true);
        states.back()->setAnimation(1, spine::String("b"), true)->setAlpha(0.5f);
        states.back()->update(static_cast<float>(i) * 0.01f); // not all in step
    }
    int frame = 0;
    for (auto _ : state) {
        if (++frame % 30 == 0) {
            const char *next = (frame / 30) % 2 ? "b" : "a";
            for (spine::AnimationState *s : states) {
                s->setAnimation(0, spine::String(next), true);
            }
        }
        for (int i = 0; i < kAnimated; ++i) {
            states[i]->update(kFrameTime);
            states[i]->apply(*skeletons[i]);
            skeletons[i]->updateWorldTransform();
        }
        benchmark::DoNotOptimize(skeletons.back()->getBones()[kBones - 1]->worldX);
    }
    for (int i = 0; i < kAnimated; ++i) {
        delete states[i];
        delete skeletons[i];
    }
    delete data;
}
BENCHMARK(BM_Spine_AnimateTwoTracks100)->Unit(benchmark::kMicrosecond);

// Runs bench/spine/animate_reference.js over the same fixture and reports its mean frame time
// as this benchmark's manual time. Needs `node` and the published runtime on NODE_PATH (see
// tools/spine-oracle); without them the benchmark is skipped with a message.
void BM_Baseline_ReferenceRuntimeUnderNode(benchmark::State &state) {
    char path[] = "/tmp/ox-spine-bench-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        state.SkipWithError("no temporary file for the fixture");
        return;
    }
    const std::string &json = fixture().json;
    const bool written = write(fd, json.data(), json.size()) == static_cast<ssize_t>(json.size());
    close(fd);
    double microsPerFrame = 0;
    if (written) {
        const std::string command = std::string("node '") + OX_SPINE_BENCH_DIR + "/animate_reference.js' '" + path +
                                    "' 600 2>/dev/null";
        if (FILE *out = popen(command.c_str(), "r")) {
            if (std::fscanf(out, "%lf", &microsPerFrame) != 1) {
                microsPerFrame = 0;
            }
            pclose(out);
        }
    }
    unlink(path);
    if (!(microsPerFrame > 0)) {
        state.SkipWithError("skipped: node or @pixi-spine/runtime-3.8 (on NODE_PATH) is missing");
        return;
    }
    for (auto _ : state) {
        state.SetIterationTime(microsPerFrame / 1e6);
    }
}
BENCHMARK(BM_Baseline_ReferenceRuntimeUnderNode)->UseManualTime()->Iterations(10)->Unit(benchmark::kMicrosecond);

} // namespace
