#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace ox::urlsession::internal {

// The length a response's Content-Length fields give. A value that is no count of bytes within
// 63 bits, or two that differ, leave the body's length unknown: the transfer fails, as HTTP
// clients fail it, instead of taking whatever bytes come before the close as the whole body.
class ContentLength {
public:
    // A new response (a redirect's or an interim one's successor) begins.
    void reset() { _length = -1; }

    // Notes one field's value (a list of equal counts is one count); false once the length is
    // unusable, with refusal() saying why.
    bool note(std::string_view value) {
        for (;;) {
            const size_t comma = value.find(',');
            if (!noteOne(trim(value.substr(0, comma)))) return false;
            if (comma == std::string_view::npos) return true;
            value.remove_prefix(comma + 1);
        }
    }
    const std::string &refusal() const { return _refusal; }

private:
    static std::string_view trim(std::string_view s) {
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
        return s;
    }
    bool noteOne(std::string_view count) {
        int64_t length = -1;
        const auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), length);
        if (count.empty() || count.front() == '-' || count.front() == '+' || ec != std::errc{} ||
            end != count.data() + count.size()) {
            _refusal = "The response's Content-Length \"" + std::string(count.substr(0, 40)) + "\" is no length.";
            return false;
        }
        if (_length >= 0 && length != _length) {
            _refusal = "The response gives two Content-Length values, " + std::to_string(_length) + " and " +
                       std::to_string(length) + ".";
            return false;
        }
        _length = length;
        return true;
    }

    int64_t _length{-1};
    std::string _refusal;
};

} // namespace ox::urlsession::internal
