#pragma once

// The render-pass description of a raster pass, built while its accesses are recorded: colour
// and depth-stencil attachments with their load and store operations, the previous and next
// access of each, the attachment order and the name-to-slot map.

#include <cstdint>
#include <vector>

#include "renderer/pipeline/render-graph/analysis/AccessGraph.h"
#include "renderer/pipeline/render-graph/records/RenderGraphTypes.h"

namespace ox::render {

void startRenderPass(Graphs &graphs, uint32_t passID, const RasterPass &pass);
void endRenderPass(Graphs &graphs, uint32_t passID, const RasterPass &pass);

// A subpass records its accesses on a vertex of its own and its attachments, subpass record and
// dependencies into the description of its raster pass.
void startRenderSubpass(Graphs &graphs, uint32_t passID, const RasterSubpass &subpass);
// The raster views of a compute subpass join the pass's attachments; it adds no subpass record.
void startComputeSubpass(Graphs &graphs, uint32_t passID, const ComputeSubpass &subpass);

// Attachment sets as bits, positions modulo 32.
uint32_t record(uint32_t index);
uint32_t record(const std::vector<uint32_t> &indices);
void extract(uint32_t bits, std::vector<uint32_t> &indices);

// Each subpass preserves the attachments a later subpass reads as input and it does not touch;
// the depth-stencil and its resolve count as one.
void getPreserves(gfx::RenderPassInfo &info);

uint32_t getDepthStencilSlot(uint32_t distinctViewCount, uint32_t resolveViewCount, bool hasDepthStencil);

} // namespace ox::render
