// Main-thread time of a forward frame over 1,000 and 10,000 models, through the device agent on the
// no-op device and straight to it, without shadows and with every model casting, the main light's
// shadow in four cascades and a shadowed spot light. Baseline, timed in the same iteration: the
// same draws (the shadow maps' casters, then the models) issued straight through gfx with every
// object (pipeline states, descriptor sets, input assemblers, render passes, framebuffers) made
// once, binding only what differs from the draw before, as the pipeline does. The counters give
// microseconds per frame for each, their ratio and the shadow-map draws of a frame; a shadowed
// frame that draws no shadows, or no spot-light map, is refused.

#include <benchmark/benchmark.h>

#include "ForwardFrame.h"
#include "support/ClassicFrameBench.h"

namespace {

using namespace ox;

void BM_ForwardFrame(benchmark::State &state) { bench::runClassicFrame<bench::ForwardFrame>(state, "forward_us"); }
BENCHMARK(BM_ForwardFrame)->Apply(bench::classicFrameCases);

} // namespace
