#pragma once

#include <cstdint>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>

#include "script/jswrapper/v8/PrivateObject.h"

namespace se {
class Class;
}

// Which bound class stands for a native type. Registrars enter a class right after installing
// it; the first entry for a type stays. Holds no references on the classes, so whoever tears
// the script engine down empties it.
class JSBClassType final {
public:
    // The table, counting its changes: every receiver and argument check asks it for a class, so
    // each type keeps its last answer and looks again only once the table has changed.
    class Map final {
    public:
        using Table = std::unordered_map<se::TypeNameKey, se::Class *>;
        using iterator = Table::iterator;
        using const_iterator = Table::const_iterator;

        iterator find(const se::TypeNameKey &key) { return _table.find(key); }
        const_iterator find(const se::TypeNameKey &key) const { return _table.find(key); }
        iterator begin() { return _table.begin(); }
        iterator end() { return _table.end(); }
        const_iterator begin() const { return _table.begin(); }
        const_iterator end() const { return _table.end(); }
        se::Class *at(const se::TypeNameKey &key) const { return _table.at(key); }
        bool empty() const { return _table.empty(); }
        size_t size() const { return _table.size(); }
        std::pair<iterator, bool> emplace(const se::TypeNameKey &key, se::Class *cls) {
            auto placed = _table.emplace(key, cls);
            if (placed.second) ++_changes;
            return placed;
        }
        void clear() {
            _table.clear();
            ++_changes;
        }
        uint64_t changes() const { return _changes; }

    private:
        Table _table;
        uint64_t _changes{1}; // never 0, the mark of an answer not yet looked up
    };

    static Map jsbClassTypeMap;

    template <typename T>
    static void registerClass(se::Class *cls) {
        jsbClassTypeMap.emplace(se::TypeNameKey(typeid(T)), cls);
    }

    // The class of the object's dynamic type or, failing that, of T; a class found through T
    // is entered under the dynamic type too, so the next look-up is direct.
    template <typename T>
    static se::Class *findClass(const T *nativeObj) {
        if constexpr (std::is_polymorphic_v<T>) {
            if (nativeObj && typeid(*nativeObj) != typeid(T)) return findDynamic(nativeObj);
        }
        return classOf<T>();
    }

private:
    // T's own entry, looked up once per change of the table (script thread only).
    template <typename T>
    static se::Class *classOf() {
        static se::Class *cls = nullptr;
        static uint64_t seen = 0;
        if (seen != jsbClassTypeMap.changes()) {
            auto it = jsbClassTypeMap.find(se::TypeNameKey(typeid(T)));
            cls = it == jsbClassTypeMap.end() ? nullptr : it->second;
            seen = jsbClassTypeMap.changes();
        }
        return cls;
    }

    template <typename T>
    static se::Class *findDynamic(const T *nativeObj) {
        const se::TypeNameKey dynamicKey(typeid(*nativeObj));
        auto it = jsbClassTypeMap.find(dynamicKey);
        if (it != jsbClassTypeMap.end()) return it->second;
        se::Class *cls = classOf<T>();
        if (cls) jsbClassTypeMap.emplace(dynamicKey, cls);
        return cls;
    }
};
