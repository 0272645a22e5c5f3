// The generated Spine module through the real engine: a skeleton loaded from script, driven by
// an animation with listeners, its runtime objects read back, and hostile receivers and values.
#include <string>
#include <utility>

#include <gmock/gmock.h>

#include "bindings/auto/SpineScriptTest.h"
#include "bindings/auto/jsb_spine_auto.h"
#include "bindings/manual/internal/ModulePlaces.h"
#include "bindings/auto/jsb_spine_manual_auto.h"
#include "script/jswrapper/v8/ScriptEngine.h"
#include "editor-support/spine/SkeletonDataMgr.h"

namespace ox::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A bone "arm" at (10, 0) with a child "hand", a region slot, two skins and an animation "walk"
// that turns the arm and fires the event "step" at 0.5 s.
constexpr const char *SPINE_MODULE_HELPERS = R"(
var SKELETON = JSON.stringify({
  skeleton: {spine: '3.8.99'},
  bones: [{name: 'root'}, {name: 'arm', parent: 'root', x: 10}, {name: 'hand', parent: 'arm', x: 5}],
  slots: [{name: 'a', bone: 'arm', attachment: 'quad'}],
  skins: [{name: 'default', attachments: {a: {quad: {width: 16, height: 16}}}},
          {name: 'big', attachments: {a: {quad: {width: 32, height: 32}}}}],
  events: {step: {int: 7, string: 'left'}},
  animations: {walk: {bones: {arm: {rotate: [{time: 0, angle: 0}, {time: 1, angle: 90}]}},
                      events: [{time: 0.5, name: 'step'}]}}});
var tex = new middleware.Texture2D(); tex.setRealTextureIndex(1); tex.setPixelsWide(64); tex.setPixelsHigh(32);
spine.initSkeletonData('hero', SKELETON, ATLAS, {'hero.png': tex}, 1);
)";

class SpineModule : public SpineScriptTest {
protected:
    SpineModule() : SpineScriptTest(SPINE_MODULE_HELPERS) {}
};

TEST_F(SpineModule, ClassesAreRegisteredUnderTheNamespace) {
    const auto &places = jsb_internal::modulePlaces();
    EXPECT_STREQ(places[29].name, "register_all_spine");
    EXPECT_EQ(places[29].registrar, &register_all_spine);
    EXPECT_STREQ(places[30].name, "register_all_spine_manual");
    EXPECT_EQ(places[30].registrar, &register_all_spine_manual);
    expectAll({
        {"['Bone', 'Slot', 'Skin', 'Skeleton', 'SkeletonData', 'AnimationState', 'TrackEntry', 'RegionAttachment',"
         " 'SkeletonRenderer', 'SkeletonAnimation', 'VertexEffectDelegate'].every(n => spine[n].__isJSB === true)",
         "true"},
        {"typeof spine.Skin.AttachmentMap.Entry + ('Skin.AttachmentMap' in spine)", "functionfalse"},
        {"new spine.SkeletonAnimation(1, 2) instanceof spine.SkeletonRenderer", "true"},
        {"spine.Bone.__isJSB = false; delete spine.Bone.__isJSB; spine.Bone.__isJSB", "true"},
    });
}

