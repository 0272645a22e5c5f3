// Hand-written members of the scene classes: the node's shared block and events, the fast
// functions over the float array, root, model and material-instance events, the render scene's
// root and instanced attributes.
#include <gmock/gmock.h>

#include <vector>

#include "base/Ptr.h"
#include "NativeScriptTest.h"
#include "bindings/auto/jsb_auto_runtime.h"
#include "core/Root.h"
#include "core/scene-graph/Node.h"
#include "scene/MacroPatch.h"
#include "scene/MaterialInstance.h"
#include "scene/Model.h"
#include "scene/Pass.h"
#include "scene/SceneServices.h"

namespace ox::test {
namespace {

using ::testing::HasSubstr;

class HandWrittenScene : public NativeScriptTest {
protected:
    void SetUp() override {
        NativeScriptTest::SetUp();
        scene::installSceneServices();
        eval("var tmp = new ArrayBuffer(72); var f = new Float32Array(tmp); jsb.Node._setTempFloatArray(tmp);"
             "var slots = n => Array.from(f.subarray(0, n)).map(v => Math.round(v * 1000) / 1000).join();");
    }
};

TEST_F(HandWrittenScene, SharedBlockStartsAsDocumentedAndIsOneBuffer) {
    expectAll({
        {"var n = new jsb.Node(); var b = n._initAndReturnSharedBuffer(); var u = new Uint32Array(b, 0, 4);"
         "var fl = new Float32Array(b, 20, 4); var by = new Uint8Array(b);"
         "[b.byteLength, u.join(), by[16], by[17], fl.join(), n._initAndReturnSharedBuffer() === b].join('|')",
         "36|0,1073741824,15,0|10|0|0,0,1,1|true"},
        // Both sides share it: a native layer change is visible at once, and script's write is native's.
        {"n.setLayer(8); u[1]", "8"},
        {"u[1] = 16; n.getLayer()", "16"},
    });
}

TEST_F(HandWrittenScene, NodeEventsReachTheirScriptMethods) {
    eval(R"(var log = [];
        const watch = (node, name) => {
            for (const m of ['_onChildAdded', '_onChildRemoved', '_onParentChanged', '_onLayerChanged',
                             '_onTransformChanged', '_onLocalPositionUpdated', '_onLocalPositionRotationScaleUpdated',
                             '_onSiblingIndexChanged'])
                node[m] = (...args) => log.push(name + m.slice(3) + '(' + args.map(a => a && a.name !== undefined ? a.name : a).join() + ')');
            node._initAndReturnSharedBuffer();
            node._registerOnParentChanged(); node._registerOnLayerChanged(); node._registerOnTransformChanged();
            return node;
        };
        var a = watch(new jsb.Node('a'), 'a'), b = watch(new jsb.Node('b'), 'b'), k = watch(new jsb.Node('k'), 'k');
        // A second call gives the same buffer and attaches k's eleven listeners again.
        var kBlock = new Uint32Array(k._initAndReturnSharedBuffer()); log.length = 0;
        a.addChild(k); log.length = 0;)");
    expectAll({
        {"k.setParent(b); log.filter(l => /Child|Parent/.test(l)).join(' ')",
         "kParentChanged(a) aChildRemoved(k) bChildAdded(k)"},
        {"log.length = 0; k.setLayer(4); k.setLayer(4); log.join(' ')", "kLayerChanged(4)"},
        // TransformChanged only while bit 0 of the block's first word is set.
        {"log.length = 0; k.setWorldPosition(1, 2, 3); const before = log.filter(l => /Transform/.test(l)).length;"
         "kBlock[0] = 1; log.length = 0; k.setPositionInternal(4, 5, 6, true); kBlock[0] = 0;"
         "[before, log.filter(l => /Transform/.test(l)).join()].join('|')",
         "0|kTransformChanged(1)"},
        // A local change from script announces nothing; a world change does.
        {"log.length = 0; k.setPositionInternal(7, 8, 9, true); k.setPositionInternal(1, 1, 1, false);"
         "log.filter(l => /LocalPosition/.test(l)).join(' ')",
         "kLocalPositionUpdated(1,1,1) kLocalPositionUpdated(1,1,1)"},
    });
    auto *k = nativeOf<Node>("k");
    const Quaternion r(0, 0, 0, 1);
    const Vec3 p(1, 2, 3);
    const Vec3 sc(4, 5, 6);
    eval("log.length = 0;");
    k->setRTSInternal(&r, &p, &sc, false);
    EXPECT_EQ(text("log.join(' ')"),
              "kLocalPositionRotationScaleUpdated(1,2,3,0,0,0,1,4,5,6) kLocalPositionRotationScaleUpdated(1,2,3,0,0,0,1,4,5,6)");
}

// Nodes and models that outlive their script objects raise their events into nothing.
TEST_F(HandWrittenScene, EventsNeverReachAFinalisedScriptObject) {
    eval("var calls = 0; globalThis.kept = new jsb.Node('kept'); kept._onLayerChanged = () => ++calls;"
         "kept._onLightProbeBakingChanged = () => ++calls; kept._registerOnLayerChanged();"
         "kept._registerOnLightProbeBakingChanged(); kept._initAndReturnSharedBuffer();"
         "globalThis.mdl = new jsb.Model(); mdl.updateUBOs = () => ++calls; mdl._registerListeners();");
    IntrusivePtr<Node> node(nativeOf<Node>("kept"));
    IntrusivePtr<scene::Model> model(nativeOf<scene::Model>("mdl"));
    node->setLayer(2);
    model->emit<scene::ModelEvent::UpdateUBO>(1U);
    EXPECT_EQ(number("calls"), 2);
    eval("kept = null; mdl = null;");
    collect();
    ASSERT_EQ(node->getScriptObject(), nullptr) << "the script object was not collected";
    node->setLayer(4);
    node->emit<NodeEvent::LightProbeBakingChanged>();
    model->emit<scene::ModelEvent::UpdateUBO>(2U);
    EXPECT_EQ(number("calls"), 2);
}

// The engine reads the block's words as script left them: any values there leave hierarchy and
// transform work in bounds.
TEST_F(HandWrittenScene, HostileBlockWordsStayHarmless) {
    eval("var p = new jsb.Node('p'); var c = new jsb.Node('c'); var d = new jsb.Node('d'); p.addChild(c); p.addChild(d);"
         "var cb = c._initAndReturnSharedBuffer(); var words = new Int32Array(cb); var bytes = new Uint8Array(cb);"
         "var floats = new Float32Array(cb);");
    for (const char *write : {"words[3] = 1e9", "words[3] = -7", "bytes[17] = 255; floats[5] = NaN; floats[6] = 1e38",
                              "bytes[16] = 255", "words[2] = -1", "words[0] = -1"}) {
        eval(std::string(write) + ";");
        EXPECT_EQ(text("c.setSiblingIndex(1); c.setSiblingIndex(-1); d.setParent(c); d.setParent(p);"
                       "c.setWorldPosition(1, 2, 3); [p.getChildByName('c') === c, c.getParent() === p].join()"),
                  "true,true")
            << write;
        eval("f.fill(0); c._getWorldMatrix(); d._getWorldRS(); c._getWorldRotation();");
    }
}

TEST_F(HandWrittenScene, TheNodeBlockEndsWithItsNode) {
    eval("var dying = new jsb.Node(); var blk = dying._initAndReturnSharedBuffer(); var words = new Uint32Array(blk);");
    auto *node = nativeOf<Node>("dying");
    node->addRef();
    eval("dying = null;");
    collect();
    node->release();
    EXPECT_EQ(text("[blk.byteLength, words.length, words[1]].join()"), "0,0,");
}

TEST_F(HandWrittenScene, FastNodeFunctionsExchangeSlots) {
    eval("var n = new jsb.Node(); n.setPositionInternal(1, 2, 3, true);");
    expectAll({
        // Count 2 keeps the local z; count 3 takes slot 3.
        {"f.set([2, 5, 6, 99]); n._setPosition(); n._getWorldPosition(); slots(3)", "5,6,3"},
        {"f.set([3, 5, 6, 7]); n._setPosition(); n._getWorldPosition(); slots(3)", "5,6,7"},
        // Flags below 1 pass no component.
        {"f.set([0.9, 0, 0, 1, 0, 0, 9, 9, 9, -1, 9, 9, 9]); n._setRTS(); n._getWorldPosition(); slots(3)", "5,6,7"},
        {"f.set([0, 0, 0, 0, 1, 1, 2, 3, 4]); n._setRTS(); n._getWorldPosition(); slots(3)", "2,3,4"},
        {"f.set([0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 2, 2]); n._setRTS(); n._getWorldScale(); slots(3)", "2,2,2"},
        {"n._getWorldMatrix(); [f[0], f[12], f[13], f[14]].join()", "2,2,3,4"},
        // A quarter turn about y: local space whatever slot 5 holds when four components came.
        {"f.set([0, 0, 0, 1]); n._setRotation(); f.set([4, 0, 0.7071068, 0, 0.7071068, 1]); n._rotateForJS(); slots(4)",
         "0,0.707,0,0.707"},
        {"n._getForward(); slots(3)", "-1,0,0"},
        {"n._getEulerAngles(); slots(3)", "0,90,0"},
        {"f.set([10, 20, 0]); n._set2DTransform(); n._getWorldPosition(); slots(3)", "10,20,0"},
    });
}

// What script may do to the fast path: no array, a short one, one it drops, NaN counts and
// receivers of another class leave memory and nodes alone.
TEST_F(HandWrittenScene, FastFunctionsRefuseWhatTheyCannotServe) {
    eval("var n = new jsb.Node(); var cam = new jsb.Camera(device);");
    expectAll({
        {"f.fill(7); jsb.Node.prototype._getWorldMatrix.call(cam); jsb.Node.prototype._getWorldMatrix.call({});"
         "jsb.Camera.prototype.getMatView.call(n); slots(18)",
         "7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7"},
        {"f.set([NaN, 1, 2, 3]); n._setPosition(); n._getWorldPosition(); slots(3)", "1,2,3"},
        {"cam.getMatView(); slots(16)", "1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1"},
        {"var small = new ArrayBuffer(8); jsb.Node._setTempFloatArray(small); n._getWorldMatrix(); cam.getMatView();"
         "new Float32Array(small).join()",
         "0,0"},
    });
    for (const char *bad : {"jsb.Node._setTempFloatArray(new Float32Array(18))", "jsb.Node._setTempFloatArray(4096)",
                            "jsb.Node._setTempFloatArray({byteLength: 72})"}) {
        EXPECT_THAT(logOf(bad), HasSubstr("Error processing arguments")) << bad;
    }
    EXPECT_THAT(logOf("jsb.Node._setTempFloatArray()"), HasSubstr("wrong number of arguments: 0, was expecting 1"));
    // The array is held: script dropping every reference to it leaves the fast path writing into it.
    eval("jsb.Node._setTempFloatArray(new ArrayBuffer(72)); small = tmp = f = null;");
    collect();
    eval("n._getWorldMatrix(); cam.getMatViewProjInv(); cam.worldMatrixToScreen();");
    SUCCEED();
}

TEST_F(HandWrittenScene, RootEventsAndTheRenderScenesRoot) {
    EXPECT_EQ(text("String(new jsb.RenderScene().root)"), "null");
    eval("var root = new jsb.Root(device); var seen = [];"
         "for (const m of ['BeforeCommit', 'BeforeRender', 'AfterRender', 'PipelineChanged'])"
         "  root['_onDirector' + m] = () => seen.push(m);"
         "root._registerListeners();");
    auto *root = Root::getInstance();
    ASSERT_NE(root, nullptr);
    root->emit<RootEvent::BeforeCommit>();
    root->emit<RootEvent::BeforeRender>();
    root->emit<RootEvent::AfterRender>();
    root->emit<RootEvent::PipelineChanged>();
    EXPECT_EQ(text("seen.join()"), "BeforeCommit,BeforeRender,AfterRender,PipelineChanged");
    EXPECT_EQ(text("const rs = new jsb.RenderScene(); rs.root === root && new jsb.RenderScene().root === root"), "true");
}

TEST_F(HandWrittenScene, ModelEventsAndMacroPatches) {
    eval(R"(var m = new jsb.Model(); var seen = [];
        m._updateLocalDescriptors = (i, ds) => seen.push('local:' + i + ':' + ds);
        m._updateInstancedAttributes = (attrs, sub) => { seen.push('attrs:' + attrs.map(a => a.name).join('+') + ':' + sub);
                                                        attrs[0].name = 'changed'; };
        m._registerListeners();)");
    auto *model = nativeOf<scene::Model>("m");
    ASSERT_NE(model, nullptr);
    model->setCalledFromJS(false);
    model->emit<scene::ModelEvent::UpdateLocalDescriptors>(2U, nullptr);
    EXPECT_TRUE(model->calledFromJS);
    std::vector<gfx::Attribute> attributes(1);
    attributes[0].name = "a_color";
    model->emit<scene::ModelEvent::UpdateInstancedAttributes>(attributes, nullptr);
    EXPECT_EQ(attributes[0].name, "a_color");
    EXPECT_EQ(text("seen.join()"), "local:2:null,attrs:a_color:null");

    struct Answer {
        const char *getMacroPatches;
        size_t patches;
        const char *logged;
    };
    const Answer answers[] = {
        {"() => [{name: 'A', value: 1}, new jsb.IMacroPatch('B', true)]", 2, ""},
        {"() => undefined", 0, ""},
        {"() => [{name: 'A', value: 1}, 5]", 2, "convert error at 1"},
        {"() => 42", 1, ""},
        {"undefined", 1, "is not a function"},
        {"() => { throw new Error('no'); }", 1, ""},
    };
    for (const Answer &a : answers) {
        eval(std::string("m.getMacroPatches = ") + a.getMacroPatches + ";");
        std::vector<scene::IMacroPatch> patches(1);
        const std::string logged = joined(logLines([&] { model->emit<scene::ModelEvent::GetMacroPatches>(0U, &patches); }));
        EXPECT_EQ(patches.size(), a.patches) << a.getMacroPatches;
        EXPECT_THAT(logged, HasSubstr(a.logged)) << a.getMacroPatches;
    }
}

// The rebuild callback finds the instance's script object on every call: none once it has been
// finalised.
TEST_F(HandWrittenScene, MaterialInstanceAsksItsScriptObjectToRebuild) {
    eval("var rebuilt = 0; globalThis.mi = new jsb.MaterialInstance({parent: new jsb.Material()});"
         "mi._onRebuildPSO = function () { if (this === mi) ++rebuilt; }; mi._registerListeners();");
    IntrusivePtr<MaterialInstance> instance(nativeOf<MaterialInstance>("mi"));
    ASSERT_NE(instance, nullptr);
    instance->onPassStateChange(false);
    instance->onPassStateChange(true);
    EXPECT_EQ(number("rebuilt"), 1);
    eval("mi = null;");
    collect();
    instance->onPassStateChange(false);
    EXPECT_EQ(number("rebuilt"), 1);
}

// A pass whose uniform blocks lie in a root block of 16 floats: two blocks inside it and one that
// claims more than the root block holds.
struct BlockPass final : scene::Pass {
    BlockPass() {
        _rootBlock = new ArrayBuffer(64);
        auto *words = reinterpret_cast<float *>(_rootBlock->getData());
        _blocks = {{words, 4, 0}, {words + 8, 8, 8}, {words + 12, 8, 12}};
    }
    float word(size_t i) const { return reinterpret_cast<const float *>(_rootBlock->getData())[i]; }
};

TEST_F(HandWrittenScene, PassBlocksAreViewsInsideTheRootBlock) {
    IntrusivePtr<BlockPass> pass(new BlockPass());
    se::Value object;
    ASSERT_TRUE(bindgen::retPtr(object, static_cast<scene::Pass *>(pass.get())));
    engine->getGlobalObject()->setProperty("pass", object);
    expectAll({
        {"var bl = pass.blocks; [bl.length, bl[0].length, bl[1].length, bl[1].byteOffset, String(bl[2])].join()",
         "3,4,8,32,undefined"},
        {"pass.blocks === bl", "true"},
        {"bl[1][0] = 5; delete pass._blocks; [pass.blocks === bl, pass.blocks[1][0]].join()", "false,5"},
    });
    EXPECT_EQ(pass->word(8), 5);
}

TEST_F(HandWrittenScene, InstancedAttributeArguments) {
    eval("var m = new jsb.Model();");
    EXPECT_EQ(logOf("m._setInstancedAttribute('a', [1, 2, 3, 4]); m._setInstancedAttribute(7, new Uint8Array(4));"
                    "m._setInstancedAttribute(null, new Float64Array(2))"),
              "");
    const struct {
        const char *script;
        const char *logged;
    } refused[] = {
        {"m._setInstancedAttribute(true, [1])", "Error processing arguments"},
        {"m._setInstancedAttribute('a', 'text')", "js_Model_setInstancedAttribute : Error processing arguments"},
        {"m._setInstancedAttribute('a', {length: 4})", "js_Model_setInstancedAttribute : Error processing arguments"},
        {"m._setInstancedAttribute('a')", "wrong number of arguments: 1, was expecting 2"},
        {"m._setInstancedAttribute('a', new Array(1 << 24))", "Error processing arguments"},
        {"jsb.Model.prototype._setInstancedAttribute.call(new jsb.Node(), 'a', [1])", "Invalid Native Object"},
    };
    for (const auto &r : refused) EXPECT_THAT(logOf(r.script), HasSubstr(r.logged)) << r.script;
}

} // namespace
} // namespace ox::test
