// The script Downloader (generated class and hand-written members) through real V8, against
// the Python test server; the downloader record conversions.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "ScriptEnvFixture.h"
#include "bindings/conversions/jsb_conversions_network.h"
#include "script/jswrapper/v8/NativePtrToObjectMap.h"
#include "network/Downloader.h"
#include "support/PumpUntil.h"
#include "support/TestHttpServer.h"

namespace ox::test {
namespace {

using ::testing::HasSubstr;

bool anyContains(const std::vector<std::string> &lines, const std::string &text) {
    for (const auto &l : lines) {
        if (l.find(text) != std::string::npos) return true;
    }
    return false;
}

// A Downloader `d` whose callbacks note(kind) record [kind, this === d, ...arguments] in `calls`.
class NetworkBindings : public ScriptEnvTest {
protected:
    void SetUp() override {
        ScriptEnvTest::SetUp();
        ASSERT_NE(server.port(), 0);
        eval("var calls = []; var d = new jsb.Downloader();"
             "function note(kind) { return function () {"
             "  var a = Array.prototype.slice.call(arguments); a.unshift(kind, this === d); calls.push(a); }; }"
             "function json(kind) { return JSON.stringify(calls.filter(function (c) { return c[0] === kind; })); }");
        baseRoots = roots("d");
    }

