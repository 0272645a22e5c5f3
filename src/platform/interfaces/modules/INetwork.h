#pragma once

#include <cstdint>

#include "platform/interfaces/OSInterface.h"

namespace ox {

class INetwork : public OSInterface {
public:
    enum class NetworkType : int32_t { NONE = 0, LAN = 1, WWAN = 2 };
    virtual NetworkType getNetworkType() const = 0;
};

} // namespace ox
