#pragma once

// Geometry shapes from script: an instance bound for exactly the target's type is copied whole;
// any other object is read member by member. A non-object fails.

#include "script/jswrapper/v8/Object.h"
#include "script/jswrapper/v8/Value.h"
#include "core/geometry/AABB.h"
#include "core/geometry/Capsule.h"
#include "core/geometry/Frustum.h"
#include "core/geometry/Line.h"
#include "core/geometry/Plane.h"
#include "core/geometry/Ray.h"
#include "core/geometry/Sphere.h"
#include "core/geometry/Spline.h"
#include "core/geometry/Triangle.h"

// NOLINTBEGIN(readability-identifier-naming)

bool sevalue_to_native(const se::Value &from, ox::geometry::AABB *to, se::Object *ctx = nullptr);
// Reads radius, half height and axis only; the cached end centres stay as they were.
bool sevalue_to_native(const se::Value &from, ox::geometry::Capsule *to, se::Object *ctx = nullptr);
bool sevalue_to_native(const se::Value &from, ox::geometry::Line *to, se::Object *ctx = nullptr);
bool sevalue_to_native(const se::Value &from, ox::geometry::Ray *to, se::Object *ctx = nullptr);
bool sevalue_to_native(const se::Value &from, ox::geometry::Sphere *to, se::Object *ctx = nullptr);
bool sevalue_to_native(const se::Value &from, ox::geometry::Triangle *to, se::Object *ctx = nullptr);
bool sevalue_to_native(const se::Value &from, ox::geometry::Plane *to, se::Object *ctx = nullptr);
// Fills the plane *to points at; a null plane is refused.
bool sevalue_to_native(const se::Value &from, ox::geometry::Plane **to, se::Object *ctx = nullptr);
// "planes" elements 0-5 and "vertices" elements 0-7 are read into the frustum's own planes and
// corners; elements that fail leave theirs as they were.
bool sevalue_to_native(const se::Value &from, ox::geometry::Frustum *to, se::Object *ctx = nullptr);
bool sevalue_to_native(const se::Value &from, ox::geometry::Spline *to, se::Object *ctx = nullptr);

// NOLINTEND(readability-identifier-naming)
