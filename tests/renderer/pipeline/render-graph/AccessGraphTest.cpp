// Access-graph construction over small frames: which pass each access depends on, the head and
// present vertices, copy accesses, carried states and the dispatcher's queries.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "gfx/base/GFXAccess.h"
#include "renderer/pipeline/render-graph/analysis/AccessFunctions.h"
#include "renderer/pipeline/render-graph/analysis/AccessGraphBuild.h"
#include "renderer/pipeline/render-graph/analysis/FrameGraphDispatcher.h"

namespace ox::render {
namespace {

using A = AccessType;
using Edges = std::vector<std::pair<uint32_t, uint32_t>>;

uint32_t bits(auto v) { return static_cast<uint32_t>(v); }

struct View {
    const char *name;
    AccessType type;
    gfx::ShaderStageFlagBit stages = gfx::ShaderStageFlagBit::COMPUTE;
    uint32_t plane = 0;
};

struct Frame : ::testing::Test {
    Allocator alloc;
    ResourceGraph resources{alloc};
    RenderGraph graph{alloc};
    LayoutGraphData layout{alloc};

    uint32_t resource(const char *name, ResourceDimension dim, ResourceResidency residency,
                      gfx::Format format = gfx::Format::RGBA8, uint32_t parentID = NULL_VERTEX) {
        ResourceDesc desc;
        desc.dimension = dim;
        desc.width = 64;
        desc.height = dim == ResourceDimension::BUFFER ? 1 : 32;
        desc.depthOrArraySize = 4;
        desc.mipLevels = 1;
        desc.format = format;
        desc.flags = dim == ResourceDimension::BUFFER ? ResourceFlags::UNIFORM
                                                      : ResourceFlags::SAMPLED | ResourceFlags::STORAGE;
        ResourceTraits traits{residency};
        if (parentID != NULL_VERTEX) {
            return addVertex(SubresourceViewTag{}, name, desc, traits, {}, SubresourceView{}, resources, parentID);
        }
        return addVertex(ManagedTextureTag{}, name, desc, traits, {}, ManagedTexture{}, resources, NULL_VERTEX);
    }

    uint32_t computePass(std::vector<View> views) {
        ComputePass pass(alloc);
        for (const auto &v : views) {
            pass.computeViews[PmrString(v.name, alloc)].emplace_back(v.name, v.type, v.plane, gfx::ClearFlagBit::NONE,
                                                                     ClearValueType::NONE, ClearValue{}, v.stages);
        }
        const auto id = addVertex(ComputePassTag{}, "compute", "", graph, NULL_VERTEX, std::move(pass));
        graph.sortedVertices.push_back(id);
        return id;
    }

    FrameGraphDispatcher dispatcher{resources, graph, layout, pmr::new_delete_resource(), alloc};

