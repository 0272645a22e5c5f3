#include "scene/ReflectionProbe.h"

#include <algorithm>
#include <cmath>

#include "base/Log.h"
#include "core/Root.h"
#include "core/assets/RenderTexture.h"
#include "core/assets/TextureCube.h"
#include "core/scene-graph/Node.h"
#include "core/scene-graph/Scene.h"
#include "core/scene-graph/SceneGlobals.h"
#include "gfx/base/GFXDevice.h"
#include "math/Mat4.h"
#include "math/Vec4.h"
#include "scene/Camera.h"
#include "scene/Material.h"
#include "scene/Model.h"
#include "scene/RenderScene.h"
#include "scene/Skybox.h"

namespace ox::scene {
namespace {

constexpr float PROBE_FOV = 1.5707964F;
constexpr float PROBE_NEAR = 1.0F;
constexpr float PROBE_FAR = 1000.0F;
constexpr float PROBE_ORTHO_HEIGHT = 10.0F;
constexpr uint32_t PROBE_APERTURE = 19; // f/16
constexpr uint32_t PROBE_SHUTTER = 7;   // 1/125 s
constexpr uint32_t PROBE_ISO = 0;       // 100
constexpr float LN_RGBE_BASE = 0.0953102F; // ln 1.1, the step of the shared exponent

// Camera-node Euler angles (degrees) of the six cube faces.
constexpr float FACE_ANGLES[ReflectionProbe::FACE_COUNT][3] = {
    {0.0F, -90.0F, 0.0F}, {0.0F, 90.0F, 0.0F}, {90.0F, 0.0F, 0.0F},
    {-90.0F, 0.0F, 0.0F}, {0.0F, 0.0F, 0.0F},  {0.0F, 180.0F, 0.0F},
};

// A render texture of the root, named and sized as given.
IntrusivePtr<RenderTexture> makeRenderTexture(const char *name, uint32_t width, uint32_t height) {
    IntrusivePtr<RenderTexture> texture(new RenderTexture());
    IRenderTextureCreateInfo info;
    info.name = name;
    info.width = width;
    info.height = height;
    texture->initialize(info);
    return texture;
}

// Every layer of the model's node is in the mask, or its own flags share a bit with it.
bool visibleTo(const Model &model, uint32_t visibility) {
    const Node *owner = model.node;
    return (owner && (owner->getLayer() & ~visibility) == 0) || (model.visFlags & visibility) != 0;
}

Vec3 rotated(const Vec3 &axis, const Quaternion &rotation) {
    Vec3 v = axis;
    v.transformQuat(rotation);
    return v;
}

} // namespace

ReflectionProbe::ReflectionProbe(int32_t id) : _probeId(id) {}

ReflectionProbe::~ReflectionProbe() { destroy(); }

bool ReflectionProbe::initialize(Node *probeNode, Node *cameraNode) {
    OX_FAIL_IF(!probeNode || !cameraNode, false,
               "ReflectionProbe %d: initialize needs a probe node and a camera node", _probeId);
    if (!_camera) {
        Root *root = Root::getInstance();
        IntrusivePtr<services::Camera> made(root ? root->createCamera() : nullptr);
        auto *camera = dynamic_cast<Camera *>(made.get());
        OX_FAIL_IF(!camera, false, "ReflectionProbe %d: no render camera could be made", _probeId);
        ICameraInfo info;
        info.name = cameraNode->getName();
        info.node = cameraNode;
        info.projection = CameraProjection::PERSPECTIVE;
        info.window = root->getTempWindow();
        camera->initialize(info);
        _camera = camera;
    }
    _node = probeNode;
    _cameraNode = cameraNode;
    _boundingBox = new geometry::AABB();
    _boundingBox->set(_node->getWorldPosition(), _size);

    _camera->setViewportInOrientedSpace(Rect{0.0F, 0.0F, 1.0F, 1.0F});
    _camera->setFovAxis(CameraFOVAxis::VERTICAL);
    applyCameraPreset();
    _camera->clearColor = _backgroundColor;
    _camera->clearFlag = static_cast<gfx::ClearFlagBit>(_clearFlag);
    _camera->visibility = visibility;

    // A second initialize must not leave the first texture's window in the root's list.
    if (realtimePlanarTexture) realtimePlanarTexture->destroy();
    Root *root = Root::getInstance();
    services::RenderWindow *mainWindow = root ? root->getMainWindow() : nullptr;
    realtimePlanarTexture = makeRenderTexture("realtimePlanarTexture", mainWindow ? mainWindow->getWidth() : 0,
                                              mainWindow ? mainWindow->getHeight() : 0);
    return true;
}

void ReflectionProbe::applyCameraPreset() {
    _camera->setFov(PROBE_FOV);
    _camera->setNearClip(PROBE_NEAR);
    _camera->setFarClip(PROBE_FAR);
    _camera->setOrthoHeight(PROBE_ORTHO_HEIGHT);
    _camera->clearDepth = 1.0F;
    _camera->clearStencil = 0;
    _camera->setAperture(PROBE_APERTURE);
    _camera->setShutter(PROBE_SHUTTER);
    _camera->setIso(PROBE_ISO);
}

void ReflectionProbe::syncCameraParams(const Camera *camera) {
    if (!camera || !ready()) return;
    _camera->setProjectionType(camera->projectionType);
    _camera->setOrthoHeight(camera->orthoHeight);
    _camera->setFarClip(camera->farClip);
    _camera->setFov(camera->fov);
    _camera->setNearClip(camera->nearClip);
    _camera->clearFlag = camera->clearFlag;
    _camera->clearColor = camera->clearColor;
    // Drawn just before the camera it mirrors; a camera of priority 0 wraps to the last slot.
    _camera->priority = camera->priority - 1U;
    _camera->resize(camera->width, camera->height);
}

Vec3 ReflectionProbe::reflect(const Vec3 &point, const Vec3 &normal, float offset) {
    Vec3 u = normal;
    u.normalize();
    const float distance = u.dot(point) - offset;
    return Vec3{point.x - 2.0F * u.x * distance, point.y - 2.0F * u.y * distance, point.z - 2.0F * u.z * distance};
}

void ReflectionProbe::transformReflectionCamera(const Camera *camera) {
    if (!camera || !camera->node || !ready()) return;
    const Vec3 p = _node->getWorldPosition();
    const Vec3 n = rotated(Vec3{0.0F, 1.0F, 0.0F}, _node->getWorldRotation());
    const float d = p.dot(n);

    cameraWorldPosition = reflect(camera->node->getWorldPosition(), n, d);
    _cameraNode->setWorldPosition(cameraWorldPosition);

    const Quaternion &eye = camera->node->getWorldRotation();
    reflectedForward = reflect(rotated(Vec3{0.0F, 0.0F, -1.0F}, eye), n, 0.0F);
    reflectedForward.normalize();
    reflectedForward = Vec3{-reflectedForward.x, -reflectedForward.y, -reflectedForward.z};
    reflectedUp = reflect(rotated(Vec3{0.0F, 1.0F, 0.0F}, eye), n, 0.0F);
    reflectedUp.normalize();
    Quaternion::fromViewUp(reflectedForward, reflectedUp, &cameraWorldRotation);
    _cameraNode->setWorldRotation(cameraWorldRotation);
    _camera->update(true);

    // Clip at the mirror so nothing behind it shows in the reflection.
    Vec4 plane{n.x, n.y, n.z, -n.dot(p)};
    Mat4 viewToWorldT = _camera->getMatView();
    viewToWorldT.inverse();
    viewToWorldT.transpose();
    viewToWorldT.transformVector(&plane);
    _camera->calculateObliqueMat(plane);
}

void ReflectionProbe::packBackgroundColor() {
    if (!_camera) return;
    const gfx::Color &clear = _camera->clearColor;
    // A NaN channel would drop out of the max and leave the others unscaled.
    auto finiteOrZero = [](float c) { return std::isnan(c) ? 0.0F : c; };
    const Vec3 rgb{finiteOrZero(clear.x), finiteOrZero(clear.y), finiteOrZero(clear.z)};
    const float m = std::max({rgb.x, rgb.y, rgb.z});
    float e = 128.0F;
    if (m > 0.0001F) e = std::clamp(std::ceil(std::log(m) / LN_RGBE_BASE) + 128.0F, 0.0F, 255.0F);
    const float scale = std::pow(1.1F, e - 128.0F);
    Vec3 v{rgb.x / scale, rgb.y / scale, rgb.z / scale};
    if (v.x < 0.0F && v.y < 0.0F && v.z < 0.0F) {
        v = Vec3{0.0F, 0.0F, 0.0F};
    } else if (v.x > 1.0F && v.y > 1.0F && v.z > 1.0F) {
        v = Vec3{1.0F, 1.0F, 1.0F};
    }
    const float w[3] = {255.0F * v.x, 255.0F * v.y, 255.0F * v.z};
    float q[3];
    const bool allLow = std::all_of(std::begin(w), std::end(w), [](float c) { return c - std::floor(c) < 0.5F; });
    for (int i = 0; i < 3; ++i) q[i] = allLow ? std::floor(w[i]) + 0.5F : w[i];
    _camera->clearColor = gfx::Color{q[0] / 255.0F, q[1] / 255.0F, q[2] / 255.0F, e / 255.0F};
}

void ReflectionProbe::renderPlanarReflection(const Camera *camera) {
    if (!camera || !ready()) return;
    syncCameraParams(camera);
    transformReflectionCamera(camera);
    packBackgroundColor();
    _needRender = true;
}

void ReflectionProbe::switchProbeType(int32_t type, const Camera *camera) {
    if (type == 0) {
        _needRender = false;
        return;
    }
    renderPlanarReflection(camera);
}

void ReflectionProbe::updateBoundingBox() {
    if (_node && _boundingBox) _boundingBox->set(_node->getWorldPosition(), _size);
}

void ReflectionProbe::updatePlanarTexture(const RenderScene *scene) {
    if (!scene || !ready() || !realtimePlanarTexture) return;
    gfx::Texture *planar = realtimePlanarTexture->getGFXTexture();
    for (const auto &model : scene->getModels()) {
        if (!model->enabled || model->reflectionProbeType != static_cast<uint32_t>(UseReflectionProbeType::PLANAR_REFLECTION)) continue;
        if (!visibleTo(*model, _camera->visibility)) continue;
        const geometry::AABB *bounds = model->getWorldBounds();
        if (bounds && bounds->aabbAabb(*_boundingBox)) model->updateReflectionProbePlanarMap(planar);
    }
}

void ReflectionProbe::initBakedTextures() {
    if (!bakedCubeTextures.empty()) return;
    const auto edge = static_cast<uint32_t>(_resolution);
    for (int32_t face = 0; face < FACE_COUNT; ++face) bakedCubeTextures.push_back(makeRenderTexture("capture", edge, edge));
}

void ReflectionProbe::captureCubemap() {
    if (!ready()) return;
    initBakedTextures();
    resetCameraParams();
    packBackgroundColor();
    _needRender = true;
}

void ReflectionProbe::resetCameraParams() {
    if (!ready()) return;
    _camera->setProjectionType(CameraProjection::PERSPECTIVE);
    applyCameraPreset();
    _camera->priority = 0;
    // A target without a window (no root) must not send the camera to the main window.
    if (!bakedCubeTextures.empty() && bakedCubeTextures[0]->getWindow()) {
        _camera->changeTargetWindow(bakedCubeTextures[0]->getWindow());
    }
    const auto edge = static_cast<uint32_t>(_resolution);
    _camera->resize(edge, edge);
    _camera->visibility = visibility;
    _camera->clearColor = _backgroundColor;
    _camera->clearFlag = static_cast<gfx::ClearFlagBit>(_clearFlag);
    _cameraNode->setWorldPosition(_node->getWorldPosition());
    _cameraNode->setWorldRotation(_node->getWorldRotation());
    _camera->update(true);
}

bool ReflectionProbe::updateCameraDir(int32_t face) {
    OX_FAIL_IF(face < 0 || face >= FACE_COUNT, false, "ReflectionProbe %d: no cube face %d", _probeId, face);
    if (!ready()) return false;
    const float *angles = FACE_ANGLES[face];
    _cameraNode->setRotationFromEuler(angles[0], angles[1], angles[2]);
    _camera->update(true);
    return true;
}

bool ReflectionProbe::isRGBE() const {
    if (cubemap) return cubemap->isRGBE;
    // Without a baked cube map the probe reflects its scene's sky: the environment map the scene's
    // skybox settings give for the pipeline's current mode. A missing link reads as RGBE, the
    // encoding of the probe's own targets. The scene is the root the node hangs from now: the
    // scene a node once joined is not held and may be gone since the node left it.
    const Node *top = _node.get();
    while (top && top->getParent()) top = top->getParent();
    const auto *scene = dynamic_cast<const Scene *>(top);
    const SceneGlobals *globals = scene ? scene->getSceneGlobals() : nullptr;
    const auto *skybox = globals ? dynamic_cast<const SkyboxInfo *>(globals->getSkyboxInfo()) : nullptr;
    const TextureCube *envmap = skybox ? skybox->getEnvmap() : nullptr;
    return envmap ? envmap->isRGBE : true;
}

int32_t ReflectionProbe::maxResolution() {
    const Root *root = Root::getInstance();
    const gfx::Device *device = root ? root->getDevice() : nullptr;
    const uint32_t limit = device ? device->getCapabilities().maxTextureSize : 0U;
    return limit != 0U ? static_cast<int32_t>(std::min<uint32_t>(limit, INT32_MAX)) : FALLBACK_MAX_RESOLUTION;
}

bool ReflectionProbe::setResolution(int32_t value) {
    const int32_t maxResolution = ReflectionProbe::maxResolution();
    OX_FAIL_IF(value < MIN_RESOLUTION || value > maxResolution, false,
               "ReflectionProbe %d: resolution %d is outside %d-%d", _probeId, value, MIN_RESOLUTION, maxResolution);
    if (value != _resolution) {
        for (const auto &texture : bakedCubeTextures) texture->resize(static_cast<uint32_t>(value), static_cast<uint32_t>(value));
    }
    _resolution = value;
    return true;
}

Vec2 ReflectionProbe::renderArea() const {
    if (probeType == 1) {
        return realtimePlanarTexture ? Vec2{static_cast<float>(realtimePlanarTexture->getWidth()),
                                            static_cast<float>(realtimePlanarTexture->getHeight())}
                                     : Vec2{};
    }
    return Vec2{static_cast<float>(_resolution), static_cast<float>(_resolution)};
}

void ReflectionProbe::setClearFlag(uint32_t value) {
    _clearFlag = value;
    if (_camera) _camera->clearFlag = static_cast<gfx::ClearFlagBit>(value);
}

void ReflectionProbe::setBackgroundColor(const gfx::Color &value) {
    _backgroundColor = value;
    if (_camera) _camera->clearColor = value;
}

void ReflectionProbe::setSize(const Vec3 &value) {
    _size = value;
    updateBoundingBox();
}

void ReflectionProbe::destroy() {
    // The manager names probes without holding them: a destroyed probe must leave its list.
    auto *manager = ReflectionProbeManager::getInstance();
    while (std::find(manager->getProbes().begin(), manager->getProbes().end(), this) != manager->getProbes().end()) {
        manager->unRegisterProbe(this);
    }
    _needRender = false;
    if (_camera) {
        _camera->destroy();
        _camera = nullptr;
    }
    destroyTextures();
}

void ReflectionProbe::destroyTextures() {
    if (realtimePlanarTexture) {
        realtimePlanarTexture->destroy();
        realtimePlanarTexture = nullptr;
    }
    for (const auto &texture : bakedCubeTextures) texture->destroy();
    bakedCubeTextures.clear();
}

void ReflectionProbe::enable() { ReflectionProbeManager::getInstance()->registerProbe(this); }

void ReflectionProbe::disable() { ReflectionProbeManager::getInstance()->unRegisterProbe(this); }

ReflectionProbeManager *ReflectionProbeManager::getInstance() {
    static auto *instance = new ReflectionProbeManager();
    return instance;
}

void ReflectionProbeManager::registerProbe(ReflectionProbe *probe) {
    if (probe) _probes.push_back(probe);
}

void ReflectionProbeManager::unRegisterProbe(ReflectionProbe *probe) {
    auto it = std::find(_probes.begin(), _probes.end(), probe);
    if (it != _probes.end()) _probes.erase(it);
}

ReflectionProbe *ReflectionProbeManager::getReflectionProbeById(int32_t id) const {
    auto it = std::find_if(_probes.begin(), _probes.end(), [id](const ReflectionProbe *p) { return p->getProbeId() == id; });
    return it != _probes.end() ? *it : nullptr;
}

int32_t ReflectionProbeManager::getMaxProbeId() {
    if (_probes.empty()) return -1;
    std::sort(_probes.begin(), _probes.end(),
              [](const ReflectionProbe *a, const ReflectionProbe *b) { return a->getProbeId() < b->getProbeId(); });
    return _probes.back()->getProbeId();
}

bool sampleReflectionProbe(int32_t id, ReflectionProbeSample *out) {
    ReflectionProbe *probe = ReflectionProbeManager::getInstance()->getReflectionProbeById(id);
    if (!probe || !probe->getNode() || !out) return false;
    out->planar = probe->probeType == 1;
    out->position = probe->getNode()->getWorldPosition();
    out->rotation = probe->getNode()->getWorldRotation();
    out->size = probe->getSize();
    out->rgbe = probe->isRGBE();
    out->cubeMipmapLevel = probe->cubemap ? probe->cubemap->getMipmapLevel() : 1U;
    return true;
}

} // namespace ox::scene
