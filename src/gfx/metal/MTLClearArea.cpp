// Clearing part of a render target: Metal clears whole attachments only, so the area is drawn.

#include "base/Log.h"
#include "base/ProcessLifetime.h"
#include "base/Ptr.h"
#include "gfx/metal/MTLDevice.h"
#include "gfx/metal/MTLPipelineState.h"
#include "gfx/metal/MTLRenderPass.h"
#include "gfx/metal/MTLShader.h"
#include "gfx/metal/MTLUtils.h"

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <tuple>

namespace ox::gfx::mu {

namespace {

constexpr uint32_t MAX_COLORS = static_cast<uint32_t>(mtl::kMaxColorAttachments);

// The pipeline state holds its shader and render pass (counted objects).
struct ClearPipeline {
    IntrusivePtr<OXMTLPipelineState> pipelineState;
};

// Keyed by render pass hash, subpass and the attachments cleared (their write masks differ).
using ClearKey = std::tuple<uint32_t, uint32_t, uint32_t>;
std::map<ClearKey, ClearPipeline> &clearPipelines() {
    static ProcessLifetime<std::map<ClearKey, ClearPipeline>> pipelines;
    return *pipelines;
}

const char *const CLEAR_VERTEX = R"(
layout(location = 0) in vec2 a_position;
void main() {
    gl_Position = vec4(a_position, 1.0, 1.0);
}
)";

std::string clearFragmentSource(uint32_t outputs) {
    std::string source = "\nlayout(set = 0, binding = 0) uniform Color {\n    vec4 u_color[8];\n};\n";
    for (uint32_t i = 0; i < outputs; ++i) {
        source += "layout(location = " + std::to_string(i) + ") out vec4 o_color" + std::to_string(i) + ";\n";
    }
    source += "void main() {\n";
    for (uint32_t i = 0; i < outputs; ++i) {
        source += "    o_color" + std::to_string(i) + " = u_color[" + std::to_string(i) + "];\n";
    }
    return source + "}\n";
}

OXMTLPipelineState *clearPipeline(OXMTLDevice *device, OXMTLRenderPass *pass, const std::vector<uint32_t> &outputs,
                                  uint32_t clearMask) {
    const ClearKey key{pass->getHash(), pass->currentSubpass, clearMask};
    auto &cache = clearPipelines();
    if (auto it = cache.find(key); it != cache.end()) return it->second.pipelineState.get();

    const Attribute position{"a_position", Format::RG32F, false, 0, false, 0};
    ShaderInfo shaderInfo;
    shaderInfo.name = "Clear Render Area";
    shaderInfo.stages = {{ShaderStageFlagBit::VERTEX, CLEAR_VERTEX},
                         {ShaderStageFlagBit::FRAGMENT, clearFragmentSource(static_cast<uint32_t>(outputs.size()))}};
    shaderInfo.attributes = {position};
    shaderInfo.blocks = {{0, 0, "Color", {{"u_color", Type::FLOAT4, MAX_COLORS}}, 1}};
    IntrusivePtr<Shader> shader(device->createShader(shaderInfo));
    if (!shader) return nullptr;

    PipelineStateInfo info;
    info.shader = shader.get();
    info.inputState.attributes = {position};
    info.renderPass = pass;
    info.subpass = pass->currentSubpass;
    info.primitive = PrimitiveMode::TRIANGLE_LIST;
    info.blendState.targets.assign(outputs.size(), BlendTarget{});
    for (size_t i = 0; i < outputs.size(); ++i) {
        const bool cleared = outputs[i] < 32 && (clearMask >> outputs[i] & 1U) != 0;
        info.blendState.targets[i].blendColorMask = cleared ? ColorMask::ALL : ColorMask::NONE;
    }
    // Depth and stencil keep their values: their own load actions already cleared them.
    info.depthStencilState.depthTest = 0;
    info.depthStencilState.depthWrite = 0;
    info.depthStencilState.depthFunc = ComparisonFunc::ALWAYS;
    IntrusivePtr<OXMTLPipelineState> pipelineState(
        static_cast<OXMTLPipelineState *>(device->createPipelineState(info)));
    OX_FAIL_IF(!pipelineState || !pipelineState->check(nullptr), nullptr,
               "The render area clear has no pipeline for this render pass.");
    auto &entry = cache[key];
    entry.pipelineState = std::move(pipelineState);
    return entry.pipelineState.get();
}

} // namespace

