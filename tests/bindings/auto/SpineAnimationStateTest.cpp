// Animation states, their data and track entries through the generated Spine module: what a new
// object reads, the two forms of the members that take an animation, and track entries that go
// back to their state's pool while script still holds them.
#include <string>

#include <gmock/gmock.h>

#include "bindings/auto/SpineScriptTest.h"

namespace ox::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Animations "wave" (a second long, turning the arm) and "short" (a tenth of a second).
constexpr const char *SPINE_STATE_HELPERS = R"(
var SKELETON = JSON.stringify({
  skeleton: {spine: '3.8.99'},
  bones: [{name: 'root'}, {name: 'arm', parent: 'root', x: 10}],
  slots: [{name: 'a', bone: 'arm', attachment: 'quad'}],
  skins: [{name: 'default', attachments: {a: {quad: {width: 16, height: 16}}}}],
  animations: {wave: {bones: {arm: {rotate: [{time: 0, angle: 0}, {time: 1, angle: 90}]}}},
               short: {bones: {arm: {rotate: [{time: 0, angle: 0}, {time: 0.1, angle: 10}]}}}}});
var tex = new middleware.Texture2D(); tex.setPixelsWide(64); tex.setPixelsHigh(32);
var data = spine.initSkeletonData('hero', SKELETON, ATLAS, {'hero.png': tex}, 1);
var state = new spine.AnimationState(new spine.AnimationStateData(data));
var skeleton = new spine.Skeleton(data);
)";

class SpineAnimationState : public SpineScriptTest {
protected:
    SpineAnimationState() : SpineScriptTest(SPINE_STATE_HELPERS) {}
};

// An entry back in its state's pool ends for script: it reads as released and takes no writes,
// and the entry that reuses its memory gets a script object of its own.
TEST_F(SpineAnimationState, PooledEntriesEndedForScript) {
    eval("var e1 = state.setAnimation(0, 'wave', true); state.clearTracks(); state.update(0.1);");
    engine->garbageCollect();
    expectAll({
        {"var e2 = state.setAnimation(1, 'short', false); e1 === e2", "false"},
        {"[typeof e1.timeScale, typeof e1.animation, e1.isComplete()].join()", "undefined,undefined,"},
        {"state.getCurrent(1) === e2", "true"},
    });
    const std::string log = logOf("e1.timeScale = 5; e1.loop = true;");
    EXPECT_THAT(log, HasSubstr("js_spine_TrackEntry_timeScale_set: the object has been released"));
    EXPECT_THAT(log, HasSubstr("js_spine_TrackEntry_loop_set: the object has been released"));
    expectAll({
        {"[e2.timeScale, e2.loop, e2.animation.name].join()", "1,false,short"},
        // Entries script makes are its own and never pooled.
        {"var own = new spine.TrackEntry(1, 2); own.timeScale = 3; own.timeScale", "3"},
    });
}

TEST_F(SpineAnimationState, EntriesStatesAndTheirData) {
    expectAll({
        // A new entry reads the runtime's defaults, whatever it was given.
        {"var t = new spine.TrackEntry('x', {}); [t.trackIndex, t.loop, t.timeScale, t.alpha, t.mixBlend,"
         " t.animation, t.next].join()",
         "0,false,1,1,2,,"},
        {"t.loop = 2; var a = t.loop; t.loop = 0; var b = t.loop; t.loop = undefined; [a, b, t.loop].join()",
         "true,false,false"},
        {"t.mixBlend = 3; t.animationLast = 0.25; [t.mixBlend, t.animationLast].join()", "3,0.25"},
        {"'interruptAlpha' in t", "false"},
        {"var q = new spine.EventQueueEntry(2, t); [q._type, q._entry === t, q._event].join()", "2,true,"},
        // Track slots in order, null where empty; each read a new array.
        {"state.setAnimation(2, 'wave', false); var tr = state.tracks; tr.length + ':' + tr[0] + ':' + tr[1]"
         " + ':' + (tr[2] === state.getCurrent(2)) + ':' + (state.tracks !== tr)",
         "3:null:null:true:true"},
        {"state.getCurrent(7)", "null"},
        {"var byObject = state.setAnimation(0, data.findAnimation('short'), true); byObject === state.getCurrent(0)",
         "true"},
        {"typeof state.apply(skeleton)", "undefined"},
        {"var d = state.data; d.setMixWith('wave', 'short', 0.4);"
         "d.getMix(data.findAnimation('wave'), data.findAnimation('short'))",
         "0.40000000596046448"},
    });
    EXPECT_THAT(logOf("new spine.EventQueueEntry(2)"),
                HasSubstr("Illegal arguments for construction of EventQueueEntry"));
    EXPECT_THAT(logOf("new spine.AnimationState()"), HasSubstr("wrong number of arguments: 0, was expecting 1"));
    // An animation object tries the name form first, whose conversion pair names that form.
    EXPECT_THAT(logOf("state.addAnimation(0, data.findAnimation('wave'), false, 0)"),
                HasSubstr("js_spine_AnimationState_addAnimation__SWIG_0"));
    EXPECT_THAT(logOf("state.setAnimation(0, 'wave')"), HasSubstr("wrong number of arguments: 2"));
    EXPECT_THAT(logOf("state.setAnimation(0, 'wave')"), Not(HasSubstr("was expecting")));
}

} // namespace
} // namespace ox::test
