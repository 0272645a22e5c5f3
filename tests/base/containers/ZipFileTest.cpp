#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "ContainerFixtures.h"
#include "base/ZipUtils.h"
#include "base/FileUtils.h"

namespace ox {
namespace {

using test::Bytes;

std::string entry(ZipFile &zip, const std::string &name) {
    uint32_t size = 99;
    unsigned char *p = zip.getFileData(name, &size);
    if (p == nullptr) {
        EXPECT_EQ(size, 0U);
        return "<null>";
    }
    std::string s(reinterpret_cast<char *>(p), size);
    std::free(p);
    return s;
}

class ZipFileTest : public testing::Test {
protected:
    test::TempDir dir;
    const Bytes big = test::noise(100000);
    Bytes archive() {
        return test::makeZip(dir, {{"res/a.txt", "alpha"}, {"res/big.bin", big}, {"other/c.txt", "gamma"}, {"res/empty", ""}});
    }
};

TEST_F(ZipFileTest, ReadsEntriesFromMemory) {
    const Bytes bytes = archive();
    std::unique_ptr<ZipFile> zip(ZipFile::createWithBuffer(bytes.data(), static_cast<uint32_t>(bytes.size())));
    ASSERT_TRUE(zip);
    EXPECT_TRUE(zip->fileExists("other/c.txt"));
    EXPECT_EQ(entry(*zip, "res/a.txt"), "alpha");
    EXPECT_EQ(entry(*zip, "res/big.bin"), big);
    EXPECT_EQ(entry(*zip, "res/empty"), "");
    EXPECT_EQ(entry(*zip, "nope"), "<null>");
    EXPECT_EQ(entry(*zip, ""), "<null>");

    std::string text;
    ResizableBufferAdapter<std::string> adapter(&text);
    EXPECT_TRUE(zip->getFileData("other/c.txt", &adapter));
    EXPECT_EQ(text, "gamma");
    EXPECT_FALSE(zip->getFileData("missing", &adapter));
}

TEST_F(ZipFileTest, FilterLimitsTheCacheButNotTheWalk) {
    const Bytes bytes = archive();
    std::unique_ptr<ZipFile> zip(ZipFile::createWithBuffer(bytes.data(), static_cast<uint32_t>(bytes.size())));
    ASSERT_TRUE(zip);
    ASSERT_TRUE(zip->setFilter("res/"));
    EXPECT_FALSE(zip->fileExists("other/c.txt"));
    EXPECT_EQ(entry(*zip, "other/c.txt"), "<null>");
    EXPECT_TRUE(zip->fileExists("res/a.txt"));
    std::vector<std::string> walked;
    for (std::string name = zip->getFirstFilename(); !name.empty(); name = zip->getNextFilename()) {
        walked.push_back(name);
    }
    EXPECT_EQ(walked, (std::vector<std::string>{"res/a.txt", "res/big.bin", "other/c.txt", "res/empty"}));
}

TEST_F(ZipFileTest, OpensArchiveFiles) {
    const Bytes bytes = archive();
    ZipFile zip(dir.write("pkg.zip", bytes), "other/");
    EXPECT_EQ(entry(zip, "other/c.txt"), "gamma");
    EXPECT_FALSE(zip.fileExists("res/a.txt"));

    ZipFile missing(dir.path("none.zip"));
    EXPECT_FALSE(missing.setFilter(""));
    EXPECT_EQ(missing.getFirstFilename(), "");
    EXPECT_EQ(entry(missing, "res/a.txt"), "<null>");
}

TEST_F(ZipFileTest, DamagedArchivesFailCleanly) {
    EXPECT_EQ(ZipFile::createWithBuffer(nullptr, 10), nullptr);
    const Bytes bytes = archive();
    EXPECT_EQ(ZipFile::createWithBuffer(bytes.data(), 0), nullptr);
    const Bytes cut = bytes.substr(0, bytes.size() - 30); // end of central directory lost
    EXPECT_EQ(ZipFile::createWithBuffer(cut.data(), static_cast<uint32_t>(cut.size())), nullptr);

    for (int level : {0, 6}) {
        // Damage the middle of the big entry's data: the CRC check refuses it.
        Bytes damaged = test::makeZip(dir, {{"big.bin", big}}, level);
        damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x20);
        std::unique_ptr<ZipFile> zip(ZipFile::createWithBuffer(damaged.data(), static_cast<uint32_t>(damaged.size())));
        ASSERT_TRUE(zip) << level;
        EXPECT_EQ(entry(*zip, "big.bin"), "<null>") << level;
    }
}

} // namespace
} // namespace ox
