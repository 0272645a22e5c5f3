// The Spine runtime classes script builds and reads through the generated module: timelines
// and animations it makes, math and curves, colours, constraints, bounds, atlases, effects and
// the managers; and who frees what script made and handed on.
#include <malloc.h>

#include <string>

#include <gmock/gmock.h>

#include "bindings/auto/SpineScriptTest.h"
#include "base/FileUtils.h"
#include "script/jswrapper/v8/ScriptEngine.h"
#include "editor-support/spine/SkeletonCacheAnimation.h"

namespace ox::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A bone "arm" with a child "hand", a region slot, an IK constraint turning "arm" towards
// "target", a bounding box slot and an animation "walk".
constexpr const char *SPINE_CLASSES_HELPERS = R"(
var SKELETON = JSON.stringify({
  skeleton: {spine: '3.8.99', hash: 'h1'},
  bones: [{name: 'root'}, {name: 'arm', parent: 'root', x: 10}, {name: 'hand', parent: 'arm', x: 5},
          {name: 'target', parent: 'root', x: 0, y: 20}],
  slots: [{name: 'a', bone: 'arm', attachment: 'quad'}, {name: 'box', bone: 'root', attachment: 'box'}],
  ik: [{name: 'reach', bones: ['arm'], target: 'target'}],
  skins: [{name: 'default', attachments: {a: {quad: {width: 16, height: 16}},
           box: {box: {type: 'boundingbox', vertexCount: 4, vertices: [-5, -5, 5, -5, 5, 5, -5, 5]}}}}],
  events: {step: {int: 7}},
  animations: {walk: {bones: {arm: {rotate: [{time: 0, angle: 0}, {time: 1, angle: 90}]}}}}});
var tex = new middleware.Texture2D(); tex.setRealTextureIndex(1); tex.setPixelsWide(64); tex.setPixelsHigh(32);
spine.initSkeletonData('hero', SKELETON, ATLAS, {'hero.png': tex}, 1);
var anim = new spine.SkeletonAnimation(); spine.initSkeletonRenderer(anim, 'hero');
var sk = anim.getSkeleton();
)";

class SpineRuntimeClasses : public SpineScriptTest {
protected:
    SpineRuntimeClasses() : SpineScriptTest(SPINE_CLASSES_HELPERS) {}
    void TearDown() override {
        SkeletonCacheMgr::destroyInstance();
        SpineScriptTest::TearDown();
    }
    void collect() {
        for (int i = 0; i < 3; ++i) engine->garbageCollect();
    }
};

TEST_F(SpineRuntimeClasses, AllClassesAreRegisteredInOrderUnderTheirParents) {
    EXPECT_EQ(text("Object.getOwnPropertyNames(spine).filter(n => spine[n] && spine[n].__isJSB === true).join()"),
              "MathUtil,Interpolation,PowInterpolation,PowOutInterpolation,Timeline,Animation,"
              "AnimationStateListenerObject,TrackEntry,EventQueueEntry,EventQueue,AnimationState,AnimationStateData,"
              "Attachment,AttachmentTimeline,VertexAttachment,BoundingBoxAttachment,Bone,BoneData,ClippingAttachment,"
              "Color,CurveTimeline,ColorTimeline,DeformTimeline,DrawOrderTimeline,Event,EventData,EventTimeline,"
              "ConstraintData,IkConstraint,IkConstraintData,IkConstraintTimeline,MeshAttachment,PathAttachment,"
              "PathConstraint,PathConstraintData,PathConstraintMixTimeline,PathConstraintPositionTimeline,"
              "PathConstraintSpacingTimeline,PointAttachment,RegionAttachment,TranslateTimeline,TwoColorTimeline,"
              "RotateTimeline,ScaleTimeline,ShearTimeline,Skeleton,Slot,Skin,SkeletonBounds,Polygon,SkeletonData,"
              "SlotData,SkeletonBinary,AttachmentLoader,TextureAtlasPage,TextureAtlasRegion,TextureAtlas,"
              "TextureLoader,TransformConstraint,TransformConstraintData,TransformConstraintTimeline,VertexEffect,"
              "JitterEffect,SwirlEffect,VertexEffectDelegate,SkeletonRenderer,CacheEventInfo,SkeletonAnimation,"
              "SkeletonDataMgr,SkeletonCacheAnimation,SkeletonCacheMgr");
    EXPECT_EQ(text("['AttachmentMap', 'Entry', 'Entries'].map(n => (spine.Skin.AttachmentMap[n] || spine.Skin[n]).__isJSB).join()"),
              "true,true,true");
    EXPECT_EQ(text("[['PowOutInterpolation', 'Interpolation'], ['EventTimeline', 'Timeline'], ['RotateTimeline', 'CurveTimeline'],"
                   " ['PathConstraintSpacingTimeline', 'PathConstraintPositionTimeline'], ['ShearTimeline', 'TranslateTimeline'],"
                   " ['PointAttachment', 'Attachment'], ['PathAttachment', 'VertexAttachment'],"
                   " ['TransformConstraintData', 'ConstraintData'], ['SwirlEffect', 'VertexEffect']]"
                   ".every(([c, p]) => Object.getPrototypeOf(spine[c].prototype) === spine[p].prototype)"),
              "true");
}

