// The render and resource graphs as small tables of graphs: insertion, payload indices, the
// ownership tree, typed access, the per-frame clear and moves between memory resources.

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <stdexcept>

#include "CountingResource.h"
#include "renderer/pipeline/render-graph/records/LayoutGraphData.h"
#include "renderer/pipeline/render-graph/records/RenderGraph.h"
#include "renderer/pipeline/render-graph/records/ResourceGraph.h"
#include "gfx/support/RecordingDevice.h"

namespace ox::render {
namespace {

using test::CountingResource;

std::vector<uint32_t> ids(const PmrVector<uint32_t> &list) { return {list.begin(), list.end()}; }

// Script passes these numbers.
static_assert(static_cast<int>(ResourceResidency::BACKBUFFER) == 4 && static_cast<int>(ResourceResidency::MEMORYLESS) == 1);
static_assert(static_cast<int>(ResourceDimension::TEXTURE3D) == 3);
static_assert(static_cast<uint32_t>(ResourceFlags::SHADING_RATE) == 0x80 &&
              static_cast<uint32_t>(ResourceFlags::TRANSFER_DST) == 0x200 &&
              static_cast<uint32_t>(ResourceFlags::INPUT_ATTACHMENT) == 0x40);
static_assert(static_cast<int>(AccessType::READ_WRITE) == 1 && static_cast<int>(AccessType::WRITE) == 2);
static_assert(static_cast<int>(AttachmentType::DEPTH_STENCIL) == 1 && static_cast<int>(AttachmentType::SHADING_RATE) == 2);
static_assert(static_cast<uint32_t>(ResolveFlags::STENCIL) == 4);
static_assert(static_cast<int>(BlitType::DRAW_3D) == 3 && static_cast<int>(BlitType::DRAW_PROFILE) == 2);
static_assert(static_cast<uint32_t>(SceneFlags::UI) == 0x10 && static_cast<uint32_t>(SceneFlags::PROFILER) == 0x400 &&
              static_cast<uint32_t>(SceneFlags::REFLECTION_PROBE) == 0x2000 &&
              static_cast<uint32_t>(SceneFlags::NON_BUILTIN) == 0x8000);
static_assert(static_cast<uint32_t>(CullingFlags::LIGHT_BOUNDS) == 4);
static_assert(static_cast<int>(UpdateFrequency::PER_PASS) == 3 && static_cast<int>(UpdateFrequency::PER_PHASE) == 2);
// Kinds count from 1 in their fixed order.
static_assert(RenderGraphHandle(QueueTag{}).index() + 1 == 9 && RenderGraphHandle(ClearTag{}).index() + 1 == 13 &&
              RenderGraphHandle(ViewportTag{}).index() + 1 == 14);
static_assert(ResourceGraphHandle(SwapchainTag{}).index() + 1 == 7 &&
              ResourceGraphHandle(SubresourceViewTag{}).index() + 1 == 9);

TEST(RenderCommon, DefaultsOfTheRecords) {
    const Allocator alloc;
    const CopyPair copy(alloc);
    const UploadPair upload(alloc);
    const MovePair move(alloc);
    for (uint32_t all : {copy.mipLevels, copy.numSlices, upload.mipLevels, upload.numSlices, move.mipLevels, move.numSlices}) {
        EXPECT_EQ(all, 0xFFFFFFFFU);
    }
    EXPECT_EQ(copy.sourceMostDetailedMip + copy.sourceFirstSlice + copy.sourcePlaneSlice + copy.targetMostDetailedMip +
                  copy.targetFirstSlice + copy.targetPlaneSlice,
              0U);
    const ResolvePair resolve(alloc);
    EXPECT_EQ(resolve.resolveFlags, ResolveFlags::NONE);
    EXPECT_EQ(resolve.mode, gfx::ResolveMode::SAMPLE_ZERO);
    EXPECT_EQ(resolve.mode1, gfx::ResolveMode::SAMPLE_ZERO);

    const RasterView raster(alloc);
    EXPECT_EQ(raster.accessType, AccessType::WRITE);
    EXPECT_EQ(raster.attachmentType, AttachmentType::RENDER_TARGET);
    EXPECT_EQ(static_cast<uint32_t>(raster.clearFlags), 7U);
    EXPECT_EQ(raster.clearColor, (gfx::Color{0, 0, 0, 0}));
    const ComputeView compute(alloc);
    EXPECT_EQ(compute.accessType, AccessType::READ);
    EXPECT_EQ(compute.plane, 0U);
    EXPECT_EQ(compute.clearFlags, gfx::ClearFlagBit::NONE);
    EXPECT_EQ(ClearView(alloc).clearFlags, static_cast<gfx::ClearFlagBit>(7));

    const RasterPass pass(alloc);
    EXPECT_EQ(pass.width + pass.height + pass.quality, 0U);
    EXPECT_EQ(pass.count, 1U);
    EXPECT_EQ(pass.viewport, (gfx::Viewport{0, 0, 0, 0, 0.F, 1.F}));
    EXPECT_TRUE(pass.rasterViews.empty() && pass.computeViews.empty() && pass.subpassGraph.vertices.empty());
    EXPECT_EQ(RasterSubpass(alloc).subpassID, 0xFFFFFFFFU);
    EXPECT_EQ(ComputeSubpass(alloc).subpassID, 0xFFFFFFFFU);
    const RenderSwapchain swapchain;
    EXPECT_EQ(swapchain.generation, 0xFFFFFFFFU);
}

TEST(RenderCommon, AccessAndTextureFlagConversionsOverEveryInput) {
    for (uint32_t a = 0; a < 256; ++a) {
        const uint32_t expected = a == 0 ? 1 : a == 1 ? 3 : a == 2 ? 2 : 0;
        EXPECT_EQ(static_cast<uint32_t>(toGfxAccess(static_cast<AccessType>(a))), expected) << a;
    }
    // Bit by bit: which texture usage each resource flag becomes (transfer bits are dropped).
    const std::pair<uint32_t, uint32_t> bitMap[] = {{0x4, 0x8},   {0x8, 0x4},   {0x10, 0x10},
                                                    {0x20, 0x20}, {0x40, 0x40}, {0x80, 0x80}};
    for (uint32_t flags = 0; flags < 0x400; ++flags) {
        uint32_t expected = 0;
        for (const auto &[from, to] : bitMap) {
            if (flags & from) expected |= to;
        }
        EXPECT_EQ(static_cast<uint32_t>(mapTextureFlags(static_cast<ResourceFlags>(flags))), expected) << flags;
    }
}

struct Fixture : ::testing::Test {
    test::DefaultResourceGuard guard;
    CountingResource resource{boost::container::pmr::new_delete_resource()};
    Allocator alloc{&resource};
    RenderGraph graph{alloc};

