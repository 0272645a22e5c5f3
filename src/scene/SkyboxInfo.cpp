#include "base/Debug.h"
#include "core/assets/TextureCube.h"
#include "scene/Ambient.h"
#include "scene/GlobalMacro.h"
#include "scene/Material.h"
#include "scene/MaterialInstance.h"
#include "scene/Pass.h"
#include "scene/Skybox.h"

namespace ox::scene {
namespace {

constexpr uint32_t DIFFUSE_MAP_LOST = 15000;   // diffuse lighting asked, the new mode has no diffuse map
constexpr uint32_t ENVMAP_MISSING = 15001;     // image-based lighting asked without an environment map
constexpr uint32_t DEFAULT_DIFFUSE_MAP = 15002; // the diffuse map is the built-in placeholder

IntrusivePtr<TextureCube> &currentSlot(IntrusivePtr<TextureCube> &hdr, IntrusivePtr<TextureCube> &ldr) {
    return isPipelineHDR() ? hdr : ldr;
}

void setSceneHDR(bool value) {
    if (services::PipelineSceneData *data = activeSceneData()) data->setHDR(value);
}

// Image-based lighting off on the runtime object.
void switchIBLOff(Skybox &resource) {
    resource.setUseDiffuseMap(false);
    resource.setUseIBL(false);
}

} // namespace

TextureCube *SkyboxInfo::getEnvmap() const { return isPipelineHDR() ? _envmapHDR.get() : _envmapLDR.get(); }
TextureCube *SkyboxInfo::getDiffuseMap() const {
    return isPipelineHDR() ? _diffuseMapHDR.get() : _diffuseMapLDR.get();
}
TextureCube *SkyboxInfo::getReflectionMap() const {
    return isPipelineHDR() ? _reflectionHDR.get() : _reflectionLDR.get();
}

void SkyboxInfo::applyPairs() {
    _resource->setEnvMaps(_envmapHDR, _envmapLDR);
    _resource->setDiffuseMaps(_diffuseMapHDR, _diffuseMapLDR);
    _resource->setReflectionMaps(_reflectionHDR, _reflectionLDR);
}

void SkyboxInfo::activate(Skybox *resource) {
    _resource = resource;
    setSceneHDR(_useHDR);
    if (!resource) return;
    resource->initialize(*this);
    setEnvLightingType(_envLightingType);
    applyPairs();
    resource->setSkyboxMaterial(_editableMaterial);
    resource->setRotationAngle(_rotationAngle);
    resource->activate();
}

void SkyboxInfo::setEnabled(bool value) {
    _enabled = value;
    if (_resource) _resource->setEnabled(value);
}

void SkyboxInfo::setUseIBL(bool value) {
    if (_resource) _resource->setUseIBL(value);
}

void SkyboxInfo::setApplyDiffuseMap(bool value) {
    if (_resource) _resource->setUseDiffuseMap(value);
}

void SkyboxInfo::setEnvLightingType(EnvironmentLightingType type) {
    if (type != EnvironmentLightingType::HEMISPHERE_DIFFUSE && !getEnvmap()) {
        if (_resource) {
            _resource->setUseIBL(false);
            _resource->setUseDiffuseMap(false);
        }
        _envLightingType = EnvironmentLightingType::HEMISPHERE_DIFFUSE;
        debug::warnID(ENVMAP_MISSING);
        return;
    }
    if (_resource) {
        switch (type) {
        case EnvironmentLightingType::DIFFUSEMAP_WITH_REFLECTION:
            _resource->setUseIBL(true);
            _resource->setUseDiffuseMap(true);
            break;
        case EnvironmentLightingType::AUTOGEN_HEMISPHERE_DIFFUSE_WITH_REFLECTION:
            _resource->setUseIBL(true);
            _resource->setUseDiffuseMap(false);
            break;
        case EnvironmentLightingType::HEMISPHERE_DIFFUSE:
            _resource->setUseIBL(false);
            _resource->setUseDiffuseMap(false);
            break;
        default:
            break;
        }
    }
    _envLightingType = type;
}

void SkyboxInfo::setUseHDR(bool value) {
    setSceneHDR(value);
    _useHDR = value;
    if (!_resource) return;
    // The runtime object's slots of the new mode become this object's current slots. They are
    // read before any is written: setting the environment map drops the runtime object's
    // diffuse maps, and reading after it would lose the new mode's diffuse map every time.
    const IntrusivePtr<TextureCube> envmap(_resource->getEnvmap());
    const IntrusivePtr<TextureCube> diffuse(_resource->getDiffuseMap());
    const IntrusivePtr<TextureCube> reflection(_resource->getReflectionMap());
    setEnvmap(envmap);
    setDiffuseMap(diffuse);
    setReflectionMap(reflection);
    if (_envLightingType == EnvironmentLightingType::DIFFUSEMAP_WITH_REFLECTION) {
        const TextureCube *current = getDiffuseMap();
        if (!current) {
            _envLightingType = EnvironmentLightingType::AUTOGEN_HEMISPHERE_DIFFUSE_WITH_REFLECTION;
            debug::warnID(DIFFUSE_MAP_LOST);
        } else if (current->isDefault) {
            debug::warnID(DEFAULT_DIFFUSE_MAP);
        }
    }
    _resource->setUseHDR(_useHDR);
}

void SkyboxInfo::setEnvmap(TextureCube *map) {
    IntrusivePtr<TextureCube> held(map); // the slots below may drop the last other holder
    currentSlot(_envmapHDR, _envmapLDR) = held;
    currentSlot(_reflectionHDR, _reflectionLDR) = nullptr;
    if (!held) {
        currentSlot(_diffuseMapHDR, _diffuseMapLDR) = nullptr;
        if (_resource) switchIBLOff(*_resource);
        setEnvLightingType(EnvironmentLightingType::HEMISPHERE_DIFFUSE);
        debug::warnID(ENVMAP_MISSING);
    }
    if (!_resource) return;
    applyPairs();
    _resource->setUseDiffuseMap(isApplyDiffuseMap());
    _resource->setEnvmap(held);
}

void SkyboxInfo::setDiffuseMap(TextureCube *map) {
    currentSlot(_diffuseMapHDR, _diffuseMapLDR) = map;
    if (_resource) _resource->setDiffuseMaps(_diffuseMapHDR, _diffuseMapLDR);
}

void SkyboxInfo::setReflectionMap(TextureCube *map) {
    currentSlot(_reflectionHDR, _reflectionLDR) = map;
    if (_resource) _resource->setReflectionMaps(_reflectionHDR, _reflectionLDR);
}

void SkyboxInfo::setRotationAngle(float angle) {
    _rotationAngle = angle;
    if (_resource) _resource->setRotationAngle(angle);
}

void SkyboxInfo::setSkyboxMaterial(Material *material) {
    _editableMaterial = material;
    if (_resource) _resource->setSkyboxMaterial(material);
}

void SkyboxInfo::setMaterialProperty(const std::string &name, const MaterialPropertyVariant &value,
                                     int32_t passIndex) {
    if (!_resource || !_resource->isEnabled()) return;
    MaterialInstance *material = _resource->getMaterial();
    if (!material) return;
    material->setProperty(name, value, passIndex);
    if (const auto &passes = material->getPasses()) {
        for (const auto &pass : *passes) pass->update();
    }
}

void SkyboxInfo::updateEnvMap(TextureCube *map) {
    if (!map) {
        if (_resource) switchIBLOff(*_resource);
        setEnvLightingType(EnvironmentLightingType::HEMISPHERE_DIFFUSE);
    }
    if (!_resource) return;
    applyPairs();
    _resource->setEnvmap(map);
}

} // namespace ox::scene
