// The scene binding module from script through the real engine: registration, nodes, scenes,
// scene globals and layer masks.
#include <gmock/gmock.h>

#include "bindings/auto/ModuleScriptTest.h"
#include "scene/SceneServices.h"

namespace ox::test {
namespace {

using ::testing::HasSubstr;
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
TEST_F(SceneModule, HierarchyRefusesAbsentNodesAndCycles) {
    eval("const r = new jsb.Node('r'); const k = new jsb.Node('k'); r.addChild(k);");
    const struct {
        const char *script;
        const char *logged;
    } refused[] = {
        {"r.addChild(null)", "js_ox_Node_addChild"},
        {"r.insertChild(undefined, 0)", "js_ox_Node_insertChild"},
        {"jsb.Node.setScene(null)", "js_ox_Node_setScene_static"},
        {"r.modifyParent(k)", "js_ox_Node_modifyParent"},
        {"r.modifyParent(r)", "js_ox_Node_modifyParent"},
        {"r._parentInternal = k", "js_ox_Node__parentInternal_set"},
        {"r.addChild(new jsb.SceneGlobals())", "js_ox_Node_addChild"},
        {"r._setChildren([k, null])", "js_ox_Node__setChildren"},
    };
    for (const auto &c : refused) {
        EXPECT_THAT(logOf(c.script), HasSubstr(std::string("Failed to invoke ") + c.logged)) << c.script;
    }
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

} // namespace
} // namespace ox::test
