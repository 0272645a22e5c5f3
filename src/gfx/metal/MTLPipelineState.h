#pragma once

// Pipeline states: a render pipeline (built at its first bind inside a render pass, whose formats
// it takes) with its depth-stencil state, or a compute pipeline, plus the fixed-function values
// the command buffer sets on the encoder per draw.

#include "base/LastingFailure.h"
#include "layers/metal/MetalRender.h"
#include "gfx/base/GFXPipelineState.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace ox::gfx {

struct OXMTLGPUShader;
struct OXMTLGPUPipelineLayout;
class OXMTLRenderPass;

struct OXMTLGPUPipelineState {
    mtl::CullMode cullMode{mtl::CullMode::None};
    mtl::Winding winding{mtl::Winding::Clockwise};
    mtl::TriangleFillMode fillMode{mtl::TriangleFillMode::Fill};
    mtl::DepthClipMode depthClipMode{mtl::DepthClipMode::Clip};
    mtl::PrimitiveType primitiveType{mtl::PrimitiveType::Triangle};
    mtl::RenderPipelineState *mtlRenderPipelineState{nullptr};
    mtl::DepthStencilState *mtlDepthStencilState{nullptr};
    mtl::ComputePipelineState *mtlComputePipelineState{nullptr};
    uint32_t stencilRefFront{0};
    uint32_t stencilRefBack{0};
    // (Metal buffer index, vertex stream) per stream the pipeline reads, in first-use order.
    std::vector<std::pair<uint32_t, uint32_t>> vertexBufferBindings;
    const OXMTLGPUPipelineLayout *gpuPipelineLayout{nullptr};
    OXMTLGPUShader *gpuShader{nullptr};
};

class OXMTLPipelineState final : public PipelineState {
public:
    ~OXMTLPipelineState() override;

    // Builds the render pipeline for renderPass (or the stored pass) unless it is built already.
    bool check(RenderPass *renderPass);
    const OXMTLGPUPipelineState *gpuPipelineState() const { return _gpuPipelineState; }
    bool isReady() const { return _ready; }

protected:
    void doInit(const PipelineStateInfo &info) override;
    void doDestroy() override;

private:
    void createGPUPipelineState();
    bool initRenderPipeline();
    bool createMTLRenderPipelineState();
    bool createMTLDepthStencilState();
    void setMTLFunctionsAndFormats(mtl::RenderPipelineDescriptor &descriptor);
    bool setVertexDescriptor(mtl::RenderPipelineDescriptor &descriptor);
    void setBlendStates(mtl::RenderPipelineDescriptor &descriptor);
    bool renderPipelineFailed(const char *reason);
    OXMTLRenderPass *renderPass() const;

    bool _ready{false};
    // A render pipeline that cannot be built is tried again at each bind, and reported at the first.
    LastingFailure _renderPipelineFailure;
    mtl::Ref<mtl::RenderPipelineState> _mtlRenderPipelineState;
    mtl::Ref<mtl::DepthStencilState> _mtlDepthStencilState;
    mtl::Ref<mtl::ComputePipelineState> _mtlComputePipelineState;
    OXMTLGPUPipelineState *_gpuPipelineState{nullptr};
};

} // namespace ox::gfx
