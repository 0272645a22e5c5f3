#include "layers/reachability/RouteReachability.h"

#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ox::layers {
namespace {

constexpr size_t BUFFER_SIZE = 32 * 1024;

class Socket {
public:
    explicit Socket(uint32_t groups = 0) {
        _fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | (groups ? SOCK_NONBLOCK : 0), NETLINK_ROUTE);
        if (_fd < 0) return;
        sockaddr_nl local{};
        local.nl_family = AF_NETLINK;
        local.nl_groups = groups;
        // A stuck kernel reply must not stall the caller's thread.
        timeval timeout{1, 0};
        if (::setsockopt(_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout)) != 0 ||
            ::bind(_fd, reinterpret_cast<sockaddr *>(&local), sizeof(local)) != 0) {
            ::close(_fd);
            _fd = -1;
        }
    }
    ~Socket() {
        if (_fd >= 0) ::close(_fd);
    }
    int release() {
        const int fd = _fd;
        _fd = -1;
        return fd;
    }
    int fd() const { return _fd; }

private:
    int _fd{-1};
};

struct RouteRequest {
    nlmsghdr header;
    rtmsg route;
    char attributes[64];
};

bool send(int fd, RouteRequest &request) {
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    return ::sendto(fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr *>(&kernel),
                    sizeof(kernel)) == static_cast<ssize_t>(request.header.nlmsg_len);
}

// Walks the replies to request `seq`: every route of a dump up to its end, or the one route
// of a lookup. False when the socket fails or the kernel refuses the request.
template <typename Fn>
bool readRoutes(int fd, uint32_t seq, bool dump, Fn &&onRoute) {
    alignas(nlmsghdr) char buffer[BUFFER_SIZE];
    for (;;) {
        const ssize_t length = ::recv(fd, buffer, sizeof(buffer), 0);
        if (length <= 0) return false;
        int remaining = static_cast<int>(length);
        for (auto *msg = reinterpret_cast<nlmsghdr *>(buffer); NLMSG_OK(msg, remaining);
             msg = NLMSG_NEXT(msg, remaining)) {
            if (msg->nlmsg_seq != seq) continue;
            if (msg->nlmsg_type == NLMSG_DONE) return true;
            if (msg->nlmsg_type == NLMSG_ERROR) {
                const auto *error = static_cast<const nlmsgerr *>(NLMSG_DATA(msg));
                return error->error == 0;
            }
            if (msg->nlmsg_type == RTM_NEWROUTE) {
                onRoute(*static_cast<const rtmsg *>(NLMSG_DATA(msg)));
                if (!dump) return true;
            }
        }
    }
}

bool hasDefaultRoute(bool *found) {
    Socket socket;
    if (socket.fd() < 0) return false;
    RouteRequest request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    request.header.nlmsg_type = RTM_GETROUTE;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = 1;
    request.route.rtm_family = AF_UNSPEC;
    if (!send(socket.fd(), request)) return false;
    *found = false;
    bool any = false;
    const bool ok = readRoutes(socket.fd(), 1, true, [&any](const rtmsg &route) {
        if (route.rtm_dst_len == 0 && route.rtm_type == RTN_UNICAST &&
            (route.rtm_family == AF_INET || route.rtm_family == AF_INET6)) {
            any = true;
        }
    });
    *found = any;
    return ok;
}

bool hasRouteTo(int family, const unsigned char *address, bool *found) {
    Socket socket;
    if (socket.fd() < 0) return false;
    const size_t addressLength = family == AF_INET ? 4 : 16;
    RouteRequest request{};
    request.header.nlmsg_type = RTM_GETROUTE;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.header.nlmsg_seq = 1;
    request.route.rtm_family = static_cast<unsigned char>(family);
    request.route.rtm_dst_len = static_cast<unsigned char>(addressLength * 8);
    auto *attribute = reinterpret_cast<rtattr *>(request.attributes);
    attribute->rta_type = RTA_DST;
    attribute->rta_len = static_cast<unsigned short>(RTA_LENGTH(addressLength));
    std::memcpy(RTA_DATA(attribute), address, addressLength);
    request.header.nlmsg_len = NLMSG_ALIGN(NLMSG_LENGTH(sizeof(rtmsg))) + RTA_ALIGN(attribute->rta_len);
    if (!send(socket.fd(), request)) return false;
    bool reachable = false;
    const bool answered = readRoutes(socket.fd(), 1, false, [&reachable](const rtmsg &route) {
        reachable = route.rtm_type == RTN_UNICAST || route.rtm_type == RTN_LOCAL;
    });
    // "No route to host" and the like arrive as errors: unreachable, not unreadable.
    *found = answered && reachable;
    return true;
}

bool isZero(const unsigned char *bytes, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        if (bytes[i]) return false;
    }
    return true;
}

} // namespace

std::unique_ptr<RouteReachability> RouteReachability::forHostName(const std::string &hostName) {
    if (hostName.empty()) return nullptr;
    std::unique_ptr<RouteReachability> target(new (std::nothrow) RouteReachability());
    if (!target) return nullptr;
    if (::inet_pton(AF_INET, hostName.c_str(), target->_address) == 1) target->_family = AF_INET;
    else if (::inet_pton(AF_INET6, hostName.c_str(), target->_address) == 1) target->_family = AF_INET6;
    return target;
}

std::unique_ptr<RouteReachability> RouteReachability::forAddress(const sockaddr *address) {
    if (!address || (address->sa_family != AF_INET && address->sa_family != AF_INET6)) return nullptr;
    std::unique_ptr<RouteReachability> target(new (std::nothrow) RouteReachability());
    if (!target) return nullptr;
    if (address->sa_family == AF_INET) {
        const auto *in = reinterpret_cast<const sockaddr_in *>(address);
        std::memcpy(target->_address, &in->sin_addr, 4);
        target->_family = isZero(target->_address, 4) ? AF_UNSPEC : AF_INET;
    } else {
        const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(address);
        std::memcpy(target->_address, &in6->sin6_addr, 16);
        target->_family = isZero(target->_address, 16) ? AF_UNSPEC : AF_INET6;
    }
    return target;
}

RouteReachability::~RouteReachability() { stopWatching(); }

bool RouteReachability::getFlags(uint32_t *flags) const {
    bool reachable = false;
    const bool read = _family == AF_UNSPEC ? hasDefaultRoute(&reachable) : hasRouteTo(_family, _address, &reachable);
    if (!read) return false;
    *flags = reachable ? ReachabilityFlag::REACHABLE : 0;
    return true;
}

bool RouteReachability::startWatching() {
    if (_watchFd >= 0) return true;
    Socket socket(RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE);
    _watchFd = socket.release();
    return _watchFd >= 0;
}

void RouteReachability::stopWatching() {
    if (_watchFd >= 0) ::close(_watchFd);
    _watchFd = -1;
}

bool RouteReachability::drainChanges() {
    if (_watchFd < 0) return false;
    alignas(nlmsghdr) char buffer[BUFFER_SIZE];
    bool changed = false;
    for (;;) {
        const ssize_t length = ::recv(_watchFd, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (length > 0) {
            changed = true;
            continue;
        }
        // ENOBUFS: notices were lost, so something changed all the same.
        if (length < 0 && errno == ENOBUFS) {
            changed = true;
            continue;
        }
        return changed;
    }
}

} // namespace ox::layers
