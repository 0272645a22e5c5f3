// The render-graph script module: its classes, what every member group passes to the pipeline and
// builder interfaces (recording stand-ins), who owns the builders, and hostile scripts.

#include <string>

#include "RecordingMocks.h"
#include "bindings/auto-render/jsb_render_conversions.h"
#include "bindings/auto/ModuleScriptTest.h"
#include "bindings/auto/jsb_render_auto.h"
#include "bindings/manual/internal/ModulePlaces.h"
#include "renderer/pipeline/render-graph/NativeBuilders.h"

namespace ox::test {

Recording &recording() {
    static Recording r;
    return r;
}

namespace {

class RenderModuleTest : public ModuleScriptTest {
protected:
    void SetUp() override {
        ModuleScriptTest::SetUp();
        recording() = {};
        expose("p", &pipeline);
    }
    void TearDown() override {
        eval("globalThis.p = undefined;");
        collect();
        ModuleScriptTest::TearDown();
        EXPECT_EQ(recording().liveBuilders, 0);
    }
    void expose(const char *name, render::Pipeline *object) {
        se::Value value;
        ASSERT_TRUE(rbind::retUnowned(value, object));
        engine->getGlobalObject()->setProperty(name, value);
    }
    void collect() {
        engine->garbageCollect();
        engine->garbageCollect();
    }
    // The calls the script made on the stand-ins, one per line.
    std::string calls(const std::string &script) {
        recording().calls.clear();
        eval(script);
        std::string all;
        for (const auto &c : recording().calls) all += (all.empty() ? "" : "|") + c;
        return all;
    }

