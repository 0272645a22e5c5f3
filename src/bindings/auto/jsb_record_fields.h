#pragma once

// Value records in script: the fields of a record read and written in place, the object-literal
// conversion that fills a record from a script object, and lists of records or numbers. The
// generated record classes name only readField, writeField and recordFrom; everything that
// depends on a field's type is chosen here once.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <v8-container.h>
#include <v8-context.h>
#include <v8-isolate.h>
#include <v8-local-handle.h>
#include <v8-object.h>

#include "bindings/auto/jsb_auto_runtime.h"
#include "bindings/auto/jsb_views.h"
#include "bindings/conversions/jsb_conversions_rules.h"
#include "script/jswrapper/v8/HandleObject.h"

namespace ox::bindgen {

// Longest script array taken as a list: a longer (usually sparse) array is refused instead of
// driving an allocation and a loop by a length script chose.
inline constexpr uint32_t MAX_LIST_LENGTH = 1U << 20;

template <typename T>
struct IsVector : std::false_type {};
template <typename E, typename A>
struct IsVector<std::vector<E, A>> : std::true_type {};

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

// A module's own conversion of a field type that the rules here do not cover (maps, variants,
// typed-array holders): its own `FieldConversion<T>` with `static bool write(const se::Value &, T *)` and
// `static bool read(se::Value &, const T &)`, declared before the module's generated code.
template <typename T>
struct FieldConversion {};
template <typename T>
concept HAS_FIELD_CONVERSION = requires(const se::Value &v, se::Value &to, T *field) {
    FieldConversion<T>::write(v, field);
    FieldConversion<T>::read(to, *field);
};
// A conversion whose read hands out views into the field (its entries stay the receiver's):
// `static bool readIn(se::State &, T *)`, which reads with the call's receiver as the owner.
template <typename T>
concept READS_IN_PLACE = requires(se::State &s, T *field) { FieldConversion<T>::readIn(s, field); };

// A field's value type, an optional's value type for an optional field.
template <typename T>
struct Unoptional {
    using type = T;
};
template <typename T>
struct Unoptional<std::optional<T>> {
    using type = T;
};
// An integer field (or an optional one): its declaration names its kind (IntKind).
template <typename T>
inline constexpr bool IS_INTEGER_FIELD = IS_INTEGER<typename Unoptional<T>::type>;
template <IntKind K, typename T>
inline constexpr bool IS_INT_FIELD_OF = IS_INT_OF<K, typename Unoptional<T>::type>;
// An integer field read by its declared kind; an unset optional reads as undefined.
template <IntKind K, typename T>
bool readIntegerField(se::Value &to, const T &field) {
    if constexpr (IsOptional<T>::value) {
        if (!field) {
            to.setUndefined();
            return true;
        }
        return ret(to, asInt<K>(*field));
    } else {
        return ret(to, asInt<K>(field));
    }
}

template <typename T>
inline constexpr bool IS_RECORD = std::is_class_v<T> && !std::is_same_v<T, std::string> && !IsVector<T>::value &&
                                  !IsOptional<T>::value && !HAS_FIELD_CONVERSION<T>;
// A field naming a bound object (the record takes no reference on it).
template <typename T>
inline constexpr bool IS_OBJECT_POINTER = std::is_pointer_v<T> && std::is_class_v<std::remove_pointer_t<T>>;

// A field's objects, deeply: pointers, lists of them and records (each record's generated
// recordAlive). Each one found alive counts as converted for the call converting, if any.
template <typename T>
bool alive(const T &field) {
    if constexpr (IS_OBJECT_POINTER<T>) {
        if (!field) return true;
        if (!pointeeAlive(field)) return false;
        ConvertedObjects::note(field);
        return true;
    } else if constexpr (IsOptional<T>::value) {
        return !field || alive(*field);
    } else if constexpr (IsVector<T>::value) {
        for (const auto &element : field) {
            if (!alive(element)) return false;
        }
        return true;
    } else if constexpr (requires { recordAlive(field); }) {
        return recordAlive(field); // records of modules that name no objects have none
    } else {
        return true;
    }
}
bool staleRecord(const char *typeName);

// Opaque native handles (`void *` fields): script sees only ids that native code issued
// (jsb_native_handles.h), never addresses.
bool issuedHandleFrom(const se::Value &v, void **out);
bool retIssuedHandle(se::Value &to, void *handle);
// A handle field refuses every number native code did not issue: its declaration says so.
template <typename T>
inline constexpr bool IS_HANDLE_FIELD = std::is_same_v<typename Unoptional<T>::type, void *>;

// The script kind of a field's values, as writeField converts them (the argument kinds of the
// declarations: integer, number, flag, text, object, objects, numbers, record, records, handle,
// any), for the tests that give every field the values of its kind.
template <typename T>
constexpr const char *fieldKind() {
    if constexpr (HAS_FIELD_CONVERSION<T>) {
        return "any";
    } else if constexpr (IsOptional<T>::value) {
        return fieldKind<typename T::value_type>();
    } else if constexpr (IsVector<T>::value) {
        using E = typename T::value_type;
        if constexpr (IS_OBJECT_POINTER<E>) return "objects";
        if constexpr (std::is_arithmetic_v<E> || std::is_enum_v<E>) return "numbers";
        return "records";
    } else if constexpr (IS_OBJECT_POINTER<T>) {
        return "object";
    } else if constexpr (std::is_same_v<T, void *>) {
        return "handle";
    } else if constexpr (std::is_same_v<T, bool>) {
        return "flag";
    } else if constexpr (std::is_same_v<T, std::string>) {
        return "text";
    } else if constexpr (std::is_enum_v<T> || std::is_integral_v<T>) {
        return "integer";
    } else if constexpr (std::is_floating_point_v<T>) {
        return "number";
    } else if constexpr (IS_RECORD<T>) {
        return "record";
    } else {
        return "any"; // fixed arrays, module types
    }
}

// The array elements of a script list, after the checks every list conversion makes: null and
// undefined give an empty list; anything but an array (or a proxy of one) of at most
// MAX_LIST_LENGTH elements is refused with the warning. For ARRAY, `*array` is the array (a
// proxy's target) in the caller's handle scope.
enum class ListKind { EMPTY, ARRAY, REFUSED };
ListKind listOf(const se::Value &v, v8::Local<v8::Array> *array, uint32_t *length);
void listElementFailed(const char *typeName, uint32_t index);

// The receiver's owner of a member view: a shared share of the record the receiver holds, so a
// view keeps its record alive; empty when the receiver does not own its record. The receiver may
// be of a class derived from Owner's (a light's colour read through a spot light): its holder
// keeps the whole object, of which the share points at the Owner part.
template <typename Owner>
std::shared_ptr<Owner> ownerOf(se::State &s) {
    se::Object *self = s.receiver();
    se::PrivateObjectBase *holder = self ? self->getPrivateObject() : nullptr;
    if (!holder) return {};
    if (!holder->holds(typeid(Owner))) {
        const se::Class *expected = JSBClassType::findClass<Owner>(nullptr);
        const se::Class *actual = self->_getClass();
        if (!expected || !actual || !actual->isKindOf(expected)) return {};
    }
    auto *owner = static_cast<Owner *>(self->getPrivateData());
    if (!owner) return {};
    if (auto shared = holder->sharedOwner()) return std::shared_ptr<Owner>(std::move(shared), owner);
    // A counted engine object held by reference: the view takes a reference of its own.
    if constexpr (std::is_base_of_v<RefCounted, Owner>) {
        return std::static_pointer_cast<Owner>(keepAlive(owner));
    }
    return {};
}

// A script value read straight from V8 while a record or list is converted: a plain object (one
// that no bound object stands for) is read in place, without a native handle of its own.
bool isPlainObject(v8::Local<v8::Value> value);
// The value as a se::Value, for the conversions that take one (objects are held as any value
// read from script is).
void scriptValue(v8::Local<v8::Value> value, se::Value *out);

// A plain script object read as a record: each key is read once, by its name made once per engine,
// without first asking whether the object has it (absent reads as undefined). Lives within one
// conversion, inside its handle scope.
class Literal {
public:
    Literal(v8::Local<v8::Context> context, v8::Local<v8::Object> object) : _context(context), _object(object) {}
    // The key's value converted into the field; absent, undefined and null leave it as it is.
    template <typename T>
    bool field(const se::PropertyName &key, T *field) const;
    v8::Local<v8::Context> context() const { return _context; }

private:
    v8::Local<v8::Context> _context;
    v8::Local<v8::Object> _object;
};

// The generated reader of a record's keys, `literalFields(const Literal &, T *)` (found by
// argument-dependent lookup): a record without one (a module's own conversion) is read from its
// se::Value.
template <typename T>
concept HAS_LITERAL_FIELDS = requires(const Literal &from, T *to) { literalFields(from, to); };

template <typename T>
bool writeField(const se::Value &v, T *field);

// A value read from a literal or a list converted into a field: a nested record from a plain
// object through its key reader, anything else through writeField.
template <typename T>
bool writeMember(v8::Local<v8::Context> context, v8::Local<v8::Value> value, T *field) {
    if constexpr (IS_RECORD<T> && HAS_LITERAL_FIELDS<T>) {
        if (isPlainObject(value)) return literalFields(Literal(context, value.template As<v8::Object>()), field);
    }
    se::Value v;
    if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
        // A number or a flag, most keys of small records: the value scriptValue would make, made
        // in place without asking V8 for the isolate and the kind again.
        if (directPrimitive(value, &v)) return writeField(v, field);
    }
    scriptValue(value, &v);
    return writeField(v, field);
}

