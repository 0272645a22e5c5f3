#include "ClassicFixture.h"
#include "shading/layouts/GlobalDSManager.h"
#include "renderer/pipeline/classic/ClassicPipelineAdapter.h"
#include "renderer/pipeline/classic/RenderFlow.h"
#include "renderer/pipeline/classic/RenderStage.h"

namespace ox::pipeline::test {
namespace {

class CameraStage final : public RenderStage {
public:
    explicit CameraStage(std::vector<std::string> &seen) : _seen(seen) {}
    void render(scene::Camera *camera) override { _seen.push_back(camera->name); }

private:
    std::vector<std::string> &_seen;
};

using RootDrivesAClassicPipeline = ClassicFixture;

TEST_F(RootDrivesAClassicPipeline, TheRuntimeAnswersFromThePipeline) {
    device->caps().maxVertexUniformVectors = 256;
    std::vector<std::string> seen;
    IntrusivePtr<RenderFlow> flow(new RenderFlow());
    RenderFlowInfo flowInfo;
    flowInfo.stages = {IntrusivePtr<RenderStage>(new CameraStage(seen))};
    flow->initialize(flowInfo);
    ASSERT_TRUE(pipeline->initialize({0, {flow}}));
    pipeline->setClusterEnabled(true);
    pipeline->setBloomEnabled(true);

    ASSERT_TRUE(root->setRenderPipeline(new ClassicPipelineAdapter(pipeline)));
    runtime = nullptr; // the root let go of the test runtime
    render::PipelineRuntime *bridge = root->getPipeline();
    ASSERT_NE(bridge, nullptr);
    EXPECT_EQ(bridge->getDevice(), device);
    EXPECT_EQ(bridge->getGlobalDSManager(), pipeline->getGlobalDSManager());
    ASSERT_NE(bridge->getDescriptorSet(), nullptr);
    EXPECT_EQ(bridge->getDescriptorSet(), pipeline->getGlobalDSManager()->getGlobalDescriptorSet());
    EXPECT_EQ(bridge->getDescriptorSetLayout(), pipeline->getGlobalDSManager()->getDescriptorSetLayout());
    EXPECT_EQ(bridge->getPipelineSceneData(), static_cast<services::PipelineSceneData *>(data));
    EXPECT_EQ(&bridge->getCommandBuffers(), &pipeline->getCommandBuffers());
    // Activation went through: the constant macros carry the manager's joint capacity.
    EXPECT_NE(bridge->getConstantMacros().find("#define OX_JOINT_UNIFORM_CAPACITY 72\n"), std::string::npos);
    // A forward pipeline runs without clustered lighting and bloom.
    EXPECT_FALSE(pipeline->getClusterEnabled());
    EXPECT_FALSE(pipeline->getBloomEnabled());

    bridge->setValue("OX_TEST_INT", 3);
    bridge->setMacroBool("OX_TEST_BOOL", true);
    EXPECT_EQ(pipeline->getMacros().at("OX_TEST_INT"), MacroValue(3));
    EXPECT_EQ(bridge->getMacroInt("OX_TEST_INT"), 3);
    EXPECT_TRUE(bridge->getMacroBool("OX_TEST_BOOL"));
    bridge->resetRenderQueue(false);
    EXPECT_FALSE(pipeline->isRenderQueueReset());
    bridge->setShadingScale(0.5F);
    EXPECT_EQ(data->getShadingScale(), 0.5F);

    IntrusivePtr<scene::Camera> first = newCamera();
    IntrusivePtr<scene::Camera> second = newCamera();
    second->name = "second";
    bridge->render({first.get(), second.get()});
    EXPECT_EQ(seen, (std::vector<std::string>{"eye", "second"}));
}

} // namespace
} // namespace ox::pipeline::test
