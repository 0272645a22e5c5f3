// Archive extraction: entry names that climb out, absolute or overlong names, the manager's own
// file names, a truncated archive and a link planted in the target folder. Nothing is ever
// written outside the archive's folder.
#include <gtest/gtest.h>

#include <minizip/zip.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "extensions/assets-manager/Unpack.h"

namespace ox::test {
namespace {

namespace fs = std::filesystem;
using Entries = std::vector<std::pair<std::string, std::string>>;

void writeZip(const fs::path &path, const Entries &entries) {
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const auto &[name, data] : entries) {
        zip_fileinfo info{};
        ASSERT_EQ(zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                        Z_DEFAULT_COMPRESSION, 0),
                  ZIP_OK);
        if (!data.empty()) zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
}

std::vector<std::string> filesBelow(const fs::path &root) {
    std::vector<std::string> out;
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_symlink() || !entry.is_directory()) out.push_back(entry.path().lexically_relative(root).string());
    }
    return out;
}

class UnpackTest : public ::testing::Test {
protected:
    void SetUp() override {
        top = fs::temp_directory_path() / ("ox-unpack-" + std::to_string(::getpid()));
        fs::remove_all(top);
        fs::create_directories(top / "root");
        fs::create_directories(top / "outside");
    }
    void TearDown() override { fs::remove_all(top); }
    fs::path top;
};