    void TearDown() override { EXPECT_EQ(guard.fallback.allocations, 0U) << "storage came from the default resource"; }

    uint32_t addPass(std::string_view name) {
        const uint32_t v = addVertex(RasterPassTag{}, name, "default", graph, NULL_VERTEX, RasterPass(alloc));
        graph.sortedVertices.push_back(v);
        return v;
    }
    uint32_t addQueue(uint32_t parentID, std::string_view name = "default") {
        const uint32_t v = addVertex(QueueTag{}, name, name, graph, parentID, QueueHint::NONE, 1U, 0U);
        graph.sortedVertices.push_back(v);
        return v;
    }
};

TEST_F(Fixture, InsertionKeepsArraysInStepAndTheTreeLinked) {
    EXPECT_EQ(graph.numVertices(), 0U);
    EXPECT_TRUE(graph.sortedVertices.empty());
    EXPECT_TRUE(graph.globalRenderData.constants.empty());

    const uint32_t queue0 = addQueue(NULL_VERTEX, "first");
    const uint32_t pass = addPass("pass");
    const uint32_t queue1 = addQueue(pass, "pass");
    const uint32_t scene = addVertex(SceneTag{}, "Scene", "", graph, queue1);
    const uint32_t scene2 = addVertex(SceneTag{}, "Scene", "", graph, queue1);
    EXPECT_EQ(queue0, 0U);
    EXPECT_EQ(payloadIndexOf(graph.vertices[queue0].handle), 0U);
    EXPECT_EQ(payloadIndexOf(graph.vertices[pass].handle), 0U);
    EXPECT_EQ(payloadIndexOf(graph.vertices[queue1].handle), 1U);
    EXPECT_EQ(kindOf(graph.vertices[queue1].handle), 9U);
    EXPECT_EQ(kindOf(graph.vertices[scene].handle), 10U);
    // Same-named vertices stay two.
    EXPECT_EQ(view(graph.names[scene]), "Scene");
    EXPECT_EQ(view(graph.names[scene2]), "Scene");
    EXPECT_EQ(graph.scenes.size(), 2U);

    EXPECT_EQ(graph.objects.size(), 5U);
    EXPECT_EQ(graph.names.size(), 5U);
    EXPECT_EQ(graph.layoutNodes.size(), 5U);
    EXPECT_EQ(graph.data.size(), 5U);
    EXPECT_EQ(graph.valid.size(), 5U);
    EXPECT_FALSE(graph.valid[pass]);
    EXPECT_EQ(view(graph.layoutNodes[scene]), "");
    EXPECT_EQ(ids(graph.objects[pass].children), (std::vector<uint32_t>{queue1}));
    EXPECT_EQ(ids(graph.objects[queue1].parents), (std::vector<uint32_t>{pass}));
    EXPECT_EQ(ids(graph.objects[queue1].children), (std::vector<uint32_t>{scene, scene2}));
    EXPECT_TRUE(graph.vertices[pass].outEdges.empty() && graph.vertices[queue1].inEdges.empty());

    EXPECT_EQ(parent(pass, graph), NULL_VERTEX);
    EXPECT_EQ(parent(scene, graph), queue1);
    EXPECT_EQ(graph.getPassID(scene2), pass);
    EXPECT_EQ(graph.getPassID(pass), pass);
    EXPECT_EQ(graph.getPassID(queue0), queue0);
    EXPECT_EQ(graph.getPassID(NULL_VERTEX), NULL_VERTEX);
    EXPECT_EQ(get(QueueTag{}, queue1, graph).phaseID, 1U);
}

TEST_F(Fixture, ADrawOfModelsHoldsItsOwnReferences) {
    const uint32_t queue = addQueue(NULL_VERTEX);
    IntrusivePtr<scene::Model> model(new scene::Model());
    {
        PmrVector<IntrusivePtr<scene::Model>> callers(alloc);
        callers.push_back(model);
        addVertex(BlitTag{}, "draw", "", graph, queue, nullptr, BlitType::DRAW_3D, std::move(callers));
    }
    EXPECT_EQ(model->getRefCount(), 2U);
    graph = RenderGraph(alloc);
    EXPECT_EQ(model->getRefCount(), 1U);
}

TEST_F(Fixture, ReadingAPayloadAsAnotherKindThrows) {
    const uint32_t pass = addPass("pass");
    try {
        (void)get(RasterSubpassTag{}, pass, graph);
        FAIL() << "no exception";
    } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), "bad_variant_access");
    }
    EXPECT_EQ(graph.rasterSubpasses.size(), 0U);
}

