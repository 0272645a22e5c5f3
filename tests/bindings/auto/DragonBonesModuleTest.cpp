// The DragonBones modules through the real engine: an armature parsed, built and animated from
// script, its runtime objects read back, events delivered to script, and what script may not do.
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include <gmock/gmock.h>

#include "bindings/auto/DragonBonesScriptTest.h"
#include "bindings/auto/jsb_dragonbones_auto.h"
#include "bindings/manual/internal/ModulePlaces.h"
#include "script/jswrapper/v8/NativePtrToObjectMap.h"
#include "bindings/auto/jsb_dragonbones_manual_auto.h"
#include "editor-support/dragonbones/OXArmatureDisplay.h"
#include "layers/dragonbones/Armature.h"
#include "layers/dragonbones/BaseObject.h"
#include "layers/dragonbones/DragonBonesData.h"
#include "layers/dragonbones/EventObject.h"
#include "layers/dragonbones/PlayFixtures.h"

namespace ox::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using DragonBonesModule = DragonBonesScriptTest;

// The cross-fade export as a script string literal.
std::string crossFadeExport() {
    std::string literal = "'";
    for (const char c : dragonBones::testing::kCrossFadeJson) {
        if (c != '\n') literal += c;
    }
    return literal + "'";
}

TEST_F(DragonBonesModule, ClassesAreRegisteredInOrderWithTheirParents) {
    const auto &places = jsb_internal::modulePlaces();
    const size_t n = places.size();
    EXPECT_STREQ(places[n - 2].name, "register_all_dragonbones");
    EXPECT_EQ(places[n - 2].registrar, &register_all_dragonbones);
    EXPECT_EQ(places[n - 1].registrar, &register_all_dragonbones_manual);
    expectAll({
        {"var names = Object.getOwnPropertyNames(dragonBones).filter(n => dragonBones[n].__isJSB); names.join()",
         "Rectangle,Transform,Matrix,BaseObject,EventObject,BaseFactory,BuildArmaturePackage,DragonBonesData,"
         "TextureAtlasData,TextureData,ArmatureData,BoneData,SlotData,SkinData,AnimationData,TimelineData,WorldClock,"
         "Animation,AnimationState,BonePose,BlendState,TransformObject,Slot,Bone,Armature,OXArmatureDisplay,OXFactory,"
         "OXSlot,OXArmatureCacheDisplay,ArmatureCache,ArmatureCacheMgr"},
        {"var p = o => Object.getPrototypeOf(o.prototype);"
         "[p(dragonBones.OXSlot) === dragonBones.Slot.prototype, p(dragonBones.Slot) === dragonBones.TransformObject.prototype,"
         " p(dragonBones.TransformObject) === dragonBones.BaseObject.prototype,"
         " p(dragonBones.OXFactory) === dragonBones.BaseFactory.prototype,"
         " p(dragonBones.EventObject) === dragonBones.BaseObject.prototype,"
         " p(dragonBones.OXArmatureDisplay) === Object.prototype, p(dragonBones.WorldClock) === Object.prototype].join()",
         "true,true,true,true,true,true,true"},
        {"factory instanceof dragonBones.BaseFactory && dragonBones.OXFactory.getFactory() === factory", "true"},
    });
}

// One whole script: build, read the armature's parts, play, advance the shared world.
TEST_F(DragonBonesModule, ScriptBuildsAndAnimatesAnArmature) {
    eval("var display = build(); var arm = display.armature(); var anim = display.getAnimation();");
    expectAll({
        {"display instanceof dragonBones.OXArmatureDisplay && arm instanceof dragonBones.Armature", "true"},
        {"arm.getName() + ':' + arm.getArmatureData().name + ':' + arm.getArmatureData().getParent().name", "body:body:hero"},
        {"arm.getProxy() === display && arm.getEventDispatcher() === display && arm.getDisplay() === display", "true"},
        {"arm.getBones().map(b => b.getName()).join() + '|' + arm.getSlots().map(s => s.getName()).join()", "root,arm|img,glow,gem"},
        {"arm.getSlot('img') instanceof dragonBones.OXSlot && arm.getBone('arm').getParent() === arm.getBone('root')", "true"},
        {"arm.getBone('missing') + ':' + arm.getSlot('missing') + ':' + arm.getBone('root').getParent()", "null:null:null"},
        {"var gem = arm.getSlot('gem'); gem.getChildArmature().getName() + ':' + (gem.getChildArmature().getParent() === gem)"
         " + ':' + (gem.getDisplay() === gem.getChildArmature().getDisplay())",
         "gem:true:true"},
        {"Object.keys(arm.getArmatureData().bones).join() + '|' + Object.keys(arm.getArmatureData().animations).join()"
         " + '|' + Object.keys(anim.animations).join() + '|' + factory.getDragonBonesData('hero').armatureNames.join()",
         "arm,root|idle,wave|idle,wave|body,gem"},
        {"var st = anim.play('wave'); st.name + ':' + st.playTimes + ':' + anim.getLastAnimationState() === st.name + ':1:' + st",
         "true"},
        {"anim.isPlaying() + ':' + anim.getState('wave').getName() + ':' + anim.getLastAnimationName()", "true:wave:wave"},
        // The world (the factory's clock) advances the armature; the pose ends at the last frame.
        {"factory.add(arm); var hand = arm.getBone('arm'); factory.update(0.1); hand.updateGlobalTransform(); var mid = hand.global.x;"
         "for (var i = 0; i < 3; ++i) factory.update(0.1); hand.updateGlobalTransform();"
         "[mid > 100 && mid < 160, hand.global.x, hand.globalTransformMatrix.tx, arm.getClock() === factory.getClock(), st.isPlaying()].join()",
         "true,160,160,true,false"},
        {"var stopped = anim.gotoAndStopByFrame('wave', 3); stopped.getCurrentTime().toFixed(2) + ':' + stopped.isPlaying()", "0.10:false"},
        {"anim.fadeIn('idle').name + ':' + anim.getState('idle').layer + ':' + anim.hasAnimation('idle') + anim.hasAnimation(null)",
         "idle:0:truefalse"},
        {"anim.getAnimationNames().join() + ':' + (anim.getAnimationNames() !== anim.getAnimationNames())", "idle,wave:true"},
        {"arm.getArmatureData().getAABB().width + ':' + (arm.getArmatureData().getAABB() === arm.getArmatureData().getAABB())", "40:true"},
    });
}

