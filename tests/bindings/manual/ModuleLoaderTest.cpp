// require and requireModule: resolution, wrapping, caching.
#include <gmock/gmock.h>

#include "ScriptEnvFixture.h"
#include "bindings/manual/internal/ModuleSource.h"

namespace ox::test {
namespace {

using ::testing::HasSubstr;

TEST(ModuleSource, RequireModuleCallsGetTheCallerDirectory) {
    const std::pair<const char *, const char *> cases[] = {
        {"requireModule('a')", "requireModule('a', currentScriptDir)"},
        {"x = requireModule('a');", "x = requireModule('a', currentScriptDir);"},
        {"_requireModule(1) .requireModule(2)", "_requireModule(1, currentScriptDir) .requireModule(2, currentScriptDir)"},
        {"abcrequireModule('a') 9requireModule(b)", "abcrequireModule('a') 9requireModule(b)"},
        {"requireModule(f('a'))", "requireModule(f('a', currentScriptDir))"},
        {"requireModule('a'\n)", "requireModule('a'\n)"},
        {"a\nrequireModule(b)", "a\nrequireModule(b, currentScriptDir)"},
        // The ")" that ends one match cannot lead the next.
        {"requireModule(a)requireModule(b)", "requireModule(a, currentScriptDir)requireModule(b)"},
        {"no calls here", "no calls here"},
    };
    for (const auto &[in, out] : cases) EXPECT_EQ(jsb_internal::rewriteRequireModuleCalls(in), out) << in;
}

TEST(ModuleSource, DirectoryIsAStringLiteralAndNamesDropTheBundlePrefix) {
    const std::string src = jsb_internal::wrapModuleSource("x", "/games/it's\\here\n");
    EXPECT_THAT(src, HasSubstr("})('/games/it\\'s\\\\here\\n'); "));
    EXPECT_EQ(src.rfind("(function(currentScriptDir){ window.module = window.module || {}; var exports = "
                        "window.module.exports = {}; x\nwindow.module.exports = window.module.exports || exports;\n})(",
                        0),
              0U);
    EXPECT_EQ(jsb_internal::moduleEvaluationName("/Apps/G.app/Contents/Resources/src/a.js"), "src/a.js");
    EXPECT_EQ(jsb_internal::moduleEvaluationName("/other/src/a.js"), "/other/src/a.js");
}

class ModuleLoader : public ScriptEnvTest {};

TEST_F(ModuleLoader, RelativeRequiresIndexFoldersAndOneEvaluationPerModule) {
    write("src/main.js",
          "globalThis.loads = (globalThis.loads || 0) + 1;"
          "var util = requireModule('./util'); var lib = requireModule('./lib');"
          "exports.total = util.twice(lib.base); exports.dir = currentScriptDir;");
    write("src/util.js", "globalThis.utilLoads = (globalThis.utilLoads || 0) + 1; exports.twice = function (v) { return 2 * v; };");
    write("src/lib/index.js", "var u = requireModule('../util'); module.exports = { base: u.twice(10) };");

    EXPECT_EQ(number("requireModule('" + path("src/main") + "').total"), 40);
    EXPECT_EQ(text("requireModule('" + path("src/main.js") + "').dir"), path("src"));
    EXPECT_EQ(number("loads"), 1);
    EXPECT_EQ(number("utilLoads"), 1);
    EXPECT_TRUE(eval("module.exports === undefined").toBoolean());
}

TEST_F(ModuleLoader, QuoteInTheDirectoryCannotChangeTheCode) {
    write("it's'+(globalThis.hacked=1)+'/m.js", "exports.dir = currentScriptDir;");
    const std::string p = path("it's'+(globalThis.hacked=1)+'/m.js");
    se::Value dirVal;
    ASSERT_TRUE(doModuleRequire(p, &dirVal, ""));
    ASSERT_TRUE(dirVal.isObject());
    EXPECT_EQ(text("typeof globalThis.hacked"), "undefined");
    se::Value d;
    dirVal.toObject()->getProperty("dir", &d);
    EXPECT_EQ(d.toString(), path("it's'+(globalThis.hacked=1)+'"));
}

TEST_F(ModuleLoader, FailuresAreReportedAndCached) {
    write("broken.js", "globalThis.brokenRuns = (globalThis.brokenRuns || 0) + 1; throw new Error('boom');");
    // A module that is not there, like one that failed, gives undefined and the script goes on.
    eval("function outcome(f) { try { var v = f(); return 'gave ' + v + ' then went on'; } catch (e) { return 'threw ' + e.message; } }");
    const std::pair<std::string, std::string> calls[] = {
        {"requireModule('" + path("missing") + "')", "gave undefined then went on"},
        {"requireModule('./nope', '" + path("") + "')", "gave undefined then went on"},
        {"requireModule('" + path("broken") + "')", "gave undefined then went on"},
    };
    std::vector<std::string> logs;
    for (const auto &[call, expected] : calls) {
        logs.emplace_back();
        for (const auto &l : logLines([&] { EXPECT_EQ(text("outcome(() => " + call + ")"), expected) << call; })) {
            logs.back() += l + "\n";
        }
    }
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string name = i == 0 ? path("missing") : std::string("./nope");
        EXPECT_THAT(logs[i], HasSubstr("doModuleRequire " + name + ", buffer is empty!"));
        EXPECT_THAT(logs[i], HasSubstr("[ERROR] Failed to invoke moduleRequire"));
    }
    std::string all;

