// Hostile sweeps (HostileSweep.h) over the classic-pipeline module (pipelines, flows, stages, scene
// data, shadows, the layout records) and the geometry module (shapes, frustums, splines), with
// live objects of each module as receivers and arguments.
#include <string>

#include <gtest/gtest.h>

#include "bindings/auto/GfxScriptTest.h"
#include "bindings/auto/HostileSweep.h"
#include "renderer/pipeline/classic/InstancedBuffer.h"
#include "renderer/pipeline/classic/RenderStage.h"
#include "scene/SceneServices.h"

namespace ox::test {
namespace {

using HostilePipelineSweep = SweepFixture<GfxScriptTest>;

// A forward and a deferred pipeline with their flows and stages, the parts they hand out, and
// records script builds; fresh pipelines, flows and stages for values that drop them mid-call.
// Now and then the process-wide pipeline ends and a new one takes its place.
constexpr const char *PIPELINE_OBJECTS =
    "var pipeNames = Object.getOwnPropertyNames(nr).filter(n => typeof nr[n] === 'function' && nr[n].__isJSB);"
    "var fp = new nr.ForwardPipeline(); fp.initialize({}); var fpStarted = fp.activate(null);"
    "var dp = new nr.DeferredPipeline(); dp.initialize({}); var dpStarted = dp.activate(null);"
    "var fpFlows = fp._flows, dpFlows = dp._flows;"
    "var fpStages = [].concat(...fpFlows.map(f => f._stages || [])), dpStages = [].concat(...dpFlows.map(f => f._stages || []));"
    "var sd = fp.pipelineSceneData;"
    "var csm = new nr.CSMLayers();"
    "var pipeExtra = {RenderPipeline: [fp, dp], ForwardPipeline: [fp], DeferredPipeline: [dp],"
    "  RenderFlow: fpFlows.concat(dpFlows), RenderStage: fpStages.concat(dpStages),"
    "  ForwardFlow: fpFlows.filter(f => f instanceof nr.ForwardFlow), ShadowFlow: fpFlows.filter(f => f instanceof nr.ShadowFlow),"
    "  ReflectionProbeFlow: fpFlows.filter(f => f instanceof nr.ReflectionProbeFlow), MainFlow: dpFlows.filter(f => f instanceof nr.MainFlow),"
    "  ForwardStage: fpStages.filter(s => s instanceof nr.ForwardStage), ShadowStage: fpStages.filter(s => s instanceof nr.ShadowStage),"
    "  GbufferStage: dpStages.filter(s => s instanceof nr.GbufferStage), LightingStage: dpStages.filter(s => s instanceof nr.LightingStage),"
    "  BloomStage: dpStages.filter(s => s instanceof nr.BloomStage), PostProcessStage: dpStages.filter(s => s instanceof nr.PostProcessStage),"
    "  ReflectionProbeStage: fpStages.filter(s => s instanceof nr.ReflectionProbeStage),"
    "  PipelineSceneData: [sd, dp.pipelineSceneData], GlobalDSManager: [fp.globalDSManager, dp.globalDSManager],"
    "  CSMLayers: [csm], CSMLayerInfo: [new nr.CSMLayerInfo(1)], ShadowTransformInfo: [new nr.ShadowTransformInfo(0)],"
    "  InstancedBuffer: [new nr.InstancedBuffer(null)], DebugView: [new nr.DebugView()],"
    "  RenderQueueDesc: [new nr.RenderQueueDesc(true, 1, ['default'])]};"
    // Scene objects the members take: cameras to draw for and lights to cast shadows.
    "if (typeof jsb.Camera === 'function') Object.assign(pipeExtra, {Camera: [new jsb.Camera(device), new jsb.Camera(device)],"
    "  DirectionalLight: [new jsb.DirectionalLight()], SphereLight: [new jsb.SphereLight()]});"
    "sweepFresh = [() => new nr.ForwardFlow(), () => new nr.RenderStage(), () => new nr.ShadowTransformInfo(1),"
    "  () => new nr.InstancedBuffer(null), () => fp.pipelineSceneData, () => new nr.RenderPipelineInfo(),"
    "  () => nr.RenderPipeline.getInstance()];"
    "sweepEffect = () => { const p = nr.RenderPipeline.getInstance(); if (p) p.destroy();"
    "  const again = new nr.ForwardPipeline(); again.initialize({}); again.activate(null); };";

// The pipelines, flows, stages and the parts they own.
constexpr const char *PIPELINE_OBJECT_CLASSES =
    "['RenderPipeline', 'ForwardPipeline', 'DeferredPipeline', 'RenderFlow', 'ForwardFlow', 'ShadowFlow', 'MainFlow',"
    " 'ReflectionProbeFlow', 'RenderStage', 'ForwardStage', 'ShadowStage', 'GbufferStage', 'LightingStage', 'BloomStage',"
    " 'PostProcessStage', 'ReflectionProbeStage', 'PipelineSceneData', 'GlobalDSManager', 'CSMLayers', 'CSMLayerInfo',"
    " 'ShadowTransformInfo', 'InstancedBuffer', 'DebugView']";

TEST_F(HostilePipelineSweep, PipelineRecordsRefuseBadValues) {
    eval(PIPELINE_OBJECTS);
    EXPECT_GT(sweepCalls(std::string("sweep(nr, pipeNames.filter(n => !") + PIPELINE_OBJECT_CLASSES +
                                      ".includes(n)), pipeExtra, [])"),
              20000);
}

TEST_F(HostilePipelineSweep, PipelinesFlowsAndStagesRefuseBadValues) {
    scene::installSceneServices();
    eval(PIPELINE_OBJECTS);
    ASSERT_EQ(text("String(pipeExtra.Camera.length)"), "2");
    // Started on the no-op device, so the sweep meets flows and stages with their queues.
    ASSERT_EQ(text("[fpStarted, dpStarted].join()"), "true,true");
    EXPECT_GT(sweepCalls(std::string("sweep(nr, ") + PIPELINE_OBJECT_CLASSES + ", pipeExtra, [])"), 20000);
    // A pipeline made after the sweep still starts with its flows.
    EXPECT_EQ(text("const after = new nr.ForwardPipeline(); after.initialize({}); after._flows.length"), "3");
}

// A stage and a flow kept by script after their pipeline went: they name it no more, answer empty
// results with a log line and draw nothing.
TEST_F(HostilePipelineSweep, StagesAndFlowsOutlivingTheirPipelineAnswerEmpty) {
    scene::installSceneServices();
    eval("var first = new nr.ForwardPipeline(); first.initialize({}); first.activate(null);"
         "var keptFlow = first._flows[0]; var keptStage = keptFlow._stages[0]; var cam = new jsb.Camera(device);"
         "var flowBefore = keptStage.getFlow() === keptFlow;"
         "var second = new nr.ForwardPipeline(); second.initialize({}); second.activate(null);"
         "first = null; keptFlow = null; __jsb_gc__(); __jsb_gc__();"
         "var junk = []; for (let i = 0; i < 200; i++) junk.push(new nr.ForwardFlow());");
    EXPECT_EQ(text("flowBefore"), "true");
    const std::string log = logOf("var after = keptStage.getFlow(); keptStage.render(cam);");
    EXPECT_EQ(text("String(after)"), "null");
    EXPECT_NE(log.find("has ended"), std::string::npos) << log;
}

TEST_F(HostilePipelineSweep, PipelineStateDoorRefusesBadValues) {
    eval(PIPELINE_OBJECTS);
    eval("var psm = {PipelineStateManager: function () {}};"
         "psm.PipelineStateManager.getOrCreatePipelineState = nr.PipelineStateManager.getOrCreatePipelineState;");
    EXPECT_GT(sweepCalls("sweep(psm, ['PipelineStateManager'], pipeExtra, [])"), 1000);
}

// Calls that reached memory a pipeline or its parts had let go, one line of script each.
TEST_F(HostilePipelineSweep, EndedObjectsAnswerLaterCalls) {
    for (const char *script : {
             "var ended = new nr.DeferredPipeline(); ended.initialize({}); ended.destroy(); ended.onGlobalPipelineStateChanged();",
             // Flows and stages activated for a destroyed pipeline, a base one without scene data, or none.
             "new nr.ShadowFlow().activate(ended);",
             "new nr.ShadowFlow().activate(new nr.RenderPipeline());",
             "new nr.ForwardStage().activate(null, null);",
             "new nr.LightingStage().activate(ended, null);",
             "new nr.GlobalDSManager().activate(null);",
             // Stages never activated, or activated for a pipeline that never started.
             "for (const s of [new nr.ForwardStage(), new nr.GbufferStage(), new nr.LightingStage(),"
             " new nr.PostProcessStage(), new nr.BloomStage()]) { s.render(null); s.activate(ended, null); s.render(null); }",
             // Stages destroyed, then activated again for a live pipeline.
             "var live = new nr.DeferredPipeline(); live.initialize({}); live.activate(null);"
             "for (const s of [new nr.ForwardStage(), new nr.PostProcessStage()]) { s.destroy(); s.activate(live, null); }",
         }) {
        logOf(script);
        EXPECT_EQ(text("'alive'"), "alive") << script;
    }
    // A stage activated again has the queues of its descriptions once, all for the latest pipeline.
    se::Value twice = eval("var again = new nr.ForwardStage(); again.initialize(nr.ForwardStage.getInitializeInfo());"
                           "again.activate(live, null); again.activate(live, null); again");
    const auto *stage = static_cast<pipeline::RenderStage *>(twice.toObject()->getPrivateData());
    EXPECT_EQ(stage->getRenderQueues().size(), stage->getRenderQueueDescs().size());
}

// A stage or flow activated from script keeps the flow and pipeline it names while it lives.
TEST_F(HostilePipelineSweep, ActivatedStagesAndFlowsKeepWhatTheyName) {
    scene::installSceneServices();
    // As the engine does at start: passes hand out instanced buffers.
    pipeline::InstancedBuffer::installFactory();
    eval("var orphanStage = new nr.RenderStage(); var orphanFlow = new nr.ShadowFlow();"
         "(function () { orphanStage.activate(new nr.RenderPipeline(), new nr.ForwardFlow()); })();"
         "(function () { orphanFlow.activate(new nr.DeferredPipeline()); })();");
    engine->garbageCollect();
    EXPECT_EQ(text("[orphanStage.getFlow() instanceof nr.ForwardFlow, orphanStage.getFlow()._name,"
                   " orphanFlow.render(null)].join()"),
              "true,,");
    // The probe a probe stage draws for, and the light a shadow stage draws for, outlive the
    // script that handed them over.
    eval("var probeStage = new nr.ReflectionProbeStage(); var started = new nr.ForwardPipeline(); started.initialize({});"
         "started.activate(null); probeStage.activate(started, null);"
         "var probeTarget = device.createFramebuffer({renderPass: device.createRenderPass({colorAttachments: [{format: 35}]}),"
         "  colorTextures: [device.createTexture({width: 4, height: 4, format: 35, usage: 0x10}, false)]});"
         "(function () { const probe = new jsb.ReflectionProbe(1); probe.initialize(new jsb.Node('p'), new jsb.Node('c'));"
         "  probeStage.setUsage(probeTarget, probe); })();"
         "var shadowStage = new nr.ShadowStage(); shadowStage.activate(started, null);"
         "(function () { shadowStage.setUsage(null, new jsb.DirectionalLight(), probeTarget); })();"
         // Scene data lists lights, and an instanced buffer names its pass, by address.
         "var heldData = new nr.ForwardPipeline().pipelineSceneData; var heldBuffer = new nr.InstancedBuffer(null);"
         "var madeBuffer = (function () { return new nr.InstancedBuffer(new jsb.Pass()); })();"
         "var passBuffer = (function () { return new jsb.Pass().getInstancedBuffer(); })();"
         "(function () { heldData.validPunctualLights = [new jsb.SphereLight()]; heldData.addValidPunctualLight(new jsb.DirectionalLight());"
         "  heldBuffer.setPass(new jsb.Pass()); })();");
    engine->garbageCollect();
    EXPECT_EQ(text("const viewer = new jsb.Camera(device); probeStage.render(viewer); shadowStage.render(viewer); 'drawn'"),
              "drawn");
    EXPECT_EQ(text("[heldData.validPunctualLights.map(l => l instanceof jsb.SphereLight).join('+'), heldBuffer.getPass() instanceof jsb.Pass,"
                   " madeBuffer.getPass() instanceof jsb.Pass, passBuffer.getPass() instanceof jsb.Pass].join()"),
              "true+false,true,true,true");
}

using HostilePipelineGeometrySweep = SweepFixture<ModuleScriptTest>;

// Shapes of every kind with their fields set, splines with knots; now and then every spline
// loses its knots and gets one back, so a call meets a spline shrunk under it.
constexpr const char *GEOMETRY_OBJECTS =
    "var geoNames = Object.getOwnPropertyNames(ns).filter(n => typeof ns[n] === 'function' && ns[n].__isJSB);"
    "var knots = [{x: 0, y: 0, z: 0}, {x: 1, y: 2, z: 3}, {x: 4, y: 0, z: 1}, {x: 5, y: 5, z: 5}];"
    "var ortho = new ns.Frustum(); ortho.createOrthographic(2, 2, 1, 10, new jsb.Mat4());"
    "var splines = [new ns.Spline(0, knots), new ns.Spline(1, knots), ns.Spline.create(2, knots), new ns.Spline(3, knots)];"
    "var geoExtra = {Spline: splines, AABB: [new ns.AABB(1, 2, 3, 4, 5, 6)], Sphere: [new ns.Sphere(1, 2, 3, 4)],"
    "  Line: [new ns.Line(1, 2, 3, 4, 5, 6)], Ray: [new ns.Ray(0, 0, 0, 0, 0, 1)], Plane: [new ns.Plane(0, 1, 0, 2)],"
    "  Triangle: [new ns.Triangle(0, 0, 0, 1, 0, 0, 0, 1, 0)], Capsule: [new ns.Capsule(1, 2, 0)],"
    "  Frustum: [new ns.Frustum(), ortho], ShapeBase: [new ns.ShapeBase(16)]};"
    "sweepFresh = [() => new ns.Spline(1, knots), () => new ns.Frustum(), () => new ns.AABB(), () => new ns.Sphere(),"
    "  () => splines[0].getKnot(0)];"
    "sweepEffect = () => { for (const s of splines) { s.clearKnots(); s.addKnot({x: 1, y: 1, z: 1}); } };";

TEST_F(HostilePipelineGeometrySweep, GeometryShapesRefuseBadValues) {
    eval(GEOMETRY_OBJECTS);
    EXPECT_EQ(number("geoNames.length"), 10);
    EXPECT_GT(sweepCalls("sweep(ns, geoNames, geoExtra, [])"), 20000);
    EXPECT_EQ(text("const live = new ns.Spline(0, knots); live.getKnotCount()"), "4");
}

} // namespace
} // namespace ox::test
