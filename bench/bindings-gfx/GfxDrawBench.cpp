// Recording draws from script: CommandBuffer.draw(inputAssembler) through the generated gfx
// bindings against a raw V8 FunctionTemplate callback making the same native call on the same
// command buffer and input assembler (the no-op device), in one isolate and one run. Each
// iteration records DRAWS_PER_LOOP draws on both sides in turn and reports raw_ns and gen_ns per
// call, ratio = gen / raw, and native_ns: the same draws made from C++ directly.
#include <benchmark/benchmark.h>
#include <v8.h>

#include <chrono>
#include <memory>

#include "bindings/auto/jsb_gfx_auto.h"
#include "bindings/jswrapper/v8/SeApi.h"
#include "renderer/device-manager/DeviceManager.h"
#include "renderer/gfx-base/GFXDevice.h"
#include "support/InterleavedLoops.h"

namespace {

constexpr int DRAWS_PER_LOOP = 10000;

// --- the baseline: the same native call straight from V8 ---
template <typename T>
T *rawNative(v8::Local<v8::Value> v) {
    if (!v->IsObject()) return nullptr;
    v8::Local<v8::Object> obj = v.As<v8::Object>();
    if (obj->InternalFieldCount() != 1) return nullptr;
    return static_cast<T *>(obj->GetAlignedPointerFromInternalField(0));
}

void rawDraw(const v8::FunctionCallbackInfo<v8::Value> &info) {
    auto *cmd = rawNative<ox::gfx::CommandBuffer>(info.This());
    auto *ia = info.Length() == 1 ? rawNative<ox::gfx::InputAssembler>(info[0]) : nullptr;
    if (cmd && ia) cmd->draw(ia);
}

// A raw object holding `native` in its one internal field.
v8::Local<v8::Object> rawHolder(v8::Isolate *isolate, v8::Local<v8::Context> context, void *native, bool withDraw) {
    v8::Local<v8::ObjectTemplate> tmpl = v8::ObjectTemplate::New(isolate);
    tmpl->SetInternalFieldCount(1);
    if (withDraw) tmpl->Set(isolate, "draw", v8::FunctionTemplate::New(isolate, rawDraw));
    v8::Local<v8::Object> obj = tmpl->NewInstance(context).ToLocalChecked();
    obj->SetAlignedPointerInInternalField(0, native);
    return obj;
}

const char *const SETUP = R"(
var device = gfx.DeviceManager.create();
var cmd = device.commandBuffer;
var ia = device.createInputAssembler({attributes: [{name: 'a_position', format: 32}]});
ia.vertexCount = 3;
)";

const char *const LOOPS = R"(
var loops = {
  Raw: { draw(n) { for (let i = 0; i < n; ++i) rawCmd.draw(rawIa); return 0; } },
  Gen: { draw(n) { for (let i = 0; i < n; ++i) cmd.draw(ia); return 0; } },
};
)";

class BenchEngine {
public:
    static BenchEngine &get() {
        static BenchEngine instance;
        return instance;
    }

    void run(benchmark::State &state) {
        static const char *const kinds[2] = {"Raw", "Gen"};
        static const char *const counters[2] = {"raw_ns", "gen_ns"};
        v8::HandleScope scope(_engine->getIsolate());
        ox::bench::runInterleavedLoops(state, _engine->getIsolate(), _engine->_getContext(), kinds, counters, "draw",
                                       DRAWS_PER_LOOP);
        // The same draws from C++, as many loops as the script sides ran.
        const auto loops = static_cast<int64_t>(state.iterations());
        const auto begin = std::chrono::steady_clock::now();
        for (int64_t l = 0; l < loops; ++l) {
            for (int i = 0; i < DRAWS_PER_LOOP; ++i) {
                benchmark::DoNotOptimize(_ia);
                _cmd->draw(_ia);
            }
        }
        const double nanos = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - begin).count();
        state.counters["native_ns"] = nanos / (static_cast<double>(loops) * DRAWS_PER_LOOP);
        _engine->mainLoopUpdate();
    }

private:
    BenchEngine() : _engine(std::make_unique<se::ScriptEngine>()) {
        _engine->addRegisterCallback(register_all_gfx);
        _engine->start();
        v8::Isolate *isolate = _engine->getIsolate();
        v8::HandleScope scope(isolate);
        v8::Local<v8::Context> context = _engine->_getContext();
        // The no-op device, so the figures are the bindings' own cost: script gets this one.
        ox::gfx::Device *device = nullptr;
        ox::gfx::DeviceManager::createEmptyDevice(ox::gfx::DeviceInfo{}, &device);
        run(context, SETUP);
        _cmd = ox::gfx::Device::getInstance()->getCommandBuffer();
        se::Value ia;
        _engine->getGlobalObject()->getProperty("ia", &ia);
        _ia = static_cast<ox::gfx::InputAssembler *>(ia.toObject()->getPrivateData());
        v8::Local<v8::Object> global = context->Global();
        global->Set(context, v8::String::NewFromUtf8Literal(isolate, "rawCmd"), rawHolder(isolate, context, _cmd, true))
            .Check();
        global->Set(context, v8::String::NewFromUtf8Literal(isolate, "rawIa"), rawHolder(isolate, context, _ia, false))
            .Check();
        run(context, LOOPS);
    }
    static void run(v8::Local<v8::Context> context, const char *source) {
        v8::Isolate *isolate = context->GetIsolate();
        v8::Script::Compile(context, v8::String::NewFromUtf8(isolate, source).ToLocalChecked())
            .ToLocalChecked()
            ->Run(context)
            .ToLocalChecked();
    }

    std::unique_ptr<se::ScriptEngine> _engine;
    ox::gfx::CommandBuffer *_cmd{nullptr};
    ox::gfx::InputAssembler *_ia{nullptr};
};

void Ratio_draw(benchmark::State &state) { BenchEngine::get().run(state); }
BENCHMARK(Ratio_draw);

} // namespace
