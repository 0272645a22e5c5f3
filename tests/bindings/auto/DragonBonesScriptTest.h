#pragma once

#include "bindings/auto/ModuleScriptTest.h"
#include "editor-support/dragonbones/ArmatureCacheMgr.h"
#include "editor-support/dragonbones/OXFactory.h"
#include "editor-support/middleware/MiddlewareManager.h"

namespace ox::test {

// HERO: armature "body" (bones root and arm, image slots img and glow, a child armature gem on
// the arm bone, animations idle and wave, wave firing the frame event "hit" at frame 3) and
// armature "gem"; ATLAS: one 128 x 128 page with the regions img and gem. Script gets them as
// texts, a page texture `tex`, the factory `factory` with both parsed, and the helper `build()`
// giving a new display of "body".
constexpr const char *DRAGONBONES_FIXTURE = R"(
var HERO = JSON.stringify({name: 'hero', version: '5.5', frameRate: 30, armature: [{
  name: 'body', aabb: {x: -10, y: -20, width: 40, height: 50},
  bone: [{name: 'root'}, {name: 'arm', parent: 'root', length: 20, transform: {x: 100}}],
  slot: [{name: 'img', parent: 'root'}, {name: 'glow', parent: 'root', blendMode: 'add'}, {name: 'gem', parent: 'arm'}],
  skin: [{name: 'default', slot: [{name: 'img', display: [{name: 'img'}]}, {name: 'glow', display: [{name: 'img'}]},
          {name: 'gem', display: [{type: 'armature', name: 'gem', path: 'gem'}]}]}],
  animation: [{name: 'idle', duration: 2, playTimes: 0},
              {name: 'wave', duration: 6, playTimes: 1, frame: [{duration: 3}, {duration: 3, actions: [{type: 10, name: 'hit'}]}],
               bone: [{name: 'arm', translateFrame: [{duration: 6, tweenEasing: 0, x: 0}, {duration: 0, x: 60}]}]}]
}, {
  name: 'gem', bone: [{name: 'root'}], slot: [{name: 'shine', parent: 'root'}],
  skin: [{slot: [{name: 'shine', display: [{name: 'gem'}]}]}], animation: [{name: 'spin', duration: 6}]
}]});
var ATLAS = JSON.stringify({name: 'hero', imagePath: 'hero.png', width: 128, height: 128,
  SubTexture: [{name: 'img', x: 32, y: 64, width: 16, height: 8}, {name: 'gem', x: 0, y: 0, width: 8, height: 8}]});
var tex = new middleware.Texture2D(); tex.setRealTextureIndex(1); tex.setPixelsWide(128); tex.setPixelsHigh(128);
var factory = dragonBones.OXFactory.getFactory();
factory.parseDragonBonesData(HERO);
factory.parseTextureAtlasData(ATLAS, tex);
function build() { return factory.buildArmatureDisplay('body', 'hero'); }
)";

// DragonBones driven from script: the fixture above is defined first; the factory, the cache
// manager and the middleware manager end with the test.
class DragonBonesScriptTest : public ModuleScriptTest {
protected:
    void SetUp() override {
        ModuleScriptTest::SetUp();
        eval(DRAGONBONES_FIXTURE);
    }
    void TearDown() override {
        ModuleScriptTest::TearDown();
        dragonBones::ArmatureCacheMgr::destroyInstance();
        dragonBones::OXFactory::destroyFactory();
        middleware::MiddlewareManager::destroyInstance();
    }
};

} // namespace ox::test
