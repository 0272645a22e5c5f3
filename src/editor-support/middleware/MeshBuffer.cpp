#include "editor-support/middleware/MeshBuffer.h"

#include <cstring>

#include "2d/UIMeshBuffer.h"
#include "gfx/base/GFXDevice.h"
#include "editor-support/middleware/IOTypedArray.h"

namespace ox::middleware {

namespace {

const std::vector<gfx::Attribute> &attributesOf(int vertexFormat) {
    static const std::vector<gfx::Attribute> oneColour{
        {"a_position", gfx::Format::RGB32F, false, 0, false, 0},
        {"a_texCoord", gfx::Format::RG32F, false, 0, false, 0},
        {"a_color", gfx::Format::RGBA8, true, 0, false, 0},
    };
    static const std::vector<gfx::Attribute> twoColours{
        {"a_position", gfx::Format::RGB32F, false, 0, false, 0},
        {"a_texCoord", gfx::Format::RG32F, false, 0, false, 0},
        {"a_color", gfx::Format::RGBA8, true, 0, false, 0},
        {"a_color2", gfx::Format::RGBA8, true, 0, false, 0},
    };
    return vertexFormat == VF_XYZUVC ? oneColour : twoColours;
}

} // namespace

MeshBuffer::MeshBuffer(int vertexFormat) : MeshBuffer(vertexFormat, DEFAULT_INDEX_BYTES, DEFAULT_MAX_VERTICES) {}

MeshBuffer::MeshBuffer(int vertexFormat, uint32_t indexBytes, uint32_t maxVertices) : _vertexFormat(vertexFormat) {
    const size_t vertexBytes = size_t{maxVertices} * static_cast<size_t>(vertexFormat > 0 ? vertexFormat : 0) * 4;
    _vb.resize(vertexBytes, false);
    _vb.setMaxSize(vertexBytes);
    _vb.setFullCallback([this]() { onVertexStagingFull(); });
    _ib.resize(indexBytes, false);
    _ib.setMaxSize(MAX_INDEX_BYTES);
    init();
}

MeshBuffer::~MeshBuffer() { clearArrays(); }

void MeshBuffer::clearArrays() {
    for (auto *array : _ibArr) delete array;
    for (auto *array : _vbArr) delete array;
    for (auto *buffer : _uiMeshBuffers) buffer->release();
    _ibArr.clear();
    _vbArr.clear();
    _uiMeshBuffers.clear();
}

void MeshBuffer::init() {
    clearArrays();
    _ibArr.push_back(new IOTypedArray(se::Object::TypedArrayType::UINT16, _ib.getCapacity()));
    _vbArr.push_back(new IOTypedArray(se::Object::TypedArrayType::FLOAT32, _vb.getCapacity()));
    addUIMeshBuffer();
}

void MeshBuffer::addUIMeshBuffer() {
    auto *buffer = new UIMeshBuffer();
    buffer->addRef();
    buffer->initialize(std::vector<gfx::Attribute>(attributesOf(_vertexFormat)), true);
    _uiMeshBuffers.push_back(buffer);
}

UIMeshBuffer *MeshBuffer::getUIMeshBuffer() const {
    return _bufferPos < _uiMeshBuffers.size() ? _uiMeshBuffers[_bufferPos] : nullptr;
}

void MeshBuffer::uploadVB() {
    const size_t length = _vb.getCurPos();
    if (length == 0) return;
    IOTypedArray *array = vertexArray(_bufferPos);
    UIMeshBuffer *ui = getUIMeshBuffer();
    if (!array || !ui) return;
    array->reset();
    // The array is made at the staging size, which the full callback keeps staged vertices under.
    if (!array->checkSpace(length)) return;
    array->writeBytes(_vb.getBuffer(), length);
    ui->setVData(array->bytes());
    ui->setByteOffset(static_cast<uint32_t>(length));
}

void MeshBuffer::uploadIB() {
    const size_t length = _ib.getCurPos();
    if (length == 0) return;
    IOTypedArray *array = indexArray(_bufferPos);
    UIMeshBuffer *ui = getUIMeshBuffer();
    if (!array || !ui) return;
    array->reset();
    if (array->getCapacity() < length) array->resize(length, false);
    array->writeBytes(_ib.getBuffer(), length);
    ui->setIData(array->bytes());
}

void MeshBuffer::next() {
    ++_bufferPos;
    if (_ibArr.size() <= _bufferPos) _ibArr.push_back(new IOTypedArray(se::Object::TypedArrayType::UINT16, _ib.getCapacity()));
    if (_vbArr.size() <= _bufferPos) _vbArr.push_back(new IOTypedArray(se::Object::TypedArrayType::FLOAT32, _vb.getCapacity()));
    if (_uiMeshBuffers.size() <= _bufferPos) addUIMeshBuffer();
}

void MeshBuffer::onVertexStagingFull() {
    uploadVB();
    uploadIB();
    _vb.reset();
    _ib.reset();
    next();
}

void MeshBuffer::reset() {
    _bufferPos = 0;
    _vb.reset();
    _ib.reset();
}

} // namespace ox::middleware
