#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/EngineEvents.h"
#include "base/RefCounted.h"

namespace ox {

namespace layers {
class RouteReachability;
}

// Whether the network is reachable for a host, an address or the internet in general, with
// change notices. Change notices are picked up once per engine frame on the engine thread.
class Reachability final : public RefCounted {
public:
    enum class NetworkStatus : int32_t { NOT_REACHABLE = 0, REACHABLE = 1 };
    using ReachabilityCallback = std::function<void(Reachability *, NetworkStatus, void *)>;

    // A new instance whose one reference sits in the deferred-release list (so it goes at the
    // end of the frame unless the caller takes its own), or null when the target cannot be watched.
    static Reachability *createWithHostName(const std::string &hostName);
    static Reachability *createWithAddress(const sockaddr *address);
    static Reachability *createForInternetConnection();

    // The status the flag bits describe.
    static NetworkStatus statusFromFlags(uint32_t flags);

    // Replaces the callback and user data and starts watching; false when watching fails.
    bool startNotifier(const ReachabilityCallback &callback, void *userData);
    void stopNotifier();
    bool isConnectionRequired() const;
    NetworkStatus getCurrentReachabilityStatus() const;

    static void onReachabilityCallback(Reachability *target, uint32_t flags, void *info);

private:
    static Reachability *create(std::unique_ptr<layers::RouteReachability> target);
    Reachability() = default;
    ~Reachability() override;
    void checkForChanges();

    ReachabilityCallback _callback;
    void *_userData{nullptr};
    std::unique_ptr<layers::RouteReachability> _reachabilityRef;
    std::unique_ptr<event::Listener<events::BeforeTick>> _frameListener;
};

} // namespace ox
