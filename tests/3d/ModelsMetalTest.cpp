// Morphed and skinned quads drawn by the forward pipeline on the Metal device (over Vulkan,
// lavapipe in CI) with validation on. A test effect reads the morph block and displacement
// texture, the joint block, the real-time joint texture and the baked joint texture as the
// models lay them out; the covered pixels are held against the quad worked out here.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "../renderer/pipeline/forward/ForwardFixture.h"
#include "3d/BakedSkinningModel.h"
#include "3d/ModelRecipes.h"
#include "3d/MorphModel.h"
#include "3d/SkinningModel.h"
#include "core/assets/Skeleton.h"
#include "scene/SubModel.h"
#include "gfx/metal/MTLDrawFixture.h"

namespace ox::test {
namespace {

using pipeline::test::ForwardRig;
using pipeline::test::offscreenWindow;

constexpr uint32_t SIZE = 64;
constexpr const char *EFFECT = "test/skin-morph";
constexpr const char *PROGRAM = "test-skin-morph|skin-morph-vs:vert|skin-morph-fs:frag";

// The vertex shader: morph (blended here, or precomputed), then skin with one of the three joint
// sources, then the model's world and the camera.
std::string vertexShader(uint32_t jointVectors) {
    return std::string(pipeline::test::CAMERA_BLOCK) + R"(
layout(set = 2, binding = 2) uniform OXSkinningAnimation { vec4 ox_jointAnimInfo; };
// Binding 3 is the joint block, or (baked) the joint-texture info in its first vec4.
layout(set = 2, binding = 3) uniform OXSkinning { vec4 ox_joints[)" +
           std::to_string(jointVectors) + R"(]; };
layout(set = 2, binding = 4) uniform OXMorph { vec4 ox_displacementWeights[15]; vec4 ox_displacementTextureInfo; };
layout(set = 2, binding = 7) uniform sampler2D ox_realtimeJoint;
layout(set = 2, binding = 8) uniform sampler2D ox_PositionDisplacements;
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec4 a_joints;
layout(location = 2) in vec4 a_weights;
layout(location = 3) in float a_vertexId;

vec4 vec4At(sampler2D tex, int index, vec4 info) {
  int width = int(info.x);
  return texelFetch(tex, ivec2(index % width, index / width), 0);
}

vec3 morphed(vec3 p) {
#if OX_USE_MORPH
  int vertex = int(a_vertexId);
#if OX_MORPH_PRECOMPUTED
  p += vec4At(ox_PositionDisplacements, vertex, ox_displacementTextureInfo).xyz;
#else
  int vertexCount = int(ox_displacementTextureInfo.z);
  for (int t = 0; t < OX_MORPH_TARGET_COUNT; ++t) {
    float w = ox_displacementWeights[t / 4][t % 4];
    p += w * vec4At(ox_PositionDisplacements, t * vertexCount + vertex, ox_displacementTextureInfo).xyz;
  }
#endif
#endif
  return p;
}

mat4 jointMatrix(int joint) {
  vec4 r0, r1, r2;
#if OX_USE_BAKED_ANIMATION
  vec4 info = ox_joints[0];
  int base = int(info.z) + (int(ox_jointAnimInfo.x) * int(info.y) + joint) * 3;
  r0 = vec4At(ox_realtimeJoint, base, info);
  r1 = vec4At(ox_realtimeJoint, base + 1, info);
  r2 = vec4At(ox_realtimeJoint, base + 2, info);
#elif OX_USE_REAL_TIME_JOINT_TEXTURE
  r0 = texelFetch(ox_realtimeJoint, ivec2(joint, 0), 0);
  r1 = texelFetch(ox_realtimeJoint, ivec2(joint, 1), 0);
  r2 = texelFetch(ox_realtimeJoint, ivec2(joint, 2), 0);
#else
  r0 = ox_joints[joint * 3];
  r1 = ox_joints[joint * 3 + 1];
  r2 = ox_joints[joint * 3 + 2];
#endif
  // Three columns with the translation in w.
  return mat4(vec4(r0.xyz, 0.0), vec4(r1.xyz, 0.0), vec4(r2.xyz, 0.0), vec4(r0.w, r1.w, r2.w, 1.0));
}

void main() {
  vec4 p = vec4(morphed(a_position), 1.0);
#if OX_USE_SKINNING
  p = jointMatrix(int(a_joints.x)) * p;
#endif
  gl_Position = ox_matViewProj * ox_matWorld * p;
}
)";
}

constexpr const char *FRAGMENT_SHADER = R"(
layout(location = 0) out vec4 fragColor;
void main() { fragColor = vec4(1.0, 1.0, 1.0, 1.0); }
)";

IntrusivePtr<EffectAsset> skinMorphEffect(uint32_t jointVectors) {
    IShaderInfo s;
    s.name = PROGRAM;
    s.hash = 7301 + jointVectors;
    s.glsl4 = {vertexShader(jointVectors), FRAGMENT_SHADER, std::nullopt};
    s.builtins.globals.blocks = {{"OXCamera", {}}};
    s.builtins.locals.blocks = {{"OXLocal", {}}, {"OXSkinningAnimation", {}}, {"OXSkinning", {}}, {"OXMorph", {}}};
    s.builtins.locals.samplerTextures = {{"ox_realtimeJoint", {}}, {"ox_PositionDisplacements", {}}};
    const auto flag = [](const char *name) {
        IDefineInfo define;
        define.name = name;
        define.type = "boolean";
        return define;
    };
    IDefineInfo count;
    count.name = "OX_MORPH_TARGET_COUNT";
    count.type = "number";
    count.range = std::vector<int32_t>{0, 128};
    s.defines = {flag("OX_USE_MORPH"),    count, flag("OX_MORPH_PRECOMPUTED"), flag("OX_USE_SKINNING"),
                 flag("OX_USE_REAL_TIME_JOINT_TEXTURE"), flag("OX_USE_BAKED_ANIMATION"), flag("USE_INSTANCING")};
    s.attributes = {{"a_position", gfx::Format::RGB32F, false, 0, false, 0, {}},
                    {"a_joints", gfx::Format::RGBA32F, false, 0, false, 1, {}},
                    {"a_weights", gfx::Format::RGBA32F, false, 0, false, 2, {}},
                    {"a_vertexId", gfx::Format::R32F, false, 0, false, 3, {}}};
    IntrusivePtr<EffectAsset> effect(new EffectAsset());
    effect->setName(EFFECT);
    effect->shaders = {s};
    ITechniqueInfo technique;
    IPassInfoFull pass;
    pass.program = PROGRAM;
    pass.phase = "default";
    pass.rasterizerState.emplace().cullMode = gfx::CullMode::NONE;
    technique.passes = {pass};
    effect->techniques = {technique};
    return effect;
}

// The quad: vertices 0 and 1 (left edge) follow joint 0, 2 and 3 (right edge) joint 1.
constexpr float QUAD[4][3] = {{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}};
// Two targets move the top-left and the bottom-right corners.
constexpr float TARGET_MOVES[2][4][3] = {{{0, 0, 0}, {-0.5F, 0.5F, 0}, {0, 0, 0}, {0, 0, 0}},
                                         {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0.8F, -0.4F, 0}}};