// Rectangles, transforms and matrices: copies script owns, and views of records inside runtime
// objects that write through to them.
TEST_F(DragonBonesModule, GeometryValuesAndMemberViews) {
    eval("var display = build(); var arm = display.armature(); var hand = arm.getBone('arm');"
         "var texture = factory.getTextureAtlasDataByIndex('hero', 1).getTexture('img');");
    expectAll({
        {"var r = new dragonBones.Rectangle(); [r.x, r.y, r.width, r.height].join()", "0,0,0,0"},
        {"r.x = 3; var c = new dragonBones.Rectangle(r); c.x = 5; r.x + ':' + c.x", "3:5"},
        {"[0, Math.PI, 3 * Math.PI / 2, -3 * Math.PI / 2].map(v => dragonBones.Transform.normalizeRadian(v).toFixed(4)).join()",
         "0.0000,3.1416,-1.5708,1.5708"},
        {"hand.global === hand.global && hand.getGlobal() === hand.global && hand.offset !== hand.global", "true"},
        {"hand.offset.x = 7; hand.getOffset().x", "7"},
        {"var t = new dragonBones.BonePose().current; t.x = 2; t.rotation = 1; hand.animationPose = t;"
         "hand.animationPose.x + ':' + hand.animationPose.rotation + ':' + (hand.animationPose !== t)",
         "2:1:true"},
        {"texture.getRegion() === texture.getRegion() && texture.getRegion().width === 16", "true"},
        {"texture.getRegion().width = 20; texture.getRegion().width", "20"},
        {"var frame = dragonBones.TextureData.createRectangle(); frame.width = 9; texture.getFrame() + ':' +"
         " (texture.setFrame(frame), texture.getFrame().width)",
         "null:9"},
        {"var bs = new dragonBones.BlendState(); [bs.dirty, bs.layer, bs.leftWeight, bs.layerWeight, bs.blendWeight].join()",
         "false,0,0,0,0"},
        {"var tl = new dragonBones.TimelineData(); [tl.type, tl.offset, tl.frameIndicesOffset].join()", "10,0,-1"},
        {"dragonBones.TimelineData.getTypeIndex() === dragonBones.TimelineData.getTypeIndex() &&"
         " dragonBones.TimelineData.getTypeIndex() !== dragonBones.BonePose.getTypeIndex()",
         "true"},
    });
    EXPECT_THAT(logOf("new dragonBones.Rectangle(1, 2)"), HasSubstr("Illegal arguments for construction of Rectangle"));
    // A record is assigned whole from an object of its class only.
    EXPECT_THAT(logOf("hand.animationPose = {x: 5}; hand.global = null"), HasSubstr("js_dragonBones_Bone_animationPose_set"));
    EXPECT_EQ(text("hand.animationPose.x"), "2");
}

// The per-frame members answer as the generated bindings do for what their quick path leaves to
// them: other argument kinds, names outside ASCII, missing bones, receivers of another class.
TEST_F(DragonBonesModule, FrameMembersAnswerLikeTheGeneratedOnes) {
    eval("var display = build(); var arm = display.armature(); var hand = arm.getBone('arm');"
         "var getX = Object.getOwnPropertyDescriptor(dragonBones.Transform.prototype, 'x').get;"
         "var getGlobal = Object.getOwnPropertyDescriptor(dragonBones.TransformObject.prototype, 'global').get;");
    expectAll({
        {"[arm.getBone('arm') === hand, arm.getBone('arm').global === hand.global].join()", "true,true"},
        {"[arm.getBone('missing'), arm.getBone('\u00e9'), arm.getBone(''), arm.getBone(5)].join('|')", "|||"},
        {"[arm.getBone.call(hand, 'arm'), getX.call(hand), getX.call({}), getGlobal.call(arm)].join('|')", "|||"},
        {"var g = hand.global; g.x = 4; g.y = 5; g.skew = 0.5; g.rotation = 1; g.scaleX = 2; g.scaleY = 3;"
         "[g.x, g.y, g.skew, g.rotation, g.scaleX, g.scaleY, hand.global.x].join()",
         "4,5,0.5,1,2,3,4"},
    });
    EXPECT_THAT(logOf("arm.getBone()"), HasSubstr("Failed to invoke"));
    EXPECT_THAT(logOf("arm.getBone({})"), HasSubstr("Failed to invoke"));
    // Recycled objects answer nothing.
    EXPECT_EQ(text("display.dispose(); factory.update(0); [arm.getBone('arm'), hand.global, g.x].join('|')"), "||");
}

// Events reach the display's one callback in the order the runtime fires them, with the
// display's script object as this; a callback that throws does not stop later events.
TEST_F(DragonBonesModule, EventsReachScriptInOrder) {
    expectAll({
        {"var display = build(); var arm = display.armature(); var calls = []; var thrown = false;"
         "display.setDBEventCallback(function (e) {"
         "  calls.push(e.type + ':' + e.name + ':' + (this === display) + ':' + (e.armature === arm) + ':' + e.animationState.name);"
         "  if (!thrown) { thrown = true; throw new Error('first'); } });"
         "['start', 'frameEvent', 'complete'].forEach(t => display.addDBEventListener(t, function () { calls.push('never'); }));"
         "display.hasDBEventListener('complete') + ':' + display.hasDBEventListener('loopComplete')",
         "true:false"},
        {"factory.add(arm); arm.getAnimation().play('wave', 1); for (var i = 0; i < 10; ++i) factory.update(0.05); calls.join()",
         "start::true:true:wave,frameEvent:hit:true:true:wave,complete::true:true:wave"},
        {"display.removeDBEventListener('start', null); calls = []; arm.getAnimation().play('wave', 1);"
         "for (var i = 0; i < 10; ++i) factory.update(0.05); calls.map(c => c.split(':')[0]).join()",
         "frameEvent,complete"},
        {"display.setDBEventCallback(null); calls = []; arm.getAnimation().play('wave', 1);"
         "for (var i = 0; i < 10; ++i) factory.update(0.05); calls.length",
         "0"},
    });
    // Anything but a function, undefined or null is refused and leaves the callback in place.
    EXPECT_THAT(logOf("display.setDBEventCallback(function (e) { calls.push(e.type); }); display.setDBEventCallback(5)"),
                HasSubstr("js_dragonBones_OXArmatureDisplay_setDBEventCallback"));
    EXPECT_EQ(text("arm.getAnimation().play('wave', 1); for (var i = 0; i < 10; ++i) factory.update(0.05); calls.join()"),
              "frameEvent,complete");
}

