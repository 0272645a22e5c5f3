#pragma once

#include <cstdint>

#include "math/Vec3.h"

namespace ox::mathutils {

// A float in [0, 1] from 32 bits of the system's random source (1 itself for the top 128
// draws, where the conversion to float rounds up). Safe from any thread.
float random();

// The component with the largest magnitude, sign kept; ties go to the later component.
float absMaxComponent(const Vec3 &v);
// The largest component.
float maxComponent(const Vec3 &v);

// IEEE half-precision bits of f, rounded half away from zero on the dropped bits. Magnitudes
// below 2^-14 become a signed zero; 65520 and above, infinity; NaN becomes 0x7E00.
uint16_t floatToHalf(float f);
// Float value of half-precision bits, subnormals and NaN included.
float halfToFloat(uint16_t h);

} // namespace ox::mathutils
