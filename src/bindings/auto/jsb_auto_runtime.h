#pragma once

// What the generated binding modules share: argument and result conversions by the rules every
// body follows, the failure messages, the holders of constructed objects and the pointer
// results. Written once; the generated bodies only name these.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/Object.h"
#include "bindings/auto/jsb_names_objects.h"
#include "bindings/auto/jsb_views.h"
#include "bindings/conversions/jsb_conversions.h"
#include "script/jswrapper/v8/Class.h"
#include "script/jswrapper/v8/HandleObject.h"
#include "script/jswrapper/v8/JSBClassType.h"
#include "script/jswrapper/v8/Object.h"
#include "script/jswrapper/v8/PrivateObject.h"
#include "script/jswrapper/v8/ScriptEngine.h"
#include "script/jswrapper/v8/ScriptObjectStore.h"
#include "script/jswrapper/v8/State.h"
#include "script/jswrapper/v8/Value.h"
#include "script/jswrapper/v8/Wrappers.h"

namespace ox {
class JSBNativeDataHolder;
} // namespace ox

namespace ox::bindgen {

// Failure messages; each returns false so a body can return it.
bool objectGone(const char *file, int line, const char *name);
bool conversionFailed(const char *file, int line, const char *name);
bool wrongCount(const char *file, int line, size_t given, size_t expected);
bool noOverload(const char *file, int line, size_t given);
bool illegalCtor(const char *file, int line, const char *scriptClass);
// A write to an object whose native object has ended: ignored with a log line, and no failure.
bool endedWrite(const char *setter);
// A member that would free or replace an object's state refused by its class's state rule
// ("gfx.PipelineLayout.initialize", and why): ignored with a log line, and no failure.
bool refuseStateMember(const char *member, const char *reason);

// The namespace object `name` of the global object, made when absent; the caller releases it.
se::Object *namespaceObject(se::Object *global, const char *name);
// The constant "__isJSB" on the class's constructor.
void markBound(se::Class *cls);
// The constructor of an installed class, from its prototype: where a module's manual registrar
// defines the hand-written statics. False when the prototype has none.
bool constructorOf(se::Object *proto, se::Value *ctor);
// Seals an installed class's prototype and constructor: members are defined only by the
// registrars made from the declarations (se::Object::sealMembers).
void sealMembers(se::Class *cls);
// The entry a module's registrar puts in the place of a hand-written member its manual registrar
// defines later (declared `in_place`): a call before that is reported and does nothing.
void handWrittenPending(const v8::FunctionCallbackInfo<v8::Value> &info);

// Arguments. Numbers never fail; booleans take undefined and null as false and numbers as
// "not zero"; strings take numbers as text and undefined and null as empty, and fail (emptied)
// for anything else. Everything else goes through the engine-wide conversions.
// The number rules are inline: they sit on the path of every call.
bool arg(const se::Value &v, bool *out);
inline bool arg(const se::Value &v, int32_t *out) {
    *out = v.toInt32();
    return true;
}
inline bool arg(const se::Value &v, uint32_t *out) {
    *out = v.toUint32();
    return true;
}
inline bool arg(const se::Value &v, uint8_t *out) {
    *out = v.toUint8();
    return true;
}
inline bool arg(const se::Value &v, int8_t *out) {
    *out = v.toInt8();
    return true;
}
inline bool arg(const se::Value &v, uint16_t *out) {
    *out = v.toUint16();
    return true;
}
inline bool arg(const se::Value &v, int16_t *out) {
    *out = v.toInt16();
    return true;
}
// 64-bit integers and sizes (size_t is uint64_t here): truncated to 64 bits, a big integer taken whole.
inline bool arg(const se::Value &v, int64_t *out) {
    *out = v.toInt64();
    return true;
}
inline bool arg(const se::Value &v, uint64_t *out) {
    *out = v.toUint64();
    return true;
}
inline bool arg(const se::Value &v, float *out) {
    *out = v.toFloat();
    return true;
}
inline bool arg(const se::Value &v, double *out) {
    *out = v.toDouble();
    return true;
}
bool arg(const se::Value &v, std::string *out);

// A text argument: its string keeps its storage for the text arguments of later calls, so that
// converting a name allocates nothing once a buffer has grown to the names' length. Buffers are
// taken and given back as the calls converting them begin and end; a long one is not kept.
class Text {
public:
    Text();
    ~Text();
    Text(const Text &) = delete;
    Text &operator=(const Text &) = delete;
    std::string &text() { return _text; }

private:
    std::string _text;
};
inline bool arg(const se::Value &v, Text *out) { return arg(v, &out->text()); }

// A script function native code keeps: undefined and null give none (undefined); a callable
// object is kept; anything else is refused.
bool callableFrom(const se::Value &v, se::Value *fn);
// Calls such a function with `self` as `this` (null: undefined). What it throws ends in the call
// (reported as uncaught): the native code running it and the script that called that code go
// on. False when the function threw; `result` is then left as it was.
bool callKept(const se::Value &fn, const se::ValueList &args, se::Object *self, se::Value *result = nullptr);

// Raw data: an ArrayBuffer, a typed array's viewed bytes or a native data holder's bytes.
struct RawView {
    const uint8_t *data{nullptr};
    size_t length{0};
};
bool arg(const se::Value &v, RawView *out);
// The native data holder a script object carries; null for any other value.
const JSBNativeDataHolder *dataHolderOf(const se::Value &v);
// A fixed number of elements copied out of raw data; shorter data fails.
bool rawCopy(const se::Value &v, void *to, size_t bytes);
template <size_t N>
struct Floats {
    float v[N];
};
template <size_t N>
struct Bytes {
    uint8_t v[N];
};
template <size_t N>
bool arg(const se::Value &v, Floats<N> *out) {
    return rawCopy(v, out->v, sizeof(out->v));
}
template <size_t N>
bool arg(const se::Value &v, Bytes<N> *out) {
    return rawCopy(v, out->v, sizeof(out->v));
}

// Whether an object native code handed out still exists. A module whose objects can end while
// script or a record names them declares, in the namespace of each class (found by
// argument-dependent lookup), `pointeeAlive(const T *)` by address and
// `pointeeAlive(const T *, uint32_t id)` with `pointeeId(const T *)`, so that a newer object at the
// address of an ended one is not taken for it; neither may read at the address of an ended object.
// `pointeeEndings(const T *)` counts the objects of the module ended so far: while it stays the
// same, no look-up is needed.
inline bool pointeeAlive(const void * /*object*/) { return true; }

// The objects converted for one call. Script runs inside conversions (getters, proxies, array
// elements) and may let go of an object converted before, collect it, end it, or end the
// receiver itself. So every script object a body converts (an argument, a member of a record
// literal, an element of a list) is held here until the call returns: rooted, unless it is an
// argument of the call itself, which the call's own handle holds. After all conversions the body
// asks whether each one still carries the native object it was converted into (for every class)
// and, for classes that declare it, whether that object is still the one it was (by id); then it
// reads its receiver and calls. Bodies nest (a getter may call another bound function).
class ConvertedObjects {
public:
    ConvertedObjects() : _outer(enter(this)) {}
    ~ConvertedObjects() {
        enter(_outer);
        if (_rooted) release();
    }
    ConvertedObjects(const ConvertedObjects &) = delete;
    ConvertedObjects &operator=(const ConvertedObjects &) = delete;

