#include "2d/ScriptBytes.h"

#include <v8.h>

#include "script/jswrapper/v8/Object.h"
#include "script/jswrapper/v8/ScriptEngine.h"
#include "script/jswrapper/v8/Value.h"

namespace ox {

bool sharedBytesFromScript(const se::Value &value, SharedBytes *out) {
    *out = SharedBytes{};
    if (!value.isObject() || !value.toObject()) return false;
    auto *engine = se::ScriptEngine::getInstance();
    if (!engine || !engine->isValid()) return false;
    v8::HandleScope scope(engine->getIsolate());
    v8::Local<v8::Object> object = value.toObject()->_getJSObject();
    if (object.IsEmpty()) return false;
    v8::Local<v8::ArrayBuffer> buffer;
    size_t offset = 0;
    size_t length = 0;
    if (object->IsArrayBuffer()) {
        buffer = object.As<v8::ArrayBuffer>();
        length = buffer->ByteLength();
    } else if (object->IsArrayBufferView()) {
        auto view = object.As<v8::ArrayBufferView>();
        buffer = view->Buffer();
        offset = view->ByteOffset();
        length = view->ByteLength();
    } else {
        return false;
    }
    std::shared_ptr<v8::BackingStore> store = buffer->GetBackingStore();
    if (!store || length > UINT32_MAX) return false;
    if (offset > store->ByteLength() || length > store->ByteLength() - offset) return false;
    auto *base = static_cast<uint8_t *>(store->Data());
    if (!base && length > 0) return false;
    out->data = base ? base + offset : nullptr;
    out->byteLength = static_cast<uint32_t>(length);
    out->owner = std::move(store);
    return true;
}

} // namespace ox
