#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "SeTestSupport.h"
#include "base/linux/FileUtilsApple.h"

namespace se::test {
namespace {

namespace fs = std::filesystem;

struct Report {
    std::string location;
    std::string message;
    std::string stack;
};

bool hasLine(const std::vector<std::string> &lines, const std::string &text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string &l) { return l.find(text) != std::string::npos; });
}

class EvalTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        files = std::make_unique<ox::FileUtilsApple>();
        engine->setExceptionCallback([this](const char *location, const char *message, const char *stack) {
            reports.push_back({location, message, stack});
        });
        ScriptEngine::FileOperationDelegate delegate;
        delegate.onGetStringFromFile = [](const std::string &path) {
            return ox::FileUtils::getInstance()->getStringFromFile(path);
        };
        engine->setFileOperationDelegate(delegate);
        dir = fs::temp_directory_path() / ("seconv-eval-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        // The script's handler records what it was given.
        ASSERT_TRUE(engine->evalString("var handled = []; function __errorHandler(loc, line, msg, stack) {"
                                       " handled.push([loc, line, msg, stack]); }"));
    }
    void TearDown() override {
        fs::remove_all(dir);
        EngineTest::TearDown();
        files.reset();
    }

    std::string write(const std::string &name, const std::string &text) {
        const fs::path path = dir / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    Value eval(const char *text) {
        Value v;
        EXPECT_TRUE(engine->evalString(text, 0, &v)) << text;
        return v;
    }

    std::unique_ptr<ox::FileUtils> files;
    std::vector<Report> reports;
    fs::path dir;
};

TEST_F(EvalTest, ValuesAndThreads) {
    Value result(7);
    EXPECT_TRUE(engine->evalString("var declared = 1;", 0, &result));
    EXPECT_EQ(result.toInt32(), 7);
    EXPECT_TRUE(engine->evalString("6 * 7", 0, &result));
    EXPECT_EQ(result.toInt32(), 42);
    // Only the given length counts, and a zero byte inside it ends the script.
    EXPECT_TRUE(engine->evalString("1 + 2 garbage", 5, &result));
    EXPECT_EQ(result.toInt32(), 3);
    EXPECT_TRUE(engine->evalString(std::string("4\0 syntax error", 15).c_str(), 15, &result));
    EXPECT_EQ(result.toInt32(), 4);

    bool ok = true;
    auto lines = logLines([&] { std::thread([&] { ok = engine->evalString("1"); }).join(); });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(lines.empty());
}

TEST_F(EvalTest, SyntaxErrorReachesLogCallbacksAndHandler) {
    bool ok = true;
    auto lines = logLines([&] { ok = engine->evalString("1;\n2;\nfoo bar baz;\n", 0, nullptr, "x.js"); });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(hasLine(lines, "ScriptEngine::evalString script x.js, failed!"));
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_EQ(reports[0].location, "x.js:3:4: \nfoo bar baz;\n    ^^^\n");
    EXPECT_EQ(reports[0].message, "SyntaxError: Unexpected identifier\n");
    Value handled = eval("JSON.stringify(handled[0].slice(0, 3))");
    EXPECT_EQ(handled.toString(), R"(["x.js:3:4: \nfoo bar baz;\n    ^^^\n",3,"SyntaxError: Unexpected identifier\n"])");
}

TEST_F(EvalTest, RuntimeErrorWithQuickScriptsName) {
    const char *name = "/proj/temp/quick-scripts/dir/a.js";
    bool ok = true;
    auto lines = logLines(
        [&] { ok = engine->evalString("function f() { throw new TypeError('boom'); }\nf();", 0, nullptr, name); });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(hasLine(lines, "E/ ScriptEngine::evalString catch exception:"));
    EXPECT_TRUE(hasLine(lines, std::string("ScriptEngine::evalString script ") + name + ", failed!"));
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_EQ(reports[0].message, "TypeError: boom\n");
    EXPECT_EQ(reports[0].location.rfind("dir/a.js:1:", 0), 0U) << reports[0].location;
    EXPECT_NE(reports[0].stack.find("at f (dir/a.js:1:"), std::string::npos) << reports[0].stack;
    EXPECT_EQ(reports[0].stack.find("quick-scripts"), std::string::npos);
    EXPECT_EQ(eval("handled[0][1]").toInt32(), 1);
}

