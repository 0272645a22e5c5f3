#pragma once

#include <cstdint>
#include <string>

#include "base/Object.h"

// Native classes that the generator tests bind from their own declarations.
namespace ox::bgtest {

enum class Mode : int32_t { OFF = 0, ON = 1, AUTO = 7 };

// Overloads, statics, fields, accessors, enums, results by value and by pointer.
class Counter {
public:
    struct Inner {
        int32_t n{3};
    };

    Counter() = default;
    explicit Counter(int32_t start) : value(start) {}
    virtual ~Counter() = default;

    int32_t add(int32_t n) { return value += n; }
    int32_t add(int32_t a, int32_t b) { return value += a * b; }
    std::string add(const std::string &text) { return label += text; }
    Mode getMode() const { return _mode; }
    void setMode(Mode mode) { _mode = mode; }
    Counter *self() { return this; }
    static Counter make(int32_t start) { return Counter(start); }
    static float twice(float v) { return v * 2; }

    void enable(bool on) { enabled = on; }
    float getRatio() const { return _ratio; }
    void setRatio(float r) { _ratio = r; }

    int32_t value{0};
    std::string label;
    bool enabled{false};
    uint8_t level{0};

private:
    Mode _mode{Mode::OFF};
    float _ratio{0};
};

// Bound by a second module, with the first module's Counter as its script parent.
class Derived : public Counter {
public:
    int32_t bump() { return value += 100; }
};

// An engine object made by native code and handed to script.
class Thing : public OXObject {
public:
    static Thing *last;
    ~Thing() override { ++destroyed; }
    static int destroyed;
};
inline Thing *Thing::last = nullptr;
inline int Thing::destroyed = 0;
inline Thing *makeThing() { return Thing::last = new Thing(); }

} // namespace ox::bgtest
