#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/FileUtils.h"
#include "base/PropertyList.h"
#include "support/CaptureStdout.h"
#include "support/EndsInTime.h"

namespace {

namespace fs = std::filesystem;
using ox::Value;
using ox::ValueMap;
using ox::ValueVector;

// Writes binary property lists object by object, as the published format lays them out: the
// objects after the "bplist00" header, a table of their offsets, and the trailer naming the
// sizes, the object count, the top object and where the table lies. References are four bytes.
class Bplist {
public:
    // Adds an object and returns its number.
    uint32_t add(std::string bytes) {
        _objects.push_back(std::move(bytes));
        return static_cast<uint32_t>(_objects.size() - 1);
    }
    uint32_t boolean(bool b) { return add(std::string(1, b ? '\x09' : '\x08')); }
    uint32_t integer(int64_t v) { return add("\x13" + big(static_cast<uint64_t>(v), 8)); }
    uint32_t real32(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return add("\x22" + big(bits, 4));
    }
    uint32_t real64(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        return add("\x23" + big(bits, 8));
    }
    uint32_t ascii(const std::string &s) { return add(header(0x5, s.size()) + s); }
    uint32_t utf16(const std::u16string &s) {
        std::string units;
        for (char16_t c : s) {
            units += big(c, 2);
        }
        return add(header(0x6, s.size()) + units);
    }
    uint32_t date(double seconds) {
        uint64_t bits;
        std::memcpy(&bits, &seconds, 8);
        return add("\x33" + big(bits, 8));
    }
    uint32_t data(const std::string &bytes) { return add(header(0x4, bytes.size()) + bytes); }
    uint32_t uid(uint8_t v) { return add(std::string("\x80", 1) + std::string(1, static_cast<char>(v))); }
    uint32_t array(std::initializer_list<uint32_t> refs) { return array(std::vector<uint32_t>(refs)); }
    uint32_t array(const std::vector<uint32_t> &refs) {
        std::string bytes = header(0xA, refs.size());
        for (uint32_t r : refs) {
            bytes += big(r, 4);
        }
        return add(bytes);
    }
    uint32_t dict(const std::vector<std::pair<uint32_t, uint32_t>> &entries) {
        std::string bytes = header(0xD, entries.size());
        for (const auto &e : entries) {
            bytes += big(e.first, 4);
        }
        for (const auto &e : entries) {
            bytes += big(e.second, 4);
        }
        return add(bytes);
    }
    // Reserves an object filled in later, for references to objects made after it.
    void set(uint32_t index, std::string bytes) { _objects[index] = std::move(bytes); }

    std::string bytes(uint64_t top) const {
        std::string out = "bplist00";
        std::vector<uint64_t> offsets;
        for (const std::string &object : _objects) {
            offsets.push_back(out.size());
            out += object;
        }
        const uint64_t table = out.size();
        for (uint64_t offset : offsets) {
            out += big(offset, 4);
        }
        out += std::string(6, '\0') + '\x04' + '\x04';
        out += big(_objects.size(), 8) + big(top, 8) + big(table, 8);
        return out;
    }

