#pragma once

// The render-graph pipeline: each frame script's "buildRenderPipeline" declares resources by
// name (kept across frames) and fills a fresh render graph through the builders handed out here.

#include <boost/container/pmr/global_resource.hpp>
#include <boost/container/pmr/unsynchronized_pool_resource.hpp>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "base/Ptr.h"
#include "renderer/pipeline/render-graph/execution/BuiltinShadowMap.h"
#include "renderer/pipeline/render-graph/execution/ExecutionPipeline.h"
#include "renderer/pipeline/render-graph/execution/FrameMode.h"
#include "renderer/pipeline/render-graph/execution/KeptFrameCommands.h"
#include "renderer/pipeline/render-graph/analysis/FrameAnalysisCache.h"
#include "renderer/pipeline/render-graph/execution/NativeRenderContext.h"
#include "renderer/pipeline/render-graph/NativePasses.h"
#include "renderer/pipeline/render-graph/execution/NativeResources.h"
#include "renderer/pipeline/render-graph/execution/PipelineStatistics.h"
#include "renderer/pipeline/render-graph/execution/RebuiltGraphCheck.h"
#include "renderer/pipeline/render-graph/execution/RecyclingResource.h"
#include "renderer/pipeline/render-graph/records/RenderGraph.h"
#include "renderer/pipeline/render-graph/RenderPipeline.h"

namespace se {
class ScriptObjectStore;
} // namespace se
namespace ox::scene {
class ReflectionProbe;
} // namespace ox::scene
namespace ox::pipeline {
class GlobalDSManager;
class PipelineSceneData;
} // namespace ox::pipeline

namespace ox::render {

class FrameGraphDispatcher;
class NativeProgramLibrary;
struct RenderGraphVisitorContext;

// The memory each frame's render graph is built in: a pool over an upstream that keeps the blocks
// it is handed back. beginSetup restarts the graph in it, so a frame shaped like the last takes
// nothing from the heap. A base of the pipeline, so it outlives the graph.
struct RenderGraphMemory {
    RecyclingResource graphUpstream{boost::container::pmr::get_default_resource()};
    boost::container::pmr::unsynchronized_pool_resource graphPool{&graphUpstream};
};

class NativePipeline final : public Pipeline, public ExecutionPipeline, private RenderGraphMemory {
public:
    // layoutGraph: the program library's layout graph that pass, phase and value names resolve in
    // (null: every layout lookup answers none).
    NativePipeline(const Allocator &alloc, const LayoutGraphData *layoutGraph);
    ~NativePipeline() override;
    NativePipeline(const NativePipeline &) = delete;
    NativePipeline &operator=(const NativePipeline &) = delete;

    // ---- runtime ----
    bool activate(gfx::Swapchain *swapchain) override;
    bool destroy() override;
    void render(const std::vector<services::Camera *> &cameras) override;
    gfx::Device *getDevice() const override { return device; }
    MacroRecord &getMacros() override { return macros; }
    pipeline::GlobalDSManager *getGlobalDSManager() const override { return globalDSManager.get(); }
    gfx::DescriptorSetLayout *getDescriptorSetLayout() const override;
    gfx::DescriptorSet *getDescriptorSet() const override;
    const std::vector<gfx::CommandBuffer *> &getCommandBuffers() const override { return commandBuffers; }
    services::PipelineSceneData *getPipelineSceneData() const override;
    const std::string &getConstantMacros() const override { return constantMacros; }
    services::Model *getProfiler() const override { return profiler; }
    void setProfiler(services::Model *model) override { profiler = model; }
    pipeline::GeometryRenderer *getGeometryRenderer() const override { return nullptr; }
    float getShadingScale() const override;
    void setShadingScale(float scale) override;
    const std::string &getMacroString(const std::string &name) const override;
    int32_t getMacroInt(const std::string &name) const override;
    bool getMacroBool(const std::string &name) const override;
    void setMacroString(const std::string &name, const std::string &value) override { macros[name] = value; }
    void setMacroInt(const std::string &name, int32_t value) override { macros[name] = value; }
    void setMacroBool(const std::string &name, bool value) override { macros[name] = value; }
    void onGlobalPipelineStateChanged() override;
    void setValue(const std::string &name, int32_t value) override { setMacroInt(name, value); }
    void setValue(const std::string &name, bool value) override { setMacroBool(name, value); }
    bool isOcclusionQueryEnabled() const override { return false; }
    void resetRenderQueue(bool /*reset*/) override {}
    bool isRenderQueueReset() const override { return true; }

