#include "platform/interfaces/modules/ISystem.h"

#include <array>

namespace ox {

namespace {

struct LanguageEntry {
    const char *code; // as the system reports it
    const char *text; // as scripts read it
};

// Indexed by LanguageType. Dutch and Norwegian are read and written under different codes.
constexpr std::array<LanguageEntry, 20> LANGUAGES{{
    {"en", "en"}, {"zh", "zh"}, {"fr", "fr"}, {"it", "it"}, {"de", "de"}, {"es", "es"}, {"nl", "du"},
    {"ru", "ru"}, {"ko", "ko"}, {"ja", "ja"}, {"hu", "hu"}, {"pt", "pt"}, {"ar", "ar"}, {"nb", "no"},
    {"pl", "pl"}, {"tr", "tr"}, {"uk", "uk"}, {"ro", "ro"}, {"bg", "bg"}, {"hi", "hi"},
}};

} // namespace

ISystem::LanguageType ISystem::languageFromCode(const std::string &code) {
    for (size_t i = 0; i < LANGUAGES.size(); ++i) {
        if (code == LANGUAGES[i].code) {
            return static_cast<LanguageType>(i);
        }
    }
    return LanguageType::ENGLISH;
}

const char *ISystem::languageToString(LanguageType language) {
    auto index = static_cast<size_t>(language);
    return index < LANGUAGES.size() ? LANGUAGES[index].text : "unknown";
}

std::string ISystem::getCurrentLanguageToString() { return languageToString(getCurrentLanguage()); }

} // namespace ox
