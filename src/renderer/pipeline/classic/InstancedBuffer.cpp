#include "renderer/pipeline/classic/InstancedBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/Log.h"
#include "gfx/base/GFXBuffer.h"
#include "gfx/base/GFXCommandBuffer.h"
#include "gfx/base/GFXDescriptorSet.h"
#include "gfx/base/GFXDevice.h"
#include "gfx/base/GFXInputAssembler.h"
#include "shading/layouts/Define.h"
#include "scene/Pass.h"
#include "scene/SubModel.h"

namespace ox::pipeline {

namespace {

// The item's geometry: the vertex buffers of the source (the item adds its own last), the index
// buffer and the draw range. Sub-models agreeing on all three draw the same mesh.
bool sameGeometry(const InstancedItem &item, const gfx::InputAssembler &source) {
    const auto &itemBuffers = item.ia->getVertexBuffers();
    const auto &sourceBuffers = source.getVertexBuffers();
    if (itemBuffers.size() != sourceBuffers.size() + 1) return false;
    if (!std::equal(sourceBuffers.begin(), sourceBuffers.end(), itemBuffers.begin())) return false;
    if (item.ia->getIndexBuffer() != source.getIndexBuffer()) return false;
    gfx::DrawInfo range = source.getDrawInfo();
    range.instanceCount = item.drawInfo.instanceCount;
    range.firstInstance = item.drawInfo.firstInstance;
    return range == item.drawInfo;
}

gfx::Texture *textureAt(gfx::DescriptorSet *set, uint32_t binding) {
    return set ? set->getTexture(binding) : nullptr;
}

} // namespace

InstancedBuffer::InstancedBuffer(const scene::Pass *pass) : _pass(pass), _device(gfx::Device::getInstance()) {}

InstancedBuffer::~InstancedBuffer() { destroy(); }

void InstancedBuffer::destroy() {
    for (InstancedItem &item : _instances) {
        if (item.vb) {
            item.vb->destroy();
            item.vb->release();
        }
        if (item.ia) {
            item.ia->destroy();
            item.ia->release();
        }
        std::free(item.data);
    }
    _instances.clear();
}

void InstancedBuffer::merge(scene::SubModel *subModel, uint32_t passIndex) { merge(subModel, passIndex, nullptr); }

void InstancedBuffer::merge(scene::SubModel *subModel, uint32_t passIndex, gfx::Shader *shaderImplant) {
    if (!subModel) return; // no sub-model has no instance attributes
    const auto &block = subModel->getInstancedAttributeBlock();
    const uint32_t stride = block.buffer.byteLength();
    if (stride == 0) return;
    const uint8_t *bytes = block.buffer.data();
    gfx::InputAssembler *sourceIA = subModel->getInputAssembler();
    scene::Pass *pass = subModel->getPass(passIndex);
    if (!sourceIA || !pass || !bytes) return;

    gfx::DescriptorSet *descriptorSet = subModel->getDescriptorSet();
    gfx::Shader *ownShader = subModel->getShader(passIndex);
    InstancedItem probe;
    probe.stride = stride;
    probe.shader = shaderImplant ? shaderImplant : ownShader;
    probe.descriptorSet = descriptorSet;
    probe.lightingMap = textureAt(descriptorSet, LIGHTMAPTEXTURE::DESCRIPTOR.binding);
    probe.reflectionProbeCubemap = textureAt(descriptorSet, REFLECTIONPROBECUBEMAP::DESCRIPTOR.binding);
    probe.reflectionProbePlanarMap = textureAt(descriptorSet, REFLECTIONPROBEPLANARMAP::DESCRIPTOR.binding);
    probe.reflectionProbeType = static_cast<uint32_t>(subModel->getReflectionProbeType());

    _sortRender.hash = passIndex | (subModel->getPriority() << 8U) | (static_cast<uint32_t>(pass->getPriority()) << 16U);
    _sortRender.shaderID = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ownShader));
    _sortRender.passIndex = passIndex;

    if (InstancedItem *item = findItem(probe, sourceIA)) {
        uint32_t &count = item->drawInfo.instanceCount;
        if (count >= item->capacity) {
            const uint32_t capacity = item->capacity * 2;
            auto *grown = static_cast<uint8_t *>(std::realloc(item->data, size_t{capacity} * stride));
            OX_FAIL_IF(!grown, , "InstancedBuffer: no memory for %u instances", capacity);
            item->data = grown;
            item->capacity = capacity;
            item->vb->resize(capacity * stride);
        }
        item->shader = probe.shader;
        item->descriptorSet = probe.descriptorSet;
        item->heldShader = probe.shader;
        item->heldDescriptorSet = probe.descriptorSet;
        std::memcpy(item->data + size_t{stride} * count, bytes, stride);
        ++count;
        _hasPendingModels = true;
        return;
    }
    addItem(probe, sourceIA, *subModel);
}