    // A body whose conversions run no script (values and bound objects only) holds nothing: no
    // object can end between its conversions and its call. What those conversions meet is not
    // recorded in a call around it either (a getter's script calling it), whose checks are of
    // what that call converted.
    class Unheld {
    public:
        Unheld() : _outer(enter(nullptr)) {}
        ~Unheld() { enter(_outer); }
        Unheld(const Unheld &) = delete;
        Unheld &operator=(const Unheld &) = delete;

    private:
        ConvertedObjects *_outer;
    };

    // Records the script object `from` was, converted into `native`, in the innermost call
    // converting: held while the call lasts, checked after its conversions.
    template <typename T>
    static void converted(const se::Value &from, se::Object *script, const T *native) {
        ConvertedObjects *innermost = current();
        if (!innermost) return;
        if constexpr (TRACKED<T>) {
            if (native) {
                innermost->add(script, native, &stillAlive<T>, pointeeEndings(native), pointeeId(native),
                               !from.isCallArgument());
                return;
            }
        }
        innermost->add(script, native, nullptr, 0, 0, !from.isCallArgument());
    }
    // Records an object a converted record's field names (it has no script object of its own).
    template <typename T>
    static void note(const T *object) {
        if constexpr (TRACKED<T>) {
            if (auto *innermost = current(); innermost && object) {
                innermost->add(nullptr, object, &stillAlive<T>, pointeeEndings(object), pointeeId(object), false);
            }
        }
    }
    // Holds the script object of a bound record `from` was, carrying `native`.
    static void hold(const se::Value &from, se::Object *script, const void *native) {
        if (auto *innermost = current()) innermost->add(script, native, nullptr, 0, 0, !from.isCallArgument());
    }
    // Whether every object recorded still carries the native object it was converted into and,
    // for classes that declare it, is still the object it was; logs the first that is not.
    bool alive(const char *file, int line, const char *name) const;
    // A member that stores what it was given and declares the receiver's script object as its
    // hold (`hold = "script"`): the script objects converted for this call are kept in the
    // receiver's hidden property `key`, replacing what it kept before, or, for a member that adds
    // (`adding`), joining it.
    void keepIn(se::State &s, const char *key, bool adding) const;
    // The same kept in a native store instead (the receiver's own script object is not kept).
    void keepIn(se::State &s, se::ScriptObjectStore &store) const;

