#include "renderer/pipeline/render-graph/execution/ShaderLayoutConversion.h"

#include <array>
#include <cstring>

#include "base/Log.h"
#include "shading/programs/ProgramLib.h"
#include "shading/layouts/Define.h"
#include "renderer/pipeline/render-graph/records/DescriptorSetIndices.h"
#include "renderer/pipeline/render-graph/records/LayoutGraphUtils.h"

namespace ox::render {

namespace {

using gfx::DescriptorType;

constexpr auto READ_WRITE = gfx::MemoryAccessBit::READ_WRITE;

bool isBufferType(DescriptorType type) {
    return type == DescriptorType::UNIFORM_BUFFER || type == DescriptorType::DYNAMIC_UNIFORM_BUFFER ||
           type == DescriptorType::STORAGE_BUFFER || type == DescriptorType::DYNAMIC_STORAGE_BUFFER;
}
bool isUniformBufferType(DescriptorType type) {
    return type == DescriptorType::UNIFORM_BUFFER || type == DescriptorType::DYNAMIC_UNIFORM_BUFFER;
}
bool isSamplerType(DescriptorType type) {
    return type == DescriptorType::SAMPLER_TEXTURE || type == DescriptorType::SAMPLER;
}

const gfx::DescriptorSetLayoutBinding *findBinding(const pipeline::DescriptorSetLayoutInfos &table, uint32_t binding) {
    for (const auto &record : table.bindings) {
        if (record.binding == binding) return &record;
    }
    return nullptr;
}

// The per-instance set comes from the engine's built-in local table, not from the layout graph.
void appendLocalSet(const IShaderInfo &shader, gfx::ShaderInfo &info, std::vector<int32_t> &blockSizes) {
    const auto &table = pipeline::localDescriptorSetLayout;
    const auto &local = shader.descriptors.at(static_cast<size_t>(UpdateFrequency::PER_INSTANCE));
    for (const auto &block : local.blocks) {
        const auto it = table.blocks.find(block.name);
        if (it == table.blocks.end()) continue;
        const auto *record = findBinding(table, it->second.binding);
        if (record == nullptr || !isBufferType(record->descriptorType)) {
            OX_LOGE("builtin UBO not available !");
            continue;
        }
        blockSizes.push_back(static_cast<int32_t>(getUniformBlockSize(block.members)));
        info.blocks.push_back({INSTANCE_SET, record->binding, block.name, block.members, 1, 0});
    }
    for (const auto &texture : local.samplerTextures) {
        const auto it = table.samplers.find(texture.name);
        const auto *record = it == table.samplers.end() ? nullptr : findBinding(table, it->second.binding);
        if (record == nullptr || !isSamplerType(record->descriptorType)) {
            OX_LOGE("builtin sampler not available !");
            continue;
        }
        info.samplerTextures.push_back({INSTANCE_SET, record->binding, texture.name, texture.type, texture.count, 0});
    }
}

// Non-block bindings of a set follow its uniform blocks; sets are flattened in the order
// PER_PASS, PER_PHASE, PER_INSTANCE, PER_BATCH.
void flattenBindings(gfx::ShaderInfo &info, const std::array<uint32_t, 4> &u, const std::array<uint32_t, 4> &t) {
    std::array<uint32_t, 4> uBase{};
    std::array<uint32_t, 4> tBase{};
    uBase[PHASE_SET] = u[PASS_SET];
    uBase[INSTANCE_SET] = u[PASS_SET] + u[PHASE_SET];
    uBase[BATCH_SET] = uBase[INSTANCE_SET] + u[INSTANCE_SET];
    tBase[PHASE_SET] = t[PASS_SET];
    tBase[INSTANCE_SET] = t[PASS_SET] + t[PHASE_SET];
    tBase[BATCH_SET] = tBase[INSTANCE_SET] + t[INSTANCE_SET];
    const auto valid = [](uint32_t set) { return set < 4; };
    for (auto &b : info.blocks) {
        if (valid(b.set)) b.flattened = b.binding + uBase[b.set];
    }
    const auto flatten = [&](auto &records) {
        for (auto &r : records) {
            if (valid(r.set)) r.flattened = r.binding + tBase[r.set] - u[r.set];
        }
    };
    flatten(info.samplerTextures);
    flatten(info.samplers);
    flatten(info.textures);
    flatten(info.buffers);
    flatten(info.images);
}

const DescriptorSetLayoutData *findSetData(const PipelineLayoutData &layout, UpdateFrequency frequency) {
    const auto it = layout.descriptorSets.find(frequency);
    return it == layout.descriptorSets.end() ? nullptr : &it->second.descriptorSetLayoutData;
}

} // namespace

void appendDescriptorSetToShaderInfo(const LayoutGraphData &g, const DescriptorSetLayoutData &data, uint32_t set,
                                     gfx::ShaderInfo &info, std::vector<int32_t> &blockSizes) {
    for (const auto &block : data.descriptorBlocks) {
        if (block.type > DescriptorTypeOrder::INPUT_ATTACHMENT) {
            OX_LOGE("Unknown descriptor type");
            continue;
        }
        uint32_t binding = block.offset;
        for (const auto &d : block.descriptors) {
            // IDs come from the blob: one past the names cannot be named, and takes its binding unnamed.
            if (d.descriptorID.value >= g.localIDNames.size()) {
                OX_LOGE("descriptor name ID %u out of range", d.descriptorID.value);
                ++binding;
                continue;
            }
            const std::string name(view(g.localIDNames[d.descriptorID.value]));
            switch (block.type) {
            case DescriptorTypeOrder::UNIFORM_BUFFER: {
                const auto it = data.uniformBlocks.find(d.descriptorID);
                if (it == data.uniformBlocks.end()) {
                    OX_LOGE("Failed to find uniform block in layout");
                    continue;
                }
                blockSizes.push_back(static_cast<int32_t>(getUniformBlockSize(it->second.members)));
                info.blocks.push_back({set, binding, name, it->second.members, 1, 0});
                break;
            }
            case DescriptorTypeOrder::SAMPLER_TEXTURE:
                info.samplerTextures.push_back({set, binding, name, d.type, d.count, 0});
                break;
            case DescriptorTypeOrder::SAMPLER: info.samplers.push_back({set, binding, name, d.count, 0}); break;
            case DescriptorTypeOrder::TEXTURE: info.textures.push_back({set, binding, name, d.type, d.count, 0}); break;
            case DescriptorTypeOrder::STORAGE_BUFFER:
                info.buffers.push_back({set, binding, name, 1, READ_WRITE, 0});
                break;
            case DescriptorTypeOrder::STORAGE_IMAGE:
                info.images.push_back({set, binding, name, d.type, d.count, READ_WRITE, 0});
                break;
            case DescriptorTypeOrder::INPUT_ATTACHMENT:
                info.subpassInputs.push_back({set, binding, name, d.count, 0});
                break;
            default: break; // dynamic buffers have no record
            }
            ++binding;
        }
        if (block.type == DescriptorTypeOrder::UNIFORM_BUFFER && binding != block.offset + block.capacity) {
            OX_LOGE("Uniform buffer binding mismatch for set");
        }
    }
}

ProgramShaderInfo makeProgramShaderInfo(const gfx::Device *device, const LayoutGraphData &g, uint32_t passLevelID,
                                        uint32_t phaseID, const ShaderProgramData &program, const IShaderInfo &shader,
                                        IProgramInfo &programInfo, pmr::memory_resource *scratch) {
    ProgramShaderInfo out;
    auto &info = out.shaderInfo;
    info.hash = 0xFFFFFFFF;
    std::array<uint32_t, 4> u{};
    std::array<uint32_t, 4> t{};
    const auto append = [&](const DescriptorSetLayoutData *data, uint32_t set) {
        if (data == nullptr) return;
        appendDescriptorSetToShaderInfo(g, *data, set, info, out.blockSizes);
        u[set] = data->uniformBlockCapacity;
        t[set] = data->samplerTextureCapacity;
    };
    append(findSetData(g.layouts[passLevelID], UpdateFrequency::PER_PASS), PASS_SET);
    append(findSetData(g.layouts[phaseID], UpdateFrequency::PER_PHASE), PHASE_SET);
    append(findSetData(program.layout, UpdateFrequency::PER_BATCH), BATCH_SET);
    appendLocalSet(shader, info, out.blockSizes);
    for (const auto &record : pipeline::localDescriptorSetLayout.bindings) {
        (isUniformBufferType(record.descriptorType) ? u : t)[INSTANCE_SET] += record.count;
    }
    flattenBindings(info, u, t);

    info.stages.push_back({gfx::ShaderStageFlagBit::VERTEX, {}});
    info.stages.push_back({gfx::ShaderStageFlagBit::FRAGMENT, {}});

    if (std::strcmp(getDeviceShaderVersion(device), "glsl4") == 0) {
        rewriteLayoutQualifiers(info, programInfo.glsl4.vert, scratch);
        rewriteLayoutQualifiers(info, programInfo.glsl4.frag, scratch);
        if (programInfo.glsl4.compute) rewriteLayoutQualifiers(info, *programInfo.glsl4.compute, scratch);
    }

    for (auto &block : programInfo.blocks) {
        const auto it = std::find_if(info.blocks.begin(), info.blocks.end(),
                                     [&](const gfx::UniformBlock &b) { return b.set == BATCH_SET && b.name == block.name; });
        if (it == info.blocks.end()) {
            OX_LOGE("block not found in shaderInfo");
            continue;
        }
        block.binding = it->binding;
    }
    out.handleMap = genHandles(info);
    out.handleMap.max_load_factor(1.0F);

    for (const auto &a : programInfo.attributes) {
        out.attributes.push_back({a.name, a.format, a.isNormalized, 0, a.isInstanced, a.location});
    }
    return out;
}

namespace {

// Tells whether a position lies inside a // or /* */ comment, scanning forward only, so that a
// pass over the source costs one scan however many declarations it holds.
class CommentScanner {
public:
    bool inside(std::string_view source, size_t p) {
        while (_at < p && _at < source.size()) {
            const auto two = source.substr(_at, 2);
            if (_state == State::CODE && (two == "//" || two == "/*")) {
                _state = two == "//" ? State::LINE : State::BLOCK;
                _at += 2;
            } else if (_state == State::BLOCK && two == "*/") {
                _state = State::CODE;
                _at += 2;
            } else {
                if (_state == State::LINE && source[_at] == '\n') _state = State::CODE;
                ++_at;
            }
        }
        return _state != State::CODE;
    }
    // Text [at, at + erased) became inserted bytes of code.
    void replaced(size_t at, size_t erased, size_t inserted) {
        _at = _at >= at + erased ? _at - erased + inserted : at + inserted;
    }

private:
    enum class State { CODE, LINE, BLOCK };
    size_t _at{0};
    State _state{State::CODE};
};

struct SetBinding {
    uint32_t set{0};
    uint32_t binding{0};
};

SetBinding findSetBinding(const gfx::ShaderInfo &info, std::string_view name) {
    SetBinding found;
    bool done = false;
    const auto search = [&](const auto &records) {
        for (const auto &r : records) {
            if (!done && r.name == name) {
                found = {r.set, r.binding};
                done = true;
            }
        }
    };
    search(info.blocks);
    search(info.buffers);
    search(info.samplerTextures);
    search(info.samplers);
    search(info.textures);
    search(info.images);
    search(info.subpassInputs);
    return found;
}

constexpr std::string_view INPUT_ATTACHMENT_INDEX = "input_attachment_index";

} // namespace

void rewriteLayoutQualifiers(const gfx::ShaderInfo &info, std::string &source, pmr::memory_resource *scratch) {
    const Allocator alloc(scratch);
    PmrString qualifier(alloc);
    for (const std::string_view keyword : {std::string_view(" uniform "), std::string_view(" buffer ")}) {
        size_t from = 0;
        CommentScanner comments;
        for (size_t p = source.find(keyword, from); p != std::string::npos; p = source.find(keyword, from)) {
            if (comments.inside(source, p)) {
                from = p + 1;
                continue;
            }
            const auto before = source.find_last_of(";}", p);
            const size_t start = before == std::string::npos ? 0 : before + 1;
            const auto end = source.find_first_of("{;", p);
            if (end == std::string::npos) break; // cut off: nothing to rewrite from here on

            std::string_view statement(source.data() + start, end - start);
            statement = statement.substr(0, statement.find_last_not_of(" \t\r\n") + 1);
            const auto lastSpace = statement.rfind(' ');
            const auto name = lastSpace == std::string_view::npos ? statement : statement.substr(lastSpace + 1);
            const auto [set, binding] = findSetBinding(info, name);

            size_t layoutAt = source.rfind("layout", p);
            size_t erased = 0;
            if (layoutAt != std::string::npos && layoutAt >= start) {
                const auto close = source.find(')', layoutAt);
                if (close == std::string::npos) break; // cut off inside the qualifier
                erased = close + 1 - layoutAt;
            } else {
                layoutAt = p;
            }
            qualifier.assign("layout(set = ");
            const auto number = [&](uint32_t n) {
                const auto text = std::to_string(n);
                qualifier.append(text.data(), text.size());
            };
            number(set);
            qualifier.append(", binding = ");
            number(binding);
            const std::string_view existing(source.data() + layoutAt, erased);
            const auto index = existing.find(INPUT_ATTACHMENT_INDEX);
            if (existing.size() >= INPUT_ATTACHMENT_INDEX.size() && index != std::string_view::npos) {
                const auto stop = existing.find_first_of(",)", index);
                qualifier.append(", ");
                const auto kept = existing.substr(index, stop - index);
                qualifier.append(kept.data(), kept.size());
            }
            qualifier.append(")");
            source.replace(layoutAt, erased, qualifier.data(), qualifier.size());
            comments.replaced(layoutAt, erased, qualifier.size());
            from = end + qualifier.size() - erased;
        }
    }
}

} // namespace ox::render
