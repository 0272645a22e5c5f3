// Cost of reaching Spine runtime objects from script through the generated module against raw V8
// FunctionTemplate callbacks doing the same native work, in one isolate and one run: 1,000 reads
// of a bone's worldX, 1,000 skeleton.findBone(name) calls and one read of the 100-bone list per
// call (Ratio_<case>: raw_ns, gen_ns per call and ratio = gen / raw). Registration_ times the
// module registrar and reports nanoseconds per class against the core module's registrar; it runs
// first, since the loop benchmarks keep their engine for the rest of the run.
#include <benchmark/benchmark.h>
#include <v8.h>

#include <chrono>
#include <memory>
#include <string>
#include <unordered_map>

#include "bindings/auto/jsb_auto_runtime.h"
#include "bindings/auto/jsb_orvix_auto.h"
#include "bindings/auto/jsb_spine_auto.h"
#include "script/jswrapper/v8/JSBClassType.h"
#include "script/jswrapper/v8/SeApi.h"
#include "spine/AttachmentLoader.h"
#include "spine/Bone.h"
#include "spine/BoneData.h"
#include "spine/Skeleton.h"
#include "spine/SkeletonData.h"
#include "spine/SkeletonJson.h"
#include "support/ScriptLoopEngine.h"

namespace {

constexpr int CALLS_PER_LOOP = 1000;
constexpr int BONES = 100;

// A chain of 100 bones "b0" … "b99", posed once.
struct Rig {
    Rig() {
        std::string json = R"({"skeleton": {"spine": "3.8.99"}, "bones": [{"name": "b0"})";
        for (int i = 1; i < BONES; ++i) {
            json += R"(, {"name": "b)" + std::to_string(i) + R"(", "parent": "b)" + std::to_string(i - 1) + R"(", "x": 1})";
        }
        json += "]}";
        spine::SkeletonJson reader(&loader);
        data.reset(reader.readSkeletonData(json.c_str(), json.size()));
        skeleton = std::make_unique<spine::Skeleton>(data.get());
        skeleton->updateWorldTransform();
    }
    spine::AtlasAttachmentLoader loader{nullptr};
    std::unique_ptr<spine::SkeletonData> data;
    std::unique_ptr<spine::Skeleton> skeleton;
};

Rig &rig() {
    static Rig r;
    return r;
}

// --- the baseline: one V8 object per bone, cached, made from templates straight on V8 ---
// Never destroyed: the script engine, a function-local static, disposes of the isolate at exit,
// and a handle reset after that touches freed memory.
v8::Global<v8::FunctionTemplate> &gRawBone = *new v8::Global<v8::FunctionTemplate>;
std::unordered_map<spine::Bone *, v8::Global<v8::Object>> &gRawBones =
    *new std::unordered_map<spine::Bone *, v8::Global<v8::Object>>;

v8::Local<v8::Value> rawBoneObject(v8::Isolate *isolate, spine::Bone *bone) {
    if (!bone) return v8::Null(isolate);
    auto it = gRawBones.find(bone);
    if (it != gRawBones.end()) return it->second.Get(isolate);
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    v8::Local<v8::Object> obj =
        gRawBone.Get(isolate)->InstanceTemplate()->NewInstance(context).ToLocalChecked();
    obj->SetAlignedPointerInInternalField(0, bone);
    gRawBones[bone].Reset(isolate, obj);
    return obj;
}

template <typename T>
T *rawThis(const v8::FunctionCallbackInfo<v8::Value> &info) {
    v8::Local<v8::Object> self = info.This();
    if (self->InternalFieldCount() != 1) return nullptr;
    return static_cast<T *>(self->GetAlignedPointerFromInternalField(0));
}

void rawWorldX(const v8::FunctionCallbackInfo<v8::Value> &info) {
    if (auto *bone = rawThis<spine::Bone>(info)) info.GetReturnValue().Set(static_cast<double>(bone->getWorldX()));
}

void rawFindBone(const v8::FunctionCallbackInfo<v8::Value> &info) {
    auto *skeleton = rawThis<spine::Skeleton>(info);
    if (!skeleton || info.Length() != 1 || !info[0]->IsString()) return;
    v8::String::Utf8Value name(info.GetIsolate(), info[0]);
    spine::Bone *bone = skeleton->findBone(spine::String(*name, static_cast<size_t>(name.length())));
    info.GetReturnValue().Set(rawBoneObject(info.GetIsolate(), bone));
}

void rawBonesList(const v8::FunctionCallbackInfo<v8::Value> &info) {
    auto *skeleton = rawThis<spine::Skeleton>(info);
    if (!skeleton) return;
    v8::Isolate *isolate = info.GetIsolate();
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    spine::Vector<spine::Bone *> &bones = skeleton->getBones();
    v8::Local<v8::Array> array = v8::Array::New(isolate, static_cast<int>(bones.size()));
    for (size_t i = 0; i < bones.size(); ++i) array->Set(context, static_cast<uint32_t>(i), rawBoneObject(isolate, bones[i])).Check();
    info.GetReturnValue().Set(array);
}

void registerRaw(v8::Isolate *isolate, v8::Local<v8::Context> context) {
    v8::Local<v8::FunctionTemplate> bone = v8::FunctionTemplate::New(isolate);
    bone->InstanceTemplate()->SetInternalFieldCount(1);
    bone->PrototypeTemplate()->SetAccessorProperty(v8::String::NewFromUtf8Literal(isolate, "worldX"),
                                                   v8::FunctionTemplate::New(isolate, rawWorldX));
    gRawBone.Reset(isolate, bone);
    v8::Local<v8::FunctionTemplate> skeleton = v8::FunctionTemplate::New(isolate);
    skeleton->InstanceTemplate()->SetInternalFieldCount(1);
    skeleton->PrototypeTemplate()->Set(isolate, "findBone", v8::FunctionTemplate::New(isolate, rawFindBone));
    skeleton->PrototypeTemplate()->SetAccessorProperty(v8::String::NewFromUtf8Literal(isolate, "bones"),
                                                       v8::FunctionTemplate::New(isolate, rawBonesList));
    v8::Local<v8::Object> raw = skeleton->InstanceTemplate()->NewInstance(context).ToLocalChecked();
    raw->SetAlignedPointerInInternalField(0, rig().skeleton.get());
    context->Global()->Set(context, v8::String::NewFromUtf8Literal(isolate, "rawSkeleton"), raw).Check();
    // The generated side: the same skeleton as the module's script object.
    se::Value generated;
    ox::bindgen::retPtr(generated, rig().skeleton.get());
    se::ScriptEngine::getInstance()->getGlobalObject()->setProperty("genSkeleton", generated);
}

// --- registration: each module's registrar alone in a fresh engine, per class ---
constexpr double SPINE_CLASSES = 74;
constexpr double CORE_CLASSES = 19;
double gRegistrarNanos = 0;

template <bool (*Registrar)(se::Object *)>
bool timed(se::Object *global) {
    const auto begin = std::chrono::steady_clock::now();
    const bool ok = Registrar(global);
    gRegistrarNanos += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - begin).count();
    return ok;
}

