#include "gfx/base/GFXInputAssembler.h"

#include <utility>

#include "gfx/base/GFXBuffer.h"

namespace ox::gfx {

InputAssembler::InputAssembler() : GFXObject(ObjectType::INPUT_ASSEMBLER) {}

InputAssembler::~InputAssembler() = default;

void InputAssembler::initialize(const InputAssemblerInfo &info) {
    cancelDeferredDestroy();
    _attributes = info.attributes;
    _vertexBuffers = info.vertexBuffers;
    _indexBuffer = info.indexBuffer;
    _indirectBuffer = info.indirectBuffer;
    _attributesHash = computeAttributesHash();
    HeldReferences held;
    held.holdAll(_vertexBuffers);
    held.hold(_indexBuffer);
    held.hold(_indirectBuffer);
    _held = std::move(held);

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
    if (deferDestroy()) return;
    doDestroy();
    _attributes.clear();
    _vertexBuffers.clear();
    _attributesHash = 0;
    _indexBuffer = nullptr;
    _indirectBuffer = nullptr;
    _drawInfo = DrawInfo{};
    _held.clear();
}

} // namespace ox::gfx
