// The classes written wholly by hand, declared member by member like the generated ones: script
// gets their objects from the hand-written constructors. Their members, order and kinds are held
// against the surface tables (tests/bindings/surface).
#include <gtest/gtest.h>

#include "ScriptEnvFixture.h"

namespace ox::test {
namespace {

class HandWrittenClasses : public ScriptEnvTest {};

TEST_F(HandWrittenClasses, ConstructorsAreTheHandWrittenOnes) {
    EXPECT_EQ(text("new TextDecoder('UTF-16').encoding + ',' + new TextEncoder().encode('ab').length"), "utf-16le,2");
    EXPECT_EQ(text("typeof new jsb.XMLHttpRequest().open + ',' + new jsb.XMLHttpRequest().readyState"), "function,0");
    EXPECT_EQ(text("new ScriptNativeBridge() instanceof ScriptNativeBridge"), "true");
}

} // namespace
} // namespace ox::test
