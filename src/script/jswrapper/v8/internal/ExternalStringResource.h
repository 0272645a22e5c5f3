#pragma once

#include <v8-primitive.h>

#include <string>
#include <utility>

namespace se::internal {

// UTF-16 text that V8 reads in place instead of copying it.
class ExternalStringResource final : public v8::String::ExternalStringResource {
public:
    explicit ExternalStringResource(std::u16string &&text) : _text(std::move(text)) {}
    ~ExternalStringResource() override = default;

    const uint16_t *data() const override { return reinterpret_cast<const uint16_t *>(_text.data()); }
    size_t length() const override { return _text.length(); }
    void Dispose() override { delete this; }

    // Gives the characters back early, once V8 no longer reads them.
    void freeMemory() {
        _text.clear();
        _text.shrink_to_fit();
    }

private:
    std::u16string _text;
};

} // namespace se::internal
