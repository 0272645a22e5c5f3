#pragma once

// Script-loop benchmarks: a script defines `loops = {<kind>: {<loop>(n) {...}, ...}, ...}`, each
// loop making n calls; these run them from C++ and time them per call.
#include <benchmark/benchmark.h>
#include <v8.h>

#include <chrono>
#include <string>

#include "support/InstructionCount.h"

namespace ox::bench {

// A loop both kinds take from one maker function would be one function literal with one feedback
// vector, polymorphic over both receivers, which slows the baseline down as much as ours. The
// loop scripts make each kind's loops from `ownLiterals(maker)`: the maker's source evaluated
// afresh, so every kind runs literals of its own.
inline constexpr const char *OWN_LITERALS = R"(
function ownLiterals(make) { return (0, eval)('(' + make.toString() + ')'); }
)";

// Call before the script engine starts (V8 reads the flag when it makes the isolate). Optimised
// code is then made on the calling thread, so the warm-up loops leave every loop optimised before
// counting starts; made on V8's compile thread it may or may not be ready by then, which made the
// counts of one bench differ threefold between runs.
inline void optimiseOnTheCallingThread() {
    static constexpr char FLAG[] = "--no-concurrent-recompilation";
    v8::V8::SetFlagsFromString(FLAG, sizeof FLAG - 1);
}

// Runs OWN_LITERALS, then the loop script.
inline void runLoopScript(v8::Isolate *isolate, v8::Local<v8::Context> context, const char *script) {
    for (const char *source : {OWN_LITERALS, script}) {
        v8::Script::Compile(context, v8::String::NewFromUtf8(isolate, source).ToLocalChecked())
            .ToLocalChecked()
            ->Run(context)
            .ToLocalChecked();
    }
}

// loops[kind][loop], and loops[kind] as *group (the receiver to call it with).
inline v8::Local<v8::Function> loopFunction(v8::Isolate *isolate, v8::Local<v8::Context> context, const char *kind,
                                            const char *loop, v8::Local<v8::Object> *group) {
    v8::Local<v8::Object> loops =
        context->Global()->Get(context, v8::String::NewFromUtf8Literal(isolate, "loops")).ToLocalChecked().As<v8::Object>();
    *group = loops->Get(context, v8::String::NewFromUtf8(isolate, kind).ToLocalChecked()).ToLocalChecked().As<v8::Object>();
    return (*group)
        ->Get(context, v8::String::NewFromUtf8(isolate, loop).ToLocalChecked())
        .ToLocalChecked()
        .As<v8::Function>();
}

// Loops run before counting, so that both kinds' loops and callbacks are optimized by then.
inline constexpr int WARM_LOOPS = 300;
inline constexpr int COUNTED_LOOPS = 20;

// Both kinds' loop in turn within each iteration, so that load and clock changes hit both alike.
// Reports counters[0] and counters[1] (nanoseconds per call of each kind) and "ratio" (second
// over first). Under callgrind it dumps each kind's instructions per call instead, the second
// kind first (scripts/bench-instructions reports the first of a pair over the second), and
// times nothing.
inline void runInterleavedLoops(benchmark::State &state, v8::Isolate *isolate, v8::Local<v8::Context> context,
                                const char *const kinds[2], const char *const counters[2], const char *loop,
                                int callsPerLoop) {
    v8::HandleScope scope(isolate);
    v8::Local<v8::Object> groups[2];
    v8::Local<v8::Function> fns[2];
    for (int k = 0; k < 2; ++k) fns[k] = loopFunction(isolate, context, kinds[k], loop, &groups[k]);
    v8::Local<v8::Value> argv[] = {v8::Integer::New(isolate, callsPerLoop)};
    if (underCallgrind()) {
        const auto run = [&](int k) {
            v8::HandleScope iteration(isolate);
            benchmark::DoNotOptimize(fns[k]->Call(context, groups[k], 1, argv).ToLocalChecked());
        };
        for (int i = 0; i < WARM_LOOPS; ++i) run(0), run(1);
        for (int k : {1, 0}) {
            // Named per call: the count of COUNTED_LOOPS loops over their calls.
            const std::string label = std::string(loop) + "_" + counters[k];
            countInstructions(label.c_str(), COUNTED_LOOPS, [&] { run(k); }, [] {}, callsPerLoop);
        }
        for (auto _ : state) {
        }
        state.SetLabel("instructions counted, not timed");
        return;
    }
    double nanos[2] = {0, 0};
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k) {
            v8::HandleScope iteration(isolate);
            const auto begin = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(fns[k]->Call(context, groups[k], 1, argv).ToLocalChecked());
            nanos[k] += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - begin).count();
        }
    }
    const double calls = static_cast<double>(state.iterations()) * callsPerLoop;
    state.counters[counters[0]] = nanos[0] / calls;
    state.counters[counters[1]] = nanos[1] / calls;
    state.counters["ratio"] = nanos[1] / nanos[0];
}

} // namespace ox::bench
