#pragma once
// The device buffers behind the four global uniform blocks ("OXGlobal", "OXCamera", "OXShadow",
// "OXCSM") and their float-by-float fill from the root, the cameras, the render scene and the
// pipeline scene data. All cameras of a frame share one camera buffer, one aligned slice each,
// bound with a dynamic offset.

#include <array>
#include <cstdint>
#include <vector>

#include "base/Ptr.h"

namespace ox {
class Mat4;
namespace gfx {
class Buffer;
class DescriptorSet;
class Device;
} // namespace gfx
namespace scene {
class Camera;
class DirectionalLight;
class Light;
class RenderScene;
class Shadows;
} // namespace scene
namespace pipeline {

class GlobalDSManager;
class RenderPipeline;

class PipelineUBO final {
public:
    static constexpr uint32_t GLOBAL_FLOATS = 20;
    static constexpr uint32_t CAMERA_FLOATS = 148;
    static constexpr uint32_t SHADOW_FLOATS = 64;
    static constexpr uint32_t CSM_FLOATS = 164;
    using GlobalFloats = std::array<float, GLOBAL_FLOATS>;
    using ShadowFloats = std::array<float, SHADOW_FLOATS>;
    using CSMFloats = std::array<float, CSM_FLOATS>;

    static void updateGlobalUBOView(const scene::Camera *camera, GlobalFloats &out);
    static void updateCameraUBOView(const RenderPipeline *pipeline, float *out, const scene::Camera *camera);
    static void updateCameraUBOView(const RenderPipeline *pipeline, float *out, const scene::Camera *camera,
                                    const scene::RenderScene *scene);
    static void updateShadowUBOView(const RenderPipeline *pipeline, ShadowFloats &shadow, CSMFloats &csm,
                                    const scene::Camera *camera);
    // False (logged) for a cascade level past the last layer; nothing is written then.
    static bool updateShadowUBOLightView(const RenderPipeline *pipeline, ShadowFloats &shadow,
                                         const scene::Light *light, uint32_t level);
    static void updatePlanarNormalAndDistance(const scene::Shadows *shadows, ShadowFloats &shadow);
    static float getPCFRadius(const scene::Shadows *shadows, const scene::DirectionalLight *light);
    static uint8_t getCombineSignY();

    PipelineUBO() = default;
    ~PipelineUBO();
    PipelineUBO(const PipelineUBO &) = delete;
    PipelineUBO &operator=(const PipelineUBO &) = delete;

    void activate(gfx::Device *device, RenderPipeline *pipeline);
    void destroy();

    void updateGlobalUBO(const scene::Camera *camera);
    void updateMultiCameraUBO(GlobalDSManager *globalDSManager, const std::vector<scene::Camera *> &cameras);
    void updateCameraUBO(const scene::Camera *camera);
    void updateCameraUBO(const scene::Camera *camera, const scene::RenderScene *scene);
    void updateShadowUBO(const scene::Camera *camera);
    // Refuses (logged) a cascade level past the last layer.
    void updateShadowUBOLight(gfx::DescriptorSet *globalDS, const scene::Light *light, uint32_t level = 0);
    // False (logged) when the 16 floats from `offset` would leave the shadow block.
    bool updateShadowUBORange(uint32_t offset, const Mat4 *data);

    uint32_t getCurrentCameraUBOOffset() const { return _currentCameraUBOOffset; }
    void incCameraUBOOffset() { _currentCameraUBOOffset += _alignedCameraUBOSize; }
    uint32_t getAlignedCameraUBOSize() const { return _alignedCameraUBOSize; }
    void initCombineSignY() const;

    const GlobalFloats &getGlobalFloats() const { return _globalUBO; }
    const ShadowFloats &getShadowFloats() const { return _shadowUBO; }
    const CSMFloats &getCSMFloats() const { return _csmUBO; }
    const std::vector<float> &getCameraFloats() const { return _cameraUBOs; }
    gfx::Buffer *getCameraBuffer() const { return _cameraBuffer; }

private:
    RenderPipeline *_pipeline{nullptr};
    gfx::Device *_device{nullptr};
    gfx::Buffer *_cameraBuffer{nullptr};
    gfx::Buffer *_cameraBufferView{nullptr};
    uint32_t _currentCameraUBOOffset{0};
    uint32_t _alignedCameraUBOSize{0};
    bool _shadowUBOUpdated{false};
    GlobalFloats _globalUBO{};
    ShadowFloats _shadowUBO{};
    CSMFloats _csmUBO{};
    // Held: the global set names them too, and lets go of them on its own schedule.
    std::vector<IntrusivePtr<gfx::Buffer>> _ubos;
    std::vector<float> _cameraUBOs;
};

} // namespace pipeline
} // namespace ox
