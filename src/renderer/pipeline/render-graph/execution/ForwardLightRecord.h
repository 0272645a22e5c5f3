#pragma once

// The record one light takes in the forward-light buffer that shaders index per draw.

#include <cstddef>
#include <cstdint>

#include "math/Vec3.h"

namespace ox::scene {
class Light;
class Shadows;
} // namespace ox::scene

namespace ox::render {

inline constexpr size_t FORWARD_LIGHT_RECORD_BYTES = 80;

// Fills the light's record at buffer (twenty floats: position and type, colour and intensity,
// size, range and angle, direction, half scale and attenuation). A buffer shorter than a record
// is left untouched.
void setLightUBO(const scene::Light *light, bool isHDR, float exposure, const scene::Shadows *shadows, uint8_t *buffer,
                 size_t bufferSize);

} // namespace ox::render
