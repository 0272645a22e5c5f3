#pragma once

#include <memory>

namespace ox {

// Common base of the OS interface modules; the platform keeps them and callers find them by type.
class OSInterface {
public:
    using Ptr = std::shared_ptr<OSInterface>;
    virtual ~OSInterface() = default;
};

} // namespace ox