template <typename T>
bool Literal::field(const se::PropertyName &key, T *field) const {
    v8::Local<v8::Value> value;
    if (!se::Object::readMemberIn(_context, _object, key, &value)) return true;
    if (writeMember(_context, value, field)) return true;
    ConvertedObjects::failedInField(key.c_str());
    return false;
}

// A bound object of the record's class (or derived) copied whole; an object bound to another
// class, or naming objects that no longer exist, fails and leaves `out` as it was.
template <typename T>
bool boundRecordFrom(const se::Value &v, se::Object *obj, T *out) {
    const se::Class *expected = JSBClassType::findClass<T>(nullptr);
    const se::Class *actual = obj->_getClass();
    auto *from = static_cast<T *>(obj->getPrivateData());
    if (!expected || !actual || !actual->isKindOf(expected) || !from) return false;
    if (!recordAlive(*from)) return staleRecord(typeid(T).name());
    // The record's script object keeps what its fields name: held while the call lasts.
    ConvertedObjects::hold(v, obj, from);
    if (from != out) *out = *from;
    return true;
}

// Object literal to record: a bound object as above, a plain object fills the fields through its
// key reader; anything else fails and leaves `out` as it was.
template <typename T>
    requires HAS_LITERAL_FIELDS<T>
bool recordFrom(const se::Value &v, T *out) {
    if (!v.isObject()) return false;
    v8::Isolate *isolate = v8::Isolate::GetCurrent();
    v8::HandleScope scope(isolate);
    v8::Local<v8::Object> object;
    if (v.isBorrowed()) {
        object = se::borrowedHandle(v).As<v8::Object>(); // a plain object passed to the call
    } else {
        se::Object *obj = v.toObject();
        if (!obj) return false;
        if (obj->getPrivateObject()) return boundRecordFrom(v, obj, out);
        object = obj->_getJSObject();
    }
    return literalFields(Literal(isolate->GetCurrentContext(), object), out);
}

