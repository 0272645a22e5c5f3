#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "script/jswrapper/v8/SeTestSupport.h"
#include "bindings/conversions/jsb_conversions.h"

namespace se::test {

// Bound classes for the conversions: "Vec3" (holds an ox::Vec3, made from script or handed out
// by native code) and "Other" (holds an ox::Vec3 too, but is bound for another type).
struct OtherRecord {
    ox::Vec3 first;
    float extra{0};
};

bool registerConversionClasses(Object *global);
Class *vec3Class();
Class *otherClass();
// What the global function `asArgument(v)` runs on its argument, as bindings see it.
extern std::function<void(const Value &)> argumentCheck;

class ConversionTest : public EngineTest {
protected:
    ScriptEngine::RegisterCallback registrar() override { return registerConversionClasses; }
    void TearDown() override;

    // The value of a script expression.
    Value eval(const std::string &expr) {
        ScriptResult r = runScript(expr);
        EXPECT_TRUE(r.ok) << expr << ": " << r.error;
        return r.value;
    }
};

inline bool hasLine(const std::vector<std::string> &lines, const std::string &text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string &l) { return l.find(text) != std::string::npos; });
}
inline size_t countLines(const std::vector<std::string> &lines, const std::string &text) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string &l) { return l.find(text) != std::string::npos; });
}

} // namespace se::test
