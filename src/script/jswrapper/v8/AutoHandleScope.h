#pragma once

#include <v8-local-handle.h>

namespace se {

// A V8 handle scope on the script engine's isolate for the lifetime of this object.
class AutoHandleScope final {
public:
    AutoHandleScope();
    ~AutoHandleScope() = default;
    AutoHandleScope(const AutoHandleScope &) = delete;
    AutoHandleScope &operator=(const AutoHandleScope &) = delete;

private:
    v8::HandleScope _scope;
};

} // namespace se