constexpr float WEIGHTS[2] = {1.0F, 0.5F};

// The quad mesh with `targets` morph targets (the first two move as above, the rest stay).
IntrusivePtr<Mesh> quadMesh(uint32_t targets) {
    std::vector<float> floats;
    for (uint32_t v = 0; v < 4; ++v) {
        floats.insert(floats.end(), {QUAD[v][0], QUAD[v][1], QUAD[v][2], v < 2 ? 0.0F : 1.0F, 0, 0, 0, 1, 0, 0, 0});
    }
    const auto vertexBytes = static_cast<uint32_t>(floats.size() * 4);
    const std::vector<uint16_t> indices{0, 1, 2, 0, 2, 3};
    SubMeshMorph morph;
    morph.attributes = {"a_position"};
    for (uint32_t t = 0; t < targets; ++t) {
        MorphTarget target;
        const auto offset = static_cast<uint32_t>(floats.size() * 4);
        for (uint32_t v = 0; v < 4; ++v) {
            for (uint32_t c = 0; c < 3; ++c) floats.push_back(t < 2 ? TARGET_MOVES[t][v][c] : 0.0F);
        }
        target.displacements.push_back({offset, 48, 12, 12});
        morph.targets.push_back(std::move(target));
    }
    const auto indexOffset = static_cast<uint32_t>(floats.size() * 4);
    std::vector<uint8_t> bytes(indexOffset + 12);
    std::memcpy(bytes.data(), floats.data(), indexOffset);
    std::memcpy(bytes.data() + indexOffset, indices.data(), 12);
    IntrusivePtr<ArrayBuffer> buffer = new ArrayBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
    MeshCreateInfo info;
    MeshVertexBundle bundle;
    bundle.view = {0, vertexBytes, 4, 44};
    bundle.attributes = {{"a_position", gfx::Format::RGB32F, false, 0, false, 0},
                         {"a_joints", gfx::Format::RGBA32F, false, 0, false, 1},
                         {"a_weights", gfx::Format::RGBA32F, false, 0, false, 2}};
    info.structInfo.vertexBundles.push_back(bundle);
    MeshSubMesh primitive;
    primitive.vertexBundelIndices = {0};
    primitive.indexView = IMeshBufferView{indexOffset, 12, 6, 2};
    info.structInfo.primitives.push_back(primitive);
    info.structInfo.morph.emplace().subMeshMorphs.emplace_back(std::move(morph));
    bindBytes(info.data, buffer.get(), buffer->byteLength());
    IntrusivePtr<Mesh> mesh = new Mesh();
    mesh->reset(std::move(info));
    mesh->initialize();
    return mesh;
}

