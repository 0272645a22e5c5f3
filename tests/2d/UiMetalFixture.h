#pragma once

// The root over the Metal device (over Vulkan, lavapipe in CI) with validation on, the real 2D
// batcher and the forward pipeline, and a UI camera drawing into an off-screen window whose
// pixels a frame reads back.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../renderer/pipeline/forward/ForwardWorld.h"
#include "../scene/SceneFixture.h"
#include "2d/Batcher2d.h"
#include "2d/Services2d.h"
#include "core/scene-graph/Scene.h"
#include "gfx/metal/MTLDrawFixture.h"
#include "renderer/pipeline/classic/ClassicPipelineAdapter.h"
#include "renderer/pipeline/classic/InstancedBuffer.h"
#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/classic/RenderFlow.h"
#include "renderer/pipeline/classic/RenderStage.h"
#include "renderer/pipeline/forward/ForwardPipeline.h"
#include "scene/SceneServices.h"

namespace ox::twod::test {

inline constexpr uint32_t UI_LAYER = 1U << 25U;

// Textured, vertex-coloured 2D geometry: world positions, or with USE_LOCAL the node's own
// under the world matrix the batcher binds for it.
inline constexpr const char *UI_SPRITE_VERT = R"(
layout(set = 0, binding = 1) uniform OXCamera {
  mat4 ox_matView; mat4 ox_matViewInv; mat4 ox_matProj; mat4 ox_matProjInv; mat4 ox_matViewProj;
  mat4 ox_matViewProjInv; vec4 ox_cameraPos; vec4 ox_surfaceTransform; vec4 ox_screenScale; vec4 ox_exposure;
  vec4 ox_mainLitDir; vec4 ox_mainLitColor; vec4 ox_ambientSky; vec4 ox_ambientGround; vec4 ox_fogColor;
  vec4 ox_fogBase; vec4 ox_fogAdd; vec4 ox_nearFar; vec4 ox_viewPort;
};
#if USE_LOCAL
layout(set = 2, binding = 0) uniform OXLocal {
  mat4 ox_matWorld; mat4 ox_matWorldIT; vec4 ox_lightingMapUVParam; vec4 ox_localShadowBias;
  vec4 ox_reflectionProbeData1; vec4 ox_reflectionProbeData2; vec4 ox_reflectionProbeBlendData1;
  vec4 ox_reflectionProbeBlendData2;
};
#endif
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec2 a_texCoord;
layout(location = 2) in vec4 a_color;
layout(location = 0) out vec2 v_uv;
layout(location = 1) out vec4 v_color;
void main() {
  v_uv = a_texCoord;
  v_color = a_color;
#if USE_LOCAL
  gl_Position = ox_matViewProj * ox_matWorld * vec4(a_position, 1.0);
#else
  gl_Position = ox_matViewProj * vec4(a_position, 1.0);
#endif
}
)";
inline constexpr const char *UI_SPRITE_FRAG = R"(
layout(set = 2, binding = 12) uniform sampler2D ox_spriteTexture;
layout(location = 0) in vec2 v_uv;
layout(location = 1) in vec4 v_color;
layout(location = 0) out vec4 fragColor;
void main() { fragColor = v_color * texture(ox_spriteTexture, v_uv); }
)";

// The colour attribute comes as floats or as normalised bytes, as the vertex layout writes it.
inline IShaderInfo uiSpriteShader(const char *program, uint32_t hash, gfx::Format colourFormat) {
    IShaderInfo s;
    s.name = program;
    s.hash = hash;
    s.glsl4 = {UI_SPRITE_VERT, UI_SPRITE_FRAG, std::nullopt};
    s.builtins.globals.blocks = {{"OXCamera", {}}};
    s.builtins.locals.blocks = {{"OXLocal", {}}};
    s.builtins.locals.samplerTextures = {{"ox_spriteTexture", {}}};
    s.attributes = {{"a_position", gfx::Format::RGB32F, false, 0, false, 0, {}},
                    {"a_texCoord", gfx::Format::RG32F, false, 0, false, 1, {}},
                    {"a_color", colourFormat, colourFormat == gfx::Format::RGBA8, 0, false, 2, {}}};
    for (const char *name : {"USE_LOCAL", "TWO_COLORED"}) {
        IDefineInfo define;
        define.name = name;
        define.type = "boolean";
        s.defines.push_back(define);
    }
    return s;
}

// One pass in the UI phase, depth and culling off (a quad may wind either way);
// colourless passes write only the stencil.
inline IntrusivePtr<EffectAsset> uiEffect(const char *name, const IShaderInfo &shader, bool colour) {
    IntrusivePtr<EffectAsset> e(new EffectAsset());
    e->setName(name);
    e->shaders = {shader};
    IPassInfoFull pass;
    pass.program = shader.name;
    pass.phase = "default";
    auto &ds = pass.depthStencilState.emplace();
    ds.depthTest = false;
    ds.depthWrite = false;
    pass.rasterizerState.emplace().cullMode = gfx::CullMode::NONE;
    if (!colour) pass.blendState.emplace().targets.emplace(1)[0].blendColorMask = gfx::ColorMask::NONE;
    ITechniqueInfo technique;
    technique.passes = {pass};
    e->techniques = {technique};
    return e;
}

using pipeline::test::materialOf;

