#pragma once

// Containers and the record pattern of the render-graph types. Every record that holds a string,
// vector or map draws all of it from one polymorphic memory resource, so a frame's graph can be
// built from (and returned to) the pipeline's resource as a whole.

#include <boost/container/flat_map.hpp>
#include <boost/container/map.hpp>
#include <boost/container/pmr/polymorphic_allocator.hpp>
#include <boost/container/string.hpp>
#include <boost/container/vector.hpp>
#include <boost/preprocessor/seq/for_each_i.hpp>
#include <boost/preprocessor/punctuation/comma_if.hpp>
#include <boost/preprocessor/variadic/to_seq.hpp>

#include <cstdint>
#include <functional>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/KeyHash.h"

namespace ox::render {

namespace pmr = boost::container::pmr;

// No vertex, in every graph of the render graph's family.
inline constexpr uint32_t NULL_VERTEX = 0xFFFFFFFF;

using Allocator = pmr::polymorphic_allocator<char>;
template <class T>
using PmrAlloc = pmr::polymorphic_allocator<T>;

using PmrString = boost::container::basic_string<char, std::char_traits<char>, PmrAlloc<char>>;
template <class T>
using PmrVector = boost::container::vector<T, PmrAlloc<T>>;
template <class K, class V>
using PmrMap = boost::container::map<K, V, std::less<>, PmrAlloc<std::pair<const K, V>>>;
template <class K, class V>
using PmrFlatMap = boost::container::flat_map<K, V, std::less<>, PmrAlloc<std::pair<K, V>>>;
// Packed bits, as std::vector<bool> packs them.
using PmrBitVector = std::vector<bool, PmrAlloc<bool>>;

struct PmrStringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    size_t operator()(const PmrString &s) const noexcept { return (*this)(std::string_view(s.data(), s.size())); }
};
struct PmrStringEqual {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const A &a, const B &b) const noexcept {
        return std::string_view(a.data(), a.size()) == std::string_view(b.data(), b.size());
    }
};

// Hashed containers grow before a bucket holds more than one entry on average.
template <class Base>
class MaxLoadOne : public Base {
public:
    using allocator_type = typename Base::allocator_type;
    explicit MaxLoadOne(const allocator_type &alloc) : Base(alloc) { Base::max_load_factor(1.0F); }
    MaxLoadOne(const MaxLoadOne &o, const allocator_type &alloc) : Base(o, alloc) { Base::max_load_factor(1.0F); }
    MaxLoadOne(MaxLoadOne &&o, const allocator_type &alloc) : Base(std::move(o), alloc) { Base::max_load_factor(1.0F); }
    MaxLoadOne(const MaxLoadOne &) = default;
    MaxLoadOne(MaxLoadOne &&) noexcept = default;
    MaxLoadOne &operator=(MaxLoadOne &&) = default;
    MaxLoadOne &operator=(const MaxLoadOne &) = default;
};

template <class K, class V, class H = std::hash<K>, class E = std::equal_to<K>>
using PmrUnorderedMap = MaxLoadOne<std::unordered_map<K, V, H, E, PmrAlloc<std::pair<const K, V>>>>;
template <class K, class H = std::hash<K>, class E = std::equal_to<K>>
using PmrUnorderedSet = MaxLoadOne<std::unordered_set<K, H, E, PmrAlloc<K>>>;

inline std::string_view view(const PmrString &s) { return {s.data(), s.size()}; }
// Strings are made from text through this: Boost 1.74 builds a string handed a string_view with
// the default resource instead of the allocator it is given.
inline PmrString makeString(std::string_view s, const Allocator &alloc) { return PmrString(s.data(), s.size(), alloc); }

namespace detail {
template <class T>
constexpr bool kTakesAllocator = std::is_constructible_v<T, const T &, const Allocator &>;

// A member copied or moved into storage of another allocator. Members that hold no allocator
// (numbers, enumerations, plain and intrusive pointers) are copied or moved as they are; an
// intrusive pointer therefore gains a reference on copy and is emptied by a move.
template <class T>
T copyWith(const T &from, const Allocator &alloc) {
    if constexpr (kTakesAllocator<T>) {
        return T(from, alloc);
    } else {
        return from;
    }
}
template <class T>
T moveWith(T &from, const Allocator &alloc) {
    if constexpr (std::is_constructible_v<T, T &&, const Allocator &>) {
        return T(std::move(from), alloc);
    } else {
        return std::move(from);
    }
}
} // namespace detail

} // namespace ox::render

#define OX_RENDER_COPY_MEMBER(r, data, i, m) BOOST_PP_COMMA_IF(i) m(::ox::render::detail::copyWith(rhs.m, alloc))
#define OX_RENDER_MOVE_MEMBER(r, data, i, m) BOOST_PP_COMMA_IF(i) m(::ox::render::detail::moveWith(rhs.m, alloc))

// The allocator-aware constructors of a record, from the list of all its members in declaration
// order: the copy and the move that take an allocator. A move between equal memory resources
// takes the source's storage; otherwise it copies element by element and leaves the source valid.
#define OX_RENDER_RECORD(Type, ...)                                                               \
    using allocator_type = ::ox::render::Allocator;                                              \
    Type(const Type &rhs, const allocator_type &alloc)                                           \
        : BOOST_PP_SEQ_FOR_EACH_I(OX_RENDER_COPY_MEMBER, _, BOOST_PP_VARIADIC_TO_SEQ(__VA_ARGS__)) {} \
    Type(Type &&rhs, const allocator_type &alloc)                                                \
        : BOOST_PP_SEQ_FOR_EACH_I(OX_RENDER_MOVE_MEMBER, _, BOOST_PP_VARIADIC_TO_SEQ(__VA_ARGS__)) {} \
    Type(const Type &) = default;                                                                \
    Type(Type &&) noexcept = default;                                                            \
    Type &operator=(const Type &) = default;                                                     \
    Type &operator=(Type &&) = default
// The same for records that only move (they own bytes or objects that are not copied).
#define OX_RENDER_MOVE_ONLY_RECORD(Type, ...)                                                     \
    using allocator_type = ::ox::render::Allocator;                                              \
    Type(Type &&rhs, const allocator_type &alloc)                                                \
        : BOOST_PP_SEQ_FOR_EACH_I(OX_RENDER_MOVE_MEMBER, _, BOOST_PP_VARIADIC_TO_SEQ(__VA_ARGS__)) {} \
    Type(Type &&) noexcept = default;                                                            \
    Type &operator=(Type &&) = default
