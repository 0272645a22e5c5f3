// The classic frame benches compare a pipeline's frame with a baseline that issues the same gfx
// work straight: both are recorded here behind the agent and must match call for call. (Straight to
// the device, without the agent, the frame's journal also holds ten updates of descriptor sets with
// nothing new bound, which the agent does not pass on, and its command buffer begins before its
// uploads: the benches' ratios without the agent compare the same draws, not the same calls.)
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "gfx/support/RecordingDevice.h"
#include "pipeline-deferred/DeferredFrame.h"
#include "pipeline-forward/ForwardFrame.h"

namespace ox::pipeline {
namespace {

// What reaches the device while `issue` runs: every call with its arguments, in order.
template <typename Frames, typename Issue>
std::vector<std::string> journal(Frames &frames, gfx::test::RecordingDevice &recorder, Issue &&issue) {
    frames.rig.agent->getMessageQueue()->kickAndWait();
    recorder.log().clear();
    issue();
    frames.rig.agent->getMessageQueue()->kickAndWait();
    return gfx::test::textsByFirstUse(recorder.log().take());
}

// Where two journals part, with the calls around it; empty when they are equal.
std::string firstDifference(const std::vector<std::string> &frame, const std::vector<std::string> &baseline) {
    const size_t common = std::min(frame.size(), baseline.size());
    size_t at = 0;
    while (at < common && frame[at] == baseline[at]) ++at;
    if (at == common && frame.size() == baseline.size()) return "";
    std::ostringstream out;
    out << "calls differ from call " << at << " of " << frame.size() << " (frame) and " << baseline.size()
        << " (baseline)";
    for (const auto &[side, calls] : {std::pair{"frame", &frame}, std::pair{"baseline", &baseline}}) {
        out << "\n" << side << ":";
        for (size_t i = at >= 2 ? at - 2 : 0; i < std::min(calls->size(), at + 4); ++i) out << "\n  " << (*calls)[i];
    }
    return out.str();
}

template <typename Frames>
void expectBaselineIssuesTheFrame() {
    for (const bool shadows : {false, true}) {
        SCOPED_TRACE(shadows ? "with shadows" : "without shadows");
        auto *recorder = new gfx::test::RecordingDevice();
        Frames frames(12, shadows, recorder);
        ASSERT_EQ(frames.problem, "");
        // A warm frame on each side, as the bench times them.
        frames.frame();
        frames.baselineFrame();
        frames.device->present();
        const auto pipelineCalls = journal(frames, *recorder, [&] { frames.frame(); });
        const auto baselineCalls = journal(frames, *recorder, [&] { frames.baselineFrame(); });
        EXPECT_EQ(firstDifference(pipelineCalls, baselineCalls), "");
    }
}

TEST(FrameBenchBaseline, DeferredBaselineIssuesWhatTheFrameIssues) { expectBaselineIssuesTheFrame<bench::DeferredFrame>(); }
TEST(FrameBenchBaseline, ForwardBaselineIssuesWhatTheFrameIssues) { expectBaselineIssuesTheFrame<bench::ForwardFrame>(); }

} // namespace
} // namespace ox::pipeline
