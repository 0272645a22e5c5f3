#pragma once
// Assigns the lights the first camera of a frame sees to a 16 x 8 x 24 grid of view-space
// clusters with three compute programs, and publishes the packed lights, the per-cluster index
// lists and the grid on the frame graph's blackboard for the lighting pass.

#include <array>
#include <cstdint>
#include <vector>

#include "base/Ptr.h"
#include "math/Mat4.h"
#include "gfx/frame-graph/Handle.h"
#include "gfx/base/GFXInfos.h"

namespace ox {
namespace gfx {
class Buffer;
class DescriptorSet;
class DescriptorSetLayout;
class Device;
class GeneralBarrier;
class PipelineLayout;
class PipelineState;
class Shader;
} // namespace gfx
namespace scene {
class Camera;
class Light;
} // namespace scene
namespace pipeline {

class RenderPipeline;
struct ShaderStrings;

extern const StringHandle fgStrHandleClusterBuffer;
extern const StringHandle fgStrHandleClusterGlobalIndexBuffer;
extern const StringHandle fgStrHandleClusterLightBuffer;
extern const StringHandle fgStrHandleClusterLightIndexBuffer;
extern const StringHandle fgStrHandleClusterLightGridBuffer;
extern const StringHandle fgStrHandleClusterBuildPass;
extern const StringHandle fgStrHandleClusterCullingPass;

class ClusterLightCulling {
public:
    static constexpr uint32_t CLUSTERS_X = 16;
    static constexpr uint32_t CLUSTERS_Y = 8;
    static constexpr uint32_t CLUSTERS_Z = 24;
    static constexpr uint32_t CLUSTER_COUNT = CLUSTERS_X * CLUSTERS_Y * CLUSTERS_Z;
    static constexpr uint32_t MAX_LIGHTS_PER_CLUSTER = 100;
    static constexpr uint32_t RECORD_FLOATS = 16;

    explicit ClusterLightCulling(RenderPipeline *pipeline);
    ~ClusterLightCulling();
    ClusterLightCulling(const ClusterLightCulling &) = delete;
    ClusterLightCulling &operator=(const ClusterLightCulling &) = delete;

    void initialize(gfx::Device *device);
    void initBuildingSatge();
    void initResetStage();
    void initCullingStage();
    const std::string &getShaderSource(const ShaderStrings &sources) const;
    void update();
    void updateLights();
    void clusterLightCulling(scene::Camera *camera);

    bool isInitialized() const { return _initialized; }
    uint32_t getWorkGroupDepth() const { return _workGroupDepth; }
    const gfx::DispatchInfo &getBuildingDispatchInfo() const { return _buildingDispatchInfo; }
    const gfx::DispatchInfo &getCullingDispatchInfo() const { return _cullingDispatchInfo; }
    uint32_t getLightCapacity() const { return _lightCapacity; }
    const std::vector<float> &getLightData() const { return _lightData; }
    const std::vector<const scene::Light *> &getVisibleLights() const { return _visibleLights; }
    bool isRebuildingClusters() const { return _rebuildClusters; }
    const std::array<float, 40> &getConstants() const { return _constants; }

private:
    struct Program {
        IntrusivePtr<gfx::Shader> shader;
        IntrusivePtr<gfx::DescriptorSetLayout> layout;
        IntrusivePtr<gfx::PipelineLayout> pipelineLayout;
        IntrusivePtr<gfx::PipelineState> state;
        IntrusivePtr<gfx::DescriptorSet> descriptorSet;
    };
    void buildProgram(Program &program, const ShaderStrings &sources, gfx::ShaderInfo info,
                      const std::vector<gfx::DescriptorType> &bindings);
    // The frame graph's two compute passes: the clusters built (when the camera changed) and
    // their index reset, then the lights culled into them.
    void addClusterBuildPass(bool rebuild);
    void addLightCullingPass();

    uint32_t _workGroupDepth{1};
    gfx::Device *_device{nullptr};
    IntrusivePtr<scene::Camera> _camera;
    RenderPipeline *_pipeline{nullptr};
    Program _building;
    Program _reset;
    Program _culling;
    std::array<float, 40> _constants{};
    IntrusivePtr<gfx::Buffer> _constantsBuffer;
    std::vector<const scene::Light *> _visibleLights;
    std::vector<float> _lightData;
    gfx::GeneralBarrier *_stageBarrier{nullptr};
    gfx::DispatchInfo _buildingDispatchInfo;
    gfx::DispatchInfo _resetDispatchInfo;
    gfx::DispatchInfo _cullingDispatchInfo;
    bool _lightBufferResized{false};
    uint32_t _lightRecordSize{0};
    uint32_t _lightCapacity{0};
    float _lightMeterScale{10000.0F};
    bool _rebuildClusters{false};
    std::vector<Mat4> _cameraProjections;
    // The viewport the bounds were built for, and whether the last culling added its passes: a
    // frame without them lets the graph's pool free the cluster buffer with the bounds in it.
    std::array<float, 4> _builtViewport{};
    bool _passesAdded{false};
    bool _initialized{false};
};

} // namespace pipeline
} // namespace ox
