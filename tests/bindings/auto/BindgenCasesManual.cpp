// The hand-written members the generator tests' declarations name.
#include "bindings/auto/jsb_bgcases_manual_auto.h"
#include "bindings/auto/jsb_bgderived_manual_auto.h"

#include <v8.h>

#include "bindings/auto/BindgenCases.h"
#include "bindings/auto/jsb_bgcases_auto.h"
#include "bindings/auto/jsb_bgderived_auto.h"
#include "script/jswrapper/v8/HandleObject.h"
#include "script/jswrapper/v8/Object.h"
#include "script/jswrapper/v8/ScriptEngine.h"
#include "script/jswrapper/v8/State.h"
#include "bindings/manual/internal/FastReceiver.h"

namespace ox::bgtest {

namespace {
template <typename T>
T *nativeOf(se::State &s) {
    return static_cast<T *>(s.nativeThis());
}
} // namespace

bool doubledGet(se::State &s) {
    if (auto *c = nativeOf<Counter>(s)) s.result().setInt32(c->value * 2);
    return true;
}

bool doubledSet(se::State &s) {
    if (auto *c = nativeOf<Counter>(s)) c->value = s.argList()[0].toInt32() / 2;
    return true;
}

bool limitGet(se::State &s) {
    s.result().setInt32(99);
    return true;
}

se::Value tableValue() {
    se::HandleObject table(se::Object::createPlainObject());
    table->setProperty("rows", se::Value(3));
    return se::Value(table.get());
}

// sum(a, b): false (a reported failure) unless both are numbers.
bool counterSum(se::State &s) {
    const auto &args = s.argList();
    if (args.size() != 2 || !args[0].isNumber() || !args[1].isNumber()) return false;
    auto *c = nativeOf<Counter>(s);
    s.result().setInt32((c ? c->value : 0) + args[0].toInt32() + args[1].toInt32());
    return true;
}

void counterRawValue(const v8::FunctionCallbackInfo<v8::Value> &info) {
    auto *c = jsb_internal::fastReceiver<Counter>(info.This(), __jsb_ox_bgtest_Counter_class);
    info.GetReturnValue().Set(c ? c->value + 1000 : -1);
}

bool counterVersion(se::State &s) {
    s.result().setString("v1");
    return true;
}

// The fast paths answer a marker for one case and leave the rest to the generated members.
void valueFast(const v8::FunctionCallbackInfo<v8::Value> &info) {
    auto *c = jsb_internal::fastReceiver<Counter>(info.This(), __jsb_ox_bgtest_Counter_class);
    if (c && c->value == 77) {
        info.GetReturnValue().Set(-77);
        return;
    }
    SE_ENTRY(js_ox_bgtest_Counter_value_get)(info);
}

void selfFast(const v8::FunctionCallbackInfo<v8::Value> &info) {
    if (info.Length() == 1) {
        info.GetReturnValue().Set(v8::String::NewFromUtf8Literal(info.GetIsolate(), "fast"));
        return;
    }
    SE_ENTRY(js_ox_bgtest_Counter_self)(info);
}

bool bumpsGet(se::State &s) {
    if (auto *d = nativeOf<Derived>(s)) s.result().setInt32(d->value / 100);
    return true;
}

se::Value kindValue() { return se::Value("derived"); }

void bumpFast(const v8::FunctionCallbackInfo<v8::Value> &info) {
    if (info.Length() == 1) {
        info.GetReturnValue().Set(v8::String::NewFromUtf8Literal(info.GetIsolate(), "fast bump"));
        return;
    }
    SE_ENTRY(js_ox_bgtest_Derived_bump)(info);
}

bool derivedFirst(se::State &s) {
    s.result().setString("first");
    return true;
}

bool derivedReset(se::State &s) {
    if (auto *d = nativeOf<Derived>(s)) d->value = 0;
    return true;
}

bool derivedDescribe(se::State &s) {
    s.result().setString("a counter that bumps");
    return true;
}

bool derivedExtras(se::Object *global) {
    return global->setProperty("bgDerivedExtras", se::Value(true));
}

} // namespace ox::bgtest
