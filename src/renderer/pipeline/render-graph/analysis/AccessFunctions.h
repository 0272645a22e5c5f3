#pragma once

// Recording and comparing resource accesses: the access masks of a view, whether one access must
// wait for another, and the per-resource history a pass's view is checked against.

#include <cstdint>
#include <string_view>
#include <utility>

#include "renderer/pipeline/render-graph/analysis/AccessGraph.h"
#include "renderer/pipeline/render-graph/records/LayoutGraphData.h"
#include "renderer/pipeline/render-graph/records/RenderGraph.h"
#include "renderer/pipeline/render-graph/records/ResourceGraph.h"

namespace ox::render {

// Below 0x40000, or exactly 0x8000000; 0x40000 itself means no access.
bool isReadAccess(gfx::AccessFlagBit mask);
inline bool isWriteAccess(gfx::AccessFlagBit mask) { return !isReadAccess(mask); }

// Either is a write; for textures also two different reads.
bool accessDependent(gfx::AccessFlagBit previous, gfx::AccessFlagBit current, bool isBuffer);
// Equal or neighbouring execution indices.
bool isPassExecAdjecent(uint32_t a, uint32_t b);
bool depthStencil(gfx::Format format);

using StagesAndAccess = std::pair<gfx::ShaderStageFlagBit, gfx::AccessFlagBit>;
StagesAndAccess getTextureStatus(std::string_view name, AccessType accessType, gfx::ShaderStageFlagBit stages,
                                 const ResourceGraph &g, bool isAttachmentRead);
StagesAndAccess getBufferStatus(std::string_view name, AccessType accessType, gfx::ShaderStageFlagBit stages,
                                const ResourceGraph &g);
// The same for the resource-graph vertex of the name.
StagesAndAccess getTextureStatus(uint32_t resourceID, AccessType accessType, gfx::ShaderStageFlagBit stages,
                                 const ResourceGraph &g, bool isAttachmentRead);
StagesAndAccess getBufferStatus(uint32_t resourceID, AccessType accessType, gfx::ShaderStageFlagBit stages,
                                const ResourceGraph &g);

// The shader stages that see descriptor name in the pass's layout (the parent's layout when the
// pass names none); NONE when the name, the layout or the descriptor is unknown.
gfx::ShaderStageFlagBit getVisibility(const RenderGraph &renderGraph, const LayoutGraphData &layoutGraph,
                                      uint32_t passID, std::string_view name);

gfx::ResourceRange getResourceRange(uint32_t resourceID, const ResourceGraph &g);
bool isResourceView(uint32_t resourceID, const ResourceGraph &g);
// The first resource above a texture view that is not a view; a buffer is its own parent.
uint32_t parentResource(uint32_t resourceID, const ResourceGraph &g);
// Marks the resource to be created able to take views of another format.
void subResourceFeedback(ResourceGraph &g, uint32_t resourceID, gfx::Format format);

// The root resource above a vertex (the vertex itself when it has no parent).
uint32_t rootResource(uint32_t resourceID, const ResourceGraph &g);

// Name to resource, in nameToResource and by the name's vertex nameID in resourceOfName; an
// existing entry is kept unless `replace`.
void mapName(ResourceAccessGraph &ag, std::string_view name, uint32_t nameID, uint32_t resource, bool replace);
// The resource the name of vertex nameID resolves to; throws the checked-lookup error when the
// frame did not map that name.
uint32_t resolvedResource(const ResourceAccessGraph &ag, uint32_t nameID);

// The history of the name of vertex `id`: null when the name has none yet, and added empty by
// historyOf. Every history is added through historyOf (or found again by the name when the
// index was made for another map).
AccessHistory *findHistory(ResourceAccessGraph &ag, const ResourceGraph &g, uint32_t id);
const AccessHistory *findHistory(const ResourceAccessGraph &ag, const ResourceGraph &g, uint32_t id);
AccessHistory &historyOf(ResourceAccessGraph &ag, const ResourceGraph &g, uint32_t id);

// Puts the view into the pass's node (the first status of a name wins) and notes the name.
void addAccessStatus(ResourceAccessGraph &ag, const ResourceGraph &g, ResourceAccessNode &node,
                     const ViewStatus &view);

// Records the view's access in the resource's history and answers the vertex the pass must
// follow (0 for none) with the access the resource is in before it.
std::pair<uint32_t, gfx::AccessFlagBit> dependencyCheck(ResourceAccessGraph &ag, uint32_t vertex, ResourceGraph &g,
                                                        const ViewStatus &view);

} // namespace ox::render
