// The classic pipelines from script on the no-op device: the process-wide pipeline, members of a
// pipeline with and without its parts, views of what a pipeline owns, shadow transforms,
// instancing, and what hostile script hands these members.
#include <gmock/gmock.h>

#include "bindings/auto/GfxScriptTest.h"
#include "renderer/pipeline/classic/RenderPipeline.h"

namespace ox::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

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
        // A plain object with only a tag initialises the tag and leaves no flows.
        {"const f1 = new nr.RenderFlow(); bp._flows = [f1]; [bp.initialize({tag: 5}), bp._tag, bp._flows.length].join()",
         "true,5,0"},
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
    // A global binding reads as a view of the pipeline's entry.
    se::Value bound = eval("var gp = new nr.ForwardPipeline(); gp");
    auto *gp = static_cast<pipeline::RenderPipeline *>(bound.toObject()->getPrivateData());
    gp->getGlobalBindings()["shadow"].type = gfx::DescriptorType::SAMPLER_TEXTURE;
    expectAll({
        {"const gb = gp.getGlobalBindings(); gb.shadow.blockInfo = {binding: 3};"
         "[Object.keys(gb).join(), gb.shadow instanceof nr.InternalBindingInst, gb.shadow.type > 0].join()",
         "shadow,true,true"},
    });
    EXPECT_EQ(gp->getGlobalBindings()["shadow"].blockInfo.binding, 3U);
    // Destroyed by native code (as the root does), the pipeline still ends the manager's views.
    se::Value held = eval("var r = new nr.ForwardPipeline(); var rm = r.globalDSManager; r");
    static_cast<pipeline::RenderPipeline *>(held.toObject()->getPrivateData())->destroy();
    EXPECT_EQ(text("String(rm.getLinearSampler())"), "undefined");
}

TEST_F(PipelineObjects, ShadowTransformsAndCascades) {
    expectAll({
        {"var st = new nr.ShadowTransformInfo(2); st.addShadowObject({depth: 1}); st.addShadowObject({depth: 2});"
         "var copies = st.getShadowObjects(); copies[0].depth = 9;"
         "[st.getLevel(), st.getShadowObjects().map(o => o.depth).join('+')].join()",
         "2,1+2"},
        {"st.setShadowObjects([{depth: 5}]); st.getShadowObjects().map(o => o.depth).join()", "5"},
        // The matrices are views of the record: writes through them reach it, also on a cascade.
        {"const mv = st.getMatShadowView(); new Float32Array(mv.underlyingData())[12] = 4;"
         "[mv instanceof jsb.Mat4, new Float32Array(st.getMatShadowView().underlyingData())[12]].join()",
         "true,4"},
        {"var cl = new nr.CSMLayerInfo(1); cl.setSplitCameraFar(30); [cl instanceof nr.ShadowTransformInfo, cl.getSplitCameraFar()].join()",
         "true,30"},
        {"new Float32Array(cl.getMatShadowProj().underlyingData())[0] = 2; new Float32Array(cl.getMatShadowProj().underlyingData())[0]",
         "2"},
        {"var dv = new nr.DebugView(); dv.enableAllCompositeMode(false); var off = dv.isEnabled(); dv.reset();"
         "[off, dv.isEnabled(), dv.lightingWithAlbedo].join()",
         "true,false,true"},
        {"var bs = new nr.BloomStage(); bs.iterations = 40; [bs.iterations, bs.threshold, bs.getDownsampleUBO().length].join()",
         "6,1,6"},
    });
    // The frusta and the box have no script form: each read says so and gives undefined.
    for (const char *getter : {"getValidFrustum", "getSplitFrustum", "getLightViewFrustum", "getCastLightViewBoundingBox"}) {
        std::string result;
        const std::string log = joined(logLines([&] { result = text((std::string("String(st.") + getter + "())").c_str()); }));
        EXPECT_EQ(result, "undefined") << getter;
        EXPECT_THAT(log, HasSubstr("should not convert oxstd::any")) << getter;
        EXPECT_THAT(log, Not(HasSubstr("Failed to invoke"))) << getter;
    }
    // The view keeps its record alive after the record's own script object is gone.
    eval("var kept = (() => new nr.ShadowTransformInfo(1).getMatShadowViewProj())();");
    engine->garbageCollect();
    engine->garbageCollect();
    EXPECT_EQ(text("new Float32Array(kept.underlyingData())[0]"), "1");
}