// A callback that answers each event by playing and advancing its armature raises several events
// per event it is handed: without a bound the queue, and each frame's callbacks, multiply.
TEST_F(DragonBonesModule, EventsAnsweredWithMoreEventsAreBoundedPerDispatch) {
    const std::string log = logOf(
        "var display = build(); var arm = display.armature(); var calls = 0;"
        "display.setDBEventCallback(function () { ++calls; arm.getAnimation().play('wave', 1); arm.advanceTime(0.5); });"
        "['start', 'loopComplete', 'complete', 'fadeIn', 'fadeInComplete', 'fadeOut', 'fadeOutComplete', 'frameEvent']"
        "  .forEach(t => display.addDBEventListener(t, function () {}));"
        "factory.add(arm); arm.getAnimation().play('wave', 1); var perUpdate = [];"
        "for (var i = 0; i < 7; ++i) { calls = 0; factory.update(0.05); perUpdate.push(calls); }");
    EXPECT_THAT(log, HasSubstr("dragonBones: more than 10000 events wait for dispatch; later ones are dropped"));
    // Each world advance dispatches twice (what armatures queued on their own, then what its clock
    // queued): at most twice the bound, and no more from one advance to the next.
    EXPECT_EQ(text("Math.max(...perUpdate) <= 20000 && perUpdate[6] === perUpdate[5]"), "true")
        << text("perUpdate.join()");
    // A callback replacing itself while it runs: the one running stays whole to its end.
    EXPECT_EQ(text("var heard = []; display.setDBEventCallback(function (e) {"
                   "  const type = e.type; display.setDBEventCallback(function () { heard.push('next'); });"
                   "  __jsb_gc__(); heard.push(typeof type); });"
                   "arm.getAnimation().play('wave', 1); factory.update(0.05); factory.update(0.05); heard.slice(0, 2).join()"),
              "string,next");
}

// Objects the runtime takes back into its pools leave their script objects (and the views of
// their members) empty: nothing reaches pooled memory, and the object the pool hands out again
// gets a script object of its own.
TEST_F(DragonBonesModule, RecycledObjectsLeaveTheirScriptObjectsEmpty) {
    eval("var display = build(); var arm = display.armature(); var hand = arm.getBone('arm'); var g = hand.global;"
         "var m = arm.getSlot('img').globalTransformMatrix; var anim = arm.getAnimation(); anim.play('idle');"
         "arm.userData = {tag: 1}; display.dispose(); factory.update(0);");
    expectAll({
        {"[arm.getName(), hand.getName(), g.x, m.a, anim.isPlaying(), arm.userData].join('|')", "|||||"},
        {"var again = build().armature(); again !== arm && again.getBone('arm') !== hand && again.getBone('arm').global !== g",
         "true"},
        {"again.userData", "undefined"},
    });
}

// A transform of a pose script made keeps the pose alive after the pose's own script object is
// collected: writes and reads through it reach the pose, never freed memory.
TEST_F(DragonBonesModule, PoseViewsOutliveTheirPosesScriptObject) {
    for (const char *member : {"current", "delta", "result"}) {
        eval(std::string("var view = (function () { var p = new dragonBones.BonePose(); return p.") + member + "; })();");
        ASSERT_TRUE(engine->garbageCollect());
        engine->mainLoopUpdate();
        EXPECT_EQ(text("var before = view.scaleX; view.x = 5; view.rotation = 2; [before, view.x, view.rotation].join()"), "1,5,2")
            << member;
        eval("view = null;");
        ASSERT_TRUE(engine->garbageCollect());
    }
}

// The factory singleton's end leaves every script factory empty (the one script made points at
// the ended world); a factory script made and let go is no longer updated by the manager.
TEST_F(DragonBonesModule, FactoriesEndWithoutLeavingScriptAPathToFreedMemory) {
    eval("var mine = new dragonBones.OXFactory(); dragonBones.OXFactory.destroyFactory();");
    expectAll({
        {"dragonBones.OXFactory.isInit() + ':' + dragonBones.OXFactory.getClock()", "false:null"},
        {"[mine.getTimeScale(), mine.buildArmatureDisplay('body', 'hero'), factory.getClock()].join('|')", "||"},
        // The shared clock's members do nothing while there is no world.
        {"var first = new dragonBones.OXFactory(); first.setTimeScale(2); first.getTimeScale()", "2"},
    });
    auto *manager = middleware::MiddlewareManager::getInstance();
    manager->update(0.1F);
    const size_t updated = manager->updateList().size();
    eval("dragonBones.OXFactory.destroyFactory(); first = null; mine = null; var lone = new dragonBones.OXFactory();");
    manager->update(0.1F);
    // The first factory left the list with the world it made; the lone one made the next and joined.
    EXPECT_EQ(manager->updateList().size(), updated);
    eval("lone = null;");
    engine->garbageCollect();
    manager->update(0.1F);
    EXPECT_EQ(manager->updateList().size(), updated - 1);
}

// Armatures kept by displays and caches outlive the world the factory's end deletes: disposing
// them later puts them straight back into their pools instead of reaching the deleted world.
TEST_F(DragonBonesModule, ArmaturesOutliveTheEndedWorld) {
    dragonBones::OXArmatureDisplay *display = dragonBones::OXFactory::getFactory()->buildArmatureDisplay("body", "hero");
    ASSERT_NE(display, nullptr);
    display->addRef();
    eval("var cached = new dragonBones.OXArmatureCacheDisplay('body', 'hero', 'hero', true); cached.playAnimation('wave', 1);"
         "dragonBones.OXFactory.destroyFactory();");
    EXPECT_EQ(display->armature()->_dragonBones, nullptr);
    display->dispose();
    display->release();
    EXPECT_EQ(text("cached.dispose(); dragonBones.ArmatureCacheMgr.destroyInstance(); cached = null; 'gone'"), "gone");
}

