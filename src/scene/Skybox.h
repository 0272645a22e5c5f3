#pragma once

#include <cstdint>
#include <string>

#include "base/Ptr.h"
#include "core/RenderServices.h"
#include "core/assets/MaterialProperty.h"
#include "scene/ResourceLink.h"

namespace ox {
class Material;
class MaterialInstance;
class Mesh;
class TextureCube;
namespace pipeline {
class GlobalDSManager;
}
} // namespace ox

namespace ox::scene {

class Model;
class SkyboxInfo;

// How much image-based lighting the scene uses: none, the environment map, or the environment
// map plus a diffuse map.
enum class EnvironmentLightingType : uint32_t { HEMISPHERE_DIFFUSE = 0, AUTOGEN_HEMISPHERE_DIFFUSE_WITH_REFLECTION = 1, DIFFUSEMAP_WITH_REFLECTION = 2 };

// The sky the pipelines draw and sample for image-based lighting. Every map is kept for both
// lighting modes; reads pick the copy of the pipeline's current mode. It publishes the lighting
// macros and binds its maps into the global set, both only while the root has a pipeline.
class Skybox {
public:
    Skybox();
    Skybox(const Skybox &) = delete;
    Skybox &operator=(const Skybox &) = delete;
    ~Skybox();

    // Clears the records that drive this object when it ends.
    ResourceAnchor anchor;

    void initialize(const SkyboxInfo &info);
    void activate();
    void updatePipeline() const;
    void updateGlobalBinding();
    void updateSubModes() const;

    void setEnvMaps(TextureCube *hdr, TextureCube *ldr);
    void setDiffuseMaps(TextureCube *hdr, TextureCube *ldr);
    void setReflectionMaps(TextureCube *hdr, TextureCube *ldr);
    void setEnvmap(TextureCube *map);
    void setDiffuseMap(TextureCube *map);
    TextureCube *getEnvmap() const;
    TextureCube *getDiffuseMap() const;
    TextureCube *getReflectionMap() const;
    bool isRGBE() const;
    bool isUsingConvolutionMap() const;
    void setSkyboxMaterial(Material *material) { _editableMaterial = material; }
    Material *getSkyboxMaterial() const { return _editableMaterial; }
    void setRotationAngle(float angle) { _rotationAngle = angle; }
    float getRotationAngle() const { return _rotationAngle; }
    Model *getModel() const { return _model; }
    MaterialInstance *getMaterial() const { return _material; }

    bool isEnabled() const { return _enabled; }
    void setEnabled(bool value);
    bool isUseIBL() const { return _useIBL; }
    void setUseIBL(bool value);
    bool isUseHDR() const { return _useHDR; }
    void setUseHDR(bool value);
    bool isUseDiffuseMap() const { return _useDiffuseMap; }
    void setUseDiffuseMap(bool value);

private:
    TextureCube *currentOrDefaultEnvmap() const;
    void storeMaps(IntrusivePtr<TextureCube> &hdrSlot, IntrusivePtr<TextureCube> &ldrSlot, TextureCube *hdr,
                   TextureCube *ldr);

    IntrusivePtr<TextureCube> _envmapLDR;
    IntrusivePtr<TextureCube> _envmapHDR;
    IntrusivePtr<TextureCube> _diffuseMapLDR;
    IntrusivePtr<TextureCube> _diffuseMapHDR;
    IntrusivePtr<TextureCube> _reflectionHDR;
    IntrusivePtr<TextureCube> _reflectionLDR;
    pipeline::GlobalDSManager *_globalDSManager{nullptr};
    IntrusivePtr<Model> _model;
    IntrusivePtr<Mesh> _mesh;
    IntrusivePtr<MaterialInstance> _material;
    IntrusivePtr<TextureCube> _default;
    bool _enabled{false};
    bool _useIBL{false};
    bool _useHDR{true};
    bool _useDiffuseMap{false};
    bool _activated{false};
    IntrusivePtr<Material> _editableMaterial;
    float _rotationAngle{0.0F};
};

// The skybox settings a scene keeps; once bound to the pipeline's skybox every setter also
// writes it. The binding is not owned: the pipeline scene data owns the runtime object.
class SkyboxInfo final : public services::SceneInfo {
public:
    services::SceneInfoKind getKind() const override { return services::SceneInfoKind::SKYBOX; }
    void activate(services::PipelineSceneData &data, Scene * /*scene*/) override { activate(data.getSkybox()); }
    void activate(Skybox *resource);
    void updateEnvMap(TextureCube *map);
    void setMaterialProperty(const std::string &name, const MaterialPropertyVariant &value, int32_t passIndex = -1);

    bool isEnabled() const { return _enabled; }
    void setEnabled(bool value);
    bool isUseHDR() const { return _useHDR; }
    void setUseHDR(bool value);
    bool isUseIBL() const { return _envLightingType != EnvironmentLightingType::HEMISPHERE_DIFFUSE; }
    void setUseIBL(bool value);
    bool isApplyDiffuseMap() const { return _envLightingType == EnvironmentLightingType::DIFFUSEMAP_WITH_REFLECTION; }
    void setApplyDiffuseMap(bool value);
    EnvironmentLightingType getEnvLightingType() const { return _envLightingType; }
    void setEnvLightingType(EnvironmentLightingType type);
    TextureCube *getEnvmap() const;
    void setEnvmap(TextureCube *map);
    TextureCube *getDiffuseMap() const;
    void setDiffuseMap(TextureCube *map);
    TextureCube *getReflectionMap() const;
    void setReflectionMap(TextureCube *map);
    float getRotationAngle() const { return _rotationAngle; }
    void setRotationAngle(float angle);
    Material *getSkyboxMaterial() const { return _editableMaterial; }
    void setSkyboxMaterial(Material *material);

    IntrusivePtr<TextureCube> _envmapHDR;
    IntrusivePtr<TextureCube> _envmapLDR;
    IntrusivePtr<TextureCube> _diffuseMapHDR;
    IntrusivePtr<TextureCube> _diffuseMapLDR;
    IntrusivePtr<TextureCube> _reflectionHDR;
    IntrusivePtr<TextureCube> _reflectionLDR;
    bool _enabled{false};
    bool _useHDR{true};
    EnvironmentLightingType _envLightingType{EnvironmentLightingType::HEMISPHERE_DIFFUSE};
    IntrusivePtr<Material> _editableMaterial;
    float _rotationAngle{0.0F};
    ResourcePtr<Skybox> _resource;

private:
    void applyPairs();
};

} // namespace ox::scene
