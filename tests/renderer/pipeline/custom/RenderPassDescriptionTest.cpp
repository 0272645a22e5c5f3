// Render-pass descriptions of raster passes: slot order, the depth-stencil's final slot, repeated
// slots, the attachments' next accesses handed on to later passes, and preserved attachments.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FrameFixture.h"
#include "renderer/pipeline/custom/LayoutGraphData.h"
#include "renderer/pipeline/custom/RenderGraph.h"
#include "renderer/pipeline/custom/RenderPassDescription.h"
#include "renderer/pipeline/custom/ResourceGraph.h"
#include "renderer/support/RecordingDevice.h"

namespace ox::render {
namespace {

uint32_t bits(auto v) { return static_cast<uint32_t>(v); }
std::vector<std::string> strings(const PmrVector<PmrString> &list) {
    std::vector<std::string> out;
    for (const auto &s : list) out.emplace_back(view(s));
    return out;
}

struct RasterFrame : test::FrameFixture {

    void texture(const char *name, gfx::Format format, gfx::SampleCount samples = gfx::SampleCount::X1) {
        ResourceDesc desc;
        desc.dimension = ResourceDimension::TEXTURE2D;
        desc.width = 8;
        desc.height = 8;
        desc.depthOrArraySize = 1;
        desc.mipLevels = 1;
        desc.format = format;
        desc.sampleCount = samples;
        desc.flags = format == gfx::Format::DEPTH_STENCIL ? ResourceFlags::DEPTH_STENCIL_ATTACHMENT | ResourceFlags::SAMPLED
                                                          : ResourceFlags::COLOR_ATTACHMENT | ResourceFlags::SAMPLED;
        const auto v = addVertex(ManagedTextureTag{}, name, desc, {}, {}, ManagedTexture{}, resources, NULL_VERTEX);
        if (format != gfx::Format::DEPTH_STENCIL) return;
        // The planes a depth-stencil view names.
        for (const char *plane : {"/depth", "/stencil"}) {
            addVertex(SubresourceViewTag{}, std::string(name) + plane, desc, {}, {}, SubresourceView{}, resources, v);
        }
    }
    struct Attachment {
        const char *name;
        uint32_t slot;
        AttachmentType type = AttachmentType::RENDER_TARGET;
        AccessType access = AccessType::WRITE;
    };
    uint32_t rasterPass(std::vector<Attachment> views) {
        RasterPass pass(alloc);
        for (const auto &v : views) {
            RasterView rv(v.type == AttachmentType::DEPTH_STENCIL ? "ds" : "color", v.access, v.type, gfx::LoadOp::CLEAR,
                          gfx::StoreOp::STORE, gfx::ClearFlagBit::NONE, gfx::Color{}, gfx::ShaderStageFlagBit::NONE, alloc);
            rv.slotID = v.slot;
            pass.rasterViews.emplace(PmrString(v.name, alloc), std::move(rv));
        }
        const auto id = addVertex(RasterPassTag{}, "raster", "", graph, NULL_VERTEX, std::move(pass));
        graph.sortedVertices.push_back(id);
        return id;
    }
    uint32_t sample(const char *name) {
        ComputePass pass(alloc);
        pass.computeViews[PmrString(name, alloc)].emplace_back(name, AccessType::READ, 0U, gfx::ClearFlagBit::NONE,
                                                               ClearValueType::NONE, ClearValue{},
                                                               gfx::ShaderStageFlagBit::FRAGMENT);
        const auto id = addVertex(ComputePassTag{}, "sample", "", graph, NULL_VERTEX, std::move(pass));
        graph.sortedVertices.push_back(id);
        return id;
    }
    const FGRenderPassInfo &info(uint32_t pass) const {
        return dispatcher.accessGraph.passInfos[dispatcher.accessGraph.vertexOfPass.at(pass)];
    }
};

TEST_F(RasterFrame, SlotsOrderColoursAndASingleSampledDepthStencilEndsInTheMainSlot) {
    texture("b", gfx::Format::RGBA8);
    texture("a", gfx::Format::RGBA16F);
    texture("depth", gfx::Format::DEPTH_STENCIL);
    const auto pass = rasterPass({{"b", 0}, {"a", 1}, {"depth", 2, AttachmentType::DEPTH_STENCIL}});
    ASSERT_TRUE(dispatcher.run());
    const auto &fg = info(pass);
    const auto &rp = fg.renderPassInfo;
    ASSERT_EQ(rp.colorAttachments.size(), 2U);
    EXPECT_EQ(rp.colorAttachments[0].format, gfx::Format::RGBA8); // slot 0, though "a" sorts first
    EXPECT_EQ(rp.colorAttachments[1].format, gfx::Format::RGBA16F);
    EXPECT_EQ(rp.depthStencilAttachment.format, gfx::Format::DEPTH_STENCIL);
    EXPECT_EQ(rp.depthStencilResolveAttachment.format, gfx::Format::UNKNOWN);
    EXPECT_NE(bits(fg.depthStencilAccess.second), 0U);
    EXPECT_EQ(bits(fg.depthStencilResolveAccess.second), 0U);
    EXPECT_EQ(strings(fg.attachmentOrder), (std::vector<std::string>{"b", "a", "depth"}));
    EXPECT_EQ(fg.attachments.at(PmrString("depth")).attachmentSlot, 0xFFFFFFFFU);
    EXPECT_NE(rp.colorAttachments[0].barrier, nullptr);
    EXPECT_NE(rp.depthStencilAttachment.barrier, nullptr);
    EXPECT_EQ(&dispatcher.getRenderPassInfo(pass), &rp);
}

TEST_F(RasterFrame, AMultisampledDepthStencilKeepsTheMainSlotItsSingleSampledPartnerTheResolve) {
    texture("msaa", gfx::Format::DEPTH_STENCIL, gfx::SampleCount::X4);
    texture("single", gfx::Format::DEPTH_STENCIL);
    const auto pass = rasterPass({{"msaa", 0, AttachmentType::DEPTH_STENCIL}, {"single", 1, AttachmentType::DEPTH_STENCIL}});
    ASSERT_TRUE(dispatcher.run());
    const auto &rp = info(pass).renderPassInfo;
    EXPECT_EQ(rp.depthStencilAttachment.sampleCount, gfx::SampleCount::X4);
    EXPECT_EQ(rp.depthStencilResolveAttachment.sampleCount, gfx::SampleCount::X1);
    EXPECT_EQ(rp.depthStencilResolveAttachment.format, gfx::Format::DEPTH_STENCIL);
}

TEST_F(RasterFrame, ARepeatedSlotIsRecordedButNotAttached) {
    texture("a", gfx::Format::RGBA8);
    texture("b", gfx::Format::RGBA16F);
    const auto pass = rasterPass({{"a", 0}, {"b", 0}});
    ASSERT_TRUE(dispatcher.run());
    EXPECT_EQ(dispatcher.getAccessNode(pass).statusByName.size(), 2U);
    ASSERT_EQ(info(pass).renderPassInfo.colorAttachments.size(), 1U);
    EXPECT_EQ(info(pass).renderPassInfo.colorAttachments[0].format, gfx::Format::RGBA8);
}

TEST_F(RasterFrame, AnAttachmentHandsItsResourceOnThroughItsNextAccess) {
    texture("c", gfx::Format::RGBA8);
    const auto writer = rasterPass({{"c", 0}});
    const auto reader = sample("c");
    const auto rewriter = rasterPass({{"c", 0}});
    ASSERT_TRUE(dispatcher.run());
    const auto sampled = dispatcher.getAccessNode(reader).statusByName.at(PmrString("c")).gfxAccess;
    EXPECT_EQ(info(writer).colorAttachmentAccesses.at(0).second, sampled);
    EXPECT_TRUE(dispatcher.getBarrier(writer).rear.empty());
    // The sampler hands on to an attachment: no barrier record, the render pass carries it.
    EXPECT_TRUE(dispatcher.getBarrier(reader).rear.empty());
    EXPECT_TRUE(dispatcher.getBarrier(rewriter).front.empty());
    EXPECT_EQ(info(rewriter).colorAttachmentAccesses.at(0).first, sampled);
}

TEST(Preserves, LaterInputsUntouchedByASubpassArePreserved) {
    gfx::RenderPassInfo rp;
    rp.colorAttachments.resize(2);
    rp.subpasses.resize(3);
    rp.subpasses[0].colors = {0};
    rp.subpasses[1].colors = {1};
    rp.subpasses[2].inputs = {0, 1};
    getPreserves(rp);
    EXPECT_EQ(rp.subpasses[0].preserves, (std::vector<uint32_t>{1}));
    EXPECT_EQ(rp.subpasses[1].preserves, (std::vector<uint32_t>{0}));
    EXPECT_TRUE(rp.subpasses[2].preserves.empty());

    EXPECT_EQ(record(33), record(1));
    EXPECT_EQ(record(std::vector<uint32_t>{0, 32, 5}), 0x21U);
    std::vector<uint32_t> out;
    extract(0x80000005U, out);
    EXPECT_EQ(out, (std::vector<uint32_t>{0, 2, 31}));
    EXPECT_EQ(getDepthStencilSlot(3, 1, true), 3U);
    EXPECT_EQ(getDepthStencilSlot(3, 1, false), 4U);
}

TEST(Preserves, TheDepthStencilPairCountsOnce) {
    gfx::RenderPassInfo rp;
    rp.colorAttachments.resize(1); // bit 1 the depth-stencil, bit 2 its resolve
    rp.subpasses.resize(2);
    rp.subpasses[0].colors = {0};
    rp.subpasses[1].inputs = {1, 2};
    getPreserves(rp);
    EXPECT_EQ(rp.subpasses[0].preserves, (std::vector<uint32_t>{1}));
}

} // namespace
} // namespace ox::render
