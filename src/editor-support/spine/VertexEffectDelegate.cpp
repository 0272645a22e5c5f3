#include "editor-support/spine/VertexEffectDelegate.h"

#include "spine/MathUtil.h"
#include "spine/VertexEffect.h"

namespace ox {

VertexEffectDelegate::~VertexEffectDelegate() { clear(); }

void VertexEffectDelegate::clear() {
    // The swirl refers to the interpolation, so the effect goes first.
    delete _vertexEffect;
    _vertexEffect = nullptr;
    delete _interpolation;
    _interpolation = nullptr;
    _effectType = "none";
}

spine::JitterVertexEffect *VertexEffectDelegate::initJitter(float jitterX, float jitterY) {
    clear();
    auto *effect = new spine::JitterVertexEffect(jitterX, jitterY);
    _vertexEffect = effect;
    _effectType = "jitter";
    return effect;
}

spine::SwirlVertexEffect *VertexEffectDelegate::initSwirl(float radius, spine::Interpolation *interpolation) {
    clear();
    _interpolation = interpolation;
    auto *effect = new spine::SwirlVertexEffect(radius, *interpolation);
    _vertexEffect = effect;
    _effectType = "swirl";
    return effect;
}

spine::SwirlVertexEffect *VertexEffectDelegate::initSwirlWithPow(float radius, int power) {
    return initSwirl(radius, new spine::PowInterpolation(power));
}

spine::SwirlVertexEffect *VertexEffectDelegate::initSwirlWithPowOut(float radius, int power) {
    return initSwirl(radius, new spine::PowOutInterpolation(power));
}

spine::JitterVertexEffect *VertexEffectDelegate::getJitterVertexEffect() const {
    return _effectType == "jitter" ? static_cast<spine::JitterVertexEffect *>(_vertexEffect) : nullptr;
}

spine::SwirlVertexEffect *VertexEffectDelegate::getSwirlVertexEffect() const {
    return _effectType == "swirl" ? static_cast<spine::SwirlVertexEffect *>(_vertexEffect) : nullptr;
}

} // namespace ox
