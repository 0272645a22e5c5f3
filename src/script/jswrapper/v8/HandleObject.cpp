#include "script/jswrapper/v8/HandleObject.h"

#include <v8.h>

#include <utility>

#include "script/jswrapper/v8/AutoHandleScope.h"
#include "script/jswrapper/v8/Object.h"
#include "script/jswrapper/v8/ScriptEngine.h"

namespace se {

HandleObject::HandleObject(Object *object) : _obj(object) {
    if (_obj) _obj->root();
}

HandleObject::HandleObject(HandleObject &&other) noexcept : _obj(std::exchange(other._obj, nullptr)) {}

HandleObject::~HandleObject() {
    if (_obj) {
        _obj->unroot();
        _obj->decRef();
    }
}

AutoHandleScope::AutoHandleScope()
    : _scope(ScriptEngine::getInstance() ? ScriptEngine::getInstance()->getIsolate() : v8::Isolate::GetCurrent()) {}

} // namespace se
