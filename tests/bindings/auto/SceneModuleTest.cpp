// The scene binding module from script through the real engine: registration, nodes, scenes,
// scene globals and layer masks.
#include <string>
#include <typeinfo>

#include <gmock/gmock.h>

#include "bindings/auto/ModuleScriptTest.h"
#include "bindings/auto/SceneClassNames.h"
#include "script/jswrapper/v8/JSBClassType.h"
#include "bindings/manual/internal/ModulePlaces.h"
#include "3d/BakedSkinningModel.h"
#include "core/Root.h"
#include "shading/programs/ProgramLib.h"
#include "shading/programs/ProgramRecords.h"
#include "scene/MaterialInstance.h"
#include "scene/PunctualLights.h"
#include "scene/SceneServices.h"

namespace ox::test {
namespace {

using ::testing::HasSubstr;
using ::testing::AllOf;
using ::testing::Not;

class SceneModule : public ModuleScriptTest {
protected:
    void SetUp() override {
        ModuleScriptTest::SetUp();
        // The scene library makes the scene-wide records of new scene globals.
        scene::installSceneServices();
    }
};

TEST_F(SceneModule, RegistersItsClassesInOrderWithTheirParents) {
    expectAll({
        {"const own = Object.keys(jsb).filter(k => jsb[k] && jsb[k].__isJSB);"
         "own.slice(own.indexOf('Layers'), own.indexOf('Octree') + 1).join()",
         "Layers,Node,Scene,SceneGlobals,Root,IMacroPatch,Light,LODData,LODGroup,Fog,FogInfo,ShadowsInfo,Shadows,"
         "SkyboxInfo,Skybox,SkinInfo,Skin,PostSettingsInfo,PostSettings,DirectionalLight,SpotLight,SphereLight,"
         "PointLight,RangedDirectionalLight,Model,IInstancedAttributeBlock,SubModel,PassDynamicsValue,IBlockRef,Pass,"
         "IRaycastResult,IRenderSceneInfo,RenderScene,IRenderWindowInfo,RenderWindow,ICameraInfo,Camera,Ambient,"
         "AmbientInfo,ReflectionProbe,PassInstance,IMaterialInstanceInfo,MaterialInstance,MorphModel,SkinningModel,"
         "BakedSkinningModel,IDefineRecord,IMacroInfo,IProgramInfo,ProgramLib,OctreeInfo,BBox,OctreeNode,Octree"},
        // UserData lives only on the Node constructor.
        {"[typeof jsb.Node.UserData, jsb.Node.UserData.__isJSB, 'UserData' in jsb].join()", "function,true,false"},
        {"const d = Object.getOwnPropertyDescriptor(jsb.Node, '__isJSB'); [d.value, d.writable, d.enumerable, d.configurable].join()",
         "true,false,false,false"},
        {"[new jsb.Node() instanceof jsb.OXObject, new jsb.Scene() instanceof jsb.Node,"
         " new jsb.SpotLight() instanceof jsb.Light, new jsb.SkinningModel() instanceof jsb.MorphModel,"
         " new jsb.BakedSkinningModel() instanceof jsb.Model, jsb.MaterialInstance.prototype instanceof jsb.Material,"
         " jsb.PassInstance.prototype instanceof jsb.Pass, new jsb.IDefineRecord() instanceof jsb.IDefineInfo,"
         " new jsb.IProgramInfo() instanceof jsb.IShaderInfo].join()",
         "true,true,true,true,true,true,true,true,true"},
    });
}

// Properties (accessors on the prototype), methods and static functions of the module's classes
// as it registers them, before any hand-written binding adds to its prototypes.
TEST_F(SceneModule, RegistersEveryMemberOfItsClasses) {
    engine->cleanup();
    // The restarted engine forgets its classes when it ends, as the full registration does.
    engine->addAfterCleanupHook([] { ::JSBClassType::jsbClassTypeMap.clear(); });
    for (const auto &place : jsb_internal::modulePlaces()) {
        if (place.registrar) engine->addRegisterCallback(place.registrar);
        if (std::string_view(place.name) == "register_all_scene") break;
    }
    ASSERT_TRUE(engine->start());
    eval(SCENE_CLASS_NAMES);
    const std::string totals = text(R"(
let props = 0, methods = 0, statics = 0;
for (const name of sceneClassNames) {
  const C = sceneClass(name);
  for (const key of Object.getOwnPropertyNames(C.prototype)) {
    const d = Object.getOwnPropertyDescriptor(C.prototype, key);
    if (d.get || d.set) props++;
    else if (key !== 'constructor' && typeof d.value === 'function') methods++;
  }
  for (const key of Object.getOwnPropertyNames(C)) {
    if (key !== 'prototype' && key !== 'UserData' && typeof Object.getOwnPropertyDescriptor(C, key).value === 'function') statics++;
  }
}
[props, methods, statics].join('/'))");
    EXPECT_EQ(totals, "415/371/23");
}

TEST_F(SceneModule, NodeConstructionAndIdentity) {
    expectAll({
        {"[new jsb.Node().name, new jsb.Node(42).name, new jsb.Node(null).name].join('|')", "New Node|42|New Node"},
        // A node returned twice is one script object; a scene comes back with its own class.
        {"const p = new jsb.Node('p'); const c = new jsb.Node('c'); p.addChild(c);"
         "[c.getParent() === p, p.getChildByName('c') === c, c.getScene() === null].join()",
         "true,true,true"},
        {"const sc = new jsb.Scene('s'); const k = new jsb.Node('k'); k.setParent(sc);"
         "[k.getParent() === sc, k.getParent() instanceof jsb.Scene].join()",
         "true,true"},
        {"const bare = Object.create(jsb.Node.prototype); String(bare.getParent())", "undefined"},
    });
    EXPECT_EQ(logOf("bare.getChildByName({})"), "");
    EXPECT_THAT(logOf("new jsb.Node({})"), HasSubstr("Illegal arguments for construction of Node"));
    EXPECT_THAT(logOf("new jsb.Node(1, 2)"), HasSubstr("Illegal arguments for construction of Node"));
    EXPECT_THAT(logOf("new jsb.Scene(1, 2)"), HasSubstr("Illegal arguments for construction of Scene"));
    EXPECT_THAT(logOf("p.getParent(1)"), HasSubstr("wrong number of arguments: 1, was expecting 0"));
}

TEST_F(SceneModule, NodeHierarchyAndWalks) {
    eval("const n = new jsb.Node('N'); const a = new jsb.Node('A'); const b = new jsb.Node('B');"
         "const c = new jsb.Node('C'); n.addChild(a); n.addChild(b); b.addChild(c);");
    expectAll({
        {"const seen = []; n.walk(function (x) { seen.push(x.name + (this === n)); }); seen.join()",
         "Ntrue,Atrue,Btrue,Ctrue"},
        {"const post = []; n.walk(null, x => post.push(x.name)); post.join()", "A,C,B,N"},
        // A callback that throws ends its own call; the walk goes on and its caller sees nothing.
        {"const after = []; n.walk(x => { if (x.name === 'A') throw new Error('walk'); after.push(x.name); }); after.join()",
         "N,B,C"},
        {"a.isChildOf(n) && c.isChildOf(n) && !n.isChildOf(c)", "true"},
        {"n.removeChild(c); c.getParent() === b", "true"},
        {"n.insertChild(new jsb.Node('D'), 0); n.getChildByPath('D').getSiblingIndex()", "0"},
        {"n.getChildByPath('B/C') === c", "true"},
        {"c.getPathInHierarchy()", "B/C"},
        {"b._setChildren(null); [b.getChildByName('C') === null, c.getParent() === b].join()", "true,true"},
    });
    EXPECT_THAT(logOf("n.walk(5)"), HasSubstr("js_ox_Node_walk__SWIG_0"));
    EXPECT_THAT(logOf("n.walk(() => {}, () => {}, () => {})"), HasSubstr("wrong number of arguments: 3"));
    EXPECT_THAT(logOf("b._setChildren({})"), HasSubstr("failed to convert to oxstd::vector"));
}

// Script may hand any value where a node belongs: absent nodes and cycles are refused, nothing
// reaches the engine.
TEST_F(SceneModule, HierarchyTakesNoNodeAndRefusesCycles) {
    eval("const r = new jsb.Node('r'); const k = new jsb.Node('k'); r.addChild(k);");
    // No node (null, undefined) is taken as the pointer rule gives it: a child that is none is
    // neither added, inserted nor removed, and no scene is set.
    EXPECT_EQ(logOf("r.addChild(null); r.insertChild(undefined, 0); r.removeChild(null); jsb.Node.setScene(null)"), "");
    EXPECT_EQ(text("[r.getChildByName('k') === k, k.getParent() === r, jsb.Node.prototype.getChildByPath.call(r, 'k') === k].join()"),
              "true,true,true");
    expectLogged({
        {"r.modifyParent(k)", "Failed to invoke js_ox_Node_modifyParent"},
        {"r.modifyParent(r)", "Failed to invoke js_ox_Node_modifyParent"},
        {"r._parentInternal = k", "Failed to invoke js_ox_Node__parentInternal_set"},
        {"r.addChild(new jsb.SceneGlobals())", "Failed to invoke js_ox_Node_addChild"},
        {"r._setChildren([k, null])", "Failed to invoke js_ox_Node__setChildren"},
    });
    expectAll({
        {"[r.getParent() === null, k.getParent() === r, r.getChildByName('k') === k].join()", "true,true,true"},
        // A parent outside the subtree is taken as is.
        {"const o = new jsb.Node('o'); k.modifyParent(o); k.getParent() === o", "true"},
    });
}

TEST_F(SceneModule, NodeStateAndFlags) {
    expectAll({
        {"const m = new jsb.Node(); m._mobility = 300; m._mobility", "44"},
        {"m.hasChangedFlags = 5; const f = m.hasChangedFlags; jsb.Node.resetHasChangedFlags(); [f, m.hasChangedFlags].join()",
         "5,0"},
        {"m._persistNode = true; m.isSkipTransformUpdate = true; m._persistNode = false; [m._persistNode, m.isSkipTransformUpdate].join()",
         "false,true"},
        {"String(m.matrix)", "undefined"},
        {"m.setLayer(8); m.getLayer()", "8"},
        {"m.setPositionInternal(1, 2, 3, true); m.setPositionInternal(4, 5, true); m.setScaleInternal(2, 2, 2, false); m.updateWorldTransform();"
         "const q = m.inverseTransformPoint({x: 4, y: 5, z: 3});"
         "[q instanceof jsb.Vec3, q !== m.inverseTransformPoint({x: 0})].join()",
         "true,true"},
        {"m._id = 7; [m._id, m.uuid].join()", "7,7"},
        // A value that is no text empties the id, as a write in place would, and fails.
        {"m._id = {}; '[' + m._id + ']'", "[]"},
        {"m.setStatic(true); m._setColorDirty(true); [m.isStatic(), m._isColorDirty()].join()", "true,true"},
    });
}

TEST_F(SceneModule, LayerMasks) {
    expectAll({
        {"[jsb.Layers.makeMaskInclude([1, 2, 8]), jsb.Layers.makeMaskExclude([1, 2, 8])].join()", "11,4294967284"},
        {"[jsb.Layers.makeMaskInclude([]), jsb.Layers.makeMaskExclude([]), jsb.Layers.makeMaskInclude(null)].join()",
         "0,4294967295,0"},
        {"String(new jsb.Layers().constructor === jsb.Layers)", "true"},
    });
    EXPECT_THAT(logOf("jsb.Layers.makeMaskInclude({})"), HasSubstr("failed to convert to oxstd::vector"));
}

TEST_F(SceneModule, SceneGlobalsHandOutTheirRecords) {
    expectAll({
        {"const g = new jsb.SceneGlobals(1, 2, 3); const fi = g.getFogInfo();"
         "[fi instanceof jsb.FogInfo, fi === g.getFogInfo(), g.getAmbientInfo() instanceof jsb.AmbientInfo,"
         " g.getShadowsInfo() instanceof jsb.ShadowsInfo, g.getOctreeInfo() instanceof jsb.OctreeInfo].join()",
         "true,true,true,true,true"},
        {"g.setFogInfo(null); String(g.getFogInfo())", "null"},
        {"const own = new jsb.FogInfo(); g.setFogInfo(own); g.getFogInfo() === own", "true"},
        {"g.bakedWithHighpLightmap = 1; [g.bakedWithHighpLightmap, g.bakedWithStationaryMainLight].join()", "true,false"},
        {"const s2 = new jsb.Scene(); [s2.getSceneGlobals() instanceof jsb.SceneGlobals, s2.autoReleaseAssets].join()", "true,false"},
        {"s2.setSceneGlobals(g); s2.getSceneGlobals() === g", "true"},
    });
    EXPECT_THAT(logOf("g.setFogInfo(new jsb.SkinInfo())"), HasSubstr("Failed to invoke js_ox_SceneGlobals_setFogInfo"));
    EXPECT_THAT(logOf("s2._activate(1, 2)"), HasSubstr("wrong number of arguments: 2"));
}

using RenderSceneModule = ModuleScriptTest;

TEST_F(RenderSceneModule, ScenesListTheirObjectsAndHandOutBigIntIds) {
    expectAll({
        {"const rs = new jsb.RenderScene(); rs.initialize({name: 'main'}); rs.name", "main"},
        {"rs.initialize(new jsb.IRenderSceneInfo()); rs.name", ""},
        {"[typeof rs.generateModelId(), rs.generateModelId()].join()", "bigint,1"},
        {"const cam = new jsb.Camera(null); rs.addCamera(cam); const l1 = rs.cameras, l2 = rs.cameras;"
         "[l1 !== l2, l1[0] === cam, l2[0] === cam, l1.length].join()",
         "true,true,true,1"},
        {"const pl = new jsb.PointLight(); rs.addPointLight(pl); rs.pointLights[0] === pl", "true"},
        {"String(rs.getMainLight()) + String(rs.getOctree())", "nullnull"},
        {"rs.removeCameras(); rs.cameras.length", "0"},
    });
    // Objects of another class are refused before the scene sees them.
    EXPECT_THAT(logOf("rs.addCamera(new jsb.PointLight())"), HasSubstr("Failed to invoke js_ox_scene_RenderScene_addCamera"));
    EXPECT_THAT(logOf("rs.addModel(new jsb.Node())"), HasSubstr("Failed to invoke js_ox_scene_RenderScene_addModel"));
    EXPECT_THAT(logOf("rs.initialize(5)"), HasSubstr("Error processing arguments"));
    EXPECT_EQ(text("rs.pointLights.length"), "1");
}

TEST_F(RenderSceneModule, CameraRecordsAndSettings) {
    expectAll({
        {"const info = new jsb.ICameraInfo();"
         "[info.name, info.projection, info.priority, info.cameraType, info.trackingType, info.usage, info.targetDisplay, info.pipeline].join('|')",
         "|0|0|-1|0|100||"},
        {"info.targetDisplay = 2; info.pipeline = 'fwd'; const a = [info.targetDisplay, info.pipeline].join();"
         "info.targetDisplay = null; [a, info.targetDisplay].join('|')",
         "2,fwd|"},
        {"const c = new jsb.Camera(null); const n = new jsb.Node('eye');"
         "[c.initialize({name: 'cam', node: n, priority: 3}), c.name, c.node === n, c.priority, c.projectionType].join()",
         "true,cam,true,3,0"},
        {"c.fov = 1; c.nearClip = 0.5; [c.fov, c.nearClip].join()", "1,0.5"},
        {"c.viewport = {x: 0.5, y: 0, width: 0.5, height: 1}; const v = c.viewport; [v.x, v.width, v !== c.viewport].join()",
         "0.5,0.5,true"},
        // The position is the camera's own: a write through the view reaches the next read.
        {"c.position = {x: 1, y: 2, z: 3}; new Float32Array(c.position.underlyingData())[0] = 7;"
         "Array.from(new Float32Array(c.position.underlyingData())).join()",
         "7,2,3"},
        {"c.clearStencil = 65537.5; c.clearStencil", "65537"},
        {"c.clearStencil = NaN; c.clearStencil", "0"},
        {"String(c.geometryRenderer)", "undefined"},
        {"[jsb.Camera.getStandardLightMeterScale(), Math.fround(1 / 38400) === jsb.Camera.getStandardExposureValue()].join()",
         "10000,true"},
        // Step indices outside the tables leave the exposure finite.
        {"c.iso = 99; c.shutter = -5; c.aperture = 1e9; Number.isFinite(c.exposure)", "true"},
    });
    EXPECT_THAT(logOf("c.initialize({name: {}})"), HasSubstr("js_ox_scene_Camera_initialize"));
    EXPECT_THAT(logOf("c.node = new jsb.Camera(null)"), HasSubstr("js_ox_scene_Camera_node_set"));
    EXPECT_THAT(logOf("c.update(1, 2)"), HasSubstr("wrong number of arguments: 2"));
    EXPECT_THAT(logOf("new jsb.Camera()"), HasSubstr("wrong number of arguments: 0, was expecting 1"));
}

TEST_F(RenderSceneModule, RootMembersWithoutAnEngineRoot) {
    expectAll({
        {"String(jsb.Root.getInstance() === null || jsb.Root.getInstance() instanceof jsb.Root)", "true"},
        // A new record holds no title and 0s for the external resource; null unsets them.
        {"const w = new jsb.IRenderWindowInfo(); [w.title, w.width, w.externalResLow, w.externalResHigh, w.externalFlag].map(String).join()",
         "undefined,0,0,0,0"},
        {"w.title = 't'; w.width = 4; w.externalResLow = null; [w.title, w.width, w.externalResLow].map(String).join()",
         "t,4,undefined"},
        {"w.externalFlag = 4294967295; w.externalFlag", "-1"},
        {"const win = new jsb.RenderWindow(); [win.isRenderWindowResized(), (win.setRenderWindowResizeHandled(), win.isRenderWindowResized())].join()",
         "true,false"},
    });
    // The window lists its own cameras: the list given is neither read nor changed, empty (null)
    // entries included.
    EXPECT_EQ(logOf("var given = [null, new jsb.Camera(null), undefined]; win.extractRenderCameras(given)"), "");
    EXPECT_EQ(text("[given.length, given[0], given[1] instanceof jsb.Camera].map(String).join()"), "3,null,true");
    EXPECT_THAT(logOf("win.extractRenderCameras({})"), HasSubstr("failed to convert to oxstd::vector"));
    EXPECT_THAT(logOf("new jsb.Root(1, 2)"), HasSubstr("wrong number of arguments: 2, was expecting 1"));
    // One form dispatched as an overload set: a wrong count is the overload message.
    const std::string wrong = logOf("Object.create(jsb.Root.prototype).createRenderWindowFromSystemWindow()");
    EXPECT_THAT(wrong, HasSubstr("wrong number of arguments: 0"));
    EXPECT_THAT(wrong, Not(HasSubstr("was expecting")));
}

// Script names the engine's root and program library without holding them; once either ends,
// its script objects do nothing instead of reaching freed memory.
TEST_F(RenderSceneModule, EngineSingletonsEndingLeaveTheirScriptObjectsInert) {
    ASSERT_EQ(Root::getInstance(), nullptr);
    auto root = std::make_unique<Root>(nullptr);
    std::unique_ptr<ProgramLib> lib;
    if (!ProgramLib::getInstance()) lib = std::make_unique<ProgramLib>();
    ASSERT_NE(ProgramLib::getInstance(), nullptr);
    EXPECT_EQ(text("globalThis.r = jsb.Root.getInstance(); globalThis.lib = jsb.ProgramLib.getInstance();"
                   "[typeof r.frameCount, lib.hasProgram('none')].join()"),
              "number,false");
    root.reset();
    const bool libEnded = lib != nullptr;
    lib.reset();
    EXPECT_EQ(text("String(r.frameCount)"), "undefined");
    if (libEnded) {
        EXPECT_EQ(text("String(lib.hasProgram('none'))"), "undefined");
    }
    // A pass is not built over the ended root: its object holds no root any more, so it stands for none.
    EXPECT_EQ(text("String(new jsb.Pass(r).root)"), "null");
}

using ModelModule = ModuleScriptTest;

TEST_F(ModelModule, ModelsKeepWhatTheyAreGivenAndRefuseAbsentBoxes) {
    expectAll({
        {"const m = new jsb.Model(); [m.type, m.enabled, m.subModels.length, m.worldBounds, m.isModelImplementedInJS()].join('|')",
         "0|false|0||false"},
        {"m.visFlags = 0x80000000; m.visFlags", "-2147483648"},
        {"m.type = 3; m.isModelImplementedInJS()", "true"},
        {"m.reflectionProbeId = 4; m.reflectionProbeId", "4"},
        {"const n = new jsb.Node(); m.node = n; m.node === n", "true"},
        {"const rs = new jsb.RenderScene(); m._localDataUpdated = false; m.scene = rs; [m.scene === rs, m._localDataUpdated].join()",
         "true,true"},
        {"m.scene = null; String(m.scene)", "null"},
        {"const p = new jsb.IMacroPatch('USE_X', true); [p.name, p.value, jsb.IMacroPatch.compare({name: 'a'}, {name: 'b'}),"
         " jsb.IMacroPatch.compare({name: 'b'}, {name: 'b'})].join()",
         "USE_X,true,true,false"},
        {"const q = new jsb.IMacroPatch(); [q.name, q.value].join('|')", "|"},
    });
    // No box leaves the model's boxes as they were.
    EXPECT_THAT(logOf("m.setBounds(null)"), AllOf(HasSubstr("setBounds with no box ignored"), Not(HasSubstr("Failed"))));
    EXPECT_EQ(logOf("m.updateWorldBoundsForJSBakedSkinningModel(undefined)"), "");
    EXPECT_THAT(logOf("m.node = new jsb.Model()"), HasSubstr("js_ox_scene_Model_node_set"));
    EXPECT_THAT(logOf("new jsb.IMacroPatch('a')"), HasSubstr("Illegal arguments for construction of IMacroPatch"));
    EXPECT_THAT(logOf("new jsb.IMacroPatch('a', {})"), HasSubstr("js_new_ox_scene_IMacroPatch__SWIG_1"));
}

// A sub-model names its owner without holding it: a model that ended reads as no owner.
TEST_F(ModelModule, ASubModelForgetsAnOwnerThatEnded) {
    eval("globalThis.sm = new jsb.SubModel(); (() => { const m = new jsb.Model(); sm.setOwner(m); })();");
    EXPECT_EQ(text("sm.getOwner() instanceof jsb.Model"), "true");
    engine->garbageCollect();
    engine->garbageCollect();
    EXPECT_EQ(text("String(sm.getOwner())"), "null");
}

TEST_F(ModelModule, SubModelsListTheirPassesAndCopyTheirPatches) {
    expectAll({
        {"const a = new jsb.SubModel(), b = new jsb.SubModel();"
         "[a.priority, b.getId() - a.getId(), a.getOwner(), a.passes.length, a.shaders.length, a.patches.length].join('|')",
         "128|1||0|0|0"},
        {"const p1 = new jsb.Pass(), p2 = new jsb.Pass(); a.passes = [p1, p2]; const l = a.passes;"
         "[l[0] === p1, l[1] === p2, l !== a.passes, a.getPass(1) === p2, a.getPass(99)].join()",
         "true,true,true,true,"},
        {"a.setReflectionProbeType(2); a.getReflectionProbeType()", "2"},
    });
    // Empty entries are kept as they are given; native code passes over them.
    expectAll({
        {"a.passes = [p1, undefined, p2]; const kept = a.passes; [kept.length, kept[0] === p1, kept[1], kept[2] === p2, a.getPass(1)].join()",
         "3,true,,true,"},
        {"a.shaders = [null]; const sh = a.shaders; [sh.length, sh[0], a.getShader(0)].join()", "1,,"},
        // Objects stored as given: none for a plain object, without a class check beyond refusing
        // another class's native object (it would be taken for a model, a set or an assembler).
        {"a.setOwner({}); a.inputAssembler = {}; a.descriptorSet = {}; a.setWorldBoundDescriptorSet({});"
         "[a.getOwner(), a.inputAssembler, a.descriptorSet, a.getWorldBoundDescriptorSet()].map(String).join()",
         "null,null,null,null"},
    });
    expectLogged({
        {"a.passes = [new jsb.Node()]", "js_ox_scene_SubModel_passes_set"},
        {"a.passes = [p1, 5]", "js_ox_scene_SubModel_passes_set"},
        {"a.passes = 'x'", "failed to convert to oxstd::vector"},
        {"a.shaders = [new jsb.Node()]", "js_ox_scene_SubModel_shaders_set"},
        {"a.setOwner(new jsb.Node())", "js_ox_scene_SubModel_setOwner"},
        {"a.inputAssembler = new jsb.Node()", "js_ox_scene_SubModel_inputAssembler_set"},
        {"a.descriptorSet = new jsb.Pass()", "js_ox_scene_SubModel_descriptorSet_set"},
    });
    EXPECT_EQ(text("[a.passes.length, a.shaders.length].join()"), "3,1");
}

TEST_F(ModelModule, PassHandlesAndUniformMemory) {
    expectAll({
        {"const P = jsb.Pass; [P.getTypeFromHandle(0xFFFFFFFF), P.getBindingFromHandle(0xFFFFFFFF),"
         " P.getCountFromHandle(0xFFFFFFFF), P.getOffsetFromHandle(0xFFFFFFFF), P.getTypeFromHandle(0)].join()",
         "63,63,255,4095,0"},
        {"const pass = new jsb.Pass(); [pass.getBinding('nothing'), pass.priority, String(pass.shaderInfo),"
         " Object.keys(pass.dynamics).length].join()",
         "4294967295,128,null,0"},
        {"pass.setPriority(7); pass.priority", "7"},
        {"pass.blendState === pass.blendState", "true"},
    });
    EXPECT_THAT(logOf("pass.getHandle()"), HasSubstr("wrong number of arguments: 0"));
    EXPECT_THAT(logOf("pass.getRootBlock()"), HasSubstr("Failed to invoke js_ox_scene_Pass_getRootBlock"));
    EXPECT_THAT(logOf("pass.setUniform(0, true)"), HasSubstr("Failed to invoke js_ox_scene_Pass_setUniform"));
    // No pass has the hash 0, and is filled with nothing.
    EXPECT_EQ(text("jsb.Pass.fillPipelineInfo(null, {}); jsb.Pass.getPassHash(null)"), "0");
    EXPECT_THAT(logOf("new jsb.Pass(1, 2)"), HasSubstr("Illegal arguments for construction of Pass"));
}

// A block reference names script memory without a native reader; it keeps what it was given.
TEST_F(ModelModule, BlockReferencesKeepTheMemoryTheyName) {
    expectAll({
        {"const br = new jsb.IBlockRef(1, 2); [String(br.data), br.count, br.offset].join()", "null,0,0"},
        {"br.count = 2.7; br.offset = 5; [br.count, br.offset].join()", "2,5"},
        {"const buf = new ArrayBuffer(32); br.data = new Float32Array(buf, 16, 2); br.data.byteOffset", "16"},
        {"br.data = buf; br.data === buf", "true"},
    });
    EXPECT_THAT(logOf("br.data = {}"), HasSubstr("Failed to invoke js_ox_scene_IBlockRef_data_set"));
    EXPECT_THAT(logOf("br.data = 5"), HasSubstr("Failed to invoke js_ox_scene_IBlockRef_data_set"));
    EXPECT_EQ(text("br.data === buf"), "true");

    // The stored address is the view's first element, and the record keeps the buffer alive.
    auto *ref = static_cast<scene::IBlockRef *>(
        eval("br.data = new Float32Array(new ArrayBuffer(64), 16, 4); br.data[0] = 7.5; br").toObject()->getPrivateData());
    ASSERT_NE(ref, nullptr);
    engine->garbageCollect();
    engine->garbageCollect();
    ASSERT_NE(ref->data, nullptr);
    EXPECT_EQ(ref->data[0], 7.5F);
    EXPECT_EQ(text("br.data.length"), "4");
}

// The baked model reads animation info and bounds script computed, through views of the script
// arrays' own memory.
TEST_F(ModelModule, BakedModelsTakeScriptComputedFramesAndBounds) {
    auto *model = static_cast<BakedSkinningModel *>(
        eval("globalThis.bm = new jsb.BakedSkinningModel(); globalThis.info = new Float32Array([3, 0, 0, 0]);"
             "bm.syncDataForJS([{center: {x: 1, y: 2, z: 3}, halfExtents: {x: 1, y: 1, z: 1}}, null, 5],"
             " {center: {x: 0, y: 4, z: 0}, halfExtents: {x: 2, y: 2, z: 2}}, 8, 2, 0.5, 0.125, null, info); bm")
            .toObject()
            ->getPrivateData());
    ASSERT_NE(model, nullptr);
    const auto &boxes = model->getBoundsInfo();
    ASSERT_EQ(boxes.size(), 3U);
    ASSERT_TRUE(boxes[0].has_value());
    EXPECT_EQ(boxes[0]->center, Vec3(1, 2, 3));
    EXPECT_FALSE(boxes[1].has_value());
    // A number is no box: the entry stays the unit box and the call goes on.
    ASSERT_TRUE(boxes[2].has_value());
    EXPECT_EQ(boxes[2]->halfExtents, Vec3(1, 1, 1));
    ASSERT_NE(model->getModelBounds(), nullptr);
    EXPECT_EQ(model->getModelBounds()->center, Vec3(0, 4, 0));
    EXPECT_EQ(model->getJointTextureInfo()[3], 0.125F);

    EXPECT_THAT(logOf("bm.syncDataForJS([], null, 1, 2, 3, 4, null)"), HasSubstr("wrong number of arguments: 7, was expecting 8"));
    EXPECT_THAT(logOf("bm.syncDataForJS({}, null, 1, 2, 3, 4, null, info)"), HasSubstr("failed to convert to oxstd::vector"));
    // A refused entry is named by the list's own element type, an optional box, and its index.
    EXPECT_THAT(logOf("bm.syncDataForJS([null, 5], null, 0, 0, 0, 0, null, info)"),
                HasSubstr(std::string("vector ") + typeid(BakedSkinningModel::BoundsInfo::value_type).name() +
                          " convert error at 1"));
    // Arrays of another element type are refused, never read as floats or bytes.
    EXPECT_THAT(logOf("bm.syncDataForJS([], null, 1, 2, 3, 4, null, new Float64Array(4))"),
                HasSubstr("Failed to invoke js_ox_BakedSkinningModel_syncDataForJS"));
    EXPECT_THAT(logOf("bm.syncAnimInfoForJS(null, info, new Uint16Array(1))"),
                HasSubstr("Failed to invoke js_ox_BakedSkinningModel_syncAnimInfoForJS"));
    EXPECT_THAT(logOf("bm.syncAnimInfoForJS(null, info, {length: 1})"),
                HasSubstr("Failed to invoke js_ox_BakedSkinningModel_syncAnimInfoForJS"));
    EXPECT_THAT(logOf("bm.syncAnimInfoForJS(null, info, new Uint8Array(1))"), Not(HasSubstr("Failed to invoke")));
    // Undefined bounds: an empty list and no model bounds.
    eval("bm.syncDataForJS(undefined, undefined, 0, 0, 0, 0, null, info)");
    EXPECT_TRUE(model->getBoundsInfo().empty());
    EXPECT_EQ(model->getModelBounds(), nullptr);
}

using LightModule = ModuleScriptTest;

TEST_F(LightModule, LightsKeepTheirFieldsAndViews) {
    expectAll({
        {"const d = new jsb.DirectionalLight(); [d.type, d instanceof jsb.Light, d.csmLevel, d.shadowEnabled].join()",
         "0,true,3,false"},
        {"d.colorTemperature = 6500; const rgb = Array.from(new Float32Array(d.colorTemperatureRGB.underlyingData()));"
         "rgb.every(c => c > 0) && rgb.some(c => c !== 1)",
         "true"},
        {"d.name = 5; d.name", "5"},
        {"const s = new jsb.SpotLight(); [s.type, s.aabb instanceof ns.AABB, s.aabb === s.aabb].join()", "2,true,true"},
        {"const sp = new jsb.SphereLight(); const box = sp.aabb; [box instanceof ns.AABB, sp.type].join()", "true,1"},
        {"const r = new jsb.RangedDirectionalLight(); Array.from(new Float32Array(r.getScale().underlyingData())).join()",
         "1,1,1"},
        {"jsb.Light.colorTemperatureToRGB(6500) !== jsb.Light.colorTemperatureToRGB(6500)", "true"},
        // The type is any signed 32-bit number: truncated, and past the range the lowest one.
        {"const l = new jsb.Light(); [l.type, ...[7, 2.9, -2.9, '3', 2147483647, 2147483648, 4294967297, -1e10]"
         ".map(v => (l.type = v, l.type))].join()",
         "5,7,2,-2,3,2147483647,-2147483648,-2147483648,-2147483648"},
    });
    EXPECT_THAT(logOf("d.name = {}"), HasSubstr("js_ox_scene_Light_name_set"));
    EXPECT_EQ(text("d.name"), "5") << "a refused name leaves the light's name as it was";
    EXPECT_THAT(logOf("d.node = new jsb.SpotLight()"), HasSubstr("js_ox_scene_Light_node_set"));
}

// A view of a light's own box holds the light: the box lives inside it.
TEST_F(LightModule, ABoxViewHoldsItsLight) {
    auto *light = static_cast<scene::SphereLight *>(eval("globalThis.sl = new jsb.SphereLight(); sl").toObject()->getPrivateData());
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->getRefCount(), 1U);
    eval("globalThis.box = sl.aabb;");
    EXPECT_EQ(light->getRefCount(), 2U);
}

using MaterialInstanceModule = ModuleScriptTest;

TEST_F(MaterialInstanceModule, RebuildCallbackSeesItsInstanceAndNeverAFinalisedOne) {
    expectAll({
        {"const mi = new jsb.MaterialInstance({subModelIdx: 2}); const calls = [];"
         "mi.setRebuildPSOCallback(function (i, m) { calls.push([i, m === mi, this === mi].join(':')); });"
         "mi.onPassStateChange(false); mi.onPassStateChange(true); calls.join()",
         "2:true:true"},
        {"mi instanceof jsb.Material && mi instanceof jsb.Asset", "true"},
        {"mi.setRebuildPSOCallback(null); mi.onPassStateChange(false); calls.length", "1"},
        // What the callback throws ends in the engine: the caller goes on.
        {"mi.setRebuildPSOCallback(() => { throw new Error('rebuild'); }); let escaped = false;"
         "try { mi.onPassStateChange(false); } catch (e) { escaped = true; } String(escaped)",
         "false"},
    });
    EXPECT_THAT(logOf("mi.setRebuildPSOCallback(5)"), HasSubstr("js_ox_MaterialInstance_setRebuildPSOCallback"));

    // The native instance outlives its script object; the callback then gets a new live object.
    auto *native = static_cast<MaterialInstance *>(
        eval("globalThis.seen = []; globalThis.tmp = new jsb.MaterialInstance({});"
             "tmp.setRebuildPSOCallback(function (i, m) { seen.push(String(this === m && m instanceof jsb.MaterialInstance)); }); tmp")
            .toObject()
            ->getPrivateData());
    ASSERT_NE(native, nullptr);
    IntrusivePtr<MaterialInstance> hold(native);
    eval("tmp = null;");
    engine->garbageCollect();
    engine->garbageCollect();
    EXPECT_EQ(native->getScriptObject(), nullptr);
    native->onPassStateChange(false);
    EXPECT_EQ(text("seen.join()"), "true");
}

using SettingsModule = ModuleScriptTest;

TEST_F(SettingsModule, RecordsForwardToTheRuntimeTheyActivate) {
    expectAll({
        {"const fi = new jsb.FogInfo(); const fog = new jsb.Fog(); fi.activate(fog); fi.fogDensity = 0.7;"
         "[Math.fround(0.7) === fog.fogDensity, fi._resource === fog].join()",
         "true,true"},
        // Underscore properties write the record alone.
        {"fi._fogStart = 9; fog.fogStart === 9", "false"},
        {"const si = new jsb.SkinInfo(); const skin = new jsb.Skin(); si.activate(skin); si.setBlurRadius(2); skin.blurRadius", "2"},
        {"const pi = new jsb.PostSettingsInfo(); const post = new jsb.PostSettings(); pi.activate(post); pi.toneMappingType = 1;"
         "[pi._toneMappingType, post.toneMappingType].join()",
         "1,1"},
        {"const ai = new jsb.AmbientInfo(); [String(ai.skyColor), ai._skyIllum].join()", "undefined,20000"},
        // Every read of a lighting colour views the one colour of its kind.
        {"const l1 = ai.skyLightingColor; [l1 === ai.skyLightingColor, l1 !== ai.groundLightingColor, l1 instanceof jsb.Color].join()",
         "true,true,true"},
        {"const amb = new jsb.Ambient(); [amb.mipmapCount, amb.skyColor === amb.skyColor].join()", "1,true"},
    });
}

// The shadow record's own vectors take a partial value into what they hold; its setters and the
// runtime object's start a missing component at 0. Reads are copies.
TEST_F(SettingsModule, ShadowVectorsKeepWhatAPartialValueLeavesOut) {
    eval("function nums(v) { return Array.from(new Float32Array(v.underlyingData())).join(' '); }");
    expectAll({
        {"const si = new jsb.ShadowsInfo(); si._size = {x: 5}; nums(si._size)", "5 1024"},
        {"si._normal = {x: 1}; nums(si._normal)", "1 1 0"},
        {"si._shadowColor = {r: 9}; Array.from(new Uint8Array(si._shadowColor._data)).join(' ')", "9 0 0 76"},
        {"const read = si._size; new Float32Array(read.underlyingData())[0] = 7; [read !== si._size, nums(si._size)].join()",
         "true,5 1024"},
        {"si.planeDirection = {x: 1}; nums(si._normal)", "1 0 0"},
        {"const sh = new jsb.Shadows(); sh.size = {x: 5}; sh.normal = {z: 2}; [nums(sh.size), nums(sh.normal)].join()",
         "5 0,0 0 2"},
    });
}

TEST_F(SettingsModule, SkyboxRecordsAndTheRuntimeSkybox) {
    eval("const si = new jsb.SkyboxInfo(); const c1 = new jsb.TextureCube(); const mat = new jsb.Material();");
    expectAll({
        {"[si._envmapHDR, si._reflectionLDR, si._editableMaterial, si._resource].map(String).join()", "null,null,null,null"},
        // Null leaves a held field as it was; the one alias of the HDR slot clears it.
        {"si._envmapHDR = c1; si._envmapHDR = null; si._envmapHDR === c1", "true"},
        {"si._envmap = null; [si._envmapHDR, si._envmap].map(String).join()", "null,null"},
        {"si._editableMaterial = mat; si._editableMaterial = undefined; si._editableMaterial === mat", "true"},
        {"si._envLightingType = 7; [si.useIBL, si.applyDiffuseMap, si.envLightingType].join()", "true,false,7"},
        {"si._envLightingType = 2; [si.useIBL, si.applyDiffuseMap].join()", "true,true"},
        {"si._enabled = 1; si._rotationAngle = 45; [si._enabled, si.enabled, si.rotationAngle].join()", "true,true,45"},
        {"const sky = new jsb.Skybox(1, 2);"
         "[sky.useHDR, sky.enabled, sky.useIBL, sky.useDiffuseMap, sky.isRGBE, String(sky.model), sky.getRotationAngle()].join()",
         "true,false,false,false,false,null,0"},
        {"si.activate(sky); si._resource === sky", "true"},
        {"si.rotationAngle = 30; si.skyboxMaterial = mat; [sky.getRotationAngle(), sky.getSkyboxMaterial() === mat].join()",
         "30,true"},
        {"sky.setRotationAngle(12); sky.useDiffuseMap = false; [sky.getRotationAngle(), String(sky.diffuseMap)].join()", "12,null"},
        {"sky.setEnvMaps(c1, null); sky.setDiffuseMaps(null, null); sky.setReflectionMaps(null, null); typeof sky.isUsingConvolutionMap()",
         "boolean"},
    });
    expectLogged({
        {"si.setMaterialProperty('a')", "wrong number of arguments: 1"},
        {"si.setMaterialProperty('a', 1, 0, 0)", "wrong number of arguments: 4"},
        {"si.setMaterialProperty(true, 1)", "js_ox_scene_SkyboxInfo_setMaterialProperty__SWIG_1"},
        {"si.setMaterialProperty('a', 'text', 0)", "js_ox_scene_SkyboxInfo_setMaterialProperty__SWIG_0"},
        {"si.updateEnvMap()", "wrong number of arguments: 0, was expecting 1"},
        {"sky.initialize(5)", "Convert parameter to SkyboxInfo failed!"},
        {"sky.activate(1)", "wrong number of arguments: 1, was expecting 0"},
    });
    EXPECT_THAT(logOf("si.setMaterialProperty('a', [1, {x: 1, y: 2}])"), Not(HasSubstr("Failed to invoke")));
    // Settings from a plain object: what it lacks is named, the rest applied.
    const std::string log = logOf("const bare = new jsb.Skybox(); bare.initialize({useHDR: false}); globalThis.bareHDR = bare.useHDR");
    EXPECT_THAT(log, HasSubstr("Property 'envmap' is not set"));
    EXPECT_THAT(log, HasSubstr("Property 'applyDiffuseMap' is not set"));
    EXPECT_THAT(log, Not(HasSubstr("Property 'useHDR' is not set")));
}

// Fog and shadows take their settings from any object through a settings record: each property
// left out keeps the record default and is named in the log.
TEST_F(SettingsModule, RuntimeObjectsInitialiseFromPlainSettings) {
    expectAll({
        {"const sh = new jsb.Shadows(); sh.planeBias = 3; sh.initialize({enabled: true, type: 1, size: 512, maxReceived: 2.9});"
         "[sh.enabled, sh.type, sh.getShadowMapSize(), sh.shadowMapDirty, sh.maxReceived, sh.planeBias].join()",
         "true,1,512,true,2,1"},
        {"sh.initialize({}); [sh.enabled, sh.type, sh.getShadowMapSize()].join()", "false,2,1024"},
        // Disabled shadows keep no kind; a new map size marks the map dirty.
        {"const off = new jsb.Shadows(); off.type = 1; const t = off.type; off.setShadowMapSize(256);"
         "[t, off.getShadowMapSize(), off.shadowMapDirty].join()",
         "2,256,true"},
        {"const fog = new jsb.Fog(); fog.fogDensity = 0.9; fog.initialize({enabled: true, type: 1});"
         "[fog.enabled, fog.type, Math.fround(0.3) === fog.fogDensity].join()",
         "true,1,true"},
    });
    const std::string log = logOf("sh.initialize({type: 0, planeDirection: 5})");
    EXPECT_THAT(log, HasSubstr("Property 'enabled' is not set"));
    EXPECT_THAT(log, HasSubstr("Convert property 'planeDirection' failed"));
    EXPECT_THAT(log, Not(HasSubstr("Failed to invoke")));
    // A settings record of script's own is read by its property names: it has no "size".
    EXPECT_THAT(logOf("sh.initialize(new jsb.ShadowsInfo())"), HasSubstr("Property 'size' is not set"));
    EXPECT_THAT(logOf("sh.initialize(5)"), HasSubstr("Convert parameter to ShadowInfo failed!"));
    EXPECT_THAT(logOf("fog.initialize('x')"), HasSubstr("Convert parameter to FogInfo failed!"));
    EXPECT_EQ(text("[fog.enabled, fog.type].join()"), "true,1");
}

// A runtime object script made and let go no longer receives its record's settings.
TEST_F(SettingsModule, ARecordForgetsARuntimeObjectThatEnded) {
    eval("globalThis.records = [new jsb.FogInfo(), new jsb.SkinInfo(), new jsb.PostSettingsInfo(), new jsb.AmbientInfo(),"
         " new jsb.ShadowsInfo(), new jsb.SkyboxInfo(), new jsb.OctreeInfo()];"
         "records[0].activate(new jsb.Fog()); records[1].activate(new jsb.Skin());"
         "records[2].activate(new jsb.PostSettings()); records[3].activate(new jsb.Ambient());"
         "records[4].activate(new jsb.Shadows()); records[5].activate(new jsb.Skybox());"
         "records[6].activate(new jsb.Octree());");
    engine->garbageCollect();
    engine->garbageCollect();
    EXPECT_EQ(text("[0, 1, 2, 4, 5].map(i => String(records[i]._resource)).join()"), "null,null,null,null,null");
    // Setters after the end touch only the record.
    EXPECT_EQ(text("records[0].fogDensity = 2; records[1].setBlurRadius(3); records[2].toneMappingType = 1;"
                   "records[3].skyIllum = 5; records[4].planeBias = 2; records[5].rotationAngle = 9; records[5].enabled = true;"
                   "records[6].depth = 3; records[6].enabled = true;"
                   "[records[0].fogDensity, records[1].getBlurRadius(), records[5].rotationAngle, records[6].depth].join()"),
              "2,3,9,3");
}

using SpatialModule = ModuleScriptTest;

TEST_F(SpatialModule, BoxesAndOctreeRecords) {
    eval("function v3(v) { return Array.from(new Float32Array(v.underlyingData())).join(' '); }");
    expectAll({
        {"const e = new jsb.BBox(); [v3(e.min), v3(e.max)].join('|')", "0 0 0|0 0 0"},
        {"const a = new ns.AABB(1, 2, 3, 1, 1, 1); const b = new jsb.BBox(a); [v3(b.min), v3(b.max), v3(b.getCenter())].join('|')",
         "0 1 2|2 3 4|1 2 3"},
        // Inclusive tests: a point on a face is inside, touching boxes intersect.
        {"[b.contain({x: 2, y: 3, z: 4}), b.contain({x: 2.1, y: 3, z: 4}),"
         " b.intersect({min: {x: 2, y: 3, z: 4}, max: {x: 5, y: 5, z: 5}}), b.intersect({min: {x: 2.5, y: 0, z: 0}, max: {x: 3, y: 9, z: 9}})].join()",
         "true,false,true,false"},
        // The corners read as copies of their own; a bound box stands for its min corner as a point.
        {"const c = b.min; c.x = 9; [b.min === b.min, v3(b.min), v3(b.getCenter())].join('|')", "false|0 1 2|1 2 3"},
        {"const inner = new jsb.BBox(new ns.AABB(1, 2, 3, 0.5, 0.5, 0.5)); const far = new jsb.BBox(new ns.AABB(9, 9, 9, 1, 1, 1));"
         " [b.contain(inner), b.contain(far)].join()", "true,false"},
        {"const oi = new jsb.OctreeInfo(); oi._depth = 3; oi.minPos = {x: -1, y: -1, z: -1};"
         "const m = oi.minPos; [oi.depth, v3(m), m !== oi.minPos].join('|')",
         "3|-1 -1 -1|true"},
        {"const tree = new jsb.Octree(); tree.setMaxDepth(4); [tree.getMaxDepth(), tree.isEnabled()].join()", "4,false"},
        // A bound octree takes the record's depth as it is; initialising takes 0 as 1.
        {"oi.activate(tree); oi.depth = 0; const d0 = tree.getMaxDepth(); tree.initialize(oi); [d0, tree.getMaxDepth()].join()", "0,1"},
    });
    EXPECT_THAT(logOf("new jsb.BBox(1, 2, 3)"), HasSubstr("Illegal arguments for construction of BBox"));
    EXPECT_THAT(logOf("b.contain(5)"), HasSubstr("wrong number of arguments: 1"));
    EXPECT_THAT(logOf("b.contain(inner)"), Not(HasSubstr("is not set")));
    EXPECT_EQ(logOf("tree.insert(null); tree.remove(null); tree.update(null)"), "");
}

TEST_F(SpatialModule, LevelsOfDetail) {
    expectAll({
        {"const g = new jsb.LODGroup(); const d0 = new jsb.LODData(), d1 = new jsb.LODData();"
         "g.insertLOD(0, d0); g.insertLOD(5, d1); const l = g.lodDataArray; [g.lodCount, l[0] === d0, l[1] === d1].join()",
         "2,true,true"},
        {"g.eraseLOD(200); g.lodCount", "2"},
        {"g.lockLODLevels([1, 0]); [Array.from(g.getLockedLODLevels()).join(' '), g.isLockLevelChanged()].join()", "1 0,true"},
        {"d0.screenUsagePercentage = 0.25; d0.screenUsagePercentage", "0.25"},
        {"const mm = new jsb.Model(); d0.addModel(mm); [d0.models.length, d0.models[0] === mm].join()", "1,true"},
        // An empty entry is listed as given.
        {"d0.addModel(undefined); const ms = d0.models; d0.eraseModel(null); [ms.length, ms[1], d0.models.length].join()", "2,,1"},
        {"[new jsb.SkinningModel().type, new jsb.BakedSkinningModel().type, new jsb.MorphModel().type].join()", "1,2,0"},
    });
    // A null level is an empty one, listed where it was put; no camera sees no level.
    expectAll({
        {"g.insertLOD(0, null); [g.lodCount, g.lodDataArray[0], g.lodDataArray[1] === d0].join()", "3,,true"},
        {"g.updateLOD(1, null); g.updateLOD(0, d1); [g.lodDataArray[0] === d1, g.lodDataArray[1]].join()", "true,"},
        {"g.getVisibleLODLevel(null)", "-1"},
    });
}

TEST_F(SpatialModule, ReflectionProbesFromScript) {
    EXPECT_THAT(logOf("new jsb.ReflectionProbe()"), HasSubstr("wrong number of arguments: 0, was expecting 1"));
    EXPECT_THAT(logOf("new jsb.ReflectionProbe(1, 2)"), HasSubstr("wrong number of arguments: 2, was expecting 1"));
    expectAll({
        {"const rp = new jsb.ReflectionProbe(3);"
         "[rp.getProbeId(), rp.validate(), rp.bakedCubeTextures.length, rp.boundingBox, rp.node, rp.camera,"
         " rp.realtimePlanarTexture, rp.getCameraNode()].map(String).join()",
         "3,false,0,null,null,null,null,null"},
        {"rp.clearFlag = 4294967295; rp.visibility = -1; rp.probeType = 1; [rp.clearFlag, rp.visibility, rp.probeType].join()",
         "-1,4294967295,1"},
        // Resolutions the capture targets cannot take are refused; any edge a texture can have is taken.
        {"rp.resolution = 512; rp.resolution = -1; const r1 = rp.resolution; rp.resolution = 4096; [r1, rp.resolution].join()",
         "512,4096"},
        {"function v3(v) { return Array.from(new Float32Array(v.underlyingData())).join(' '); }"
         "rp.size = {x: 1, y: 2, z: 3}; const sz = rp.size; [sz === rp.size, v3(sz)].join()", "true,1 2 3"},
        {"rp.backgroundColor = {x: 0.5, y: 0.25, z: 1}; [rp.backgroundColor.x, rp.backgroundColor.w].join()", "0.5,0"},
        {"rp.cubemap = new jsb.TextureCube(); const v1 = rp.validate(); rp.cubemap = null; [v1, rp.validate()].join()",
         "true,false"},
        {"const n = new jsb.Node(); rp.previewSphere = n; rp.setCameraNode(n); [rp.previewSphere === n, rp.getCameraNode() === n,"
         " String(rp.previewPlane)].join()",
         "true,true,null"},
        {"const a1 = rp.renderArea(); a1 !== rp.renderArea() && a1 instanceof jsb.Vec2", "true"},
        {"[typeof jsb.ReflectionProbe.reflect, typeof rp.reflect, v3(jsb.ReflectionProbe.reflect({x: 0, y: 2, z: 0}, {x: 0, y: 1, z: 0}, 0))].join()",
         "function,undefined,0 -2 0"},
        // Capture steps before initialize touch nothing that is missing.
        {"rp.updateCameraDir(9); rp.captureCubemap(); rp.syncCameraParams(null); rp.switchProbeType(0, null);"
         " rp.updatePlanarTexture(null); rp.packBackgroundColor(); rp.needRender()",
         "false"},
    });
    EXPECT_THAT(logOf("rp.size = 5"), HasSubstr("Failed to invoke js_ox_scene_ReflectionProbe_size_set"));
    // A resolution past what a texture edge can be is refused by the setter, which says so.
    for (const char *bad : {"rp.resolution = -1", "rp.resolution = 2 ** 31", "rp.resolution = 0"}) {
        EXPECT_THAT(logOf(bad), HasSubstr("Failed to invoke js_ox_scene_ReflectionProbe_resolution_set")) << bad;
    }
    EXPECT_EQ(text("rp.resolution"), "4096");
    EXPECT_EQ(text("v3(rp.size)"), "1 2 3");
    EXPECT_THAT(logOf("jsb.ReflectionProbe.reflect(1, {x: 0, y: 1, z: 0}, 0)"),
                HasSubstr("Failed to invoke js_ox_scene_ReflectionProbe_reflect_static"));
}

using ProgramModule = ModuleScriptTest;

// There is one program library per process: script cannot replace the one that exists.
TEST_F(ProgramModule, ASecondLibraryIsRefused) {
    EXPECT_THAT(logOf("globalThis.libs = [new jsb.ProgramLib(), new jsb.ProgramLib()];"),
                HasSubstr("a program library exists already"));
    expectAll({
        {"const lib = jsb.ProgramLib.getInstance(); [lib instanceof jsb.ProgramLib, lib.hasProgram('none')].join()", "true,false"},
        {"String(lib.getTemplate('none'))", "null"},
        {"const pi = new jsb.IProgramInfo(); pi.effectName = 'e'; [pi instanceof jsb.IShaderInfo, pi.effectName, pi.uber].join()",
         "true,e,false"},
    });
    // No effect registers nothing.
    EXPECT_EQ(logOf("lib.register(null)"), "");
}

TEST_F(ProgramModule, ShaderLookupsRefuseWhatTheyCannotUse) {
    expectAll({
        {"const lib = jsb.ProgramLib.getInstance() || new jsb.ProgramLib(); String(lib.getTemplateInfo('none'))", "null"},
        {"[lib.getGFXShader(null, 'none', {}, null), lib.getGFXShader(null, 'none', {USE_X: 1}, undefined, 'k')].map(String).join()",
         "null,null"},
    });
    EXPECT_THAT(logOf("lib.getGFXShader(null, 'none', {})"), HasSubstr("wrong number of arguments: 3"));
    // Only an object of the pipeline's class is a pipeline.
    EXPECT_THAT(logOf("lib.getGFXShader(null, 'none', {}, new jsb.Node())"), HasSubstr("js_ox_ProgramLib_getGFXShader__SWIG_1"));
}

// Key-bit functions run with the object they were set through as `this`, and never with one
// that was collected.
TEST_F(ProgramModule, DefineRecordsAndTheirKeyFunctions) {
    auto *record = static_cast<IDefineRecord *>(
        eval("globalThis.dr = new jsb.IDefineRecord(); dr.offset = 3;"
             "dr.map = function (v) { if (v === 'boom') throw new Error('x'); return this === dr ? v : -1; }; dr")
            .toObject()
            ->getPrivateData());
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(record->map);
    EXPECT_EQ(record->map(MacroValue{int32_t{2}}), 2);
    EXPECT_EQ(record->map(MacroValue{std::string("2.7")}), 2);
    EXPECT_EQ(record->map(MacroValue{true}), 1);
    EXPECT_EQ(record->map(MacroValue{std::string("boom")}), 0);
    EXPECT_EQ(text("1 + 1"), "2");
    EXPECT_THAT(logOf("dr.map"), HasSubstr("a native function cannot be converted to a script object"));
    EXPECT_THAT(logOf("dr.map = 5"), HasSubstr("Failed to invoke js_ox_IDefineRecord_map_set"));
    eval("dr.map = null;");
    EXPECT_FALSE(record->map);

    auto *info = static_cast<IProgramInfo *>(
        eval("globalThis.pi = new jsb.IProgramInfo(); globalThis.seen = [];"
             "globalThis.tmp = new jsb.IDefineRecord(); tmp.map = function () { seen.push(this === tmp); return 4; };"
             "pi.defines = [tmp, {map: function () { return this === pi ? 7 : -1; }, offset: 2}]; pi")
            .toObject()
            ->getPrivateData());
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->defines.size(), 2U);
    EXPECT_EQ(info->defines[1].offset, 2);
    EXPECT_EQ(info->defines[1].map(MacroValue{}), 7);
    EXPECT_EQ(info->defines[0].map(MacroValue{}), 4);
    eval("tmp = null;");
    engine->garbageCollect();
    engine->garbageCollect();
    EXPECT_EQ(info->defines[0].map(MacroValue{}), 4);
    EXPECT_EQ(text("seen.join()"), "true,false");

