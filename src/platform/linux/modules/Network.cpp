#include "platform/linux/modules/Network.h"

#include "platform/Reachability.h"

namespace ox {

Network::~Network() {
    if (_reachability) {
        _reachability->release();
    }
}

INetwork::NetworkType Network::getNetworkType() const {
    if (!_reachability) {
        _reachability = Reachability::createForInternetConnection();
        if (!_reachability) {
            return NetworkType::NONE;
        }
        _reachability->addRef();
    }
    switch (static_cast<int32_t>(_reachability->getCurrentReachabilityStatus())) {
        case 1:
            return NetworkType::LAN;
        case 2:
            return NetworkType::WWAN;
        default:
            return NetworkType::NONE;
    }
}

} // namespace ox