    // ---- frame set-up ----
    PipelineType getType() const override { return PipelineType::STANDARD; }
    PipelineCapabilities getCapabilities() const override { return {}; }
    void beginSetup() override;
    void endSetup() override {}
    bool getEnableCpuLightCulling() const override { return nativeContext.sceneCulling.enableLightCulling; }
    void setEnableCpuLightCulling(bool enable) override { nativeContext.sceneCulling.enableLightCulling = enable; }
    bool containsResource(const std::string &name) const override;
    uint32_t addRenderWindow(const std::string &name, gfx::Format format, uint32_t width, uint32_t height,
                             scene::RenderWindow *renderWindow, const std::string &depthStencilName) override;
    void updateRenderWindow(const std::string &name, scene::RenderWindow *renderWindow,
                            const std::string &depthStencilName) override;
    uint32_t addRenderTarget(const std::string &name, gfx::Format format, uint32_t width, uint32_t height,
                             ResourceResidency residency) override;
    uint32_t addDepthStencil(const std::string &name, gfx::Format format, uint32_t width, uint32_t height,
                             ResourceResidency residency) override;
    void updateRenderTarget(const std::string &name, uint32_t width, uint32_t height, gfx::Format format) override;
    void updateDepthStencil(const std::string &name, uint32_t width, uint32_t height, gfx::Format format) override;
    uint32_t addBuffer(const std::string &name, uint32_t size, ResourceFlags flags,
                       ResourceResidency residency) override;
    void updateBuffer(const std::string &name, uint32_t size) override;
    uint32_t addExternalTexture(const std::string &name, gfx::Texture *texture, ResourceFlags flags) override;
    void updateExternalTexture(const std::string &name, gfx::Texture *texture) override;
    uint32_t addTexture(const std::string &name, gfx::TextureType type, gfx::Format format, uint32_t width,
                        uint32_t height, uint32_t depth, uint32_t arraySize, uint32_t mipLevels,
                        gfx::SampleCount sampleCount, ResourceFlags flags, ResourceResidency residency) override;
    void updateTexture(const std::string &name, gfx::Format format, uint32_t width, uint32_t height, uint32_t depth,
                       uint32_t arraySize, uint32_t mipLevels, gfx::SampleCount sampleCount) override;
    uint32_t addResource(const std::string &name, ResourceDimension dimension, gfx::Format format, uint32_t width,
                         uint32_t height, uint32_t depth, uint32_t arraySize, uint32_t mipLevels,
                         gfx::SampleCount sampleCount, ResourceFlags flags, ResourceResidency residency) override;
    void updateResource(const std::string &name, gfx::Format format, uint32_t width, uint32_t height, uint32_t depth,
                        uint32_t arraySize, uint32_t mipLevels, gfx::SampleCount sampleCount) override;
    void beginFrame() override {}
    void update(const scene::Camera *camera) override;
    void endFrame() override {}
    BasicRenderPassBuilder *addRenderPass(uint32_t width, uint32_t height, const std::string &passName) override;
    BasicMultisampleRenderPassBuilder *addMultisampleRenderPass(uint32_t width, uint32_t height, uint32_t count,
                                                                uint32_t quality,
                                                                const std::string &passName) override;
    void addResolvePass(const std::vector<ResolvePair> &resolvePairs) override;
    void addCopyPass(const std::vector<CopyPair> &copyPairs) override;
    void addBuiltinReflectionProbePass(const scene::Camera *camera) override;
    gfx::DescriptorSetLayout *getDescriptorSetLayout(const std::string &shaderName,
                                                     UpdateFrequency frequency) override;
    OX_RENDER_SETTER_OPERATIONS(, override)

