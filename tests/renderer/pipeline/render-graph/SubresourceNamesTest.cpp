// Subresource naming over a small resource graph, and layout vertices found by normalised path.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "CountingResource.h"
#include "renderer/pipeline/render-graph/records/LayoutPath.h"
#include "renderer/pipeline/render-graph/records/SubresourceNames.h"

namespace ox::render {
namespace {

static_assert(static_cast<uint32_t>(gfx::Format::DEPTH_STENCIL) == 55);

std::string str(const PmrString &s) { return std::string(view(s)); }

// color (root), ds (depth-stencil) with its two planes, arr (array) with a view whose slices are
// views of their own, one of which has a further view below it.
struct Resources : ::testing::Test {
    Allocator alloc;
    pmr::memory_resource *scratch = pmr::new_delete_resource();
    ResourceGraph g{alloc};

    uint32_t add(const char *name, ResourceDimension dim, uint16_t layers, gfx::Format format, uint32_t parentID) {
        ResourceDesc desc;
        desc.dimension = dim;
        desc.depthOrArraySize = layers;
        desc.format = format;
        return addVertex(SubresourceViewTag{}, name, desc, {}, {}, SubresourceView{}, g, parentID);
    }

    uint32_t color = add("color", ResourceDimension::TEXTURE2D, 1, gfx::Format::RGBA8, NULL_VERTEX);
    uint32_t ds = add("ds", ResourceDimension::TEXTURE2D, 1, gfx::Format::DEPTH_STENCIL, NULL_VERTEX);
    uint32_t dsDepth = add("ds/depth", ResourceDimension::TEXTURE2D, 1, gfx::Format::DEPTH, ds);
    uint32_t dsStencil = add("ds/stencil", ResourceDimension::TEXTURE2D, 1, gfx::Format::DEPTH, ds);
    uint32_t arr = add("arr", ResourceDimension::TEXTURE2D, 4, gfx::Format::RGBA8, NULL_VERTEX);
    uint32_t arrView = add("arr/v", ResourceDimension::TEXTURE2D, 3, gfx::Format::RGBA8, arr);
    uint32_t sliceB = add("arr/v/b", ResourceDimension::TEXTURE2D, 1, gfx::Format::RGBA8, arrView);
    uint32_t sliceA = add("arr/v/a", ResourceDimension::TEXTURE2D, 2, gfx::Format::RGBA8, arrView);
    uint32_t sliceA0 = add("arr/v/a/0", ResourceDimension::TEXTURE2D, 1, gfx::Format::RGBA8, sliceA);
    uint32_t flat = add("arr/flat", ResourceDimension::TEXTURE2D, 1, gfx::Format::RGBA8, arr);
};

TEST_F(Resources, PlaneNames) {
    EXPECT_EQ(str(concatResName("shadowMap", "depth", scratch)), "shadowMap/depth");
    struct Case {
        const char *name;
        uint32_t plane;
        const char *expected;
    };
    for (const auto &c : std::vector<Case>{
             {"ds", 0, "ds/depth"},
             {"ds", 1, "ds/stencil"},
             {"ds", 2, "ds/stencil"},
             {"color", 0, "color"},
             {"color", 5, "color"},
             {"arr/v", 0, "arr/v/a/0"}, // leaves sorted by name, nested views descended into
             {"arr/v", 1, "arr/v/b"},
             {"arr/v", 2, ""},          // beyond the leaves
             {"arr/flat", 0, ""},       // a single-layer child names no plane
         }) {
        EXPECT_EQ(str(getSubresNameByPlane(c.name, c.plane, g, scratch)), c.expected) << c.name << " " << c.plane;
    }
}

TEST_F(Resources, NamesComeFromTheScratchResourceGiven) {
    const std::string longName = "a-root-texture-name-long-enough-to-need-heap-storage";
    add(longName.c_str(), ResourceDimension::TEXTURE2D, 1, gfx::Format::RGBA8, NULL_VERTEX);
    test::CountingResource counted(pmr::new_delete_resource());
    test::DefaultResourceGuard guard;
    EXPECT_EQ(str(getSubresNameByPlane(longName, 0, g, &counted)), longName);
    RasterView rv{Allocator(&counted)};
    PmrVector<NameAndPlane> names{Allocator(&counted)};
    extractNames(longName, rv, names);
    EXPECT_EQ(guard.fallback.allocations, 0U);
    EXPECT_GT(counted.allocations, 0U);
}

TEST_F(Resources, LocatingAndRoots) {
    EXPECT_EQ(locateSubres(ds, g, "stencil"), dsStencil);
    EXPECT_EQ(locateSubres(color, g, "depth"), NULL_VERTEX);
    EXPECT_EQ(locateSubres("ds", g, NULL_VERTEX, scratch), ds);
    EXPECT_EQ(locateSubres("ds", g, 0, scratch), dsDepth);
    EXPECT_EQ(locateSubres("arr/v", g, 1, scratch), sliceB);
    EXPECT_EQ(locateSubres("arr/v", g, 7, scratch), NULL_VERTEX);
    EXPECT_EQ(locateSubres("nothing", g, NULL_VERTEX, scratch), NULL_VERTEX);

    EXPECT_EQ(realID("arr/v/a/0", g), arr);
    EXPECT_EQ(realID("arr/v", g), arr);
    EXPECT_EQ(realID("color", g), color);
}

TEST_F(Resources, UnknownNamesFailTheCheckedLookup) {
    const auto expectNotFound = [](auto &&call) {
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const std::out_of_range &e) {
            EXPECT_STREQ(e.what(), "unordered_map::at: key not found");
        }
    };
    expectNotFound([&] { realID("missing", g); });
    expectNotFound([&] { getSubresNameByPlane("missing", 0, g, scratch); });
    expectNotFound([&] { locateSubres("missing", g, 0, scratch); });
}

TEST(ExtractNames, DepthStencilViewsNamePlanesByTheirSlots) {
    const Allocator alloc;
    struct Case {
        const char *resource;
        AttachmentType type;
        const char *slot;
        const char *stencilSlot;
        std::vector<std::pair<std::string, uint32_t>> expected;
    };
    using A = AttachmentType;
    for (const auto &c : std::vector<Case>{
             {"ds", A::DEPTH_STENCIL, "depthTex", "_", {{"ds/depth", 0}}},
             {"ds", A::DEPTH_STENCIL, "_", "_", {{"ds", 0}}},
             {"ds", A::DEPTH_STENCIL, "", "s", {{"ds/stencil", 1}}},
             {"ds", A::DEPTH_STENCIL, "d", "s", {{"ds/depth", 0}, {"ds/stencil", 1}}},
             {"ds/view", A::DEPTH_STENCIL, "d", "s", {{"ds/view", 0}, {"ds/view", 1}}},
             {"color", A::RENDER_TARGET, "c", "s", {{"color", 0}}},
         }) {
        RasterView rv(alloc);
        rv.slotName.assign(c.slot);
        rv.stencilSlotName.assign(c.stencilSlot);
        rv.attachmentType = c.type;
        PmrVector<NameAndPlane> names(alloc);
        extractNames(c.resource, rv, names);
        std::vector<std::pair<std::string, uint32_t>> got;
        for (const auto &[n, plane] : names) got.emplace_back(str(n), plane);
        EXPECT_EQ(got, c.expected) << c.resource << " " << c.slot << " " << c.stencilSlot;
    }
}

TEST(LayoutPath, NormalisingFoldsDotsAndClimbs) {
    for (const auto &[in, out] : std::vector<std::pair<std::string, std::string>>{
             {"/a/./b/.", "/a/b"},
             {"/a/b/../c", "/a/c"},
             {"/../a", ""},
             {"/a/../../b", ""}, // climbs above the root on the second step
             {"/a/b/c/../../d", "/a/d"},
             {"/./.", ""},
             {"/.", ""},
             {"/a", "/a"},
         }) {
        PmrString path(in.c_str());
        normalizeVertexPath(path);
        EXPECT_EQ(str(path), out) << in;
    }
}

TEST(LayoutPath, VerticesAreFoundFromTheirParent) {
    const Allocator alloc;
    LayoutGraphData g(alloc);
    auto add = [&](uint32_t parentID, const char *name) {
        return addVertex(RenderStageTag{}, parentID, name, 0, PipelineLayoutData(alloc), RenderStageData(alloc), g);
    };
    const auto def = add(NULL_VERTEX, "default");
    const auto sub = add(def, "sub");
    const auto queue = addVertex(RenderPhaseTag{}, sub, "queue", 0, PipelineLayoutData(alloc), RenderPhaseData(alloc), g);

    EXPECT_EQ(str(buildVertexPath(NULL_VERTEX, "default", g)), "/default");
    EXPECT_EQ(str(buildVertexPath(sub, "queue", g)), "/default/sub/queue");
    EXPECT_EQ(findVertexByPath(NULL_VERTEX, "default", g), def);
    EXPECT_EQ(findVertexByPath(def, "sub", g), sub);
    EXPECT_EQ(findVertexByPath(sub, "queue", g), queue);
    EXPECT_EQ(findVertexByPath(sub, "./queue", g), queue);
    EXPECT_EQ(findVertexByPath(sub, "../sub", g), sub);
    EXPECT_EQ(findVertexByPath(def, "queue", g), NULL_VERTEX);
    EXPECT_EQ(findVertexByPath(NULL_VERTEX, "../default", g), NULL_VERTEX);
    // Top-level names: plain, with more segments, relative, missing, and longer than any short path.
    EXPECT_EQ(findVertexByPath(NULL_VERTEX, "default/sub/queue", g), queue);
    EXPECT_EQ(findVertexByPath(NULL_VERTEX, "./default", g), def);
    EXPECT_EQ(findVertexByPath(NULL_VERTEX, "defaul", g), NULL_VERTEX);
    const std::string longName(300, 'x');
    const auto longStage = add(NULL_VERTEX, longName.c_str());
    EXPECT_EQ(findVertexByPath(NULL_VERTEX, longName, g), longStage);
}

} // namespace
} // namespace ox::render
