// Conversion costs that bindings pay per call: handing a native pointer to script when its
// script object exists against making one, and reading math values from bound instances
// against reading them from plain objects.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bindings/conversions/jsb_conversions.h"
#include "script/jswrapper/v8/SeApi.h"

namespace {

se::Class *gVec3Class = nullptr;
se::Class *gMat4Class = nullptr;

template <typename T>
bool construct(se::State &s) {
    s.receiver()->setPrivateObject(new se::SharedPtrPrivateObject<T>(std::make_shared<T>()));
    return true;
}
bool finalize(se::State & /*s*/) { return true; }
SE_BIND_FINALIZE_FUNC(finalize)
bool constructVec3(se::State &s) { return construct<ox::Vec3>(s); }
SE_BIND_CTOR(constructVec3, gVec3Class, finalize)
bool constructMat4(se::State &s) { return construct<ox::Mat4>(s); }
SE_BIND_CTOR(constructMat4, gMat4Class, finalize)

bool registerClasses(se::Object *global) {
    gVec3Class = se::Class::create("Vec3", global, nullptr, SE_ENTRY(constructVec3));
    gVec3Class->install();
    JSBClassType::registerClass<ox::Vec3>(gVec3Class);
    gMat4Class = se::Class::create("Mat4", global, nullptr, SE_ENTRY(constructMat4));
    gMat4Class->install();
    JSBClassType::registerClass<ox::Mat4>(gMat4Class);
    return true;
}

se::ScriptEngine *engine() {
    static se::ScriptEngine *instance = [] {
        auto *e = new se::ScriptEngine();
        e->addRegisterCallback(registerClasses);
        e->start();
        return e;
    }();
    return instance;
}

se::Value eval(const char *text) {
    se::Value v;
    engine()->evalString(text, 0, &v);
    return v;
}

void BM_PtrToSe_Existing(benchmark::State &state) {
    engine();
    ox::Vec3 member(1, 2, 3);
    se::Value keep;
    nativevalue_to_se(&member, &keep, nullptr);
    se::Value out;
    for (auto _ : state) {
        nativevalue_to_se(&member, &out, nullptr);
        benchmark::DoNotOptimize(out.toObject());
    }
}
BENCHMARK(BM_PtrToSe_Existing);

// Every iteration a pointer that has no script object yet.
constexpr int64_t NEW_OBJECTS = 200000;
void BM_PtrToSe_New(benchmark::State &state) {
    engine();
    std::vector<ox::Vec3> members(NEW_OBJECTS);
    size_t i = 0;
    se::Value out;
    for (auto _ : state) {
        nativevalue_to_se(&members[i++], &out, nullptr);
        benchmark::DoNotOptimize(out.toObject());
    }
    out.setUndefined();
    engine()->garbageCollect();
    engine()->mainLoopUpdate();
}
BENCHMARK(BM_PtrToSe_New)->Iterations(NEW_OBJECTS);

template <typename T>
void convertLoop(benchmark::State &state, const char *script) {
    engine();
    se::Value value = eval(script);
    T target;
    for (auto _ : state) {
        sevalue_to_native(value, &target);
        benchmark::DoNotOptimize(target);
    }
}

void BM_Vec3_FromBound(benchmark::State &state) { convertLoop<ox::Vec3>(state, "new Vec3()"); }
void BM_Vec3_FromPlain(benchmark::State &state) { convertLoop<ox::Vec3>(state, "({x: 1, y: 2, z: 3})"); }
void BM_Mat4_FromBound(benchmark::State &state) { convertLoop<ox::Mat4>(state, "new Mat4()"); }
void BM_Mat4_FromPlain(benchmark::State &state) {
    convertLoop<ox::Mat4>(state, "var m = {}; for (let i = 0; i < 16; ++i) m['m' + String(i).padStart(2, '0')] = i; m");
}
BENCHMARK(BM_Vec3_FromBound);
BENCHMARK(BM_Vec3_FromPlain);
BENCHMARK(BM_Mat4_FromBound);
BENCHMARK(BM_Mat4_FromPlain);

} // namespace
