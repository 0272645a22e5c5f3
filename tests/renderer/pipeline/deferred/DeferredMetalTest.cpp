// The deferred pipeline drawing on the Metal device (over Vulkan, lavapipe in CI) with validation
// on, read back from the 256 × 256 off-screen window: the lit cube on its checkered quad, held
// against a golden image and against the forward pipeline's image of the same scene, and bloom
// over an emissive square. The stand-in G-buffer and lighting shaders light the way the forward
// stand-ins do: the main light's Lambert term, a constant ambient and each punctual light's
// Lambert term with a linear falloff.

#include <string>
#include <vector>

#include "../forward/GoldenImage.h"
#include "../forward/MetalFrame.h"
#include "DeferredFixture.h"
#include "gfx/metal/MTLDrawFixture.h"
#include "renderer/pipeline/deferred/BloomStage.h"

namespace ox::pipeline::test {
namespace {

constexpr uint32_t SIZE = ForwardWorld::SIZE;

const std::string GBUFFER_INPUTS = SURFACE_VARYINGS + R"(
layout(location = 0) out vec4 gbufferAlbedo;
layout(location = 1) out vec4 gbufferNormal;
layout(location = 2) out vec4 gbufferEmissive;
)";
const std::string GBUFFER_FRAG = std::string(CAMERA_BLOCK) + GBUFFER_INPUTS + R"(
void main() {
  gbufferAlbedo = vec4(mainColor.rgb * texture(mainTexture, v_uv).rgb, 1.0);
  gbufferNormal = vec4(normalize(v_normal), 0.0);
  gbufferEmissive = vec4(0.0);
}
)";
// Light of its own: nothing lit, the colour as emission.
const std::string EMISSIVE_FRAG = std::string(CAMERA_BLOCK) + GBUFFER_INPUTS + R"(
void main() {
  gbufferAlbedo = vec4(0.0, 0.0, 0.0, 1.0);
  gbufferNormal = vec4(0.0, 1.0, 0.0, 0.0);
  gbufferEmissive = vec4(mainColor.rgb, 1.0);
}
)";

// The lighting stage's light block: five sections of ten vec4, the light count in the fourth
// section's first w. The frame without punctual lights leaves it out.
constexpr const char *LIGHT_BLOCK = R"(
layout(set = 2, binding = 1) uniform DeferredLights {
  vec4 lightPos[10]; vec4 lightColor[10]; vec4 lightSizeRangeAngle[10]; vec4 lightDir[10]; vec4 lightBound[10];
};
#define PUNCTUAL_LIGHTS 1
)";
constexpr const char *LIGHTING_BODY = R"(
layout(set = 1, binding = 0) uniform sampler2D gbuffer_albedoMap;
layout(set = 1, binding = 1) uniform sampler2D gbuffer_normalMap;
layout(set = 1, binding = 2) uniform sampler2D gbuffer_emissiveMap;
layout(set = 1, binding = 3) uniform sampler2D depth_stencil;
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 fragColor;
void main() {
  float depth = texture(depth_stencil, v_uv).r;
  if (depth >= 1.0) discard;
  vec3 albedo = texture(gbuffer_albedoMap, v_uv).rgb;
  vec3 normal = normalize(texture(gbuffer_normalMap, v_uv).xyz);
  vec4 world = ox_matViewProjInv * vec4(v_uv.x * 2.0 - 1.0, 1.0 - v_uv.y * 2.0, depth, 1.0);
  vec3 position = world.xyz / world.w;
  float lambert = max(dot(normal, -normalize(ox_mainLitDir.xyz)), 0.0);
  vec3 color = albedo * (ox_mainLitColor.rgb * ox_mainLitColor.w * lambert + vec3(0.2));
#ifdef PUNCTUAL_LIGHTS
  int count = int(lightDir[0].w);
  for (int i = 0; i < count && i < 10; ++i) {
    vec3 toLight = lightPos[i].xyz - position;
    float dist = length(toLight);
    float falloff = clamp(1.0 - dist / lightSizeRangeAngle[i].y, 0.0, 1.0);
    color += albedo * lightColor[i].rgb * lightColor[i].w * max(dot(normal, toLight / dist), 0.0) * falloff;
  }
#endif
  fragColor = vec4(color + texture(gbuffer_emissiveMap, v_uv).rgb, 1.0);
}
)";