TEST_F(EvalTest, ErrorWithoutMessageAndErrorInsideHandler) {
    {
        v8::HandleScope scope(engine->getIsolate());
        engine->reportException(engine->getIsolate(), v8::Local<v8::Message>(),
                                v8::String::NewFromUtf8Literal(engine->getIsolate(), "plain"));
    }
    EXPECT_EQ(eval("JSON.stringify(handled[0])").toString(), R"(["",0,"plain\n",""])");

    eval("var calls = 0; __errorHandler = function () { ++calls; throw new Error('again'); }; 1");
    reports.clear();
    auto lines = logLines([&] { engine->evalString("throw new Error('first')"); });
    EXPECT_EQ(eval("calls").toInt32(), 1);
    ASSERT_EQ(reports.size(), 2U);
    EXPECT_EQ(reports[0].message, "Error: first\n");
    EXPECT_EQ(reports[1].message, "Error: again\n");
    EXPECT_TRUE(hasLine(lines, "ERROR: __errorHandler has exception"));
}

TEST_F(EvalTest, CallFunction) {
    eval("var target = { add(a, b) { return a + b + this.base; }, base: 100, fail() { throw new Error('inside'); },"
         " notFn: 3 }; 1");
    Value targetVal;
    ASSERT_TRUE(engine->getGlobalObject()->getProperty("target", &targetVal));
    Object *target = targetVal.toObject();

    Value args[2] = {Value(1), Value(2)};
    Value result;
    ASSERT_TRUE(engine->callFunction(target, "add", 2, args, &result));
    EXPECT_EQ(result.toInt32(), 103);

    result = Value(5);
    auto lines = logLines([&] { EXPECT_FALSE(engine->callFunction(target, "missing", 0, nullptr, &result)); });
    EXPECT_TRUE(hasLine(lines, "[SE_ERROR]"));
    EXPECT_TRUE(hasLine(lines, "missing is not a function: undefined"));
    lines = logLines([&] { EXPECT_FALSE(engine->callFunction(target, "notFn", 0, nullptr)); });
    EXPECT_TRUE(hasLine(lines, "notFn is not a function: 3"));

    // A throw inside the method goes to the error report; the call was still made.
    logLines([&] { EXPECT_TRUE(engine->callFunction(target, "fail", 0, nullptr)); });
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_EQ(reports[0].message, "Error: inside\n");

    Value many[11];
    logLines([&] { EXPECT_FALSE(engine->callFunction(target, "add", 11, many, &result)); });
    EXPECT_TRUE(result.isUndefined());
}

// A hook the engine calls from inside a native call (a listener, a "_ctor", an event method) that
// throws: the exception is reported once as uncaught and ends there; the script that made the
// native call never sees it and runs on, and so do later hooks.
TEST_F(EvalTest, HooksThatThrowEndInTheirCall) {
    engine->getGlobalObject()->defineFunction("callHook", [](const v8::FunctionCallbackInfo<v8::Value> &info) {
        Value fn;
        internal::jsToSeValue(info.GetIsolate(), info[0], &fn);
        info.GetReturnValue().Set(fn.toObject()->call(EmptyValueArray, nullptr));
    });
    engine->getGlobalObject()->defineFunction("callMethod", [](const v8::FunctionCallbackInfo<v8::Value> &info) {
        Value target;
        internal::jsToSeValue(info.GetIsolate(), info[0], &target);
        info.GetReturnValue().Set(ScriptEngine::getInstance()->callFunction(target.toObject(), "hook", 0, nullptr));
    });
    struct Case {
        const char *through;
        const char *throwing;
        const char *next;
        const char *returned;
    };
    const Case cases[] = {
        {"se::Object::call", "callHook(function () { throw new Error('hook'); })", "callHook(() => order.push('next'))",
         "false"},
        {"callFunction", "callMethod({hook() { throw new Error('hook'); }})", "callMethod({hook: () => order.push('next')})",
         "true"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.through);
        reports.clear();
        eval("var order = []; handled.length = 0; 1");
        const std::string script = std::string("try { order.push(String(") + c.throwing + ")); order.push('went on'); }" +
                                   " catch (e) { order.push('caught ' + e.message); } " + c.next + "; order.join()";
        Value order;
        logLines([&] { order = eval(script.c_str()); });
        EXPECT_EQ(order.toString(), std::string(c.returned) + ",went on,next");
        ASSERT_EQ(reports.size(), 1U);
        EXPECT_EQ(reports[0].message, "Error: hook\n");
        EXPECT_EQ(eval("handled.length").toInt32(), 1);
    }
}