TEST_F(SpineRuntimeClasses, MathAndCurvesGiveTheRuntimesValues) {
    expectAll({
        {"[spine.MathUtil.signum(-3), spine.MathUtil.clamp(5, 0, 2), spine.MathUtil.abs(-0.5), spine.MathUtil.fmod(7, 4)].join()",
         "-1,2,0.5,3"},
        {"Math.abs(spine.MathUtil.sinDeg(90) - spine.MathUtil.sin(Math.PI / 2)) < 1e-6", "true"},
        {"spine.MathUtil.ipow(2, 40)", "1099511627776"},
        {"typeof spine.MathUtil.ipow(2, 40)", "bigint"},
        {"spine.MathUtil.isNan(NaN) + ':' + spine.MathUtil.isNan(1)", "true:false"},
        {"var r = spine.MathUtil.random(); r >= 0 && r <= 1", "true"},
        {"var t = spine.MathUtil.randomTriangular(0, 10, 10); t >= 0 && t <= 10", "true"},
        {"var p = new spine.PowInterpolation(3); p.power", "3"},
        {"p.power = 2.9; p.power", "2"},
        {"var o = new spine.PowOutInterpolation(2); [spine.Interpolation.prototype.apply.call(o, 0.5), p.apply(0.5),"
         " o.interpolate(10, 20, 0.5)].join()",
         "0.75,0.5,17.5"},
    });
    EXPECT_THAT(logOf("spine.MathUtil.randomTriangular(1)"), HasSubstr("wrong number of arguments: 1"));
    // An exponent past the base's width still gives a BigInt, never a rounded number.
    EXPECT_EQ(text("spine.MathUtil.ipow(10n, 3)"), "1000");
}

// Timelines script makes play in an animation script makes, on the loaded skeleton; the events a
// timeline raises stay native.
TEST_F(SpineRuntimeClasses, ScriptMadeTimelinesPlayInAScriptMadeAnimation) {
    expectAll({
        {"var turn = new spine.RotateTimeline(2); turn.boneIndex = sk.findBoneIndex('arm');"
         "turn.setFrame(0, 0, 0); turn.setFrame(1, 1, 90); turn.frames.join()",
         "0,0,1,90"},
        {"var a = new spine.Animation('turn', [turn], 1); a.timelines[0] === turn && a.hasTimeline(turn.getPropertyId())",
         "true"},
        {"var events = [];"
         "sk.setToSetupPose(); a.apply(sk, 0, 0.5, false, events, 1, 0, 0); [Math.round(sk.findBone('arm').rotation), events.length].join()",
         "45,0"},
        {"new spine.Animation('none', [], 2).timelines.length", "0"},
        {"var st = anim.getState(); var walk = sk.data.findAnimation('walk');"
         "st.setAnimation(2, walk, false).animation === walk && st.addAnimation(2, walk, true, 0).loop", "true"},
        {"var sc = new spine.ScaleTimeline(2.7); sc.setFrame(1, 0, 1, 1); sc.getFrameCount() + ':' + (sc instanceof spine.TranslateTimeline)",
         "2:true"},
        // Frame counts convert as signed 32-bit numbers do: NaN and null give none.
        {"[NaN, '1', null].map(n => new spine.RotateTimeline(n).getFrameCount()).join()", "0,1,0"},
    });
    for (const char *bad : {"turn.setFrame(2, 0, 0)", "turn.setFrame(-1, 0, 0)", "turn.setLinear(5)", "turn.getCurveType(1e10)",
                            "new spine.RotateTimeline(-1)", "new spine.RotateTimeline(2 ** 20 + 1)",
                            "new spine.Animation('x', [sk.data.animations[0].timelines[0]], 1)", "new spine.Animation('x', [sk], 1)",
                            "new spine.Animation('x', 5, 1)", "a.apply(null, 0, 1, false, [], 1, 0, 0)", "a.apply(sk, 0, 1, false, [], 1, 4, 0)",
                            "new spine.TwoColorTimeline(1).setFrame(0, 0, 1, 1, 1, 1, 1, 1, 1, 1)", "st.setAnimation(3, a, false)", "new spine.EventQueueEntry(6, null)"}) {
        EXPECT_THAT(logOf(bad), HasSubstr("Failed to invoke")) << bad;
    }
}

// Index setters convert as integers do and always succeed (signed 32-bit for the bone and slot
// timelines, unsigned 64-bit where the runtime keeps a size); the runtime bounds an index where it
// applies it, so a timeline naming no bone or slot of the skeleton changes nothing.
TEST_F(SpineRuntimeClasses, IndexSettersTakeWhatTheirConversionGives) {
    eval("var given = [2.7, '4', null, 1e6, -1, 2 ** 32 + 3];"
         "var readBack = (t, key) => given.map(v => (t[key] = v, t[key])).join();");
    expectAll({
        {"readBack(new spine.RotateTimeline(2), 'boneIndex')", "2,4,0,1000000,-1,-2147483648"},
        {"readBack(new spine.ColorTimeline(2), 'slotIndex')", "2,4,0,1000000,-1,-2147483648"},
        {"readBack(new spine.TwoColorTimeline(2), 'slotIndex')", "2,4,0,1000000,-1,-2147483648"},
        {"readBack(new spine.DeformTimeline(2), 'slotIndex')", "2,4,0,1000000,-1,-2147483648"},
        {"readBack(new spine.AttachmentTimeline(2), 'slotIndex')", "2,4,0,1000000,18446744073709552000,4294967299"},
        {"readBack(new spine.Skin.AttachmentMap.Entry(0, 'n', null), 'slotIndex')",
         "2,4,0,1000000,18446744073709552000,4294967299"},
        {"var far = new spine.RotateTimeline(2); far.setFrame(0, 0, 0); far.setFrame(1, 1, 90);"
         "var farAnim = new spine.Animation('far', [far], 1);"
         "[1e6, -1, 2 ** 31 - 1].map(i => { far.boneIndex = i; sk.setToSetupPose();"
         " farAnim.apply(sk, 0, 1, false, null, 1, 0, 0); return Math.round(sk.findBone('arm').rotation); }).join()",
         "0,0,0"},
    });
    EXPECT_EQ(logOf("var c = new spine.ColorTimeline(1); c.slotIndex = 2.7; c.slotIndex = '4';"
                    "new spine.AttachmentTimeline(1).slotIndex = null"),
              "");
}

