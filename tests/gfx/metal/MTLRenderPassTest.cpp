#include "MTLDeviceFixture.h"

#include "gfx/metal/MTLRenderPass.h"
#include "gfx/metal/MTLTexture.h"

#include <memory>
#include <string>

namespace ox::gfx::test {
namespace {

ColorAttachment color(LoadOp load, StoreOp store) {
    ColorAttachment a;
    a.format = Format::RGBA8;
    a.loadOp = load;
    a.storeOp = store;
    return a;
}

SubpassInfo subpass(std::vector<uint32_t> inputs, std::vector<uint32_t> colors) {
    SubpassInfo s;
    s.inputs = std::move(inputs);
    s.colors = std::move(colors);
    return s;
}

class MTLRenderPassTest : public MTLDeviceTest {
protected:
    OXMTLRenderPass *make(const RenderPassInfo &info) {
        passes.push_back(keep<OXMTLRenderPass>(device->createRenderPass(info)));
        return passes.back();
    }
    std::vector<OXMTLRenderPass *> passes;
};

TEST_F(MTLRenderPassTest, ColourAttachmentsKeepTheirSlotAcrossSubpasses) {
    using Slots = std::vector<std::vector<uint32_t>>;
    struct Case {
        const char *name;
        std::vector<SubpassInfo> subpasses;
        Slots colors;
        Slots inputs;
    };
    const Case cases[] = {
        {"implicit subpass", {}, {{0, 1, 2}}, {{}}},
        {"later subpass reads an earlier colour", {subpass({}, {2}), subpass({2}, {0})}, {{0}, {1}}, {{}, {0}}},
        {"input never written and the depth-stencil index", {subpass({1, 3}, {0})}, {{0}}, {{INVALID_BINDING, 3}}},
        {"G-buffer then lighting", {subpass({}, {1, 2}), subpass({1, 2}, {0})}, {{0, 1}, {2}}, {{}, {0, 1}}},
    };
    for (const Case &c : cases) {
        RenderPassInfo info;
        info.colorAttachments = {color(LoadOp::CLEAR, StoreOp::STORE), color(LoadOp::LOAD, StoreOp::DISCARD),
                                 color(LoadOp::DISCARD, StoreOp::STORE)};
        info.depthStencilAttachment.format = Format::DEPTH_STENCIL;
        info.subpasses = c.subpasses;
        OXMTLRenderPass *pass = make(info);
        EXPECT_EQ(pass->colorIndices(), c.colors) << c.name;
        EXPECT_EQ(pass->inputIndices(), c.inputs) << c.name;
    }
    // The implicit subpass names every colour and the depth-stencil attachment after them.
    ASSERT_EQ(passes[0]->getSubpasses().size(), 1U);
    EXPECT_EQ(passes[0]->getSubpasses()[0].depthStencil, 3U);
    const mtl::RenderPassDescriptor *d = passes[0]->mtlRenderPassDescriptor();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->colorAttachments[0].loadAction, mtl::LoadAction::Clear);
    EXPECT_EQ(d->colorAttachments[1].loadAction, mtl::LoadAction::Load);
    EXPECT_EQ(d->colorAttachments[1].storeAction, mtl::StoreAction::DontCare);
    EXPECT_EQ(d->colorAttachments[2].loadAction, mtl::LoadAction::DontCare);
    EXPECT_EQ(passes[3]->subpassSlots(1).inputIndices, (std::vector<uint32_t>{0, 1}));
    EXPECT_TRUE(passes[3]->subpassSlots(7).colorIndices.empty());
}

TEST_F(MTLRenderPassTest, AttachmentsSetTexturesAndSizes) {
    RenderPassInfo info;
    info.colorAttachments = {color(LoadOp::CLEAR, StoreOp::STORE)};
    info.subpasses = {subpass({}, {0, 4})}; // 4 names no attachment
    std::string log = ox::test::captureStdout([&] { make(info); });
    EXPECT_NE(log.find("1 subpass colour indices name no colour attachment of 1 (first: subpass 0 names 4)"),
              std::string::npos)
        << log;
    OXMTLRenderPass *pass = passes.back();
    EXPECT_EQ(pass->colorIndices()[0], (std::vector<uint32_t>{0, INVALID_BINDING}));
    // A million bad indices (as script may send) make one line, not one each.
    RenderPassInfo many = info;
    many.subpasses = {subpass({}, std::vector<uint32_t>(1U << 20, 9))};
    const std::string manyLog = ox::test::captureStdout([&] { make(many); });
    size_t lines = 0;
    for (size_t at = manyLog.find("OXMTLRenderPass:"); at != std::string::npos; at = manyLog.find("OXMTLRenderPass:", at + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, 1U) << manyLog.substr(0, 400);
    EXPECT_NE(manyLog.find("1048576 subpass colour indices"), std::string::npos) << manyLog.substr(0, 400);

    TextureInfo t;
    t.format = Format::RGBA8;
    t.width = 32;
    t.height = 16;
    t.usage = TextureUsageBit::COLOR_ATTACHMENT;
    std::unique_ptr<Texture> target(device->createTexture(t));
    pass->setColorAttachment(0, static_cast<OXMTLTexture *>(target.get()), 0);
    EXPECT_EQ(pass->mtlRenderPassDescriptor()->colorAttachments[0].texture.get(),
              static_cast<OXMTLTexture *>(target.get())->mtlTexture());
    EXPECT_EQ(pass->renderTargetSizes()[0], (std::array<float, 2>{32.F, 16.F}));
    log = ox::test::captureStdout([&] { pass->setColorAttachment(1, static_cast<OXMTLTexture *>(target.get()), 0); });
    EXPECT_NE(log.find("OXMTLRenderPass: invalid color attachment slot 1."), std::string::npos) << log;

    // A depth-only pass takes its size from the depth-stencil texture, which also backs the stencil.
    RenderPassInfo depthOnly;
    depthOnly.depthStencilAttachment.format = Format::DEPTH_STENCIL;
    OXMTLRenderPass *shadow = make(depthOnly);
    t.format = Format::DEPTH_STENCIL;
    t.usage = TextureUsageBit::DEPTH_STENCIL_ATTACHMENT;
    std::unique_ptr<Texture> depth(device->createTexture(t));
    shadow->setDepthStencilAttachment(static_cast<OXMTLTexture *>(depth.get()), 0);
    EXPECT_EQ(shadow->renderTargetSizes(), (std::vector<std::array<float, 2>>{{32.F, 16.F}}));
    EXPECT_EQ(shadow->mtlRenderPassDescriptor()->stencilAttachment.texture.get(),
              static_cast<OXMTLTexture *>(depth.get())->mtlTexture());
}

} // namespace
} // namespace ox::gfx::test
