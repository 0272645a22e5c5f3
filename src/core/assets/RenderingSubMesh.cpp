#include "core/assets/RenderingSubMesh.h"

#include <limits>

#include "base/Log.h"
#include "gfx/base/GFXDevice.h"

namespace ox {

RenderingSubMesh::RenderingSubMesh(const std::vector<gfx::Buffer *> &vertexBuffers,
                                   const std::vector<gfx::Attribute> &attributes, gfx::PrimitiveMode primitiveMode,
                                   gfx::Buffer *indexBuffer, gfx::Buffer *indirectBuffer, bool isOwnerOfIndexBuffer)
    : _isOwnerOfIndexBuffer(isOwnerOfIndexBuffer),
      _vertexBuffers(vertexBuffers.begin(), vertexBuffers.end()),
      _attributes(attributes),
      _indexBuffer(indexBuffer),
      _indirectBuffer(indirectBuffer),
      _primitiveMode(primitiveMode) {
    _iaInfo.attributes = attributes;
    _iaInfo.vertexBuffers = vertexBuffers;
    _iaInfo.indexBuffer = indexBuffer;
    _iaInfo.indirectBuffer = indirectBuffer;
}

RenderingSubMesh::~RenderingSubMesh() { destroy(); }

gfx::Buffer *RenderingSubMesh::allocVertexIdBuffer(gfx::Device *device) {
    OX_FAIL_IF(!device, nullptr, "RenderingSubMesh: no device for the vertex-id buffer");
    const gfx::Buffer *first = _vertexBuffers.empty() ? nullptr : _vertexBuffers.front().get();
    const uint32_t vertexCount = first && first->getStride() != 0 ? first->getSize() / first->getStride() : 0;
    OX_FAIL_IF(vertexCount > std::numeric_limits<uint32_t>::max() / sizeof(float), nullptr,
               "RenderingSubMesh: %u vertices are too many for a vertex-id buffer", vertexCount);
    std::vector<float> ids(vertexCount);
    for (uint32_t i = 0; i < vertexCount; ++i) ids[i] = static_cast<float>(i) + 0.5F;
    const uint32_t size = vertexCount * static_cast<uint32_t>(sizeof(float));
    gfx::Buffer *buffer = device->createBuffer(gfx::BufferInfo{
        gfx::BufferUsageBit::VERTEX | gfx::BufferUsageBit::TRANSFER_DST, gfx::MemoryUsageBit::DEVICE, size, 4,
        gfx::BufferFlagBit::NONE});
    OX_FAIL_IF(!buffer, nullptr, "RenderingSubMesh: the device made no vertex-id buffer");
    buffer->update(ids.data(), size);
    return buffer;
}

void RenderingSubMesh::enableVertexIdChannel(gfx::Device *device) {
    if (_vertexIdChannel) return;
    gfx::Buffer *buffer = allocVertexIdBuffer(device);
    if (!buffer) return;
    const VertexIdChannel channel{static_cast<uint32_t>(_vertexBuffers.size()),
                                  static_cast<uint32_t>(_attributes.size())};
    _vertexBuffers.emplace_back(buffer);
    _attributes.push_back({"a_vertexId", gfx::Format::R32F, false, channel.stream, false, 0});
    _iaInfo.attributes = _attributes;
    _iaInfo.vertexBuffers.clear();
    for (const auto &vb : _vertexBuffers) _iaInfo.vertexBuffers.push_back(vb.get());
    _vertexIdChannel = channel;
}

void RenderingSubMesh::destroy() {
    // The input-assembler description holds plain pointers to these buffers: it must not keep
    // them past their last reference.
    _iaInfo.vertexBuffers.clear();
    _iaInfo.indexBuffer = nullptr;
    _iaInfo.indirectBuffer = nullptr;
    _vertexBuffers.clear();
    _indexBuffer = nullptr;
    _indirectBuffer = nullptr;
    if (_jointMappedBufferIndices.empty()) return;
    // Only the buffers made for the joint map are this sub-mesh's to destroy; the others are shared.
    for (uint32_t position : _jointMappedBufferIndices) {
        if (position < _jointMappedBuffers.size() && _jointMappedBuffers[position]) _jointMappedBuffers[position]->destroy();
    }
    _jointMappedBuffers.clear();
    _jointMappedBufferIndices.clear();
}

} // namespace ox
