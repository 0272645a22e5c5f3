// The generator's output, run through V8: declarations of tests/bindings/auto/decl bound over
// the classes of BindgenCases.h, on top of the core module the engine registers.
#include <gmock/gmock.h>

#include "bindings/auto/BindgenCases.h"
#include "bindings/auto/jsb_auto_runtime.h"
#include "bindings/auto/jsb_bgcases_auto.h"
#include "bindings/auto/jsb_bgderived_auto.h"
#include "bindings/auto/jsb_bgderived_manual_auto.h"
#include "bindings/auto/jsb_orvix_auto.h"
#include "bindings/auto/AutoTestSupport.h"
#include "script/jswrapper/v8/AutoHandleScope.h"
#include "script/jswrapper/v8/HandleObject.h"
#include "bindings/manual/ScriptEnvFixture.h"

namespace ox::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class BindgenCases : public ScriptEnvTest {
protected:
    // Members called on a receiver of an unrelated bound class act on nothing.
    void expectNothingHappened() {
        const char *const calls[] = {
            "bg.Counter.prototype.add.call(new jsb.Vec3(1, 2, 3), 5)",
            "Object.getOwnPropertyDescriptor(bg.Counter.prototype, 'label').get.call(new jsb.Mat4())",
            "Object.getOwnPropertyDescriptor(bg.Counter.prototype, 'value').set.call(new jsb.Vec2(), 5)",
            "jsb.OXObject.prototype.toString.call(new bg.Counter())",
            "Object.getOwnPropertyDescriptor(jsb.CanvasRenderingContext2D.prototype, '_font').get.call(new jsb.Vec3())",
        };
        for (const char *call : calls) EXPECT_EQ(text(call), "undefined") << call;
        EXPECT_EQ(text("(() => { const v = new jsb.Vec2(3, 4); bg.Counter.prototype.add.call(v, 1, 1);"
                       " return Array.from(new Float32Array(v.underlyingData())).join(); })()"),
                  "3,4");
    }

    void SetUp() override {
        ScriptEnvTest::SetUp();
        se::AutoHandleScope scope;
        register_all_bgcases(engine->getGlobalObject());
        register_all_bgderived(engine->getGlobalObject());
        register_all_bgderived_manual(engine->getGlobalObject());
    }
};

TEST_F(BindgenCases, CallsReachTheDeclaredNativeOperations) {
    struct Case {
        const char *script;
        const char *expected;
    };
    const Case cases[] = {
        // Constructor forms by count; fields read and written in place.
        {"new bg.Counter().value", "0"},
        {"new bg.Counter(5).value", "5"},
        {"(() => { const c = new bg.Counter(1); c.value = '41'; return c.value + 1; })()", "42"},
        // Overloads: by count, then in declaration order (an integer takes any value).
        {"new bg.Counter(1).add(2)", "3"},
        {"new bg.Counter(1).add(2, 3)", "7"},
        {"new bg.Counter(1).add('x')", "1"},
        // Strings take numbers as text and undefined as empty.
        {"(() => { const c = new bg.Counter(); c.concat(5); return c.concat(undefined, 'y'); })()", "5y"},
        // Pointer arguments: the class or a derived one; null and undefined give null.
        {"new bg.Counter(1).absorb(new bg.Counter(5))", "6"},
        {"(() => { const d = new bg2.Derived(); d.value = 7; return new bg.Counter(1).absorb(d); })()", "8"},
        {"new bg.Counter(1).absorb(null)", "0"},
        // Enums through accessors and arguments.
        {"(() => { const c = new bg.Counter(); c.mode = 7; return c.mode; })()", "7"},
        {"(() => { const c = new bg.Counter(); c.setMode(1); return c.mode; })()", "1"},
        // Statics; a record returned by value is a new owning object of its class.
        {"bg.Counter.twice(1.5)", "3"},
        {"(() => { const c = bg.Counter.make(9); return (c instanceof bg.Counter) + ':' + c.add(1); })()", "true:10"},
        // A returned pointer gives the receiver's own script object.
        {"(() => { const c = new bg.Counter(); return c.self() === c; })()", "true"},
        // A read-only property has no setter.
        {"(() => { const c = new bg.Counter(); c.label = 'z'; return c.label; })()", ""},
        // Inheritance across modules: the second module's class has the first one's members.
        {"(() => { const d = new bg2.Derived(); d.add(1); return d.bump(); })()", "101"},
        {"new bg2.Derived() instanceof bg.Counter", "true"},
        {"bg.Counter.__isJSB && bg2.Derived.__isJSB", "true"},
        {"Object.getOwnPropertyDescriptor(bg.Counter, '__isJSB').writable", "false"},
        // A nested class hangs off its outer class.
        {"new bg.Counter.Inner().n", "3"},
        // A class whose script parent lives in the core module.
        {"bg.Thing.make() instanceof jsb.OXObject", "true"},
    };
    for (const auto &c : cases) EXPECT_EQ(text(c.script), c.expected) << c.script;
}

