#include "bindings/auto-editor-support/jsb_editor_support_conversions.h"

#include <cmath>
#include <limits>

#include "base/IssuedHandles.h"
#include "bindings/conversions/jsb_conversions_pointer.h"
#include "script/jswrapper/v8/AutoHandleScope.h"
#include "script/jswrapper/v8/LogWithTag.h"
#include "script/jswrapper/v8/ScriptEngine.h"

namespace ox::middleware::bind {

namespace {

void callScript(const se::Value &fn, void *receiver, const se::ValueList &args) {
    se::ScriptEngine *engine = se::ScriptEngine::getInstance();
    if (!engine || !engine->isValid()) return;
    se::AutoHandleScope scope;
    se::Object *self = receiver ? se::conversions::findObjectForPtr(receiver, nullptr) : nullptr;
    se::Value ignored;
    if (!fn.toObject()->call(args, self, &ignored)) engine->clearException();
}

// Script objects of a native object lose it, newest first, until none is left.
void detachScriptObjects(void *native) {
    while (se::Object *obj = se::conversions::findObjectForPtr(native, nullptr)) obj->clearPrivateData(true);
}

} // namespace

bool warnVoidPointer() {
    se::logWithTag(ox::LogLevel::ERROR, "E/", "[warn] failed to convert to void *\n");
    return false;
}

Texture2D::TexParamCallback texParamCallbackOf(const FunctionArg &f, Texture2D *texture) {
    if (!f.fn) return nullptr;
    return [fn = f.fn, texture](int32_t index, uint32_t minFilter, uint32_t magFilter, uint32_t wrapS, uint32_t wrapT) {
        callScript(*fn, texture,
                   {se::Value(index), se::Value(minFilter), se::Value(magFilter), se::Value(wrapS), se::Value(wrapT)});
    };
}

std::function<void()> resizeCallbackOf(const FunctionArg &f, SharedBufferManager *manager) {
    if (!f.fn) return nullptr;
    return [fn = f.fn, manager]() { callScript(*fn, manager, {}); };
}

bool sevalue_to_native(const se::Value &from, RealTextureArg *to, se::Object * /*ctx*/) {
    to->texture = nullptr;
    if (from.isNumber() || from.isBigInt()) {
        const uint64_t id = from.toUint64();
        if (id == 0) return true;
        auto *texture = static_cast<TextureBase *>(issuedHandle(id));
        if (!texture) return warnVoidPointer();
        to->texture = texture;
        return true;
    }
    if (!from.isObject()) return warnVoidPointer();
    return ox::bindgen::arg(from, &to->texture) || warnVoidPointer();
}

bool retRealTexture(se::Value &to, TextureBase *texture) {
    if (!texture) {
        to.setUndefined();
        return true;
    }
    to.setUnsignedBigInt(issueHandle(texture));
    return true;
}

bool attachSharedBufferManager(se::State &s, int32_t type) {
    using Type = se::Object::TypedArrayType;
    if (type <= static_cast<int32_t>(Type::NONE) || type > static_cast<int32_t>(Type::FLOAT64)) {
        se::logWithTag(ox::LogLevel::ERROR, "E/", "SharedBufferManager: %d is no typed-array type", type);
        return false;
    }
    return ox::bindgen::attachShared(s, new SharedBufferManager(static_cast<Type>(type)));
}

bool retArray(se::Value &to, se::Object *array) {
    if (array) {
        to.setObject(array);
    } else {
        to.setNull();
    }
    return true;
}

bool retSubManager(se::State &s, SharedBufferManager *manager) {
    if (!ox::bindgen::retPtr(s.result(), manager)) return false;
    if (s.result().isObject() && s.receiver()) s.result().toObject()->setProperty("__owner", se::Value(s.receiver()));
    return true;
}

int bufferIndex(double position) {
    if (!(position >= 0) || position > static_cast<double>(std::numeric_limits<int>::max())) return -1;
    return static_cast<int>(position);
}

void destroyInstance() {
    MiddlewareManager *manager = MiddlewareManager::peekInstance();
    if (!manager) return;
    detachScriptObjects(&manager->getRenderInfoMgr());
    detachScriptObjects(&manager->getAttachInfoMgr());
    detachScriptObjects(manager);
    MiddlewareManager::destroyInstance();
}

} // namespace ox::middleware::bind
