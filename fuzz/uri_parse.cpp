// URI parsing of arbitrary text: no crash or hang, and a valid text with a scheme, printed by
// toString, parses back to an equal Uri.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzCheck.h"
#include "base/Log.h"
#include "network/Uri.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ox::Log::slogLevel = -1; // invalid input is the common case; its log lines are not wanted
    const std::string text(reinterpret_cast<const char *>(data), size);
    ox::network::Uri uri = ox::network::Uri::parse(text);
    ox::fuzz::verdict(uri.isValid());
    uri.getQueryParams();
    if (uri.isValid() && !uri.getScheme().empty()) {
        ox::network::Uri again = ox::network::Uri::parse(uri.toString());
        again.getQueryParams();
        if (!(again == uri)) std::abort();
    }
    return 0;
}
