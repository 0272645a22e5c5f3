// The per-pass and per-phase descriptor sets of one top-level pass and everything under it. A set
// is made only where a scene, blit or dispatch below needs one; a vertex whose own values add
// nothing to the layout it shares with its parent uses the parent's set. Values are looked up
// nearest vertex first, and the device's default resources stand in for missing textures and
// buffers.

#include <boost/container/static_vector.hpp>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "base/Log.h"
#include "gfx/base/GFXCommandBuffer.h"
#include "gfx/base/GFXDescriptorSet.h"
#include "renderer/pipeline/render-graph/records/CheckedLookup.h"
#include "renderer/pipeline/render-graph/analysis/FrameGraphDispatcher.h"
#include "renderer/pipeline/render-graph/records/LayoutPath.h"
#include "renderer/pipeline/render-graph/records/RenderGraph.h"
#include "renderer/pipeline/render-graph/execution/ExecutionPipeline.h"

namespace ox::render {

namespace {

using boost::container::static_vector;
using Order = DescriptorTypeOrder;

bool isTextureOrder(Order type) {
    return type == Order::SAMPLER_TEXTURE || type == Order::TEXTURE || type == Order::STORAGE_IMAGE;
}
bool isBufferOrder(Order type) { return type == Order::STORAGE_BUFFER || type == Order::DYNAMIC_STORAGE_BUFFER; }
bool isUniformOrder(Order type) { return type == Order::UNIFORM_BUFFER || type == Order::DYNAMIC_UNIFORM_BUFFER; }


// The texture type whose default stands in for a descriptor of this element type.
gfx::TextureType defaultTextureType(gfx::Type type) {
    switch (static_cast<uint32_t>(type)) {
        case 27: return static_cast<gfx::TextureType>(4);
        case 28: return static_cast<gfx::TextureType>(1);
        case 29: return static_cast<gfx::TextureType>(5);
        case 30: return static_cast<gfx::TextureType>(2);
        case 31: return static_cast<gfx::TextureType>(3);
        default: return static_cast<gfx::TextureType>(0);
    }
}

using DataRange = std::pair<const RenderData *const *, const RenderData *const *>; // [first, last), searched from the back

template <class Member>
auto findInData(DataRange range, Member member, uint32_t id) -> decltype(&((*range.first)->*member).begin()->second) {
    for (auto it = range.second; it != range.first;) {
        const RenderData &data = **--it;
        const auto &map = data.*member;
        const auto found = map.find(id);
        if (found != map.end()) return &found->second;
    }
    return nullptr;
}

template <class Member>
auto findInSets(const DeviceRenderData *const *first, const DeviceRenderData *const *last, Member member, uint32_t id)
    -> decltype(&((*first)->*member).begin()->second) {
    for (auto it = last; it != first;) {
        const DeviceRenderData *entry = *--it;
        if (!entry) continue;
        const auto &map = entry->*member;
        const auto found = map.find(id);
        if (found != map.end()) return &found->second;
    }
    return nullptr;
}

struct PrepareWalk {
    NativeRenderContext &context;
    const LayoutGraphData &lg;
    const RenderGraph &g;
    const FrameGraphDispatcher &fgd;
    gfx::CommandBuffer &cmdBuff;
    uint32_t currentPassID{NULL_VERTEX};
    uint32_t currentSubpassID{NULL_VERTEX};
    // Fixed depths of a pass's tree; a deeper one throws.
    static_vector<uint32_t, 4> layouts{};
    static_vector<uint32_t, 2> phases{};
    static_vector<const RenderData *, 5 + SceneBuiltinValues::MAX_LAYERS> data{};
    // Where each of data came from and the stamp of what it held (see ValueStamps).
    static_vector<size_t, 5 + SceneBuiltinValues::MAX_LAYERS> sources{};
    static_vector<uint64_t, 5 + SceneBuiltinValues::MAX_LAYERS> stamps{};
    static_vector<uint32_t, 5 + SceneBuiltinValues::MAX_LAYERS> readAt{}; // in prepared->sources
    static_vector<DeviceRenderData *, 4> passSets{};
    static_vector<DeviceRenderData *, 2> phaseSets{};
    // What the walk found: whether any vertex had a set, and the queues' layouts.
    bool anySet{false};
    PmrVector<uint32_t> *queueLayouts{nullptr};
    // What it found for later frames to write the sets from (see retrace); null: not kept.
    PreparedPass *prepared{nullptr};

