#pragma once

#include "bindings/auto/GfxScriptTest.h"

namespace ox::test {

// Script over the no-op device, with the native objects behind script values at hand and a
// collection that finalises what script let go of.
class NativeScriptTest : public GfxScriptTest {
protected:
    template <typename T>
    T *nativeOf(const char *script) {
        se::Value v = eval(script);
        return v.isObject() ? static_cast<T *>(v.toObject()->getPrivateData()) : nullptr;
    }
    void collect() {
        engine->garbageCollect();
        engine->garbageCollect();
    }
};

} // namespace ox::test
