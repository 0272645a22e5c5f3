// What the Spine module's members take, give and log, class by class: the defaults of new
// objects, the two forms of overloaded members, and the lines written for bad arguments.
#include <string>

#include <gmock/gmock.h>

#include "base/FileUtils.h"
#include "bindings/auto-editor-support/jsb_spine_runtime_args.h"
#include "bindings/auto/SpineScriptTest.h"

namespace ox::test {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

// A region slot "a" on the bone "arm", an IK constraint "reach" and an animation "walk".
constexpr const char *SPINE_RULES_HELPERS = R"(
var SKELETON = JSON.stringify({
  skeleton: {spine: '3.8.99'},
  bones: [{name: 'root'}, {name: 'arm', parent: 'root', x: 10}, {name: 'hand', parent: 'arm', x: 5}],
  slots: [{name: 'a', bone: 'arm', attachment: 'quad'}],
  ik: [{name: 'reach', bones: ['hand'], target: 'root'}],
  skins: [{name: 'default', attachments: {a: {quad: {width: 16, height: 16}}}}],
  animations: {walk: {bones: {arm: {rotate: [{time: 0, angle: 0}, {time: 1, angle: 90}]}}}}});
var tex = new middleware.Texture2D(); tex.setPixelsWide(64); tex.setPixelsHigh(32);
var data = spine.initSkeletonData('hero', SKELETON, ATLAS, {'hero.png': tex}, 1);
var sk = new spine.Skeleton(data); sk.updateWorldTransform();
)";

// A script and the bound name its log must name, and the count line that follows for overload sets.
struct Named {
    const char *script;
    const char *named;
};
struct NamedWithCount {
    const char *script;
    const char *named;
    const char *count;
};

class SpineBindingRules : public SpineScriptTest {
protected:
    SpineBindingRules() : SpineScriptTest(SPINE_RULES_HELPERS) {}
};

TEST_F(SpineBindingRules, Skeletons) {
    expectAll({
        {"sk.getAttachment('a', 'quad').name", "quad"},
        {"sk.getAttachment(0, 'quad').name", "quad"},
        {"[sk.findBone('nobody'), sk.findBoneIndex('nobody'), sk.getAttachmentByName('a', 'nope')].join()", ",-1,"},
        {"sk.bones !== sk.bones && sk.bones[1] === sk.bones[1]", "true"},
        {"sk.setPosition(1, 2); sk.x + ',' + sk.y", "1,2"},
        {"sk.skin = null; sk.skin", "null"},
    });
    // The slot-name form converts names only; a number goes on to the slot-index form.
    EXPECT_THAT(logOf("sk.getAttachment(0, 'quad')"), HasSubstr("js_spine_Skeleton_getAttachment__SWIG_0"));
    EXPECT_THAT(logOf("sk.getAttachment(0, 7)"),
                AllOf(HasSubstr("js_spine_Skeleton_getAttachment__SWIG_0"),
                      HasSubstr("js_spine_Skeleton_getAttachment__SWIG_1"), HasSubstr("wrong number of arguments: 2")));
    EXPECT_THAT(logOf("sk.getAttachment(0)"),
                AllOf(HasSubstr("wrong number of arguments: 1"), Not(HasSubstr("was expecting"))));
    EXPECT_THAT(logOf("sk.getAttachmentByName(true, 'quad')"), HasSubstr("Error processing arguments"));
    EXPECT_THAT(logOf("new spine.Skeleton()"), HasSubstr("wrong number of arguments: 0, was expecting 1"));
}

