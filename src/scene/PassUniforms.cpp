// The pass's uniform blocks, property handles, uniform and texture writes and the upload.

#include <algorithm>
#include <cstring>

#include "base/Debug.h"
#include "base/Log.h"
#include "core/assets/BuiltinResMgr.h"
#include "shading/programs/PassUtils.h"
#include "shading/programs/ProgramRecords.h"
#include "shading/programs/RenderGraphPrograms.h"
#include "shading/layouts/Define.h"
#include "gfx/base/GFXDevice.h"
#include "scene/Pass.h"

namespace ox::scene {

namespace {

// Bindings a handle can name (six bits), and the most bytes a pass keeps for its blocks: effects
// come from script, and a uniform array's count sizes a block.
constexpr uint32_t MAX_BINDINGS = 64;
constexpr uint64_t MAX_ROOT_BLOCK_BYTES = 16U * 1024U * 1024U;
// The most elements of one sampler array a texture reset walks.
constexpr uint32_t MAX_TEXTURE_ARRAY = 256;

uint64_t alignUp(uint64_t size, uint32_t alignment) { return (size + alignment - 1) / alignment * alignment; }

uint32_t wordsOfType(gfx::Type type) { return gfx::getTypeSize(type) / 4; }

const std::vector<float> *numberList(const IPropertyInfo &prop) {
    if (!prop.value) return nullptr;
    return std::get_if<std::vector<float>>(&*prop.value);
}

} // namespace

uint32_t Pass::getHandle(const std::string &name, uint32_t offset, gfx::Type targetType) const {
    auto found = _propertyHandleMap.find(name);
    if (found == _propertyHandleMap.end()) return 0;
    uint32_t handle = found->second;
    if (targetType != gfx::Type::UNKNOWN) {
        handle = (handle & 0x03FFFFFFU) | (static_cast<uint32_t>(targetType) << 26U);
    } else if (offset != 0) {
        handle = ((handle - (offset << 26U)) & 0xFC000000U) | (handle & 0x03FFFFFFU);
    }
    return handle + offset;
}

int32_t Pass::getBinding(const std::string &name) const {
    const uint32_t handle = getHandle(name);
    return handle == 0 ? -1 : static_cast<int32_t>(getBindingFromHandle(handle));
}

void Pass::buildUniformBlocks(const std::vector<IBlockInfo> &blocks, const std::vector<int32_t> &blockSizes) {
    std::vector<BlockSlot> slots;
    for (size_t i = 0; i < std::min(blocks.size(), blockSizes.size()); ++i) {
        slots.push_back({blocks[i].binding, blockSizes[i]});
    }
    buildBlocks(slots, false);
}

void Pass::buildMaterialUniformBlocks(const std::vector<gfx::UniformBlock> &blocks,
                                      const std::vector<int32_t> &blockSizes) {
    std::vector<BlockSlot> slots;
    for (size_t i = 0; i < std::min(blocks.size(), blockSizes.size()); ++i) {
        if (blocks[i].set == pipeline::materialSet) slots.push_back({blocks[i].binding, blockSizes[i]});
    }
    buildBlocks(slots, true);
}

void Pass::buildBlocks(const std::vector<BlockSlot> &slots, bool rootFollowsLastSize) {
    const uint32_t alignment = std::max<uint32_t>(_device->getCapabilities().uboOffsetAlignment, 1);
    std::vector<uint32_t> starts(slots.size(), 0);
    uint64_t start = 0;
    uint64_t total = 0;
    for (size_t i = 0; i < slots.size(); ++i) {
        const uint64_t size = static_cast<uint64_t>(std::max(slots[i].size, 0));
        total = start + size;
        OX_FAIL_IF(total > MAX_ROOT_BLOCK_BYTES, ,
                   "Pass: the uniform blocks of '%s' need more than %llu bytes", _programName.c_str(),
                   static_cast<unsigned long long>(MAX_ROOT_BLOCK_BYTES));
        starts[i] = static_cast<uint32_t>(start);
        start += alignUp(size, alignment);
    }
    const bool makeRoot = !slots.empty() && (rootFollowsLastSize ? slots.back().size != 0 : total != 0);
    if (makeRoot) {
        gfx::BufferInfo info;
        info.usage = gfx::BufferUsageBit::UNIFORM | gfx::BufferUsageBit::TRANSFER_DST;
        info.memUsage = gfx::MemoryUsageBit::DEVICE;
        info.size = static_cast<uint32_t>(alignUp(total, alignment));
        _rootBuffer = _device->createBuffer(info);
        _rootBlock = new ArrayBuffer(static_cast<uint32_t>(total));
    }
    for (size_t i = 0; i < slots.size(); ++i) buildUniformBlock(slots[i].binding, slots[i].size, starts[i]);
}

void Pass::buildUniformBlock(uint32_t binding, int32_t size, uint32_t start) {
    markChanged();
    OX_FAIL_IF(binding >= MAX_BINDINGS, ,
               "Pass: uniform block binding %u of '%s' is out of range", binding, _programName.c_str());
    const uint32_t alignment = std::max<uint32_t>(_device->getCapabilities().uboOffsetAlignment, 1);
    const uint32_t bytes = static_cast<uint32_t>(std::max(size, 0));
    if (_buffers.size() <= binding) _buffers.resize(binding + 1);
    if (_blocks.size() <= binding) _blocks.resize(binding + 1);
    IntrusivePtr<gfx::Buffer> view;
    if (_rootBuffer) {
        view = _device->createBuffer(gfx::BufferViewInfo{_rootBuffer, start, static_cast<uint32_t>(alignUp(bytes, alignment))});
    }
    _buffers[binding] = view;
    IBlockRef block;
    // A host copy the script engine could not make leaves the block without memory.
    if (_rootBlock && static_cast<uint64_t>(start) + bytes <= _rootBlock->byteLength()) {
        block.data = reinterpret_cast<float *>(_rootBlock->getData() + start);
        block.count = bytes / 4;
    }
    block.offset = start / 4;
    _blocks[binding] = block;
    if (_descriptorSet && view) _descriptorSet->bindBuffer(binding, view, 0);
}

float *Pass::blockWords(uint32_t handle, uint32_t words) const {
    const uint32_t binding = getBindingFromHandle(handle);
    if (binding >= _blocks.size()) return nullptr;
    const IBlockRef &block = _blocks[binding];
    const uint32_t offset = getOffsetFromHandle(handle);
    if (!block.data || static_cast<uint64_t>(offset) + words > block.count) return nullptr;
    return block.data + offset;
}

void Pass::setUniform(uint32_t handle, const MaterialProperty &value) {
    const auto type = static_cast<gfx::Type>(getTypeFromHandle(handle));
    auto writer = type2writer.find(type);
    if (writer != type2writer.end()) {
        if (float *words = blockWords(handle, wordsOfType(type))) {
            writer->second(words, value, 0);
        } else {
            OX_LOGW("Pass::setUniform: handle %u lies outside the pass's blocks", handle);
        }
    }
    _rootBufferDirty = true;
}

MaterialProperty Pass::getUniform(uint32_t handle) const {
    MaterialProperty out;
    const auto type = static_cast<gfx::Type>(getTypeFromHandle(handle));
    auto reader = type2reader.find(type);
    if (reader == type2reader.end()) return out;
    if (const float *words = blockWords(handle, wordsOfType(type))) reader->second(words, out, 0);
    return out;
}

void Pass::setUniformArray(uint32_t handle, const MaterialPropertyList &values) {
    const auto type = static_cast<gfx::Type>(getTypeFromHandle(handle));
    const uint32_t stride = wordsOfType(type);
    auto writer = type2writer.find(type);
    _rootBufferDirty = true;
    if (writer == type2writer.end() || values.empty()) return;
    // The whole array must lie inside the block, or nothing is written.
    const uint64_t words = static_cast<uint64_t>(stride) * values.size();
    float *base = words > 0xFFFFFFFFULL ? nullptr : blockWords(handle, static_cast<uint32_t>(words));
    OX_WARN_FAIL_IF(!base, ,
                    "Pass::setUniformArray: %zu elements at handle %u reach past the pass's blocks", values.size(),
                    handle);
    for (size_t i = 0; i < values.size(); ++i) {
        if (std::holds_alternative<std::monostate>(values[i])) continue;
        writer->second(base, values[i], static_cast<int32_t>(i * stride));
    }
}

void Pass::resetUBOs() {
    if (!_shaderInfo) return;
    for (const IBlockInfo &info : _shaderInfo->blocks) {
        if (info.binding >= _blocks.size()) continue;
        const IBlockRef &block = _blocks[info.binding];
        uint64_t position = 0;
        for (const gfx::Uniform &member : info.members) {
            const std::vector<float> *defaults = nullptr;
            auto prop = _properties.find(member.name);
            if (prop != _properties.end() && prop->second.value) {
                defaults = numberList(prop->second);
                if (!defaults) OX_LOGW("Pass: the default of uniform '%s' is no list of numbers", member.name.c_str());
            }
            if (!defaults) defaults = &getDefaultFloatArrayFromType(member.type);
            const uint64_t span = static_cast<uint64_t>(wordsOfType(member.type)) * member.count;
            const uint64_t length = defaults->size();
            const uint64_t room = block.count > position ? std::min<uint64_t>(span, block.count - position) : 0;
            if (length > 0 && block.data) {
                for (uint64_t at = 0; at + length <= room; at += length) {
                    std::copy(defaults->begin(), defaults->end(), block.data + position + at);
                }
            }
            position += span;
        }
    }
    _rootBufferDirty = true;
}

void Pass::resetUniform(const std::string &name) {
    const uint32_t handle = getHandle(name);
    if (handle == 0) return;
    const auto type = static_cast<gfx::Type>(getTypeFromHandle(handle));
    auto prop = _properties.find(name);
    const std::vector<float> *list = prop != _properties.end() ? numberList(prop->second) : nullptr;
    auto writer = type2writer.find(type);
    if (list && writer != type2writer.end()) {
        if (float *words = blockWords(handle, wordsOfType(type))) writer->second(words, toMaterialProperty(type, *list), 0);
    }
    _rootBufferDirty = true;
}

const std::vector<ISamplerTextureInfo> *Pass::materialSamplerTextures() const {
    if (!_shaderInfo) return nullptr;
    if (!render::activeRenderGraphPrograms()) return &_shaderInfo->samplerTextures;
    // The render graph describes each set on its own; the material's is entry 1.
    const auto &sets = _shaderInfo->descriptors;
    const size_t material = pipeline::materialSet;
    return sets.size() > material ? &sets[material].samplerTextures : nullptr;
}

void Pass::resetTextures() {
    const std::vector<ISamplerTextureInfo> *items = materialSamplerTextures();
    if (!items) return;
    for (const ISamplerTextureInfo &item : *items) {
        const uint32_t count = std::min(item.count, MAX_TEXTURE_ARRAY);
        for (uint32_t i = 0; i < count; ++i) resetTexture(item.name, i);
    }
}

void Pass::resetTexture(const std::string &name) { resetTexture(name, 0); }

void Pass::resetTexture(const std::string &name, uint32_t index) {
    const uint32_t handle = getHandle(name);
    if (handle == 0) return;
    const auto type = static_cast<gfx::Type>(getTypeFromHandle(handle));
    const uint32_t binding = getBindingFromHandle(handle);
    auto prop = _properties.find(name);
    const IPropertyInfo *info = prop != _properties.end() ? &prop->second : nullptr;
    std::string textureName;
    if (info && info->value) {
        if (const auto *text = std::get_if<std::string>(&*info->value)) textureName = *text + getStringFromType(type);
    }
    if (textureName.empty()) textureName = getDefaultStringFromType(type);
    BuiltinResMgr *builtins = BuiltinResMgr::getInstance();
    auto *texture = dynamic_cast<TextureBase *>(builtins ? builtins->getAsset(textureName) : nullptr);
    gfx::Texture *gfxTexture = texture ? texture->getGFXTexture() : nullptr;
    gfx::SamplerInfo samplerInfo;
    if (info && info->samplerHash) {
        samplerInfo = gfx::Sampler::unpackFromHash(*info->samplerHash);
    } else if (texture) {
        samplerInfo = texture->getSamplerInfo();
    } else {
        OX_LOGW("sampler hash could not be found!");
        return;
    }
    if (!_descriptorSet || !_device) return;
    _descriptorSet->bindSampler(binding, _device->getSampler(samplerInfo), index);
    _descriptorSet->bindTexture(binding, gfxTexture, index);
}

void Pass::bindTexture(uint32_t binding, gfx::Texture *texture, uint32_t index) {
    if (_descriptorSet) _descriptorSet->bindTexture(binding, texture, index, gfx::AccessFlagBit::NONE);
}

void Pass::bindSampler(uint32_t binding, gfx::Sampler *sampler, uint32_t index) {
    if (_descriptorSet) _descriptorSet->bindSampler(binding, sampler, index);
}

void Pass::setDynamicState(gfx::DynamicStateFlagBit state, float value) {
    PassDynamicsValue &entry = _dynamics[static_cast<uint32_t>(state)];
    if (entry.value == value) return; // NaN never compares equal, so it always marks the entry
    markChanged();
    entry.value = value;
    entry.dirty = true;
}

void Pass::update() {
    if (!_descriptorSet) {
        debug::errorID(12006);
        return;
    }
    if (_rootBufferDirty && _rootBuffer && _rootBlock) {
        _rootBuffer->update(_rootBlock->getData(), _rootBlock->byteLength());
        _rootBufferDirty = false;
    }
    // Called for every sub-model using the pass each frame; a set with no binding changed since
    // its last update has nothing for the device.
    if (_descriptorSet->isDirty()) _descriptorSet->update();
}

} // namespace ox::scene
