#pragma once

#include <vector>

#include "base/Ptr.h"

namespace ox {

// The one rule for engine loops whose calls may run script (a model's updateTransform override, a
// walk callback, a root event): at any call script may add to the list being walked, remove from
// it, or end its owner. Such a loop walks the list as it stood when the walk began, each entry held
// for its call, and skips an entry that left the list meanwhile (`stillListed(entry)`, a cheap test
// the owner knows, such as the entry naming it); entries added meanwhile wait for the next walk.
template <typename T, typename StillListed, typename Fn>
void walkStable(const std::vector<IntrusivePtr<T>> &list, StillListed &&stillListed, Fn &&fn) {
    if (list.empty()) return;
    const std::vector<IntrusivePtr<T>> snapshot(list);
    for (const IntrusivePtr<T> &entry : snapshot) {
        if (entry && stillListed(*entry)) fn(*entry);
    }
}

// Whether `list` still names `entry`: for short lists (the root's scenes and windows).
template <typename T, typename U>
bool listsEntry(const std::vector<IntrusivePtr<T>> &list, const U &entry) {
    for (const IntrusivePtr<T> &listed : list) {
        if (listed.get() == &entry) return true;
    }
    return false;
}

} // namespace ox
