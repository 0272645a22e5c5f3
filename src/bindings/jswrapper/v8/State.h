#pragma once

#include "bindings/jswrapper/v8/Value.h"

namespace se {

class Object;

// What one native call from script sees: the native this, the arguments and the result.
class State final {
public:
    State() = default;
    explicit State(Object *thisObject);
    State(Object *thisObject, const ValueList &args);
    ~State();
    State(const State &) = delete;
    State &operator=(const State &) = delete;

    Object *receiver() const { return _thisObject; }
    // The native object attached to the receiver, or null.
    void *nativeThis() const;
    const ValueList &argList() const { return _args ? *_args : EmptyValueArray; }
    Value &result() { return _retVal; }

private:
    Object *_thisObject{nullptr};
    const ValueList *_args{nullptr};
    Value _retVal;
};

} // namespace se
