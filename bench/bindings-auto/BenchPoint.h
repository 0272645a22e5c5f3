#pragma once

#include <cmath>

namespace ox::benchpt {

// The native side of the bound-call benchmark: a small vector with in-place operations.
struct Point {
    float x{0}, y{0}, z{0};
    float lengthSquared() const { return x * x + y * y + z * z; }
    void scale(float k) {
        x *= k;
        y *= k;
        z *= k;
    }
    void add(float ax, float ay, float az) {
        x += ax;
        y += ay;
        z += az;
    }
};

} // namespace ox::benchpt
