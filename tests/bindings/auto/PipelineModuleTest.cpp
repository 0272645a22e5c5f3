// The classic-pipeline binding module from script: registration, the queue and target records,
// the layout classes, flows and stages, and the queue comparator script sets.
#include <gmock/gmock.h>

#include "bindings/auto/GfxScriptTest.h"
#include "renderer/pipeline/classic/RenderQueue.h"

namespace ox::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using PipelineModule = GfxScriptTest;

TEST_F(PipelineModule, RegistersItsClassesInOrderWithTheirParents) {
    expectAll({
        {"Object.keys(nr).filter(k => nr[k] && nr[k].__isJSB).join()",
         "SkinningJointCapacity,RenderObject,RenderTargetInfo,RenderPass,RenderPassDesc,RenderTextureDesc,"
         "FrameBufferDesc,InternalBindingDesc,InternalBindingInst,RenderQueueCreateInfo,RenderQueueDesc,"
         "UBOLocalBatched,UBOLocal,UBOWorldBound,UBOForwardLight,UBODeferredLight,UBOSkinningTexture,"
         "UBOSkinningAnimation,UBOSkinning,UBOMorph,UBOUILocal,UBOSH,UBOGlobal,UBOCamera,UBOShadow,UBOCSM,"
         "DescriptorSetLayoutInfos,SHADOWMAP,ENVIRONMENT,SPOTSHADOWMAP,DIFFUSEMAP,JOINTTEXTURE,"
         "REALTIMEJOINTTEXTURE,POSITIONMORPH,NORMALMORPH,TANGENTMORPH,LIGHTMAPTEXTURE,SPRITETEXTURE,"
         "REFLECTIONPROBECUBEMAP,REFLECTIONPROBEPLANARMAP,REFLECTIONPROBEDATAMAP,REFLECTIONPROBEBLENDCUBEMAP,"
         "RenderPipelineInfo,RenderPipeline,RenderFlowInfo,RenderFlow,RenderStageInfo,RenderStage,DebugView,"
         "ForwardPipeline,ForwardFlow,ForwardStage,ShadowFlow,ShadowStage,ShadowTransformInfo,CSMLayerInfo,"
         "CSMLayers,GlobalDSManager,InstancedItem,InstancedBuffer,DeferredPipeline,MainFlow,GbufferStage,"
         "RenderElem,LightingStage,BloomStage,PostProcessStage,PipelineSceneData,ReflectionProbeFlow,"
         "ReflectionProbeStage"},
        {"[nr.ForwardPipeline.prototype instanceof nr.RenderPipeline, nr.RenderPipeline.prototype instanceof jsb.Asset,"
         " nr.CSMLayerInfo.prototype instanceof nr.ShadowTransformInfo,"
         " nr.InternalBindingInst.prototype instanceof nr.InternalBindingDesc,"
         " nr.DeferredPipeline.prototype instanceof nr.RenderPipeline, nr.BloomStage.prototype instanceof nr.RenderStage,"
         " nr.ReflectionProbeFlow.prototype instanceof nr.RenderFlow].join()",
         "true,true,true,true,true,true,true"},
        // The hand-written registrar that follows adds the pipeline-state door to the same object.
        {"typeof nr.PipelineStateManager.getOrCreatePipelineState", "function"},
        {"const u = new nr.UBOGlobal(); [Object.keys(u).length, u !== new nr.UBOGlobal(), 'depth' in new nr.RenderObject()].join()",
         "0,true,true"},
    });
}

