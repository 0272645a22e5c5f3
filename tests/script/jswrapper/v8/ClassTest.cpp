// Bound classes reached from script through the call wrappers.
#include <gmock/gmock.h>

#include "TestClasses.h"

namespace se {
namespace {

using ::testing::HasSubstr;
using test::bindingLog;
using test::runScript;

class SeClassTest : public test::EngineTest {
protected:
    ScriptEngine::RegisterCallback registrar() override { return test::registerTestClasses; }
    void TearDown() override {
        bindingLog.kept.setUndefined(); // roots nothing past the engine
        test::EngineTest::TearDown();
    }

    Value eval(const std::string &source) {
        test::ScriptResult r = runScript(source);
        EXPECT_TRUE(r.ok) << source << ": " << r.error;
        return r.value;
    }
};

TEST_F(SeClassTest, MembersStaticsAndInheritanceFromScript) {
    struct Case {
        const char *script;
        const char *expected;
    } cases[] = {
        {"new ns.Point(1, 2).sum()", "3"},
        {"new ns.Point(1, 2).sum(3, 4, 5)", "15"},
        {"var p = new ns.Point(1, 2); p.x", "1"},
        {"p.x = 7; p.x + p.sum()", "16"},
        {"ns.Point.__isJSB", "true"},
        {"ns.Point.__isJSB = false; ns.Point.__isJSB", "true"},
        {"ns.Point.create(3, 4).sum()", "7"},
        {"ns.Point.create(3, 4) instanceof ns.Point", "true"},
        {"var d = new ns.Point3(5, 6); (d instanceof ns.Point) + ':' + d.sum()", "true:11"},
        {"ns.Point.name + ':' + Node.name", "Point:Node"},
        {"p.echo('text')", "text"},
        {"typeof p.echo(10n)", "number"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(eval(c.script).toStringForce(), c.expected) << c.script;
    }
}

TEST_F(SeClassTest, ArgumentKindsReachTheBinding) {
    struct Case {
        const char *call;
        size_t count;
        const char *type;
    } cases[] = {
        {"p.echo(Symbol('s'))", 1, "undefined"},
        {"p.echo(null)", 1, "null"},
        {"p.echo(1n)", 1, "bigint"},
        {"p.echo({})", 1, "object"},
        {"p.echo()", 0, "none"},
        {"Object.getOwnPropertyDescriptor(ns.Point.prototype, 'x').set.call(p)", 1, "undefined"},
    };
    eval("var p = new ns.Point(1, 2)");
    for (const auto &c : cases) {
        eval(c.call);
        EXPECT_EQ(bindingLog.lastArgCount, c.count) << c.call;
        EXPECT_EQ(bindingLog.lastArgType, c.type) << c.call;
    }
    eval("p.x");
    EXPECT_EQ(bindingLog.lastArgCount, 0U);
}

// Every kind of argument comes back from echo as the same value: bound objects (this one and
// others), plain objects, arrays, functions and the other object kinds, small and large numbers.
TEST_F(SeClassTest, ArgumentsOfEveryKindRoundTripThroughACall) {
    eval("var p = new ns.Point(1, 2); var q = new ns.Point3(3, 4); var n = new Node();");
    const char *const values[] = {
        "p", "q", "n", "({a: 1})", "[1, 2]", "(function () {})", "(() => 1)", "new Date(0)", "new Map()",
        "new Proxy({}, {})", "new Uint8Array(2)", "new ArrayBuffer(4)", "Object.create(null)", "Promise.resolve()",
        "globalThis", "0", "7", "-5", "1.5", "2 ** 31", "2 ** 53", "'text'", "true", "false", "null", "undefined",
        // Numbers at the edges of the small integers, and those that are none: -0 stays -0.
        "-0", "2 ** 31 - 1", "-(2 ** 31)", "-(2 ** 31) - 1", "NaN", "-Infinity", "0.1",
    };
    for (const char *v : values) {
        const std::string script = "var v = " + std::string(v) + "; Object.is(p.echo(v), v)";
        EXPECT_EQ(eval(script).toStringForce(), "true") << v;
    }
    // The bound ones keep their native objects after having been arguments.
    EXPECT_EQ(eval("p.sum() + ':' + q.sum()").toStringForce(), "3:7");
}

// Bindings read string and object arguments straight from the call's own handles; a copy a
// binding keeps is an ordinary value that outlives the call and a collection.
TEST_F(SeClassTest, ArgumentsABindingKeepsOutliveTheCall) {
    struct Case {
        const char *script;
        const char *utf8;
    } texts[] = {
        {"''", ""},
        {"'ox_uniform_value_0'", "ox_uniform_value_0"},
        {"'\\u00e9t\\u00e9'", "\xc3\xa9t\xc3\xa9"},
        {"'\\u65e5' + 'x'.repeat(20)", "\xe6\x97\xa5xxxxxxxxxxxxxxxxxxxx"},
        {"'\\ud800'", "\xef\xbf\xbd"},
    };
    eval("var p = new ns.Point(1, 2)");
    for (const auto &c : texts) {
        bindingLog.text.assign(64, '#'); // longer than every case: the text replaces all of it
        eval(std::string("p.keep(") + c.script + ")");
        EXPECT_EQ(bindingLog.text, c.utf8) << c.script;
        collectGarbage();
        ASSERT_TRUE(bindingLog.kept.isString()) << c.script;
        EXPECT_EQ(bindingLog.kept.toString(), c.utf8) << c.script;
    }

    // Objects: the kept one is the script's own object, alive after script dropped it.
    eval("var o = {k: 5}; p.keep(o)");
    engine->getGlobalObject()->setProperty("back", bindingLog.kept);
    EXPECT_TRUE(eval("back === o").toBoolean());
    eval("o = null; back = undefined");
    collectGarbage();
    Value k;
    ASSERT_TRUE(bindingLog.kept.isObject());
    ASSERT_TRUE(bindingLog.kept.toObject()->getProperty("k", &k));
    EXPECT_EQ(k.toInt32(), 5);

    // A function kept as a callback and called later.
    eval("p.keep(() => 42)");
    collectGarbage();
    Value result;
    ASSERT_TRUE(bindingLog.kept.toObject()->call(EmptyValueArray, nullptr, &result));
    EXPECT_EQ(result.toInt32(), 42);
}

TEST_F(SeClassTest, FailuresAreLoggedAndLeaveNoNativeObject) {
    auto lines = test::logLines([&] { eval("var bad = new ns.Point(1)"); });
    ASSERT_EQ(lines.size(), 3U);
    // The file name is the compiler's, absolute or relative to the build folder.
    EXPECT_EQ(lines[0].rfind("[ERROR]: [SE_ERROR]  (", 0), 0U) << lines[0];
    EXPECT_THAT(lines[0], HasSubstr("TestClasses.cpp, "));
    EXPECT_THAT(lines[0], HasSubstr("): wrong number of arguments: 1, was expecting 2"));
    EXPECT_EQ(lines[1], "[ERROR]: E/ [ERROR] Failed to invoke js_Point_ctor");
    EXPECT_EQ(lines[2], "");

    // Methods called on objects without a native object, or on foreign receivers, fail cleanly.
    for (const char *call : {"bad.sum()", "ns.Point.prototype.sum.call({})", "ns.Point.prototype.sum.call(5)"}) {
        lines = test::logLines([&] { EXPECT_TRUE(eval(call).isUndefined()) << call; });
        ASSERT_EQ(lines.size(), 2U) << call;
        EXPECT_EQ(lines[0], "[ERROR]: E/ [ERROR] Failed to invoke js_Point_sum") << call;
    }
}

// A constructor run again on an object it made keeps that object's native object.
TEST_F(SeClassTest, AConstructorCalledOnAnObjectItMadeLeavesItAlone) {
    eval("var p = new ns.Point(1, 2)");
    auto lines = test::logLines([&] { eval("ns.Point.call(p, 3, 4); Reflect.apply(ns.Point, p, [5, 6])"); });
    ASSERT_EQ(lines.size(), 6U);
    EXPECT_THAT(lines[0], HasSubstr("js_Point_ctor: the object is constructed already"));
    EXPECT_EQ(lines[1], "[ERROR]: E/ [ERROR] Failed to invoke js_Point_ctor");
    EXPECT_EQ(eval("p.sum()").toDouble(), 3);
    // A plain object still takes a native object, as a subclass written without classes needs.
    EXPECT_EQ(eval("var q = Object.create(ns.Point.prototype); ns.Point.call(q, 1, 1); typeof q").toStringForce(),
              "object");
}

TEST_F(SeClassTest, ReceiversOfAnotherClassReachTheBindingWithoutNativeThis) {
    // Members (methods, getters, setters) called on objects of an unrelated bound class:
    // the binding sees no native this and fails, instead of casting a Node to a Point.
    const char *const foreign[] = {
        "ns.Point.prototype.sum.call(new Node())",
        "Object.getOwnPropertyDescriptor(ns.Point.prototype, 'x').get.call(new Node())",
        "Object.getOwnPropertyDescriptor(ns.Point.prototype, 'x').set.call(new Node(), 3)",
        "ns.Point.prototype.sum.call(ns.Point.prototype)",
        "ns.Point.prototype.protoSum.call(new Node())",
    };
    for (const char *call : foreign) {
        auto lines = test::logLines([&] { EXPECT_TRUE(eval(call).isUndefined()) << call; });
        ASSERT_EQ(lines.size(), 2U) << call;
        EXPECT_THAT(lines[0], HasSubstr("Failed to invoke js_Point_")) << call;
    }
    // A derived class's objects and script subclasses are accepted.
    EXPECT_EQ(eval("ns.Point.prototype.sum.call(new ns.Point3(5, 6))").toDouble(), 11);
    EXPECT_EQ(eval("ns.Point.prototype.protoSum.call(new ns.Point3(5, 6))").toDouble(), 11);
    EXPECT_EQ(eval("class Sub extends ns.Point {}; new Sub(2, 3).sum()").toDouble(), 5);
    EXPECT_EQ(eval("Object.getOwnPropertyDescriptor(ns.Point.prototype, 'x').get.call(new ns.Point3(4, 1))").toDouble(), 4);
}

// A setter and a method take their values through the same pooled entries, which keep the last
// number they were given: each value, given right after a number, must reach the binding as
// itself (a symbol as undefined, a BigInt back as a number), whichever way it is passed.
TEST_F(SeClassTest, SettersAndMethodsSeeEveryValueAsScriptPassedIt) {
    eval("var p = new ns.Point(1, 2); var calls = 0;"
         "var hostile = [2.5, NaN, Infinity, -Infinity, -0, 2 ** 40, 2 ** 31, -(2 ** 31) - 1, Symbol('s'), 'text', '',"
         " {valueOf() { ++calls; return 3; }}, [1], 12n, true, false, null, undefined, p, new ns.Point3(1, 1),"
         " new Node(), Symbol.iterator, () => 1];"
         "var want = (v) => typeof v === 'symbol' ? undefined : typeof v === 'bigint' ? Number(v) : v;");
    EXPECT_EQ(eval("hostile.map((v, i) => { p.echo(7); const m = p.echo(v); p.kept = 7; p.kept = v;"
                   " return Object.is(m, want(v)) && Object.is(p.kept, want(v)) ? '' : i + ' '; }).join('')")
                  .toStringForce(),
              "");
    EXPECT_EQ(eval("calls").toInt32(), 0);
    // Receivers: a derived class's object and a script subclass's take the value; another
    // class's object and one whose native object is gone reach the binding without one.
    EXPECT_EQ(eval("const set = Object.getOwnPropertyDescriptor(ns.Point.prototype, 'x').set;"
                   "const q = new ns.Point3(1, 1); set.call(q, 9); class Sub extends ns.Point {};"
                   "const r = new Sub(1, 1); r.x = -0; q.x + ':' + Object.is(r.x, -0)")
                  .toStringForce(),
              "9:true");
    eval("var gone = new ns.Point(4, 4)");
    Value gone;
    ASSERT_TRUE(engine->getGlobalObject()->getProperty("gone", &gone));
    gone.toObject()->clearPrivateData();
    for (const char *call : {"gone.x = 3", "Object.getOwnPropertyDescriptor(ns.Point.prototype, 'x').set.call(new Node(), 3)"}) {
        auto lines = test::logLines([&] { eval(call); });
        ASSERT_EQ(lines.size(), 2U) << call;
        EXPECT_EQ(lines[0], "[ERROR]: E/ [ERROR] Failed to invoke js_Point_x_set") << call;
    }
    EXPECT_EQ(bindingLog.lastArgType, "number");
}

// The call wrappers write a value into its pooled entry without looking at what the entry held,
// so whatever one call leaves there must be gone before the next: each value, right after each
// other value in the same entry (the only one of a method and of a setter, the last of three),
// reaches the binding and a copy the binding keeps as itself.
TEST_F(SeClassTest, EveryValueFollowsEveryOtherInTheSameEntry) {
    eval("var p = new ns.Point(1, 2); var node = new Node();"
         "var values = [0, 7, 2 ** 31 - 1, -(2 ** 31), 2 ** 31, -(2 ** 31) - 1, -0, NaN, 0.5, -Infinity, 'text', '',"
         " 'x'.repeat(40), {k: 1}, [2], p, node, () => 3, true, false, null, undefined, Symbol('s'), 5n];"
         "var want = (v) => typeof v === 'symbol' ? undefined : typeof v === 'bigint' ? Number(v) : v;"
         "var same = (got, v) => Object.is(got, want(v));");
    Value node;
    ASSERT_TRUE(engine->getGlobalObject()->getProperty("node", &node));
    const uint32_t refs = node.toObject()->getRefCount();
    EXPECT_EQ(eval("let wrong = ''; for (const [i, a] of values.entries()) for (const [j, b] of values.entries()) {"
                   " p.keep(a); p.keep(b); const one = p.kept; p.kept = a; p.kept = b; const set = p.kept;"
                   " p.keep(i, j, a); p.keep(i, j, b); const third = p.kept; p.echo(a);"
                   " if (!same(one, b) || !same(set, b) || !same(third, b) || !same(p.echo(b), b)) wrong += i + '>' + j + ' '; }"
                   " wrong")
                  .toStringForce(),
              "");
    // A binding that calls script which calls it again with other values still reads its own.
    EXPECT_EQ(eval("[p.echoAfter('outer', () => p.echoAfter(5, () => p.echoAfter({}, null))),"
                   " p.echoAfter(7, () => p.echoAfter('inner', null)), p.echoAfter(p, () => { p.echoAfter(-0, null); })]"
                   ".map((v, i) => [ 'outer', 7, p ][i] === v).join()")
                  .toStringForce(),
              "true,true,true");
    // No entry still holds the bound object the calls were given.
    bindingLog.kept.setUndefined();
    EXPECT_EQ(node.toObject()->getRefCount(), refs);
}

// The receiver checks remember the maps of bound objects. A collection may free such a map and
// give its place to the map of a plain object: objects of shapes made after collections must
// still be told apart from bound ones.
TEST_F(SeClassTest, ReceiverChecksStayRightAcrossCollections) {
    for (int round = 0; round < 4; ++round) {
        const std::string tag = std::to_string(round);
        EXPECT_EQ(eval("var shapes = 0; for (let i = 0; i < 300; ++i) { const p = new ns.Point(i, 1);"
                       " p['k" + tag + "_' + i] = i; shapes += p.sum() - i; } shapes")
                      .toInt32(),
                  300);
        collectGarbage();
        collectGarbage();
        int64_t answered = -1;
        test::logLines([&] {
            answered = eval("(() => { let answered = 0; for (let i = 0; i < 300; ++i) { const o = {}; o['q" + tag +
                            "_' + i] = 2 * i + 2; o.more = i;"
                            " if (ns.Point.prototype.sum.call(o) !== undefined) ++answered; } return answered; })()")
                           .toInt32();
        });
        EXPECT_EQ(answered, 0) << round;
    }
}

TEST_F(SeClassTest, ScriptConstructorHookIsLookedUpOnceAndCached) {
    eval("var calls = []; ns.Point.prototype._ctor = function(a, b) { calls.push(this.sum() + ':' + a + b); };"
         "new ns.Point(1, 2);"
         "ns.Point.prototype._ctor = function() { calls.push('replaced'); };"
         "new ns.Point(3, 4);");
    EXPECT_EQ(eval("calls.join(',')").toString(), "3:12,7:34");

    // Point3 inherits the replaced hook; Node has none, and one added later is never looked up.
    eval("calls = []; new ns.Point3(1, 1); new Node(); Node.prototype._ctor = function() { calls.push('node'); };"
         "new Node();");
    EXPECT_EQ(eval("calls.join(',')").toString(), "replaced");
}

TEST_F(SeClassTest, NestedNativeCallsUseThePoolAndLeaveNothingBehind) {
    Object *arg = Object::createPlainObject();
    engine->getGlobalObject()->setProperty("arg", Value(arg));
    // Seven levels of native -> script -> native; the innermost runs past the pooled levels.
    eval("var depths = []; var p = new ns.Point(0, 0);"
         "function step(n) { depths.push(p.recurse(n, step, arg, arg)); }"
         "step(7)");
    EXPECT_EQ(eval("depths.join(',')").toString(), "8,7,6,5,4,3,2,1");
    EXPECT_EQ(gValueArrayPool.depth, 0U);
    engine->getGlobalObject()->deleteProperty("arg");
    // No pooled list still references or roots the argument.
    EXPECT_EQ(arg->getRootCount(), 0U);
    EXPECT_EQ(arg->getRefCount(), 1U);
    arg->decRef();
}

// The warning budget is per process: this is the only test that spends it.
TEST_F(SeClassTest, BigIntResultsWarnAtMostOneHundredTimes) {
    auto first = test::logLines([&] { EXPECT_EQ(eval("ns.Point.big()").toNumber(), 9007199254740992.0); });
    ASSERT_EQ(first.size(), 1U);
    EXPECT_EQ(first[0], "[WARN]: int64 value is out of range for double");
    auto rest = test::logLines([&] { eval("for (let i = 0; i < 150; ++i) ns.Point.big();"); });
    EXPECT_EQ(rest.size(), 99U);
}

TEST_F(SeClassTest, ClassCreationEdges) {
    Object *global = engine->getGlobalObject();
    EXPECT_EQ(Class::create({"missing", "Thing"}, global, nullptr, nullptr), nullptr);

    Class *noProto = Class::create("NoProto", global, nullptr, nullptr);
    noProto->setCreateProto(false);
    EXPECT_TRUE(noProto->install());
    EXPECT_EQ(noProto->getProto(), nullptr);
    // A default constructor makes instances whose field was never written: no native this.
    EXPECT_EQ(eval("new NoProto() instanceof NoProto").toBoolean(), true);

    Object *obj = Object::createPlainObject();
    EXPECT_FALSE(noProto->defineStaticProperty("table", Value(obj)));
    obj->decRef();
    EXPECT_TRUE(noProto->defineStaticProperty("answer", Value(42), PropertyAttribute::DONT_ENUM));

    Object *notAPrototype = Object::createPlainObject();
    Class *child = Class::create("Child", global, notAPrototype, nullptr);
    EXPECT_FALSE(child->install());
    notAPrototype->decRef();
}

} // namespace
} // namespace se
