#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "gfx/base/GFXBarrier.h"
#include "gfx/base/GFXBuffer.h"
#include "gfx/base/GFXDevice.h"
#include "gfx/base/GFXInfos.h"

namespace ox::gfx::test {

// The arguments of a command list that names every kind of argument once: colours, a marker,
// dynamic offsets, texture regions, a dispatch, barriers and a payload whose last byte differs,
// so that a test can change them after recording and see whether the commands kept their own copy.
struct CommandArguments {
    CommandArguments(Device &device, Buffer *buffer)
        : dispatch{8, 1, 1, buffer, 0},
          general(device.getGeneralBarrier(GeneralBarrierInfo{})),
          bufferBarrier(device.getBufferBarrier(BufferBarrierInfo{})),
          bufferBarriers{bufferBarrier},
          barrierBuffers{buffer} {
        blit.srcExtent = {9, 3, 1};
        copy.extent = {5, 6, 1};
        payload.back() = 9;
    }

    // What a caller may do with its own values once the calls returned.
    void overwrite() {
        colors[0].x = -1;
        marker.name = "changed";
        offsets[0] = 0;
        std::fill(payload.begin(), payload.end(), 0);
        blit.srcExtent = {1, 1, 1};
    }

    Color colors[2] = {{0.25F, 0, 0, 1}, {0.5F, 0, 0, 0.75F}};
    MarkerInfo marker{"shadow pass", {0, 0.5F, 0, 1}};
    uint32_t offsets[2] = {256, 512};
    TextureBlit blit;
    TextureCopy copy;
    DispatchInfo dispatch;
    GeneralBarrier *general;
    BufferBarrier *bufferBarrier;
    const BufferBarrier *bufferBarriers[1];
    const Buffer *barrierBuffers[1];
    std::vector<uint8_t> payload = std::vector<uint8_t>(100, 7);
};

} // namespace ox::gfx::test
