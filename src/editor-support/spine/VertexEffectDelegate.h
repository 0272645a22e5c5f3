#pragma once

#include <string>

#include "base/RefCounted.h"

namespace spine {
class Interpolation;
class VertexEffect;
class JitterVertexEffect;
class SwirlVertexEffect;
} // namespace spine

namespace ox {

// One vertex effect that script picks for skeleton renderers, shared by reference: every
// renderer holding the delegate sees a replaced effect on its next render.
class VertexEffectDelegate : public RefCounted {
public:
    VertexEffectDelegate() = default;
    ~VertexEffectDelegate() override;
    VertexEffectDelegate(const VertexEffectDelegate &) = delete;
    VertexEffectDelegate &operator=(const VertexEffectDelegate &) = delete;

    void clear();
    spine::JitterVertexEffect *initJitter(float jitterX, float jitterY);
    spine::SwirlVertexEffect *initSwirlWithPow(float radius, int power);
    spine::SwirlVertexEffect *initSwirlWithPowOut(float radius, int power);

    spine::VertexEffect *getVertexEffect() const { return _vertexEffect; }
    spine::JitterVertexEffect *getJitterVertexEffect() const;
    spine::SwirlVertexEffect *getSwirlVertexEffect() const;
    const std::string &getEffectType() const { return _effectType; }

private:
    spine::SwirlVertexEffect *initSwirl(float radius, spine::Interpolation *interpolation);

    spine::VertexEffect *_vertexEffect{nullptr};
    spine::Interpolation *_interpolation{nullptr};
    std::string _effectType{"none"};
};

} // namespace ox
