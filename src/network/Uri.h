#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ox::network {

// A URI split into its parts, built by Uri::parse and then only read (apart from the query
// pairs, which are computed on the first getQueryParams call and cached).
class Uri {
public:
    Uri() = default;
    Uri(const Uri &) = default;
    Uri &operator=(const Uri &) = default;
    // A move leaves the source cleared.
    Uri(Uri &&other) noexcept : f(std::exchange(other.f, Fields{})) {}
    Uri &operator=(Uri &&other) noexcept {
        if (this != &other) f = std::exchange(other.f, Fields{});
        return *this;
    }

    // An invalid text gives a cleared Uri whose isValid() is false, and an error log line.
    static Uri parse(const std::string &text);

    void clear() { f = Fields{}; }

    bool isValid() const { return f.valid; }
    bool isSecure() const { return f.secure; }
    const std::string &getScheme() const { return f.scheme; }
    const std::string &getUserName() const { return f.userName; }
    const std::string &getPassword() const { return f.password; }
    const std::string &getHost() const { return f.host; }
    const std::string &getHostName() const { return f.hostName; }
    bool hasAuthority() const { return f.hasAuthorityPart; }
    uint16_t getPort() const { return f.port; }
    const std::string &getAuthority() const { return f.authority; }
    const std::string &getPathQueryFragment() const { return f.pathQueryFragment; }
    const std::string &getPath() const { return f.path; }
    const std::string &getQuery() const { return f.query; }
    const std::string &getFragment() const { return f.fragment; }

    // (name, value) pairs of the query, undecoded; pairs with an empty name are left out.
    const std::vector<std::pair<std::string, std::string>> &getQueryParams();

    std::string toString() const;
    bool operator==(const Uri &other) const { return f == other.f; }

private:
    bool doParse(const std::string &text);

    // The fields in comparison order; a struct of their own so that a move can leave the source
    // with the defaults.
    struct Fields {
        bool valid{false};
        bool secure{false};
        std::string scheme;
        std::string userName;
        std::string password;
        std::string host;
        std::string hostName;
        bool hasAuthorityPart{false};
        uint16_t port{0};
        std::string authority;
        std::string pathQueryFragment;
        std::string path;
        std::string query;
        std::string fragment;
        std::vector<std::pair<std::string, std::string>> queryParams;
        bool operator==(const Fields &) const = default;
    };
    Fields f;
};

} // namespace ox::network
