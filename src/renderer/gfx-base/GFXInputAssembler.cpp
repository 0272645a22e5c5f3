#include "renderer/gfx-base/GFXInputAssembler.h"

#include "renderer/gfx-base/GFXBuffer.h"

namespace ox::gfx {

InputAssembler::InputAssembler() : GFXObject(ObjectType::INPUT_ASSEMBLER) {}

InputAssembler::~InputAssembler() = default;

void InputAssembler::initialize(const InputAssemblerInfo &info) {
    _attributes = info.attributes;
    _vertexBuffers = info.vertexBuffers;
    _indexBuffer = info.indexBuffer;
    _indirectBuffer = info.indirectBuffer;
    _attributesHash = computeAttributesHash();

    // By default an assembler draws its whole index buffer, or else its whole first vertex buffer.
    if (_indexBuffer) {
        _drawInfo.indexCount = _indexBuffer->getCount();
        _drawInfo.firstIndex = 0;
    } else if (!_vertexBuffers.empty() && _vertexBuffers[0]) {
        _drawInfo.vertexCount = _vertexBuffers[0]->getCount();
        _drawInfo.firstVertex = 0;
        _drawInfo.vertexOffset = 0;
    }

    doInit(info);
}

void InputAssembler::destroy() {
    doDestroy();
    _attributes.clear();
    _vertexBuffers.clear();
    _attributesHash = 0;
    _indexBuffer = nullptr;
    _indirectBuffer = nullptr;
    _drawInfo = DrawInfo{};
}

} // namespace ox::gfx
