#include "gfx/frame-graph/FrameGraphFixture.h"

namespace ox::framegraph::test {
namespace {

using B = PassNodeBuilder;
using gfx::test::Arg;
using gfx::test::Args;

class PresentTest : public FrameGraphTest {
protected:
    TextureHandle drawScene() {
        TextureHandle scene;
        addPass("Scene", [&](B &b) { scene = b.write(transient(b, "Scene", 64, 32), color()); });
        return scene;
    }

    std::vector<gfx::test::CallRecord> blits() {
        std::vector<gfx::test::CallRecord> out;
        for (auto &record : recorder().log().take()) {
            if (record.name == "CommandBuffer.blitTexture") out.push_back(std::move(record));
        }
        return out;
    }
};

TEST_F(PresentTest, WithoutMoveBlitsIntoTheTarget) {
    auto target = makeTexture(128, 64);
    const TextureHandle scene = drawScene();
    graph.present(scene, target.get(), false);
    compileAndExecute();
    gfx::Texture *source = graph.getDevicePasses()[0]->getResourceTable().getWrite(scene);
    ASSERT_NE(source, nullptr);
    const auto recorded = blits();
    ASSERT_EQ(recorded.size(), 1U);
    EXPECT_EQ(recorded[0].args, (Args{Arg(static_cast<const void *>(source)), Arg(static_cast<const void *>(target.get())),
                                      gfx::test::list({"64x32x1"}), 1, 1}));
    EXPECT_EQ(ran, std::vector<std::string>{"Scene"});
}

TEST_F(PresentTest, WithMoveRendersStraightIntoTheTarget) {
    auto target = makeTexture(128, 64);
    std::vector<unsigned> names;
    for (int frame = 0; frame < 2; ++frame) {
        graph.present(drawScene(), target.get(), true);
        compileAndExecute();
        EXPECT_TRUE(blits().empty());
        const auto &attachments = graph.getDevicePasses()[0]->getAttachments();
        ASSERT_EQ(attachments.size(), 1U);
        EXPECT_EQ(attachments[0].texture, target.get());
        // The producer's result goes to the target: the pool makes no texture for it.
        EXPECT_EQ(Texture::Allocator::getInstance().objectCount(), 0U);
        ASSERT_EQ(graph.getBlackboard().size(), 1U);
        names.push_back(graph.getBlackboard().begin()->first.handle);
        EXPECT_EQ(FrameGraph::handleToString(graph.getBlackboard().begin()->first),
                  "Present Target " + std::to_string(target->getObjectID()));
        graph.reset();
    }
    EXPECT_EQ(names[0], names[1]);
}

TEST_F(PresentTest, LastVersionIsPresented) {
    auto target = makeTexture(64, 32);
    TextureHandle last;
    addPass("Scene", [&](B &b) {
        const TextureHandle first = b.write(transient(b, "Scene"), color(gfx::LoadOp::CLEAR, 0));
        last = b.write(first, color(gfx::LoadOp::CLEAR, 1));
    });
    graph.presentLastVersion(graph.getResourceNode(last).virtualResource, target.get(), false);
    ASSERT_TRUE(pass("Present"));
    EXPECT_EQ(pass("Present")->getReads(), std::vector<Handle>{last});
}

// An absent name, a version no pass writes, an unknown handle or no target add nothing.
TEST_F(PresentTest, NothingToPresentAddsNoPass) {
    auto target = makeTexture(64, 32);
    const TextureHandle imported = importTarget("I");
    const TextureHandle scene = drawScene();
    graph.presentFromBlackboard(name("absent"), target.get(), true);
    graph.present(imported, target.get(), true);
    graph.present(TextureHandle(999), target.get(), false);
    graph.present(scene, nullptr, false);
    EXPECT_EQ(graph.getPassNodes().size(), 1U);
    compileAndExecute();
    EXPECT_TRUE(blits().empty());
}

} // namespace
} // namespace ox::framegraph::test
