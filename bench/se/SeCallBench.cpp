// Cost of one bound native call from script (through se::Class and the call wrappers) against a
// raw V8 FunctionTemplate callback doing the same native work, in the same isolate and run.
// Each iteration runs a script loop of CALLS_PER_LOOP calls. Ratio_<case> runs both loops in turn
// and reports se_ns / raw_ns; Raw_ and Se_ time each side alone.
#include <benchmark/benchmark.h>
#include <v8.h>

#include <memory>
#include <string>

#include "script/jswrapper/v8/SeApi.h"
#include "support/InterleavedLoops.h"

namespace {

constexpr int CALLS_PER_LOOP = 1000;

struct Counter {
    double value = 0;
};

// --- bound through the script layer ---
se::Class *gSeClass = nullptr;

bool seCtor(se::State &s) {
    s.receiver()->setPrivateObject(new se::SharedPtrPrivateObject<Counter>(std::make_shared<Counter>()));
    return true;
}
bool seFinalize(se::State &) { return true; }
SE_BIND_FINALIZE_FUNC(seFinalize)
SE_BIND_CTOR(seCtor, gSeClass, seFinalize)

bool seM0(se::State &s) {
    auto *c = static_cast<Counter *>(s.nativeThis());
    if (!c) return false;
    s.result().setDouble(++c->value);
    return true;
}
SE_BIND_FUNC(seM0)

bool seSum(se::State &s) {
    auto *c = static_cast<Counter *>(s.nativeThis());
    if (!c) return false;
    double total = c->value;
    for (const se::Value &arg : s.argList()) total += arg.toDouble();
    s.result().setDouble(total);
    return true;
}
SE_BIND_FUNC(seSum)

bool seGet(se::State &s) {
    auto *c = static_cast<Counter *>(s.nativeThis());
    if (!c) return false;
    s.result().setDouble(c->value);
    return true;
}
SE_BIND_PROP_GET(seGet)

bool seSet(se::State &s) {
    auto *c = static_cast<Counter *>(s.nativeThis());
    if (!c) return false;
    c->value = s.argList()[0].toDouble();
    return true;
}
SE_BIND_PROP_SET(seSet)

bool registerSe(se::Object *global) {
    se::Class *cls = se::Class::create("SeCounter", global, nullptr, SE_ENTRY(seCtor));
    cls->defineFunction("m0", SE_ENTRY(seM0));
    cls->defineFunction("m3", SE_ENTRY(seSum));
    cls->defineFunction("m20", SE_ENTRY(seSum));
    cls->defineProperty("v", SE_ENTRY(seGet), SE_ENTRY(seSet));
    cls->defineFinalizeFunction(SE_ENTRY(seFinalize));
    cls->install();
    gSeClass = cls;
    return true;
}

// --- the raw baseline: the same work straight on V8 ---
Counter *rawThis(const v8::FunctionCallbackInfo<v8::Value> &info) {
    v8::Local<v8::Object> self = info.This();
    if (self->InternalFieldCount() != 1) return nullptr;
    return static_cast<Counter *>(self->GetAlignedPointerFromInternalField(0));
}

double rawNumber(v8::Local<v8::Value> v) { return v->IsNumber() ? v.As<v8::Number>()->Value() : 0.0; }

void rawCtor(const v8::FunctionCallbackInfo<v8::Value> &info) {
    static Counter counter; // one instance is made
    info.This()->SetAlignedPointerInInternalField(0, &counter);
}

void rawM0(const v8::FunctionCallbackInfo<v8::Value> &info) {
    if (Counter *c = rawThis(info)) info.GetReturnValue().Set(++c->value);
}

void rawSum(const v8::FunctionCallbackInfo<v8::Value> &info) {
    Counter *c = rawThis(info);
    if (!c) return;
    double total = c->value;
    for (int i = 0; i < info.Length(); ++i) total += rawNumber(info[i]);
    info.GetReturnValue().Set(total);
}

void rawGet(const v8::FunctionCallbackInfo<v8::Value> &info) {
    if (Counter *c = rawThis(info)) info.GetReturnValue().Set(c->value);
}

void rawSet(const v8::FunctionCallbackInfo<v8::Value> &info) {
    if (Counter *c = rawThis(info)) c->value = rawNumber(info[0]);
}

void registerRaw(v8::Isolate *isolate, v8::Local<v8::Context> context) {
    v8::Local<v8::FunctionTemplate> tmpl = v8::FunctionTemplate::New(isolate, rawCtor);
    tmpl->InstanceTemplate()->SetInternalFieldCount(1);
    v8::Local<v8::ObjectTemplate> proto = tmpl->PrototypeTemplate();
    proto->Set(isolate, "m0", v8::FunctionTemplate::New(isolate, rawM0));
    proto->Set(isolate, "m3", v8::FunctionTemplate::New(isolate, rawSum));
    proto->Set(isolate, "m20", v8::FunctionTemplate::New(isolate, rawSum));
    proto->SetAccessorProperty(v8::String::NewFromUtf8Literal(isolate, "v"), v8::FunctionTemplate::New(isolate, rawGet),
                               v8::FunctionTemplate::New(isolate, rawSet));
    context->Global()
        ->Set(context, v8::String::NewFromUtf8Literal(isolate, "RawCounter"), tmpl->GetFunction(context).ToLocalChecked())
        .Check();
}

// The loops, one function per case and class, so that each call site sees one receiver kind.
const char *const LOOPS = R"(
function makeLoops(C) {
  const o = new C();
  return {
    m0(n) { let s = 0; for (let i = 0; i < n; ++i) s += o.m0(); return s; },
    m3(n) { let s = 0; for (let i = 0; i < n; ++i) s += o.m3(i, 1, 2); return s; },
    m20(n) { let s = 0; for (let i = 0; i < n; ++i) s += o.m20(i, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19); return s; },
    get(n) { let s = 0; for (let i = 0; i < n; ++i) s += o.v; return s; },
    set(n) { for (let i = 0; i < n; ++i) o.v = i; return o.v; },
  };
}
var loops = { Se: ownLiterals(makeLoops)(SeCounter), Raw: ownLiterals(makeLoops)(RawCounter) };
)";

