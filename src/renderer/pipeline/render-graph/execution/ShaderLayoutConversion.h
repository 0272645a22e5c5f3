#pragma once

// Turning a program's descriptor layouts into the gfx shader description the render graph builds
// its variants from, with the render graph's set numbering (PER_PASS 0, PER_BATCH 1,
// PER_INSTANCE 2, PER_PHASE 3), and rewriting a GLSL source's layout qualifiers to match.

#include <cstdint>
#include <string>
#include <vector>

#include "shading/programs/ProgramUtils.h"
#include "renderer/pipeline/render-graph/records/LayoutGraphData.h"

namespace ox::render {

struct ProgramShaderInfo {
    gfx::ShaderInfo shaderInfo;
    std::vector<int32_t> blockSizes; // one per entry of shaderInfo.blocks
    HandleMap handleMap;
    std::vector<gfx::Attribute> attributes;
};

// Updates the program's GLSL 4 sources (on a glsl4 device) and its material block bindings.
ProgramShaderInfo makeProgramShaderInfo(const gfx::Device *device, const LayoutGraphData &g, uint32_t passLevelID,
                                        uint32_t phaseID, const ShaderProgramData &program, const IShaderInfo &shader,
                                        IProgramInfo &programInfo, pmr::memory_resource *scratch);

// Appends the descriptors of one set; each uniform block's byte size goes to blockSizes.
void appendDescriptorSetToShaderInfo(const LayoutGraphData &g, const DescriptorSetLayoutData &data, uint32_t set,
                                     gfx::ShaderInfo &info, std::vector<int32_t> &blockSizes);

// Gives every " uniform " and " buffer " declaration outside comments the set and binding of its
// record in info; a source cut off inside a declaration is left as it is from there on.
void rewriteLayoutQualifiers(const gfx::ShaderInfo &info, std::string &source, pmr::memory_resource *scratch);

} // namespace ox::render
