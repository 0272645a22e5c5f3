#include "renderer/pipeline/classic/PipelineSceneData.h"

#include <array>
#include <string>

#include "gi/light-probe/LightProbe.h"
#include "gfx/base/GFXBuffer.h"
#include "gfx/base/GFXDevice.h"
#include "gfx/base/GFXFramebuffer.h"
#include "gfx/base/GFXInputAssembler.h"
#include "renderer/pipeline/classic/CSMLayers.h"
#include "scene/Ambient.h"
#include "scene/Fog.h"
#include "scene/Material.h"
#include "scene/Model.h"
#include "scene/Octree.h"
#include "scene/Pass.h"
#include "scene/PostSettings.h"
#include "scene/Shadows.h"
#include "scene/Skin.h"
#include "scene/Skybox.h"

namespace ox::pipeline {

namespace {

// A unit cube from -1 to 1: eight corners, twelve triangles.
constexpr std::array<float, 24> OCCLUSION_CUBE_CORNERS{-1, -1, -1, 1, -1, -1, -1, 1, -1, 1, 1, -1,
                                                       -1, -1, 1,  1, -1, 1,  -1, 1, 1,  1, 1, 1};
constexpr std::array<uint16_t, 36> OCCLUSION_CUBE_INDICES{0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 1, 3, 7, 1, 7, 5,
                                                          0, 4, 6, 0, 6, 2, 0, 1, 5, 0, 5, 4, 2, 6, 7, 2, 7, 3};

gfx::Buffer *newFilledBuffer(gfx::Device *device, gfx::BufferUsageBit usage, uint32_t size, uint32_t stride,
                             const void *data) {
    gfx::BufferInfo info;
    info.usage = usage | gfx::BufferUsageBit::TRANSFER_DST;
    info.memUsage = gfx::MemoryUsageBit::DEVICE;
    info.size = size;
    info.stride = stride;
    gfx::Buffer *buffer = device->createBuffer(info);
    buffer->update(data, size);
    return buffer;
}

IntrusivePtr<Material> newBuiltinMaterial(const std::string &name, const char *effect,
                                          std::optional<uint32_t> technique = std::nullopt) {
    IMaterialInfo info;
    info.effectName = effect;
    info.technique = technique;
    IntrusivePtr<Material> material(new Material());
    material->setName(name);
    material->initialize(info);
    return material;
}

// The first pass of the material and its shader variant, when it has one.
void takeFirstPass(const Material &material, scene::Pass *&pass, gfx::Shader *&shader) {
    const auto &passes = material.getPasses();
    if (!passes || passes->empty()) return;
    pass = (*passes)[0];
    shader = pass->getShaderVariant();
}

} // namespace

PipelineSceneData::PipelineSceneData()
: _fog(std::make_unique<scene::Fog>()),
  _ambient(std::make_unique<scene::Ambient>()),
  _skybox(std::make_unique<scene::Skybox>()),
  _shadows(std::make_unique<scene::Shadows>()),
  _csmLayers(std::make_unique<CSMLayers>()),
  _octree(std::make_unique<scene::Octree>()),
  _lightProbes(std::make_unique<gi::LightProbes>()),
  _skin(std::make_unique<scene::Skin>()),
  _postSettings(std::make_unique<scene::PostSettings>()) {
    _shadowFrameBufferMap.max_load_factor(1.0F);
}

PipelineSceneData::~PipelineSceneData() {
    _fog.reset();
    _ambient.reset();
    _skybox.reset();
    _shadows.reset();
    _octree.reset();
    _csmLayers.reset();
    _lightProbes.reset();
    _skin.reset();
    _postSettings.reset();
}

void PipelineSceneData::activate(gfx::Device *device) { _device = device; }

void PipelineSceneData::destroy() {
    _shadowFrameBufferMap.clear();
    _validPunctualLights.clear();
    _occlusionQueryInputAssembler = nullptr;
    _occlusionQueryVertexBuffer = nullptr;
    _occlusionQueryIndexBuffer = nullptr;
    _standardSkinModel = nullptr;
    _skinMaterialModel = nullptr;
}

services::Model *PipelineSceneData::getEnabledSkyboxModel() const {
    return _skybox->isEnabled() ? _skybox->getModel() : nullptr;
}

bool PipelineSceneData::hasPlanarShadows() const {
    return _shadows->enabled && _shadows->type == scene::ShadowType::PLANAR;
}

void PipelineSceneData::setShadowFramebuffer(const scene::Light *light, gfx::Framebuffer *framebuffer) {
    _shadowFrameBufferMap[light] = framebuffer;
}

void PipelineSceneData::setStandardSkinModel(scene::Model *model) { _standardSkinModel = model; }

void PipelineSceneData::setSkinMaterialModel(scene::Model *model) { _skinMaterialModel = model; }

void PipelineSceneData::initOcclusionQuery() {
    gfx::Device *device = _device ? _device : gfx::Device::getInstance();
    _occlusionQueryVertexBuffer = newFilledBuffer(device, gfx::BufferUsageBit::VERTEX, sizeof(OCCLUSION_CUBE_CORNERS),
                                                  3 * sizeof(float), OCCLUSION_CUBE_CORNERS.data());
    _occlusionQueryIndexBuffer = newFilledBuffer(device, gfx::BufferUsageBit::INDEX, sizeof(OCCLUSION_CUBE_INDICES),
                                                 sizeof(uint16_t), OCCLUSION_CUBE_INDICES.data());
    gfx::InputAssemblerInfo info;
    info.attributes.push_back({"a_position", gfx::Format::RGB32F, false, 0, false, 0});
    info.vertexBuffers.push_back(_occlusionQueryVertexBuffer);
    info.indexBuffer = _occlusionQueryIndexBuffer;
    _occlusionQueryInputAssembler = device->createInputAssembler(info);
    if (_occlusionQueryMaterial) return;
    _occlusionQueryMaterial = newBuiltinMaterial("default-occlusion-query-material", "internal/builtin-occlusion-query");
    takeFirstPass(*_occlusionQueryMaterial, _occlusionQueryPass, _occlusionQueryShader);
}

void PipelineSceneData::initGeometryRenderer() {
    constexpr uint32_t TECHNIQUES = 6;
    _geometryRendererMaterials.resize(TECHNIQUES);
    for (uint32_t i = 0; i < TECHNIQUES; ++i) {
        _geometryRendererMaterials[i] = newBuiltinMaterial("geometry-renderer-material-" + std::to_string(i),
                                                           "internal/builtin-geometry-renderer", i);
        const auto &passes = _geometryRendererMaterials[i]->getPasses();
        if (!passes) continue;
        for (const auto &pass : *passes) {
            _geometryRendererPasses.push_back(pass);
            _geometryRendererShaders.push_back(pass->getShaderVariant());
        }
    }
}

void PipelineSceneData::initDebugRenderer() {
    if (_debugRendererMaterial) return;
    _debugRendererMaterial = newBuiltinMaterial("default-debug-renderer-material", "internal/builtin-debug-renderer");
    takeFirstPass(*_debugRendererMaterial, _debugRendererPass, _debugRendererShader);
}

} // namespace ox::pipeline