// One whole script: load, play two tracks with listeners, swap a skin, read bones and bounds.
TEST_F(SpineModule, AnimationDrivesTheSkeletonAndCallsItsListeners) {
    expectAll({
        {"var anim = new spine.SkeletonAnimation(); spine.initSkeletonRenderer(anim, 'hero');"
         "var sk = anim.getSkeleton(); var calls = [];"
         "anim.setStartListener(function (e) { calls.push('start:' + e.animation.name + ':' + (this === anim)); });"
         "anim.setEventListener(function (e, ev) { calls.push('event:' + ev.data.name + ':' + ev.intValue + ':' + ev.stringValue); });"
         "var entry = anim.setAnimation(0, 'walk', false); entry instanceof spine.TrackEntry",
         "true"},
        {"anim.addAnimation(1, 'walk', true, 0) instanceof spine.TrackEntry", "true"},
        {"anim.update(0.75); calls.join()", "start:walk:true,start:walk:true,event:step:7:left,event:step:7:left"},
        {"anim.getCurrent() === entry && anim.getCurrent(0) === entry && entry.trackIndex", "0"},
        {"anim.getState().tracks.length + ':' + anim.getState().data.skeletonData.name", "2:null"},
        {"var arm = sk.findBone('arm'); arm.rotation > 0 && arm.rotation < 90", "true"},
        {"sk.bones.map(b => b.data.name).join() + '|' + arm.children[0].data.name + '|' + arm.parent.data.name",
         "root,arm,hand|hand|root"},
        {"sk.updateWorldTransform(); Math.round(sk.findBone('hand').worldX * 100) / 100 === "
         "Math.round((10 + 5 * Math.cos(arm.rotation * Math.PI / 180)) * 100) / 100",
         "true"},
        {"sk.data.findSkin('big').name + ':' + sk.data.skins.length + ':' + sk.data.animations[0].duration", "big:2:1"},
        {"sk.setSkinByName('big'); sk.skin.name + ':' + sk.getAttachment(0, 'quad').name + ':' + sk.getAttachment('a', 'quad').name",
         "big:quad:quad"},
        {"anim.clearTracks(); sk.setSkinByName('default'); sk.setToSetupPose(); sk.updateWorldTransform();"
         "var b = anim.getBoundingBox(); [b.x, b.y, b.width, b.height].map(Math.round).join()",
         "2,-8,16,16"},
        {"anim.findAnimation('walk').name + ':' + anim.findAnimation('run') + ':' + sk.findBone('nobody')", "walk:null:null"},
        // Removing a listener with null: later updates call nothing.
        {"anim.setStartListener(null); anim.setEventListener(undefined); calls = []; anim.setAnimation(0, 'walk', false);"
         "anim.update(0.6); calls.length",
         "0"},
    });
    EXPECT_THAT(logOf("anim.setStartListener(5)"), HasSubstr("js_ox_SkeletonAnimation_setStartListener"));
}

// A listener that throws is reported once; the update goes on and the other listeners due in it
// are still called, and the script calling update never sees the exception.
TEST_F(SpineModule, AThrowingListenerEndsInItsCall) {
    EXPECT_EQ(text("var reported = []; __errorHandler = function (where, line, message) { reported.push(message); };"
                   "var anim = new spine.SkeletonAnimation(); spine.initSkeletonRenderer(anim, 'hero'); var calls = [];"
                   "anim.setStartListener(function () { throw new Error('start'); });"
                   "anim.setEventListener(function (e, ev) { calls.push(ev.data.name); });"
                   "anim.setAnimation(0, 'walk', false); try { anim.update(0.75); calls.push('went on'); }"
                   " catch (e) { calls.push('threw ' + e); } calls.join() + ';' + reported.join('|')"),
              "step,went on;Error: start\n");
}

// A cached animation plays from the frames cached for the data's UUID and names the animation
// to its listeners.
TEST_F(SpineModule, CachedAnimationCallsItsListenersWithTheAnimationName) {
    expectAll({
        {"var cached = new spine.SkeletonCacheAnimation('hero', false); var heard = [];"
         "cached.setStartListener(function (name) { heard.push('start:' + name + ':' + (this === cached)); });"
         "cached.setCompleteListener(function (name) { heard.push('complete:' + name); });"
         "cached.setAnimation('walk', false); for (var i = 0; i < 40; ++i) cached.update(1 / 30); heard.join()",
         "start:walk:true,complete:walk"},
        {"cached.findBone('arm').data.name + ':' + cached.findAnimation('walk').duration", "arm:1"},
        {"cached.setStartListener(null); cached.setCompleteListener(null); heard = []; cached.setAnimation('walk', false);"
         "for (var i = 0; i < 40; ++i) cached.update(1 / 30); heard.length",
         "0"},
        {"var other = new spine.SkeletonCacheAnimation('hero'); other.getSkeleton()", "undefined"},
    });
}

