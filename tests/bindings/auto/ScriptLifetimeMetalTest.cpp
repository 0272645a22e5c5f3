// Script changing, at the worst moment, what the engine walks or names: models of script type whose
// updates remove themselves, add models, remove the others or end their scene; walk callbacks and
// root events doing the same; objects named by live gfx objects or handed out by the engine
// destroyed from script; a refused sub-model given a material; Spine attachments copied from
// records script lets go of. Each case runs in the forward world script built, through the render
// thread on the Metal device (lavapipe in CI) with validation on, then draws two frames and reads
// what the case left. A use of what a case let go of shows in any build, not only as a sanitizer
// report: through counts (the updates a model of script type is given, the cameras alive) and
// through objects made to take the memory a collection freed.
#include <gmock/gmock.h>

#include <string>

#include "bindings/auto/ForwardWorldScript.h"
#include "scene/Camera.h"
#include "script/jswrapper/v8/JSBClassType.h"

namespace ox::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Helpers over the forward world: a model of script type whose `hook` (updateTransform or
// updateUBOs) runs `act` once before the engine's own update; cube models to add; the frames.
constexpr const char *HELPERS = R"(
    var collect = () => { __jsb_gc__(); __jsb_gc__(); };
    var calls = 0;
    function extraCube(at) {
        return model(cube(), cubeMat, at, {x: -0.5, y: -0.5, z: -0.5}, {x: 0.5, y: 0.5, z: 0.5});
    }
    // Listed first, so that whatever it does to the list moves the models the walk has yet to reach.
    function scriptModel(hook, act) {
        const m = extraCube([1.5, 0.5, -1]);
        for (const other of [box, floor]) { rs.removeModel(other); rs.addModel(other); }
        m.type = 3;
        m[hook] = function (stamp) {
            if (!calls++) act(this);
            jsb.Model.prototype[hook].call(this, stamp);
        };
        m._registerListeners();
        return m;
    }
    function addCubes() { for (let i = 0; i < 16; ++i) extraCube([-1.5 + i * 0.2, 1.5, -2]); }
    // A model of script type listed last in `scene`, counting the updates it is given: once its
    // scene has ended it must be given none.
    function watcher(scene) {
        const w = extraCube([-1.5, 0.5, -1]);
        if (scene !== rs) { rs.removeModel(w); scene.addModel(w); }
        w.type = 3;
        w.updates = 0;
        for (const hook of ['updateTransform', 'updateUBOs']) {
            w[hook] = function (stamp) { ++this.updates; jsb.Model.prototype[hook].call(this, stamp); };
        }
        w._registerListeners();
        return w;
    }
    function endScene() { root.destroyScene(rs); rs = null; box = null; floor = null; collect(); }
    // A tree of named nodes under `top`, and the names a walk of it visits, with what a
    // callback threw.
    function tree(top, names) { for (const n of names) top.addChild(new jsb.Node(n)); return top; }
    var seen = [];
    function walkWith(top, act) {
        top.walk(n => { seen.push(n.name); try { act(n); } catch (e) { seen.push('threw ' + e); } });
    }
    // The root's events, each running `act` once when set.
    var onEvent = {};
    for (const e of ['BeforeCommit', 'BeforeRender', 'AfterRender', 'PipelineChanged']) {
        root['_onDirector' + e] = () => { const act = onEvent[e]; onEvent[e] = null; if (act) act(); };
    }
    root._registerListeners();
    // The native cameras alive when the first frame ended: one script let go of during the frame is
    // still held by it then.
    var camerasAtTheEnd = -1;
    onEvent.AfterRender = () => { camerasAtTheEnd = __camerasAlive(); };
    var drew = () => pixels.some(v => v !== 0);
    // Objects made after a collection take the memory it freed: what still names a freed object
    // then reads one of them.
    var heirs = make => { const made = []; for (let i = 0; i < 64; ++i) made.push(make()); return made; };
    var meshHeirs = () => heirs(() => new spine.MeshAttachment('heir'));
)";

struct LifetimeCase {
    const char *name;
    const char *script; // run once the world is built: arms the case
    const char *check;  // read after two frames
    const char *expected;
    const char *logged{nullptr}; // a refusal the case makes, the one error it may log
};

