// The DragonBones modules through the real engine: an armature parsed, built and animated from
// script, its runtime objects read back, events delivered to script, and what script may not do.
#include <string>

#include <gmock/gmock.h>

#include "bindings/auto/DragonBonesScriptTest.h"
#include "bindings/auto/jsb_dragonbones_auto.h"
#include "bindings/manual/internal/ModulePlaces.h"
#include "bindings/manual/jsb_dragonbones_manual.h"

namespace ox::test {
namespace {

using ::testing::HasSubstr;

using DragonBonesModule = DragonBonesScriptTest;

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

}  // namespace
}  // namespace ox::test
