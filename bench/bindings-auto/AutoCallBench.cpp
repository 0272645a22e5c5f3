// Cost of a generated binding (bench.Point from benchpoint.toml) against a raw V8 FunctionTemplate
// callback doing the same native work on the same kind of object, in one isolate and one run.
// Each Ratio_<case> iteration runs a script loop of CALLS_PER_LOOP calls on both sides in turn and
// reports raw_ns, gen_ns (per call) and ratio = gen / raw.
#include <benchmark/benchmark.h>
#include <v8.h>


#include "BenchPoint.h"
#include "bindings/auto/jsb_benchpoint_auto.h"
#include "script/jswrapper/v8/SeApi.h"
#include "support/ScriptLoopEngine.h"

namespace {

using ox::benchpt::Point;

constexpr int CALLS_PER_LOOP = 1000;

// --- the baseline: the same operations straight on V8 ---
Point *rawThis(const v8::FunctionCallbackInfo<v8::Value> &info) {
    v8::Local<v8::Object> self = info.This();
    if (self->InternalFieldCount() != 1) return nullptr;
    return static_cast<Point *>(self->GetAlignedPointerFromInternalField(0));
}

float rawFloat(v8::Local<v8::Value> v) {
    return v->IsNumber() ? static_cast<float>(v.As<v8::Number>()->Value()) : 0.0F;
}

void rawCtor(const v8::FunctionCallbackInfo<v8::Value> &info) {
    static Point point; // one instance is made
    info.This()->SetAlignedPointerInInternalField(0, &point);
}

void rawLength(const v8::FunctionCallbackInfo<v8::Value> &info) {
    if (Point *p = rawThis(info)) info.GetReturnValue().Set(static_cast<double>(p->lengthSquared()));
}

void rawScale(const v8::FunctionCallbackInfo<v8::Value> &info) {
    if (Point *p = rawThis(info); p && info.Length() == 1) p->scale(rawFloat(info[0]));
}

void rawAdd(const v8::FunctionCallbackInfo<v8::Value> &info) {
    if (Point *p = rawThis(info); p && info.Length() == 3) p->add(rawFloat(info[0]), rawFloat(info[1]), rawFloat(info[2]));
}

void rawGetX(const v8::FunctionCallbackInfo<v8::Value> &info) {
    if (Point *p = rawThis(info)) info.GetReturnValue().Set(static_cast<double>(p->x));
}

void rawSetX(const v8::FunctionCallbackInfo<v8::Value> &info) {
    if (Point *p = rawThis(info)) p->x = rawFloat(info[0]);
}

void registerRaw(v8::Isolate *isolate, v8::Local<v8::Context> context) {
    v8::Local<v8::FunctionTemplate> tmpl = v8::FunctionTemplate::New(isolate, rawCtor);
    tmpl->InstanceTemplate()->SetInternalFieldCount(1);
    v8::Local<v8::ObjectTemplate> proto = tmpl->PrototypeTemplate();
    proto->Set(isolate, "lengthSquared", v8::FunctionTemplate::New(isolate, rawLength));
    proto->Set(isolate, "scale", v8::FunctionTemplate::New(isolate, rawScale));
    proto->Set(isolate, "add", v8::FunctionTemplate::New(isolate, rawAdd));
    proto->SetAccessorProperty(v8::String::NewFromUtf8Literal(isolate, "x"), v8::FunctionTemplate::New(isolate, rawGetX),
                               v8::FunctionTemplate::New(isolate, rawSetX));
    context->Global()
        ->Set(context, v8::String::NewFromUtf8Literal(isolate, "RawPoint"), tmpl->GetFunction(context).ToLocalChecked())
        .Check();
}

// One loop function per case and side, so that each call site sees one receiver kind.
const char *const LOOPS = R"(
function makeLoops(P) {
  const p = new P();
  return {
    m0(n) { let s = 0; for (let i = 0; i < n; ++i) s += p.lengthSquared(); return s; },
    m1(n) { for (let i = 0; i < n; ++i) p.scale(1); return 0; },
    m3(n) { for (let i = 0; i < n; ++i) p.add(i, 1, -i); return 0; },
    get(n) { let s = 0; for (let i = 0; i < n; ++i) s += p.x; return s; },
    set(n) { for (let i = 0; i < n; ++i) p.x = i; return 0; },
  };
}
var loops = {Raw: ownLiterals(makeLoops)(RawPoint), Gen: ownLiterals(makeLoops)(bench.Point)};
)";

void runInterleaved(benchmark::State &state, const char *loop) {
    static const char *const kinds[2] = {"Raw", "Gen"};
    static const char *const counters[2] = {"raw_ns", "gen_ns"};
    static ox::bench::ScriptLoopEngine engine({register_all_benchpoint}, registerRaw, LOOPS);
    engine.runInterleaved(state, kinds, counters, loop, CALLS_PER_LOOP);
}

void Ratio_method0(benchmark::State &state) { runInterleaved(state, "m0"); }
void Ratio_method1(benchmark::State &state) { runInterleaved(state, "m1"); }
void Ratio_method3(benchmark::State &state) { runInterleaved(state, "m3"); }
void Ratio_getter(benchmark::State &state) { runInterleaved(state, "get"); }
void Ratio_setter(benchmark::State &state) { runInterleaved(state, "set"); }
BENCHMARK(Ratio_method0);
BENCHMARK(Ratio_method1);
BENCHMARK(Ratio_method3);
BENCHMARK(Ratio_getter);
BENCHMARK(Ratio_setter);

} // namespace
