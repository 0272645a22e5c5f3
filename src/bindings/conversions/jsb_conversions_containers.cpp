#include <charconv>
#include <cstring>
#include <typeinfo>
#include <utility>
#include <vector>

#include "bindings/conversions/jsb_conversions.h"
#include "bindings/conversions/jsb_conversions_rules.h"
#include "script/jswrapper/v8/LogWithTag.h"

namespace {

// The object a list conversion reads: the value's object or, for a Proxy, its target; held
// rooted for the length of the conversion. Empty when the proxy has no object target.
se::HandleObject listSource(se::Object *obj) {
    if (obj->isProxy()) return se::HandleObject(se::Object::createProxyTarget(obj));
    obj->incRef();
    return se::HandleObject(obj);
}

// Lists up to this length convert element by element whatever they hold (a hole keeps the
// element's default); a longer one must hold every element, so that a script-set length can
// drive neither an allocation nor a loop beyond what the array holds.
constexpr uint32_t MAX_UNCHECKED_LIST_LENGTH = 4096;

// The length of a script array to convert, or false for a long array with holes.
bool listLength(const se::Object *array, uint32_t *length) {
    array->getArrayLength(length);
    if (*length <= MAX_UNCHECKED_LIST_LENGTH) return true;
    if (array->holdsArrayElements(*length)) return true;
    se::logWithTag(ox::LogLevel::ERROR, "E/", "array of length %u does not hold all its elements: not converted",
                   *length);
    *length = 0;
    return false;
}

// A script value converts to an engine value by walking its objects; script can make them hold
// themselves or nest far deeper than any data does. The walk stops, and the whole conversion
// fails, at an object already on the path from the value converted or at this depth; after this
// many objects, since objects shared at every level (no cycle) copy out exponentially; and after
// this many bytes copied out (text, keys and entries), since one long string named by every key of
// a few shared objects copies out once per key.
constexpr size_t MAX_NESTING_DEPTH = 128;
constexpr size_t MAX_WALKED_OBJECTS = size_t{1} << 18;
constexpr size_t MAX_COPIED_BYTES = size_t{64} << 20;

// One object of the current walk on this thread, entered for as long as it is converted.
class NestedObject {
public:
    explicit NestedObject(se::Object *obj) {
        if (path.empty()) {
            refused = false;
            walked = 0;
            copied = 0;
        }
        if (++walked > MAX_WALKED_OBJECTS) {
            if (firstRefusal()) {
                se::logWithTag(ox::LogLevel::ERROR, "E/", "script value of more than %zu objects: not converted",
                               MAX_WALKED_OBJECTS);
            }
            return;
        }
        if (path.size() >= MAX_NESTING_DEPTH) {
            if (firstRefusal()) {
                se::logWithTag(ox::LogLevel::ERROR, "E/", "script value nested deeper than %zu levels: not converted",
                               MAX_NESTING_DEPTH);
            }
            return;
        }
        for (se::Object *outer : path) {
            if (outer->strictEquals(obj)) {
                if (firstRefusal()) se::logWithTag(ox::LogLevel::ERROR, "E/", "script value that contains itself: not converted");
                return;
            }
        }
        path.push_back(obj);
        _entered = true;
    }
    ~NestedObject() {
        if (_entered) path.pop_back();
    }
    NestedObject(const NestedObject &) = delete;
    NestedObject &operator=(const NestedObject &) = delete;

    bool entered() const { return _entered; }
    // Whether this walk was refused anywhere; it then fails at every level.
    static bool walkRefused() { return refused; }
    // Counts bytes the walk copies out; false once they pass the bound. Outside a walk a value
    // copies what script made, once; so do the entries of the value's own object or list.
    static bool copies(size_t bytes) {
        if (path.empty()) return true;
        copied += bytes;
        if (copied <= MAX_COPIED_BYTES && !refused) return true;
        if (firstRefusal()) {
            se::logWithTag(ox::LogLevel::ERROR, "E/", "script value copying out more than %zu bytes: not converted",
                           MAX_COPIED_BYTES);
        }
        return false;
    }
    static bool nestedCopies(size_t bytes) { return path.size() <= 1 || copies(bytes); }

private:
    // One line per walk, however many levels see the refusal.
    static bool firstRefusal() { return !std::exchange(refused, true); }