// Bloom: the prefilter keeps what exceeds the threshold (z), each downsample averages four
// texels of its input (x, y: the input's size), each upsample samples its input, and the combine
// adds the result times the intensity (w) to the lit image.
const std::string BLOOM_INPUTS = R"(
layout(set = 1, binding = 0) uniform BloomUBO { vec4 texSize; };
layout(set = 1, binding = 1) uniform sampler2D inputTexture;
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 fragColor;
)";
const std::string BLOOM_PREFILTER_FRAG = BLOOM_INPUTS + R"(
void main() { fragColor = vec4(max(texture(inputTexture, v_uv).rgb - vec3(texSize.z), vec3(0.0)), 1.0); }
)";
const std::string BLOOM_DOWNSAMPLE_FRAG = BLOOM_INPUTS + R"(
void main() {
  vec2 texel = 1.0 / texSize.xy;
  vec3 sum = texture(inputTexture, v_uv + vec2(-texel.x, -texel.y)).rgb + texture(inputTexture, v_uv + vec2(texel.x, -texel.y)).rgb +
             texture(inputTexture, v_uv + vec2(-texel.x, texel.y)).rgb + texture(inputTexture, v_uv + texel).rgb;
  fragColor = vec4(sum * 0.25, 1.0);
}
)";
const std::string BLOOM_UPSAMPLE_FRAG = BLOOM_INPUTS + R"(
void main() { fragColor = vec4(texture(inputTexture, v_uv).rgb, 1.0); }
)";
const std::string BLOOM_COMBINE_FRAG = BLOOM_INPUTS + R"(
layout(set = 1, binding = 2) uniform sampler2D bloomTexture;
void main() { fragColor = vec4(texture(inputTexture, v_uv).rgb + texture(bloomTexture, v_uv).rgb * texSize.w, 1.0); }
)";

constexpr const char *GBUFFER_PROGRAM = "test-gbuffer|lit-vs:vert|gbuffer-fs:frag";
constexpr const char *EMISSIVE_PROGRAM = "test-emissive|lit-vs:vert|emissive-fs:frag";
constexpr const char *GBUFFER_EFFECT = "test/gbuffer";
constexpr const char *EMISSIVE_EFFECT = "test/emissive";

IntrusivePtr<EffectAsset> surfaceEffect(const char *name, const char *program, uint32_t hash, const std::string &frag) {
    IntrusivePtr<EffectAsset> effect(new EffectAsset());
    effect->setName(name);
    effect->shaders = {shaderInfo(program, hash, LIT_VERT, frag, true, false, false)};
    ITechniqueInfo technique;
    technique.passes = {passInfo(program, "default", true)};
    effect->techniques = {technique};
    return effect;
}

IntrusivePtr<EffectAsset> lightingEffect(bool punctualLights) {
    IShaderInfo shader = quadShader(punctualLights ? "test-lit-deferred" : "test-lit-deferred-main", 7303, "",
                                    {"gbuffer_albedoMap", "gbuffer_normalMap", "gbuffer_emissiveMap", "depth_stencil"},
                                    false);
    const std::string frag = std::string(CAMERA_BLOCK) + (punctualLights ? LIGHT_BLOCK : "") + LIGHTING_BODY;
    shader.glsl4 = {QUAD_VERT, frag, std::nullopt};
    shader.builtins.globals.blocks = {{"OXCamera", {}}};
    if (punctualLights) shader.builtins.locals.blocks = {{"OXForwardLight", {}}};
    if (!punctualLights) shader.hash = 7308;
    return quadEffect("pipeline/deferred-lighting", shader, 1);
}

// Fourteen passes: prefilter, six downsamples, six upsamples, combine.
IntrusivePtr<EffectAsset> bloomEffect() {
    IntrusivePtr<EffectAsset> effect(new EffectAsset());
    effect->setName("pipeline/bloom");
    effect->shaders = {quadShader("test-bloom-prefilter", 7304, BLOOM_PREFILTER_FRAG.c_str(), {"inputTexture"}, true),
                       quadShader("test-bloom-downsample", 7305, BLOOM_DOWNSAMPLE_FRAG.c_str(), {"inputTexture"}, true),
                       quadShader("test-bloom-upsample", 7306, BLOOM_UPSAMPLE_FRAG.c_str(), {"inputTexture"}, true),
                       quadShader("test-bloom-combine", 7307, BLOOM_COMBINE_FRAG.c_str(), {"inputTexture", "bloomTexture"}, true)};
    ITechniqueInfo technique;
    auto add = [&](const IShaderInfo &shader, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            IPassInfoFull pass;
            pass.program = shader.name;
            pass.phase = "deferred-quad";
            technique.passes.push_back(pass);
        }
    };
    add(effect->shaders[0], 1);
    add(effect->shaders[1], 6);
    add(effect->shaders[2], 6);
    add(effect->shaders[3], 1);
    effect->techniques = {technique};
    return effect;
}