TEST_F(PipelineModule, RecordsStartAtTheirDefaultsAndKeepWhatScriptWrites) {
    expectAll({
        {"const rp = new nr.RenderPass(); [rp.priority, rp.hash, rp.depth, rp.shaderID, rp.passIndex, rp.subModel].join()",
         "0,0,0,0,0,"},
        {"const td = new nr.RenderTextureDesc(); [td.name, td.type, td.usage, td.format, td.width, td.height].join()",
         ",1,16,0,-1,-1"},
        {"td.type = -1; td.type", "-1"},
        {"const pd = new nr.RenderPassDesc(); const ds = pd.depthStencilAttachment;"
         "[pd.index, pd.colorAttachments.length, ds.sampleCount, ds.depthLoadOp, ds.stencilLoadOp].join()",
         "0,0,1,1,1"},
        // The attachment is a view of the record; the colour list is read as copies.
        {"ds.format = 7; pd.depthStencilAttachment.format", "7"},
        {"pd.colorAttachments = [{format: 3}]; const cs = pd.colorAttachments; cs[0].format = 9;"
         "[pd.colorAttachments[0].format, (pd.colorAttachments = cs, pd.colorAttachments[0].format)].join()",
         "3,9"},
        {"const fb = new nr.FrameBufferDesc(); fb.colorTextures = ['a', 'b']; [fb.colorTextures.join('+'), fb.renderPass].join()",
         "a+b,0"},
        {"const ib = new nr.InternalBindingInst(); [ib.defaultValue, 'buffer' in new nr.InternalBindingDesc(),"
         " ib.blockInfo !== undefined, (ib.defaultValue = 2, ib.defaultValue)].join()",
         ",false,true,2"},
        {"const rt = new nr.RenderTargetInfo(); rt.width = 640; [rt.width, rt.height].join()", "640,0"},
        {"const ro = new nr.RenderObject(); ro.depth = 2.5; [ro.depth, ro.model].join()", "2.5,"},
    });
}

TEST_F(PipelineModule, QueueDescriptionsByTheirForms) {
    expectAll({
        {"const q0 = new nr.RenderQueueDesc(); [q0.isTransparent, q0.sortMode, q0.stages.length].join()", "false,0,0"},
        {"const q3 = new nr.RenderQueueDesc(true, 1, ['default']); [q3.isTransparent, q3.sortMode, q3.stages.join()].join()",
         "true,1,default"},
        {"q3.sortMode = -2; q3.sortMode", "-2"},
        {"q3.stages = null; q3.stages.length", "0"},
        // A stage that is no text is emptied, by the constructor as by the setter.
        {"const qb = new nr.RenderQueueDesc(1, 0, [true, 'x']); JSON.stringify(qb.stages)", "[\"\",\"x\"]"},
        {"qb.stages = [true, 'y']; JSON.stringify(qb.stages)", "[\"\",\"y\"]"},
    });
    EXPECT_THAT(logOf("const q2 = new nr.RenderQueueDesc(true, 1); String(q2.sortMode)"),
                HasSubstr("Illegal arguments for construction of RenderQueueDesc"));
    EXPECT_EQ(text("String(q2.sortMode)"), "undefined");
    EXPECT_THAT(logOf("new nr.RenderQueueDesc(true, 1, {})"), HasSubstr("js_new_ox_pipeline_RenderQueueDesc__SWIG_1"));
    EXPECT_THAT(logOf("q3.stages = {}"), HasSubstr("failed to convert to oxstd::vector"));
}

TEST_F(PipelineModule, LayoutMapsMergeAndHandOutViews) {
    expectAll({
        {"nr.UBOSkinning.initLayout(8)", "undefined"},
        {"const li = new nr.DescriptorSetLayoutInfos(); li.blocks = {a: {binding: 1}, b: {binding: 2}};"
         "li.blocks = {}; Object.keys(li.blocks).sort().join()",
         "a,b"},
        {"li.blocks = {c: {binding: 3}, a: undefined}; Object.keys(li.blocks).sort().join()", "a,b,c"},
        {"li.blocks.a.binding = 9; [li.blocks.a.binding, li.blocks !== li.blocks].join()", "9,true"},
        {"li.bindings = [{binding: 4}]; const b1 = li.bindings; b1[0].binding = 5; li.bindings[0].binding", "4"},
    });
    EXPECT_THAT(logOf("nr.UBOSkinning.initLayout()"), HasSubstr("wrong number of arguments: 0, was expecting 1"));
}

