#include "layers/dragonbones/Geom.h"

#include <cmath>

namespace dragonBones {

bool Matrix::invert() {
    const double det = static_cast<double>(a) * d - static_cast<double>(b) * c;
    if (det == 0.0 || !std::isfinite(det)) {
        return false;
    }
    const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    const double itx = -(ia * tx + ic * ty), ity = -(ib * tx + id * ty);
    *this = {static_cast<float>(ia), static_cast<float>(ib), static_cast<float>(ic),
             static_cast<float>(id), static_cast<float>(itx), static_cast<float>(ity)};
    return true;
}

float Transform::normalizeFar(float value) {
    constexpr float pi = 3.1415927F;
    // Sums and differences of normal angles need one turn at most (the formula's result there,
    // up to rounding); fmod only for the rest.
    if (value > pi && value <= 3.0F * pi) {
        return value - 2.0F * pi;
    }
    if (value <= -pi && value > -3.0F * pi) {
        return value + 2.0F * pi;
    }
    const float r = std::fmod(value + pi, pi * 2.0F);
    return r > 0.0F ? r - pi : r + pi;
}

} // namespace dragonBones
