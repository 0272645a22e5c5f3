#include "bindings/auto/jsb_extension_conversions.h"

#include "bindings/conversions/jsb_conversions_pointer.h"
#include "script/jswrapper/v8/AutoHandleScope.h"

namespace ox::extension {

bool nativevalue_to_se(const ManifestAsset &from, se::Value *to, se::Object * /*ctx*/) {
    if (!to) return false;
    se::HandleObject obj(se::Object::createPlainObject());
    obj->setProperty("md5", se::Value(from.md5));
    obj->setProperty("path", se::Value(from.path));
    obj->setProperty("compressed", se::Value(from.compressed));
    obj->setProperty("size", se::Value(static_cast<double>(from.size)));
    obj->setProperty("downloadState", se::Value(from.downloadState));
    to->setObject(obj);
    return true;
}

bool sevalue_to_native(const se::Value &from, ManifestAsset *to, se::Object * /*ctx*/) {
    if (!to || !from.isObject()) return false;
    se::Object *obj = from.toObject();
    if (const se::Class *cls = obj->_getClass()) {
        const se::Class *expected = JSBClassType::findClass<ManifestAsset>(nullptr);
        if (cls != expected || !obj->getPrivateData()) return false; // another class's object
        *to = *static_cast<ManifestAsset *>(obj->getPrivateData());
        return true;
    }
    ManifestAsset result = *to;
    se::Value v;
    if (obj->getProperty("md5", &v) && !v.isNullOrUndefined() && !bindgen::arg(v, &result.md5)) return false;
    if (obj->getProperty("path", &v) && !v.isNullOrUndefined() && !bindgen::arg(v, &result.path)) return false;
    if (obj->getProperty("compressed", &v) && !v.isNullOrUndefined()) bindgen::arg(v, &result.compressed);
    if (obj->getProperty("size", &v) && !v.isNullOrUndefined()) result.size = v.toFloat();
    if (obj->getProperty("downloadState", &v) && !v.isNullOrUndefined()) result.downloadState = v.toInt32();
    *to = std::move(result);
    return true;
}

} // namespace ox::extension

namespace ox::bindgen {
namespace {

using extension::AssetsManagerEx;

se::Object *scriptObjectOf(AssetsManagerEx *manager) {
    return manager ? se::conversions::findObjectForPtr(manager, JSBClassType::findClass<AssetsManagerEx>(manager))
                   : nullptr;
}

// Calls the function; false (with the result undefined) when there is no engine or it threw.
bool callScript(const se::Value &fn, se::Object *self, const se::ValueList &args, se::Value *result) {
    se::ScriptEngine *engine = se::ScriptEngine::getInstance();
    if (!engine || !engine->isValid()) return false;
    if (!fn.toObject()->call(args, self, result)) {
        engine->clearException();
        result->setUndefined();
        return false;
    }
    return true;
}

// The manager's script object for the compare function: the object under construction while the
// constructor runs (it already compares versions when it loads the local manifest), then the
// object found for the manager, which is looked up at each call since the manager may outlive it.
struct CompareThis {
    se::Object *constructing{nullptr};
    AssetsManagerEx *manager{nullptr};
    se::Object *get() const { return manager ? scriptObjectOf(manager) : constructing; }
};

AssetsManagerEx::VersionCompareHandle versionCompare(const ScriptFunction &f, std::shared_ptr<CompareThis> self) {
    if (!f.fn) return nullptr;
    return [fn = f.fn, self = std::move(self)](const std::string &a, const std::string &b) {
        se::AutoHandleScope scope;
        se::Value result;
        callScript(*fn, self->get(), {se::Value(a), se::Value(b)}, &result);
        return result.isNullOrUndefined() ? 0 : static_cast<int>(result.toInt32());
    };
}

} // namespace

bool sevalue_to_native(const se::Value &from, ScriptFunction *to, se::Object * /*ctx*/) {
    to->fn.reset();
    if (from.isNullOrUndefined()) return true;
    if (!from.isObject() || !from.toObject()->isFunction()) return false;
    to->fn = std::make_shared<se::Value>(from.toObject(), true);
    return true;
}

AssetsManagerEx::VersionCompareHandle versionCompareOf(const ScriptFunction &f, AssetsManagerEx *manager) {
    return versionCompare(f, std::make_shared<CompareThis>(CompareThis{nullptr, manager}));
}

bool attachAssetsManager(se::State &s, const std::string &manifestUrl, const std::string &storagePath,
                         const ScriptFunction &compare) {
    auto self = std::make_shared<CompareThis>(CompareThis{s.receiver(), nullptr});
    auto *manager = new (std::nothrow) AssetsManagerEx(manifestUrl, storagePath, versionCompare(compare, self));
    self->constructing = nullptr;
    self->manager = manager;
    return attachIntrusive(s, manager);
}

AssetsManagerEx::VerifyCallback verifyCallbackOf(const ScriptFunction &f, AssetsManagerEx *manager) {
    if (!f.fn) return nullptr;
    return [fn = f.fn, manager](const std::string &path, const extension::ManifestAsset &asset) {
        se::AutoHandleScope scope;
        se::Value record;
        if (!extension::nativevalue_to_se(asset, &record, nullptr)) return false;
        se::Value result;
        callScript(*fn, scriptObjectOf(manager), {se::Value(path), record}, &result);
        // Only an explicit yes passes a file: true, or a number other than 0.
        if (result.isBoolean()) return result.toBoolean();
        if (result.isNumber()) return result.toDouble() != 0;
        return false;
    };
}

AssetsManagerEx::EventCallback eventCallbackOf(const ScriptFunction &f, AssetsManagerEx *manager) {
    if (!f.fn) return nullptr;
    return [fn = f.fn, manager](extension::EventAssetsManagerEx *event) {
        se::AutoHandleScope scope;
        se::Value object;
        if (!retPtr(object, event)) return;
        se::Value ignored;
        callScript(*fn, scriptObjectOf(manager), {object}, &ignored);
    };
}

} // namespace ox::bindgen
