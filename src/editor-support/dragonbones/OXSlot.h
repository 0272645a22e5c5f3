#pragma once

#include <cstdint>
#include <memory>

#include "editor-support/middleware/MiddlewareColor.h"
#include "editor-support/spine/AttachmentVertices.h"
#include "layers/dragonbones/Slot.h"
#include "math/Mat4.h"
#include "math/Rect.h"

namespace ox::middleware {
class Texture2D;
}

namespace dragonBones {

// The engine's slot: keeps, per slot, the quad of an image or the triangles of a mesh ready for
// the renderers, with texture coordinates normalised to the atlas texture, plus its local and
// world matrices and 8-bit colour.
class OXSlot : public Slot {
    DRAGONBONES_CLASS_TYPE(OXSlot)
public:
    using Vertex = ox::middleware::V3F_T2F_C4B;

    OXSlot();
    ~OXSlot() override;

    ox::Mat4 worldMatrix;
    bool worldMatrixDirty{true};
    std::unique_ptr<Vertex[]> localVertices; // armature space, y up
    std::unique_ptr<uint16_t[]> indices;
    std::unique_ptr<Vertex[]> worldVertices; // filled by the renderers
    int32_t vertexCount{0};
    int32_t indexCount{0};
    ox::middleware::Color4B color;
    ox::Rect boundsRect;
    ox::Mat4 localMatrix;

    ox::middleware::Texture2D *getTexture() const;
    void disposeTriangles();
    // Grows the arrays only when more is asked than they hold; the counts follow the request.
    void adjustTriangles(uint32_t newVertexCount, uint32_t newIndexCount);
    // Brings the world matrix up to date, first that of the slot showing this slot's armature.
    void updateWorldMatrix();
    void calculWorldMatrix();
    // World vertices = matrix × local positions (z 0), with the local texture coordinates and
    // the given colour.
    void fillWorldVertices(const ox::Mat4 &matrix, ox::middleware::Color4B vertexColor);

    void _initDisplay(void *, bool) override {}
    void _disposeDisplay(void *, bool) override {}
    void _onUpdateDisplay() override {}
    void _addDisplay() override;
    void _replaceDisplay(void *, bool) override {}
    void _removeDisplay() override;
    void _updateZOrder() override {}
    void _updateFrame() override;
    void _updateMesh() override;
    void _updateTransform() override;
    void _identityTransform() override;
    void _updateVisible() override;
    void _updateBlendMode() override;
    void _updateColor() override;

protected:
    void _onClear() override;

private:
    OXSlot *parentSlot() const;
    uint32_t vertexCapacity_{0};
    uint32_t indexCapacity_{0};
};

} // namespace dragonBones