    // ---- full pipeline ----
    uint32_t addStorageBuffer(const std::string &name, gfx::Format format, uint32_t size,
                              ResourceResidency residency) override;
    uint32_t addStorageTexture(const std::string &name, gfx::Format format, uint32_t width, uint32_t height,
                               ResourceResidency residency) override;
    uint32_t addShadingRateTexture(const std::string &name, uint32_t width, uint32_t height,
                                   ResourceResidency residency) override;
    void updateStorageBuffer(const std::string &name, uint32_t size, gfx::Format format) override;
    void updateStorageTexture(const std::string &name, uint32_t width, uint32_t height, gfx::Format format) override;
    void updateShadingRateTexture(const std::string &name, uint32_t width, uint32_t height) override;
    ComputePassBuilder *addComputePass(const std::string &passName) override;
    void addUploadPass(std::vector<UploadPair> &uploadPairs) override;
    void addMovePass(const std::vector<MovePair> &movePairs) override;
    uint32_t addCustomBuffer(const std::string &name, const gfx::BufferInfo &info, const std::string &type) override;
    uint32_t addCustomTexture(const std::string &name, const gfx::TextureInfo &info,
                              const std::string &type) override;

    // ---- native extensions: a name registered twice keeps its first object ----
    void addCustomContext(std::string_view name, std::shared_ptr<CustomPipelineContext> ptr);
    void addCustomRenderPass(std::string_view name, std::shared_ptr<CustomRenderPass> ptr);
    void addCustomRenderSubpass(std::string_view name, std::shared_ptr<CustomRenderSubpass> ptr);
    void addCustomComputeSubpass(std::string_view name, std::shared_ptr<CustomComputeSubpass> ptr);
    void addCustomComputePass(std::string_view name, std::shared_ptr<CustomComputePass> ptr);
    void addCustomRenderQueue(std::string_view name, std::shared_ptr<CustomRenderQueue> ptr);
    void addCustomRenderCommand(std::string_view name, std::shared_ptr<CustomRenderCommand> ptr);
    // An unknown name keeps the current context.
    void setCustomContext(std::string_view name);

    // The pass of the index-th planar probe, drawing what camera sees into the probe's window
    // through resources named after that index.
    void addReflectionProbePass(uint32_t index, scene::RenderWindow &window, uint32_t width, uint32_t height,
                                const scene::Camera &probeCamera, const scene::Camera &camera,
                                scene::ReflectionProbe *probe);

    // The library the layout graph belongs to is going: names resolve to nothing from now on,
    // builders already handed out go stale, and frames record nothing.
    void detachLibrary();

    // Where frames spent their time, summed while a caller (a benchmark) points it at one.
    using FrameStageTimes = render::FrameStageTimes;
    FrameStageTimes *stageTimes{nullptr};

    // Records the frame's graph into the first command buffer and submits it. A malformed graph
    // ends the frame early (logged): what was recorded is submitted and the frame's resources
    // released, and the next frame runs as usual.
    void executeRenderGraph(const RenderGraph &rg);

    // ---- what the frame's execution steps use ----
    const LayoutGraphData *getLayoutGraph() const override { return layoutGraph; }
    pipeline::PipelineSceneData *getSceneData() const override { return pipelineSceneData.get(); }
    NativeRenderContext &getNativeContext() override { return nativeContext; }
    const NativeRenderContext &getNativeContext() const override { return nativeContext; }
    const ResourceGraph &getResourceGraph() const override { return resourceGraph; }
    BuiltinCSMs &getBuiltinCSMs() override { return builtinCSMs; }
    const BuiltinCSMs &getBuiltinCSMs() const override { return builtinCSMs; }
    uint64_t getSetupSerial() const override { return setupSerial; }
    PipelineCustomization &getCustomization() override { return custom; }
    PipelineStatistics &getStatistics() override { return statistics; }
    gfx::PipelineState *getComputePipelineState(gfx::Device *device, uint32_t phaseID, const std::string &programName,
                                                MacroRecord &defines) override;
    FrameStageTimes *getStageTimes() const override { return stageTimes; }

    // Per-frame scratch memory for the frame's execution; released by beginSetup.
    pmr::memory_resource *scratch() { return &_scratch; }
    // The script objects the builders of this graph were given, held until the next setup (or
    // the pipeline's end) whatever script does with them or with the builders.
    se::ScriptObjectStore &convertedObjects() { return *_convertedObjects; }

