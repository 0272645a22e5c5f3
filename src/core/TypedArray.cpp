#include "core/TypedArray.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "base/Log.h"

namespace ox {

namespace {

template <typename T>
using ElementOf = typename std::decay_t<T>::value_type;

// Floating to integer, defined for every input: NaN and infinities give 0, else the value is
// truncated and its low bits kept, as script typed arrays do.
template <typename To, typename From>
To convertElement(From value) {
    if constexpr (std::is_floating_point_v<To> || !std::is_floating_point_v<From>) {
        return static_cast<To>(value);
    } else {
        if (!std::isfinite(value)) return 0;
        // Integer elements are at most 32 bits wide: the value modulo 2^32 is exact in a double.
        constexpr double TWO_32 = 4294967296.0;
        double wrapped = std::fmod(std::trunc(static_cast<double>(value)), TWO_32);
        if (wrapped < 0) wrapped += TWO_32;
        const auto bits = static_cast<uint32_t>(wrapped);
        return static_cast<To>(bits);
    }
}

// Whether the view's elements [index, index + count) lie inside the view and its buffer.
template <typename View>
bool fits(const View &view, uint64_t index, uint64_t count) {
    const ArrayBuffer *buffer = view.buffer();
    if (!buffer || !buffer->getData()) return false;
    const uint64_t viewEnd = uint64_t{view.byteOffset()} + view.byteLength();
    return viewEnd <= buffer->byteLength() && index + count <= view.length();
}

} // namespace

// fn(view) for a bound kind of view, 0 for none.
template <typename Fn>
uint32_t ofView(const TypedArray &array, Fn &&fn) {
    return std::visit(
        [&](const auto &view) -> uint32_t {
            if constexpr (std::is_same_v<std::decay_t<decltype(view)>, std::monostate>) {
                return 0;
            } else {
                return fn(view);
            }
        },
        array);
}

uint32_t getTypedArrayLength(const TypedArray &array) {
    return ofView(array, [](const auto &view) { return view.length(); });
}

uint32_t getTypedArrayBytesPerElement(const TypedArray &array) {
    return ofView(array, [](const auto &view) { return uint32_t{sizeof(ElementOf<decltype(view)>)}; });
}

void setTypedArrayValue(TypedArray &array, uint32_t index, const TypedArrayElementType &value) {
    std::visit(
        [&](auto &view) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(view)>, std::monostate>) {
                using T = ElementOf<decltype(view)>;
                OX_FAIL_IF(!fits(view, index, 1), , "setTypedArrayValue: element %u lies outside the array", index);
                const T element = std::visit([](auto v) { return convertElement<T>(v); }, value);
                std::memcpy(view.data() + index, &element, sizeof(T));
            }
        },
        array);
}

void copyTypedArray(TypedArray &destination, uint32_t index, const TypedArray &source) {
    std::visit(
        [&](auto &dst, const auto &src) {
            using D = std::decay_t<decltype(dst)>;
            using S = std::decay_t<decltype(src)>;
            if constexpr (!std::is_same_v<D, std::monostate> && !std::is_same_v<S, std::monostate>) {
                using DT = ElementOf<D>;
                using ST = ElementOf<S>;
                const uint32_t count = src.length();
                if (count == 0) return;
                OX_FAIL_IF(!fits(src, 0, count) || !fits(dst, index, count), ,
                           "copyTypedArray: %u elements from index %u do not fit the destination", count, index);
                if constexpr (std::is_same_v<DT, ST> && (std::is_same_v<DT, float> || std::is_same_v<DT, uint32_t>)) {
                    std::memmove(dst.data() + index, src.data(), size_t{count} * sizeof(DT));
                } else {
                    for (uint32_t i = 0; i < count; ++i) {
                        ST element;
                        std::memcpy(&element, src.data() + i, sizeof(ST));
                        const DT converted = convertElement<DT>(element);
                        std::memcpy(dst.data() + index + i, &converted, sizeof(DT));
                    }
                }
            }
        },
        destination, source);
}

} // namespace ox