    RecordingPipeline pipeline;
};

TEST_F(RenderModuleTest, RegistersTheTwentyOneClassesUnderTheirParents) {
    // The 21st registrar, counting the global variables' as the first.
    EXPECT_STREQ(jsb_internal::modulePlaces()[20].name, "register_all_render");
    EXPECT_EQ(jsb_internal::modulePlaces()[20].registrar, &register_all_render);
    const char *names[] = {"PipelineRuntime", "PipelineCapabilities", "RenderNode", "Setter", "SceneBuilder",
                           "RenderQueueBuilder", "BasicRenderPassBuilder", "BasicMultisampleRenderPassBuilder",
                           "BasicPipeline", "RenderSubpassBuilder", "MultisampleRenderSubpassBuilder",
                           "ComputeQueueBuilder", "ComputeSubpassBuilder", "RenderPassBuilder",
                           "MultisampleRenderPassBuilder", "ComputePassBuilder", "Pipeline", "PipelinePassBuilder",
                           "PipelineBuilder", "RenderingModule", "Factory"};
    for (const char *name : names) {
        EXPECT_EQ(text(std::string("typeof render.") + name + " + render." + name + ".__isJSB"), "functiontrue") << name;
    }
    expectAll({
        {"const P = (c) => Object.getPrototypeOf(c.prototype); P(render.Pipeline) === render.BasicPipeline.prototype && "
         "P(render.BasicPipeline) === render.PipelineRuntime.prototype",
         "true"},
        {"const chain = []; for (let o = render.MultisampleRenderPassBuilder.prototype; o !== Object.prototype; "
         "o = Object.getPrototypeOf(o)) chain.push(o.constructor.name); chain.join()",
         "MultisampleRenderPassBuilder,BasicMultisampleRenderPassBuilder,BasicRenderPassBuilder,Setter,RenderNode"},
        {"['PipelineBuilder', 'PipelinePassBuilder', 'RenderingModule', 'Factory'].map((n) => "
         "Object.getPrototypeOf(render[n].prototype) === Object.prototype).join()",
         "true,true,true,true"},
        {"typeof render.Factory.init", "function"},
        {"p instanceof render.Pipeline", "true"},
    });
}

// What each member hands the interface: argument order, the defaults of shorter forms, and the
// overload a count selects.
TEST_F(RenderModuleTest, MembersPassTheirArgumentsAndDefaultForms) {
    eval("var b = p.addRenderPass(1, 1, 'x'), q = b.addQueue(), sp = b.addRenderSubpass('s'),"
         " msp = b.addMultisampleRenderSubpass(4, 0, 'm'), csp = b.addComputeSubpass(), cp = p.addComputePass('c'),"
         " cq = cp.addQueue(), mp = p.addMultisampleRenderPass(1, 1, 4, 0, 'mp');");
    const Case cases[] = {
        // pipeline resources and passes
        {"render.BasicPipeline.prototype.addRenderPass.call(p, 64, 32)", "addRenderPass(64,32,default)"},
        {"render.BasicPipeline.prototype.addMultisampleRenderPass.call(p, 1, 2, 4, 0)", "addMultisampleRenderPass(1,2,4,0,default)"},
        {"p.addRenderWindow('w', 44, 8, 8, null)", "addRenderWindow(w,44,8,8,null,)"},
        {"p.updateRenderWindow('w', null)", "updateRenderWindow(w,null,)"},
        {"p.addRenderTarget('c', 44, 8, 8)", "addRenderTarget(c,44,8,8,0)"},
        {"p.updateDepthStencil('d', 8, 8)", "updateDepthStencil(d,8,8,0)"},
        {"p.addTexture('t', 1, 44, 2, 3, 4, 5, 6, 1, 8, 2)", "addTexture(t,1,44,2,3,4,5,6,1,8,2)"},
        {"p.setBuiltinDirectionalLightFrustumConstants(null, null)", "setBuiltinDirectionalLightFrustumConstants(null,null,0)"},
        {"p.addStorageBuffer('s', 0, 16)", "addStorageBuffer(s,0,16,0)"},
        {"p.updateStorageTexture('t', 4, 4)", "updateStorageTexture(t,4,4,0)"},
        // a buffer description never refuses: what its record conversion cannot read is the default
        {"p.addCustomBuffer('cb', {size: 8, stride: 4}, 'T')", "addCustomBuffer(cb,{8 4},T)"},
        {"p.addCustomBuffer('cb2', 5, 'T')", "addCustomBuffer(cb2,{0 1},T)"},
        {"p.addCustomBuffer('cb3', new jsb.Node(), 'T')", "addCustomBuffer(cb3,{0 1},T)"},
        {"p.addShadingRateTexture('r', 2, 2)", "addShadingRateTexture(r,2,2,0)"},
        {"p.getDescriptorSetLayout('s', 258)", "getDescriptorSetLayout(s,2)"},
        {"p.setVec4('v', {x: 1, w: 4})", "setVec4(v,<1 0 0 4>)"},
        // a name stays whole while a getter of a later argument passes a name of its own
        {"p.setVec4('outer_uniform_name', {get x() { p.setFloat('inner_uniform_name', 2); return 1; }})",
         "setFloat(inner_uniform_name,2)|setVec4(outer_uniform_name,<1 0 0 0>)"},
        {"p.getMacroString(5)", "getMacroString(5)"},
        {"p.setMacroInt('a', '12')", "setMacroInt(a,12)"},
        {"p.setMacroBool('b', NaN)", "setMacroBool(b,true)"},
        {"p.render(undefined)", "render(list0)"},
        // empty entries of object lists pass as such (native code passes over them)
        {"p.render([null, undefined])", "render(list2)"},
        {"p.activate(null)", "activate(null)"},
        // pass builders
        {"b.addQueue()", "addQueue(0,default,)"},
        {"b.addQueue(2)", "addQueue(2,default,)"},
        {"b.addQueue(1, 'ph')", "addQueue(1,ph,)"},
        {"b.addRenderTarget('c')", "addRenderTarget(c,1,0,(0 0 0 0))"},
        {"b.addRenderTarget('c', 0)", "addRenderTarget(c,0,0,(0 0 0 0))"},
        {"b.addDepthStencil('d')", "addDepthStencil(d,1,0,1,0,6)"},
        {"b.addDepthStencil('d', 0, 1, 0.5)", "addDepthStencil(d,0,1,0.5,0,6)"},
        {"b.addTexture('t', 's')", "addTexture(t,s,null,0)"},
        {"b.setVersion('v', 2n ** 60n + 1n)", "setVersion(v,1152921504606846977)"},
        {"b.setVersion('v', 7.9)", "setVersion(v,7)"},
        {"b.setViewport({width: 64, height: 32})", "setViewport([0 0 64 32 0 1])"},
        {"b.addMaterialTexture('m')", "addMaterialTexture(m,17)"},
        {"b.addComputeSubpass()", "addComputeSubpass()"},
        {"b.name = 12", "setName(12)"},
        {"mp.addStorageImage('i', 1, '')", "addStorageImage(i,1,)"},
        {"mp.resolveDepthStencil('a', 'b', 3)", "resolveDepthStencil(a,b,3,1)"},
        {"cp.addMaterialTexture('m')", "addMaterialTexture(m,32)"},
        {"cp.addQueue('ph')", "addQueue(ph,)"},
        {"cp.addTexture('t', 's', null)", "addTexture(t,s,null,0)"},
        // subpasses
        {"sp.addRenderTarget('c', 1)", "addRenderTarget(c,1,,1,0,(0 0 0 0))"},
        {"sp.addRenderTarget('c', 1, 's', 1, 0, {x: 1})", "addRenderTarget(c,1,s,1,0,(1 0 0 0))"},
        {"sp.addDepthStencil('d', 2, 'ds')", "addDepthStencil(d,2,ds,,1,0,1,0,6)"},
        {"sp.addQueue()", "addQueue(0,default,)"},
        {"sp.addStorageBuffer(7, 0, 'x')", "addStorageBuffer(7,0,x)"},
        {"msp.resolveDepthStencil('a', 'b')", "resolveDepthStencil(a,b,1,1)"},
        {"csp.addQueue()", "addQueue(default,)"},
        {"csp.addRenderTarget('c', 's')", "addRenderTarget(c,s)"},
        // queues and scenes
        {"cq.addDispatch(1, 2, 3)", "addDispatch(1,2,3,null,0)"},
        {"cq.addDispatch(1, 2, 3, null)", "addDispatch(1,2,3,null,0)"},
        {"q.addDraw3D(null, [])", "addDraw3D(null,list0,32768)"},
        {"q.addDraw3D(null, [null])", "addDraw3D(null,list1,32768)"},
        {"q.addFullscreenQuad(null, 1)", "addFullscreenQuad(null,1,0)"},
        {"q.addCameraQuad(null, null, 2)", "addCameraQuad(null,null,2,0)"},
        {"q.addSceneOfCamera(null, {})", "addSceneOfCamera(null,null,0,false,0)"},
        {"q.addScene(null, 5)", "addScene(null,5,null,null)"},
        {"q.addScene(null, 1).useLightFrustum(null)", "addScene(null,1,null,null)|useLightFrustum(null,0,null)"},
        {"q.clearRenderTarget('c')", "clearRenderTarget(c,(0 0 0 0))"},
        {"q.addCustomCommand(5)", "addCustomCommand()"},
        {"q.addCustomCommand('cc')", "addCustomCommand(cc)"},
        {"q.setFloat(3, 0.5)", "setFloat(3,0.5)"},
        {"q.setTexture('t', null)", "setTexture(t,null)"},
    };
    for (const auto &c : cases) EXPECT_EQ(calls(c.script), c.expected) << c.script;
}

// Wrong counts and failed conversions: the form names in the log, and nothing reaches the interface.
TEST_F(RenderModuleTest, RefusedCallsNameTheirFormAndPassNothingOn) {
    eval("var b = p.addRenderPass(1, 1, 'x'), sp = b.addRenderSubpass('s'), q = b.addQueue();");
    const Case cases[] = {
        {"render.BasicPipeline.prototype.addRenderPass.call(p, 1, 2, true)", "js_ox_render_BasicPipeline_addRenderPass__SWIG_0"},
        {"render.BasicPipeline.prototype.addRenderPass.call(p, 1, 2, true)", "wrong number of arguments: 3\n"},
        {"p.addRenderPass(1, 2)", "wrong number of arguments: 2, was expecting 3"},
        {"p.addRenderWindow('w', 1, 2, 3)", "wrong number of arguments: 4\n"},
        {"sp.addRenderTarget(true, 1, 's', 1, 0, {})", "js_ox_render_RenderSubpassBuilder_addRenderTarget__SWIG_0"},
        {"sp.addDepthStencil('d')", "wrong number of arguments: 1\n"},
        {"b.addQueue(0, 'a', 'b', 'c')", "wrong number of arguments: 4\n"},
        {"b.addMultisampleRenderSubpass(1, 2)", "wrong number of arguments: 2, was expecting 3"},
        {"p.getMacroString(true)", "Error processing arguments"},
        {"p.addResolvePass({})", "[warn] failed to convert to oxstd::vector"},
        {"p.addUploadPass(5)", "[warn] failed to convert to oxstd::vector"},
        // no object of another class in an object list reaches native code
        {"p.render([new jsb.Node()])", "Failed to invoke js_ox_render_PipelineRuntime_render"},
        {"q.addDraw3D(null, [new jsb.Node()])", "js_ox_render_RenderQueueBuilder_addDraw3D__SWIG_1"},
        {"q.addSceneOfCamera(null, 5)", " Convert parameter to LightInfo failed !"},
    };
    for (const auto &c : cases) {
        recording().calls.clear();
        const std::string log = logOf((std::string("globalThis.__r = ") + c.script).c_str());
        EXPECT_NE(log.find(c.expected), std::string::npos) << c.script << "\n" << log;
        EXPECT_EQ(recording().calls.size(), 0U) << c.script;
    }
    recording().calls.clear();
    EXPECT_EQ(calls("render.BasicPipeline.prototype.addRenderPass.call(p, 1, 2, true)"), "");
    EXPECT_EQ(calls("p.addResolvePass({})"), "");
}

// The light of a scene request through the call as script makes it: what reaches the queue (none
// when refused) and the refusal's line, for plain, odd and hostile literals. A getter can change the
// keys read after it; a proxy is read through its target, so its own traps never run, while traps
// on the prototype chain run as each key is asked for and then read.
TEST_F(RenderModuleTest, LightLiteralsOfSceneRequestsReadEveryKeyAsGiven) {
    eval("var b = p.addRenderPass(1, 1, 'x'), q = b.addQueue(), sun = new jsb.DirectionalLight(), traps = [];"
         "function trapped(target) { return new Proxy(target, {has(t, k) { traps.push('has ' + String(k)); return k in t; },"
         " get(t, k) { traps.push('get ' + String(k)); return t[k]; }}); }");
    struct LightCase {
        const char *literal;
        const char *reached; // the recorded call, empty when refused
        const char *logged;  // a line of the refusal, or nothing
        const char *traps;   // the traps that ran, in order
    };
    const LightCase cases[] = {
        {"{}", "addSceneOfCamera(null,null,0,false,0)", "", ""},
        {"{light: sun, level: 2, culledByLight: true}", "addSceneOfCamera(null,obj,2,true,0)", "", ""},
        {"{light: null, probe: undefined, level: null}", "addSceneOfCamera(null,null,0,false,0)", "", ""},
        {"{level: NaN}", "addSceneOfCamera(null,null,0,false,0)", "", ""},
        {"{level: Infinity}", "addSceneOfCamera(null,null,0,false,0)", "", ""},
        {"{level: -1}", "addSceneOfCamera(null,null,4294967295,false,0)", "", ""},
        {"{level: 2 ** 53 + 2}", "addSceneOfCamera(null,null,2,false,0)", "", ""},
        {"{level: 7.9}", "addSceneOfCamera(null,null,7,false,0)", "", ""},
        {"{level: '3'}", "addSceneOfCamera(null,null,3,false,0)", "", ""},
        {"{level: 'x'}", "addSceneOfCamera(null,null,0,false,0)", "", ""},
        {"{level: 2n ** 40n + 5n}", "addSceneOfCamera(null,null,5,false,0)", "", ""},
        {"{level: true}", "addSceneOfCamera(null,null,1,false,0)", "", ""},
        {"{level: {}}", "", "property 'level' has the wrong kind", ""},
        {"{level: Symbol('s')}", "addSceneOfCamera(null,null,0,false,0)", "", ""}, // a symbol reads as undefined
        {"{culledByLight: NaN}", "addSceneOfCamera(null,null,0,false,0)", "", ""},
        {"{culledByLight: -0.5}", "addSceneOfCamera(null,null,0,true,0)", "", ""},
        {"{culledByLight: 'yes'}", "", "property 'culledByLight' has the wrong kind", ""},
        {"{light: {}}", "", "property 'light' has the wrong kind", ""},
        {"{light: 5}", "", "property 'light' has the wrong kind", ""},
        {"{probe: sun}", "", "property 'probe' has the wrong kind", ""},
        {"{get level() { throw new Error('no'); }, culledByLight: true}", "", "reading property 'level' threw", ""},
        {"{get light() { delete this.level; this.culledByLight = true; return null; }, level: 3}",
         "addSceneOfCamera(null,null,0,true,0)", "", ""},
        {"{get level() { this.culledByLight = 1; return 2; }}", "addSceneOfCamera(null,null,2,true,0)", "", ""},
        {"Object.freeze({light: sun, level: 4})", "addSceneOfCamera(null,obj,4,false,0)", "", ""},
        {"Object.create({level: 6})", "addSceneOfCamera(null,null,6,false,0)", "", ""},
        {"Object.create({get level() { return 8; }})", "addSceneOfCamera(null,null,8,false,0)", "", ""},
        {"Object.create(null)", "addSceneOfCamera(null,null,0,false,0)", "", ""},
        {"[1, 2]", "addSceneOfCamera(null,null,0,false,0)", "", ""},
        {"sun", "addSceneOfCamera(null,null,0,false,0)", "", ""},
        {"trapped({level: 9})", "addSceneOfCamera(null,null,9,false,0)", "", ""},
        {"Object.create(trapped({level: 10}))", "addSceneOfCamera(null,null,10,false,0)", "",
         "has light,has probe,has level,get level,has culledByLight"},
        {"trapped(trapped({culledByLight: 1}))", "addSceneOfCamera(null,null,0,true,0)", "",
         "has light,has probe,has level,has culledByLight,get culledByLight"},
        {"(() => { const r = Proxy.revocable({}, {}); r.revoke(); return r.proxy; })()", "",
         " Convert parameter to LightInfo failed !", ""},
    };
    for (const LightCase &c : cases) {
        SCOPED_TRACE(c.literal);
        recording().calls.clear();
        const std::string script = std::string("traps = []; q.addSceneOfCamera(null, ") + c.literal + ");";
        const std::string log = logOf(script.c_str());
        EXPECT_EQ(recording().calls.empty() ? std::string() : recording().last(), c.reached);
        if (*c.logged) {
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        } else {
            EXPECT_EQ(log, "");
        }
        EXPECT_EQ(text("traps.join()"), c.traps);
        EXPECT_EQ(text("1 + 1"), "2"); // nothing left pending
    }
}

TEST_F(RenderModuleTest, PairListsTakeArraysAndKeepGoingPastABadElement) {
    EXPECT_EQ(calls("p.addResolvePass(undefined)"), "addResolvePass()");
    EXPECT_EQ(calls("p.addResolvePass(null)"), "addResolvePass()");
    const std::string log = logOf("p.addResolvePass([{source: 'a', target: 'b'}, 3])");
    EXPECT_EQ(recording().last(), "addResolvePass(a>b;>;)");
    EXPECT_NE(log.find("vector N2ox6render11ResolvePairE convert error at 1"), std::string::npos) << log;
    EXPECT_EQ(calls("p.addCopyPass([{source: 'a'}, {target: 'b'}])"), "addCopyPass(list2)");
    // Upload bytes are the typed array's own view of its buffer, nothing around it.
    EXPECT_EQ(calls("p.addUploadPass([{source: new Uint8Array(new ArrayBuffer(16), 4, 8), target: 't'},"
                    " {source: 12345, target: 't'}, {source: new ArrayBuffer(3)}])"),
              "addUploadPass(8;0;3;)");
}

TEST_F(RenderModuleTest, PropertiesReadAndWriteThroughTheInterface) {
    pipeline.capabilities.subpass = 3;
    expectAll({
        {"p.type", "1"},
        {"p.geometryRenderer", "undefined"},
        {"p.globalDSManager", "null"},
        {"var c = p.capabilities; c !== p.capabilities && c instanceof render.PipelineCapabilities", "true"},
        {"c.subpass", "3"},
        {"new render.PipelineCapabilities(1, 2).subpass", "0"},
        {"const k = new render.PipelineCapabilities(); k.subpass = -1; k.subpass", "-1"},
        {"p.shadingScale = 0.5; p.shadingScale", "0.5"},
        {"p.enableCpuLightCulling = 2; p.enableCpuLightCulling", "true"},
        {"p.enableCpuLightCulling = NaN; p.enableCpuLightCulling", "true"},
        {"p.enableCpuLightCulling = 0; p.enableCpuLightCulling", "false"},
        {"var b = p.addRenderPass(1, 1, 'x'); b.showStatistics = 1; b.showStatistics", "true"},
        {"b.name = 'pass'; b.name", "pass"},
        {"Array.isArray(p.commandBuffers)", "true"},
        {"typeof p.macros", "object"},
    });
    // The copy does not follow the pipeline.
    pipeline.capabilities.subpass = 9;
    EXPECT_EQ(text("c.subpass"), "3");
}

// Each adding member makes a builder its script object owns: collection frees it, never the pipeline.
TEST_F(RenderModuleTest, BuildersBelongToTheirScriptObjects) {
    EXPECT_EQ(text("var a1 = p.addRenderPass(1, 1, 'a'), a2 = p.addRenderPass(1, 1, 'b'); "
                   "a1 !== a2 && a1 instanceof render.RenderPassBuilder"),
              "true");
    EXPECT_EQ(text("var qs = [a1.addQueue(), a1.addQueue(1), a2.addRenderSubpass('s').addQueue()]; qs.length"), "3");
    EXPECT_EQ(recording().liveBuilders, 6);
    eval("a1 = a2 = qs = undefined;");
    collect();
    EXPECT_EQ(recording().liveBuilders, 0);
    EXPECT_EQ(text("p instanceof render.Pipeline"), "true");
}

// The builder's class is the type its member declares, whichever member met the implementation first.
TEST_F(RenderModuleTest, ABuilderTakesTheClassItsMemberDeclares) {
    expectAll({
        {"var basic = render.BasicPipeline.prototype.addRenderPass.call(p, 1, 1); "
         "basic.constructor.name + ' ' + typeof basic.addRenderSubpass",
         "BasicRenderPassBuilder undefined"},
        {"var full = p.addRenderPass(1, 1, 'x'); full.constructor.name + ' ' + typeof full.addRenderSubpass",
         "RenderPassBuilder function"},
        {"render.BasicPipeline.prototype.addRenderPass.call(p, 1, 1).constructor.name", "BasicRenderPassBuilder"},
        {"full.addRenderSubpass('s').constructor.name", "RenderSubpassBuilder"},
        {"full.addMultisampleRenderSubpass(4, 0, 'm').constructor.name", "MultisampleRenderSubpassBuilder"},
    });
}

// One line of script per hardening: each would reach a wrong object, or none, without it.
TEST_F(RenderModuleTest, HostileScriptsReachNoWrongObject) {
    eval("var b = p.addRenderPass(1, 1, 'x'), caps = new render.PipelineCapabilities();");
    const char *scripts[] = {
        // receivers of another class
        "render.Setter.prototype.setVec4.call(caps, 'a', {})",
        "render.RenderQueueBuilder.prototype.addDraw2D.call(b, null)",
        "render.ComputeQueueBuilder.prototype.addDispatch.call(b, 1, 1, 1)",
        "render.BasicPipeline.prototype.beginSetup.call(b)",
        "render.RenderNode.prototype.setCustomBehavior.call({}, 'x')",
        // pointer arguments of another class
        "b.setTexture('t', caps)",
        "p.addExternalTexture('t', b, 0)",
        "b.addTexture('t', 's', p)",
        // an address forged from script
        "p.addCustomTexture('t', {externalRes: 0x12345678}, 'x')",
        "p.addCustomTexture('t', {externalRes: 0x12345678n}, 'x')",
    };
    for (const char *script : scripts) {
        recording().calls.clear();
        logOf(script);
        EXPECT_EQ(recording().calls.size(), 0U) << script << ": " << recording().last();
    }
}

TEST_F(RenderModuleTest, ScriptSidePipelineBuildersHaveNoNativeObject) {
    expectAll({
        {"const pb = Object.create(render.PipelineBuilder.prototype); pb.onGlobalPipelineStateChanged()", "undefined"},
        {"Object.create(render.PipelinePassBuilder.prototype).getConfigOrder()", "undefined"},
    });
    EXPECT_NE(logOf("Object.create(render.PipelinePassBuilder.prototype).getRenderOrder(1)")
                  .find("wrong number of arguments: 1, was expecting 0"),
              std::string::npos);
}

// A builder's other bases found by its type are what a dynamic cast finds, for each place of a base
// its type holds twice and for types met in turn.
TEST(BuilderCasts, FindWhatADynamicCastFindsForEveryTypeAndPlace) {
    RecordingBuilder mock;
    render::NativeRenderPassBuilder native(nullptr, nullptr, 0, nullptr, 0);
    render::BasicRenderPassBuilder *viaFull = static_cast<render::RenderPassBuilder *>(&mock);
    render::BasicRenderPassBuilder *viaMultisample = static_cast<render::MultisampleRenderPassBuilder *>(&mock);
    ASSERT_NE(static_cast<void *>(viaFull), static_cast<void *>(viaMultisample));
    for (render::BasicRenderPassBuilder *builder : {viaFull, viaMultisample, viaMultisample,
                                                    static_cast<render::BasicRenderPassBuilder *>(&native), viaFull}) {
        EXPECT_EQ(rbind::castByType<render::MultisampleRenderPassBuilder>(builder),
                  dynamic_cast<render::MultisampleRenderPassBuilder *>(builder));
        EXPECT_EQ(rbind::castByType<const render::NativeRenderNode>(builder),
                  dynamic_cast<const render::NativeRenderNode *>(builder));
    }
}

} // namespace
} // namespace ox::test