void clearRenderArea(OXMTLDevice *device, mtl::RenderCommandEncoder *encoder, OXMTLRenderPass *renderPass,
                     const Rect &area, const Color *colors, uint32_t clearMask) {
    if (!device || !encoder || !renderPass || !colors || clearMask == 0) return;
    const auto &subpasses = renderPass->getSubpasses();
    if (renderPass->currentSubpass >= subpasses.size() || renderPass->renderTargetSizes().empty()) return;
    const std::vector<uint32_t> &outputs = subpasses[renderPass->currentSubpass].colors;
    if (outputs.empty() || outputs.size() > MAX_COLORS) return;
    OXMTLPipelineState *pipeline = clearPipeline(device, renderPass, outputs, clearMask);
    const OXMTLGPUPipelineState *rec = pipeline ? pipeline->gpuPipelineState() : nullptr;
    if (!rec || !rec->gpuShader) return;

    const float w = renderPass->renderTargetSizes()[0][0];
    const float h = renderPass->renderTargetSizes()[0][1];
    if (!(w > 0.F) || !(h > 0.F)) return;
    const float left = (static_cast<float>(area.x) - w / 2) / (w / 2);
    const float right = (static_cast<float>(area.x) + static_cast<float>(area.width) - w / 2) / (w / 2);
    const float top = (h / 2 - static_cast<float>(area.y)) / (h / 2);
    const float bottom = (h / 2 - static_cast<float>(area.y) - static_cast<float>(area.height)) / (h / 2);
    const std::array<float, 12> vertices{left, top, left, bottom, right, bottom, left, top, right, bottom, right, top};
    std::array<Color, MAX_COLORS> values{};
    for (size_t i = 0; i < outputs.size(); ++i) {
        if (outputs[i] < renderPass->colorAttachmentCount()) values[i] = colors[outputs[i]];
    }
    // The scissor keeps the rectangle inside the target when the area reaches beyond it.
    const auto clamp = [](int64_t v, float limit) { return static_cast<uint64_t>(std::clamp<int64_t>(v, 0, static_cast<int64_t>(limit))); };
    const uint64_t x0 = clamp(area.x, w), y0 = clamp(area.y, h);
    const uint64_t x1 = clamp(int64_t{area.x} + area.width, w), y1 = clamp(int64_t{area.y} + area.height, h);

    auto *shader = static_cast<OXMTLShader *>(pipeline->getShader());
    const auto uniform = rec->gpuShader->bufferBindings.find(metalBindingKey(0, 0));
    if (uniform == rec->gpuShader->bufferBindings.end()) return;
    encoder->setViewport({0, 0, w, h, 0, 1});
    encoder->setScissorRect({x0, y0, x1 - x0, y1 - y0});
    encoder->setRenderPipelineState(rec->mtlRenderPipelineState);
    if (rec->mtlDepthStencilState) {
        encoder->setStencilFrontReferenceValue(rec->stencilRefFront, rec->stencilRefBack);
        encoder->setDepthStencilState(rec->mtlDepthStencilState);
    }
    encoder->setVertexBytes(vertices.data(), sizeof(vertices),
                            shader->getAvailableBufferBindingIndex(ShaderStageFlagBit::VERTEX, 0));
    encoder->setFragmentBytes(values.data(), sizeof(values), uniform->second.mappedBinding);
    encoder->drawPrimitives(mtl::PrimitiveType::Triangle, 0, 6);
}

void clearUtilResource() {
    clearPipelines().clear(); // each pipeline lets go of its shader and render pass
}

} // namespace ox::gfx::mu
