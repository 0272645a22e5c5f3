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

#include <deque>
#include <sstream>
#include <string>
#include <vector>

#include "bindings/auto/DeclaredMembers.h"
#include "bindings/auto/DragonBonesScriptTest.h"
#include "bindings/auto/ForwardWorldScript.h"
#include "bindings/auto/SpineScriptTest.h"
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
    // The window's texture resized from script is refused: it keeps the size of the framebuffer the
    // engine draws the window with, and the frames draw.
    {"EngineObjectsRefuseResizeFromScript",
     "var fb = win.framebuffer, color = fb.colorTextures[0], width = color.width; color.resize(width + 8, 8);",
     "[color.width === width, drew()].join()", "true,true", "gfx.Texture.resize() from script is ignored"},
    // The engine's device, from a model's update: destroy() and initialize() are refused, the frame draws.
    {"AModelUpdateDestroysTheEnginesDevice",
     "scriptModel('updateTransform', () => { gfx.DeviceManager.create().destroy(); device.initialize({}); });",
     "[calls, device.deviceName, drew()].join()", "2,Metal,true", "gfx.Device.destroy() from script is ignored"},
    // Objects the engine made and named elsewhere keep what they were made with.
    {"EngineObjectsRefuseInitializeFromScript",
     "var pass = cubeMat.getPasses()[0], fb = win.framebuffer;"
     "pass.pipelineLayout.initialize({setLayouts: []}); fb.initialize({renderPass: fb.renderPass, colorTextures: []});"
     "pass.getShaderVariant().initialize({name: 'x', stages: []});",
     "[pass.pipelineLayout.getSetLayouts().length > 0, fb.colorTextures.length, pass.getShaderVariant().name !== 'x',"
     " drew()].join()",
     "true,1,true,true", "gfx.Framebuffer.initialize() from script is ignored"},
    // A root event registering the root's listeners again: the raising under way calls only the
    // listeners it began with, so each frame calls one more than the last (1, then 2).
    {"BeforeCommitRegistersTheRootsListenersAgain",
     "var commits = 0; root._onDirectorBeforeCommit = () => { if (++commits < 100) root._registerListeners(); };",
     "[commits, drew()].join()", "3,true"},
    // A node listing itself, or an ancestor, as its children: refused with addChild's line, and
    // walks end.
    {"SetChildrenRefusesACycle",
     "var q = new jsb.Node('q'), up = tree(new jsb.Node('up'), ['mid']), mid = up.getChildByName('mid');"
     "for (const [node, list] of [[q, [q]], [mid, [up]]]) { try { node._setChildren(list); } catch (e) {} }"
     "walkWith(q, () => {}); walkWith(up, () => {});",
     "[q.getChildByName('q'), mid.getChildByName('up'), seen.join(' '), drew()].join()", ",,q up mid,true",
     "Node: q cannot become a child of itself or of its own descendant"},
    // A layout script made, named by a set it made: initialising it again would leave the set
    // pointing into what it was made with, so it is refused while named (a layout nothing names
    // takes it).
    {"InitializeOfANamedLayoutIsRefused",
     "var pass = cubeMat.getPasses()[0];"
     "var bindings = jsb.ProgramLib.getInstance().getDescriptorSetLayout(device, pass.program).bindings;"
     "var own = device.createDescriptorSetLayout({bindings}), set = device.createDescriptorSet({layout: own});"
     "own.initialize({bindings: []}); set.update();"
     "var loose = device.createDescriptorSetLayout({bindings: []}); loose.initialize({bindings});",
     "[bindings.length > 0, own.bindings.length === bindings.length, loose.bindings.length === bindings.length,"
     " drew()].join()",
     "true,true,true,true", "gfx.DescriptorSetLayout.initialize() from script is ignored: live objects"},
    // A count script sets on a model's input assembler reaches the device: a draw past what one
    // recording may draw is left out, and the rest of the frame draws at once.
    {"TwoBillionInstancesOfAModelAreNotDrawn", "box.subModels[0].inputAssembler.instanceCount = 2147483647;",
     "[box.subModels[0].inputAssembler.instanceCount, drew()].join()", "2147483647,true",
     "one recording draws at most 134217728 (vertices times instances)"},
    // Views of a light's bounds' members keep the light, and free nothing of it, once the light
    // and the bounds' views are let go of.
    {"ViewsOfALightsBoundsKeepTheLight",
     "var read = v => Array.from(new Float32Array(v.underlyingData())).join(' ');"
     "var held = [new jsb.PointLight(), new jsb.SphereLight()];"
     "(() => { for (const light of held) { light.aabb.halfExtents; light.aabb.center; } })(); collect();"
     "var ends = (() => { const p = new jsb.PointLight(), q = new jsb.SphereLight(); p.range = 2; q.size = 1;"
     "  return [p.aabb.halfExtents, p.aabb.center, q.aabb.halfExtents]; })();"
     "var before = ends.map(read).join('|'); collect(); var kept = heirs(() => new jsb.PointLight()); collect();",
     "[ends.map(read).join('|') === before, read(held[0].aabb.halfExtents) === read(held[0].aabb.halfExtents), drew()]"
     ".join()", "true,true,true"},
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

