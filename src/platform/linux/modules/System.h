#pragma once

#include "platform/interfaces/modules/ISystem.h"

namespace ox {

class System : public ISystem {
public:
    OSType getOSType() const override;
    std::string getDeviceModel() const override;
    LanguageType getCurrentLanguage() const override;
    std::string getCurrentLanguageCode() const override;
    std::string getSystemVersion() const override;
    void copyTextToClipboard(const std::string &text) override;
    bool openURL(const std::string &url) override;

    // "major.minor.patch" from a kernel release text such as "6.1.0-18-amd64"; absent parts are 0.
    static std::string formatSystemVersion(const char *release);
    // Starts `program url` without a shell, for http and https URLs only; true when it started.
    static bool openURLWith(const char *program, const std::string &url);
};

} // namespace ox