TEST_F(SpineBindingRules, SkeletonDataSlotDataAndTheBinaryReader) {
    expectAll({
        // Strings never set read null.
        {"var made = new spine.SkeletonData(1, 2, 3);"
         "[made.name, made.version, made.hash, made.imagesPath, made.audioPath].every(v => v === null)",
         "true"},
        {"made.bones.length + ':' + made.findBoneIndex('x')", "0:-1"},
        {"made.name = 'n'; made.name", "n"},
        {"var bin = new spine.SkeletonBinary(null); bin.scale = 2; typeof bin.scale + ':' + bin.getError()",
         "undefined:null"},
        // No bytes (null, undefined) or an array's bytes reach the reader, which refuses these.
        {"[bin.readSkeletonData(null), bin.getError()].join()", ",no skeleton data"},
        {"bin.readSkeletonData(undefined) + ':' + bin.getError()", "null:no skeleton data"},
        {"var fromArray = bin.readSkeletonData([1, 2, 3]); fromArray + ':' + (bin.getError() !== 'no skeleton data')",
         "null:true"},
        {"var sd = data.findSlot('a'); sd.blendMode = 2; sd.blendMode", "2"},
        {"var own = new spine.SkeletonData(); own.defaultSkin = new spine.Skin('s'); own.defaultSkin = null;"
         "own.defaultSkin",
         "null"},
    });
    // The default skin's setter never fails: a value that is no skin clears it.
    for (const char *noSkin : {"5", "'s'", "({})", "new spine.Color(1, 1, 1, 1)"}) {
        eval("own.defaultSkin = new spine.Skin('s');");
        EXPECT_EQ(logOf((std::string("own.defaultSkin = ") + noSkin).c_str()), "") << noSkin;
        EXPECT_EQ(text("String(own.defaultSkin)"), "null") << noSkin;
    }
    for (const char *bad : {"new spine.SkeletonBinary()", "new spine.SkeletonBinary(null, 2)"}) {
        EXPECT_THAT(logOf(bad), AllOf(HasSubstr("Illegal arguments for construction of SkeletonBinary"),
                                      Not(HasSubstr("wrong number of arguments"))))
            << bad;
    }
    EXPECT_THAT(logOf("new spine.SlotData(1, 'x')"), HasSubstr("wrong number of arguments: 2, was expecting 3"));
    EXPECT_THAT(logOf("bin.readSkeletonData({})"), HasSubstr("Error processing arguments"));
}

TEST_F(SpineBindingRules, IkConstraints) {
    expectAll({
        {"var ikd = new spine.IkConstraintData('k'); [ikd.name, ikd.order, ikd.skinRequired, ikd.bones.length,"
         " ikd.target, ikd.bendDirection, ikd.compress, ikd.stretch, ikd.uniform, ikd.mix, ikd.softness].join()",
         "k,0,false,0,,1,false,false,false,1,0"},
        {"ikd.order = 3; typeof ikd.order + ikd.order", "number3"},
        {"var ik = sk.findIkConstraint('reach'); ik.getOrder()", "0"},
        // The solvers are members of a constraint, not of its class; without one they do nothing.
        {"typeof spine.IkConstraint.apply1 + ':' + typeof ik.apply1 + ':' + typeof ik.apply2", "undefined:function:function"},
        {"ik.apply1(sk.bones[2], 0, 0, false, false, false, 1); typeof sk.bones[2].arotation", "number"},
        {"Object.create(spine.IkConstraint.prototype).apply1(sk.bones[2], 0, 0, false, false, false, 1)", "undefined"},
        {"ik.active = false; ik.active", "false"},
    });
    EXPECT_THAT(logOf("ik.apply1(sk.bones[2], 0, 0, false, false, false)"),
                HasSubstr("wrong number of arguments: 6, was expecting 7"));
    EXPECT_THAT(logOf("ik.apply2(sk.bones[1], sk.bones[2], 0, 0, 1, false, 0)"),
                HasSubstr("wrong number of arguments: 7, was expecting 8"));
}

// Runtime strings take script strings only (engine strings also take numbers and null), and
// one never given text reads null.
TEST_F(SpineBindingRules, RuntimeStrings) {
    eval("var ed = new spine.EventData('n'); var region = new spine.RegionAttachment('r');"
         "var entry = new spine.Skin.AttachmentMap.Entry(3, 'head', null); var keys = new spine.AttachmentTimeline(1);");
    expectAll({
        {"[ed.stringValue, ed.audioPath, new spine.Event(0.5, ed).stringValue, new spine.MeshAttachment('m').path,"
         " region.path, new spine.TextureAtlasPage('p').texturePath, new spine.TextureAtlasRegion().name]"
         ".every(v => v === null)",
         "true"},
        {"ed.audioPath = ''; JSON.stringify(ed.audioPath)", "\"\""},
        {"[entry.slotIndex, entry.name, entry.attachment].join()", "3,head,"},
        // Engine strings: a number is its text.
        {"var made = new spine.SkeletonData(); made.name = 5; typeof made.name + made.name", "string5"},
        {"sk.getAttachmentByName('a', 5)", "null"},
    });
    const Named refused[] = {
        {"new spine.BoneData(1, 5)", "js_new_spine_BoneData__SWIG_1"},
        {"new spine.Skin(5)", "js_new_spine_Skin"},
        {"new spine.Animation(5, [], 1)", "js_new_spine_Animation"},
        {"new spine.SlotData(0, 5, data.bones[0])", "js_new_spine_SlotData"},
        {"new spine.Skin.AttachmentMap.Entry(3, 4, null)", "js_new_spine_Skin_AttachmentMap_Entry"},
        {"ed.audioPath = 5", "js_spine_EventData_audioPath_set"},
        {"region.path = 3", "js_spine_RegionAttachment_path_set"},
        {"entry.name = 4", "js_spine_Skin_AttachmentMap_Entry_name_set"},
        {"keys.setFrame(0, 0, 5)", "js_spine_AttachmentTimeline_setFrame"},
        {"sk.findBone(5)", "js_spine_Skeleton_findBone"},
        {"data.findBone(null)", "js_spine_SkeletonData_findBone"},
    };
    for (const auto &r : refused) {
        EXPECT_THAT(logOf(r.script), AllOf(HasSubstr(std::string("Function: ") + r.named), HasSubstr("Error processing arguments")))
            << r.script;
    }
    EXPECT_EQ(text("entry.name + ':' + region.path"), "head:null");
}