TEST_F(EvalTest, UnhandledPromiseRejections) {
    eval("Promise.reject('just text'); Promise.reject(new RangeError('bad')); Promise.reject(1).catch(() => {}); 1");
    engine->mainLoopUpdate();
    EXPECT_TRUE(reports.empty());
    logLines([&] { engine->handlePromiseExceptions(); });
    ASSERT_EQ(reports.size(), 2U);
    EXPECT_EQ(reports[0].message, "Error: Unhandled Promise.\n");
    EXPECT_EQ(reports[1].message, "RangeError: bad\n");
    EXPECT_EQ(eval("handled.length").toInt32(), 2);

    // Reported once only; a rejection handled later in the frame is never reported.
    reports.clear();
    eval("var p = Promise.reject(new Error('late')); 1");
    eval("p.catch(() => {}); 1");
    engine->handlePromiseExceptions();
    EXPECT_TRUE(reports.empty());
}

TEST_F(EvalTest, CurrentStackTrace) {
    static std::string captured;
    engine->getGlobalObject()->defineFunction("captureStack", [](const v8::FunctionCallbackInfo<v8::Value> &) {
        captured = ScriptEngine::getInstance()->getCurrentStackTrace();
    });
    ASSERT_TRUE(engine->evalString("function outer() {\n  captureStack();\n}\nouter();", 0, nullptr, "s.js"));
    EXPECT_EQ(captured, " - [0]outer@s.js:2:3\n - [1]anonymous@s.js:4:1");
    engine.reset();
    ScriptEngine idle;
    EXPECT_EQ(idle.getCurrentStackTrace(), "");
}

TEST_F(EvalTest, ScriptFiles) {
    Value result;
    EXPECT_TRUE(engine->runScript(write("a.js", "var fromFile = 'yes'; 40 + 2"), &result));
    EXPECT_EQ(result.toInt32(), 42);
    // A file named only ".bc" is script text.
    write(".bc", "'text'");
    files->setDefaultResourceRootPath(dir.string() + "/");
    EXPECT_TRUE(engine->runScript(".bc", &result));
    EXPECT_EQ(result.toString(), "text");

    auto lines = logLines([&] { EXPECT_FALSE(engine->runScript(write("empty.js", ""))); });
    EXPECT_TRUE(hasLine(lines, "buffer is empty!"));

    const std::string missing = (dir / "nope.js").string();
    lines = logLines([&] { EXPECT_FALSE(engine->runScript(missing)); });
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_EQ(reports[0].message, "Error: Failed to require file '" + missing + "', not found!\n");
    EXPECT_TRUE(hasLine(lines, "ScriptEngine::evalString script (no filename), failed!"));

    // The path is data: quotes and backslashes in it change nothing of what runs.
    reports.clear();
    const std::string hostile = "x\"); globalThis.injected = 1; (\"\\\n\xE2\x80\xA8";
    logLines([&] { EXPECT_FALSE(engine->runScript(hostile)); });
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_EQ(reports[0].message, "Error: Failed to require file '" + hostile + "', not found!\n");
    EXPECT_TRUE(eval("typeof injected === 'undefined'").toBoolean());
}

TEST_F(EvalTest, CodeCacheWriteAndReuse) {
    const std::string script = write("m.js", "var cached = function (a) { return a * 3; }; cached(14)");
    const std::string cache = (dir / "out" / "m.bc").string();
    ASSERT_TRUE(engine->saveByteCodeToFile(script, cache));
    ASSERT_TRUE(fs::exists(cache));
    auto lines = logLines([&] { EXPECT_TRUE(engine->saveByteCodeToFile(script, cache)); });
    EXPECT_TRUE(hasLine(lines, "file already exists, it will be rewrite!"));

    Value result;
    lines = logLines([&] { EXPECT_TRUE(engine->runScript(cache, &result)); });
    EXPECT_EQ(result.toInt32(), 42);
    EXPECT_TRUE(hasLine(lines, "ScriptEngine::runByteCodeFile success " + cache + "!"));
    EXPECT_EQ(eval("cached(2)").toInt32(), 6);

    // A fresh engine (another virtual machine) takes the same cache.
    engine.reset();
    startEngine();
    lines = logLines([&] { EXPECT_TRUE(engine->runByteCodeFile(cache, &result)); });
    EXPECT_EQ(result.toInt32(), 42);
}