// A timeline belongs to its script object and to every animation made with it: whichever goes
// last frees it, once.
TEST_F(SpineRuntimeClasses, TimelinesLiveAsLongAsTheirLastOwner) {
    eval("var b = (function () { var t = new spine.RotateTimeline(2); t.boneIndex = 1; t.setFrame(0, 0, 0);"
         "t.setFrame(1, 1, 90); return new spine.Animation('b', [t], 1); })();");
    collect();
    EXPECT_EQ(text("sk.setToSetupPose(); b.apply(sk, 0, 1, false, null, 1, 0, 0); Math.round(sk.findBone('arm').rotation)"), "90");
    // The timeline's own script object is gone: the animation's list hands out a wrapper that
    // does not own it, which loses it when the animation frees it.
    eval("var kept = b.timelines[0]; b = null;");
    collect();
    EXPECT_EQ(text("kept.setFrame(1, 1, 30); kept.frames"), "undefined");
    // The other way round: the animation goes first and the timeline's script object still owns it.
    eval("var t2 = new spine.RotateTimeline(2); (function () { new spine.Animation('c', [t2], 1); })();");
    collect();
    EXPECT_EQ(text("t2.setFrame(1, 1, 30); t2.frames.join()"), "0,0,1,30");
}

TEST_F(SpineRuntimeClasses, ColoursAreTheirOwnersMembers) {
    expectAll({
        {"var c = new spine.Color(2, 0.5, -1, 1); [c.r, c.g, c.b, c.a].join()", "1,0.5,0,1"},
        {"c.set(0.25, 0.25, 0.25, 0.25) === c && c.add(new spine.Color(1, 0, 0, 0)).r", "1"},
        {"var slot = sk.findSlot('a'); slot.color === slot.color && (slot.color.g = 0.5, slot.color.g)", "0.5"},
        {"sk.color.setFromColor(c); sk.color.r + ':' + sk.data.slots[0].color.a", "1:1"},
    });
    EXPECT_THAT(logOf("c.set(null)"), HasSubstr("Failed to invoke"));
}

// A colour is a view of its owner: it keeps an owner script made alive, and ends when the runtime
// frees an owner script does not own (a skeleton its slots, a disposed data its slot data and
// skins), so a read or write after that reaches nothing.
TEST_F(SpineRuntimeClasses, ColoursOutliveTheirOwnersSafely) {
    struct Row {
        const char *owner;
        const char *view; // `v`, with every script object of its owner dropped
        const char *readThenWritten;
    };
    const Row rows[] = {
        {"slot", "var v = renderer().getSkeleton().findSlot('a').color;", "undefined|undefined"},
        {"slot dark", "var v = renderer().getSkeleton().findSlot('a').darkColor;", "undefined|undefined"},
        {"skeleton", "var v = renderer().getSkeleton().color;", "undefined|undefined"},
        {"slot data", "var v = renderer().getSkeleton().data.findSlot('a').color;", "undefined|undefined"},
        {"slot data dark", "var v = renderer().getSkeleton().data.findSlot('a').darkColor;", "undefined|undefined"},
        {"skin's region", "var v = renderer().getSkeleton().getAttachment(0, 'quad').color;", "undefined|undefined"},
        {"script's region", "var v = new spine.RegionAttachment('r').color;", "1|0.5"},
        {"script's mesh", "var v = new spine.MeshAttachment('m').color;", "1|0.5"},
    };
    eval("function renderer() { var r = new spine.SkeletonAnimation(); spine.initSkeletonRenderer(r, 'tmp'); return r; }");
    for (const Row &row : rows) {
        eval("spine.initSkeletonData('tmp', SKELETON, ATLAS, {'hero.png': tex}, 1);");
        eval(row.view);
        collect();
        eval("spine.disposeSkeletonData('tmp');");
        collect();
        EXPECT_EQ(text("var read = String(v.r); v.r = 0.5; read + '|' + String(v.r)"), row.readThenWritten) << row.owner;
        eval("v = null;");
    }
}

