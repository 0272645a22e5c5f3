#pragma once
// The scene-wide settings a pipeline and its scenes share (fog, ambient, skybox, shadows, octree,
// light probes, skin, post settings), the per-camera lists culling fills, each shadow-casting
// light's shadow framebuffer and the two skin-rendering models.

#include <memory>
#include <unordered_map>
#include <vector>

#include "base/Ptr.h"
#include "base/RefCounted.h"
#include "core/RenderServices.h"
#include "renderer/pipeline/classic/RenderQueue.h"
#include "renderer/pipeline/classic/SceneViewRecord.h"

namespace ox {
class Material;
namespace gfx {
class Buffer;
class Device;
class Framebuffer;
class InputAssembler;
class Shader;
} // namespace gfx
namespace scene {
class Ambient;
class Fog;
class Light;
class Model;
class Octree;
class Pass;
class PostSettings;
class Shadows;
class Skin;
class Skybox;
} // namespace scene
namespace gi {
class LightProbes;
} // namespace gi
namespace pipeline {

class CSMLayers;

class PipelineSceneData : public RefCounted, public services::PipelineSceneData {
public:
    PipelineSceneData();
    ~PipelineSceneData() override;
    PipelineSceneData(const PipelineSceneData &) = delete;
    PipelineSceneData &operator=(const PipelineSceneData &) = delete;

    virtual void activate(gfx::Device *device);
    virtual void updatePipelineSceneData() {}
    void destroy();

    // What scenes and settings read through the scene-data seam.
    bool hasLightProbes() const override { return true; }
    bool hasSkin() const override { return true; }
    bool hasPostSettings() const override { return true; }
    services::Model *getEnabledSkyboxModel() const override;
    bool isHDR() const override { return _isHDR; }
    void setHDR(bool value) override { _isHDR = value; }
    scene::Ambient *getAmbient() override { return _ambient.get(); }
    scene::Fog *getFog() override { return _fog.get(); }
    gi::LightProbes *getLightProbes() override { return _lightProbes.get(); }
    scene::Octree *getOctree() override { return _octree.get(); }
    scene::Shadows *getShadows() override { return _shadows.get(); }
    scene::Skybox *getSkybox() override { return _skybox.get(); }
    scene::Skin *getSkin() override { return _skin.get(); }
    scene::PostSettings *getPostSettings() override { return _postSettings.get(); }
    bool isCsmSupported() const override { return _csmSupported; }
    bool hasPlanarShadows() const override;
    scene::Pass *getOcclusionQueryPass() const override { return _occlusionQueryPass; }

    scene::Ambient *getAmbient() const { return _ambient.get(); }
    scene::Fog *getFog() const { return _fog.get(); }
    scene::Shadows *getShadows() const { return _shadows.get(); }
    scene::Skybox *getSkybox() const { return _skybox.get(); }
    scene::Octree *getOctree() const { return _octree.get(); }
    CSMLayers *getCSMLayers() const { return _csmLayers.get(); }
    gfx::Device *getDevice() const { return _device; }

    void setCSMSupported(bool value) { _csmSupported = value; }
    float getShadingScale() const { return _shadingScale; }
    void setShadingScale(float value) { _shadingScale = value; }

    using ShadowFramebufferMap = std::unordered_map<const scene::Light *, IntrusivePtr<gfx::Framebuffer>>;
    const ShadowFramebufferMap &getShadowFramebufferMap() const { return _shadowFrameBufferMap; }
    void setShadowFramebuffer(const scene::Light *light, gfx::Framebuffer *framebuffer);

    const std::vector<RenderObject> &getRenderObjects() const { return _renderObjects; }
    void addRenderObject(const RenderObject &object) {
        _renderObjects.push_back(object);
        ++_renderObjectsVersion;
    }
    void clearRenderObjects() {
        _renderObjects.clear();
        ++_renderObjectsVersion;
    }
    // Changes with every change of the list: what a stage found in it holds while this stays.
    uint64_t getRenderObjectsVersion() const { return _renderObjectsVersion; }
    // Moves on each time culling finds that the scene reads as it did when it made the list: the
    // queues a stage filled and sorted from the list at this version hold once more. Stays when
    // culling did not run, so a stage then fills its queues from the scene as it now stands.
    uint64_t getRenderObjectsConfirmations() const { return _renderObjectsConfirmations; }
    void confirmRenderObjects() { ++_renderObjectsConfirmations; }
    SceneViewRecord &getSceneViewRecord() { return _sceneViewRecord; }
    const SceneViewRecord &getSceneViewRecord() const { return _sceneViewRecord; }