    uint32_t builtinLayers(uint32_t v) const {
        const RenderData *layers[SceneBuiltinValues::MAX_LAYERS];
        return context.sceneBuiltins.layersOf(v, layers);
    }
    void pushData(const RenderData &values, size_t source) {
        data.push_back(&values);
        sources.push_back(source);
        stamps.push_back(context.valueStamps.stampOf(source, values));
        if (!prepared) return;
        readAt.push_back(static_cast<uint32_t>(prepared->sources.size()));
        prepared->sources.push_back({source, ValueStamps::isRecordSource(source) ? &values : nullptr,
                                     context.valueStamps.layoutStampOf(source)});
    }
    void popData(size_t count) {
        for (size_t i = 0; i != count; ++i) {
            data.pop_back();
            sources.pop_back();
            stamps.pop_back();
            if (!readAt.empty()) readAt.pop_back();
        }
    }

    // Whether the block, written from values of the stamps kept, would be written the same from
    // this walk's: each layer holds what it held, or changed none of the block's members since.
    bool sameBlockValues(const DescriptorPlan &plan, const PlannedDescriptor &d, const KeptDescriptorSet &kept) const {
        if (kept.writtenFrom.size() != stamps.size()) return false;
        const auto *first = plan.sortedMembers.data() + d.firstSorted;
        const auto *last = first + d.sortedCount;
        for (size_t i = 0; i != stamps.size(); ++i) {
            if (kept.writtenFrom[i] == stamps[i]) continue;
            const auto changes = context.valueStamps.changesSince(sources[i], kept.writtenFrom[i]);
            if (!changes) return false;
            // A change touches few values, a block has many members (ascending by ID).
            for (const uint32_t id : *changes) {
                const auto *member = std::lower_bound(first, last, id, [](const auto &m, uint32_t value) {
                    return m.uniformID < value;
                });
                if (member != last && member->uniformID == id) return false;
            }
        }
        return true;
    }

    DataRange top(size_t count) const { return {data.data() + data.size() - count, data.data() + data.size()}; }
    DataRange all() const { return {data.data(), data.data() + data.size()}; }

    uint32_t layoutByName(uint32_t v) const {
        RecordingMemo &memo = fgd.memoOf(v);
        if (memo.layoutID == RecordingMemo::UNKNOWN) memo.layoutID = findVertexByPath(NULL_VERTEX, g.layoutNodes[v], lg);
        return memo.layoutID;
    }

    void fillIndex(uint32_t v, const ComputeViewMap &computeViews, const RasterViewMap *rasterViews) {
        RecordingMemo &memo = fgd.memoOf(v);
        if (memo.hasIndex) return;
        memo.index.clear();
        if (rasterViews) {
            fgd.buildDescriptorIndex(computeViews, *rasterViews, memo.index);
        } else {
            fgd.buildDescriptorIndex(computeViews, memo.index);
        }
        memo.hasIndex = true;
    }

    // The texture behind a resource the pass declared; the pass must have accessed it.
    gfx::Texture *declaredTexture(uint32_t resource, const ResourceAccessNode &node) const {
        const ResourceGraph &rg = fgd.resourceGraph;
        gfx::Texture *texture = rg.getTexture(resource);
        uint32_t named = resource;
        if (boost::variant2::holds_alternative<SubresourceViewTag>(rg.vertices[resource].handle) &&
            !rg.vertices[resource].inEdges.empty()) {
            named = rg.vertices[resource].inEdges.front();
        }
        checkedAt(node.statusByName, rg.names[named], FLAT_KEY_NOT_FOUND);
        return texture;
    }

