#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ConvertUTF.h"
#include "base/UTF8.h"

namespace {

using namespace ox::StringUtils;

TEST(UTF8ToUTF16, ValidAndInvalidInput) {
    const struct {
        const char *name;
        std::string in;
        bool ok;
        std::u16string out;
    } cases[] = {
        {"empty", "", true, u""},
        {"ascii", "abc", true, u"abc"},
        {"embedded NUL", std::string("a\0b", 3), true, std::u16string(u"a\0b", 3)},
        {"two three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true, u"\u00E9\u20AC\U0001F600"},
        {"bad continuation", "\xC3\x28", false, u""},
        {"overlong", "\xC0\x80", false, u""},
        {"encoded surrogate", "\xED\xA0\x80", false, u""},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false, u""},
        {"cut off", "a\xE2\x82", false, u""},
        {"lone continuation", "\x80", false, u""},
    };
    for (const auto &c : cases) {
        std::u16string out = u"stale";
        EXPECT_EQ(UTF8ToUTF16(c.in, out), c.ok) << c.name;
        EXPECT_EQ(out, c.out) << c.name;
    }
    // Long mixed input crosses the ASCII fast path and multi-byte characters at any offset.
    std::string text;
    std::u16string expected;
    for (int i = 0; i < 300; ++i) {
        text += "abcdefg\xC3\xA9\xF0\x9F\x98\x80";
        expected += u"abcdefg\u00E9\U0001F600";
    }
    std::u16string out;
    ASSERT_TRUE(UTF8ToUTF16(text, out));
    EXPECT_EQ(out, expected);
}

TEST(UTFConversions, RoundTripsThroughEveryWidth) {
    const std::u32string text = U"a\u00E9\u20AC\U0001F600z";
    std::string u8;
    std::u16string u16;
    std::u32string u32;
    ASSERT_TRUE(UTF32ToUTF8(text, u8));
    EXPECT_EQ(u8, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z");
    ASSERT_TRUE(UTF32ToUTF16(text, u16));
    EXPECT_EQ(u16, u"a\u00E9\u20AC\U0001F600z");
    ASSERT_TRUE(UTF8ToUTF32(u8, u32));
    EXPECT_EQ(u32, text);
    ASSERT_TRUE(UTF16ToUTF32(u16, u32));
    EXPECT_EQ(u32, text);
    std::string back;
    ASSERT_TRUE(UTF16ToUTF8(u16, back));
    EXPECT_EQ(back, u8);
}

TEST(UTFConversions, IllegalInputFailsAndLeavesOutputUnchanged) {
    std::string u8 = "keep";
    EXPECT_FALSE(UTF16ToUTF8(std::u16string(u"a\xD800"), u8)) << "lone high surrogate at the end";
    EXPECT_EQ(u8, "keep");
    EXPECT_FALSE(UTF16ToUTF8(std::u16string(u"\xDC00" u"a"), u8)) << "lone low surrogate";
    EXPECT_FALSE(UTF32ToUTF8(std::u32string(1, U'\x110000'), u8));
    EXPECT_EQ(u8, "keep");
    std::u16string u16 = u"keep";
    EXPECT_FALSE(UTF32ToUTF16(std::u32string(1, U'\xD800'), u16));
    EXPECT_FALSE(UTF32ToUTF16(std::u32string(1, U'\x110000'), u16));
    EXPECT_EQ(u16, u"keep");
    std::u32string u32 = U"keep";
    EXPECT_FALSE(UTF8ToUTF32("\xC3\x28", u32));
    EXPECT_FALSE(UTF16ToUTF32(std::u16string(u"\xD800" u"a"), u32));
    EXPECT_EQ(u32, U"keep");
}

TEST(ConvertUTFRoutines, ReportWhereAndWhyTheyStop) {
    // UTF-32 above U+10FFFF: U+FFFD written, result 3, conversion goes on.
    const UTF32 big[] = {0x110000, 'a'};
    const UTF32 *src = big;
    UTF8 bytes[8] = {};
    UTF8 *dst = bytes;
    EXPECT_EQ(transcodeUTF32ToUTF8(&src, big + 2, &dst, bytes + 8, strictConversion), sourceIllegal);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(bytes), dst - bytes), "\xEF\xBF\xBD" "a");

    // A surrogate pair needs two units: one unit of room stops with 2 and the source stays put.
    const UTF8 smile[] = {0xF0, 0x9F, 0x98, 0x80};
    const UTF8 *s8 = smile;
    UTF16 one[1];
    UTF16 *d16 = one;
    EXPECT_EQ(transcodeUTF8ToUTF16(&s8, smile + 4, &d16, one + 1, strictConversion), targetExhausted);
    EXPECT_EQ(s8, smile);
    EXPECT_EQ(d16, one);

