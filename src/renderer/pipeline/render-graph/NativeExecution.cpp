// One frame of the render-graph pipeline: analyse the graph script built, cull, upload, record
// every top-level pass into the first command buffer, submit, and release what the frame left
// unused.

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>

#include "base/Log.h"
#include "gfx/base/GFXCommandBuffer.h"
#include "gfx/base/GFXDevice.h"
#include "gfx/base/GFXQueue.h"
#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/render-graph/analysis/FrameAnalysisCache.h"
#include "renderer/pipeline/render-graph/analysis/FrameGraphDispatcher.h"
#include "renderer/pipeline/render-graph/NativePipeline.h"
#include "renderer/pipeline/render-graph/execution/FrameMode.h"
#include "renderer/pipeline/render-graph/execution/KeptFrameCommands.h"
#include "renderer/pipeline/render-graph/execution/RenderGraphVisitor.h"

namespace ox::render {

namespace {

using Clock = std::chrono::steady_clock;

double microsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

constexpr uint32_t WHITE = 0;
constexpr uint32_t GREY = 1;
constexpr uint32_t BLACK = 4;

// Clears the valid bit of a removed pass and everything it owns.
void invalidate(const RenderGraph &g, uint32_t v, PmrBitVector &validPasses) {
    validPasses[v] = false;
    for (const uint32_t child : g.objects[v].children) invalidate(g, child, validPasses);
}

// Every pass touching a window that lost its texture is left out with everything it owns:
// recording it would begin a render pass on, or place a barrier for, a texture that is gone.
void skipPassesOfLostWindows(const RenderGraph &g, const ResourceGraph &resources, const ResourceAccessGraph &ag,
                             const std::vector<uint32_t> &lostWindows, PmrBitVector &validPasses) {
    for (const uint32_t window : lostWindows) {
        const auto history = ag.accessHistory.find(resources.names[window]);
        if (history == ag.accessHistory.end()) continue;
        for (const auto &[accessVertex, status] : history->second) {
            if (accessVertex == 0 || accessVertex >= ag.vertexPass.size()) continue;
            uint32_t pass = ag.vertexPass[accessVertex];
            if (pass == NULL_VERTEX || pass >= g.numVertices()) continue;
            for (uint32_t up = parent(pass, g); up != NULL_VERTEX; up = parent(pass, g)) pass = up;
            invalidate(g, pass, validPasses);
        }
    }
}

// A queue's scene or camera is gone when script ended it after naming it (a destroyed scene; a
// destroyed camera, which keeps no frustum) or named a camera that had no scene: culling gives
// such a queue nothing to draw.
bool sceneIsGone(const SceneData &data) {
    if (!data.scene || data.scene->isDestroyed()) return true;
    return data.camera && !data.light.probe && !data.camera->getFrustum();
}

void findGoneScenes(const RenderGraph &g, std::vector<uint32_t> &gone) {
    for (const uint32_t v : g.sceneVertices) {
        if (sceneIsGone(get(SceneTag{}, v, g))) gone.push_back(v);
    }
}

// The pass holding a gone scene is left out with everything it owns, as one touching a lost window.
void skipPassesOfGoneScenes(const RenderGraph &g, const std::vector<uint32_t> &gone, PmrBitVector &validPasses) {
    for (uint32_t pass : gone) {
        for (uint32_t up = parent(pass, g); up != NULL_VERTEX; up = parent(pass, g)) pass = up;
        invalidate(g, pass, validPasses);
    }
}

bool isRecordingRoot(const RenderGraph &g, uint32_t v) {
    const uint32_t kind = kindOf(g.vertices[v].handle);
    return kind == 1 || kind == 4 || kind == 6;
}

// A step of the pass order: the vertex begins, or with END_STEP ends.
constexpr uint32_t END_STEP = 0x80000000U;

// Depth first, children in ownership order; a removed or already visited child is skipped. Each
// begin and end is appended to `steps`.
void record(RenderGraphVisitorContext &ctx, const PmrBitVector &validPasses, PmrVector<uint32_t> &colors, uint32_t v,
            std::vector<uint32_t> &steps) {
    colors[v] = GREY;
    ctx.step = static_cast<uint32_t>(steps.size());
    steps.push_back(v);
    beginVertex(ctx, v);
    for (const uint32_t child : ctx.renderGraph.objects[v].children) {
        if (!validPasses[child] || colors[child] != WHITE) continue;
        record(ctx, validPasses, colors, child, steps);
    }
    colors[v] = BLACK;
    ctx.step = static_cast<uint32_t>(steps.size());
    steps.push_back(v | END_STEP);
    endVertex(ctx, v);
}

// The recorded order from step `from` on.
void replay(RenderGraphVisitorContext &ctx, const std::vector<uint32_t> &steps, size_t from = 0) {
    for (size_t i = from; i < steps.size(); ++i) {
        const uint32_t step = steps[i];
        ctx.step = static_cast<uint32_t>(i);
        if ((step & END_STEP) != 0) {
            endVertex(ctx, step & ~END_STEP);
        } else {
            beginVertex(ctx, step);
        }
    }
}

bool anyCustomisation(const PipelineCustomization &custom) {
    return !custom.renderPasses.empty() || !custom.renderSubpasses.empty() || !custom.computeSubpasses.empty() ||
           !custom.computePasses.empty() || !custom.renderQueues.empty() || !custom.renderCommands.empty();
}

// The frame's queues hold their instanced buffers until the next frame starts.
// A frame without instanced buffers makes no group.
void keepInstancingBuffers(NativeRenderContext &context) {
    const SceneCulling &culling = context.sceneCulling;
    ResourceGroup *group = nullptr;
    for (uint32_t i = 0; i != culling.numRenderQueues; ++i) {
        const NativeRenderQueue &queue = culling.renderQueues[i];
        for (const auto *list : {&queue.opaqueInstancingQueue.sortedBatches, &queue.transparentInstancingQueue.sortedBatches}) {
            for (pipeline::InstancedBuffer *buffer : *list) {
                if (!group) group = &context.resourceGroups.try_emplace(context.nextFenceValue).first->second;
                group->instancingBuffers.emplace(buffer);
            }
        }
    }
}

void uploadInstancing(const SceneCulling &culling, gfx::CommandBuffer &cmdBuff) {
    for (uint32_t i = 0; i != culling.numRenderQueues; ++i) {
        culling.renderQueues[i].opaqueInstancingQueue.uploadBuffers(cmdBuff);
        culling.renderQueues[i].transparentInstancingQueue.uploadBuffers(cmdBuff);
    }
}

// Probe captures patch sub-models while culling and take the patch away when their scene is
// recorded; a frame that ends early takes away every patch it left, so no sub-model keeps the
// probe's output format into later frames (or gathers one more patch each frame).
void dropProbePatches(const SceneCulling &culling) {
    for (uint32_t i = 0; i != culling.numRenderQueues; ++i) {
        const ProbeHelperQueue &probe = culling.renderQueues[i].probeQueue;
        // Each pass takes one occurrence from every listed sub-model; a sub-model holds at most
        // one per listing.
        for (size_t pass = 0; pass <= probe.patchedSubModels.size(); ++pass) {
            if (std::none_of(probe.patchedSubModels.begin(), probe.patchedSubModels.end(),
                             [](const scene::SubModel *subModel) { return ProbeHelperQueue::hasMacro(*subModel); })) {
                break;
            }
            probe.removeMacro();
        }
    }
}

} // namespace

void NativePipeline::executeRenderGraph(const RenderGraph &rg) {
    if (!layoutGraph) return;
    if (&rg == &renderGraph) renderGraph.finishSetup();
    const Clock::time_point frameStart = stageTimes ? Clock::now() : Clock::time_point{};
    if (!issueQuietFrame(rg)) {
        statistics.numRenderPasses = 0;
        recordFrame(rg);
    }
    countFrameStatistics(*this, statistics, _texturesCountedAt);
    if (stageTimes) {
        stageTimes->frameMicros += microsSince(frameStart);
        ++stageTimes->frames;
    }
}

// Whether the frame would issue the last frame's kept commands again and find nothing else to do
// in any other step. Each fact is read as the step reads it, or shown by a stamp that every change
// to it moves: the graph (its generation and revision), the resources (their revision and
// render-pass drops), the analysis, the kept commands (destroys made to wait), the pools (their
// hand-outs). Windows are looked at afresh, and so are the queues' layouts: a record written in
// place moves no stamp.
bool NativePipeline::nothingMoved(const RenderGraph &rg) {
    const KeptFrameCommands &kept = *_keptFrame;
    const NativeRenderContext &context = nativeContext;
    // decideMode would issue the kept commands, none of them a live step.
    if (_setUpSinceFrame || !kept.valid || !kept.lives.empty() || !_rebuiltGraphCheck.unchanged(rg) ||
        !_passOrder.valid || _passOrder.graph != &rg || _passOrder.analysisSerial != context.analysisSerial ||
        !_mounted.valid || anyCustomisation(custom) || commandBuffers.empty() || !commandBuffers.front()) {
        return false;
    }
    // Nothing to cull, light or work built-in values out for, no cascade to age, no pool to give
    // back, no instanced buffer, binding table or kept set to let go of.
    if (!rg.sceneVertices.empty() || !rg.blitVertices.empty() || !builtinCSMs.empty() || !context.sceneCulling.empty() ||
        !context.lightResource.lights.empty() || !context.resourceGroups.empty() || !context.usedRenderData.empty() ||
        !context.keptSlots.empty() || context.syncedAtHandouts != poolHandouts()) {
        return false;
    }
    // A window lost, resized or made again moves the resources (found again by recordFrame).
    resourceGraph.validateSwapchains();
    _lostWindows.clear();
    resourceGraph.validateWindows(_lostWindows);
    const KeptFrameCommands::Inputs inputs{_rebuiltGraphCheck.serial(), context.analysisSerial,
                                           resourceGraph.revision(), resourceGraph.renderPassDrops};
    return _lostWindows.empty() && _mounted.revision == inputs.resources && kept.inputs == inputs &&
           _analysisCache->keptUnmoved(resourceGraph, rg, *layoutGraph) && kept.commands.intact() &&
           kept.sameQueueLayouts(rg);
}

// A frame in which nothing moved is the last one again: its kept commands are issued and
// submitted, and every other step of recordFrame is left out, each finding nothing to do
// (nothingMoved); only the serials a frame moves on move.
bool NativePipeline::issueQuietFrame(const RenderGraph &rg) {
    if (!nothingMoved(rg)) return false;
    ++setupSerial; // nextBuiltinSerial, without a cascade to age
    ++nativeContext.nextFenceValue;
    ++resourceGraph.nextFenceValue;
    const KeptFrameCommands &kept = *_keptFrame;
    gfx::CommandBuffer *cmdBuff = commandBuffers.front();
    cmdBuff->begin(nullptr, 0, nullptr);
    kept.commands.replay(*cmdBuff);
    cmdBuff->end();
    device->flushCommands(commandBuffers.data(), static_cast<uint32_t>(commandBuffers.size()));
    if (gfx::Queue *queue = device->getQueue()) queue->submit(commandBuffers.data(), static_cast<uint32_t>(commandBuffers.size()));
    statistics.numRenderPasses = kept.renderPasses;
    if (stageTimes) {
        ++stageTimes->keptAnalyses;
        ++stageTimes->replayedFrames;
        ++stageTimes->unmountedFrames;
        ++stageTimes->reissuedFrames;
        ++stageTimes->quietFrames;
    }
    return true;
}

// Finds the lost windows and gone scenes of the frame; logged when what is gone changes, not every
// frame script names it again.
void NativePipeline::findWhatIsGone(const RenderGraph &rg) {
    resourceGraph.validateSwapchains();
    _lostWindows.clear();
    resourceGraph.validateWindows(_lostWindows);
    _goneScenes.clear();
    findGoneScenes(rg, _goneScenes);
    std::vector<const void *> gone;
    for (const uint32_t v : _goneScenes) {
        const SceneData &data = get(SceneTag{}, v, rg);
        gone.push_back(data.scene.get());
        gone.push_back(data.camera.get());
    }
    std::sort(gone.begin(), gone.end());
    if (!gone.empty() && gone != _reportedGone) {
        OX_LOGW("render graph: %zu queue(s) name a camera or scene that is gone (destroyed); the passes holding them "
                "are skipped",
                _goneScenes.size());
    }
    _reportedGone = std::move(gone);
}

FrameMode NativePipeline::decideMode(const RenderGraph &rg, bool graphUnchanged,
                                     const KeptFrameCommands::Inputs &inputs) {
    // The passes the frame visits, and their order, follow from the graph's vertices, ownership
    // and order, the passes the analysis removed and the lost windows alone. A kept analysis
    // was found made from a graph equal in the first three (whether kept or set up again), so
    // while the analysis is the one the order was recorded under and no window is lost, the
    // recorded order is this frame's. The replayed passes mount what the last frame's passes
    // mounted: while nothing in the resource graph moved since, every resource is there as that
    // frame left it. A graph that draws what the frame before drew (kept unchanged, or set up
    // again the same) keeps the commands its frame records; a frame of such a graph again issues
    // them, with the frame's own descriptor values and culled queues in their places.
    KeptFrameCommands &kept = *_keptFrame;
    FrameFacts facts;
    facts.orderRecorded = _passOrder.valid && _passOrder.graph == &rg &&
                          _passOrder.analysisSerial == nativeContext.analysisSerial;
    facts.analysisKept = _analysisCache->reused();
    facts.nothingGone = _lostWindows.empty() && _goneScenes.empty();
    facts.mountsCurrent = _mounted.valid && _mounted.revision == resourceGraph.revision();
    facts.graphUnchanged = graphUnchanged;
    facts.customised = anyCustomisation(custom);
    const FrameMode mode = decideFrameMode(facts, [&] {
        return kept.valid && kept.inputs == inputs && kept.commands.intact() && kept.sameQueueLayouts(rg);
    });
    _passOrder.valid = false; // until this frame's order is complete
    _mounted.valid = false;   // until this frame's mounts are done
    if (!mode.reissuing) kept.clear(); // what stale commands name is let go of
    if (stageTimes) {
        stageTimes->replayedFrames += mode.replaying ? 1 : 0;
        stageTimes->unmountedFrames += mode.mounting ? 0 : 1;
        stageTimes->reissuedFrames += mode.reissuing ? 1 : 0;
    }
    return mode;
}

// The passes a frame walks: all but those the analysis removed and those of lost windows and gone
// scenes.
void NativePipeline::markValidPasses(const RenderGraph &rg, const FrameGraphDispatcher &fgd,
                                     PmrBitVector &validPasses) const {
    validPasses.assign(rg.numVertices(), true);
    for (const uint32_t removed : fgd.accessGraph.removedPasses) {
        const uint32_t pass = fgd.accessGraph.vertexPass.at(removed);
        if (pass != NULL_VERTEX) invalidate(rg, pass, validPasses);
    }
    if (!_lostWindows.empty()) skipPassesOfLostWindows(rg, resourceGraph, fgd.accessGraph, _lostWindows, validPasses);
    if (!_goneScenes.empty()) skipPassesOfGoneScenes(rg, _goneScenes, validPasses);
}

// Records the frame's passes as its mode says: the kept commands issued again, the recorded
// order replayed, or the graph walked.
void NativePipeline::recordPasses(RenderGraphVisitorContext &ctx, const FrameMode &mode, const PmrBitVector &validPasses,
                                  const KeptFrameCommands::Inputs &inputs) {
    const RenderGraph &rg = ctx.renderGraph;
    KeptFrameCommands &kept = *_keptFrame;
    if (mode.reissuing) {
        const size_t from = reissueKeptFrame(ctx, kept);
        if (from != NO_STEP) {
            // A pass's sets are no longer those its binds were recorded with: the rest of
            // the frame is visited, and the next frame keeps its commands afresh.
            kept.clear();
            replay(ctx, _passOrder.steps, from);
        }
    } else if (mode.replaying) {
        replay(ctx, _passOrder.steps);
    } else {
        _passOrder.steps.clear();
        PmrVector<uint32_t> colors(rg.numVertices(), WHITE, Allocator(ctx.scratch));
        for (const uint32_t v : rg.sortedVertices) {
            if (v >= rg.numVertices() || colors[v] != WHITE || !validPasses[v] || !isRecordingRoot(rg, v)) continue;
            record(ctx, validPasses, colors, v, _passOrder.steps);
        }
        _passOrder.graph = &rg;
        _passOrder.analysisSerial = nativeContext.analysisSerial;
    }
    // A frame that skipped passes of lost windows or gone scenes is not replayed: a window
    // found again brings its passes back.
    _passOrder.valid = _lostWindows.empty() && _goneScenes.empty();
    _mounted.valid = true;
    if (mode.keeping) {
        kept.valid = _passOrder.valid && !kept.unchecked && kept.commands.replayable();
        kept.inputs = inputs;
        kept.renderPasses = statistics.numRenderPasses;
    }
}

void NativePipeline::recordFrame(const RenderGraph &rg) {
    // A graph kept from the last frame takes this frame's cascades, not those of its setup.
    if (!_setUpSinceFrame) nextBuiltinSerial();
    _setUpSinceFrame = false;
    findWhatIsGone(rg);

    const uint64_t oldContextFence = nativeContext.nextFenceValue++;
    nativeContext.clearPreviousResources(oldContextFence);
    nativeContext.sceneCulling.clear();
    nativeContext.beginFrameTables(rg.numVertices());

    const uint64_t fenceValue = resourceGraph.nextFenceValue++;
    pmr::memory_resource *const scratch = &_scratch;
    const Allocator scratchAlloc(scratch);

    gfx::CommandBuffer *cmdBuff = nullptr;
    FrameMode mode;
    try {
        const Clock::time_point analysisStart = stageTimes ? Clock::now() : Clock::time_point{};
        const FrameGraphDispatcher *analysis =
            _analysisCache->analyse(resourceGraph, rg, *layoutGraph, &_spareRenderPassInfos);
        if (stageTimes) {
            stageTimes->analysisMicros += microsSince(analysisStart);
            stageTimes->keptAnalyses += _analysisCache->reused() ? 1 : 0;
        }
        if (!analysis) {
            _passOrder.valid = false;
            _mounted.valid = false;
            nativeContext.releaseUnusedKeptSets();
            resourceGraph.unmount(fenceValue);
            return;
        }
        if (!_analysisCache->reused()) ++nativeContext.analysisSerial;
        const FrameGraphDispatcher &fgd = *analysis;
        const bool graphUnchanged = _rebuiltGraphCheck.sameAsLast(rg, _analysisCache->reused());
        const KeptFrameCommands::Inputs inputs{_rebuiltGraphCheck.serial(), nativeContext.analysisSerial,
                                               resourceGraph.revision(), resourceGraph.renderPassDrops};
        mode = decideMode(rg, graphUnchanged, inputs);
        PmrBitVector validPasses(scratchAlloc);
        if (!mode.replaying) markValidPasses(rg, fgd, validPasses);

        prepareScenes(rg, mode, validPasses);
        cmdBuff = commandBuffers.at(0);
        if (!cmdBuff) throw std::out_of_range("the pipeline has no command buffer");
        beginRecording(*cmdBuff);

        PmrVector<std::optional<gfx::Viewport>> viewportStack(scratchAlloc);
        // Passes push their viewports as they are visited; a frame issued again visits none but
        // its live steps.
        if (!mode.reissuing) viewportStack.reserve(4);
        KeptFrameCommands &kept = *_keptFrame;
        gfx::CommandBuffer *recordInto = cmdBuff;
        if (mode.keeping) {
            kept.capture->setTarget(cmdBuff);
            kept.capture->keepInto(&kept.commands);
            recordInto = kept.capture.get();
        }
        RenderGraphVisitorContext ctx{nativeContext, *layoutGraph,  rg,      resourceGraph, fgd,
                                      device,        recordInto,    *this,   viewportStack, custom.currentContext,
                                      scratch, nullptr, 0, NULL_VERTEX, {}, nativeContext.analysisSerial, mode.mounting};
        ctx.keep = mode.keeping ? &kept : nullptr;
        ctx.frameCmdBuff = cmdBuff;
        try {
            recordPasses(ctx, mode, validPasses, inputs);
        } catch (const std::exception &) {
            // A buffer must not end inside a render pass.
            if (ctx.currentPass) cmdBuff->endRenderPass();
            throw;
        }
    } catch (const std::exception &e) {
        // The frame's graph is malformed: what was recorded is still submitted and the frame's
        // resources released, and the next frame starts afresh.
        OX_LOGE("render graph frame failed: %s", e.what());
        _passOrder.valid = false;
        _mounted.valid = false;
        _keptFrame->clear();
        dropProbePatches(nativeContext.sceneCulling);
    }
    endFrame(cmdBuff, mode, fenceValue);
}

void NativePipeline::prepareScenes(const RenderGraph &rg, const FrameMode &mode, const PmrBitVector &validPasses) {
    // Before culling, which takes the cascades these compute.
    nativeContext.sceneBuiltins.compute(*this, rg);
    SceneCulling &culling = nativeContext.sceneCulling;
    culling.buildRenderQueues(rg, *layoutGraph, *this, mode.replaying ? nullptr : &validPasses);
    keepInstancingBuffers(nativeContext);
    LightResource &lights = nativeContext.lightResource;
    lights.clear();
    lights.buildLights(culling, pipelineSceneData && pipelineSceneData->isHDR(),
                       pipelineSceneData ? pipelineSceneData->getShadows() : nullptr);
}

void NativePipeline::beginRecording(gfx::CommandBuffer &cmdBuff) {
    cmdBuff.begin(nullptr, 0, nullptr);
    SceneCulling &culling = nativeContext.sceneCulling;
    uploadInstancing(culling, cmdBuff);
    LightResource &lights = nativeContext.lightResource;
    lights.buildLightBuffer(cmdBuff);
    lights.tryUpdateRenderSceneLocalDescriptorSet(culling);
}

void NativePipeline::endFrame(gfx::CommandBuffer *cmdBuff, const FrameMode &mode, uint64_t fenceValue) {
    _keptFrame->capture->keepInto(nullptr);
    _keptFrame->capture->setTarget(nullptr);
    if (cmdBuff) {
        cmdBuff->end();
        device->flushCommands(commandBuffers.data(), static_cast<uint32_t>(commandBuffers.size()));
        if (gfx::Queue *queue = device->getQueue()) queue->submit(commandBuffers.data(), static_cast<uint32_t>(commandBuffers.size()));
    }
    nativeContext.releaseUnusedKeptSets();
    // A frame that mounted nothing used what the last one mounted: nothing is unused.
    if (mode.mounting) resourceGraph.unmount(fenceValue);
    if (_mounted.valid) _mounted.revision = resourceGraph.revision();
    // As for the mounts: what the frame let go of at its end its commands do not name.
    if (mode.keeping && _keptFrame->valid) {
        _keptFrame->inputs.resources = resourceGraph.revision();
        _keptFrame->inputs.renderPassDrops = resourceGraph.renderPassDrops;
    }
}

} // namespace ox::render
