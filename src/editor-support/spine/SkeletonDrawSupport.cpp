#include "editor-support/spine/SkeletonDrawSupport.h"

#include <algorithm>

#include "spine/MeshAttachment.h"
#include "spine/RegionAttachment.h"
#include "spine/Slot.h"

namespace ox {

namespace {
constexpr uint16_t kOne = 1, kSrcAlpha = 2, kOneMinusSrcAlpha = 4, kDstColor = 7, kOneMinusSrcColor = 8;
} // namespace

const spine::Color *drawnAttachmentColor(spine::Attachment *attachment) {
    const spine::RTTI &type = attachment->getRTTI();
    if (type.isExactly(spine::RegionAttachment::rtti)) {
        return &static_cast<spine::RegionAttachment *>(attachment)->getColor();
    }
    if (type.isExactly(spine::MeshAttachment::rtti)) {
        return &static_cast<spine::MeshAttachment *>(attachment)->getColor();
    }
    return nullptr;
}

void computeDrawnPositions(spine::Slot &slot, spine::Attachment *attachment, size_t vertexCount, float *out,
                           size_t strideFloats) {
    const spine::RTTI &type = attachment->getRTTI();
    if (type.isExactly(spine::RegionAttachment::rtti)) {
        if (vertexCount == 4) {
            static_cast<spine::RegionAttachment *>(attachment)->computeWorldVertices(slot.getBone(), out, 0, strideFloats);
        }
    } else if (type.isExactly(spine::MeshAttachment::rtti)) {
        auto *mesh = static_cast<spine::MeshAttachment *>(attachment);
        const size_t count = std::min(mesh->getWorldVerticesLength(), vertexCount * 2);
        mesh->computeWorldVertices(slot, 0, count, out, 0, strideFloats);
    }
}

BlendFactors blendFactorsFor(int blendMode, bool premultipliedAlpha) {
    const uint16_t alphaSource = premultipliedAlpha ? kOne : kSrcAlpha;
    switch (blendMode) {
        case 1: return {alphaSource, kOne};
        case 2: return {kDstColor, kOneMinusSrcAlpha};
        case 3: return {alphaSource, kOneMinusSrcColor};
        default: return {alphaSource, kOneMinusSrcAlpha};
    }
}

RenderDrawInfo *DrawInfoList::request(int index) {
    if (index < 0 || static_cast<size_t>(index) > _infos.size()) {
        return nullptr;
    }
    if (static_cast<size_t>(index) == _infos.size()) {
        IntrusivePtr<RenderDrawInfo> info = new RenderDrawInfo();
        info->setDrawInfoType(static_cast<uint32_t>(RenderDrawInfoType::MIDDLEWARE));
        _infos.push_back(info);
    }
    return _infos[static_cast<size_t>(index)].get();
}

MaterialInstance *SkeletonMaterials::request(uint16_t blendSrc, uint16_t blendDst, bool twoColored, bool useLocal) {
    if (_dirty) {
        _dirty = false;
        _instances.clear();
    }
    const uint32_t key = static_cast<uint32_t>(blendSrc) << 16 | blendDst;
    auto it = _instances.find(key);
    if (it != _instances.end()) {
        return it->second.get();
    }
    if (_material == nullptr) {
        return nullptr;
    }
    IntrusivePtr<MaterialInstance> instance = new MaterialInstance(IMaterialInstanceInfo{_material, 0});
    BlendTargetInfo target;
    target.blendSrc = static_cast<gfx::BlendFactor>(blendSrc);
    target.blendSrcAlpha = static_cast<gfx::BlendFactor>(blendSrc);
    target.blendDst = static_cast<gfx::BlendFactor>(blendDst);
    target.blendDstAlpha = static_cast<gfx::BlendFactor>(blendDst);
    target.blendEq = gfx::BlendOp::ADD;
    target.blendAlphaEq = gfx::BlendOp::ADD;
    IPassStates states;
    states.blendState = BlendStateInfo{};
    states.blendState->blendColor = gfx::Color{1, 1, 1, 1};
    states.blendState->targets = std::vector<BlendTargetInfo>{target};
    instance->overridePipelineStates(states, -1);
    instance->recompileShaders(MacroRecord{{"TWO_COLORED", twoColored}, {"USE_LOCAL", useLocal}}, -1);
    _instances.emplace(key, instance);
    return instance.get();
}

} // namespace ox
