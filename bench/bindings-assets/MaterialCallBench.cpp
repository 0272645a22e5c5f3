// Cost of Material.setPropertyVec4 through the generated assets module against a raw V8
// FunctionTemplate callback that converts the same arguments (a name, then a bound Vec4 or a
// plain object) and calls the same member on a material of its own, in one isolate and one run.
// Each Ratio_<case> iteration runs a script loop of CALLS_PER_LOOP calls on both sides in turn and
// reports raw_ns, gen_ns (per call) and ratio = gen / raw. The materials have no passes, so the
// member does the same small work on both sides; its warning is below the log level.
#include <benchmark/benchmark.h>
#include <v8.h>

#include <string>

#include "bindings/auto/jsb_assets_auto.h"
#include "bindings/auto/jsb_orvix_auto.h"
#include "script/jswrapper/v8/ObjectWrap.h"
#include "script/jswrapper/v8/SeApi.h"
#include "scene/Material.h"
#include "support/ScriptLoopEngine.h"

namespace {

constexpr int CALLS_PER_LOOP = 1000;

// --- the baseline: the same conversions and call straight on V8 ---
float numberOf(v8::Local<v8::Context> context, v8::Local<v8::Object> obj, const char *key) {
    v8::Local<v8::Value> v;
    if (!obj->Get(context, v8::String::NewFromUtf8(context->GetIsolate(), key).ToLocalChecked()).ToLocal(&v)) return 0;
    return v->IsNumber() ? static_cast<float>(v.As<v8::Number>()->Value()) : 0.0F;
}

bool rawVec4(v8::Local<v8::Context> context, v8::Local<v8::Value> value, ox::Vec4 *out) {
    if (!value->IsObject()) return false;
    v8::Local<v8::Object> obj = value.As<v8::Object>();
    if (obj->InternalFieldCount() == 1) {
        auto *bound = static_cast<se::Object *>(se::ObjectWrap::unwrap(obj, 0));
        const auto *vec = bound ? static_cast<const ox::Vec4 *>(bound->getPrivateData()) : nullptr;
        if (!vec) return false;
        *out = *vec;
        return true;
    }
    *out = ox::Vec4(numberOf(context, obj, "x"), numberOf(context, obj, "y"), numberOf(context, obj, "z"),
                    numberOf(context, obj, "w"));
    return true;
}

void rawCtor(const v8::FunctionCallbackInfo<v8::Value> &info) {
    static ox::IntrusivePtr<ox::Material> material(new ox::Material()); // one instance is made
    info.This()->SetAlignedPointerInInternalField(0, material.get());
}

void rawSetPropertyVec4(const v8::FunctionCallbackInfo<v8::Value> &info) {
    v8::Local<v8::Object> self = info.This();
    if (self->InternalFieldCount() != 1 || info.Length() != 2) return;
    auto *material = static_cast<ox::Material *>(self->GetAlignedPointerFromInternalField(0));
    v8::Local<v8::Context> context = info.GetIsolate()->GetCurrentContext();
    v8::String::Utf8Value name(info.GetIsolate(), info[0]);
    ox::Vec4 value;
    if (!material || !*name || !rawVec4(context, info[1], &value)) return;
    material->setPropertyVec4(std::string(*name, name.length()), value);
}

void registerRaw(v8::Isolate *isolate, v8::Local<v8::Context> context) {
    v8::Local<v8::FunctionTemplate> tmpl = v8::FunctionTemplate::New(isolate, rawCtor);
    tmpl->InstanceTemplate()->SetInternalFieldCount(1);
    tmpl->PrototypeTemplate()->Set(isolate, "setPropertyVec4", v8::FunctionTemplate::New(isolate, rawSetPropertyVec4));
    context->Global()
        ->Set(context, v8::String::NewFromUtf8Literal(isolate, "RawMaterial"),
              tmpl->GetFunction(context).ToLocalChecked())
        .Check();
}

// One loop function per case and side, so that each call site sees one receiver kind.
const char *const LOOPS = R"(
function makeLoops(M) {
  const m = new M();
  const bound = new jsb.Vec4(1, 2, 3, 4);
  return {
    bound(n) { for (let i = 0; i < n; ++i) m.setPropertyVec4('tint', bound); return 0; },
    plain(n) { for (let i = 0; i < n; ++i) m.setPropertyVec4('tint', {x: i, y: 1, z: 2, w: 3}); return 0; },
  };
}
var loops = {Raw: ownLiterals(makeLoops)(RawMaterial), Gen: ownLiterals(makeLoops)(jsb.Material)};
)";

void runInterleaved(benchmark::State &state, const char *loop) {
    static const char *const kinds[2] = {"Raw", "Gen"};
    static const char *const counters[2] = {"raw_ns", "gen_ns"};
    static ox::bench::ScriptLoopEngine engine({register_all_orvix, register_all_assets}, registerRaw, LOOPS);
    engine.runInterleaved(state, kinds, counters, loop, CALLS_PER_LOOP);
}

void Ratio_boundVec4(benchmark::State &state) { runInterleaved(state, "bound"); }
void Ratio_plainObject(benchmark::State &state) { runInterleaved(state, "plain"); }
BENCHMARK(Ratio_boundVec4);
BENCHMARK(Ratio_plainObject);

} // namespace
