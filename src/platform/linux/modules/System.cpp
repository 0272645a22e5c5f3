#include "platform/linux/modules/System.h"

#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>

#include <SDL2/SDL.h>

#include <cctype>
#include <cstdio>
#include <thread>

#include "base/Log.h"

extern char **environ;

namespace ox {

namespace {

bool hasWebScheme(const std::string &url) {
    auto startsWithNoCase = [&url](const char *prefix) {
        size_t i = 0;
        for (; prefix[i] != '\0'; ++i) {
            if (i >= url.size() || std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) {
                return false;
            }
        }
        return true;
    };
    return startsWithNoCase("http://") || startsWithNoCase("https://");
}

// The first preferred locale as "language" or "language-REGION"; empty when SDL knows none.
std::string preferredLocale() {
    std::string code;
    if (SDL_Locale *locales = SDL_GetPreferredLocales()) {
        if (locales[0].language) {
            code = locales[0].language;
            if (locales[0].country) {
                code += '-';
                code += locales[0].country;
            }
        }
        SDL_free(locales);
    }
    return code;
}

} // namespace

ISystem::OSType System::getOSType() const { return OSType::MAC; }

std::string System::getDeviceModel() const {
    struct utsname info {};
    return uname(&info) == 0 ? info.machine : "";
}

ISystem::LanguageType System::getCurrentLanguage() const {
    std::string code = preferredLocale();
    return languageFromCode(code.substr(0, code.find('-')));
}

std::string System::getCurrentLanguageCode() const { return preferredLocale(); }

std::string System::formatSystemVersion(const char *release) {
    int major = 0;
    int minor = 0;
    int patch = 0;
    if (release) {
        std::sscanf(release, "%d.%d.%d", &major, &minor, &patch);
    }
    char buf[50];
    std::snprintf(buf, sizeof(buf), "%d.%d.%d", major, minor, patch);
    return buf;
}

std::string System::getSystemVersion() const {
    struct utsname info {};
    return formatSystemVersion(uname(&info) == 0 ? info.release : nullptr);
}

void System::copyTextToClipboard(const std::string &text) {
    if (SDL_SetClipboardText(text.c_str()) != 0) {
        OX_LOGE("copyTextToClipboard failed: %s", SDL_GetError());
    }
}

bool System::openURL(const std::string &url) { return openURLWith("xdg-open", url); }

bool System::openURLWith(const char *program, const std::string &url) {
    // The URL goes to the opener as one argument, never through a shell; other schemes (file:,
    // custom handlers) could start local programs.
    OX_WARN_FAIL_IF(!hasWebScheme(url), false, "openURL: refusing \"%s\": only http and https are opened", url.c_str());
    char *argv[] = {const_cast<char *>(program), const_cast<char *>(url.c_str()), nullptr};
    pid_t pid = 0;
    OX_FAIL_IF(posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0, false,
               "openURL: could not start %s", program);
    // Reap the opener without holding up the frame.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

} // namespace ox
