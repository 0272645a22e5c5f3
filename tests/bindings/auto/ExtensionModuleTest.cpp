// The hot-update module from script through the real engine: constructors and their refusals,
// the records, the three callback setters and their wrappers, events and their manager.
#include <gmock/gmock.h>

#include <fstream>

#include "base/DeferredReleasePool.h"
#include "bindings/auto/AutoTestSupport.h"
#include "bindings/auto/jsb_extension_conversions.h"
#include "bindings/manual/ScriptEnvFixture.h"

namespace ox::test {
namespace {

using ::testing::HasSubstr;

class ExtensionModule : public ScriptEnvTest {
protected:
    void SetUp() override {
        ScriptEnvTest::SetUp();
        std::ofstream(dir / "local.manifest") << R"({"version":"1.0","assets":{"a":{"md5":"1"}}})";
        eval("var local = '" + (dir / "local.manifest").string() + "', store = '" + (dir / "store").string() + "';");
    }
    std::string logOf(const std::string &script) { return joined(logLines([&] { eval(script); })); }
    // The native callback a setter installed on the manager `am`, with a script function.
    extension::AssetsManagerEx *manager(const char *name) {
        se::Value v = eval(name);
        return v.isObject() ? static_cast<extension::AssetsManagerEx *>(v.toObject()->getPrivateData()) : nullptr;
    }
};

TEST_F(ExtensionModule, ConstructorsAndTheirRefusals) {
    for (const char *call : {"new jsb.AssetsManager(local)", "new jsb.AssetsManager(local, store, null, 4)"}) {
        EXPECT_THAT(logOf(std::string("var bad = ") + call), HasSubstr("Illegal arguments for construction of AssetsManager")) << call;
        EXPECT_EQ(text("typeof bad.getState()"), "undefined") << call;
    }
    const std::string log = logOf("var bad = new jsb.AssetsManager(local, store, 5)");
    EXPECT_THAT(log, HasSubstr("js_new_ox_extension_AssetsManagerEx__SWIG_1"));
    EXPECT_THAT(log, HasSubstr("Illegal arguments for construction of AssetsManager"));
    EXPECT_THAT(logOf("new jsb.Manifest('a', 'b', 'c')"), HasSubstr("Illegal arguments for construction of Manifest"));
    EXPECT_THAT(logOf("new jsb.EventAssetsManager('e', null)"),
                HasSubstr("Illegal arguments for construction of EventAssetsManager"));
    EXPECT_EQ(text("var am = new jsb.AssetsManager(local, store, function (a, b) { return 0; });"
                   "[am.getState(), am.getLocalManifest().getVersion(), am.getStoragePath() == store + '/',"
                   " am.getMaxConcurrentTask(), am.getRemoteManifest().isLoaded()].join()"),
              "1,1.0,true,32,false");
    // The maximum of concurrent downloads is stored as given (a batch still runs one at a time).
    EXPECT_EQ(text("am.setMaxConcurrentTask(-1); var low = am.getMaxConcurrentTask(); am.setMaxConcurrentTask(0);"
                   "[low, am.getMaxConcurrentTask()].join()"),
              "-1,0");
    EXPECT_EQ(text("var m = new jsb.Manifest('{\"version\":\"3\",\"searchPaths\":[\"x\"]}', '/r/');"
                   "[m.isLoaded(), m.getVersion(), m.getSearchPaths().join('|'), new jsb.Manifest().isLoaded()].join()"),
              "true,3,/r/|/r/x/,false");
    EXPECT_THAT(logOf("am.loadLocalManifest(1, 2, 3)"), HasSubstr("wrong number of arguments: 3"));
    // A created manager outlives the end of the frame: the script object holds it.
    eval("var made = jsb.AssetsManager.create(local, store + 'c');");
    DeferredReleasePool::clear();
    EXPECT_EQ(text("[made.getState(), made.getLocalManifest().getVersion()].join()"), "1,1.0");
}

TEST_F(ExtensionModule, Records) {
    EXPECT_EQ(text("var a = new jsb.ManifestAsset(1, 'x', {});"
                   "var before = [a.md5, a.path, a.compressed, a.size, a.downloadState].join('|');"
                   "a.md5 = 'm'; a.size = 12.5; a.compressed = true; before + ';' + [a.md5, a.size, a.compressed].join()"),
              "||false|0|0;m,12.5,true");
    EXPECT_EQ(text("var u = new jsb.DownloadUnit(); u.srcUrl = 'http://h/a'; u.size = 3; [u.srcUrl, u.customId, u.size].join()"),
              "http://h/a,,3");
    // The asset read from a diff is a copy; a plain object assigned sets only what it holds.
    EXPECT_EQ(text("var d = new jsb.Manifest.AssetDiff(); var copy = d.asset; copy.md5 = 'changed';"
                   "var r1 = d.asset.md5; d.asset = {md5: 'only'}; d.type = 2;"
                   "[r1, d.asset.md5, d.asset.path, d.asset.downloadState, d.type].join()"),
              ",only,,0,2");
    EXPECT_EQ(text("d.asset = a; [d.asset.md5, d.asset.size].join()"), "m,12.5");
    EXPECT_THAT(logOf("d.asset = 5"), HasSubstr("Function: js_ox_extension_Manifest_AssetDiff_asset_set"));
    EXPECT_THAT(logOf("d.asset = new jsb.DownloadUnit()"), HasSubstr("js_ox_extension_Manifest_AssetDiff_asset_set"));
}

TEST_F(ExtensionModule, CallbackSetters) {
    eval("var am = new jsb.AssetsManager(local, store); var seen = [];"
         "am.setEventCallback(function (e) { seen.push(e.getEventCode()); });");
    EXPECT_THAT(logOf("am.setEventCallback('not a function')"),
                HasSubstr("Function: js_ox_extension_AssetsManager_setEventCallback"));
    // The kept callback still runs; a remote manifest that is not newer ends at once.
    EXPECT_EQ(text("am.loadRemoteManifest(new jsb.Manifest('{\"version\":\"0.5\"}', '/r/')) + ':' + seen.join()"), "true:4");
    EXPECT_EQ(text("am.setEventCallback(null); var am2 = new jsb.AssetsManager(local, store + '2');"
                   "am2.setEventCallback(function (e) { seen.push('2:' + e.getEventCode()); am2seen = e; });"
                   "am2.setEventCallback(undefined);"
                   "am2.loadRemoteManifest(new jsb.Manifest('{\"version\":\"2\"}', '/r/')); seen.join()"),
              "4");
    EXPECT_EQ(text("am2.getState()"), "8");
}

TEST_F(ExtensionModule, VersionCompareAndVerifyResults) {
    eval("var am = new jsb.AssetsManager(local, store);");
    auto *native = manager("am");
    ASSERT_NE(native, nullptr);
    struct Row { const char *fn; int compare; bool verify; };
    const Row rows[] = {
        {"function () { throw new Error('no'); }", 0, false},
        {"function () {}", 0, false},
        {"function () { return 2.9; }", 2, true},
        {"function () { return true; }", 1, true},
        {"function () { return 0; }", 0, false},
        {"function () { return 1; }", 1, true},
        {"function () { return 'abc'; }", 0, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.fn);
        ox::bindgen::ScriptFunction fn;
        ASSERT_TRUE(ox::bindgen::sevalue_to_native(eval(std::string("(") + row.fn + ")"), &fn));
        EXPECT_EQ(ox::bindgen::versionCompareOf(fn, native)("1.0", "2.0"), row.compare);
        EXPECT_EQ(ox::bindgen::verifyCallbackOf(fn, native)("/p", extension::ManifestAsset{}), row.verify);
    }
    // The verify callback gets the path and the record as a plain object; this is the manager.
    ox::bindgen::ScriptFunction fn;
    ASSERT_TRUE(ox::bindgen::sevalue_to_native(
        eval("(function (path, asset) { got = [this === am, path, asset.md5, asset.downloadState].join(); return true; })"), &fn));
    extension::ManifestAsset asset;
    asset.md5 = "abc";
    asset.downloadState = 2;
    EXPECT_TRUE(ox::bindgen::verifyCallbackOf(fn, native)("/file", asset));
    EXPECT_EQ(text("got"), "true,/file,abc,2");
    ox::bindgen::ScriptFunction bad;
    EXPECT_FALSE(ox::bindgen::sevalue_to_native(eval("({})"), &bad));
}

// A compare function sees its manager as this, given to the constructor or to the setter.
TEST_F(ExtensionModule, VersionCompareSeesItsManager) {
    eval("function compare(a, b) { seen.push(this === am); return a < b ? -1 : a > b ? 1 : 0; }");
    const std::pair<const char *, const char *> forms[] = {
        {"constructor", "var am = new jsb.AssetsManager('', store + 'c', compare);"},
        {"setter", "var am = new jsb.AssetsManager('', store + 's'); am.setVersionCompareHandle(compare);"},
    };
    for (const auto &[form, make] : forms) {
        SCOPED_TRACE(form);
        eval(std::string("var seen = [];") + make);
        EXPECT_EQ(text("am.loadLocalManifest(new jsb.Manifest('{\"version\":\"1.0\"}', '/r/'), '') + ',' +"
                       "am.loadRemoteManifest(new jsb.Manifest('{\"version\":\"2.0\"}', '/r/')) + ':' + seen.join()"),
                  "true,true:true");
    }
}

// A compare function that throws while script loads a remote manifest: reported once, the load
// compares the versions as equal and its event arrives; the calling script sees no exception.
TEST_F(ExtensionModule, AThrowingCompareEndsInItsCall) {
    eval("var reported = []; __errorHandler = function (where, line, message) { reported.push(message); };"
         "var am = new jsb.AssetsManager(local, store, function () { throw new Error('cmp'); }); var seen = [];"
         "am.setEventCallback(function (e) { seen.push(e.getEventCode()); });");
    EXPECT_EQ(text("var loaded; try { loaded = am.loadRemoteManifest(new jsb.Manifest('{\"version\":\"2.0\"}', '/r/')); }"
                   " catch (e) { loaded = 'threw ' + e; } [loaded, seen.join(), reported.join('|')].join(';')"),
              "true;4;Error: cmp\n");
}

TEST_F(ExtensionModule, EventsAndTheirManager) {
    EXPECT_EQ(text("var am = new jsb.AssetsManager(local, store); var ev = new jsb.EventAssetsManager('n', am, 7, 'id', 'msg', 3, 4);"
                   "[ev.getAssetsManagerEx() === am, ev.getAssetsManagerEx() === ev.getAssetsManagerEx(), ev.getEventCode(),"
                   " ev.getAssetId(), ev.getMessage(), ev.getCURLECode(), ev.getCURLMCode(), ev.getPercent(),"
                   " ev.getPercentByFile(), ev.isResuming()].join()"),
              "true,true,7,id,msg,3,4,0,0,false");
    EXPECT_EQ(text("new jsb.EventAssetsManager('n', null, 5).getAssetsManagerEx()"), "null");
    // An event kept by script outlives the script object of its manager.
    eval("var kept = null; (function () { var m = new jsb.AssetsManager(local, store + 'k');"
         " m.setEventCallback(function (e) { kept = e; });"
         " m.loadRemoteManifest(new jsb.Manifest('{\"version\":\"9\",\"assets\":{\"a\":{\"md5\":\"1\"}}}', '/r/')); })();");
    for (int i = 0; i < 3; ++i) engine->garbageCollect();
    EXPECT_EQ(text("[kept.getEventCode(), kept.getTotalFiles(), kept.getAssetsManagerEx().getState()].join()"), "3,0,8");
}

} // namespace
} // namespace ox::test
