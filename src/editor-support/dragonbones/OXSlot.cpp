#include "editor-support/dragonbones/OXSlot.h"

#include <algorithm>
#include <cstring>

#include "base/Log.h"
#include "editor-support/dragonbones/OXTextureAtlasData.h"
#include "editor-support/middleware/MeshBuffer.h"
#include "editor-support/middleware/Texture2D.h"
#include "layers/dragonbones/Armature.h"
#include "layers/dragonbones/Bone.h"
#include "layers/dragonbones/DisplayData.h"
#include "layers/dragonbones/DragonBonesData.h"
#include "math/Vec3.h"

namespace dragonBones {

namespace {

constexpr float kBoundsStart = 999999.0F;

// Extremes of the local positions, turned into the slot's bounds once the vertices are placed.
struct BoundsBuilder {
    float minX{kBoundsStart}, minY{kBoundsStart}, maxX{-kBoundsStart}, maxY{-kBoundsStart};
    void add(float x, float y) {
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
    }
    void storeSize(ox::Rect &rect) const {
        rect.width = maxX - minX;
        rect.height = maxY - minY;
    }
    void store(ox::Rect &rect) const {
        rect.x = minX;
        rect.y = minY;
        storeSize(rect);
    }
};

uint8_t colorByte(float multiplier) {
    const float v = multiplier * 255.0F;
    if (!(v > 0.0F)) {
        return 0;
    }
    return v >= 255.0F ? 255 : static_cast<uint8_t>(v);
}

// A mesh record checked against the arrays it lives in, so a hostile file can neither read past
// them nor write more than one middleware buffer holds.
struct MeshRecord {
    const DragonBonesData *data{nullptr};
    std::size_t intOffset{0};
    int vertexCount{0};
    int triangleCount{0};
    std::size_t floatOffset{0};

