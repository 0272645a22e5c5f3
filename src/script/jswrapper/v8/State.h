#pragma once

#include "script/jswrapper/v8/Object.h"
#include "script/jswrapper/v8/Value.h"

namespace se {

// What one native call from script sees: the native this, the arguments and the result.
// Lives on the stack of the call wrapper; everything is inline, as it is on every call.
class State final {
public:
    State() = default;
    explicit State(Object *thisObject) : _thisObject(thisObject) {
        if (_thisObject) _thisObject->incRef();
    }
    State(Object *thisObject, const ValueList &args) : State(thisObject) { _args = &args; }
    ~State() {
        if (_thisObject) _thisObject->decRef();
    }
    State(const State &) = delete;
    State &operator=(const State &) = delete;

    Object *receiver() const { return _thisObject; }
    // The native object attached to the receiver, or null.
    void *nativeThis() const { return _thisObject ? _thisObject->getPrivateData() : nullptr; }
    const ValueList &argList() const { return *_args; }
    Value &result() { return _retVal; }

private:
    Object *_thisObject{nullptr};
    const ValueList *_args{&EmptyValueArray};
    Value _retVal;
};

} // namespace se
