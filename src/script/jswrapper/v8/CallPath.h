#pragma once

// The call wrappers' paths from a V8 callback into a binding, each written once and forced
// inline: into the entry point made for a binding (SE_BIND_FUNC and the others, Wrappers.h),
// where the binding is a constant and so a direct call, and into the out-of-line paths
// (invokeNative*, Wrappers.cpp) that take the binding as a pointer. What is rare (running out of
// memory, a failure's log line) stays out of line.
#include <v8-function-callback.h>

#include <cstdint>

#include "script/jswrapper/v8/MemberReceiver.h"
#include "script/jswrapper/v8/State.h"
#include "script/jswrapper/v8/Utils.h"
#include "script/jswrapper/v8/Value.h"
#include "script/jswrapper/v8/Wrappers.h"

#define OX_CALL_PATH [[gnu::always_inline]] inline

namespace se {
namespace internal {

// A call's arguments, converted into a list from the pool for the length of the call: a binding
// that calls script may be called again inside, so each nesting depth has lists of its own. An
// entry holds nothing between calls: after the call, each entry the conversion left holding
// something (a string, an object, a borrowed handle) is released, so the next call converts into
// empty entries.
void reportFailure(const char *name);
void reportNoArgList(const char *name);

class PooledArgs final {
public:
    // All the call's arguments.
    [[gnu::always_inline]] explicit PooledArgs(const v8::FunctionCallbackInfo<v8::Value> &info)
        : PooledArgs(static_cast<uint32_t>(info.Length())) {
        if (_list) _held = jsToSeArgsInline(info, _list->data());
    }
    // One value (a setter's).
    [[gnu::always_inline]] PooledArgs(v8::Isolate *isolate, v8::Local<v8::Value> value) : PooledArgs(1U) {
        if (_list && jsToSeArgInline(isolate, value, *_list->data())) _held = 1;
    }
    [[gnu::always_inline]] ~PooledArgs() {
        --gValueArrayPool.depth;
        if (!_list) return;
        Value *values = _list->data();
        for (uint32_t i = 0; i < _held; ++i) {
            values[i].releaseCallArgument();
        }
        if (_needDelete) delete _list;
    }
    PooledArgs(const PooledArgs &) = delete;
    PooledArgs &operator=(const PooledArgs &) = delete;

    // Null when there was no memory for the list.
    ValueList *list() const { return _list; }
    // Whether the list was had; when not, says so for the binding `name`.
    [[gnu::always_inline]] bool had(const char *name) const {
        if (_list) return true;
        reportNoArgList(name);
        return false;
    }

private:
    [[gnu::always_inline]] explicit PooledArgs(uint32_t argc) : _list(gValueArrayPool.get(argc, _needDelete)) {
        ++gValueArrayPool.depth;
    }

    bool _needDelete{false};
    uint32_t _held{0};
    ValueList *_list;
};

// V8 runs every callback inside a handle scope of its own, so none of these opens one. The
// receiver's bound object is held (State) while the binding runs: the binding may call script,
// and script may let the object go.

OX_CALL_PATH void runFunction(const v8::FunctionCallbackInfo<v8::Value> &info, NativeFunc fn, const char *name,
                              State &state) {
    if (!fn(state)) reportFailure(name);
    // Most bindings return nothing: that case needs no look at the other kinds.
    if (state.result().isUndefined()) {
        info.GetReturnValue().SetUndefined();
    } else {
        setReturnValueInline(state.result(), info);
    }
}

// Nothing to convert: the binding sees the shared empty list, and no pooled one is taken.
OX_CALL_PATH void functionWithoutArguments(const v8::FunctionCallbackInfo<v8::Value> &info, NativeFunc fn,
                                           const char *name) {
    State state(memberReceiver(info));
    runFunction(info, fn, name, state);
}

OX_CALL_PATH void functionWithArguments(const v8::FunctionCallbackInfo<v8::Value> &info, NativeFunc fn,
                                        const char *name) {
    PooledArgs args(info);
    if (!args.had(name)) return;
    State state(memberReceiver(info), *args.list());
    runFunction(info, fn, name, state);
}

OX_CALL_PATH void function(const v8::FunctionCallbackInfo<v8::Value> &info, NativeFunc fn, const char *name) {
    if (info.Length() != 0) {
        functionWithArguments(info, fn, name);
        return;
    }
    functionWithoutArguments(info, fn, name);
}

OX_CALL_PATH void getter(const v8::FunctionCallbackInfo<v8::Value> &info, NativeFunc fn, const char *name) {
    State state(memberReceiver(info));
    if (!fn(state)) reportFailure(name);
    setReturnValueInline(state.result(), info);
}

// A setter's binding always sees one value: undefined when the call gives none.
OX_CALL_PATH void setter(const v8::FunctionCallbackInfo<v8::Value> &info, NativeFunc fn, const char *name) {
    PooledArgs args(info.GetIsolate(), info[0]);
    if (!args.had(name)) return;
    State state(memberReceiver(info), *args.list());
    if (!fn(state)) reportFailure(name);
}

} // namespace internal

// The entry points' bodies: the binding is a constant, so the call into it is direct.

template <NativeFunc fn>
inline void callFunction(const v8::FunctionCallbackInfo<v8::Value> &info, const char *name) {
    internal::function(info, fn, name);
}

template <NativeFunc fn>
inline void callGetter(const v8::FunctionCallbackInfo<v8::Value> &info, const char *name) {
    internal::getter(info, fn, name);
}

template <NativeFunc fn>
inline void callSetter(const v8::FunctionCallbackInfo<v8::Value> &info, const char *name) {
    internal::setter(info, fn, name);
}

} // namespace se

#undef OX_CALL_PATH