// Members take only objects of their own class as receiver and reference argument; indices,
// NaN and BigInts are refused before anything native runs.
TEST_F(SpineModule, HostileReceiversAndValuesDoNothing) {
    eval("var anim = new spine.SkeletonAnimation(); spine.initSkeletonRenderer(anim, 'hero');"
         "var sk = anim.getSkeleton(); var arm = sk.findBone('arm'); var dg = new spine.VertexEffectDelegate();"
         "var x0 = arm.x;");
    expectAll({
        {"spine.Bone.prototype.setToSetupPose.call(dg); spine.Bone.prototype.rotateWorld.call(sk, 30); arm.x === x0", "true"},
        {"Object.getOwnPropertyDescriptor(spine.Bone.prototype, 'worldX').get.call(sk)", "undefined"},
        {"Object.getOwnPropertyDescriptor(spine.Bone.prototype, 'x').set.call(sk.findSlot('a'), 99); arm.x === x0", "true"},
        {"spine.Skeleton.prototype.findBone.call(arm, 'arm')", "undefined"},
        {"spine.SkeletonRenderer.prototype.getSkeleton.call(dg)", "undefined"},
        {"sk.setSkinByName('big'); sk.skin = arm; sk.skin.name", "big"},
        // A slot index the skeleton has not: no attachment (the index form takes any integer).
        {"sk.getAttachment(5, 'quad') + ':' + sk.getAttachment(-1, 'quad')", "null:null"},
        {"sk.getAttachment('nobody', 'quad')", "null"},
    });
    for (const char *bad : {"anim.setAnimation(-1, 'walk', true)", "anim.setAnimation(1e10, 'walk', true)",
                            "anim.setAnimation(1024, 'walk', true)", "anim.getState().setAnimation(4294967295, 'walk', true)",
                            "anim.setTrackStartListener(arm, function () {})",
                            "sk.data.defaultSkin.addSkin(null)", "sk.data.defaultSkin.copySkin(sk.data.defaultSkin)",
                            "anim.setVertexEffectDelegate(arm)"}) {
        EXPECT_THAT(logOf(bad), HasSubstr("Failed to invoke")) << bad;
    }
    EXPECT_EQ(text("anim.getState().tracks.length"), "0");
    // A lookup past the tracks (or of an index script gave negative) finds nothing and grows nothing.
    EXPECT_EQ(text("const st = anim.getState(); [anim.getCurrent(1024), anim.getCurrent(-1), anim.getCurrent(2 ** 40),"
                   " st.getCurrent(1024), st.getCurrent(-1), st.getCurrent(2 ** 40)].map(String).join()"),
              "null,null,null,null,null,null");
    EXPECT_THAT(logOf("anim.clearTrack(5000); anim.clearTrack(-1); anim.getState().clearTrack(5000); anim.getState().clearTrack(-1);"),
                Not(HasSubstr("Failed to invoke")));
    EXPECT_EQ(text("anim.getState().tracks.length"), "0");
    // A track index converts as signed 32-bit numbers do: only one outside 0 to 1023 is refused.
    EXPECT_EQ(text("[NaN, 0.5, '0', null].map(t => anim.setAnimation(t, 'walk', true) === anim.getCurrent(0)).join()"),
              "true,true,true,true");
    EXPECT_EQ(text("anim.getState().tracks.length"), "1");
}

