// The forward pipeline drawing on the Metal device (over Vulkan, lavapipe in CI) with validation
// on: a lit cube on a checkered quad, with and without planar shadows, and on a floor receiving
// its cascaded and spot-light shadows, read back from a 256 × 256 off-screen window and held
// against golden images and against Lambert and texel values worked out here.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>

#include "ForwardFixture.h"
#include "GoldenImage.h"
#include "MetalFrame.h"
#include "gfx/metal/MTLDrawFixture.h"
#include "renderer/pipeline/classic/CSMLayers.h"
#include "scene/Shadows.h"

namespace ox::pipeline::test {
namespace {

constexpr uint32_t SIZE = ForwardWorld::SIZE;
constexpr int CHANNEL_TOLERANCE = GOLDEN_CHANNEL_TOLERANCE;

struct Rgb {
    float r, g, b;
};

class ForwardMetalTest : public se::test::EngineTest {
protected:
    void SetUp() override {
        se::test::EngineTest::SetUp();
        startLayerValidation();
        if (HasFatalFailure()) return;
        device = newMetalDevice();
        ASSERT_NE(device, nullptr);
        forward.start(device);
        world.build(device);
    }
    void TearDown() override {
        world.destroy();
        forward.stop();
        deleteMetalDevice(device);
        EXPECT_EQ(mtl::testing::validationMessageCount(), 0U) << mtl::testing::lastValidationMessage();
        se::test::EngineTest::TearDown();
    }

    Pixels drawFrame() {
        renderMetalFrame(device, *forward.pipeline, world);
        return gfx::test::readTexels(device, world.window->getColorTextures()[0]);
    }

