#pragma once

#include <type_traits>
#include <typeinfo>
#include <unordered_map>

#include "bindings/jswrapper/v8/PrivateObject.h"

namespace se {
class Class;
}

// Which bound class stands for a native type. Registrars enter a class right after installing
// it; the first entry for a type stays. Holds no references on the classes, so whoever tears
// the script engine down empties it.
class JSBClassType final {
public:
    using Map = std::unordered_map<se::TypeNameKey, se::Class *>;

    static Map jsbClassTypeMap;

    template <typename T>
    static void registerClass(se::Class *cls) {
        jsbClassTypeMap.emplace(se::TypeNameKey(typeid(T)), cls);
    }

    // The class of the object's dynamic type or, failing that, of T; a class found through T
    // is entered under the dynamic type too, so the next look-up is direct.
    template <typename T>
    static se::Class *findClass(const T *nativeObj) {
        const se::TypeNameKey dynamicKey = dynamicKeyOf(nativeObj);
        auto it = jsbClassTypeMap.find(dynamicKey);
        if (it != jsbClassTypeMap.end()) return it->second;
        const se::TypeNameKey staticKey(typeid(T));
        if (staticKey == dynamicKey) return nullptr;
        it = jsbClassTypeMap.find(staticKey);
        if (it == jsbClassTypeMap.end()) return nullptr;
        jsbClassTypeMap.emplace(dynamicKey, it->second);
        return it->second;
    }

private:
    template <typename T>
    static se::TypeNameKey dynamicKeyOf(const T *nativeObj) {
        if constexpr (std::is_polymorphic_v<T>) {
            if (nativeObj) return se::TypeNameKey(typeid(*nativeObj));
        }
        return se::TypeNameKey(typeid(T));
    }
};
