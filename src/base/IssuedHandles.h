#pragma once

// Native handles (windows, external resources) as script sees them: ids that native code issued
// for live objects. A number from script is looked up here and never taken as an address, so a
// script cannot make native code use memory or windows it was not handed. Thread-safe: windows
// may be made and closed on other threads than the script's.

#include <cstdint>

namespace ox {

// The id script uses for `handle` (never 0; the same id while the handle stays issued). Null
// gives 0.
uint64_t issueHandle(void *handle);
// The handle is no longer live: its id stops converting.
void revokeHandle(void *handle);
// The live handle of `id`, null for 0 and for ids never issued or revoked.
void *issuedHandle(uint64_t id);
// The id of an issued handle, 0 for null and for handles never issued.
uint64_t handleId(void *handle);

} // namespace ox
