#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "2d/RenderDrawInfo.h"
#include "base/Ptr.h"
#include "scene/MaterialInstance.h"

namespace spine {
class Attachment;
class Color;
class Slot;
} // namespace spine

namespace ox {

// A region's or a mesh's colour; null for attachments that draw nothing of their own.
const spine::Color *drawnAttachmentColor(spine::Attachment *attachment);
// x, y of the first vertexCount vertices of a region or mesh, strideFloats apart. The template's
// count bounds the write: a mesh changed since its template was made writes no further.
void computeDrawnPositions(spine::Slot &slot, spine::Attachment *attachment, size_t vertexCount, float *out,
                           size_t strideFloats);

struct BlendFactors {
    uint16_t src, dst;
};

// gfx blend factors of a Spine blend mode (0 normal, 1 additive, 2 multiply, 3 screen).
BlendFactors blendFactorsFor(int blendMode, bool premultipliedAlpha);

// Middleware draw infos reused frame to frame by index. The entity holds the ones it shows
// too: whichever lets go last frees them.
class DrawInfoList {
public:
    // A new one is appended when index equals the count; null past that.
    RenderDrawInfo *request(int index);

private:
    std::vector<IntrusivePtr<RenderDrawInfo>> _infos;
};

// One material instance per blend pair, derived from the material script gave and rebuilt after
// the material or the shader switches change.
class SkeletonMaterials {
public:
    void setMaterial(Material *material) {
        _material = material;
        _dirty = true;
    }
    void markDirty() { _dirty = true; }
    // Null without a material: there is nothing to derive from.
    MaterialInstance *request(uint16_t blendSrc, uint16_t blendDst, bool twoColored, bool useLocal);

private:
    Material *_material{nullptr};
    bool _dirty{false};
    // Draw infos of the last frame may still hold an instance; each holder lets go of its own.
    std::map<uint32_t, IntrusivePtr<MaterialInstance>> _instances;
};

} // namespace ox
