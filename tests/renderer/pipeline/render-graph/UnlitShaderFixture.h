#pragma once

// A small unlit program: one material block and texture in the per-batch list, a built-in local
// block and one that is not built in, a boolean define, and GLSL 4 sources to rewrite.

#include <string>

#include "core/assets/EffectRecords.h"

namespace ox::render {

inline IShaderInfo unlitShader(const std::string &name) {
    IShaderInfo shader;
    shader.name = name;
    shader.hash = 1234;
    shader.glsl4.vert = "void main() {}\n";
    shader.glsl4.frag = "layout(std140) uniform Constants { vec4 mainColor; };\nvoid main() {}\n";
    shader.defines.push_back({"USE_TEXTURE", "boolean", {}, {}, {}, {}, {}});
    shader.attributes.push_back({"a_position", gfx::Format::RGB32F, false, 3, false, 0, {}});
    shader.blocks.push_back({UNBOUND, "Constants", {{"mainColor", gfx::Type::FLOAT4, 1}}, gfx::ShaderStageFlagBit::FRAGMENT, {}});
    IDescriptorInfo local;
    local.blocks.push_back({UNBOUND, "OXLocal", {{"ox_matWorld", gfx::Type::MAT4, 1}}, gfx::ShaderStageFlagBit::VERTEX, {}});
    local.blocks.push_back({UNBOUND, "NotBuiltIn", {}, gfx::ShaderStageFlagBit::VERTEX, {}}); // dropped silently
    IDescriptorInfo batch;
    batch.rate = 1;
    batch.blocks = shader.blocks;
    batch.samplerTextures.push_back({UNBOUND, "mainTexture", gfx::Type::SAMPLER2D, 1, gfx::ShaderStageFlagBit::FRAGMENT, {}});
    shader.descriptors = {local, batch};
    return shader;
}

} // namespace ox::render
