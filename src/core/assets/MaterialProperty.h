#pragma once
// Typed property values of materials and passes.

#include <variant>
#include <vector>

#include "base/Ptr.h"
#include "core/assets/TextureBase.h"
#include "math/Color.h"
#include "math/Mat3.h"
#include "math/Mat4.h"
#include "math/Quaternion.h"
#include "math/Vec2.h"
#include "math/Vec3.h"
#include "math/Vec4.h"
#include "gfx/base/GFXTexture.h"

namespace ox {

// A texture property holds either a texture asset (alternative 10) or a gfx texture (11).
using MaterialProperty = std::variant<std::monostate, float, int32_t, Vec2, Vec3, Vec4, Color, Mat3, Mat4, Quaternion,
                                      IntrusivePtr<TextureBase>, IntrusivePtr<gfx::Texture>>;
using MaterialPropertyList = std::vector<MaterialProperty>;
using MaterialPropertyVariant = std::variant<std::monostate, MaterialProperty, MaterialPropertyList>;

} // namespace ox
