#pragma once

// Objects script made over runtime objects that native code may free (a constraint over a
// renderer's skeleton, a region attachment drawing an atlas's region): when native code frees
// what one names, the tie's ending runs (the object ends, or lets go of what it named) instead of
// the object naming freed memory. Every runtime object is freed through the allocator hooks, whose
// dispose callback is spineObjectFreed.

#include <memory>

namespace ox::spine_bind {

using TieEnding = void (*)(void *dependent);

// Ties `dependent` to `named`: when `named` is freed, `ending(dependent)` runs once.
void tie(const void *named, void *dependent, TieEnding ending);
// Drops every tie of `dependent` (it lets go of what it named).
void untie(const void *dependent);
// Drops the ties of `dependent` that end with `ending` (it lets go of what one of its links named).
void untie(const void *dependent, TieEnding ending);
// The dispose callback of runtime memory: script objects of the address lose it, the views of its
// members noted under it end, ties naming it end, and ties the freed object had are dropped.
void spineObjectFreed(void *address);

// What a runtime object names without owning it (a skin a skeleton shows) is kept alive by
// `hold` for as long as `holder` lives: until the runtime frees `holder` or a later keep of the
// same `slot` replaces it (an empty hold lets go).
enum class KeptSlot { SKIN };
void keepWhileAlive(const void *holder, KeptSlot slot, std::shared_ptr<void> hold);

// Endings: the dependent's script objects lose it (a script-owned object is then freed by its
// last owner).
void endScriptObjects(void *dependent);

} // namespace ox::spine_bind
