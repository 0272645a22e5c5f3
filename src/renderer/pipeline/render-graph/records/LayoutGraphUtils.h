#pragma once

// Free functions over the layout graph: the descriptor vocabulary to and from gfx, set layouts
// from a shader's declarations, uniform-block sizes, per-pass sets on demand, the device-constant
// macro text every render-graph shader is compiled with, texture types and a debug outline.

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "renderer/pipeline/render-graph/records/LayoutGraphData.h"
#include "renderer/pipeline/render-graph/records/RenderCommonTypes.h"

namespace ox {
struct IDescriptorInfo;
namespace gfx {
class Device;
} // namespace gfx
} // namespace ox

namespace ox::render {

// Out-of-range values log and give INPUT_ATTACHMENT.
gfx::DescriptorType getGfxDescriptorType(DescriptorTypeOrder order);
DescriptorTypeOrder getDescriptorTypeOrder(gfx::DescriptorType type);

// The name's ID, adding the name with the next free ID when the graph does not know it.
NameLocalID getOrCreateDescriptorID(LayoutGraphData &g, std::string_view name);

// Appends the blocks of one shader's declarations for one update frequency to data, laid out from
// binding 0 by descriptor type and then visibility; the slot is left alone.
void makeDescriptorSetLayoutData(LayoutGraphData &g, UpdateFrequency rate, uint32_t set,
                                 const IDescriptorInfo &descriptors, DescriptorSetLayoutData &data,
                                 pmr::memory_resource *scratch);

// Appends one gfx binding per descriptor of data.
void initializeDescriptorSetLayoutInfo(const DescriptorSetLayoutData &data, gfx::DescriptorSetLayoutInfo &info);

uint32_t getUniformBlockSize(const std::vector<gfx::Uniform> &members);
bool isDynamicUniformBlock(std::string_view name);

// The vertex's PER_PASS set, its layout and set created through the device the first time; null
// when the vertex has no PER_PASS set.
gfx::DescriptorSet *getOrCreatePerPassDescriptorSet(gfx::Device *device, LayoutGraphData &g, uint32_t vertexID);

void generateConstantMacros(const gfx::Device *device, std::string &out);

// An outline of every root stage with its sets and blocks.
void printLayoutGraphData(const LayoutGraphData &g, std::ostream &os, pmr::memory_resource *scratch);

gfx::TextureType getTextureType(ResourceDimension dimension, uint32_t arraySize);
ResourceDimension getResourceDimension(gfx::TextureType type);

} // namespace ox::render
