#include <gtest/gtest.h>

#include <string>

#include "base/Path.h"

namespace ox {
namespace {

struct Case {
    std::string in;
    std::string out;
};

TEST(Path, ExtnameAndMainFileName) {
    for (const auto &c : {Case{"x/y.png?v=1", ".png"}, Case{"?a.png", ".png"}, Case{"x.dir/file", ".dir/file"},
                          Case{"", ""}, Case{"a/b", ""}, Case{"a.b.c", ".c"}}) {
        EXPECT_EQ(extname(c.in), c.out) << c.in;
    }
    EXPECT_EQ(mainFileName("a/b.c.png"), "a/b.c");
    EXPECT_EQ(mainFileName("a/b"), "a/b");
}

TEST(Path, BasenameAndDirname) {
    EXPECT_EQ(basename("a/b/c.PNG", ".png"), "c");
    EXPECT_EQ(basename("c.png", ".png"), "c.png");
    EXPECT_EQ(basename("a/b/c.png?x=1", ".png"), "c");
    EXPECT_EQ(basename("a/b/"), "b");
    EXPECT_EQ(basename("a\\b\\c.txt"), "c.txt");
    EXPECT_EQ(basename("a/.png", ".png"), ".png") << "the extension must be shorter than the name";
    for (const auto &c : {Case{"a/b/", "a/b"}, Case{"a/b", "a"}, Case{"/x", ""}, Case{"x", ""}, Case{"a\\b", "a"},
                          Case{"a//b", "a"}}) {
        EXPECT_EQ(dirname(c.in), c.out) << c.in;
    }
}

TEST(Path, ChangeExtnameAndBasename) {
    EXPECT_EQ(changeExtname("a/b.png?v=1", ".jpg"), "a/b.jpg?v=1");
    EXPECT_EQ(changeExtname("a/b", ".jpg"), "a/b.jpg");
    EXPECT_EQ(changeBasename("a/b.png", "c", true), "a/c.png");
    EXPECT_EQ(changeBasename("a/b.png", "c", false), "a/c");
    EXPECT_EQ(changeBasename("a/b.png", ".jpg"), "a/b.jpg");
    EXPECT_EQ(changeBasename("/b.png", "c"), "c");
    EXPECT_EQ(changeBasename("a/b.png?v=1", "c", true), "a/c.png?v=1");
}

TEST(Path, NormalizeJoinAndSeparators) {
    for (const auto &c : {Case{"a/b/../c", "a/c"}, Case{"b/../c", "c"}, Case{"../c", "../c"}, Case{"a/./b", "a/./b"},
                          Case{"a/b/c/../../d", "a/d"}, Case{"a\\b\\..\\c", "a/c"}, Case{"x../y", "x../y"}}) {
        EXPECT_EQ(normalize(c.in), c.out) << c.in;
    }
    EXPECT_EQ(join({"a/", "b"}), "a/b");
    EXPECT_EQ(join({"a", "b/", "c\\"}), "a/b/c");
    EXPECT_EQ(join({}), "");
    EXPECT_EQ(stripSep(""), "");
    EXPECT_EQ(stripSep("a//"), "a/");
    EXPECT_EQ(getSeperator(), '/');
}

} // namespace
} // namespace ox