// A case whose check reads `drew()` holds the frame to a drawn picture.
const LifetimeCase CASES[] = {
    // Models of script type change the scene's model list from inside its update.
    {"UpdateTransformRemovesItsModel", "scriptModel('updateTransform', m => rs.removeModel(m));",
     "[calls, rs.models.length, drew()].join()", "1,2,true"},
    {"UpdateTransformAddsModels", "scriptModel('updateTransform', addCubes);", "[calls, rs.models.length, drew()].join()",
     "2,19,true"},
    {"UpdateTransformRemovesTheOthers", "scriptModel('updateTransform', () => { rs.removeModel(box); rs.removeModel(floor); });",
     "[calls, rs.models.length, drew()].join()", "2,1,true"},
    // A model after the one ending the scene is not updated; a scene after it is.
    {"UpdateTransformEndsTheScene",
     "scriptModel('updateTransform', endScene); var late = watcher(rs), next = watcher(root.createScene({name: 'next'}));",
     "[calls, root.scenes.length, late.updates, next.updates].join()", "1,1,0,2"},
    {"UpdateUBOsRemovesItsModel", "scriptModel('updateUBOs', m => rs.removeModel(m));",
     "[calls, rs.models.length, drew()].join()", "1,2,true"},
    {"UpdateUBOsAddsModels", "scriptModel('updateUBOs', addCubes);", "[calls, rs.models.length, drew()].join()",
     "2,19,true"},
    {"UpdateUBOsRemovesTheOthers", "scriptModel('updateUBOs', () => { rs.removeModel(box); rs.removeModel(floor); });",
     "[calls, rs.models.length, drew()].join()", "2,1,true"},
    {"UpdateUBOsEndsTheScene",
     "scriptModel('updateUBOs', endScene); var late = watcher(rs), next = watcher(root.createScene({name: 'next'}));",
     "[calls, root.scenes.length, late.updates, next.updates].join()", "1,1,0,2"},
    // A walk callback changes the tree it walks: every node still in it is visited once.
    {"WalkRemovesTheNodeVisited",
     "var top = tree(new jsb.Node('top'), ['a', 'b', 'c']); walkWith(top, n => { if (n.name === 'a') n.removeFromParent(); });",
     "[seen.join(' '), top.getChildByName('a')].join()", "top a b c,"},
    {"WalkAddsNodes",
     "var top = tree(new jsb.Node('top'), ['a']);"
     "walkWith(top, n => { if (n.name === 'a') { n.addChild(new jsb.Node('a1')); top.addChild(new jsb.Node('b')); } });",
     "seen.join(' ')", "top a a1"},
    {"WalkRemovesAnEarlierSibling",
     "var top = tree(new jsb.Node('top'), ['a', 'b', 'c']);"
     "walkWith(top, n => { if (n.name === 'b') { top.getChildByName('a').removeFromParent(); collect(); } });",
     "seen.join(' ')", "top a b c"},
    // Root events around the pipeline's render end the camera it is about to draw, or its scene,
    // and let go of them. The camera ended here is held by its window alone (not by the scene's
    // list, whose script object would keep it): once ended and collected only the frame holds it.
    {"BeforeCommitEndsTheCamera",
     "var eye = root.createCamera(); eye.initialize({name: 'eye', node: camNode, projection: 1, window: win, priority: 1});"
     "eye.attachToScene(rs);"
     "function endEye() { eye.destroy(); eye = null; }" // returned: its frame no longer names the camera
     "onEvent.BeforeCommit = () => { endEye(); collect(); };",
     "[win.cameras.length, drew(), camerasAtTheEnd, __camerasAlive()].join()", "1,true,2,1"},
    // Disabled once collected for the frame, and given a clear colour of its own: the frame leaves
    // it out, so nothing of that colour is drawn.
    {"BeforeCommitDisablesTheCamera",
     "onEvent.BeforeCommit = () => { cam.clearColor = {x: 1, y: 0, z: 0, w: 1}; cam.enabled = false; };",
     "[pixels.some((v, i) => i % 4 === 0 && v === 255 && pixels[i + 1] === 0 && pixels[i + 2] === 0),"
     " win.cameras.length].join()",
     "false,1"},
    {"BeforeRenderEndsTheScene",
     "onEvent.BeforeRender = () => { endScene(); cam = null; collect(); };"
     "var frameWithCamera = frame; frame = n => cam ? frameWithCamera(n) : root.frameMove(1 / 60, n);",
     "[root.scenes.length, win.cameras.length, camerasAtTheEnd, __camerasAlive()].join()", "0,0,1,0"},
    // Objects a live pipeline state names, destroyed and let go of: the state keeps them until it
    // ends, and a frame drawing the cube with it on the render thread binds them.
    {"APipelineStateKeepsTheShaderAndLayoutScriptDestroyed",
     "var pass = cubeMat.getPasses()[0], sub = box.subModels[0], variant = pass.getShaderVariant();"
     "var shader = device.createShader({name: 'own', stages: variant.stages, attributes: variant.attributes,"
     "  blocks: variant.blocks, samplerTextures: variant.getSamplerTextures()});"
     "var layout = device.createPipelineLayout({setLayouts: pass.pipelineLayout.getSetLayouts()});"
     "var pso = device.createPipelineState({shader, pipelineLayout: layout, renderPass: win.framebuffer.renderPass,"
     "  inputState: {attributes: shader.attributes}, primitive: 7});"
     "shader.destroy(); layout.destroy(); shader = layout = null; collect();"
     "var drawWithOwnState = () => {"
     "  const cmd = device.commandBuffer, fb = win.framebuffer;"
     "  device.acquire([]); cmd.begin();"
     "  cmd.beginRenderPass(fb.renderPass, fb, {x: 0, y: 0, width: 256, height: 256}, [{x: 0, y: 0, z: 0, w: 1}], 1, 0);"
     "  cmd.bindPipelineState(pso); cmd.bindDescriptorSet(0, fp.descriptorSet);"
     "  cmd.bindDescriptorSet(1, pass.descriptorSet); cmd.bindDescriptorSet(2, sub.descriptorSet);"
     "  cmd.bindInputAssembler(sub.inputAssembler); cmd.draw(sub.inputAssembler);"
     "  cmd.endRenderPass(); cmd.end(); device.flushCommands([cmd]); device.queue.submit([cmd]); device.present();"
     "};"
     "var frameWithoutOwnState = frame; frame = n => { frameWithoutOwnState(n); drawWithOwnState(); };",
     "[pso.shader.name, pso.getPipelineLayout().getSetLayouts().length > 0, drew()].join()", "own,true,true"},
    // Objects the engine made and handed to script: destroy() from script is refused, the frame draws.
    {"EngineObjectsRefuseDestroyFromScript",
     "var pass = cubeMat.getPasses()[0]; pass.pipelineLayout.destroy(); pass.getShaderVariant().destroy();"
     "jsb.ProgramLib.getInstance().getDescriptorSetLayout(device, pass.program).destroy();"
     "win.framebuffer.destroy(); box.subModels[0].inputAssembler.destroy(); collect();",
     "[pass.pipelineLayout.getSetLayouts().length > 0, pass.getShaderVariant().attributes.length > 0, drew()].join()",
     "true,true,true", "gfx.PipelineLayout.destroy() from script is ignored"},
    // A refused sub-model keeps its slot, empty: given a material it has passes but nothing to draw
    // with, and every draw path leaves it out.
    {"ARefusedSubModelIsNotDrawn",
     "var m = new jsb.Model(); m.node = m.transform = new jsb.Node(); m.initialize(); m.initSubModel(0, null, cubeMat);"
     "m.createBoundingShape({x: -1, y: -1, z: -1}, {x: 1, y: 1, z: 1}); rs.addModel(m); m.setSubModelMaterial(0, cubeMat);",
     "[m.subModels.length, m.subModels[0].passes.length > 0, m.subModels[0].descriptorSet, drew()].join()",
     "1,true,,true", "initialize needs a sub-mesh"},
    // Spine attachments keep what their copies were given by the records they copied. The records
    // copied are made and let go of inside a function that has returned, so nothing but the copies
    // can keep them.
    {"ACopiedAttachmentKeepsTheDeformAttachment",
     "var b = new spine.MeshAttachment('b'); (() => new spine.MeshAttachment('a').copyTo(b))(); collect();"
     "var kept = meshHeirs();",
     "b.deformAttachment.name", "a"},
    {"ALinkedMeshKeepsItsParent",
     "var c = (() => new spine.MeshAttachment('a').newLinkedMesh())(); collect(); var kept = meshHeirs();",
     "[c.getParentMesh().name, c.deformAttachment.name].join()", "a,a"},
    {"ACopyOfALinkedMeshKeepsItsParent",
     "var d = (() => new spine.MeshAttachment('a').newLinkedMesh().copy())(); collect(); var kept = meshHeirs();",
     "[d.getParentMesh().name, d.deformAttachment.name].join()", "a,a"},
};

