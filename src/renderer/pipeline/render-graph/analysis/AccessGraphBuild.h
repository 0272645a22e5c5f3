#pragma once

// Turning a frame's render graph into its access graph: one vertex per pass with what the pass
// reads and writes, an edge from each pass to the passes it depends on, framed by a head vertex
// (for passes that depend on nothing this frame) and a present vertex (that keeps passes whose
// writes outlive the frame), and the pass order later steps start from.

#include <cstdint>

#include "renderer/pipeline/render-graph/analysis/AccessGraph.h"
#include "renderer/pipeline/render-graph/records/RenderGraphTypes.h"

namespace ox::render {

// Throws the checked-lookup errors when the graphs disagree; the graph must then not be used.
void buildAccessGraph(Graphs &graphs);

uint32_t addAccessVertex(uint32_t passID, ResourceAccessGraph &ag);
// Adds the edge from → to unless present; true when added.
bool addEdgeOnce(uint32_t from, uint32_t to, PmrVector<ResourceAccessGraph::Vertex> &vertices);

// Appends the access vertex of a pass with its relation vertex (the two numbers are equal).
uint32_t addPassVertex(Graphs &graphs, uint32_t passID);
// Records one view in the pass's node and history and links the pass to what it depends on;
// returns the vertex depended on (0 for none) and the access before.
std::pair<uint32_t, gfx::AccessFlagBit> recordView(Graphs &graphs, uint32_t vertex, const ViewStatus &status);
// Adds name → resource unless the name is already known.
void addNameOnce(std::string_view name, uint32_t resourceID, ResourceAccessGraph &ag);

// The accesses of every copy and upload pair, on one new vertex of the pass.
void startCopyPass(Graphs &graphs, uint32_t passID, const CopyPass &pass);

// Records every compute view into the node; true when the last view examined depends on an
// earlier pass.
bool checkComputeViews(Graphs &graphs, uint32_t passID, uint32_t vertex, ResourceAccessNode &node,
                       const ComputeViewMap &computeViews);

} // namespace ox::render