TEST_F(EvalTest, BadCodeCachesAreRejected) {
    const std::string script = write("m.js", "var x = 1; x + 1");
    const std::string good = (dir / "good.bc").string();
    ASSERT_TRUE(engine->saveByteCodeToFile(script, good));
    std::string bytes;
    {
        std::ifstream in(good, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(bytes.size(), 24U);

    struct Case {
        const char *name;
        std::string content;
    };
    std::vector<Case> cases = {{"short.bc", bytes.substr(0, 10)},
                               {"header-only.bc", bytes.substr(0, 23)},
                               {"empty.bc", ""},
                               {"cut.bc", bytes.substr(0, bytes.size() - 8)}};
    std::string foreign = bytes;
    foreign[4] = static_cast<char>(foreign[4] ^ 0x5A); // another V8 build
    cases.push_back({"foreign.bc", foreign});
    std::string corrupt = bytes;
    corrupt[bytes.size() / 2] = static_cast<char>(corrupt[bytes.size() / 2] ^ 0xFF); // damaged payload
    cases.push_back({"corrupt.bc", corrupt});
    std::string hugeSource = bytes;
    hugeSource.replace(8, 4, std::string("\xff\xff\xff\x7f", 4));
    cases.push_back({"huge.bc", hugeSource});

    for (const Case &c : cases) {
        const std::string path = write(c.name, c.content);
        Value result(5);
        auto lines = logLines([&] { EXPECT_FALSE(engine->runByteCodeFile(path, &result)) << c.name; });
        EXPECT_TRUE(hasLine(lines, "ScriptEngine::runByteCodeFile cache rejected " + path + "!")) << c.name;
        EXPECT_EQ(result.toInt32(), 5) << c.name;
        EXPECT_TRUE(engine->isValid());
    }
    auto lines = logLines([&] { EXPECT_FALSE(engine->runByteCodeFile((dir / "absent.bc").string(), nullptr)); });
    EXPECT_TRUE(hasLine(lines, "cache rejected"));
}

TEST_F(EvalTest, CodeCachePaths) {
    const std::string script = write("m.js", "1");
    struct Case {
        std::string cache;
        std::string line;
    } cases[] = {
        {(dir / "m.txt").string(), "bytecode file path should endwith \".bc\""},
        {"bare.bc", "no directory component found in path " + script},
        {"/x.bc", "no directory component found in path " + script},
    };
    for (const Case &c : cases) {
        auto lines = logLines([&] { EXPECT_FALSE(engine->saveByteCodeToFile(script, c.cache)) << c.cache; });
        EXPECT_TRUE(hasLine(lines, c.line)) << c.cache;
    }

    // A missing source fails and writes nothing, from native code and from script.
    const std::string missing = (dir / "absent.js").string();
    const fs::path cache = dir / "none" / "absent.bc";
    auto lines = logLines([&] { EXPECT_FALSE(engine->saveByteCodeToFile(missing, cache.string())); });
    EXPECT_TRUE(hasLine(lines, "source file " + missing + " not found"));
    EXPECT_FALSE(fs::exists(cache));
    EXPECT_FALSE(fs::exists(cache.parent_path()));
}

// A cache is written only for a source that was read: a directory or a file that cannot be
// opened fails (and makes no folder), while an empty file is an empty script.
TEST_F(EvalTest, CodeCacheNeedsAReadableSource) {
    const fs::path folder = dir / "folder.js";
    fs::create_directories(folder);
    // A socket exists on disk, but opening it for reading fails, even as root.
    const std::string socketPath = (dir / "socket.js").string();
    const int socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(socketFd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)), 0);
    struct Case {
        std::string source;
        bool written;
    } cases[] = {
        {folder.string(), false},
        {socketPath, false},
        {write("empty.js", ""), true},
    };
    for (const Case &c : cases) {
        const fs::path cache = dir / "caches" / "out.bc";
        fs::remove_all(cache.parent_path());
        auto lines = logLines([&] { EXPECT_EQ(engine->saveByteCodeToFile(c.source, cache.string()), c.written) << c.source; });
        EXPECT_EQ(fs::exists(cache), c.written) << c.source;
        EXPECT_EQ(hasLine(lines, "could not read " + c.source), !c.written) << c.source;
    }
    ::close(socketFd);
}

} // namespace
} // namespace se::test
