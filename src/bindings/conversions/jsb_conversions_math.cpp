#include <cstring>
#include <typeinfo>

#include "bindings/conversions/jsb_conversions.h"
#include "script/jswrapper/v8/LogWithTag.h"
#include "script/jswrapper/v8/PrivateObject.h"

namespace {

// The native value of a bound instance of exactly T; null for plain objects and for
// instances of other classes, which are then read through their properties.
template <typename T>
const T *nativeOf(const se::conversions::MemberSource &source) {
    const se::Object *obj = source.object();
    const se::PrivateObjectBase *holder = obj ? obj->getPrivateObject() : nullptr;
    if (!holder || holder->getTypeNameKey() != se::TypeNameKey(typeid(T))) return nullptr;
    return static_cast<const T *>(holder->getRawPointer());
}

// One member: the property name and how its number is stored.
template <typename T>
struct Member {
    se::PropertyName name; // written once per engine: the tables stay out of read-only storage
    void (*store)(T &target, const se::Value &value);
};

#define OX_FLOAT_MEMBER(Type, field) \
    Member<Type> { #field, [](Type &t, const se::Value &v) { t.field = v.toFloat(); } }

template <typename T, size_t N>
bool readMembers(const se::Value &from, T *to, const char *word, Member<T> (&members)[N], bool copyNative) {
    if (!from.isObject()) {
        SE_CONVERSION_REPORT("Convert parameter to %s failed!", word);
        return false;
    }
    const se::conversions::MemberSource source(from);
    if (copyNative) {
        if (const T *native = nativeOf<T>(source)) {
            *to = *native;
            return true;
        }
    }
    for (Member<T> &member : members) {
        set_member_field(source, member.name, [&](const se::Value &v) {
            member.store(*to, v);
            return true;
        });
    }
    return true;
}

Member<ox::Vec2> VEC2_MEMBERS[] = {OX_FLOAT_MEMBER(ox::Vec2, x), OX_FLOAT_MEMBER(ox::Vec2, y)};
Member<ox::Vec3> VEC3_MEMBERS[] = {OX_FLOAT_MEMBER(ox::Vec3, x), OX_FLOAT_MEMBER(ox::Vec3, y),
                                             OX_FLOAT_MEMBER(ox::Vec3, z)};
Member<ox::Vec4> VEC4_MEMBERS[] = {OX_FLOAT_MEMBER(ox::Vec4, x), OX_FLOAT_MEMBER(ox::Vec4, y),
                                             OX_FLOAT_MEMBER(ox::Vec4, z), OX_FLOAT_MEMBER(ox::Vec4, w)};
Member<ox::Quaternion> QUAT_MEMBERS[] = {OX_FLOAT_MEMBER(ox::Quaternion, x), OX_FLOAT_MEMBER(ox::Quaternion, y),
                                                   OX_FLOAT_MEMBER(ox::Quaternion, z), OX_FLOAT_MEMBER(ox::Quaternion, w)};
Member<ox::Size> SIZE_MEMBERS[] = {OX_FLOAT_MEMBER(ox::Size, width), OX_FLOAT_MEMBER(ox::Size, height)};
Member<ox::Rect> RECT_MEMBERS[] = {OX_FLOAT_MEMBER(ox::Rect, x), OX_FLOAT_MEMBER(ox::Rect, y),
                                             OX_FLOAT_MEMBER(ox::Rect, width), OX_FLOAT_MEMBER(ox::Rect, height)};
Member<ox::Color> COLOR_MEMBERS[] = {
    {"r", [](ox::Color &c, const se::Value &v) { c.r = v.toUint8(); }},
    {"g", [](ox::Color &c, const se::Value &v) { c.g = v.toUint8(); }},
    {"b", [](ox::Color &c, const se::Value &v) { c.b = v.toUint8(); }},
    {"a", [](ox::Color &c, const se::Value &v) { c.a = v.toUint8(); }},
};
Member<ox::gfx::Rect> GFX_RECT_MEMBERS[] = {
    {"x", [](ox::gfx::Rect &r, const se::Value &v) { r.x = v.toInt32(); }},
    {"y", [](ox::gfx::Rect &r, const se::Value &v) { r.y = v.toInt32(); }},
    {"width", [](ox::gfx::Rect &r, const se::Value &v) { r.width = v.toUint32(); }},
    {"height", [](ox::gfx::Rect &r, const se::Value &v) { r.height = v.toUint32(); }},
};

#undef OX_FLOAT_MEMBER

// "m00".."m15": element i, two digits.
se::PropertyName MATRIX_ELEMENT_NAMES[16] = {"m00", "m01", "m02", "m03", "m04", "m05", "m06", "m07",
                                                  "m08", "m09", "m10", "m11", "m12", "m13", "m14", "m15"};

template <typename M, size_t N>
bool readMatrix(const se::Value &from, M *to, const char *word) {
    static_assert(sizeof(to->m) == N * sizeof(float));
    if (!from.isObject()) {
        SE_CONVERSION_REPORT("Convert parameter to %s failed!", word);
        return false;
    }
    const se::conversions::MemberSource source(from);
    if (const M *native = nativeOf<M>(source)) {
        std::memcpy(to->m, native->m, sizeof(to->m));
        return true;
    }
    auto type = se::Object::TypedArrayType::NONE;
    uint8_t *data = nullptr;
    size_t length = 0;
    if (source.typedArray(&type, &data, &length)) {
        // Only a float view can hold matrix elements, and it must hold all of them; elements
        // past the matrix are ignored.
        if (type != se::Object::TypedArrayType::FLOAT32 || !data || length < sizeof(to->m)) {
            SE_CONVERSION_REPORT("Convert parameter to %s failed!", word);
            return false;
        }
        std::memcpy(to->m, data, sizeof(to->m));
        return true;
    }
    se::Value element;
    for (uint32_t i = 0; i < N; ++i) {
        if (!source.read(MATRIX_ELEMENT_NAMES[i], &element)) {
            *to = M::IDENTITY;
            return false;
        }
        if (!element.isNumber()) {
            SE_REPORT_ERROR("%u, not supported type in matrix", i);
            *to = M::IDENTITY;
            return false;
        }
        to->m[i] = element.toFloat();
    }
    return true;
}

} // namespace

// NOLINTBEGIN(readability-identifier-naming)

bool sevalue_to_native(const se::Value &from, ox::Vec2 *to, se::Object * /*ctx*/) {
    return readMembers(from, to, "Vec2", VEC2_MEMBERS, true);
}
bool sevalue_to_native(const se::Value &from, ox::Vec3 *to, se::Object * /*ctx*/) {
    return readMembers(from, to, "Vec3", VEC3_MEMBERS, true);
}
bool sevalue_to_native(const se::Value &from, ox::Vec4 *to, se::Object * /*ctx*/) {
    return readMembers(from, to, "Vec4", VEC4_MEMBERS, true);
}
bool sevalue_to_native(const se::Value &from, ox::Quaternion *to, se::Object * /*ctx*/) {
    return readMembers(from, to, "Quaternion", QUAT_MEMBERS, true);
}
bool sevalue_to_native(const se::Value &from, ox::Color *to, se::Object * /*ctx*/) {
    return readMembers(from, to, "Color", COLOR_MEMBERS, true);
}
bool sevalue_to_native(const se::Value &from, ox::Size *to, se::Object * /*ctx*/) {
    return readMembers(from, to, "Size", SIZE_MEMBERS, false);
}
bool sevalue_to_native(const se::Value &from, ox::Rect *to, se::Object * /*ctx*/) {
    return readMembers(from, to, "Rect", RECT_MEMBERS, false);
}
bool sevalue_to_native(const se::Value &from, ox::gfx::Rect *to, se::Object * /*ctx*/) {
    return readMembers(from, to, "Rect", GFX_RECT_MEMBERS, false);
}
bool sevalue_to_native(const se::Value &from, ox::Mat3 *to, se::Object * /*ctx*/) {
    return readMatrix<ox::Mat3, 9>(from, to, "Matrix3");
}
bool sevalue_to_native(const se::Value &from, ox::Mat4 *to, se::Object * /*ctx*/) {
    return readMatrix<ox::Mat4, 16>(from, to, "Matrix4");
}

// NOLINTEND(readability-identifier-naming)
