#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/Base64.h"
#include "base/StringUtil.h"
#include "containers/ContainerFixtures.h"

namespace ox {
namespace {

TEST(StringUtil, PrintfCutsToTheBuffer) {
    char buf[5] = {'x', 'x', 'x', 'x', 'x'};
    EXPECT_EQ(StringUtil::printf(buf, buf + 5, "%s", "0123456789"), 4);
    EXPECT_STREQ(buf, "0123");
    EXPECT_EQ(StringUtil::printf(buf, buf + 5, "%d", 12), 2);
    EXPECT_STREQ(buf, "12");
    buf[0] = 'z';
    EXPECT_EQ(StringUtil::printf(buf, buf, "%s", "abc"), 0);
    EXPECT_EQ(buf[0], 'z');
    EXPECT_EQ(StringUtil::format("%s", std::string(5000, 'q').c_str()), std::string(4094, 'q'));
    EXPECT_EQ(StringUtil::format("%d-%s", 3, "x"), "3-x");
}

TEST(StringUtil, Split) {
    using V = std::vector<std::string>;
    const struct {
        std::string text, delims;
        unsigned int maxSplits;
        V parts;
    } cases[] = {
        {"", ",", 0, {}},
        {"a,,b", ",", 0, {"a", "b"}},
        {",a,", ",", 0, {"a"}},
        {"a,b,c", ",", 1, {"a", "b,c"}},
        {"a b\tc", " \t", 0, {"a", "b", "c"}},
        {"abc", "", 0, {"abc"}},
        {",,,", ",", 0, {}},
        {"a,b", ",", 4294967295U, {"a", "b"}},
        {"a,b,c", ",", 4294967294U, {"a", "b", "c"}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(StringUtil::split(c.text, c.delims, c.maxSplits), c.parts) << c.text << " max " << c.maxSplits;
    }
}

TEST(StringUtil, ReplaceAndCase) {
    std::string s = "aaa";
    EXPECT_EQ(StringUtil::replaceAll(s, "a", "aa"), "aaaaaa");
    s = "abc";
    EXPECT_EQ(StringUtil::replaceAll(s, "", "x"), "abc");
    EXPECT_EQ(StringUtil::replace(s, "", "<"), "<abc");
    EXPECT_EQ(StringUtil::replace(s, "b", "BB"), "<aBBc");
    EXPECT_EQ(StringUtil::replace(s, "zz", "y"), "<aBBc");
    EXPECT_EQ(StringUtil::toupper(s), "<ABBC");
    EXPECT_EQ(StringUtil::tolower(s), "<abbc");
}

TEST(GzipedString, DecodesBase64ThenInflates) {
    const std::string text = "some compressed text, some compressed text";
    for (const std::string &packed : {test::gzipCompress(text), test::zlibCompress(text)}) {
        char *b64 = nullptr;
        const uint32_t n = base64Encode(reinterpret_cast<const unsigned char *>(packed.data()),
                                        static_cast<uint32_t>(packed.size()), &b64);
        EXPECT_EQ(GzipedString(std::string(b64, n)).value(), text);
        std::free(b64);
    }
    EXPECT_EQ(GzipedString("not*base64*gzip").value(), "");
    EXPECT_EQ(GzipedString("").value(), "");
}

TEST(IDGenerator, IdsCountUpFromARandomStart) {
    IDGenerator gen("mesh");
    const std::string a = gen.getNewId();
    const std::string b = gen.getNewId();
    ASSERT_EQ(a.rfind("mesh.", 0), 0U);
    const unsigned long first = std::stoul(a.substr(5));
    EXPECT_GE(first, 1UL);
    EXPECT_LE(first, 999UL);
    EXPECT_EQ(std::stoul(b.substr(5)), first + 1);
    EXPECT_EQ(globalIdGenerator.getNewId().rfind("global.", 0), 0U);
}

} // namespace
} // namespace ox