class UiMetalTest : public se::test::EngineTest {
protected:
    // Starts the device and the root; the test's effects are registered with the program library.
    void startUi(std::vector<IntrusivePtr<EffectAsset>> testEffects) {
        startLayerValidation();
        if (HasFatalFailure()) return;
        device = new gfx::OXMTLDevice();
        gfx::DeviceInfo info;
        info.bindingMappingInfo = pipeline::bindingMappingInfo;
        ASSERT_TRUE(device->initialize(info));
        rig.start(device, nullptr);
        rig.root.reset();
        scene::installSceneServices();
        install2dServices();
        rig.root = std::make_unique<Root>(device);
        rig.root->initialize(nullptr);
        pipeline::InstancedBuffer::installFactory();
        pipe = new pipeline::ForwardPipeline();
        ASSERT_TRUE(pipe->initialize({}));
        ASSERT_TRUE(rig.root->setRenderPipeline(new pipeline::ClassicPipelineAdapter(pipe)));
        pipe->getPipelineSceneData()->setHDR(false);
        effects = std::move(testEffects);
        for (auto &e : effects) {
            EffectAsset::registerAsset(e);
            rig.lib->registerEffect(e);
        }
        Batcher2d::setSorting2DCount(0);
    }

    // After the test has let go of its scene; fails the test on any validation message.
    void stopUi() {
        if (camera) camera->destroy();
        camera = nullptr;
        if (pipe) pipe->destroy();
        pipe = nullptr;
        for (auto &e : effects) EffectAsset::remove(e);
        effects.clear();
        rig.stop();
        OXObject::deferredDestroy();
        if (device) {
            device->destroy();
            delete device;
            device = nullptr;
        }
        EXPECT_EQ(mtl::testing::validationMessageCount(), 0U) << mtl::testing::lastValidationMessage();
    }

    // A size × size window, one world unit a pixel, seen by an orthographic camera over the UI layer.
    void openWindow(Scene *top, uint32_t size, const gfx::Color &clearColour) {
        windowSize = size;
        services::RenderWindowInfo info;
        info.width = size;
        info.height = size;
        info.renderPassInfo.colorAttachments.push_back({gfx::Format::RGBA8});
        info.renderPassInfo.depthStencilAttachment.format = gfx::Format::DEPTH_STENCIL;
        window = dynamic_cast<scene::RenderWindow *>(rig.root->createWindow(info));
        ASSERT_NE(window, nullptr);
        const auto half = static_cast<float>(size) / 2.0F;
        cameraNode = new Node();
        cameraNode->setPosition(Vec3(half, half, 500.0F));
        camera = new scene::Camera(device);
        scene::ICameraInfo cameraInfo;
        cameraInfo.name = "ui";
        cameraInfo.node = cameraNode;
        cameraInfo.projection = scene::CameraProjection::ORTHO;
        cameraInfo.window = window;
        camera->initialize(cameraInfo);
        camera->attachToScene(dynamic_cast<scene::RenderScene *>(top->getRenderScene()));
        camera->enabled = true;
        camera->visibility = UI_LAYER;
        camera->clearFlag = pipeline::test::CLEAR_ALL;
        camera->clearColor = clearColour;
        camera->setOrthoHeight(half);
        camera->setNearClip(1.0F);
        camera->setFarClip(1000.0F);
    }

    Batcher2d &batcher() { return *dynamic_cast<Batcher2d *>(rig.root->getBatcher2D()); }

    // One root frame; the RGBA pixels run top to bottom while world y runs bottom to top.
    std::vector<uint8_t> frame() {
        rig.root->frameMove(0.016F, 1);
        device->waitForCompletedFrames(device->frameNumber());
        return gfx::test::readTexels(device, window->getColorTextures()[0]);
    }

    gfx::OXMTLDevice *device{nullptr};
    scene::test::SceneRig rig;
    IntrusivePtr<pipeline::ForwardPipeline> pipe;
    std::vector<IntrusivePtr<EffectAsset>> effects;
    scene::RenderWindow *window{nullptr};
    uint32_t windowSize{0};
    IntrusivePtr<Node> cameraNode;
    IntrusivePtr<scene::Camera> camera;
};

// A square read-back of `side` pixels (one world unit a pixel, rows top to bottom, world y bottom
// to top) checked against a box in world units: `ok(pixel, in)` must hold for every pixel inside
// the box (in true) and outside it (in false); the pixels on its edges may go either way. The first
// few wrong pixels are reported, naming `what`; gives how many pixels lie inside and how many failed.
struct BoxCheck {
    size_t inside{0};
    size_t wrong{0};
};
template <typename Ok>
BoxCheck checkBox(const std::vector<uint8_t> &pixels, uint32_t side, float x0, float x1, float y0, float y1, Ok &&ok,
                  const char *what) {
    BoxCheck result;
    for (uint32_t py = 0; py < side; ++py) {
        for (uint32_t px = 0; px < side; ++px) {
            const float x = static_cast<float>(px) + 0.5F;
            const float y = static_cast<float>(side - 1 - py) + 0.5F;
            const bool in = x > x0 + 1 && x < x1 - 1 && y > y0 + 1 && y < y1 - 1;
            const bool out = x < x0 - 1 || x > x1 + 1 || y < y0 - 1 || y > y1 + 1;
            if (!in && !out) continue;
            const uint8_t *p = pixels.data() + (size_t{py} * side + px) * 4;
            result.inside += in ? 1 : 0;
            if (!ok(p, in) && ++result.wrong <= 5) {
                ADD_FAILURE() << "pixel (" << px << ", " << py << ") reads " << int{p[0]} << "," << int{p[1]} << ","
                              << int{p[2]} << (in ? " inside the " : " outside the ") << what;
            }
        }
    }
    return result;
}

} // namespace ox::twod::test
