#pragma once

// Script's view of native handles: the ids of base/IssuedHandles.h, converted by
// ox::bindgen::issuedHandleFrom / retIssuedHandle (jsb_record_fields.h).

#include "base/IssuedHandles.h"

namespace ox::bindgen {

using ox::handleId;
using ox::issuedHandle;
using ox::issueHandle;
using ox::revokeHandle;

} // namespace ox::bindgen
