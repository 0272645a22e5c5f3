#pragma once

#include <cstdint>
#include <string>

#include "platform/interfaces/OSInterface.h"

namespace ox {

class ISystem : public OSInterface {
public:
    // Values seen by scripts: the game takes the same paths as on the desktop it was made for.
    enum class OSType : int32_t { WINDOWS = 0, LINUX = 1, MAC = 2, ANDROIDOS = 3, IPHONE = 4, IPAD = 5, OHOS = 6 };

    enum class LanguageType : int32_t {
        ENGLISH = 0,
        CHINESE,
        FRENCH,
        ITALIAN,
        GERMAN,
        SPANISH,
        DUTCH,
        RUSSIAN,
        KOREAN,
        JAPANESE,
        HUNGARIAN,
        PORTUGUESE,
        ARABIC,
        NORWEGIAN,
        POLISH,
        TURKISH,
        UKRAINIAN,
        ROMANIAN,
        BULGARIAN,
        HINDI,
    };

    virtual OSType getOSType() const = 0;
    virtual std::string getDeviceModel() const = 0;
    virtual LanguageType getCurrentLanguage() const = 0;
    virtual std::string getCurrentLanguageCode() const = 0;
    virtual std::string getSystemVersion() const = 0;
    virtual std::string getCurrentLanguageToString();
    virtual void copyTextToClipboard(const std::string &text) = 0;
    virtual bool openURL(const std::string &url) = 0;

    // The language value of a system language code ("en", "nl", ...); English for codes not listed.
    static LanguageType languageFromCode(const std::string &code);
    // The text of a language value; "unknown" past the last one.
    static const char *languageToString(LanguageType language);
};

} // namespace ox