// The script engine's end returns every runtime object to its pool exactly once and frees them
// all: armatures still playing (with child armatures and buffered events), ones disposed but not
// yet returned, and the parsed data and atlas the factory's end leaves behind, each owning records.
TEST_F(DragonBonesModule, EndReturnsEveryObjectOnceAndFreesThemAll) {
    eval("var kept = build(); kept.getAnimation().play('wave'); var gone = build(); gone.getAnimation().play('wave');"
         "for (var i = 0; i < 4; ++i) factory.update(1 / 30); kept.armature().getAnimation().play('wave');"
         "factory.update(0.2); gone.dispose();");
    ASSERT_GT(dragonBones::BaseObject::getAllObjects().size(), 20U);
    const std::string log = joined(logLines([&] { engine.reset(); }));
    EXPECT_THAT(log, HasSubstr("Starting to cleanup dragonbones object"));
    EXPECT_THAT(log, Not(HasSubstr("already in its pool")));
    EXPECT_TRUE(dragonBones::BaseObject::getAllObjects().empty());
}

// Runtime objects of a kind alive and out of their pools.
template <typename T>
size_t liveOutOfPool() {
    size_t count = 0;
    for (dragonBones::BaseObject *object : dragonBones::BaseObject::getAllObjects()) {
        if (dynamic_cast<T *>(object) && !object->isInPool()) ++count;
    }
    return count;
}

// Event objects out of their pool: the ones the world and the armatures hold.
size_t liveEvents() { return liveOutOfPool<dragonBones::EventObject>(); }

// Script returns to the pool only data nothing uses any more; every object a runtime owner still
// holds is refused and keeps working. A returned object's script object is empty, and the pool's
// next hand-out of the same runtime object comes with a new one.
TEST_F(DragonBonesModule, ScriptReturnsToThePoolOnlyWhatNothingUses) {
    eval("var display = build(); var arm = display.armature(); factory.add(arm); arm.getAnimation().play('wave');"
         "var hand = arm.getBone('arm'); var handHash = hand.hashCode;");
    const Case refused[] = {
        {"hand.returnToPool()", "armature's bone"},
        {"arm.getSlot('img').returnToPool()", "armature's slot"},
        {"arm.getArmatureData().returnToPool()", "armature's data"},
        {"arm.getAnimation().returnToPool()", "armature's animation"},
        {"arm.returnToPool()", "armature"},
        {"factory.getDragonBonesData('hero').returnToPool()", "data an armature uses"},
        {"new dragonBones.TimelineData().returnToPool()", "record script constructed"},
    };
    for (const Case &c : refused) {
        EXPECT_THAT(logOf(c.script), HasSubstr("returnToPool refused")) << c.expected;
        EXPECT_EQ(text("factory.update(0.05); arm.render(); hand.updateGlobalTransform();"
                       "[hand.getName(), hand.hashCode === handHash, arm.getBone('arm') === hand, arm.getArmatureData().name,"
                       " arm.getSlots().length, factory.getDragonBonesData('hero').armatureNames.join()].join()"),
                  "arm,true,true,body,3,body,gem")
            << c.expected;
    }
    // Data a factory keeps is refused until the factory lets it go without returning it.
    eval("factory.parseDragonBonesData(HERO, 'spare'); var spare = factory.getDragonBonesData('spare'); var hash = spare.hashCode;");
    EXPECT_THAT(logOf("spare.returnToPool()"), HasSubstr("a factory keeps it"));
    // The next parse must take the returned record back, whatever pool sizes and pooled records
    // earlier tests (script may set both) left.
    dragonBones::BaseObject::clearPool(dragonBones::DragonBonesData::getTypeIndex());
    dragonBones::BaseObject::setMaxCount(dragonBones::DragonBonesData::getTypeIndex(), 1);
    EXPECT_THAT(logOf("factory.removeDragonBonesData('spare', false); spare.returnToPool()"), Not(HasSubstr("refused")));
    expectAll({
        {"[spare.name, spare.armatureNames, spare.getArmature('body')].join('|')", "||"},
        {"factory.parseDragonBonesData(HERO, 'again'); var again = factory.getDragonBonesData('again');"
         "(again !== spare) + ':' + (again.hashCode === hash) + ':' + again.armatureNames.join()",
         "true:true:body,gem"},
        {"factory.buildArmatureDisplay('body', 'again').armature().getBones().length", "2"},
    });
    EXPECT_THAT(logOf("spare.returnToPool()"), HasSubstr("has no runtime object"));
    EXPECT_THAT(logOf("again.returnToPool(1)"), HasSubstr("wrong number of arguments"));
    EXPECT_EQ(text("again.name"), "hero");
    // Later tests get the pools' usual limit back.
    dragonBones::BaseObject::setMaxCount(0, 3000);
}

// An armature playing another export's animations keeps that export while it may play them:
// script removing, clearing or pooling it waits, and the poses stay those of the live data.
TEST_F(DragonBonesModule, ReplacedAnimationsKeepTheirExportAlive) {
    eval("factory.parseDragonBonesData(HERO.replace('\"x\":60', '\"x\":30'), 'other');"
         "var other = factory.getDragonBonesData('other'); var arm = build().armature(); factory.add(arm);"
         "var hand = arm.getBone('arm');"
         "function poses() { var xs = []; arm.getAnimation().play('wave');"
         "  for (var i = 0; i < 6; ++i) { factory.update(0.05); arm.render(); hand.updateGlobalTransform(); xs.push(hand.global.x.toFixed(2)); }"
         "  return xs.join(); }");
    ASSERT_EQ(text("factory.replaceAnimation(arm, other.getArmature('body'))"), "true");
    const std::string alive = text("poses()");
    ASSERT_THAT(alive, HasSubstr(",130.00")) << "the replaced wave ends 30 along, not 60";
    EXPECT_THAT(logOf("factory.removeDragonBonesData('other'); other.returnToPool()"), HasSubstr("armatures still use it"));
    eval("factory.clear(); other = null;");
    const auto collect = [this] {
        ASSERT_TRUE(engine->garbageCollect());
        engine->mainLoopUpdate();
    };
    collect();
    EXPECT_EQ(text("poses()"), alive);
    eval("dragonBones.BaseObject.clearPool();");
    collect();
    EXPECT_EQ(text("poses()"), alive);
}