TEST_F(SpineBindingRules, SlotsTimelinesAndAtlases) {
    expectAll({
        {"var slot = sk.findSlot('a'); var quad = slot.attachment; slot.attachment = null; var gone = slot.attachment;"
         "slot.attachment = quad; [quad.name, gone, slot.attachment === quad].join()",
         "quad,,true"},
        {"typeof new spine.PathConstraintMixTimeline(1).setFrame", "undefined"},
    });
    // Each form of the atlas constructor is named by its own candidate number.
    const Named forms[] = {
        {"new spine.TextureAtlas(5, null, true)", "js_new_spine_Atlas__SWIG_0"},
        {"new spine.TextureAtlas(5, null)", "js_new_spine_Atlas__SWIG_1"},
        {"new spine.TextureAtlas(true, 3, '', null, true)", "js_new_spine_Atlas__SWIG_2"},
        {"new spine.TextureAtlas(true, 3, '', null)", "js_new_spine_Atlas__SWIG_3"},
    };
    for (const auto &f : forms) {
        EXPECT_THAT(logOf(f.script), AllOf(HasSubstr(f.named), HasSubstr("Illegal arguments for construction of TextureAtlas")))
            << f.script;
    }
}

// setSkin and setAttachment of renderers and cached animations are two forms of one count: a
// name that converts in neither writes both forms' pairs and then the overload count line.
TEST_F(SpineBindingRules, RendererNameSettersAreOverloadSets) {
    eval("var renderer = new spine.SkeletonRenderer(); spine.initSkeletonRenderer(renderer, 'hero');"
         "var cached = new spine.SkeletonCacheAnimation('hero', false);");
    const NamedWithCount refused[] = {
        {"renderer.setSkin({})", "js_ox_SkeletonRenderer_setSkin", "wrong number of arguments: 1"},
        {"renderer.setAttachment({}, 'quad')", "js_ox_SkeletonRenderer_setAttachment", "wrong number of arguments: 2"},
        {"cached.setSkin(true)", "js_ox_SkeletonCacheAnimation_setSkin", "wrong number of arguments: 1"},
        {"cached.setAttachment('a', {})", "js_ox_SkeletonCacheAnimation_setAttachment", "wrong number of arguments: 2"},
    };
    for (const auto &r : refused) {
        const std::string log = logOf(r.script);
        const auto first = log.find(std::string("Function: ") + r.named + "__SWIG_0");
        const auto second = log.find(std::string("Function: ") + r.named + "__SWIG_1");
        ASSERT_NE(first, std::string::npos) << r.script << "\n" << log;
        ASSERT_NE(second, std::string::npos) << r.script << "\n" << log;
        EXPECT_LT(first, second) << r.script;
        EXPECT_GT(log.find(r.count), second) << r.script;
    }
    expectAll({
        {"renderer.setAttachment('a', null) + ':' + renderer.findSlot('a').attachment", "true:null"},
        {"renderer.setAttachment('a', 'quad') + ':' + renderer.findSlot('a').attachment.name", "true:quad"},
        {"renderer.setSkin('default'); renderer.getSkeleton().skin.name", "default"},
        {"cached.setAttachment('a', 'quad')", "true"},
    });
    EXPECT_EQ(logOf("renderer.setSkin('default'); cached.setSkin('default')"), "");
}

