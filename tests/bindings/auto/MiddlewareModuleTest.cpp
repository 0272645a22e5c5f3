// The middleware binding module from script through the real engine: textures and frames, the
// shared-buffer managers with their callbacks, and the manager script drives once a frame.
#include <gmock/gmock.h>

#include "bindings/auto-editor-support/jsb_editor_support_conversions.h"
#include "bindings/auto/ModuleScriptTest.h"
#include "bindings/auto/jsb_editor_support_auto.h"
#include "bindings/manual/internal/ModulePlaces.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "editor-support/middleware/Texture2D.h"

namespace ox::test {
namespace {

using ::testing::HasSubstr;

class MiddlewareModule : public ModuleScriptTest {
protected:
    void TearDown() override {
        middleware::MiddlewareManager::destroyInstance();
        ModuleScriptTest::TearDown();
    }
    void collect() {
        ASSERT_TRUE(engine->garbageCollect());
        engine->mainLoopUpdate();
    }
};

TEST_F(MiddlewareModule, TexturesAndFramesKeepWhatScriptHandsThem) {
    const auto &place = jsb_internal::modulePlaces()[28];
    EXPECT_STREQ(place.name, "register_all_editor_support");
    EXPECT_EQ(place.registrar, &register_all_editor_support);
    expectAll({
        {"['Texture2D', 'SpriteFrame', 'SharedBufferManager', 'MiddlewareManager'].map(n => middleware[n].__isJSB).join()",
         "true,true,true,true"},
        {"var t = new middleware.Texture2D(); t.setPixelsWide(64); t.setPixelsHigh(32); t.setRealTextureIndex(7);"
         "[t.getPixelsWide(), t.getPixelsHigh(), t.getRealTextureIndex(), t.getRealTexture()].join()",
         "64,32,7,"},
        {"var f = middleware.SpriteFrame.createWithTexture(t, {x: 1, y: 2, width: 3, height: 4});"
         "f.getTexture() === t",
         "true"},
        {"var g = new middleware.SpriteFrame(); [g.getTexture(), g.initWithTexture(t, {x: 0, y: 0, width: 2, height: 2},"
         " 1, {x: 0, y: 0}, {width: 2, height: 2}), g.getTexture() === t].join()",
         ",true,true"},
        {"g.setTexture(null); g.getTexture()", "null"},
    });
    // A frame holds its texture: script letting go of it keeps it for the frame.
    eval("t = null; g = null;");
    collect();
    EXPECT_EQ(text("f.getTexture().getPixelsWide()"), "64");
    EXPECT_THAT(logOf("middleware.SpriteFrame.createWithTexture(f.getTexture(), {x: 0, y: 0, width: 1, height: 1}, true)"),
                HasSubstr("wrong number of arguments: 3"));
}

TEST_F(MiddlewareModule, TextureParametersReachTheScriptCallback) {
    auto *native = new middleware::Texture2D();
    native->addRef();
    se::Value object;
    ASSERT_TRUE(ox::bindgen::retPtr(object, native));
    engine->getGlobalObject()->setProperty("nativeTexture", object);
    eval("var got = []; nativeTexture.setRealTextureIndex(3);"
         "nativeTexture.setTexParamCallback(function (...a) { got.push(this === nativeTexture, ...a); });");
    native->setTexParameters({9728, 9729, 33071, 10497});
    EXPECT_EQ(text("got.join()"), "true,3,9728,9729,33071,10497");
    eval("got = []; nativeTexture.setTexParamCallback(undefined);");
    native->setTexParameters({1, 2, 3, 4});
    EXPECT_EQ(text("got.length"), "0");
    EXPECT_THAT(logOf("nativeTexture.setTexParamCallback(5)"), HasSubstr("setTexParamCallback"));
    engine->getGlobalObject()->deleteProperty("nativeTexture");
    native->release();
}

TEST_F(MiddlewareModule, RealTexturesAreObjectsOrHandlesNeverAddresses) {
    expectAll({
        {"var img = new jsb.Texture2D(); var t = new middleware.Texture2D(); t.setRealTexture(img);"
         "var h = t.getRealTexture(); typeof h + ',' + (h > 0n)",
         "bigint,true"},
        {"var u = new middleware.Texture2D(); u.setRealTexture(h); u.getRealTexture() === h", "true"},
        {"u.setRealTexture(0); u.getRealTexture()", "undefined"},
    });
    // A made-up number is no texture, nor is null: the stored texture stays.
    for (const char *bad : {"t.setRealTexture(123456789)", "t.setRealTexture(null)", "t.setRealTexture('x')"}) {
        EXPECT_THAT(logOf(bad), HasSubstr("failed to convert to void *")) << bad;
        EXPECT_EQ(text("t.getRealTexture() === h"), "true") << bad;
    }
    // Once its holders let go, a handle names nothing.
    EXPECT_THAT(logOf("t.setRealTexture(0); u.setRealTexture(h)"), HasSubstr("failed to convert to void *"));
}

TEST_F(MiddlewareModule, SharedBuffersAndTheManagerFromScript) {
    expectAll({
        {"var m = new middleware.SharedBufferManager(8); var a = m.getSharedBuffer();"
         "[a instanceof Float32Array, a.byteLength, m.getSharedBuffer() === a].join()",
         "true,1024000,true"},
        {"var mgr = middleware.MiddlewareManager.getInstance(); mgr === middleware.MiddlewareManager.getInstance()", "true"},
        {"[mgr.getVBTypedArray(7, 0), mgr.getVBTypedArrayLength(7, 0), mgr.getBufferCount(7),"
         " mgr.getVBTypedArray(7, 0) instanceof Float32Array, mgr.getIBTypedArray(7, 0) instanceof Uint16Array,"
         " mgr.getVBTypedArray(7, 1), mgr.getIBTypedArray(7, -1), mgr.getIBTypedArrayLength(7, -1),"
         " mgr.getIBTypedArrayLength(7, NaN)].join()",
         ",0,1,true,true,,,0,0"},
        {"var attach = mgr.getAttachInfoMgr(); mgr.update(0.1); new Uint32Array(attach.getSharedBuffer().buffer, 0, 1)[0]"
         " + ',' + (mgr.getRenderInfoMgr().getSharedBuffer() instanceof Uint32Array)",
         "0,true"},
        {"var id = middleware.MiddlewareManager.generateModuleID();"
         "middleware.MiddlewareManager.generateModuleID() === (id + 1) % 256",
         "true"},
    });
    EXPECT_THAT(logOf("new middleware.SharedBufferManager(0)"), HasSubstr("no typed-array type"));
    EXPECT_THAT(logOf("new middleware.SharedBufferManager()"), HasSubstr("wrong number of arguments"));
}

TEST_F(MiddlewareModule, ObjectsOfAnEndedManagerReachNothing) {
    eval("var mgr = middleware.MiddlewareManager.getInstance(); var info = mgr.getRenderInfoMgr();"
         "middleware.MiddlewareManager.destroyInstance();");
    EXPECT_EQ(middleware::MiddlewareManager::peekInstance(), nullptr);
    // The old objects do nothing now; a new instance is a new object.
    EXPECT_EQ(text("[mgr.update(0), info.getSharedBuffer(), mgr.getBufferCount(6)].join()"), ",,");
    EXPECT_EQ(text("middleware.MiddlewareManager.getInstance() !== mgr"), "true");
    // A manager script made keeps itself alive while its shared-buffer manager is reachable.
    eval("var own = new middleware.MiddlewareManager().getAttachInfoMgr();");
    collect();
    EXPECT_EQ(text("own.getSharedBuffer() instanceof Float32Array"), "true");
}

} // namespace
} // namespace ox::test