TEST_F(SpineRuntimeClasses, ConstraintsAndBoundsOfTheSkeleton) {
    expectAll({
        {"var ik = sk.findIkConstraint('reach'); ik.data.name + ':' + ik.bones[0].data.name + ':' + ik.target.data.name"
         " + ':' + sk.data.findIkConstraint('reach').bendDirection + ':' + sk.ikConstraints.length",
         "reach:arm:target:1:1"},
        {"sk._updateCache.some(u => u instanceof spine.IkConstraint) && sk._updateCache.some(u => u instanceof spine.Bone)", "true"},
        {"var own = new spine.IkConstraint(sk.data.findIkConstraint('reach'), sk); own.mix = 0.5; own.apply(); own.getOrder()", "0"},
        {"var d = new spine.TransformConstraintData('t'); [d.name, d.rotateMix, d.local, d instanceof spine.ConstraintData].join()",
         "t,0,false,true"},
        // The modes store any integer (read back signed).
        {"var pd = new spine.PathConstraintData('p'); pd.spacingMode = 2; pd.spacingMode + ':' + (pd.spacingMode = 7, pd.spacingMode)"
         " + ':' + (pd.rotateMode = 7, pd.rotateMode) + ':' + (pd.positionMode = -1, pd.positionMode)",
         "2:7:7:-1"},
        {"sk.setToSetupPose(); sk.updateWorldTransform(); var bounds = new spine.SkeletonBounds(); bounds.update(sk, true);"
         "[bounds.getWidth(), bounds.aabbcontainsPoint(0, 0), bounds.containsPoint(0, 0).name, bounds.containsPoint(100, 0)].join()",
         "10,true,box,"},
        {"var poly = bounds.getPolygon(bounds.containsPoint(0, 0)); poly._count = 1e9; bounds.containsPoint(poly, 0, 0)", "true"},
    });
    for (const char *bad : {"new spine.IkConstraint(null, sk)", "new spine.IkConstraint(sk.data.findIkConstraint('reach'), sk.bones[0])",
                            "own.apply1(null, 0, 0, false, false, false, 1)", "bounds.containsPoint(null, 0, 0)",
                            "bounds.update(null, true)"}) {
        EXPECT_THAT(logOf(bad), HasSubstr("Failed to invoke")) << bad;
    }
}

// Attachments script makes or copies hold a reference of their own: a skin that takes one keeps
// it alive after the script object goes, and each is freed once.
TEST_F(SpineRuntimeClasses, AttachmentsScriptMakesAreOwnedOnce) {
    expectAll({
        {"var quad = sk.getAttachment(0, 'quad'); var copy = quad.copy();"
         "[copy instanceof spine.RegionAttachment, copy !== quad, copy.getRefCount(), copy.width].join()",
         "true,true,1,16"},
        {"var skin = new spine.Skin('mine'); skin.setAttachment(0, 'copy', copy); copy.getRefCount()", "2"},
        {"var point = new spine.PointAttachment('p'); point.x = 3; skin.setAttachment(0, 'p', point); point = null; copy = null;"
         "skin.getAttachment(0, 'p').x", "3"},
    });
    collect();
    EXPECT_EQ(text("skin.getAttachment(0, 'copy').width + ':' + skin.getAttachment(0, 'p').getRefCount()"), "16:1");
    eval("skin.removeAttachment(0, 'p'); skin = null;");
    collect();
    EXPECT_EQ(text("var mesh = new spine.MeshAttachment('m'); var linked = mesh.newLinkedMesh();"
                   "linked.getParentMesh() === mesh && linked.getRefCount()"),
              "1");
    // Any mesh may be the parent, the mesh itself and a loop of two included.
    expectAll({
        {"mesh.setParentMesh(mesh); [mesh.getParentMesh() === mesh, mesh.copy().getParentMesh() === mesh].join()",
         "true,true"},
        {"var other = new spine.MeshAttachment('o'); other.setParentMesh(mesh); mesh.setParentMesh(other);"
         "[mesh.getParentMesh() === other, other.copy().getParentMesh() === mesh, mesh.newLinkedMesh().getParentMesh() === other].join()",
         "true,true,true"},
        {"mesh.setParentMesh(null); String(mesh.getParentMesh())", "null"},
    });
}

// The script-level atlas reads text up to its own length and files only through the search
// paths; a region list is replaced whole, and one that fails to convert leaves it empty.
TEST_F(SpineRuntimeClasses, AtlasesFromTextAndSearchPaths) {
    expectAll({
        {"var atlas = new spine.TextureAtlas(ATLAS, 2 ** 31 - 1, '', null); var region = atlas.findRegion('quad');"
         "[region.width, region.page.name, atlas.getPages().length, atlas.findRegion('nobody')].join()",
         "16,hero.png,1,"},
        {"new spine.TextureAtlas(ATLAS, 12, '', null).getPages().length", "1"},
        {"new spine.TextureAtlas(ATLAS, -5, '', null).getPages().length", "0"},
        {"region.splits = [1.9, -1.9, 3, 4]; region.splits.join()", "1,-1,3,4"},
        {"region.splits = [1, 'x']; region.splits.length", "0"},
        {"region.pads = [1, 2, 3, 4]; region.pads = null; region.pads.length", "0"},
    });
    for (const char *bad : {"region.splits = [1, 'x']", "region.pads = null", "region.pads = {length: 1, 0: 1}"}) {
        EXPECT_THAT(logOf(bad), HasSubstr("Error processing arguments")) << bad;
    }
    const auto searchPaths = FileUtils::getInstance()->getOriginalSearchPaths();
    FileUtils::getInstance()->addSearchPath(path(""));
    write("found.atlas", "\nfound.png\nsize: 8,8\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n");
    EXPECT_EQ(text("new spine.TextureAtlas('found.atlas', null).getPages()[0].name"), "found.png");
    // Absolute paths and ".." parts are refused before any file is looked at.
    write("sub/inner.atlas", "\nfound.png\nsize: 8,8\n");
    EXPECT_EQ(text("new spine.TextureAtlas('sub/inner.atlas', null).getPages().length"), "1");
    // A file the runtime cannot read gives an atlas without pages, and a reader the reason.
    EXPECT_EQ(text("new spine.TextureAtlas('missing.atlas', null).getPages().length"), "0");
    EXPECT_EQ(text("var reader = new spine.SkeletonBinary(null); [reader.readSkeletonDataFile('missing.skel'), reader.getError()].join()"),
              ",Unable to read skeleton file: missing.skel");
    for (const std::string &bad : {"new spine.TextureAtlas('" + path("found.atlas") + "', null)",
                                   std::string("new spine.TextureAtlas('sub/../found.atlas', null)"),
                                   std::string("spine.SkeletonAnimation.createWithJsonFile('../hero.json', 'found.atlas')"),
                                   "spine.SkeletonRenderer.create('" + path("hero.json") + "', 'found.atlas', 1)",
                                   std::string("new spine.SkeletonBinary(new spine.TextureAtlas(ATLAS, 999, '', null)).readSkeletonDataFile('/etc/hostname')")}) {
        EXPECT_THAT(logOf(bad.c_str()), HasSubstr("Failed to invoke")) << bad;
    }
    FileUtils::getInstance()->setSearchPaths(searchPaths);
}

