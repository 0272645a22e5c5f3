// Main-thread time of a deferred frame over 1,000 and 10,000 models, through the device agent on
// the no-op device and straight to it, without shadows and with every model casting, the main
// light's shadow in four cascades and a shadowed spot light. Baseline, timed in the same iteration:
// the same shadow-map draws (each cascade's casters into its quarter of the map), G-buffer draws
// and the two full-screen draws (lighting, post-process) issued straight through gfx with every
// object (pipeline states, descriptor sets, input assemblers, render passes, framebuffers) made
// once, binding only what differs from the draw before, as the pipeline does. The counters give
// microseconds per frame for each, their ratio and the shadow-map draws of a frame; a shadowed
// frame that draws no shadows is refused.

#include <benchmark/benchmark.h>

#include "DeferredFrame.h"
#include "support/ClassicFrameBench.h"

namespace {

using namespace ox;

void BM_DeferredFrame(benchmark::State &state) { bench::runClassicFrame<bench::DeferredFrame>(state, "deferred_us"); }
BENCHMARK(BM_DeferredFrame)->Apply(bench::classicFrameCases);

} // namespace
