#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bindings/auto/AutoTestSupport.h"
#include "bindings/manual/ScriptEnvFixture.h"

namespace ox::test {

// A script and the text its value must give.
struct Case {
    const char *script;
    const char *expected;
};

// A binding module driven from script: tables of expressions and the log of a script.
class ModuleScriptTest : public ScriptEnvTest {
protected:
    void expectAll(const std::vector<Case> &cases) {
        for (const auto &c : cases) EXPECT_EQ(text(c.script), c.expected) << c.script;
    }
    std::string logOf(const char *script) {
        return joined(logLines([&] { eval(script); }));
    }
    // Each script's log holds its expected text (a refused call names the refusal).
    void expectLogged(const std::vector<Case> &cases) {
        for (const auto &c : cases) EXPECT_NE(logOf(c.script).find(c.expected), std::string::npos) << c.script;
    }
};

} // namespace ox::test
