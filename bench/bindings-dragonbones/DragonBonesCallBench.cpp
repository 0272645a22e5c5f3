// Cost of armature.getBone(name) followed by bone.global.x through the DragonBones script modules
// against raw V8 FunctionTemplate callbacks that do the same: convert the name, look the bone up
// on the same armature, hand out one cached script object per bone and per transform, and read the
// float. Each Ratio_<case> iteration runs a script loop of CALLS_PER_LOOP look-ups on both sides in
// turn and reports raw_ns, gen_ns (per look-up) and ratio = gen / raw.
#include <benchmark/benchmark.h>
#include <v8.h>

#include <string>
#include <unordered_map>

#include "bindings/auto/jsb_dragonbones_auto.h"
#include "bindings/auto/jsb_editor_support_auto.h"
#include "script/jswrapper/v8/Object.h"
#include "script/jswrapper/v8/ObjectWrap.h"
#include "bindings/auto/jsb_dragonbones_manual_auto.h"
#include "layers/dragonbones/Armature.h"
#include "layers/dragonbones/Bone.h"
#include "support/ScriptLoopEngine.h"

namespace {

constexpr int CALLS_PER_LOOP = 1000;

// --- the baseline: the same look-ups and conversions straight on V8 ---
struct RawTemplates {
    v8::Global<v8::FunctionTemplate> bone;
    v8::Global<v8::FunctionTemplate> transform;
    std::unordered_map<const void *, v8::Global<v8::Object>> objects; // one script object per native one
};
// Never destroyed: its handles must not be reset after the isolate, which the engine ends first.
RawTemplates &raw() {
    static auto *templates = new RawTemplates();
    return *templates;
}

v8::Local<v8::Value> rawObject(v8::Isolate *isolate, const v8::Global<v8::FunctionTemplate> &tmpl, void *native) {
    if (!native) return v8::Null(isolate);
    auto &slot = raw().objects[native];
    if (slot.IsEmpty()) {
        v8::Local<v8::Context> context = isolate->GetCurrentContext();
        v8::Local<v8::Object> obj =
            tmpl.Get(isolate)->InstanceTemplate()->NewInstance(context).ToLocalChecked();
        obj->SetAlignedPointerInInternalField(0, native);
        slot.Reset(isolate, obj);
    }
    return slot.Get(isolate);
}

void rawArmatureCtor(const v8::FunctionCallbackInfo<v8::Value> &info) {
    // Takes the armature of a bound Armature object.
    void *armature = nullptr;
    if (info.Length() == 1 && info[0]->IsObject() && info[0].As<v8::Object>()->InternalFieldCount() == 1) {
        auto *bound = static_cast<se::Object *>(se::ObjectWrap::unwrap(info[0].As<v8::Object>(), 0));
        armature = bound ? bound->getPrivateData() : nullptr;
    }
    info.This()->SetAlignedPointerInInternalField(0, armature);
}

void rawGetBone(const v8::FunctionCallbackInfo<v8::Value> &info) {
    v8::Local<v8::Object> self = info.This();
    if (self->InternalFieldCount() != 1 || info.Length() != 1) return;
    auto *armature = static_cast<dragonBones::Armature *>(self->GetAlignedPointerFromInternalField(0));
    v8::String::Utf8Value name(info.GetIsolate(), info[0]);
    if (!armature || !*name) return;
    dragonBones::Bone *bone = armature->getBone(std::string(*name, name.length()));
    info.GetReturnValue().Set(rawObject(info.GetIsolate(), raw().bone, bone));
}

void rawGlobal(v8::Local<v8::Name> /*name*/, const v8::PropertyCallbackInfo<v8::Value> &info) {
    v8::Local<v8::Object> self = info.This();
    if (self->InternalFieldCount() != 1) return;
    auto *bone = static_cast<dragonBones::Bone *>(self->GetAlignedPointerFromInternalField(0));
    if (bone) info.GetReturnValue().Set(rawObject(info.GetIsolate(), raw().transform, &bone->global));
}

void rawX(v8::Local<v8::Name> /*name*/, const v8::PropertyCallbackInfo<v8::Value> &info) {
    v8::Local<v8::Object> self = info.This();
    if (self->InternalFieldCount() != 1) return;
    auto *transform = static_cast<dragonBones::Transform *>(self->GetAlignedPointerFromInternalField(0));
    if (transform) info.GetReturnValue().Set(static_cast<double>(transform->x));
}

void registerRaw(v8::Isolate *isolate, v8::Local<v8::Context> context) {
    v8::Local<v8::FunctionTemplate> armature = v8::FunctionTemplate::New(isolate, rawArmatureCtor);
    armature->InstanceTemplate()->SetInternalFieldCount(1);
    armature->PrototypeTemplate()->Set(isolate, "getBone", v8::FunctionTemplate::New(isolate, rawGetBone));
    v8::Local<v8::FunctionTemplate> bone = v8::FunctionTemplate::New(isolate);
    bone->InstanceTemplate()->SetInternalFieldCount(1);
    bone->PrototypeTemplate()->SetAccessor(v8::String::NewFromUtf8Literal(isolate, "global"), rawGlobal);
    v8::Local<v8::FunctionTemplate> transform = v8::FunctionTemplate::New(isolate);
    transform->InstanceTemplate()->SetInternalFieldCount(1);
    transform->PrototypeTemplate()->SetAccessor(v8::String::NewFromUtf8Literal(isolate, "x"), rawX);
    raw().bone.Reset(isolate, bone);
    raw().transform.Reset(isolate, transform);
    context->Global()
        ->Set(context, v8::String::NewFromUtf8Literal(isolate, "RawArmature"), armature->GetFunction(context).ToLocalChecked())
        .Check();
}

// One armature of ten bones, built by the engine's factory; both sides read the same armature.
const char *const LOOPS = R"(
var bones = [{name: 'root'}];
for (var i = 1; i < 10; ++i) bones.push({name: 'b' + i, parent: 'b' + (i - 1) === 'b0' ? 'root' : 'b' + (i - 1), transform: {x: i}});
var factory = dragonBones.OXFactory.getFactory();
factory.parseDragonBonesData(JSON.stringify({name: 'bench', version: '5.5', frameRate: 30,
  armature: [{name: 'chain', bone: bones, slot: [], skin: [], animation: [{name: 'idle', duration: 1}]}]}));
var display = factory.buildArmatureDisplay('chain', 'bench');
var armature = display.armature();
armature.getBones().forEach(b => b.updateGlobalTransform());
function makeLoops(a) {
  return {
    getBoneGlobalX(n) { let s = 0; for (let i = 0; i < n; ++i) s += a.getBone('b5').global.x; return s; },
    getBone(n) { let s = 0; for (let i = 0; i < n; ++i) s += a.getBone('b5') ? 1 : 0; return s; },
    globalX(n) { const b = a.getBone('b5'); let s = 0; for (let i = 0; i < n; ++i) s += b.global.x; return s; },
  };
}
var loops = {Raw: ownLiterals(makeLoops)(new RawArmature(armature)), Gen: ownLiterals(makeLoops)(armature)};
)";

void runInterleaved(benchmark::State &state, const char *loop) {
    static const char *const kinds[2] = {"Raw", "Gen"};
    static const char *const counters[2] = {"raw_ns", "gen_ns"};
    static ox::bench::ScriptLoopEngine engine(
        {register_all_editor_support, register_all_dragonbones, register_all_dragonbones_manual}, registerRaw, LOOPS);
    engine.runInterleaved(state, kinds, counters, loop, CALLS_PER_LOOP);
}

void Ratio_getBoneGlobalX(benchmark::State &state) { runInterleaved(state, "getBoneGlobalX"); }
BENCHMARK(Ratio_getBoneGlobalX);
void Ratio_getBone(benchmark::State &state) { runInterleaved(state, "getBone"); }
BENCHMARK(Ratio_getBone);
void Ratio_globalX(benchmark::State &state) { runInterleaved(state, "globalX"); }
BENCHMARK(Ratio_globalX);

} // namespace
