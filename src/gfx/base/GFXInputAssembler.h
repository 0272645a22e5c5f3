#pragma once

#include <cstdint>
#include <vector>

#include "base/RefCounted.h"
#include "gfx/base/GFXInfos.h"
#include "gfx/base/GFXObject.h"

namespace ox::gfx {

// Vertex and index buffers with their attribute layout and the draw they make by default.
class InputAssembler : public GFXObject, public RefCounted {
public:
    InputAssembler();
    ~InputAssembler() override;

    void initialize(const InputAssemblerInfo &info);
    void destroy();

    const std::vector<Attribute> &getAttributes() const { return _attributes; }
    uint32_t getAttributesHash() const { return _attributesHash; }
    const BufferList &getVertexBuffers() const { return _vertexBuffers; }
    Buffer *getIndexBuffer() const { return _indexBuffer; }
    Buffer *getIndirectBuffer() const { return _indirectBuffer; }

    const DrawInfo &getDrawInfo() const { return _drawInfo; }
    void setDrawInfo(const DrawInfo &info) { _drawInfo = info; }

    uint32_t getVertexCount() const { return _drawInfo.vertexCount; }
    void setVertexCount(uint32_t v) { _drawInfo.vertexCount = v; }
    uint32_t getFirstVertex() const { return _drawInfo.firstVertex; }
    void setFirstVertex(uint32_t v) { _drawInfo.firstVertex = v; }
    uint32_t getIndexCount() const { return _drawInfo.indexCount; }
    void setIndexCount(uint32_t v) { _drawInfo.indexCount = v; }
    uint32_t getFirstIndex() const { return _drawInfo.firstIndex; }
    void setFirstIndex(uint32_t v) { _drawInfo.firstIndex = v; }
    int32_t getVertexOffset() const { return _drawInfo.vertexOffset; }
    void setVertexOffset(int32_t v) { _drawInfo.vertexOffset = v; }
    uint32_t getInstanceCount() const { return _drawInfo.instanceCount; }
    void setInstanceCount(uint32_t v) { _drawInfo.instanceCount = v; }
    uint32_t getFirstInstance() const { return _drawInfo.firstInstance; }
    void setFirstInstance(uint32_t v) { _drawInfo.firstInstance = v; }

protected:
    virtual void doInit(const InputAssemblerInfo &info) = 0;
    virtual void doDestroy() = 0;

    uint32_t computeAttributesHash() const { return hashAttributes(_attributes); }

    std::vector<Attribute> _attributes;
    uint32_t _attributesHash{0};
    BufferList _vertexBuffers;
    Buffer *_indexBuffer{nullptr};
    Buffer *_indirectBuffer{nullptr};
    DrawInfo _drawInfo;

private:
    HeldReferences _held; // the buffers while it names them
};

} // namespace ox::gfx
