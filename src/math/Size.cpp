#include "math/Size.h"

#include <cmath>

#include "math/Math.h"

namespace ox {

Size Size::operator/(float f) const {
    const float inv = 1.0F / f;
    return {width * inv, height * inv};
}

bool Size::equals(const Size &s) const {
    return std::fabs(width - s.width) < math::EPSILON && std::fabs(height - s.height) < math::EPSILON;
}

} // namespace ox
