#pragma once

// The call wrappers' common path, inline: the entry point made for a binding (SE_BIND_FUNC and the
// others, Wrappers.h) runs it with the binding as a template argument, so a call without
// arguments, a getter and a setter reach their binding without a call through the generic
// wrapper or a function pointer. What is rare (running out of memory, a failure's log line) stays
// out of line.
#include <v8-function-callback.h>

#include <cstdint>

#include "script/jswrapper/v8/MemberReceiver.h"
#include "script/jswrapper/v8/State.h"
#include "script/jswrapper/v8/Utils.h"
#include "script/jswrapper/v8/Value.h"
#include "script/jswrapper/v8/Wrappers.h"

namespace se {
namespace internal {

// An argument list from the pool for the length of one call; left holding only Undefined. Forced
// inline, as the argument conversion below: a setter's whole path is this and its binding.
class PooledArgs final {
public:
    [[gnu::always_inline]] explicit PooledArgs(uint32_t argc) : _list(gValueArrayPool.get(argc, _needDelete)) {
        ++gValueArrayPool.depth;
    }
    [[gnu::always_inline]] ~PooledArgs() {
        --gValueArrayPool.depth;
        if (!_list) return;
        for (Value &v : *_list) {
            v.clearCallArgument();
        }
        if (_needDelete) delete _list;
    }
    PooledArgs(const PooledArgs &) = delete;
    PooledArgs &operator=(const PooledArgs &) = delete;

    ValueList *list() const { return _list; }

private:
    bool _needDelete{false};
    ValueList *_list;
};

void reportFailure(const char *name);
void reportNoArgList(const char *name);

// The binding run on the call's state, its result handed back to script.
template <NativeFunc fn>
[[gnu::always_inline]] inline void callBinding(const v8::FunctionCallbackInfo<v8::Value> &info, const char *name,
                                               State &state) {
    if (!fn(state)) reportFailure(name);
    // Most bindings return nothing: that case needs no look at the other kinds.
    if (state.result().isUndefined()) {
        info.GetReturnValue().SetUndefined();
    } else {
        setReturnValueInline(state.result(), info);
    }
}

} // namespace internal

// The entry points' bodies. V8 runs every callback inside a handle scope of its own, so none opens
// one. A function called with arguments converts them into a pooled list (invokeNativeFunction).

template <NativeFunc fn>
inline void callFunction(const v8::FunctionCallbackInfo<v8::Value> &info, const char *name) {
    if (info.Length() != 0) {
        invokeNativeFunction(info, fn, name);
        return;
    }
    // Nothing to convert: the binding sees the shared empty list, and no pooled one is taken.
    State state(internal::memberReceiver(info));
    internal::callBinding<fn>(info, name, state);
}

template <NativeFunc fn>
inline void callGetter(const v8::FunctionCallbackInfo<v8::Value> &info, const char *name) {
    State state(internal::memberReceiver(info));
    if (!fn(state)) internal::reportFailure(name);
    internal::setReturnValueInline(state.result(), info);
}

template <NativeFunc fn>
inline void callSetter(const v8::FunctionCallbackInfo<v8::Value> &info, const char *name) {
    v8::Isolate *isolate = info.GetIsolate();
    internal::PooledArgs args(1);
    if (!args.list()) {
        internal::reportNoArgList(name);
        return;
    }
    internal::jsToSeArgInline(isolate, info.Length() > 0 ? info[0] : v8::Undefined(isolate).As<v8::Value>(),
                              (*args.list())[0]);
    State state(internal::memberReceiver(info), *args.list());
    if (!fn(state)) internal::reportFailure(name);
}

} // namespace se