// A renderer set up again over another renderer's skeleton borrows it (whatever ownership flags
// script passes) and holds its owner, whose script object may go first. A renderer whose skeleton
// others draw is not set up again, a skeleton without a known owner is refused, and a skeleton's
// recorded owner counts only while it still draws it.
TEST_F(SpineModule, RendererSetUpOverABorrowedSkeleton) {
    eval("var anim = new spine.SkeletonAnimation(); spine.initSkeletonRenderer(anim, 'hero'); var sk = anim.getSkeleton();"
         "var r = new spine.SkeletonRenderer();");
    expectAll({
        {"[1, 2, 3, 4].map(n => [r.initWithSkeleton.apply(r, [sk, true, true, true].slice(0, n)), r.getSkeleton() === sk]"
         ".join(':')).join()",
         ":true,:true,:true,:true"},
        {"r.initWithSkeleton(null); r.getSkeleton()", "null"},
        // The skeleton's script object now names r, which no longer draws it: asked again, anim does.
        {"r.initWithSkeleton(anim.getSkeleton(), true); anim = null; sk = null; 0", "0"},
    });
    engine->garbageCollect();
    expectAll({
        {"var drawn = r.getSkeleton(); drawn.findBone('arm').data.name", "arm"},
        {"var b = r.getBoundingBox(); [b.width, b.height].map(Math.round).join()", "16,16"},
        // Its own skeleton is only set up again: back to the setup pose.
        {"var own = new spine.SkeletonAnimation(); spine.initSkeletonRenderer(own, 'hero'); var mine = own.getSkeleton();"
         "mine.findBone('arm').x = 99; own.initWithSkeleton(mine); [own.getSkeleton() === mine, mine.findBone('arm').x].join()",
         "true,10"},
        // r lends its skeleton now: neither set-up frees it under the borrower.
        {"var borrower = new spine.SkeletonRenderer(drawn); spine.initSkeletonRenderer(r, 'hero');"
         "[r.getSkeleton() === drawn, borrower.getSkeleton() === drawn].join()",
         "true,true"},
    });
    EXPECT_THAT(logOf("r.initWithSkeleton(null)"), HasSubstr("draw this renderer's skeleton"));
    EXPECT_EQ(text("r.getSkeleton() === drawn"), "true");
    // Once the borrower lets go, r may be set up again. When r lets go of a skeleton in turn, its
    // record of being that skeleton's owner is stale.
    eval("borrower.initWithSkeleton(null); r.initWithSkeleton(mine);");
    EXPECT_EQ(text("r.getSkeleton() === mine"), "true");
    eval("r.initWithSkeleton(null);");
    for (const char *bad : {"borrower.initWithSkeleton(mine)", "r.initWithSkeleton(new spine.Skeleton(mine.data))",
                            "r.initWithSkeleton(5)", "r.initWithSkeleton()", "r.initWithSkeleton(null, 1, 2, 3, 4)"}) {
        EXPECT_THAT(logOf(bad), HasSubstr("js_ox_SkeletonRenderer_initWithSkeleton")) << bad;
    }
    EXPECT_THAT(logOf("new spine.SkeletonRenderer(mine)"), HasSubstr("Failed to invoke js_new_ox_SkeletonRenderer"));
    EXPECT_EQ(text("borrower.getSkeleton()"), "null");
}

// Set up again, a renderer returns to its setup pose and an animation starts over with an empty
// state; an animation whose listeners are running refuses, since their caller still reads its state.
TEST_F(SpineModule, InitializeSetsTheRendererUpAgain) {
    eval("var anim = new spine.SkeletonAnimation(); spine.initSkeletonRenderer(anim, 'hero'); var arm = anim.getSkeleton().findBone('arm');");
    expectAll({
        {"arm.x = 50; anim.initialize(); arm.x", "10"},
        {"anim.setAnimation(0, 'walk', true); anim.initialize(); anim.getCurrent()", "null"},
        {"var seen = []; anim.setStartListener(function () { seen.push(anim.initialize()); });"
         "anim.setAnimation(0, 'walk', true); anim.update(0.1); [seen.join(), anim.getCurrent() !== null].join()",
         ",true"},
    });
    EXPECT_THAT(logOf("anim.setStartListener(function () { anim.initialize(); }); anim.setAnimation(0, 'walk', false); anim.update(0.1)"),
                HasSubstr("js_ox_SkeletonRenderer_initialize"));
    EXPECT_EQ(text("var plain = new spine.SkeletonRenderer(); plain.initialize()"), "undefined");
}

