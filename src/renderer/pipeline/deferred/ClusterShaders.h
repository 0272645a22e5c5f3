#pragma once
// GLSL 4.50 texts of the three cluster-culling programs. Each holds one "%u", the depth of the
// work group, filled in before compilation.

#include <cstdint>
#include <string>

namespace ox::pipeline {

// The texts of one program per shading language generation; the last stays empty.
struct ShaderStrings {
    std::string glsl4;
    std::string glsl3;
    std::string glsl1;
};

const ShaderStrings &clusterBuildingShader();
const ShaderStrings &clusterResetShader();
const ShaderStrings &clusterCullingShader();

// The text with "%u" replaced by the value.
std::string formatWorkGroupDepth(const std::string &text, uint32_t depth);

} // namespace ox::pipeline
