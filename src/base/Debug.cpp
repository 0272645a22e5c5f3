#include "base/Debug.h"

#include <cstdio>
#include <typeinfo>

#include "base/Log.h"

namespace ox::debug {

const char *const ERROR_MAP_URL = "https://mireth417.example/docs/engine-error-map.md";

namespace {

struct ModeInfo {
    std::string tag;
    int32_t level;
};

const ModeInfo &modeInfo(DebugMode mode) {
    static const ModeInfo MODES[] = {
        {"log", static_cast<int32_t>(LogLevel::DEBUG)},
        {"assert", static_cast<int32_t>(LogLevel::FATAL)},
        {"warn", static_cast<int32_t>(LogLevel::WARN)},
        {"error", static_cast<int32_t>(LogLevel::ERROR)},
    };
    const auto index = static_cast<int32_t>(mode);
    return index >= 1 && index <= 4 ? MODES[index - 1] : MODES[1];
}

// The text of one parameter, or false when its type is not one of the five understood ones.
bool paramText(const oxstd::any &param, std::string &out) {
    const std::type_info &type = param.type();
    if (type == typeid(std::string)) {
        out = oxstd::any_cast<const std::string &>(param);
    } else if (type == typeid(int32_t)) {
        out = std::to_string(oxstd::any_cast<int32_t>(param));
    } else if (type == typeid(uint32_t)) {
        out = std::to_string(oxstd::any_cast<uint32_t>(param));
    } else if (type == typeid(float)) {
        out = std::to_string(oxstd::any_cast<float>(param));
    } else if (type == typeid(const char *)) {
        out = oxstd::any_cast<const char *>(param);
    } else if (type == typeid(char *)) {
        out = oxstd::any_cast<char *>(param);
    } else {
        return false;
    }
    return true;
}

} // namespace

const std::string &getPrefixTag(DebugMode mode) { return modeInfo(mode).tag; }

int32_t getLogLevel(DebugMode mode) { return modeInfo(mode).level; }

std::string getTypedFormatter(DebugMode mode, uint32_t id) {
    char buffer[1024] = {};
    snprintf(buffer, sizeof(buffer), "%s %u, please go to %s#%u to see details.", getPrefixTag(mode).c_str(), id,
             ERROR_MAP_URL, id);
    return buffer;
}

void printLog(DebugMode mode, const std::string &format, oxstd::any *args, int argc) {
    std::string text = format;
    const ModeInfo &info = modeInfo(mode);

    for (int i = 1; i <= argc; ++i) {
        std::string value;
        if (!paramText(args[i], value)) {
            if (Log::slogLevel >= static_cast<int32_t>(LogLevel::ERROR)) {
                Log::logMessage(0, LogLevel::ERROR, "[ERROR] file %s: line %d ", __FILE__, __LINE__);
                Log::logMessage(0, LogLevel::ERROR, "DebugInfos: unsupport params data type: '%s'",
                                args[i].type().name());
                Log::logMessage(0, LogLevel::ERROR, "[ERROR] file %s: line %d ", __FILE__, __LINE__);
                Log::logMessage(0, LogLevel::ERROR, " fmt: \"%s\", parameter index: %d", format.c_str(), i);
            }
            return;
        }
        const size_t pos = text.find('%');
        const bool placeholder = pos != std::string::npos && pos + 1 < text.size() &&
                                 (text[pos + 1] == 'd' || text[pos + 1] == 'f' || text[pos + 1] == 's');
        if (placeholder) {
            text.replace(pos, 2, value);
        } else {
            text += ' ';
            text += value;
        }
    }
    // Numbered messages are written whatever the threshold.
    Log::logMessage(0, static_cast<LogLevel>(info.level), "%s %s", info.tag.c_str(), text.c_str());
}

} // namespace ox::debug
