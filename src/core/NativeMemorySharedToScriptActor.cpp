#include "core/NativeMemorySharedToScriptActor.h"

#include "base/Log.h"
#include "script/jswrapper/v8/Object.h"
#include "script/jswrapper/v8/ScriptEngine.h"

namespace ox::bindings {

bool NativeMemorySharedToScriptActor::initialize(void *memory, uint32_t byteLength) {
    destroy();
    auto *engine = se::ScriptEngine::getInstance();
    OX_FAIL_IF(!engine || !engine->isValid(), false,
               "NativeMemorySharedToScriptActor: no running script engine to share memory with");
    // The script engine never frees the memory: its owner does.
    se::Object *object = se::Object::createExternalArrayBufferObject(memory, byteLength, [](void *, size_t, void *) {});
    OX_FAIL_IF(!object, false,
               "NativeMemorySharedToScriptActor: the script engine could not share %u bytes", byteLength);
    object->root();
    _sharedArrayBufferObject = object;
    return true;
}

void NativeMemorySharedToScriptActor::destroy() {
    if (!_sharedArrayBufferObject) return;
    auto *engine = se::ScriptEngine::getInstance();
    if (engine && engine->isValid()) {
        _sharedArrayBufferObject->detachArrayBuffer();
        _sharedArrayBufferObject->unroot();
    }
    _sharedArrayBufferObject->decRef();
    _sharedArrayBufferObject = nullptr;
}

} // namespace ox::bindings
