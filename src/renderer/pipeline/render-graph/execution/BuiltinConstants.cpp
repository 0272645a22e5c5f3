#include "renderer/pipeline/render-graph/execution/BuiltinConstants.h"

#include <cmath>
#include <optional>
#include <string>

#include "base/Log.h"
#include "core/Root.h"
#include "platform/BaseEngine.h"
#include "shading/layouts/DebugView.h"
#include "core/assets/TextureCube.h"
#include "gfx/base/GFXDevice.h"
#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/render-graph/execution/ForwardLightRecord.h"
#include "renderer/pipeline/render-graph/records/BuiltinUniforms.h"
#include "renderer/pipeline/render-graph/records/LayoutGraphData.h"
#include "renderer/pipeline/render-graph/records/RenderGraph.h"
#include "renderer/pipeline/render-graph/records/RenderDataWriters.h"
#include "scene/Ambient.h"
#include "scene/Camera.h"
#include "scene/Fog.h"
#include "scene/Light.h"
#include "scene/Material.h"
#include "core/scene-graph/Node.h"
#include "scene/RenderWindow.h"
#include "scene/RenderScene.h"
#include "scene/Shadows.h"
#include "scene/Skybox.h"

namespace ox::render {

namespace {

constexpr float DEGREES_TO_RADIANS = 0.017453292519943295F;

// Screen-space and clip-space Y signs packed in two bits, as the shaders decode them.
float combinedSignY(const gfx::Device *device) {
    if (!device) return 0.F;
    const auto &caps = device->getCapabilities();
    return 2.F * std::floor(0.5F * caps.screenSpaceSignY + 0.5F) + std::floor(0.5F * caps.clipSpaceSignY + 0.5F);
}

} // namespace

void setCameraUBOValues(const scene::Camera &camera, const LayoutGraphData &layoutGraph,
                        const pipeline::PipelineSceneData &sceneData, const scene::DirectionalLight *mainLight,
                        RenderData &data, BuiltinStore how) {
    const LayoutGraphData &lg = layoutGraph;
    const float exposure = camera.exposure;
    const bool hdr = sceneData.isHDR();
    const float scale = sceneData.getShadingScale();
    using U = BuiltinUniform;
    BuiltinValues values(lg);
    auto vec4 = [&](U name, float x, float y, float z, float w) { values.vec4(name, x, y, z, w); };
    auto mat4 = [&](U name, const Mat4 &m) { values.mat4(name, m); };

    mat4(U::MatView, camera.getMatView());
    if (camera.node) mat4(U::MatViewInv, camera.node->getWorldMatrix());
    mat4(U::MatProj, camera.getMatProj());
    mat4(U::MatProjInv, camera.getMatProjInv());
    mat4(U::MatViewProj, camera.getMatViewProj());
    mat4(U::MatViewProjInv, camera.getMatViewProjInv());
    vec4(U::CameraPos, camera.position.x, camera.position.y, camera.position.z, combinedSignY(camera.device));
    const scene::Skybox *skybox = sceneData.getSkybox();
    const float angle = (skybox ? skybox->getRotationAngle() : 0.F) * DEGREES_TO_RADIANS;
    vec4(U::SurfaceTransform, static_cast<float>(camera.surfaceTransform), static_cast<float>(camera.cameraUsage),
         std::cos(angle), std::sin(angle));
    vec4(U::ScreenScale, scale, scale, 1.F / scale, 1.F / scale);
    vec4(U::Exposure, exposure, 1.F / exposure, hdr ? 1.F : 0.F, 38400.F);

    if (mainLight) {
        const scene::Shadows *shadows = sceneData.getShadows();
        const bool shadowMap = mainLight->shadowEnabled && shadows && shadows->type == scene::ShadowType::SHADOW_MAP;
        const Vec3 &dir = mainLight->direction;
        vec4(U::MainLitDir, dir.x, dir.y, dir.z, shadowMap ? 1.F : 0.F);
        const Vec3 color = mainLight->tintedColor();
        vec4(U::MainLitColor, color.x, color.y, color.z,
             hdr ? mainLight->illuminanceHDR * exposure : mainLight->illuminanceLDR);
    } else {
        vec4(U::MainLitDir, 0.F, 0.F, 1.F, 0.F);
        vec4(U::MainLitColor, 0.F, 0.F, 0.F, 0.F);
    }

    if (scene::Ambient *ambient = sceneData.getAmbient()) {
        Vec4 &sky = hdr ? ambient->skyColorHDR : ambient->skyColorLDR;
        const float illum = hdr ? ambient->skyIllumHDR : ambient->skyIllumLDR;
        sky.w = hdr ? illum * exposure : illum;
        vec4(U::AmbientSky, sky.x, sky.y, sky.z, sky.w);
        const Vec4 &ground = hdr ? ambient->groundAlbedoHDR : ambient->groundAlbedoLDR;
        const TextureCube *envmap = skybox ? skybox->getEnvmap() : nullptr;
        vec4(U::AmbientGround, ground.x, ground.y, ground.z,
             envmap ? static_cast<float>(envmap->getMipmapLevel()) : 1.F);
    }

    if (const scene::Fog *fog = sceneData.getFog()) {
        const Vec4 &c = fog->colorArray;
        vec4(U::FogColor, c.x, c.y, c.z, c.z); // the fourth repeats blue; shaders read three
        vec4(U::FogBase, fog->fogStart, fog->fogEnd, fog->fogDensity, 0.F);
        vec4(U::FogAdd, fog->fogTop, fog->fogRange, fog->fogAtten, 0.F);
    }

    vec4(U::NearFar, camera.nearClip, camera.farClip, camera.getClipSpaceMinz(), 0.F);
    const float w = camera.window ? static_cast<float>(camera.window->getWidth()) * scale : 0.F;
    const float h = camera.window ? static_cast<float>(camera.window->getHeight()) * scale : 0.F;
    const Rect &v = camera.viewport;
    vec4(U::ViewPort, v.x, v.y, w * v.width, h * v.height);
    values.storeInto(data, how);
}

void writeCameraConstants(const char *operation, const scene::Camera *camera, services::PipelineSceneData *sceneData,
                          const LayoutGraphData &layoutGraph, RenderData &data) {
    OX_FAIL_IF(!camera || !sceneData, , "%s: no camera or scene data, nothing written", operation);
    const auto *scene = static_cast<const scene::RenderScene *>(camera->scene);
    setCameraUBOValues(*camera, layoutGraph, static_cast<const pipeline::PipelineSceneData &>(*sceneData),
                       scene ? scene->getMainLight() : nullptr, data);
}

Vec4 debugViewMode(const pipeline::DebugView *view) {
    if (!view) return {};
    auto digits = [&](uint32_t first) {
        float sum = 0.F;
        float digit = 1.F;
        for (uint32_t k = first; k < first + 8; ++k, digit *= 10.F) {
            if (view->isCompositeModeEnabled(k)) sum += digit;
        }
        return sum;
    };
    bool allComposite = true;
    for (uint32_t k = 0; k < 16; ++k) allComposite = allComposite && view->isCompositeModeEnabled(k);
    if (view->getSingleMode() == 0 && view->isLightingWithAlbedo() && !view->isCsmLayerColoration() && allComposite) {
        return {};
    }
    return {static_cast<float>(view->getSingleMode()), digits(0), digits(8),
            (view->isLightingWithAlbedo() ? 1000000.F : 0.F) + (view->isCsmLayerColoration() ? 10000000.F : 0.F)};
}

namespace {

void gatherRasterPassConstants(uint32_t width, uint32_t height, BuiltinValues &values) {
    using U = BuiltinUniform;
    const Root *root = Root::getInstance();
    const BaseEngine *engine = BaseEngine::getCurrent().get();
    const float frames = engine ? static_cast<float>(engine->getTotalFrames()) : 0.F;
    if (root) {
        values.vec4(U::Time, root->getCumulativeTime(), root->getFrameTime(), frames, 0.F);
    } else {
        values.vec4(U::Time, 0.F, 0.F, frames, 0.F);
    }
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    values.vec4(U::ScreenSize, w, h, 1.F / w, 1.F / h);
    values.vec4(U::NativeSize, w, h, 1.F / w, 1.F / h);
    const auto *view = root ? dynamic_cast<const pipeline::DebugView *>(root->getDebugView()) : nullptr;
    const Vec4 mode = debugViewMode(view);
    values.vec4(U::DebugViewMode, mode.x, mode.y, mode.z, mode.w);
}

// The values last gathered, and for which set-up, size and layout graph.
struct GatheredPassConstants {
    uint64_t setup{0};
    uint32_t width{0};
    uint32_t height{0};
    const LayoutGraphData *layout{nullptr};
    uint32_t layoutVertices{0};
    std::optional<BuiltinValues> values;