// The joints: joint 0 stays, joint 1 moves right and up and turns the right edge a little.
void poseJoints(Node &left, Node &right) {
    left.setPosition({0, 0, 0});
    right.setPosition({0.4F, 0.3F, 0});
    Quaternion turn;
    Quaternion::createFromAxisAngle(Vec3{0, 0, 1}, 0.3F, &turn);
    right.setRotation(turn);
}

using Coverage = std::vector<bool>; // SIZE x SIZE, rows top to bottom

class ModelsMetalTest : public se::test::EngineTest {
protected:
    void SetUp() override {
        se::test::EngineTest::SetUp();
        startLayerValidation();
        if (HasFatalFailure()) return;
        device = new gfx::OXMTLDevice();
        gfx::DeviceInfo info;
        info.bindingMappingInfo = pipeline::bindingMappingInfo;
        ASSERT_TRUE(device->initialize(info));
        forward.start(device);
        capacity = pipeline::SkinningJointCapacity::jointUniformCapacity;
        ASSERT_GE(capacity, 2U);
        effect = skinMorphEffect(capacity * 3);
        EffectAsset::registerAsset(effect);
        forward.rig.lib->registerEffect(effect);
        installMorphRendering();

        renderScene = new scene::RenderScene();
        renderScene->initialize({"models"});
        window = offscreenWindow(device, SIZE, SIZE);
        cameraNode = new Node();
        cameraNode->setPosition(Vec3(0, 0, 5));
        camera = new scene::Camera(device);
        scene::ICameraInfo cameraInfo;
        cameraInfo.name = "main";
        cameraInfo.node = cameraNode;
        cameraInfo.projection = scene::CameraProjection::ORTHO;
        cameraInfo.window = window;
        camera->initialize(cameraInfo);
        camera->attachToScene(renderScene);
        renderScene->addCamera(camera);
        camera->clearFlag = pipeline::test::CLEAR_ALL;
        camera->clearColor = gfx::Color{0, 0, 0, 1};
        camera->setOrthoHeight(2.0F);
        camera->setNearClip(0.1F);
        camera->setFarClip(10.0F);

        material = new Material();
        IMaterialInfo materialInfo;
        materialInfo.effectName = EFFECT;
        material->initialize(materialInfo);

        root = new Node("root");
        left = new Node("left");
        right = new Node("right");
        left->setParent(root);
        right->setParent(root);
        skeleton = new Skeleton();
        skeleton->setJoints({"left", "right"});
        skeleton->setBindposes({Mat4::IDENTITY, Mat4::IDENTITY});
        poseJoints(*left, *right);
    }
    void TearDown() override {
        model = nullptr;
        material = nullptr;
        camera = nullptr;
        if (renderScene) renderScene->destroy();
        renderScene = nullptr;
        window = nullptr;
        if (effect) EffectAsset::remove(effect);
        forward.stop();
        OXObject::deferredDestroy();
        if (device) {
            device->destroy();
            delete device;
        }
        EXPECT_EQ(mtl::testing::validationMessageCount(), 0U) << mtl::testing::lastValidationMessage();
        se::test::EngineTest::TearDown();
    }

