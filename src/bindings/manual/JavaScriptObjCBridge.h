#pragma once

#include <cstdint>
#include <string>

#include "script/jswrapper/v8/Value.h"

// Lets script call the class methods of the platform object runtime that are registered in the
// allow-listed registry, by class name and selector.
class JavaScriptObjCBridge {
public:
    // One call: the error code stays 0 unless execute fails.
    class CallInfo {
    public:
        static constexpr int32_t UNSUPPORTED_TYPE = -1;
        static constexpr int32_t BAD_NAME_OR_ARGUMENT_COUNT = -2;
        static constexpr int32_t METHOD_NOT_FOUND = -3;
        static constexpr int32_t CLASS_NOT_FOUND = -5;

        CallInfo(std::string className, std::string methodName)
            : _className(std::move(className)), _methodName(std::move(methodName)) {}

        // args holds every script argument, the two names included.
        bool execute(const se::ValueList &args, se::Value &result);
        int32_t getErrorCode() const { return _error; }

    private:
        int32_t _error{0};
        std::string _className;
        std::string _methodName;
    };
};
