#include "editor-support/dragonbones/DisplaySupport.h"

#include <algorithm>

#include "2d/RenderDrawInfo.h"
#include "2d/RenderEntity.h"
#include "core/assets/TextureBase.h"
#include "editor-support/middleware/IOBuffer.h"
#include "editor-support/middleware/IOTypedArray.h"
#include "layers/dragonbones/Geom.h"
#include "scene/MaterialInstance.h"

namespace dragonBones {

namespace {
constexpr uint16_t kOne = 1, kSrcAlpha = 2, kOneMinusSrcAlpha = 4, kDstColor = 7, kOneMinusSrcColor = 8;
constexpr int kAdd = 1, kMultiply = 10, kScreen = 12;
} // namespace

ox::BlendFactors armatureBlendFactors(int blendMode, bool premultipliedAlpha) {
    const uint16_t alphaSource = premultipliedAlpha ? kOne : kSrcAlpha;
    switch (blendMode) {
        case kAdd: return {alphaSource, kOne};
        case kMultiply: return {kDstColor, kOneMinusSrcAlpha};
        case kScreen: return {kOne, kOneMinusSrcColor};
        default: return {alphaSource, kOneMinusSrcAlpha};
    }
}

ArmatureDrawState::ArmatureDrawState()
: _sharedBufferOffset(new ox::middleware::IOTypedArray(se::Object::TypedArrayType::UINT32, 8)) {}

ArmatureDrawState::~ArmatureDrawState() { delete _sharedBufferOffset; }

void ArmatureDrawState::setColor(float r, float g, float b, float a) {
    _nodeColor[0] = r / 255.0F;
    _nodeColor[1] = g / 255.0F;
    _nodeColor[2] = b / 255.0F;
    _nodeColor[3] = a / 255.0F;
}

void ArmatureDrawState::setBatchEnabled(bool enabled) {
    if (enabled != _batchEnabled) {
        _materials.markDirty();
    }
    _batchEnabled = enabled;
}

se::Object *ArmatureDrawState::getSharedBufferOffset() const {
    return _sharedBufferOffset != nullptr ? _sharedBufferOffset->getTypeArray() : nullptr;
}

ox::RenderDrawInfo *ArmatureDrawState::openDrawInfo(int index, ox::TextureBase *texture, int blendMode) {
    ox::RenderDrawInfo *info = requestDrawInfo(index);
    _entity->addDynamicRenderDrawInfo(info);
    const ox::BlendFactors factors = armatureBlendFactors(blendMode, _premultipliedAlpha);
    info->setMaterial(requestMaterial(factors.src, factors.dst));
    info->setTexture(texture != nullptr ? texture->getGFXTexture() : nullptr);
    info->setSampler(texture != nullptr ? texture->getGFXSampler() : nullptr);
    return info;
}

void writeRebasedIndices(ox::middleware::IOBuffer &ib, const uint16_t *indices, std::size_t count, std::size_t base) {
    const std::size_t bytes = count * 2;
    ib.reserve(bytes);
    if (count == 0 || !ib.checkSpace(bytes)) {
        return;
    }
    auto *out = reinterpret_cast<uint16_t *>(ib.getCurBuffer());
    if (base == 0) {
        std::copy(indices, indices + count, out);
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            out[i] = static_cast<uint16_t>(indices[i] + base);
        }
    }
    ib.move(bytes);
}

void boneMatrix(const Matrix &g, float out[16]) {
    const float m[16] = {g.a, g.b, 0, 0, -g.c, -g.d, 0, 0, 0, 0, 1, 0, g.tx, g.ty, 0, 1};
    std::copy(m, m + 16, out);
}

uint8_t colorChannel(float value) {
    if (!(value > 0.0F)) {
        return 0;
    }
    return value >= 255.0F ? 255 : static_cast<uint8_t>(value);
}

} // namespace dragonBones