TEST_F(SpineRuntimeClasses, EffectsKeepTheirInterpolation) {
    eval("var swirl = new spine.SwirlEffect(10, new spine.PowInterpolation(2)); swirl.angle = 90;");
    collect();
    expectAll({
        {"Math.abs(swirl.angle - Math.PI / 2) < 1e-6", "true"},
        // The point lies within the radius: the swirl runs its interpolation.
        {"var pt = {x: 5, y: 5}; swirl.transform(pt); pt.x + ':' + pt.y", "0:0"},
        {"var j = new spine.JitterEffect(1, 2); j.jitterY + ':' + (j instanceof spine.VertexEffect)", "2:true"},
        {"var dg = new spine.VertexEffectDelegate(); var made = dg.initSwirlWithPow(3, 2);"
         "(dg.getVertexEffect() === made) + ':' + (made instanceof spine.SwirlEffect) + ':' + (dg.clear(), dg.getVertexEffect())",
         "true:true:null"},
    });
    EXPECT_THAT(logOf("new spine.SwirlEffect(10, null)"), HasSubstr("Failed to invoke"));
}

// Listener functions live on the animation's script object, not in a native root: an animation
// whose listeners close over it is collected like any other garbage.
TEST_F(SpineRuntimeClasses, ListenersClosingOverTheirAnimationAreCollected) {
    EXPECT_EQ(text("var heard = []; var e2 = anim.setAnimation(1, 'walk', false);"
                   "anim.setTrackCompleteListenerNative(e2, function (e) { heard.push((e === e2) + ':' + (this === anim)); });"
                   "anim.update(1.2); heard.join()"),
              "true:true");
    eval("var weak = (function () { var a = new spine.SkeletonAnimation(); spine.initSkeletonRenderer(a, 'hero');"
         "a.setStartListener(function () { a.x = 1; }); a.setEventListener(function () { a.y = 1; });"
         "var e = a.setAnimation(0, 'walk', true); a.setTrackEndListener(e, function () { a.z = e; });"
         "a.update(0.1); return new WeakRef(a); })();");
    collect();
    EXPECT_EQ(text("weak.deref()"), "undefined");
    EXPECT_THAT(logOf("anim.setTrackEndListener(null, function () {})"), HasSubstr("Failed to invoke"));
}

// A renderer borrowing another's skeleton keeps the owner alive; skin entries are copies that
// hold their attachment, so neither reaches memory its owner freed.
TEST_F(SpineRuntimeClasses, BorrowersKeepWhatTheyName) {
    eval("var owner = new spine.SkeletonRenderer(); spine.initSkeletonRenderer(owner, 'hero');"
         "var borrower = new spine.SkeletonRenderer(owner.getSkeleton()); owner = null;"
         "var skin2 = new spine.Skin('s2'); skin2.setAttachment(0, 'q', new spine.RegionAttachment('q'));"
         "var entries = skin2.getAttachments(); skin2 = null;");
    collect();
    expectAll({
        {"borrower.getSkeleton().bones.length + ':' + borrower.getSkeleton().findBone('hand').data.name", "4:hand"},
        {"entries.length + ':' + entries[0].name + ':' + entries[0].attachment.name + ':' + entries[0].attachment.getRefCount()",
         "1:q:q:1"},
        {"var made = new spine.Skin.AttachmentMap.Entry(3, 'n', entries[0].attachment); made.slotIndex + ':' + made.attachment.getRefCount()",
         "3:2"},
        {"made.attachment = null; entries[0].attachment.getRefCount()", "1"},
    });
    for (const char *bad : {"var w = anim.getSkeleton(); delete w.__held_owner; new spine.SkeletonRenderer(w)",
                            "anim.setMaterial(tex)", "anim.setRenderEntity(5)"}) {
        EXPECT_THAT(logOf(bad), HasSubstr("Failed to invoke")) << bad;
    }
    // An object holding no material stands for none.
    EXPECT_THAT(logOf("new spine.SkeletonCacheAnimation('hero', false).setMaterial({})"), Not(HasSubstr("Failed to invoke")));
}

