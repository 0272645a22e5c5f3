#pragma once

#include <v8-function-callback.h>

namespace se {

class Class;
class Object;
class State;

// A binding: false means the call failed (the wrapper logs it).
using NativeFunc = bool (*)(State &);
using FinalizeEntry = void (*)(Object *);

// The generic paths from a V8 callback into a binding; the name is only used in the
// failure message.
void invokeNativeFunction(const v8::FunctionCallbackInfo<v8::Value> &info, NativeFunc fn, const char *name);
void invokeNativeGetter(const v8::FunctionCallbackInfo<v8::Value> &info, NativeFunc fn, const char *name);
void invokeNativeSetter(const v8::FunctionCallbackInfo<v8::Value> &info, NativeFunc fn, const char *name);
void invokeNativeConstructor(const v8::FunctionCallbackInfo<v8::Value> &info, NativeFunc fn, const char *name,
                             FinalizeEntry finalizeEntry, Class *cls);
void invokeNativeFinalizer(Object *obj, NativeFunc fn, const char *name);

} // namespace se

#include "script/jswrapper/v8/CallPath.h"

// Entry points with the V8 callback signature for a binding `bool name(se::State &)`;
// SE_ENTRY(name) names the entry point made for it.
#define SE_ENTRY(funcName) funcName##Registry

// The binding is a template argument of the inline call path (CallPath.h).
#define SE_BIND_FUNC(funcName)                                                              \
    void SE_ENTRY(funcName)(const v8::FunctionCallbackInfo<v8::Value> &v8args) {            \
        ::se::callFunction<funcName>(v8args, #funcName);                                     \
    }
#define SE_BIND_PROP_GET(funcName)                                                          \
    void SE_ENTRY(funcName)(const v8::FunctionCallbackInfo<v8::Value> &v8args) {            \
        ::se::callGetter<funcName>(v8args, #funcName);                                       \
    }
#define SE_BIND_PROP_SET(funcName)                                                          \
    void SE_ENTRY(funcName)(const v8::FunctionCallbackInfo<v8::Value> &v8args) {            \
        ::se::callSetter<funcName>(v8args, #funcName);                                       \
    }
// cls is read at each construction (usually the global that the registrar filled).
#define SE_BIND_CTOR(funcName, cls, finalizeFuncName)                                       \
    void SE_ENTRY(funcName)(const v8::FunctionCallbackInfo<v8::Value> &v8args) {            \
        ::se::invokeNativeConstructor(v8args, funcName, #funcName, SE_ENTRY(finalizeFuncName), cls); \
    }
#define SE_BIND_FINALIZE_FUNC(funcName)                                                     \
    void SE_ENTRY(funcName)(::se::Object * seObj) {                                         \
        if (seObj) ::se::invokeNativeFinalizer(seObj, funcName, #funcName);                 \
    }
