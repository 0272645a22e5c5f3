// Render-pass descriptions of raster passes: slot order, the depth-stencil's final slot, repeated
// slots, the attachments' next accesses handed on to later passes, and preserved attachments.

#include <gtest/gtest.h>

#include <tuple>

#include <string>
#include <vector>

#include "FrameFixture.h"
#include "renderer/pipeline/render-graph/records/LayoutGraphData.h"
#include "renderer/pipeline/render-graph/records/RenderGraph.h"
#include "renderer/pipeline/render-graph/analysis/RenderPassDescription.h"
#include "renderer/pipeline/render-graph/records/ResourceGraph.h"
#include "gfx/support/RecordingDevice.h"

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

    // A raster pass with one subpass vertex (and subpass record) per list of attachments.
    struct Resolve {
        const char *source;
        const char *target;
    };
    struct SubpassViews {
        std::vector<Attachment> views;
        std::vector<Resolve> resolves = {};
    };
    uint32_t rasterPassWithSubpasses(const std::vector<SubpassViews> &subpasses) {
        auto viewMap = [&](const std::vector<Attachment> &views) {
            RasterViewMap map(alloc);
            for (const auto &v : views) {
                RasterView rv(v.name, v.access, v.type, gfx::LoadOp::CLEAR, gfx::StoreOp::STORE,
                              gfx::ClearFlagBit::NONE, gfx::Color{}, gfx::ShaderStageFlagBit::NONE, alloc);
                rv.slotID = v.slot;
                map.emplace(PmrString(v.name, alloc), std::move(rv));
            }
            return map;
        };
        RasterPass pass(alloc);
        for (const auto &sp : subpasses) {
            pass.subpassGraph.subpasses.emplace_back();
            pass.subpassGraph.subpasses.back().rasterViews = viewMap(sp.views);
            for (const auto &r : sp.resolves) {
                pass.subpassGraph.subpasses.back().resolvePairs.emplace_back(
                    r.source, r.target, ResolveFlags::COLOR, gfx::ResolveMode::AVERAGE, gfx::ResolveMode::NONE);
            }
        }
        const auto id = addVertex(RasterPassTag{}, "raster", "", graph, NULL_VERTEX, std::move(pass));
        uint32_t subpassID = 0;
        for (const auto &sp : subpasses) {
            RasterSubpass subpass(subpassID++, 1, 0, alloc);
            subpass.rasterViews = viewMap(sp.views);
            for (const auto &r : sp.resolves) {
                subpass.resolvePairs.emplace_back(r.source, r.target, ResolveFlags::COLOR, gfx::ResolveMode::AVERAGE,
                                                  gfx::ResolveMode::NONE);
            }
            addVertex(RasterSubpassTag{}, "subpass", "", graph, id, std::move(subpass));
        }
        graph.sortedVertices.push_back(id);
        return id;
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

TEST_F(RasterFrame, SubpassesDescribeInputsColoursDependenciesAndPreserves) {
    texture("c0", gfx::Format::RGBA8);
    texture("c1", gfx::Format::RGBA8);
    const auto pass = rasterPassWithSubpasses({
        {{{"c0", 0}}},
        {{{"c1", 1}}},
        {{{"c0", 0, AttachmentType::RENDER_TARGET, AccessType::READ_WRITE}, {"c1", 1, AttachmentType::RENDER_TARGET,
                                                                             AccessType::READ}}},
    });
    ASSERT_TRUE(dispatcher.run());
    const auto &rp = info(pass).renderPassInfo;
    ASSERT_EQ(rp.subpasses.size(), 3U);
    ASSERT_EQ(rp.colorAttachments.size(), 2U);
    EXPECT_EQ(rp.subpasses[0].colors, (std::vector<uint32_t>{0}));
    EXPECT_EQ(rp.subpasses[1].colors, (std::vector<uint32_t>{1}));
    // Content order: the read-only view (access type 0) precedes the read-write one.
    EXPECT_EQ(rp.subpasses[2].inputs, (std::vector<uint32_t>{1, 0}));
    EXPECT_EQ(rp.subpasses[2].colors, (std::vector<uint32_t>{0}));
    EXPECT_EQ(rp.subpasses[0].preserves, (std::vector<uint32_t>{1}));
    EXPECT_EQ(rp.subpasses[1].preserves, (std::vector<uint32_t>{0}));
    EXPECT_TRUE(rp.subpasses[2].preserves.empty());

    // The third subpass depends on the first two: per record an empty entry, then the
    // dependency on the subpass that wrote it; the read-write colour also depends on itself.
    // The pass's vertex is followed by those of its three subpasses.
    const auto first = dispatcher.accessGraph.vertexOfPass.at(pass) + 1;
    auto maskOf = [&](uint32_t subpass, const char *name) {
        return bits(dispatcher.accessGraph.accessNodes[first + subpass].statusByName.at(PmrString(name)).gfxAccess);
    };
    std::vector<std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>> deps;
    for (const auto &d : rp.dependencies) deps.emplace_back(d.srcSubpass, d.dstSubpass, bits(d.prevAccesses), bits(d.nextAccesses));
    const auto readC1 = maskOf(2, "c1");
    const auto rwC0 = maskOf(2, "c0");
    const std::vector<std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>> expected{
        {0, 0, 0, 0}, {1, 2, maskOf(1, "c1"), readC1},                  // c1, read
        {2, 2, rwC0, rwC0}, {0, 0, 0, 0}, {0, 2, maskOf(0, "c0"), rwC0}, // c0, read-write
        // Barrier building then hands each first write on out of the pass's reach.
        {0, 0xFFFFFFFF, maskOf(0, "c0"), rwC0}, {1, 0xFFFFFFFF, maskOf(1, "c1"), readC1},
    };
    EXPECT_EQ(deps, expected);
}

TEST_F(RasterFrame, SeveralSubpassesOrderAttachmentsByContentOneBySlot) {
    texture("z", gfx::Format::RGBA8);
    texture("a", gfx::Format::RGBA8);
    texture("x", gfx::Format::RGBA8);
    const auto shared = rasterPassWithSubpasses({{{{"z", 0}, {"a", 1}}}, {{{"x", 0}}}});
    const auto single = rasterPassWithSubpasses({{{{"z", 0}, {"a", 1}}}});
    ASSERT_TRUE(dispatcher.run());
    EXPECT_EQ(strings(info(shared).attachmentOrder), (std::vector<std::string>{"a", "z", "x"}));
    EXPECT_EQ(strings(info(single).attachmentOrder), (std::vector<std::string>{"z", "a"}));
}

TEST_F(RasterFrame, AResolvePairAddsItsTargetUnlessItsSlotIsTaken) {
    texture("ms", gfx::Format::RGBA8, gfx::SampleCount::X4);
    texture("rs", gfx::Format::RGBA8);
    texture("other", gfx::Format::RGBA8);
    texture("plain", gfx::Format::RGBA8);
    const auto resolved = rasterPassWithSubpasses({{{{"ms", 0}, {"plain", 1}}, {{"ms", "rs"}}}});
    const auto taken = rasterPassWithSubpasses({{{{"ms", 0}, {"other", 2}}, {{"ms", "rs"}}}});
    ASSERT_TRUE(dispatcher.run());
    const auto &rp = info(resolved).renderPassInfo;
    ASSERT_EQ(rp.subpasses.size(), 1U);
    // "plain" is single-sampled in a pass with resolves, yet no pair targets it: a colour.
    EXPECT_EQ(rp.subpasses[0].colors, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(rp.subpasses[0].resolves, (std::vector<uint32_t>{2, gfx::INVALID_BINDING}));
    EXPECT_EQ(info(resolved).attachments.at(PmrString("rs")).isResolve, 1U);
    EXPECT_EQ(info(resolved).attachments.at(PmrString("plain")).isResolve, 1U);
    // The resolve record takes slot 2 there, which "other" holds: it is recorded, not attached.
    EXPECT_EQ(info(taken).attachments.count(PmrString("rs")), 0U);
    EXPECT_EQ(dispatcher.getAccessNode(taken).statusByName.size(), 0U) << "the pass's own node stays empty";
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
