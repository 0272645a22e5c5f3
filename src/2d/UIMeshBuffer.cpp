#include "2d/UIMeshBuffer.h"

#include <algorithm>

#include "2d/GfxBuffers.h"
#include "base/Log.h"
#include "gfx/base/GFXDef.h"

namespace ox {

void UIMeshBuffer::initialize(std::vector<gfx::Attribute> &&attrs, bool needCreateLayout) {
    _vertexFormatBytes = 0;
    // The formats come from script: one the format table does not know leaves the buffer without
    // a vertex layout (it makes no input assembler) instead of reading past the table.
    for (const auto &attr : attrs) {
        if (gfx::toNumber(attr.format) >= gfx::FORMAT_COUNT) {
            OX_LOGE("UIMeshBuffer: attribute %s has no vertex format (%u): no vertex layout", attr.name.c_str(),
                    gfx::toNumber(attr.format));
            _vertexFormatBytes = 0;
            attrs.clear();
            break;
        }
        _vertexFormatBytes += gfx::GFX_FORMAT_INFOS[gfx::toNumber(attr.format)].size;
    }
    _attributes = std::move(attrs);
    if (needCreateLayout) {
        auto block = std::make_shared<std::array<uint32_t, 4>>();
        _meta.data = reinterpret_cast<uint8_t *>(block->data());
        _meta.byteLength = META_BYTES;
        _meta.owner = std::move(block);
    }
}

bool UIMeshBuffer::syncSharedBufferToNative(SharedBytes block) {
    if (block.byteLength < META_BYTES || !block.data) return false;
    _meta = std::move(block);
    return true;
}

gfx::InputAssembler *UIMeshBuffer::createNewIA(gfx::Device *device) {
    if (_ia || !device || _vertexFormatBytes == 0) return _ia;
    _vb = twod::makeBuffer(device, gfx::BufferUsageBit::VERTEX, twod::HOST_VISIBLE, 3 * _vertexFormatBytes,
                           _vertexFormatBytes);
    _ib = twod::makeBuffer(device, gfx::BufferUsageBit::INDEX, twod::HOST_VISIBLE, 6, 2);
    if (!_vb || !_ib) return nullptr;
    gfx::InputAssemblerInfo info;
    info.attributes = _attributes;
    info.vertexBuffers = {_vb.get()};
    info.indexBuffer = _ib.get();
    _ia = device->createInputAssembler(info);
    return _ia;
}

void UIMeshBuffer::uploadBuffers() {
    const uint32_t byteOffset = getByteOffset();
    if (byteOffset == 0 || !getDirty() || !_ia) return;
    const uint32_t vertexBytes = std::min(byteOffset, _vData.byteLength);
    const uint32_t indexBytes = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{getIndexOffset()} * 2, _iData.byteLength));
    if (vertexBytes > 0) {
        if (_vb->getSize() < vertexBytes) _vb->resize(vertexBytes);
        _vb->update(_vData.data, vertexBytes);
    }
    if (indexBytes > 0) {
        if (_ib->getSize() < indexBytes) _ib->resize(indexBytes);
        _ib->update(_iData.data, indexBytes);
    }
    setDirty(false);
}

void UIMeshBuffer::destroy() {
    setIndexOffset(0);
    _attributes.clear();
    _vb = nullptr;
    _ib = nullptr;
    _vData = {};
    _iData = {};
    _ia = nullptr;
    _meta = {};
}

} // namespace ox
