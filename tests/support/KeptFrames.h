#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ox::test {

// One input of a frame changed between frames.
struct FrameChange {
    const char *change;
    std::function<void()> apply;
};

// For each change: a frame culled and recorded, then one kept from it (culled once more, not again
// in full); the change; the frame after it must queue what the same frame culled and filled anew
// queues. `data` is the pipeline's scene data, `frame` draws one frame and `queues` writes what the
// stages queued.
template <typename SceneData>
void expectKeptFramesFollow(SceneData &data, const std::function<void()> &frame,
                            const std::function<std::string()> &queues, const std::vector<FrameChange> &changes) {
    for (const FrameChange &row : changes) {
        data.getSceneViewRecord().forget();
        frame();
        const uint64_t confirmations = data.getRenderObjectsConfirmations();
        frame();
        EXPECT_EQ(data.getRenderObjectsConfirmations(), confirmations + 1) << "the still scene was culled again";
        row.apply();
        frame();
        const std::string drawn = queues();
        data.getSceneViewRecord().forget();
        frame();
        EXPECT_EQ(drawn, queues()) << row.change;
    }
}

} // namespace ox::test
