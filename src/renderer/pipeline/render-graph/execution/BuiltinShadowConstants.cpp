#include "renderer/pipeline/render-graph/execution/BuiltinShadowConstants.h"

#include <algorithm>
#include <optional>

#include "base/Log.h"
#include "core/PipelineRuntime.h"
#include "core/assets/BuiltinResMgr.h"
#include "core/assets/TextureCube.h"
#include "core/scene-graph/Node.h"
#include "math/Mat4.h"
#include "math/Vec4.h"
#include "gfx/base/GFXDevice.h"
#include "shading/layouts/Define.h"
#include "renderer/pipeline/classic/CSMLayers.h"
#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/render-graph/execution/BuiltinShadowMap.h"
#include "renderer/pipeline/render-graph/execution/ExecutionPipeline.h"
#include "renderer/pipeline/render-graph/records/BuiltinUniforms.h"
#include "renderer/pipeline/render-graph/records/RenderDataWriters.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/PunctualLights.h"
#include "scene/RenderScene.h"
#include "scene/Shadows.h"
#include "scene/Skybox.h"

namespace ox::render {

namespace {

// Cascade layers a light can have; a level count script set beyond it is cut to it.
constexpr uint32_t MAX_CASCADES = pipeline::CSMLayers::LEVEL_COUNT;

using U = BuiltinUniform;

// Gathers a setter's values and stores them together when it goes (see BuiltinValues); the
// array values are written straight away.
struct Writer {
    Writer(const LayoutGraphData &layout, RenderData &data) : layout(layout), data(data), values(layout) {}
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;
    ~Writer() { values.storeInto(data); }

