#pragma once
// The base of the classic pipelines: an ordered list of flows run per camera, and the services
// every stage shares (global descriptor sets, uniform buffers, scene data, frame graph, constant
// macros, full-screen quads, render areas).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/Ptr.h"
#include "core/PipelineRuntime.h"
#include "core/assets/Asset.h"
#include "math/Vec4.h"
#include "gfx/frame-graph/Handle.h"
#include "gfx/base/GFXInfos.h"
#include "renderer/pipeline/classic/PipelineRecords.h"

namespace ox {
namespace gfx {
class Buffer;
class CommandBuffer;
class DescriptorSet;
class DescriptorSetLayout;
class Device;
class InputAssembler;
class QueryPool;
class RenderPass;
class Swapchain;
} // namespace gfx
namespace framegraph {
class FrameGraph;
} // namespace framegraph
namespace scene {
class Camera;
class Model;
class SubModel;
} // namespace scene
namespace pipeline {

class GlobalDSManager;
class PipelineSceneData;
class PipelineUBO;
class RenderFlow;
class RenderStage;

using RenderFlowList = std::vector<IntrusivePtr<RenderFlow>>;

struct RenderPipelineInfo {
    uint32_t tag{0};
    RenderFlowList flows;
};

class RenderPipeline : public Asset {
public:
    // The most recently constructed pipeline while it lives.
    static RenderPipeline *getInstance() { return instance; }
    // Told of each part a pipeline frees while it lives on (its descriptor-set manager), before
    // it is freed, so that whoever handed the part out can stop reaching it.
    static void (*partReleased)(const void *part);
    // Bumps the process-wide frame count; every 1800th call collects the frame graph's pools.
    static void framegraphGC();
    static gfx::Rect getRenderArea(scene::Camera *camera);

    static const StringHandle fgStrHandleOutDepthTexture;
    static const StringHandle fgStrHandleOutColorTexture;
    static const StringHandle fgStrHandlePostprocessPass;
    static const StringHandle fgStrHandleBloomOutTexture;

    RenderPipeline();
    ~RenderPipeline() override;
    RenderPipeline(const RenderPipeline &) = delete;
    RenderPipeline &operator=(const RenderPipeline &) = delete;

    bool destroy() override;
    // Flows and stages activated on a pipeline name it without holding it (it holds them, not
    // they it): while one names this pipeline it is noted here, and when the pipeline goes each
    // one forgets it, so none reaches a freed pipeline.
    void noteNaming(RenderFlow *flow, bool naming);
    void noteNaming(RenderStage *stage, bool naming);
    virtual bool activate(gfx::Swapchain *swapchain);
    virtual bool initialize(const RenderPipelineInfo &info);
    virtual void render(const std::vector<scene::Camera *> &cameras);
    virtual void onGlobalPipelineStateChanged() {}

    RenderStage *getRenderstageByName(const std::string &name) const;
    bool isEnvmapEnabled() const;
    gfx::DescriptorSetLayout *getDescriptorSetLayout() const;
    float getShadingScale() const;
    void setShadingScale(float scale);

    gfx::Color getClearcolor(scene::Camera *camera) const;
    gfx::Rect getScissor(scene::Camera *camera) const;
    gfx::Viewport getViewport(scene::Camera *camera) const;
    // Grows the recorded size to the largest camera window.
    void ensureEnoughSize(const std::vector<scene::Camera *> &cameras);
    // The quad input assembler of the area, normalised by the recorded size, made on first use.
    gfx::InputAssembler *getIAByRenderArea(const gfx::Rect &renderArea);
    // Fills an empty vertex-buffer slot, then the input-assembler slot; false when no input
    // assembler was made.
    bool createQuadInputAssembler(gfx::Buffer *quadIB, IntrusivePtr<gfx::Buffer> *quadVB,
                                  IntrusivePtr<gfx::InputAssembler> *quadIA);
    void genQuadVertexData(const Vec4 &viewport, float *data) const;
    void updateQuadVertexData(const Vec4 &viewport, gfx::Buffer *buffer) const;
    bool isOccluded(const scene::Camera *camera, const scene::SubModel *subModel) const;

