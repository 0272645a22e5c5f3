#include "gfx/frame-graph/FrameGraphFixture.h"

namespace ox::framegraph::test {
namespace {

using gfx::LoadOp;
using gfx::StoreOp;
using gfx::test::Arg;
using gfx::test::Args;
using B = PassNodeBuilder;

class DevicePassTest : public FrameGraphTest {
protected:
    // The recorded command-buffer calls of one execution, by name with their arguments.
    std::vector<gfx::test::CallRecord> run() {
        graph.compile();
        recorder().log().clear();
        graph.execute();
        std::vector<gfx::test::CallRecord> calls;
        for (auto &record : recorder().log().take()) {
            if (record.name.rfind("CommandBuffer.", 0) == 0) {
                record.name.erase(0, 14);
                calls.push_back(std::move(record));
            }
        }
        return calls;
    }

    static std::vector<std::string> names(const std::vector<gfx::test::CallRecord> &calls) {
        std::vector<std::string> out;
        for (const auto &call : calls) out.push_back(call.name);
        return out;
    }

    // x, y, width and height of the recorded render area.
    static Args renderArea(const std::vector<gfx::test::CallRecord> &calls) {
        for (const auto &call : calls) {
            if (call.name == "beginRenderPass") return Args(call.args.begin() + 2, call.args.begin() + 6);
        }
        return {};
    }