    expectAll({
        {"const d = pi.defines; [d.length, d[1].offset, d[0] !== pi.defines[0], d[0] instanceof jsb.IDefineRecord].join()",
         "2,2,true,true"},
        {"d[1].offset = 9; pi.defines[1].offset", "2"},
        {"pi.defines = null; pi.defines.length", "0"},
    });
    EXPECT_THAT(logOf("pi.defines = [{map: 5, offset: 6}]"), HasSubstr("convert error at 0"));
    EXPECT_EQ(text("pi.defines[0].offset"), "6");
    EXPECT_THAT(logOf("pi.defines = 5"), HasSubstr("Failed to invoke js_ox_IProgramInfo_defines_set"));
    EXPECT_EQ(text("pi.defines.length"), "1");

    // A key function that throws gives 0, and the caller of getKey sees no exception.
    expectAll({
        {"const lib = jsb.ProgramLib.getInstance() || new jsb.ProgramLib();"
         "const t = lib.define({name: 'keyed', defines: [{name: 'USE_X', type: 'boolean'}]});"
         "t.defines = [{map: () => { throw new Error('key'); }, offset: 0}]; let escaped = false, key;"
         "try { key = lib.getKey('keyed', {USE_X: true}); } catch (e) { escaped = true; }"
         "[escaped, key === lib.getKey('keyed', {USE_X: false})].join()",
         "false,true"},
    });
}

} // namespace
} // namespace ox::test