    Edges edges() const {
        Edges out;
        const auto &ag = dispatcher.accessGraph;
        for (uint32_t v = 0; v < ag.numVertices(); ++v) {
            for (const auto to : ag.vertices[v].outEdges) out.emplace_back(v, to);
        }
        return out;
    }
    gfx::AccessFlagBit accessOf(uint32_t pass, const char *name) const {
        return dispatcher.getAccessNode(pass).statusByName.at(PmrString(name)).gfxAccess;
    }
};

TEST_F(Frame, AnEmptyFrameHasOnlyHeadAndPresent) {
    ASSERT_TRUE(dispatcher.run());
    const auto &ag = dispatcher.accessGraph;
    EXPECT_EQ(std::vector<uint32_t>(ag.vertexPass.begin(), ag.vertexPass.end()),
              (std::vector<uint32_t>{0xFFFFFFFE, 0xFFFFFFFF}));
    EXPECT_EQ(std::vector<uint32_t>(ag.executionOrder.begin(), ag.executionOrder.end()), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(ag.presentVertex, 1U);
    EXPECT_TRUE(edges().empty());
}

TEST_F(Frame, TextureReadsShareAWriteAfterReadsWaitsForTheLastReader) {
    resource("t", ResourceDimension::TEXTURE2D, ResourceResidency::MANAGED);
    const auto w = computePass({{"t", A::WRITE}});
    const auto r1 = computePass({{"t", A::READ}});
    const auto r2 = computePass({{"t", A::READ}});                                  // same mask as r1
    const auto r3 = computePass({{"t", A::READ, gfx::ShaderStageFlagBit::VERTEX}}); // a different read
    const auto w2 = computePass({{"t", A::WRITE}});
    ASSERT_TRUE(dispatcher.run());
    ASSERT_EQ(accessOf(r1, "t"), accessOf(r2, "t"));
    ASSERT_NE(accessOf(r1, "t"), accessOf(r3, "t"));
    // Vertices 1..5 in declaration order; the writer depends on nothing earlier, a differing
    // read on the latest access.
    EXPECT_EQ(edges(), (Edges{{0, 1}, {1, 2}, {1, 3}, {3, 4}, {4, 5}}));
    (void)w;
    (void)w2;
}

TEST_F(Frame, BufferReadsNeverWaitForEachOther) {
    resource("b", ResourceDimension::BUFFER, ResourceResidency::MANAGED);
    computePass({{"b", A::WRITE}});
    const auto r1 = computePass({{"b", A::READ, gfx::ShaderStageFlagBit::VERTEX}});
    const auto r2 = computePass({{"b", A::READ, gfx::ShaderStageFlagBit::FRAGMENT}});
    computePass({{"b", A::READ_WRITE}});
    ASSERT_TRUE(dispatcher.run());
    ASSERT_NE(accessOf(r1, "b"), accessOf(r2, "b"));
    EXPECT_EQ(edges(), (Edges{{0, 1}, {1, 2}, {1, 3}, {3, 4}}));
}

TEST_F(Frame, CarriedResourcesEnterWithTheirStateAndTheLastUnconsumedWriteReachesPresent) {
    const auto p = resource("persistent", ResourceDimension::TEXTURE2D, ResourceResidency::PERSISTENT);
    resources.states[p].states = static_cast<gfx::AccessFlagBit>(0x123);
    const auto writer = computePass({{"persistent", A::WRITE}});
    computePass({{"persistent", A::READ}});
    const auto lastWriter = computePass({{"persistent", A::WRITE}});
    ASSERT_TRUE(dispatcher.run());
    const auto &ag = dispatcher.accessGraph;
    const auto &history = ag.accessHistory.at(PmrString("persistent"));
    ASSERT_EQ(history.begin()->first, 0U);
    EXPECT_EQ(bits(history.begin()->second.gfxAccess), 0x123U);
    // The first writer is consumed by the reader; the last one keeps the frame's result, though
    // it is not the resource's first access this frame.
    EXPECT_EQ(edges(), (Edges{{0, 1}, {1, 2}, {2, 3}, {3, 4}}));
    EXPECT_EQ(ag.presentVertex, 4U);
    EXPECT_EQ(dispatcher.getResourceAccess(writer, p),
              std::make_pair(accessOf(writer, "persistent"), accessOf(writer + 1, "persistent")));
    EXPECT_EQ(dispatcher.getResourceAccess(lastWriter, p).second, accessOf(lastWriter, "persistent"));
}

TEST_F(Frame, CopiesReadTheSourceAndWriteTheTargetUploadsOnlyWrite) {
    resource("src", ResourceDimension::TEXTURE2D, ResourceResidency::MANAGED);
    resource("dst", ResourceDimension::TEXTURE2D, ResourceResidency::MANAGED);
    resource("up", ResourceDimension::TEXTURE2D, ResourceResidency::MANAGED);
    CopyPass copy(alloc);
    copy.copyPairs.emplace_back("src", "dst", 1, 2, 0, 1, 0, 0, 3, 0);
    copy.uploadPairs.emplace_back(std::vector<uint8_t>{1, 2}, "up", 1, 1, 0, 0, 0);
    const auto id = addVertex(CopyPassTag{}, "copy", "", graph, NULL_VERTEX, std::move(copy));
    graph.sortedVertices.push_back(id);
    ASSERT_TRUE(dispatcher.run());
    const auto &node = dispatcher.getAccessNode(id).statusByName;
    ASSERT_EQ(node.size(), 3U);
    EXPECT_EQ(bits(node.at(PmrString("src")).gfxAccess), 0x10000U);
    EXPECT_EQ(node.at(PmrString("src")).range.firstSlice, 1U);
    EXPECT_EQ(bits(node.at(PmrString("dst")).gfxAccess), 0x1000000U);
    EXPECT_EQ(node.at(PmrString("dst")).range.firstSlice, 3U);
    EXPECT_EQ(node.at(PmrString("dst")).range.numSlices, 2U);
    EXPECT_EQ(bits(node.at(PmrString("up")).gfxAccess), 0x1000000U);
}

TEST_F(Frame, APlaneViewCoversOneSliceAndADepthStencilReadMarksItsParent) {
    const auto arr = resource("arr", ResourceDimension::TEXTURE2D, ResourceResidency::MANAGED);
    const auto ds = resource("ds", ResourceDimension::TEXTURE2D, ResourceResidency::MANAGED, gfx::Format::DEPTH_STENCIL);
    resource("ds/depth", ResourceDimension::TEXTURE2D, ResourceResidency::MANAGED, gfx::Format::DEPTH_STENCIL, ds);
    const auto pass = computePass({{"arr", A::READ, gfx::ShaderStageFlagBit::COMPUTE, 0}, {"ds/depth", A::READ}});
    ASSERT_TRUE(dispatcher.run());
    const auto &range = dispatcher.getAccessNode(pass).statusByName.at(PmrString("arr")).range;
    EXPECT_EQ(range.firstSlice, 0U);
    EXPECT_EQ(range.numSlices, 1U);
    EXPECT_EQ(range.depthOrArraySize, 4U);
    EXPECT_EQ(bits(resources.descs[ds].textureFlags) & 0x40U, 0x40U);
    EXPECT_EQ(bits(resources.descs[arr].textureFlags) & 0x40U, 0U);
}

TEST_F(Frame, AnUnknownNameFailsTheRunAndLeavesNoGraph) {
    computePass({{"missing", A::READ}});
    EXPECT_FALSE(dispatcher.run());
    EXPECT_EQ(dispatcher.accessGraph.numVertices(), 0U);
    EXPECT_FALSE(dispatcher.accessGraphReady);
    EXPECT_THROW(dispatcher.getAccessNode(0), std::out_of_range);
}

TEST_F(Frame, TheGraphIsBuiltOnce) {
    resource("t", ResourceDimension::TEXTURE2D, ResourceResidency::MANAGED);
    computePass({{"t", A::WRITE}});
    ASSERT_TRUE(dispatcher.run());
    ASSERT_TRUE(dispatcher.run());
    EXPECT_EQ(dispatcher.accessGraph.numVertices(), 3U);
}

TEST(AccessRules, SmallFunctions) {
    for (const auto &[a, b, adjacent] : std::vector<std::tuple<uint32_t, uint32_t, bool>>{
             {3, 4, true}, {4, 3, true}, {4, 4, true}, {2, 4, false}, {4, 2, false}, {0, 0xFFFFFFFF, true}}) {
        EXPECT_EQ(isPassExecAdjecent(a, b), adjacent) << a << "," << b;
    }
    EXPECT_EQ(toGfxAccess(static_cast<AccessType>(3)), gfx::MemoryAccessBit::NONE);
    EXPECT_EQ(toGfxAccess(AccessType::READ_WRITE), gfx::MemoryAccessBit::READ_WRITE);
    EXPECT_EQ(bits(mapTextureFlags(static_cast<ResourceFlags>(0x1FF))), 0xFCU); // 0x4↔0x8, 0x1/0x2/0x100 dropped

    using F = gfx::AccessFlagBit;
    const auto read = static_cast<F>(0x10);
    const auto otherRead = static_cast<F>(0x8000000);
    const auto write = static_cast<F>(0x200000);
    EXPECT_FALSE(isReadAccess(static_cast<F>(0x40000)));
    EXPECT_TRUE(isReadAccess(otherRead));
    EXPECT_FALSE(accessDependent(read, otherRead, true));
    EXPECT_TRUE(accessDependent(read, otherRead, false));
    EXPECT_TRUE(accessDependent(read, write, true));
    EXPECT_FALSE(accessDependent(read, read, false));
}

TEST(AccessRules, ParallelWeightIsClamped) {
    const Allocator alloc;
    ResourceGraph resources(alloc);
    RenderGraph graph(alloc);
    LayoutGraphData layout(alloc);
    FrameGraphDispatcher d(resources, graph, layout, pmr::new_delete_resource(), alloc);
    for (const auto &[in, out] : std::vector<std::pair<float, float>>{{-0.5F, 0.0F}, {2.0F, 1.0F}, {0.25F, 0.25F}, {NAN, 0.0F}}) {
        d.setParalellWeight(in);
        EXPECT_EQ(d.parallelWeight, out) << in;
    }
}

// Histories are found by resource through an index into the graph's own map: a copy finds its
// own histories, not those of the graph it was copied from.
TEST_F(Frame, ACopiedAccessGraphFindsItsOwnHistoriesByResource) {
    const auto t = resource("t", ResourceDimension::TEXTURE2D, ResourceResidency::MANAGED);
    computePass({{"t", A::WRITE}});
    ASSERT_TRUE(dispatcher.run());
    ResourceAccessGraph copy(dispatcher.accessGraph);
    dispatcher.accessGraph.accessHistory.at(PmrString("t")).clear();
    const auto &own = copy.accessHistory.at(PmrString("t"));
    ASSERT_EQ(own.size(), 2U); // the entry state and the write
    EXPECT_EQ(findHistory(std::as_const(copy), resources, t), &own);
    EXPECT_EQ(findHistory(copy, resources, t), &own);
    EXPECT_EQ(&historyOf(copy, resources, t), &own);
}

} // namespace
} // namespace ox::render