// The bounds' hit tests are numbered as bound: the polygon form of containsPoint is form 0, that
// of intersectsSegment form 1. No polygon is refused (the runtime reads the one it is given).
TEST_F(SpineBindingRules, BoundsHitTestFormsByNumber) {
    eval("var bounds = new spine.SkeletonBounds();");
    const NamedWithCount noPolygon[] = {
        {"bounds.containsPoint(null, 0, 0)", "js_spine_SkeletonBounds_containsPoint__SWIG_0", "wrong number of arguments: 3"},
        {"bounds.intersectsSegment(undefined, 0, 0, 1, 1)", "js_spine_SkeletonBounds_intersectsSegment__SWIG_1",
         "wrong number of arguments: 5"},
    };
    for (const auto &c : noPolygon) {
        EXPECT_THAT(logOf(c.script), AllOf(HasSubstr(std::string("Function: ") + c.named), HasSubstr(c.count))) << c.script;
    }
    EXPECT_EQ(text("[bounds.containsPoint(0, 0), bounds.intersectsSegment(0, 0, 1, 1)].join()"), ",");
}

// A region's renderer object and a texture to unload are untyped pointers natively: a value that
// is not an object of their class is refused with the void-pointer warning before the usual pair.
TEST_F(SpineBindingRules, UntypedPointersRefuseOtherValues) {
    eval("var region = new spine.RegionAttachment('r'); var quad = sk.findSlot('a').attachment;");
    for (const char *refused : {"region.rendererObject = 'x'", "region.rendererObject = 5", "quad.rendererObject = null"}) {
        const std::string log = logOf(refused);
        const auto warn = log.find("E/ [warn] failed to convert to void *");
        ASSERT_NE(warn, std::string::npos) << refused << "\n" << log;
        EXPECT_GT(log.find("Function: js_spine_RegionAttachment_rendererObject_set"), warn) << refused;
        EXPECT_THAT(log, HasSubstr("Error processing arguments")) << refused;
    }
    expectAll({
        {"[region.rendererObject, quad.rendererObject.name].join()", ",quad"},
        {"var held = quad.rendererObject; quad.rendererObject = held; quad.rendererObject === held", "true"},
    });
    // Script is handed no texture loader of its own: an empty one converts nothing. The texture
    // it would unload converts as the renderer object does.
    EXPECT_EQ(logOf("Object.create(spine.TextureLoader.prototype).unload(true)"), "");
    for (const se::Value &notATexture : {se::Value(true), se::Value("tex"), se::Value::Null}) {
        spine_bind::Opaque<middleware::Texture2D> texture;
        const std::string log = joined(logLines([&] { EXPECT_FALSE(spine_bind::sevalue_to_native(notATexture, &texture)); }));
        EXPECT_THAT(log, HasSubstr("E/ [warn] failed to convert to void *"));
    }
    spine_bind::Opaque<middleware::Texture2D> texture;
    EXPECT_TRUE(spine_bind::sevalue_to_native(eval("tex"), &texture));
    EXPECT_NE(texture.ptr, nullptr);
}

// The events of Animation.apply and Timeline.apply: no list, or an array of events (holes and
// nulls stand for none); the runtime's new events stay native.
TEST_F(SpineBindingRules, EventListsOfApply) {
    expectAll({
        {"var walk = data.findAnimation('walk'); typeof walk.apply(sk, 0, 1, false, null, 1, 0, 0)", "undefined"},
        {"var evs = [null, undefined]; walk.apply(sk, 0, 1, false, evs, 1, 0, 0); evs.length", "2"},
    });
    for (const char *notAList : {"walk.apply(sk, 0, 1, false, {}, 1, 0, 0)", "walk.apply(sk, 0, 1, false, 5, 1, 0, 0)",
                                 "walk.timelines[0].apply(sk, 0, 1, {}, 1, 0, 0)"}) {
        EXPECT_THAT(logOf(notAList), AllOf(HasSubstr("E/ [warn] failed to convert to oxstd::vector"),
                                           HasSubstr("Error processing arguments")))
            << notAList;
    }
    const std::string badElement = logOf("walk.apply(sk, 0, 1, false, ['x'], 1, 0, 0)");
    EXPECT_THAT(badElement, AllOf(HasSubstr("js_spine_Animation_apply"), Not(HasSubstr("[warn]"))));
}

