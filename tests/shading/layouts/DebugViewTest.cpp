#include <gtest/gtest.h>

#include <memory>

#include "core/Root.h"
#include "gfx/empty/EmptyDevice.h"
#include "shading/layouts/DebugView.h"
#include "gfx/support/TestPipelineRuntime.h"

namespace ox::pipeline {
namespace {

struct NullBatcher final : services::Batcher2d {
    bool initialize() override { return true; }
    void update() override {}
    void uploadBuffers() override {}
    void reset() override {}
};

class DebugViewTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(device.initialize(gfx::DeviceInfo{}));
        auto &s = services::renderServices();
        saved = s;
        s.createRenderGraphPipeline = [this] { return runtime = new ox::test::TestPipelineRuntime(); };
        s.newBatcher2d = [](Root *) { return new NullBatcher(); };
        DebugView::install();
        root = std::make_unique<Root>(&device);
        root->initialize(nullptr);
        ASSERT_TRUE(root->setRenderPipeline(nullptr));
        runtime->macros.clear();
    }
    void TearDown() override {
        root.reset();
        services::renderServices() = saved;
        device.destroy();
    }
    int32_t macro() const { return std::get<int32_t>(runtime->macros.at("OX_USE_DEBUG_VIEW")); }

    gfx::EmptyDevice device;
    services::RenderServices saved;
    std::unique_ptr<Root> root;
    ox::test::TestPipelineRuntime *runtime{nullptr};
};

TEST_F(DebugViewTest, MacroFollowsTheSettings) {
    auto *view = dynamic_cast<DebugView *>(root->getDebugView());
    ASSERT_NE(view, nullptr) << "the root makes its debug view through the installed factory";
    EXPECT_FALSE(view->isEnabled());
    view->updatePipeline();
    EXPECT_EQ(macro(), 0);
    const int changes = runtime->stateChanges;
    view->updatePipeline();
    EXPECT_EQ(runtime->stateChanges, changes) << "an unchanged value announces nothing";
    view->enableCompositeMode(3, false);
    EXPECT_EQ(macro(), 2);
    EXPECT_FALSE(view->isCompositeModeEnabled(3));
    EXPECT_FALSE(view->isCompositeModeEnabled(35)) << "the shift count wraps at 32";
    EXPECT_TRUE(view->isCompositeModeEnabled(4));
    view->setSingleMode(5);
    EXPECT_EQ(macro(), 1);
    view->reset();
    EXPECT_EQ(macro(), 0);
    EXPECT_FALSE(view->isEnabled());

    runtime->macros["OX_USE_DEBUG_VIEW"] = true; // a value of another kind is left alone
    view->setCsmLayerColoration(true);
    EXPECT_EQ(runtime->macros["OX_USE_DEBUG_VIEW"], MacroValue{true});
}

} // namespace
} // namespace ox::pipeline
