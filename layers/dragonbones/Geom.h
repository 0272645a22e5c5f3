#pragma once

#include <cstdint>

namespace dragonBones {

struct Point {
    float x{0.0F};
    float y{0.0F};
};

struct Rectangle {
    float x{0.0F};
    float y{0.0F};
    float width{0.0F};
    float height{0.0F};
    void clear() { x = y = width = height = 0.0F; }
};

// 2x3 affine matrix; y points down as in the exported files.
struct Matrix {
    float a{1.0F};
    float b{0.0F};
    float c{0.0F};
    float d{1.0F};
    float tx{0.0F};
    float ty{0.0F};
    void identity() { *this = Matrix{}; }
    // This matrix applied after other (this × other).
    Matrix concat(const Matrix &o) const {
        return {a * o.a + c * o.b, b * o.a + d * o.b, a * o.c + c * o.d, b * o.c + d * o.d, a * o.tx + c * o.ty + tx,
                b * o.tx + d * o.ty + ty};
    }
    // False, leaving the matrix unchanged, when it has no inverse.
    bool invert();
    Point transformPoint(float x, float y) const { return {a * x + c * y + tx, b * x + d * y + ty}; }
};

// Angles in radians: rotation turns the x axis, skew turns the y axis further.
struct Transform {
    float x{0.0F};
    float y{0.0F};
    float skew{0.0F};
    float rotation{0.0F};
    float scaleX{1.0F};
    float scaleY{1.0F};
    void identity() { *this = Transform{}; }
    // Brings an angle into (-π, π]: r = fmod(value + π, 2π) in floats, then r - π when r > 0,
    // else r + π (so -π gives π). Angles already inside are kept as they are, and those within a
    // turn of the range are turned once.
    static float normalizeRadian(float value) {
        return value > -3.1415927F && value < 3.1415927F ? value : normalizeFar(value);
    }
    static float normalizeFar(float value);
};

struct ColorTransform {
    float alphaMultiplier{1.0F};
    float redMultiplier{1.0F};
    float greenMultiplier{1.0F};
    float blueMultiplier{1.0F};
    int alphaOffset{0};
    int redOffset{0};
    int greenOffset{0};
    int blueOffset{0};
    void identity() { *this = ColorTransform{}; }
};

} // namespace dragonBones
