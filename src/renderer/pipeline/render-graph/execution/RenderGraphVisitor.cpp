#include "renderer/pipeline/render-graph/execution/RenderGraphVisitor.h"

#include <algorithm>
#include <stdexcept>

#include "base/Log.h"
#include "gfx/base/GFXCommandBuffer.h"
#include "gfx/base/GFXDevice.h"
#include "gfx/base/GFXFramebuffer.h"
#include "shading/layouts/Define.h"
#include "renderer/pipeline/classic/PipelineStateManager.h"
#include "renderer/pipeline/render-graph/records/CheckedLookup.h"
#include "renderer/pipeline/render-graph/records/DescriptorSetIndices.h"
#include "renderer/pipeline/render-graph/analysis/FrameGraphDispatcher.h"
#include "renderer/pipeline/render-graph/execution/KeptFrameCommands.h"
#include "renderer/pipeline/render-graph/execution/ExecutionPipeline.h"
#include "scene/Camera.h"
#include "scene/DrawBatch2D.h"
#include "scene/Material.h"
#include "scene/Model.h"
#include "scene/Pass.h"
#include "scene/RenderScene.h"
#include "scene/SubModel.h"

namespace ox::render {

namespace {

// ---- kept commands ----

// Whether a blit below a pass has a full-screen quad's material, whose uniforms its pass uploads
// each frame: a graph kept unchanged keeps each blit's kind and material, not the material's values.
bool hasQuadMaterial(const Blit &blit) { return blit.blitType == BlitType::FULLSCREEN_QUAD && blit.material; }

// Whether a top-level pass just prepared works out nothing each frame: no vertex of it has a set,
// and none of its blits has a quad material.
bool preparesNothing(const RenderGraphVisitorContext &ctx, const VertexRecording &entry) {
    if (!entry.hasPrepareShape || !entry.preparesNothing) return false;
    return std::none_of(entry.quadBlits.begin(), entry.quadBlits.end(),
                        [&](uint32_t blit) { return hasQuadMaterial(get(BlitTag{}, blit, ctx.renderGraph)); });
}

// Runs work that each frame does afresh. While the frame's commands are kept, the step is marked
// in its place and records straight into the frame's command buffer, so that the stream keeps
// none of it.
template <class Work>
void live(RenderGraphVisitorContext &ctx, KeptFrameCommands::LiveKind kind, uint32_t v, Work &&work) {
    KeptFrameCommands *keep = ctx.keep;
    if (!keep) {
        work();
        return;
    }
    KeptFrameCommands::Live &step = keep->lives.emplace_back();
    step.kind = kind;
    step.vertex = v;
    step.step = ctx.step;
    step.firstCommand = keep->commands.size();
    step.currentPass = ctx.currentPass;
    step.subpassIndex = ctx.subpassIndex;
    step.showStatistics = static_cast<int8_t>(ctx.showStatistics.empty() ? -1 : ctx.showStatistics.back() ? 1 : 0);
    step.firstPrepared = static_cast<uint32_t>(keep->prepared.size());
    step.passesBefore = ctx.pipeline.getStatistics().numRenderPasses;
    if (kind == KeptFrameCommands::LiveKind::PREPARE) keep->openPrepare = keep->lives.size() - 1;
    gfx::CommandBuffer *kept = ctx.cmdBuff;
    ctx.keep = nullptr;
    ctx.cmdBuff = ctx.frameCmdBuff;
    work();
    ctx.cmdBuff = kept;
    ctx.keep = keep;
    if (kind == KeptFrameCommands::LiveKind::PREPARE) {
        const VertexRecording &entry = ctx.context.recordingOf(v, ctx.analysis);
        if (preparesNothing(ctx, entry)) {
            keep->notePreparesNothing(ctx.renderGraph, {entry.queueLayouts.data(), entry.queueLayouts.size()});
        }
    }
}

// ---- custom hooks ----

template <class Map>
auto *findHook(const Map &map, const RenderGraph &g, uint32_t v) {
    using Hook = typename Map::mapped_type::element_type;
    const PmrString &name = g.data[v].custom;
    if (name.empty()) return static_cast<Hook *>(nullptr);
    const auto it = map.find(std::string_view(name));
    return it == map.end() ? static_cast<Hook *>(nullptr) : it->second.get();
}

template <class Map>
[[gnu::noinline]] bool runRegisteredHook(RenderGraphVisitorContext &ctx, const Map &map, uint32_t v, bool begin) {
    auto *hook = findHook(map, ctx.renderGraph, v);
    if (!hook) return false;
    if (begin) {
        hook->beginVertex(ctx.customContext.get(), v);
    } else {
        hook->endVertex(ctx.customContext.get(), v);
    }
    return true;
}

// Runs the registered extension's begin (or end) of the vertex; false when none is registered.
// Most pipelines register none: that case stays a test in the caller.
template <class Map>
bool runHook(RenderGraphVisitorContext &ctx, const Map &map, uint32_t v, bool begin) {
    return !map.empty() && runRegisteredHook(ctx, map, v, begin);
}

// ---- resources and barriers ----

// The resource of a name the frame accessed, then the views under it the frame accessed too.
void collectMounts(const RenderGraphVisitorContext &ctx, std::string_view name, PmrVector<uint32_t> &out) {
    const auto &index = ctx.dispatcher.accessGraph.nameToResource;
    const auto it = index.find(name);
    if (it == index.end()) return;
    const uint32_t id = it->second;
    out.push_back(id);
    for (const uint32_t child : ctx.resourceGraph.vertices[id].outEdges) {
        collectMounts(ctx, ctx.resourceGraph.names[child], out);
    }
}

template <class ViewMap>
void collectKeys(const RenderGraphVisitorContext &ctx, const ViewMap &views, PmrVector<uint32_t> &out) {
    for (const auto &entry : views) collectMounts(ctx, entry.first, out);
}

void mountAll(RenderGraphVisitorContext &ctx, const PmrVector<uint32_t> &ids) {
    for (const uint32_t id : ids) ctx.resourceGraph.mount(ctx.device, id);
}

// A pass's resources, worked out on the first frame of its analysis.
template <class Collect>
void mountPass(RenderGraphVisitorContext &ctx, uint32_t v, Collect &&collect) {
    if (!ctx.mountResources) return;
    RecordingMemo &memo = ctx.dispatcher.memoOf(v);
    if (!memo.hasMounts) {
        memo.mounts.clear();
        collect(memo.mounts);
        memo.hasMounts = true;
    }
    mountAll(ctx, memo.mounts);
}

// The pass's barriers, looked up once per analysis.
const BarrierNode &barriersOf(RenderGraphVisitorContext &ctx, uint32_t v) {
    VertexRecording &entry = ctx.context.recordingOf(v, ctx.analysis);
    if (!entry.barriers) entry.barriers = &ctx.dispatcher.getBarrier(v);
    return *entry.barriers;
}

void submitBarriers(RenderGraphVisitorContext &ctx, const PmrVector<ResourceBarrier> &barriers) {
    if (barriers.empty()) return;
    NativeRenderContext &lists = ctx.context;
    lists.bufferBarriers.clear();
    lists.barrierBuffers.clear();
    lists.textureBarriers.clear();
    lists.barrierTextures.clear();
    const ResourceGraph &g = ctx.resourceGraph;
    for (const ResourceBarrier &barrier : barriers) {
        if (g.descs[barrier.resourceID].dimension != ResourceDimension::BUFFER) {
            lists.textureBarriers.push_back(static_cast<const gfx::TextureBarrier *>(barrier.gfxBarrier));
            lists.barrierTextures.push_back(g.getTexture(barrier.resourceID));
        } else {
            lists.bufferBarriers.push_back(static_cast<const gfx::BufferBarrier *>(barrier.gfxBarrier));
            lists.barrierBuffers.push_back(g.getBuffer(barrier.resourceID));
        }
    }
    ctx.cmdBuff->pipelineBarrier(nullptr, lists.bufferBarriers.data(), lists.barrierBuffers.data(),
                                 static_cast<uint32_t>(lists.bufferBarriers.size()), lists.textureBarriers.data(),
                                 lists.barrierTextures.data(), static_cast<uint32_t>(lists.textureBarriers.size()));
}

void bindPrepared(RenderGraphVisitorContext &ctx, uint32_t v, UpdateFrequency frequency, uint32_t setIndex) {
    gfx::DescriptorSet *set = ctx.context.preparedSetOf(v, frequency);
    // A kept bind holds while the pass prepares the same set for the slot (none included).
    if (KeptFrameCommands *keep = ctx.keep) keep->notePrepared(NativeRenderContext::renderDataSlot(v, frequency), set);
    if (set) ctx.cmdBuff->bindDescriptorSet(setIndex, set, 0, nullptr);
}

void bindPassAndPhase(RenderGraphVisitorContext &ctx, uint32_t v) {
    bindPrepared(ctx, v, UpdateFrequency::PER_PASS, PASS_SET);
    bindPrepared(ctx, v, UpdateFrequency::PER_PHASE, PHASE_SET);
}

// ---- raster passes ----

gfx::Viewport passViewport(const RasterPass &pass) {
    gfx::Viewport vp = pass.viewport;
    if (vp.width == 0 && vp.height == 0) {
        vp.width = pass.width;
        vp.height = pass.height;
    }
    return vp;
}

// Clipped to the pass; an offset beyond the pass leaves an empty area rather than wrapping round.
gfx::Rect renderArea(const RasterPass &pass, const gfx::Viewport &vp) {
    const auto x = static_cast<uint32_t>(std::max(vp.left, 0));
    const auto y = static_cast<uint32_t>(std::max(vp.top, 0));
    const uint32_t width = x >= pass.width ? 0 : std::min(pass.width - x, vp.width);
    const uint32_t height = y >= pass.height ? 0 : std::min(pass.height - y, vp.height);
    return {static_cast<int32_t>(x), static_cast<int32_t>(y), width, height};
}

const PersistentRenderPassAndFramebuffer &findOrMakeRenderPass(RenderGraphVisitorContext &ctx, const RasterPass &pass) {
    auto &cache = ctx.resourceGraph.renderPasses;
    auto it = cache.find(pass);
    if (it != cache.end()) return it->second;
    RenderingInfo info = ctx.dispatcher.getRenderPassAndFrameBuffer(ctx.currentPassID, ctx.resourceGraph);
    IntrusivePtr<gfx::RenderPass> renderPass = ctx.device->createRenderPass(info.renderPassInfo);
    info.framebufferInfo.renderPass = renderPass.get();
    IntrusivePtr<gfx::Framebuffer> framebuffer = ctx.device->createFramebuffer(info.framebufferInfo);
    PersistentRenderPassAndFramebuffer entry(std::move(renderPass), std::move(framebuffer), cache.get_allocator());
    entry.clearColors.assign(info.clearColors.begin(), info.clearColors.end());
    entry.clearDepth = info.clearDepth;
    entry.clearStencil = info.clearStencil;
    return cache.emplace(pass, std::move(entry)).first->second;
}

// The blits below a vertex, in recording order.
void collectBlits(const RenderGraph &g, uint32_t v, PmrVector<uint32_t> &out) {
    for (const uint32_t child : g.objects[v].children) {
        if (boost::variant2::holds_alternative<BlitTag>(g.vertices[child].handle)) out.push_back(child);
        collectBlits(g, child, out);
    }
}

// Full-screen quads below a pass upload their material's uniforms before the render pass opens:
// a device may copy them through the frame's command buffer, which takes no copy inside a render
// pass (the draw after it would land in a closed encoder).
void uploadQuadMaterials(RenderGraphVisitorContext &ctx, uint32_t v) {
    const RenderGraph &g = ctx.renderGraph;
    VertexRecording &entry = ctx.context.recordingOf(v, ctx.analysis);
    if (!entry.hasQuads) {
        collectBlits(g, v, entry.quadBlits);
        entry.hasQuads = true;
    }
    // A kept analysis keeps the vertices' kinds, not the blits' contents.
    for (const uint32_t child : entry.quadBlits) {
        const Blit &blit = get(BlitTag{}, child, g);
        const auto *passes = hasQuadMaterial(blit) ? blit.material->getPasses().get() : nullptr;
        if (passes && blit.passID < passes->size() && (*passes)[blit.passID]) {
            (*passes)[blit.passID]->update();
        }
    }
}

// Whether the views still clear to the colours kept, in the views' order.
bool sameViewClears(const RasterPass &pass, const PmrVector<gfx::Color> &kept) {
    if (pass.rasterViews.size() != kept.size()) return false;
    auto it = kept.begin();
    for (const auto &[name, view] : pass.rasterViews) {
        const gfx::Color &c = view.clearColor;
        const gfx::Color &k = *it++;
        if (c.x != k.x || c.y != k.y || c.z != k.z || c.w != k.w) return false;
    }
    return true;
}

// The pass's clear values in attachment order, worked out from the analysis by name once and
// kept while the analysis and the views' clear colours stay.
const VertexRecording &clearsOf(RenderGraphVisitorContext &ctx, uint32_t v, const RasterPass &pass) {
    VertexRecording &entry = ctx.context.recordingOf(v, ctx.analysis);
    if (!entry.hasClears || !sameViewClears(pass, entry.viewClears)) {
        entry.hasClears = false;
        entry.viewClears.clear();
        for (const auto &[name, view] : pass.rasterViews) entry.viewClears.push_back(view.clearColor);
        RenderingInfo clears{Allocator(ctx.scratch)};
        ctx.dispatcher.getClearValues(v, clears);
        entry.clearColors.assign(clears.clearColors.begin(), clears.clearColors.end());
        entry.clearDepth = clears.clearDepth;
        entry.clearStencil = clears.clearStencil;
        entry.hasClears = true;
    }
    return entry;
}

const PersistentRenderPassAndFramebuffer &renderPassOf(RenderGraphVisitorContext &ctx, uint32_t v, const RasterPass &pass) {
    // The pass is the one the analysis was made from, so it keys the same entry for as long as
    // the entry stays.
    RecordingMemo &memo = ctx.dispatcher.memoOf(v);
    const uint64_t drops = ctx.resourceGraph.renderPassDrops;
    if (memo.renderPass && memo.renderPassDrops == drops) return *memo.renderPass;
    const PersistentRenderPassAndFramebuffer &entry = findOrMakeRenderPass(ctx, pass);
    memo.renderPass = &entry;
    memo.renderPassDrops = drops;
    return entry;
}

// What a top-level pass works out afresh each frame before its commands: the uniforms of its
// full-screen quads' materials (raster passes) and its descriptor sets with their values.
void preparePass(RenderGraphVisitorContext &ctx, uint32_t v, bool raster) {
    if (ctx.preparedPass == v) return;
    live(ctx, KeptFrameCommands::LiveKind::PREPARE, v, [&] {
        if (raster) uploadQuadMaterials(ctx, v);
        prepareDescriptorSets(ctx.pipeline, *ctx.cmdBuff, ctx.dispatcher, v);
    });
}

void beginRasterPass(RenderGraphVisitorContext &ctx, uint32_t v, const RasterPass &pass) {
    mountPass(ctx, v, [&](PmrVector<uint32_t> &ids) {
        collectKeys(ctx, pass.rasterViews, ids);
        collectKeys(ctx, pass.computeViews, ids);
        for (const Subpass &subpass : pass.subpassGraph.subpasses) {
            collectKeys(ctx, subpass.rasterViews, ids);
            collectKeys(ctx, subpass.computeViews, ids);
            for (const ResolvePair &pair : subpass.resolvePairs) collectMounts(ctx, pair.target, ids);
        }
    });
    preparePass(ctx, v, true);
    submitBarriers(ctx, barriersOf(ctx, v).front);
    if (runHook(ctx, ctx.pipeline.getCustomization().renderPasses, v, true)) return;

    const gfx::Viewport vp = passViewport(pass);
    const gfx::Rect area = renderArea(pass, vp);
    ctx.currentPassID = v;
    const PersistentRenderPassAndFramebuffer &cached = renderPassOf(ctx, v, pass);
    // The cache key leaves the clear values out, so the entry may come from a frame that cleared
    // to other values: this frame's own are taken.
    const VertexRecording &clears = clearsOf(ctx, v, pass);
    ctx.cmdBuff->beginRenderPass(cached.renderPass.get(), cached.framebuffer.get(), area, clears.clearColors.data(),
                                 clears.clearDepth, clears.clearStencil, nullptr, 0);
    ctx.currentPass = cached.renderPass.get();
    ++ctx.pipeline.getStatistics().numRenderPasses;
    ctx.cmdBuff->setViewport(vp);
    ctx.viewportStack.emplace_back(vp);
    bindPrepared(ctx, v, UpdateFrequency::PER_PASS, PASS_SET);
    ctx.showStatistics.push_back(pass.showStatistics);
}

void endRasterPass(RenderGraphVisitorContext &ctx, uint32_t v) {
    if (!runHook(ctx, ctx.pipeline.getCustomization().renderPasses, v, false)) {
        ctx.cmdBuff->endRenderPass();
        ctx.currentPass = nullptr;
        ctx.viewportStack.pop_back();
        ctx.showStatistics.pop_back();
    }
    submitBarriers(ctx, barriersOf(ctx, v).rear);
}

// ---- copies and uploads ----

uint32_t mipExtent(uint32_t size, uint32_t level) { return level >= 32 ? 1U : std::max(1U, size >> level); }

// Regions stay within both textures' mip levels and array layers, and each takes the extent both
// textures have at their own mip levels: a graph cannot make the device copy outside a texture.
void copyTextures(RenderGraphVisitorContext &ctx, const CopyPair &pair) {
    const ResourceGraph &g = ctx.resourceGraph;
    const auto source = g.valueIndex.find(pair.source);
    const auto target = g.valueIndex.find(pair.target);
    if (source == g.valueIndex.end() || target == g.valueIndex.end()) return;
    if (!g.isTexture(source->second) || !g.isTexture(target->second)) return;
    gfx::Texture *src = g.getTexture(source->second);
    gfx::Texture *dst = g.getTexture(target->second);
    if (!src || !dst) return;
    const gfx::TextureInfo &si = src->getInfo();
    const gfx::TextureInfo &di = dst->getInfo();
    auto room = [](uint32_t count, uint32_t first) { return first >= count ? 0U : count - first; };
    const uint32_t levels = std::min({pair.mipLevels, room(si.levelCount, pair.sourceMostDetailedMip),
                                      room(di.levelCount, pair.targetMostDetailedMip)});
    const uint32_t layers = std::min({pair.numSlices, room(si.layerCount, pair.sourceFirstSlice),
                                      room(di.layerCount, pair.targetFirstSlice)});
    PmrVector<gfx::TextureCopy> regions(Allocator(ctx.scratch));
    regions.reserve(levels);
    for (uint32_t i = 0; i != levels; ++i) {
        gfx::TextureCopy &region = regions.emplace_back();
        const uint32_t from = pair.sourceMostDetailedMip + i;
        const uint32_t to = pair.targetMostDetailedMip + i;
        region.srcSubres = {from, pair.sourceFirstSlice, layers};
        region.dstSubres = {to, pair.targetFirstSlice, layers};
        region.extent = {std::min(mipExtent(si.width, from), mipExtent(di.width, to)),
                         std::min(mipExtent(si.height, from), mipExtent(di.height, to)),
                         std::min(mipExtent(si.depth, from), mipExtent(di.depth, to))};
    }
    ctx.cmdBuff->copyTexture(src, dst, regions.data(), static_cast<uint32_t>(regions.size()));
}

void uploadBuffer(RenderGraphVisitorContext &ctx, const UploadPair &pair) {
    const ResourceGraph &g = ctx.resourceGraph;
    const auto target = g.valueIndex.find(pair.target);
    if (target == g.valueIndex.end() || g.isTexture(target->second)) return;
    gfx::Buffer *buffer = g.getBuffer(target->second);
    if (!buffer) return;
    auto size = static_cast<uint32_t>(std::min<size_t>(pair.source.size(), buffer->getSize()));
    if (size < pair.source.size()) {
        OX_LOGE("Upload of %zu bytes into %s (%u bytes): cut to the buffer", pair.source.size(), pair.target.c_str(),
                buffer->getSize());
    }
    ctx.cmdBuff->updateBuffer(buffer, pair.source.data(), size);
}

void beginCopyPass(RenderGraphVisitorContext &ctx, uint32_t v, const CopyPass &pass) {
    mountPass(ctx, v, [&](PmrVector<uint32_t> &ids) {
        for (const CopyPair &pair : pass.copyPairs) {
            collectMounts(ctx, pair.source, ids);
            collectMounts(ctx, pair.target, ids);
        }
        for (const UploadPair &pair : pass.uploadPairs) collectMounts(ctx, pair.target, ids);
    });
    submitBarriers(ctx, barriersOf(ctx, v).front);
    for (const CopyPair &pair : pass.copyPairs) copyTextures(ctx, pair);
    for (const UploadPair &pair : pass.uploadPairs) uploadBuffer(ctx, pair);
}

// ---- queues and draws ----

void beginQueue(RenderGraphVisitorContext &ctx, uint32_t v, const RenderQueue &queue) {
    if (runHook(ctx, ctx.pipeline.getCustomization().renderQueues, v, true)) return;
    if (queue.viewport.width != 0 && queue.viewport.height != 0) {
        ctx.cmdBuff->setViewport(queue.viewport);
        ctx.viewportStack.emplace_back(queue.viewport);
    } else {
        ctx.viewportStack.emplace_back();
    }
    bindPassAndPhase(ctx, v);
}

void endQueue(RenderGraphVisitorContext &ctx, uint32_t v) {
    if (runHook(ctx, ctx.pipeline.getCustomization().renderQueues, v, false)) return;
    auto &stack = ctx.viewportStack;
    if (stack.back()) {
        for (auto it = std::next(stack.rbegin()); it != stack.rend(); ++it) {
            if (*it) {
                ctx.cmdBuff->setViewport(**it);
                break;
            }
        }
    }
    stack.pop_back();
}

// The draw of one pass over one input assembler with its material (and local) set.
// range: what of the input assembler to draw, all of it when null.
void drawPass(RenderGraphVisitorContext &ctx, scene::Pass *pass, gfx::Shader *shader, gfx::InputAssembler *ia,
              uint32_t subpass, gfx::DescriptorSet *localSet, const gfx::DrawInfo *range = nullptr) {
    gfx::PipelineState *pso =
        pipeline::PipelineStateManager::getOrCreatePipelineState(pass, shader, ia, ctx.currentPass, subpass);
    if (!pso || !ia) return;
    ctx.cmdBuff->bindPipelineState(pso);
    ctx.cmdBuff->bindDescriptorSet(pipeline::materialSet, pass->getDescriptorSet(), 0, nullptr);
    if (localSet) ctx.cmdBuff->bindDescriptorSet(pipeline::localSet, localSet, 0, nullptr);
    ctx.cmdBuff->bindInputAssembler(ia);
    ctx.cmdBuff->draw(range ? *range : ia->getDrawInfo());
}

void drawQuad(RenderGraphVisitorContext &ctx, const Blit &blit) {
    const auto &passes = *blit.material->getPasses();
    scene::Pass *pass = passes.at(blit.passID).get();
    gfx::InputAssembler *quad = ctx.context.quadInputAssembler.get();
    gfx::Shader *shader = pass->getShaderVariant();
    gfx::PipelineState *pso =
        pipeline::PipelineStateManager::getOrCreatePipelineState(pass, shader, quad, ctx.currentPass, ctx.subpassIndex);
    if (!pso || !quad) return;
    ctx.cmdBuff->bindPipelineState(pso);
    if (gfx::DescriptorSet *set = pass->getDescriptorSet()) set->update();
    ctx.cmdBuff->bindDescriptorSet(pipeline::materialSet, pass->getDescriptorSet(), 0, nullptr);
    ctx.cmdBuff->bindInputAssembler(quad);
    ctx.cmdBuff->draw(quad->getDrawInfo());
}

void drawModels(RenderGraphVisitorContext &ctx, const Blit &blit) {
    for (const auto &model : blit.models) {
        if (!model) continue;
        for (const auto &subModel : model->getSubModels()) {
            if (!subModel || !subModel->isDrawable()) continue;
            const auto &passes = *subModel->getPasses();
            gfx::InputAssembler *ia = subModel->getInputAssembler();
            for (uint32_t i = 0; i != passes.size(); ++i) {
                drawPass(ctx, passes[i].get(), subModel->getShader(i), ia, ctx.subpassIndex,
                         subModel->getDescriptorSet());
            }
        }
    }
}

// The payload of v read as the tag's kind; the null vertex reads as no kind at all.
template <class Tag>
const auto &payloadOf(Tag kind, uint32_t v, const RenderGraph &g) {
    if (v == NULL_VERTEX) throw boost::variant2::bad_variant_access();
    return get(kind, v, g);
}

void draw2D(RenderGraphVisitorContext &ctx, uint32_t v, const Blit &blit) {
    const RenderQueue &queue = payloadOf(QueueTag{}, parent(v, ctx.renderGraph), ctx.renderGraph);
    const auto *scene = blit.camera ? static_cast<const scene::RenderScene *>(blit.camera->scene) : nullptr;
    if (!scene) return;
    for (const scene::DrawBatch2D *batch : scene->getBatches()) {
        if (!batch || (batch->getVisFlags() & blit.camera->visibility) == 0) continue;
        const auto &passes = batch->getPasses();
        const auto &shaders = batch->getShaders();
        // A batch keeps the passes of an earlier, larger material it drew: only those it was
        // last filled with have a shader.
        for (size_t i = 0; i < passes.size() && i < shaders.size(); ++i) {
            gfx::Shader *shader = shaders[i].get();
            if (!passes[i] || !shader || passes[i]->getPhaseID() != queue.phaseID) continue;
            // Batches share their mesh buffer's input assembler: each draws its own range of it.
            drawPass(ctx, passes[i].get(), shader, batch->getInputAssembler(), 0, batch->getDescriptorSet(),
                     &batch->getDrawInfo());
        }
    }
}

void drawProfiler(RenderGraphVisitorContext &ctx, uint32_t v) {
    if (ctx.showStatistics.empty() || !ctx.showStatistics.back()) return;
    auto *model = static_cast<scene::Model *>(ctx.pipeline.getProfiler());
    if (!model || !model->enabled || model->getSubModels().empty()) return;
    const RenderGraph &g = ctx.renderGraph;
    const uint32_t queue = parent(v, g);
    const uint32_t grandparent = queue == NULL_VERTEX ? NULL_VERTEX : parent(queue, g);
    const uint32_t above = grandparent == NULL_VERTEX ? NULL_VERTEX : parent(grandparent, g);
    const RasterPass &pass = payloadOf(RasterPassTag{}, above != NULL_VERTEX ? above : grandparent, g);
    const scene::SubModel *first = model->getSubModels().front();
    if (!first || !first->isDrawable()) return;
    const scene::SubModel &subModel = *first;
    ctx.cmdBuff->setViewport(gfx::Viewport{0, 0, pass.width, pass.height, 0.F, 1.F});
    ctx.cmdBuff->setScissor(gfx::Rect{0, 0, pass.width, pass.height});
    drawPass(ctx, subModel.getPasses()->front().get(), subModel.getShader(0), subModel.getInputAssembler(), 0,
             subModel.getDescriptorSet());
}

void beginBlit(RenderGraphVisitorContext &ctx, uint32_t v, const Blit &blit) {
    if (runHook(ctx, ctx.pipeline.getCustomization().renderCommands, v, true)) return;
    bindPassAndPhase(ctx, v);
    switch (blit.blitType) {
        case BlitType::FULLSCREEN_QUAD:
            if (blit.material) drawQuad(ctx, blit);
            break;
        case BlitType::DRAW_2D:
            draw2D(ctx, v, blit);
            break;
        case BlitType::DRAW_PROFILE:
            drawProfiler(ctx, v);
            break;
        case BlitType::DRAW_3D:
            drawModels(ctx, blit);
            break;
    }
}

void beginDispatch(RenderGraphVisitorContext &ctx, const Dispatch &dispatch) {
    if (!dispatch.material) return;
    const auto &passes = *dispatch.material->getPasses();
    scene::Pass *pass = passes.at(dispatch.passID).get();
    pass->getShaderVariant();
    gfx::PipelineState *pso =
        ctx.pipeline.getComputePipelineState(pass->getDevice(), pass->getPhaseID(), pass->getProgram(), pass->getDefines());
    if (!pso) return;
    ctx.cmdBuff->bindPipelineState(pso);
    ctx.cmdBuff->bindDescriptorSet(pipeline::materialSet, pass->getDescriptorSet(), 0, nullptr);
    ctx.cmdBuff->dispatch(gfx::DispatchInfo{dispatch.threadGroupCountX, dispatch.threadGroupCountY,
                                            dispatch.threadGroupCountZ, nullptr, 0});
}

// The scene's culled queue; scene culling gives every scene vertex with a scene one.
void recordScene(RenderGraphVisitorContext &ctx, uint32_t v, const SceneData &scene) {
    const SceneCulling &culling = ctx.context.sceneCulling;
    const SceneQuery &query = checkedAt(culling.sceneQueryIndex, v, FLAT_KEY_NOT_FOUND);
    const NativeRenderQueue &queue = culling.renderQueues.at(query.renderQueueTarget);
    queue.recordCommands(*ctx.cmdBuff, ctx.currentPass, ctx.subpassIndex, scene.flags);
    if (hasFlag(scene.flags, SceneFlags::REFLECTION_PROBE)) queue.probeQueue.removeMacro();
}

} // namespace

void beginVertex(RenderGraphVisitorContext &ctx, uint32_t v) {
    const RenderGraph &g = ctx.renderGraph;
    auto &custom = ctx.pipeline.getCustomization();
    boost::variant2::visit(
        [&](const auto &tag) {
            using Tag = std::decay_t<decltype(tag)>;
            if constexpr (std::is_same_v<Tag, RasterPassTag>) {
                beginRasterPass(ctx, v, get(tag, v, g));
            } else if constexpr (std::is_same_v<Tag, RasterSubpassTag>) {
                if (runHook(ctx, custom.renderSubpasses, v, true)) return;
                const RasterSubpass &subpass = get(tag, v, g);
                if (subpass.subpassID != 0) ctx.cmdBuff->nextSubpass();
                bindPrepared(ctx, v, UpdateFrequency::PER_PASS, PASS_SET);
                ctx.subpassIndex = subpass.subpassID;
                ctx.showStatistics.push_back(subpass.showStatistics);
            } else if constexpr (std::is_same_v<Tag, ComputeSubpassTag>) {
                runHook(ctx, custom.computeSubpasses, v, true);
            } else if constexpr (std::is_same_v<Tag, ComputePassTag>) {
                mountPass(ctx, v, [&](PmrVector<uint32_t> &ids) { collectKeys(ctx, get(tag, v, g).computeViews, ids); });
                preparePass(ctx, v, false);
                submitBarriers(ctx, barriersOf(ctx, v).front);
                if (!runHook(ctx, custom.computePasses, v, true)) bindPrepared(ctx, v, UpdateFrequency::PER_PASS, PASS_SET);
            } else if constexpr (std::is_same_v<Tag, CopyPassTag>) {
                beginCopyPass(ctx, v, get(tag, v, g));
            } else if constexpr (std::is_same_v<Tag, QueueTag>) {
                beginQueue(ctx, v, get(tag, v, g));
            } else if constexpr (std::is_same_v<Tag, SceneTag>) {
                bindPassAndPhase(ctx, v);
                live(ctx, KeptFrameCommands::LiveKind::SCENE, v, [&] { recordScene(ctx, v, get(tag, v, g)); });
            } else if constexpr (std::is_same_v<Tag, BlitTag>) {
                live(ctx, KeptFrameCommands::LiveKind::BEGIN, v, [&] { beginBlit(ctx, v, get(tag, v, g)); });
            } else if constexpr (std::is_same_v<Tag, DispatchTag>) {
                live(ctx, KeptFrameCommands::LiveKind::BEGIN, v, [&] { beginDispatch(ctx, get(tag, v, g)); });
            }
        },
        g.vertices[v].handle);
}

void endVertex(RenderGraphVisitorContext &ctx, uint32_t v) {
    const RenderGraph &g = ctx.renderGraph;
    auto &custom = ctx.pipeline.getCustomization();
    switch (kindOf(g.vertices[v].handle)) {
        case 1:
            endRasterPass(ctx, v);
            break;
        case 2:
            if (runHook(ctx, custom.renderSubpasses, v, false)) break;
            ctx.subpassIndex = 0;
            ctx.showStatistics.pop_back();
            break;
        case 3:
            runHook(ctx, custom.computeSubpasses, v, false);
            break;
        case 4:
            runHook(ctx, custom.computePasses, v, false);
            submitBarriers(ctx, barriersOf(ctx, v).rear);
            break;
        case 6:
            submitBarriers(ctx, barriersOf(ctx, v).rear);
            break;
        case 9:
            endQueue(ctx, v);
            break;
        case 11:
            runHook(ctx, custom.renderCommands, v, false);
            break;
        default:
            break;
    }
}

namespace {

bool samePrepared(const RenderGraphVisitorContext &ctx, const KeptFrameCommands &kept,
                  const KeptFrameCommands::Live &step) {
    const auto &sets = ctx.context.preparedDescriptorSets;
    for (uint32_t i = step.firstPrepared; i != step.firstPrepared + step.preparedCount; ++i) {
        const KeptFrameCommands::PreparedBind &bind = kept.prepared[i];
        if ((bind.slot < sets.size() ? sets[bind.slot] : nullptr) != bind.set) return false;
    }
    return true;
}

} // namespace

size_t reissueKeptFrame(RenderGraphVisitorContext &ctx, const KeptFrameCommands &kept) {
    using LiveKind = KeptFrameCommands::LiveKind;
    gfx::CommandBuffer &target = *ctx.cmdBuff;
    const RenderGraph &g = ctx.renderGraph;
    size_t issued = 0;
    for (const KeptFrameCommands::Live &step : kept.lives) {
        kept.commands.replay(target, issued, step.firstCommand);
        issued = step.firstCommand;
        ctx.step = step.step;
        ctx.currentPass = step.currentPass;
        ctx.subpassIndex = step.subpassIndex;
        ctx.showStatistics.clear();
        if (step.showStatistics >= 0) ctx.showStatistics.push_back(step.showStatistics != 0);
        switch (step.kind) {
            case LiveKind::PREPARE:
                preparePass(ctx, step.vertex, kindOf(g.vertices[step.vertex].handle) == 1);
                if (!samePrepared(ctx, kept, step)) {
                    // The pass begins afresh from here, with the sets just prepared.
                    ctx.preparedPass = step.vertex;
                    ctx.pipeline.getStatistics().numRenderPasses = step.passesBefore;
                    return step.step;
                }
                break;
            case LiveKind::SCENE:
                recordScene(ctx, step.vertex, get(SceneTag{}, step.vertex, g));
                break;
            case LiveKind::BEGIN:
                beginVertex(ctx, step.vertex);
                break;
        }
    }
    kept.commands.replay(target, issued, kept.commands.size());
    ctx.currentPass = nullptr;
    ctx.subpassIndex = 0;
    ctx.showStatistics.clear();
    ctx.pipeline.getStatistics().numRenderPasses += kept.renderPasses;
    return NO_STEP;
}

} // namespace ox::render
