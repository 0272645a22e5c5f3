#include "editor-support/dragonbones/DisplaySupport.h"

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

uint8_t colorChannel(float value) {
    if (!(value > 0.0F)) {
        return 0;
    }
    return value >= 255.0F ? 255 : static_cast<uint8_t>(value);
}

} // namespace dragonBones
