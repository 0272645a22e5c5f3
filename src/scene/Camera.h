#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/Ptr.h"
#include "core/RenderServices.h"
#include "core/geometry/Frustum.h"
#include "core/geometry/Ray.h"
#include "core/scene-graph/Node.h"
#include "math/Mat4.h"
#include "math/Rect.h"
#include "math/Vec3.h"
#include "math/Vec4.h"
#include "gfx/base/GFXDef.h"

namespace ox::scene {

enum class CameraProjection : uint32_t { ORTHO = 0, PERSPECTIVE = 1, UNKNOWN = 2 };
enum class CameraFOVAxis : uint32_t { VERTICAL = 0, HORIZONTAL = 1 };

struct ICameraInfo {
    std::string name;
    Node *node{nullptr};
    CameraProjection projection{CameraProjection::ORTHO};
    std::optional<uint32_t> targetDisplay;
    services::RenderWindow *window{nullptr};
    uint32_t priority{0};
    std::optional<std::string> pipeline;
    int32_t cameraType{-1};
    int32_t trackingType{0};
    int32_t usage{100};
};

// The render-side camera: projection settings, viewport, clear values and photographic
// exposure, and the matrices and frustum derived from its node each frame. Main thread only.
class Camera : public services::Camera {
public:
    // Exposure tables; the aperture, shutter and ISO settings are indices into them.
    static const std::vector<float> FSTOPS;
    static const std::vector<float> SHUTTERS;
    static const std::vector<float> ISOS;

    explicit Camera(gfx::Device *device);
    ~Camera() override;

    uint32_t getPriority() const override { return priority; }
    bool isEnabled() const override { return enabled; }
    void releaseWindow(services::RenderWindow *released) override {
        if (window == released) window = nullptr;
    }

    bool initialize(const ICameraInfo &info);
    void destroy();
    void attachToScene(services::RenderScene *renderScene);
    void detachFromScene();
    // Leaves the window but keeps naming it.
    void detachCamera();
    void changeTargetWindow(services::RenderWindow *target);
    void setNode(Node *value) { node = value; }
    Node *getNode() const { return node; }

    void resize(uint32_t width, uint32_t height) override;
    void updateAspect(bool oriented = true);
    void setFixedSize(uint32_t width, uint32_t height);
    void setViewport(const Rect &rect);
    void setViewportInOrientedSpace(const Rect &rect);
    void update(bool forceUpdate = false) override;

    // Out-of-table indices are clamped to the table's last entry.
    void setAperture(uint32_t index);
    void setShutter(uint32_t index);
    void setIso(uint32_t index);
    void updateExposure();
    void setExposure(float ev100);
    static float getStandardExposureValue() { return 1.0F / 38400.0F; }
    static float getStandardLightMeterScale() { return 10000.0F; }

    geometry::Ray screenPointToRay(float x, float y);
    Vec3 screenToWorld(const Vec3 &screenPos);
    Vec3 worldToScreen(const Vec3 &worldPos);
    Mat4 worldMatrixToScreen(const Mat4 &worldMatrix, uint32_t width, uint32_t height);
    void calculateObliqueMat(const Vec4 &clipPlane);
    float getClipSpaceMinz() const;

    // The projection inputs: each change rebuilds the projection on the next update.
    void setProjectionType(CameraProjection value) { markProj(projectionType, value); }
    void setFovAxis(CameraFOVAxis value) { markProj(fovAxis, value); }
    void setFov(float value) { markProj(fov, value); }
    void setNearClip(float value) { markProj(nearClip, value); }
    void setFarClip(float value) { markProj(farClip, value); }
    void setOrthoHeight(float value) { markProj(orthoHeight, value); }
    // Copies planes and corners into the camera's own frustum.
    void setFrustum(const geometry::Frustum &value);

    const Mat4 &getMatView() const { return matView; }
    const Mat4 &getMatProj() const { return matProj; }
    const Mat4 &getMatProjInv() const { return matProjInv; }
    const Mat4 &getMatViewProj() const { return matViewProj; }
    const Mat4 &getMatViewProjInv() const { return matViewProjInv; }
    geometry::Frustum *getFrustum() const { return frustum; }

    bool isWindowSize{true};
    float screenScale{1.0F};
    gfx::Device *device{nullptr};
    services::RenderScene *scene{nullptr};
    IntrusivePtr<Node> node;
    std::string name;
    bool enabled{false};
    bool cullingEnabled{true};
    CameraProjection projectionType{CameraProjection::UNKNOWN};
    float aspect{1.0F};
    float orthoHeight{10.0F};
    CameraFOVAxis fovAxis{CameraFOVAxis::VERTICAL};
    float fov{0.7853982F};
    float nearClip{1.0F};
    float farClip{1000.0F};
    gfx::Color clearColor{0.2F, 0.2F, 0.2F, 1.0F};
    Rect viewport{0.0F, 0.0F, 1.0F, 1.0F};
    Rect orientedViewport{0.0F, 0.0F, 1.0F, 1.0F};
    uint32_t surfaceTransform{0};
    bool isProjDirty{true};
    Mat4 matView;
    Mat4 matProj;
    Mat4 matProjInv;
    Mat4 matViewProj;
    Mat4 matViewProjInv;
    IntrusivePtr<geometry::Frustum> frustum;
    Vec3 forward;
    Vec3 position;
    uint32_t priority{0};
    uint32_t aperture{19};
    float apertureValue{0.0F};
    uint32_t shutter{7};
    float shutterValue{0.0F};
    uint32_t iso{0};
    float isoValue{0.0F};
    float ec{0.0F};
    services::RenderWindow *window{nullptr};
    uint32_t width{0};
    uint32_t height{0};
    gfx::ClearFlagBit clearFlag{gfx::ClearFlagBit::NONE};
    float clearDepth{1.0F};
    int32_t cameraType{-1};
    int32_t trackingType{0};
    int32_t cameraUsage{100};
    uint32_t cameraId{0};
    uint32_t visibility{0xEDFFFFFF};
    float exposure{0.0F};
    uint32_t clearStencil{0};
    uint32_t systemWindowId{0};

private:
    template <typename T>
    void markProj(T &field, T value) {
        field = value;
        isProjDirty = true;
    }
    // Surface transform of the window's swapchain, 0 without a window or swapchain.
    uint32_t windowTransform() const;
    // Window width × viewport width over window height × viewport height, inverted when asked
    // and the swapchain is a quarter turn; the aspect stays as it is without a window.
    void aspectFromWindow(bool invertForQuarterTurn);
    // A screen point in the rotated clip space of the oriented viewport.
    void screenToClip(float sx, float sy, float &cx, float &cy) const;
    float signY() const;

    static std::atomic<uint32_t> nextCameraId;
};

} // namespace ox::scene
