#pragma once

// How the render-graph pipeline records a frame, decided once from what the frame shares with the
// one before it.

namespace ox::render {

// What the frame shares with the last one.
struct FrameFacts {
    // The pass order recorded last is for this graph object and this analysis serial.
    bool orderRecorded{false};
    // The analysis cache gave back the last analysis.
    bool analysisKept{false};
    // No window is lost and no scene or camera a queue names is gone.
    bool nothingGone{false};
    // The last frame's mounts are done and the resource graph has not moved since.
    bool mountsCurrent{false};
    // The graph draws what the last frame's drew: the same graph unchanged, or one set up again
    // the same (RebuiltGraphCheck).
    bool graphUnchanged{false};
    // Script customises passes, queues or commands: what they record is never kept.
    bool customised{false};
};

struct FrameMode {
    // The recorded pass order is this frame's: no pass is visited to find it.
    bool replaying{false};
    // Resources are mounted afresh (otherwise they are as the last frame left them).
    bool mounting{true};
    // The commands the frame records are kept, for the next frame to issue again.
    bool keeping{false};
    // The commands kept by the last frame are issued again.
    bool reissuing{false};
    bool operator==(const FrameMode &) const = default;
};

// `keptCommandsFit()` says whether the kept commands were recorded for what this frame has (its
// inputs, intact commands, queue layouts); asked only when they could be issued again.
template <typename KeptCommandsFit>
FrameMode decideFrameMode(const FrameFacts &facts, KeptCommandsFit &&keptCommandsFit) {
    FrameMode mode;
    mode.replaying = facts.orderRecorded && facts.analysisKept && facts.nothingGone;
    mode.mounting = !(mode.replaying && facts.mountsCurrent);
    const bool keepable = mode.replaying && facts.graphUnchanged && !facts.customised;
    mode.reissuing = keepable && !mode.mounting && keptCommandsFit();
    mode.keeping = keepable && !mode.reissuing;
    return mode;
}

} // namespace ox::render
