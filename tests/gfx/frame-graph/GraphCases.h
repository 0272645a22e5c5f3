#pragma once

// Small graphs for the compile edge cases: each names the passes that run, in order, and the device
// pass id of every live pass; the graphviz test exports every one of them.

#include "gfx/frame-graph/FrameGraphFixture.h"

namespace ox::framegraph::test {

struct GraphCase {
    const char *name;
    std::function<void(FrameGraphTest &)> build;
    std::vector<std::string> ran;
    std::vector<int> devicePassIds;
    size_t devicePasses;
    std::function<void(FrameGraphTest &)> check;
};

inline const RenderTargetAttachment &attachmentOf(FrameGraphTest &t, const char *passName, size_t i = 0) {
    return t.pass(passName)->getAttachments().at(i);
}

inline std::vector<GraphCase> graphCases() {
    using gfx::LoadOp;
    using gfx::StoreOp;
    using B = PassNodeBuilder;
    return {
        {"equal insert points keep creation order",
         [](FrameGraphTest &t) {
             t.addPass("A", [&](B &b) { b.write(t.importTarget("I1"), color()); }, 1);
             t.addPass("B", [&](B &b) { b.write(t.importTarget("I2"), color()); }, 1);
             t.addPass("C", [&](B &b) { b.write(t.importTarget("I3"), color()); }, 0);
         },
         {"C", "A", "B"}, {1, 2, 3}, 3, nullptr},
        {"unread results are culled back to their producers",
         [](FrameGraphTest &t) {
             TextureHandle t1;
             t.addPass("A", [&](B &b) { t1 = b.write(t.transient(b, "T1"), color()); });
             t.addPass("B", [&](B &b) {
                 b.read(t1);
                 b.write(t.transient(b, "T2"), color());
             });
             t.addPass("C", [&](B &b) { b.write(t.importTarget("I"), color()); });
         },
         {"C"}, {1}, 1,
         [](FrameGraphTest &t) {
             EXPECT_EQ(t.pass("A")->getRefCount(), 0U);
             EXPECT_EQ(t.pass("B")->getRefCount(), 0U);
         }},
        {"every pass culled still makes one empty device pass",
         [](FrameGraphTest &t) { t.addPass("A", [&](B &b) { b.write(t.transient(b, "T"), color()); }); },
         {}, {}, 1,
         [](FrameGraphTest &t) { EXPECT_TRUE(t.graph.getDevicePasses()[0]->getSubpasses().empty()); }},
        {"a ring of passes nothing else reads is culled, with what feeds it",
         [](FrameGraphTest &t) {
             TextureHandle fed;
             TextureHandle a;
             TextureHandle b;
             t.addPass("Feed", [&](B &builder) { fed = builder.write(t.transient(builder, "F"), color()); });
             t.addPass("A", [&](B &builder) {
                 builder.read(fed);
                 a = builder.write(t.transient(builder, "TA"), color());
             });
             t.addPass("B", [&](B &builder) {
                 builder.read(a);
                 b = builder.write(t.transient(builder, "TB"), color());
             });
             t.graph.getPassNodes()[1]->read(t.graph, b); // A reads B's result too
             t.addPass("C", [&](B &builder) { builder.write(t.importTarget("I"), color()); });
         },
         {"C"}, {1}, 1,
         [](FrameGraphTest &t) {
             for (const char *name : {"Feed", "A", "B"}) EXPECT_EQ(t.pass(name)->getRefCount(), 0U) << name;
             for (const ResourceNode &node : t.graph.getResourceNodes()) {
                 if (!node.virtualResource->isImported()) {
                     EXPECT_EQ(node.readerCount, 0U);
                 }
             }
         }},
        {"a ring that a consumer reads stays",
         [](FrameGraphTest &t) {
             TextureHandle a;
             TextureHandle b;
             t.addPass("A", [&](B &builder) { a = builder.write(t.transient(builder, "TA"), color()); });
             t.addPass("B", [&](B &builder) {
                 builder.read(a);
                 b = builder.write(t.transient(builder, "TB"), color());
             });
             t.graph.getPassNodes()[0]->read(t.graph, b);
             t.addPass("C", [&](B &builder) {
                 builder.read(b);
                 builder.write(t.importTarget("I"), color());
             });
         },
         {"A", "B", "C"}, {1, 2, 3}, 3, nullptr},
        {"a culled pass's load keeps the loaded version's writer",
         [](FrameGraphTest &t) {
             TextureHandle t1;
             t.addPass("A", [&](B &b) { t1 = b.write(t.transient(b, "T"), color()); });
             t.addPass("B", [&](B &b) { b.write(t1, color(LoadOp::LOAD)); });
         },
         {"A"}, {1}, 1, nullptr},
        {"passes on the same target fold into their head",
         [](FrameGraphTest &t) {
             TextureHandle i = t.importTarget("I");
             t.addPass("A", [&](B &b) { i = b.write(i, color()); });
             t.addPass("B", [&](B &b) { i = b.write(i, color(LoadOp::LOAD)); });
             t.addPass("C", [&](B &b) { i = b.write(i, color(LoadOp::LOAD)); });
         },
         {"A", "B", "C"}, {1}, 1,
         [](FrameGraphTest &t) {
             EXPECT_EQ(t.pass("B")->getHead(), t.pass("A"));
             EXPECT_EQ(t.pass("C")->getHead(), t.pass("A"));
             EXPECT_EQ(t.pass("C")->getDistanceToHead(), 2);
             EXPECT_EQ(t.pass("B")->getRefCount(), 0U);
             EXPECT_EQ(t.pass("C")->getDevicePassId(), 1);
         }},
        {"passes without attachments fold",
         [](FrameGraphTest &t) {
             t.addPass("A", [](B &b) { b.markSideEffect(); });
             t.addPass("B", [](B &b) { b.markSideEffect(); });
         },
         {"A", "B"}, {1}, 1, [](FrameGraphTest &t) { EXPECT_EQ(t.pass("B")->getHead(), t.pass("A")); }},
        {"a clearing pass never folds",
         [](FrameGraphTest &t) {
             TextureHandle i = t.importTarget("I");
             t.addPass("A", [&](B &b) { i = b.write(i, color()); });
             t.addPass("B", [&](B &b) { i = b.write(i, color()); });
         },
         {"A", "B"}, {1, 2}, 2, nullptr},
        {"a subpass result loaded by the next subpass stays on chip",
         [](FrameGraphTest &t) {
             TextureHandle x;
             TextureHandle i = t.importTarget("I");
             t.addPass("A", [&](B &b) {
                 b.setSubpass(false, false);
                 x = b.write(t.transient(b, "X"), color());
                 i = b.write(i, color());
             });
             t.addPass("B", [&](B &b) {
                 b.setSubpass(true, false);
                 b.write(x, color(LoadOp::LOAD));
                 b.write(i, color(LoadOp::LOAD));
                 b.write(t.importTarget("J"), color(LoadOp::LOAD));
             });
         },
         {"A", "B"}, {1, 1}, 1,
         [](FrameGraphTest &t) {
             EXPECT_EQ(attachmentOf(t, "A", 0).storeOp, StoreOp::DISCARD);
             EXPECT_EQ(attachmentOf(t, "B", 0).desc.loadOp, LoadOp::DISCARD);
             // The imported target keeps the last subpass's result.
             EXPECT_EQ(attachmentOf(t, "A", 1).storeOp, StoreOp::DISCARD);
             EXPECT_EQ(attachmentOf(t, "B", 1).storeOp, StoreOp::STORE);
             const auto &resources = t.graph.getVirtualResources();
             EXPECT_TRUE(resources[1]->isMemoryless());  // X
             EXPECT_FALSE(resources[0]->isMemoryless()); // I
         }},
        {"clearing subpasses open a device pass unless the clear is ignorable",
         [](FrameGraphTest &t) {
             t.addPass("A", [&](B &b) {
                 b.setSubpass(false, false);
                 b.write(t.importTarget("I"), color());
             });
             t.addPass("B", [&](B &b) {
                 b.setSubpass(false, false);
                 b.write(t.importTarget("J"), color());
             });
             t.addPass("C", [&](B &b) {
                 b.setSubpass(true, true);
                 b.write(t.importTarget("K"), color());
             });
             t.addPass("D", [&](B &b) { b.write(t.importTarget("L"), color(LoadOp::LOAD)); });
         },
         {"A", "B", "C", "D"}, {1, 2, 2, 3}, 3, nullptr},
        {"a read result is stored only when its write mask is set",
         [](FrameGraphTest &t) {
             TextureHandle masked;
             TextureHandle kept;
             t.addPass("A", [&](B &b) {
                 Desc desc = color();
                 desc.writeMask = 0;
                 masked = b.write(t.transient(b, "M"), desc);
                 kept = b.write(t.transient(b, "K"), color());
             });
             t.addPass("B", [&](B &b) {
                 b.read(masked);
                 b.read(kept);
                 b.write(t.importTarget("I"), color());
             });
         },
         {"A", "B"}, {1, 2}, 2,
         [](FrameGraphTest &t) {
             EXPECT_EQ(attachmentOf(t, "A", 0).storeOp, StoreOp::DISCARD);
             EXPECT_EQ(attachmentOf(t, "A", 1).storeOp, StoreOp::STORE);
         }},
    };
}

} // namespace ox::framegraph::test