// The next setup's graph, made afresh or the last one restarted: empty, of a new generation, with
// the objects and the vertices' storage let go of; a restarted graph keeps its arrays' room.
TEST_F(Fixture, SetupAfterAThousandsOfVerticesLeavesAnEmptyGraphAndReleasesItsObjects) {
    gfx::test::RecordingDevice device;
    IntrusivePtr<gfx::Buffer> buffer(device.createBuffer(gfx::BufferInfo{gfx::BufferUsageBit::UNIFORM,
                                                                          gfx::MemoryUsageBit::HOST, 16, 16}));
    const struct {
        const char *how;
        std::function<void()> next;
        bool keepsRoom;
    } setups[] = {
        {"made afresh", [&] { graph = RenderGraph(alloc); }, false},
        {"restarted", [&] { graph.restart(); }, true},
    };
    for (const auto &setup : setups) {
        SCOPED_TRACE(setup.how);
        const uint64_t generation = graph.generation();
        for (int i = 0; i < 1000; ++i) {
            const uint32_t pass = addPass("a pass name long enough to need storage of its own");
            for (int q = 0; q < 4; ++q) addQueue(pass);
        }
        graph.data[3].buffers[1] = buffer;
        graph.globalRenderData.custom = "global";
        ASSERT_EQ(graph.numVertices(), 5000U);
        EXPECT_EQ(buffer->getRefCount(), 2U);

        setup.next();
        EXPECT_EQ(graph.numVertices(), 0U);
        EXPECT_TRUE(graph.sortedVertices.empty() && graph.index.empty());
        EXPECT_TRUE(graph.objects.empty() && graph.names.empty() && graph.layoutNodes.empty() && graph.data.empty());
        EXPECT_TRUE(graph.rasterPasses.empty() && graph.renderQueues.empty() && graph.valid.empty());
        EXPECT_TRUE(graph.globalRenderData.custom.empty());
        EXPECT_EQ(graph.generation(), generation + 1);
        EXPECT_EQ(buffer->getRefCount(), 1U);
        if (setup.keepsRoom) {
            // The ownership lists' room is kept for the next setup only.
            EXPECT_GE(graph.vertices.capacity(), 5000U);
            graph.restart();
            EXPECT_LT(resource.live, 64U) << "the vertices' storage was kept";
        } else {
            EXPECT_EQ(resource.live, 0U) << "storage of the previous frame was kept";
        }
    }
}

