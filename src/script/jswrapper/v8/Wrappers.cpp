#include "script/jswrapper/v8/Wrappers.h"

#include <v8.h>

#include "script/jswrapper/v8/CallPath.h"
#include "script/jswrapper/v8/Class.h"
#include "script/jswrapper/v8/LogWithTag.h"
#include "script/jswrapper/v8/MemberReceiver.h"
#include "script/jswrapper/v8/Object.h"
#include "script/jswrapper/v8/ScriptEngine.h"
#include "script/jswrapper/v8/State.h"
#include "script/jswrapper/v8/Utils.h"

namespace se {

namespace {

class GarbageCollectingScope final {
public:
    GarbageCollectingScope() : _engine(ScriptEngine::getInstance()) {
        if (_engine) _engine->_setGarbageCollecting(true);
    }
    ~GarbageCollectingScope() {
        if (_engine) _engine->_setGarbageCollecting(false);
    }

private:
    ScriptEngine *_engine;
};

using internal::PooledArgs;
using internal::reportFailure;

} // namespace

void internal::reportFailure(const char *name) {
    logWithTag(ox::LogLevel::ERROR, "E/", "[ERROR] Failed to invoke %s\n", name);
}

void internal::reportNoArgList(const char *name) { SE_REPORT_ERROR("out of memory for the arguments of %s", name); }

void invokeNativeFunction(const v8::FunctionCallbackInfo<v8::Value> &info, NativeFunc fn, const char *name) {
    internal::function(info, fn, name);
}

void invokeNativeGetter(const v8::FunctionCallbackInfo<v8::Value> &info, NativeFunc fn, const char *name) {
    internal::getter(info, fn, name);
}

void invokeNativeSetter(const v8::FunctionCallbackInfo<v8::Value> &info, NativeFunc fn, const char *name) {
    internal::setter(info, fn, name);
}

void invokeNativeConstructor(const v8::FunctionCallbackInfo<v8::Value> &info, NativeFunc fn, const char *name,
                             FinalizeEntry finalizeEntry, Class *cls) {
    v8::HandleScope scope(info.GetIsolate());
    PooledArgs args(info);
    if (!args.had(name)) return;
    const ValueList &argList = *args.list();

    // A constructor called as a plain function on an object it made before (Point.call(p)) would
    // wrap that object again: its first native object would be orphaned, and at teardown both
    // bound objects would be found through the one script object.
    if (internal::boundObjectOf(info.This())) {
        SE_REPORT_ERROR("%s: the object is constructed already", name);
        reportFailure(name);
        return;
    }
    Object *thisObject = Object::_createJSObject(cls, info.This());
    if (!thisObject) {
        reportFailure(name);
        return;
    }
    thisObject->_setFinalizeCallback(finalizeEntry);

    State state(thisObject, argList);
    if (!fn(state)) {
        reportFailure(name);
    }

    if (!cls) return;
    if (cls->_isCtorCached()) {
        if (Object *ctor = cls->_getCtor()) ctor->call(argList, thisObject);
    } else {
        Value ctorVal;
        if (thisObject->getProperty("_ctor", &ctorVal, true) && ctorVal.isObject()) {
            cls->_setCtor(ctorVal.toObject());
            ctorVal.toObject()->call(argList, thisObject);
        } else {
            cls->_setCtor(nullptr);
        }
    }
}

void invokeNativeFinalizer(Object *obj, NativeFunc fn, const char *name) {
    GarbageCollectingScope collecting;
    State state(obj);
    if (!fn(state)) {
        reportFailure(name);
    }
}

} // namespace se