    void show(scene::Model *shown, Mesh *mesh) {
        model = shown;
        shown->initialize();
        shown->setNode(root);
        if (!shown->transform) shown->setTransform(root);
        shown->initSubModel(0, mesh->getRenderingSubMeshes()[0], material);
        shown->createBoundingShape(Vec3{-5, -5, -5}, Vec3{5, 5, 5});
        renderScene->addModel(shown);
    }

    // One device frame, drawn by the pipeline or not; either way the uploads made so far complete.
    void frame(bool render) {
        device->frameSync();
        device->acquire(nullptr, 0);
        if (render) forward.pipeline->render({camera});
        device->present();
        device->waitForCompletedFrames(device->frameNumber());
    }

    Coverage draw() {
        renderScene->update(++stamp);
        camera->update(true);
        frame(true);
        const std::vector<uint8_t> pixels = gfx::test::readTexels(device, window->getColorTextures()[0]);
        Coverage covered(size_t{SIZE} * SIZE);
        for (size_t i = 0; i < covered.size(); ++i) covered[i] = pixels[i * 4] > 128;
        return covered;
    }

    // The quad's corners after morphing with `weights` and skinning by the posed joints.
    std::array<Vec3, 4> corners(bool morph, bool skin) const {
        std::array<Vec3, 4> out;
        for (uint32_t v = 0; v < 4; ++v) {
            Vec3 p{QUAD[v][0], QUAD[v][1], QUAD[v][2]};
            if (morph) {
                for (uint32_t t = 0; t < 2; ++t) {
                    p += Vec3{TARGET_MOVES[t][v][0], TARGET_MOVES[t][v][1], TARGET_MOVES[t][v][2]} * WEIGHTS[t];
                }
            }
            if (skin) {
                const Node &joint = v < 2 ? *left : *right;
                Mat4 m;
                Mat4::fromRTS(joint.getRotation(), joint.getPosition(), joint.getScale(), &m);
                Vec3::transformMat4(p, m, &p);
            }
            out[v] = p;
        }
        return out;
    }

    // Pixel-centre coverage of the two triangles (0, 1, 2) and (0, 2, 3) under the camera.
    Coverage reference(const std::array<Vec3, 4> &quad) const {
        std::array<std::pair<float, float>, 4> screen;
        for (uint32_t v = 0; v < 4; ++v) {
            Vec3 ndc;
            Vec3::transformMat4(quad[v], camera->getMatViewProj(), &ndc);
            screen[v] = {(ndc.x * 0.5F + 0.5F) * SIZE, (0.5F - ndc.y * 0.5F) * SIZE};
        }
        const auto edge = [](std::pair<float, float> a, std::pair<float, float> b, float x, float y) {
            return (b.first - a.first) * (y - a.second) - (b.second - a.second) * (x - a.first);
        };
        const auto inside = [&](int i, int j, int k, float x, float y) {
            const float e0 = edge(screen[i], screen[j], x, y);
            const float e1 = edge(screen[j], screen[k], x, y);
            const float e2 = edge(screen[k], screen[i], x, y);
            return (e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0);
        };
        Coverage covered(size_t{SIZE} * SIZE);
        for (uint32_t row = 0; row < SIZE; ++row) {
            for (uint32_t column = 0; column < SIZE; ++column) {
                const float x = static_cast<float>(column) + 0.5F;
                const float y = static_cast<float>(row) + 0.5F;
                covered[row * SIZE + column] = inside(0, 1, 2, x, y) || inside(0, 2, 3, x, y);
            }
        }
        return covered;
    }

