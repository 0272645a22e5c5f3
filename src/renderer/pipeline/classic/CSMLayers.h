#pragma once
// The light cameras of the main light's shadow: up to four cascade layers slicing the view range
// and one special layer over the whole shadow range that shadow-caster culling uses, or, in
// fixed-area mode, one light camera of fixed size at the light's node. Culling updates them per
// camera and fills their caster lists. Main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/geometry/AABB.h"
#include "core/geometry/Frustum.h"
#include "math/Mat4.h"
#include "math/Vec4.h"
#include "renderer/pipeline/classic/RenderQueue.h"

namespace ox {
namespace scene {
class Camera;
class DirectionalLight;
class Shadows;
} // namespace scene
namespace pipeline {

class PipelineSceneData;

// One light camera: its matrices, the frustums it culls and shades with, and its casters.
class ShadowTransformInfo {
public:
    explicit ShadowTransformInfo(uint32_t level);
    virtual ~ShadowTransformInfo() = default;
    ShadowTransformInfo(const ShadowTransformInfo &) = delete;
    ShadowTransformInfo &operator=(const ShadowTransformInfo &) = delete;

    uint32_t getLevel() const { return _level; }
    float getShadowCameraFar() const { return _shadowCameraFar; }
    void setShadowCameraFar(float value) { _shadowCameraFar = value; }
    const Mat4 &getMatShadowView() const { return _matShadowView; }
    void setMatShadowView(const Mat4 &value) { _matShadowView = value; }
    const Mat4 &getMatShadowProj() const { return _matShadowProj; }
    void setMatShadowProj(const Mat4 &value) { _matShadowProj = value; }
    const Mat4 &getMatShadowViewProj() const { return _matShadowViewProj; }
    void setMatShadowViewProj(const Mat4 &value) { _matShadowViewProj = value; }
    const geometry::Frustum &getValidFrustum() const { return _validFrustum; }
    geometry::Frustum &getValidFrustum() { return _validFrustum; }
    const geometry::Frustum &getSplitFrustum() const { return _splitFrustum; }
    const geometry::Frustum &getLightViewFrustum() const { return _lightViewFrustum; }
    const geometry::AABB &getCastLightViewBoundingBox() const { return _castLightViewBoundingBox; }
    const RenderObjectList &getShadowObjects() const { return _shadowObjects; }
    void setShadowObjects(RenderObjectList &&objects) {
        _shadowObjects = std::move(objects);
        _shadowObjectsSource = 0;
    }
    void copyShadowObjects(const RenderObjectList &objects) {
        _shadowObjects = objects;
        _shadowObjectsSource = 0;
    }
    void addShadowObject(const RenderObject &object) { _shadowObjects.push_back(object); }
    void clearShadowObjects() {
        _shadowObjects.clear();
        _shadowObjectsSource = 0;
    }
    // The recording of the scene whose casters culling took the shadow objects from, or 0 (see
    // CSMLayers::getLayerObjectsSource), and a number of the list culling made from them, which
    // another culling of them gives anew; both set by culling once the list is whole.
    uint64_t getShadowObjectsSource() const { return _shadowObjectsSource; }
    uint64_t getShadowObjectsStamp() const { return _shadowObjectsStamp; }
    void setShadowObjectsSource(uint64_t source, uint64_t stamp) {
        _shadowObjectsSource = source;
        _shadowObjectsStamp = stamp;
    }

    // Copies shape type, planes and vertices.
    void copyToValidFrustum(const geometry::Frustum &frustum);
    void calculateValidFrustumOrtho(float width, float height, float near, float far, const Mat4 &transform);
    void calculateSplitFrustum(float start, float end, float aspect, float fov, const Mat4 &transform);
    // The light camera that sees the whole slice, oriented by the light node's local rotation.
    // Only for culling, the matrices keep their values and only the valid frustum moves.
    void createMatrix(const geometry::Frustum &splitFrustum, const scene::DirectionalLight *light,
                      float shadowMapWidth, bool onlyForCulling);

protected:
    uint32_t _level{0};
    float _shadowCameraFar{0.0F};
    Mat4 _matShadowView;
    Mat4 _matShadowProj;
    Mat4 _matShadowViewProj;
    geometry::Frustum _validFrustum;
    geometry::Frustum _splitFrustum;
    geometry::Frustum _lightViewFrustum;
    geometry::AABB _castLightViewBoundingBox{0.0F, 0.0F, 0.0F, 1.0F, 1.0F, 1.0F};
    RenderObjectList _shadowObjects;
    uint64_t _shadowObjectsSource{0};
    uint64_t _shadowObjectsStamp{0};
};

// One cascade: where it starts and ends in view distance and its quarter of the shadow map.
class CSMLayerInfo final : public ShadowTransformInfo {
public:
    explicit CSMLayerInfo(uint32_t level);