// The engine's cameras, counted while they live: script reads the count as __camerasAlive().
class CountedCamera : public scene::Camera {
public:
    explicit CountedCamera(gfx::Device *device) : scene::Camera(device) { ++alive; }
    ~CountedCamera() override { --alive; }
    static inline int32_t alive{0};
};

class ScriptLifetime : public ForwardFrameMetal, public ::testing::WithParamInterface<LifetimeCase> {
protected:
    void SetUp() override {
        throughRenderThread = true; // as the program runs
        ForwardFrameMetal::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(text("device.deviceName"), "Metal");
        services::renderServices().newCamera = [](gfx::Device *device) -> services::Camera * {
            return new CountedCamera(device);
        };
        JSBClassType::registerClass<CountedCamera>(JSBClassType::findClass<scene::Camera>(nullptr));
        engine->getGlobalObject()->defineFunction("__camerasAlive", [](const v8::FunctionCallbackInfo<v8::Value> &info) {
            info.GetReturnValue().Set(CountedCamera::alive);
        });
    }
};

TEST_P(ScriptLifetime, TheCaseSurvivesAndTheFramesDraw) {
    const LifetimeCase &c = GetParam();
    eval(FORWARD_WORLD);
    eval(HELPERS);
    // Apart: a script still running keeps what it last touched, which collection must be free to take.
    std::string log = logOf(c.script);
    log += logOf("frame(1); frame(2);");
    EXPECT_THAT(log, Not(HasSubstr("[SE_ERROR]"))) << log; // no script exception
    if (c.logged) {
        EXPECT_THAT(log, HasSubstr(c.logged));
    } else {
        EXPECT_THAT(log, Not(HasSubstr("[ERROR]"))) << log;
    }
    EXPECT_EQ(text(c.check), c.expected) << c.script;
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptLifetime, ::testing::ValuesIn(CASES),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace ox::test