class DeferredMetalTest : public se::test::EngineTest {
protected:
    void SetUp() override {
        se::test::EngineTest::SetUp();
        startLayerValidation();
        if (HasFatalFailure()) return;
        device = newMetalDevice();
        ASSERT_NE(device, nullptr);
    }
    void start(bool bloom, bool punctualLights) {
        deferred.replacements = {surfaceEffect(GBUFFER_EFFECT, GBUFFER_PROGRAM, 7301, GBUFFER_FRAG),
                                 surfaceEffect(EMISSIVE_EFFECT, EMISSIVE_PROGRAM, 7302, EMISSIVE_FRAG),
                                 lightingEffect(punctualLights), bloomEffect()};
        deferred.start(device, bloom);
        world.build(device);
        cubeMaterial = material(GBUFFER_EFFECT, world.white, CUBE_COLOR);
        quadMaterial = material(GBUFFER_EFFECT, world.checkerTexture, Vec4(1, 1, 1, 1));
        world.cube->setSubModelMaterial(0, cubeMaterial);
        world.quad->setSubModelMaterial(0, quadMaterial);
    }
    void TearDown() override {
        square = nullptr;
        cubeMaterial = nullptr;
        quadMaterial = nullptr;
        squareMaterial = nullptr;
        world.destroy();
        deferred.stop();
        deleteMetalDevice(device);
        EXPECT_EQ(mtl::testing::validationMessageCount(), 0U) << mtl::testing::lastValidationMessage();
        se::test::EngineTest::TearDown();
    }
    Pixels drawFrame() {
        renderMetalFrame(device, *deferred.pipeline, world);
        return gfx::test::readTexels(device, world.window->getColorTextures()[0]);
    }

    gfx::OXMTLDevice *device{nullptr};
    DeferredRig deferred;
    ForwardWorld world;
    IntrusivePtr<Material> cubeMaterial;
    IntrusivePtr<Material> quadMaterial;
    IntrusivePtr<Material> squareMaterial;
    IntrusivePtr<scene::Model> square;
};

TEST_F(DeferredMetalTest, LightingMatchesTheForwardFrame) {
    start(false, true);
    const Pixels pixels = drawFrame();
    expectGolden(pixels, SIZE, SIZE, OX_DEFERRED_GOLDEN_DIR, "deferred-lit");
    const std::vector<uint8_t> forward = loadRgb(std::string(OX_FORWARD_GOLDEN_DIR) + "/forward-lit.png", SIZE, SIZE);
    ASSERT_EQ(forward.size(), size_t{SIZE} * SIZE * 3);
    ASSERT_EQ(pixels.size(), size_t{SIZE} * SIZE * 4);
    const size_t outliers = countOutliers(pixels, forward, 3, size_t{SIZE} * SIZE);
    EXPECT_LE(static_cast<double>(outliers), GOLDEN_OUTLIER_SHARE * SIZE * SIZE) << outliers << " pixels differ";
}

TEST_F(DeferredMetalTest, BloomOfTwoIterationsAroundAnEmissiveSquare) {
    start(true, false);
    world.cube->enabled = false;
    world.quad->enabled = false;
    squareMaterial = material(EMISSIVE_EFFECT, world.white, Vec4(3.0F, 2.0F, 0.6F, 1.0F));
    square = model(world.renderScene, quadMesh(device, 0.6F), squareMaterial, Vec3(0, 0.3F, 0),
                   Vec3(-0.6F, -0.01F, -0.6F), Vec3(0.6F, 0.01F, 0.6F));
    auto *bloom = static_cast<BloomStage *>(deferred.pipeline->getRenderstageByName("BloomStage"));
    ASSERT_NE(bloom, nullptr);
    bloom->setIterations(2);
    bloom->setThreshold(1.0F);
    bloom->setIntensity(0.8F);
    expectGolden(drawFrame(), SIZE, SIZE, OX_DEFERRED_GOLDEN_DIR, "deferred-bloom2");
}

} // namespace
} // namespace ox::pipeline::test
