#pragma once

#include <any>

// The engine spells its standard-library vocabulary types through oxstd so that a
// replacement can be dropped in without touching the call sites.
namespace oxstd {
using std::any;
using std::any_cast;
} // namespace oxstd
