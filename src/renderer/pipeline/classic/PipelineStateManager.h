#pragma once
// Every draw's gfx pipeline state, built once per combination of render pass, material pass,
// vertex layout, shader and subpass and kept until the pipeline goes.

#include <cstddef>
#include <cstdint>

namespace ox {
namespace gfx {
class InputAssembler;
class PipelineState;
class RenderPass;
class Shader;
} // namespace gfx
namespace scene {
class Pass;
} // namespace scene
namespace pipeline {

class PipelineStateManager {
public:
    // The cache keeps the reference. The whole tuple is the key: folding the hashes into one
    // word would let two combinations share a key and hand one the other's state.
    static gfx::PipelineState *getOrCreatePipelineState(const scene::Pass *pass, gfx::Shader *shader,
                                                        gfx::InputAssembler *inputAssembler,
                                                        gfx::RenderPass *renderPass, uint32_t subpass = 0);
    static void destroyAll();
    static size_t size();
};

} // namespace pipeline
} // namespace ox
