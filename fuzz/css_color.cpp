// CSS colour strings as script hands them to the canvas: every input parses in bounded time to
// a colour whose alpha lies between 0 and 1 (a NaN fails the test too).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzCheck.h"
#include "base/CSSColorParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const CSSColorParser::Color color = CSSColorParser::parse(std::string(reinterpret_cast<const char *>(data), size));
    // What cannot be parsed comes back opaque black, and no seed is black.
    ox::fuzz::verdict(!(color.r == 0 && color.g == 0 && color.b == 0 && color.a == 1.0F));
    if (!(color.a >= 0.0F && color.a <= 1.0F)) {
        std::abort();
    }
    return 0;
}
