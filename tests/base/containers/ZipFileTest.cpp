#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "ContainerFixtures.h"
#include "base/ZipUtils.h"
#include "base/FileUtils.h"
#include "base/linux/FileUtilsApple.h"
#include "support/ZeroStream.h"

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

// An entry whose data inflates to 300 MiB of zeros from 300 KiB, written raw: read into memory
// from an archive it is refused, not allocated and inflated.
TEST_F(ZipFileTest, EntriesPastTheOutputLimitAreRefused) {
    constexpr uint32_t MIB = 1u << 20;
    const auto rawZeros = [](uint32_t mebibytes) {
        const Bytes stream = test::zeroStream(mebibytes);
        return stream.substr(2, stream.size() - 6); // without the zlib header and checksum
    };
    const std::string path = dir.path("bomb.zip");
    zipFile writer = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    for (const auto &[name, mebibytes] : {std::pair{"big", 300u}, std::pair{"small", 2u}}) {
        zip_fileinfo info{};
        zipOpenNewFileInZip2(writer, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9, 1);
        const Bytes raw = rawZeros(mebibytes);
        zipWriteInFileInZip(writer, raw.data(), static_cast<unsigned>(raw.size()));
        const Bytes zeros(MIB, '\0');
        uLong crc = crc32(0, nullptr, 0);
        for (uint32_t i = 0; i < mebibytes; ++i) crc = crc32(crc, reinterpret_cast<const Bytef *>(zeros.data()), MIB);
        zipCloseFileInZipRaw(writer, uLong{mebibytes} * MIB, crc);
    }
    zipClose(writer, nullptr);
    const Bytes bytes = test::TempDir::read(path);
    ASSERT_LT(bytes.size(), 400u << 10);

    std::unique_ptr<ZipFile> zip(ZipFile::createWithBuffer(bytes.data(), static_cast<uint32_t>(bytes.size())));
    ASSERT_TRUE(zip);
    EXPECT_EQ(entry(*zip, "big"), "<null>");
    EXPECT_EQ(entry(*zip, "small"), Bytes(2 * MIB, '\0'));

    FileUtilsApple files;
    for (const auto &[name, size] : {std::pair{"big", 0u}, std::pair{"small", 2 * MIB}}) {
        uint32_t read = 99;
        unsigned char *data = files.getFileDataFromZip(path, name, &read);
        EXPECT_EQ(data != nullptr, size != 0) << name;
        EXPECT_EQ(read, size) << name;
        std::free(data);
    }
}

} // namespace
} // namespace ox