// A module fills the object already under its namespace name, keeping what else it holds; any
// other value there (nothing could take classes) gives way to a new object.
TEST_F(BindgenCases, ANamespaceObjectAlreadyThereIsKeptAndFilled) {
    eval("globalThis.before = bg; bg.mine = 1; globalThis.oldCounter = bg.Counter;");
    {
        se::AutoHandleScope scope;
        register_all_bgcases(engine->getGlobalObject());
    }
    EXPECT_EQ(text("[bg === before, bg.mine, bg.Counter !== oldCounter, new bg.Counter(5).value].join()"), "true,1,true,5");
    for (const char *other : {"5", "null", "'bg'"}) {
        eval(std::string("globalThis.bg = ") + other + ";");
        {
            se::AutoHandleScope scope;
            register_all_bgcases(engine->getGlobalObject());
        }
        EXPECT_EQ(text("typeof bg + ':' + new bg.Counter(2).value"), "object:2") << other;
    }
}

TEST_F(BindgenCases, FailuresLogThePatternsMessagesAndReturnUndefined) {
    struct Case {
        const char *script;
        std::vector<const char *> lines;
    };
    const Case cases[] = {
        {"new bg.Counter().add()",
         {"[SE_ERROR]", "): wrong number of arguments: 0", "Failed to invoke js_ox_bgtest_Counter_add"}},
        {"bg.Counter.twice()",
         {"): wrong number of arguments: 0, was expecting 1", "Failed to invoke js_ox_bgtest_Counter_twice_static"}},
        // Another class's object, or a number, is no Counter.
        {"new bg.Counter(1).absorb(new jsb.Vec3(1, 2, 3))",
         {"Function: js_ox_bgtest_Counter_absorb", "Error processing arguments"}},
        {"new bg.Counter(1).absorb(5)", {"Function: js_ox_bgtest_Counter_absorb", "Error processing arguments"}},
        {"new bg.Counter(1, 2)",
         {"): Illegal arguments for construction of Counter", "Failed to invoke js_new_ox_bgtest_Counter"}},
        // Every candidate of the count fails on its own name before the count message.
        {"new bg.Counter().concat(true)",
         {"Function: js_ox_bgtest_Counter_concat__SWIG_0", "Error processing arguments",
          "): wrong number of arguments: 1", "Failed to invoke js_ox_bgtest_Counter_concat"}},
    };
    for (const auto &c : cases) {
        se::Value result;
        const auto log = joined(logLines([&] { result = eval(c.script); }));
        for (const char *line : c.lines) EXPECT_THAT(log, HasSubstr(line)) << c.script;
        EXPECT_FALSE(result.isNumber()) << c.script;
    }
}

// Hand-written members sit where they are declared: in a module that holds their functions, among
// the generated members (before "constructor"); in one whose manual registrar runs later, after
// them, unless the module reserves their place. Static accessors and values are on the
// constructor.
TEST_F(BindgenCases, HandWrittenMembersTakeTheirDeclaredPlaces) {
    const char *names = "(o => Object.getOwnPropertyNames(o).join())";
    EXPECT_EQ(text(std::string(names) + "(bg.Counter.prototype)"),
              "value,doubled,label,mode,add,concat,sum,absorb,setMode,self,rawValue,constructor");
    EXPECT_EQ(text(std::string(names) + "(bg.Counter)"),
              "length,name,arguments,caller,prototype,__isJSB,LIMIT,make,version,twice,__table__,Inner");
    EXPECT_EQ(text(std::string(names) + "(bg2.Derived.prototype)"), "first,bump,constructor,bumps,reset");
    EXPECT_EQ(text(std::string(names) + "(bg2.Derived)"), "length,name,arguments,caller,prototype,__isJSB,KIND,describe");
    EXPECT_EQ(text("typeof Object.getOwnPropertyDescriptor(bg.Counter, 'LIMIT').get"), "function");
    EXPECT_EQ(text("bgDerivedExtras"), "true"); // the manual registrar's hook ran
}

TEST_F(BindgenCases, HandWrittenMembersAreCalledAsGeneratedOnesAre) {
    struct Case {
        const char *script;
        const char *expected;
    };
    const Case cases[] = {
        {"(() => { const c = new bg.Counter(4); c.doubled = 10; return c.value + ',' + c.doubled; })()", "5,10"},
        {"bg.Counter.LIMIT + ',' + bg.Counter.__table__.rows + ',' + bg.Counter.version()", "99,3,v1"},
        {"new bg.Counter(1).sum(2, 3)", "6"},
        {"new bg.Counter(5).rawValue() + ',' + bg.Counter.prototype.rawValue.call({})", "1005,-1"},
        // Fast paths answer their own case and leave the others to the generated members.
        {"new bg.Counter(77).value + ',' + new bg.Counter(7).value", "-77,7"},
        {"(() => { const c = new bg.Counter(); return c.self(1) + ',' + (c.self() === c); })()", "fast,true"},
        {"(() => { const d = new bg2.Derived(); return d.bump(0) + ',' + d.bump() + ',' + d.bumps; })()",
         "fast bump,100,1"},
        {"(() => { const d = new bg2.Derived(); d.bump(); d.reset(); return d.value; })()", "0"},
        {"bg2.Derived.KIND + ': ' + bg2.Derived.describe()", "derived: a counter that bumps"},
        {"new bg2.Derived().first()", "first"}, // the manual registrar filled the reserved place
    };
    for (const auto &c : cases) EXPECT_EQ(text(c.script), c.expected) << c.script;
    // A hand-written body's failure is reported under its own name.
    const auto log = joined(logLines([&] { eval("new bg.Counter().sum('a')"); }));
    EXPECT_THAT(log, HasSubstr("Failed to invoke counterSum"));
}