    // Every pixel that differs from the reference lies within one pixel of a reference edge.
    static size_t differing(const Coverage &a, const Coverage &b) {
        size_t count = 0;
        for (size_t i = 0; i < a.size(); ++i) count += a[i] != b[i];
        return count;
    }
    static void expectCoverage(const Coverage &drawn, const Coverage &expected) {
        const size_t count = static_cast<size_t>(std::count(expected.begin(), expected.end(), true));
        const size_t drawnCount = static_cast<size_t>(std::count(drawn.begin(), drawn.end(), true));
        ASSERT_GT(count, 200U) << "the reference quad covers too little to tell";
        size_t far = 0;
        for (uint32_t row = 0; row < SIZE; ++row) {
            for (uint32_t column = 0; column < SIZE; ++column) {
                const size_t i = row * SIZE + column;
                if (drawn[i] == expected[i]) continue;
                bool nearEdge = false;
                for (int dy = -1; dy <= 1 && !nearEdge; ++dy) {
                    for (int dx = -1; dx <= 1 && !nearEdge; ++dx) {
                        const int r = static_cast<int>(row) + dy;
                        const int c = static_cast<int>(column) + dx;
                        if (r < 0 || c < 0 || r >= static_cast<int>(SIZE) || c >= static_cast<int>(SIZE)) continue;
                        nearEdge = expected[static_cast<size_t>(r) * SIZE + static_cast<size_t>(c)] == drawn[i];
                    }
                }
                far += !nearEdge;
            }
        }
        if (far > 0) { // a map of every second row: # both, D drawn only, E expected only
            for (uint32_t row = 0; row < SIZE; row += 2) {
                std::string line;
                for (uint32_t column = 0; column < SIZE; ++column) {
                    const size_t i = row * SIZE + column;
                    line += drawn[i] ? (expected[i] ? '#' : 'D') : (expected[i] ? 'E' : '.');
                }
                std::printf("%s\n", line.c_str());
            }
        }
        EXPECT_EQ(far, 0U) << "pixels more than one pixel off the reference quad (" << drawnCount << " drawn, "
                           << count << " expected)";
    }

    // Draws a frame, then holds it against the morphed and skinned quad (the camera's matrices
    // are those of the frame).
    void expectDrawnQuad() {
        const Coverage drawn = draw();
        const Coverage expected = reference(corners(true, true));
        // Without the morph, or without the skin, the quad would lie visibly elsewhere.
        ASSERT_GT(differing(expected, reference(corners(false, true))), 40U);
        ASSERT_GT(differing(expected, reference(corners(true, false))), 40U);
        expectCoverage(drawn, expected);
    }

    gfx::OXMTLDevice *device{nullptr};
    ForwardRig forward;
    uint32_t capacity{0};
    IntrusivePtr<EffectAsset> effect;
    IntrusivePtr<scene::RenderScene> renderScene;
    IntrusivePtr<scene::RenderWindow> window;
    IntrusivePtr<Node> cameraNode;
    IntrusivePtr<scene::Camera> camera;
    IntrusivePtr<Material> material;
    IntrusivePtr<Node> root;
    IntrusivePtr<Node> left;
    IntrusivePtr<Node> right;
    IntrusivePtr<Skeleton> skeleton;
    IntrusivePtr<scene::Model> model;
    uint32_t stamp{0};
};

IntrusivePtr<MorphRenderingInstance> weighted(Mesh &mesh, uint32_t targets) {
    IntrusivePtr<MorphRenderingInstance> instance = mesh.getMorphRendering()->createInstance();
    std::vector<float> weights(targets, 0.0F);
    weights[0] = WEIGHTS[0];
    weights[1] = WEIGHTS[1];
    instance->setWeights(0, weights);
    return instance;
}

TEST_F(ModelsMetalTest, MorphedOnTheGpuAndSkinnedThroughUniformBuffers) {
    IntrusivePtr<Mesh> mesh = quadMesh(2);
    IntrusivePtr<SkinningModel> skinned = new SkinningModel();
    skinned->bindSkeleton(skeleton, root, mesh);
    ASSERT_FALSE(skinned->isRealTimeTextureMode());
    skinned->setMorphRendering(weighted(*mesh, 2));
    show(skinned, mesh);
    expectDrawnQuad();
}

TEST_F(ModelsMetalTest, MorphedOnTheCpuAndSkinnedThroughTheJointTexture) {
    IntrusivePtr<Mesh> mesh = quadMesh(61);
    pipeline::SkinningJointCapacity::jointUniformCapacity = 1; // two joints need the texture now
    IntrusivePtr<SkinningModel> skinned = new SkinningModel();
    skinned->bindSkeleton(skeleton, root, mesh);
    pipeline::SkinningJointCapacity::jointUniformCapacity = capacity;
    ASSERT_TRUE(skinned->isRealTimeTextureMode());
    skinned->setMorphRendering(weighted(*mesh, 61));
    show(skinned, mesh);
    expectDrawnQuad();
}