    const std::vector<const scene::Light *> &getValidPunctualLights() const { return _validPunctualLights; }
    void setValidPunctualLights(std::vector<const scene::Light *> lights) { _validPunctualLights = std::move(lights); }
    void addValidPunctualLight(const scene::Light *light) { _validPunctualLights.push_back(light); }
    void clearValidPunctualLights() { _validPunctualLights.clear(); }

    scene::Model *getStandardSkinModel() const { return _standardSkinModel; }
    void setStandardSkinModel(scene::Model *model);
    scene::Model *getSkinMaterialModel() const { return _skinMaterialModel; }
    void setSkinMaterialModel(scene::Model *model);

    gfx::InputAssembler *getOcclusionQueryInputAssembler() const { return _occlusionQueryInputAssembler; }
    gfx::Shader *getOcclusionQueryShader() const { return _occlusionQueryShader; }
    const std::vector<IntrusivePtr<Material>> &getGeometryRendererMaterials() const { return _geometryRendererMaterials; }
    const std::vector<scene::Pass *> &getGeometryRendererPasses() const { return _geometryRendererPasses; }
    const std::vector<gfx::Shader *> &getGeometryRendererShaders() const { return _geometryRendererShaders; }
    scene::Pass *getDebugRendererPass() const { return _debugRendererPass; }
    gfx::Shader *getDebugRendererShader() const { return _debugRendererShader; }

    void initOcclusionQuery();
    void initGeometryRenderer();
    void initDebugRenderer();

protected:
    IntrusivePtr<gfx::Buffer> _occlusionQueryVertexBuffer;
    IntrusivePtr<gfx::Buffer> _occlusionQueryIndexBuffer;
    IntrusivePtr<gfx::InputAssembler> _occlusionQueryInputAssembler;
    IntrusivePtr<Material> _occlusionQueryMaterial;
    IntrusivePtr<Material> _debugRendererMaterial;
    IntrusivePtr<scene::Model> _standardSkinModel;
    IntrusivePtr<scene::Model> _skinMaterialModel;
    gfx::Shader *_occlusionQueryShader{nullptr};
    scene::Pass *_occlusionQueryPass{nullptr};
    gfx::Shader *_debugRendererShader{nullptr};
    scene::Pass *_debugRendererPass{nullptr};
    gfx::Device *_device{nullptr};
    std::unique_ptr<scene::Fog> _fog;
    std::unique_ptr<scene::Ambient> _ambient;
    std::unique_ptr<scene::Skybox> _skybox;
    std::unique_ptr<scene::Shadows> _shadows;
    std::unique_ptr<CSMLayers> _csmLayers;
    std::unique_ptr<scene::Octree> _octree;
    std::unique_ptr<gi::LightProbes> _lightProbes;
    std::unique_ptr<scene::Skin> _skin;
    std::unique_ptr<scene::PostSettings> _postSettings;
    bool _isHDR{true};
    bool _csmSupported{true};
    float _shadingScale{1.0F};
    std::vector<RenderObject> _renderObjects;
    uint64_t _renderObjectsVersion{1};
    uint64_t _renderObjectsConfirmations{0};
    SceneViewRecord _sceneViewRecord;
    std::vector<IntrusivePtr<Material>> _geometryRendererMaterials;
    std::vector<const scene::Light *> _validPunctualLights;
    std::vector<scene::Pass *> _geometryRendererPasses;
    std::vector<gfx::Shader *> _geometryRendererShaders;
    ShadowFramebufferMap _shadowFrameBufferMap;
};

} // namespace pipeline
} // namespace ox
