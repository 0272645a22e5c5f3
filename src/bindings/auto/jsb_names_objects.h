#pragma once

// Whether a value handed to a bound member names objects native code may keep past the call, so
// that the member must say what keeps them alive (`hold` in its declaration). The generated
// bodies of members that declare no hold check this at compile time for each argument type, so a
// record or argument wrapper that names objects cannot reach a member that says nothing.

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace ox {
template <typename T>
class IntrusivePtr;
}

namespace ox::bindgen {

template <typename E>
struct List;

namespace detail {
template <typename T>
struct Element {
    using type = void;
};
template <typename E, typename A>
struct Element<std::vector<E, A>> {
    using type = E;
};
template <typename E>
struct Element<List<E>> {
    using type = E;
};
template <typename E>
struct Element<std::optional<E>> {
    using type = E;
};
template <typename E, size_t N>
struct Element<std::array<E, N>> {
    using type = E;
};
template <typename E, size_t N>
struct Element<E[N]> {
    using type = E;
};
template <typename T>
inline constexpr bool COUNTED = false;
template <typename T>
inline constexpr bool COUNTED<IntrusivePtr<T>> = true;
template <typename T>
inline constexpr bool COUNTED<std::shared_ptr<T>> = std::is_class_v<T>;
} // namespace detail

// A pointer to a class, a counted reference, a list, optional or array of those; a type that
// says so itself (`static constexpr bool NAMES_OBJECTS`: the modules' argument wrappers); a
// generated record whose fields do (`namesObjectsOf(const R *)`, which the generator declares
// beside the record, found by argument-dependent lookup). Anything else names no object.
template <typename T>
constexpr bool namesObjects() {
    using U = std::remove_cv_t<T>;
    using E = typename detail::Element<U>::type;
    if constexpr (std::is_pointer_v<U>) {
        return std::is_class_v<std::remove_pointer_t<U>>;
    } else if constexpr (detail::COUNTED<U>) {
        return true;
    } else if constexpr (!std::is_void_v<E>) {
        return namesObjects<E>();
    } else if constexpr (requires { U::NAMES_OBJECTS; }) {
        return U::NAMES_OBJECTS;
    } else if constexpr (requires(const U *record) { namesObjectsOf(record); }) {
        return namesObjectsOf(static_cast<const U *>(nullptr));
    } else {
        return false;
    }
}

} // namespace ox::bindgen
