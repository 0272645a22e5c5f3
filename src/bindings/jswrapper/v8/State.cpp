#include "bindings/jswrapper/v8/State.h"

#include "bindings/jswrapper/v8/Object.h"

namespace se {

State::State(Object *thisObject) : _thisObject(thisObject) {
    if (_thisObject) _thisObject->incRef();
}

State::State(Object *thisObject, const ValueList &args) : State(thisObject) { _args = &args; }

State::~State() {
    if (_thisObject) _thisObject->decRef();
}

void *State::nativeThis() const { return _thisObject ? _thisObject->getPrivateData() : nullptr; }

} // namespace se
