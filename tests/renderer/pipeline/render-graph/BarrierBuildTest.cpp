// Barriers between passes over small frames: full and split barriers, first uses, reads that
// need none, carried and swapchain states at the end of the frame, ranges of nested views and
// buffer sizes.

#include <gtest/gtest.h>

#include <vector>

#include "gfx/base/GFXBarrier.h"
#include "FrameFixture.h"
#include "renderer/pipeline/render-graph/records/LayoutGraphData.h"
#include "renderer/pipeline/render-graph/records/RenderGraph.h"
#include "renderer/pipeline/render-graph/records/ResourceGraph.h"
#include "gfx/support/RecordingDevice.h"

namespace ox::render {
namespace {

using A = AccessType;
uint32_t flagBits(auto v) { return static_cast<uint32_t>(v); }

struct Barriers : test::FrameFixture {

    uint32_t texture(const char *name, ResourceResidency residency = ResourceResidency::MANAGED,
                     ResourceDimension dim = ResourceDimension::TEXTURE2D) {
        ResourceDesc desc;
        desc.dimension = dim;
        desc.width = 64;
        desc.height = 1;
        desc.depthOrArraySize = 4;
        desc.mipLevels = 1;
        desc.format = gfx::Format::RGBA8;
        desc.flags = dim == ResourceDimension::BUFFER ? ResourceFlags::UNIFORM : ResourceFlags::SAMPLED | ResourceFlags::STORAGE;
        return addVertex(ManagedTextureTag{}, name, desc, ResourceTraits{residency}, {}, ManagedTexture{}, resources,
                         NULL_VERTEX);
    }
    uint32_t view(const char *name, uint32_t parentID, uint16_t firstSlice, uint16_t firstMip) {
        SubresourceView sub;
        sub.firstArraySlice = firstSlice;
        sub.numArraySlices = 1;
        sub.indexOrFirstMipLevel = firstMip;
        sub.numMipLevels = 1;
        return addVertex(SubresourceViewTag{}, name, resources.descs[parentID], {}, {}, sub, resources, parentID);
    }
    uint32_t compute(const char *name, AccessType type,
                     gfx::ShaderStageFlagBit stages = gfx::ShaderStageFlagBit::COMPUTE) {
        ComputePass pass(alloc);
        if (name != nullptr) {
            pass.computeViews[PmrString(name, alloc)].emplace_back(name, type, 0U, gfx::ClearFlagBit::NONE,
                                                                   ClearValueType::NONE, ClearValue{}, stages);
        }
        const auto id = addVertex(ComputePassTag{}, "c", "", graph, NULL_VERTEX, std::move(pass));
        graph.sortedVertices.push_back(id);
        return id;
    }
    const gfx::TextureBarrierInfo &textureInfo(const ResourceBarrier &b) const {
        return static_cast<const gfx::TextureBarrier *>(b.gfxBarrier)->getInfo();
    }
};

TEST_F(Barriers, AdjacentPassesGetAFullBarrierDistantOnesASplitOne) {
    const auto t = texture("t");
    texture("u");
    const auto w = compute("t", A::WRITE);
    const auto r = compute("t", A::READ);
    const auto wu = compute("u", A::WRITE);
    compute(nullptr, A::READ);
    const auto ru = compute("u", A::READ);
    ASSERT_TRUE(dispatcher.run());

    // The first use gets a front barrier from the state the frame began in.
    ASSERT_EQ(dispatcher.getBarrier(w).front.size(), 1U);
    EXPECT_EQ(dispatcher.getBarrier(w).front[0].kind, 0U);
    EXPECT_EQ(dispatcher.getBarrier(w).front[0].firstVertex, w);

    const auto &rear = dispatcher.getBarrier(w).rear;
    ASSERT_EQ(rear.size(), 1U);
    EXPECT_EQ(rear[0].resourceID, t);
    EXPECT_EQ(rear[0].kind, 0U);
    EXPECT_EQ(rear[0].firstVertex, w);
    EXPECT_EQ(rear[0].lastVertex, r);
    EXPECT_EQ(rear[0].before, dispatcher.getAccessNode(w).statusByName.at(PmrString("t")));
    EXPECT_EQ(rear[0].after, dispatcher.getAccessNode(r).statusByName.at(PmrString("t")));
    EXPECT_EQ(flagBits(textureInfo(rear[0]).type), 0U);

    const auto &splitRear = dispatcher.getBarrier(wu).rear;
    ASSERT_EQ(splitRear.size(), 1U);
    EXPECT_EQ(splitRear[0].kind, 1U);
    const auto &splitFront = dispatcher.getBarrier(ru).front;
    ASSERT_EQ(splitFront.size(), 1U);
    EXPECT_EQ(splitFront[0].kind, 2U);
    EXPECT_EQ(splitFront[0].firstVertex, wu);
    EXPECT_EQ(splitFront[0].lastVertex, ru);
    EXPECT_EQ(flagBits(textureInfo(splitFront[0]).type), 2U);
}

TEST_F(Barriers, EqualTextureReadsAndAnyBufferReadsNeedNone) {
    texture("t");
    texture("b", ResourceResidency::MANAGED, ResourceDimension::BUFFER);
    compute("t", A::WRITE);
    const auto r1 = compute("t", A::READ);
    compute("t", A::READ);
    const auto r3 = compute("t", A::READ, gfx::ShaderStageFlagBit::VERTEX);
    compute("b", A::WRITE);
    const auto b1 = compute("b", A::READ, gfx::ShaderStageFlagBit::VERTEX);
    compute("b", A::READ, gfx::ShaderStageFlagBit::FRAGMENT);
    ASSERT_TRUE(dispatcher.run());
    EXPECT_TRUE(dispatcher.getBarrier(r1).rear.empty());
    EXPECT_EQ(dispatcher.getBarrier(r1 + 1).rear.size(), 1U); // a differing read follows
    EXPECT_TRUE(dispatcher.getBarrier(r3).rear.empty());
    EXPECT_TRUE(dispatcher.getBarrier(b1).rear.empty());
}

TEST_F(Barriers, CarriedStatesEndTheFrameSwapchainsInNoAccess) {
    const auto sc = texture("swapchain", ResourceResidency::BACKBUFFER);
    const auto p = texture("persistent", ResourceResidency::PERSISTENT);
    const auto ws = compute("swapchain", A::WRITE);
    const auto wp = compute("persistent", A::WRITE);
    ASSERT_TRUE(dispatcher.run());
    const auto &rear = dispatcher.getBarrier(ws).rear;
    ASSERT_EQ(rear.size(), 1U);
    EXPECT_EQ(flagBits(rear[0].after.gfxAccess), 0x40000U);
    EXPECT_EQ(rear[0].after.range, rear[0].before.range);
    EXPECT_EQ(rear[0].firstVertex, ws);
    EXPECT_EQ(rear[0].lastVertex, ws);
    EXPECT_EQ(flagBits(resources.states[sc].states), 0U);
    EXPECT_TRUE(dispatcher.getBarrier(wp).rear.empty());
    EXPECT_EQ(resources.states[p].states, dispatcher.getAccessNode(wp).statusByName.at(PmrString("persistent")).gfxAccess);
}

TEST_F(Barriers, NestedViewsShiftTheRangeBuffersCoverTheirWidth) {
    const auto arr = texture("arr");
    const auto outer = view("arr/v", arr, 2, 1);
    const auto inner = view("arr/v/s", outer, 1, 0);
    texture("buf", ResourceResidency::MANAGED, ResourceDimension::BUFFER);
    const auto whole = compute("arr", A::WRITE);
    CopyPass copy(alloc);
    copy.uploadPairs.emplace_back(std::vector<uint8_t>{1}, "arr/v/s", 1, 1, 0, 1, 0);
    const auto c = addVertex(CopyPassTag{}, "copy", "", graph, NULL_VERTEX, std::move(copy));
    graph.sortedVertices.push_back(c);
    const auto wb = compute("buf", A::WRITE);
    ASSERT_TRUE(dispatcher.run());

    // The view's first use follows the root's last access.
    const ResourceBarrier *toView = nullptr;
    for (const auto &b : dispatcher.getBarrier(whole).rear) {
        if (b.resourceID == inner) toView = &b;
    }
    ASSERT_NE(toView, nullptr);
    EXPECT_EQ(toView->lastVertex, c);
    EXPECT_EQ(toView->after.range.firstSlice, 1U); // the view's own offset, as recorded
    const auto &info = textureInfo(*toView);
    EXPECT_EQ(info.range.firstSlice, 3U); // plus the outer view's
    EXPECT_EQ(info.range.mipLevel, 1U);

    const auto &bufferFront = dispatcher.getBarrier(wb).front;
    ASSERT_EQ(bufferFront.size(), 1U);
    const auto &bufferInfo = static_cast<const gfx::BufferBarrier *>(bufferFront[0].gfxBarrier)->getInfo();
    EXPECT_EQ(bufferInfo.size, 64U); // the byte size, not the layer count
}

TEST_F(Barriers, ASecondRunAddsNothing) {
    texture("t");
    const auto w = compute("t", A::WRITE);
    compute("t", A::READ);
    ASSERT_TRUE(dispatcher.run());
    ASSERT_TRUE(dispatcher.run());
    EXPECT_EQ(dispatcher.getBarrier(w).rear.size(), 1U);
    EXPECT_EQ(dispatcher.getBarrier(w).front.size(), 1U);
}

} // namespace
} // namespace ox::render