// Script replacing or ending what the frame runs on, from each kind of callback the engine makes:
// a model's update (inside the scene update), the root's events around the render, and Spine and
// DragonBones listeners (in the middleware update, outside the root's frame). The render graph's
// build callback is the render-graph tests' (MutatedFromTheBuildCallback).
struct Mutator {
    const char *name;
    const char *act;
    const char *check;
    const char *expected;
    const char *logged;
};
const Mutator MUTATORS[] = {
    {"ReplacesThePipeline", "const next = new nr.ForwardPipeline(); next.initialize({}); root.setRenderPipeline(next);",
     "[root.pipeline !== null, drew()].join()", "true,true", nullptr},
    {"DestroysTheDevice", "gfx.DeviceManager.create().destroy();", "[device.deviceName, drew()].join()", "Metal,true",
     "gfx.Device.destroy() from script is ignored"},
    {"DestroysTheRoot", "root.destroy();", "[root.scenes.length, root.pipeline].join()", "0,", nullptr},
};
struct CallbackKind {
    const char *name;
    const char *arm; // `ACT` stands for the mutator
};
const CallbackKind CALLBACK_KINDS[] = {
    {"FromAModelUpdate", "scriptModel('updateUBOs', () => { ACT });"},
    {"FromBeforeCommit", "onEvent.BeforeCommit = () => { ACT };"},
    {"FromBeforeRender", "onEvent.BeforeRender = () => { ACT };"},
    {"FromAfterRender", "onEvent.AfterRender = () => { ACT };"},
    {"FromASpineListener",
     "var tex = new middleware.Texture2D(); tex.setPixelsWide(64); tex.setPixelsHigh(32);"
     "spine.initSkeletonData('hero', JSON.stringify({skeleton: {spine: '3.8.99'}, bones: [{name: 'root'}],"
     "  slots: [{name: 'a', bone: 'root', attachment: 'quad'}],"
     "  skins: [{name: 'default', attachments: {a: {quad: {width: 16, height: 16}}}}],"
     "  animations: {walk: {bones: {root: {rotate: [{time: 0, angle: 0}, {time: 1, angle: 90}]}}}}}),"
     "  ATLAS, {'hero.png': tex}, 1);"
     "var anim = new spine.SkeletonAnimation(); spine.initSkeletonRenderer(anim, 'hero');"
     "anim.setStartListener(() => { ACT }); anim.setAnimation(0, 'walk', false); anim.update(0.1);"},
    {"FromADragonBonesEvent",
     "var display = build(), arm = display.armature(); factory.add(arm);"
     "['start', 'complete'].forEach(t => display.addDBEventListener(t, () => {}));"
     "display.setDBEventCallback(() => { ACT }); arm.getAnimation().play('wave', 1);"
     "for (let i = 0; i < 10; ++i) factory.update(0.05);"},
};

std::vector<LifetimeCase> mutatorCases() {
    static std::deque<std::string> texts; // what the cases point at
    std::vector<LifetimeCase> cases;
    for (const Mutator &m : MUTATORS) {
        for (const CallbackKind &k : CALLBACK_KINDS) {
            std::string arm = k.arm;
            arm.replace(arm.find("ACT"), 3, m.act);
            const std::string &name = texts.emplace_back(std::string(m.name) + k.name);
            const std::string &script = texts.emplace_back(arm);
            cases.push_back({name.c_str(), script.c_str(), m.check, m.expected, m.logged});
        }
    }
    return cases;
}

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
    // The skeletons' managers end after script, before the device.
    void beforeDeviceGoes() override {
        SkeletonDataMgr::destroyInstance();
        dragonBones::ArmatureCacheMgr::destroyInstance();
        dragonBones::OXFactory::destroyFactory();
        middleware::MiddlewareManager::destroyInstance();
        ForwardFrameMetal::beforeDeviceGoes();
    }
};