    // A list refused for its length in the innermost call converting, then each record field
    // it lay in as the failure climbs out; forgotten when an outer list tolerates the failure.
    static void listTooLong(uint32_t length);
    static void failedInField(const char *key);
    static void forgetRefusal();
    // The failure of argument `index` (from 0): the conversion-failure pair, and when a list was
    // too long, a line naming the argument, its field and the limit.
    bool argumentFailed(const char *file, int line, const char *name, size_t index);

private:
    // One converted object. `script` is null for an object only a record's field named; `alive`
    // is null for classes that declare no look-up.
    struct Entry {
        se::Object *script;
        const void *native;
        bool (*alive)(const Entry &);
        uint64_t endings;
        uint32_t id;
        bool rooted;
    };
    template <typename T>
    static constexpr bool TRACKED = requires(const T *object) {
        pointeeAlive(object, pointeeId(object)) && pointeeEndings(object) == 0;
    };
    template <typename T>
    static bool stillAlive(const Entry &entry) {
        const auto *object = static_cast<const T *>(entry.native);
        return pointeeEndings(object) == entry.endings || pointeeAlive(object, entry.id);
    }
    // A script object read while converting (not an argument of the call, which the call's own
    // handle holds) is rooted until the call returns.
    // The fields are written straight into the entry's place: an entry built on the stack and
    // passed by value was read back before its stores had landed, a stall on every argument.
    void add(se::Object *script, const void *native, bool (*alive)(const Entry &), uint64_t endings, uint32_t id,
             bool root) {
        Entry &entry = _count < INLINE ? _inline[_count] : _more.emplace_back();
        entry.script = script;
        entry.native = native;
        entry.alive = alive;
        entry.endings = endings;
        entry.id = id;
        entry.rooted = false;
        ++_count;
        if (root && script) rootScript(entry);
    }
    void rootScript(Entry &entry);
    void release();
    template <typename Fn>
    void forEach(Fn &&fn) const {
        for (size_t i = 0; i < _count && i < INLINE; ++i) fn(_inline[i]);
        for (const Entry &entry : _more) fn(entry);
    }

