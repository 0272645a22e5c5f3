#include "layers/editbox/FakeEditBoxBackend.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/LoadedLibraries.h"

namespace {

using ox::editbox::acceptsEdit;

// GTK comes with its module, when the first GTK edit box is asked for (with or without a display).
TEST(GtkEditBox, TheToolkitIsLoadedByTheFirstGtkBackend) {
    EXPECT_FALSE(ox::test::isLibraryLoaded("libgtk-3"));
    auto backend = ox::editbox::openGtkBackend(0);
    EXPECT_TRUE(ox::test::isLibraryLoaded("libgtk-3"));
    if (std::getenv("DISPLAY")) {
        EXPECT_NE(backend, nullptr);
    }
}

TEST(EditBoxLength, CountsUtf16UnitsAndComparesUnsigned) {
    EXPECT_EQ(ox::editbox::utf16Length("aé中"), 3U);
    EXPECT_EQ(ox::editbox::utf16Length("😀"), 2U); // outside the BMP: a surrogate pair
    struct Case {
        const char *name;
        size_t current, replaced;
        const char *replacement;
        int32_t max;
        bool multiLine;
        bool accepted;
    } cases[] = {
        {"zero limit takes nothing", 0, 0, "a", 0, false, false},
        {"negative limit is no limit", 5, 0, "abc", -1, false, true},
        {"up to the limit", 3, 0, "ab", 5, false, true},
        {"past the limit is refused whole", 3, 0, "abc", 5, true, false},
        {"replacing frees room", 5, 2, "ab", 5, false, true},
        {"emoji counts two", 4, 0, "😀", 5, false, false},
        {"line feed in a single line", 0, 0, "a\nb", 10, false, false},
        {"line feed in a multi-line box", 0, 0, "a\nb", 10, true, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(acceptsEdit(c.current, c.replaced, c.replacement, c.max, c.multiLine), c.accepted) << c.name;
    }
}

TEST(FakeEditBox, TypingReportsChangesWithinTheLimit) {
    ox::editbox::FakeBackend fake;
    std::vector<std::string> changes;
    int ended = 0;
    fake.setCallbacks({[&](const std::string &t) { changes.push_back(t); }, [&] { ++ended; }});
    ASSERT_TRUE(fake.show(ox::editbox::Kind::SingleLine, {1, 2, 3, 4}, "ab", 3));
    EXPECT_TRUE(fake.type("c"));
    EXPECT_FALSE(fake.type("d"));
    fake.pressReturn();
    EXPECT_EQ(changes, (std::vector<std::string>{"abc"}));
    EXPECT_EQ(ended, 1);
}

} // namespace
