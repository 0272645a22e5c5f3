#pragma once

// The journal of a recording gfx device: every backend call with its arguments, the object it was
// made on and the thread it ran on. Render-thread agents replay calls on another thread, so the
// journal is thread-safe.

#include <concepts>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace ox::gfx::test {

// One recorded argument, kept as the text it prints as: numbers and reals as streamed, texts as
// they are, objects (by address) as their address or "null". Implicit, so that a braced list of
// plain values is an Args.
class Arg {
public:
    template <std::integral T>
    Arg(T value) : _text(std::to_string(value)) {}
    Arg(double value);
    Arg(std::string value) : _text(std::move(value)) {}
    Arg(const char *value) : _text(value) {}
    Arg(const void *object);
    Arg(std::nullptr_t) : _text("null") {}

    bool operator==(const Arg &) const = default;
    const std::string &text() const { return _text; }
    friend std::ostream &operator<<(std::ostream &out, const Arg &arg) { return out << arg._text; }

private:
    std::string _text;
};

using Args = std::vector<Arg>;

// A list argument as one text: the items, each followed by ';'. A list the caller passed as a null
// pointer is recorded as NO_LIST instead.
Arg list(const Args &items);
inline constexpr const char *NO_LIST = "null";

struct CallRecord {
    std::string name;            // "<Kind>.<operation>", e.g. "Buffer.update"
    const void *object{nullptr}; // the object the call was made on
    Args args;                   // the arguments worth checking, in order
    std::thread::id thread;      // where the call ran

    std::string text() const;
};

// "name arg arg ...": what CallRecord::text() gives for such a call.
std::string callText(std::string_view name, const Args &args = {});

// Each call as "name object args", every object written as the order in which the list first names
// it ("#1", "#2", ...): two runs that issue the same work on objects of their own compare equal.
std::vector<std::string> textsByFirstUse(const std::vector<CallRecord> &records);

class CallLog {
public:
    void add(std::string name, const void *object, Args args = {});
    std::vector<CallRecord> records() const;
    // The records so far; the log starts empty again.
    std::vector<CallRecord> take();
    std::vector<std::string> takeTexts();
    std::vector<std::string> names() const;
    // Names of the calls made on one object.
    std::vector<std::string> namesFor(const void *object) const;
    size_t count(std::string_view name) const;
    void clear();

private:
    mutable std::mutex _mutex;
    std::vector<CallRecord> _records;
};

} // namespace ox::gfx::test
