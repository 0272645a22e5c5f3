#include "bindings/conversions/jsb_conversions_material.h"

#include <cmath>
#include <limits>
#include <typeindex>

#include "bindings/conversions/jsb_conversions.h"
#include "script/jswrapper/v8/Class.h"
#include "script/jswrapper/v8/PrivateObject.h"
#include "core/assets/SimpleTexture.h"
#include "core/assets/Texture2D.h"
#include "core/assets/TextureCube.h"

namespace {

// The native object as T (a base of its real type), or null when its holder is of another type.
template <typename Base, typename... Derived>
Base *nativeAs(const se::Object *obj) {
    const se::PrivateObjectBase *holder = obj->getPrivateObject();
    if (!holder) return nullptr;
    const std::type_index key = holder->getTypeNameKey();
    void *raw = holder->getRawPointer();
    Base *found = nullptr;
    ((key == std::type_index(typeid(Derived)) ? (found = static_cast<Derived *>(raw), true) : false) || ...);
    return found;
}

ox::TextureBase *textureAsset(const se::Object *obj) {
    return nativeAs<ox::TextureBase, ox::TextureBase, ox::SimpleTexture, ox::Texture2D, ox::TextureCube>(obj);
}

ox::gfx::Texture *gfxTexture(const se::Object *obj) { return nativeAs<ox::gfx::Texture, ox::gfx::Texture>(obj); }

int32_t saturatedInt(double value) {
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

} // namespace

// NOLINTBEGIN(readability-identifier-naming)

bool sevalue_to_native(const se::Value &from, ox::MaterialProperty *to, se::Object *ctx) {
    if (!to) return false;
    if (from.isNullOrUndefined()) {
        *to = std::monostate{};
        return true;
    }
    if (from.isNumber()) {
        const double value = from.toDouble();
        if (value == std::trunc(value)) {
            *to = saturatedInt(value);
        } else {
            *to = static_cast<float>(value); // NaN fails the comparison and stays a float
        }
        return true;
    }
    if (!from.isObject() || !from.toObject()) return false;

    se::Object *obj = from.toObject();
    se::Value v;
    auto has = [&](const char *name) { return obj->getProperty(name, &v, true) && !v.isUndefined(); };
    auto number = [&](const char *name) {
        se::Value n;
        obj->getProperty(name, &n, true);
        return n.toFloat();
    };

    if (has("_val")) {
        *to = ox::Color(v.toUint32());
        return true;
    }
    if (has("x") && has("y")) {
        const float x = number("x");
        const float y = number("y");
        if (has("z")) {
            const float z = number("z");
            if (has("w")) {
                const float w = number("w");
                if (has("getEulerAngles")) {
                    *to = ox::Quaternion(x, y, z, w);
                } else {
                    *to = ox::Vec4(x, y, z, w);
                }
            } else {
                *to = ox::Vec3(x, y, z);
            }
        } else {
            *to = ox::Vec2(x, y);
        }
        return true;
    }
    if (has("m00") && has("m08")) {
        if (has("m15")) {
            ox::Mat4 m = ox::Mat4::IDENTITY;
            sevalue_to_native(from, &m, ctx);
            *to = m;
        } else {
            ox::Mat3 m = ox::Mat3::IDENTITY;
            sevalue_to_native(from, &m, ctx);
            *to = m;
        }
        return true;
    }
    if (has("_id")) {
        *to = ox::IntrusivePtr<ox::TextureBase>(textureAsset(obj));
        return true;
    }
    if (const se::Class *cls = obj->_getClass()) {
        const std::string &name = cls->getName();
        if (name == "Texture2D" || name == "TextureCube" || name == "RenderTexture") {
            *to = ox::IntrusivePtr<ox::TextureBase>(textureAsset(obj));
            return true;
        }
    }
    *to = ox::IntrusivePtr<ox::gfx::Texture>(gfxTexture(obj));
    return true;
}

// NOLINTEND(readability-identifier-naming)