TEST_F(UnpackTest, FoldersAndFilesLandBesideTheArchive) {
    const std::string big(20000, 'z'); // more than one copy block
    writeZip(top / "root" / "a.zip", {{"d/", ""}, {"d/e/f.txt", big}, {"g.txt", "g"}});
    ASSERT_TRUE(extension::unpackBesideArchive((top / "root" / "a.zip").string()));
    std::ifstream in(top / "root" / "d" / "e" / "f.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), big);
    EXPECT_TRUE(fs::exists(top / "root" / "g.txt"));
    writeZip(top / "root" / "empty.zip", {});
    EXPECT_TRUE(extension::unpackBesideArchive((top / "root" / "empty.zip").string()));
}

// Every refusal says why, naming the entry.
TEST_F(UnpackTest, RefusedArchivesWriteNothingOutside) {
    // A link planted in the target folder: an entry through it must not follow it.
    fs::create_directory_symlink(top / "outside", top / "root" / "planted");
    struct Row { const char *why; Entries entries; std::string refusal; };
    const Row rows[] = {
        {"parent segment", {{"../x.txt", "x"}}, "\"../x.txt\" leaves the archive's folder"},
        {"absolute", {{"/abs.txt", "x"}}, "\"/abs.txt\" leaves the archive's folder"},
        {"climbs after a folder", {{"a/../../b.txt", "x"}}, "\"a/../../b.txt\" leaves the archive's folder"},
        {"backslash climb", {{"a\\..\\..\\b.txt", "x"}}, "\"a\\..\\..\\b.txt\" leaves the archive's folder"},
        {"600-byte name", {{std::string(600, 'n'), "x"}}, "...\" has a name longer than 511 bytes"},
        {"300-byte name", {{std::string(300, 'n'), "x"}}, "\" has a name part longer than the file system allows"},
        {"manager file", {{"project.manifest", "{}"}}, "\"project.manifest\" names one of the update's own files"},
        {"manager file after ./", {{"./version.manifest", "{}"}}, "\"./version.manifest\" names one of the update's own files"},
        {"manager file after .\\ and //", {{".\\.//project.manifest.temp", "{}"}}, "names one of the update's own files"},
        {"through a planted link", {{"planted/x.txt", "x"}}, "\"planted/x.txt\" passes through a symbolic link"},
        {"link as folder entry", {{"planted/sub/", ""}}, "\"planted/sub/\" passes through a symbolic link"},
        {"a name of dots only", {{"./.", "x"}}, "\"./.\" names no file"},
        {"a file where a folder is", {{"clash/", ""}, {"clash", "x"}}, "\"clash\" clashes with a folder of the same name"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.why);
        const fs::path archive = top / "root" / "r.zip";
        writeZip(archive, row.entries);
        std::string refusal;
        EXPECT_FALSE(extension::unpackBesideArchive(archive.string(), &refusal));
        EXPECT_NE(refusal.find(row.refusal), std::string::npos) << refusal;
        fs::remove(archive);
        EXPECT_TRUE(filesBelow(top / "outside").empty());
        EXPECT_EQ(filesBelow(top / "root"), std::vector<std::string>{"planted"});
        EXPECT_EQ(filesBelow(top), (std::vector<std::string>{"root/planted"}));
    }
}

TEST_F(UnpackTest, TruncatedOrMissingArchiveFails) {
    const fs::path archive = top / "root" / "t.zip";
    std::string data;
    for (int i = 0; i < 3000; ++i) data += std::to_string(i * 7919);
    writeZip(archive, {{"one.txt", data}, {"two.txt", data}});
    fs::resize_file(archive, fs::file_size(archive) / 2);
    const struct {
        std::string path;
        const char *refusal;
    } rows[] = {
        {archive.string(), "the file is no zip archive, or a damaged one"},
        {(top / "root" / "absent.zip").string(), "the archive cannot be opened: No such file or directory"},
        {"no-folder.zip", "the archive's path names no folder"},
    };
    for (const auto &row : rows) {
        std::string refusal;
        EXPECT_FALSE(extension::unpackBesideArchive(row.path, &refusal)) << row.path;
        EXPECT_EQ(refusal, row.refusal) << row.path;
    }
}

// Bytes of an archive changed after it was made: an entry's CRC-32 (in its local header at 14 and
// the directory at 16), or the second entry's directory record pointed at the first entry's data
// (its local header offset, at 42). The refusal says which entry and why.
TEST_F(UnpackTest, DamagedOrOverlappingEntriesSaySo) {
    const struct {
        const char *why;
        void (*damage)(std::string &bytes);
        const char *refusal;
    } rows[] = {
        {"checksum",
         [](std::string &bytes) {
             for (const auto &[signature, offset] : {std::pair{std::string("PK\3\4"), 14}, std::pair{std::string("PK\1\2"), 16}}) {
                 const size_t at = bytes.find(signature);
                 bytes[at + offset] = static_cast<char>(bytes[at + offset] ^ 0x5A);
             }
         },
         "\"a.txt\" does not match its checksum"},
        {"overlapping entries",
         [](std::string &bytes) {
             const size_t second = bytes.find("PK\1\2", bytes.find("PK\1\2") + 4);
             bytes.replace(second + 42, 4, std::string(4, '\0'));
         },
         "\"b.txt\" does not match its header in the archive (damaged or overlapping)"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.why);
        const fs::path archive = top / "root" / "damaged.zip";
        writeZip(archive, {{"a.txt", std::string(5000, 'a')}, {"b.txt", std::string(300, 'b')}});
        std::string bytes;
        {
            std::ifstream in(archive, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        row.damage(bytes);
        std::ofstream(archive, std::ios::binary) << bytes;
        std::string refusal;
        EXPECT_FALSE(extension::unpackBesideArchive(archive.string(), &refusal));
        EXPECT_EQ(refusal, row.refusal);
        fs::remove(archive);
        fs::remove(top / "root" / "a.txt");
    }
}

// Bytes that do not compress.
std::string noise(size_t n) {
    std::string out(n, '\0');
    uint32_t x = 2463534242U;
    for (char &c : out) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = static_cast<char>(x);
    }
    return out;
}

// An archive unpacks to at most a multiple of its own size and a ceiling: the entry that would
// pass them is refused before a byte of it is written, naming itself and the limit, and the
// entries before it stay.
TEST_F(UnpackTest, ArchivesUnpackWithinTheirLimits) {
    struct Row {
        const char *why;
        Entries entries;
        extension::UnpackLimits limits;
        std::vector<std::string> landed;
        const char *refused; // the entry refused, or nullptr
    } rows[] = {
        {"within twice its size", {{"a.bin", noise(100000)}}, {2, 1 << 20}, {"a.bin"}, nullptr},
        {"a megabyte of zeros past 100 times its size", {{"zeros.bin", std::string(1 << 20, '\0')}}, {100, 1 << 30}, {}, "zeros.bin"},
        {"past the ceiling", {{"a.bin", noise(100000)}}, {100, 64 << 10}, {}, "a.bin"},
        {"adding up past the ceiling", {{"one.bin", noise(40000)}, {"two.bin", noise(40000)}}, {100, 64 << 10}, {"one.bin"}, "two.bin"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.why);
        const fs::path folder = top / "root" / "limits";
        fs::create_directories(folder);
        writeZip(folder / "a.zip", row.entries);
        const uint64_t size = fs::file_size(folder / "a.zip");
        std::string refusal;
        EXPECT_EQ(extension::unpackBesideArchive((folder / "a.zip").string(), &refusal, row.limits), row.refused == nullptr);
        fs::remove(folder / "a.zip");
        EXPECT_EQ(filesBelow(folder), row.landed);
        if (row.refused != nullptr) {
            const uint64_t allowed = std::min(size * row.limits.timesArchive, row.limits.mostBytes);
            EXPECT_EQ(refusal, "\"" + std::string(row.refused) + "\" would unpack the archive past " + std::to_string(allowed) +
                                   " bytes (" + std::to_string(row.limits.timesArchive) + " times the archive's " +
                                   std::to_string(size) + " bytes, at most " + std::to_string(row.limits.mostBytes) + ")");
        }
        fs::remove_all(folder);
    }
}

// The limits rest on the sizes the archive declares: an entry holding more than its declared
// size gives no more than that.
TEST_F(UnpackTest, AnEntryGivesNoMoreThanItDeclares) {
    const fs::path archive = top / "root" / "lies.zip";
    writeZip(archive, {{"lie.bin", noise(100000)}});
    std::string bytes;
    {
        std::ifstream in(archive, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The uncompressed size, in the local header (offset 22) and the central directory (24).
    for (const auto &[signature, offset] : {std::pair{std::string("PK\3\4"), 22}, std::pair{std::string("PK\1\2"), 24}}) {
        const size_t at = bytes.find(signature);
        ASSERT_NE(at, std::string::npos);
        bytes.replace(at + offset, 4, std::string("\x10\0\0\0", 4));
    }
    std::ofstream(archive, std::ios::binary) << bytes;
    EXPECT_FALSE(extension::unpackBesideArchive(archive.string()));
    const fs::path landed = top / "root" / "lie.bin";
    EXPECT_LE(fs::exists(landed) ? fs::file_size(landed) : 0, 16U);
}

TEST_F(UnpackTest, Md5Check) {
    const fs::path file = top / "root" / "m.txt";
    std::ofstream(file) << "hello";
    EXPECT_TRUE(extension::fileHasMd5(file.string(), "5d41402abc4b2a76b9719d911017c592"));
    EXPECT_TRUE(extension::fileHasMd5(file.string(), "5D41402ABC4B2A76B9719D911017C592"));
    EXPECT_FALSE(extension::fileHasMd5(file.string(), "5d41402abc4b2a76b9719d911017c593"));
    EXPECT_FALSE(extension::fileHasMd5(file.string(), "5d41402abc4b2a76"));          // too short
    EXPECT_FALSE(extension::fileHasMd5(file.string(), "zz41402abc4b2a76b9719d911017c592")); // not hex
    EXPECT_FALSE(extension::fileHasMd5(file.string(), ""));
    EXPECT_FALSE(extension::fileHasMd5((top / "absent").string(), "5d41402abc4b2a76b9719d911017c592"));
}

} // namespace
} // namespace ox::test