    const LayoutGraphData &layout;
    RenderData &data;
    BuiltinValues values;
    uint32_t id(U name) const { return builtinUniformID(layout, name); }
    void vec4(U name, float x, float y, float z, float w) { values.vec4(name, x, y, z, w); }
    void mat4(U name, const Mat4 &m) { values.mat4(name, m); }
    void projection(const Mat4 &p) {
        vec4(U::ShadowProjDepthInfo, p.m[10], p.m[14], p.m[11], p.m[15]);
        vec4(U::ShadowProjInfo, p.m[0], p.m[5], 1.F / p.m[0], 1.F / p.m[5]);
    }
    // One light camera: view, projection infos and view-projection.
    void lightCamera(const Mat4 &view, const Mat4 &proj, const Mat4 &viewProj) {
        mat4(U::MatLightView, view);
        projection(proj);
        mat4(U::MatLightViewProj, viewProj);
    }
    void shadowColor(const scene::Shadows &shadows) {
        const Vec4 &c = shadows.getShadowColor4f();
        vec4(U::ShadowColor, c.x, c.y, c.z, c.w);
    }
    void planarPlane(const scene::Shadows &shadows) {
        Vec3 n = shadows.normal;
        n.normalize();
        vec4(U::PlanarNDInfo, n.x, n.y, n.z, -shadows.distance);
    }
};

// 0 when depth can be stored in a 32-bit float target, else 1 (packed into RGBA8).
float packingOf(const gfx::Device &device) { return pipeline::supportsR32FloatTexture(&device) ? 0.F : 1.F; }

float pcfRadius(const scene::Shadows &shadows, uint32_t pcf) {
    return pcf >= 1 && pcf <= 3 ? static_cast<float>(pcf) / (shadows.size.x * 0.5F) : 0.F;
}

struct LightCamera {
    Mat4 view;
    Mat4 proj;
};

// A spot light's shadow camera looks along its node; none without a node to place it.
std::optional<LightCamera> spotCamera(const gfx::Device &device, const scene::SpotLight &spot) {
    if (!spot.node) return std::nullopt;
    LightCamera camera{spot.node->getWorldMatrix().getInversed(), Mat4()};
    const gfx::DeviceCaps &caps = device.getCapabilities();
    Mat4::createPerspective(spot.angle, 1.F, 0.001F, spot.range, true, caps.clipSpaceMinZ, caps.clipSpaceSignY, 0,
                            &camera.proj);
    return camera;
}

void writeSingleMap(Writer &w, const pipeline::PipelineSceneData &sceneData, const scene::DirectionalLight &light,
                    float packing) {
    const pipeline::CSMLayers *layers = sceneData.getCSMLayers();
    const pipeline::ShadowTransformInfo *special = layers ? layers->getSpecialLayer() : nullptr;
    if (special) w.lightCamera(special->getMatShadowView(), special->getMatShadowProj(), special->getMatShadowViewProj());
    w.vec4(U::ShadowNFLSInfo, light.shadowNear, light.shadowFar, 0.F, 1.F - light.shadowSaturation);
    w.vec4(U::ShadowLPNNInfo, 0.F, packing, light.shadowNormalBias, 0.F);
}

void writeCascades(Writer &w, const pipeline::PipelineSceneData &sceneData, const scene::Shadows &shadows,
                   const scene::DirectionalLight &light, float packing) {
    const uint32_t n = std::min(light.csmLevel, MAX_CASCADES);
    const pipeline::CSMLayers *layers = sceneData.getCSMLayers();
    static constexpr U VEC4_ARRAYS[] = {U::CsmViewDir0, U::CsmViewDir1,      U::CsmViewDir2,
                                        U::CsmAtlas,    U::CsmProjDepthInfo, U::CsmProjInfo};
    for (const U name : VEC4_ARRAYS) setVec4ArraySizeByID(w.data, w.id(name), n);
    setMat4ArraySizeByID(w.data, w.id(U::MatCSMViewProj), n);
    const float pcf = pcfRadius(shadows, light.shadowPcf);
    float splits[MAX_CASCADES] = {};
    for (uint32_t i = 0; i < n; ++i) {
        const pipeline::CSMLayerInfo *layer = layers ? layers->getLayer(i) : nullptr;
        if (!layer) continue;
        const Mat4 &v = layer->getMatShadowView();
        const Mat4 &p = layer->getMatShadowProj();
        auto elem = [&](U name, float x, float y, float z, float ww) {
            setVec4ArrayElemByID(w.data, w.id(name), builtinUniformName(name), Vec4(x, y, z, ww), i);
        };
        elem(U::CsmViewDir0, v.m[0], v.m[4], v.m[8], pcf);
        elem(U::CsmViewDir1, v.m[1], v.m[5], v.m[9], layer->getSplitCameraNear());
        elem(U::CsmViewDir2, v.m[2], v.m[6], v.m[10], layer->getSplitCameraFar());
        const Vec4 &atlas = layer->getCSMAtlas();
        elem(U::CsmAtlas, atlas.x, atlas.y, atlas.z, atlas.w);
        setMat4ArrayElemByID(w.data, w.id(U::MatCSMViewProj), builtinUniformName(U::MatCSMViewProj),
                             layer->getMatShadowViewProj(), i);
        elem(U::CsmProjDepthInfo, p.m[10], p.m[14], p.m[11], p.m[15]);
        elem(U::CsmProjInfo, p.m[0], p.m[5], 1.F / p.m[0], 1.F / p.m[5]);
        splits[i] = layer->getSplitCameraFar() / light.shadowDistance;
    }
    w.vec4(U::CsmSplitsInfo, splits[0], splits[1], splits[2], splits[3]);
    w.vec4(U::ShadowNFLSInfo, 0.F, 0.F, 0.F, 1.F - light.shadowSaturation);
    w.vec4(U::ShadowLPNNInfo, 0.F, packing, light.shadowNormalBias, static_cast<float>(n));
}

// The layer of the cached cascades a directional light's shadow pass draws, with its depth
// range and the level value shaders read.
struct ChosenLayer {
    const BuiltinShadowLayer *layer;
    float nearZ;
    float farZ;
    float levelValue;
};

std::optional<ChosenLayer> chooseLayer(const BuiltinCascadedShadowMap &csm, const scene::DirectionalLight &light,
                                       uint32_t level) {
    if (light.shadowFixedArea) return ChosenLayer{&csm.specialLayer, light.shadowNear, light.shadowFar, 0.F};
    if (light.csmLevel != 1) {
        OX_FAIL_IF(level >= csm.layers.size(), std::nullopt,
                   "shadow constants: no cascade %u, only %zu", level, csm.layers.size());
        const BuiltinShadowLayer &layer = csm.layers[level];
        return ChosenLayer{&layer, layer.splitCameraNear, layer.splitCameraFar, static_cast<float>(light.csmLevel)};
    }
    return ChosenLayer{&csm.specialLayer, 0.1F, csm.specialLayer.shadowCameraFar, 1.F};
}

const pipeline::PipelineSceneData *sceneDataOf(const PipelineRuntime &runtime) {
    return static_cast<const pipeline::PipelineSceneData *>(runtime.getPipelineSceneData());
}

const scene::DirectionalLight *mainLightOf(const scene::Camera *camera) {
    const auto *scene = camera ? static_cast<const scene::RenderScene *>(camera->scene) : nullptr;
    return scene ? scene->getMainLight() : nullptr;
}

// The device and scene data a setter needs, or a log line under the operation's name.
template <class Fn>
void withPipeline(const char *operation, const PipelineRuntime *runtime, const void *object, Fn &&fn) {
    gfx::Device *device = runtime ? runtime->getDevice() : nullptr;
    const pipeline::PipelineSceneData *sceneData = runtime ? sceneDataOf(*runtime) : nullptr;
    if (!object) {
        OX_LOGE("%s: no camera or light given, nothing written", operation);
    } else if (!device || !sceneData) {
        OX_LOGE("%s: the pipeline has no device or scene data, nothing written", operation);
    } else {
        fn(*device, *sceneData);
    }
}

void bindCube(gfx::Device &device, Writer &w, const char *name, const TextureCube *cube) {
    if (!cube) return;
    setTextureImpl(w.data, w.layout, name, cube->getGFXTexture());
    setSamplerImpl(w.data, w.layout, name, device.getSampler(cube->getSamplerInfo()));
}

} // namespace

void setShadowUBOView(gfx::Device &device, const LayoutGraphData &layoutGraph,
                      const pipeline::PipelineSceneData &sceneData, const scene::DirectionalLight &mainLight,
                      RenderData &data) {
    const scene::Shadows *shadows = sceneData.getShadows();
    if (!shadows || !shadows->enabled) return;
    Writer w{layoutGraph, data};
    if (shadows->type != scene::ShadowType::SHADOW_MAP) {
        w.planarPlane(*shadows);
        w.vec4(U::ShadowWHPBInfo, 0.F, 0.F, 0.F, shadows->planeBias);
    } else if (mainLight.shadowEnabled) {
        const float packing = packingOf(device);
        if (mainLight.shadowFixedArea || mainLight.csmLevel == 1 || !sceneData.isCsmSupported()) {
            writeSingleMap(w, sceneData, mainLight, packing);
        } else {
            writeCascades(w, sceneData, *shadows, mainLight, packing);
        }
        w.vec4(U::ShadowWHPBInfo, shadows->size.x, shadows->size.y, static_cast<float>(mainLight.shadowPcf),
               mainLight.shadowBias);
    }
    w.shadowColor(*shadows);
}

void setShadowUBOLightView(gfx::Device &device, const LayoutGraphData &layoutGraph,
                           const pipeline::PipelineSceneData &sceneData, const BuiltinCascadedShadowMap *csm,
                           const scene::Light &light, uint32_t level, RenderData &data) {
    const scene::Shadows *shadows = sceneData.getShadows();
    if (!shadows) return;
    Writer w{layoutGraph, data};
    const float packing = packingOf(device);
    if (light.type == scene::LightType::SPOT) {
        const auto &spot = static_cast<const scene::SpotLight &>(light);
        const auto camera = shadows->enabled && spot.shadowEnabled ? spotCamera(device, spot) : std::nullopt;
        if (camera) {
            w.mat4(U::MatLightView, camera->view);
            w.mat4(U::MatLightViewProj, camera->proj * camera->view);
            w.vec4(U::ShadowNFLSInfo, 0.01F, spot.range, 0.F, 0.F);
            w.vec4(U::ShadowWHPBInfo, shadows->size.x, shadows->size.y, spot.shadowPcf, spot.shadowBias);
            w.vec4(U::ShadowLPNNInfo, 2.F, packing, spot.shadowNormalBias, 0.F);
        }
    } else if (light.type == scene::LightType::DIRECTIONAL) {
        const auto &sun = static_cast<const scene::DirectionalLight &>(light);
        const bool lit = shadows->enabled && sun.shadowEnabled && shadows->type == scene::ShadowType::SHADOW_MAP;
        if (const auto chosen = lit && csm ? chooseLayer(*csm, sun, level) : std::nullopt) {
            const BuiltinShadowLayer &layer = *chosen->layer;
            w.lightCamera(layer.shadowView, layer.shadowProj, layer.shadowViewProj);
            w.vec4(U::ShadowNFLSInfo, chosen->nearZ, chosen->farZ, 0.F, 1.F - sun.shadowSaturation);
            w.vec4(U::ShadowLPNNInfo, 0.F, packing, sun.shadowNormalBias, chosen->levelValue);
            w.vec4(U::ShadowWHPBInfo, shadows->size.x, shadows->size.y, static_cast<float>(sun.shadowPcf),
                   sun.shadowBias);
        }
    }
    w.shadowColor(*shadows);
}

void setPunctualLightShadowUBO(gfx::Device &device, const LayoutGraphData &layoutGraph,
                               const pipeline::PipelineSceneData &sceneData, const scene::DirectionalLight *mainLight,
                               const scene::Light &light, RenderData &data) {
    const scene::Shadows *shadows = sceneData.getShadows();
    if (!shadows) return;
    Writer w{layoutGraph, data};
    const float packing = packingOf(device);
    if (mainLight) w.planarPlane(*shadows);
    switch (light.type) {
    case scene::LightType::POINT:
    case scene::LightType::SPHERE:
        w.vec4(U::ShadowWHPBInfo, shadows->size.x, shadows->size.y, 1.F, 0.F);
        w.vec4(U::ShadowLPNNInfo, light.type == scene::LightType::POINT ? 3.F : 1.F, packing, 0.F, 0.F);
        break;
    case scene::LightType::SPOT: {
        const auto &spot = static_cast<const scene::SpotLight &>(light);
        const auto camera = spotCamera(device, spot);
        if (!camera) break;
        w.mat4(U::MatLightView, camera->view);
        w.mat4(U::MatLightViewProj, camera->proj * camera->view);
        w.vec4(U::ShadowNFLSInfo, 0.1F, spot.range, 0.F, 0.F);
        w.vec4(U::ShadowWHPBInfo, shadows->size.x, shadows->size.y, spot.shadowPcf, spot.shadowBias);
        w.vec4(U::ShadowLPNNInfo, 2.F, packing, spot.shadowNormalBias, 0.F);
        const Mat4 q = camera->proj.getInversed();
        w.vec4(U::ShadowInvProjDepthInfo, q.m[10], q.m[14], q.m[11], q.m[15]);
        w.projection(camera->proj);
        break;
    }
    default:
        break;
    }
}

void setLegacyTextureUBOView(gfx::Device &device, const LayoutGraphData &layoutGraph,
                             const pipeline::PipelineSceneData &sceneData, RenderData &data) {
    Writer w{layoutGraph, data};
    const scene::Skybox *skybox = sceneData.getSkybox();
    BuiltinResMgr *builtins = BuiltinResMgr::getInstance();
    const auto *fallback = builtins ? dynamic_cast<const TextureCube *>(builtins->getAsset("default-cube-texture"))
                                    : nullptr;
    const TextureCube *environment = skybox ? skybox->getReflectionMap() : nullptr;
    if (!environment && skybox) environment = skybox->getEnvmap();
    bindCube(device, w, "ox_environment", environment ? environment : fallback);
    const TextureCube *diffuse = skybox ? skybox->getDiffuseMap() : nullptr;
    bindCube(device, w, "ox_diffuseMap", diffuse ? diffuse : fallback);

    constexpr auto CLAMP = gfx::Address::CLAMP;
    const gfx::SamplerInfo shadowInfo{gfx::Filter::POINT, gfx::Filter::POINT, gfx::Filter::NONE, CLAMP, CLAMP, CLAMP,
                                      0, gfx::ComparisonFunc::ALWAYS};
    gfx::Sampler *shadowSampler = device.getSampler(shadowInfo);
    setSamplerImpl(data, layoutGraph, "ox_shadowMap", shadowSampler);
    setSamplerImpl(data, layoutGraph, "ox_spotShadowMap", shadowSampler);
}

void writeDirectionalLightConstants(const char *operation, const PipelineRuntime *runtime,
                                    const scene::DirectionalLight *light, const LayoutGraphData &layoutGraph,
                                    RenderData &data) {
    withPipeline(operation, runtime, light, [&](gfx::Device &device, const pipeline::PipelineSceneData &sceneData) {
        setShadowUBOView(device, layoutGraph, sceneData, *light, data);
    });
}

void writePunctualLightConstants(const char *operation, const PipelineRuntime *runtime, const scene::Light *light,
                                 const scene::Camera *camera, const LayoutGraphData &layoutGraph, RenderData &data) {
    withPipeline(operation, runtime, light, [&](gfx::Device &device, const pipeline::PipelineSceneData &sceneData) {
        setPunctualLightShadowUBO(device, layoutGraph, sceneData, mainLightOf(camera), *light, data);
    });
}

void writeDirectionalLightFrustumConstants(const char *operation, PipelineRuntime *runtime,
                                           const scene::Camera *camera, const scene::DirectionalLight *light,
                                           uint32_t level, const LayoutGraphData &layoutGraph, RenderData &data) {
    auto *native = dynamic_cast<ExecutionPipeline *>(runtime);
    OX_FAIL_IF(runtime && !native, , "%s: the pipeline is not the render-graph pipeline, nothing written", operation);
    withPipeline(operation, runtime, camera && light ? light : nullptr,
                 [&](gfx::Device &device, const pipeline::PipelineSceneData &sceneData) {
                     const BuiltinCascadedShadowMap *csm = getBuiltinShadowCSM(*native, *camera, light);
                     setShadowUBOLightView(device, layoutGraph, sceneData, csm, *light, level, data);
                 });
}

void writeSpotLightFrustumConstants(const char *operation, const PipelineRuntime *runtime,
                                    const scene::SpotLight *light, const LayoutGraphData &layoutGraph,
                                    RenderData &data) {
    withPipeline(operation, runtime, light, [&](gfx::Device &device, const pipeline::PipelineSceneData &sceneData) {
        setShadowUBOLightView(device, layoutGraph, sceneData, nullptr, *light, 0, data);
    });
}

} // namespace ox::render
