// Move passes over small frames: which moves are taken as moves and which become copies, what a
// moved source's name resolves to, and the views made when a target receives several ranges.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "renderer/pipeline/render-graph/analysis/AccessGraphBuild.h"
#include "renderer/pipeline/render-graph/analysis/FrameGraphDispatcher.h"
#include "renderer/pipeline/render-graph/records/LayoutGraphData.h"
#include "renderer/pipeline/render-graph/analysis/MovePass.h"
#include "renderer/pipeline/render-graph/records/RenderGraph.h"
#include "renderer/pipeline/render-graph/analysis/SubresourceAnalysis.h"

namespace ox::render {
namespace {

struct Move {
    const char *source;
    const char *target;
    uint32_t slice = 0;
    uint32_t mip = 0;
    uint32_t plane = 0;
    uint32_t numSlices = 1;
    uint32_t mipLevels = 1;
};

struct MoveFrame : ::testing::Test {
    Allocator alloc;
    ResourceGraph resources{alloc};
    RenderGraph graph{alloc};
    LayoutGraphData layout{alloc};

    uint32_t texture(const char *name, uint32_t size = 256, uint16_t slices = 1, uint16_t mips = 1,
                     ResourceResidency residency = ResourceResidency::MANAGED,
                     gfx::Format format = gfx::Format::RGBA8) {
        ResourceDesc desc;
        desc.dimension = ResourceDimension::TEXTURE2D;
        desc.width = size;
        desc.height = size;
        desc.depthOrArraySize = slices;
        desc.mipLevels = mips;
        desc.format = format;
        desc.flags = ResourceFlags::SAMPLED | ResourceFlags::STORAGE;
        return addVertex(ManagedTextureTag{}, name, desc, {residency}, {}, ManagedTexture{}, resources, NULL_VERTEX);
    }
    uint32_t compute(std::vector<std::pair<const char *, AccessType>> views) {
        ComputePass pass(alloc);
        for (const auto &[name, type] : views) {
            pass.computeViews[PmrString(name, alloc)].emplace_back(name, type, 0, gfx::ClearFlagBit::NONE,
                                                                   ClearValueType::NONE, ClearValue{},
                                                                   gfx::ShaderStageFlagBit::COMPUTE);
        }
        const auto id = addVertex(ComputePassTag{}, "compute", "", graph, NULL_VERTEX, std::move(pass));
        graph.sortedVertices.push_back(id);
        return id;
    }
    uint32_t move(std::vector<Move> moves) {
        MovePass pass(alloc);
        for (const auto &m : moves) {
            pass.movePairs.emplace_back(m.source, m.target, m.mipLevels, m.numSlices, m.mip, m.slice, m.plane);
        }
        const auto id = addVertex(MovePassTag{}, "move", "", graph, NULL_VERTEX, std::move(pass));
        graph.sortedVertices.push_back(id);
        return id;
    }
    // Each source written by a pass of its own before the moves.
    void writeFirst(std::vector<const char *> names) {
        for (const auto *name : names) compute({{name, AccessType::WRITE}});
    }