double registrationNanos(se::ScriptEngine::RegisterCallback callback) {
    gRegistrarNanos = 0;
    auto engine = std::make_unique<se::ScriptEngine>();
    engine->addRegisterCallback(callback);
    engine->start();
    engine.reset();
    // Classes recorded by this engine end with it, as the module registration's cleanup does.
    JSBClassType::jsbClassTypeMap.clear();
    return gRegistrarNanos;
}

void Registration_perClass(benchmark::State &state) {
    ox::Log::slogLevel = static_cast<int32_t>(ox::LogLevel::ERROR);
    double spine = 0;
    double core = 0;
    for (auto _ : state) {
        core += registrationNanos(timed<register_all_orvix>) / CORE_CLASSES;
        spine += registrationNanos(timed<register_all_spine>) / SPINE_CLASSES;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["core_ns_per_class"] = core / n;
    state.counters["spine_ns_per_class"] = spine / n;
    state.counters["ratio"] = spine / core;
}
BENCHMARK(Registration_perClass)->Iterations(20)->Unit(benchmark::kMillisecond);


const char *const LOOPS = R"(
function makeLoops(sk) {
  const b = sk.findBone('b50');
  return {
    worldX(n) { let s = 0; for (let i = 0; i < n; ++i) s += b.worldX; return s; },
    findBone(n) { let c = 0; for (let i = 0; i < n; ++i) if (sk.findBone('b50')) ++c; return c; },
    bones(n) { let c = 0; for (let i = 0; i < n; ++i) c += sk.bones.length; return c; },
  };
}
var loops = {Raw: ownLiterals(makeLoops)(rawSkeleton), Gen: ownLiterals(makeLoops)(genSkeleton)};
)";

void runInterleaved(benchmark::State &state, const char *loop, int calls) {
    static const char *const kinds[2] = {"Raw", "Gen"};
    static const char *const counters[2] = {"raw_ns", "gen_ns"};
    static ox::bench::ScriptLoopEngine engine({register_all_spine}, registerRaw, LOOPS);
    engine.runInterleaved(state, kinds, counters, loop, calls);
}

void Ratio_boneWorldX(benchmark::State &state) { runInterleaved(state, "worldX", CALLS_PER_LOOP); }
void Ratio_findBone(benchmark::State &state) { runInterleaved(state, "findBone", CALLS_PER_LOOP); }
void Ratio_bonesList100(benchmark::State &state) { runInterleaved(state, "bones", 10); }
BENCHMARK(Ratio_boneWorldX);
BENCHMARK(Ratio_findBone);
BENCHMARK(Ratio_bonesList100);

} // namespace