    static thread_local std::vector<se::Object *> path;
    static thread_local bool refused;
    static thread_local size_t walked;
    static thread_local size_t copied;
    bool _entered{false};
};

thread_local std::vector<se::Object *> NestedObject::path;
thread_local bool NestedObject::refused = false;
thread_local size_t NestedObject::walked = 0;
thread_local size_t NestedObject::copied = 0;

void reportElementError(const char *typeName, uint32_t index) {
    se::logWithTag(ox::LogLevel::ERROR, "E/", "vector %s convert error at %d\n", typeName, static_cast<int>(index));
}

// Element readers of the generic list conversion; false means the element kept its default.
bool readElement(const se::Value &v, int32_t *out) {
    *out = v.toInt32();
    return true;
}
bool readElement(const se::Value &v, float *out) {
    *out = v.toFloat();
    return true;
}
bool readElement(const se::Value &v, ox::Value *out) { return sevalue_to_native(v, out); }
bool readElement(const se::Value &v, ox::Vec3 *out) { return sevalue_to_native(v, out); }
bool readElement(const se::Value &v, std::string *out) {
    return se::conversions::textOf(v, out) && NestedObject::copies(out->size());
}

// An array element by element (a failed element keeps its default and is reported), or for
// number lists the bytes of a typed array as stored.
template <typename T>
bool readList(const se::Value &from, std::vector<T> *to) {
    if (from.isNullOrUndefined()) {
        to->clear();
        return true;
    }
    if (from.isObject()) {
        se::HandleObject source = listSource(from.toObject());
        if (!source.isEmpty() && source->isArray()) {
            uint32_t length = 0;
            to->clear();
            NestedObject nested(source.get());
            if (!nested.entered() || !listLength(source.get(), &length) ||
                !NestedObject::nestedCopies(size_t{length} * sizeof(T))) {
                return false;
            }
            to->resize(length);
            se::Value element;
            for (uint32_t i = 0; i < length; ++i) {
                if (!source->getArrayElement(i, &element) || !readElement(element, &(*to)[i])) {
                    if (NestedObject::walkRefused()) {
                        to->clear();
                        return false;
                    }
                    reportElementError(typeid(T).name(), i);
                }
            }
            return true;
        }
        if constexpr (se::conversions::NUMBER_LIST_ELEMENT<T>) {
            if (!source.isEmpty() && se::conversions::numbersFromTypedArray(se::Value(source.get()), to)) return true;
        }
    }
    se::logWithTag(ox::LogLevel::ERROR, "E/", "[warn] failed to convert to oxstd::vector\n");
    return false;
}

// Key text -> int, only for keys made of decimal digits that fit an int.
bool parseIntKey(const std::string &key, int *out) {
    if (key.empty()) return false;
    for (char c : key) {
        if (c < '0' || c > '9') return false;
    }
    auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), *out);
    return ec == std::errc() && end == key.data() + key.size();
}

// The object's own keys with their converted values, in key order; false at the first key
// whose value cannot be read or converted. accept filters and maps the keys.
template <typename Map, typename Accept>
bool readMap(const se::Value &from, Map *to, Accept &&accept) {
    to->clear();
    if (from.isNullOrUndefined()) return true;
    if (!from.isObject()) return false;
    se::Object *obj = from.toObject();
    NestedObject nested(obj);
    if (!nested.entered()) return false;
    std::vector<std::string> keys;
    if (!obj->getAllKeys(&keys)) return false;
    se::Value value;
    for (const std::string &key : keys) {
        typename Map::key_type mapKey{};
        if (!accept(key, &mapKey)) continue;
        if (!NestedObject::nestedCopies(key.size() + sizeof(typename Map::value_type))) {
            to->clear();
            return false;
        }
        ox::Value converted;
        if (!obj->getProperty(key.c_str(), &value, false) || !sevalue_to_native(value, &converted)) {
            to->clear();
            return false;
        }
        to->emplace(std::move(mapKey), std::move(converted));
    }
    return true;
}

