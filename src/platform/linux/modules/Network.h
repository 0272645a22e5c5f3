#pragma once

#include "platform/interfaces/modules/INetwork.h"

namespace ox {

class Reachability;

class Network : public INetwork {
public:
    ~Network() override;
    NetworkType getNetworkType() const override;

private:
    // Made on first use and kept for the life of the module.
    mutable Reachability *_reachability{nullptr};
};

} // namespace ox
