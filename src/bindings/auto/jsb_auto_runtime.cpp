#include "bindings/auto/jsb_auto_runtime.h"

#include <algorithm>
#include <cstring>

#include "base/Log.h"
#include "base/ProcessLifetime.h"
#include "bindings/auto/JSBNativeDataHolder.h"
#include "bindings/auto/jsb_record_fields.h"
#include "bindings/conversions/jsb_conversions_rules.h"
#include "script/jswrapper/v8/LogWithTag.h"

namespace ox::bindgen {

bool conversionFailed(const char *file, int line, const char *name) {
    if (logEnabled(LogLevel::ERROR)) {
        Log::logMessage(0, LogLevel::ERROR, "jsb: ERROR: File %s: Line: %d, Function: %s\n", file, line, name);
        Log::logMessage(0, LogLevel::ERROR, "Error processing arguments");
    }
    return false;
}

bool refuseStateMember(const char *member, const char *reason) {
    OX_LOGW("%s() from script is ignored: %s", member, reason);
    return true;
}

bool objectGone(const char *file, int line, const char *name) {
    se::logWithTag(LogLevel::ERROR, "[SE_ERROR]", " (%s, %d): %s: an object it was given ended while its arguments were converted",
                   file, line, name);
    return false;
}

namespace {

// The buffers of text arguments not in use, with their storage.
struct SpareTexts {
    static constexpr size_t COUNT = 16;      // enough for the text arguments of nested calls
    static constexpr size_t LONGEST = 1024;  // a longer buffer (a hostile text) is given back
    std::string items[COUNT];
    size_t count{0};
};

SpareTexts &spareTexts() {
    static thread_local SpareTexts spare;
    return spare;
}

} // namespace

Text::Text() {
    if (SpareTexts &spare = spareTexts(); spare.count > 0) _text = std::move(spare.items[--spare.count]);
}

Text::~Text() {
    SpareTexts &spare = spareTexts();
    if (spare.count < SpareTexts::COUNT && _text.capacity() <= SpareTexts::LONGEST) {
        _text.clear();
        spare.items[spare.count++] = std::move(_text);
    }
}

ConvertedObjects *&ConvertedObjects::current() {
    static thread_local ConvertedObjects *innermost = nullptr;
    return innermost;
}

ConvertedObjects *ConvertedObjects::enter(ConvertedObjects *inner) {
    ConvertedObjects *&innermost = current();
    ConvertedObjects *outer = innermost;
    innermost = inner;
    return outer;
}

void ConvertedObjects::rootScript(Entry &entry) {
    entry.script->incRef();
    entry.script->root();
    entry.rooted = true;
    ++_rooted;
}

void ConvertedObjects::release() {
    forEach([](const Entry &entry) {
        if (!entry.rooted) return;
        entry.script->unroot();
        entry.script->decRef();
    });
    _rooted = 0;
}

bool ConvertedObjects::alive(const char *file, int line, const char *name) const {
    for (size_t i = 0; i < _count; ++i) {
        const Entry &entry = i < INLINE ? _inline[i] : _more[i - INLINE];
        // A script object ended by script (its native object taken away) is refused for every class.
        if (entry.script && entry.script->getPrivateData() != entry.native) return objectGone(file, line, name);
        if (entry.alive && !entry.alive(entry)) return objectGone(file, line, name);
    }
    return true;
}

void ConvertedObjects::keepIn(se::State &s, const char *key, bool adding) const {
    se::Object *self = s.receiver();
    if (!self) return;
    se::Object *only = nullptr;
    size_t scripts = 0;
    forEach([&](const Entry &entry) {
        if (!entry.script) return;
        if (!only) only = entry.script;
        ++scripts;
    });
    if (!adding && scripts <= 1) {
        keepObjects(s, key, only && only != self ? se::Value(only) : se::Value::Null);
        return;
    }
    if (scripts == 0) return;
    se::Value existing;
    const bool grows = adding && self->getProperty(key, &existing, true) && existing.isObject() && existing.toObject()->isArray();
    se::HandleObject made(grows ? nullptr : se::Object::createArrayObject(0));
    se::Object *array = grows ? existing.toObject() : made.get();
    if (!array) return;
    uint32_t length = 0;
    if (grows) array->getArrayLength(&length);
    se::Value element;
    // An object added again is kept once: a member called every frame with the same objects
    // keeps what it kept.
    forEach([&](const Entry &entry) {
        se::Object *object = entry.script;
        if (!object || object == self) return;
        for (uint32_t i = 0; i < length; ++i) {
            if (array->getArrayElement(i, &element) && element.isObject() && element.toObject() == object) return;
        }
        array->setArrayElement(length++, se::Value(object));
    });
    if (!grows) keepObjects(s, key, se::Value(array));
}

void ConvertedObjects::keepIn(se::State &s, se::ScriptObjectStore &store) const {
    se::Object *self = s.receiver();
    forEach([&](const Entry &entry) {
        if (entry.script && entry.script != self) store.keep(entry.script);
    });
}

void ConvertedObjects::listTooLong(uint32_t length) {
    if (ConvertedObjects *innermost = current()) {
        innermost->_tooLongList = length;
        innermost->_refusedField.clear();
    }
}

void ConvertedObjects::failedInField(const char *key) {
    ConvertedObjects *innermost = current();
    if (!innermost || innermost->_tooLongList == 0) return;
    innermost->_refusedField.insert(0, innermost->_refusedField.empty() ? std::string(key) : std::string(key) + ".");
}

void ConvertedObjects::forgetRefusal() {
    if (ConvertedObjects *innermost = current()) innermost->_tooLongList = 0;
}

bool ConvertedObjects::argumentFailed(const char *file, int line, const char *name, size_t index) {
    conversionFailed(file, line, name);
    if (_tooLongList != 0) {
        const std::string field = _refusedField.empty() ? std::string() : " (field " + _refusedField + ")";
        se::logWithTag(LogLevel::ERROR, "[SE_ERROR]",
                       " (%s, %d): %s: argument %zu%s is a list of %u elements, more than the %u a list may have", file,
                       line, name, index + 1, field.c_str(), _tooLongList, MAX_LIST_LENGTH);
        _tooLongList = 0;
    }
    return false;
}

void keepObjects(se::Object *holder, const char *key, const se::Value &objects) {
    if (holder) holder->defineOwnProperty(key, objects, true, false, true);
}

bool wrongCount(const char *file, int line, size_t given, size_t expected) {
    se::logWithTag(LogLevel::ERROR, "[SE_ERROR]", " (%s, %d): wrong number of arguments: %d, was expecting %d", file,
                   line, static_cast<int>(given), static_cast<int>(expected));
    return false;
}

bool noOverload(const char *file, int line, size_t given) {
    se::logWithTag(LogLevel::ERROR, "[SE_ERROR]", " (%s, %d): wrong number of arguments: %d", file, line,
                   static_cast<int>(given));
    return false;
}

bool illegalCtor(const char *file, int line, const char *scriptClass) {
    se::logWithTag(LogLevel::ERROR, "[SE_ERROR]", " (%s, %d): Illegal arguments for construction of %s", file, line,
                   scriptClass);
    return false;
}

bool endedWrite(const char *setter) {
    OX_LOGW("%s: the object has been released; the value is not written", setter);
    return true;
}

bool attachFailed(const char *type) {
    se::logWithTag(LogLevel::ERROR, "E/", "out of memory constructing %s", type);
    return false;
}

se::Object *namespaceObject(se::Object *global, const char *name) {
    se::Value value;
    if (global->getProperty(name, &value, true) && value.isObject()) {
        se::Object *ns = value.toObject();
        ns->incRef();
        return ns;
    }
    se::Object *ns = se::Object::createPlainObject();
    if (ns) global->setProperty(name, se::Value(ns));
    return ns;
}

void markBound(se::Class *cls) {
    cls->defineStaticProperty("__isJSB", se::Value(true),
                              static_cast<se::PropertyAttribute>(
                                  static_cast<uint8_t>(se::PropertyAttribute::READ_ONLY) |
                                  static_cast<uint8_t>(se::PropertyAttribute::DONT_ENUM) |
                                  static_cast<uint8_t>(se::PropertyAttribute::DONT_DELETE)));
}

bool constructorOf(se::Object *proto, se::Value *ctor) {
    return proto && proto->getProperty("constructor", ctor) && ctor->isObject();
}

void handWrittenPending(const v8::FunctionCallbackInfo<v8::Value> & /*info*/) {
    OX_LOGE("jsb: a hand-written member was called before its module's manual registrar defined it");
}

void sealMembers(se::Class *cls) {
    se::Object *proto = cls->getProto();
    se::Value ctor;
    if (!proto) return;
    proto->sealMembers();
    if (constructorOf(proto, &ctor)) ctor.toObject()->sealMembers();
}

bool arg(const se::Value &v, bool *out) {
    *out = se::conversions::flagOf(v);
    return true;
}

bool arg(const se::Value &v, std::string *out) { return se::conversions::textOf(v, out); }

const JSBNativeDataHolder *dataHolderOf(const se::Value &v) {
    if (!v.isObject()) return nullptr;
    const se::PrivateObjectBase *holder = v.toObject()->getPrivateObject();
    if (!holder || holder->getTypeNameKey() != se::TypeNameKey(typeid(JSBNativeDataHolder))) return nullptr;
    return static_cast<const JSBNativeDataHolder *>(holder->getRawPointer());
}

bool arg(const se::Value &v, RawView *out) {
    if (!v.isObject()) return false;
    se::Object *obj = v.toObject();
    uint8_t *data = nullptr;
    size_t length = 0;
    if (obj->isArrayBuffer()) {
        obj->getArrayBufferData(&data, &length);
    } else if (obj->isTypedArray()) {
        obj->getTypedArrayData(&data, &length);
    } else if (const JSBNativeDataHolder *dataHolder = dataHolderOf(v)) {
        data = dataHolder->getData();
        length = dataHolder->getLength();
    } else {
        return false;
    }
    out->data = data;
    out->length = data ? length : 0;
    return true;
}

bool rawCopy(const se::Value &v, void *to, size_t bytes) {
    RawView view;
    if (!arg(v, &view) || view.length < bytes) return false;
    std::memcpy(to, view.data, bytes);
    return true;
}

bool ret(se::Value &to, const std::string &v) {
    to.setString(v);
    return true;
}

bool ret(se::Value &to, const std::vector<std::string> &v) {
    se::HandleObject array(se::Object::createArrayObject(v.size()));
    if (!array.get()) return false;
    for (uint32_t i = 0; i < v.size(); ++i) array->setArrayElement(i, se::Value(v[i]));
    to.setObject(array.get());
    return true;
}

bool callableFrom(const se::Value &v, se::Value *fn) {
    if (v.isNullOrUndefined()) {
        fn->setUndefined();
        return true;
    }
    if (!v.isObject() || !v.toObject()->isFunction()) return false;
    *fn = v;
    return true;
}

bool callKept(const se::Value &fn, const se::ValueList &args, se::Object *self, se::Value *result) {
    if (!fn.isObject()) return false;
    return fn.toObject()->call(args, self, result);
}

} // namespace ox::bindgen