// Members of generated classes come from their declarations only: hand-written code that defines
// one on a generated prototype or constructor is refused with a line, and the member stays absent.
TEST_F(BindgenCases, DefinitionsOnGeneratedClassesOutsideTheirDeclarationsAreRefused) {
    se::AutoHandleScope scope;
    const auto none = [](const v8::FunctionCallbackInfo<v8::Value> &) {};
    se::Value ctor;
    ASSERT_TRUE(ox::bindgen::constructorOf(__jsb_ox_Vec2_proto, &ctor));
    const auto log = joined(logLines([&] {
        EXPECT_FALSE(__jsb_ox_bgtest_Counter_proto->defineFunction("extra", none));
        EXPECT_FALSE(__jsb_ox_Vec2_proto->defineProperty("extra", none, nullptr));
        EXPECT_FALSE(ctor.toObject()->defineFunction("extra", none));
        EXPECT_FALSE(ctor.toObject()->defineOwnProperty("extra", se::Value(1)));
        EXPECT_FALSE(ctor.toObject()->setProperty("extra", se::Value(1)));
        EXPECT_FALSE(__jsb_ox_bgtest_Counter_proto->setProperty("extra", se::Value(2)));
    }));
    EXPECT_THAT(log, HasSubstr("Member 'extra' is not defined: the members of a generated class come from its declarations"));
    EXPECT_EQ(text("[bg.Counter.prototype, jsb.Vec2.prototype, jsb.Vec2].map(o => 'extra' in o).join()"),
              "false,false,false");
    // Script may still change what it was given, and other objects take members as before.
    EXPECT_EQ(text("(() => { jsb.Vec2.prototype.mine = 1; return jsb.Vec2.prototype.mine; })()"), "1");
    se::HandleObject plain(se::Object::createPlainObject());
    EXPECT_TRUE(plain->defineFunction("extra", none));
    EXPECT_TRUE(plain->setProperty("other", se::Value(3)));
}

TEST_F(BindgenCases, MethodsOnAnObjectWithoutNativeValueDoNothing) {
    const auto lines = logLines([&] {
        EXPECT_EQ(text("(() => { const c = new bg.Counter(1, 2); return String(c.add(1)) + String(c.value); })()"),
                  "undefinedundefined");
    });
    // Only the failed construction is reported.
    EXPECT_THAT(joined(lines), HasSubstr("Illegal arguments for construction of Counter"));
    EXPECT_THAT(joined(lines), Not(HasSubstr("js_ox_bgtest_Counter_add")));
}

TEST_F(BindgenCases, ReceiversOfAnotherClassGetNoNativeThis) {
    const auto log = joined(logLines([&] {
        expectNothingHappened();
    }));
    EXPECT_THAT(log, Not(HasSubstr("Failed to invoke")));
}

TEST_F(BindgenCases, ScriptInitialiserRunsForNativeObjectsAndIsLookedUpOnce) {
    eval("bg.Counter.prototype._ctor = function () { this.tagged = (this.tagged || 0) + 1; };");
    EXPECT_EQ(text("bg.Counter.make(1).tagged"), "1");
    EXPECT_EQ(text("new bg.Counter(1, 2).tagged"), "1"); // a failed construction still runs it
    eval("bg.Counter.prototype._ctor = function () { this.tagged = 99; };");
    EXPECT_EQ(text("bg.Counter.make(1).tagged"), "1");
}

TEST_F(BindgenCases, EngineObjectsAreReusedAndReleasedWithTheirScriptObject) {
    bgtest::Thing::destroyed = 0;
    eval("var t = bg.Thing.make(); t.name = 'kept';");
    bgtest::Thing *thing = bgtest::Thing::last;
    ASSERT_NE(thing, nullptr);
    EXPECT_EQ(thing->getRefCount(), 1U);
    ASSERT_NE(thing->getScriptObject(), nullptr);
    // Native code keeps a reference; the script object goes away and gives its reference back.
    thing->addRef();
    eval("t = null;");
    engine->garbageCollect();
    EXPECT_EQ(thing->getScriptObject(), nullptr);
    EXPECT_EQ(thing->getRefCount(), 1U);
    EXPECT_EQ(bgtest::Thing::destroyed, 0);
    EXPECT_EQ(thing->getName(), "kept");
    thing->release();
    EXPECT_EQ(bgtest::Thing::destroyed, 1);

    // Without a native reference the collected script object takes the engine object along.
    eval("bg.Thing.make();");
    engine->garbageCollect();
    EXPECT_EQ(bgtest::Thing::destroyed, 2);
}

} // namespace
} // namespace ox::test
