// The typed property setters of materials: each wraps its value (or list) and calls setProperty.

#include "scene/Material.h"

namespace ox {

namespace {

template <typename T>
MaterialProperty wrap(const T &value) {
    return MaterialProperty(value);
}
MaterialProperty wrap(TextureBase *texture) { return MaterialProperty(IntrusivePtr<TextureBase>(texture)); }
MaterialProperty wrap(gfx::Texture *texture) { return MaterialProperty(IntrusivePtr<gfx::Texture>(texture)); }

template <typename T>
MaterialPropertyList wrapAll(const std::vector<T> &values) {
    MaterialPropertyList list;
    list.reserve(values.size());
    for (const T &value : values) list.push_back(wrap(value));
    return list;
}

} // namespace

// (setter name suffix, element type, single-value parameter type)
#define OX_MATERIAL_PROPERTY_KINDS(X)                                                                        \
    X(Float32, float, float) X(Int32, int32_t, int32_t) X(Vec2, Vec2, const Vec2 &)                          \
    X(Vec3, Vec3, const Vec3 &) X(Vec4, Vec4, const Vec4 &) X(Color, Color, const Color &)                   \
    X(Mat3, Mat3, const Mat3 &) X(Mat4, Mat4, const Mat4 &) X(Quaternion, Quaternion, const Quaternion &)    \
    X(TextureBase, TextureBase *, TextureBase *) X(GFXTexture, gfx::Texture *, gfx::Texture *)

#define OX_DEFINE_SETTERS(Suffix, Type, Param)                                                               \
    void Material::setProperty##Suffix(const std::string &name, Param value, int32_t passIdx) {              \
        setProperty(name, MaterialPropertyVariant(wrap(value)), passIdx);                                    \
    }                                                                                                        \
    void Material::setProperty##Suffix##Array(const std::string &name, const std::vector<Type> &values,     \
                                              int32_t passIdx) {                                             \
        setProperty(name, MaterialPropertyVariant(wrapAll(values)), passIdx);                                \
    }

OX_MATERIAL_PROPERTY_KINDS(OX_DEFINE_SETTERS)

#undef OX_DEFINE_SETTERS
#undef OX_MATERIAL_PROPERTY_KINDS

void Material::setPropertyNull(const std::string &name, int32_t passIdx) {
    setProperty(name, MaterialPropertyVariant(), passIdx);
}

} // namespace ox