// The same for a record a module converts itself: `fields(object, out)` reads the keys.
template <typename T, typename Fields>
bool recordFrom(const se::Value &v, T *out, Fields fields) {
    if (!v.isObject()) return false;
    se::Object *obj = v.toObject();
    if (obj->getPrivateObject()) return boundRecordFrom(v, obj, out);
    return fields(obj, out);
}

// One key of an object literal read through its se::Object (a module's own record conversions):
// absent, undefined and null leave the field as it is.
template <typename T>
bool literalField(se::Object *obj, const char *key, T *field) {
    se::Value v;
    if (!obj->getProperty(key, &v) || v.isNullOrUndefined()) return true;
    if (writeField(v, field)) return true;
    ConvertedObjects::failedInField(key);
    return false;
}

// One element of a script list being converted, in the handle scope of its conversion.
struct ListElement {
    v8::Local<v8::Context> context;
    v8::Local<v8::Value> handle;
    bool isNullOrUndefined() const { return handle->IsNullOrUndefined(); }
    template <typename T>
    bool into(T *field) const {
        return writeMember(context, handle, field);
    }
    void value(se::Value *out) const { scriptValue(handle, out); }
};

// The elements of a script array converted one by one into `result`, resized to the array's
// length: `element(e, index)` returning false stops the conversion (REFUSED), with e a
// ListElement or, for the conversions that take one, a se::Value. Null and undefined give EMPTY;
// what listOf refuses gives REFUSED. Each element's handles end with it, so a long list does not
// pile them up.
template <typename E, typename Element>
ListKind convertList(const se::Value &v, std::vector<E> *result, Element element) {
    v8::Isolate *isolate = v8::Isolate::GetCurrent();
    v8::HandleScope scope(isolate);
    v8::Local<v8::Array> array;
    uint32_t length = 0;
    const ListKind kind = listOf(v, &array, &length);
    if (kind != ListKind::ARRAY) return kind;
    try {
        result->resize(length);
    } catch (const std::bad_alloc &) {
        return ListKind::REFUSED;
    }
    const v8::Local<v8::Context> context = isolate->GetCurrentContext();
    se::Value read;
    for (uint32_t i = 0; i < length; ++i) {
        v8::HandleScope each(isolate);
        v8::Local<v8::Value> value;
        if (!array->Get(context, i).ToLocal(&value)) value = v8::Undefined(isolate);
        const ListElement e{context, value};
        if constexpr (std::is_invocable_v<Element &, const ListElement &, uint32_t>) {
            if (!element(e, i)) return ListKind::REFUSED;
        } else {
            e.value(&read);
            if (!element(static_cast<const se::Value &>(read), i)) return ListKind::REFUSED;
        }
    }
    return ListKind::ARRAY;
}