// Script-made objects handed to owners, copies, listener cycles and borrowed skeletons, made and
// dropped 10,000 times: the native heap stays where it was after the first 1,000.
TEST_F(SpineRuntimeClasses, MakingAndDroppingObjectsKeepsNativeMemoryFlat) {
    eval("function churn(n) {"
         "  for (let i = 0; i < n; ++i) {"
         "    const t = new spine.RotateTimeline(2); t.boneIndex = 1; t.setFrame(1, 1, i % 90);"
         "    const a = new spine.Animation('a', [t, new spine.ScaleTimeline(1)], 1); a.apply(sk, 0, 0.5, false, null, 1, 0, 0);"
         "    const skin = new spine.Skin('s'); skin.setAttachment(0, 'q', sk.getAttachment(0, 'quad').copy());"
         "    skin.getAttachments(); new spine.SwirlEffect(5, new spine.PowOutInterpolation(2));"
         "    const r = new spine.SkeletonAnimation(); spine.initSkeletonRenderer(r, 'hero');"
         "    r.setStartListener(function () { r.x = i; }); r.setAnimation(0, 'walk', true); r.update(0.1);"
         "    new spine.SkeletonRenderer(r.getSkeleton());"
         "    const keyed = new spine.EventTimeline(1); keyed.setFrame(0, new spine.Event(i, sk.data.events[0]));"
         "    new spine.Animation('k', [keyed], 1); const b = new spine.Bone(sk.data.bones[1], r.getSkeleton(), null);"
         "    new spine.Slot(sk.data.slots[0], b); new spine.IkConstraint(sk.data.ikConstraints[0], r.getSkeleton());"
         "    const ra = new spine.RegionAttachment('r'); ra.rendererObject = sk.getAttachment(0, 'quad').rendererObject; ra.reference();"
         "    if (i % 500 === 499) __jsb_gc__();"
         "  }"
         "  return n;"
         "}");
    auto settle = [&] {
        collect();
        return mallinfo2().uordblks;
    };
    ASSERT_EQ(text("churn(1000)"), "1000");
    const size_t before = settle();
    ASSERT_EQ(text("churn(10000)"), "10000");
    const size_t after = settle();
#if defined(__SANITIZE_ADDRESS__)
    (void)before, (void)after; // the sanitizer's allocator is not counted; its leak check covers this
#else
    EXPECT_LT(after, before + (1U << 20)) << "native heap grew from " << before << " to " << after;
#endif
}

// Skeletons, bones, slots, bone data and events script builds over the runtime's objects.
TEST_F(SpineRuntimeClasses, ScriptBuildsRuntimeObjectsOverOthers) {
    expectAll({
        {"var bd = new spine.BoneData(5, 'extra', sk.data.findBone('arm')); [bd.index, bd.name, bd.parent.name, new spine.BoneData(1, 'x').parent].join()",
         "5,extra,arm,"},
        {"var own = new spine.Skeleton(sk.data); own.printUpdateCache(); own.bones.length + ':' + own.findBone('hand').parent.data.name", "4:arm"},
        {"var b = new spine.Bone(sk.data.findBone('hand'), own, own.findBone('arm')); [b.data.name, b.parent.data.name, b.skeleton === own].join()",
         "hand,arm,true"},
        {"var slot = new spine.Slot(sk.data.findSlot('a'), b); [slot.data.name, slot.bone === b, slot.getAttachment().name].join()", "a,true,quad"},
        {"var ev = new spine.Event(0.5, sk.data.findEvent('step')); [ev.time, ev.intValue, ev.data === sk.data.findEvent('step')].join()",
         "0.5,0,true"},
    });
    for (const char *bad : {"new spine.Bone(null, own, null)", "new spine.Bone(sk.data.findBone('hand'), own, sk.findBone('arm'))",
                            "new spine.Slot(sk.data.findSlot('a'), null)", "new spine.Skeleton(null)", "new spine.Event(0, null)",
                            "new spine.Event(0, sk.data)", "new spine.BoneData(0, 'p', sk)"}) {
        EXPECT_THAT(logOf(bad), HasSubstr("Failed to invoke")) << bad;
    }
}

// What script builds over registered skeleton data holds the registration: disposing of the data
// and dropping its renderers frees it only after the last of them.
TEST_F(SpineRuntimeClasses, ObjectsScriptBuildsHoldRegisteredData) {
    eval("var d = sk.data; var states = new spine.AnimationStateData(d); var state = new spine.AnimationState(states);"
         "var ev = new spine.Event(1, d.findEvent('step')); var own = new spine.Skeleton(d);"
         "var quadCopy = sk.getAttachment(0, 'quad').copy(); var held = sk.getAttachment(0, 'quad'); held.reference(); states = null;"
         "anim = null; sk = null; spine.disposeSkeletonData('hero');");
    collect();
    expectAll({
        {"d.bones.length + ':' + ev.data.name + ':' + own.findBone('hand').data.name", "4:step:hand"},
        {"state.setAnimation(0, 'walk', false).animation.name", "walk"},
        {"quadCopy.rendererObject.name", "quad"},
    });
    eval("state = null; ev = null; own = null;");
    collect();
    // The data has gone: wrappers of what it held are empty, and the attachments script still
    // holds let go of their atlas's regions.
    EXPECT_EQ(text("[typeof d.bones, typeof quadCopy.rendererObject, quadCopy.width, typeof held.rendererObject, held.width].join()"),
              "undefined,undefined,16,undefined,16");
}