class BenchEngine {
public:
    static BenchEngine &get() {
        static BenchEngine instance;
        return instance;
    }

    void runLoop(benchmark::State &state, const char *kind, const char *loop) {
        v8::Isolate *isolate = _engine->getIsolate();
        v8::HandleScope scope(isolate);
        v8::Local<v8::Context> context = _engine->_getContext();
        v8::Local<v8::Object> group;
        v8::Local<v8::Function> fn = ox::bench::loopFunction(isolate, context, kind, loop, &group);
        v8::Local<v8::Value> argv[] = {v8::Integer::New(isolate, CALLS_PER_LOOP)};
        for (auto _ : state) {
            v8::HandleScope iteration(isolate);
            benchmark::DoNotOptimize(fn->Call(context, group, 1, argv).ToLocalChecked());
        }
        state.SetItemsProcessed(state.iterations() * CALLS_PER_LOOP);
        // calls / 1e9 per second, inverted: nanoseconds per call.
        state.counters["ns_per_call"] = benchmark::Counter(static_cast<double>(state.iterations()) * CALLS_PER_LOOP * 1e-9,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        _engine->mainLoopUpdate();
    }

    void runInterleaved(benchmark::State &state, const char *loop) {
        static const char *const kinds[2] = {"Raw", "Se"};
        static const char *const counters[2] = {"raw_ns", "se_ns"};
        v8::HandleScope scope(_engine->getIsolate());
        ox::bench::runInterleavedLoops(state, _engine->getIsolate(), _engine->_getContext(), kinds, counters, loop,
                                       CALLS_PER_LOOP);
        _engine->mainLoopUpdate();
    }

private:
    BenchEngine() : _engine(std::make_unique<se::ScriptEngine>()) {
        _engine->addRegisterCallback(registerSe);
        ox::bench::optimiseOnTheCallingThread();
        _engine->start();
        v8::Isolate *isolate = _engine->getIsolate();
        v8::HandleScope scope(isolate);
        v8::Local<v8::Context> context = _engine->_getContext();
        registerRaw(isolate, context);
        ox::bench::runLoopScript(isolate, context, LOOPS);
    }
    std::unique_ptr<se::ScriptEngine> _engine;
};

#define SE_CALL_BENCH(loop)                                                                         \
    void Se_##loop(benchmark::State &state) { BenchEngine::get().runLoop(state, "Se", #loop); }   \
    void Raw_##loop(benchmark::State &state) { BenchEngine::get().runLoop(state, "Raw", #loop); } \
    void Ratio_##loop(benchmark::State &state) { BenchEngine::get().runInterleaved(state, #loop); } \
    BENCHMARK(Raw_##loop);                                                                          \
    BENCHMARK(Se_##loop);                                                                           \
    BENCHMARK(Ratio_##loop);

SE_CALL_BENCH(m0)
SE_CALL_BENCH(m3)
SE_CALL_BENCH(m20)
SE_CALL_BENCH(get)
SE_CALL_BENCH(set)

} // namespace