    // Cut-off sequence: source exhausted, cursor at the sequence start.
    const UTF8 cut[] = {'a', 0xE2, 0x82};
    const UTF8 *c8 = cut;
    UTF32 out[4];
    UTF32 *d32 = out;
    EXPECT_EQ(transcodeUTF8ToUTF32(&c8, cut + 3, &d32, out + 4, strictConversion), sourceExhausted);
    EXPECT_EQ(c8, cut + 1);
    EXPECT_EQ(d32 - out, 1);

    // Lenient mode copies unpaired surrogates and encodes them as three bytes.
    const UTF16 lone[] = {0xDC00, 'b'};
    const UTF16 *s16 = lone;
    UTF8 *d8 = bytes;
    EXPECT_EQ(transcodeUTF16ToUTF8(&s16, lone + 2, &d8, bytes + 8, lenientConversion), conversionOK);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(bytes), d8 - bytes), "\xED\xB0\x80" "b");
}

TEST(UTF8Legality, LengthAndSequenceTests) {
    const struct {
        const char *text;
        int length;
    } cases[] = {{"\xE2\x82\xAC" "A", 2}, {"\xC0\x80", 0}, {"\xED\xA0\x80", 0}, {"", 0}, {"ab\xE2\x82", 0},
                 {"\xF4\x8F\xBF\xBF", 1}, {"\xF4\x90\x80\x80", 0}, {"\xF8\x88\x80\x80\x80", 0}};
    for (const auto &c : cases) {
        EXPECT_EQ(getUTF8StringLength(reinterpret_cast<const UTF8 *>(c.text)), c.length) << c.text;
    }
    const UTF8 bad[] = {'a', 'b', 0xE0, 0x80, 0x80};
    const UTF8 *cursor = bad;
    EXPECT_FALSE(isLegalUTF8String(&cursor, bad + 5));
    EXPECT_EQ(cursor, bad + 2);
    EXPECT_FALSE(isLegalUTF8Sequence(bad + 2, bad + 4)) << "sequence longer than the bytes left";
    EXPECT_EQ(getNumBytesForUTF8(0xFC), 6);
}

TEST(UTF8LooseFix, KeepsOnlyWellFormedSequences) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {{"a\xFF" "b", "ab"}, {"a\xE2\x82\xAC", "a\xE2\x82\xAC"}, {"a\xE2\x82", "a"}, {"\xED\xA0\x80z", "z"}};
    for (const auto &c : cases) {
        std::string out = ">";
        UTF8LooseFix(c.in, out);
        EXPECT_EQ(out, ">" + c.out);
    }
}

TEST(UTF16Helpers, SpacesCJKAndTrimming) {
    EXPECT_TRUE(isUnicodeSpace(0x3000));
    EXPECT_TRUE(isUnicodeSpace(0x0085));
    EXPECT_FALSE(isUnicodeSpace(0x200B));
    EXPECT_FALSE(isUnicodeSpace(0xFEFF));
    EXPECT_TRUE(isCJKUnicode(0x3042));
    EXPECT_TRUE(isCJKUnicode(0xAC00));
    EXPECT_FALSE(isCJKUnicode(0xFF01));

    std::vector<char16_t> v{u'a', u' ', 0x3000};
    trimUTF16Vector(v);
    EXPECT_EQ(v, std::vector<char16_t>{u'a'});
    v = {u'a', u' ', u'b'};
    trimUTF16Vector(v);
    EXPECT_EQ(v.size(), 3U);
    v = {u' ', u' ', u' '};
    trimUTF16Vector(v);
    EXPECT_TRUE(v.empty());

    EXPECT_EQ(getIndexOfLastNotChar16({u'a', u'b', u'b'}, u'b'), 0);
    EXPECT_EQ(getIndexOfLastNotChar16({u'a', u'b', u'b'}, u'a'), 2);
    EXPECT_EQ(getIndexOfLastNotChar16({}, u'a'), -1);
}

TEST(StringUTF8, EditsByCharacter) {
    StringUTF8 s("\xC3\xA9" "A");
    EXPECT_EQ(s.length(), 2U);
    EXPECT_TRUE(s.insert(2, "\xE2\x82\xAC"));
    EXPECT_EQ(s.getAsCharSequence(), "\xC3\xA9" "A\xE2\x82\xAC");
    EXPECT_FALSE(s.insert(4, "x"));
    EXPECT_TRUE(s.insert(0, "\xC3\x28")) << "bad text inserts nothing but the position is valid";
    EXPECT_EQ(s.length(), 3U);
    EXPECT_TRUE(s.deleteChar(0));
    EXPECT_FALSE(s.deleteChar(2));
    EXPECT_EQ(s.getAsCharSequence(), "A\xE2\x82\xAC");

    StringUTF8 bad("ok\xFF");
    EXPECT_EQ(bad.length(), 0U);
}

TEST(StringUtilsFormat, TruncatesAtBufferSize) {
    EXPECT_EQ(format("%d-%s", 7, "x"), "7-x");
    EXPECT_EQ(format("%s", std::string(200000, 'q').c_str()).size(), 102399U);
}

} // namespace
