#include "renderer/pipeline/render-graph/analysis/AccessFunctions.h"

#include <algorithm>
#include <iterator>

#include "gfx/base/GFXAccess.h"
#include "renderer/pipeline/render-graph/records/CheckedLookup.h"
#include "renderer/pipeline/render-graph/records/LayoutPath.h"
#include "renderer/pipeline/render-graph/records/SubresourceNames.h"

namespace ox::render {

namespace {

constexpr uint32_t NO_ACCESS = 0x40000;
constexpr uint32_t SHADER_READ_ALWAYS = 0x8000000;
constexpr auto MUTABLE_FORMAT_FLAG = static_cast<gfx::TextureFlagBit>(0x40);
constexpr size_t FIRST_HISTORY_ENTRIES = 4;

uint32_t bits(auto value) { return static_cast<uint32_t>(value); }

uint32_t checkedResource(std::string_view name, const ResourceGraph &g) {
    return checkedAt(g.valueIndex, name);
}

} // namespace

bool isReadAccess(gfx::AccessFlagBit mask) { return bits(mask) < NO_ACCESS || bits(mask) == SHADER_READ_ALWAYS; }

bool accessDependent(gfx::AccessFlagBit previous, gfx::AccessFlagBit current, bool isBuffer) {
    if (isWriteAccess(previous) || isWriteAccess(current)) return true;
    return !isBuffer && previous != current;
}

bool isPassExecAdjecent(uint32_t a, uint32_t b) { return a - b + 1U < 3U; }

bool depthStencil(gfx::Format format) { return format == gfx::Format::DEPTH || format == gfx::Format::DEPTH_STENCIL; }

StagesAndAccess getTextureStatus(std::string_view name, AccessType accessType, gfx::ShaderStageFlagBit stages,
                                 const ResourceGraph &g, bool isAttachmentRead) {
    return getTextureStatus(checkedResource(name, g), accessType, stages, g, isAttachmentRead);
}

StagesAndAccess getBufferStatus(std::string_view name, AccessType accessType, gfx::ShaderStageFlagBit stages,
                                const ResourceGraph &g) {
    return getBufferStatus(checkedResource(name, g), accessType, stages, g);
}

StagesAndAccess getTextureStatus(uint32_t resourceID, AccessType accessType, gfx::ShaderStageFlagBit stages,
                                 const ResourceGraph &g, bool isAttachmentRead) {
    const uint32_t f = bits(g.descs[resourceID].flags);
    const uint32_t storage = (f & 0x4U) != 0 ? 0x8U : 0U;
    const uint32_t writeUsage = (f & 0x30U) | storage;
    uint32_t usage = 0;
    auto access = gfx::MemoryAccessBit::NONE;
    if (accessType == AccessType::WRITE) {
        usage = writeUsage;
        access = gfx::MemoryAccessBit::WRITE_ONLY;
    } else {
        usage = isAttachmentRead && (f & 0x40U) != 0 ? f & 0x70U
                                                     : (f & 0xA0U) | storage | ((f & 0x8U) != 0 ? 0x4U : 0U);
        if (accessType == AccessType::READ) {
            access = gfx::MemoryAccessBit::READ_ONLY;
        } else if (accessType == AccessType::READ_WRITE) {
            usage |= writeUsage;
            access = gfx::MemoryAccessBit::READ_WRITE;
        }
    }
    const auto visible = bits(stages) != 0 ? stages : gfx::ShaderStageFlagBit::FRAGMENT;
    return {visible, gfx::getAccessFlags(static_cast<gfx::TextureUsageBit>(usage), access, visible)};
}

StagesAndAccess getBufferStatus(uint32_t resourceID, AccessType accessType, gfx::ShaderStageFlagBit stages,
                                const ResourceGraph &g) {
    const uint32_t f = bits(g.descs[resourceID].flags);
    const uint32_t usage = accessType == AccessType::WRITE ? 0x20U : ((f & 0x1U) != 0 ? 0x10U : 0x20U);
    return {stages, gfx::getAccessFlags(static_cast<gfx::BufferUsageBit>(usage), gfx::MemoryUsageBit::DEVICE,
                                        toGfxAccess(accessType), stages)};
}

gfx::ShaderStageFlagBit getVisibility(const RenderGraph &renderGraph, const LayoutGraphData &layoutGraph,
                                      uint32_t passID, std::string_view name) {
    const auto *id = findName(layoutGraph.descriptorIndex, name);
    if (id == nullptr) id = findName(layoutGraph.uniformIndex, name);
    if (id == nullptr) return gfx::ShaderStageFlagBit::NONE;

    auto layoutName = view(renderGraph.layoutNodes[passID]);
    if (layoutName.empty()) {
        const auto up = parent(passID, renderGraph);
        if (up == NULL_VERTEX) return gfx::ShaderStageFlagBit::NONE;
        layoutName = view(renderGraph.layoutNodes[up]);
    }
    const auto node = findVertexByPath(NULL_VERTEX, layoutName, layoutGraph);
    if (node == NULL_VERTEX) return gfx::ShaderStageFlagBit::NONE;
    for (const auto &[frequency, set] : layoutGraph.layouts[node].descriptorSets) {
        for (const auto &block : set.descriptorSetLayoutData.descriptorBlocks) {
            for (const auto &descriptor : block.descriptors) {
                if (descriptor.descriptorID == *id) return block.visibility;
            }
        }
    }
    return gfx::ShaderStageFlagBit::NONE;
}

bool isResourceView(uint32_t resourceID, const ResourceGraph &g) {
    const auto &handle = g.vertices[resourceID].handle;
    return boost::variant2::holds_alternative<FormatViewTag>(handle) ||
           boost::variant2::holds_alternative<SubresourceViewTag>(handle);
}

gfx::ResourceRange getResourceRange(uint32_t resourceID, const ResourceGraph &g) {
    const auto &desc = g.descs[resourceID];
    gfx::ResourceRange range{desc.width, desc.height, desc.depthOrArraySize, 0, desc.depthOrArraySize, 0,
                             desc.mipLevels, 0, 0};
    // A format view covers the whole resource; only subresource views narrow the range.
    if (const auto *tag = boost::variant2::get_if<SubresourceViewTag>(&g.vertices[resourceID].handle)) {
        const auto &sub = g.subresourceViews[tag->index];
        range.firstSlice = sub.firstArraySlice;
        range.numSlices = sub.numArraySlices;
        range.mipLevel = sub.indexOrFirstMipLevel;
        range.levelCount = sub.numMipLevels;
        range.basePlane = sub.firstPlane;
        range.planeCount = sub.numPlanes;
    }
    return range;
}

uint32_t parentResource(uint32_t resourceID, const ResourceGraph &g) {
    if (g.descs[resourceID].dimension == ResourceDimension::BUFFER) return resourceID;
    auto v = resourceID;
    // A view without a parent link answers itself; the bound stops a malformed cycle.
    for (uint32_t steps = 0; isResourceView(v, g) && !g.vertices[v].inEdges.empty() && steps < g.numVertices();
         ++steps) {
        v = g.vertices[v].inEdges.front();
    }
    return v;
}

void subResourceFeedback(ResourceGraph &g, uint32_t resourceID, gfx::Format format) {
    auto &desc = g.descs[resourceID];
    if (depthStencil(format) || format != desc.format) desc.textureFlags |= MUTABLE_FORMAT_FLAG;
}

uint32_t rootResource(uint32_t resourceID, const ResourceGraph &g) {
    auto v = resourceID;
    // Bounded by the vertex count, so a malformed parent cycle cannot hang the frame.
    for (uint32_t steps = 0; steps < g.numVertices(); ++steps) {
        const auto &in = g.vertices[v].inEdges;
        if (in.empty() || in.front() == NULL_VERTEX) break;
        v = in.front();
    }
    return v;
}

void mapName(ResourceAccessGraph &ag, std::string_view name, uint32_t nameID, uint32_t resource, bool replace) {
    if (ag.resourceOfName.size() <= nameID) ag.resourceOfName.resize(nameID + 1, NULL_VERTEX);
    uint32_t &known = ag.resourceOfName[nameID];
    if (known != NULL_VERTEX && !replace) return;
    if (known == NULL_VERTEX) {
        ag.nameToResource.emplace(makeString(name, ag.accessedNames.get_allocator()), resource);
    } else {
        checkedAt(ag.nameToResource, name) = resource;
    }
    known = resource;
}

uint32_t resolvedResource(const ResourceAccessGraph &ag, uint32_t nameID) {
    const uint32_t resource = nameID < ag.resourceOfName.size() ? ag.resourceOfName[nameID] : NULL_VERTEX;
    if (resource == NULL_VERTEX) throwKeyNotFound(HASHED_KEY_NOT_FOUND);
    return resource;
}

namespace {

// Indexes every history of the map afresh (the index was made for another map).
void reindexHistories(ResourceAccessGraph &ag, const ResourceGraph &g) {
    ag.historyIndex.reset(&ag.accessHistory, g.numVertices());
    for (auto &[name, history] : ag.accessHistory) {
        const auto id = findVertex(view(name), g);
        if (id != NULL_VERTEX) ag.historyIndex.set(id, &history);
    }
}

} // namespace

namespace {

// Whether two vertices share a name: the name index then holds only the first of them, and a
// history may be indexed under the other.
bool repeatsNames(const ResourceGraph &g) { return g.valueIndex.size() != g.numVertices(); }

AccessHistory *findByName(const ResourceAccessGraph &ag, const ResourceGraph &g, uint32_t id) {
    const auto found = ag.accessHistory.find(view(g.names[id]));
    return found == ag.accessHistory.end() ? nullptr : const_cast<AccessHistory *>(&found->second);
}

} // namespace

AccessHistory *findHistory(ResourceAccessGraph &ag, const ResourceGraph &g, uint32_t id) {
    if (!ag.historyIndex.validFor(&ag.accessHistory)) reindexHistories(ag, g);
    auto *history = ag.historyIndex.get(&ag.accessHistory, id);
    if (history == nullptr && repeatsNames(g)) history = findByName(ag, g, id);
    return history;
}

const AccessHistory *findHistory(const ResourceAccessGraph &ag, const ResourceGraph &g, uint32_t id) {
    const auto *history = ag.historyIndex.get(&ag.accessHistory, id);
    if (history == nullptr && (!ag.historyIndex.validFor(&ag.accessHistory) || repeatsNames(g))) {
        history = findByName(ag, g, id);
    }
    return history;
}

AccessHistory &historyOf(ResourceAccessGraph &ag, const ResourceGraph &g, uint32_t id) {
    if (auto *known = findHistory(ag, g, id)) return *known;
    auto &history = ag.accessHistory.try_emplace(g.names[id]).first->second;
    // Most resources see their entry state, a write and a read or two: room for those at once.
    if (history.empty()) history.reserve(FIRST_HISTORY_ENTRIES);
    ag.historyIndex.set(id, &history);
    return history;
}

void addAccessStatus(ResourceAccessGraph &ag, const ResourceGraph &g, ResourceAccessNode &node,
                     const ViewStatus &view) {
    const auto id = view.resourceID;
    if (ag.accessedResources.size() <= id) ag.accessedResources.resize(g.numVertices(), false);
    if (!ag.accessedResources[id]) {
        ag.accessedResources[id] = true;
        mapName(ag, render::view(view.resourceName), id, id, false);
        ag.accessedNames.push_back(view.resourceName);
    }
    node.statusByName.emplace(view.resourceName, AccessStatus{view.gfxAccess, view.range});
}

std::pair<uint32_t, gfx::AccessFlagBit> dependencyCheck(ResourceAccessGraph &ag, uint32_t vertex, ResourceGraph &g,
                                                        const ViewStatus &view) {
    const auto id = resolvedResource(ag, view.resourceID);
    auto &desc = g.descs[id];
    const bool carried = carriesState(g.traits[id].residency);
    const bool read = view.accessType == AccessType::READ;
    gfx::ResourceRange range = view.range;
    if (!ag.moveSources.empty()) {
        const auto moved = ag.moveSources.find(render::view(view.resourceName));
        if (moved != ag.moveSources.end()) range = moved->second.range;
    }
    const AccessStatus status{view.gfxAccess, range};

    if (auto *found = findHistory(ag, g, view.resourceID); found != nullptr && !found->empty()) {
        auto &history = *found;
        const auto last = std::prev(history.end());
        auto previous = last->second.gfxAccess;
        const bool isBuffer = desc.dimension == ResourceDimension::BUFFER;
        uint32_t dependency = 0;
        if (accessDependent(previous, view.gfxAccess, isBuffer)) {
            dependency = last->first;
            history.insert_or_assign(vertex, status);
            if (carried) {
                if (const auto leaf = ag.leafCandidates.find(vertex); leaf != ag.leafCandidates.end()) {
                    leaf->second.external = true;
                    if (!read) leaf->second.cullable = false;
                }
            }
        } else {
            // The pass follows the latest access it cannot share the resource with.
            for (auto it = history.rbegin(); it != history.rend(); ++it) {
                const auto mask = it->second.gfxAccess;
                if (isWriteAccess(mask) || (!isBuffer && mask != previous)) {
                    dependency = it->first;
                    break;
                }
            }
            if (carried) {
                auto &leaf = ag.leafCandidates.try_emplace(vertex, LeafFlags{false, false}).first->second;
                leaf.external = true; // a later write of a carried resource keeps the frame's result too
                if (!read) leaf.cullable = false;
                previous = g.states[id].states;
            }
            history.insert_or_assign(vertex, status);
        }
        ag.leafCandidates.erase(dependency);
        if (view.accessType != AccessType::WRITE && depthStencil(desc.format)) desc.textureFlags |= MUTABLE_FORMAT_FLAG;
        return {dependency, previous};
    }

    auto &history = historyOf(ag, g, view.resourceID);
    history.emplace(vertex, status);
    auto carriedState = gfx::AccessFlagBit::NONE;
    if (carried) {
        ag.leafCandidates.insert_or_assign(vertex, LeafFlags{true, isReadAccess(view.gfxAccess)});
        carriedState = g.states[id].states;
    }
    const auto root = rootResource(view.resourceID, g);
    if (root == id) {
        history.emplace(0, AccessStatus{carriedState, range});
    } else {
        auto &rootHistory = historyOf(ag, g, root);
        if (!rootHistory.empty()) {
            auto entry = std::prev(rootHistory.end());
            if (entry->first == vertex && entry != rootHistory.begin()) --entry;
            if (entry->first != vertex) history.insert(*entry);
        }
        rootHistory.insert_or_assign(vertex, AccessStatus{view.gfxAccess, view.range});
        if (depthStencil(desc.format) || desc.format != g.descs[root].format) {
            g.descs[root].textureFlags |= MUTABLE_FORMAT_FLAG;
        }
    }
    return {0, carriedState};
}

void ResourceAccessGraph::reserve(uint32_t n) {
    vertices.reserve(n);
    vertexPass.reserve(n);
    accessNodes.reserve(n);
    passInfos.reserve(n);
    barrierNodes.reserve(n);
    vertexOfPass.reserve(n);
}

} // namespace ox::render
