#include "renderer/pipeline/render-graph/records/LayoutGraphUtils.h"

#include <array>
#include <cstdio>
#include <ostream>

#include "base/Log.h"
#include "core/assets/EffectRecords.h"
#include "gfx/base/GFXDevice.h"
#include "shading/layouts/Define.h"

namespace ox::render {

namespace {

using gfx::DescriptorType;

// Indexed by DescriptorTypeOrder.
constexpr std::array<DescriptorType, 9> GFX_DESCRIPTOR_TYPES{
    DescriptorType::UNIFORM_BUFFER, DescriptorType::DYNAMIC_UNIFORM_BUFFER, DescriptorType::SAMPLER_TEXTURE,
    DescriptorType::SAMPLER,        DescriptorType::TEXTURE,                DescriptorType::STORAGE_BUFFER,
    DescriptorType::DYNAMIC_STORAGE_BUFFER, DescriptorType::STORAGE_IMAGE,  DescriptorType::INPUT_ATTACHMENT,
};
constexpr std::array<const char *, 9> DESCRIPTOR_TYPE_NAMES{
    "UNIFORM_BUFFER", "DYNAMIC_UNIFORM_BUFFER", "SAMPLER_TEXTURE",        "SAMPLER",         "TEXTURE",
    "STORAGE_BUFFER", "DYNAMIC_STORAGE_BUFFER", "STORAGE_IMAGE",          "INPUT_ATTACHMENT",
};
constexpr std::array<const char *, 5> FREQUENCY_NAMES{"PER_INSTANCE", "PER_BATCH", "PER_PHASE", "PER_PASS", "COUNT"};
constexpr std::array<const char *, 6> STAGE_NAMES{"Vertex", "Control", "Evaluation", "Geometry", "Fragment", "Compute"};

// Members sized as one element though declared with count 0.
constexpr std::array<std::string_view, 5> SINGLE_ELEMENT_UNIFORMS{
    "ox_lightPos", "ox_lightColor", "ox_lightSizeRangeAngle", "ox_lightDir", "ox_lightBoundingSizeVS"};
constexpr std::array<std::string_view, 3> DYNAMIC_UNIFORM_BLOCKS{"OXCamera", "OXForwardLight", "OXUILocal"};

constexpr auto INPUT_ATTACHMENT_BENEFIT = static_cast<gfx::Feature>(5);
constexpr uint32_t FORMAT_RENDER_TARGET_OR_SAMPLED = 0x3;

bool contains(const auto &list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// One shader declaration as a descriptor of a block.
struct Declaration {
    DescriptorTypeOrder order;
    gfx::ShaderStageFlagBit stageFlags;
    const std::string &name;
    gfx::Type type;
    uint32_t count;
};

// Calls visit for every declaration of the seven lists, in list order.
template <class Visit>
void forEachDeclaration(const IDescriptorInfo &d, Visit &&visit) {
    using O = DescriptorTypeOrder;
    for (const auto &b : d.blocks) visit(Declaration{O::UNIFORM_BUFFER, b.stageFlags, b.name, gfx::Type::UNKNOWN, 1});
    for (const auto &s : d.samplerTextures) visit(Declaration{O::SAMPLER_TEXTURE, s.stageFlags, s.name, s.type, s.count});
    for (const auto &s : d.samplers) visit(Declaration{O::SAMPLER, s.stageFlags, s.name, gfx::Type::SAMPLER, s.count});
    for (const auto &t : d.textures) visit(Declaration{O::TEXTURE, t.stageFlags, t.name, t.type, t.count});
    for (const auto &b : d.buffers) visit(Declaration{O::STORAGE_BUFFER, b.stageFlags, b.name, gfx::Type::UNKNOWN, 1});
    for (const auto &i : d.images) visit(Declaration{O::STORAGE_IMAGE, i.stageFlags, i.name, i.type, i.count});
    for (const auto &s : d.subpassInputs) {
        visit(Declaration{O::INPUT_ATTACHMENT, s.stageFlags, s.name, gfx::Type::UNKNOWN, s.count});
    }
}

std::string visibilityText(gfx::ShaderStageFlagBit visibility) {
    const auto bits = static_cast<uint32_t>(visibility);
    std::string text;
    for (uint32_t i = 0; i < STAGE_NAMES.size(); ++i) {
        if ((bits & (1U << i)) != 0) {
            text += text.empty() ? "" : " | ";
            text += STAGE_NAMES[i];
        }
    }
    if ((bits & 0x3F) == 0x3F) {
        text += " | All";
    }
    return text;
}

} // namespace

gfx::DescriptorType getGfxDescriptorType(DescriptorTypeOrder order) {
    const auto i = static_cast<uint32_t>(order);
    OX_FAIL_IF(i >= GFX_DESCRIPTOR_TYPES.size(), DescriptorType::INPUT_ATTACHMENT, "DescriptorType not found");
    return GFX_DESCRIPTOR_TYPES[i];
}

DescriptorTypeOrder getDescriptorTypeOrder(gfx::DescriptorType type) {
    for (uint32_t i = 0; i < GFX_DESCRIPTOR_TYPES.size(); ++i) {
        if (GFX_DESCRIPTOR_TYPES[i] == type) {
            return static_cast<DescriptorTypeOrder>(i);
        }
    }
    OX_LOGE("DescriptorTypeOrder not found");
    return DescriptorTypeOrder::INPUT_ATTACHMENT;
}

NameLocalID getOrCreateDescriptorID(LayoutGraphData &g, std::string_view name) {
    if (const auto *id = findName(g.descriptorIndex, name)) {
        return *id;
    }
    const NameLocalID id{static_cast<uint32_t>(g.localIDNames.size())};
    const Allocator alloc(g.localIDNames.get_allocator());
    g.descriptorIndex.emplace(makeString(name, alloc), id);
    g.localIDNames.push_back(makeString(name, alloc));
    return id;
}

void makeDescriptorSetLayoutData(LayoutGraphData &g, UpdateFrequency rate, uint32_t set,
                                 const IDescriptorInfo &descriptors, DescriptorSetLayoutData &data,
                                 pmr::memory_resource *scratch) {
    const Allocator temp(scratch);
    PmrFlatMap<DescriptorBlockIndex, DescriptorBlockData> blocks(temp);
    PmrFlatMap<NameLocalID, gfx::UniformBlock> uniformBlocks(temp);
    for (const auto &b : descriptors.blocks) {
        uniformBlocks.emplace(getOrCreateDescriptorID(g, b.name), gfx::UniformBlock{set, 0xFFFFFFFF, b.name, b.members, 1, 0});
    }
    forEachDeclaration(descriptors, [&](const Declaration &d) {
        const DescriptorBlockIndex key{rate, 4, d.order, d.stageFlags};
        auto it = blocks.find(key);
        if (it == blocks.end()) {
            it = blocks.emplace(key, DescriptorBlockData(d.order, d.stageFlags, 0, temp)).first;
        }
        it->second.descriptors.push_back({getOrCreateDescriptorID(g, d.name), d.type, d.count});
    });

    uint32_t offset = 0;
    for (auto &[key, block] : blocks) {
        block.offset = offset;
        for (const auto &descriptor : block.descriptors) {
            if (block.type == DescriptorTypeOrder::UNIFORM_BUFFER) {
                const auto ub = uniformBlocks.find(descriptor.descriptorID);
                if (ub == uniformBlocks.end()) {
                    OX_LOGE("Uniform block not found");
                    continue;
                }
                ub->second.binding = block.offset + block.capacity;
                data.uniformBlocks.emplace(descriptor.descriptorID, ub->second);
            }
            if (data.bindingMap.count(descriptor.descriptorID) != 0) {
                OX_LOGE("Duplicated descriptor name: %s", g.localIDNames[descriptor.descriptorID.value].c_str());
                continue;
            }
            data.bindingMap.emplace(descriptor.descriptorID, block.offset + block.capacity);
            block.capacity += descriptor.count;
        }
        data.capacity += block.capacity;
        if (block.type == DescriptorTypeOrder::UNIFORM_BUFFER || block.type == DescriptorTypeOrder::DYNAMIC_UNIFORM_BUFFER) {
            data.uniformBlockCapacity += block.capacity;
        } else if (block.type == DescriptorTypeOrder::SAMPLER_TEXTURE) {
            data.samplerTextureCapacity += block.capacity;
        }
        offset += block.capacity;
        data.descriptorBlocks.emplace_back(std::move(block));
    }
}

void initializeDescriptorSetLayoutInfo(const DescriptorSetLayoutData &data, gfx::DescriptorSetLayoutInfo &info) {
    for (const auto &block : data.descriptorBlocks) {
        uint32_t binding = block.offset;
        for (const auto &descriptor : block.descriptors) {
            gfx::DescriptorSetLayoutBinding b;
            b.binding = binding;
            b.descriptorType = getGfxDescriptorType(block.type);
            b.count = descriptor.count;
            b.stageFlags = block.visibility;
            info.bindings.push_back(std::move(b));
            binding += descriptor.count;
        }
    }
}

uint32_t getUniformBlockSize(const std::vector<gfx::Uniform> &members) {
    uint32_t size = 0;
    for (const auto &member : members) {
        uint32_t count = member.count;
        if (count == 0) {
            if (contains(SINGLE_ELEMENT_UNIFORMS, member.name)) {
                count = 1;
            } else if (member.name == "ox_joints" && !pipeline::UBOSkinning::layout.members.empty()) {
                count = pipeline::UBOSkinning::layout.members.front().count;
            } else {
                OX_LOGE("Invalid uniform count: %s", member.name.c_str());
            }
        }
        size += gfx::getTypeSize(member.type) * count;
    }
    return size;
}

bool isDynamicUniformBlock(std::string_view name) { return contains(DYNAMIC_UNIFORM_BLOCKS, name); }

gfx::DescriptorSet *getOrCreatePerPassDescriptorSet(gfx::Device *device, LayoutGraphData &g, uint32_t vertexID) {
    auto &sets = g.layouts[vertexID].descriptorSets;
    const auto it = sets.find(UpdateFrequency::PER_PASS);
    if (it == sets.end()) {
        return nullptr;
    }
    auto &set = it->second;
    if (set.descriptorSet == nullptr) {
        if (set.descriptorSetLayout == nullptr) {
            set.descriptorSetLayout = device->createDescriptorSetLayout(set.descriptorSetLayoutInfo);
        }
        set.descriptorSet = device->createDescriptorSet(gfx::DescriptorSetInfo{set.descriptorSetLayout.get()});
    }
    return set.descriptorSet.get();
}

void generateConstantMacros(const gfx::Device *device, std::string &out) {
    const auto rgba32f = static_cast<uint32_t>(device->getFormatFeatures(gfx::Format::RGBA32F));
    const auto &caps = device->getCapabilities();
    char text[512];
    std::snprintf(text, sizeof(text),
                  "\n#define OX_DEVICE_SUPPORT_FLOAT_TEXTURE %d\n#define OX_DEVICE_MAX_VERTEX_UNIFORM_VECTORS %d\n"
                  "#define OX_DEVICE_MAX_FRAGMENT_UNIFORM_VECTORS %d\n#define OX_DEVICE_CAN_BENEFIT_FROM_INPUT_ATTACHMENT %d\n"
                  "#define OX_PLATFORM_ANDROID_AND_WEBGL 0\n#define OX_ENABLE_WEBGL_HIGHP_STRUCT_VALUES 0\n"
                  "#define OX_JOINT_UNIFORM_CAPACITY %d\n        ",
                  (rgba32f & FORMAT_RENDER_TARGET_OR_SAMPLED) != 0 ? 1 : 0, static_cast<int>(caps.maxVertexUniformVectors),
                  static_cast<int>(caps.maxFragmentUniformVectors), device->hasFeature(INPUT_ATTACHMENT_BENEFIT) ? 1 : 0,
                  static_cast<int>(pipeline::SkinningJointCapacity::jointUniformCapacity));
    out = text;
}

void printLayoutGraphData(const LayoutGraphData &g, std::ostream &os, pmr::memory_resource *scratch) {
    PmrString space(Allocator{scratch});
    const auto indent = [&] { space.append(4, ' '); };
    const auto unindent = [&] { space.erase(space.size() - 4); };
    const auto line = [&]() -> std::ostream & { return os.write(space.data(), static_cast<std::streamsize>(space.size())); };
    const auto nameOf = [](const auto &names, uint32_t i) { return i < names.size() ? names[i] : ""; };

    os << "\n";
    for (uint32_t v = 0; v < g.numVertices(); ++v) {
        if (parent(v, g) != NULL_VERTEX) {
            continue;
        }
        line() << '"' << view(g.names[v]) << "\": " << (kindOf(g.vertices[v].handle) == 1 ? "RenderStage" : "RenderPhase")
               << " {\n";
        indent();
        for (const auto &[frequency, set] : g.layouts[v].descriptorSets) {
            line() << "Set<" << nameOf(FREQUENCY_NAMES, static_cast<uint32_t>(frequency)) << "> {\n";
            indent();
            for (const auto &block : set.descriptorSetLayoutData.descriptorBlocks) {
                line() << "Block<" << nameOf(DESCRIPTOR_TYPE_NAMES, static_cast<uint32_t>(block.type)) << ", "
                       << visibilityText(block.visibility) << "> {\n";
                indent();
                line() << "capacity: " << block.capacity << ",\n";
                line() << "count: " << block.descriptors.size() << ",\n";
                if (!block.descriptors.empty()) {
                    line() << "Descriptors{ ";
                    const char *separator = "";
                    for (const auto &d : block.descriptors) {
                        os << separator << '"' << view(g.localIDNames.at(d.descriptorID.value));
                        if (d.count != 1) {
                            os << "[" << d.count << "]";
                        }
                        os << '"';
                        separator = ", ";
                    }
                    os << " }\n";
                }
                unindent();
                line() << "}\n";
            }
            unindent();
            line() << "}\n";
        }
        unindent();
        line() << "}\n";
    }
}

gfx::TextureType getTextureType(ResourceDimension dimension, uint32_t arraySize) {
    using T = gfx::TextureType;
    switch (dimension) {
    case ResourceDimension::TEXTURE1D: return arraySize > 1 ? T::TEX1D_ARRAY : T::TEX1D;
    case ResourceDimension::TEXTURE2D: return arraySize > 1 ? T::TEX2D_ARRAY : T::TEX2D;
    case ResourceDimension::TEXTURE3D: return T::TEX3D;
    default: return T::TEX2D;
    }
}

ResourceDimension getResourceDimension(gfx::TextureType type) {
    using T = gfx::TextureType;
    switch (type) {
    case T::TEX1D:
    case T::TEX1D_ARRAY: return ResourceDimension::TEXTURE1D;
    case T::TEX3D: return ResourceDimension::TEXTURE3D;
    default: return ResourceDimension::TEXTURE2D;
    }
}

} // namespace ox::render