// Listeners run inside the animation's state (its update, or the state call that ends an entry):
// calls that would replace the state or the skeleton refuse with a warning there, and the state,
// the skeleton and the entry playing stay. Outside listeners the same calls go through.
TEST_F(SpineModule, ListenersDoNotReplaceTheStateOrSkeletonTheyRunIn) {
    struct Case {
        const char *listener; // the animation's member setting it
        const char *trigger;  // what runs it
    };
    // Start, the event at 0.5 s and the completion at 1 s run from update; end and dispose once the
    // entry replaced has mixed out, inside the state's update.
    constexpr Case LISTENERS[] = {
        {"setStartListener", "anim.update(0.1)"},
        {"setEventListener", "anim.update(0.75)"},
        {"setCompleteListenerNative", "anim.update(1.25)"},
        {"setEndListener", "anim.setAnimation(0, 'walk', false); anim.update(0.1); anim.update(0.1)"},
        {"setDisposeListener", "anim.setAnimation(0, 'walk', false); anim.update(0.1); anim.update(0.1)"},
    };
    constexpr std::pair<const char *, const char *> CALLS[] = {
        {"anim.setAnimationStateData(stateData)", "js_ox_SkeletonAnimation_setAnimationStateData"},
        {"spine.initSkeletonRenderer(anim, 'hero')", "js_register_spine_initSkeletonRenderer"},
        {"anim.initWithUUID('hero')", "js_ox_SkeletonRenderer_initWithUUID"},
        {"anim.initialize()", "js_ox_SkeletonRenderer_initialize"},
    };
    for (const Case &c : LISTENERS) {
        for (const auto &[call, member] : CALLS) {
            SCOPED_TRACE(std::string(c.listener) + " " + call);
            eval(std::string("var anim = new spine.SkeletonAnimation(); spine.initSkeletonRenderer(anim, 'hero');"
                             "var stateData = new spine.AnimationStateData(anim.getSkeleton().data);"
                             "var state = anim.getState(), sk = anim.getSkeleton(), ran = 0;"
                             "anim.") +
                 c.listener + "(function () { ++ran; " + call + "; }); anim.setAnimation(0, 'walk', false); 0");
            const std::string log = logOf(c.trigger);
            EXPECT_THAT(log, HasSubstr("not replaced while its listeners run"));
            EXPECT_THAT(log, HasSubstr(member));
            EXPECT_EQ(text("ran > 0 && anim.getState() === state && anim.getSkeleton() === sk && "
                           "anim.getCurrent().animation.name"),
                      "walk");
            EXPECT_EQ(text("anim.update(0.1); anim.getSkeleton().findBone('arm').data.name"), "arm");
        }
    }
    expectAll({
        {"anim.setAnimationStateData(stateData); anim.getState() !== state && anim.getState().data === stateData", "true"},
        {"state = anim.getState(); anim.initWithUUID('hero'); anim.getState() !== state && anim.getSkeleton() !== sk", "true"},
    });
}

