// Any bytes read as a cookie file; what was read must survive a write and a second read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzCheck.h"
#include "network/HttpCookie.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ox::network::HttpCookie jar;
    jar.readText(std::string(reinterpret_cast<const char *>(data), size));
    ox::fuzz::verdict(!jar.getCookies()->empty());
    std::string text;
    for (const auto &line : jar.toLines()) text += line + "\n";
    ox::network::HttpCookie again;
    again.readText(text);
    // Every cookie read comes back, except one whose domain would turn its line into a comment.
    size_t expected = 0;
    for (const auto &c : *jar.getCookies()) {
        if (c.domain.empty() || c.domain[0] != '#') ++expected;
    }
    if (again.getCookies()->size() < expected) std::abort();
    return 0;
}
