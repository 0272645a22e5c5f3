#pragma once

#include <cstdint>

namespace se {
class Object;
}

namespace ox::bindings {

// Shows a piece of native memory to script as an external ArrayBuffer. The memory stays its
// owner's; destroy() detaches the script buffer, so script that kept it sees 0 bytes instead
// of writing into memory that may be gone.
class NativeMemorySharedToScriptActor final {
public:
    NativeMemorySharedToScriptActor() = default;
    ~NativeMemorySharedToScriptActor() { destroy(); }
    NativeMemorySharedToScriptActor(const NativeMemorySharedToScriptActor &) = delete;
    NativeMemorySharedToScriptActor &operator=(const NativeMemorySharedToScriptActor &) = delete;

    // False (with a log line) when the script engine cannot make the buffer.
    bool initialize(void *memory, uint32_t byteLength);
    void destroy();
    se::Object *getSharedArrayBufferObject() const { return _sharedArrayBufferObject; }

private:
    se::Object *_sharedArrayBufferObject{nullptr};
};

} // namespace ox::bindings