    float getSplitCameraNear() const { return _splitCameraNear; }
    void setSplitCameraNear(float value) { _splitCameraNear = value; }
    float getSplitCameraFar() const { return _splitCameraFar; }
    void setSplitCameraFar(float value) { _splitCameraFar = value; }
    const Vec4 &getCSMAtlas() const { return _csmAtlas; }
    // Scale (0.5, 0.5) and the offset of the level's quarter, flipped by the clip-space sign.
    void calculateAtlas(uint32_t level);

private:
    float _splitCameraNear{0.0F};
    float _splitCameraFar{0.0F};
    Vec4 _csmAtlas;
};

// What culling the layer objects into shadow layers last made, and from what: the source of the
// layer objects, the camera (compared only, never followed) and each target's level, removal and
// planes as bits. While all of them stand, culling again would make the same lists.
struct LayerCullRecord {
    uint64_t source{0}; // 0: nothing kept
    const scene::Camera *camera{nullptr};
    // The target count, then per target its level and removal and its six planes.
    static constexpr size_t KEY_WORDS = 1 + 4 * 25;
    using Key = std::array<uint32_t, KEY_WORDS>;
    Key key{};
    std::vector<RenderObjectList> shadowObjects; // one list a target
    std::vector<uint64_t> stamps;                // each list's number
    RenderObjectList layerObjects;               // as the culling left them
};

class CSMLayers final {
public:
    static constexpr uint32_t LEVEL_COUNT = 4;

    CSMLayers();
    ~CSMLayers();
    CSMLayers(const CSMLayers &) = delete;
    CSMLayers &operator=(const CSMLayers &) = delete;

    // The light cameras for this camera: the fixed area, or the cascades, re-split only when
    // the level count, the shadow distance (by more than 1) or the light's request changed.
    void update(const PipelineSceneData *sceneData, const scene::Camera *camera);
    void updateFixedArea(const scene::DirectionalLight *light) const;
    // Split distances only; the cache of the last split is left alone.
    void splitFrustumLevels(scene::DirectionalLight *light);
    void calculateCSM(const scene::Camera *camera, const scene::DirectionalLight *light, const scene::Shadows *shadows);
    static Mat4 getCameraWorldMatrix(const scene::Camera *camera);
    // The cascades drawn for the light: its level within 1-4 (script sets it freely), 1 without
    // cascade support.
    static uint32_t levelCount(const scene::DirectionalLight &light, bool csmSupported);

    ShadowTransformInfo *getSpecialLayer() const { return _specialLayer.get(); }
    // Null for levels past the last.
    CSMLayerInfo *getLayer(uint32_t level) const { return level < LEVEL_COUNT ? _layers[level].get() : nullptr; }
    const std::array<std::unique_ptr<CSMLayerInfo>, LEVEL_COUNT> &getLayers() const { return _layers; }
    RenderObjectList &getCastShadowObjects() { return _castShadowObjects; }
    const RenderObjectList &getCastShadowObjects() const { return _castShadowObjects; }
    void addCastShadowObject(const RenderObject &object) {
        _castShadowObjects.push_back(object);
        _castShadowObjectsSource = 0;
    }
    void clearCastShadowObjects() {
        _castShadowObjects.clear();
        _castShadowObjectsSource = 0;
    }
    // As getLayerObjectsSource, for the casters.
    uint64_t getCastShadowObjectsSource() const { return _castShadowObjectsSource; }
    RenderObjectList &getLayerObjects() { return _layerObjects; }
    const RenderObjectList &getLayerObjects() const { return _layerObjects; }
    void addLayerObject(const RenderObject &object) {
        _layerObjects.push_back(object);
        _culledCascades = 0;
        _layerObjectsSource = 0;
    }
    void clearLayerObjects() {
        _layerObjects.clear();
        _culledCascades = 0;
        _layerObjectsSource = 0;
    }
    // The recording of the scene whose casters the layer objects are, unchanged and unthinned, or
    // 0; filling or culling the layer objects sets it back to 0.
    uint64_t getLayerObjectsSource() const { return _layerObjectsSource; }
    void setLayerObjectsSource(uint64_t source) { _layerObjectsSource = source; }
    // Both lists were just filled with the recording's casters.
    void setListsSource(uint64_t source) {
        _layerObjectsSource = source;
        _castShadowObjectsSource = source;
    }
    LayerCullRecord &getLayerCullRecord() { return _layerCullRecord; }
    // Whether the cascade's casters were culled for `camera` from the layer objects as they now
    // stand; a new filling of the layer objects forgets every cascade.
    bool isCascadeCulled(uint32_t level, const scene::Camera *camera) const {
        return level < LEVEL_COUNT && camera == _culledFor && (_culledCascades & (1U << level)) != 0;
    }
    void markCascadeCulled(uint32_t level, const scene::Camera *camera) {
        if (level >= LEVEL_COUNT) return;
        if (camera != _culledFor) _culledCascades = 0;
        _culledFor = camera;
        _culledCascades |= 1U << level;
    }

private:
    // Splits with this many cascades (1 without cascade support).
    void split(scene::DirectionalLight &light, uint32_t count);

    uint32_t _cachedLevelCount{0};
    std::unique_ptr<ShadowTransformInfo> _specialLayer;
    float _cachedShadowDistance{0.0F};
    std::array<std::unique_ptr<CSMLayerInfo>, LEVEL_COUNT> _layers;
    RenderObjectList _castShadowObjects;
    RenderObjectList _layerObjects;
    uint32_t _culledCascades{0}; // one bit per level
    uint64_t _layerObjectsSource{0};
    uint64_t _castShadowObjectsSource{0};
    LayerCullRecord _layerCullRecord;
    const scene::Camera *_culledFor{nullptr}; // compared only, never followed
};

} // namespace pipeline
} // namespace ox