// Script re-pointing the parent of data an armature plays, at another export, cannot free what the
// playing state reads: the armature holds the export the state started with.
TEST_F(DragonBonesModule, RepointedParentsKeepTheExportAStateReads) {
    eval("var arm = build().armature(); factory.add(arm); var data = arm.getArmatureData();"
         "var hand = arm.getBone('arm');"
         "function poses() { var xs = []; arm.getAnimation().play('wave');"
         "  for (var i = 0; i < 6; ++i) { factory.update(0.05); arm.render(); hand.updateGlobalTransform(); xs.push(hand.global.x.toFixed(2)); }"
         "  return xs.join(); }"
         "var alive = poses();");
    const struct {
        const char *repoint;
        const char *restore;
    } cases[] = {
        {"data.setParent(other)", "data.setParent(factory.getDragonBonesData('hero'))"},
        {"data.getAnimation('wave').setParent(other.getArmature('body'))", "data.getAnimation('wave').setParent(data)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.repoint);
        eval(std::string("factory.parseDragonBonesData(HERO, 'other'); var other = factory.getDragonBonesData('other');") +
             c.repoint + "; var moved = poses();");
        EXPECT_EQ(text("moved"), text("alive"));
        EXPECT_THAT(logOf("factory.removeDragonBonesData('other'); other.returnToPool()"), HasSubstr("armatures still use it"));
        eval(std::string(c.restore) + "; other = null;");
        ASSERT_TRUE(engine->garbageCollect());
        engine->mainLoopUpdate();
        eval("dragonBones.BaseObject.clearPool();");
        EXPECT_EQ(text("poses()"), text("alive"));
    }
}

// The records an armature, a state and a bone name, set from script: each setter stores what it
// is given (null too), the export or atlas it names then outlives the object, and a slot named as
// a parent that goes is let go of. What would make a parent loop, or name a record no live export
// holds, is refused with a line.
TEST_F(DragonBonesModule, ScriptSetsTheRecordsArmaturesStatesAndBonesName) {
    eval("factory.parseDragonBonesData(HERO, 'other'); var other = factory.getDragonBonesData('other');"
         "var atlas2 = factory.parseTextureAtlasData(ATLAS, tex, 'hero2');"
         "var arm = build().armature(); factory.add(arm); var hand = arm.getBone('arm'); var gem = arm.getSlot('gem').getChildArmature();"
         "var st = arm.getAnimation().play('wave');");
    expectAll({
        {"arm._armatureData = other.getArmature('body'); [arm._armatureData === other.getArmature('body'),"
         " arm.getArmatureData() === arm._armatureData, arm.getName()].join()",
         "true,true,body"},
        {"arm._replaceTextureAtlasData = atlas2; arm._replaceTextureAtlasData === atlas2", "true"},
        {"st._animationData = other.getArmature('body').getAnimation('idle');"
         "[st._animationData === st.getAnimationData(), st.getAnimationData().name].join()",
         "true,idle"},
        {"hand._boneData = other.getArmature('body').getBone('arm'); [hand._boneData === hand.getBoneData(), hand.getName()].join()",
         "true,arm"},
        {"[gem._parent === arm.getSlot('gem'), gem.getParent() === gem._parent].join()", "true,true"},
        {"var loose = build().armature(); loose._parent = arm.getSlot('img'); [loose._parent === arm.getSlot('img'),"
         " loose.getParent() === loose._parent].join()",
         "true,true"},
    });
    // The other export and atlas stay while the armature names them.
    EXPECT_THAT(logOf("factory.removeDragonBonesData('other'); other.returnToPool()"), HasSubstr("armatures still use it"));
    EXPECT_THAT(logOf("factory.removeTextureAtlasData('hero2'); atlas2.returnToPool()"), HasSubstr("armatures still use it"));
    for (const char *loop : {"arm._parent = arm.getSlot('img')", "arm._parent = gem.getSlot('shine')"}) {
        EXPECT_THAT(logOf(loop), HasSubstr("Armature._parent refused")) << loop;
        EXPECT_EQ(text("String(arm._parent)"), "null") << loop;
    }
    // Null everywhere: the armature, its state and its bone go on, and the armature still goes.
    expectAll({
        {"arm._armatureData = null; arm._replaceTextureAtlasData = null; st._animationData = null; hand._boneData = null;"
         "[arm._armatureData, arm._replaceTextureAtlasData, st._animationData, hand._boneData, arm.getName(),"
         " hand.getName()].join()",
         ",,,,,"},
        {"for (var i = 0; i < 4; ++i) { factory.update(0.05); arm.render(); } hand.updateGlobalTransform();"
         "arm.dispose(); factory.update(0.05); typeof arm.getName()",
         "undefined"},
        // the slot named as a parent went with its armature
        {"[String(loose._parent), String(loose.getParent())].join()", "null,null"},
    });
}

// An armature buffers a copy of an event of its own data until its next advance; the event
// script holds stays the world's, and what script cannot hand over is refused.
TEST_F(DragonBonesModule, ArmaturesBufferCopiesOfEventsScriptHandsThem) {
    eval("var display = build(); var arm = display.armature(); var other = build().armature(); var gem = arm.getSlot('gem').getChildArmature();"
         "var held = null; var bufferTo = other; display.addDBEventListener('frameEvent', function () {});"
         "display.setDBEventCallback(function (e) { if (e.type === 'frameEvent') { held = e; bufferTo._bufferAction(e, true); } });"
         "factory.add(arm); arm.getAnimation().play('wave', 1); for (var i = 0; i < 10; ++i) factory.update(0.05);");
    // The copy waits in the armature that is not advanced; the world's event went back to its pool.
    EXPECT_EQ(liveEvents(), 1U);
    EXPECT_EQ(text("held.name + ':' + held.type"), "undefined:undefined");
    eval("other.advanceTime(0.05);");
    EXPECT_EQ(liveEvents(), 0U);
    const Case refusals[] = {
        {"bufferTo = gem; arm.getAnimation().play('wave', 1); for (var i = 0; i < 10; ++i) factory.update(0.05);",
         "not one of the armature's own"},
        {"other._bufferAction(held, true)", "js_dragonBones_Armature__bufferAction"},
        {"other._bufferAction(null, true)", "js_dragonBones_Armature__bufferAction"},
        {"other._bufferAction(arm.getBone('arm'), true)", "js_dragonBones_Armature__bufferAction"},
        {"other._bufferAction(held)", "wrong number of arguments"},
    };
    for (const Case &c : refusals) {
        EXPECT_THAT(logOf(c.script), HasSubstr(c.expected)) << c.script;
        EXPECT_EQ(liveEvents(), 0U) << c.script;
        EXPECT_EQ(text("other.advanceTime(0.05); other.render(); other.getBones().length"), "2") << c.script;
    }
}

// Names, flags, and arguments the runtime cannot take.
TEST_F(DragonBonesModule, NamesAndRefusedArguments) {
    eval("var display = build(); var arm = display.armature(); var slot = arm.getSlot('gem'); var hand = arm.getBone('arm');");
    expectAll({
        {"slot.displayController = 7; slot.displayController", "7"},
        {"slot.displayController = null; '[' + slot.displayController + ']'", "[]"},
        {"hand.invalidUpdate(); hand._transformDirty", "true"},
        {"arm.setFlipX(1); arm.getFlipX()", "true"},
        {"arm.invalidUpdate('arm', true); arm.getCacheFrameRate()", "0"},
        {"slot._zOrder = 4.9; slot._zOrder", "4"},
    });
    // A value that is no text is refused after it emptied the name.
    for (const char *refused : {"slot.displayController = true", "slot.displayController = {}"}) {
        eval("slot.displayController = 'hand'");
        EXPECT_THAT(logOf(refused), HasSubstr("js_dragonBones_Slot_displayController_set")) << refused;
        EXPECT_EQ(text("'[' + slot.displayController + ']'"), "[]") << refused;
    }
    for (const char *refused : {"factory.addDragonBonesData(null)", "hand.contains(null)", "hand.contains(slot)",
                                "factory.replaceSkin(arm, null, false, [])", "arm.invalidUpdate({})",
                                "display.dbClear()", "factory.buildArmatureDisplay(true)",
                                "arm.getAnimation().fadeIn(true)"}) {
        EXPECT_THAT(logOf(refused), HasSubstr("Failed to invoke")) << refused;
    }
    EXPECT_EQ(text("display.armature() === arm"), "true");
    // Loops are refused: a slot showing its own armature, a clock inside itself.
    expectAll({
        {"slot.setChildArmature(arm); slot.getChildArmature().getName()", "gem"},
        {"var c = dragonBones.WorldClock.getStaticClock(); factory.getClock().setClock(c); c.setClock(factory.getClock());"
         "(c.getClock() === null) + ':' + (factory.getClock().getClock() === c)",
         "true:true"},
        {"factory.getClock().setClock(null); factory.getClock().getClock()", "null"},
    });
}

// Data by path (or text) takes the empty name and the scale 1 when script leaves them out, and is
// found again by a part of its name; removing it returns it to the pool unless script says not to.
TEST_F(DragonBonesModule, DataByPathAndUuidTakeTheirDefaults) {
    expectAll({
        {"var half = factory.parseDragonBonesDataByPath(HERO, 'half', 0.5); half.getArmature('body').getBone('arm').getTransfrom().x",
         "50"},
        {"var full = factory.parseDragonBonesDataByPath(HERO, 'full'); [full !== half, full.getArmature('body').getBone('arm').getTransfrom().x].join()",
         "true,100"},
        {"factory.parseDragonBonesDataByPath(HERO) === factory.getDragonBonesData('hero')", "true"},
        {"factory.getDragonBonesDataByUUID('hal') === half", "true"},
        {"factory.removeDragonBonesDataByUUID('ful', 0); factory.removeDragonBonesDataByUUID('hal'); factory.update(0);"
         "[factory.getDragonBonesData('full'), factory.getDragonBonesData('half'), full.name, half.name].join('|')",
         "||hero|"},
    });
}

// A slot's display lists grow to the index script puts a display at, within a bound: an index
// past it is refused (the lists would need gigabytes) and the slot keeps showing what it showed.
TEST_F(DragonBonesModule, DisplayIndicesPastTheBoundAreRefused) {
    eval("var display = build(); var arm = display.armature(); var img = arm.getSlot('img'); var far = 2147483646;");
    const Case refused[] = {
        {"img.setDisplayIndex(far); img.setChildArmature(null)", "undefined"},
        {"img.displayIndex = far; img.setDisplay(null, 0)", "undefined"},
        {"img.setDisplayIndex(0); factory.replaceSlotDisplay('hero', 'body', 'img', 'img', img, far)", "false"},
    };
    for (const Case &c : refused) {
        std::string value;
        const std::string log = joined(logLines([&] { value = text(c.script); }));
        EXPECT_THAT(log, HasSubstr("display index 2147483646 refused")) << c.script;
        EXPECT_EQ(value, c.expected) << c.script;
        EXPECT_EQ(text("img.setDisplayIndex(0); factory.update(0); arm.render(); img.getDisplayIndex()"), "0") << c.script;
    }
    EXPECT_EQ(text("img.setDisplayIndex(3); img.setChildArmature(null); img.getDisplayIndex()"), "3");
}

// User data is an opaque native pointer: a number or BigInt is stored as its value, a bound object
// as its native object's address, and read back as a BigInt (undefined while unset); anything
// else is refused and leaves it as it was.
TEST_F(DragonBonesModule, UserDataKeepsANativePointerReadBackAsABigInt) {
    eval("var display = build(); var arm = display.armature(); var hand = arm.getBone('arm');");
    expectAll({
        {"arm.userData + ':' + hand.userData", "undefined:undefined"},
        {"arm.userData = 5; hand.userData = 7n; typeof arm.userData + ':' + arm.userData + ':' + hand.userData", "bigint:5:7"},
        {"hand.userData = 12.9; hand.userData", "12"},
        {"arm.userData = display; hand.userData = display; arm.userData === hand.userData", "true"},
    });
    const auto address = reinterpret_cast<uintptr_t>(eval("display").toObject()->getPrivateData());
    ASSERT_NE(address, 0U);
    EXPECT_EQ(text("arm.userData.toString()"), std::to_string(address));
    for (const char *refused : {"arm.userData = null", "arm.userData = undefined", "arm.userData = 'x'", "hand.userData = true"}) {
        EXPECT_THAT(logOf(refused), HasSubstr("failed to convert to void *")) << refused;
    }
    EXPECT_EQ(text("arm.userData.toString() + ':' + hand.userData"), std::to_string(address) + ":" + std::to_string(address));
    EXPECT_EQ(text("arm.userData = {k: 1}; arm.userData"), "undefined") << "a plain object has no native object";
}

TEST_F(DragonBonesModule, NormalizeRadianGivesPiForMinusPi) {
    expectAll({
        {"var n = dragonBones.Transform.normalizeRadian;"
         "[n(0), n(Math.PI), n(-Math.PI), n(3 * Math.PI / 2), n(-3 * Math.PI / 2)].map(v => v.toFixed(6)).join()",
         "0.000000,3.141593,3.141593,-1.570796,1.570796"},
    });
}

// The cross-fade a frame action starts, through the engine's factory and world clock: frameRate
// 25, steps of 0.0337 s, bone b's world position and the events of each step as the reference
// runtime gives them.
TEST_F(DragonBonesModule, AFrameActionCrossFadesThroughTheEngineClock) {
    eval(std::string("var FADE = ") + crossFadeExport() + ";" + R"(
factory.parseDragonBonesData(FADE, 'fade');
var fade = factory.buildArmatureDisplay('a', 'fade'); var fading = fade.armature(); var calls = [];
fade.setDBEventCallback(function (e) {
  calls.push(e.type === 'frameEvent' ? e.type + ' ' + e.name : e.type + ' (' + e.animationState.name + ')'); });
['start', 'loopComplete', 'complete', 'fadeIn', 'fadeInComplete', 'fadeOut', 'fadeOutComplete', 'frameEvent']
  .forEach(t => fade.addDBEventListener(t, null));
factory.add(fading);
function steps(times) {
  fading.getAnimation().play('a', times); var b = fading.getBone('b'); var rows = [];
  for (var step = 1; step <= 37; ++step) {
    calls = []; factory.update(0.0337); var m = b.globalTransformMatrix;
    if (step === 1 || step >= 33) rows.push(step + ' ' + m.tx.toFixed(4) + ' ' + m.ty.toFixed(4) + ' ' + calls.join('|'));
  }
  return rows.join('\n');
})");
    EXPECT_EQ(text("steps(0)"), "1 13.0089 0.0000 fadeIn (a)|fadeInComplete (a)|start (a)\n"
                                "33 109.2946 0.0000 frameEvent evt\n"
                                "34 12.3036 0.0000 loopComplete (a)\n"
                                "35 -5.3227 6.7400 fadeOut (a)|fadeIn (b)\n"
                                "36 -22.9490 13.4800 \n"
                                "37 -40.0000 22.8083 fadeOutComplete (a)|fadeInComplete (b)|start (b)");
    eval("fading.getAnimation().reset(); factory.update(0);");
    EXPECT_EQ(text("steps(1).split('\\n').slice(2).map(r => r.split(' ').slice(0, 2).join(' ')).join()"),
              "34 110.0000,35 59.4500,36 8.9000,37 -40.0000");
}

// A slot showing, or a data record naming, a record of another export keeps that export (and the
// atlas of what it shows): removing it from the factory, emptying the pools and collecting leave
// the named record alive while it is named, and using it reads live memory.
TEST_F(DragonBonesModule, RecordsNamingAnotherExportKeepItAlive) {
    const struct {
        const char *name;
        const char *link;   // `mine` and `theirs` are the ArmatureData "body" of hero and of other
        const char *use;    // after other is gone from the factory and the pools are empty
        const char *result;
    } cases[] = {
        {"replaceSlotDisplay",
         "var shown = build(); var slot = shown.armature().getSlot('glow');"
         "factory.replaceSlotDisplay('other', 'body', 'img', 'img', slot, 1)",
         "slot.displayIndex = 1; slot.displayIndex = 0; slot.displayIndex = 1; slot.displayIndex", "1"},
        {"setDefaultSkin", "mine.setDefaultSkin(theirs.getSkin('default'))",
         "factory.buildArmatureDisplay('body', 'hero').armature().getSlots().length", "3"},
        {"setDefaultAnimation", "mine.setDefaultAnimation(theirs.getAnimation('wave'))", "mine.getDefaultAnimation().name", "wave"},
        {"ArmatureData.setParent", "mine.setParent(factory.getDragonBonesData('other'))", "mine.getParent().name", "hero"},
        {"BoneData.setParent", "mine.getBone('arm').setParent(theirs.getBone('root'))", "mine.getBone('arm').getParent().name", "root"},
        {"BoneData.parent", "mine.getBone('arm').parent = theirs.getBone('root')", "mine.getBone('arm').parent.name", "root"},
        {"SlotData.setParent", "mine.getSlot('img').setParent(theirs.getBone('arm'))", "mine.getSlot('img').getParent().name", "arm"},
        {"SlotData.parent", "mine.getSlot('img').parent = theirs.getBone('arm')",
         "build().armature().getSlot('img').getParent().getName()", "arm"},
        {"AnimationData.setParent", "mine.getAnimation('idle').setParent(theirs)", "mine.getAnimation('idle').getParent().name", "body"},
        {"TextureData.setParent",
         "var texture = factory.getTextureAtlasDataByIndex('hero', 1).getTexture('img'); texture.setParent(factory.getTextureAtlasDataByIndex('other', 1))",
         "texture.getParent().name", "hero"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        eval("factory.parseDragonBonesData(HERO, 'other'); factory.parseTextureAtlasData(ATLAS, tex, 'other');"
             "var mine = factory.getArmatureData('body', 'hero'); var theirs = factory.getArmatureData('body', 'other');");
        const size_t exports = liveOutOfPool<dragonBones::SharedRecord>();
        eval(c.link);
        eval("factory.removeDragonBonesData('other'); factory.removeTextureAtlasData('other'); theirs = null;");
        ASSERT_TRUE(engine->garbageCollect());
        engine->mainLoopUpdate();
        eval("dragonBones.BaseObject.clearPool();");
        EXPECT_GE(liveOutOfPool<dragonBones::SharedRecord>(), exports - 1) << "the named export outlives its removal";
        EXPECT_EQ(text(c.use), c.result);
        // Back to the hero's own records for the next case.
        eval("factory.removeDragonBonesData('hero'); factory.removeTextureAtlasData('hero'); factory.update(0);"
             "factory.parseDragonBonesData(HERO); factory.parseTextureAtlasData(ATLAS, tex);");
    }
}

// Script hands over exports as text or as the bytes it holds (an ArrayBuffer or a typed array;
// binary exports are bytes), and reads mesh and bounding-box records back as plain objects.
TEST_F(DragonBonesModule, ExportBytesParseAndMeshAndBoxRecordsReadBack) {
    eval(R"(
var MESHY = JSON.stringify({name: 'meshy', version: '5.5', armature: [{name: 'a', bone: [{name: 'b'}],
  slot: [{name: 's', parent: 'b'}, {name: 'box', parent: 'b'}],
  skin: [{slot: [{name: 's', display: [{type: 'mesh', name: 'm', vertices: [0, 0, 8, 0, 0, 8], uvs: [0, 0, 1, 0, 0, 1],
                                        triangles: [0, 1, 2]}]},
                 {name: 'box', display: [{type: 'boundingBox', subType: 'polygon', name: 'p', color: 255,
                                          vertices: [0, 0, 4, 0, 4, 4]}]}]}]}]});
function bytesOf(text) { var u8 = new Uint8Array(text.length); for (var i = 0; i < text.length; ++i) u8[i] = text.charCodeAt(i); return u8; }
// A binary export: "DBDT", 0 0 0 1, the header length, the header; empty blocks.
function dbbin(header) {
  var text = JSON.stringify(header); while ((12 + text.length) % 4) text += ' ';
  var buffer = new ArrayBuffer(12 + text.length), u8 = new Uint8Array(buffer);
  u8.set([68, 66, 68, 84, 0, 0, 0, 1]); new DataView(buffer).setUint32(8, text.length, true);
  u8.set(bytesOf(text), 12); return buffer;
}
)");
    expectAll({
        {"factory.parseDragonBonesData(bytesOf(MESHY).buffer).name", "meshy"},
        {"factory.parseDragonBonesData(dbbin({name: 'bin', version: '5.5', offset: [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0],"
         " armature: [{name: 'z', bone: [{name: 'r'}]}]}), 'bin', 1).getArmature('z').name",
         "z"},
        {"factory.parseDragonBonesData(bytesOf(JSON.stringify({name: 't', version: '5.6'})), 'typed').name", "t"},
        {"var m = factory.getDragonBonesData('meshy').getArmature('a').getMesh('default', 's', 'm');"
         "[m.type, m.name, m.vertexCount, m.triangleCount, m.vertices.join(' '), m.uvs.join(' '), m.triangles.join(' '),"
         " m.weighted, m.isShared].join()",
         "2,m,3,1,0 0 8 0 0 8,0 0 1 0 0 1,0 1 2,false,false"},
        {"factory.getDragonBonesData('meshy').getArmature('a').getMesh('default', 's', 'none')", "null"},
        {"var d = factory.buildArmatureDisplay('a', 'meshy'); var box = d.armature().getSlot('box').getBoundingBoxData();"
         "[box.type, box.color, box.vertices.join(' '), d.armature().getSlot('s').getBoundingBoxData()].join()",
         "2,255,0 0 4 0 4 4,"},
    });
    EXPECT_THAT(logOf("factory.parseDragonBonesData({})"), HasSubstr("js_dragonBones_BaseFactory_parseDragonBonesData"));
}

// A loop building and disposing displays through script keeps native memory flat: runtime
// objects, script mappings and the heap stay where the warmed-up loop left them (the heap within
// what allocator pools move by, far below a leak of a display or armature per pass).
TEST_F(DragonBonesModule, BuildingAndDisposingKeepsNativeMemoryFlat) {
    const char *loop = "for (var i = 0; i < N; ++i) { var d = build(); d.armature().getBone('arm').global.x;"
                       " d.getAnimation().play('wave'); d.armature().userData = d; d.dispose(); factory.update(0.016); }";
    // The least of a few readings, each after a collection: what the VM's own threads hold for a
    // moment (more of it after an earlier test grew the VM's heap) is not what the loop kept.
    const auto settledHeap = [this] {
        size_t least = SIZE_MAX;
        for (int i = 0; i < 3; ++i) {
            engine->garbageCollect();
            least = std::min(least, mallinfo2().uordblks);
        }
        return least;
    };
    eval(std::string("var N = 2000;") + loop);
    engine->garbageCollect();
    const size_t objects = dragonBones::BaseObject::getAllObjects().size();
    const size_t mapped = se::NativePtrToObjectMap::size();
    const size_t heap = settledHeap();
    eval(std::string("N = 10000;") + loop);
    engine->garbageCollect();
    EXPECT_LE(dragonBones::BaseObject::getAllObjects().size(), objects);
    EXPECT_LE(se::NativePtrToObjectMap::size(), mapped);
    EXPECT_LT(settledHeap(), heap + 2 * 1024 * 1024);
}

}  // namespace
}  // namespace ox::test
