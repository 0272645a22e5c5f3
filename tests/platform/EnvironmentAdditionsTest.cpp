// Variables given to the environment while the window system opens, beside threads reading it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/linux/EnvironmentAdditions.h"

namespace ox {
namespace {

std::vector<std::string> entriesOf(char **list) {
    std::vector<std::string> entries;
    for (char **e = list; *e; ++e) entries.emplace_back(*e);
    return entries;
}

TEST(EnvironmentAdditions, AddsWhatIsUnsetAndPutsBackTheVeryListReadersHold) {
    setenv("OX_ENV_TEST_SET", "kept", 1);
    unsetenv("OX_ENV_TEST_NEW");
    char **before = environ;
    const std::vector<std::string> beforeEntries = entriesOf(before);
    {
        const EnvironmentAdditions additions({"OX_ENV_TEST_NEW=added", "OX_ENV_TEST_SET=replaced"});
        ASSERT_NE(std::getenv("OX_ENV_TEST_NEW"), nullptr);
        EXPECT_STREQ(std::getenv("OX_ENV_TEST_NEW"), "added");
        EXPECT_STREQ(std::getenv("OX_ENV_TEST_SET"), "kept");
        // A reader walking the list it took before the change walks it unchanged.
        EXPECT_EQ(entriesOf(before), beforeEntries);
    }
    EXPECT_EQ(environ, before);
    EXPECT_EQ(std::getenv("OX_ENV_TEST_NEW"), nullptr);
    EXPECT_STREQ(std::getenv("OX_ENV_TEST_SET"), "kept");
    unsetenv("OX_ENV_TEST_SET");
}

TEST(EnvironmentAdditions, AVariableSetMeanwhileStaysAndTheAddedOnesGo) {
    unsetenv("OX_ENV_TEST_NEW");
    {
        const EnvironmentAdditions additions({"OX_ENV_TEST_NEW=added"});
        setenv("OX_ENV_TEST_OTHER", "set meanwhile", 1);
    }
    EXPECT_EQ(std::getenv("OX_ENV_TEST_NEW"), nullptr);
    ASSERT_NE(std::getenv("OX_ENV_TEST_OTHER"), nullptr);
    EXPECT_STREQ(std::getenv("OX_ENV_TEST_OTHER"), "set meanwhile");
    unsetenv("OX_ENV_TEST_OTHER");
}

} // namespace
} // namespace ox
