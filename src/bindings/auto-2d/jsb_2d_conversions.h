#pragma once

// What the 2D module converts beyond the shared rules: script memory handed to the 2D records
// (kept alive with its length, never a bare address) and the addresses read back.

#include "2d/RenderEntity.h"
#include "2d/SharedBytes.h"
#include "bindings/auto/jsb_auto_runtime.h"

namespace ox::bind2d {

// An ArrayBuffer, a typed array's view or a native data holder's bytes; anything else (numbers
// included) fails the call.
struct Bytes {
    SharedBytes bytes;
};
bool sevalue_to_native(const se::Value &from, Bytes *to, se::Object *ctx = nullptr); // NOLINT

// No script class stands for bare float or index memory: the address getters read null.
inline bool retAddress(se::Value &to, const SharedBytes & /*bytes*/) {
    to.setNull();
    return true;
}

// A record's shared block: the same ArrayBuffer on every call (null when it could not be made).
bool retBlock(se::Value &to, se::Object *block);
// A new array of the four inline draw infos, whatever the static count; an entity without
// inline draw infos gives nulls.
bool retStaticDrawInfos(se::Value &to, const RenderEntity *entity);

} // namespace ox::bind2d
