#pragma once

#include <cstdint>
#include <vector>

#include "base/Ptr.h"
#include "core/geometry/AABB.h"
#include "math/Quaternion.h"
#include "math/Vec2.h"
#include "math/Vec3.h"
#include "gfx/base/GFXInfos.h"

namespace ox {
class Node;
class RenderTexture;
class TextureCube;
} // namespace ox

namespace ox::scene {

class Camera;
class RenderScene;
struct ReflectionProbeSample;

// A point the scene is rendered from for reflections: a cube probe turns its camera through the
// six cube faces, a planar probe mirrors the current camera about the plane of its node. Every
// camera and node operation needs `initialize` first and does nothing before it. A probe lists
// itself with the manager while enabled and leaves the list when destroyed. Main thread only.
class ReflectionProbe final {
public:
    static constexpr int32_t MIN_RESOLUTION = 1;
    // The edge of the largest capture target when the device names no limit of its own.
    static constexpr int32_t FALLBACK_MAX_RESOLUTION = 16384;
    static constexpr int32_t FACE_COUNT = 6;

    explicit ReflectionProbe(int32_t id);
    ~ReflectionProbe();
    ReflectionProbe(const ReflectionProbe &) = delete;
    ReflectionProbe &operator=(const ReflectionProbe &) = delete;

    // Returns false (and keeps the probe uninitialised) when either node is missing or the
    // root cannot make a camera.
    bool initialize(Node *probeNode, Node *cameraNode);

    void syncCameraParams(const Camera *camera);
    void renderPlanarReflection(const Camera *camera);
    void transformReflectionCamera(const Camera *camera);
    void packBackgroundColor();
    void switchProbeType(int32_t type, const Camera *camera);
    // `point` mirrored about the plane {x : dot(normalise(normal), x) = offset}.
    static Vec3 reflect(const Vec3 &point, const Vec3 &normal, float offset);

    void updateBoundingBox();
    // Hands the planar texture to the scene's enabled planar-reflection models that the probe
    // camera sees inside the probe's box.
    void updatePlanarTexture(const RenderScene *scene);
    // The six capture targets of a cube probe, made once at the probe's resolution.
    void initBakedTextures();
    void captureCubemap();
    void resetCameraParams();
    // Faces outside 0-5 are refused.
    bool updateCameraDir(int32_t face);
    bool isRGBE() const;
    // Pixel size of what the probe renders: the planar texture's for a planar probe, else the
    // capture resolution.
    Vec2 renderArea() const;

    void destroy();
    void enable();
    void disable();

    int32_t getProbeId() const { return _probeId; }
    bool needRender() const { return _needRender; }
    void setNeedRender(bool value) { _needRender = value; }
    Node *getNode() const { return _node; }
    Node *getCameraNode() const { return _cameraNode; }
    void setCameraNode(Node *node) { _cameraNode = node; }
    Camera *getCamera() const { return _camera; }
    geometry::AABB *getBoundingBox() const { return _boundingBox; }
    bool validate() const { return cubemap != nullptr; }

    int32_t getResolution() const { return _resolution; }
    // Resolutions below 1 or above the largest texture edge the root's device makes are refused
    // (the capture targets could not be made); a new one resizes the capture targets.
    bool setResolution(int32_t value);
    // The largest resolution setResolution takes: the root's device's largest texture edge.
    static int32_t maxResolution();
    uint32_t getClearFlag() const { return _clearFlag; }
    void setClearFlag(uint32_t value);
    const gfx::Color &getBackgroundColor() const { return _backgroundColor; }
    void setBackgroundColor(const gfx::Color &value);
    const Vec3 &getSize() const { return _size; }
    void setSize(const Vec3 &value);

    std::vector<IntrusivePtr<RenderTexture>> bakedCubeTextures;
    IntrusivePtr<RenderTexture> realtimePlanarTexture;
    // Stored only.
    uint32_t visibility{0};
    int32_t probeType{0};
    IntrusivePtr<TextureCube> cubemap;
    IntrusivePtr<Node> previewSphere;
    IntrusivePtr<Node> previewPlane;
    // The mirrored camera of the last planar transform.
    Vec3 cameraWorldPosition;
    Quaternion cameraWorldRotation;
    Vec3 reflectedForward;
    Vec3 reflectedUp;

private:
    void applyCameraPreset();
    void destroyTextures();
    bool ready() const { return _camera && _node && _cameraNode; }

    int32_t _probeId{0};
    bool _needRender{false};
    int32_t _resolution{256};
    uint32_t _clearFlag{0};
    gfx::Color _backgroundColor{1.0F, 1.0F, 1.0F, 1.0F};
    Vec3 _size;
    IntrusivePtr<Camera> _camera;
    IntrusivePtr<Node> _node;
    IntrusivePtr<Node> _cameraNode;
    IntrusivePtr<geometry::AABB> _boundingBox;
};

// The process-wide list of enabled probes, in registration order until `getMaxProbeId` sorts it.
// It names probes it does not own: a probe removes itself when destroyed.
class ReflectionProbeManager final {
public:
    static ReflectionProbeManager *getInstance();

    // No duplicate check: a probe enabled twice is listed twice.
    void registerProbe(ReflectionProbe *probe);
    // Removes the first entry only.
    void unRegisterProbe(ReflectionProbe *probe);
    ReflectionProbe *getReflectionProbeById(int32_t id) const;
    // -1 for an empty list; sorts the list by ascending id.
    int32_t getMaxProbeId();
    const std::vector<ReflectionProbe *> &getProbes() const { return _probes; }

private:
    std::vector<ReflectionProbe *> _probes;
};

// What a model reads of the listed probe with this id; false when none is listed or the probe
// has no node yet. Installed as the models' probe lookup.
bool sampleReflectionProbe(int32_t id, ReflectionProbeSample *out);

} // namespace ox::scene