    static constexpr size_t INLINE = 8; // most calls name a few objects: no allocation for them
    // Behind functions: the undefined-behaviour sanitizer took stores to a class-static
    // thread_local made from generated modules for stores through null. `enter` makes `inner`
    // the innermost and answers the one it replaced.
    static ConvertedObjects *&current();
    static ConvertedObjects *enter(ConvertedObjects *inner);
    ConvertedObjects *_outer;
    Entry _inline[INLINE]; // the first _count (at most INLINE) are set, the rest in _more
    size_t _count{0};
    size_t _rooted{0};
    std::vector<Entry> _more;
    uint32_t _tooLongList{0}; // length of the list refused, 0 for none
    std::string _refusedField;
};

// A pointer to a bound class: undefined and null give null, and so does an object holding no
// native object (a plain object, one whose constructor failed); an object of the class or of a
// class derived from it gives its native object; anything else fails, so another class's native
// object is never taken for this one.
template <typename T>
    requires std::is_class_v<T>
bool arg(const se::Value &v, T **out) {
    if (v.isNullOrUndefined()) {
        *out = nullptr;
        return true;
    }
    if (!v.isObject()) return false;
    se::Object *obj = v.toObject();
    const se::PrivateObjectBase *holder = obj->getPrivateObject();
    if (!holder) {
        *out = nullptr;
        return true;
    }
    // Held as a T: no class look-up needed (the common case, on the path of every draw).
    if (holder->holds(typeid(T))) {
        *out = static_cast<T *>(obj->getPrivateData());
        ConvertedObjects::converted(v, obj, *out);
        return true;
    }
    const se::Class *expected = JSBClassType::findClass<T>(nullptr);
    const se::Class *actual = obj->_getClass();
    if (!expected || !actual || !actual->isKindOf(expected)) return false;
    *out = static_cast<T *>(obj->getPrivateData());
    ConvertedObjects::converted(v, obj, *out);
    return true;
}

// The receiver's native object when the receiver is an object of T's class or of one derived
// from it; null for any other receiver, so a member called on another class's object does
// nothing instead of taking that object for a T.
template <typename T>
T *receiverAs(se::State &s) {
    se::Object *obj = s.receiver();
    if (!obj) return nullptr;
    if (const se::PrivateObjectBase *holder = obj->getPrivateObject(); holder && holder->holds(typeid(T))) {
        return static_cast<T *>(obj->getPrivateData());
    }
    const se::Class *expected = JSBClassType::findClass<T>(nullptr);
    const se::Class *actual = obj->_getClass();
    if (!expected || !actual || !actual->isKindOf(expected)) return nullptr;
    return static_cast<T *>(obj->getPrivateData());
}

template <typename T>
bool arg(const se::Value &v, T *out) {
    if constexpr (std::is_enum_v<T>) {
        *out = static_cast<T>(v.toInt32());
        return true;
    } else {
        return sevalue_to_native(v, out, nullptr);
    }
}

// Results.
inline bool ret(se::Value &to, bool v) {
    to.setBoolean(v);
    return true;
}
template <typename N>
    requires(std::is_arithmetic_v<N> && !std::is_same_v<N, bool>)
inline bool ret(se::Value &to, N v) {
    to.setNumber(static_cast<double>(v));
    return true;
}
bool ret(se::Value &to, const std::string &v);
bool ret(se::Value &to, const std::vector<std::string> &v);

// Integer kinds: the conversion a declaration names for an integer member (`integers` of a record,
// `integer` of a property, the integer types of `type`, `args` and `ret`). Script gives every kind
// a number; the 32-bit and narrower kinds read back as numbers, int64 and size as numbers (exact up
// to 2^53), uint64 as a big integer (all 64 bits). ENUM is an enumeration's code kept in an
// unsigned field: written as its low 32 bits, read back signed, as enumerations are.
enum class IntKind { INT8, UINT8, INT16, UINT16, INT32, UINT32, INT64, UINT64, SIZE, ENUM };
template <IntKind K>
struct IntKindType;
template <> struct IntKindType<IntKind::INT8> { using type = int8_t; };
template <> struct IntKindType<IntKind::UINT8> { using type = uint8_t; };
template <> struct IntKindType<IntKind::INT16> { using type = int16_t; };
template <> struct IntKindType<IntKind::UINT16> { using type = uint16_t; };
template <> struct IntKindType<IntKind::INT32> { using type = int32_t; };
template <> struct IntKindType<IntKind::UINT32> { using type = uint32_t; };
template <> struct IntKindType<IntKind::INT64> { using type = int64_t; };
template <> struct IntKindType<IntKind::UINT64> { using type = uint64_t; };
template <> struct IntKindType<IntKind::SIZE> { using type = size_t; };
template <> struct IntKindType<IntKind::ENUM> { using type = uint32_t; };
template <IntKind K>
using IntOf = typename IntKindType<K>::type;

// A value of a declared integer kind, read back by that kind's rule.
template <IntKind K>
struct Int {
    IntOf<K> v;
};
template <typename T>
struct IsInt : std::false_type {};
template <IntKind K>
struct IsInt<Int<K>> : std::true_type {};

// An integer, not bool: what must declare its kind.
template <typename T>
inline constexpr bool IS_INTEGER = std::is_integral_v<std::remove_cvref_t<T>> && !std::is_same_v<std::remove_cvref_t<T>, bool>;
// Whether a value of type T is of kind K: its very type, or an enumeration (read through the kind);
// an enumeration's code (ENUM) may also be read from its signed form.
template <IntKind K, typename T>
inline constexpr bool IS_INT_OF = std::is_same_v<std::remove_cvref_t<T>, IntOf<K>> || std::is_enum_v<std::remove_cvref_t<T>> ||
                                  (K == IntKind::ENUM && std::is_same_v<std::remove_cvref_t<T>, int32_t>);
template <IntKind K, typename T>
constexpr Int<K> asInt(const T &value) {
    return {static_cast<IntOf<K>>(value)};
}
template <IntKind K>
inline bool ret(se::Value &to, Int<K> n) {
    if constexpr (K == IntKind::UINT64) {
        to.setUnsignedBigInt(n.v);
    } else if constexpr (K == IntKind::ENUM) {
        to.setInt32(static_cast<int32_t>(n.v));
    } else {
        to.setNumber(static_cast<double>(n.v));
    }
    return true;
}

template <typename T>
    requires(!std::is_arithmetic_v<T>)
bool ret(se::Value &to, const T &v) {
    if constexpr (std::is_enum_v<T>) {
        to.setInt32(static_cast<int32_t>(v));
        return true;
    } else {
        return nativevalue_to_se(v, &to, nullptr);
    }
}

// Holders of objects made by a script constructor; a null object (out of memory) fails.
bool attachFailed(const char *type);
template <typename T>
bool attachShared(se::State &s, T *obj) {
    se::Object *self = s.receiver();
    if (!obj || !self) {
        delete obj;
        return attachFailed(typeid(T).name());
    }
    self->setPrivateObject(new se::SharedPtrPrivateObject<T>(std::shared_ptr<T>(obj)));
    return true;
}

template <typename T>
void recordScriptObject(T *obj, se::Object *scriptObj) {
    if constexpr (std::is_base_of_v<ox::OXObject, T>) obj->setScriptObject(scriptObj);
}

template <typename T>
bool attachIntrusive(se::State &s, T *obj) {
    se::Object *self = s.receiver();
    if (!obj || !self) {
        delete obj;
        return attachFailed(typeid(T).name());
    }
    self->setPrivateObject(new se::OXIntrusivePtrPrivateObject<T>(obj));
    recordScriptObject(obj, self);
    return true;
}

// A native object as its script object: the one recorded in an engine object, else the one
// already made for that pointer and class, else a new one of the class of its dynamic type
// that keeps a reference on counted objects and never deletes others. A new counted object
// runs its class's script "_ctor" unless runCtor is false. An object that has ended since native
// code named it reads as null.
template <typename T>
bool retMutablePtr(se::Value &to, T *from, bool runCtor) {
    if (from && !pointeeAlive(from)) {
        to.setNull();
        return true;
    }
    if constexpr (std::is_base_of_v<ox::OXObject, T>) {
        if (from && from->getScriptObject()) {
            to.setObject(from->getScriptObject());
            return true;
        }
    }
    if constexpr (std::is_base_of_v<ox::RefCounted, T>) {
        if (!from) {
            to.setNull();
            return true;
        }
        se::Class *cls = JSBClassType::findClass<T>(from);
        if (se::Object *existing = se::conversions::findObjectForPtr(from, cls)) {
            to.setObject(existing);
            return true;
        }
        se::Object *obj = cls ? se::Object::createObjectWithClass(cls) : nullptr;
        if (!obj) return false;
        to.setObject(obj, true);
        obj->setPrivateObject(new se::OXIntrusivePtrPrivateObject<T>(from));
        recordScriptObject(from, obj);
        if (runCtor) se::conversions::runScriptCtor(cls, obj);
        return true;
    } else {
        return nativevalue_to_se(from, &to, nullptr);
    }
}
// A record naming an object it only reads (`const T *`) hands out the same script object.
template <typename T>
bool retPtr(se::Value &to, T *from, bool runCtor = true) {
    return retMutablePtr(to, const_cast<std::remove_const_t<T> *>(from), runCtor);
}

// A value record returned by value: a new script object owning a copy (made by `make`, for a
// record that copies in a way of its own).
template <typename T, typename Make>
bool retOwnedMade(se::Value &to, const T &v, Make make) {
    se::Class *cls = JSBClassType::findClass<T>(&v);
    se::Object *obj = cls ? se::Object::createObjectWithClass(cls) : nullptr;
    std::shared_ptr<T> copy = obj ? make(v) : nullptr;
    if (!copy) return false;
    to.setObject(obj, true);
    obj->setPrivateObject(new se::SharedPtrPrivateObject<T>(std::move(copy)));
    se::conversions::runScriptCtor(cls, obj);
    return true;
}
template <typename T>
bool retOwned(se::Value &to, const T &v) {
    return retOwnedMade(to, v, [](const T &from) { return std::shared_ptr<T>(new (std::nothrow) T(from)); });
}


// Where a member declaring `hold = "script"` keeps what it was given: in the store the
// receiver's native object names (`convertedObjectStore()`, null for none), else in the
// receiver's script object (ConvertedObjects::keepIn).
template <typename Self>
void keepConverted(const ConvertedObjects &converted, se::State &s, Self *self, const char *key, bool adding) {
    if constexpr (requires { self->convertedObjectStore(); }) {
        if (se::ScriptObjectStore *store = self->convertedObjectStore()) {
            converted.keepIn(s, *store);
            return;
        }
    }
    converted.keepIn(s, key, adding);
}

// The objects a field names (an object or a list of objects) stay alive while the script object
// holding the field (the receiver's, or another's the call stored into) names them: a hidden
// property per field, under `key`, holds their script objects and is replaced on every write.
// Other fields keep nothing.
void keepObjects(se::Object *holder, const char *key, const se::Value &objects);
inline void keepObjects(se::State &s, const char *key, const se::Value &objects) {
    keepObjects(s.receiver(), key, objects);
}
template <typename T>
inline constexpr bool NAMES_OBJECT = std::is_pointer_v<T> && std::is_class_v<std::remove_pointer_t<T>>;
template <typename T>
struct ListOfObjects : std::false_type {};
template <typename E, typename A>
struct ListOfObjects<std::vector<E, A>> : std::bool_constant<NAMES_OBJECT<E>> {};
// No script runs here (script objects made for the objects skip their "_ctor").
template <typename T>
void keepNamedOn(se::Object *holder, const char *key, const T &field) {
    se::Value held;
    if constexpr (NAMES_OBJECT<T>) {
        if (!field || !retPtr(held, field, false)) held.setNull();
        keepObjects(holder, key, held);
    } else if constexpr (ListOfObjects<T>::value) {
        se::HandleObject array(se::Object::createArrayObject(field.size()));
        if (array.get()) {
            se::Value element;
            for (uint32_t i = 0; i < field.size(); ++i) {
                if (field[i] && retPtr(element, field[i], false)) array->setArrayElement(i, element);
            }
            held.setObject(array.get());
        }
        keepObjects(holder, key, held);
    } else {
        (void)holder, (void)key, (void)field, (void)held;
    }
}
template <typename T>
void keepNamed(se::State &s, const char *key, const T &field) {
    keepNamedOn(s.receiver(), key, field);
}

// A field setter: the value is converted into a copy of the field (what a partial value leaves
// out keeps its value), its objects are checked, and it is stored only if the receiver still
// holds its native object once the conversion (which may run script) is over.
template <typename T>
void assignField(T &to, const T &from) {
    if constexpr (std::is_array_v<T>) {
        for (size_t i = 0; i < std::extent_v<T>; ++i) assignField(to[i], from[i]);
    } else {
        to = from;
    }
}
template <typename T>
struct FieldCopy {
    T value;
};
// The rest of setMember once the value is converted into `copy`.
template <typename Native, typename Owner, typename T>
bool storeMember(se::State &s, T Owner::*member, FieldCopy<T> &copy, bool ok, const char *keptKey, const char *file,
                 int line, const char *name) {
    auto *self = static_cast<Native *>(s.nativeThis());
    if (!self) return ok || conversionFailed(file, line, name);
    if constexpr (std::is_array_v<T>) {
        assignField(self->*member, copy.value);
    } else {
        self->*member = std::move(copy.value);
    }
    // Views into what the field held before (an optional's contents) end with it.
    endViewsIn(&(self->*member), sizeof(T));
    keepNamed(s, keptKey, self->*member);
    return ok || conversionFailed(file, line, name);
}
template <typename Native, typename Owner, typename T, typename Convert>
bool setMember(se::State &s, T Owner::*member, Convert convert, const char *keptKey, const char *file, int line,
               const char *name) {
    const auto *before = static_cast<Native *>(s.nativeThis());
    if (!before) return true;
    FieldCopy<T> copy{};
    assignField(copy.value, before->*member);
    // A failed conversion still stores what it left (a string refused is emptied), as a write in
    // place would.
    if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
        // A number is read from the value alone: no script runs and no object is converted, so
        // there is nothing to hold while it converts or to check afterwards.
        const bool ok = convert(s.argList()[0], &copy.value);
        return storeMember<Native>(s, member, copy, ok, keptKey, file, line, name);
    } else {
        ConvertedObjects converted;
        const bool ok = convert(s.argList()[0], &copy.value);
        if (!converted.alive(file, line, name)) return false;
        return storeMember<Native>(s, member, copy, ok, keptKey, file, line, name);
    }
}

} // namespace ox::bindgen

// The entry points that take the common call straight from V8 name the rules above.
#include "bindings/auto/jsb_direct_entry.h"
