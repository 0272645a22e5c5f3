#pragma once

#include <cmath>

#include "spine/SpineObject.h"

namespace spine {

class Vector2 : public SpineObject {
public:
    Vector2() = default;
    Vector2(float x_, float y_) : x(x_), y(y_) {}
    Vector2 &set(float x_, float y_) {
        x = x_;
        y = y_;
        return *this;
    }
    float length() const { return std::sqrt(x * x + y * y); }
    Vector2 &normalize() {
        const float len = length();
        if (len != 0) {
            x /= len;
            y /= len;
        }
        return *this;
    }

    float x{0};
    float y{0};
};

} // namespace spine
