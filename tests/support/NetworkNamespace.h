#pragma once

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace ox::test {

// Moves the calling process (meant to be a test's child process) into a network namespace of
// its own, where only a loopback interface exists and it is down: link and route changes made
// there are seen by nobody else. False when the kernel refuses.
inline bool enterFreshNetworkNamespace() {
    return ::unshare(CLONE_NEWNET) == 0 || ::unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0;
}

// Brings the namespace's loopback interface up or down; false on failure.
inline bool setLoopbackUp(bool up) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (ok) {
        request.ifr_flags = static_cast<short>(up ? (request.ifr_flags | IFF_UP) : (request.ifr_flags & ~IFF_UP));
        ok = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    ::close(fd);
    return ok;
}

// Whether this machine's IPv4 or IPv6 routing table holds a default route, read from /proc.
inline bool hasDefaultRoute() {
    std::ifstream v4("/proc/net/route");
    std::string iface, destination, gateway, flags, rest;
    std::getline(v4, rest); // header
    while (v4 >> iface >> destination && std::getline(v4, rest)) {
        if (destination == "00000000") return true;
    }
    std::ifstream v6("/proc/net/ipv6_route");
    std::string dest, prefix;
    while (v6 >> dest >> prefix && std::getline(v6, rest)) {
        if (dest == std::string(32, '0') && prefix == "00" && rest.find(" lo") == std::string::npos) return true;
    }
    return false;
}

} // namespace ox::test
