#include "layers/text/FontRegistry.h"

#include "layers/text/TextBackend.h"

namespace ox::text {

FontRegistration registerFontFile(const std::string &path) {
    if (TextLibrary *library = textLibrary()) return library->registerFontFile(path);
    FontRegistration refused;
    refused.error = "Fonts cannot be registered: the text module is not available.";
    return refused;
}

std::optional<std::string> resolveFamily(const std::string &name) {
    if (TextLibrary *library = textLibrary()) return library->resolveFamily(name);
    return std::nullopt;
}

} // namespace ox::text
