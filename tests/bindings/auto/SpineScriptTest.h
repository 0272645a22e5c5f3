#pragma once

#include "bindings/auto/ModuleScriptTest.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "editor-support/spine/SkeletonDataMgr.h"

namespace ox::test {

// ATLAS: one page "hero.png" of 64×32 with a 16×16 region "quad".
constexpr const char *SPINE_ATLAS = R"(
var ATLAS = '\nhero.png\nsize: 64,32\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n'
  + 'quad\n  rotate: false\n  xy: 0, 0\n  size: 16, 16\n  orig: 16, 16\n  offset: 0, 0\n  index: -1\n';
)";

// Spine skeletons driven from script: the atlas and the test's own helpers are defined first;
// the registered skeleton data and the middleware manager end with the test.
class SpineScriptTest : public ModuleScriptTest {
protected:
    explicit SpineScriptTest(const char *helpers) : _helpers(helpers) {}
    void SetUp() override {
        ModuleScriptTest::SetUp();
        eval(SPINE_ATLAS);
        eval(_helpers);
    }
    void TearDown() override {
        SkeletonDataMgr::destroyInstance();
        middleware::MiddlewareManager::destroyInstance();
        ModuleScriptTest::TearDown();
    }

private:
    const char *_helpers;
};

} // namespace ox::test
