#include "bindings/auto/jsb_network_conversions.h"

#include <v8-exception.h>
#include <v8-local-handle.h>
#include <v8-object.h>
#include <v8-primitive.h>

#include <typeinfo>

#include <vector>

#include "bindings/auto/jsb_auto_runtime.h"
#include "bindings/auto/jsb_network_auto.h"
#include "bindings/conversions/jsb_conversions_network.h"
#include "script/jswrapper/v8/AutoHandleScope.h"
#include "script/jswrapper/v8/HandleObject.h"
#include "script/jswrapper/v8/LogWithTag.h"
#include "script/jswrapper/v8/PrivateObject.h"
#include "script/jswrapper/v8/ScriptEngine.h"
#include "script/jswrapper/v8/Utils.h"

namespace ox::network {

namespace {

// Header values and hint suffixes: numbers as their text, strings as they are.
bool textOf(const se::Value &v, std::string *out) {
    if (v.isString() || v.isNumber()) {
        *out = v.isString() ? v.toString() : v.toStringForce();
        return true;
    }
    return false;
}

// A script exception thrown inside its scope (a callback, a getter or proxy trap met while
// fields are read) is reported and ends there: native code goes on without a pending exception.
class ReportedCatch {
public:
    ReportedCatch() = default;
    ReportedCatch(const ReportedCatch &) = delete;
    ReportedCatch &operator=(const ReportedCatch &) = delete;
    ~ReportedCatch() {
        if (!_caught.HasCaught()) return;
        v8::HandleScope scope(_isolate);
        se::ScriptEngine::getInstance()->reportException(_isolate, _caught);
    }

private:
    v8::Isolate *_isolate{se::ScriptEngine::getInstance()->getIsolate()};
    v8::TryCatch _caught{_isolate};
};

// Callbacks get a plain record of the task's texts; hidden in it is the task's own script
// object, so that what a callback is handed names the task the downloader runs (abort takes it).
v8::Local<v8::Private> taskLinkKey(v8::Isolate *isolate) {
    return v8::Private::ForApi(isolate, v8::String::NewFromUtf8Literal(isolate, "ox.downloadTask"));
}

// The script object of a task in shared hands: the one script already has (given with a
// reference the caller gives back), else a new one, which lives as long as script holds it, as
// every object the bindings make.
se::Object *scriptObjectOf(const std::shared_ptr<const DownloadTask> &shared, bool *known) {
    auto *native = const_cast<DownloadTask *>(shared.get());
    if (se::Object *found = se::Object::getObjectWithPtr(native)) {
        const se::PrivateObjectBase *holder = found->getPrivateObject();
        *known = true;
        if (holder && holder->getTypeNameKey() == se::TypeNameKey(typeid(DownloadTask))) return found;
        found->decRef();
    }
    *known = false;
    se::Object *made = se::Object::createObjectWithClass(__jsb_ox_network_DownloadTask_class);
    if (made) {
        made->setPrivateObject(new se::SharedPtrPrivateObject<DownloadTask>(std::const_pointer_cast<DownloadTask>(shared)));
    }
    return made;
}

void linkTask(const DownloadTask &task, const se::Value &record) {
    const std::shared_ptr<const DownloadTask> shared = task.weak_from_this().lock();
    if (!shared || !record.isObject()) return; // a refusal's record, made for the call alone
    bool known = false;
    se::Object *own = scriptObjectOf(shared, &known);
    if (!own) return;
    se::ScriptEngine *engine = se::ScriptEngine::getInstance();
    v8::Isolate *isolate = engine->getIsolate();
    (void)record.toObject()->_getJSObject()->SetPrivate(engine->_getContext(), taskLinkKey(isolate), own->_getJSObject());
    if (known) own->decRef();
}

// The holder of the task a callback's record names, or null.
const se::PrivateObjectBase *linkedTaskHolder(se::Object *record) {
    se::ScriptEngine *engine = se::ScriptEngine::getInstance();
    v8::Isolate *isolate = engine->getIsolate();
    v8::Local<v8::Value> linked;
    if (!record->_getJSObject()->GetPrivate(engine->_getContext(), taskLinkKey(isolate)).ToLocal(&linked) ||
        !linked->IsObject()) {
        return nullptr;
    }
    se::Value own;
    se::internal::jsToSeValue(isolate, linked, &own);
    return own.isObject() ? own.toObject()->getPrivateObject() : nullptr;
}

// Calls fn(task, extra...) with this = self inside a handle scope. A throwing callback ends
// only its own call, also when script runs below it (a refusal calls back inside
// createDownloadTask).
template <typename AddArgs>
void callScript(const se::Value &fn, se::Object *self, const DownloadTask &task, size_t argc, AddArgs &&addArgs) {
    se::AutoHandleScope scope;
    const ReportedCatch caught;
    se::ValueList args(argc);
    if (nativevalue_to_se(task, &args[0], nullptr)) {
        linkTask(task, args[0]);
        addArgs(args);
    }
    if (!fn.toObject()->call(args, self)) se::ScriptEngine::getInstance()->clearException();
}

// Objects of bound classes (a task, a downloader …) are no plain records of fields.
bool isOfBoundClass(const se::Object *obj) { return obj->_getClass() != nullptr; }

// The function, rooted for as long as the wrapper holding it lives.
se::Value rootedFunction(const ScriptCallback &cb) { return se::Value(cb.fn.toObject(), true); }

} // namespace

bool sevalue_to_native(const se::Value &v, ScriptCallback *out, se::Object * /*ctx*/) {
    return ox::bindgen::callableFrom(v, &out->fn);
}

bool sevalue_to_native(const se::Value &v, DownloaderHints *out, se::Object * /*ctx*/) {
    if (!v.isObject()) return false;
    se::Object *obj = v.toObject();
    DownloaderHints *bound = nullptr;
    if (ox::bindgen::arg(v, &bound) && bound) {
        *out = *bound;
        return true;
    }
    if (isOfBoundClass(obj)) return false;
    const ReportedCatch caught; // an unreadable key counts as absent
    se::Value value;
    if (obj->getProperty("countOfMaxProcessingTasks", &value) && !value.isNullOrUndefined()) {
        ox::bindgen::arg(value, &out->countOfMaxProcessingTasks);
    }
    if (obj->getProperty("timeoutInSeconds", &value) && !value.isNullOrUndefined()) {
        ox::bindgen::arg(value, &out->timeoutInSeconds);
    }
    if (obj->getProperty("maxFileTaskBytes", &value) && !value.isNullOrUndefined()) {
        ox::bindgen::arg(value, &out->maxFileTaskBytes);
    }
    if (obj->getProperty("tempFileNameSuffix", &value) && !value.isNullOrUndefined()) {
        if (!textOf(value, &out->tempFileNameSuffix)) {
            out->tempFileNameSuffix.clear();
            return false;
        }
    }
    return true;
}

bool sevalue_to_native(const se::Value &v, std::shared_ptr<const DownloadTask> *out, se::Object * /*ctx*/) {
    // Undefined, null and an object holding no native object give no task; the record a
    // callback was handed gives its task.
    const se::PrivateObjectBase *holder = v.isObject() ? v.toObject()->getPrivateObject() : nullptr;
    if (v.isObject() && !holder && !isOfBoundClass(v.toObject())) holder = linkedTaskHolder(v.toObject());
    if (v.isNullOrUndefined() || (v.isObject() && !holder)) {
        out->reset();
        return true;
    }
    if (!holder || holder->getTypeNameKey() != se::TypeNameKey(typeid(DownloadTask)) ||
        !holder->holdsSharedOwnership()) {
        return false;
    }
    *out = static_cast<const se::SharedPtrPrivateObject<DownloadTask> *>(holder)->getSharedPtr();
    return true;
}

DataTaskSuccess dataTaskSuccessCallback(const ScriptCallback &cb, se::Object *self) {
    if (cb.fn.isUndefined()) return nullptr;
    return [fn = rootedFunction(cb), self](const DownloadTask &task, const std::vector<uint8_t> &data) {
        callScript(fn, self, task, 2, [&](se::ValueList &args) {
            se::HandleObject bytes(se::Object::createTypedArray(se::Object::TypedArrayType::UINT8, data.data(), data.size()));
            if (!bytes.isEmpty()) args[1].setObject(bytes);
        });
    };
}

FileTaskSuccess fileTaskSuccessCallback(const ScriptCallback &cb, se::Object *self) {
    if (cb.fn.isUndefined()) return nullptr;
    return [fn = rootedFunction(cb), self](const DownloadTask &task) {
        callScript(fn, self, task, 1, [](se::ValueList &) {});
    };
}

TaskProgress taskProgressCallback(const ScriptCallback &cb, se::Object *self) {
    if (cb.fn.isUndefined()) return nullptr;
    return [fn = rootedFunction(cb), self](const DownloadTask &task, uint32_t received, uint32_t total,
                                           uint32_t expected) {
        callScript(fn, self, task, 4, [&](se::ValueList &args) {
            args[1].setUint32(received);
            args[2].setUint32(total);
            args[3].setUint32(expected);
        });
    };
}

TaskError taskErrorCallback(const ScriptCallback &cb, se::Object *self) {
    if (cb.fn.isUndefined()) return nullptr;
    return [fn = rootedFunction(cb), self](const DownloadTask &task, int32_t code, int32_t internal,
                                           const std::string &text) {
        callScript(fn, self, task, 4, [&](se::ValueList &args) {
            args[1].setInt32(code);
            args[2].setInt32(internal);
            args[3].setString(text);
        });
    };
}

bool retNativeCallback(se::Value & /*to*/, const void * /*callback*/) {
    se::logWithTag(ox::LogLevel::ERROR, "E/", "Can not convert C++ const lambda to JS object");
    return false;
}

bool retHeader(se::Value &to, const std::unordered_map<std::string, std::string> &header) {
    se::HandleObject obj(se::Object::createPlainObject());
    for (const auto &[name, value] : header) obj->setProperty(name.c_str(), se::Value(value));
    to.setObject(obj);
    return true;
}

bool argHeader(const se::Value &v, std::unordered_map<std::string, std::string> *header) {
    if (!v.isObject() || isOfBoundClass(v.toObject())) return false;
    const ReportedCatch caught; // an unreadable field is skipped
    std::vector<std::string> keys;
    v.toObject()->getAllKeys(&keys);
    for (const auto &key : keys) {
        se::Value value;
        if (!v.toObject()->getProperty(key.c_str(), &value)) continue;
        std::string text;
        (*header)[key] = textOf(value, &text) ? text : std::string();
    }
    return true;
}

} // namespace ox::network