TEST_F(PipelineObjects, MacroValuesAndTheSceneDataLists) {
    // The value's kind picks the form; a name that is no text fails that form.
    const struct {
        const char *script;
        const char *form;
    } badName[] = {
        {"up.setValue({}, 1)", "js_ox_pipeline_RenderPipeline_setValue__SWIG_0"},
        {"up.setValue(true, false)", "js_ox_pipeline_RenderPipeline_setValue__SWIG_1"},
        {"up.setValue({}, 'x')", "js_ox_pipeline_RenderPipeline_setValue__SWIG_2"},
    };
    eval("var up = new nr.ForwardPipeline(); up.setValue('A', 1);");
    for (const auto &c : badName) {
        const std::string log = logOf(c.script);
        EXPECT_THAT(log, HasSubstr(c.form)) << c.script;
        EXPECT_THAT(log, HasSubstr("wrong number of arguments: 2")) << c.script;
    }
    EXPECT_THAT(logOf("up.setValue('A')"), HasSubstr("wrong number of arguments: 1"));
    EXPECT_EQ(text("JSON.stringify(up.getMacros())"), "{\"A\":1}");
    expectAll({
        // A light list takes an empty entry as it is given.
        {"const sd = up.pipelineSceneData; sd.addValidPunctualLight(null); sd.addValidPunctualLight(new jsb.SpotLight());"
         "const l = sd.validPunctualLights; [l.length, l[0], l[1] instanceof jsb.SpotLight].join()",
         "2,,true"},
        {"sd.validPunctualLights = [new jsb.PointLight(), null]; const v = sd.validPunctualLights; [v.length, v[1]].join()", "2,"},
        // Camera lists pass their empty entries on; the pipelines skip them.
        {"up.render([null, undefined]); up.ensureEnoughSize([null]); [up.getWidth(), up.getHeight()].join()", "0,0"},
        {"const was = up.getPipelineUBO(); up.destroy(); [was, up.getPipelineUBO()].map(String).join()", "undefined,null"},
    });
    EXPECT_THAT(logOf("up.render([new jsb.Node()])"), HasSubstr("Failed to invoke js_ox_pipeline_RenderPipeline_render"));
    // A receiver without a native object converts nothing, so nothing is reported.
    EXPECT_EQ(logOf("Object.create(nr.RenderPipeline.prototype).activate(1)"), "");
}

TEST_F(PipelineObjects, SceneDataInstancingAndStageInfos) {
    expectAll({
        {"var sp = new nr.ForwardPipeline(); var sd = sp.pipelineSceneData; sd.isHDR = false; sd.shadingScale = 0.5;"
         "sd.setCSMSupported(false); [sd.isHDR, sd.shadingScale, sp.shadingScale, sd.csmSupported, sd.validPunctualLights.length].join()",
         "false,0.5,0.5,false,0"},
        {"[sd.getOctree() === sd.getOctree(), Array.isArray(sd.getGeometryRendererMaterials()), sd.skybox === sd.skybox].join()",
         "true,true,true"},
        {"const re = new nr.RenderElem(); [re.renderObject.depth, re.set, re.modelIndex, re.passIndex].join()", "0,,0,0"},
        {"const info = nr.ForwardStage.getInitializeInfo(); const q = info.renderQueues;"
         "[q.length > 0, q[0] instanceof nr.RenderQueueDesc, nr.ReflectionProbeFlow.getInitializeInfo() === nr.ReflectionProbeFlow.getInitializeInfo()].join()",
         "true,true,true"},
        {"const ibuf = new nr.InstancedBuffer(null); ibuf.setDynamicOffset(2, 7); const sr = ibuf.getSortRender();"
         "[ibuf.dynamicOffsets().join('+'), ibuf.getInstances().length, sr === ibuf.getSortRender(), ibuf.hasPendingModels()].join()",
         "0+0+7,0,true,false"},
    });
}