    void expectGolden(const Pixels &pixels, const std::string &name) {
        test::expectGolden(pixels, SIZE, SIZE, OX_FORWARD_GOLDEN_DIR, name);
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


// Nothing moves between the two frames; only bindings change, on the quad's pass (white instead
// of the checker) and on the cube's own set (a local block of zeros, which folds the cube to a
// point), and the second frame must show both.
TEST_F(ForwardMetalTest, BindingsChangedOnStillModelsAreDrawnTheNextFrame) {
    drawFrame();
    scene::Pass *quadPass = world.quad->getSubModels()[0]->getPass(0);
    const int32_t mainTexture = quadPass->getBinding("mainTexture");
    ASSERT_GE(mainTexture, 0);
    quadPass->bindTexture(static_cast<uint32_t>(mainTexture), world.white->getGFXTexture());
    IntrusivePtr<gfx::Buffer> folded = device->createBuffer(
        {gfx::BufferUsageBit::UNIFORM | gfx::BufferUsageBit::TRANSFER_DST, gfx::MemoryUsageBit::DEVICE,
         scene::Model::LOCAL_BLOCK_SIZE, scene::Model::LOCAL_BLOCK_SIZE});
    const std::vector<uint8_t> zeros(scene::Model::LOCAL_BLOCK_SIZE, 0);
    folded->update(zeros.data(), scene::Model::LOCAL_BLOCK_SIZE);
    world.cube->getSubModels()[0]->getDescriptorSet()->bindBuffer(UBOLocal::DESCRIPTOR.binding, folded, 0);

    const Pixels pixels = drawFrame();
    const Rgb white{1.0F, 1.0F, 1.0F};
    for (const Vec3 &approx : {Vec3(-1.4F, 0, 1.4F), Vec3(1.4F, 0, 0.6F)}) {
        const auto at = pixelOf(approx);
        expectColor(pixels, at, litUpFacing(onPlane(at.first, at.second, 0.0F), white), "quad, now white");
    }
    const auto top = pixelOf(Vec3(0.0F, 1.0F, 0.0F));
    expectColor(pixels, top, litUpFacing(onPlane(top.first, top.second, 0.0F), white), "quad where the cube stood");
}
// The R32F shadow map read back, one float per texel, rows top to bottom.
struct DepthMap {
    DepthMap(gfx::Device *device, gfx::Texture *map) : width(map->getWidth()), bytes(gfx::test::readTexels(device, map)) {
        EXPECT_EQ(map->getFormat(), gfx::Format::R32F);
        EXPECT_EQ(bytes.size(), size_t{width} * map->getHeight() * 4);
    }
    float at(uint32_t column, uint32_t row) const {
        float value = 0.0F;
        const size_t offset = (size_t{row} * width + column) * 4;
        if (offset + 4 <= bytes.size()) std::memcpy(&value, bytes.data() + offset, 4);
        return value;
    }
    uint32_t width;
    std::vector<uint8_t> bytes;
};

// The cube drawn with a shadow-caster pass, shadow maps on at MAP × MAP, for one test.
struct CasterCube {
    static constexpr uint32_t MAP = 512;
    CasterCube(ForwardRig &forward, ForwardWorld &world) {
        effect = casterEffect();
        EffectAsset::registerAsset(effect);
        forward.rig.lib->registerEffect(effect);
        casterMaterial = material(CASTER_EFFECT, world.white, CUBE_COLOR);
        world.cube->setSubModelMaterial(0, casterMaterial);
        scene::Shadows &shadows = *forward.pipeline->getPipelineSceneData()->getShadows();
        shadows.setEnabled(true);
        shadows.setType(scene::ShadowType::SHADOW_MAP);
        shadows.size.set(MAP, MAP);
    }
    ~CasterCube() { EffectAsset::remove(effect); }
    IntrusivePtr<EffectAsset> effect;
    IntrusivePtr<Material> casterMaterial;
};

// The cube casts into the main light's four cascades; each quarter of the map is read back and
// the cube's centre checked where that cascade's light camera puts it.
TEST_F(ForwardMetalTest, ACubeCastsIntoFourCascadeQuarters) {
    CasterCube cube(forward, world);
    world.mainLight->shadowEnabled = true;
    world.mainLight->csmLevel = 4;
    world.mainLight->shadowDistance = 12.0F;
    world.mainLight->shadowInvisibleOcclusionRange = 5.0F;
    drawFrame();

    const auto &maps = forward.pipeline->getPipelineSceneData()->getShadowFramebufferMap();
    ASSERT_EQ(maps.count(world.mainLight.get()), 1U);
    gfx::Texture *map = maps.at(world.mainLight.get())->getColorTextures()[0];
    const DepthMap depth(device, map);
    auto depthAt = [&](uint32_t column, uint32_t row) { return depth.at(column, row); };

    const CSMLayers &layers = *forward.pipeline->getPipelineSceneData()->getCSMLayers();
    const float screenSign = device->getCapabilities().screenSpaceSignY;
    constexpr uint32_t MAP = CasterCube::MAP;
    constexpr uint32_t HALF = MAP / 2;
    int checked = 0;
    for (uint32_t level = 0; level < 4; ++level) {
        const uint32_t x0 = (level & 1U) * HALF;
        const uint32_t y0 = (screenSign > 0 ? 1 - level / 2 : level / 2) * HALF;
        Vec3 ndc;
        Vec3::transformMat4(Vec3(0, 0.5F, 0), layers.getLayer(level)->getMatShadowViewProj(), &ndc);
        // The quarter's corner sees no caster: cleared to the far value.
        EXPECT_EQ(depthAt(x0 + 1, y0 + 1), 1.0F) << "level " << level;
        const auto &casters = layers.getLayer(level)->getShadowObjects();
        const bool cast = std::any_of(casters.begin(), casters.end(),
                                      [&](const RenderObject &o) { return o.model == world.cube.get(); });
        if (!cast || std::fabs(ndc.x) > 0.9F || std::fabs(ndc.y) > 0.9F) continue;
        ++checked;
        const auto column = static_cast<uint32_t>(static_cast<float>(x0) + (ndc.x * 0.5F + 0.5F) * HALF);
        const auto row = static_cast<uint32_t>(static_cast<float>(y0) + (0.5F - ndc.y * 0.5F) * HALF);
        // The cube's front face is nearer the light than its centre, and within its half diagonal.
        EXPECT_LT(depthAt(column, row), ndc.z) << "level " << level;
        EXPECT_GT(depthAt(column, row), 0.0F) << "level " << level;
    }
    EXPECT_GE(checked, 2) << "the cube should land in at least two cascades";
}

// A shadowed spot light straight above the cube: the cube's top lands in the middle of the map.
TEST_F(ForwardMetalTest, ACubeCastsIntoASpotLightsMap) {
    CasterCube cube(forward, world);
    IntrusivePtr<Node> spotNode(new Node());
    spotNode->setPosition(Vec3(0, 3, 0));
    spotNode->setRotationFromEuler(-90, 0, 0);
    IntrusivePtr<scene::SpotLight> spot(new scene::SpotLight());
    spot->initialize();
    spot->setNode(spotNode);
    spot->setRange(6.0F);
    spot->setSpotAngle(1.2F);
    spot->shadowEnabled = true;
    world.renderScene->addSpotLight(spot);
    drawFrame();

    const auto &maps = forward.pipeline->getPipelineSceneData()->getShadowFramebufferMap();
    ASSERT_EQ(maps.count(spot.get()), 1U);
    const DepthMap depth(device, maps.at(spot.get())->getColorTextures()[0]);
    constexpr uint32_t MIDDLE = CasterCube::MAP / 2;
    EXPECT_LT(depth.at(MIDDLE, MIDDLE), 1.0F) << "the cube's top";
    EXPECT_GT(depth.at(MIDDLE, MIDDLE), 0.0F);
    EXPECT_EQ(depth.at(2, 2), 1.0F) << "no caster at the edge of the cone";
    world.renderScene->removeSpotLight(spot);
}


// A floor that receives shadows, the way lit shaders sample the maps: the main light's pass picks
// the first cascade that holds the point (tinting each cascade so the golden image shows where one
// ends), places it in that cascade's quarter of the atlas and darkens what lies behind the stored
// caster; the additive pass does the same with the spot light's own map.
inline const std::string CSM_INPUTS = R"(
layout(set = 0, binding = 3) uniform OXCSM {
  vec4 ox_csmViewDir0[4]; vec4 ox_csmViewDir1[4]; vec4 ox_csmViewDir2[4]; vec4 ox_csmAtlas[4];
  mat4 ox_matCSMViewProj[4]; vec4 ox_csmProjDepthInfo[4]; vec4 ox_csmProjInfo[4]; vec4 ox_csmSplitsInfo;
};
layout(set = 0, binding = 4) uniform sampler2D ox_shadowMap;
)";
inline const std::string RECEIVER_FRAG = std::string(CAMERA_BLOCK) + CSM_INPUTS + SURFACE_INPUTS + R"(
const vec3 CASCADE_TINT[5] = vec3[5](vec3(1.0, 0.8, 0.8), vec3(0.8, 1.0, 0.8), vec3(0.8, 0.8, 1.0),
                                     vec3(1.0, 1.0, 0.7), vec3(1.0));
float cascadeShadow(vec3 world, out int level) {
  for (level = 0; level < 4; ++level) {
    vec4 clip = ox_matCSMViewProj[level] * vec4(world, 1.0);
    if (clip.w <= 0.0) continue;
    vec3 ndc = clip.xyz / clip.w;
    if (abs(ndc.x) < 0.98 && abs(ndc.y) < 0.98 && ndc.z > 0.0 && ndc.z < 1.0) {
      vec2 atlas = ndc.xy * ox_csmAtlas[level].xy + ox_csmAtlas[level].zw;
      vec2 uv = vec2(atlas.x * 0.5 + 0.5, 0.5 - atlas.y * 0.5);
      return ndc.z - 0.002 > texture(ox_shadowMap, uv).r ? 0.3 : 1.0;
    }
  }
  return 1.0;
}
void main() {
  vec3 albedo = mainColor.rgb * texture(mainTexture, v_uv).rgb;
  int level;
  float lit = cascadeShadow(v_worldPos, level);
  float lambert = max(dot(normalize(v_normal), -normalize(ox_mainLitDir.xyz)), 0.0);
  vec3 light = ox_mainLitColor.rgb * ox_mainLitColor.w * lambert * lit + vec3(0.2);
  fragColor = vec4(albedo * CASCADE_TINT[level] * light, 1.0);
}
)";
inline const std::string RECEIVER_ADD_FRAG = std::string(CAMERA_BLOCK) + SHADOW_BLOCK + R"(
layout(set = 0, binding = 6) uniform sampler2D ox_spotShadowMap;
layout(set = 2, binding = 1) uniform OXForwardLight {
  vec4 ox_lightPos; vec4 ox_lightColor; vec4 ox_lightSizeRangeAngle; vec4 ox_lightDir; vec4 ox_lightBoundingSizeVS;
};
)" + SURFACE_INPUTS + R"(
float spotShadow(vec3 world) {
  vec4 clip = ox_matLightViewProj * vec4(world, 1.0);
  if (clip.w <= 0.0) return 1.0;
  vec3 ndc = clip.xyz / clip.w;
  if (abs(ndc.x) >= 1.0 || abs(ndc.y) >= 1.0 || ndc.z <= 0.0 || ndc.z >= 1.0) return 1.0;
  vec2 uv = vec2(ndc.x * 0.5 + 0.5, 0.5 - ndc.y * 0.5);
  return ndc.z - 0.000001 > texture(ox_spotShadowMap, uv).r ? 0.0 : 1.0;
}
void main() {
  vec3 albedo = mainColor.rgb * texture(mainTexture, v_uv).rgb;
  vec3 toLight = ox_lightPos.xyz - v_worldPos;
  float dist = length(toLight);
  float lambert = max(dot(normalize(v_normal), toLight / dist), 0.0);
  float falloff = clamp(1.0 - dist / ox_lightSizeRangeAngle.y, 0.0, 1.0);
  float cone = dot(-toLight / dist, ox_lightDir.xyz) >= ox_lightSizeRangeAngle.z ? 1.0 : 0.0;
  vec3 light = ox_lightColor.rgb * ox_lightColor.w * lambert * falloff * cone * spotShadow(v_worldPos);
  fragColor = vec4(albedo * light, 1.0);
}
)";
constexpr const char *RECEIVER_PROGRAM = "test-receiver|lit-vs:vert|receiver-fs:frag";
constexpr const char *RECEIVER_ADD_PROGRAM = "test-receiver-add|lit-vs:vert|receiver-add-fs:frag";
constexpr const char *RECEIVER_EFFECT = "test/receiver";

// A grey floor of side 12 drawn with the receiver in place of the quad, for one test.
struct ReceiverFloor {
    ReceiverFloor(gfx::Device *device, ForwardRig &forward, ForwardWorld &world) {
        effect = new EffectAsset();
        effect->setName(RECEIVER_EFFECT);
        IShaderInfo main = shaderInfo(RECEIVER_PROGRAM, 7106, LIT_VERT, RECEIVER_FRAG, true, false, false);
        main.builtins.globals.blocks.push_back({"OXCSM", {}});
        main.builtins.globals.samplerTextures.push_back({"ox_shadowMap", {}});
        IShaderInfo add = shaderInfo(RECEIVER_ADD_PROGRAM, 7107, LIT_VERT, RECEIVER_ADD_FRAG, true, true, true);
        add.builtins.globals.samplerTextures.push_back({"ox_spotShadowMap", {}});
        effect->shaders = {main, add};
        ITechniqueInfo technique;
        technique.passes = {passInfo(RECEIVER_PROGRAM, "default", true), passInfo(RECEIVER_ADD_PROGRAM, "forward-add", true)};
        makeAdditive(technique.passes[1]);
        effect->techniques = {technique};
        EffectAsset::registerAsset(effect);
        forward.rig.lib->registerEffect(effect);
        floorMaterial = material(RECEIVER_EFFECT, world.white, Vec4(0.7F, 0.7F, 0.7F, 1.0F));
        world.quad->enabled = false;
        floor = model(world.renderScene, quadMesh(device, 6.0F), floorMaterial, Vec3(0, 0, 0), Vec3(-6, -0.01F, -6),
                      Vec3(6, 0.01F, 6));
    }
    ~ReceiverFloor() { EffectAsset::remove(effect); }
    IntrusivePtr<EffectAsset> effect;
    IntrusivePtr<Material> floorMaterial;
    IntrusivePtr<scene::Model> floor;
};

TEST_F(ForwardMetalTest, FourCascadeShadowsOnAFloor) {
    CasterCube cube(forward, world);
    ReceiverFloor floor(device, forward, world);
    world.pointLight->setRange(0.001F);
    // Light from the side and a camera near the floor, so that all four cascades and the cube's
    // shadow are in view.
    world.mainLightNode->setRotationFromEuler(-55, 90, 0);
    world.cameraNode->setPosition(Vec3(0.5F, 1.2F, 2.2F));
    world.cameraNode->lookAt(Vec3(-0.5F, 0.2F, 0));
    world.mainLight->shadowEnabled = true;
    world.mainLight->csmLevel = 4;
    world.mainLight->shadowDistance = 12.0F;
    world.mainLight->shadowInvisibleOcclusionRange = 5.0F;
    expectGolden(drawFrame(), "forward-csm4");
}

TEST_F(ForwardMetalTest, SpotShadowOnAFloor) {
    CasterCube cube(forward, world);
    ReceiverFloor floor(device, forward, world);
    world.pointLight->setRange(0.001F);
    IntrusivePtr<Node> spotNode(new Node());
    spotNode->setPosition(Vec3(1.0F, 3.0F, 0.5F));
    spotNode->setRotationFromEuler(-90, 0, 0);
    IntrusivePtr<scene::SpotLight> spot(new scene::SpotLight());
    spot->initialize();
    spot->setNode(spotNode);
    spot->setRange(6.0F);
    spot->setSpotAngle(1.4F);
    spot->luminanceLDR = 1.0F;
    spot->color = Vec3(1.0F, 0.9F, 0.6F);
    spot->shadowEnabled = true;
    world.renderScene->addSpotLight(spot);
    expectGolden(drawFrame(), "forward-spot-shadow");
    world.renderScene->removeSpotLight(spot);
}

} // namespace
} // namespace ox::pipeline::test