    std::vector<gfx::CommandBuffer *> commandBuffers;
    gfx::Device *device{nullptr};
    gfx::Swapchain *swapchain{nullptr};
    MacroRecord macros;
    std::string constantMacros;
    std::unique_ptr<pipeline::GlobalDSManager> globalDSManager;
    Allocator allocator;
    const LayoutGraphData *layoutGraph{nullptr};
    NativeProgramLibrary *programLibrary{nullptr}; // compute pipeline states, the light block
    services::Model *profiler{nullptr};
    IntrusivePtr<pipeline::PipelineSceneData> pipelineSceneData;
    NativeRenderContext nativeContext;
    // Cascaded shadows per (camera, main light) of the current setup (setupSerial); beginSetup,
    // and a frame whose graph was kept, keep the entries of the serial before for their storage
    // and let the older ones go.
    BuiltinCSMs builtinCSMs;
    uint64_t setupSerial{1};
    ResourceGraph resourceGraph;
    RenderGraph renderGraph;
    PipelineStatistics statistics; // of the last executed frame
    PipelineCustomization custom;
    bool usesSwapchainDepthStencil{false};
    bool libraryDetached{false};

private:
    ResourceSite resources() { return {&resourceGraph, usesSwapchainDepthStencil, custom.currentContext.get()}; }
    PassSite passes() { return {this, &renderGraph, layoutGraph}; }
    template <class Fn>
    void writeGlobal(Fn &&fn);
    void buildLayoutNodeResources();
    void buildFullscreenQuad();
    // A frame that only issues the kept commands again, when nothing else would be worked out.
    bool issueQuietFrame(const RenderGraph &rg);
    bool nothingMoved(const RenderGraph &rg);
    // The steps of a frame, in order.
    void recordFrame(const RenderGraph &rg);
    void findWhatIsGone(const RenderGraph &rg);
    FrameMode decideMode(const RenderGraph &rg, bool graphUnchanged, const KeptFrameCommands::Inputs &inputs);
    // The frame's scene work before its passes record: built-in values, culling into queues,
    // instancing and lights.
    void prepareScenes(const RenderGraph &rg, const FrameMode &mode, const PmrBitVector &validPasses);
    // Begins the frame's command buffer with the uploads of what prepareScenes found.
    void beginRecording(gfx::CommandBuffer &cmdBuff);
    // Ends, flushes and submits what the frame recorded and lets go of what it no longer uses.
    void endFrame(gfx::CommandBuffer *cmdBuff, const FrameMode &mode, uint64_t fenceValue);
    void markValidPasses(const RenderGraph &rg, const FrameGraphDispatcher &fgd, PmrBitVector &validPasses) const;
    void recordPasses(RenderGraphVisitorContext &ctx, const FrameMode &mode, const PmrBitVector &validPasses,
                      const KeptFrameCommands::Inputs &inputs);
    // Drops the graph and everything it holds, then empties its pool for the next one, which is
    // reserved to the sizes of the one dropped.
    void startGraph();
    void nextBuiltinSerial();

    RecyclingResource _scratchUpstream{boost::container::pmr::get_default_resource()};
    boost::container::pmr::unsynchronized_pool_resource _scratch;
    std::vector<gfx::RenderPassInfo> _spareRenderPassInfos; // the analysis's, kept between frames
    std::vector<uint32_t> _lostWindows;                     // this frame's, kept between frames
    std::vector<uint32_t> _goneScenes;                      // the same for scene queues
    std::vector<const void *> _reportedGone;                // their scenes and cameras, last logged
    // The order the last frame began and ended its vertices in, and the graph and analysis it was
    // recorded under: while the frame's graph keeps that analysis and no window is lost, a frame
    // replays it instead of walking the graph again.
    struct PassOrder {
        std::vector<uint32_t> steps; // vertex IDs; END_STEP set: the vertex ends
        const RenderGraph *graph{nullptr};
        uint64_t analysisSerial{0};
        bool valid{false};
    };
    PassOrder _passOrder;
    // The resource-graph revision the last frame left its mounts at; valid once a frame recorded
    // all its passes.
    struct Mounts {
        uint64_t revision{0};
        bool valid{false};
    };
    Mounts _mounted;
    // Declared after the scratch pool and the spare descriptions it uses, so it goes first.
    std::unique_ptr<FrameAnalysisCache> _analysisCache;
    // The commands of the last frame of a graph kept unchanged (or set up again the same), issued
    // again while it stays so.
    std::unique_ptr<KeptFrameCommands> _keptFrame;
    RebuiltGraphCheck _rebuiltGraphCheck;
    // The resource-graph revision the statistics' managed textures were last counted at.
    std::optional<uint64_t> _texturesCountedAt;
    bool _reportedDetached{false};
    bool _setUpSinceFrame{false};
    std::unique_ptr<se::ScriptObjectStore> _convertedObjects;
};

} // namespace ox::render
