#pragma once

// A script engine for loop benchmarks: it registers the given modules, lets the benchmark add its
// raw V8 callbacks, evaluates the script that defines `loops`, and runs two kinds of a loop
// interleaved (see InterleavedLoops.h).
#include <benchmark/benchmark.h>
#include <v8.h>

#include <initializer_list>
#include <memory>

#include "base/Log.h"
#include "script/jswrapper/v8/SeApi.h"
#include "support/InterleavedLoops.h"

namespace ox::bench {

class ScriptLoopEngine {
public:
    using RegisterRaw = void (*)(v8::Isolate *, v8::Local<v8::Context>);

    ScriptLoopEngine(std::initializer_list<se::ScriptEngine::RegisterCallback> registrars, RegisterRaw registerRaw,
                     const char *loopsScript)
        : _engine(std::make_unique<se::ScriptEngine>()) {
        ox::Log::slogLevel = static_cast<int32_t>(ox::LogLevel::ERROR);
        optimiseOnTheCallingThread();
        for (auto registrar : registrars) _engine->addRegisterCallback(registrar);
        _engine->start();
        v8::Isolate *isolate = _engine->getIsolate();
        v8::HandleScope scope(isolate);
        v8::Local<v8::Context> context = _engine->_getContext();
        registerRaw(isolate, context);
        runLoopScript(isolate, context, loopsScript);
    }

    void runInterleaved(benchmark::State &state, const char *const kinds[2], const char *const counters[2],
                        const char *loop, int callsPerLoop) {
        v8::HandleScope scope(_engine->getIsolate());
        runInterleavedLoops(state, _engine->getIsolate(), _engine->_getContext(), kinds, counters, loop, callsPerLoop);
        _engine->mainLoopUpdate();
    }

private:
    std::unique_ptr<se::ScriptEngine> _engine;
};

} // namespace ox::bench
