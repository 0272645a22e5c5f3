#pragma once
// Material property values from script: numbers, vectors, colours, matrices and textures.

#include "script/jswrapper/v8/Object.h"
#include "script/jswrapper/v8/Value.h"
#include "core/assets/MaterialProperty.h"

// Null or undefined empties it; a number becomes an integer when integral (saturated to the
// int32 range), else a float; an object picks its alternative by the properties it has. A
// texture alternative takes the object's native object only when that object is a texture
// asset (alternative 10) or a gfx texture (11); any other native object gives null.
// Booleans, strings and big integers are refused, unchanged.
bool sevalue_to_native(const se::Value &from, ox::MaterialProperty *to, se::Object *ctx = nullptr);
