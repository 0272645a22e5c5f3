#include "core/assets/Mesh.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "base/Log.h"
#include "core/RenderServices.h"
#include "core/assets/MeshLayoutCheck.h"
#include "core/assets/MeshUtils.h"
#include "core/assets/ScriptArrays.h"
#include "gfx/base/GFXBuffer.h"
#include "gfx/base/GFXDevice.h"
#include "gfx/base/GFXHash.h"

namespace ox {

namespace {

constexpr gfx::Feature ELEMENT_INDEX_UINT{0};
constexpr uint32_t VERTEX_ATTRIBUTE_FEATURE = 0x10;
constexpr uint32_t HASH_OF_NO_DATA = 974970688U;
constexpr uint32_t HASH_SEED = 666U;
constexpr uint32_t USHORT_VERTEX_LIMIT = 65536U;

IntrusivePtr<gfx::Buffer> makeBuffer(gfx::Device *device, gfx::BufferUsageBit usage, uint32_t size, uint32_t stride) {
    return device->createBuffer(gfx::BufferInfo{usage, gfx::MemoryUsageBit::DEVICE, size, stride, gfx::BufferFlagBit::NONE});
}

std::vector<gfx::Attribute> attributesOf(const MeshStruct &layout, const MeshSubMesh &primitive) {
    std::vector<gfx::Attribute> attributes;
    for (uint32_t b : primitive.vertexBundelIndices) {
        const auto &more = layout.vertexBundles[b].attributes;
        attributes.insert(attributes.end(), more.begin(), more.end());
    }
    return attributes;
}

} // namespace

Mesh::~Mesh() {
    _jointBufferIndices.clear();
    _boneSpaceBoundsCache.clear();
    // Models may keep the sub-meshes: they must not reach back into a dead mesh.
    for (auto &subMesh : _renderingSubMeshes) subMesh->setMesh(nullptr);
    _renderingSubMeshes.clear();
    _morphRendering = nullptr;
}

void Mesh::clearRenderingSubMeshes() {
    if (_renderingSubMeshes.empty()) return;
    for (auto &subMesh : _renderingSubMeshes) {
        subMesh->destroy();
        subMesh->setMesh(nullptr);
    }
    _renderingSubMeshes.clear();
    _isInitialized = false;
    _isUploaded = false;
}

void Mesh::reset(ICreateInfo &&info) {
    clearRenderingSubMeshes();
    // Data set on a mesh that never made sub-meshes must still be uploaded by the next initialize.
    _isInitialized = false;
    _isUploaded = false;
    _struct = std::move(info.structInfo);
    _data = std::move(info.data);
    _hash = 0;
    // Boxes of the old content would mis-cull the new one.
    _boneSpaceBoundsCache.clear();
    _jointBufferIndices.clear();
}

void Mesh::assign(const IStruct &structInfo, const Uint8Array &data) {
    ICreateInfo info;
    info.structInfo = structInfo;
    info.data.setScriptObject(data.getScriptObject());
    reset(std::move(info));
}

void Mesh::destroyRenderingMesh() { clearRenderingSubMeshes(); }

bool Mesh::destroy() {
    destroyRenderingMesh();
    return Asset::destroy();
}

void Mesh::initDefault(const std::optional<std::string> &uuid) {
    Asset::initDefault(uuid);
    reset(ICreateInfo{});
}

void Mesh::releaseData() { _data.setScriptObject(nullptr); }

void Mesh::setAllowDataAccess(bool allow) {
    _allowDataAccess = allow;
    if (!allow && _isUploaded) releaseData();
}

uint32_t Mesh::getHash() {
    if (_hash != 0) return _hash;
    const ArrayBuffer *buffer = _data.buffer();
    if (!buffer) return _hash = HASH_OF_NO_DATA;
    const uint8_t *bytes = buffer->getData();
    const uint32_t length = std::min(_data.byteLength(), buffer->byteLength());
    uint32_t h = HASH_SEED;
    for (uint32_t i = 0; i < length; ++i) h = gfx::hashCombine(h, bytes[i]);
    return _hash = h;
}

const std::vector<int32_t> &Mesh::getJointBufferIndices() {
    if (!_jointBufferIndices.empty()) return _jointBufferIndices;
    _jointBufferIndices.reserve(_struct.primitives.size());
    for (const auto &primitive : _struct.primitives) {
        _jointBufferIndices.push_back(static_cast<int32_t>(primitive.jointMapIndex.value_or(0)));
    }
    return _jointBufferIndices;
}

std::any Mesh::getNativeAsset() const {
    auto held = std::make_shared<Uint8Array>();
    held->setScriptObject(_data.getScriptObject());
    return held;
}

void Mesh::setNativeAsset(const std::any &obj) {
    ArrayBuffer *const *buffer = std::any_cast<ArrayBuffer *>(&obj);
    OX_FAIL_IF(!buffer, , "Mesh: the native asset is no array buffer; the data stays");
    if (!*buffer) return;
    Uint8Array data;
    if (!bindBytes(data, *buffer, (*buffer)->byteLength())) return;
    _data = std::move(data);
    dataChanged();
}

void Mesh::setData(se::Object *typedArray) {
    _data.setScriptObject(typedArray);
    dataChanged();
}

void Mesh::dataChanged() {
    // Data set on a mesh that made no sub-meshes must be uploaded by the next initialize.
    if (!_renderingSubMeshes.empty()) return;
    _isInitialized = false;
    _isUploaded = false;
}

std::vector<gfx::Buffer *> Mesh::createVertexBuffers(gfx::Device *device, ArrayBuffer *data) {
    std::vector<gfx::Buffer *> buffers;
    if (!device || !data) return buffers;
    for (const auto &bundle : _struct.vertexBundles) {
        if (!meshcheck::viewInside(bundle.view, data->byteLength())) {
            OX_LOGE("Mesh: a vertex view lies outside the data; no vertex buffers");
            for (auto *made : buffers) made->destroy();
            return {};
        }
    }
    for (const auto &bundle : _struct.vertexBundles) {
        gfx::Buffer *buffer = device->createBuffer(gfx::BufferInfo{gfx::BufferUsageBit::VERTEX, gfx::MemoryUsageBit::DEVICE,
                                                                   bundle.view.length, bundle.view.stride,
                                                                   gfx::BufferFlagBit::NONE});
        if (bundle.view.length > 0) buffer->update(data->getData() + bundle.view.offset, bundle.view.length);
        buffers.push_back(buffer);
    }
    return buffers;
}

void Mesh::decodeForUpload(gfx::Device *device) {
    if (isSet(_struct.compressed) && !MeshUtils::inflateMesh(_struct, _data)) return;
    if (isSet(_struct.encoded) && !MeshUtils::decodeMesh(_struct, _data)) return;
    if (!isSet(_struct.quantized)) return;
    const auto features = static_cast<uint32_t>(device->getFormatFeatures(gfx::Format::RG16F));
    if ((features & VERTEX_ATTRIBUTE_FEATURE) == 0) MeshUtils::dequantizeMesh(_struct, _data);
}

void Mesh::initialize() {
    if (_isInitialized) return;
    _isInitialized = true;
    gfx::Device *device = gfx::Device::getInstance();
    OX_FAIL_IF(!device, , "Mesh: no gfx device; nothing is uploaded");
    if (_struct.dynamic) {
        if (meshcheck::checkPlainLayout(_struct, meshcheck::dataEnd(_data), "upload")) initializeDynamic(device);
        return;
    }
    if (!_data.buffer()) return;
    const bool reduced = isSet(_struct.compressed) || isSet(_struct.encoded) || isSet(_struct.quantized);
    if (reduced) decodeForUpload(device);
    // A failed decode leaves its flag in force: nothing half-decoded reaches the device.
    if (isSet(_struct.compressed) || isSet(_struct.encoded)) return;
    if (!meshcheck::checkPlainLayout(_struct, meshcheck::dataEnd(_data), "upload")) return;
    initializeStatic(device);
}

void Mesh::initializeDynamic(gfx::Device *device) {
    const auto usage = gfx::BufferUsageBit::TRANSFER_DST;
    std::vector<IntrusivePtr<gfx::Buffer>> vertexBuffers;
    for (const auto &bundle : _struct.vertexBundles) {
        vertexBuffers.push_back(
            makeBuffer(device, gfx::BufferUsageBit::VERTEX | usage, bundle.view.length, bundle.view.stride));
    }
    for (size_t i = 0; i < _struct.primitives.size(); ++i) {
        const auto &primitive = _struct.primitives[i];
        IntrusivePtr<gfx::Buffer> indexBuffer;
        if (primitive.indexView) {
            indexBuffer = makeBuffer(device, gfx::BufferUsageBit::INDEX | usage, primitive.indexView->length,
                                     primitive.indexView->stride);
        }
        std::vector<gfx::Buffer *> buffers;
        for (uint32_t b : primitive.vertexBundelIndices) buffers.push_back(vertexBuffers[b].get());
        IntrusivePtr<RenderingSubMesh> subMesh =
            new RenderingSubMesh(buffers, attributesOf(_struct, primitive), primitive.primitiveMode, indexBuffer.get());
        subMesh->setDrawInfo(gfx::DrawInfo{});
        subMesh->setMesh(this);
        subMesh->setSubMeshIdx(static_cast<uint32_t>(i));
        _renderingSubMeshes.push_back(subMesh);
    }
}

void Mesh::createMorphRendering(gfx::Device *device) {
    const auto &factory = services::renderServices().createMorphRendering;
    if (!factory) {
        OX_LOGW("Mesh: morph targets are not drawn: no morph rendering is installed");
        _morphRendering = nullptr;
        return;
    }
    _morphRendering = factory(this, device);
}

IntrusivePtr<gfx::Buffer> Mesh::createIndexBuffer(gfx::Device *device, const ISubMesh &primitive) {
    const IMeshBufferView &view = *primitive.indexView;
    const uint8_t *source = _data.buffer()->getData() + view.offset;
    uint32_t stride = view.stride;
    if (stride == 4 && !device->hasFeature(ELEMENT_INDEX_UINT)) {
        const uint32_t vertexCount = _struct.vertexBundles[primitive.vertexBundelIndices[0]].view.count;
        OX_WARN_FAIL_IF(vertexCount >= USHORT_VERTEX_LIMIT, nullptr,
                        "Device does not support UINT element index type and vertexCount (%u) is larger than ushort",
                        vertexCount);
        stride = 2;
    }
    // Metal has no 8-bit index type: such lists are widened.
    if (stride == 1) stride = 2;
    OX_FAIL_IF(uint64_t{view.count} * stride > std::numeric_limits<uint32_t>::max(), nullptr,
               "Mesh: %u widened indices do not fit one buffer", view.count);
    const uint32_t size = view.count * stride;
    auto buffer = makeBuffer(device, gfx::BufferUsageBit::INDEX, size, stride);
    if (size == 0) return buffer;
    if (stride == view.stride) {
        buffer->update(source, size);
        return buffer;
    }
    std::vector<uint16_t> narrow(view.count);
    for (uint32_t i = 0; i < view.count; ++i) {
        uint32_t value = source[i];
        if (view.stride == 4) std::memcpy(&value, source + i * 4, 4);
        narrow[i] = static_cast<uint16_t>(value);
    }
    buffer->update(narrow.data(), size);
    return buffer;
}

void Mesh::initializeStatic(gfx::Device *device) {
    std::vector<IntrusivePtr<gfx::Buffer>> vertexBuffers;
    for (gfx::Buffer *buffer : createVertexBuffers(device, _data.buffer())) vertexBuffers.emplace_back(buffer);
    std::vector<IntrusivePtr<RenderingSubMesh>> collected;
    for (size_t i = 0; i < _struct.primitives.size(); ++i) {
        const auto &primitive = _struct.primitives[i];
        if (primitive.vertexBundelIndices.empty()) continue;
        IntrusivePtr<gfx::Buffer> indexBuffer;
        if (primitive.indexView) {
            indexBuffer = createIndexBuffer(device, primitive);
            if (!indexBuffer) continue;
        }
        std::vector<gfx::Buffer *> buffers;
        for (uint32_t b : primitive.vertexBundelIndices) buffers.push_back(vertexBuffers[b].get());
        IntrusivePtr<RenderingSubMesh> subMesh =
            new RenderingSubMesh(buffers, attributesOf(_struct, primitive), primitive.primitiveMode, indexBuffer.get());
        subMesh->setMesh(this);
        subMesh->setSubMeshIdx(static_cast<uint32_t>(i));
        collected.push_back(subMesh);
    }
    _renderingSubMeshes = std::move(collected);
    if (_struct.morph) createMorphRendering(device);
    _isUploaded = true;
    if (!_allowDataAccess) releaseData();
}

} // namespace ox
