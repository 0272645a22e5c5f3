// Start, teardown, restart, registries and the script globals.
#include <gmock/gmock.h>

#include "TestClasses.h"
#include "script/jswrapper/v8/ScriptEngineEvents.h"

namespace se {
namespace {

using ::testing::ElementsAre;
using test::runScript;

std::vector<std::string> *gTrace = nullptr;
bool permanentRegistrar(Object *) {
    gTrace->push_back("perm");
    return true;
}
bool regularRegistrar(Object *) {
    gTrace->push_back("reg");
    return true;
}
bool failingRegistrar(Object *) {
    gTrace->push_back("fail");
    return false;
}

TEST(SeScriptEngine, StartRestartAndTeardownInOrder) {
    std::vector<std::string> trace;
    gTrace = &trace;
    ox::event::Listener<ox::events::ScriptEngine> phases(
        [&](int32_t phase) { trace.push_back("phase" + std::to_string(phase)); });
    ox::plugin::Listener plugin(ox::plugin::BusType{0});
    plugin.receive<std::tuple<ox::plugin::ScriptEngineEvent>>(
        [&](ox::plugin::ScriptEngineEvent e) { trace.push_back("plugin" + std::to_string(static_cast<int>(e))); });

    EXPECT_EQ(ScriptEngine::getInstance(), nullptr);
    {
        ScriptEngine engine;
        EXPECT_EQ(ScriptEngine::getInstance(), &engine);
        engine.cleanup();
        EXPECT_TRUE(trace.empty());
        EXPECT_FALSE(engine.isValid());
        EXPECT_EQ(engine.getGlobalObject(), nullptr);

        auto queueHooks = [&] {
            engine.addBeforeInitHook([&] { trace.push_back("beforeInit"); });
            engine.addAfterInitHook([&] { trace.push_back("afterInit"); });
            engine.addBeforeCleanupHook([&] { trace.push_back("beforeCleanup"); });
            engine.addAfterCleanupHook([&] { trace.push_back("afterCleanup"); });
        };
        queueHooks();
        engine.addPermanentRegisterCallback(permanentRegistrar);
        engine.addPermanentRegisterCallback(permanentRegistrar);
        engine.addPermanentRegisterCallback(test::registerTestClasses);
        engine.addRegisterCallback(regularRegistrar);
        engine.addRegisterCallback(regularRegistrar);
        EXPECT_TRUE(engine.start());
        EXPECT_THAT(trace, ElementsAre("phase0", "beforeInit", "plugin0", "phase1", "afterInit", "perm", "reg", "reg"));
        EXPECT_EQ(engine.getVMId(), 1U);
        EXPECT_EQ(runScript("new ns.Point(1, 2).sum()").value.toNumber(), 3.0);

        // A second start restarts: the one-shot lists are gone, the permanent registrars run again.
        trace.clear();
        EXPECT_TRUE(engine.start());
        EXPECT_THAT(trace, ElementsAre("phase2", "beforeCleanup", "afterCleanup", "phase3", "phase0", "plugin0",
                                       "phase1", "perm"));
        EXPECT_EQ(engine.getVMId(), 2U);
        EXPECT_EQ(runScript("new ns.Point(2, 2).sum()").value.toNumber(), 4.0);

        trace.clear();
        queueHooks();
    }
    EXPECT_THAT(trace, ElementsAre("phase2", "beforeCleanup", "afterCleanup", "phase3"));
    EXPECT_EQ(ScriptEngine::getInstance(), nullptr);
    gTrace = nullptr;
}

TEST(SeScriptEngine, RegistrationResults) {
    std::vector<std::string> trace;
    gTrace = &trace;
    ScriptEngine engine;
    EXPECT_FALSE(engine.start()); // nothing to register: false, yet running
    EXPECT_TRUE(engine.isValid());

    // Registrars are queued for the next virtual machine, after the running one is cleaned up.
    engine.cleanup();
    engine.addPermanentRegisterCallback(failingRegistrar);
    engine.addPermanentRegisterCallback(permanentRegistrar);
    engine.addRegisterCallback(regularRegistrar);
    EXPECT_TRUE(engine.start());
    EXPECT_THAT(trace, ElementsAre("fail", "reg"));

    trace.clear();
    engine.cleanup();
    engine.addRegisterCallback(failingRegistrar);
    engine.addRegisterCallback(regularRegistrar);
    EXPECT_FALSE(engine.start());
    EXPECT_TRUE(engine.isValid());
    EXPECT_THAT(trace, ElementsAre("fail", "fail"));
    trace.clear();
    engine.start();
    EXPECT_THAT(trace, ElementsAre("fail")); // the dropped registrar stays dropped
    gTrace = nullptr;
}

TEST(SeScriptEngine, PendingDebuggerSettings) {
    ScriptEngine engine;
    ScriptEngine::_setDebuggerInfo({"", 6086, false});
    engine.start();
    EXPECT_FALSE(engine.isDebuggerEnabled());
    EXPECT_EQ(ScriptEngine::debuggerInfo.port, 6086U);

    ScriptEngine::_setDebuggerInfo({"0.0.0.0", 6086, true});
    engine.start();
    EXPECT_TRUE(engine.isDebuggerEnabled());
    EXPECT_TRUE(ScriptEngine::debuggerInfo.serverAddr.empty());
    EXPECT_EQ(ScriptEngine::debuggerInfo.port, 0U);
}

TEST(SeScriptEngine, AdoptsAnIsolateItIsGiven) {
    ScriptEngine engine; // brings V8 up
    v8::Isolate::CreateParams params;
    params.array_buffer_allocator = v8::ArrayBuffer::Allocator::NewDefaultAllocator();
    v8::Isolate *isolate = v8::Isolate::New(params);
    {
        v8::Isolate::Scope isolateScope(isolate);
        v8::HandleScope handleScope(isolate);
        v8::Local<v8::Context> context = v8::Context::New(isolate);
        v8::Context::Scope contextScope(context);
        engine.addRegisterCallback(test::registerTestClasses);
        ASSERT_TRUE(engine.start(isolate));
        EXPECT_EQ(runScript("new ns.Point(2, 3).sum()").value.toNumber(), 5.0);
        engine.cleanup();
        EXPECT_FALSE(engine.isValid());
    }
    isolate->Dispose(); // still ours to dispose of
    delete params.array_buffer_allocator;
}

class SeGlobalsTest : public test::EngineTest {};

TEST_F(SeGlobalsTest, GlobalsSetAtStart) {
    struct Case {
        const char *script;
        const char *expected;
    } cases[] = {
        {"window === globalThis", "true"},
        {"scriptEngineType", "V8"},
        {"typeof __jsb_gc__ + typeof forceGC + typeof log", "functionfunctionfunction"},
        {"forceGC()", "undefined"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(runScript(c.script).value.toStringForce(), c.expected) << c.script;
    }
    Value window;
    ASSERT_TRUE(engine->getGlobalObject()->getProperty("window", &window));
    EXPECT_TRUE(window.toObject()->strictEquals(engine->getGlobalObject()));
}

TEST_F(SeGlobalsTest, ConsoleAndLogReachTheNativeLog) {
    ox::Log::slogLevel = static_cast<int32_t>(ox::LogLevel::DEBUG);
    struct Case {
        const char *script;
        std::vector<std::string> lines;
    } cases[] = {
        {"console.log('only')", {"[DEBUG]: JS: only"}},
        {"console.log()", {}},
        {"console.log('a %s b', 1, 2)", {"[DEBUG]: JS: a 1 b 2"}},
        {"console.log('%d then %f', '%s', 'x')", {"[DEBUG]: JS: x then %f"}},
        {"console.log('%%d', 7)", {"[DEBUG]: JS: %%d 7"}},
        {"console.debug(1, true, null)", {"[DEBUG]: JS: 1 true null"}},
        {"console.info('%c x', 1)", {"[INFO]: JS: %c x 1"}},
        {"console.warn('w')", {"[WARN]: JS: w"}},
        {"console.error('e', undefined)", {"[ERROR]: JS: e undefined"}},
        {"console.assert(false, 'v=%d', 5)", {"[WARN]: JS: v=5"}},
        {"console.assert(false, 'only')", {"[WARN]: JS: only"}},
        {"console.assert(true, 'no')", {}},
        {"console.assert(0, 'no')", {}},
        {"console.assert('', 'no')", {}},
        {"log('text')", {"[DEBUG]: JS: text"}},
        {"log(5)", {}},
        {"log()", {}},
    };
    for (const auto &c : cases) {
        auto lines = test::logLines([&] { EXPECT_TRUE(runScript(c.script).ok) << c.script; });
        EXPECT_EQ(lines, c.lines) << c.script;
    }
    ox::Log::slogLevel = static_cast<int32_t>(ox::LogLevel::INFO);
    EXPECT_TRUE(test::logLines([] { runScript("console.log('quiet'); log('quiet')"); }).empty());
}

void throwingFunction(const v8::FunctionCallbackInfo<v8::Value> &) {
    ScriptEngine::getInstance()->throwException("boom");
}

TEST_F(SeGlobalsTest, ThrowExceptionAndExceptionCallbacks) {
    engine->getGlobalObject()->defineFunction("thrower", throwingFunction);
    EXPECT_EQ(runScript("try { thrower(); 'no' } catch (e) { e instanceof Error ? e.message : 'other' }")
                  .value.toString(),
              "boom");

    std::vector<std::string> calls;
    engine->callExceptionCallback("loc", "msg", "stack"); // none set: nothing happens
    engine->setJSExceptionCallback([&](const char *l, const char *m, const char *s) {
        calls.push_back(std::string("js:") + l + m + s);
    });
    engine->setExceptionCallback([&](const char *l, const char *m, const char *s) {
        calls.push_back(std::string("native:") + l + m + s);
    });
    engine->callExceptionCallback("loc", "msg", "stack");
    EXPECT_THAT(calls, ElementsAre("native:locmsgstack", "js:locmsgstack"));
}

TEST_F(SeGlobalsTest, StringPoolCachesNames) {
    v8::HandleScope scope(engine->getIsolate());
    auto &pool = engine->_getStringPool();
    v8::Local<v8::String> a = pool.get(engine->getIsolate(), "onTick").ToLocalChecked();
    v8::Local<v8::String> b = pool.get(engine->getIsolate(), std::string("onTick")).ToLocalChecked();
    // The same string object, internalized, so that property look-ups with it need not
    // internalize it again on every access.
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a == v8::String::NewFromUtf8Literal(engine->getIsolate(), "onTick", v8::NewStringType::kInternalized));
    EXPECT_EQ(pool.handle(engine->getIsolate(), "onTick"), pool.handle(engine->getIsolate(), "onTick"));
    // Clearing starts a new generation: handles kept from the old one are not to be used.
    const uint64_t generation = pool.generation();
    pool.clear();
    EXPECT_NE(pool.generation(), generation);
    v8::Local<v8::String> c = pool.get(engine->getIsolate(), "onTick").ToLocalChecked();
    EXPECT_TRUE(c->StrictEquals(a));
}

} // namespace
} // namespace se
