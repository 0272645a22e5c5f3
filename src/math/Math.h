#pragma once

#include <limits>

// Shared float constants of the math types: tolerances and unit conversions.
namespace ox::math {

inline constexpr float PI = 3.14159265358979323846F;
inline constexpr float PI_2 = PI * 2.0F;
inline constexpr float PI_DIV2 = PI / 2.0F;
inline constexpr float PI_DIV3 = PI / 3.0F;
inline constexpr float PI_DIV4 = PI / 4.0F;
inline constexpr float PI_DIV5 = PI / 5.0F;
inline constexpr float PI_DIV6 = PI / 6.0F;
inline constexpr float PI_DIV8 = PI / 8.0F;
inline constexpr float PI_SQR = 9.86960440108935861883F;
inline constexpr float PI_INV = 0.31830988618379067154F;

// The float machine epsilon (2^-23).
inline constexpr float EPSILON = std::numeric_limits<float>::epsilon();
inline constexpr float LOW_EPSILON = 1e-4F;

inline constexpr float POS_INFINITY = std::numeric_limits<float>::infinity();
inline constexpr float NEG_INFINITY = -std::numeric_limits<float>::infinity();

inline constexpr float LN2 = 0.69314718055994530942F;
inline constexpr float LN10 = 2.30258509299404568402F;
inline constexpr float LN2_INV = 1.44269504088896340736F;
inline constexpr float LN10_INV = 0.43429448190325182765F;

inline constexpr float DEG_TO_RAD = 0.01745329251994329577F;
inline constexpr float RAD_TO_DEG = 57.2957795130823208768F;

// Smallest normal and largest finite float.
inline constexpr float MIN_FLOAT = std::numeric_limits<float>::min();
inline constexpr float MAX_FLOAT = std::numeric_limits<float>::max();

} // namespace ox::math
