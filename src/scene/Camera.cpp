#include "scene/Camera.h"

#include <algorithm>
#include <cmath>

#include "base/Debug.h"
#include "core/Root.h"
#include "gfx/base/GFXDevice.h"
#include "gfx/base/GFXSwapchain.h"

namespace ox::scene {

const std::vector<float> Camera::FSTOPS{1.8F, 2.0F, 2.2F, 2.5F, 2.8F, 3.2F, 3.5F, 4.0F, 4.5F, 5.0F, 5.6F, 6.3F,
                                        7.1F, 8.0F, 9.0F, 10.0F, 11.0F, 13.0F, 14.0F, 16.0F, 18.0F, 20.0F, 22.0F};
const std::vector<float> Camera::SHUTTERS{1.0F,         1.0F / 2.0F,    1.0F / 4.0F,    1.0F / 8.0F,   1.0F / 15.0F,
                                          1.0F / 30.0F, 1.0F / 60.0F,   1.0F / 125.0F,  1.0F / 250.0F, 1.0F / 500.0F,
                                          1.0F / 1000.0F, 1.0F / 2000.0F, 1.0F / 4000.0F};
const std::vector<float> Camera::ISOS{100.0F, 200.0F, 400.0F, 800.0F};

std::atomic<uint32_t> Camera::nextCameraId{0};

namespace {

// Pre-rotation (a, b, c, d) per surface transform; 1 and 3 are the quarter turns.
constexpr std::array<std::array<float, 4>, 4> PRE_TRANSFORMS{{
    {1, 0, 0, 1},
    {0, 1, -1, 0},
    {-1, 0, 0, -1},
    {0, -1, 1, 0},
}};

// Index clamped to the table, and the table's value there.
uint32_t clampIndex(uint32_t index, const std::vector<float> &table) {
    return std::min<uint32_t>(index, static_cast<uint32_t>(table.size() - 1));
}

} // namespace

Camera::Camera(gfx::Device *dev) : device(dev), frustum(new geometry::Frustum()), cameraId(nextCameraId++) {
    apertureValue = FSTOPS[aperture];
    shutterValue = SHUTTERS[shutter];
    isoValue = ISOS[iso];
    frustum->setType(geometry::ShapeEnum::SHAPE_FRUSTUM_ACCURATE);
}

Camera::~Camera() = default;

bool Camera::initialize(const ICameraInfo &info) {
    cameraUsage = info.usage;
    cameraType = info.cameraType;
    trackingType = info.trackingType;
    node = info.node;
    width = 1;
    height = 1;
    clearFlag = gfx::ClearFlagBit::NONE;
    clearDepth = 1.0F;
    visibility = 0xEDFFFFFF;
    name = info.name;
    projectionType = info.projection;
    priority = info.priority;
    screenScale = 1.0F;
    aspect = 1.0F;
    updateExposure();
    changeTargetWindow(info.window);
    return true;
}

void Camera::destroy() {
    enabled = false;
    scene = nullptr;
    detachCamera();
    window = nullptr;
    name.clear();
    frustum = nullptr;
}

void Camera::attachToScene(services::RenderScene *renderScene) {
    enabled = true;
    scene = renderScene;
}

void Camera::detachFromScene() {
    enabled = false;
    scene = nullptr;
}

void Camera::detachCamera() {
    if (window) window->detachCamera(this);
}

void Camera::changeTargetWindow(services::RenderWindow *target) {
    detachCamera();
    Root *root = Root::getInstance();
    services::RenderWindow *win = target ? target : (root ? root->getMainWindow() : nullptr);
    if (!win) return;
    win->attachCamera(this);
    window = win;
    const uint32_t orientation = windowTransform();
    if (orientation % 2 == 1) {
        width = win->getHeight();
        height = win->getWidth();
    } else {
        width = win->getWidth();
        height = win->getHeight();
    }
    aspectFromWindow(true);
    isProjDirty = true;
    if (gfx::Swapchain *swapchain = win->getSwapchain()) systemWindowId = swapchain->getWindowId();
}

uint32_t Camera::windowTransform() const {
    gfx::Swapchain *swapchain = window ? window->getSwapchain() : nullptr;
    return swapchain ? static_cast<uint32_t>(swapchain->getSurfaceTransform()) : 0;
}

void Camera::aspectFromWindow(bool invertForQuarterTurn) {
    if (!window) return;
    const auto w = static_cast<float>(window->getWidth());
    const auto h = static_cast<float>(window->getHeight());
    aspect = (w * viewport.width) / (h * viewport.height);
    if (invertForQuarterTurn && windowTransform() % 2 == 1) aspect = 1.0F / aspect;
}

void Camera::resize(uint32_t w, uint32_t h) {
    if (!window) return;
    width = w;
    height = h;
    aspectFromWindow(true);
    isProjDirty = true;
}

void Camera::updateAspect(bool oriented) {
    aspectFromWindow(oriented);
    isProjDirty = true;
}

void Camera::setFixedSize(uint32_t w, uint32_t h) {
    width = w;
    height = h;
    aspectFromWindow(false);
    isProjDirty = true;
    isWindowSize = false;
}

void Camera::setViewport(const Rect &rect) {
    debug::warnID(8302);
    setViewportInOrientedSpace(rect);
}

float Camera::signY() const { return device ? device->getCapabilities().clipSpaceSignY : 1.0F; }

float Camera::getClipSpaceMinz() const { return device ? device->getCapabilities().clipSpaceMinZ : -1.0F; }

void Camera::setViewportInOrientedSpace(const Rect &rect) {
    const float x = rect.x;
    const float w = rect.width;
    const float h = rect.height;
    const bool flipY = device && device->getCapabilities().screenSpaceSignY < 0.0F;
    const float y = flipY ? 1.0F - rect.y - h : rect.y;
    switch (windowTransform()) {
        case 0: viewport.setRect(x, y, w, h); break;
        case 1: viewport.setRect(1.0F - y - h, x, h, w); break;
        case 2: viewport.setRect(1.0F - x - w, 1.0F - y - h, w, h); break;
        case 3: viewport.setRect(y, 1.0F - x - w, h, w); break;
        default: break;
    }
    orientedViewport.setRect(x, y, w, h);
    aspectFromWindow(true);
    isProjDirty = true;
}

void Camera::update(bool forceUpdate) {
    if (!node) return;
    bool viewProjDirty = forceUpdate || node->getChangedFlags() != 0;
    if (viewProjDirty) {
        matView = node->getWorldMatrix().getInversed();
        forward.set(-matView.m[2], -matView.m[6], -matView.m[10]);
        Mat4 unscale;
        Mat4::createScale(node->getWorldScale(), &unscale);
        Mat4::multiply(unscale, matView, &matView);
        position = node->getWorldPosition();
    }
    const uint32_t orientation = windowTransform();
    if (window) {
        if (gfx::Swapchain *swapchain = window->getSwapchain()) systemWindowId = swapchain->getWindowId();
    }
    if (isProjDirty || orientation != surfaceTransform) {
        surfaceTransform = orientation;
        const float minZ = getClipSpaceMinz();
        const auto preRotation = static_cast<int>(orientation);
        if (projectionType == CameraProjection::PERSPECTIVE) {
            Mat4::createPerspective(fov, aspect, nearClip, farClip, fovAxis == CameraFOVAxis::VERTICAL, minZ, signY(),
                                    preRotation, &matProj);
        } else {
            const float x = aspect * orthoHeight;
            Mat4::createOrthographicOffCenter(-x, x, -orthoHeight, orthoHeight, nearClip, farClip, minZ, signY(),
                                              preRotation, &matProj);
        }
        matProjInv = matProj.getInversed();
        isProjDirty = false;
        viewProjDirty = true;
    }
    if (!viewProjDirty) return;
    Mat4::multiply(matProj, matView, &matViewProj);
    matViewProjInv = matViewProj.getInversed();
    if (frustum) frustum->update(matViewProj, matViewProjInv);
}

void Camera::setAperture(uint32_t index) {
    aperture = clampIndex(index, FSTOPS);
    apertureValue = FSTOPS[aperture];
    updateExposure();
}

void Camera::setShutter(uint32_t index) {
    shutter = clampIndex(index, SHUTTERS);
    shutterValue = SHUTTERS[shutter];
    updateExposure();
}

void Camera::setIso(uint32_t index) {
    iso = clampIndex(index, ISOS);
    isoValue = ISOS[iso];
    updateExposure();
}

void Camera::updateExposure() {
    const float ev100 = std::log2(apertureValue * apertureValue / shutterValue * 100.0F / isoValue);
    setExposure(ev100);
}

void Camera::setExposure(float ev100) { exposure = 0.833333F / std::pow(2.0F, ev100); }

void Camera::setFrustum(const geometry::Frustum &value) {
    if (frustum) *frustum = value;
}

void Camera::screenToClip(float sx, float sy, float &cx, float &cy) const {
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    const Rect &ov = orientedViewport;
    const float nx = 2.0F * (sx - ov.x * w) / (ov.width * w) - 1.0F;
    const float ny = 2.0F * (sy - ov.y * h) / (ov.height * h) - 1.0F;
    const auto &pre = PRE_TRANSFORMS[surfaceTransform % 4];
    const float sign = signY();
    cx = pre[0] * nx + pre[2] * sign * ny;
    cy = pre[1] * nx + pre[3] * sign * ny;
}

geometry::Ray Camera::screenPointToRay(float x, float y) {
    float cx = 0.0F;
    float cy = 0.0F;
    screenToClip(x, y, cx, cy);
    const bool perspective = projectionType == CameraProjection::PERSPECTIVE;
    Vec3 p{cx, cy, perspective ? 1.0F : -1.0F};
    Vec3::transformMat4(p, matViewProjInv, &p);
    geometry::Ray ray;
    if (perspective) {
        const Vec3 origin = node ? node->getWorldPosition() : Vec3::ZERO;
        geometry::Ray::fromPoints(&ray, origin, p);
    } else {
        Vec3 direction = Vec3::FORWARD;
        if (node) direction.transformQuat(node->getWorldRotation());
        geometry::Ray::set(&ray, p.x, p.y, p.z, direction.x, direction.y, direction.z);
    }
    return ray;
}

Vec3 Camera::screenToWorld(const Vec3 &screenPos) {
    float cx = 0.0F;
    float cy = 0.0F;
    screenToClip(screenPos.x, screenPos.y, cx, cy);
    Vec3 out;
    if (projectionType == CameraProjection::PERSPECTIVE) {
        Vec3 q{cx, cy, 1.0F};
        Vec3::transformMat4(q, matViewProjInv, &q);
        const float ratio = nearClip / farClip;
        const float t = ratio + (1.0F - ratio) * screenPos.z;
        const Vec3 camPos = node ? node->getWorldPosition() : Vec3::ZERO;
        out = camPos * (1.0F - t) + q * t;
    } else {
        out.set(cx, cy, 2.0F * screenPos.z - 1.0F);
        Vec3::transformMat4(out, matViewProjInv, &out);
    }
    return out;
}

Vec3 Camera::worldToScreen(const Vec3 &worldPos) {
    Vec3 p;
    Vec3::transformMat4(worldPos, matViewProj, &p);
    const auto &pre = PRE_TRANSFORMS[surfaceTransform % 4];
    const float sign = signY();
    const float qx = pre[0] * p.x + pre[2] * sign * p.y;
    const float qy = pre[1] * p.x + pre[3] * sign * p.y;
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    const Rect &ov = orientedViewport;
    return {(qx + 1.0F) * 0.5F * (ov.width * w) + ov.x * w, (qy + 1.0F) * 0.5F * (ov.height * h) + ov.y * h,
            p.z * 0.5F + 0.5F};
}

Mat4 Camera::worldMatrixToScreen(const Mat4 &worldMatrix, uint32_t w, uint32_t h) {
    Mat4 out;
    Mat4::multiply(matViewProj, worldMatrix, &out);
    Mat4 viewport;
    const float halfW = static_cast<float>(w) * 0.5F;
    const float halfH = static_cast<float>(h) * 0.5F;
    viewport.translate(halfW, halfH, 0.0F);
    viewport.scale(halfW, halfH, 1.0F);
    out.multiply(viewport);
    return out;
}

void Camera::calculateObliqueMat(const Vec4 &clipPlane) {
    auto sgn = [](float v) { return static_cast<float>((v > 0.0F) - (v < 0.0F)); };
    Vec4 q{sgn(clipPlane.x), sgn(clipPlane.y), 1.0F, 0.0F};
    matProjInv.transformVector(q, &q);
    const Vec4 r{matProj.m[3], matProj.m[7], getClipSpaceMinz(), matProj.m[15]};
    const float k = 2.0F / clipPlane.dot(q);
    Vec4 n = clipPlane;
    n.scale(k);
    n.subtract(r);
    matProj.m[2] = n.x;
    matProj.m[6] = n.y;
    matProj.m[10] = n.z;
    matProj.m[14] = n.w;
}

} // namespace ox::scene