TEST_F(PipelineModule, FlowsAndStagesAndTheirInfos) {
    expectAll({
        {"const info = new nr.RenderPipelineInfo(); const fx = new nr.ForwardFlow(); const fy = new nr.ShadowFlow();"
         "const fa = new nr.RenderFlow(); info.flows = [fx, fy]; info.flows = [fa, null];"
         "const got = info.flows; [got[0] === fa, got[1] === fy, got.length].join()",
         "true,true,2"},
        // A null where the list has nothing to keep is an empty entry.
        {"info.flows = [fa, null, null]; const grown = info.flows; [grown.length, grown[1] === fy, grown[2]].join()",
         "3,true,"},
        {"const p = new nr.ForwardPipeline(); p._flows = [fx, fa]; const fl = p._flows;"
         "[fl.length, fl[0] === fx, fl[0] instanceof nr.ForwardFlow].join()",
         "2,true,true"},
        // Lists of a pipeline and a flow keep the empty entries they are given.
        {"p._flows = [fx, null]; const kept = p._flows; [kept.length, kept[0] === fx, kept[1]].join()", "2,true,"},
        {"const rf = new nr.RenderFlow(), sa = new nr.RenderStage(), sb = new nr.RenderStage(); rf._stages = [sa, sb];"
         "rf._stages = [null, sb]; const st2 = rf._stages; [st2.length, st2[0], st2[1] === sb].join()",
         "2,,true"},
        {"[String(p.getRenderstageByName('none')), String(rf.getRenderstageByName('none')), rf.destroy()].join()", "null,null,"},
        {"p._tag = 7; p._tag", "7"},
        {"const si = nr.ForwardStage.getInitializeInfo(); [si === nr.ForwardStage.getInitializeInfo(), si.name.length > 0].join()",
         "true,true"},
        {"const st = new nr.ForwardStage(); st._name = 'x'; [st._name, st.getFlow()].join()", "x,"},
        // A stage hands back the flow it was activated for as that flow's own script object.
        {"const bs = new nr.RenderStage(); bs.activate(p, fx); [bs.getFlow() === fx, bs.getFlow() instanceof nr.ForwardFlow].join()",
         "true,true"},
        {"st._name = {}; st._name", "x"},
    });
    EXPECT_THAT(logOf("p._flows = [fx, new jsb.Node()]"), HasSubstr("js_ox_pipeline_RenderPipeline__flows_set"));
}

TEST_F(PipelineModule, QueueComparatorOrdersAndSurvivesHostileAnswers) {
    // A queue of the record's comparator sorts three passes by script's answer.
    auto sortWith = [&](const char *comparator) {
        eval(std::string("var qi = new nr.RenderQueueCreateInfo(); qi.sortFunc = ") + comparator + ";");
        se::Value holder = eval("qi");
        // A queue keeps its own copy of the comparator, as the pipeline's queues do.
        const auto sortFunc = static_cast<pipeline::RenderQueueCreateInfo *>(holder.toObject()->getPrivateData())->sortFunc;
        std::vector<pipeline::RenderPass> passes(40);
        for (uint32_t i = 0; i < passes.size(); ++i) passes[i].hash = (i * 7919U) % 40U;
        std::vector<uint32_t> order;
        // An insertion sort stays in bounds whatever the answers (the queues' own sort does too).
        for (size_t i = 1; i < passes.size(); ++i) {
            for (size_t j = i; j > 0 && sortFunc(passes[j], passes[j - 1]) != 0; --j) std::swap(passes[j], passes[j - 1]);
        }
        for (const auto &p : passes) order.push_back(p.hash);
        return order;
    };
    const auto ascending = sortWith("function (a, b) { return this === qi && a.hash < b.hash; }");
    EXPECT_TRUE(std::is_sorted(ascending.begin(), ascending.end()));
    // Throwing, random and non-boolean answers: false, no pending exception, the process lives.
    sortWith("function () { throw new Error('no'); }");
    EXPECT_EQ(text("typeof qi"), "object");
    sortWith("function () { return Math.random() < 0.5 ? 1 : {}; }");
    sortWith("function (a) { qi = null; globalThis.kept = a; return NaN; }");
    engine->garbageCollect();
    EXPECT_EQ(text("kept.hash >= 0"), "true");
    expectAll({
        {"const ci = new nr.RenderQueueCreateInfo(); ci.sortFunc = () => true; ci.sortFunc = null; ci.isTransparent", "false"},
    });
    EXPECT_THAT(logOf("ci.sortFunc"), HasSubstr("Can not convert C++ const lambda to JS object"));
    EXPECT_THAT(logOf("ci.sortFunc = {}"), HasSubstr("js_ox_pipeline_RenderQueueCreateInfo_sortFunc_set"));
}

} // namespace
} // namespace ox::test