    // Roots on the object beyond those it had before any task.
    int extraRoots(const std::string &expr) { return static_cast<int>(roots(expr)) - static_cast<int>(baseRoots); }
    uint32_t roots(const std::string &expr) { return eval(expr).toObject()->getRootCount(); }
    bool waitCalls(int n) { return pumpUntil([&] { return number("calls.length") >= n; }); }
    std::string q(const std::string &s) { return "'" + s + "'"; }
    // The calls of one kind, as JSON.
    std::string json(const std::string &kind) { return text("json('" + kind + "')"); }
    std::string readFile(const std::string &name) {
        std::ifstream in(dir / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    TestHttpServer server;
    uint32_t baseRoots{0};
};

TEST_F(NetworkBindings, FileTaskReportsProgressAndSuccessWithTheDownloaderAsThis) {
    const std::string url = server.url("/file/5000");
    eval("d.onSuccess = note('ok'); d.setOnTaskError(note('err')); d.setOnTaskProgress(note('progress'));"
         "var t = d.createDownloadTask(" + q(url) + ", " + q(path("a.bin")) + ", 'id-a');");
    EXPECT_EQ(text("(t instanceof jsb.DownloadTask) + ' ' + t.identifier + ' ' + t.requestURL + ' ' + t.storagePath"),
              "true id-a " + url + " " + path("a.bin"));
    EXPECT_EQ(extraRoots("d"), 1); // kept alive while the task runs
    ASSERT_TRUE(pumpUntil([&] { return json("ok") != "[]"; }));
    EXPECT_EQ(extraRoots("d"), 0);
    EXPECT_EQ(json("ok"), "[[\"ok\",true,{\"identifier\":\"id-a\",\"requestURL\":\"" + url + "\",\"storagePath\":\"" +
                              path("a.bin") + "\"}]]");
    EXPECT_EQ(json("err"), "[]");
    eval("var last = calls.filter(function (c) { return c[0] === 'progress'; }).pop();");
    EXPECT_EQ(text("last[1] + ' ' + last[2].identifier + ' ' + last[4] + ' ' + last[5]"), "true id-a 5000 5000");
    EXPECT_EQ(readFile("a.bin").size(), 5000u);

    // Header fields of the four-argument form reach the request (the echo lands in the file).
    eval("calls = []; d.createDownloadTask(" + q(server.url("/echo")) + ", 'echo.json', {'X-Probe': 7}, 'id-e');");
    ASSERT_TRUE(pumpUntil([&] { return json("ok") != "[]"; }));
    EXPECT_THAT(readFile("echo.json"), HasSubstr("[\"X-Probe\", \"7\"]"));
}

TEST_F(NetworkBindings, DataTaskBytesReachScriptAsACopyInAUint8Array) {
    eval("d.onDataTaskSuccess = note('data'); d.onProgress = note('progress');");
    auto *downloader = static_cast<network::Downloader *>(eval("d").toObject()->getPrivateData());
    ASSERT_NE(downloader, nullptr);
    downloader->createDataTask(server.url("/file/300"), "mem");
    ASSERT_TRUE(pumpUntil([&] { return json("data") != "[]"; }));
    eval("var c = calls.filter(function (c) { return c[0] === 'data'; })[0];");
    // Bytes of the file route: (7j + 3) mod 256.
    EXPECT_EQ(text("[c[1], Object.keys(c[2]).join(), c[3] instanceof Uint8Array, c[3].length, c[3][0], c[3][1]].join()"),
              "true,identifier,requestURL,storagePath,true,300,3,10");
    EXPECT_EQ(text("json('progress') !== '[]'"), "true");
}

TEST_F(NetworkBindings, ErrorsAbortAndForeignTasks) {
    // The error callback throws each time: later callbacks still come.
    eval("var noteErr = note('err');"
         "d.onError = function () { noteErr.apply(this, arguments); throw new Error('callback failed'); };"
         "var d2 = new jsb.Downloader(); d2.onSuccess = note('other');"
         "var slow = d.createDownloadTask(" + q(server.url("/file/400000?ms=5")) + ", 'slow.bin', 'slow');"
         "var other = d2.createDownloadTask(" + q(server.url("/file/10")) + ", 'other.bin');"
         "d.createDownloadTask(" + q(server.url("/status/404")) + ", 'missing.bin', 'missing');"
         "d.abort(null); d.abort(undefined); d.abort(new jsb.DownloadTask()); d.abort(other); d.abort(slow);");
    EXPECT_EQ(extraRoots("d"), 2);
    ASSERT_TRUE(pumpUntil([&] { return number("calls.length") >= 3; }));
    eval("function byId(id) { return calls.filter(function (c) { return c[2].identifier === id; })[0]; }");
    EXPECT_EQ(text("JSON.stringify(byId('slow').slice(3))"), "[-3,-4,\"downloadFile:abort\"]");
    EXPECT_EQ(text("JSON.stringify(byId('missing').slice(3))"),
              "[-3,0,\"Downloader: Failed to download " + server.url("/status/404") + " with status code (404)\"]");
    EXPECT_EQ(text("json('other').length > 2"), "true"); // another downloader's task is not aborted by d
    EXPECT_EQ(extraRoots("d"), 0);

    // An object without native object stands for no task, as null does: nothing to abort. Values
    // that are no task of this module are refused with the conversion lines.
    EXPECT_TRUE(logLines([&] { EXPECT_EQ(text("typeof d.abort({})"), "undefined"); }).empty());
    for (const char *other : {"d.abort(new jsb.DownloaderHints())", "d.abort(5)"}) {
        const auto lines = logLines([&] { eval(other); });
        EXPECT_TRUE(anyContains(lines, "js_ox_network_Downloader_abort")) << other;
        EXPECT_TRUE(anyContains(lines, "Failed to invoke")) << other;
    }
}

TEST_F(NetworkBindings, CreateDownloadTaskForms) {
    eval("d.onError = note('err'); var U = " + q(server.url("/file/1")) + ";"
         "var reported = []; function __errorHandler(where, line, message) { reported.push(message); }");
    struct Case {
        const char *call;
        const char *result;   // JSON of what the call gives
        const char *logged;   // a line it logs, or ""
        int errorsBefore;     // error callbacks run before it returned
    } cases[] = {
        {"d.createDownloadFileTask(U, '')", "null", "", 1},
        {"(function (x) { return x.identifier + '|' + JSON.stringify(x.header); })(d.createDownloadTask(U, 'f1', true))",
         "\"|{}\"", "", 0},
        {"d.createDownloadTask(U, 'f2', 'ident').identifier", "\"ident\"", "", 0},
        {"d.createDownloadTask(12, 'f3', 5).requestURL", "\"12\"", "", 0},
        {"(function (h) { return [Object.keys(h).length, h.a, h.b, h.c].join('|'); })("
         "d.createDownloadTask(U, 'f4', {a: 1, b: true, c: {}}, null).header)",
         "\"3|1||\"", "", 0},
        {"d.createDownloadTask(U, 'f5', undefined, 'i5').identifier", "\"i5\"", "", 0},
        // A field whose getter throws is skipped; the call goes on.
        {"JSON.stringify(d.createDownloadTask(U, 'f13', {get X() { throw new Error('getter'); }, Y: 2}, 'i').header)",
         "\"{\\\"Y\\\":\\\"2\\\"}\"", "", 0},
        // Three arguments: the task is made from what converted (and refused) before the failure.
        {"d.createDownloadTask(false, 'f6', {})", "undefined", "Error processing arguments", 1},
        {"d.createDownloadTask(U, 'f7', 'header?', 'i7')", "undefined", "Error processing arguments", 0},
        {"d.createDownloadTask(U, 'f8', {}, {})", "undefined", "Error processing arguments", 0},
        {"d.createDownloadTask({}, 'f9')", "undefined", "Error processing arguments", 0},
        {"d.createDownloadTask(U, 10n)", "undefined", "Error processing arguments", 0},
        // A NUL would cut the path or the URL short where the platform reads them.
        {"d.createDownloadTask(U, 'nul\\u0000.bin')", "null", "holds a NUL character", 1},
        {"d.createDownloadTask(U + '\\u0000x', 'nul-url.bin')", "null", "holds a NUL character", 1},
        {"d.createDownloadTask(U, 'f10', {}, 'i', 5)", "undefined", "wrong number of arguments: 5, was expecting 3", 0},
        {"d.createDownloadTask(U)", "undefined", "wrong number of arguments: 1, was expecting 3", 0},
        {"d.createDownloadTask.call({}, U, 'f11')", "undefined",
         "js_network_Downloader_createDownloadTask : Invalid Native Object", 0},
        {"d.createDownloadTask.call(new jsb.DownloaderHints(), U, 'f12')", "undefined", "Invalid Native Object", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.call);
        const double before = number("calls.length");
        std::string result;
        const auto lines = logLines([&] {
            result = text(std::string("(function () { var r = ") + c.call + "; return r === undefined ? 'undefined' : "
                          "JSON.stringify(r); })()");
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(number("calls.length") - before, c.errorsBefore);
        if (*c.logged) {
            EXPECT_TRUE(anyContains(lines, c.logged));
        } else {
            EXPECT_FALSE(anyContains(lines, "ERROR"));
        }
    }
    EXPECT_EQ(text("JSON.stringify(calls[0].slice(3))"), "[-1,0,\"URL or storage path is empty.\"]");
    EXPECT_THAT(text("reported.join()"), HasSubstr("Error: getter")); // the engine's error report has it
    // Refusals and failed calls leave no root; the tasks that started give theirs back.
    ASSERT_TRUE(pumpUntil([&] { return extraRoots("d") == 0; }));
    for (const char *name : {"f1", "f2", "f4", "f5", "f13"}) EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
    for (const char *name : {"f7", "f8", "f9", "f10", "nul", "nul-url.bin"}) {
        EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
    }
}

// What a callback is handed names the task itself, also once script has let go of the object
// the create call returned: aborting it aborts the download.
TEST_F(NetworkBindings, AbortTakesTheTaskACallbackIsHanded) {
    eval("d.onSuccess = note('ok'); d.setOnTaskError(note('err')); var keys = '';"
         "d.onProgress = function (task) { if (!keys) { keys = Object.keys(task).join(); d.abort(task); } };"
         "d.createDownloadTask(" + q(server.url("/file/400000?ms=5")) + ", 'slow.bin', 'slow');");
    engine->garbageCollect();
    ASSERT_TRUE(waitCalls(1));
    EXPECT_EQ(text("JSON.stringify(calls[0].slice(2))"),
              "[{\"identifier\":\"slow\",\"requestURL\":\"" + server.url("/file/400000?ms=5") + "\",\"storagePath\":\"slow.bin\"},"
              "-3,-4,\"downloadFile:abort\"]");
    EXPECT_EQ(text("keys"), "identifier,requestURL,storagePath");
    EXPECT_FALSE(std::filesystem::exists(dir / "slow.bin"));
}

// Script writes only inside the writable folder and names no parent element: a refused path gives
// null, one error line and the error callback, and nothing is written. Native callers keep absolute
// paths (the downloader tests write outside any writable folder).
TEST_F(NetworkBindings, StoragePathsOutsideTheWritableFolderAreRefused) {
    eval("d.onSuccess = note('ok'); d.onError = note('err'); var U = " + q(server.url("/file/1")) + ";");
    const std::string outside = (dir.parent_path() / ("ox-outside-" + dir.filename().string())).string();
    std::filesystem::create_directories(dir / "sub");
    std::filesystem::create_symlink(dir.parent_path(), dir / "up");
    const struct {
        std::string path;
        bool refused;
    } cases[] = {
        {"../escaped.bin", true},
        {"sub/../../escaped.bin", true},
        {"sub/../inside.bin", true}, // leads back in, still refused
        {outside, true},
        {"file://" + outside, true},
        {"up/escaped-by-link.bin", true},
        {"", false}, // refused by the downloader itself, as before
        {"sub/kept.bin", false},
        {path("absolute-inside.bin"), false},
        {"file://" + path("file-url-inside.bin"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        eval("calls = [];");
        std::string result;
        const auto lines = logLines([&] { result = text("String(d.createDownloadTask(U, " + q(c.path) + "))"); });
        EXPECT_EQ(result == "null", c.refused || c.path.empty()) << result;
        EXPECT_EQ(anyContains(lines, "is outside the writable folder"), c.refused);
        if (c.refused) {
            EXPECT_EQ(text("JSON.stringify(calls[0].slice(3))"),
                      "[-1,0,\"Storage path is outside the writable folder.\"]");
        }
    }
    ASSERT_TRUE(pumpUntil([&] { return extraRoots("d") == 0; }));
    for (const char *name : {"sub/kept.bin", "absolute-inside.bin", "file-url-inside.bin"}) {
        EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "inside.bin"));
    EXPECT_FALSE(std::filesystem::exists(dir.parent_path() / "escaped.bin"));
    EXPECT_FALSE(std::filesystem::exists(dir.parent_path() / "escaped-by-link.bin"));
    EXPECT_FALSE(std::filesystem::exists(outside));
}

TEST_F(NetworkBindings, CallbackPropertiesAndSetters) {
    for (const char *name : {"onTaskProgress", "onDataTaskSuccess"}) {
        const auto lines = logLines([&] { EXPECT_EQ(text(std::string("typeof d.") + name), "undefined"); });
        EXPECT_TRUE(anyContains(lines, "Can not convert C++ const lambda to JS object")) << name;
    }
    EXPECT_EQ(text("typeof d.onSuccess + typeof d.onError + typeof d.onProgress"), "undefinedundefinedundefined");
    EXPECT_EQ(text("typeof jsb.Downloader.prototype.onTaskError"), "undefined"); // no native: silent

    // A refused value keeps the callback; null removes it.
    eval("d.onTaskError = note('err');");
    const auto lines = logLines([&] { eval("d.onTaskError = 5; d.onTaskError = {};"); });
    EXPECT_TRUE(anyContains(lines, "js_ox_network_Downloader_onTaskError_set"));
    eval("d.createDownloadTask('', 'p');");
    EXPECT_EQ(number("calls.length"), 1);
    eval("d.onTaskError = null; d.createDownloadTask('', 'p');");
    EXPECT_EQ(number("calls.length"), 1);
    // The hand-written setters empty the callback for any other value.
    eval("d.setOnTaskError(note('err')); d.setOnTaskError(5); d.createDownloadTask('', 'p');");
    EXPECT_EQ(number("calls.length"), 1);

    // A throwing callback ends only its own call; its exception goes to the error report.
    eval("var reported = []; function __errorHandler(where, line, message) { reported.push(message); }"
         "d.onError = function (t) { calls.push(t.identifier); throw new Error('boom'); };"
         "d.createDownloadTask('', 'p', 'x1'); d.createDownloadTask('', 'p', 'x2');");
    EXPECT_EQ(text("calls.slice(1).join()"), "x1,x2");
    EXPECT_EQ(text("reported.join('').split('Error: boom').length"), "3");
    EXPECT_EQ(number("1 + 1"), 2);

    // Setters on receivers of another class touch nothing.
    eval("var h = new jsb.DownloaderHints();"
         "Object.getOwnPropertyDescriptor(jsb.Downloader.prototype, 'onTaskError').set.call(h, note('x'));"
         "d.setOnTaskError.call(h, note('x')); d.abort.call(h, null);");
    EXPECT_EQ(text("h.countOfMaxProcessingTasks"), "6");
}

TEST_F(NetworkBindings, HintsConstructorAndTaskClass) {
    EXPECT_EQ(text("var h = new jsb.DownloaderHints();"
                   "[h.countOfMaxProcessingTasks, h.timeoutInSeconds, h.tempFileNameSuffix, h.maxFileTaskBytes].join()"),
              "6,45,.tmp,1073741824");
    // Refused hints: the candidate's lines, then the constructor's; no native downloader behind.
    for (const char *args : {"{tempFileNameSuffix: true}", "new jsb.DownloadTask()", "5", "{}, {}"}) {
        const auto lines = logLines([&] { eval(std::string("var bad = new jsb.Downloader(") + args + ");"); });
        EXPECT_TRUE(anyContains(lines, "Illegal arguments for construction of Downloader")) << args;
        EXPECT_TRUE(anyContains(logLines([&] { eval("bad.createDownloadTask('u', 'p');"); }), "Invalid Native Object"))
            << args;
    }
    EXPECT_TRUE(anyContains(logLines([&] { eval("new jsb.Downloader({tempFileNameSuffix: true});"); }),
                            "js_new_ox_network_Downloader__SWIG_1"));

    // A hint whose getter throws counts as absent: a working downloader (null: a refused task).
    EXPECT_EQ(text("var g = new jsb.Downloader({get timeoutInSeconds() { throw new Error('hint'); }});"
                   "String(g.createDownloadTask('', 'p'))"),
              "null");

    // Hostile numbers still give a working downloader; the suffix names the partial file.
    eval("var h2 = new jsb.DownloaderHints(); h2.tempFileNameSuffix = '.part2';"
         "var e = new jsb.Downloader({countOfMaxProcessingTasks: 1e300, timeoutInSeconds: NaN, tempFileNameSuffix: 7});"
         "var f = new jsb.Downloader(h2); e.onSuccess = note('e'); f.onSuccess = note('f');"
         "e.createDownloadTask(" + q(server.url("/file/20")) + ", 'e.bin');"
         "var slow = f.createDownloadTask(" + q(server.url("/file/400000?ms=5")) + ", 'f.bin');");
    ASSERT_TRUE(pumpUntil([&] { return json("e") != "[]" && std::filesystem::exists(dir / "f.bin.part2"); }));
    eval("f.abort(slow);");

    // Task objects: header merges the keys it is given; other values are refused.
    EXPECT_EQ(text("var t = new jsb.DownloadTask(); t.header = {a: 1}; t.header = {b: 'x', a: 2};"
                   "t.header = 5; t.header = new jsb.DownloaderHints(); var o = t.header;"
                   "[Object.keys(o).length, o.a, o.b, t.identifier === ''].join()"),
              "2,2,x,true");
}

TEST_F(NetworkBindings, DownloaderLivesWhileItsTasksRunAndIsCollectedAfter) {
    // Both callbacks collect garbage while they run: the downloader is still held by its task.
    eval("var k = new jsb.Downloader(); k.onError = function () { __jsb_gc__(); };"
         "k.onSuccess = function () { __jsb_gc__(); calls.push(['k', this instanceof jsb.Downloader]); };"
         "k.createDownloadTask(" + q(server.url("/file/100000?ms=2")) + ", 'k.bin');"
         "k.createDownloadTask('', 'refused.bin');");
    void *native = eval("k").toObject()->getPrivateData();
    ASSERT_NE(native, nullptr);
    const auto alive = [native] { return se::NativePtrToObjectMap::find(native) != se::NativePtrToObjectMap::end(); };
    eval("k = null;");
    engine->garbageCollect();
    engine->garbageCollect();
    EXPECT_TRUE(alive());
    ASSERT_TRUE(pumpUntil([&] { return json("k") != "[]"; }));
    EXPECT_EQ(json("k"), "[[\"k\",true]]");
    engine->garbageCollect();
    engine->garbageCollect();
    EXPECT_FALSE(alive());
}

TEST_F(NetworkBindings, RestartingTheVirtualMachineStopsTransfersAndDropsTheirCallbacks) {
    eval("d.onSuccess = note('ok'); d.onProgress = note('progress');"
         "d.createDownloadTask(" + q(server.url("/file/200000?ms=4")) + ", 'r.bin');");
    ASSERT_TRUE(pumpUntil([&] { return json("progress") != "[]"; }));
    engine->cleanup();
    start();
    eval("var calls = [];");
    // Longer than the rest of the transfer would take.
    ox::test::pumpUntil(*app->engine->scheduler, [] { return false; }, std::chrono::milliseconds(500));
    EXPECT_EQ(number("calls.length"), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "r.bin"));
}

TEST_F(NetworkBindings, HintsFromScriptAndTasksToScript) {
    struct Case {
        const char *source;
        bool ok;
        uint32_t count, timeout;
        const char *suffix;
    } cases[] = {
        {"({countOfMaxProcessingTasks: 2, timeoutInSeconds: 3, tempFileNameSuffix: '.p'})", true, 2, 3, ".p"},
        {"({countOfMaxProcessingTasks: 6, timeoutInSeconds: 45, tempFileNameSuffix: 1})", false, 0, 0, ""},
        {"({timeoutInSeconds: 45, tempFileNameSuffix: '.x'})", false, 0, 0, ""},
        {"({countOfMaxProcessingTasks: '2', timeoutInSeconds: 3, tempFileNameSuffix: '.p'})", false, 0, 0, ""},
        {"5", false, 6, 45, ".tmp"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source);
        network::DownloaderHints hints;
        const auto lines = logLines([&] { EXPECT_EQ(seval_to_DownloaderHints(eval(c.source), &hints), c.ok); });
        EXPECT_EQ(hints.countOfMaxProcessingTasks, c.count);
        EXPECT_EQ(hints.timeoutInSeconds, c.timeout);
        EXPECT_EQ(hints.tempFileNameSuffix, c.suffix);
        EXPECT_EQ(anyContains(lines, "Convert parameter to DownloaderHints failed!"), std::string(c.source) == "5");
    }
    network::DownloadTask task;
    task.identifier = "i";
    task.requestURL = "u";
    task.header["h"] = "v";
    se::Value byPointer;
    se::Value byReference;
    ASSERT_TRUE(nativevalue_to_se(task, &byPointer));
    ASSERT_TRUE(nativevalue_to_se(task, byReference));
    EXPECT_FALSE(nativevalue_to_se(task, static_cast<se::Value *>(nullptr)));
    engine->getGlobalObject()->setProperty("a", byPointer);
    engine->getGlobalObject()->setProperty("b", byReference);
    const std::string plain = "{\"identifier\":\"i\",\"requestURL\":\"u\",\"storagePath\":\"\"}";
    EXPECT_EQ(text("JSON.stringify(a) + ' ' + JSON.stringify(b) + ' ' + (a !== b)"), plain + " " + plain + " true");
}

} // namespace
} // namespace ox::test