// One line of script per guard: each would reach freed, foreign or missing memory without it.
TEST_F(PipelineObjects, HostileArgumentsFailInsteadOfReachingNative) {
    eval("var hp = new nr.ForwardPipeline(); var vp = {x: 0, y: 0, z: 1, w: 1};"
         "var sd = hp.pipelineSceneData; var item = new nr.InstancedItem(); item.capacity = 4; item.stride = 8;");
    const std::vector<Case> refused = {
        {"hp.genQuadVertexData(vp, new Float32Array(15))", "js_ox_pipeline_RenderPipeline_genQuadVertexData"},
        {"hp.genQuadVertexData(vp, new Float32Array(new ArrayBuffer(80), 32))", "js_ox_pipeline_RenderPipeline_genQuadVertexData"},
        {"new nr.ShadowTransformInfo(0).setShadowObjects([{depth: 1}, null])",
         "js_ox_pipeline_ShadowTransformInfo_setShadowObjects"},
        {"new nr.RenderFlow()._stages = [new nr.RenderStage(), new jsb.Node()]", "js_ox_pipeline_RenderFlow__stages_set"},
        {"hp.render([new nr.RenderFlow()])", "js_ox_pipeline_RenderPipeline_render"},
        {"item.data = new Uint8Array(16)", "js_ox_pipeline_InstancedItem_data_set"},
        {"nr.PipelineStateManager.getOrCreatePipelineState(null, null, null, null)", "JSB_getOrCreatePipelineState"},
        {"nr.PipelineStateManager.getOrCreatePipelineState(new nr.RenderFlow(), {}, 1, 'x')", "JSB_getOrCreatePipelineState"},
    };
    for (const auto &c : refused) EXPECT_THAT(logOf(c.script), HasSubstr(c.expected)) << c.script;
    expectAll({
        {"const quad = new Float32Array(16); hp.genQuadVertexData(vp, quad); quad.some(v => v !== 0)", "true"},
        // No buffer (null) takes no quad.
        {"hp.updateQuadVertexData(vp, null); 'done'", "done"},
        {"[hp.createQuadInputAssembler(null, {}, {}) !== undefined, typeof hp.getWidth()].join()", "true,number"},
        {"const bytes = new Uint8Array(32); item.data = bytes; [item.data === bytes, new nr.InstancedItem().data].join()",
         "true,"},
        // A member called on an object of another class does nothing.
        {"String(nr.RenderPipeline.prototype.getWidth.call(new nr.RenderFlow()))", "undefined"},
        {"nr.PipelineStateManager.getOrCreatePipelineState.length >= 0", "true"},
    });
    // None (null) where the native member has nothing to do without one: no camera clears no shadow
    // map, no light computes no matrices, no sub-model merges nothing, no command buffer records no
    // uploads.
    EXPECT_EQ(logOf("new nr.ShadowStage().clearFramebuffer(null);"
                    "new nr.ShadowTransformInfo(0).createMatrix(new ns.Frustum(), null, 1024, false);"
                    "var nothingMerged = new nr.InstancedBuffer(null); nothingMerged.merge(null, 0); nothingMerged.merge(null, 0, null);"
                    "nothingMerged.uploadBuffers(null)"),
              "");
    EXPECT_EQ(text("[nothingMerged.getInstances().length, nothingMerged.hasPendingModels()].join()"), "0,false");
    EXPECT_THAT(logOf("new nr.InstancedBuffer(null).setDynamicOffset(-1, 0)"), HasSubstr("past the last"));
    EXPECT_THAT(logOf("nr.PipelineStateManager.getOrCreatePipelineState(1, 2, 3)"),
                HasSubstr("wrong number of arguments: 3, was expecting 4"));
}

// A pipeline made before any graphics device exists makes no device objects.
using PipelineWithoutDevice = ModuleScriptTest;
TEST_F(PipelineWithoutDevice, MakesNoDeviceObjects) {
    expectAll({
        {"const np = new nr.ForwardPipeline();"
         "[np.getIAByRenderArea({x: 0, y: 0, width: 4, height: 4}), np.createQuadInputAssembler(null, {}, {}),"
         " np.activate(null), String(np.getDevice())].join()",
         ",false,false,null"},
    });
}

} // namespace
} // namespace ox::test