    DeviceRenderData *collect(uint32_t v, UpdateFrequency frequency, uint32_t layoutID, DataRange values,
                              bool withIndex) {
        if (layoutID >= lg.numVertices()) return nullptr;
        const DescriptorPlan &plan = context.planOf(lg, layoutID, frequency);
        if (!plan.set) return nullptr;
        const DescriptorIndex *index = nullptr;
        const ResourceAccessNode *node = nullptr;
        if (withIndex) {
            const uint32_t owner = currentSubpassID != NULL_VERTEX ? currentSubpassID : currentPassID;
            const RecordingMemo &memo = fgd.memoOf(owner);
            if (memo.hasIndex && !memo.index.empty()) {
                index = &memo.index;
                node = &fgd.getAccessNode(owner);
            }
        }
        anySet = true;
        DeviceRenderData &entry = context.renderDataOf(v, frequency);
        for (const PlannedDescriptor &d : plan.descriptors) {
            const uint32_t id = d.id;
            const auto declared = [&]() -> uint32_t {
                if (!index) return NULL_VERTEX;
                const auto it = index->find(id);
                return it == index->end() || it->second >= fgd.resourceGraph.numVertices() ? NULL_VERTEX
                                                                                           : it->second;
            }();
            if (isTextureOrder(d.type) || d.type == Order::INPUT_ATTACHMENT) {
                gfx::Texture *texture = nullptr;
                if (declared != NULL_VERTEX) {
                    texture = declaredTexture(declared, *node);
                } else if (d.type != Order::INPUT_ATTACHMENT) {
                    const auto *found = findInData(values, &RenderData::textures, id);
                    texture = found ? found->get() : nullptr;
                }
                if (texture && entry.textures.find(id) == entry.textures.end()) {
                    entry.textures.emplace(id, DeviceTextureEntry{texture, 0});
                }
            }
            if (d.type == Order::SAMPLER_TEXTURE || d.type == Order::SAMPLER) {
                if (const auto *sampler = findInData(values, &RenderData::samplers, id)) {
                    entry.samplers.emplace(id, *sampler);
                }
            } else if (isBufferOrder(d.type)) {
                gfx::Buffer *buffer = declared != NULL_VERTEX ? fgd.resourceGraph.getBuffer(declared) : nullptr;
                if (!buffer) {
                    const auto *found = findInData(values, &RenderData::buffers, id);
                    buffer = found ? found->get() : nullptr;
                }
                if (buffer) entry.buffers.emplace(id, buffer);
            } else if (isUniformOrder(d.type)) {
                if (!d.hasBlock) throwKeyNotFound(HASHED_KEY_NOT_FOUND);
                if (!entry.hasUniformValues && anyMemberValue(plan, d, values)) entry.hasUniformValues = true;
            }
        }
        return &entry;
    }

    // Calls found(member, value) for every value of the block's members in the entries, from the
    // top entry down, until found answers true. The entry's value IDs and the block's member IDs
    // are both ascending, so one pass over each does.
    template <class Found>
    static void forMemberValues(const DescriptorPlan &plan, const PlannedDescriptor &d, DataRange values,
                                Found &&found) {
        const auto *first = plan.sortedMembers.data() + d.firstSorted;
        const auto *last = first + d.sortedCount;
        if (first == last) return;
        for (auto it = values.second; it != values.first;) {
            const auto &constants = (*--it)->constants;
            auto value = constants.lower_bound(first->uniformID);
            for (const auto *member = first; value != constants.end() && member != last;) {
                if (value->first < member->uniformID) {
                    ++value;
                } else if (member->uniformID < value->first) {
                    ++member;
                } else if (found(member->member, value->second)) {
                    return;
                } else {
                    ++member; // a name a block holds twice takes the same value
                }
            }
        }
    }

    static bool anyMemberValue(const DescriptorPlan &plan, const PlannedDescriptor &d, DataRange values) {
        bool any = false;
        forMemberValues(plan, d, values, [&](uint32_t, const PmrVector<uint8_t> &) { return any = true; });
        return any;
    }

