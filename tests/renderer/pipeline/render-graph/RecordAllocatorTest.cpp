// Every allocator-aware record copied and moved between two memory resources that are not
// equal, and moved within one: contents survive, storage comes only from the target resource,
// and a moved-from record stays usable.

#include <gtest/gtest.h>

#include <string>

#include "CountingResource.h"
#include "renderer/pipeline/render-graph/execution/NativeRenderContext.h"
#include "renderer/pipeline/render-graph/records/RenderGraph.h"
#include "renderer/pipeline/render-graph/records/ResourceGraph.h"

namespace ox::render {
namespace {

using test::CountingResource;

// Long enough to live on the heap in any string implementation.
const std::string kA = "a-resource-name-long-enough-to-leave-the-small-buffer";
const std::string kB = "another-resource-name-that-also-needs-heap-storage-1";

std::string str(const PmrString &s) { return std::string(view(s)); }
std::string describe(uint32_t n) { return std::to_string(n); }
std::string describe(gfx::ShaderStageFlagBit s) { return std::to_string(static_cast<uint32_t>(s)); }
template <class T>
std::string describe(const PmrVector<T> &list);

std::string describe(const ResolvePair &p) {
    return str(p.source) + "|" + str(p.target) + "|" + std::to_string(static_cast<uint32_t>(p.resolveFlags)) + "|" +
           std::to_string(static_cast<uint32_t>(p.mode));
}
std::string describe(const CopyPair &p) {
    return str(p.source) + "|" + str(p.target) + "|" + std::to_string(p.mipLevels) + "|" + std::to_string(p.targetPlaneSlice);
}
std::string describe(const UploadPair &p) {
    return std::string(p.source.begin(), p.source.end()) + "|" + str(p.target) + "|" + std::to_string(p.numSlices);
}
std::string describe(const MovePair &p) { return str(p.source) + "|" + str(p.target) + "|" + std::to_string(p.mipLevels); }
std::string describe(const RasterView &v) {
    return str(v.slotName) + "|" + str(v.stencilSlotName) + "|" + std::to_string(v.slotID) + "|" +
           std::to_string(v.clearColor.x);
}
std::string describe(const ComputeView &v) { return str(v.name) + "|" + std::to_string(v.plane) + "|" + std::to_string(v.clearValue.y); }
std::string describe(const ClearView &v) { return str(v.slotName) + "|" + std::to_string(v.clearColor.w); }
template <class K, class V>
std::string describe(const PmrMap<K, V> &map) {
    std::string out;
    for (const auto &[k, v] : map) out += str(k) + "=" + describe(v) + ";";
    return out;
}
template <class T>
std::string describe(const PmrVector<T> &list) {
    std::string out;
    for (const auto &v : list) out += describe(v) + ",";
    return out;
}
std::string describe(const Subpass &s) {
    return describe(s.rasterViews) + "/" + describe(s.computeViews) + "/" + describe(s.resolvePairs);
}
std::string describe(const SubpassGraph &g) {
    std::string out;
    for (size_t i = 0; i < g.subpasses.size(); ++i) out += str(g.names[i]) + ":" + describe(g.subpasses[i]) + ";";
    return out + std::to_string(g.vertices.size());
}
std::string describe(const RasterPass &p) {
    return describe(p.rasterViews) + "/" + describe(p.computeViews) + "/" + describe(p.attachmentIndexMap) + "/" +
           describe(p.textures) + "/" + describe(p.subpassGraph) + "/" + str(p.versionName) + "/" +
           std::to_string(p.width) + "/" + std::to_string(p.showStatistics);
}
std::string describe(const RasterSubpass &s) {
    return describe(s.rasterViews) + "/" + describe(s.computeViews) + "/" + describe(s.resolvePairs) + "/" +
           std::to_string(s.subpassID) + "/" + std::to_string(s.viewport.width);
}
std::string describe(const ComputeSubpass &s) {
    return describe(s.rasterViews) + "/" + describe(s.computeViews) + "/" + std::to_string(s.subpassID);
}
std::string describe(const ComputePass &p) { return describe(p.computeViews) + "/" + describe(p.textures); }
std::string describe(const ResolvePass &p) { return describe(p.resolvePairs); }
std::string describe(const CopyPass &p) { return describe(p.copyPairs) + "/" + describe(p.uploadPairs); }
std::string describe(const MovePass &p) { return describe(p.movePairs); }
std::string describe(const RaytracePass &p) { return describe(p.computeViews); }
std::string describe(const RenderData &d) {
    std::string out;
    for (const auto &[id, bytes] : d.constants) out += std::to_string(id) + ":" + std::string(bytes.begin(), bytes.end()) + ";";
    return out + "/" + std::to_string(d.buffers.size()) + std::to_string(d.samplers.size()) + "/" + str(d.custom);
}
std::string describe(const PersistentRenderPassAndFramebuffer &p) {
    return std::to_string(p.clearColors.size()) + "/" + std::to_string(p.clearColors.back().z) + "/" +
           std::to_string(p.clearStencil);
}
template <class V>
std::string describeEdges(const V &v) {
    return describe(v.outEdges) + "/" + describe(v.inEdges);
}
std::string describe(const RenderGraph::Object &o) { return describe(o.children) + "/" + describe(o.parents); }
std::string describe(const RenderGraph::Vertex &v) { return describeEdges(v) + "/" + std::to_string(kindOf(v.handle)); }
std::string describe(const ResourceGraph::Vertex &v) { return describeEdges(v) + "/" + std::to_string(kindOf(v.handle)); }
std::string describe(const UniformBlockResource &r) {
    return std::string(r.cpuBuffer.begin(), r.cpuBuffer.end()) + "/" + std::to_string(r.bufferPool.bufferSize);
}
std::string describe(const LayoutGraphNodeResource &r) {
    std::string out;
    for (const auto &[id, block] : r.uniformBuffers) out += std::to_string(id) + "=" + describe(block) + ";";
    for (const auto &[name, program] : r.programResources) out += str(name) + ";";
    return out;
}

std::string describe(const NativeRenderQueue &q) {
    return std::to_string(q.opaqueQueue.instances.size()) + "/" + std::to_string(q.transparentQueue.instances.size()) +
           "/" + std::to_string(q.probeQueue.patchedSubModels.size()) + "/" +
           std::to_string(q.opaqueInstancingQueue.passInstances.size()) + "/" +
           std::to_string(q.transparentInstancingQueue.instanceBuffers.size()) + "/" + std::to_string(q.lightByteOffset);
}
std::string describe(const SceneCulling &c) {
    std::string out;
    for (const auto &models : c.frustumCullingResults) out += std::to_string(models.size()) + ",";
    for (const auto &[scene, culling] : c.frustumCullings) out += std::to_string(culling.resultIndex.size()) + ";";
    for (const auto &[scene, culling] : c.lightBoundsCullings) out += std::to_string(culling.resultIndex.size()) + ";";
    for (const auto &queue : c.renderQueues) out += describe(queue) + ";";
    return out + std::to_string(c.renderQueueIndex.size()) + std::to_string(c.sceneQueryIndex.size()) +
           std::to_string(c.numRenderQueues) + std::to_string(c.enableLightCulling);
}
std::string describe(const DeviceRenderData &d) {
    return std::to_string(d.isRequired) + "/" + std::to_string(d.buffers.size()) + std::to_string(d.textures.size()) +
           std::to_string(d.samplers.size()) + "/" + std::to_string(d.textures.begin()->second.word);
}
std::string describe(const PipelineCustomization &c) {
    std::string out = c.currentContext ? "current;" : "none;";
    for (const auto &[name, command] : c.renderCommands) out += str(name) + ";";
    for (const auto &[name, context] : c.contexts) out += str(name) + ";";
    return out;
}

RasterView view1(const Allocator &a) {
    RasterView v(kA, kB, AccessType::READ, AttachmentType::DEPTH_STENCIL, gfx::LoadOp::CLEAR, gfx::StoreOp::DISCARD,
                 gfx::ClearFlagBit::NONE, gfx::Color{0.5F, 0, 0, 1}, gfx::ShaderStageFlagBit::FRAGMENT, a);
    v.slotID = 3;
    return v;
}
ComputeView cview1(const Allocator &a) {
    return ComputeView(kB, AccessType::WRITE, 1, gfx::ClearFlagBit::NONE, ClearValueType::NONE, ClearValue{1, 2, 3, 4},
                       gfx::ShaderStageFlagBit::COMPUTE, a);
}
template <class R>
void fillViews(R &r) {
    const Allocator a = r.rasterViews.get_allocator();
    r.rasterViews.emplace(makeString(kA, a), view1(a));
    r.computeViews[makeString(kB, a)].push_back(cview1(a));
}

template <class R, class Fill>
void roundTrip(const char *name, Fill fill) {
    SCOPED_TRACE(name);
    test::DefaultResourceGuard guard;
    boost::container::pmr::monotonic_buffer_resource arena{boost::container::pmr::new_delete_resource()};
    CountingResource a(&arena);
    CountingResource b(boost::container::pmr::new_delete_resource());
    const Allocator allocA(&a);
    const Allocator allocB(&b);

    R src(allocA);
    fill(src);
    const std::string expected = describe(src);
    if constexpr (std::is_constructible_v<R, const R &, const Allocator &>) {
        const size_t fromA = a.allocations;
        R copy(src, allocB);
        EXPECT_EQ(a.allocations, fromA) << "a copy took storage from the source's resource";
        EXPECT_GT(b.allocations, 0U);
        EXPECT_EQ(describe(copy), expected);
        EXPECT_EQ(describe(src), expected);
    }
    {
        const size_t fromA = a.allocations;
        const size_t fromB = b.allocations;
        R moved(std::move(src), allocB);
        EXPECT_EQ(a.allocations, fromA) << "a move to another resource took storage from the source's";
        EXPECT_GT(b.allocations, fromB);
        EXPECT_EQ(describe(moved), expected);
        // The moved-from record stays a valid object (its contents are unspecified): its strings
        // and lists can still be read.
        EXPECT_FALSE(describe(src).empty());
        if constexpr (std::is_same_v<R, PipelineCustomization>) {
            EXPECT_TRUE(src.contexts.empty() && src.renderCommands.empty()) << "an extension would be registered twice";
        }
    }
    {
        R again(allocA);
        fill(again);
        const size_t fromA = a.allocations;
        R stolen(std::move(again), allocA);
        EXPECT_EQ(a.allocations, fromA) << "a move within one resource should take the storage over";
        EXPECT_EQ(describe(stolen), expected);
    }
    EXPECT_EQ(b.live, 0U) << "storage of the other resource outlived its records";
    EXPECT_EQ(guard.fallback.allocations, 0U) << "storage came from the default resource";
}

TEST(RecordAllocator, EveryRecordCopiesAndMovesBetweenResources) {
    roundTrip<ResolvePair>("ResolvePair", [](ResolvePair &p) {
        p.source = kA.c_str();
        p.target = kB.c_str();
        p.resolveFlags = ResolveFlags::DEPTH;
        p.mode = gfx::ResolveMode::MAX;
    });
    roundTrip<CopyPair>("CopyPair", [](CopyPair &p) {
        p.source = kA.c_str();
        p.target = kB.c_str();
        p.mipLevels = 2;
        p.targetPlaneSlice = 1;
    });
    roundTrip<UploadPair>("UploadPair", [](UploadPair &p) {
        p.source.assign({'x', 'y', 'z'});
        p.target = kA.c_str();
        p.numSlices = 4;
    });
    roundTrip<MovePair>("MovePair", [](MovePair &p) {
        p.source = kB.c_str();
        p.target = kA.c_str();
        p.mipLevels = 7;
    });
    roundTrip<RasterView>("RasterView", [](RasterView &v) { v = view1(v.slotName.get_allocator()); });
    roundTrip<ComputeView>("ComputeView", [](ComputeView &v) { v = cview1(v.name.get_allocator()); });
    roundTrip<ClearView>("ClearView", [](ClearView &v) {
        v.slotName = kA.c_str();
        v.clearColor.w = 0.25F;
    });
    roundTrip<Subpass>("Subpass", [](Subpass &s) {
        fillViews(s);
        s.resolvePairs.emplace_back(kA, kB, ResolveFlags::COLOR, gfx::ResolveMode::AVERAGE, gfx::ResolveMode::NONE);
    });
    roundTrip<SubpassGraph>("SubpassGraph", [](SubpassGraph &g) {
        addVertex(kA, g);
        fillViews(g.subpasses.back());
        g.vertices.back().outEdges.push_back(9);
    });
    roundTrip<RasterPass>("RasterPass", [](RasterPass &p) {
        const Allocator a = p.rasterViews.get_allocator();
        fillViews(p);
        p.attachmentIndexMap.emplace(makeString(kB, a), 4U);
        p.textures.emplace(makeString(kA, a), gfx::ShaderStageFlagBit::VERTEX);
        addVertex(kB, p.subpassGraph);
        fillViews(p.subpassGraph.subpasses.back());
        p.versionName = kA.c_str();
        p.width = 640;
        p.showStatistics = true;
    });
    roundTrip<RasterSubpass>("RasterSubpass", [](RasterSubpass &s) {
        fillViews(s);
        s.resolvePairs.emplace_back(kB, kA, ResolveFlags::COLOR, gfx::ResolveMode::AVERAGE, gfx::ResolveMode::NONE);
        s.subpassID = 2;
        s.viewport.width = 33;
    });
    roundTrip<ComputeSubpass>("ComputeSubpass", [](ComputeSubpass &s) {
        fillViews(s);
        s.subpassID = 1;
    });
    roundTrip<ComputePass>("ComputePass", [](ComputePass &p) {
        const Allocator a = p.computeViews.get_allocator();
        p.computeViews[makeString(kB, a)].push_back(cview1(a));
        p.textures.emplace(makeString(kA, a), gfx::ShaderStageFlagBit::COMPUTE);
    });
    roundTrip<ResolvePass>("ResolvePass", [](ResolvePass &p) {
        p.resolvePairs.emplace_back(kA, kB, ResolveFlags::STENCIL, gfx::ResolveMode::MIN, gfx::ResolveMode::MAX);
    });
    roundTrip<CopyPass>("CopyPass", [](CopyPass &p) {
        p.copyPairs.emplace_back(kA, kB, 1U, 1U, 0U, 0U, 0U, 0U, 0U, 0U);
        p.uploadPairs.emplace_back(std::vector<uint8_t>{'q'}, kA, 1U, 1U, 0U, 0U, 0U);
    });
    roundTrip<MovePass>("MovePass", [](MovePass &p) { p.movePairs.emplace_back(kA, kB, 1U, 2U, 0U, 0U, 0U); });
    roundTrip<RaytracePass>("RaytracePass", [](RaytracePass &p) {
        const Allocator a = p.computeViews.get_allocator();
        p.computeViews[makeString(kA, a)].push_back(cview1(a));
    });
    roundTrip<RenderData>("RenderData", [](RenderData &d) {
        d.constants[5].assign(kA.begin(), kA.end());
        d.buffers[1] = nullptr;
        d.samplers[2] = nullptr;
        d.custom = kB.c_str();
    });
    roundTrip<PersistentRenderPassAndFramebuffer>("PersistentRenderPassAndFramebuffer",
                                                  [](PersistentRenderPassAndFramebuffer &p) {
                                                      p.clearColors.assign(2, gfx::Color{0, 0, 0.75F, 1});
                                                      p.clearStencil = 3;
                                                  });
    roundTrip<RenderGraph::Object>("RenderGraph::Object", [](RenderGraph::Object &o) {
        o.children.assign({1, 2, 3});
        o.parents.assign({0});
    });
    roundTrip<RenderGraph::Vertex>("RenderGraph::Vertex", [](RenderGraph::Vertex &v) {
        v.outEdges.assign({4});
        v.handle = BlitTag{7};
    });
    roundTrip<ResourceGraph::Vertex>("ResourceGraph::Vertex", [](ResourceGraph::Vertex &v) {
        v.inEdges.assign({2, 5});
        v.handle = SubresourceViewTag{1};
    });
    roundTrip<NativeRenderQueue>("NativeRenderQueue", [](NativeRenderQueue &q) {
        q.opaqueQueue.instances.resize(3);
        q.transparentQueue.instances.resize(1);
        q.probeQueue.patchedSubModels.assign(2, nullptr);
        q.opaqueInstancingQueue.passInstances.clear();
        q.opaqueInstancingQueue.passInstances.emplace(nullptr, 4U);
        q.transparentInstancingQueue.instanceBuffers.assign(1, IntrusivePtr<pipeline::InstancedBuffer>());
        q.lightByteOffset = 512;
    });
    roundTrip<SceneCulling>("SceneCulling", [](SceneCulling &c) {
        c.frustumCullingResults.assign(2, std::vector<const scene::Model *>(3));
        c.frustumCullings.clear();
        c.frustumCullings.emplace(std::piecewise_construct, std::forward_as_tuple(nullptr), std::forward_as_tuple())
            .first->second.resultIndex.emplace(FrustumCullingKey{}, 0U);
        c.lightBoundsCullings.clear();
        c.lightBoundsCullings.emplace(std::piecewise_construct, std::forward_as_tuple(nullptr), std::forward_as_tuple());
        c.renderQueues.clear();
        c.renderQueues.emplace_back().opaqueQueue.instances.resize(2);
        c.renderQueueIndex.clear();
        c.renderQueueIndex.emplace(NativeRenderQueueKey{0, 1, 2}, 0U);
        c.sceneQueryIndex.clear();
        c.sceneQueryIndex.emplace(5U, SceneQuery{});
        c.numRenderQueues = 1;
        c.enableLightCulling = false;
    });
    roundTrip<DeviceRenderData>("DeviceRenderData", [](DeviceRenderData &d) {
        d.isRequired = true;
        d.buffers[1] = nullptr;
        d.textures[2].word = 99;
        d.samplers[3] = nullptr;
    });
    roundTrip<PipelineCustomization>("PipelineCustomization", [](PipelineCustomization &c) {
        const Allocator a = c.contexts.get_allocator();
        c.currentContext = std::make_shared<CustomPipelineContext>();
        c.contexts[makeString(kA, a)] = c.currentContext;
        c.renderCommands[makeString(kB, a)] = std::make_shared<CustomRenderCommand>();
    });
    roundTrip<UniformBlockResource>("UniformBlockResource", [](UniformBlockResource &r) {
        r.cpuBuffer.assign(kA.begin(), kA.end());
        r.bufferPool.bufferSize = 64;
    });
    roundTrip<LayoutGraphNodeResource>("LayoutGraphNodeResource", [](LayoutGraphNodeResource &r) {
        const Allocator a = r.programResources.get_allocator();
        r.uniformBuffers.clear();
        r.uniformBuffers.emplace(std::piecewise_construct, std::forward_as_tuple(3U), std::forward_as_tuple())
            .first->second.cpuBuffer.assign(kB.begin(), kB.end());
        r.programResources.clear();
        r.programResources.emplace(makeString(kA, a), ProgramResource(a));
    });
}

} // namespace
} // namespace ox::render