// An object built over a skeleton whose owner script does not know ends with that skeleton
// instead of naming freed memory.
TEST_F(SpineRuntimeClasses, ObjectsOverASkeletonNativeCodeFreesEndWithIt) {
    eval("var r = new spine.SkeletonAnimation(); spine.initSkeletonRenderer(r, 'hero'); var rs = r.getSkeleton();"
         "delete rs.__held_owner;"
         "var ik = new spine.IkConstraint(rs.data.findIkConstraint('reach'), rs);"
         "var bone = new spine.Bone(rs.data.findBone('arm'), rs, null); var slot = new spine.Slot(rs.data.findSlot('a'), bone);"
         "r = null; rs = null;");
    EXPECT_EQ(text("ik.mix + ':' + slot.bone.data.name"), "1:arm");
    collect();
    EXPECT_EQ(text("ik.apply(); [typeof ik.mix, typeof bone.data, typeof slot.bone].join()"), "undefined,undefined,undefined");
}

// A renderer set up again frees its last skeleton: what script still names of it ends instead of
// reading data the registry has freed meanwhile; a shared cache bakes its frames again.
TEST_F(SpineRuntimeClasses, ARendererSetUpAgainLetsGoOfItsLastSkeleton) {
    eval("spine.initSkeletonData('other', SKELETON, ATLAS, {'hero.png': tex}, 1);"
         "var again = new spine.SkeletonAnimation(); spine.initSkeletonRenderer(again, 'other');"
         "var old = again.getSkeleton(); var oldArm = old.findBone('arm'); again.setAnimation(0, 'walk', true);"
         "spine.initSkeletonRenderer(again, 'hero'); spine.initSkeletonRenderer(again, 'hero');"
         "spine.disposeSkeletonData('other');");
    EXPECT_EQ(text("[typeof oldArm.data, typeof old.data, again.getSkeleton() !== old,"
                   " again.getSkeleton().findBone('arm').data.name, again.setAnimation(0, 'walk', true) !== null].join()"),
              "undefined,undefined,true,arm,true");
    eval("var cache = spine.SkeletonCacheMgr.getInstance().buildSkeletonCache('hero');"
         "spine.initSkeletonRenderer(cache, 'hero');");
    EXPECT_EQ(text("cache.getSkeleton().findBone('hand').data.name"), "hand");
}

// Draw orders and events script keys on timelines it made; the events stay its own.
TEST_F(SpineRuntimeClasses, ScriptKeysDrawOrdersAndItsOwnEvents) {
    expectAll({
        {"var dt = new spine.DrawOrderTimeline(2); dt.setFrame(1, 0.5, [1, 0]); dt.drawOrders.map(o => o.join(' ')).join() + ':' + dt.frames.join()",
         ",1 0:0,0.5"},
        {"new spine.Animation('d', [dt], 1).apply(sk, 0, 0.75, false, null, 1, 0, 0); sk.drawOrder.map(s => s.data.name).join()", "box,a"},
        {"var ed = new spine.EventData('e'); ed.intValue = 3; var tl = new spine.EventTimeline(2); var e1 = new spine.Event(0.25, ed);"
         "tl.setFrame(1, e1); [tl.frames.join(' '), tl.events[1] === e1, tl.events[0]].join()",
         "0 0.25,true,"},
        {"tl.setFrame(1, new spine.Event(0.5, ed)); tl.setFrame(0, e1); var played = new spine.Animation('e', [tl], 1); e1 = null; ed = null; tl = null; 0",
         "0"},
    });
    collect();
    EXPECT_EQ(text("var keyed = played.timelines[0].events; keyed.map(e => e.time + '/' + e.data.intValue).join()"), "0.25/3,0.5/3");
    for (const char *bad : {"dt.setFrame(2, 0, [])", "dt.setFrame(0, 0, {})", "dt.setFrame(-1, 0, [])",
                            "new spine.EventTimeline(1).setFrame(0, null)", "new spine.EventTimeline(1).setFrame(1, new spine.Event(0, new spine.EventData('x')))",
                            "new spine.EventTimeline(1).setFrame(0, 5)"}) {
        EXPECT_THAT(logOf(bad), HasSubstr("Failed to invoke")) << bad;
    }
}

// References script takes are its own: it drops only those, and the rest go with its object.
TEST_F(SpineRuntimeClasses, ScriptDropsOnlyTheReferencesItTook) {
    expectAll({
        {"var quad = sk.getAttachment(0, 'quad'); var before = quad.getRefCount(); quad.reference(); quad.reference();"
         "quad.getRefCount() - before",
         "2"},
        {"quad.dereference(); quad.dereference(); quad.dereference(); quad.dereference(); quad.getRefCount() === before", "true"},
        {"var c = quad.copy(); c.reference(); var skin = new spine.Skin('k'); skin.setAttachment(0, 'c', c); c.getRefCount()", "3"},
        {"c.__references.push(quad, {}, 7); c.dereference(); c.dereference(); c.dereference(); quad.getRefCount() === before", "true"},
    });
    // A slot holds a reference on its attachment too.
    eval("c = null; var pt = new spine.PointAttachment('p'); pt.x = 4; sk.slots[1].setAttachment(pt); pt = null;");
    collect();
    EXPECT_EQ(text("skin.getAttachment(0, 'c').getRefCount() + ':' + sk.slots[1].getAttachment().x"), "1:4");
    eval("sk.slots[1].setAttachment(null);");
}