    bool read(const VerticesData &vertices) {
        data = vertices.data;
        intOffset = vertices.offset;
        if (data == nullptr || intOffset + 4 > data->intArray.size()) {
            return false;
        }
        vertexCount = data->intArray[intOffset];
        triangleCount = data->intArray[intOffset + 1];
        floatOffset = static_cast<uint16_t>(data->intArray[intOffset + 2]);
        if (vertexCount < 0 || triangleCount < 0 ||
            static_cast<uint32_t>(vertexCount) > ox::middleware::MeshBuffer::DEFAULT_MAX_VERTICES) {
            return false;
        }
        return floatOffset + 2 * static_cast<std::size_t>(vertexCount) <= data->floatArray.size();
    }
    bool hasUVsAndIndices() const {
        const std::size_t indexEnd = intOffset + 4 + 3 * static_cast<std::size_t>(triangleCount);
        return floatOffset + 4 * static_cast<std::size_t>(vertexCount) <= data->floatArray.size() &&
               indexEnd <= data->intArray.size();
    }
};

} // namespace

OXSlot::OXSlot() {
    localMatrix.setIdentity();
    worldMatrix.setIdentity();
}

OXSlot::~OXSlot() { OXSlot::_onClear(); }

void OXSlot::_onClear() {
    Slot::_onClear();
    disposeTriangles();
    localMatrix.setIdentity();
    worldMatrix.setIdentity();
    worldMatrixDirty = true;
    color = {};
    boundsRect = {};
}

void OXSlot::disposeTriangles() {
    localVertices.reset();
    worldVertices.reset();
    indices.reset();
    vertexCapacity_ = indexCapacity_ = 0;
    vertexCount = indexCount = 0;
}

void OXSlot::adjustTriangles(uint32_t newVertexCount, uint32_t newIndexCount) {
    if (newVertexCount > vertexCapacity_) {
        localVertices.reset(new Vertex[newVertexCount]);
        worldVertices.reset(new Vertex[newVertexCount]);
        vertexCapacity_ = newVertexCount;
    }
    vertexCount = static_cast<int32_t>(newVertexCount);
    if (newIndexCount > indexCapacity_) {
        indices.reset(new uint16_t[newIndexCount]());
        indexCapacity_ = newIndexCount;
    }
    indexCount = static_cast<int32_t>(newIndexCount);
}

ox::middleware::Texture2D *OXSlot::getTexture() const {
    if (_textureData == nullptr || _textureData->getClassTypeIndex() != OXTextureData::getTypeIndex()) {
        return nullptr;
    }
    ox::middleware::SpriteFrame *frame = static_cast<OXTextureData *>(_textureData)->spriteFrame;
    return frame != nullptr ? frame->getTexture() : nullptr;
}

void OXSlot::_addDisplay() { _visible = true; }

void OXSlot::_removeDisplay() { _visible = false; }

void OXSlot::_updateVisible() { _visible = _parent != nullptr && _parent->getVisible(); }

void OXSlot::_updateFrame() {
    const VerticesData *meshData =
        _meshShown && _deformVertices != nullptr ? _deformVertices->verticesData : nullptr;
    if (_displayIndex < 0 || _display == nullptr || _textureData == nullptr) {
        return;
    }
    ox::middleware::Texture2D *texture = getTexture();
    if (texture == nullptr) {
        return;
    }
    const float texW = static_cast<float>(texture->getPixelsWide());
    const float texH = static_cast<float>(texture->getPixelsHigh());
    const Rectangle &region = _textureData->region;

    if (meshData != nullptr) {
        MeshRecord mesh;
        OX_WARN_FAIL_IF(!mesh.read(*meshData) || !mesh.hasUVsAndIndices(), ,
                        "dragonBones: mesh of slot \"%s\" lies outside its data or exceeds a mesh buffer",
                        getName().c_str());
        const auto &ints = mesh.data->intArray;
        const auto &floats = mesh.data->floatArray;
        const std::size_t n = static_cast<std::size_t>(mesh.vertexCount);
        const std::size_t indexTotal = 3 * static_cast<std::size_t>(mesh.triangleCount);
        for (std::size_t i = 0; i < indexTotal; ++i) {
            const int index = ints[mesh.intOffset + 4 + i];
            OX_WARN_FAIL_IF(index < 0 || static_cast<std::size_t>(index) >= n, ,
                            "dragonBones: mesh of slot \"%s\" names a vertex it lacks", getName().c_str());
        }
        adjustTriangles(static_cast<uint32_t>(n), static_cast<uint32_t>(indexTotal));
        BoundsBuilder bounds;
        const std::size_t uvOffset = mesh.floatOffset + 2 * n;
        for (std::size_t i = 0; i < n; ++i) {
            Vertex &v = localVertices[i];
            v.x = floats[mesh.floatOffset + 2 * i];
            v.y = -floats[mesh.floatOffset + 2 * i + 1];
            v.z = 0.0F;
            float u = floats[uvOffset + 2 * i];
            float t = floats[uvOffset + 2 * i + 1];
            if (_textureData->rotated) {
                const float swapped = u;
                u = 1.0F - t;
                t = swapped;
            }
            v.u = (region.x + u * region.width) / texW;
            v.v = (region.y + t * region.height) / texH;
            v.color = ox::middleware::Color4B::WHITE;
            bounds.add(v.x, v.y);
        }
        bounds.store(boundsRect);
        for (std::size_t i = 0; i < indexTotal; ++i) {
            indices[i] = static_cast<uint16_t>(ints[mesh.intOffset + 4 + i]);
        }
        if (meshData->weight != nullptr) {
            _identityTransform();
        }
    } else {
        adjustTriangles(4, 6);
        const float x = region.x, y = region.y, w = region.width, h = region.height;
        const float corners[4][4] = {{0, 0, x / texW, (y + h) / texH},
                                     {w, 0, (x + w) / texW, (y + h) / texH},
                                     {0, h, x / texW, y / texH},
                                     {w, h, (x + w) / texW, y / texH}};
        for (int i = 0; i < 4; ++i) {
            localVertices[i] = Vertex{corners[i][0], corners[i][1], 0.0F, corners[i][2], corners[i][3], {}};
        }
        const uint16_t quad[6] = {0, 1, 2, 1, 3, 2};
        std::memcpy(indices.get(), quad, sizeof(quad));
    }
    std::memcpy(worldVertices.get(), localVertices.get(), static_cast<std::size_t>(vertexCount) * sizeof(Vertex));
    _visibleDirty = _blendModeDirty = _colorDirty = true;
}

void OXSlot::_updateMesh() {
    const float scale = _armature != nullptr && _armature->_armatureData != nullptr ? _armature->_armatureData->scale : 1.0F;
    BoundsBuilder bounds;
    if (_textureData == nullptr || _deformVertices == nullptr || _deformVertices->verticesData == nullptr) {
        return;
    }
    const VerticesData &vertices = *_deformVertices->verticesData;
    const std::vector<float> &deform = _deformVertices->vertices;
    MeshRecord mesh;
    if (!mesh.read(vertices)) {
        return;
    }
    const auto &ints = mesh.data->intArray;
    const auto &floats = mesh.data->floatArray;
    if (vertices.weight != nullptr) {
        if (mesh.vertexCount > vertexCount) {
            return;
        }
        const std::size_t weightOffset = vertices.weight->offset;
        const std::vector<Bone *> &bones = _deformVertices->bones;
        std::size_t iI = weightOffset + 2 + bones.size();
        if (weightOffset + 2 > ints.size()) {
            return;
        }
        std::size_t iF = static_cast<uint16_t>(ints[weightOffset + 1]);
        std::size_t iD = 0;
        for (int i = 0; i < mesh.vertexCount; ++i) {
            if (iI >= ints.size()) {
                break;
            }
            const int boneCount = ints[iI++];
            float x = 0.0F, y = 0.0F;
            for (int j = 0; j < boneCount && iI < ints.size(); ++j) {
                const int boneIndex = ints[iI++];
                Bone *bone = boneIndex >= 0 && static_cast<std::size_t>(boneIndex) < bones.size() ? bones[boneIndex] : nullptr;
                if (bone == nullptr || iF + 3 > floats.size()) {
                    continue;
                }
                const Matrix &m = bone->globalTransformMatrix;
                const float weight = floats[iF++];
                float xL = floats[iF++] * scale;
                float yL = floats[iF++] * scale;
                if (!deform.empty() && iD + 2 <= deform.size()) {
                    xL += deform[iD++];
                    yL += deform[iD++];
                }
                x += weight * (m.a * xL + m.c * yL + m.tx);
                y += weight * (m.b * xL + m.d * yL + m.ty);
            }
            localVertices[i].x = x;
            localVertices[i].y = -y;
            bounds.add(x, -y);
        }
        bounds.storeSize(boundsRect);
        _identityTransform();
        return;
    }
    if (deform.empty()) {
        bounds.storeSize(boundsRect);
        return;
    }
    if (mesh.vertexCount > vertexCount) {
        return;
    }
    for (int i = 0; i < mesh.vertexCount; ++i) {
        const std::size_t k = 2 * static_cast<std::size_t>(i);
        const float dx = k < deform.size() ? deform[k] : 0.0F;
        const float dy = k + 1 < deform.size() ? deform[k + 1] : 0.0F;
        localVertices[i].x = floats[mesh.floatOffset + k] * scale + dx;
        localVertices[i].y = -(floats[mesh.floatOffset + k + 1] * scale + dy);
        bounds.add(localVertices[i].x, localVertices[i].y);
    }
    bounds.storeSize(boundsRect);
}

void OXSlot::_updateTransform() {
    const Matrix &g = globalTransformMatrix;
    float *m = localMatrix.m;
    m[0] = g.a;
    m[1] = g.b;
    m[4] = -g.c;
    m[5] = -g.d;
    if (_childArmature != nullptr) {
        m[12] = g.tx;
        m[13] = g.ty;
    } else {
        m[12] = g.tx - (_pivotX * g.a - _pivotY * g.c);
        m[13] = g.ty - (_pivotX * g.b - _pivotY * g.d);
    }
    worldMatrixDirty = true;
}

void OXSlot::_identityTransform() {
    float *m = localMatrix.m;
    m[0] = 1.0F;
    m[1] = 0.0F;
    m[4] = -0.0F;
    m[5] = -1.0F;
    m[12] = 0.0F;
    m[13] = 0.0F;
    worldMatrixDirty = true;
}

OXSlot *OXSlot::parentSlot() const {
    Slot *parent = _armature != nullptr ? _armature->getParent() : nullptr;
    if (parent == nullptr || parent->getClassTypeIndex() != OXSlot::getTypeIndex()) {
        return nullptr;
    }
    return static_cast<OXSlot *>(parent);
}

void OXSlot::calculWorldMatrix() {
    if (OXSlot *parent = parentSlot()) {
        ox::Mat4::multiply(parent->worldMatrix, localMatrix, &worldMatrix);
    } else {
        worldMatrix = localMatrix;
    }
    worldMatrixDirty = false;
}

void OXSlot::updateWorldMatrix() {
    if (OXSlot *parent = parentSlot()) {
        parent->updateWorldMatrix();
    }
    if (!worldMatrixDirty) {
        return;
    }
    calculWorldMatrix();
    if (_childArmature != nullptr) {
        for (Slot *slot : _childArmature->getSlots()) {
            if (slot != nullptr && slot->getClassTypeIndex() == OXSlot::getTypeIndex()) {
                static_cast<OXSlot *>(slot)->worldMatrixDirty = true;
            }
        }
    }
}

void OXSlot::fillWorldVertices(const ox::Mat4 &matrix, ox::middleware::Color4B vertexColor) {
    for (int32_t i = 0; i < vertexCount; ++i) {
        const Vertex &local = localVertices[i];
        ox::Vec3 point(local.x, local.y, 0.0F);
        ox::Vec3::transformMat4(point, matrix, &point);
        worldVertices[i] = {point.x, point.y, point.z, local.u, local.v, vertexColor};
    }
}

void OXSlot::_updateBlendMode() {
    if (_childArmature == nullptr) {
        return;
    }
    for (Slot *slot : _childArmature->getSlots()) {
        if (slot != nullptr && slot->getClassTypeIndex() == OXSlot::getTypeIndex()) {
            slot->_blendMode = _blendMode;
            static_cast<OXSlot *>(slot)->_updateBlendMode();
        }
    }
}

void OXSlot::_updateColor() {
    const ColorTransform &c = _colorTransform;
    color = {colorByte(c.redMultiplier), colorByte(c.greenMultiplier), colorByte(c.blueMultiplier),
             colorByte(c.alphaMultiplier)};
}

} // namespace dragonBones