    const DevicePass &onlyDevicePass() const {
        EXPECT_EQ(graph.getDevicePasses().size(), 1U);
        return *graph.getDevicePasses().front();
    }
};

TEST_F(DevicePassTest, ChainSharesOneAttachmentWithTheFirstLoadAndClear) {
    TextureHandle i = importTarget("I", 64, 32);
    Desc clear = color();
    clear.clearColor = {0.25F, 0.5F, 0.75F, 1.F};
    addPass("A", [&](B &b) { i = b.write(i, clear); });
    addPass("B", [&](B &b) { i = b.write(i, color(LoadOp::LOAD)); });
    addPass("C", [&](B &b) { i = b.write(i, color(LoadOp::LOAD)); });
    const auto calls = run();

    EXPECT_EQ(names(calls), (std::vector<std::string>{"beginRenderPass", "setViewport", "setScissor", "endRenderPass"}));
    EXPECT_EQ(calls[0].args[6], Arg("0.25/0.5/0.75/1;"));
    EXPECT_EQ(renderArea(calls), (Args{0, 0, 64, 32}));
    EXPECT_EQ(ran, (std::vector<std::string>{"A", "B", "C"}));
    const gfx::RenderPassInfo &info = onlyDevicePass().getRenderPassInfo();
    ASSERT_EQ(info.colorAttachments.size(), 1U);
    EXPECT_EQ(info.colorAttachments[0].loadOp, LoadOp::CLEAR);
    EXPECT_EQ(info.colorAttachments[0].storeOp, StoreOp::STORE);
    EXPECT_EQ(info.colorAttachments[0].format, gfx::Format::RGBA8);
    EXPECT_EQ(onlyDevicePass().getAttachments()[0].texture, owned[0].get());
}

// Three subpasses: colour C1 and depth D, then colour C2, then a reader of C2. The flattened list
// C1, D, C2 sorts to C1, C2, D, so the input that pointed at C2 (2) becomes 1.
TEST_F(DevicePassTest, SubpassesShareDepthStencilAndRemapInputs) {
    TextureHandle d;
    TextureHandle c2;
    addPass("A", [&](B &b) {
        b.setSubpass(false, false);
        b.write(importTarget("C1"), color());
        d = b.write(b.createResource<Texture>(name("D"), textureInfo(64, 32, gfx::Format::DEPTH_STENCIL)),
                    depthStencil());
    });
    addPass("B", [&](B &b) {
        b.setSubpass(false, false);
        c2 = b.write(transient(b, "C2"), color(LoadOp::DISCARD));
        d = b.write(d, depthStencil(LoadOp::LOAD));
    });
    addPass("C", [&](B &b) {
        b.setSubpass(true, false);
        b.read(c2);
        b.markSideEffect();
    });
    const auto calls = run();

    EXPECT_EQ(names(calls), (std::vector<std::string>{"beginRenderPass", "setViewport", "setScissor", "nextSubpass",
                                                      "nextSubpass", "endRenderPass"}));
    const DevicePass &devicePass = onlyDevicePass();
    const gfx::RenderPassInfo &info = devicePass.getRenderPassInfo();
    ASSERT_EQ(info.colorAttachments.size(), 2U);
    ASSERT_EQ(info.subpasses.size(), 3U);
    EXPECT_EQ(info.subpasses[0].colors, (std::vector<uint32_t>{0}));
    EXPECT_EQ(info.subpasses[1].colors, (std::vector<uint32_t>{1}));
    EXPECT_EQ(info.subpasses[0].depthStencil, 15U);
    EXPECT_EQ(info.subpasses[1].depthStencil, 15U);
    EXPECT_EQ(info.subpasses[2].inputs, (std::vector<uint32_t>{1}));
    ASSERT_EQ(devicePass.getAttachments().size(), 3U);
    EXPECT_FALSE(devicePass.getAttachments()[2].attachment.isColor());
    EXPECT_EQ(info.depthStencilAttachment.format, gfx::Format::DEPTH_STENCIL);
    // The second subpass's load of the first one's depth stays inside the render pass.
    EXPECT_EQ(info.depthStencilAttachment.depthLoadOp, LoadOp::CLEAR);
    EXPECT_EQ(subpassIndices, (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_NE(devicePass.getResourceTable().getRenderPass(), nullptr);
}

TEST_F(DevicePassTest, RenderAreas) {
    struct Case {
        const char *name;
        std::function<void(DevicePassTest &)> build;
        Args area;
    };
    const std::vector<Case> cases{
        {"the smallest target in full-target mode",
         [](DevicePassTest &t) {
             t.addPass("A", [&](B &b) {
                 b.write(t.importTarget("C", 1024, 768), color());
                 b.write(t.importTarget("D", 1024, 512, gfx::Format::DEPTH_STENCIL), depthStencil());
             });
         },
         {0, 0, 1024, 512}},
        {"the union of custom viewports",
         [](DevicePassTest &t) {
             TextureHandle i = t.importTarget("C", 1024, 768);
             t.addPass("A", [&](B &b) {
                 b.setViewportAndScissor({10, 0, 10, 10, 0.F, 1.F}, {10, 0, 10, 10});
                 i = b.write(i, color());
             });
             t.addPass("B", [&](B &b) {
                 b.setViewportAndScissor({0, 0, 5, 5, 0.F, 1.F}, {0, 0, 5, 5});
                 i = b.write(i, color(LoadOp::LOAD));
             });
         },
         {0, 0, 20, 10}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.build(*this);
        EXPECT_EQ(renderArea(run()), c.area);
        graph.reset();
    }
}

TEST_F(DevicePassTest, EqualViewportsAreSetOnce) {
    TextureHandle i = importTarget("C", 100, 100);
    LoadOp loadOp = LoadOp::CLEAR;
    for (const char *passName : {"A", "B", "C"}) {
        addPass(passName, [&](B &b) {
            b.setViewportAndScissor({0, 0, 50, 50, 0.F, 1.F}, {0, 0, 50, 50});
            i = b.write(i, color(loadOp));
        });
        loadOp = LoadOp::LOAD;
    }
    const auto calls = run();
    EXPECT_EQ(names(calls), (std::vector<std::string>{"beginRenderPass", "setViewport", "setScissor", "endRenderPass"}));
    EXPECT_EQ(ran.size(), 3U);
}

TEST_F(DevicePassTest, PassesWithoutAttachmentsRunWithoutRenderPass) {
    addPass("A", [](B &b) { b.markSideEffect(); });
    addPass("B", [](B &b) {
        b.setSubpass(true, false);
        b.markSideEffect();
    });
    const auto calls = run();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(ran, (std::vector<std::string>{"A", "B"}));
}

// One render pass holds one depth-stencil target: a second one is left out, not made a colour.
TEST_F(DevicePassTest, SecondDepthStencilIsRefused) {
    addPass("A", [&](B &b) {
        b.setSubpass(false, false);
        b.write(importTarget("D1", 64, 32, gfx::Format::DEPTH_STENCIL), depthStencil());
    });
    addPass("B", [&](B &b) {
        b.setSubpass(true, true);
        b.write(importTarget("D2", 64, 32, gfx::Format::DEPTH_STENCIL), depthStencil());
    });
    run();
    const DevicePass &devicePass = onlyDevicePass();
    ASSERT_EQ(devicePass.getAttachments().size(), 1U);
    EXPECT_EQ(devicePass.getAttachments()[0].texture, owned[0].get());
    EXPECT_TRUE(devicePass.getRenderPassInfo().colorAttachments.empty());
    EXPECT_EQ(devicePass.getRenderPassInfo().subpasses[1].depthStencil, gfx::INVALID_BINDING);
}

// Fourteen subpasses with a colour target each: thirteen get device-pass slots, the last none.
TEST_F(DevicePassTest, FourteenthColourTargetIsRefused) {
    for (int i = 0; i < 14; ++i) {
        const std::string target = "T" + std::to_string(i);
        addPass(name(target.c_str()).str, [&](B &b) {
            b.setSubpass(i == 13, true);
            b.write(importTarget(name(target.c_str()).str), color());
        });
    }
    run();
    const gfx::RenderPassInfo &info = onlyDevicePass().getRenderPassInfo();
    ASSERT_EQ(info.colorAttachments.size(), 13U);
    for (size_t i = 0; i < 13; ++i) EXPECT_EQ(info.subpasses[i].colors, (std::vector<uint32_t>{uint32_t(i)}));
    EXPECT_TRUE(info.subpasses[13].colors.empty());
    EXPECT_EQ(ran.size(), 14U);
}

} // namespace
} // namespace ox::framegraph::test