// An object without a native object takes nothing: its members and setters convert no value, so
// even values no conversion takes are dropped without a line (counts are still checked).
TEST_F(SpineBindingRules, ObjectsWithoutNativeObjectTakeNothing) {
    for (const char *silent : {"Object.create(spine.EventData.prototype).audioPath = 5",
                               "Object.create(spine.PathConstraintData.prototype).target = 5",
                               "Object.create(spine.TextureAtlasRegion.prototype).splits = 'x'",
                               "Object.create(spine.CacheEventInfo.prototype).entry = 'x'",
                               "Object.create(spine.Skeleton.prototype).findBone({})"}) {
        EXPECT_EQ(logOf(silent), "") << silent;
    }
    EXPECT_THAT(logOf("Object.create(spine.Skeleton.prototype).findBone()"), HasSubstr("wrong number of arguments: 0, was expecting 1"));
}

// A timeline's frame lists take the engine's number lists: arrays, typed arrays, none for
// undefined; another object is refused with the list warning and nothing changes.
TEST_F(SpineBindingRules, TimelineFrameListsTakeTypedArrays) {
    expectAll({
        {"var deform = new spine.DeformTimeline(2); deform.setFrame(0, 0, new Float32Array([1, 2])); deform.setFrame(1, 0.5, undefined);"
         "JSON.stringify(deform.frameVertices)",
         "[[1,2],[]]"},
        {"var order = new spine.DrawOrderTimeline(1); order.setFrame(0, 0, new Int32Array([2, 0, 1])); JSON.stringify(order.drawOrders)",
         "[[2,0,1]]"},
    });
    const Named refused[] = {
        {"deform.setFrame(0, 0, {})", "js_spine_DeformTimeline_setFrame"},
        {"order.setFrame(0, 0, {length: 1})", "js_spine_DrawOrderTimeline_setFrame"},
    };
    for (const auto &r : refused) {
        const std::string log = logOf(r.script);
        const auto warn = log.find("E/ [warn] failed to convert to oxstd::vector");
        ASSERT_NE(warn, std::string::npos) << r.script << "\n" << log;
        EXPECT_GT(log.find(std::string("Function: ") + r.named), warn) << r.script;
    }
    EXPECT_EQ(text("JSON.stringify([deform.frameVertices, order.drawOrders])"), "[[[1,2],[]],[[2,0,1]]]");
}

// The animation's overload sets have one form per count, omitted trailing arguments taking 0,
// and a listener that is not a function is refused without dropping the one set before.
TEST_F(SpineBindingRules, SkeletonAnimationFormsAndListeners) {
    eval("var anim = new spine.SkeletonAnimation(); spine.initSkeletonRenderer(anim, 'hero');");
    expectAll({
        {"var q = anim.addAnimation(0, 'walk', true); [q.delay, q.loop, anim.addAnimation(1, 'walk', false, 0.5).delay].join()",
         "0,true,0.5"},
        {"anim.setAnimation(0, 'walk', true); anim.clearTrack(); [anim.getCurrent(), anim.getCurrent(1).animation.name].join()",
         ",walk"},
        {"anim.clearTracks(); anim.addEmptyAnimation(0, 0.25, 0.5).delay", "0.5"},
        {"anim.setAnimation(0, 'nope', true)", "null"},
    });
    const NamedWithCount refused[] = {
        {"anim.addAnimation(0, {}, true)", "js_ox_SkeletonAnimation_addAnimation__SWIG_1", "wrong number of arguments: 3"},
        {"anim.addAnimation(0, {}, true, 1)", "js_ox_SkeletonAnimation_addAnimation__SWIG_0", "wrong number of arguments: 4"},
        {"anim.addEmptyAnimation(0)", "", "wrong number of arguments: 1"},
        {"anim.getCurrent(0, 1)", "", "wrong number of arguments: 2"},
        {"anim.clearTrack(0, 1)", "", "wrong number of arguments: 2"},
        {"anim.addAnimation(0, 'walk')", "", "wrong number of arguments: 2"},
    };
    for (const auto &r : refused) {
        const std::string log = logOf(r.script);
        EXPECT_THAT(log, AllOf(HasSubstr(r.count), Not(HasSubstr("was expecting")))) << r.script;
        if (*r.named) EXPECT_THAT(log, HasSubstr(std::string("Function: ") + r.named)) << r.script;
        else EXPECT_THAT(log, Not(HasSubstr("jsb: ERROR"))) << r.script;
    }
    eval("var fresh = new spine.SkeletonAnimation(); spine.initSkeletonRenderer(fresh, 'hero');"
         "var heard = 0; fresh.setStartListener(function () { ++heard; });");
    for (const char *notAFunction : {"fresh.setStartListener(5)", "fresh.setStartListener({})", "fresh.setStartListener('f')"}) {
        EXPECT_THAT(logOf(notAFunction), HasSubstr("Function: js_ox_SkeletonAnimation_setStartListener")) << notAFunction;
    }
    EXPECT_EQ(text("fresh.setAnimation(0, 'walk', false); fresh.update(0.1); heard"), "1");
}

