// Pass reordering on small graphs: ranks of passes that become ready together, the branch merges
// and the per-thread vertex counter.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "renderer/pipeline/render-graph/analysis/FrameGraphDispatcher.h"
#include "renderer/pipeline/render-graph/records/LayoutGraphData.h"
#include "renderer/pipeline/render-graph/analysis/PassReorder.h"
#include "renderer/pipeline/render-graph/records/RenderGraph.h"

namespace ox::render {
namespace {

struct ReorderFrame : ::testing::Test {
    Allocator alloc;
    ResourceGraph resources{alloc};
    RenderGraph graph{alloc};
    LayoutGraphData layout{alloc};
    FrameGraphDispatcher dispatcher{resources, graph, layout, pmr::new_delete_resource(), alloc};

    void texture(const char *name, ResourceResidency residency) {
        ResourceDesc desc;
        desc.dimension = ResourceDimension::TEXTURE2D;
        desc.width = desc.height = 8;
        desc.depthOrArraySize = desc.mipLevels = 1;
        desc.format = gfx::Format::RGBA8;
        desc.flags = ResourceFlags::SAMPLED | ResourceFlags::STORAGE;
        addVertex(ManagedTextureTag{}, name, desc, {residency}, {}, ManagedTexture{}, resources, NULL_VERTEX);
    }
    void compute(const char *name, AccessType type) {
        ComputePass pass(alloc);
        pass.computeViews[PmrString(name, alloc)].emplace_back(name, type, 0, gfx::ClearFlagBit::NONE,
                                                               ClearValueType::NONE, ClearValue{},
                                                               gfx::ShaderStageFlagBit::COMPUTE);
        graph.sortedVertices.push_back(addVertex(ComputePassTag{}, "c", "", graph, NULL_VERTEX, std::move(pass)));
    }
    std::vector<uint32_t> order() const {
        return {dispatcher.accessGraph.executionOrder.begin(), dispatcher.accessGraph.executionOrder.end()};
    }
};

TEST_F(ReorderFrame, AmongReadyPassesHeavyWritersGoFirstAndHeavyReadersLast) {
    texture("lazyIn", ResourceResidency::MEMORYLESS);
    texture("lazyOut", ResourceResidency::MEMORYLESS);
    texture("plain", ResourceResidency::MANAGED);
    compute("lazyIn", AccessType::READ);   // vertex 1
    compute("plain", AccessType::READ);    // vertex 2
    compute("lazyOut", AccessType::WRITE); // vertex 3
    dispatcher.enablePassReorder(true);
    ASSERT_TRUE(dispatcher.run());
    // Head, then by rank; the present vertex, which nothing leads to, comes last.
    EXPECT_EQ(order(), (std::vector<uint32_t>{0, 3, 2, 1, 4}));
}

TEST_F(ReorderFrame, AnEmptyRelationGraphGivesAnEmptyOrder) {
    dispatcher.accessGraphReady = true; // nothing built: no vertices at all
    passReorder(dispatcher);
    EXPECT_TRUE(dispatcher.accessGraph.executionOrder.empty());
}

RelationGraph chain(std::initializer_list<std::pair<uint32_t, uint32_t>> edges, uint32_t n, const Allocator &alloc) {
    RelationGraph g(alloc);
    for (uint32_t v = 0; v < n; ++v) {
        g.vertices.emplace_back();
        g.accessVertex.push_back(v);
    }
    for (const auto &[a, b] : edges) addRelationEdge(a, b, g);
    return g;
}

std::vector<uint32_t> outOf(const RelationGraph &g, uint32_t v) {
    return {g.vertices[v].outEdges.begin(), g.vertices[v].outEdges.end()};
}

TEST_F(ReorderFrame, ADirectForkToJoinEdgeIsDroppedAndABranchThatForksAgainIsLeftAlone) {
    // 0 forks to 1 and straight to 3; 1 → 2 → 3.
    auto g = chain({{0, 1}, {0, 3}, {1, 2}, {2, 3}}, 4, alloc);
    const auto closure = chain({{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}}, 4, alloc);
    PmrVector<uint32_t> direct({0, 3}, alloc);
    PmrVector<uint32_t> branch({0, 1, 2, 3}, alloc);
    evaluateAndTryMerge(dispatcher.accessGraph, resources, g, closure, direct, branch);
    EXPECT_EQ(outOf(g, 0), (std::vector<uint32_t>{1}));
    EXPECT_EQ(outOf(g, 1), (std::vector<uint32_t>{2}));

    // Vertex 1 has two successors: the walk fails and nothing changes.
    auto forked = chain({{0, 1}, {0, 3}, {1, 2}, {1, 4}, {2, 3}}, 5, alloc);
    const MergeCandidate candidate{{{0, 1}, {2, 3}}, {{0, 3}, {0, 3}}};
    EXPECT_FALSE(reduce(dispatcher.accessGraph, resources, forked, closure, candidate));
    EXPECT_EQ(outOf(forked, 0), (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(outOf(forked, 1), (std::vector<uint32_t>{2, 4}));
}

TEST(ReorderVertices, AddVertexCountsPerThread) {
    std::vector<uint32_t> numbers;
    std::thread([&] {
        Allocator alloc;
        RelationGraph a(alloc);
        RelationGraph b(alloc);
        for (int i = 0; i < 3; ++i) add_vertex(a);
        add_vertex(b);
        numbers.assign(a.accessVertex.begin(), a.accessVertex.end());
        numbers.push_back(b.accessVertex.front());
        numbers.push_back(b.relationOfAccess.at(3));
    }).join();
    EXPECT_EQ(numbers, (std::vector<uint32_t>{0, 1, 2, 3, 0}));
}

} // namespace
} // namespace ox::render