    FrameGraphDispatcher dispatcher{resources, graph, layout, pmr::new_delete_resource(), alloc};
    const ResourceAccessGraph &ag() const { return dispatcher.accessGraph; }
    uint32_t resolved(const char *name) const { return dispatcher.realResourceID(name); }
    const SubresourceView &viewOf(const char *name) const {
        return get(SubresourceViewTag{}, findVertex(name, resources), resources);
    }
};

TEST_F(MoveFrame, AValidMoveAddsNoVertexAndTheSourceResolvesToTheTarget) {
    const auto target = texture("target", 256, 4);
    texture("a");
    writeFirst({"a"});
    const auto moved = move({{"a", "target", 2}});
    const auto reader = compute({{"a", AccessType::READ}});
    ASSERT_TRUE(dispatcher.run());

    EXPECT_EQ(ag().vertexOfPass.count(moved), 0U);
    EXPECT_EQ(ag().numVertices(), 4U); // head, writer, reader, present
    EXPECT_EQ(resolved("a"), target);
    // The target carries on from the source's last access: the reader follows the writer.
    const auto writerVertex = ag().vertexOfPass.at(graph.sortedVertices[0]);
    const auto readerVertex = ag().vertexOfPass.at(reader);
    const auto &in = ag().vertices[readerVertex].inEdges;
    EXPECT_NE(std::find(in.begin(), in.end(), writerVertex), in.end());
    const auto &history = ag().accessHistory.at(PmrString("target"));
    ASSERT_EQ(history.size(), 1U);
    EXPECT_EQ(history.begin()->first, writerVertex);
    EXPECT_EQ(ag().moveSources.at(PmrString("a")).range.firstSlice, 2U);
    // A single range needs no view of its own.
    EXPECT_EQ(findVertex("target/a", resources), NULL_VERTEX);
}

TEST_F(MoveFrame, MovesThatCannotBeMovesBecomeOneCopyPerPair) {
    struct Case {
        const char *what;
        uint32_t targetSize;
        uint32_t mip;
        ResourceResidency sourceResidency;
        uint32_t slice;
        bool isMove;
    };
    const Case cases[] = {
        {"a half-size source fits mip 1", 512, 1, ResourceResidency::MANAGED, 0, true},
        {"a half-size source does not fit mip 0", 512, 0, ResourceResidency::MANAGED, 0, false},
        {"a persistent source keeps its own storage", 256, 0, ResourceResidency::PERSISTENT, 0, false},
        {"a memoryless source has nothing to move", 256, 0, ResourceResidency::MEMORYLESS, 0, false},
        {"a slice past the target's end", 256, 0, ResourceResidency::MANAGED, 2, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Allocator a;
        ResourceGraph g{a};
        RenderGraph rg{a};
        FrameGraphDispatcher d{g, rg, layout, pmr::new_delete_resource(), a};
        ResourceDesc desc;
        desc.dimension = ResourceDimension::TEXTURE2D;
        desc.width = desc.height = c.targetSize;
        desc.depthOrArraySize = 2;
        desc.mipLevels = 2;
        desc.format = gfx::Format::RGBA8;
        addVertex(ManagedTextureTag{}, "t", desc, {}, {}, ManagedTexture{}, g, NULL_VERTEX);
        desc.width = desc.height = 256;
        desc.depthOrArraySize = 1;
        desc.mipLevels = 1;
        addVertex(ManagedTextureTag{}, "s", desc, {c.sourceResidency}, {}, ManagedTexture{}, g, NULL_VERTEX);
        addVertex(ManagedTextureTag{}, "s2", desc, {}, {}, ManagedTexture{}, g, NULL_VERTEX);
        ComputePass writer(a);
        writer.computeViews[PmrString("s", a)].emplace_back("s", AccessType::WRITE, 0, gfx::ClearFlagBit::NONE,
                                                            ClearValueType::NONE, ClearValue{},
                                                            gfx::ShaderStageFlagBit::COMPUTE);
        rg.sortedVertices.push_back(addVertex(ComputePassTag{}, "w", "", rg, NULL_VERTEX, std::move(writer)));
        MovePass pass(a);
        pass.movePairs.emplace_back("s", "t", 1, 1, c.mip, c.slice, 0);
        // A second pair (never written, so it could carry no access) only where the pass degrades.
        if (!c.isMove) pass.movePairs.emplace_back("s2", "t", 1, 1, c.mip, 1 - std::min(c.slice, 1U), 0);
        const auto moveID = addVertex(MovePassTag{}, "m", "", rg, NULL_VERTEX, std::move(pass));
        rg.sortedVertices.push_back(moveID);
        ASSERT_TRUE(d.run());
        const auto &graphOf = d.accessGraph;
        if (c.isMove) {
            EXPECT_EQ(graphOf.vertexOfPass.count(moveID), 0U);
            EXPECT_EQ(d.realResourceID("s"), findVertex("t", g));
        } else {
            // head, writer, one copy per pair, present; the pass ID names the first copy.
            EXPECT_EQ(graphOf.numVertices(), 5U);
            EXPECT_EQ(graphOf.vertexOfPass.at(moveID), 2U);
            EXPECT_EQ(graphOf.vertexPass[3], moveID);
            EXPECT_TRUE(graphOf.moveSources.empty());
        }
    }
}

TEST_F(MoveFrame, TwoSlicesOfOneTargetBecomeViewsAndALaterFrameReusesThem) {
    const auto target = texture("c", 256, 2);
    texture("a");
    texture("b");
    writeFirst({"a", "b"});
    move({{"a", "c", 0}, {"b", "c", 1}});
    ASSERT_TRUE(dispatcher.run());

    for (const auto &[name, viewName, slice] : {std::tuple{"a", "c/a", 0U}, std::tuple{"b", "c/b", 1U}}) {
        const auto v = findVertex(viewName, resources);
        ASSERT_NE(v, NULL_VERTEX) << viewName;
        EXPECT_EQ(resolved(name), v);
        EXPECT_EQ(resources.vertices[v].inEdges.front(), target);
        EXPECT_EQ(viewOf(viewName).firstArraySlice, slice);
        EXPECT_EQ(viewOf(viewName).numArraySlices, 1U);
        EXPECT_EQ(resources.samplerInfo[v].minFilter, gfx::Filter::POINT);
    }
    const auto vertexCount = resources.numVertices();
    FrameGraphDispatcher nextFrame{resources, graph, layout, pmr::new_delete_resource(), alloc};
    ASSERT_TRUE(nextFrame.run());
    EXPECT_EQ(resources.numVertices(), vertexCount);
    EXPECT_EQ(nextFrame.realResourceID("a"), findVertex("c/a", resources));
}

TEST_F(MoveFrame, AChainOfMovesMakesViewsOfViews) {
    texture("e", 256, 2, 2);
    texture("c", 256, 1, 2);
    texture("d", 256, 1, 2);
    texture("a", 128);
    texture("b", 256);
    writeFirst({"a", "b", "d"});
    move({{"a", "c", 0, 1, 0, 1, 1}, {"b", "c", 0, 0, 0, 1, 1}});
    move({{"c", "e", 0, 0, 0, 1, 2}, {"d", "e", 1, 0, 0, 1, 2}});
    ASSERT_TRUE(dispatcher.run());

    const auto ec = findVertex("e/c", resources);
    ASSERT_NE(ec, NULL_VERTEX);
    ASSERT_NE(findVertex("e/d", resources), NULL_VERTEX);
    for (const char *inner : {"e/c/a", "e/c/b"}) {
        const auto v = findVertex(inner, resources);
        ASSERT_NE(v, NULL_VERTEX) << inner;
        EXPECT_EQ(resources.vertices[v].inEdges.front(), ec) << inner;
    }
    EXPECT_EQ(resolved("a"), findVertex("e/c/a", resources));
    EXPECT_EQ(viewOf("e/c/a").indexOrFirstMipLevel, 1U);
    // c was moved on: it is no top-level target, so no view "c/a" exists.
    EXPECT_EQ(findVertex("c/a", resources), NULL_VERTEX);
}

TEST(MoveRecords, RangeChecksMarkLevelsOncePerPlane) {
    Allocator alloc;
    ResourceDesc desc;
    desc.depthOrArraySize = 2;
    desc.mipLevels = 2;
    desc.format = gfx::Format::DEPTH_STENCIL;
    ResourceNode record(alloc);
    SliceMoveRecord slice(alloc);
    slice.levels.assign(2, NULL_VERTEX);
    PlaneMoveRecord plane(alloc);
    plane.slices.assign(2, slice);
    record.planes.assign(getPlaneCount(desc.format), plane);
    ASSERT_EQ(record.planes.size(), 2U);

    EXPECT_TRUE(rangeCheck(record, desc, "t", 0, 1, 0, 1, 1));
    EXPECT_EQ(record.planes[1].slices[0].levels[0], 0U);
    EXPECT_EQ(record.planes[0].slices[0].levels[0], NULL_VERTEX) << "the stencil move leaves depth alone";
    EXPECT_FALSE(rangeCheck(record, desc, "t", 0, 1, 0, 1, 1)) << "overlap";
    EXPECT_TRUE(rangeCheck(record, desc, "t", 0, 2, 1, 1, 1));
    EXPECT_TRUE(record.planes[1].slices[0].full);
    EXPECT_FALSE(record.planes[1].full);
    // Outside the record: nothing is marked.
    EXPECT_FALSE(rangeCheck(record, desc, "t", 1, 4, 0, 1, 0));
    EXPECT_FALSE(rangeCheck(record, desc, "t", 0, 1, 1, 9, 0));
    EXPECT_FALSE(rangeCheck(record, desc, "t", 0, 1, 0, 1, 2));
    for (const auto &s : record.planes[0].slices) {
        for (const auto level : s.levels) EXPECT_EQ(level, NULL_VERTEX);
    }
    EXPECT_TRUE(rangeCheck(record, desc, "t", 0, 0, 0, 1, 0)) << "no slices: nothing to check";
}

TEST(MoveRecords, RangesAreNamedByPlaneSliceAndLevel) {
    EXPECT_EQ(std::string(view(getSubresourceNameByRange({256, 256, 4, 2, 1, 0, 1, 0, 1}, pmr::new_delete_resource()))),
              "0_1_2_1_0_1");
    EXPECT_EQ(std::string(view(getSubresourceNameByRange({}, pmr::new_delete_resource()))), "0_0_0_0_0_0");
    EXPECT_EQ(std::string(view(getSubresourceNameByRange({0, 0, 0, 0, 0, 0, 0, 0xFFFFFFFF, 0},
                                                         pmr::new_delete_resource()))),
              "4294967295_0_0_0_0_0");
}

TEST(MoveRecords, OriginRangesAddTheViewsAbove) {
    Allocator alloc;
    ResourceGraph g{alloc};
    ResourceDesc desc;
    desc.dimension = ResourceDimension::TEXTURE2D;
    const auto root = addVertex(ManagedTextureTag{}, "r", desc, {}, {}, ManagedTexture{}, g, NULL_VERTEX);
    const auto outer =
        addSubresourceViewVertex("r/o", desc, {}, {}, {nullptr, gfx::Format::RGBA8, 1, 1, 2, 1, 1, 1}, g, root);
    const auto inner =
        addSubresourceViewVertex("r/o/i", desc, {}, {}, {nullptr, gfx::Format::RGBA8, 3, 1, 4, 1, 0, 1}, g, outer);
    const auto leaf = addSubresourceViewVertex("r/o/i/l", desc, {}, {}, {}, g, inner);
    gfx::ResourceRange range{};
    range.firstSlice = 1;
    const auto origin = getOriginRange(leaf, range, g);
    EXPECT_EQ(origin.firstSlice, 1U + 4 + 2);
    EXPECT_EQ(origin.mipLevel, 3U + 1);
    EXPECT_EQ(origin.basePlane, 1U);
    EXPECT_EQ(getOriginRange(root, range, g).firstSlice, 1U);
}

} // namespace
} // namespace ox::render