// A region attachment draws the atlas region it was given, which script reads and gives as region
// objects only, and which it lets go of when the atlas frees it.
TEST_F(SpineRuntimeClasses, RegionAttachmentsNameTheirAtlasRegion) {
    expectAll({
        {"var quad = sk.getAttachment(0, 'quad'); quad.rendererObject.name + ':' + quad.rendererObject.page.name", "quad:hero.png"},
        {"var r = new spine.RegionAttachment('r'); typeof r.rendererObject", "undefined"},
        {"var atlas = new spine.TextureAtlas(ATLAS, 9999, '', null); r.rendererObject = atlas.findRegion('quad'); r.rendererObject.width", "16"},
    });
    for (const char *bad : {"r.rendererObject = 5", "r.rendererObject = 5n", "r.rendererObject = 'x'", "r.rendererObject = null", "r.rendererObject = tex"}) {
        EXPECT_THAT(logOf(bad), HasSubstr("Failed to invoke")) << bad;
    }
    EXPECT_EQ(text("r.rendererObject.width"), "16");
    eval("atlas = null;");
    collect();
    EXPECT_EQ(text("typeof r.rendererObject"), "undefined");
}

// Constraint targets take any bone (a path constraint any slot), data targets any bone or slot
// data, and the setters never fail; a target of another skeleton is read as it stands and let go
// of when native code frees it.
TEST_F(SpineRuntimeClasses, ConstraintTargetsTakeAnyBoneAndLetGoOfFreedOnes) {
    expectAll({
        {"var ik = sk.findIkConstraint('reach'); ik.target = sk.findBone('hand'); var t1 = ik.target.data.name; ik.target = null;"
         "t1 + ':' + ik.target",
         "hand:null"},
        {"var own = new spine.Skeleton(sk.data); ik.target = own.findBone('hand'); ik.target === own.findBone('hand')", "true"},
        // constraints script made over data naming no bones take targets too
        {"var pc = new spine.PathConstraint(new spine.PathConstraintData('p'), sk); pc.target = own.findSlot('a');"
         "var tc = new spine.TransformConstraint(new spine.TransformConstraintData('t'), sk); tc.target = own.findBone('arm');"
         "pc.target.data.name + ':' + tc.target.data.name",
         "a:arm"},
        {"var ikd = new spine.IkConstraintData('k'); ikd.setTarget(sk.data.findBone('arm')); var t2 = ikd.target.name; ikd.setTarget(null);"
         "t2 + ':' + ikd.target",
         "arm:null"},
        {"var pd = new spine.PathConstraintData('p'); pd.target = sk.data.findSlot('a'); pd.target.name", "a"},
        // data a registered skeleton data holds takes a target as well
        {"var loaded = sk.data.findIkConstraint('reach'); loaded.setTarget(sk.data.findBone('hand')); loaded.target.name", "hand"},
        {"loaded.setTarget(sk.data.findBone('target')); [own.updateCache(), sk.updateCache(), sk.updateWorldTransform(),"
         " pc.apply(), tc.apply(), ik.apply()].length",
         "6"},
        // a target that is none of the skeleton's own bones stays out of its update cache (a bone
        // script made over the skeleton, active, included)
        {"var loose = new spine.Bone(sk.data.findBone('hand'), sk, null); loose.active = true; ik.target = loose;"
         "sk.updateCache(); var cached = sk._updateCache.indexOf(loose); ik.target = own.findBone('hand'); cached",
         "-1"},
    });
    EXPECT_THAT(logOf("ik.target = sk.findSlot('a')"), HasSubstr("Failed to invoke")); // a slot is no bone
    // The other skeleton goes: every constraint lets go of its bone and slot, and the skeleton that
    // named one as a target updates without it.
    eval("own = null; loose = null;");
    collect();
    expectAll({
        {"[ik.target, pc.target, tc.target].join() + ':' + [sk.updateWorldTransform(), sk.updateCache(), ik.apply()].length",
         ",,:3"},
    });
}

// Ending the cache manager leaves its earlier script object without it, instead of pointing at
// freed memory.
TEST_F(SpineRuntimeClasses, ManagersAreSingletonsScriptDoesNotOwn) {
    expectAll({
        {"spine.SkeletonDataMgr.getInstance() === spine.SkeletonDataMgr.getInstance()", "true"},
        {"Array.isArray(spine.SkeletonDataMgr.getInstance().getSkeletonDataInfos())", "true"},
        {"var caches = spine.SkeletonCacheMgr.getInstance(); caches.buildSkeletonCache('hero') instanceof spine.SkeletonAnimation",
         "true"},
        {"spine.SkeletonCacheMgr.destroyInstance(); caches.buildSkeletonCache('hero')", "undefined"},
        {"spine.SkeletonCacheMgr.getInstance() !== caches", "true"},
        {"var info = new spine.CacheEventInfo(); info.type = 3; info.entry = anim.setAnimation(0, 'walk', false);"
         "info.type + ':' + (info.entry === anim.getCurrent(0)) + ':' + info.event",
         "3:true:null"},
        {"var q = new spine.EventQueueEntry(1, info.entry); q._type + ':' + q._event", "1:null"},
    });
    // The queue entry's type is the runtime's enumeration: values it does not name are refused.
    EXPECT_THAT(logOf("q._type = 9"), HasSubstr("Failed to invoke"));
}

} // namespace
} // namespace ox::test
