#include "bindings/auto-editor-support/jsb_spine_ties.h"

#include <unordered_map>
#include <utility>
#include <vector>

#include "base/ProcessLifetime.h"
#include "bindings/auto/jsb_views.h"
#include "bindings/conversions/jsb_conversions_pointer.h"
#include "script/jswrapper/v8/NativePtrToObjectMap.h"
#include "script/jswrapper/v8/Object.h"

namespace ox::spine_bind {

namespace {

struct Tie {
    void *dependent;
    TieEnding ending;
};

// Ties by what they name, and what each dependent names (engine thread only).
std::unordered_multimap<const void *, Tie> &byNamed() {
    static ProcessLifetime<std::unordered_multimap<const void *, Tie>> ties;
    return *ties;
}
std::unordered_multimap<const void *, const void *> &byDependent() {
    static ProcessLifetime<std::unordered_multimap<const void *, const void *>> named;
    return *named;
}

struct Kept {
    KeptSlot slot;
    std::shared_ptr<void> hold;
};
std::unordered_multimap<const void *, Kept> &keptBy() {
    static ProcessLifetime<std::unordered_multimap<const void *, Kept>> kept;
    return *kept;
}

void eraseTie(const void *named, const void *dependent) {
    auto range = byNamed().equal_range(named);
    for (auto it = range.first; it != range.second;) {
        it = it->second.dependent == dependent ? byNamed().erase(it) : std::next(it);
    }
}

} // namespace

void tie(const void *named, void *dependent, TieEnding ending) {
    if (!named || !dependent) return;
    auto range = byNamed().equal_range(named);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second.dependent == dependent && it->second.ending == ending) return; // tied already
    }
    byNamed().emplace(named, Tie{dependent, ending});
    byDependent().emplace(dependent, named);
}

void untie(const void *dependent) {
    auto range = byDependent().equal_range(dependent);
    for (auto it = range.first; it != range.second; ++it) eraseTie(it->second, dependent);
    byDependent().erase(dependent);
}

void untie(const void *dependent, TieEnding ending) {
    auto range = byDependent().equal_range(dependent);
    for (auto it = range.first; it != range.second;) {
        bool erased = false;
        auto ties = byNamed().equal_range(it->second);
        for (auto t = ties.first; t != ties.second; ++t) {
            if (t->second.dependent == dependent && t->second.ending == ending) {
                byNamed().erase(t);
                erased = true;
                break;
            }
        }
        it = erased ? byDependent().erase(it) : std::next(it);
    }
}

void keepWhileAlive(const void *holder, KeptSlot slot, std::shared_ptr<void> hold) {
    if (!holder) return;
    std::shared_ptr<void> replaced;
    auto range = keptBy().equal_range(holder);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second.slot != slot) continue;
        replaced = std::move(it->second.hold);
        keptBy().erase(it);
        break;
    }
    if (hold) keptBy().emplace(holder, Kept{slot, std::move(hold)});
    // Letting go may free runtime memory (and so come back here): the map is settled first.
    replaced.reset();
}

void spineObjectFreed(void *address) {
    se::conversions::unmapFreed(address);
    ox::bindgen::endViewsOf(address);
    if (!keptBy().empty()) {
        std::vector<std::shared_ptr<void>> released;
        auto range = keptBy().equal_range(address);
        for (auto it = range.first; it != range.second; ++it) released.push_back(std::move(it->second.hold));
        keptBy().erase(address);
        released.clear();
    }
    if (byNamed().empty()) return; // the common case: every free of runtime memory passes here
    untie(address);
    auto range = byNamed().equal_range(address);
    if (range.first == range.second) return;
    std::vector<Tie> ending;
    for (auto it = range.first; it != range.second; ++it) ending.push_back(it->second);
    byNamed().erase(address);
    for (const Tie &t : ending) {
        auto named = byDependent().equal_range(t.dependent);
        for (auto it = named.first; it != named.second;) {
            it = it->second == address ? byDependent().erase(it) : std::next(it);
        }
    }
    // Endings may free more (and so come back here): the maps are settled first.
    for (const Tie &t : ending) t.ending(t.dependent);
}

void endScriptObjects(void *dependent) {
    if (!se::NativePtrToObjectMap::isValid()) return;
    std::vector<se::Object *> mapped;
    for (auto it = se::NativePtrToObjectMap::find(dependent);
         it != se::NativePtrToObjectMap::end() && it->first == dependent; ++it) {
        mapped.push_back(it->second);
    }
    for (se::Object *object : mapped) object->clearPrivateData(true);
}

} // namespace ox::spine_bind
