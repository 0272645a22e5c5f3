#pragma once

#include "core/RenderServices.h"

namespace ox::test {

// A root's 2D batcher for scripts that draw no 2D content.
struct NoBatcher final : services::Batcher2d {
    bool initialize() override { return true; }
    void update() override {}
    void uploadBuffers() override {}
    void reset() override {}
};

} // namespace ox::test