TEST_P(ScriptLifetime, TheCaseSurvivesAndTheFramesDraw) {
    const LifetimeCase &c = GetParam();
    eval(FORWARD_WORLD);
    eval(HELPERS);
    eval(DRAGONBONES_FIXTURE); // parses its atlas, so SPINE_ATLAS may take the name after it
    eval(SPINE_ATLAS);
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
INSTANTIATE_TEST_SUITE_P(Mutators, ScriptLifetime, ::testing::ValuesIn(mutatorCases()),
                         [](const auto &info) { return std::string(info.param.name); });

// Every class whose objects refuse, when the engine made them, the members that would free or
// replace their state (the declarations' engineMade lists): each such member called from script
// on an object the engine made and handed out is refused with its line, and the frames still draw.
// A class with no engine-made object in reach of this world says why.
constexpr const char *ENGINE_MADE = R"(
    var pass = cubeMat.getPasses()[0], sub = box.subModels[0], fb = win.framebuffer;
    var ENGINE_MADE = {
        'gfx.Device': () => device,
        'gfx.Buffer': () => sub.inputAssembler.vertexBuffers[0],
        'gfx.CommandBuffer': () => device.commandBuffer,
        'gfx.DescriptorSet': () => pass.descriptorSet,
        'gfx.DescriptorSetLayout': () => jsb.ProgramLib.getInstance().getDescriptorSetLayout(device, pass.program),
        'gfx.Framebuffer': () => fb,
        'gfx.InputAssembler': () => sub.inputAssembler,
        'gfx.PipelineLayout': () => pass.pipelineLayout,
        'gfx.PipelineState': () => nr.PipelineStateManager.getOrCreatePipelineState(pass, pass.getShaderVariant(),
                                                                                    fb.renderPass, sub.inputAssembler),
        'gfx.QueryPool': () => device.getQueryPool(),
        'gfx.Queue': () => device.queue,
        'gfx.RenderPass': () => fb.renderPass,
        'gfx.Shader': () => pass.getShaderVariant(),
        'gfx.Swapchain': 'the windows of this world are off-screen: it has no swapchain',
        'gfx.Texture': () => fb.colorTextures[0],
    };
    var ARGS = {initialize: [{}], destroy: [], destroySurface: [], reset: []};
    var MANUAL_ARGS = {'gfx.Buffer': [{}, false], 'gfx.Texture': [{}, false]};
    var RESIZE_ARGS = {'gfx.Buffer': [16], 'gfx.Texture': [8, 8], 'gfx.Swapchain': [8, 8, 0]};
    var refusedMembers = [], unlisted = [];
    for (const table of TABLES.flat()) {
        if (!table.engineMade) continue;
        const made = ENGINE_MADE[table.c];
        if (made === undefined) { unlisted.push(table.c); continue; }
        if (typeof made === 'string') continue;
        let object = null;
        try { object = made(); } catch (e) { unlisted.push(table.c + ': ' + e); continue; }
        if (!object) { unlisted.push(table.c + ': none'); continue; }
        for (const member of table.engineMade) {
            const args = member === 'initialize' && MANUAL_ARGS[table.c] || member === 'resize' && RESIZE_ARGS[table.c] ||
                         ARGS[member];
            try { object[member](...args); refusedMembers.push(table.c + '.' + member); } catch (e) {
                unlisted.push(table.c + '.' + member + ': ' + e);
            }
        }
    }
)";

class EngineMadeObjects : public ForwardFrameMetal {
protected:
    void SetUp() override {
        throughRenderThread = true;
        ForwardFrameMetal::SetUp();
    }
};

TEST_F(EngineMadeObjects, RefuseEveryMemberThatFreesOrReplacesTheirState) {
    if (HasFatalFailure()) return;
    eval(FORWARD_WORLD);
    eval(HELPERS);
    eval("var TABLES = " + declaredMemberTables() + ";");
    std::string log = logOf("frame(1);");
    log += logOf(ENGINE_MADE);
    log += logOf("frame(2); frame(3);");
    EXPECT_EQ(text("unlisted.join()"), "") << "classes with engine-made objects the fixture does not name, or failed";
    const std::string refused = text("refusedMembers.join(' ')");
    EXPECT_THAT(refused, HasSubstr("gfx.Device.destroy")) << log;
    EXPECT_THAT(refused, HasSubstr("gfx.Texture.initialize"));
    std::istringstream members(refused);
    for (std::string member; members >> member;) {
        EXPECT_THAT(log, HasSubstr(member + "() from script is ignored")) << member;
    }
    EXPECT_THAT(log, Not(HasSubstr("Failed to invoke"))) << log;
    EXPECT_EQ(text("[fb.colorTextures.length, pass.pipelineLayout.getSetLayouts().length > 0, drew()].join()"),
              "1,true,true");
}

} // namespace
} // namespace ox::test