// A cached animation plays frames its cache bakes from the cache's skeleton, and script reaches
// that skeleton through it: while the animation, or a renderer drawing that skeleton, lives, the
// cache (shared through the cache manager) is not set up again, even once the manager and the
// data registry let go of it.
TEST_F(SpineModule, ACacheIsNotSetUpAgainWhileItsSkeletonIsPlayedOrDrawn) {
    eval("var cached = new spine.SkeletonCacheAnimation('hero', true); cached.setAnimation('walk', true); cached.update(0.1);"
         "var sk = cached.getSkeleton(); var arm = sk.findBone('arm');"
         "var cache = spine.SkeletonCacheMgr.getInstance().buildSkeletonCache('hero');"
         "var r = new spine.SkeletonRenderer(sk);");
    EXPECT_EQ(text("cache.getSkeleton() === sk && r.getSkeleton() === sk"), "true");
    for (const char *setUp : {"spine.initSkeletonRenderer(cache, 'hero')", "cache.initWithSkeleton(null)",
                              "cache.initWithUUID('hero')"}) {
        EXPECT_THAT(logOf(setUp), HasSubstr("2 renderer(s) or cached animation(s) draw this renderer's skeleton")) << setUp;
        EXPECT_EQ(text("cached.getSkeleton() === sk && cache.getSkeleton() === sk"), "true") << setUp;
    }
    eval("spine.SkeletonCacheMgr.getInstance().removeSkeletonCache('hero'); spine.SkeletonCacheMgr.destroyInstance();"
         "spine.disposeSkeletonData('hero'); cache = null;");
    engine->garbageCollect();
    expectAll({
        {"for (var i = 0; i < 30; ++i) { cached.update(1 / 30); r.update(0); r.render(0); }"
         "[arm.data.name, cached.findBone('hand').data.name, r.getSkeleton() === sk, cached.getSkeleton() === sk].join()",
         "arm,hand,true,true"},
        {"var b = r.getBoundingBox(); [b.width, b.height].every(v => v >= 16 && v < 23)", "true"},
    });
}

// Freed runtime objects leave their script objects without native object: members then do
// nothing, and a later object at the same address gets a script object of its own.
TEST_F(SpineModule, WrappersOfFreedObjectsDoNothing) {
    eval("var r = new spine.SkeletonRenderer(); spine.initSkeletonRenderer(r, 'hero');"
         "var bone = r.getSkeleton().findBone('arm'); var data = r.getSkeleton().data;"
         "var bones = r.getSkeleton().bones; r = null;");
    engine->garbageCollect();
    expectAll({
        {"[bone.worldX, bone.data, bone.getWorldScaleX(), bones[0].x].join('|')", "|||"},
        {"bone.rotateWorld(5); bone.x = 3; bone.x", "undefined"},
        // The data is still registered: its script object still reaches it.
        {"data.findBone('arm').name", "arm"},
    });
}

// A skin or state data script hands a skeleton or an animation stays alive while it is named,
// though script lets go of it; state data nothing known keeps alive is refused with a log line.
TEST_F(SpineModule, SkinsAndStateDataGivenByScriptStayWhileNamed) {
    eval("var anim = new spine.SkeletonAnimation(); spine.initSkeletonRenderer(anim, 'hero'); var sk = anim.getSkeleton();"
         "var other = new spine.SkeletonAnimation(); spine.initSkeletonRenderer(other, 'hero');"
         "function churn() { __jsb_gc__(); const junk = []; for (let i = 0; i < 2000; i++) junk.push(new spine.Skin('junk' + i)); }");
    expectAll({
        {"sk.skin = new spine.Skin('tmp'); churn(); sk.skin.name", "tmp"},
        {"sk.setSkinByName('big'); sk.skin.name + ':' + sk.getAttachment(0, 'quad').name", "big:quad"},
        {"(function () { const d = new spine.AnimationStateData(sk.data); d.defaultMix = 0.25; anim.setAnimationStateData(d); })();"
         "churn(); anim.setAnimation(0, 'walk', true); anim.update(0.1); anim.getState().data.defaultMix",
         "0.25"},
    });
    EXPECT_THAT(logOf("var before = other.getState().data; other.setAnimationStateData(anim.getState().data);"), HasSubstr("nothing known keeps it alive"));
    EXPECT_EQ(text("other.getState().data === before"), "true");
}

} // namespace
} // namespace ox::test
