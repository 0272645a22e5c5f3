#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <memory>
#include <string>

namespace ox::layers {

// Flag bits as the platform reachability service numbers them; only these are produced.
namespace ReachabilityFlag {
constexpr uint32_t REACHABLE = 0x2;
constexpr uint32_t CONNECTION_REQUIRED = 0x4;
constexpr uint32_t CONNECTION_ON_TRAFFIC = 0x8;
constexpr uint32_t INTERVENTION_REQUIRED = 0x10;
constexpr uint32_t CONNECTION_ON_DEMAND = 0x20;
} // namespace ReachabilityFlag

// Whether a target can be reached, read from the kernel's routing table over a netlink route
// socket: an address is reachable when the kernel has a route to it, the zero address (the
// internet in general) and a host name that is not a numeric address when a default route
// exists. Names are not resolved here, so no query ever waits on DNS.
class RouteReachability {
public:
    // Null for an empty name, a null address or a family other than IPv4 and IPv6.
    static std::unique_ptr<RouteReachability> forHostName(const std::string &hostName);
    static std::unique_ptr<RouteReachability> forAddress(const sockaddr *address);

    ~RouteReachability();
    RouteReachability(const RouteReachability &) = delete;
    RouteReachability &operator=(const RouteReachability &) = delete;

    // False when the routing table cannot be read.
    bool getFlags(uint32_t *flags) const;

    // Subscribes to link, address and route changes; false when the socket cannot be opened.
    bool startWatching();
    void stopWatching();
    bool isWatching() const { return _watchFd >= 0; }
    // Reads the change notices that arrived, without waiting; true when there were any.
    bool drainChanges();

private:
    RouteReachability() = default;

    int _family{0}; // AF_UNSPEC: any default route
    unsigned char _address[16]{};
    int _watchFd{-1};
};

} // namespace ox::layers
