#include "bindings/conversions/jsb_conversions_geometry.h"

#include <typeinfo>
#include <vector>

#include "bindings/conversions/jsb_conversions.h"
#include "script/jswrapper/v8/PrivateObject.h"

namespace {

using namespace ox::geometry; // NOLINT(google-build-using-namespace)

// The shape held by a bound instance of exactly T; null for plain objects and instances of
// other classes, which are then read through their properties.
template <typename T>
const T *shapeOf(const se::conversions::MemberSource &source) {
    const se::Object *obj = source.object();
    const se::PrivateObjectBase *holder = obj ? obj->getPrivateObject() : nullptr;
    if (!holder || holder->getTypeNameKey() != se::TypeNameKey(typeid(T))) return nullptr;
    return static_cast<const T *>(holder->getRawPointer());
}

// One member: its property name and how the value is converted and stored; false when a
// record member failed to convert.
template <typename T>
struct Member {
    se::PropertyName name; // written once per engine: the tables stay out of read-only storage
    bool (*store)(T &target, const se::Value &value);
};

template <typename T, size_t N>
bool readShape(const se::Value &from, T *to, const char *word, Member<T> (&members)[N]) {
    if (!from.isObject()) {
        SE_CONVERSION_REPORT("Convert parameter to %s failed!", word);
        return false;
    }
    const se::conversions::MemberSource source(from);
    if (const T *native = shapeOf<T>(source)) {
        if (native != to) *to = *native;
        return true;
    }
    for (Member<T> &member : members) {
        set_member_field(source, member.name, [&](const se::Value &v) { return member.store(*to, v); });
    }
    return true;
}

#define OX_VEC3_MEMBER(Type, name, field) \
    Member<Type> { name, [](Type &t, const se::Value &v) { return sevalue_to_native(v, &t.field); } }
#define OX_NUMBER_MEMBER(Type, name, field, reader) \
    Member<Type> {                                   \
        name, [](Type &t, const se::Value &v) {      \
            t.field = v.reader();                    \
            return true;                             \
        }                                            \
    }

Member<AABB> AABB_MEMBERS[] = {OX_VEC3_MEMBER(AABB, "halfExtents", halfExtents), OX_VEC3_MEMBER(AABB, "center", center)};
Member<Capsule> CAPSULE_MEMBERS[] = {OX_NUMBER_MEMBER(Capsule, "radius", radius, toFloat),
                                               OX_NUMBER_MEMBER(Capsule, "halfHeight", halfHeight, toFloat),
                                               OX_NUMBER_MEMBER(Capsule, "axis", axis, toInt32)};
Member<Line> LINE_MEMBERS[] = {OX_VEC3_MEMBER(Line, "s", s), OX_VEC3_MEMBER(Line, "e", e)};
Member<Ray> RAY_MEMBERS[] = {OX_VEC3_MEMBER(Ray, "o", o), OX_VEC3_MEMBER(Ray, "d", d)};
Member<Sphere> SPHERE_MEMBERS[] = {OX_NUMBER_MEMBER(Sphere, "radius", _radius, toFloat),
                                             OX_VEC3_MEMBER(Sphere, "center", _center)};
Member<Triangle> TRIANGLE_MEMBERS[] = {OX_VEC3_MEMBER(Triangle, "a", a), OX_VEC3_MEMBER(Triangle, "b", b),
                                                 OX_VEC3_MEMBER(Triangle, "c", c)};
Member<Plane> PLANE_MEMBERS[] = {OX_VEC3_MEMBER(Plane, "n", n), OX_NUMBER_MEMBER(Plane, "d", d, toFloat)};

#undef OX_VEC3_MEMBER
#undef OX_NUMBER_MEMBER

// Elements 0 .. count - 1 of an array-like object, each converted into its own slot; an
// element past the end reads as undefined and fails alone. Only a non-object fails the member.
template <typename Slot>
bool readElements(const se::Value &value, uint32_t count, Slot slot) {
    if (!value.isObject()) return false;
    se::Object *array = value.toObject();
    se::Value element;
    for (uint32_t i = 0; i < count; ++i) {
        if (!array->getArrayElement(i, &element)) element.setUndefined();
        slot(i, element);
    }
    return true;
}

Member<Frustum> FRUSTUM_MEMBERS[] = {
    {"planes",
     [](Frustum &f, const se::Value &v) {
         return readElements(v, 6, [&](uint32_t i, const se::Value &e) { sevalue_to_native(e, f.planes[i]); });
     }},
    {"vertices",
     [](Frustum &f, const se::Value &v) {
         return readElements(v, 8, [&](uint32_t i, const se::Value &e) { sevalue_to_native(e, &f.vertices[i]); });
     }},
};

Member<Spline> SPLINE_MEMBERS[] = {
    {"_mode",
     [](Spline &s, const se::Value &v) {
         s.setMode(static_cast<SplineMode>(v.toInt32()));
         return true;
     }},
    {"_knots",
     [](Spline &s, const se::Value &v) {
         std::vector<ox::Vec3> knots;
         if (!sevalue_to_native(v, &knots)) return false;
         s.setKnots(knots);
         return true;
     }},
};

} // namespace

// NOLINTBEGIN(readability-identifier-naming)

bool sevalue_to_native(const se::Value &from, AABB *to, se::Object * /*ctx*/) { return readShape(from, to, "AABB", AABB_MEMBERS); }
bool sevalue_to_native(const se::Value &from, Capsule *to, se::Object * /*ctx*/) {
    return readShape(from, to, "Capsule", CAPSULE_MEMBERS);
}
bool sevalue_to_native(const se::Value &from, Line *to, se::Object * /*ctx*/) { return readShape(from, to, "Line", LINE_MEMBERS); }
bool sevalue_to_native(const se::Value &from, Ray *to, se::Object * /*ctx*/) { return readShape(from, to, "Ray", RAY_MEMBERS); }
bool sevalue_to_native(const se::Value &from, Sphere *to, se::Object * /*ctx*/) {
    return readShape(from, to, "Sphere", SPHERE_MEMBERS);
}
bool sevalue_to_native(const se::Value &from, Triangle *to, se::Object * /*ctx*/) {
    return readShape(from, to, "Triangle", TRIANGLE_MEMBERS);
}
bool sevalue_to_native(const se::Value &from, Plane *to, se::Object * /*ctx*/) { return readShape(from, to, "Plane", PLANE_MEMBERS); }
bool sevalue_to_native(const se::Value &from, Plane **to, se::Object *ctx) {
    if (!to || !*to) {
        SE_CONVERSION_REPORT("Convert parameter to %s failed!", "Plane");
        return false;
    }
    return sevalue_to_native(from, *to, ctx);
}
bool sevalue_to_native(const se::Value &from, Frustum *to, se::Object * /*ctx*/) {
    return readShape(from, to, "Frustum", FRUSTUM_MEMBERS);
}
bool sevalue_to_native(const se::Value &from, Spline *to, se::Object * /*ctx*/) {
    return readShape(from, to, "Spline", SPLINE_MEMBERS);
}

// NOLINTEND(readability-identifier-naming)