    // The block's bytes: each member's nearest value, cut to the member; identity for a matrix
    // without one; zeros for the rest.
    void writeUniforms(const DescriptorPlan &plan, const PlannedDescriptor &d, PmrVector<uint8_t> &cpu) const {
        if (!cpu.empty()) std::memset(cpu.data(), 0, cpu.size());
        auto &found = context.memberValues;
        found.assign(d.memberCount, nullptr);
        uint32_t missing = d.sortedCount;
        forMemberValues(plan, d, all(), [&](uint32_t member, const PmrVector<uint8_t> &value) {
            const PmrVector<uint8_t> *&slot = found[member - d.firstMember];
            if (!slot) {
                slot = &value;
                --missing;
            }
            return missing == 0;
        });
        static const float IDENTITY[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        for (uint32_t k = 0; k != d.memberCount; ++k) {
            const PlannedMember &member = plan.members[d.firstMember + k];
            const size_t offset = member.offset;
            const size_t room = offset >= cpu.size() ? 0 : std::min<size_t>(member.size, cpu.size() - offset);
            if (const PmrVector<uint8_t> *value = found[k]) {
                if (value->size() > member.size) {
                    OX_LOGE("Uniform %s: %zu bytes given for %u, cut", member.uniform->name.c_str(), value->size(),
                            member.size);
                }
                std::memcpy(cpu.data() + offset, value->data(), std::min(value->size(), room));
            } else if (member.identity) {
                for (size_t at = 0; at + sizeof(IDENTITY) <= room; at += sizeof(IDENTITY)) {
                    std::memcpy(cpu.data() + offset + at, IDENTITY, sizeof(IDENTITY));
                }
            }
        }
    }

    // Binds the object unless the kept set already holds it (by gfx object ID, so a new object at
    // a freed one's address is bound again); true when it bound.
    template <class Object, class Bind>
    static bool bindChanged(uint32_t &bound, Object *object, Bind &&bind) {
        const uint32_t id = gfx::GFXObject::getObjectID(object);
        if (bound == id) return false;
        bind(object);
        bound = id;
        return true;
    }

    // The vertex's set for the frequency, with its values written into the set the vertex kept
    // from earlier frames; what did not change since (objects, uniform bytes) is not written again.
    void materialise(uint32_t v, UpdateFrequency frequency, const uint32_t *ids, DeviceRenderData *const *sets,
                     size_t depth) {
        if (depth == 0) return;
        DeviceRenderData *top = sets[depth - 1];
        if (!top || !top->isRequired) return;
        const uint32_t layoutID = ids[depth - 1];
        size_t run = 1;
        while (run < depth && ids[depth - 1 - run] == layoutID) ++run;
        if (run >= 2 && !top->hasUniformValues && top->buffers.empty() && top->textures.empty() &&
            top->samplers.empty()) {
            if (DeviceRenderData *below = sets[depth - 2]) below->isRequired = true;
            return;
        }
        const auto &layoutSets = lg.layouts.at(layoutID).descriptorSets;
        checkedAt(layoutSets, frequency, ORDERED_KEY_NOT_FOUND);
        if (context.preparedSetOf(v, frequency)) return; // the first set prepared in a frame stays
        const DescriptorPlan &plan = context.planOf(lg, layoutID, frequency);
        const auto *runFirst = sets + depth - run;
        const auto *runLast = sets + depth;
        PmrVector<PreparedObjects> &objects = context.setObjects;
        objects.assign(plan.descriptors.size(), PreparedObjects{});
        for (size_t i = 0; i != plan.descriptors.size(); ++i) {
            const PlannedDescriptor &d = plan.descriptors[i];
            PreparedObjects &out = objects[i];
            if (d.type == Order::SAMPLER_TEXTURE || d.type == Order::SAMPLER) {
                const auto *sampler = findInSets(runFirst, runLast, &DeviceRenderData::samplers, d.id);
                out.sampler = sampler ? *sampler : nullptr;
            }
            if (isTextureOrder(d.type) || d.type == Order::INPUT_ATTACHMENT) {
                const auto *found = findInSets(runFirst, runLast, &DeviceRenderData::textures, d.id);
                out.texture = found ? found->texture.get()
                                    : context.defaultResource->getTexture(defaultTextureType(d.elementType));
            } else if (isBufferOrder(d.type)) {
                const auto *found = findInSets(runFirst, runLast, &DeviceRenderData::buffers, d.id);
                out.buffer = found ? found->get() : context.defaultResource->getBuffer();
            }
        }
        const bool written = writeSet(v, frequency, layoutID, plan, objects.data());
        if (!prepared) return;
        if (!written) {
            prepared = nullptr; // the device made no set: later frames walk again
            return;
        }
        const PreparedSetWrite write{v,
                                     frequency,
                                     layoutID,
                                     static_cast<uint32_t>(prepared->stacks.size()),
                                     static_cast<uint32_t>(readAt.size()),
                                     static_cast<uint32_t>(prepared->objects.size())};
        prepared->stacks.insert(prepared->stacks.end(), readAt.begin(), readAt.end());
        prepared->objects.insert(prepared->objects.end(), objects.begin(), objects.end());
        prepared->writes.push_back(write);
    }

    // Writes the objects (one per planned descriptor) and the blocks' values of the stack into the
    // set the vertex keeps, and makes it the frame's set; false when the device made no set.
    bool writeSet(uint32_t v, UpdateFrequency frequency, uint32_t layoutID, const DescriptorPlan &plan,
                  const PreparedObjects *objects) {
        LayoutGraphNodeResource &node = context.layoutGraphResources.at(layoutID);
        gfx::DescriptorSet *ds = keptSetFor(v, frequency, layoutID, node, plan);
        if (!ds) return false;
        KeptDescriptorSet &kept = context.keptSetOf(v, frequency);
        const bool sameStamps = std::equal(kept.writtenFrom.begin(), kept.writtenFrom.end(), stamps.begin(),
                                           stamps.end());
        bool changed = false;
        for (size_t i = 0; i != plan.descriptors.size(); ++i) {
            const PlannedDescriptor &d = plan.descriptors[i];
            const PreparedObjects &object = objects[i];
            uint32_t &boundObject = kept.bound[2 * i];
            uint32_t &boundSampler = kept.bound[2 * i + 1];
            const auto bindSampler = [&] {
                if (object.sampler) {
                    changed |= bindChanged(boundSampler, object.sampler,
                                           [&](gfx::Sampler *s) { ds->bindSampler(d.binding, s, 0); });
                }
            };
            if (isTextureOrder(d.type) || d.type == Order::INPUT_ATTACHMENT) {
                changed |= bindChanged(boundObject, object.texture,
                                       [&](gfx::Texture *t) { ds->bindTexture(d.binding, t, 0); });
                if (d.type == Order::SAMPLER_TEXTURE) bindSampler();
            } else if (d.type == Order::SAMPLER) {
                bindSampler();
            } else if (isBufferOrder(d.type)) {
                changed |= bindChanged(boundObject, object.buffer,
                                       [&](gfx::Buffer *b) { ds->bindBuffer(d.binding, b, 0); });
            } else if (isUniformOrder(d.type)) {
                UniformBlockResource &resource = checkedAt(node.uniformBuffers, d.id);
                if (!d.hasBlock) throwKeyNotFound(HASHED_KEY_NOT_FOUND);
                BufferPool::Taken &buffer = kept.buffers[i];
                PmrVector<uint8_t> &image = kept.images[i];
                const bool fresh = !buffer.buffer;
                if (fresh) buffer = resource.bufferPool.take();
                if (!buffer.buffer) continue;
                const size_t size = resource.cpuBuffer.size();
                // A block whose values are those it was written from is not merged, compared or
                // uploaded again.
                if (fresh || image.size() != size || !(sameStamps || sameBlockValues(plan, d, kept))) {
                    writeUniforms(plan, d, resource.cpuBuffer);
                    if (fresh || image.size() != size ||
                        (size != 0 && std::memcmp(image.data(), resource.cpuBuffer.data(), size) != 0)) {
                        cmdBuff.updateBuffer(buffer.bound(), resource.cpuBuffer.data(), static_cast<uint32_t>(size));
                        image.assign(resource.cpuBuffer.begin(), resource.cpuBuffer.end());
                    }
                }
                changed |= bindChanged(boundObject, buffer.bound(), [&](gfx::Buffer *b) { ds->bindBuffer(d.binding, b, 0); });
            }
        }
        if (changed) ds->update();
        if (!sameStamps) kept.writtenFrom.assign(stamps.begin(), stamps.end());
        context.setPreparedSet(v, frequency, ds);
        return true;
    }

    // The set the vertex keeps for the frequency, taken from the layout's pool when it keeps none
    // (or one of another layout, which goes back); null when the device made none.
    gfx::DescriptorSet *keptSetFor(uint32_t v, UpdateFrequency frequency, uint32_t layoutID,
                                   LayoutGraphNodeResource &node, const DescriptorPlan &plan) {
        KeptDescriptorSet &kept = context.keptSetOf(v, frequency);
        if (kept.set && kept.layoutID != layoutID) context.releaseKeptSet(kept, frequency);
        if (!kept.set) {
            kept.set = node.descriptorSetPool.take();
            if (!kept.set) return nullptr;
            if (!kept.listed) {
                context.keptSlots.push_back(static_cast<uint32_t>(NativeRenderContext::renderDataSlot(v, frequency)));
                kept.listed = true;
            }
            kept.layoutID = layoutID;
            // A pooled set may hold what an earlier holder bound: everything is bound anew.
            kept.bound.assign(2 * plan.descriptors.size(), KeptDescriptorSet::UNKNOWN);
            kept.buffers.clear();
            kept.buffers.resize(plan.descriptors.size());
            kept.images.resize(plan.descriptors.size());
            for (auto &image : kept.images) image.clear();
            kept.writtenFrom.clear();
        }
        kept.lastFrame = context.nextFenceValue;
        return kept.set.get();
    }

    void materialisePass(uint32_t v) {
        materialise(v, UpdateFrequency::PER_PASS, layouts.data(), passSets.data(), passSets.size());
    }
    void materialisePhase(uint32_t v) {
        materialise(v, UpdateFrequency::PER_PHASE, phases.data(), phaseSets.data(), phaseSets.size());
    }

    // The layout repeats: the vertex's own values only; otherwise the whole chain and the index.
    DeviceRenderData *collectPass(uint32_t v) {
        const bool repeats = layouts.size() >= 2 && layouts[layouts.size() - 2] == layouts.back();
        return repeats ? collect(v, UpdateFrequency::PER_PASS, layouts.back(), top(1), false)
                       : collect(v, UpdateFrequency::PER_PASS, layouts.back(), all(), true);
    }

    void discover(uint32_t v) {
        const RenderData &own = g.data[v];
        switch (kindOf(g.vertices[v].handle)) {
            case 1:
            case 4:
            case 8: {
                const uint32_t kind = kindOf(g.vertices[v].handle);
                const ComputeViewMap &views = kind == 1   ? get(RasterPassTag{}, v, g).computeViews
                                              : kind == 4 ? get(ComputePassTag{}, v, g).computeViews
                                                          : get(RaytracePassTag{}, v, g).computeViews;
                fillIndex(v, views, nullptr);
                layouts.push_back(layoutByName(v));
                currentPassID = v;
                pushData(g.globalRenderData, ValueStamps::globalSource());
                pushData(own, ValueStamps::vertexSource(v));
                passSets.push_back(collect(v, UpdateFrequency::PER_PASS, layouts.back(), top(2), true));
                break;
            }
            case 2:
            case 3: {
                const bool raster = kindOf(g.vertices[v].handle) == 2;
                if (raster) {
                    const auto &subpass = get(RasterSubpassTag{}, v, g);
                    fillIndex(v, subpass.computeViews, &subpass.rasterViews);
                } else {
                    const auto &subpass = get(ComputeSubpassTag{}, v, g);
                    fillIndex(v, subpass.computeViews, &subpass.rasterViews);
                }
                const uint32_t enclosing = layouts.empty() ? NULL_VERTEX : layouts.back();
                layouts.push_back(g.layoutNodes[v].empty() ? enclosing : layoutByName(v));
                currentSubpassID = v;
                pushData(own, ValueStamps::vertexSource(v));
                passSets.push_back(collectPass(v));
                break;
            }
            case 9: {
                const RenderQueue &queue = get(QueueTag{}, v, g);
                queueLayouts->insert(queueLayouts->end(), {v, queue.passLayoutID, queue.phaseID});
                const uint32_t enclosing = layouts.empty() ? NULL_VERTEX : layouts.back();
                layouts.push_back(queue.passLayoutID != NULL_VERTEX ? queue.passLayoutID : enclosing);
                phases.push_back(queue.phaseID);
                pushData(own, ValueStamps::vertexSource(v));
                passSets.push_back(collectPass(v));
                const bool repeats = phases.size() >= 2 && phases[phases.size() - 2] == phases.back();
                phaseSets.push_back(collect(v, UpdateFrequency::PER_PHASE, phases.back(), repeats ? top(1) : all(), false));
                break;
            }
            case 10:
            case 11:
            case 12: {
                layouts.push_back(layouts.empty() ? NULL_VERTEX : layouts.back());
                phases.push_back(phases.empty() ? NULL_VERTEX : phases.back());
                // A scene's built-in values lie under its own, which replace them.
                const RenderData *builtins[SceneBuiltinValues::MAX_LAYERS];
                const uint32_t layers = context.sceneBuiltins.layersOf(v, builtins);
                if (prepared) {
                    PreparedLayers &taken = prepared->layers.emplace_back();
                    taken.vertex = v;
                    taken.count = layers;
                    std::copy(builtins, builtins + layers, taken.layers);
                }
                for (uint32_t i = 0; i != layers; ++i) pushData(*builtins[i], context.valueStamps.recordSource(*builtins[i]));
                pushData(own, ValueStamps::vertexSource(v));
                const size_t depth = 1 + layers;
                DeviceRenderData *pass = collect(v, UpdateFrequency::PER_PASS, layouts.back(), top(depth), false);
                DeviceRenderData *phase = collect(v, UpdateFrequency::PER_PHASE, phases.back(), top(depth), false);
                passSets.push_back(pass);
                phaseSets.push_back(phase);
                if (pass) pass->isRequired = true;
                if (phase) phase->isRequired = true;
                break;
            }
            default:
                break;
        }
    }

    void finish(uint32_t v) {
        switch (kindOf(g.vertices[v].handle)) {
            case 1:
            case 4:
            case 8:
                materialisePass(v);
                popData(2);
                passSets.pop_back();
                layouts.pop_back();
                currentPassID = NULL_VERTEX;
                break;
            case 2:
            case 3:
                materialisePass(v);
                popData(1);
                passSets.pop_back();
                layouts.pop_back();
                currentSubpassID = NULL_VERTEX;
                break;
            case 9:
            case 10:
            case 11:
            case 12:
                materialisePass(v);
                materialisePhase(v);
                popData(1 + builtinLayers(v));
                passSets.pop_back();
                phaseSets.pop_back();
                layouts.pop_back();
                phases.pop_back();
                break;
            default:
                break;
        }
    }

    // The values a source the walk read names in this frame's graph.
    const RenderData *valuesOf(const PreparedSource &source) const {
        if (source.record) return source.record;
        if (source.source == ValueStamps::globalSource()) return &g.globalRenderData;
        const size_t v = (source.source - 1) / 2;
        return v < g.numVertices() ? &g.data[v] : nullptr;
    }

    // Writes the sets a walk of an earlier frame under this analysis wrote, from this frame's
    // values, while nothing else that walk followed from has moved; false, with nothing written,
    // when something has. A built-in record is known by where it lies: a frame's records are
    // checked against the ones each scene takes first.
    bool retrace(const PreparedPass &last) {
        if (!last.valid || last.resources != fgd.resourceGraph.revision() || last.plans != context.planGeneration) {
            return false;
        }
        for (const PreparedLayers &taken : last.layers) {
            const RenderData *layers[SceneBuiltinValues::MAX_LAYERS];
            const uint32_t count = context.sceneBuiltins.layersOf(taken.vertex, layers);
            if (count != taken.count || !std::equal(layers, layers + count, taken.layers)) return false;
        }
        ValueStamps &valueStamps = context.valueStamps;
        for (const PreparedSource &source : last.sources) {
            const RenderData *values = valuesOf(source);
            if (!values || (source.record && valueStamps.recordSource(*source.record) != source.source)) return false;
            valueStamps.stampOf(source.source, *values);
            if (valueStamps.layoutStampOf(source.source) != source.layout) return false;
        }
        for (const PreparedSetWrite &write : last.writes) {
            popData(data.size());
            for (uint32_t i = 0; i != write.stackedCount; ++i) {
                const PreparedSource &source = last.sources[last.stacks[write.firstStacked + i]];
                pushData(*valuesOf(source), source.source);
            }
            if (context.preparedSetOf(write.vertex, write.frequency)) continue;
            writeSet(write.vertex, write.frequency, write.layoutID,
                     context.planOf(lg, write.layoutID, write.frequency), last.objects.data() + write.firstObject);
        }
        return true;
    }

    // marks: the walk's mark per vertex, mark: this walk's.
    void walk(uint32_t v, PmrVector<uint32_t> &marks, uint32_t mark) {
        marks[v] = mark;
        discover(v);
        for (const uint32_t child : g.objects[v].children) {
            if (marks[child] != mark) walk(child, marks, mark);
        }
        finish(v);
    }
};

} // namespace

void prepareDescriptorSets(ExecutionPipeline &pipeline, gfx::CommandBuffer &cmdBuff, const FrameGraphDispatcher &fgd,
                           uint32_t passID) {
    using Clock = std::chrono::steady_clock;
    FrameStageTimes *stageTimes = pipeline.getStageTimes();
    NativeRenderContext &nativeContext = pipeline.getNativeContext();
    const Clock::time_point start = stageTimes ? Clock::now() : Clock::time_point{};
    const RenderGraph &g = fgd.renderGraph;
    // Which vertices have sets follows from the graph's shape, which a kept analysis keeps, and
    // from the queues' layouts, which it does not.
    VertexRecording &shape = nativeContext.recordingOf(passID, nativeContext.analysisSerial);
    const bool sameShape =
        shape.hasPrepareShape && sameQueueLayouts(g, {shape.queueLayouts.data(), shape.queueLayouts.size()});
    if (!sameShape || !shape.preparesNothing) {
        PrepareWalk walk{nativeContext, fgd.layoutGraph, g, fgd, cmdBuff};
        nativeContext.valueStamps.beginLook(); // preparing writes no values
        if (sameShape && walk.retrace(shape.prepared)) {
            if (stageTimes) ++stageTimes->retracedPreparations;
        } else {
            shape.hasPrepareShape = false;
            shape.queueLayouts.clear();
            shape.prepared.clear();
            walk.queueLayouts = &shape.queueLayouts;
            walk.prepared = &shape.prepared;
            PmrVector<uint32_t> &marks = nativeContext.walkMarks;
            if (marks.size() < g.numVertices()) marks.resize(g.numVertices(), 0);
            // A mark wraps round after 2^32 walks: the marks start over then.
            if (++nativeContext.walkMark == 0) {
                std::fill(marks.begin(), marks.end(), 0);
                nativeContext.walkMark = 1;
            }
            walk.walk(passID, marks, nativeContext.walkMark);
            shape.preparesNothing = !walk.anySet;
            shape.hasPrepareShape = true;
            // A walk that met a set the device did not make is not taken again (see materialise).
            shape.prepared.valid = walk.prepared != nullptr;
            shape.prepared.resources = fgd.resourceGraph.revision();
            shape.prepared.plans = nativeContext.planGeneration;
        }
    }
    if (stageTimes) stageTimes->descriptorMicros += std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

} // namespace ox::render
