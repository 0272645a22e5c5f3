#include "scene/Skybox.h"

#include "core/assets/BuiltinResMgr.h"
#include "core/assets/Mesh.h"
#include "core/assets/MeshGeometry.h"
#include "core/assets/Primitives.h"
#include "core/assets/TextureCube.h"
#include "gfx/base/GFXDevice.h"
#include "shading/layouts/Define.h"
#include "scene/Ambient.h"
#include "scene/GlobalMacro.h"
#include "scene/Material.h"
#include "scene/MaterialInstance.h"
#include "scene/Model.h"
#include "scene/Pass.h"
#include "scene/SubModel.h"

namespace ox::scene {
namespace {

constexpr const char *SKYBOX_EFFECT = "pipeline/skybox";
constexpr const char *RGBE_DEFINE = "USE_RGBE_CUBEMAP";

// The HDR or LDR member of a pair, by the pipeline's current lighting mode.
TextureCube *current(const IntrusivePtr<TextureCube> &hdr, const IntrusivePtr<TextureCube> &ldr) {
    return isPipelineHDR() ? hdr.get() : ldr.get();
}

bool rgbeOf(const TextureCube *map) { return map && map->isRGBE; }

// Writes a macro unless it holds another type or already this value; true when written.
template <typename T>
bool publishMacro(render::PipelineRuntime &pipeline, const char *name, T value) {
    const MacroRecord &macros = pipeline.getMacros();
    const auto it = macros.find(name);
    if (it != macros.end() && (!std::holds_alternative<T>(it->second) || std::get<T>(it->second) == value)) {
        return false;
    }
    pipeline.setValue(name, value);
    return true;
}

void bindCube(pipeline::GlobalDSManager &manager, gfx::Device *device, uint32_t binding, TextureCube *map) {
    if (!map) return;
    manager.bindSampler(binding, device ? device->getSampler(map->getSamplerInfo()) : nullptr);
    manager.bindTexture(binding, map->getGFXTexture());
}

} // namespace

Skybox::Skybox() = default;
Skybox::~Skybox() = default;

TextureCube *Skybox::getEnvmap() const { return current(_envmapHDR, _envmapLDR); }
TextureCube *Skybox::getDiffuseMap() const { return current(_diffuseMapHDR, _diffuseMapLDR); }
TextureCube *Skybox::getReflectionMap() const { return current(_reflectionHDR, _reflectionLDR); }
TextureCube *Skybox::currentOrDefaultEnvmap() const {
    TextureCube *map = getEnvmap();
    return map ? map : _default.get();
}

bool Skybox::isRGBE() const { return rgbeOf(getEnvmap()); }

bool Skybox::isUsingConvolutionMap() const {
    const TextureCube *map = getReflectionMap();
    if (!map) map = getEnvmap();
    return map && map->isUsingOfflineMipmaps();
}

void Skybox::setEnabled(bool value) {
    _enabled = value;
    if (value) {
        activate();
    } else {
        updatePipeline();
    }
}

void Skybox::setUseIBL(bool value) {
    _useIBL = value;
    updatePipeline();
}

void Skybox::setUseDiffuseMap(bool value) {
    _useDiffuseMap = value;
    setDiffuseMaps(nullptr, nullptr);
}

void Skybox::setUseHDR(bool value) {
    if (services::PipelineSceneData *data = activeSceneData()) data->setHDR(value);
    _useHDR = value;
    setEnvMaps(_envmapHDR, _envmapLDR);
}

void Skybox::setEnvMaps(TextureCube *hdr, TextureCube *ldr) {
    const TextureCube *map = isPipelineHDR() ? hdr : ldr;
    services::PipelineSceneData *data = activeSceneData();
    if (Ambient *ambient = map && data ? data->getAmbient() : nullptr) {
        ambient->mipmapCount = static_cast<uint8_t>(map->getMipmapLevel());
    }
    storeMaps(_envmapHDR, _envmapLDR, hdr, ldr);
}

void Skybox::setDiffuseMaps(TextureCube *hdr, TextureCube *ldr) { storeMaps(_diffuseMapHDR, _diffuseMapLDR, hdr, ldr); }

void Skybox::setReflectionMaps(TextureCube *hdr, TextureCube *ldr) {
    storeMaps(_reflectionHDR, _reflectionLDR, hdr, ldr);
}

void Skybox::storeMaps(IntrusivePtr<TextureCube> &hdrSlot, IntrusivePtr<TextureCube> &ldrSlot, TextureCube *hdr,
                       TextureCube *ldr) {
    hdrSlot = hdr;
    ldrSlot = ldr;
    updateGlobalBinding();
    updatePipeline();
}

void Skybox::setEnvmap(TextureCube *map) {
    if (isPipelineHDR()) {
        setEnvMaps(map, _envmapLDR);
    } else {
        setEnvMaps(_envmapHDR, map);
    }
}

void Skybox::setDiffuseMap(TextureCube *map) {
    if (isPipelineHDR()) {
        setDiffuseMaps(map, _diffuseMapLDR);
    } else {
        setDiffuseMaps(_diffuseMapHDR, map);
    }
}

void Skybox::initialize(const SkyboxInfo &info) {
    _activated = false;
    _enabled = info._enabled;
    _useIBL = info.isUseIBL();
    _useDiffuseMap = info.isApplyDiffuseMap();
    _useHDR = info._useHDR;
}

void Skybox::activate() {
    render::PipelineRuntime *pipeline = activePipeline();
    _globalDSManager = pipeline ? pipeline->getGlobalDSManager() : nullptr;
    if (BuiltinResMgr *builtins = BuiltinResMgr::getInstance()) {
        _default = dynamic_cast<TextureCube *>(builtins->getAsset("default-cube-texture"));
    }
    if (!_model) {
        _model = new Model();
        _model->initialize();
    }
    const bool rgbe = rgbeOf(currentOrDefaultEnvmap());
    if (!_material) {
        IntrusivePtr<Material> parent = _editableMaterial ? _editableMaterial : IntrusivePtr<Material>(new Material());
        IMaterialInfo info;
        info.effectName = SKYBOX_EFFECT;
        info.defines = MacroRecord{{RGBE_DEFINE, rgbe}};
        parent->initialize(info);
        _material = new MaterialInstance(IMaterialInstanceInfo{parent, 0});
    }
    if (_enabled) {
        if (!_mesh) {
            IBoxOptions box;
            box.includeNormal = true;
            box.includeUV = true;
            box.width = 2.0F;
            box.height = 2.0F;
            box.length = 2.0F;
            _mesh = MeshUtils::createMesh(createGeometry(PrimitiveType::BOX, PrimitiveOptions{box}));
        }
        _mesh->initialize();
        const auto &subMeshes = _mesh->getRenderingSubMeshes();
        if (!subMeshes.empty()) _model->initSubModel(0, subMeshes[0], _material);
    }
    if (!getEnvmap()) setEnvmap(_default);
    if (!getDiffuseMap()) setDiffuseMap(_default);
    updateGlobalBinding();
    updatePipeline();
    _activated = true;
}

void Skybox::updateGlobalBinding() {
    if (!_globalDSManager) return;
    gfx::Device *device = Root::getInstance() ? Root::getInstance()->getDevice() : nullptr;
    TextureCube *environment = getReflectionMap();
    if (!environment) environment = currentOrDefaultEnvmap();
    bindCube(*_globalDSManager, device, pipeline::ENVIRONMENT::DESCRIPTOR.binding, environment);
    TextureCube *diffuse = getDiffuseMap();
    bindCube(*_globalDSManager, device, pipeline::DIFFUSEMAP::DESCRIPTOR.binding, diffuse ? diffuse : _default.get());
    _globalDSManager->update();
}

void Skybox::updateSubModes() const {
    if (!_model) return;
    for (const auto &subModel : _model->getSubModels()) subModel->update();
}

void Skybox::updatePipeline() const {
    TextureCube *envmap = getEnvmap();
    if (_enabled && _material) {
        _material->setPropertyTextureBase("environmentMap", currentOrDefaultEnvmap());
        _material->recompileShaders(MacroRecord{{RGBE_DEFINE, rgbeOf(envmap)}});
        if (_model) {
            _model->setSubModelMaterial(0, _material);
            updateSubModes();
        }
    }
    render::PipelineRuntime *pipeline = activePipeline();
    if (!pipeline) return;

    const int32_t useIBL = _useIBL ? (rgbeOf(envmap) ? 2 : 1) : 0;
    const int32_t useDiffuseMap = _useIBL && _useDiffuseMap && getDiffuseMap() ? useIBL : 0;
    bool changed = publishMacro(*pipeline, "OX_USE_IBL", useIBL);
    changed = publishMacro(*pipeline, "OX_USE_DIFFUSEMAP", useDiffuseMap) || changed;
    changed = publishMacro(*pipeline, "OX_USE_HDR", _useHDR) || changed;
    changed = publishMacro(*pipeline, "OX_IBL_CONVOLUTED", isUsingConvolutionMap()) || changed;

    if (_enabled && _model && _material) _model->setSubModelMaterial(0, _material);
    if (changed && _activated) Root::getInstance()->onGlobalPipelineStateChanged();
}

} // namespace ox::scene