TEST_F(ModelsMetalTest, MorphedAndSkinnedFromABakedJointTexture) {
    IntrusivePtr<Mesh> mesh = quadMesh(2);
    IntrusivePtr<BakedSkinningModel> baked = new BakedSkinningModel();
    baked->bindSkeleton(skeleton, root, mesh);
    baked->setMorphRendering(weighted(*mesh, 2));

    // The baked texture: frame 0 of two joints from texel 5 on, three texels a joint.
    constexpr uint32_t WIDTH = 16;
    constexpr uint32_t OFFSET = 5;
    std::vector<float> texels(WIDTH * 4, 0.0F);
    for (uint32_t j = 0; j < 2; ++j) {
        const Node &joint = j == 0 ? *left : *right;
        Mat4 m;
        Mat4::fromRTS(joint.getRotation(), joint.getPosition(), joint.getScale(), &m);
        SkinningModel::uploadJointData((OFFSET + j * 3) * 4, m, texels.data());
    }
    gfx::TextureInfo textureInfo;
    textureInfo.usage = gfx::TextureUsageBit::SAMPLED | gfx::TextureUsageBit::TRANSFER_DST;
    textureInfo.format = gfx::Format::RGBA32F;
    textureInfo.width = WIDTH;
    textureInfo.height = 1;
    IntrusivePtr<gfx::Texture> jointTexture = device->createTexture(textureInfo);
    gfx::BufferTextureCopy region;
    region.texExtent = {WIDTH, 1, 1};
    const auto *source = reinterpret_cast<const uint8_t *>(texels.data());
    device->copyBuffersToTexture(&source, jointTexture, &region, 1);

    gfx::BufferInfo animInfo;
    animInfo.usage = gfx::BufferUsageBit::UNIFORM | gfx::BufferUsageBit::TRANSFER_DST;
    animInfo.memUsage = gfx::MemoryUsageBit::DEVICE;
    animInfo.size = 16;
    animInfo.stride = 16;
    IntrusivePtr<gfx::Buffer> animBuffer = device->createBuffer(animInfo);
    const std::vector<float> frame{0, 0, 0, 0};
    IntrusivePtr<ArrayBuffer> frameBytes = new ArrayBuffer(reinterpret_cast<const uint8_t *>(frame.data()), 16);
    const uint8_t one = 1;
    IntrusivePtr<ArrayBuffer> dirtyByte = new ArrayBuffer(&one, 1);
    baked->syncAnimInfoForJS(animBuffer, Float32Array(frameBytes, 0, 16), Uint8Array(dirtyByte, 0, 1));
    baked->syncDataForJS({}, std::nullopt, static_cast<float>(WIDTH), 2, static_cast<float>(OFFSET) + 0.1F,
                         1.0F / WIDTH, jointTexture, Float32Array(frameBytes, 0, 16));
    show(baked, mesh); // its sub-model binds the info, the frame and the texture with its sampler
    expectDrawnQuad();
}

TEST_F(ModelsMetalTest, InstancedPassesAreWarnedAboutAndStillSetUp) {
    IntrusivePtr<Material> instanced = new Material();
    IMaterialInfo info;
    info.effectName = EFFECT;
    info.defines = MacroRecord{{"USE_INSTANCING", true}};
    instanced->initialize(info);
    ASSERT_EQ(instanced->getPasses()->front()->getBatchingScheme(), 1U);
    IntrusivePtr<Mesh> mesh = quadMesh(2);
    IntrusivePtr<SkinningModel> skinned = new SkinningModel();
    skinned->bindSkeleton(skeleton, root, mesh);
    skinned->setNode(root);
    testing::internal::CaptureStdout();
    skinned->initSubModel(0, mesh->getRenderingSubMeshes()[0], instanced);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("3936"), std::string::npos) << log;
    EXPECT_NE(log.find("pass batchingScheme is none, root"), std::string::npos) << log;
    ASSERT_EQ(skinned->getSubModels().size(), 1U);
    EXPECT_NE(skinned->getSubModels()[0]->getDescriptorSet(), nullptr);
    skinned->destroy();
    frame(false);
}

} // namespace
} // namespace ox::test
