// A frame's mode follows from what it shares with the last frame: the recorded pass order is
// replayed only under the analysis it was recorded with and with nothing gone, resources are
// mounted again unless replayed onto unmoved mounts, and commands are kept or issued again only
// for an unchanged, uncustomised graph.

#include <gtest/gtest.h>

#include "renderer/pipeline/render-graph/execution/FrameMode.h"

namespace ox::render {
namespace {

TEST(FrameMode, FollowsWhatTheFrameSharesWithTheLastOne) {
    struct Case {
        const char *name;
        FrameFacts facts;
        bool keptCommandsFit;
        FrameMode mode;
        bool fitAsked;
    };
    // orderRecorded, analysisKept, nothingGone, mountsCurrent, graphUnchanged, customised
    // replaying, mounting, keeping, reissuing
    const Case cases[] = {
        {"a first frame", {false, false, true, false, false, false}, true, {false, true, false, false}, false},
        {"a graph analysed afresh", {true, false, true, true, true, false}, true, {false, true, false, false}, false},
        {"an order of another analysis", {false, true, true, true, true, false}, true, {false, true, false, false}, false},
        {"a window lost or a scene gone", {true, true, false, true, true, false}, true, {false, true, false, false}, false},
        {"resources moved since", {true, true, true, false, true, false}, true, {true, true, true, false}, false},
        {"the graph set up again alike", {true, true, true, true, false, false}, true, {true, false, false, false}, false},
        {"a customised pipeline", {true, true, true, true, true, true}, true, {true, false, false, false}, false},
        {"kept commands that fit", {true, true, true, true, true, false}, true, {true, false, false, true}, true},
        {"kept commands that do not fit", {true, true, true, true, true, false}, false, {true, false, true, false}, true},
    };
    for (const Case &c : cases) {
        bool asked = false;
        const FrameMode mode = decideFrameMode(c.facts, [&] {
            asked = true;
            return c.keptCommandsFit;
        });
        EXPECT_EQ(mode, c.mode) << c.name;
        EXPECT_EQ(asked, c.fitAsked) << c.name;
    }
}

} // namespace
} // namespace ox::render