// Hands a fresh object to the result, which keeps its own reference.
void holdObject(se::Value *to, se::Object *obj) {
    to->setObject(obj);
    if (obj) obj->decRef();
}

template <typename Record>
bool writeRecord(se::Value *to, Record &&fill) {
    if (!to) return false;
    se::HandleObject obj(se::Object::createPlainObject());
    if (obj.isEmpty()) {
        to->setUndefined();
        return false;
    }
    fill(obj.get());
    to->setObject(obj);
    return true;
}

// Converts each element into a fresh array; strict stops at the first failure.
bool writeVector(const ox::ValueVector &from, se::Value *to, bool strict) {
    if (!to) return false;
    se::HandleObject array(se::Object::createArrayObject(from.size()));
    if (array.isEmpty()) {
        to->setUndefined();
        return false;
    }
    se::Value element;
    for (uint32_t i = 0; i < from.size(); ++i) {
        if (!nativevalue_to_se(from[i], &element)) {
            if (strict) {
                to->setUndefined();
                return false;
            }
            element.setUndefined();
        }
        array->setArrayElement(i, element);
    }
    to->setObject(array);
    return true;
}

bool writeIntKeyMap(const ox::ValueMapIntKey &from, se::Value *to, bool strict) {
    if (!to) return false;
    se::HandleObject obj(se::Object::createPlainObject());
    if (obj.isEmpty()) {
        to->setUndefined();
        return false;
    }
    se::Value value;
    for (const auto &[key, v] : from) {
        if (!nativevalue_to_se(v, &value)) {
            if (strict) {
                to->setUndefined();
                return false;
            }
            continue;
        }
        obj->setProperty(std::to_string(key), value);
    }
    to->setObject(obj);
    return true;
}

} // namespace

// NOLINTBEGIN(readability-identifier-naming)

bool sevalue_to_native(const se::Value &from, ox::Value *to, se::Object * /*ctx*/) {
    switch (from.getType()) {
        case se::Value::Type::Number: *to = from.toDouble(); return true;
        case se::Value::Type::Boolean: *to = from.toBoolean(); return true;
        case se::Value::Type::String:
            if (!NestedObject::copies(from.toString().size())) break;
            *to = from.toString();
            return true;
        case se::Value::Type::Undefined:
        case se::Value::Type::Null: *to = ox::Value::VALUE_NULL; return true;
        case se::Value::Type::Object: {
            if (from.toObject()->isArray()) {
                ox::ValueVector list;
                if (!readList(from, &list)) break;
                *to = std::move(list);
            } else {
                ox::ValueMap map;
                if (!sevalue_to_native(from, &map)) break;
                *to = std::move(map);
            }
            return true;
        }
        case se::Value::Type::BigInt: SE_CONVERSION_REPORT("type not supported!"); return false;
    }
    *to = ox::Value::VALUE_NULL;
    return false;
}

bool sevalue_to_native(const se::Value &from, ox::ValueMap *to, se::Object * /*ctx*/) {
    return readMap(from, to, [](const std::string &key, std::string *out) {
        *out = key;
        return true;
    });
}

bool sevalue_to_native(const se::Value &from, ox::ValueMapIntKey *to, se::Object * /*ctx*/) {
    return readMap(from, to, parseIntKey);
}

bool sevalue_to_native(const se::Value &from, ox::ValueVector *to, se::Object * /*ctx*/) { return readList(from, to); }

bool sevalue_to_native(const se::ValueList &from, ox::ValueVector *to, se::Object * /*ctx*/) {
    to->clear();
    to->reserve(from.size());
    for (const se::Value &arg : from) {
        ox::Value converted;
        if (!sevalue_to_native(arg, &converted)) {
            to->clear();
            return false;
        }
        to->push_back(std::move(converted));
    }
    return true;
}

