// An object of another class given where a member or a static function takes a bound object is
// refused with a log line naming the function, in every module, in generated bodies (direct
// arguments, overloads, setters, record fields, list elements) and in hand-written ones.
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bindings/auto/GfxScriptTest.h"
#include "scene/SceneServices.h"

namespace ox::test {
namespace {

using ::testing::HasSubstr;

using WrongClassArgument = GfxScriptTest;

struct Refusal {
    const char *call;
    const char *function; // the binding the log line names
    const char *why;
};

TEST_F(WrongClassArgument, EveryModuleLogsTheRefusal) {
    scene::installSceneServices();
    eval("var fp = new nr.ForwardPipeline(); fp.initialize({}); var flow = new nr.ForwardFlow();"
         "var node = new jsb.Node('n'); var cam = new jsb.Camera(device);");
    const Refusal refusals[] = {
        // The classic pipeline: a member and a static function.
        {"fp.getViewport(flow)", "js_ox_pipeline_RenderPipeline_getViewport", "Error processing arguments"},
        {"nr.RenderPipeline.getRenderArea(node)", "js_ox_pipeline_RenderPipeline_getRenderArea_static", "Error processing arguments"},
        // Graphics, scene (an overload, a setter, a record field, a list element), 2D, assets,
        // light probes, Spine and DragonBones.
        {"device.commandBuffer.draw(node)", "js_ox_gfx_CommandBuffer_draw", "Error processing arguments"},
        {"node.setParent(flow)", "js_ox_Node_setParent__SWIG_0", "Error processing arguments"},
        {"cam.node = flow", "js_ox_scene_Camera_node_set", "Error processing arguments"},
        {"cam.initialize({name: 'c', node: flow})", "js_ox_scene_Camera_initialize", "Error processing arguments"},
        {"node._setChildren([flow])", "js_ox_Node__setChildren", "Error processing arguments"},
        {"new n2d.RenderDrawInfo().setMeshBuffer(node)", "js_ox_RenderDrawInfo_setMeshBuffer", "Error processing arguments"},
        {"new n2d.UIModelProxy().initModel(flow)", "js_ox_UIModelProxy_initModel", "Error processing arguments"},
        {"new jsb.Texture2D().setImage(node)", "js_ox_Texture2D_setImage", "Error processing arguments"},
        {"new jsb.LightProbeInfo().addNode(flow)", "js_ox_gi_LightProbeInfo_addNode", "Error processing arguments"},
        {"new spine.SkeletonAnimation().setAnimationStateData(node)", "js_ox_SkeletonAnimation_setAnimationStateData",
         "Error processing arguments"},
        {"dragonBones.WorldClock.getStaticClock().setClock(node)", "js_dragonBones_WorldClock_setClock",
         "Error processing arguments"},
        // Written by hand.
        {"spine.initSkeletonRenderer(node, 'x')", "js_register_spine_initSkeletonRenderer", "Converting SpineRenderer failed!"},
        {"device.commandBuffer.updateBuffer(node, new Uint8Array(4))", "js_gfx_CommandBuffer_updateBuffer", "Invalid Native Object"},
    };
    for (const Refusal &refusal : refusals) {
        const std::string log = logOf((std::string("var refused = ") + refusal.call + ";").c_str());
        EXPECT_THAT(log, HasSubstr(std::string("Function: ") + refusal.function)) << refusal.call;
        EXPECT_THAT(log, HasSubstr(refusal.why)) << refusal.call;
    }
    // What a refused call was given is left as it was.
    EXPECT_EQ(text("[cam.node, node.parent, flow instanceof nr.ForwardFlow].join()"), ",,true");
}

} // namespace
} // namespace ox::test
