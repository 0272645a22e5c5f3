#pragma once

#include <cmath>

#include "spine/SpineObject.h"

namespace spine {

class MathUtil : public SpineObject {
public:
    static constexpr float Pi = 3.1415926535897932385f;
    static constexpr float Pi_2 = Pi * 2;
    static constexpr float Deg_Rad = Pi / 180;
    static constexpr float Rad_Deg = 180 / Pi;

    template <typename T>
    static T min(T a, T b) { return a < b ? a : b; }
    template <typename T>
    static T max(T a, T b) { return a > b ? a : b; }
    static float clamp(float value, float lo, float hi) { return value < lo ? lo : (value > hi ? hi : value); }
    static float sign(float v) { return v > 0 ? 1.0f : (v < 0 ? -1.0f : 0.0f); }
    static float abs(float v) { return v < 0 ? -v : v; }
    static float fmod(float a, float b) { return std::fmod(a, b); }
    static float atan2(float y, float x) { return std::atan2(y, x); }
    static float cos(float r) { return std::cos(r); }
    static float sin(float r) { return std::sin(r); }
    static float cosDeg(float degrees) { return std::cos(degrees * Deg_Rad); }
    static float sinDeg(float degrees) { return std::sin(degrees * Deg_Rad); }
    static float sqrt(float v) { return std::sqrt(v); }
    static float acos(float v) { return std::acos(v); }
    static bool isNan(float v) { return std::isnan(v); }
    static float pow(float a, float b) { return std::pow(a, b); }
    static unsigned long long ipow(unsigned long long base, unsigned int exponent);
    // Uniform in [0, 1).
    static float random();
    static int random(int min, int max);
    static float random(float min, float max);
    // Triangular distribution on [min, max], peaked at the middle (or at mode).
    static float randomTriangular(float min, float max);
    static float randomTriangular(float min, float max, float mode);
};

// Easing between 0 and 1; the vertex effects take one by reference.
class Interpolation {
public:
    virtual ~Interpolation() = default;
    virtual float apply(float a) = 0;
    float interpolate(float start, float end, float a) { return start + (end - start) * apply(a); }
};

class PowInterpolation : public Interpolation {
public:
    explicit PowInterpolation(int power) : _power(power) {}
    float apply(float a) override;
    int getPower() const { return _power; }
    void setPower(int power) { _power = power; }

private:
    int _power;
};

class PowOutInterpolation : public Interpolation {
public:
    explicit PowOutInterpolation(int power) : _power(power) {}
    float apply(float a) override;
    int getPower() const { return _power; }
    void setPower(int power) { _power = power; }

private:
    int _power;
};

} // namespace spine
