#pragma once

// What the geometry binding module adds to the shared conversions: wrappers of shape members
// that keep their shape alive, the frustum's array properties, the spline's knot wrappers and
// point lists, and the members whose targets or indices need checking.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bindings/auto/jsb_auto_runtime.h"
#include "core/geometry/AABB.h"
#include "core/geometry/Capsule.h"
#include "core/geometry/Frustum.h"
#include "core/geometry/Line.h"
#include "core/geometry/Plane.h"
#include "core/geometry/Ray.h"
#include "core/geometry/ShapeBase.h"
#include "core/geometry/Sphere.h"
#include "core/geometry/Spline.h"
#include "core/geometry/Triangle.h"
#include "math/Mat4.h"

namespace ox::geometry::bind {

// An argument taken as the script value itself, for members that pick their own conversion.
struct AnyValue {
    se::Value value;
};
bool sevalue_to_native(const se::Value &from, AnyValue *to, se::Object *ctx = nullptr); // NOLINT

// Sphere.intersect's frustum: the shape conversion, except that an object of another bound class
// (a plane) is no frustum, so that the plane form takes it.
struct FrustumOnly {
    Frustum value;
};
bool sevalue_to_native(const se::Value &from, FrustumOnly *to, se::Object *ctx = nullptr); // NOLINT

// The script object of a member of a shape (a Vec3 or quaternion field): one view per field
// while it lives, keeping alive what keeps the shape (`self`, the shape's script object): the
// share it holds when it has one (a shape inside another engine object, such as a light's
// bounds, is no heap object of its own and is never counted or freed through itself), else a
// reference on the shape.
bool retMember(se::Value &to, se::Object *self, ShapeBase *owner, Vec3 *field);
bool retMember(se::Value &to, se::Object *self, ShapeBase *owner, Quaternion *field);

bool retVertices(se::Value &to, se::Object *self, Frustum *frustum);
bool retPlanes(se::Value &to, Frustum *frustum);
// Elements 0-7 / 0-5 converted in place; elements that do not convert are skipped.
void setVertices(Frustum *frustum, const AnyValue &v);
void setPlanes(Frustum *frustum, const AnyValue &v);

// Builders writing into another frustum; a missing target is refused (false).
bool orthographicInto(Frustum *target, float width, float height, float near, float far, const Mat4 &transform);
bool perspectiveInto(Frustum *target, float fov, float aspect, float near, float far, const Mat4 &transform);

// Knots by index: an index at or past the count is refused (false) and logged.
bool removeKnot(Spline *spline, uint32_t index);
bool setKnot(Spline *spline, uint32_t index, const Vec3 &knot);
// Knot `index` in the knot list, as a view keeping alive what keeps the spline (as a shape's
// members are); null past the knots.
bool retKnot(se::State &s, Spline *spline, uint32_t index);
// Spans a change of a spline's knot list: when it ends, the knot views into storage the list gave
// up end too (all of them when the list moved or was replaced whole, those past its new end when
// it shrank), so none reaches freed memory or names a knot that is gone.
class KnotsChange {
public:
    enum class Kind { EDIT, REPLACE };
    explicit KnotsChange(const Spline *spline, Kind kind = Kind::EDIT);
    ~KnotsChange();
    KnotsChange(const KnotsChange &) = delete;
    KnotsChange &operator=(const KnotsChange &) = delete;

private:
    const std::vector<Vec3> *_knots;
    const Vec3 *_data;
    size_t _count;
    size_t _room;
    Kind _kind;
};
template <typename Change>
void changeKnots(Spline *spline, Change change) {
    const KnotsChange guard(spline);
    change();
}
template <typename Change>
void replaceKnots(Spline *spline, Change change) {
    const KnotsChange guard(spline, KnotsChange::Kind::REPLACE);
    change();
}
// New Vec3 objects, each owning its point.
bool retPoints(se::Value &to, const std::vector<Vec3> &points);
// getPoints with a bounded count: a count past the limit is refused rather than allocated.
bool retSampledPoints(se::Value &to, const Spline *spline, uint32_t count, uint32_t index);
// Copies into the target spline; the result is the target's script object.
bool copySpline(se::State &s, Spline *target, const Spline &source);

inline constexpr uint32_t MAX_SPLINE_SAMPLES = 1U << 20;

} // namespace ox::geometry::bind
