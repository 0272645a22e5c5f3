#include "spine/MathUtil.h"

#include <random>

namespace spine {

namespace {
std::mt19937 &generator() {
    static std::mt19937 engine{std::random_device{}()};
    return engine;
}
} // namespace

unsigned long long MathUtil::ipow(unsigned long long base, unsigned int exponent) {
    // By squaring (wrapping in 64 bits): script may pass any exponent.
    unsigned long long result = 1;
    for (; exponent != 0; exponent >>= 1, base *= base) {
        if ((exponent & 1U) != 0) {
            result *= base;
        }
    }
    return result;
}

float MathUtil::random() { return std::uniform_real_distribution<float>(0.0f, 1.0f)(generator()); }

int MathUtil::random(int min, int max) {
    if (max < min) {
        return min;
    }
    return std::uniform_int_distribution<int>(min, max)(generator());
}

float MathUtil::random(float min, float max) { return min + (max - min) * random(); }

float MathUtil::randomTriangular(float min, float max) { return randomTriangular(min, max, (min + max) * 0.5f); }

float MathUtil::randomTriangular(float min, float max, float mode) {
    const float u = random();
    const float d = max - min;
    if (d == 0) {
        return min;
    }
    if (u <= (mode - min) / d) {
        return min + std::sqrt(u * d * (mode - min));
    }
    return max - std::sqrt((1 - u) * d * (max - mode));
}

float PowInterpolation::apply(float a) {
    if (a <= 0.5f) {
        return std::pow(a * 2, static_cast<float>(_power)) / 2;
    }
    return std::pow((a - 1) * 2, static_cast<float>(_power)) / (_power % 2 == 0 ? -2.0f : 2.0f) + 1;
}

float PowOutInterpolation::apply(float a) {
    return std::pow(a - 1, static_cast<float>(_power)) * (_power % 2 == 0 ? -1.0f : 1.0f) + 1;
}

} // namespace spine
