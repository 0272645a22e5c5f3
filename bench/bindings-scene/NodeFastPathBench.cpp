// Cost of moving a node and reading its world matrix from script through the node's fast
// functions (numbers in and out through the float array script hands over) against a raw V8
// FunctionTemplate callback that takes the position as number arguments, makes the same native
// calls and writes the matrix into the same kind of array. Each Ratio_ iteration runs, on both
// sides in turn, a script loop over 10,000 nodes (position set, then world matrix read) and
// reports raw_ns, fast_ns (per node) and ratio = fast / raw. The generated members do the same
// work with number arguments (position set, then the world transform brought up to date; they
// have no matrix read): generated_ns and ratio = generated / raw.
#include <benchmark/benchmark.h>
#include <v8.h>

#include <cstring>

#include "bindings/auto/jsb_assets_auto.h"
#include "bindings/auto/jsb_geometry_auto.h"
#include "bindings/auto/jsb_gfx_auto.h"
#include "bindings/auto/jsb_gi_auto.h"
#include "bindings/auto/jsb_orvix_auto.h"
#include "bindings/auto/jsb_scene_auto.h"
#include "script/jswrapper/v8/SeApi.h"
#include "bindings/auto/jsb_scene_manual_auto.h"
#include "core/scene-graph/Node.h"
#include "scene/SceneServices.h"
#include "support/ScriptLoopEngine.h"

namespace {

constexpr int NODES = 10000;

// --- the baseline: numbers as arguments, the matrix into an array handed over once ---
float *rawOut = nullptr;

void rawCtor(const v8::FunctionCallbackInfo<v8::Value> &info) {
    auto *node = new ox::Node();
    node->addRef(); // the benchmark's nodes live for the process
    info.This()->SetAlignedPointerInInternalField(0, node);
}

ox::Node *rawNode(const v8::FunctionCallbackInfo<v8::Value> &info) {
    v8::Local<v8::Object> self = info.This();
    return self->InternalFieldCount() == 1 ? static_cast<ox::Node *>(self->GetAlignedPointerFromInternalField(0)) : nullptr;
}

void rawSetPosition(const v8::FunctionCallbackInfo<v8::Value> &info) {
    ox::Node *node = rawNode(info);
    if (!node || info.Length() != 3) return;
    v8::Local<v8::Context> context = info.GetIsolate()->GetCurrentContext();
    node->setPositionInternal(static_cast<float>(info[0]->NumberValue(context).FromMaybe(0)),
                              static_cast<float>(info[1]->NumberValue(context).FromMaybe(0)),
                              static_cast<float>(info[2]->NumberValue(context).FromMaybe(0)), true);
}

void rawGetWorldMatrix(const v8::FunctionCallbackInfo<v8::Value> &info) {
    ox::Node *node = rawNode(info);
    if (node && rawOut) std::memcpy(rawOut, node->getWorldMatrix().m, sizeof(float) * 16);
}

void rawSetOut(const v8::FunctionCallbackInfo<v8::Value> &info) {
    if (info.Length() == 1 && info[0]->IsArrayBuffer()) {
        rawOut = static_cast<float *>(info[0].As<v8::ArrayBuffer>()->GetBackingStore()->Data());
    }
}

void registerRaw(v8::Isolate *isolate, v8::Local<v8::Context> context) {
    v8::Local<v8::FunctionTemplate> tmpl = v8::FunctionTemplate::New(isolate, rawCtor);
    tmpl->InstanceTemplate()->SetInternalFieldCount(1);
    tmpl->PrototypeTemplate()->Set(isolate, "setPosition", v8::FunctionTemplate::New(isolate, rawSetPosition));
    tmpl->PrototypeTemplate()->Set(isolate, "getWorldMatrix", v8::FunctionTemplate::New(isolate, rawGetWorldMatrix));
    tmpl->Set(isolate, "setOut", v8::FunctionTemplate::New(isolate, rawSetOut));
    context->Global()
        ->Set(context, v8::String::NewFromUtf8Literal(isolate, "RawNode"), tmpl->GetFunction(context).ToLocalChecked())
        .Check();
}

const char *const LOOPS = R"(
function makeNodes(M, count) { const list = []; for (let i = 0; i < count; ++i) list.push(new M()); return list; }
const rawNodes = makeNodes(RawNode, 10000), fastNodes = makeNodes(jsb.Node, 10000);
const rawBuffer = new ArrayBuffer(72), fastBuffer = new ArrayBuffer(72);
RawNode.setOut(rawBuffer); jsb.Node._setTempFloatArray(fastBuffer);
const rawF = new Float32Array(rawBuffer), fastF = new Float32Array(fastBuffer);
var loops = {
  Raw: { move(n) { let s = 0; for (let i = 0; i < n; ++i) { const node = rawNodes[i];
           node.setPosition(i, 1, 2); node.getWorldMatrix(); s += rawF[12]; } return s; } },
  Fast: { move(n) { let s = 0; for (let i = 0; i < n; ++i) { const node = fastNodes[i];
           fastF[0] = 3; fastF[1] = i; fastF[2] = 1; fastF[3] = 2; node._setPosition(); node._getWorldMatrix(); s += fastF[12]; }
           return s; } },
  Generated: { move(n) { let s = 0; for (let i = 0; i < n; ++i) { const node = fastNodes[i];
           node.setPositionForJS(i, 1, 2); node.updateWorldTransform(); s += i; } return s; } },
};
)";

void runInterleaved(benchmark::State &state, const char *const kinds[2], const char *const counters[2],
                    const char *loop) {
    // The scene classes' services come before the modules that register them.
    static ox::bench::ScriptLoopEngine engine = [] {
        ox::scene::installSceneServices();
        return ox::bench::ScriptLoopEngine({register_all_orvix, register_all_gfx, register_all_assets,
                                            register_all_geometry, register_all_scene, register_all_gi,
                                            register_all_scene_manual},
                                           registerRaw, LOOPS);
    }();
    engine.runInterleaved(state, kinds, counters, loop, NODES);
}

void Ratio_setPositionThenWorldMatrix(benchmark::State &state) {
    static const char *const kinds[2] = {"Raw", "Fast"};
    static const char *const counters[2] = {"raw_ns", "fast_ns"};
    runInterleaved(state, kinds, counters, "move");
}
BENCHMARK(Ratio_setPositionThenWorldMatrix);

void Ratio_generatedSetPositionThenWorldTransform(benchmark::State &state) {
    static const char *const kinds[2] = {"Raw", "Generated"};
    static const char *const counters[2] = {"raw_ns", "generated_ns"};
    runInterleaved(state, kinds, counters, "move");
}
BENCHMARK(Ratio_generatedSetPositionThenWorldTransform);

} // namespace