// Array to list, converted in place: elements below the old size keep what a partial element
// object lacks. A record or object element that fails is logged and the rest are still
// converted (a failed object element is left null).
template <typename E>
bool writeList(const se::Value &v, std::vector<E> *out) {
    // A list of numbers also takes a typed array's bytes as its elements.
    if constexpr (se::conversions::NUMBER_LIST_ELEMENT<E>) {
        if (se::conversions::numbersFromTypedArray(v, out)) return true;
    }
    std::vector<E> result(*out);
    const ListKind kind = convertList(v, &result, [&result](const ListElement &element, uint32_t i) {
        if constexpr (IS_RECORD<E>) {
            if (!element.isNullOrUndefined() && !element.into(&result[i])) listElementFailed(typeid(E).name(), i);
        } else if constexpr (IS_OBJECT_POINTER<E>) {
            result[i] = nullptr;
            if (!element.into(&result[i])) listElementFailed(typeid(E).name(), i);
        } else {
            // Numbers always convert; a text or an inner list that is refused is named by its
            // index (and left empty), and the others are still taken.
            if (!element.into(&result[i])) listElementFailed(typeid(E).name(), i);
        }
        return true;
    });
    if (kind == ListKind::REFUSED) return false;
    if (kind == ListKind::EMPTY) result.clear();
    *out = std::move(result);
    return true;
}

// A fixed array of numbers (a cell's four neighbours) from elements 0 to N-1 of an object;
// missing elements read as undefined. Anything but an object is refused.
template <typename E, size_t N>
bool writeFixed(const se::Value &v, E (*out)[N]) {
    if (!v.isObject()) return false;
    se::Value element;
    for (size_t i = 0; i < N; ++i) {
        if (!v.toObject()->getArrayElement(static_cast<uint32_t>(i), &element)) element.setUndefined();
        writeField(element, &(*out)[i]);
    }
    return true;
}

// Setters and literal keys: numbers by the module's rules (enumerations and flags read as
// unsigned 32-bit numbers), records through their object-literal conversion in place.
template <typename T>
bool writeField(const se::Value &v, T *field) {
    if constexpr (HAS_FIELD_CONVERSION<T>) {
        return FieldConversion<T>::write(v, field);
    } else if constexpr (IsOptional<T>::value) {
        // Undefined and null unset it; any other value is converted into a fresh value, which
        // is stored (set) whatever the conversion gave.
        if (v.isNullOrUndefined()) {
            field->reset();
            return true;
        }
        typename T::value_type value{};
        const bool ok = writeField(v, &value);
        *field = std::move(value);
        return ok;
    } else if constexpr (std::is_enum_v<T>) {
        *field = static_cast<T>(v.toUint32());
        return true;
    } else if constexpr (IsVector<T>::value) {
        return writeList(v, field);
    } else if constexpr (std::is_array_v<T>) {
        return writeFixed(v, field);
    } else if constexpr (IS_OBJECT_POINTER<T>) {
        return arg(v, field);
    } else if constexpr (std::is_same_v<T, void *>) {
        return issuedHandleFrom(v, field);
    } else if constexpr (IS_RECORD<T>) {
        return sevalue_to_native(v, field, nullptr);
    } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::string>) {
        return arg(v, field);
    } else if constexpr (std::is_same_v<T, uint64_t>) {
        *field = v.toUint64();
        return true;
    } else if constexpr (std::is_same_v<T, int64_t>) {
        *field = v.toInt64();
        return true;
    } else if constexpr (std::is_signed_v<T> && std::is_integral_v<T>) {
        *field = static_cast<T>(v.toInt32());
        return true;
    } else if constexpr (std::is_integral_v<T>) {
        *field = static_cast<T>(v.toUint32());
        return true;
    } else {
        *field = static_cast<T>(v.toFloat());
        return true;
    }
}