InstancedItem *InstancedBuffer::findItem(const InstancedItem &probe, gfx::InputAssembler *sourceIA) {
    for (InstancedItem &item : _instances) {
        if (item.drawInfo.instanceCount >= MAX_CAPACITY) continue;
        if (item.stride != probe.stride || item.lightingMap != probe.lightingMap ||
            item.reflectionProbeType != probe.reflectionProbeType ||
            item.reflectionProbeCubemap != probe.reflectionProbeCubemap ||
            item.reflectionProbePlanarMap != probe.reflectionProbePlanarMap || item.reflectionProbeBlendCubemap) {
            continue;
        }
        if (sameGeometry(item, *sourceIA)) return &item;
    }
    return nullptr;
}

void InstancedBuffer::addItem(InstancedItem item, gfx::InputAssembler *sourceIA, const scene::SubModel &subModel) {
    const auto &block = subModel.getInstancedAttributeBlock();
    const uint32_t stride = item.stride;
    auto *data = static_cast<uint8_t *>(std::malloc(size_t{INITIAL_CAPACITY} * stride));
    OX_FAIL_IF(!data, , "InstancedBuffer: no memory for %u instances", INITIAL_CAPACITY);
    std::memcpy(data, block.buffer.data(), stride);

    gfx::BufferInfo bufferInfo;
    bufferInfo.usage = gfx::BufferUsageBit::VERTEX | gfx::BufferUsageBit::TRANSFER_DST;
    bufferInfo.memUsage = gfx::MemoryUsageBit::DEVICE;
    bufferInfo.size = stride * INITIAL_CAPACITY;
    bufferInfo.stride = stride;
    gfx::Buffer *vb = _device->createBuffer(bufferInfo);
    vb->addRef();

    gfx::InputAssemblerInfo iaInfo;
    const auto &sourceBuffers = sourceIA->getVertexBuffers();
    iaInfo.vertexBuffers.assign(sourceBuffers.begin(), sourceBuffers.end());
    iaInfo.attributes = sourceIA->getAttributes();
    const auto stream = static_cast<uint32_t>(sourceBuffers.size());
    for (const gfx::Attribute &attribute : block.attributes) {
        gfx::Attribute instanced = attribute;
        instanced.stream = stream;
        instanced.isInstanced = true;
        iaInfo.attributes.push_back(std::move(instanced));
    }
    iaInfo.vertexBuffers.push_back(vb);
    iaInfo.indexBuffer = sourceIA->getIndexBuffer();
    gfx::InputAssembler *ia = _device->createInputAssembler(iaInfo);
    ia->addRef();
    // The source's own range: sub-meshes sharing buffers draw different parts of them.
    ia->setDrawInfo(sourceIA->getDrawInfo());

    item.capacity = INITIAL_CAPACITY;
    item.vb = vb;
    item.data = data;
    item.ia = ia;
    item.reflectionProbeBlendCubemap = nullptr;
    item.drawInfo = sourceIA->getDrawInfo();
    item.drawInfo.instanceCount = 1;
    item.heldShader = item.shader;
    item.heldDescriptorSet = item.descriptorSet;
    _instances.push_back(item);
    _hasPendingModels = true;
}

void InstancedBuffer::uploadBuffers(gfx::CommandBuffer *cmdBuff) const {
    if (!cmdBuff) return; // nothing to record the uploads into: the items stay as they are
    for (const InstancedItem &item : _instances) {
        if (item.drawInfo.instanceCount == 0) continue;
        // Only the instances written this frame, not the whole buffer: the draw reads no byte
        // past them (its instance count is theirs), so what it draws is the same, and the rest of
        // the storage holds nothing defined to send.
        cmdBuff->updateBuffer(item.vb, item.data, item.drawInfo.instanceCount * item.stride);
        item.ia->setInstanceCount(item.drawInfo.instanceCount);
    }
}

void InstancedBuffer::clear() {
    for (InstancedItem &item : _instances) {
        item.drawInfo.instanceCount = 0;
        item.heldShader = nullptr;
        item.heldDescriptorSet = nullptr;
    }
    _hasPendingModels = false;
}

bool InstancedBuffer::setDynamicOffset(uint32_t index, uint32_t value) {
    OX_FAIL_IF(index >= MAX_DYNAMIC_OFFSETS, false,
               "InstancedBuffer: dynamic offset %u is past the last of %u", index, MAX_DYNAMIC_OFFSETS);
    if (_dynamicOffsets.size() < index + 1) _dynamicOffsets.resize(index + 1, 0);
    _dynamicOffsets[index] = value;
    return true;
}

void InstancedBuffer::installFactory() {
    scene::setPassInstancedBufferFactory([](scene::Pass *pass) -> scene::PassInstancedBuffer * {
        return new InstancedBuffer(pass);
    });
}

} // namespace ox::pipeline
