#include "renderer/pipeline/classic/CSMLayers.h"

#include <algorithm>
#include <cmath>

#include "core/PipelineRuntime.h"
#include "core/Root.h"
#include "core/geometry/AABB.h"
#include "math/Quaternion.h"
#include "gfx/base/GFXDevice.h"
#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/RenderScene.h"
#include "scene/Shadows.h"

namespace ox::pipeline {

namespace {

constexpr float SPLIT_NEAR = 0.1F;
constexpr float SPLIT_OVERLAP = 1.005F; // each cascade reaches half a percent into the next
constexpr float RESPLIT_DISTANCE = 1.0F;
constexpr float MIN_LAYER_WIDTH = 0.999F;
constexpr float EMPTY_BOX_CORNER = 100000.0F;
constexpr uint32_t CSM_OPTIMIZATION_REMOVE_DUPLICATES = 2;
constexpr uint32_t CSM_OPTIMIZATION_DISABLE_ROTATION_FIX = 3;

// The light-space box of the last cascade computed, so the nearer cascades can reach its
// casters in depth; the last cascade is computed first each frame.
struct DepthReach {
    float centerZ{0.0F};
    float halfExtentZ{0.0F};
};
DepthReach lastCascadeDepth;

void makeAccurate(geometry::Frustum &frustum) { frustum.setType(geometry::ShapeEnum::SHAPE_FRUSTUM_ACCURATE); }

// What the active pipeline says, reached through the root as every shadow user reads it; the
// given scene data stands in while no pipeline is active.
bool csmSupportedNow(const PipelineSceneData *sceneData) {
    const Root *root = Root::getInstance();
    const render::PipelineRuntime *runtime = root ? root->getPipeline() : nullptr;
    const services::PipelineSceneData *active = runtime ? runtime->getPipelineSceneData() : nullptr;
    if (active) return active->isCsmSupported();
    return sceneData && sceneData->isCsmSupported();
}

struct ClipSpace {
    float minZ{-1.0F};
    float signY{1.0F};
};
ClipSpace clipSpace() {
    const gfx::Device *device = gfx::Device::getInstance();
    if (!device) return {};
    const gfx::DeviceCaps &caps = device->getCapabilities();
    return {caps.clipSpaceMinZ, caps.clipSpaceSignY};
}

Mat4 inverted(Mat4 m) {
    m.inverse();
    return m;
}

} // namespace

ShadowTransformInfo::ShadowTransformInfo(uint32_t level) : _level(level) {
    makeAccurate(_validFrustum);
    makeAccurate(_splitFrustum);
    makeAccurate(_lightViewFrustum);
}

void ShadowTransformInfo::copyToValidFrustum(const geometry::Frustum &frustum) {
    _validFrustum.setType(frustum.getType());
    _validFrustum = frustum; // planes and vertices
}

void ShadowTransformInfo::calculateValidFrustumOrtho(float width, float height, float near, float far,
                                                     const Mat4 &transform) {
    geometry::Frustum::createOrtho(&_validFrustum, width, height, near, far, transform);
}

void ShadowTransformInfo::calculateSplitFrustum(float start, float end, float aspect, float fov, const Mat4 &transform) {
    _splitFrustum.split(start, end, aspect, fov, transform);
}

void ShadowTransformInfo::createMatrix(const geometry::Frustum &splitFrustum, const scene::DirectionalLight *light,
                                       float shadowMapWidth, bool onlyForCulling) {
    if (!light || !light->node) return;
    _lightViewFrustum.setType(splitFrustum.getType());
    _lightViewFrustum = splitFrustum;

    // The cascades turn with the light node's own rotation, read as stored.
    const Quaternion &rotation = light->node->getRotation();
    Mat4 lightRotation;
    Mat4::fromRT(rotation, Vec3(), &lightRotation);
    const Mat4 lightView = inverted(lightRotation);
    _lightViewFrustum.transform(lightView);

    // Starts empty (negative half extents): the first vertex becomes the whole box.
    geometry::AABB::fromPoints(Vec3(EMPTY_BOX_CORNER, EMPTY_BOX_CORNER, EMPTY_BOX_CORNER),
                               Vec3(-EMPTY_BOX_CORNER, -EMPTY_BOX_CORNER, -EMPTY_BOX_CORNER),
                               &_castLightViewBoundingBox);
    _castLightViewBoundingBox.merge(_lightViewFrustum);

    float width = 0.0F;
    float height = 0.0F;
    if (light->csmOptimizationMode == CSM_OPTIMIZATION_DISABLE_ROTATION_FIX) {
        // Half extents, used as full widths below.
        width = _castLightViewBoundingBox.halfExtents.x;
        height = _castLightViewBoundingBox.halfExtents.y;
    } else {
        // The slice's body diagonal does not change as the camera turns, so neither does the
        // light camera's size.
        width = _lightViewFrustum.vertices[0].distance(_lightViewFrustum.vertices[6]);
        height = width;
    }

    Vec3 &center = _castLightViewBoundingBox.center;
    Vec3 &halfExtents = _castLightViewBoundingBox.halfExtents;
    const uint32_t levels = CSMLayers::levelCount(*light, csmSupportedNow(nullptr));
    if (levels != 1 && light->csmOptimizationMode == CSM_OPTIMIZATION_REMOVE_DUPLICATES) {
        if (_level >= levels - 1) {
            lastCascadeDepth = {center.z, halfExtents.z};
        } else {
            const float reach = std::fabs(center.z - lastCascadeDepth.centerZ) + lastCascadeDepth.halfExtentZ;
            // Against the centre's own z, as the cascades always were; a NaN centre takes the reach.
            halfExtents.z = std::isnan(center.z) ? reach : std::max(reach, center.z);
        }
    }

    const float range = light->shadowInvisibleOcclusionRange;
    const float halfDepth = halfExtents.z;
    _shadowCameraFar = 2.0F * halfDepth + range;

    Vec3 position(center.x, center.y, center.z + halfDepth + range);
    position.transformMat4(position, lightRotation);
    Mat4 world;
    Mat4::fromRT(rotation, position, &world);

    if (!onlyForCulling) {
        const ClipSpace clip = clipSpace();
        Mat4 projection;
        Mat4::createOrthographicOffCenter(-width * 0.5F, width * 0.5F, -height * 0.5F, height * 0.5F, SPLIT_NEAR,
                                          _shadowCameraFar, clip.minZ, clip.signY, 0, &projection);
        // Move the light camera in whole shadow-map texels only, so edges do not shimmer.
        const Mat4 toClip = projection * lightView;
        Vec3 snapped;
        snapped.transformMat4(position, toClip);
        const float step = 2.0F / shadowMapWidth;
        snapped.x -= std::fmod(snapped.x, step);
        snapped.y -= std::fmod(snapped.y, step);
        position.transformMat4(snapped, inverted(toClip));
        Mat4::fromRT(rotation, position, &world);

        _matShadowView = inverted(world);
        _matShadowProj = projection;
        _matShadowViewProj = projection * _matShadowView;
    }
    calculateValidFrustumOrtho(width, height, SPLIT_NEAR, _shadowCameraFar, world);
}

CSMLayerInfo::CSMLayerInfo(uint32_t level) : ShadowTransformInfo(level) { calculateAtlas(level); }

void CSMLayerInfo::calculateAtlas(uint32_t level) {
    const float signY = clipSpace().signY;
    const auto x = static_cast<float>(level & 1U) - 0.5F;
    const float y = (0.5F - std::floor(static_cast<float>(level) / 2.0F)) * signY;
    _csmAtlas.set(0.5F, 0.5F, x, y);
}

CSMLayers::CSMLayers() : _specialLayer(std::make_unique<ShadowTransformInfo>(1)) {
    for (uint32_t level = 0; level < LEVEL_COUNT; ++level) _layers[level] = std::make_unique<CSMLayerInfo>(level);
}

CSMLayers::~CSMLayers() = default;

uint32_t CSMLayers::levelCount(const scene::DirectionalLight &light, bool csmSupported) {
    return csmSupported ? std::clamp(light.csmLevel, 1U, LEVEL_COUNT) : 1U;
}

void CSMLayers::update(const PipelineSceneData *sceneData, const scene::Camera *camera) {
    _culledCascades = 0; // the cascades may move
    const auto *scene = camera ? dynamic_cast<const scene::RenderScene *>(camera->scene) : nullptr;
    scene::DirectionalLight *light = scene ? scene->getMainLight() : nullptr;
    const scene::Shadows *shadows = sceneData ? sceneData->getShadows() : nullptr;
    if (!light || !shadows) return;
    const uint32_t count = levelCount(*light, csmSupportedNow(sceneData));
    if (!shadows->enabled || !light->shadowEnabled) return;
    if (light->shadowFixedArea) {
        updateFixedArea(light);
        return;
    }
    const float distance = light->shadowDistance;
    const bool splitsHold = !light->csmNeedUpdate && count == _cachedLevelCount &&
                            std::fabs(_cachedShadowDistance - distance) <= RESPLIT_DISTANCE;
    if (!splitsHold) {
        split(*light, count);
        _cachedLevelCount = count;
        _cachedShadowDistance = distance;
    }
    calculateCSM(camera, light, shadows);
}

void CSMLayers::updateFixedArea(const scene::DirectionalLight *light) const {
    if (!light || !light->node) return;
    const float x = light->shadowOrthoSize;
    const float near = light->shadowNear;
    const float far = light->shadowFar;
    Mat4 world;
    Mat4::fromRT(light->node->getWorldRotation(), light->node->getWorldPosition(), &world);
    const ClipSpace clip = clipSpace();
    Mat4 projection;
    // The projection starts behind the light (at -near) while the culling frustum starts in
    // front of it; both as they always were.
    Mat4::createOrthographicOffCenter(-x, x, -x, x, -near, far, clip.minZ, clip.signY, 0, &projection);
    const Mat4 view = inverted(world);
    _specialLayer->setMatShadowView(view);
    _specialLayer->setMatShadowProj(projection);
    _specialLayer->setMatShadowViewProj(projection * view);
    _specialLayer->calculateValidFrustumOrtho(x * 2.0F, x * 2.0F, near, far, world);
}

void CSMLayers::splitFrustumLevels(scene::DirectionalLight *light) {
    if (light) split(*light, levelCount(*light, csmSupportedNow(nullptr)));
}

void CSMLayers::split(scene::DirectionalLight &light, uint32_t count) {
    const float distance = light.shadowDistance;
    const float lambda = light.csmLayerLambda;
    _layers[0]->setSplitCameraNear(SPLIT_NEAR);
    for (uint32_t i = 1; i < count; ++i) {
        const float p = static_cast<float>(i) / static_cast<float>(count);
        const float logarithmic = SPLIT_NEAR * std::pow(distance / SPLIT_NEAR, p);
        const float linear = SPLIT_NEAR + p * (distance - SPLIT_NEAR);
        const float splitAt = lambda * logarithmic + (1.0F - lambda) * linear;
        _layers[i]->setSplitCameraNear(splitAt);
        _layers[i - 1]->setSplitCameraFar(splitAt * SPLIT_OVERLAP);
    }
    _layers[count - 1]->setSplitCameraFar(distance);
    light.csmNeedUpdate = false;
}

void CSMLayers::calculateCSM(const scene::Camera *camera, const scene::DirectionalLight *light,
                             const scene::Shadows *shadows) {
    if (!camera || !light || !shadows || !camera->node) return;
    const uint32_t levels = levelCount(*light, csmSupportedNow(nullptr));
    const bool cascaded = levels != 1;
    const float width = cascaded ? shadows->size.x * 0.5F : shadows->size.x;
    if (!(width >= MIN_LAYER_WIDTH)) return;

    const Mat4 cameraWorld = getCameraWorldMatrix(camera);
    for (uint32_t level = levels; level-- > 0;) {
        CSMLayerInfo &layer = *_layers[level];
        layer.calculateSplitFrustum(layer.getSplitCameraNear(), layer.getSplitCameraFar(), camera->aspect,
                                    camera->fov, cameraWorld);
        layer.createMatrix(layer.getSplitFrustum(), light, width, false);
    }

    if (!cascaded) {
        const CSMLayerInfo &first = *_layers[0];
        _specialLayer->setShadowCameraFar(first.getShadowCameraFar());
        _specialLayer->setMatShadowView(first.getMatShadowView());
        _specialLayer->setMatShadowProj(first.getMatShadowProj());
        _specialLayer->setMatShadowViewProj(first.getMatShadowViewProj());
        _specialLayer->copyToValidFrustum(first.getValidFrustum());
        return;
    }
    _specialLayer->calculateSplitFrustum(SPLIT_NEAR, light->shadowDistance, camera->aspect, camera->fov, cameraWorld);
    _specialLayer->createMatrix(_specialLayer->getSplitFrustum(), light, width, true);
}

Mat4 CSMLayers::getCameraWorldMatrix(const scene::Camera *camera) {
    Mat4 world;
    if (camera && camera->node) Mat4::fromRT(camera->node->getWorldRotation(), camera->node->getWorldPosition(), &world);
    return world;
}

} // namespace ox::pipeline
