// An effect written by script from shader text, a material on it and its passes, built on the
// Metal device (over Vulkan, lavapipe in CI) with validation on: the value script gives a
// property reaches the pass's uniform buffer on the GPU.
#include <gmock/gmock.h>

#include <cstring>
#include <vector>

#include "bindings/auto/GfxScriptTest.h"
#include "core/assets/EffectAsset.h"
#include "layers/metal/LayerValidation.h"
#include "gfx/metal/MTLBuffer.h"
#include "gfx/metal/MTLDevice.h"
#include "scene/Material.h"
#include "scene/SceneFixture.h"

namespace ox::test {
namespace {

using ::testing::HasSubstr;

// The effect as script writes it: GLSL 4.50 bodies, the reflection of their blocks and sampler,
// and one technique whose pass gives the properties' defaults.
constexpr const char *EFFECT = R"(
    var VERT = `
layout(location = 0) in vec3 a_position;
layout(set = 2, binding = 0) uniform OXLocal { mat4 ox_matWorld; };
void main() { gl_Position = ox_matWorld * vec4(a_position, 1.0); }`;
    var FRAG = `
layout(set = 1, binding = 0) uniform Constants { vec4 mainColor; vec4 params; };
layout(set = 1, binding = 1) uniform sampler2D mainTexture;
layout(location = 0) out vec4 fragColor;
void main() { fragColor = mainColor * params.x * texture(mainTexture, vec2(0.5)); }`;
    var PROGRAM = 'script-fx|script-vs:vert|script-fs:frag';
    var fx = new jsb.EffectAsset();
    fx.name = 'script-fx';
    fx.shaders = [{name: PROGRAM, hash: 9001, glsl4: {vert: VERT, frag: FRAG},
        builtins: {locals: {blocks: [{name: 'OXLocal'}]}},
        attributes: [{name: 'a_position', format: 32, location: 0}],
        blocks: [{binding: 0, name: 'Constants', stageFlags: 16,
                  members: [{name: 'mainColor', type: 16, count: 1}, {name: 'params', type: 16, count: 1}]}],
        samplerTextures: [{binding: 1, name: 'mainTexture', type: 28, count: 1, stageFlags: 16}]}];
    fx.techniques = [{name: 'opaque', passes: [{program: PROGRAM, properties: {
        mainColor: {type: 16, value: [1, 1, 1, 1]}, params: {type: 16, value: [2, 0, 0, 0]},
        mainTexture: {type: 28, samplerHash: 0}}}]}];
    var view = v => Array.from(new Float32Array(v.underlyingData())).join();
)";

class AssetsMaterialMetal : public GfxScriptTest {
protected:
    void SetUp() override {
        startLayerValidation();
        if (HasFatalFailure()) return;
        useMetal = true;
        detach = false; // the Metal device itself, so its buffers read back
        GfxScriptTest::SetUp();
        gfx::Device *device = gfx::Device::getInstance();
        ASSERT_NE(device, nullptr);
        rig.start(device, nullptr);
    }
    void beforeDeviceGoes() override {
        EffectAsset::remove("script-fx");
        EffectAsset::setLayoutValid();
        rig.stop();
    }
    void TearDown() override {
        GfxScriptTest::TearDown();
        EXPECT_EQ(mtl::testing::validationMessageCount(), 0U) << mtl::testing::lastValidationMessage();
    }

    // The native material a script variable holds.
    Material *material(const char *name) {
        se::Value value = eval(name);
        return value.isObject() ? static_cast<Material *>(value.toObject()->getPrivateData()) : nullptr;
    }

    scene::test::SceneRig rig;
};

TEST_F(AssetsMaterialMetal, EffectMaterialAndPassesFromScriptReachTheGpu) {
    eval(EFFECT);
    expectAll({
        {"fx.onLoaded(); [jsb.EffectAsset.get('script-fx') === fx, jsb.ProgramLib.getInstance().hasProgram(PROGRAM)].join()",
         "true,true"},
        {"var mat = new jsb.Material(); mat.initialize({effectAsset: fx}); var passes = mat.getPasses();"
         "[passes.length, mat.effectAsset === fx, mat.effectName].join()",
         "1,true,script-fx"},
        // The pass compiled the effect's program on the device.
        {"passes[0].getShaderVariant() instanceof gfx.Shader", "true"},
        {"mat.setPropertyVec4('mainColor', {x: 0.25, y: 0.5, z: 0.75, w: 1}); view(mat._getProperty('mainColor'))",
         "0.25,0.5,0.75,1"},
        // A texture uploaded from script is the pass's sampled texture.
        {"var tex = new jsb.Texture2D(); tex.create(2, 2); tex.uploadData(new Uint8Array(16).fill(200));"
         "mat.setPropertyTextureBase('mainTexture', tex); mat._getProperty('mainTexture') === tex",
         "true"},
        {"passes[0].descriptorSet.getTexture(1) === tex.getGFXTexture()", "true"},
        {"passes[0].update(); passes[0].rootBufferDirty", "false"},
    });
    // A name no pass has changes nothing and is only the engine's warning.
    EXPECT_THAT(logOf("mat.setPropertyFloat32('none', 1)"), HasSubstr("illegal property name: none"));

    Material *native = material("mat");
    ASSERT_NE(native, nullptr);
    ASSERT_EQ(native->getPasses()->size(), 1U);
    scene::Pass *pass = (*native->getPasses())[0];
    auto *device = static_cast<gfx::OXMTLDevice *>(gfx::Device::getInstance());
    device->present();
    device->waitForCompletedFrames(device->frameNumber());
    auto *buffer = static_cast<gfx::OXMTLBuffer *>(pass->getRootBuffer());
    ASSERT_NE(buffer, nullptr);
    const std::vector<uint8_t> gpu = mtl::testing::readBuffer(buffer->mtlBuffer());
    const scene::IBlockRef &constants = pass->getBlocks().at(0);
    const size_t at = static_cast<size_t>(constants.offset) * 4;
    ASSERT_GE(gpu.size(), at + 32);
    float values[8];
    std::memcpy(values, gpu.data() + at, sizeof(values));
    EXPECT_THAT(values, ::testing::ElementsAre(0.25F, 0.5F, 0.75F, 1.0F, 2.0F, 0.0F, 0.0F, 0.0F));
}

} // namespace
} // namespace ox::test