// A setup after restart fills the ownership lists in the room of the last setup's: each frame
// shaped unlike the one before (a pass dropped, a queue added, a pass gone) links only its own
// vertices, and a frame shaped as the last takes no storage for them.
TEST_F(Fixture, RestartedGraphLinksEachSetupsOwnVertices) {
    const std::vector<std::vector<int>> frames = {{2, 1, 3}, {1, 3}, {0, 4, 1, 2}, {}, {3}, {3}};
    for (size_t f = 0; f != frames.size(); ++f) {
        SCOPED_TRACE(f);
        graph.restart();
        const size_t before = resource.allocations;
        std::vector<std::pair<uint32_t, std::vector<uint32_t>>> expected;
        for (const int queues : frames[f]) {
            const uint32_t pass = addPass("pass");
            expected.push_back({pass, {}});
            for (int q = 0; q < queues; ++q) expected.back().second.push_back(addQueue(pass));
        }
        for (const auto &[pass, queues] : expected) {
            EXPECT_EQ(ids(graph.objects[pass].children), queues);
            EXPECT_TRUE(graph.objects[pass].parents.empty());
            for (const uint32_t queue : queues) {
                EXPECT_EQ(ids(graph.objects[queue].parents), std::vector<uint32_t>{pass});
                EXPECT_TRUE(graph.objects[queue].children.empty());
            }
        }
        if (f == frames.size() - 1) {
            EXPECT_EQ(resource.allocations, before) << "the last setup's room was not reused";
        }
    }
}

// Room reserved for a graph's vertices: inserting that many moves none of its per-vertex arrays.
TEST_F(Fixture, ReservedRoomTakesThatManyVerticesWithoutMovingTheirArrays) {
    graph.reserve(64);
    EXPECT_GE(graph.valid.capacity(), 64U);
    const void *before[] = {graph.objects.data(), graph.vertices.data(), graph.names.data(), graph.layoutNodes.data(),
                            graph.data.data()};
    for (int i = 0; i < 64; ++i) addPass("pass");
    const void *after[] = {graph.objects.data(), graph.vertices.data(), graph.names.data(), graph.layoutNodes.data(),
                           graph.data.data()};
    for (size_t i = 0; i != std::size(before); ++i) EXPECT_EQ(after[i], before[i]) << i;
    EXPECT_GE(graph.valid.capacity(), 64U);
}

TEST_F(Fixture, MovingIntoAnotherResourceCopiesEverythingIntoIt) {
    CountingResource other(boost::container::pmr::new_delete_resource());
    const uint32_t pass = addPass("a pass name long enough to need storage of its own");
    addQueue(pass, "a queue name long enough to need storage of its own too");
    get(RasterPassTag{}, pass, graph)
        .rasterViews.emplace(PmrString("colour target with a long name", alloc), RasterView(alloc));
    graph.globalRenderData.constants[4].assign(3, 9);

    RenderGraph target{Allocator(&other)};
    const size_t fromSource = resource.allocations;
    target = std::move(graph);
    EXPECT_EQ(resource.allocations, fromSource);
    EXPECT_GT(other.allocations, 0U);
    ASSERT_EQ(target.numVertices(), 2U);
    EXPECT_EQ(view(target.names[1]), "a queue name long enough to need storage of its own too");
    EXPECT_EQ(target.objects[pass].children.size(), 1U);
    EXPECT_EQ(target.rasterPasses[0].rasterViews.begin()->first, "colour target with a long name");
    EXPECT_EQ(target.rasterPasses[0].rasterViews.get_allocator().resource(), &other);
    EXPECT_EQ(target.globalRenderData.constants.at(4).size(), 3U);
    EXPECT_EQ(ids(target.sortedVertices), (std::vector<uint32_t>{0, 1}));
}