// A list argument (`ox::bindgen::List<E>` in a declaration). Records and numbers convert as a list
// field does; a list of objects is all or nothing: every element must be an object of the
// element's class, so a native call never gets a null or foreign entry from script.
template <typename E>
struct List {
    std::vector<E> items;
    const E *data() const { return items.data(); }
    uint32_t size() const { return static_cast<uint32_t>(items.size()); }
};

// A list of objects of T's class: every element one (or, with `nullsKept`, anything the pointer
// rule reads as none: undefined, null, an object holding no native object, kept as a null
// entry), else the list fails.
template <typename T>
bool objectList(const se::Value &v, std::vector<T *> *out, bool nullsKept) {
    std::vector<T *> result;
    const ListKind kind = convertList(v, &result, [&result, nullsKept](const se::Value &element, uint32_t i) {
        if (arg(element, &result[i]) && (result[i] || nullsKept)) return true;
        listElementFailed(typeid(T).name(), i);
        return false;
    });
    if (kind == ListKind::REFUSED) return false;
    if (kind == ListKind::EMPTY) result.clear();
    *out = std::move(result);
    return true;
}

template <typename E>
bool arg(const se::Value &v, List<E> *out) {
    if constexpr (!IS_OBJECT_POINTER<E>) {
        return writeList(v, &out->items);
    } else {
        return objectList(v, &out->items, false);
    }
}

// An object argument of T's class that must name one: undefined, null and an object holding no
// native object fail like a value of another class, whose native object would be taken for a T.
template <typename T>
struct Present {
    T *ptr{nullptr};
    static constexpr bool NAMES_OBJECTS = true;
};
template <typename T>
bool sevalue_to_native(const se::Value &from, Present<T> *to, se::Object * /*ctx*/ = nullptr) {
    T *ptr = nullptr;
    if (!arg(from, &ptr) || !ptr) return false;
    to->ptr = ptr;
    return true;
}

// A list of objects for a native call that skips null entries: undefined, null and objects
// holding no native object give null entries; any other element must still be an object of the
// element's class.
template <typename E>
struct ListWithNulls {
    static_assert(IS_OBJECT_POINTER<E>, "a list with null entries holds object pointers");
    static constexpr bool NAMES_OBJECTS = true;
    std::vector<E> items;
};

template <typename E>
bool arg(const se::Value &v, ListWithNulls<E> *out) {
    return objectList(v, &out->items, true);
}

// A member record as a view: one script object per member while it lives, reading and writing
// the member in place and keeping its owner alive. A receiver that does not own its record
// (a view handed out by native code) gives an owned copy instead, which cannot dangle.
// A view inside another view carries that view's keys, so ending the outer storage ends it too;
// `storage` (an optional's address) is added when the member lies in storage the owner may clear.
// A class whose objects native code owns and ends at a known moment may declare, in its namespace,
// `unownedViewKey(const T *)`: views into such an object script does not own are noted under that
// key instead of being copies, and the owner ends them (endViewsOf) when it ends the object.
template <typename Owner>
concept HAS_UNOWNED_VIEW_KEY = requires(const Owner *owner) { unownedViewKey(owner); };