bool seval_to_ValueVector(const se::Value &from, ox::ValueVector *to) {
    to->clear();
    if (!from.isObject() || !from.toObject()->isArray()) return false;
    se::Object *array = from.toObject();
    NestedObject nested(array);
    uint32_t length = 0;
    if (!nested.entered() || !listLength(array, &length)) return false;
    to->reserve(length);
    se::Value element;
    for (uint32_t i = 0; i < length; ++i) {
        if (!array->getArrayElement(i, &element)) continue;
        ox::Value converted;
        if (!sevalue_to_native(element, &converted)) {
            to->clear();
            return false;
        }
        to->push_back(std::move(converted));
    }
    return true;
}

bool sevalue_to_native(const se::Value &from, std::vector<int32_t> *to, se::Object * /*ctx*/) { return readList(from, to); }
bool sevalue_to_native(const se::Value &from, std::vector<float> *to, se::Object * /*ctx*/) { return readList(from, to); }
bool sevalue_to_native(const se::Value &from, std::vector<std::string> *to, se::Object * /*ctx*/) {
    return readList(from, to);
}
bool sevalue_to_native(const se::Value &from, std::vector<ox::Vec3> *to, se::Object * /*ctx*/) {
    return readList(from, to);
}

bool sevalue_to_native(const se::Value &from, std::vector<bool> *to, se::Object * /*ctx*/) {
    to->clear();
    if (from.isNullOrUndefined()) return true;
    uint32_t length = 0;
    if (!from.isObject() || !from.toObject()->isArray() || !listLength(from.toObject(), &length)) return false;
    to->resize(length);
    se::Value element;
    for (uint32_t i = 0; i < length; ++i) {
        from.toObject()->getArrayElement(i, &element);
        (*to)[i] = se::conversions::flagOf(element);
    }
    return true;
}

bool sevalue_to_native(const se::Value &from, std::vector<uint8_t> *to, se::Object * /*ctx*/) {
    if (from.isNullOrUndefined()) {
        to->clear();
        return true;
    }
    if (from.isObject()) {
        se::Object *obj = from.toObject();
        uint8_t *data = nullptr;
        size_t bytes = 0;
        if ((obj->isTypedArray() && obj->getTypedArrayData(&data, &bytes)) ||
            (obj->isArrayBuffer() && obj->getArrayBufferData(&data, &bytes))) {
            to->assign(data, data + bytes);
            return true;
        }
        if (obj->isArray()) {
            uint32_t length = 0;
            if (!listLength(obj, &length)) return false;
            to->resize(length);
            se::Value element;
            for (uint32_t i = 0; i < length; ++i) {
                obj->getArrayElement(i, &element);
                (*to)[i] = element.toUint8();
            }
            return true;
        }
    }
    se::logWithTag(ox::LogLevel::ERROR, "E/", "type error, ArrayBuffer/TypedArray/Array expected!");
    return false;
}

bool sevalue_to_native(const se::Value &from, ox::Data *to, se::Object * /*ctx*/) {
    se::Object *obj = from.isObject() ? from.toObject() : nullptr;
    if (!obj || !(obj->isTypedArray() || obj->isArrayBuffer())) {
        SE_CONVERSION_REPORT("Convert parameter to Data failed!");
        return false;
    }
    uint8_t *data = nullptr;
    size_t bytes = 0;
    const bool read = obj->isTypedArray() ? obj->getTypedArrayData(&data, &bytes) : obj->getArrayBufferData(&data, &bytes);
    // ox::Data counts in 32 bits: a larger buffer cannot be held whole.
    if (!read || bytes > UINT32_MAX) {
        to->clear();
        return false;
    }
    to->copy(data, static_cast<uint32_t>(bytes));
    return true;
}

bool nativevalue_to_se(const ox::Value &from, se::Value *to, se::Object * /*ctx*/) {
    if (!to) return false;
    using Type = ox::Value::Type;
    switch (from.getType()) {
        case Type::NONE: to->setNull(); return true;
        case Type::INTEGER: to->setInt32(from.asInt()); return true;
        case Type::UNSIGNED: to->setUint32(from.asUnsignedInt()); return true;
        case Type::FLOAT:
        case Type::DOUBLE: to->setDouble(from.asDouble()); return true;
        case Type::BOOLEAN: to->setBoolean(from.asBool()); return true;
        case Type::STRING: to->setString(from.asString()); return true;
        case Type::VECTOR: return nativevalue_to_se(from.asValueVector(), to);
        case Type::MAP: return nativevalue_to_se(from.asValueMap(), to);
        case Type::INT_KEY_MAP: return nativevalue_to_se(from.asIntKeyMap(), to);
        default: break;
    }
    se::logWithTag(ox::LogLevel::ERROR, "E/", "Could not the way to convert ox::Value::Type (%d) type!",
                   static_cast<int>(from.getType()));
    return false;
}