    for (const char *call : {"requireModule(5)", "requireModule('a', 5)", "require({})"}) {
        all.clear();
        for (const auto &l : logLines([&] { eval(call); })) all += l + "\n";
        EXPECT_THAT(all, HasSubstr("Error processing arguments")) << call;
    }

    se::Value again(1);
    EXPECT_TRUE(doModuleRequire(path("broken.js"), &again, ""));
    EXPECT_TRUE(again.isUndefined());
    EXPECT_EQ(number("brokenRuns"), 1);
}

TEST_F(ModuleLoader, RequireCycleEnds) {
    write("a.js", "exports.b = requireModule('./b');");
    write("b.js", "exports.a = requireModule('./a');");
    logLines([&] { EXPECT_TRUE(doModuleRequire(path("a"), nullptr, "")); });
}

TEST_F(ModuleLoader, CompiledModuleAndPlainRequire) {
    write("plain.js", "globalThis.plainRan = 41 + 1;");
    eval("require('" + path("plain.js") + "')");
    EXPECT_EQ(number("plainRan"), 42);
    EXPECT_TRUE(runScriptModule(path("plain")));

    // A module that exists only compiled loads through the delegate.
    storeScriptDecryptionKey("k");
    write("lib/secret.jsc", encryptScript("exports.answer = 6 * 7;", "k"));
    EXPECT_EQ(number("requireModule('./secret', '" + path("lib") + "').answer"), 42);

    // A code cache made by jsb.saveByteCode runs through require.
    write("cached.js", "globalThis.fromCache = 'yes';");
    EXPECT_TRUE(eval("jsb.saveByteCode('" + path("cached.js") + "', '" + path("cached.bc") + "')").toBoolean());
    eval("require('" + path("cached.bc") + "')");
    EXPECT_EQ(text("globalThis.fromCache"), "yes");
    EXPECT_FALSE(eval("jsb.saveByteCode('" + path("absent.js") + "', '" + path("absent.bc") + "')").toBoolean());
    EXPECT_FALSE(std::filesystem::exists(path("absent.bc")));

    // After a teardown the cache is empty again: the module runs once more.
    engine->cleanup();
    start();
    write("counted.js", "globalThis.runs = (globalThis.runs || 0) + 1;");
    EXPECT_TRUE(runScriptModule(path("counted")));
    EXPECT_TRUE(runScriptModule(path("counted")));
    EXPECT_EQ(number("runs"), 1);
}

} // namespace
} // namespace ox::test