template <typename Owner, typename T>
bool readView(se::State &s, Owner *self, T *field, const void *storage = nullptr) {
    se::Class *cls = JSBClassType::findClass<T>(field);
    if (!cls) return false;
    if (se::Object *existing = se::conversions::findObjectForPtr(field, cls)) {
        s.result().setObject(existing);
        return true;
    }
    std::shared_ptr<Owner> owner = ownerOf<Owner>(s);
    const ViewKeys *outer = viewKeysOf(s.receiver());
    ViewKeys keys = outer ? *outer : ViewKeys{};
    if (storage) keys.push_back(storage);
    if (!owner) {
        if constexpr (HAS_UNOWNED_VIEW_KEY<Owner>) {
            keys.push_back(unownedViewKey(self));
            return retView(s.result(), field, std::shared_ptr<void>(), std::move(keys));
        } else {
            (void)self;
            return retOwned(s.result(), *field);
        }
    }
    return retView(s.result(), field, std::shared_ptr<void>(std::move(owner)), std::move(keys));
}

// A member record a native accessor hands out by reference, as a view (readView). An accessor
// that gives a value (a temporary) has no member to view: that does not compile.
template <typename Owner, typename T>
bool readMemberView(se::State &s, Owner *self, const T &member) {
    return readView(s, self, const_cast<T *>(&member));
}
template <typename Owner, typename T>
bool readMemberView(se::State &s, Owner *self, const T &&member) = delete;

// A list as a new array of copies: records become objects owning their copy.
template <typename E>
bool readList(se::Value &to, const std::vector<E> &list) {
    se::HandleObject array(se::Object::createArrayObject(list.size()));
    if (!array.get()) return false;
    se::Value element;
    for (uint32_t i = 0; i < list.size(); ++i) {
        bool ok = false;
        if constexpr (HAS_FIELD_CONVERSION<E>) {
            ok = FieldConversion<E>::read(element, list[i]);
        } else if constexpr (IsVector<E>::value) {
            ok = readList(element, list[i]);
        } else if constexpr (IS_RECORD<E>) {
            ok = retOwned(element, list[i]);
        } else if constexpr (IS_OBJECT_POINTER<E>) {
            ok = alive(list[i]) ? retPtr(element, list[i]) : (element.setNull(), true);
        } else if constexpr (std::is_enum_v<E>) {
            element.setInt32(static_cast<int32_t>(list[i]));
            ok = true;
        } else {
            ok = ret(element, list[i]);
        }
        if (!ok || !array->setArrayElement(i, element)) return false;
    }
    to.setObject(array.get());
    return true;
}

// A member record that script reads as a new plain object rather than a view (a module marks
// such a type before its generated code, e.g. a rectangle that script knows only as numbers).
template <typename T>
inline constexpr bool READ_AS_PLAIN_COPY = false;

// Getters: enumerations and flags as signed 32-bit numbers, 64-bit unsigned fields as big
// integers, records as views, lists as arrays, objects as their script objects, handles as their
// issued ids.
template <typename Owner, typename T>
bool readField(se::State &s, Owner *self, T *field) {
    if constexpr (READS_IN_PLACE<T>) {
        return FieldConversion<T>::readIn(s, field);
    } else if constexpr (HAS_FIELD_CONVERSION<T>) {
        return FieldConversion<T>::read(s.result(), *field);
    } else if constexpr (IsOptional<T>::value) {
        if (!*field) {
            s.result().setUndefined();
            return true;
        }
        if constexpr (IS_RECORD<typename T::value_type>) {
            return readView(s, self, &**field, optionalKey(*field));
        } else {
            return readField(s, self, &**field);
        }
    } else if constexpr (IsVector<T>::value) {
        return readList(s.result(), *field);
    } else if constexpr (std::is_array_v<T>) {
        return readList(s.result(), std::vector<std::remove_extent_t<T>>(std::begin(*field), std::end(*field)));
    } else if constexpr (IS_OBJECT_POINTER<T>) {
        // An object freed since it was set reads as null.
        if (!alive(*field)) {
            s.result().setNull();
            return true;
        }
        return retPtr(s.result(), *field);
    } else if constexpr (std::is_same_v<T, void *>) {
        return retIssuedHandle(s.result(), *field);
    } else if constexpr (IS_RECORD<T> && READ_AS_PLAIN_COPY<T>) {
        return nativevalue_to_se(*field, &s.result(), nullptr);
    } else if constexpr (IS_RECORD<T>) {
        return readView(s, self, field);
    } else if constexpr (std::is_enum_v<T>) {
        s.result().setInt32(static_cast<int32_t>(*field));
        return true;
    } else if constexpr (std::is_same_v<T, uint64_t>) {
        s.result().setUnsignedBigInt(*field); // all 64 bits, as a big integer
        return true;
    } else {
        return ret(s.result(), *field);
    }
}

} // namespace ox::bindgen