bool nativevalue_to_se(const ox::ValueMap &from, se::Value *to, se::Object * /*ctx*/) {
    if (!to) return false;
    se::HandleObject obj(se::Object::createPlainObject());
    if (obj.isEmpty()) {
        to->setUndefined();
        return false;
    }
    se::Value value;
    for (const auto &[key, v] : from) {
        if (key.empty()) continue;
        if (!nativevalue_to_se(v, &value)) {
            to->setUndefined();
            return false;
        }
        obj->setProperty(key, value);
    }
    to->setObject(obj);
    return true;
}

bool nativevalue_to_se(const ox::ValueVector &from, se::Value *to, se::Object * /*ctx*/) {
    return writeVector(from, to, false);
}
bool nativevalue_to_se_strict(const ox::ValueVector &from, se::Value *to) { return writeVector(from, to, true); }
bool nativevalue_to_se(const ox::ValueMapIntKey &from, se::Value *to, se::Object * /*ctx*/) {
    return writeIntKeyMap(from, to, false);
}
bool nativevalue_to_se_strict(const ox::ValueMapIntKey &from, se::Value *to) { return writeIntKeyMap(from, to, true); }

bool nativevalue_to_se(const ox::Data &from, se::Value *to, se::Object * /*ctx*/) {
    if (!to) return false;
    if (from.isNull()) {
        to->setNull();
        return true;
    }
    holdObject(to, se::Object::createTypedArray(se::Object::TypedArrayType::UINT8, from.getBytes(), from.getSize()));
    return true;
}

bool nativevalue_to_se_arraybuffer(const ox::Data &from, se::Value *to) {
    if (!to) return false;
    holdObject(to, se::Object::createArrayBufferObject(from.getBytes(), from.isNull() ? 0 : from.getSize()));
    return true;
}

bool nativevalue_to_se(const ox::gfx::FormatInfo *from, se::Value *to, se::Object * /*ctx*/) {
    if (!to) return false;
    if (!from) {
        to->setNull();
        return true;
    }
    return writeRecord(to, [from](se::Object *obj) {
        obj->setProperty("name", se::Value(from->name));
        obj->setProperty("size", se::Value(from->size));
        obj->setProperty("count", se::Value(from->count));
        obj->setProperty("type", se::Value(static_cast<int32_t>(from->type)));
        obj->setProperty("hasAlpha", se::Value(from->hasAlpha));
        obj->setProperty("hasDepth", se::Value(from->hasDepth));
        obj->setProperty("hasStencil", se::Value(from->hasStencil));
        obj->setProperty("isCompressed", se::Value(from->isCompressed));
    });
}

bool nativevalue_to_se(const ox::gfx::Rect &from, se::Value *to, se::Object * /*ctx*/) {
    return writeRecord(to, [&from](se::Object *obj) {
        obj->setProperty("x", se::Value(from.x));
        obj->setProperty("y", se::Value(from.y));
        obj->setProperty("width", se::Value(from.width));
        obj->setProperty("height", se::Value(from.height));
    });
}

bool nativevalue_to_se(const ox::NativeDep &from, se::Value *to, se::Object * /*ctx*/) {
    return writeRecord(to, [&from](se::Object *obj) {
        obj->setProperty("uuid", se::Value(from.uuid));
        obj->setProperty("ext", se::Value(from.ext));
        obj->setProperty("__isNative__", se::Value(from.isNative));
    });
}

bool nativevalue_to_se_point(const ox::Vec2 &from, se::Value *to) {
    return writeRecord(to, [&from](se::Object *obj) {
        obj->setProperty("x", se::Value(from.x));
        obj->setProperty("y", se::Value(from.y));
    });
}

// NOLINTEND(readability-identifier-naming)