TEST_F(Fixture, PassesDifferingOnlyInViewportOrStatisticsShareOneCacheKey) {
    ResourceGraph resources(alloc);
    auto makePass = [&](uint32_t width, float viewportWidth, bool statistics, bool extraView) {
        RasterPass pass(alloc);
        pass.width = width;
        pass.height = 4;
        pass.viewport.width = static_cast<uint32_t>(viewportWidth);
        pass.showStatistics = statistics;
        pass.attachmentIndexMap.emplace(PmrString(statistics ? "x" : "y", alloc), 1U);
        pass.rasterViews.emplace(PmrString("color", alloc), RasterView(alloc));
        if (extraView) pass.rasterViews.emplace(PmrString("depth", alloc), RasterView(alloc));
        addVertex("sub", pass.subpassGraph);
        return pass;
    };
    const auto key = [&](RasterPass pass) {
        resources.renderPasses.emplace(std::move(pass), PersistentRenderPassAndFramebuffer(alloc));
        return resources.renderPasses.size();
    };
    EXPECT_EQ(key(makePass(8, 8, false, false)), 1U);
    EXPECT_EQ(key(makePass(8, 2, true, false)), 1U) << "viewport, statistics and attachment index map are no key";
    EXPECT_EQ(key(makePass(9, 8, false, false)), 2U);
    EXPECT_EQ(key(makePass(8, 8, false, true)), 3U);
}

TEST_F(Fixture, ResourceGraphFindsNamesAndLinksViewsToTheirTexture) {
    ResourceGraph resources(alloc);
    EXPECT_EQ(findVertex("anything", resources), NULL_VERTEX);
    EXPECT_FALSE(contains("anything", resources));

    const ResourceDesc desc{ResourceDimension::TEXTURE2D};
    const uint32_t color = addVertex(ManagedTextureTag{}, "color", desc, {}, {}, ManagedTexture{}, resources, NULL_VERTEX);
    EXPECT_EQ(color, 0U);
    EXPECT_EQ(findVertex("color", resources), 0U);

    const uint32_t ds = addVertex(ManagedTextureTag{}, "ds", desc, {}, {}, ManagedTexture{}, resources, NULL_VERTEX);
    const SubresourceView depthView{nullptr, gfx::Format::DEPTH_STENCIL, 0, 1, 0, 1, 0, 1};
    const SubresourceView stencilView{nullptr, gfx::Format::DEPTH_STENCIL, 0, 1, 0, 1, 1, 1};
    const uint32_t depth = addVertex(SubresourceViewTag{}, "ds/depth", desc, {}, {}, depthView, resources, ds);
    const uint32_t stencil = addVertex(SubresourceViewTag{}, "ds/stencil", desc, {}, {}, stencilView, resources, ds);
    EXPECT_EQ(ids(resources.vertices[ds].outEdges), (std::vector<uint32_t>{depth, stencil}));
    EXPECT_EQ(ids(resources.vertices[depth].inEdges), (std::vector<uint32_t>{ds}));
    EXPECT_EQ(ids(resources.vertices[stencil].inEdges), (std::vector<uint32_t>{ds}));
    EXPECT_EQ(get(SubresourceViewTag{}, stencil, resources).firstPlane, 1U);
    EXPECT_EQ(payloadIndexOf(resources.vertices[stencil].handle), 1U);
    EXPECT_EQ(findVertex("ds/stencil", resources), stencil);
    EXPECT_EQ(resources.states[stencil].states, gfx::AccessFlagBit::NONE);

    // A repeated name is appended but never found: the index keeps the first vertex.
    const uint32_t again = addVertex(ManagedBufferTag{}, "color", desc, {}, {}, ManagedBuffer{}, resources, NULL_VERTEX);
    EXPECT_EQ(again, 4U);
    EXPECT_EQ(findVertex("color", resources), color);
    EXPECT_EQ(resources.names.size(), 5U);
}

TEST(SubpassGraph, SubpassesAreNumberedFromZero) {
    RasterPass pass{Allocator()};
    EXPECT_EQ(addVertex("first", pass.subpassGraph), 0U);
    EXPECT_EQ(addVertex("second", pass.subpassGraph), 1U);
    EXPECT_EQ(view(pass.subpassGraph.names[1]), "second");
    EXPECT_EQ(pass.subpassGraph.subpasses.size(), 2U);
}

} // namespace
} // namespace ox::render