    static std::string big(uint64_t v, int size) {
        std::string s;
        for (int i = size - 1; i >= 0; --i) {
            s += static_cast<char>(v >> (8 * i) & 0xFF);
        }
        return s;
    }
    // An object's marker with its count, the count following as an integer from 15 on.
    static std::string header(unsigned kind, size_t count) {
        if (count < 15) {
            return std::string(1, static_cast<char>(kind << 4 | count));
        }
        return std::string(1, static_cast<char>(kind << 4 | 0xF)) + "\x12" + big(count, 4);
    }

private:
    std::vector<std::string> _objects;
};

ValueMap binaryMap(const std::string &bytes) {
    return ox::plist::getValueMapFromData(bytes.data(), static_cast<int>(bytes.size()));
}

TEST(BinaryPropertyListTest, ReadsEveryObjectTypeAsTheXmlFormIsRead) {
    Bplist b;
    // Writers store each distinct string once: "v" is a key and a value here.
    const uint32_t v = b.ascii("v");
    std::vector<std::pair<uint32_t, uint32_t>> entries = {
        {b.ascii("string"), b.ascii("a & b <c>")},
        {b.ascii("unicode"), b.utf16(u"\u00e9\u4e2d\U0001F600")},
        {b.ascii("empty"), b.ascii("")},
        {b.ascii("nul inside"), b.ascii(std::string("a\0b", 3))},
        {b.ascii("utf-16 nul inside"), b.utf16(std::u16string(u"\u00e9\0b", 3))},
        {b.ascii("yes"), b.boolean(true)},
        {b.ascii("no"), b.boolean(false)},
        {b.ascii("int"), b.integer(-42)},
        {b.ascii("wide int"), b.integer((int64_t{1} << 40) + 5)},
        {b.ascii("real"), b.real64(-2500.0)},
        {b.ascii("single"), b.real32(0.5F)},
        {b.ascii("date"), b.date(1.0e8)},
        {b.ascii("data"), b.data(std::string("\0\1\2", 3))},
        {b.ascii("uid"), b.uid(3)},
        {b.ascii("list"), b.array({b.integer(1), b.ascii("two"), b.array({}), b.dict({})})},
        {b.ascii("nested"), b.dict({{b.ascii("inner"), b.dict({{b.ascii("deep"), v}})}})},
        {v, v},
    };
    const uint32_t top = b.dict(entries);
    const ValueMap map = binaryMap(b.bytes(top));
    ASSERT_EQ(map.size(), entries.size());
    EXPECT_EQ(map.at("string"), Value("a & b <c>"));
    EXPECT_EQ(map.at("unicode"), Value("\u00e9\u4e2d\U0001F600"));
    EXPECT_EQ(map.at("empty"), Value(""));
    // XML text holds no NUL: a string ends at its first, as libplist ends the one-byte kind.
    EXPECT_EQ(map.at("nul inside"), Value("a"));
    EXPECT_EQ(map.at("utf-16 nul inside"), Value("\u00e9"));
    EXPECT_EQ(map.at("yes"), Value(true));
    EXPECT_EQ(map.at("no"), Value(false));
    EXPECT_EQ(map.at("int"), Value(-42));
    EXPECT_EQ(map.at("wide int"), Value(5));
    EXPECT_EQ(map.at("real"), Value(-2500.0));
    EXPECT_EQ(map.at("single"), Value(0.5));
    for (const char *none : {"date", "data", "uid"}) {
        EXPECT_EQ(map.at(none).getType(), Value::Type::NONE) << none;
    }
    EXPECT_EQ(map.at("list"), Value(ValueVector{Value(1), Value("two"), Value(ValueVector{}), Value(ValueMap{})}));
    EXPECT_EQ(map.at("nested").asValueMap().at("inner").asValueMap().at("deep"), Value("v"));
    EXPECT_EQ(map.at("v"), Value("v"));

    Value root;
    Bplist array;
    const std::string bytes = array.bytes(array.array({array.real64(1.5), array.boolean(true)}));
    ASSERT_TRUE(ox::plist::parse(bytes.data(), bytes.size(), root));
    EXPECT_EQ(root, Value(ValueVector{Value(1.5), Value(true)}));
    EXPECT_TRUE(binaryMap(bytes).empty()) << "an array root is no map";
}

// Files read through the file utilities whatever their form; what is written is XML.
TEST(BinaryPropertyListTest, FilesAreReadInEitherFormAndWrittenAsXml) {
    ASSERT_NE(ox::createFileUtils(), nullptr);
    std::string pattern = (fs::temp_directory_path() / "ox-bplist-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    Bplist m;
    std::ofstream(dir / "map.plist", std::ios::binary) << m.bytes(m.dict({{m.ascii("a"), m.integer(1)}}));
    Bplist l;
    std::ofstream(dir / "list.plist", std::ios::binary) << l.bytes(l.array({l.ascii("x"), l.boolean(true)}));

    ValueMap map = ox::plist::getValueMapFromFile((dir / "map.plist").string());
    EXPECT_EQ(Value(map), Value(ValueMap{{"a", Value(1)}}));
    EXPECT_EQ(Value(ox::plist::getValueVectorFromFile((dir / "list.plist").string())), Value(ValueVector{Value("x"), Value(true)}));
    EXPECT_TRUE(ox::plist::getValueMapFromFile((dir / "list.plist").string()).empty());

    ASSERT_TRUE(ox::plist::writeValueMapToFile(map, (dir / "map.plist").string()));
    std::ifstream in(dir / "map.plist", std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written.rfind("<?xml", 0), 0U) << written;
    EXPECT_EQ(Value(ox::plist::getValueMapFromFile((dir / "map.plist").string())), Value(map));
    fs::remove_all(dir);
}

// Lists whose objects name each other so that libplist would recurse without end, overflow its
// stack or copy shared objects into a tree of more than 2^20 objects, and broken ones, are refused
// at once with the cause. An honest list whose many entries share one object, as writers share
// equal strings and equal containers, is read however small the file.
TEST(BinaryPropertyListTest, HostileObjectGraphsAreRefusedInTimeAndMemory) {
    const auto chain = [](int depth) {
        Bplist b;
        for (int i = 0; i < depth; ++i) {
            b.add("");
        }
        for (int i = 0; i < depth; ++i) {
            b.set(static_cast<uint32_t>(i), i + 1 < depth ? Bplist::header(0xA, 1) + Bplist::big(static_cast<uint64_t>(i + 1), 4)
                                                         : std::string("\x09"));
        }
        return b.bytes(0);
    };
    // Object i is [i+1, i+1]: 2^levels objects once expanded.
    const auto doubling = [](int levels) {
        Bplist b;
        for (int i = 0; i < levels; ++i) {
            b.add("");
        }
        for (int i = 0; i < levels; ++i) {
            const std::string next = Bplist::big(static_cast<uint64_t>(i + 1), 4);
            b.set(static_cast<uint32_t>(i), i + 1 < levels ? Bplist::header(0xA, 2) + next + next : std::string("\x09"));
        }
        return b.bytes(0);
    };
    const auto loop = [] {
        Bplist b;
        const uint32_t key = b.ascii("self");
        b.add(Bplist::header(0xD, 1) + Bplist::big(key, 4) + Bplist::big(1, 4));
        return b.bytes(1);
    };
    const auto shared = [](size_t count) {
        Bplist b;
        const uint32_t x = b.ascii("x");
        const uint32_t key = b.ascii("k");
        b.array(std::vector<uint32_t>(count, x));
        return b.bytes(b.dict({{key, 2}}));
    };
    // One dictionary named by every entry of an array, as writers store equal containers once.
    const auto sharedContainer = [](size_t count) {
        Bplist b;
        const uint32_t d = b.dict({{b.ascii("name"), b.ascii("x")}, {b.ascii("value"), b.integer(1)}});
        const uint32_t items = b.array(std::vector<uint32_t>(count, d));
        return b.bytes(b.dict({{b.ascii("items"), items}}));
    };
    // libplist asserts on reading a dictionary key that is no string or a UTF-16 one holding a NUL.
    const auto keyed = [](int kind) {
        Bplist b;
        const uint32_t key = kind == 0 ? b.integer(1) : kind == 1 ? b.utf16(std::u16string(u"k\0", 2)) : b.ascii(std::string("k\0", 2));
        return b.bytes(b.dict({{key, b.boolean(true)}}));
    };
    // A 16-byte integer: its high and low 64 bits.
    const auto wide = [](uint64_t high, uint64_t low) {
        Bplist b;
        const uint32_t n = b.add("\x14" + Bplist::big(high, 8) + Bplist::big(low, 8));
        return b.bytes(b.dict({{b.ascii("n"), n}}));
    };
    const std::string good = chain(3);
    const struct {
        const char *what;
        std::string bytes;
        bool read;
        const char *logged;
    } rows[] = {
        {"a dictionary holding itself", loop(), false, "refused: it refers to itself"},
        {"100 nested objects", chain(100), true, nullptr},
        {"101 nested objects", chain(101), false, "refused: it nests deeper than 100"},
        {"a million nested objects", chain(1000000), false, "refused: it nests deeper than 100"},
        {"20 levels of shared arrays, 2^20 - 1 objects", doubling(20), true, nullptr},
        {"21 levels of shared arrays", doubling(21), false, "refused: it expands into more than 1048576 objects"},
        {"48 levels of shared arrays", doubling(48), false, "refused: it expands into more than 1048576 objects"},
        {"100,000 entries sharing one string", shared(100000), true, nullptr},
        {"1,000 entries sharing one dictionary", sharedContainer(1000), true, nullptr},
        {"a dictionary key that is a number", keyed(0), false,
         "refused: it has a dictionary key that is no string, or a UTF-16 one holding a NUL"},
        {"a UTF-16 dictionary key holding a NUL", keyed(1), false,
         "refused: it has a dictionary key that is no string, or a UTF-16 one holding a NUL"},
        {"a one-byte dictionary key holding a NUL, ended there", keyed(2), true, nullptr},
        {"a trailer cut off", good.substr(0, good.size() - 1), false, "refused: it has no trailer that fits the file"},
        {"an object count beyond the table", good.substr(0, good.size() - 24) + Bplist::big(1000, 8) + good.substr(good.size() - 16),
         false, "refused: it has no trailer that fits the file"},
        {"a reference beyond the objects", good.substr(0, 9) + Bplist::big(77, 4) + good.substr(13), false,
         "refused: it refers to an object it does not hold"},
        {"an integer of 16 bytes past 64 bits", wide(1, 0), false, "refused: it has an integer outside 64 bits"},
        {"an integer of 16 bytes within 64 bits", wide(0, uint64_t{1} << 63), true, nullptr},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        std::string out;
        Value root;
        bool read = false;
        ox::test::endsInTime(row.what, [&] {
            out = ox::test::captureStdout([&] { read = ox::plist::parse(row.bytes.data(), row.bytes.size(), root); });
        });
        EXPECT_EQ(read, row.read);
        if (row.logged != nullptr) {
            EXPECT_NE(out.find(row.logged), std::string::npos) << out;
            EXPECT_NE(out.find("[WARN]"), std::string::npos) << out;
        } else {
            EXPECT_EQ(out.find("refused"), std::string::npos) << out;
        }
    }
    Value root;
    const std::string containers = sharedContainer(1000);
    ASSERT_TRUE(ox::plist::parse(containers.data(), containers.size(), root));
    EXPECT_EQ(root.asValueMap().at("items").asValueVector().size(), 1000U);
}

// Integers outside 32 bits keep their low 32 bits as in the XML form, with one warning saying
// how many were cut and where the first lies.
TEST(BinaryPropertyListTest, IntegersKeepTheirLow32BitsAsInTheXmlForm) {
    Bplist b;
    const std::string bytes = b.bytes(b.dict({{b.ascii("fits"), b.integer(INT32_MIN)},
                                              {b.ascii("big"), b.array({b.integer(int64_t{1} << 62), b.integer(8589934599)})}}));
    ValueMap map;
    const std::string out = ox::test::captureStdout([&] { map = binaryMap(bytes); });
    EXPECT_EQ(map.at("fits"), Value(INT32_MIN));
    EXPECT_EQ(map.at("big"), Value(ValueVector{Value(0), Value(7)}));
    EXPECT_EQ(ox::test::withoutTime(out), "[WARN]: binary property list of " + std::to_string(bytes.size()) +
                                              " bytes: 2 integer(s) outside 32 bits kept their low 32 bits, the first at "
                                              "\"big/0\", now 0\n");
}

} // namespace
