#include <gtest/gtest.h>

#include "application/AccountSecurityBridge.h"
#include "application/ApplicationManager.h"
#include "bindings/auto/jsb_objc_bridge_auto.h"
#include "bindings/auto/jsb_script_native_bridge_auto.h"
#include "script/jswrapper/v8/SeTestSupport.h"
#include "bindings/manual/JavaScriptObjCBridge.h"
#include "bindings/manual/ScriptNativeBridge.h"
#include "layers/objc-bridge/ObjcRegistry.h"
#include "platform/JsbBridge.h"
#include "support/StubApplication.h"

namespace {

using ox::layers::objc::Method;
using ox::layers::objc::Object;
using ox::layers::objc::Registry;
using ox::layers::objc::Slot;
using se::test::logLines;
using se::test::runScript;

bool registerBridges(se::Object *global) {
    return register_javascript_objc_bridge(global) && register_script_native_bridge(global);
}

bool hasLine(const std::vector<std::string> &lines, const std::string &text) {
    for (const auto &line : lines) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

class ScriptBridgesTest : public se::test::EngineTest {
protected:
    se::ScriptEngine::RegisterCallback registrar() override { return registerBridges; }
    void TearDown() override {
        ox::JsbBridgeWrapper::sharedInstance()->removeAllListeners();
        se::test::EngineTest::TearDown();
    }
    std::string text(const std::string &source) {
        se::test::ScriptResult result = runScript(source);
        EXPECT_TRUE(result.ok) << result.error;
        return result.value.toStringForce();
    }
};

// A test-only class in the registry: what each method received, and fixed results.
struct CallLog {
    std::vector<std::string> calls;
};
CallLog callLog;

class ObjcBridgeTest : public ScriptBridgesTest {
protected:
    void SetUp() override {
        ScriptBridgesTest::SetUp();
        callLog.calls.clear();
        auto add = [](const char *selector, std::string ret, std::vector<std::string> params,
                      std::function<void(const std::vector<Slot> &, Slot *)> fn) {
            Registry::shared().addMethod("OxProbe", selector, Method{std::move(ret), std::move(params), std::move(fn)});
        };
        add("pi", "d", {}, [](const std::vector<Slot> &, Slot *r) { r->set<double>(3.25); });
        add("twice:", "d", {"d"}, [](const std::vector<Slot> &a, Slot *r) { r->set<double>(a[0].as<double>() * 2); });
        add("takeInt:", "i", {"i"}, [](const std::vector<Slot> &a, Slot *r) {
            callLog.calls.push_back("int " + std::to_string(a[0].as<int32_t>()));
            r->set<int32_t>(a[0].as<int32_t>());
        });
        add("takeMany:::::", "v", {"q", "Q", "s", "C", "f"}, [](const std::vector<Slot> &a, Slot *) {
            callLog.calls.push_back("many " + std::to_string(a[0].as<int64_t>()) + " " +
                                    std::to_string(a[1].as<uint64_t>()) + " " + std::to_string(a[2].as<int16_t>()) +
                                    " " + std::to_string(a[3].as<uint8_t>()) + " " + std::to_string(a[4].as<float>()));
        });
        add("takeObject:", "v", {"@"}, [](const std::vector<Slot> &a, Slot *) {
            const Object &o = a[0].object;
            callLog.calls.push_back("object " + std::to_string(static_cast<int>(o.kind)) + " " + o.numberType + " " +
                                    o.text);
        });
        add("takeBool:", "B", {"B"}, [](const std::vector<Slot> &a, Slot *r) { r->set<uint8_t>(a[0].as<uint8_t>()); });
        add("list", "@", {}, [](const std::vector<Slot> &, Slot *r) { r->object = Object::other("(\n    1,\n    2\n)"); });
        add("dict", "@", {}, [](const std::vector<Slot> &, Slot *r) { r->object = Object::dictionary(); });
        add("nothing", "@", {}, [](const std::vector<Slot> &, Slot *r) { r->object = Object::nil(); });
        add("boxedChar", "@", {}, [](const std::vector<Slot> &, Slot *r) { r->object = Object::numberOf("c", 1); });
        add("boxedInt", "@", {}, [](const std::vector<Slot> &, Slot *r) { r->object = Object::numberOf("q", -7); });
        add("boxedOdd", "@", {}, [](const std::vector<Slot> &, Slot *r) { r->object = Object::numberOf("{?}", 1); });
        add("name", "@", {}, [](const std::vector<Slot> &, Slot *r) { r->object = Object::string("probe \xC3\xA9"); });
        add("pointer", "^v", {}, [](const std::vector<Slot> &, Slot *) { callLog.calls.push_back("pointer ran"); });
        add("voidMethod", "v", {}, [](const std::vector<Slot> &, Slot *) { callLog.calls.push_back("void ran"); });
        add("unsigned", "Q", {}, [](const std::vector<Slot> &, Slot *r) { r->set<uint64_t>(1ULL << 40); });
    }
    void TearDown() override {
        Registry::shared().removeClass("OxProbe");
        ScriptBridgesTest::TearDown();
    }
    std::string call(const std::string &args) {
        return text("new JavaScriptObjCBridge().callStaticMethod(" + args + ")");
    }
    // Runs a failing call: the script sees the wrapper's failure; returns the log lines.
    std::vector<std::string> failing(const std::string &args) {
        return logLines([&] {
            se::test::ScriptResult r = runScript("new JavaScriptObjCBridge().callStaticMethod(" + args + ")");
            EXPECT_TRUE(!r.ok || r.value.isUndefined()) << args;
        });
    }
};

TEST_F(ObjcBridgeTest, ConvertsArgumentsAndResults) {
    const std::pair<const char *, const char *> cases[] = {
        {R"("OxProbe", "pi")", "3.25"},
        {R"("OxProbe", "twice:", 1.5)", "3"},
        {R"("OxProbe", "takeInt:", 3.9)", "3"},
        {R"("OxProbe", "takeInt:", -3.9)", "-3"},
        {R"("OxProbe", "takeInt:", null)", "0"},
        {R"("OxProbe", "takeBool:", true)", "true"},
        {R"("OxProbe", "takeBool:", false)", "false"},
        {R"("OxProbe", "list")", "(\n    1,\n    2\n)"},
        {R"("OxProbe", "nothing")", "undefined"},
        {R"("OxProbe", "boxedChar")", "true"},
        {R"("OxProbe", "boxedInt")", "-7"},
        {R"("OxProbe", "name")", "probe \xC3\xA9"},
        {R"("OxProbe", "voidMethod")", "undefined"},
        {R"("OxProbe", "unsigned")", "1099511627776"},
    };
    for (const auto &[args, expected] : cases) EXPECT_EQ(call(args), expected) << args;
    EXPECT_EQ(text(R"(typeof new JavaScriptObjCBridge().callStaticMethod("OxProbe", "takeBool:", true))"), "boolean");

    call(R"("OxProbe", "takeMany:::::", -5e10, 7.9, 40000, 300, 0.5)");
    call(R"("OxProbe", "takeObject:", 2.5)");
    call(R"("OxProbe", "takeObject:", "text")");
    call(R"("OxProbe", "takeObject:", null)");
    call(R"("OxProbe", "takeMany:::::", NaN, -1, 1, 1, 1)");
    EXPECT_EQ(callLog.calls, (std::vector<std::string>{"int 3", "int -3", "int 0", "void ran",
                                                        "many -50000000000 7 -25536 44 0.500000", "object 1 d ",
                                                        "object 2  text", "object 0  ",
                                                        "many 0 0 1 1 1.000000"}));
}

TEST_F(ObjcBridgeTest, ErrorCodesAndTheirLogLines) {
    struct Case {
        const char *args;
        int code;
        const char *runtimeLine; // "" when there is none
    };
    const Case cases[] = {
        {R"("OxMissing", "pi")", -5, ""},
        {R"("OxProbe", "pie")", -3, "OxProbe.pie method isn't found!"},
        {R"("OxProbe", "pi", 1)", -2, ""},
        {R"("OxProbe", "twice:")", -2, ""},
        {R"("OxProbe", "takeInt:", true)", -1, "Unsupported argument type: i"},
        {R"("OxProbe", "takeObject:", {})", -1, "Unsupported argument type, se::Value::Type: 5"},
        {R"("OxProbe", "takeObject:", 5n)", -1, "Unsupported argument type, se::Value::Type: 6"},
        {R"("OxProbe", "takeMany:::::", 1, 1, 1, 1, true)", -1, "Unsupported argument type: f"},
        {R"("OxProbe", "pointer")", -1, "not support return type = ^v"},
        {R"(5, "pi")", -5, ""},
        {R"(undefined, "pi")", -5, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        const std::vector<std::string> lines = failing(c.args);
        EXPECT_TRUE(hasLine(lines, "failed, result code: " + std::to_string(c.code))) << ::testing::PrintToString(lines);
        EXPECT_TRUE(hasLine(lines, "Failed to invoke JavaScriptObjCBridge_callStaticMethod"));
        if (*c.runtimeLine) {
            EXPECT_TRUE(hasLine(lines, c.runtimeLine));
        }
    }
    // The return type is found unsupported only after the method ran; argument failures stop before.
    EXPECT_EQ(callLog.calls, std::vector<std::string>{"pointer ran"});
    EXPECT_TRUE(hasLine(failing(R"("OxProbe", "takeInt:", true)"), "call (OxProbe.takeInt:) failed"));
}

TEST_F(ObjcBridgeTest, ObjectResultsThatDoNotConvert) {
    std::vector<std::string> lines = logLines([&] { EXPECT_EQ(call(R"("OxProbe", "dict")"), "undefined"); });
    EXPECT_TRUE(hasLine(lines, "JavaScriptObjCBridge doesn't support to bind NSDictionary!"));
    lines = logLines([&] { EXPECT_EQ(call(R"("OxProbe", "boxedOdd")"), "undefined"); });
    EXPECT_TRUE(hasLine(lines, "Unknown number type: {?}"));
}

TEST_F(ObjcBridgeTest, NameArgumentsAndCount) {
    std::vector<std::string> lines = failing(R"("OxProbe")");
    EXPECT_TRUE(hasLine(lines, "wrong number of arguments: 1, was expecting >=2"));
    lines = failing(R"({}, "pi")");
    EXPECT_TRUE(hasLine(lines, "jsb: ERROR: File "));
    EXPECT_TRUE(hasLine(lines, "Converting class name failed!"));
    lines = failing(R"("OxProbe", [])");
    EXPECT_TRUE(hasLine(lines, "Converting method name failed!"));
}

// With no classes registered every call answers "class not found".
TEST_F(ObjcBridgeTest, EmptyRegistryFindsNoClass) {
    Registry::shared().removeClass("OxProbe");
    EXPECT_TRUE(hasLine(failing(R"("OxProbe", "pi")"), "result code: -5"));
}

class MessageBridgeTest : public ScriptBridgesTest {
protected:
    void SetUp() override {
        ScriptBridgesTest::SetUp();
        received.clear();
        listener = std::make_shared<const ox::JsbBridgeWrapper::Listener>(
            [this](const std::string &arg) { received.push_back(arg); });
        ox::JsbBridgeWrapper::sharedInstance()->addScriptEventListener("probe", listener);
        runScript("var bridge = new ScriptNativeBridge(); var got = [];"
                  "bridge.onNative = function() { got.push(Array.prototype.slice.call(arguments)); };");
    }
    std::vector<std::string> received;
    ox::JsbBridgeWrapper::ListenerPtr listener;
};

TEST_F(MessageBridgeTest, ScriptToNative) {
    text(R"(bridge.sendToNative("probe", "a"); bridge.sendToNative("probe"); bridge.sendToNative("probe", 5);
            bridge.sendToNative("probe", null); bridge.sendToNative("other", "x"); bridge.sendToNative(7))");
    EXPECT_EQ(received, (std::vector<std::string>{"a", "", "5", ""}));

    const std::pair<const char *, const char *> failures[] = {
        {"bridge.sendToNative()", "wrong number of arguments: 0, was expecting at least 1 and less than 3"},
        {R"(bridge.sendToNative("probe", "a", "b"))", "wrong number of arguments: 3"},
        {R"(bridge.sendToNative({}, "a"))", "Converting first argument failed!"},
        {R"(bridge.sendToNative("probe", {}))", "Converting second argument failed!"},
    };
    for (const auto &[source, line] : failures) {
        const std::vector<std::string> lines = logLines([&] { runScript(source); });
        EXPECT_TRUE(hasLine(lines, line)) << source << ::testing::PrintToString(lines);
        EXPECT_TRUE(hasLine(lines, "Failed to invoke ScriptNativeBridge_sendToNative")) << source;
    }
    EXPECT_EQ(received.size(), 4u);
}

TEST_F(MessageBridgeTest, NativeToScript) {
    ox::JsbBridgeWrapper *wrapper = ox::JsbBridgeWrapper::sharedInstance();
    wrapper->dispatchEventToScript("one");
    wrapper->dispatchEventToScript("two", "payload");
    wrapper->dispatchEventToScript("three", "");
    EXPECT_EQ(text("JSON.stringify(got)"), R"([["one"],["two","payload"],["three"]])");

    EXPECT_EQ(text("bridge.onNative = null; String(bridge.onNative)"), "null");
    wrapper->dispatchEventToScript("dropped");
    EXPECT_EQ(text("bridge.onNative = 42; bridge.onNative"), "42");
    wrapper->dispatchEventToScript("dropped");
    EXPECT_EQ(text("got.length"), "3");

    // A replaced function stops getting messages; an object that is not a function is never run.
    text("var second = []; bridge.onNative = function(e) { second.push(e); }");
    wrapper->dispatchEventToScript("four");
    text("bridge.onNative = {}");
    wrapper->dispatchEventToScript("five");
    EXPECT_EQ(text("got.length + ':' + second.join()"), "3:four");
}

TEST_F(MessageBridgeTest, LatestBridgeReceivesUntilItIsCollected) {
    // An older bridge dies first: the latest one keeps receiving.
    text("(function() { new ScriptNativeBridge(); })();"
         "var later = new ScriptNativeBridge(); var laterGot = []; later.onNative = function(e) { laterGot.push(e); };");
    collectGarbage();
    ASSERT_NE(ScriptNativeBridge::bridgeCxxInstance, nullptr);
    ox::JsbBridgeWrapper::sharedInstance()->dispatchEventToScript("kept");
    EXPECT_EQ(text("laterGot.join()"), "kept");

    // The latest one dies: messages are dropped.
    text("later = null; (function() { new ScriptNativeBridge(); })();");
    collectGarbage();
    EXPECT_EQ(ScriptNativeBridge::bridgeCxxInstance, nullptr);
    ox::JsbBridgeWrapper::sharedInstance()->dispatchEventToScript("lost");
    EXPECT_EQ(text("got.length + laterGot.length"), "1");
}

// Script asks the account bridge; the answer arrives later, from the engine thread's queue.
using FakeApp = ox::test::SchedulerApplication;

class MemoryStore : public ox::layers::SecretStore {
public:
    int32_t copy(const std::string &, const std::string &account, std::string *secret) override {
        auto it = items.find(account);
        if (it == items.end()) return ox::layers::SecretStatus::ITEM_NOT_FOUND;
        *secret = it->second;
        return 0;
    }
    int32_t update(const std::string &, const std::string &account, const std::string &secret) override {
        if (!items.count(account)) return ox::layers::SecretStatus::ITEM_NOT_FOUND;
        items[account] = secret;
        return 0;
    }
    int32_t add(const std::string &, const std::string &account, const std::string &secret) override {
        items[account] = secret;
        return 0;
    }
    int32_t remove(const std::string &, const std::string &account) override {
        return items.erase(account) ? 0 : ox::layers::SecretStatus::ITEM_NOT_FOUND;
    }
    std::map<std::string, std::string> items;
};

TEST_F(ScriptBridgesTest, AccountRequestsFromScriptAreAnsweredOnTheEngineQueue) {
    auto app = ox::ApplicationManager::getInstance()->createApplication<FakeApp>(0, nullptr);
    auto scheduler = std::static_pointer_cast<FakeApp>(app)->engine->scheduler;
    auto store = std::make_shared<MemoryStore>();
    ox::AccountSecurityBridge bridge(store, "org.example.game");
    bridge.registerListeners();

    EXPECT_EQ(text(R"(
        var replies = [];
        var bridge = new ScriptNativeBridge();
        bridge.onNative = function(event, body) { replies.push([event, JSON.parse(body)]); };
        bridge.sendToNative("mireth417.secure-storage.request", JSON.stringify({op: "set", key: "token", value: "s3cr\u00e9t", id: 1}));
        bridge.sendToNative("mireth417.secure-storage.request", JSON.stringify({op: "get", key: "token", id: "two"}));
        bridge.sendToNative("mireth417.rs256-verify.request", JSON.stringify({id: 3, n: "AQAB", e: "AQAB", signature: "", canonical: "x"}));
        replies.length)"),
              "0");
    EXPECT_EQ(store->items["token"], "s3cr\xC3\xA9t");
    scheduler->runFunctionsToBePerformedInOrvixThread();
    EXPECT_EQ(text("JSON.stringify(replies.map(function(r) { return [r[0], r[1].id, r[1].ok, r[1].value, r[1].verified]; }))"),
              "[[\"mireth417.secure-storage.result\",1,true,null,null],"
              "[\"mireth417.secure-storage.result\",\"two\",true,\"s3cr\xC3\xA9t\",null],"
              "[\"mireth417.rs256-verify.result\",3,true,null,false]]");
    ox::ApplicationManager::getInstance()->releaseAllApplications();
}

} // namespace
