// Cost of sorting render passes with a script comparator set as a queue's "sortFunc", against the
// same script function called by a bare v8::Function::Call loop whose arguments (one bound
// RenderPass object per entry) are made before the run, in one isolate and one run. Both sides
// make the same comparisons: both sort the indices of the passes with the same stable sort. Each
// Ratio_<n> iteration sorts on both sides in turn and reports raw_ns, gen_ns (per sort) and
// ratio = gen / raw.
#include <benchmark/benchmark.h>
#include <v8.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <numeric>
#include <vector>

#include "base/Log.h"
#include "bindings/auto/jsb_orvix_auto.h"
#include "bindings/auto/jsb_pipeline_auto.h"
#include "script/jswrapper/v8/SeApi.h"
#include "renderer/pipeline/classic/RenderQueue.h"

namespace {

const char *const SCRIPT = R"(
var byHash = function (a, b) { return a.hash < b.hash || (a.hash === b.hash && a.depth < b.depth); };
var info = new nr.RenderQueueCreateInfo();
info.sortFunc = byHash;
function prepared(hashes) {
  return hashes.map((h, i) => { const p = new nr.RenderPass(); p.hash = h; p.depth = i; return p; });
}
)";

class Rig {
public:
    Rig() : _engine(std::make_unique<se::ScriptEngine>()) {
        ox::Log::slogLevel = static_cast<int32_t>(ox::LogLevel::ERROR);
        _engine->addRegisterCallback(register_all_orvix);
        _engine->addRegisterCallback(register_all_pipeline);
        _engine->start();
        _engine->evalString(SCRIPT);
        se::Value info;
        _engine->evalString("info", 0, &info);
        _info = info; // kept alive for the run
        _info.toObject()->root();
        _sortFunc = static_cast<ox::pipeline::RenderQueueCreateInfo *>(_info.toObject()->getPrivateData())->sortFunc;
    }
    ~Rig() { _info.toObject()->unroot(); }

    // The passes to sort and their prepared script objects for the baseline.
    void prepare(size_t n) {
        _passes.resize(n);
        std::vector<uint32_t> hashes(n);
        for (size_t i = 0; i < n; ++i) hashes[i] = static_cast<uint32_t>((i * 2654435761U) % 997U);
        for (size_t i = 0; i < n; ++i) {
            _passes[i] = {};
            _passes[i].hash = hashes[i];
            _passes[i].depth = static_cast<float>(i);
        }
        v8::Isolate *isolate = _engine->getIsolate();
        v8::HandleScope scope(isolate);
        v8::Local<v8::Context> context = _engine->_getContext();
        v8::Local<v8::Array> list = v8::Array::New(isolate, static_cast<int>(n));
        for (size_t i = 0; i < n; ++i) list->Set(context, static_cast<uint32_t>(i), v8::Integer::NewFromUnsigned(isolate, hashes[i])).Check();
        v8::Local<v8::Value> fn = context->Global()->Get(context, v8::String::NewFromUtf8Literal(isolate, "prepared")).ToLocalChecked();
        v8::Local<v8::Value> argv[1] = {list};
        v8::Local<v8::Value> objects = fn.As<v8::Function>()->Call(context, context->Global(), 1, argv).ToLocalChecked();
        _prepared.Reset(isolate, objects.As<v8::Array>());
        v8::Local<v8::Value> cmp = context->Global()->Get(context, v8::String::NewFromUtf8Literal(isolate, "byHash")).ToLocalChecked();
        _fn.Reset(isolate, cmp.As<v8::Function>());
        v8::Local<v8::Value> self = context->Global()->Get(context, v8::String::NewFromUtf8Literal(isolate, "info")).ToLocalChecked();
        _self.Reset(isolate, self);
    }

    // Through the queue's comparator, on the engine's entries.
    double sortGenerated() {
        std::vector<uint32_t> order(_passes.size());
        std::iota(order.begin(), order.end(), 0U);
        const auto start = std::chrono::steady_clock::now();
        std::stable_sort(order.begin(), order.end(),
                         [this](uint32_t a, uint32_t b) { return _sortFunc(_passes[a], _passes[b]) != 0; });
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(order.data());
        return std::chrono::duration<double, std::nano>(end - start).count();
    }

    // The same function on prepared objects: indices are sorted, each comparison one bare call.
    double sortRaw() {
        v8::Isolate *isolate = _engine->getIsolate();
        v8::HandleScope scope(isolate);
        v8::Local<v8::Context> context = _engine->_getContext();
        v8::Local<v8::Array> objects = _prepared.Get(isolate);
        v8::Local<v8::Function> fn = _fn.Get(isolate);
        v8::Local<v8::Value> self = _self.Get(isolate);
        std::vector<v8::Local<v8::Value>> prepared(objects->Length());
        for (uint32_t i = 0; i < prepared.size(); ++i) prepared[i] = objects->Get(context, i).ToLocalChecked();
        std::vector<uint32_t> order(prepared.size());
        std::iota(order.begin(), order.end(), 0U);
        const auto start = std::chrono::steady_clock::now();
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            v8::HandleScope inner(isolate);
            v8::Local<v8::Value> argv[2] = {prepared[a], prepared[b]};
            v8::Local<v8::Value> result;
            return fn->Call(context, self, 2, argv).ToLocal(&result) && result->IsTrue();
        });
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(order.data());
        return std::chrono::duration<double, std::nano>(end - start).count();
    }

    se::ScriptEngine &engine() { return *_engine; }

private:
    std::unique_ptr<se::ScriptEngine> _engine;
    se::Value _info;
    ox::pipeline::RenderPassSortFunc _sortFunc;
    std::vector<ox::pipeline::RenderPass> _passes;
    v8::Global<v8::Array> _prepared;
    v8::Global<v8::Function> _fn;
    v8::Global<v8::Value> _self;
};

Rig &rig() {
    static Rig instance;
    return instance;
}

void Ratio(benchmark::State &state) {
    Rig &r = rig();
    r.prepare(static_cast<size_t>(state.range(0)));
    double raw = 0;
    double gen = 0;
    for (auto _ : state) {
        raw += r.sortRaw();
        gen += r.sortGenerated();
    }
    r.engine().mainLoopUpdate();
    const auto n = static_cast<double>(state.iterations());
    state.counters["raw_ns"] = raw / n;
    state.counters["gen_ns"] = gen / n;
    state.counters["ratio"] = gen / raw;
}
BENCHMARK(Ratio)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
