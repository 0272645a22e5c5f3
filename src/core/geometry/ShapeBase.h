#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "base/RefCounted.h"

namespace ox::geometry {

// Shape type codes, distinct powers of two so that callers can test sets of them.
enum class ShapeEnum : uint32_t {
    SHAPE_RAY = 1,
    SHAPE_LINE = 2,
    SHAPE_SPHERE = 4,
    SHAPE_AABB = 8,
    SHAPE_OBB = 16,
    SHAPE_PLANE = 32,
    SHAPE_TRIANGLE = 64,
    SHAPE_FRUSTUM = 128,
    // A frustum carrying this type asks the dispatching volume tests for their accurate form.
    SHAPE_FRUSTUM_ACCURATE = 256,
    SHAPE_CAPSULE = 512,
    SHAPE_SPLINE = 1024,
};

// Shapes are small values that script also holds on the heap through references. Copying a
// shape copies its type; assigning one copies geometry only (type and count stay).
class ShapeBase : public RefCounted {
public:
    explicit ShapeBase(ShapeEnum type) : _type(type) {}
    ShapeBase(const ShapeBase &other) : RefCounted(), _type(other._type) {}
    ShapeBase &operator=(const ShapeBase & /*other*/) { return *this; }

    ShapeEnum getType() const { return _type; }
    void setType(ShapeEnum type) { _type = type; }

    // Where script's in-place view of the shape begins: 16 bytes of its own, then the derived
    // shape's fields, so a view never shows (or lets script overwrite) the dispatch pointer and
    // the count in front of them.
    uint8_t *scriptView() { return _scriptHeader; }
    static constexpr size_t SCRIPT_VIEW_START = 16;

protected:
    ShapeEnum _type;

private:
    uint8_t _scriptHeader[16]{};
};

// A new heap shape built from args; null when memory runs out.
template <typename T, typename... Args>
T *newShape(Args &&...args) {
    return new (std::nothrow) T(static_cast<Args &&>(args)...);
}

} // namespace ox::geometry
