#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/FileUtils.h"
#include "base/PropertyList.h"
#include "support/CaptureStdout.h"

namespace {

namespace fs = std::filesystem;
using ox::Value;
using ox::ValueMap;
using ox::ValueVector;

std::string plist(const std::string &body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n" +
           body + "\n</plist>\n";
}

ValueMap mapFrom(const std::string &xml) {
    return ox::plist::getValueMapFromData(xml.data(), static_cast<int>(xml.size()));
}

std::string readFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class PropertyListFiles : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "ox-plist-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        _dir = pattern;
    }
    void TearDown() override { fs::remove_all(_dir); }
    size_t filesInDir() const { return static_cast<size_t>(std::distance(fs::directory_iterator(_dir), {})); }
    fs::path _dir;
};

TEST(PropertyListTest, ReadsEveryElementType) {
    const ValueMap map = mapFrom(plist(R"(<dict>
    <key>string</key><string>a &amp; b &lt;c&gt; &#x263A; <![CDATA[<raw>]]></string>
    <key>empty</key><string/>
    <key>spaces</key><string>  kept  </string>
    <key>yes</key><true/>
    <key>no</key><false/>
    <key>real</key><real>-2.5e3</real>
    <key>int</key><integer>-42</integer>
    <key>hex</key><integer>0x1F</integer>
    <key>date</key><date>2020-01-02T03:04:05Z</date>
    <key>data</key><data>AAEC</data>
    <!-- comments are skipped -->
    <key>list</key><array><integer>1</integer><string>two</string><array/><dict/></array>
    <key>nested</key><dict><key>inner</key><dict><key>deep</key><real>0.5</real></dict></dict>
    <key>key &amp; entity</key><integer>7</integer>
</dict>)"));
    ASSERT_EQ(map.size(), 13u);
    EXPECT_EQ(map.at("string"), Value("a & b <c> \u263A <raw>"));
    EXPECT_EQ(map.at("empty"), Value(""));
    EXPECT_EQ(map.at("spaces"), Value("  kept  "));
    EXPECT_EQ(map.at("yes"), Value(true));
    EXPECT_EQ(map.at("no"), Value(false));
    EXPECT_EQ(map.at("real"), Value(-2500.0));
    EXPECT_EQ(map.at("int"), Value(-42));
    EXPECT_EQ(map.at("hex"), Value(31));
    EXPECT_EQ(map.at("date").getType(), Value::Type::NONE);
    EXPECT_EQ(map.at("data").getType(), Value::Type::NONE);
    EXPECT_EQ(map.at("list"), Value(ValueVector{Value(1), Value("two"), Value(ValueVector{}), Value(ValueMap{})}));
    EXPECT_EQ(map.at("nested").asValueMap().at("inner").asValueMap().at("deep"), Value(0.5));
    EXPECT_EQ(map.at("key & entity"), Value(7));
}

// Integers are read as 64-bit values and keep their low 32 bits; a list whose integers do not
// all fit 32 bits says so once, with where the first lies.
TEST(PropertyListTest, IntegersKeepTheirLow32Bits) {
    const struct {
        const char *text;
        int expected;
        bool cut;
    } cases[] = {
        {"2147483647", 2147483647, false},
        {"-2147483648", INT32_MIN, false},
        {"2147483648", INT32_MIN, true},
        {"4294967295", -1, true},
        {"4294967301", 5, true},
        {"8589934599", 7, true},
        {"-2147483649", 2147483647, true},
        {"9223372036854775807", -1, true},
        {"18446744073709551615", -1, true},
        {"-9223372036854775808", 0, true},
        {" 12 ", 12, false},
        {"+3", 3, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const std::string xml = plist(std::string("<dict><key>n</key><array><integer>") + c.text + "</integer></array></dict>");
        ValueMap map;
        const std::string out = ox::test::captureStdout([&] { map = mapFrom(xml); });
        ASSERT_EQ(map.count("n"), 1u);
        EXPECT_EQ(map.at("n").asValueVector().at(0), Value(c.expected));
        const std::string warning = "[WARN]: XML property list of " + std::to_string(xml.size()) +
                                    " bytes: 1 integer(s) outside 32 bits kept their low 32 bits, the first at \"n/0\", now " +
                                    std::to_string(c.expected) + "\n";
        EXPECT_EQ(ox::test::withoutTime(out), c.cut ? warning : "");
    }
}

// What holds no property list gives an empty map, and each refusal one warning with its reason.
TEST(PropertyListTest, AnythingButADictionaryRootGivesAnEmptyMap) {
    std::string nested;
    for (int i = 0; i < 130; ++i) nested += "<array>";
    for (int i = 0; i < 130; ++i) nested += "</array>";
    const struct {
        std::string xml;
        const char *refusal; // what the line says after "refused: it ", or nullptr for no line
    } inputs[] = {
        {plist("<array><string>x</string></array>"), nullptr},
        {plist("<string>x</string>"), nullptr},
        {plist(""), "holds no object"},
        {plist("<dict><key>k</key></dict>"), "has the key \"k\" without a value"},
        {plist("<dict><string>v</string></dict>"), "has <string> where a <dict> needs a <key>"},
        {plist("<dict><key>k</key><unknown/></dict>"), "has the element <unknown>, which no property list holds"},
        {plist("<dict>stray<key>k</key><true/></dict>"), "has the text \"stray\" between the entries of a <dict>"},
        {plist("<dict><key>k</key><integer>12abc</integer></dict>"), "has the integer \"12abc\", which is no number"},
        {plist("<dict><key>k</key><integer>18446744073709551616</integer></dict>"),
         "has the integer \"18446744073709551616\", which lies outside 64 bits"},
        {plist("<dict><key>k</key><integer>99999999999999999999</integer></dict>"),
         "has the integer \"99999999999999999999\", which lies outside 64 bits"},
        {plist("<dict><key>k</key><integer>-9223372036854775809</integer></dict>"),
         "has the integer \"-9223372036854775809\", which lies outside 64 bits"},
        {plist("<dict><key>k</key><real>1e999</real></dict>"), "has the real \"1e999\", which lies outside the range of a double"},
        {plist("<dict><key>k</key><real></real></dict>"), "has the real \"\", which is no number"},
        {plist("<dict><key>k</key><string><b/></string></dict>"), "has an element inside <string>"},
        {plist("<dict><key>k</key>" + nested + "</dict>"), "nests its elements deeper than 100"},
        {"<plist><dict><key>k</key><true/></dict>", "is no well-formed XML: "},
        {"not xml at all", "is no well-formed XML: "},
        {"", nullptr},
    };
    for (const auto &input : inputs) {
        SCOPED_TRACE(input.xml.substr(0, 300));
        ValueMap map;
        const std::string out = ox::test::captureStdout([&] { map = mapFrom(input.xml); });
        EXPECT_TRUE(map.empty());
        if (input.refusal == nullptr) {
            EXPECT_EQ(out, "");
            continue;
        }
        const std::string line = "[WARN]: XML property list of " + std::to_string(input.xml.size()) + " bytes refused: it " +
                                 input.refusal;
        EXPECT_EQ(ox::test::withoutTime(out).rfind(line, 0), 0U) << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    }
    EXPECT_TRUE(ox::plist::getValueMapFromData(nullptr, 10).empty());
    EXPECT_TRUE(ox::plist::getValueMapFromData("<dict/>", -1).empty());
}

TEST(PropertyListTest, RootWithoutPlistWrapperAndNonDictRootsParse) {
    EXPECT_EQ(mapFrom("<dict><key>a</key><integer>1</integer></dict>"), Value(ValueMap{{"a", Value(1)}}).asValueMap());
    Value root;
    const std::string array = plist("<array><real>nan</real><real>-infinity</real><real>+infinity</real></array>");
    ASSERT_TRUE(ox::plist::parse(array.data(), array.size(), root));
    ASSERT_EQ(root.getType(), Value::Type::VECTOR);
    EXPECT_TRUE(std::isnan(root.asValueVector()[0].asDouble()));
    EXPECT_EQ(root.asValueVector()[1].asDouble(), -INFINITY);
    EXPECT_EQ(root.asValueVector()[2].asDouble(), INFINITY);
}

TEST_F(PropertyListFiles, WrittenMapReadsBackWithEveryType) {
    ValueMap map{
        {"byte", Value(static_cast<unsigned char>(200))},
        {"int", Value(-7)},
        {"unsigned", Value(4000000000u)},
        {"float", Value(0.1f)},
        {"double", Value(1.0 / 3.0)},
        {"bool", Value(true)},
        {"text", Value("<a & b>\r\n\ttab \"q\" 'a' é")},
        {"", Value("empty key")},
        {"list", Value(ValueVector{Value(1), Value(ValueMap{{"x", Value(false)}}), Value(ValueVector{})})},
        {"map", Value(ValueMap{{"inner", Value(ValueMap{})}})},
    };
    const fs::path path = _dir / "out.plist";
    ASSERT_TRUE(ox::plist::writeValueMapToFile(map, path.string()));
    const std::string xml = readFile(path);
    const ValueMap back = mapFrom(xml);
    ASSERT_EQ(back.size(), map.size()) << xml;
    EXPECT_EQ(back.at("byte"), Value(200));
    EXPECT_EQ(back.at("int"), Value(-7));
    EXPECT_EQ(back.at("unsigned"), Value(static_cast<int>(4000000000u))); // read back as signed 32-bit
    EXPECT_EQ(back.at("float").getType(), Value::Type::DOUBLE);
    EXPECT_EQ(back.at("float").asFloat(), 0.1f);
    EXPECT_EQ(back.at("double"), Value(1.0 / 3.0));
    EXPECT_EQ(back.at("bool"), Value(true));
    EXPECT_EQ(back.at("text"), map.at("text"));
    EXPECT_EQ(back.at(""), Value("empty key"));
    EXPECT_EQ(back.at("list"), map.at("list"));
    EXPECT_EQ(back.at("map"), map.at("map"));
    EXPECT_EQ(filesInDir(), 1u);
}

// Texts of spaces or control characters alone, which XML readers drop or turn into others when
// they stand bare, read back as they were written.
TEST_F(PropertyListFiles, TextsOfSpacesAndControlCharactersReadBack) {
    ValueMap map;
    const std::string texts[] = {" ", "\t", "\n", "\r", "\r\n", "\f", "\v", "\x01", " \f ", "a\x1f" "b"};
    for (const std::string &text : texts) {
        map[text] = Value(text);
    }
    const fs::path path = _dir / "texts.plist";
    ASSERT_TRUE(ox::plist::writeValueMapToFile(map, path.string()));
    EXPECT_EQ(Value(mapFrom(readFile(path))), Value(map)) << readFile(path);
}

TEST_F(PropertyListFiles, NoneEntriesOfAMapAreDroppedFromFileAndCallersMap) {
    ValueMap map{
        {"keep", Value(1)},
        {"drop", Value()},
        {"nested", Value(ValueMap{{"drop", Value()}, {"list", Value(ValueVector{Value(), Value(2), Value()})}})},
    };
    ASSERT_TRUE(ox::plist::writeValueMapToFile(map, (_dir / "m.plist").string()));
    const ValueMap expected{
        {"keep", Value(1)},
        {"nested", Value(ValueMap{{"list", Value(ValueVector{Value(2)})}})},
    };
    EXPECT_EQ(map.count("drop"), 0u);
    EXPECT_EQ(map.at("nested").asValueMap().size(), 1u);
    EXPECT_EQ(Value(map), Value(expected));
    EXPECT_EQ(Value(mapFrom(readFile(_dir / "m.plist"))), Value(expected));
}

TEST_F(PropertyListFiles, UnwritableTreeOrPathFailsAndLeavesExistingFile) {
    const fs::path path = _dir / "v.plist";
    ASSERT_TRUE(ox::plist::writeValueVectorToFile(ValueVector{Value("old")}, path.string()));
    const std::string before = readFile(path);

    EXPECT_FALSE(ox::plist::writeValueVectorToFile(ValueVector{Value(1), Value(ValueVector{Value()})}, path.string()));
    EXPECT_FALSE(ox::plist::writeValueVectorToFile(ValueVector{Value(ox::ValueMapIntKey{{1, Value(1)}})}, path.string()));
    ValueMap withIntKeys{{"m", Value(ox::ValueMapIntKey{})}};
    EXPECT_FALSE(ox::plist::writeValueMapToFile(withIntKeys, path.string()));
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(filesInDir(), 1u);

    ValueMap plain{{"a", Value(1)}};
    EXPECT_FALSE(ox::plist::writeValueMapToFile(plain, (_dir / "missing" / "x.plist").string()));
    EXPECT_FALSE(ox::plist::writeValueMapToFile(plain, _dir.string())); // a folder is in the way
    EXPECT_TRUE(fs::is_directory(_dir));
}

TEST_F(PropertyListFiles, FilesAreReadThroughFileUtilitiesByRootKind) {
    ASSERT_NE(ox::createFileUtils(), nullptr);
    std::ofstream(_dir / "map.plist") << plist("<dict><key>a</key><integer>1</integer></dict>");
    std::ofstream(_dir / "list.plist") << plist("<array><string>x</string><true/></array>");
    const std::string map = (_dir / "map.plist").string();
    const std::string list = (_dir / "list.plist").string();
    const std::string missing = (_dir / "missing.plist").string();

    EXPECT_EQ(Value(ox::plist::getValueMapFromFile(map)), Value(ValueMap{{"a", Value(1)}}));
    EXPECT_TRUE(ox::plist::getValueMapFromFile(list).empty());
    EXPECT_TRUE(ox::plist::getValueMapFromFile(missing).empty());
    EXPECT_EQ(Value(ox::plist::getValueVectorFromFile(list)), Value(ValueVector{Value("x"), Value(true)}));
    EXPECT_TRUE(ox::plist::getValueVectorFromFile(map).empty());
    EXPECT_TRUE(ox::plist::getValueVectorFromFile(missing).empty());
}

} // namespace
