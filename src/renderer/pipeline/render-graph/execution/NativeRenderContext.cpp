#include "renderer/pipeline/render-graph/execution/NativeRenderContext.h"

#include <algorithm>

#include "renderer/pipeline/render-graph/records/RenderGraph.h"

namespace ox::render {

ResourceGroup::ResourceGroup(ResourceGroup &&rhs, const allocator_type &alloc)
: instancingBuffers(std::move(rhs.instancingBuffers), alloc) {
    // Between unequal resources the set was copied: the source lets go without resetting the
    // buffers, which now belong to this group.
    rhs.instancingBuffers.clear();
}

ResourceGroup::~ResourceGroup() {
    for (const auto &buffer : instancingBuffers) buffer->clear();
}

NativeRenderContext::NativeRenderContext(std::unique_ptr<gfx::DefaultResource> defaultResource,
                                         const allocator_type &alloc)
: defaultResource(std::move(defaultResource)),
  resourceGroups(alloc),
  layoutGraphResources(alloc),
  sceneCulling(alloc),
  lightResource(alloc),
  sceneBuiltins(alloc),
  valueStamps(alloc),
  deviceRenderData(alloc),
  preparedDescriptorSets(alloc),
  usedRenderData(alloc),
  descriptorPlans(alloc),
  keptSets(alloc),
  keptSlots(alloc),
  memberValues(alloc),
  setObjects(alloc),
  recordings(alloc),
  walkMarks(alloc),
  bufferBarriers(alloc),
  barrierBuffers(alloc),
  textureBarriers(alloc),
  barrierTextures(alloc) {}

void NativeRenderContext::clearPreviousResources(uint64_t fenceValue) {
    // Keys are ordered: erase the groups of every frame up to the fence, oldest first.
    while (!resourceGroups.empty() && resourceGroups.begin()->first <= fenceValue) {
        resourceGroups.erase(resourceGroups.begin());
    }
    // Nothing is current in any pool when none handed anything out since the last time.
    const uint64_t handouts = poolHandouts();
    if (syncedAtHandouts == handouts) return;
    for (auto &node : layoutGraphResources) node.syncResources();
    syncedAtHandouts = handouts;
}

bool sameQueueLayouts(const RenderGraph &g, std::span<const uint32_t> layouts) {
    for (size_t i = 0; i + 2 < layouts.size(); i += 3) {
        const uint32_t v = layouts[i];
        if (v >= g.numVertices() || !boost::variant2::holds_alternative<QueueTag>(g.vertices[v].handle)) return false;
        const RenderQueue &queue = get(QueueTag{}, v, g);
        if (queue.passLayoutID != layouts[i + 1] || queue.phaseID != layouts[i + 2]) return false;
    }
    return true;
}

void NativeRenderContext::beginFrameTables(uint32_t numVertices) {
    for (const uint32_t slot : usedRenderData) {
        DeviceRenderData &data = deviceRenderData[slot];
        data.hasUniformValues = false;
        data.isRequired = false;
        data.inUse = false;
        data.buffers.clear();
        data.textures.clear();
        data.samplers.clear();
        preparedDescriptorSets[slot] = nullptr;
    }
    usedRenderData.clear();
    const size_t slots = 2 * static_cast<size_t>(numVertices);
    if (deviceRenderData.size() < slots) deviceRenderData.resize(slots);
    if (preparedDescriptorSets.size() < slots) preparedDescriptorSets.resize(slots, nullptr);
    if (recordings.size() < numVertices) recordings.resize(numVertices);
    if (walkMarks.size() < numVertices) walkMarks.resize(numVertices, 0);
}

DeviceRenderData &NativeRenderContext::renderDataOf(uint32_t vertex, UpdateFrequency frequency) {
    const size_t slot = renderDataSlot(vertex, frequency);
    DeviceRenderData &data = deviceRenderData.at(slot);
    if (!data.inUse) {
        data.inUse = true;
        usedRenderData.push_back(static_cast<uint32_t>(slot));
    }
    return data;
}

void NativeRenderContext::setPreparedSet(uint32_t vertex, UpdateFrequency frequency, gfx::DescriptorSet *set) {
    renderDataOf(vertex, frequency); // so that the next frame lets the set go
    gfx::DescriptorSet *&slot = preparedDescriptorSets.at(renderDataSlot(vertex, frequency));
    if (!slot) slot = set;
}

namespace {

constexpr uint32_t NO_UNIFORM = 0xFFFFFFFF;

bool isUniformBlockOrder(DescriptorTypeOrder type) {
    return type == DescriptorTypeOrder::UNIFORM_BUFFER || type == DescriptorTypeOrder::DYNAMIC_UNIFORM_BUFFER;
}

// The descriptors of a set layout in binding order; uniform blocks with their members resolved.
// A uniform block the layout does not describe is planned without members: preparation meets the
// missing block when it reads it, as it would have without a plan.
void buildPlan(const LayoutGraphData &lg, const DescriptorSetData &set, DescriptorPlan &plan) {
    const DescriptorSetLayoutData &data = set.descriptorSetLayoutData;
    for (const DescriptorBlockData &block : data.descriptorBlocks) {
        uint32_t binding = block.offset;
        for (const DescriptorData &d : block.descriptors) {
            PlannedDescriptor &planned = plan.descriptors.emplace_back();
            planned.type = block.type;
            planned.id = d.descriptorID.value;
            planned.binding = binding;
            planned.elementType = d.type;
            binding += d.count;
            if (!isUniformBlockOrder(block.type)) continue;
            const auto it = data.uniformBlocks.find(d.descriptorID);
            if (it == data.uniformBlocks.end()) continue;
            planned.hasBlock = true;
            planned.firstMember = static_cast<uint32_t>(plan.members.size());
            uint32_t offset = 0;
            for (const gfx::Uniform &member : it->second.members) {
                PlannedMember &m = plan.members.emplace_back();
                if (const NameLocalID *id = findName(lg.uniformIndex, member.name)) m.uniformID = id->value;
                m.offset = offset;
                m.size = gfx::getTypeSize(member.type) * member.count;
                m.identity = member.type == gfx::Type::MAT4;
                m.uniform = &member;
                offset += m.size;
            }
            planned.memberCount = static_cast<uint32_t>(plan.members.size()) - planned.firstMember;
            planned.firstSorted = static_cast<uint32_t>(plan.sortedMembers.size());
            for (uint32_t k = planned.firstMember; k != plan.members.size(); ++k) {
                if (plan.members[k].uniformID != NO_UNIFORM) plan.sortedMembers.push_back({plan.members[k].uniformID, k});
            }
            planned.sortedCount = static_cast<uint32_t>(plan.sortedMembers.size()) - planned.firstSorted;
            std::stable_sort(plan.sortedMembers.begin() + planned.firstSorted, plan.sortedMembers.end(),
                             [](const auto &a, const auto &b) { return a.uniformID < b.uniformID; });
        }
    }
}

} // namespace

const DescriptorPlan &NativeRenderContext::planOf(const LayoutGraphData &lg, uint32_t layoutID,
                                                  UpdateFrequency frequency) {
    const size_t slot = renderDataSlot(layoutID, frequency);
    if (descriptorPlans.size() <= slot) descriptorPlans.resize(std::max<size_t>(slot + 1, 2 * size_t{lg.numVertices()}));
    DescriptorPlan &plan = descriptorPlans[slot];
    if (!plan.built) {
        plan.descriptors.clear();
        plan.members.clear();
        plan.sortedMembers.clear();
        plan.set = layoutID < lg.numVertices() ? findDescriptorSet(lg, layoutID, frequency) : nullptr;
        if (plan.set) buildPlan(lg, *plan.set, plan);
        plan.built = true;
    }
    return plan;
}

KeptDescriptorSet &NativeRenderContext::keptSetOf(uint32_t vertex, UpdateFrequency frequency) {
    const size_t slot = renderDataSlot(vertex, frequency);
    if (keptSets.size() <= slot) keptSets.resize(std::max(slot + 1, deviceRenderData.size()));
    return keptSets[slot];
}

void NativeRenderContext::releaseKeptSet(KeptDescriptorSet &kept, UpdateFrequency frequency) {
    if (kept.layoutID < layoutGraphResources.size()) {
        LayoutGraphNodeResource &node = layoutGraphResources[kept.layoutID];
        const size_t planSlot = renderDataSlot(kept.layoutID, frequency);
        const DescriptorPlan *plan = planSlot < descriptorPlans.size() ? &descriptorPlans[planSlot] : nullptr;
        for (size_t i = 0; plan && i < kept.buffers.size() && i < plan->descriptors.size(); ++i) {
            if (!kept.buffers[i].buffer) continue;
            const auto it = node.uniformBuffers.find(plan->descriptors[i].id);
            if (it != node.uniformBuffers.end()) it->second.bufferPool.giveBack(std::move(kept.buffers[i]));
        }
        node.descriptorSetPool.giveBack(std::move(kept.set));
    }
    kept.forget();
}

void NativeRenderContext::releaseUnusedKeptSets() {
    auto out = keptSlots.begin();
    for (const uint32_t slot : keptSlots) {
        KeptDescriptorSet &kept = keptSets[slot];
        if (kept.lastFrame == nextFenceValue && kept.set) {
            *out++ = slot;
            continue;
        }
        releaseKeptSet(kept, slot % 2 == 0 ? UpdateFrequency::PER_PASS : UpdateFrequency::PER_PHASE);
        kept.listed = false;
    }
    keptSlots.erase(out, keptSlots.end());
}

void NativeRenderContext::resetPlans() {
    // The pools the kept sets came from are going: the sets go with them.
    for (const uint32_t slot : keptSlots) {
        keptSets[slot].forget();
        keptSets[slot].listed = false;
    }
    keptSlots.clear();
    for (DescriptorPlan &plan : descriptorPlans) plan.built = false;
    ++planGeneration;
}

void NativeRenderContext::startRecording(VertexRecording &entry, uint64_t analysis) {
    entry.analysis = analysis;
    entry.barriers = nullptr;
    entry.hasClears = false;
    entry.clearColors.clear();
    entry.viewClears.clear();
    entry.hasQuads = false;
    entry.quadBlits.clear();
    entry.hasPrepareShape = false;
    entry.preparesNothing = false;
    entry.queueLayouts.clear();
    entry.prepared.clear();
}

#define OX_CUSTOMIZATION_MAPS(X) X(contexts) X(renderPasses) X(renderSubpasses) X(computeSubpasses) X(computePasses) X(renderQueues) X(renderCommands)
#define OX_COPY_MAP(m) , m(rhs.m, alloc)
#define OX_MOVE_MAP(m) , m(std::move(rhs.m), alloc)
#define OX_CLEAR_MAP(m) rhs.m.clear();

PipelineCustomization::PipelineCustomization(const PipelineCustomization &rhs, const allocator_type &alloc)
: currentContext(rhs.currentContext) OX_CUSTOMIZATION_MAPS(OX_COPY_MAP) {}

PipelineCustomization::PipelineCustomization(PipelineCustomization &&rhs, const allocator_type &alloc)
: currentContext(std::move(rhs.currentContext)) OX_CUSTOMIZATION_MAPS(OX_MOVE_MAP) {
    OX_CUSTOMIZATION_MAPS(OX_CLEAR_MAP)
}

#undef OX_CLEAR_MAP
#undef OX_MOVE_MAP
#undef OX_COPY_MAP
#undef OX_CUSTOMIZATION_MAPS

} // namespace ox::render
