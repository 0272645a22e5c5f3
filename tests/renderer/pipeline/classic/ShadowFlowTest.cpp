// The shadow flow's life within a classic pipeline.

#include <gtest/gtest.h>

#include "ClassicFixture.h"
#include "renderer/pipeline/classic/ShadowFlow.h"

namespace ox::pipeline::test {
namespace {

using ShadowFlowLife = ClassicFixture;

// The pipeline owns the flow and deletes its descriptor manager first; the flow's last release
// must not reach back into it (a sanitizer build sees the use after free).
TEST_F(ShadowFlowLife, APipelineReleasedWithoutDestroyLetsItsFlowGo) {
    IntrusivePtr<ShadowFlow> flow(new ShadowFlow());
    ASSERT_TRUE(flow->initialize(ShadowFlow::getInitializeInfo()));
    ASSERT_TRUE(pipeline->initialize({0, {flow}}));
    ASSERT_TRUE(pipeline->activate(nullptr));
    EXPECT_EQ(flow->getPipeline(), pipeline.get());
    flow = nullptr;
    runtime->sceneData = &sceneData;
    data = nullptr;
    pipeline = nullptr;
    EXPECT_EQ(ShadowFlow::getRenderPassCacheSize(), 0U);
}

} // namespace
} // namespace ox::pipeline::test