    gfx::Device *getDevice() const { return _device; }
    const std::vector<gfx::CommandBuffer *> &getCommandBuffers() const { return _commandBuffers; }
    const std::vector<gfx::QueryPool *> &getQueryPools() const { return _queryPools; }
    PipelineUBO *getPipelineUBO() const { return _pipelineUBO; }
    GlobalDSManager *getGlobalDSManager() const { return _globalDSManager; }
    gfx::DescriptorSet *getDescriptorSet() const { return _descriptorSet; }
    PipelineSceneData *getPipelineSceneData() const { return _pipelineSceneData; }
    scene::Model *getProfiler() const { return _profiler; }
    void setProfiler(scene::Model *profiler);
    // Bindings of the global set by name; script reads them, nothing native fills them yet.
    std::unordered_map<std::string, InternalBindingInst> &getGlobalBindings() { return _globalBindings; }
    const MacroRecord &getMacros() const { return _macros; }
    MacroRecord &getMacros() { return _macros; }
    void setValue(const std::string &name, int32_t value) { _macros[name] = value; }
    void setValue(const std::string &name, bool value) { _macros[name] = value; }
    void setValue(const std::string &name, const std::string &value) { _macros[name] = value; }
    const std::string &getConstantMacros() const { return _constantMacros; }
    const RenderFlowList &getFlows() const { return _flows; }
    void setFlows(const RenderFlowList &flows);
    uint32_t getTag() const { return _tag; }
    void setTag(uint32_t tag) { _tag = tag; }
    uint32_t getWidth() const { return _width; }
    uint32_t getHeight() const { return _height; }
    framegraph::FrameGraph &getFrameGraph() { return *_fg; }
    bool getClusterEnabled() const { return _clusterEnabled; }
    void setClusterEnabled(bool value) { _clusterEnabled = value; }
    bool getBloomEnabled() const { return _bloomEnabled; }
    void setBloomEnabled(bool value) { _bloomEnabled = value; }
    bool isOcclusionQueryEnabled() const { return _occlusionQueryEnabled; }
    void setOcclusionQueryEnabled(bool value) { _occlusionQueryEnabled = value; }
    void resetRenderQueue(bool reset) { _resetRenderQueue = reset; }
    bool isRenderQueueReset() const { return _resetRenderQueue; }
    // Device render passes a concrete pipeline keeps by key; its destroy empties them.
    std::unordered_map<uint32_t, IntrusivePtr<gfx::RenderPass>> &getRenderPasses() { return _renderPasses; }

protected:
    static RenderPipeline *instance;

    void generateConstantMacros();
    void destroyQuadInputAssembler();

    // What a concrete pipeline's activation shares: the device's command buffer and query pool,
    // point-sampled shadow bindings, the HDR and float-texture macros, the filled quad index
    // buffer and the swapchain's size. False when no quad index buffer can be made.
    bool startRenderer(gfx::Swapchain *swapchain);
    // One frame of the cameras that still have a window and a scene: uniform buffers, then per
    // camera cull(camera), the flows and the frame graph, then one submit. beforeCameras sees the
    // kept cameras first.
    void renderFrame(const std::vector<scene::Camera *> &cameras,
                     const std::function<void(const std::vector<scene::Camera *> &)> &beforeCameras,
                     const std::function<void(scene::Camera *)> &cull);
    // The quad input assemblers, the cached render passes and the device-owned lists.
    void stopRenderer();

    std::vector<gfx::CommandBuffer *> _commandBuffers;
    std::vector<gfx::QueryPool *> _queryPools;
    // Declared before the flows: a flow let go of as the pipeline ends still finds the lists.
    std::vector<RenderFlow *> _namingFlows;
    std::vector<RenderStage *> _namingStages;
    RenderFlowList _flows;
    MacroRecord _macros;
    std::unordered_map<std::string, InternalBindingInst> _globalBindings;
    uint32_t _tag{0};
    std::string _constantMacros;
    gfx::Device *_device{nullptr};
    GlobalDSManager *_globalDSManager{nullptr}; // owned
    gfx::DescriptorSet *_descriptorSet{nullptr};
    PipelineUBO *_pipelineUBO{nullptr}; // owned
    IntrusivePtr<scene::Model> _profiler;
    IntrusivePtr<PipelineSceneData> _pipelineSceneData;
    uint32_t _width{0};
    uint32_t _height{0};
    IntrusivePtr<gfx::Buffer> _quadIB;
    std::vector<IntrusivePtr<gfx::Buffer>> _quadVB;
    std::unordered_map<Vec4, IntrusivePtr<gfx::InputAssembler>, Hasher<Vec4>> _quadIA;
    std::unique_ptr<framegraph::FrameGraph> _fg;
    std::unordered_map<uint32_t, IntrusivePtr<gfx::RenderPass>> _renderPasses;
    bool _clusterEnabled{false};
    bool _bloomEnabled{false};
    bool _occlusionQueryEnabled{false};
    bool _resetRenderQueue{true};
    // This frame's cameras that can be drawn, kept to reuse its storage.
    std::vector<scene::Camera *> _drawableCameras;
};

} // namespace pipeline
} // namespace ox