    bool holds(uint64_t s, uint32_t w, uint32_t h, const LayoutGraphData &l) const {
        return values && setup == s && width == w && height == h && layout == &l && layoutVertices == l.numVertices();
    }
};

} // namespace

void updateRasterPassConstants(uint32_t width, uint32_t height, const LayoutGraphData *layoutGraph, RenderData &data) {
    if (!layoutGraph) return;
    BuiltinValues values(*layoutGraph);
    gatherRasterPassConstants(width, height, values);
    values.storeInto(data);
}

void updateRasterPassConstants(const RenderGraph &g, uint32_t width, uint32_t height,
                               const LayoutGraphData *layoutGraph, RenderData &data, BuiltinStore how) {
    if (!layoutGraph) return;
    thread_local GatheredPassConstants gathered;
    const uint64_t setup = g.setupSerial();
    if (!gathered.holds(setup, width, height, *layoutGraph)) {
        gathered.values.reset();
        gatherRasterPassConstants(width, height, gathered.values.emplace(*layoutGraph));
        gathered.setup = setup;
        gathered.width = width;
        gathered.height = height;
        gathered.layout = layoutGraph;
        gathered.layoutVertices = layoutGraph->numVertices();
    }
    gathered.values->storeInto(data, how);
}

} // namespace ox::render
