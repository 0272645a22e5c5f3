#include "platform/Reachability.h"

#include <netinet/in.h>

#include <new>

#include "base/DeferredReleasePool.h"
#include "layers/reachability/RouteReachability.h"

namespace ox {

using layers::ReachabilityFlag::CONNECTION_ON_DEMAND;
using layers::ReachabilityFlag::CONNECTION_ON_TRAFFIC;
using layers::ReachabilityFlag::CONNECTION_REQUIRED;
using layers::ReachabilityFlag::INTERVENTION_REQUIRED;
using layers::ReachabilityFlag::REACHABLE;

Reachability *Reachability::create(std::unique_ptr<layers::RouteReachability> target) {
    if (!target) return nullptr;
    auto *reachability = new (std::nothrow) Reachability();
    if (!reachability) return nullptr;
    reachability->addRef();
    DeferredReleasePool::add(reachability);
    reachability->_reachabilityRef = std::move(target);
    return reachability;
}

Reachability *Reachability::createWithHostName(const std::string &hostName) {
    return create(layers::RouteReachability::forHostName(hostName));
}

Reachability *Reachability::createWithAddress(const sockaddr *address) {
    return create(layers::RouteReachability::forAddress(address));
}

Reachability *Reachability::createForInternetConnection() {
    sockaddr_in zeroAddress{};
    zeroAddress.sin_family = AF_INET;
    return createWithAddress(reinterpret_cast<const sockaddr *>(&zeroAddress));
}

Reachability::NetworkStatus Reachability::statusFromFlags(uint32_t flags) {
    if ((flags & REACHABLE) == 0) return NetworkStatus::NOT_REACHABLE;
    if ((flags & CONNECTION_REQUIRED) == 0) return NetworkStatus::REACHABLE;
    if ((flags & (CONNECTION_ON_TRAFFIC | CONNECTION_ON_DEMAND)) != 0 && (flags & INTERVENTION_REQUIRED) == 0) {
        return NetworkStatus::REACHABLE;
    }
    return NetworkStatus::NOT_REACHABLE;
}

bool Reachability::startNotifier(const ReachabilityCallback &callback, void *userData) {
    _callback = callback;
    _userData = userData;
    if (!_reachabilityRef->startWatching()) return false;
    if (!_frameListener) {
        _frameListener = std::make_unique<event::Listener<events::BeforeTick>>([this]() { checkForChanges(); });
    }
    return true;
}

void Reachability::stopNotifier() {
    _frameListener.reset();
    _reachabilityRef->stopWatching();
}

void Reachability::checkForChanges() {
    if (!_reachabilityRef->drainChanges()) return;
    uint32_t flags = 0;
    if (!_reachabilityRef->getFlags(&flags)) flags = 0;
    onReachabilityCallback(this, flags, this);
}

bool Reachability::isConnectionRequired() const {
    uint32_t flags = 0;
    return _reachabilityRef->getFlags(&flags) && (flags & CONNECTION_REQUIRED) != 0;
}

Reachability::NetworkStatus Reachability::getCurrentReachabilityStatus() const {
    uint32_t flags = 0;
    if (!_reachabilityRef->getFlags(&flags)) return NetworkStatus::NOT_REACHABLE;
    return statusFromFlags(flags);
}

void Reachability::onReachabilityCallback(Reachability * /*target*/, uint32_t flags, void *info) {
    auto *instance = static_cast<Reachability *>(info);
    if (!instance || !instance->_callback) return;
    instance->_callback(instance, statusFromFlags(flags), instance->_userData);
}

Reachability::~Reachability() { stopNotifier(); }

} // namespace ox
