#include "gfx/frame-graph/FrameGraphFixture.h"

namespace ox::framegraph::test {
namespace {

using PassNodeBuilderTest = FrameGraphTest;

TEST_F(PassNodeBuilderTest, VersionsReadsAndBlackboard) {
    const StringHandle key = name("colour");
    addPass("A", [&](PassNodeBuilder &builder) {
        const TextureHandle t0 = builder.createResource<Texture>(name("T"), textureInfo(4, 4));
        EXPECT_EQ(builder.read(t0), t0);
        EXPECT_EQ(builder.read(t0), t0);
        const TextureHandle t1 = builder.write(t0, color());
        const TextureHandle t2 = builder.write(t1, color(gfx::LoadOp::LOAD, 0));

        EXPECT_EQ(graph.getResourceNode(t0).version, 0);
        EXPECT_EQ(graph.getResourceNode(t0).writer, nullptr);
        EXPECT_EQ(graph.getResourceNode(t1).version, 1);
        EXPECT_EQ(graph.getResourceNode(t2).version, 2);
        EXPECT_EQ(graph.getResourceNode(t2).writer, pass("A"));
        // The LOAD counts as a read of the version it loads, without entering the read list.
        EXPECT_EQ(graph.getResourceNode(t1).readerCount, 1U);

        EXPECT_FALSE(builder.readFromBlackboard(key).isValid());
        builder.writeToBlackboard(key, t1);
        builder.writeToBlackboard(key, t2);
        EXPECT_EQ(builder.readFromBlackboard(key), t2);
    });
    EXPECT_EQ(pass("A")->getReads().size(), 1U);
    EXPECT_EQ(pass("A")->getWrites().size(), 2U);
}

TEST_F(PassNodeBuilderTest, AttachmentSlots) {
    addPass("A", [&](PassNodeBuilder &builder) {
        TextureHandle t = builder.createResource<Texture>(name("T"), textureInfo(4, 4));
        t = builder.write(t, color(gfx::LoadOp::CLEAR, 0));
        t = builder.write(t, color(gfx::LoadOp::CLEAR, 1));
        t = builder.write(t, color());
        Desc depth = depthStencil();
        depth.slot = 4;
        t = builder.write(t, depth);
    });
    std::vector<unsigned> slots;
    for (const auto &attachment : pass("A")->getAttachments()) slots.push_back(attachment.desc.slot);
    EXPECT_EQ(slots, (std::vector<unsigned>{0, 1, 2, 15}));
}

// Slots beyond the thirteen colour slots would reach a render pass as 255; they are refused.
TEST_F(PassNodeBuilderTest, ColourSlotsBeyondThirteenAreRefused) {
    addPass("A", [&](PassNodeBuilder &builder) {
        TextureHandle t = builder.createResource<Texture>(name("T"), textureInfo(4, 4));
        for (int i = 0; i < 14; ++i) t = builder.write(t, color());
        t = builder.write(t, color(gfx::LoadOp::CLEAR, 13));
        Desc unknown = depthStencil();
        unknown.usage = static_cast<Usage>(4);
        t = builder.write(t, unknown);
    });
    const auto &attachments = pass("A")->getAttachments();
    ASSERT_EQ(attachments.size(), 13U);
    for (const auto &attachment : attachments) EXPECT_LT(attachment.desc.slot, 13);
}

TEST_F(PassNodeBuilderTest, UnknownHandlesAreRefused) {
    addPass("A", [&](PassNodeBuilder &builder) {
        EXPECT_FALSE(builder.read(Handle(7)).isValid());
        EXPECT_FALSE(builder.write(TextureHandle(7), color()).isValid());
        EXPECT_FALSE(builder.write(Handle{}).isValid());
    });
    EXPECT_TRUE(pass("A")->getReads().empty());
    EXPECT_TRUE(pass("A")->getAttachments().empty());
    EXPECT_TRUE(graph.getResourceNodes().empty());
}

// Versions never wrap: each names one node, also past 255 writes.
TEST_F(PassNodeBuilderTest, EveryWriteMakesADistinctVersion) {
    std::vector<Handle> handles;
    addPass("A", [&](PassNodeBuilder &builder) {
        handles.push_back(builder.createResource<Buffer>(name("B"), gfx::BufferInfo{}));
        for (int i = 0; i < 300; ++i) handles.push_back(builder.write(handles.back()));
    });
    const VirtualResource *resource = graph.getResourceNode(handles.back()).virtualResource;
    EXPECT_EQ(resource->getVersion(), 300);
    for (size_t i = 0; i < handles.size(); ++i) {
        EXPECT_EQ(graph.getResourceNode(handles[i]).version, i);
        ASSERT_EQ(graph.getResourceNode(resource, graph.getResourceNode(handles[i]).version), &graph.getResourceNode(handles[i]))
            << "version " << i;
    }
    // Writes the full graph refuses make no version.
    addPass("Filler", [&](PassNodeBuilder &builder) {
        while (graph.getResourceNodes().size() < Handle::UNINITIALIZED) builder.write(handles[0]);
        const Version full = resource->getVersion();
        ::testing::internal::CaptureStdout();
        for (int i = 0; i < 3; ++i) EXPECT_FALSE(builder.write(handles[0]).isValid());
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(resource->getVersion(), full);
    });
}

TEST_F(PassNodeBuilderTest, NamesAreInterned) {
    const StringHandle a = name("Interned");
    const StringHandle b = name("Interned");
    EXPECT_EQ(a.handle, b.handle);
    EXPECT_EQ(a.str, b.str);
    EXPECT_STREQ(FrameGraph::handleToString(a), "Interned");
    EXPECT_STREQ(FrameGraph::handleToString(StringHandle(0xFFFFFFF0, nullptr)), "");
    addPass("Interned", [](PassNodeBuilder &) {});
    EXPECT_TRUE(graph.hasPass(StringHandle(a.handle, "other text")));
    EXPECT_FALSE(graph.hasPass(name("Absent")));
}

} // namespace
} // namespace ox::framegraph::test
