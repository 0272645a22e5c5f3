#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The reachable part of a platform object runtime: classes by name, each with class methods by
// selector, each with type encodings and a native function. Only what is registered here can be
// called from script; nothing is looked up dynamically.
namespace ox::layers::objc {

// An object passed to or returned from a method ("@" encoding).
struct Object {
    enum class Kind : uint8_t { NIL, NUMBER, STRING, DICTIONARY, OTHER };
    Kind kind{Kind::NIL};
    std::string numberType; // NUMBER: the encoding of the boxed value ("i", "d", "c", ...)
    double number{0};       // NUMBER
    std::string text;       // STRING: the text; OTHER: the description

    static Object nil() { return {}; }
    static Object numberOf(std::string type, double value) { return {Kind::NUMBER, std::move(type), value, {}}; }
    static Object string(std::string text) { return {Kind::STRING, {}, 0, std::move(text)}; }
    static Object dictionary() { return {Kind::DICTIONARY, {}, 0, {}}; }
    static Object other(std::string description) { return {Kind::OTHER, {}, 0, std::move(description)}; }
};

// One argument or return slot: the bits of a scalar of the slot's width, or an object.
struct Slot {
    uint64_t bits{0};
    Object object;

    template <typename T>
    T as() const {
        T value{};
        std::memcpy(&value, &bits, sizeof(T));
        return value;
    }
    template <typename T>
    void set(T value) {
        bits = 0;
        std::memcpy(&bits, &value, sizeof(T));
    }
};

struct Method {
    std::string returnType;               // "v" when nothing is returned
    std::vector<std::string> argumentTypes; // after the receiver and the selector
    std::function<void(const std::vector<Slot> &arguments, Slot *result)> function;

    // Counts the receiver and the selector, as the runtime's signatures do.
    size_t numberOfArguments() const { return argumentTypes.size() + 2; }
    size_t returnLength() const;
};

class Registry {
public:
    static Registry &shared();

    void addMethod(const std::string &className, const std::string &selector, Method method);
    void removeClass(const std::string &className);
    bool hasClass(const std::string &className) const;
    // Null when the class does not answer the selector.
    const Method *findMethod(const std::string &className, const std::string &selector) const;

private:
    std::map<std::string, std::map<std::string, Method>, std::less<>> _classes;
};

} // namespace ox::layers::objc
