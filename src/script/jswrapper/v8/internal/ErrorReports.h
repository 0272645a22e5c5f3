#pragma once

#include <cstdint>

namespace se::internal {

// Script errors the engine has reported so far (counted by its error report): a caller that sees
// the count change knows its failure was already told.
uint64_t errorReportCount();
void countErrorReport();

} // namespace se::internal
