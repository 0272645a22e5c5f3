#include "renderer/pipeline/render-graph/NativeProgramLibrary.h"

#include <algorithm>

#include "base/Log.h"
#include "core/assets/EffectAsset.h"
#include "gfx/base/GFXDevice.h"
#include "shading/layouts/Define.h"
#include "shading/layouts/GlobalDSManager.h"
#include "renderer/pipeline/render-graph/records/DescriptorSetIndices.h"
#include "renderer/pipeline/render-graph/records/LayoutGraphUtils.h"
#include "renderer/pipeline/render-graph/records/LayoutPath.h"
#include "renderer/pipeline/render-graph/execution/ShaderLayoutConversion.h"

namespace ox::render {

namespace {

// Vertex uniform vectors the skinning shaders keep for themselves; each joint takes three more.
constexpr uint32_t RESERVED_VERTEX_VECTORS = 38;
constexpr uint32_t MAX_JOINT_CAPACITY = 256;

gfx::DescriptorSetLayout *layoutOf(const PipelineLayoutData &layout, UpdateFrequency frequency,
                                   gfx::DescriptorSetLayout *fallback) {
    const auto it = layout.descriptorSets.find(frequency);
    return it == layout.descriptorSets.end() ? fallback : it->second.descriptorSetLayout.get();
}

bool sameBinding(const gfx::DescriptorSetLayoutBinding &a, const gfx::DescriptorSetLayoutBinding &b) {
    return a.binding == b.binding && a.descriptorType == b.descriptorType && a.count == b.count &&
           a.stageFlags == b.stageFlags;
}

void checkLocalBindings(const gfx::DescriptorSetLayoutInfo &info) {
    const auto &expected = pipeline::localDescriptorSetLayout.bindings;
    OX_FAIL_IF(info.bindings.size() != expected.size(), , "Mismatched local descriptor set layout");
    for (size_t i = 0; i < expected.size(); ++i) {
        if (!sameBinding(info.bindings[i], expected[i])) OX_LOGE("Mismatched local descriptor set layout");
    }
}

} // namespace

uint32_t jointUniformCapacity(uint32_t maxVertexUniformVectors) {
    if (maxVertexUniformVectors < RESERVED_VERTEX_VECTORS) return 0;
    return std::min(MAX_JOINT_CAPACITY, (maxVertexUniformVectors - RESERVED_VERTEX_VECTORS) / 3);
}

void makeLocalDescriptorSetLayoutData(LayoutGraphData &g, DescriptorSetLayoutData &data,
                                      pmr::memory_resource *scratch) {
    const auto &table = pipeline::localDescriptorSetLayout;
    const Allocator temp(scratch);
    for (const auto &binding : table.bindings) {
        struct Use {
            const std::string *name;
            gfx::Type type;
            const gfx::UniformBlock *block;
        };
        PmrVector<Use> uses(temp);
        for (const auto &[name, block] : table.blocks) {
            if (block.binding == binding.binding) uses.push_back({&name, gfx::Type::UNKNOWN, &block});
        }
        for (const auto &[name, sampler] : table.samplers) {
            if (sampler.binding == binding.binding) uses.push_back({&name, sampler.type, nullptr});
        }
        for (const auto &[name, image] : table.storeImages) {
            if (image.binding == binding.binding) uses.push_back({&name, image.type, nullptr});
        }
        if (uses.empty()) {
            OX_LOGE("no name for binding %u of the built-in local layout", binding.binding);
            continue;
        }
        DescriptorBlockData block(getDescriptorTypeOrder(binding.descriptorType), binding.stageFlags, binding.count,
                                  Allocator(data.descriptorBlocks.get_allocator()));
        block.offset = binding.binding;
        block.descriptors.push_back({getOrCreateDescriptorID(g, *uses.front().name), uses.front().type, binding.count});
        data.descriptorBlocks.push_back(std::move(block));
        for (const auto &use : uses) {
            const auto id = getOrCreateDescriptorID(g, *use.name);
            if (data.bindingMap.count(id) != 0) {
                OX_LOGE("Duplicate descriptor name: %s", use.name->c_str());
            } else {
                data.bindingMap.emplace(id, binding.binding);
            }
            if (use.block != nullptr) data.uniformBlocks.emplace(id, *use.block);
        }
    }
}

NativeProgramLibrary::NativeProgramLibrary(const Allocator &alloc)
: layoutGraph(alloc), programGroups(alloc), localLayoutData(alloc) {}

NativeProgramLibrary::~NativeProgramLibrary() {
    emptyPipelineLayout = nullptr;
    emptyDescriptorSetLayout = nullptr;
    localDescriptorSetLayout = nullptr;
}

void NativeProgramLibrary::destroy() {
    emptyDescriptorSetLayout = nullptr;
    emptyPipelineLayout = nullptr;
}

void NativeProgramLibrary::init(gfx::Device *gfxDevice) {
    device = gfxDevice;
    emptyDescriptorSetLayout = device->createDescriptorSetLayout(gfx::DescriptorSetLayoutInfo{});
    emptyPipelineLayout = device->createPipelineLayout(gfx::PipelineLayoutInfo{});

    const auto capacity = jointUniformCapacity(device->getCapabilities().maxVertexUniformVectors);
    pipeline::SkinningJointCapacity::jointUniformCapacity = capacity;
    pipeline::UBOSkinning::initLayout(capacity);
    // The local layout below is read from the built-in tables, which are otherwise filled only when
    // a pipeline activates: a module made before that would give models an empty local set.
    pipeline::GlobalDSManager::setDescriptorSetLayout();

    auto &g = layoutGraph;
    for (auto &layout : g.layouts) {
        for (auto &[frequency, set] : layout.descriptorSets) {
            if (set.descriptorSetLayout != nullptr) {
                OX_LOGW("descriptor set layout already initialized. It will be overwritten");
            }
            // The blob carries a binding list too; the one derived from the layout data replaces it.
            set.descriptorSetLayoutInfo.bindings.clear();
            initializeDescriptorSetLayoutInfo(set.descriptorSetLayoutData, set.descriptorSetLayoutInfo);
            set.descriptorSetLayout = device->createDescriptorSetLayout(set.descriptorSetLayoutInfo);
            set.descriptorSet = device->createDescriptorSet(gfx::DescriptorSetInfo{set.descriptorSetLayout.get()});
        }
    }
    auto *empty = emptyDescriptorSetLayout.get();
    for (uint32_t v = 0; v < g.numVertices(); ++v) {
        if (kindOf(g.vertices[v].handle) != 2) continue;
        const auto parentID = parent(v, g);
        const auto &own = g.layouts[v];
        gfx::PipelineLayoutInfo info;
        info.setLayouts = {
            parentID == NULL_VERTEX ? empty : layoutOf(g.layouts[parentID], UpdateFrequency::PER_PASS, empty),
            layoutOf(own, UpdateFrequency::PER_PHASE, empty),
            layoutOf(own, UpdateFrequency::PER_BATCH, empty),
            layoutOf(own, UpdateFrequency::PER_INSTANCE, empty),
        };
        get(RenderPhaseTag{}, v, g).pipelineLayout = device->createPipelineLayout(info);
    }

    makeLocalDescriptorSetLayoutData(g, localLayoutData, &scratchPool);
    gfx::DescriptorSetLayoutInfo localInfo;
    initializeDescriptorSetLayoutInfo(localLayoutData, localInfo);
    localDescriptorSetLayout = device->createDescriptorSetLayout(localInfo);

    generateConstantMacros(device, g.constantMacros);
}

namespace {

struct PassVertices {
    uint32_t passLevel{NULL_VERTEX}; // the subpass when the pass record names one, else the pass
    uint32_t phase{NULL_VERTEX};
};

// The vertices a pass record names, or nothing (logged).
std::optional<PassVertices> findPassVertices(const IPassInfoFull &pass, const LayoutGraphData &g) {
    const auto passID = findVertexByPath(NULL_VERTEX, pass.pass ? *pass.pass : "default", g);
    OX_FAIL_IF(passID == NULL_VERTEX, std::nullopt, "Invalid render pass");
    PassVertices found{passID};
    if (pass.subpass) {
        found.passLevel = findVertexByPath(passID, *pass.subpass, g);
        OX_FAIL_IF(found.passLevel == NULL_VERTEX, std::nullopt, "Invalid render subpass");
    }
    found.phase = findVertexByPath(found.passLevel, pass.phase ? *pass.phase : "default", g);
    OX_FAIL_IF(found.phase == NULL_VERTEX, std::nullopt, "Invalid render phase");
    OX_FAIL_IF(kindOf(g.vertices[found.phase].handle) != 2, std::nullopt,
               "Invalid render phase: the path names a render stage");
    return found;
}

} // namespace

void NativeProgramLibrary::addEffect(const EffectAsset *effect) {
    auto &g = layoutGraph;
    const Allocator alloc(programGroups.get_allocator());
    for (const auto &technique : effect->techniques) {
        for (const auto &pass : technique.passes) {
            const auto vertices = findPassVertices(pass, g);
            if (!vertices) continue;
            const auto shader = std::find_if(effect->shaders.begin(), effect->shaders.end(),
                                             [&](const IShaderInfo &s) { return s.name == pass.program; });
            if (shader == effect->shaders.end()) {
                OX_LOGE("program not found");
                continue;
            }
            // Entry 0 holds the per-instance declarations, entry 1 the per-batch ones.
            if (shader->descriptors.size() <= static_cast<size_t>(UpdateFrequency::PER_BATCH)) {
                OX_LOGE("No descriptors in shaderInfo");
                continue;
            }
            auto group = programGroups.find(vertices->phase);
            if (group == programGroups.end()) {
                group = programGroups.emplace(vertices->phase, ProgramGroup(alloc)).first;
            }
            if (group->second.programs.count(std::string_view(shader->name)) != 0) continue;

            IProgramInfo programInfo;
            programInfo.copyFrom(*shader);
            programInfo.effectName = effect->getName();
            if (!populateMacros(programInfo)) continue; // logged; variants could not be keyed

            auto &phase = get(RenderPhaseTag{}, vertices->phase, g);
            const auto programID = static_cast<uint32_t>(phase.shaderPrograms.size());
            phase.programIndex.emplace(makeString(shader->name, alloc), programID);
            auto &program = phase.shaderPrograms.emplace_back();
            auto &batch = program.layout.descriptorSets.emplace(UpdateFrequency::PER_BATCH, DescriptorSetData(alloc))
                              .first->second;
            makeDescriptorSetLayoutData(g, UpdateFrequency::PER_BATCH, BATCH_SET,
                                        shader->descriptors[static_cast<size_t>(UpdateFrequency::PER_BATCH)],
                                        batch.descriptorSetLayoutData, &scratchPool);
            initializeDescriptorSetLayoutInfo(batch.descriptorSetLayoutData, batch.descriptorSetLayoutInfo);
            auto &local = program.layout.descriptorSets
                              .emplace(UpdateFrequency::PER_INSTANCE, DescriptorSetData(alloc))
                              .first->second;
            makeLocalDescriptorSetLayoutData(g, local.descriptorSetLayoutData, &scratchPool);
            initializeDescriptorSetLayoutInfo(local.descriptorSetLayoutData, local.descriptorSetLayoutInfo);
            checkLocalBindings(local.descriptorSetLayoutInfo);

            auto made = makeProgramShaderInfo(device, g, vertices->passLevel, vertices->phase, program, *shader,
                                              programInfo, &scratchPool);
            PmrVector<gfx::Attribute> attributes(made.attributes.begin(), made.attributes.end(), alloc);
            group->second.programs.emplace(makeString(shader->name, alloc),
                                           ProgramInfo(std::move(programInfo), std::move(made.shaderInfo),
                                                       std::move(attributes), std::move(made.blockSizes),
                                                       std::move(made.handleMap), alloc));
        }
    }
}

} // namespace ox::render