// Cached-event records keep any 32-bit type script stores; the managers' singletons are one
// script object each, and a manager script makes is its own.
TEST_F(SpineBindingRules, CacheRecordsAndManagers) {
    eval("var info = new spine.CacheEventInfo(1, 2, 3);");
    expectAll({
        {"[info.type, info.entry, info.event].join()", "0,,"},
        {"[7, -1, 4294967299, 2.7, 'x', null].map(t => (info.type = t, info.type)).join()", "7,-1,3,2,0,0"},
        {"info.entry = new spine.TrackEntry(); info.entry = undefined; info.entry", "null"},
        {"spine.SkeletonDataMgr.getInstance() === spine.SkeletonDataMgr.getInstance()", "true"},
        {"var mine = new spine.SkeletonDataMgr(); [mine !== spine.SkeletonDataMgr.getInstance(), mine.getSkeletonDataInfos().length].join()",
         "true,0"},
        {"var own = new spine.SkeletonCacheMgr(); own !== spine.SkeletonCacheMgr.getInstance()", "true"},
    });
    EXPECT_EQ(logOf("spine.SkeletonCacheMgr.destroyInstance(); spine.SkeletonCacheMgr.destroyInstance()"), "");
    EXPECT_THAT(logOf("info.entry = 5"), HasSubstr("Function: js_ox_CacheEventInfo_entry_set"));
    EXPECT_THAT(logOf("new spine.SkeletonCacheAnimation({}, false)"), HasSubstr("Function: js_new_ox_SkeletonCacheAnimation"));
    EXPECT_THAT(logOf("new spine.SkeletonCacheAnimation('hero')"), HasSubstr("wrong number of arguments: 1, was expecting 2"));
}

// The engine's file creators take their names by the engine's string rule (a number as text,
// null as no file, which loads nothing); names leaving the search paths stay refused.
TEST_F(SpineBindingRules, EngineCreatorsTakeNamesAsEngineStrings) {
    const auto searchPaths = FileUtils::getInstance()->getOriginalSearchPaths();
    FileUtils::getInstance()->addSearchPath(path(""));
    write("hero.json", text("SKELETON"));
    write("hero.atlas", text("ATLAS"));
    expectAll({
        {"var made = spine.SkeletonAnimation.createWithJsonFile('hero.json', 'hero.atlas');"
         "[made instanceof spine.SkeletonAnimation, made.getSkeleton().findBone('arm').x].join()",
         "true,10"},
        {"spine.SkeletonAnimation.createWithJsonFile('hero.json', 'hero.atlas', 2).getSkeleton().findBone('arm').x", "20"},
        {"spine.SkeletonRenderer.create('hero.json', 'hero.atlas').getSkeleton().findBone('arm').x", "10"},
        {"[spine.SkeletonAnimation.createWithJsonFile(null, 'hero.atlas'), spine.SkeletonAnimation.createWithBinaryFile(5, undefined, 1),"
         " spine.SkeletonRenderer.create(null, null)].map(r => r.getSkeleton()).join()",
         ",,"},
    });
    const NamedWithCount refused[] = {
        {"spine.SkeletonAnimation.createWithJsonFile({}, 'hero.atlas')", "js_ox_SkeletonAnimation_createWithJsonFile_static__SWIG_1",
         "wrong number of arguments: 2"},
        {"spine.SkeletonAnimation.createWithBinaryFile('../hero.json', 'hero.atlas', 1)",
         "js_ox_SkeletonAnimation_createWithBinaryFile_static__SWIG_0", "wrong number of arguments: 3"},
        {"spine.SkeletonRenderer.create('hero.json', true)", "js_ox_SkeletonRenderer_create_static__SWIG_1", "wrong number of arguments: 2"},
    };
    for (const auto &r : refused) {
        EXPECT_THAT(logOf(r.script), AllOf(HasSubstr(std::string("Function: ") + r.named), HasSubstr(r.count))) << r.script;
    }
    FileUtils::getInstance()->setSearchPaths(searchPaths);
}

} // namespace
} // namespace ox::test
