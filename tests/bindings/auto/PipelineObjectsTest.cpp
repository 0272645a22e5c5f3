// The classic pipelines from script on the no-op device: the process-wide pipeline, members of a
// pipeline with and without its parts, views of what a pipeline owns, shadow transforms,
// instancing, and what hostile script hands these members.
#include <gmock/gmock.h>

#include "bindings/auto/GfxScriptTest.h"

namespace ox::test {
namespace {

using ::testing::HasSubstr;

using PipelineObjects = GfxScriptTest;

TEST_F(PipelineObjects, TheLastPipelineMadeIsTheInstanceWithOneScriptObject) {
    expectAll({
        {"var fp = new nr.ForwardPipeline();"
         "[nr.RenderPipeline.getInstance() === fp, nr.RenderPipeline.getInstance() === nr.RenderPipeline.getInstance(),"
         " fp instanceof jsb.Asset, fp.pipelineSceneData instanceof nr.PipelineSceneData].join()",
         "true,true,true,true"},
        {"fp.setValue('A', 3); fp.setValue('B', true); fp.setValue('C', 'x'); fp.setValue(4, 5);"
         "Object.entries(fp.getMacros()).sort().join(';')",
         "4,5;A,3;B,true;C,x"},
        {"fp.clusterEnabled = 1; fp.bloomEnabled = 0; [fp.clusterEnabled, fp.bloomEnabled, fp.isRenderQueueReset()].join()",
         "true,false,true"},
        {"JSON.stringify(nr.RenderPipeline.getRenderArea(null))", "{\"x\":0,\"y\":0,\"width\":0,\"height\":0}"},
        {"[fp.getPipelineUBO(), fp.geometryRenderer, fp.isOcclusionQueryEnabled()].map(String).join()",
         "undefined,undefined,false"},
    });
}

TEST_F(PipelineObjects, ABasePipelineAnswersDefaultsForPartsItLacks) {
    expectAll({
        {"var bp = new nr.RenderPipeline(); bp.shadingScale = 3;"
         "[bp.shadingScale, bp.isOccluded(null, null), bp.isEnvmapEnabled(), bp.pipelineSceneData].join()",
         "1,false,false,"},
        {"bp.getViewport(null).width + ',' + bp.getClearcolor(null).x", "0,0"},
    });
}

TEST_F(PipelineObjects, ViewsOfWhatAPipelineFreesGoInertAndPartsKeepTheirOwner) {
    expectAll({
        {"var p = new nr.ForwardPipeline(); var m = p.globalDSManager;"
         "[m instanceof nr.GlobalDSManager, m === p.globalDSManager].join()",
         "true,true"},
        {"p.destroy(); [String(m.getLinearSampler()), p.globalDSManager, p.pipelineSceneData].join()", "undefined,,"},
        {"var q = new nr.ForwardPipeline(); var sd = q.pipelineSceneData; var fog = sd.fog; q.destroy(); q = null; sd = null;"
         "typeof fog",
         "object"},
    });
    engine->garbageCollect();
    // The view still reaches live memory: the scene data it lies in is kept by the view.
    EXPECT_EQ(text("typeof fog.enabled"), "boolean");
}

TEST_F(PipelineObjects, ShadowTransformsAndCascades) {
    expectAll({
        {"var st = new nr.ShadowTransformInfo(2); st.addShadowObject({depth: 1}); st.addShadowObject({depth: 2});"
         "var copies = st.getShadowObjects(); copies[0].depth = 9;"
         "[st.getLevel(), st.getShadowObjects().map(o => o.depth).join('+')].join()",
         "2,1+2"},
        {"st.setShadowObjects([{depth: 5}]); st.getShadowObjects().map(o => o.depth).join()", "5"},
        {"[st.getValidFrustum() instanceof ns.Frustum, st.getCastLightViewBoundingBox() instanceof ns.AABB,"
         " st.getMatShadowView() instanceof jsb.Mat4].join()",
         "true,true,true"},
        {"var cl = new nr.CSMLayerInfo(1); cl.setSplitCameraFar(30); [cl instanceof nr.ShadowTransformInfo, cl.getSplitCameraFar()].join()",
         "true,30"},
        {"var dv = new nr.DebugView(); dv.enableAllCompositeMode(false); var off = dv.isEnabled(); dv.reset();"
         "[off, dv.isEnabled(), dv.lightingWithAlbedo].join()",
         "true,false,true"},
        {"var bs = new nr.BloomStage(); bs.iterations = 40; [bs.iterations, bs.threshold, bs.getDownsampleUBO().length].join()",
         "6,1,6"},
    });
}

// One line of script per guard: each would reach freed, foreign or missing memory without it.
TEST_F(PipelineObjects, HostileArgumentsFailInsteadOfReachingNative) {
    eval("var hp = new nr.ForwardPipeline(); var vp = {x: 0, y: 0, z: 1, w: 1};"
         "var sd = hp.pipelineSceneData; var item = new nr.InstancedItem(); item.capacity = 4; item.stride = 8;");
    const std::vector<Case> refused = {
        {"hp.genQuadVertexData(vp, new Float32Array(15))", "js_ox_pipeline_RenderPipeline_genQuadVertexData"},
        {"hp.genQuadVertexData(vp, new Float32Array(new ArrayBuffer(80), 32))", "js_ox_pipeline_RenderPipeline_genQuadVertexData"},
        {"hp.updateQuadVertexData(vp, null)", "js_ox_pipeline_RenderPipeline_updateQuadVertexData"},
        {"new nr.ShadowStage().clearFramebuffer(null)", "js_ox_pipeline_ShadowStage_clearFramebuffer"},
        {"new nr.ShadowTransformInfo(0).createMatrix(new ns.Frustum(), null, 1024, false)",
         "js_ox_pipeline_ShadowTransformInfo_createMatrix"},
        {"new nr.ShadowTransformInfo(0).setShadowObjects([{depth: 1}, null])",
         "js_ox_pipeline_ShadowTransformInfo_setShadowObjects"},
        {"sd.addValidPunctualLight(null)", "js_ox_pipeline_PipelineSceneData_addValidPunctualLight"},
        {"sd.validPunctualLights = [null]", "js_ox_pipeline_PipelineSceneData_validPunctualLights_set"},
        {"hp.render([null])", "js_ox_pipeline_RenderPipeline_render"},
        {"hp.render([new nr.RenderFlow()])", "js_ox_pipeline_RenderPipeline_render"},
        {"new nr.RenderFlow()._stages = [new nr.RenderStage(), null]", "js_ox_pipeline_RenderFlow__stages_set"},
        {"item.data = new Uint8Array(16)", "js_ox_pipeline_InstancedItem_data_set"},
        {"nr.PipelineStateManager.getOrCreatePipelineState(null, null, null, null)", "JSB_getOrCreatePipelineState"},
        {"nr.PipelineStateManager.getOrCreatePipelineState(new nr.RenderFlow(), {}, 1, 'x')", "JSB_getOrCreatePipelineState"},
    };
    for (const auto &c : refused) EXPECT_THAT(logOf(c.script), HasSubstr(c.expected)) << c.script;
    expectAll({
        {"const quad = new Float32Array(16); hp.genQuadVertexData(vp, quad); quad.some(v => v !== 0)", "true"},
        {"[hp.createQuadInputAssembler(null, {}, {}) !== undefined, typeof hp.getWidth()].join()", "true,number"},
        {"const bytes = new Uint8Array(32); item.data = bytes; [item.data === bytes, new nr.InstancedItem().data].join()",
         "true,"},
        // A member called on an object of another class does nothing.
        {"String(nr.RenderPipeline.prototype.getWidth.call(new nr.RenderFlow()))", "undefined"},
        {"nr.PipelineStateManager.getOrCreatePipelineState.length >= 0", "true"},
    });
    EXPECT_THAT(logOf("new nr.InstancedBuffer(null).setDynamicOffset(-1, 0)"), HasSubstr("past the last"));
    EXPECT_THAT(logOf("nr.PipelineStateManager.getOrCreatePipelineState(1, 2, 3)"),
                HasSubstr("wrong number of arguments: 3, was expecting 4"));
}

} // namespace
} // namespace ox::test
