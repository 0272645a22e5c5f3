#include "base/FileUtils.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include "base/linux/FileUtilsApple.h"
#include "base/linux/internal/UserDirs.h"
#include "support/CaptureStdout.h"

namespace ox {
namespace {

using test::captureStdout;


// A fresh directory under the system temp folder, removed with its contents at the end.
class TempTree {
public:
    TempTree() {
        char pattern[] = "/tmp/ox_files_XXXXXX";
        const char *made = mkdtemp(pattern);
        _root = made != nullptr ? std::string(made) + "/" : std::string();
    }
    ~TempTree() {
        std::error_code ignored;
        if (!_root.empty()) std::filesystem::remove_all(_root, ignored);
    }
    TempTree(const TempTree &) = delete;
    TempTree &operator=(const TempTree &) = delete;

    // Ends in "/".
    const std::string &root() const { return _root; }
    std::string path(const std::string &relative) const { return _root + relative; }

    // Writes a file, making its folders first; returns its full path.
    std::string write(const std::string &relative, const std::string &contents) const {
        const std::string full = path(relative);
        std::filesystem::create_directories(std::filesystem::path(full).parent_path());
        std::ofstream(full, std::ios::binary) << contents;
        return full;
    }
    std::string folder(const std::string &relative) const {
        std::filesystem::create_directories(path(relative));
        return path(relative);
    }

private:
    std::string _root;
};


class FileUtilsTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(tree.root().empty());
        files = new FileUtilsApple();
        ASSERT_EQ(FileUtils::getInstance(), files);
    }
    void TearDown() override {
        delete files;
        EXPECT_EQ(FileUtils::getInstance(), nullptr);
    }

    // Search paths first, second and the root, all inside the temp tree.
    void useTreeAsRoot() {
        files->setDefaultResourceRootPath(tree.root());
        files->setSearchPaths({"first", "second"});
    }

    TempTree tree;
    FileUtilsApple *files = nullptr;
};

TEST_F(FileUtilsTest, InitInstallsDataResourcesAndEmptyRoot) {
    EXPECT_EQ(files->getSearchPaths(), (std::vector<std::string>{"data/", "Resources/", ""}));
    EXPECT_EQ(files->getOriginalSearchPaths(), (std::vector<std::string>{"data", "Resources"}));
    EXPECT_EQ(files->getDefaultResourceRootPath(), "");
}

TEST_F(FileUtilsTest, SearchPathsTakeTheRootPrefix) {
    files->setDefaultResourceRootPath("/r");
    EXPECT_EQ(files->getDefaultResourceRootPath(), "/r/");
    EXPECT_EQ(files->getSearchPaths(), (std::vector<std::string>{"/r/data/", "/r/Resources/", "/r/"}));

    files->setSearchPaths({"a", "/b", "c/"});
    EXPECT_EQ(files->getSearchPaths(), (std::vector<std::string>{"/r/a/", "/b/", "/r/c/", "/r/"}));
    files->setSearchPaths({"/r/", "a"});
    EXPECT_EQ(files->getSearchPaths(), (std::vector<std::string>{"/r/", "/r/a/"}));

    files->addSearchPath("front", true);
    files->addSearchPath("/abs");
    EXPECT_EQ(files->getSearchPaths(), (std::vector<std::string>{"/r/front/", "/r/", "/r/a/", "/abs/"}));
    EXPECT_EQ(files->getOriginalSearchPaths(), (std::vector<std::string>{"front", "/r/", "a", "/abs"}));
}

TEST_F(FileUtilsTest, ResolutionFollowsSearchOrderAndCachesHits) {
    useTreeAsRoot();
    const std::string inFirst = tree.write("first/img/a.png", "1");
    const std::string inSecond = tree.write("second/img/a.png", "2");
    const std::string onlySecond = tree.write("second/b.txt", "b");
    const std::string atRoot = tree.write("c.txt", "c");

    EXPECT_EQ(files->fullPathForFilename("img/a.png"), inFirst);
    EXPECT_EQ(files->fullPathForFilename("b.txt"), onlySecond);
    EXPECT_EQ(files->fullPathForFilename("c.txt"), atRoot);
    EXPECT_EQ(files->fullPathForFilename(""), "");
    EXPECT_EQ(files->fullPathForFilename(tree.root() + "first/./img/a.png"), inFirst); // absolute: normalised only

    // A hit is served from the cache without looking at the disk again.
    std::filesystem::remove(inFirst);
    EXPECT_EQ(files->fullPathForFilename("img/a.png"), inFirst);
    files->addSearchPath("third", true); // adding a path keeps cached answers
    EXPECT_EQ(files->fullPathForFilename("img/a.png"), inFirst);
    files->purgeCachedEntries();
    EXPECT_EQ(files->fullPathForFilename("img/a.png"), inSecond);

    // A miss is not cached: a file created later is found by the next lookup.
    EXPECT_EQ(files->fullPathForFilename("late.txt"), "");
    EXPECT_FALSE(files->isFileExist("late.txt"));
    const std::string late = tree.write("second/late.txt", "x");
    EXPECT_EQ(files->fullPathForFilename("late.txt"), late);
    EXPECT_TRUE(files->isFileExist("late.txt"));
    EXPECT_TRUE(files->isFileExist(late));
}

TEST_F(FileUtilsTest, NewRootOrSearchPathsEmptyTheCache) {
    TempTree otherRoot;
    useTreeAsRoot();
    tree.write("first/x.txt", "old");
    const std::string moved = otherRoot.write("first/x.txt", "new");
    ASSERT_FALSE(files->fullPathForFilename("x.txt").empty());
    files->setDefaultResourceRootPath(otherRoot.root());
    EXPECT_EQ(files->fullPathForFilename("x.txt"), moved);
    files->setSearchPaths({"elsewhere"});
    EXPECT_EQ(files->fullPathForFilename("x.txt"), "");
}

TEST_F(FileUtilsTest, DirectoriesShareTheCache) {
    useTreeAsRoot();
    const std::string dir = tree.folder("second/sub");
    EXPECT_TRUE(files->isDirectoryExist("sub"));
    EXPECT_TRUE(files->isDirectoryExist(dir));
    EXPECT_FALSE(files->isDirectoryExist("missing"));
    tree.write("second/file", "f");
    EXPECT_FALSE(files->isDirectoryExist("file"));
    EXPECT_EQ(files->fullPathForFilename("sub"), dir);
}

// Relative names resolve inside the "Resources" folder beside the executable.
TEST_F(FileUtilsTest, RelativeNamesResolveInTheResourceFolder) {
    char exe[4096];
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    ASSERT_GT(length, 0);
    const std::string resources = std::filesystem::path(std::string(exe, length)).parent_path().string() + "/Resources/";
    const std::string unique = "fu_" + std::to_string(getpid());
    std::filesystem::create_directories(resources + "data/" + unique);
    std::filesystem::create_directories(resources + unique + "/sub");
    std::ofstream(resources + unique + "/top.txt") << "top";
    std::ofstream(resources + unique + "/both.txt") << "top";
    std::ofstream(resources + "data/" + unique + "/both.txt") << "data";

    EXPECT_EQ(files->fullPathForFilename(unique + "/top.txt"), resources + unique + "/top.txt");
    EXPECT_EQ(files->fullPathForFilename(unique + "/both.txt"), resources + "data/" + unique + "/both.txt");
    EXPECT_EQ(files->getStringFromFile(unique + "/both.txt"), "data");
    EXPECT_EQ(files->fullPathForFilename(unique + "/sub/../top.txt"), resources + unique + "/top.txt");
    EXPECT_EQ(files->fullPathForFilename(unique + "/none.txt"), "");
    EXPECT_TRUE(files->isDirectoryExist(unique + "/sub"));

    std::error_code ignored;
    std::filesystem::remove_all(resources + unique, ignored);
    std::filesystem::remove_all(resources + "data/" + unique, ignored);
    // The shared parents stay: other test processes may be using them right now.
}

TEST_F(FileUtilsTest, NormalizePath) {
    const std::pair<const char *, const char *> cases[] = {
        {"/x/./y/.", "/x/y"},
        {"/a/b/../../c", "/c"},
        {"/././", "/./"},
        {"../a", "../a"},
        {"../a/../b", "../a/../b"}, // the first parent step starts below index 3: nothing is folded
        {"a/../c", "a/../c"},
        {"ab/../c", "ab/../c"},
        {"/a/b/..", "/a"},
        {"/dir/file..txt", "/dir/file..txt"},   // ".." inside a name is not a parent step
        {"/x/.../y", "/x/.../y"},
        {"/x/a..b/../y", "/x/y"},
        {"", ""},
    };
    for (const auto &[in, out] : cases) {
        EXPECT_EQ(files->normalizePath(in), out) << in;
    }
}

TEST_F(FileUtilsTest, PathHelpers) {
    EXPECT_EQ(files->getFileExtension("dir.x/File.PNG"), ".png");
    EXPECT_EQ(files->getFileExtension("a.b/c"), ".b/c");
    EXPECT_EQ(files->getFileExtension("noext"), "");
    EXPECT_EQ(files->getFileDir("a/b/c.txt"), "a/b");
    EXPECT_EQ(files->getFileDir("c.txt"), "");
    EXPECT_EQ(files->fullPathFromRelativeFile("x.png", "/a/b/main.js"), "/a/b/x.png");
    EXPECT_EQ(files->fullPathFromRelativeFile("x.png", "main.js"), "x.png");
    EXPECT_TRUE(files->isAbsolutePath("/a"));
    EXPECT_FALSE(files->isAbsolutePath("a/b"));
    EXPECT_FALSE(files->isAbsolutePath(""));
}

TEST_F(FileUtilsTest, ReadsAndWritesTextAndBytes) {
    useTreeAsRoot();
    tree.folder("first");
    const std::string textPath = tree.folder("second") + "/note.txt";
    EXPECT_TRUE(files->writeStringToFile("hello\nworld", textPath));
    EXPECT_EQ(files->getStringFromFile("note.txt"), "hello\nworld");

    const unsigned char raw[] = {0, 1, 2, 0xFF, 0, 7};
    Data bytes;
    bytes.copy(raw, sizeof(raw));
    const std::string binPath = tree.path("first/blob.bin");
    EXPECT_TRUE(files->writeDataToFile(bytes, binPath));
    const Data read = files->getDataFromFile("blob.bin");
    ASSERT_EQ(read.getSize(), sizeof(raw));
    EXPECT_EQ(memcmp(read.getBytes(), raw, sizeof(raw)), 0);
    EXPECT_EQ(files->getFileSize("blob.bin"), 6);
    EXPECT_EQ(files->getFileSize(binPath), 6);

    EXPECT_TRUE(files->writeStringToFile("", tree.path("first/empty.txt")));
    EXPECT_EQ(files->getStringFromFile("empty.txt"), "");
    EXPECT_TRUE(files->getDataFromFile("empty.txt").isNull());

    EXPECT_FALSE(files->writeStringToFile("x", tree.path("no/such/folder/x.txt")));
}

TEST_F(FileUtilsTest, UnicodeNames) {
    useTreeAsRoot();
    const std::string name = "данные/日本語 ファイル.txt";
    EXPECT_TRUE(files->createDirectory(tree.path("first/данные")));
    EXPECT_TRUE(files->writeStringToFile("ünïcödé", tree.path("first/" + name)));
    EXPECT_EQ(files->fullPathForFilename(name), tree.path("first/" + name));
    EXPECT_EQ(files->getStringFromFile(name), "ünïcödé");
    const auto listed = files->listFiles("данные");
    EXPECT_NE(std::find(listed.begin(), listed.end(), tree.path("first/" + name)), listed.end());
    EXPECT_TRUE(files->renameFile(tree.path("first/данные/"), "日本語 ファイル.txt", "名前.txt"));
    EXPECT_TRUE(files->isFileExist(tree.path("first/данные/名前.txt")));
}

TEST_F(FileUtilsTest, MissingAndUnreadableFiles) {
    useTreeAsRoot();
    std::string text = "kept";
    ResizableBufferAdapter<std::string> adapter(&text);
    EXPECT_EQ(files->getContents("", &adapter), FileUtils::Status::NOT_EXISTS);
    EXPECT_EQ(files->getContents("missing.txt", &adapter), FileUtils::Status::NOT_EXISTS);
    EXPECT_EQ(files->getStringFromFile("missing.txt"), "");
    EXPECT_TRUE(files->getDataFromFile("missing.txt").isNull());
    EXPECT_EQ(files->getFileSize("missing.txt"), 0);
    EXPECT_EQ(files->getFileSize(tree.path("missing.txt")), -1);

    tree.folder("first/adir");
    EXPECT_EQ(files->getContents("adir", &adapter), FileUtils::Status::READ_FAILED);
    EXPECT_EQ(text, "");
}

TEST_F(FileUtilsTest, FilesLargerThanABufferFailBothReaders) {
    // A sparse file of 1 TiB takes no disk space but claims more than any buffer may hold.
    const std::string path = tree.write("huge.bin", "x");
    ASSERT_EQ(truncate(path.c_str(), off_t(1) << 40), 0);
    std::string text = "old";
    ResizableBufferAdapter<std::string> adapter(&text);
    EXPECT_EQ(files->getContents(path, &adapter), FileUtils::Status::READ_FAILED);
    EXPECT_EQ(files->getStringFromFile(path), "");
    EXPECT_TRUE(files->getDataFromFile(path).isNull());
}

// A buffer whose sizing shrinks the file, as another process would between size query and read.
class ShrinkingBuffer : public ResizableBuffer {
public:
    ShrinkingBuffer(std::string path, off_t newSize) : _path(std::move(path)), _newSize(newSize) {}
    void resize(size_t size) override {
        if (!_shrunk) {
            _shrunk = true;
            EXPECT_EQ(truncate(_path.c_str(), _newSize), 0);
        }
        bytes.resize(size);
    }
    void *buffer() const override { return bytes.empty() ? nullptr : const_cast<char *>(bytes.data()); }
    std::string bytes;

private:
    std::string _path;
    off_t _newSize;
    bool _shrunk = false;
};

TEST_F(FileUtilsTest, FileShrinkingDuringReadKeepsWhatArrived) {
    const std::string path = tree.write("shrinks.txt", "0123456789");
    ShrinkingBuffer buffer(path, 4);
    EXPECT_EQ(files->getContents(path, &buffer), FileUtils::Status::READ_FAILED);
    EXPECT_EQ(buffer.bytes, "0123");
}

TEST_F(FileUtilsTest, WriteToFullDeviceFails) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    EXPECT_FALSE(files->writeStringToFile("data that cannot be stored", "/dev/full"));
    Data data;
    const unsigned char byte = 1;
    data.copy(&byte, 1);
    EXPECT_FALSE(files->writeDataToFile(data, "/dev/full"));
}

TEST_F(FileUtilsTest, CreateListAndRemoveDirectories) {
    const std::string nested = tree.path("x/y/z");
    EXPECT_TRUE(files->createDirectory(nested));
    EXPECT_TRUE(files->isDirectoryExist(nested));
    EXPECT_TRUE(files->createDirectory(nested)); // existing
    tree.write("x/y/z/file.txt", "f");
    tree.write("x/y/.hidden", "h");
    tree.write("x/top.txt", "t");

    auto listed = files->listFiles(tree.path("x/"));
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{tree.path("x/../"), tree.path("x/./"), tree.path("x/top.txt"), tree.path("x/y/")}));
    EXPECT_TRUE(files->listFiles(tree.path("nothing")).empty());

    std::vector<std::string> all;
    files->listFilesRecursively(tree.path("x"), &all);
    std::vector<std::string> expected{tree.path("x/top.txt"), tree.path("x/y/"), tree.path("x/y/z/"), tree.path("x/y/z/file.txt")};
    ASSERT_EQ(all.size(), expected.size());
    // Pre-order: every folder comes before its contents.
    EXPECT_LT(std::find(all.begin(), all.end(), tree.path("x/y/")), std::find(all.begin(), all.end(), tree.path("x/y/z/")));
    EXPECT_LT(std::find(all.begin(), all.end(), tree.path("x/y/z/")), std::find(all.begin(), all.end(), tree.path("x/y/z/file.txt")));
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, expected);

    EXPECT_TRUE(files->removeDirectory(tree.path("x")));
    EXPECT_FALSE(files->isDirectoryExist(tree.path("x")));
    EXPECT_FALSE(files->removeDirectory(tree.path("x")));
}

// Open descriptors of the process, from /proc.
size_t openDescriptors() {
    size_t count = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

TEST_F(FileUtilsTest, DeepTreesAreWalkedWithFewDescriptorsAndLinksAreNotFollowed) {
    constexpr int DEPTH = 100;
    std::string deep = tree.path("deep");
    for (int i = 0; i < DEPTH; ++i) deep += "/d";
    ASSERT_TRUE(files->createDirectory(deep));
    tree.write("deep/d/d/leaf.txt", "l");
    // A link to a folder outside the tree: walks list it as an entry and never enter or empty it.
    const std::string outside = tree.write("outside/kept.txt", "k");
    std::filesystem::create_directory_symlink(tree.path("outside"), tree.path("deep/link"));

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit tight = saved;
    tight.rlim_cur = openDescriptors() + 16;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    std::vector<std::string> all;
    files->listFilesRecursively(tree.path("deep"), &all);
    const bool removed = files->removeDirectory(tree.path("deep"));
    setrlimit(RLIMIT_NOFILE, &saved);

    EXPECT_EQ(all.size(), static_cast<size_t>(DEPTH + 2)); // the folders, the leaf and the link
    EXPECT_NE(std::find(all.begin(), all.end(), tree.path("deep/link")), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), tree.path("deep/d/d/leaf.txt")), all.end());
    EXPECT_TRUE(removed);
    EXPECT_FALSE(std::filesystem::exists(tree.path("deep")));
    EXPECT_TRUE(std::filesystem::exists(outside));
}

TEST_F(FileUtilsTest, DirectoryErrorsAreReported) {
    tree.write("blocker", "a file where a folder should go");
    std::string out = captureStdout([&] { EXPECT_FALSE(files->createDirectory(tree.path("blocker/sub"))); });
    EXPECT_NE(out.find("Fail to create directory \"" + tree.path("blocker/sub") + "\""), std::string::npos) << out;
    out = captureStdout([&] { EXPECT_FALSE(files->removeDirectory("")); });
    EXPECT_NE(out.find("Fail to remove directory, path is empty!"), std::string::npos) << out;
}

TEST_F(FileUtilsTest, RenameFiles) {
    tree.write("dir/a", "A");
    tree.write("dira", "top");
    EXPECT_TRUE(files->renameFile(tree.path("dir/"), "a", "b"));
    EXPECT_EQ(files->getStringFromFile(tree.path("dir/b")), "A");
    EXPECT_TRUE(files->renameFile(tree.path("dir"), "a", "b")); // plain concatenation: dira -> dirb
    EXPECT_EQ(files->getStringFromFile(tree.path("dirb")), "top");

    const std::string out = captureStdout([&] { EXPECT_FALSE(files->renameFile(tree.path("none"), tree.path("other"))); });
    EXPECT_NE(out.find("Fail to rename file " + tree.path("none") + " to " + tree.path("other") + " !Error code is -1"),
              std::string::npos)
        << out;
    EXPECT_TRUE(files->removeFile(tree.path("dirb")));
    EXPECT_FALSE(files->removeFile(tree.path("dirb")));
}

// Builds a zip with one stored (uncompressed) entry, so a payload byte can be corrupted in place.
std::string makeZip(const TempTree &tree, const std::string &entry, const std::string &payload) {
    const std::string path = tree.path("archive.zip");
    zipFile zf = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    EXPECT_NE(zf, nullptr);
    zip_fileinfo info{};
    EXPECT_EQ(zipOpenNewFileInZip(zf, entry.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0), ZIP_OK);
    EXPECT_EQ(zipWriteInFileInZip(zf, payload.data(), static_cast<unsigned>(payload.size())), ZIP_OK);
    zipCloseFileInZip(zf);
    zipClose(zf, nullptr);
    return path;
}

TEST_F(FileUtilsTest, ReadsZipEntriesAndRejectsDamagedOnes) {
    const std::string payload = "payload inside the archive";
    const std::string archive = makeZip(tree, "dir/entry.txt", payload);
    uint32_t size = 99;
    unsigned char *bytes = files->getFileDataFromZip(archive, "dir/entry.txt", &size);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(bytes), size), payload);
    free(bytes);

    size = 99;
    EXPECT_EQ(files->getFileDataFromZip(archive, "missing.txt", &size), nullptr);
    EXPECT_EQ(size, 0U);
    EXPECT_EQ(files->getFileDataFromZip("", "dir/entry.txt", &size), nullptr);
    EXPECT_EQ(files->getFileDataFromZip(tree.write("not.zip", "plain text"), "x", &size), nullptr);

    // Flip one payload byte: the checksum no longer matches, so the entry must not be returned.
    std::fstream file(archive, std::ios::in | std::ios::out | std::ios::binary);
    std::string contents((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t at = contents.find(payload);
    ASSERT_NE(at, std::string::npos);
    file.seekp(static_cast<std::streamoff>(at));
    file.put('X');
    file.close();
    size = 99;
    EXPECT_EQ(files->getFileDataFromZip(archive, "dir/entry.txt", &size), nullptr);
    EXPECT_EQ(size, 0U);
}

TEST_F(FileUtilsTest, WritablePath) {
    const std::string fresh = files->getWritablePath();
    ASSERT_FALSE(fresh.empty());
    EXPECT_EQ(fresh.front(), '/');
    EXPECT_EQ(fresh.back(), '/');
    EXPECT_TRUE(files->isDirectoryExist(fresh));
    files->setWritablePath("/some/where");
    EXPECT_EQ(files->getWritablePath(), "/some/where");
}

TEST_F(FileUtilsTest, PropertyListsRoundTripThroughTheFileUtilities) {
    useTreeAsRoot();
    ValueMap settings{{"name", Value("hero")}, {"level", Value(7)}, {"gone", Value()}};
    const std::string target = tree.path("first/settings.plist");
    ASSERT_TRUE(files->createDirectory(tree.path("first")));
    ASSERT_TRUE(files->writeToFile(settings, target));
    EXPECT_EQ(settings.count("gone"), 1U) << "the caller's map is left as it was";

    const ValueMap read = files->getValueMapFromFile("settings.plist");
    ASSERT_EQ(read.size(), 2U);
    EXPECT_EQ(read.at("name").asString(), "hero");
    EXPECT_EQ(read.at("level").asInt(), 7);

    ASSERT_TRUE(files->createDirectory(tree.path("second")));
    ASSERT_TRUE(files->writeValueVectorToFile({Value("a"), Value(2.5)}, tree.path("second/list.plist")));
    EXPECT_EQ(files->getValueVectorFromFile("list.plist").size(), 2U);
    EXPECT_FALSE(files->writeValueVectorToFile({Value()}, tree.path("second/bad.plist")));
    EXPECT_TRUE(files->getValueMapFromFile("missing.plist").empty());

    ValueMap nested{{"inner", Value(ValueMap{{"x", Value()}})}};
    files->valueMapCompact(nested);
    EXPECT_TRUE(nested.at("inner").asValueMap().empty());
}

TEST(UserDirs, DataFolderFollowsTheXdgRules) {
    const struct {
        const char *xdgDataHome;
        const char *expected;
    } cases[] = {
        {nullptr, "/home/u/.local/share/game"},
        {"", "/home/u/.local/share/game"},
        {"relative/data", "/home/u/.local/share/game"}, // not absolute: ignored
        {"/data/", "/data/game"},
        {"/", "/game"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(internal::dataFolderOf(c.xdgDataHome, "/home/u", "game"), c.expected)
            << (c.xdgDataHome ? c.xdgDataHome : "(unset)");
    }
}

// The writable folder follows $XDG_DATA_HOME, else $HOME, and is made when first asked for.
TEST(UserDirs, WritableFolderIsTheProgramsDataFolder) {
    struct SavedVariable {
        const char *name;
        std::optional<std::string> value;
        explicit SavedVariable(const char *n) : name(n) {
            if (const char *v = std::getenv(n)) value = v;
        }
        ~SavedVariable() {
            if (value) {
                setenv(name, value->c_str(), 1);
            } else {
                unsetenv(name);
            }
        }
    } savedHome("HOME"), savedDataHome("XDG_DATA_HOME");
    TempTree tree;
    const std::string root = tree.root(); // ends with "/"
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").filename().string();
    const struct {
        const char *home;
        const char *xdgDataHome;
        std::string expected;
    } cases[] = {
        {"h1", "d1", root + "d1/" + program + "/"},
        {"h2", nullptr, root + "h2/.local/share/" + program + "/"},
    };
    for (const auto &c : cases) {
        setenv("HOME", (root + c.home).c_str(), 1);
        if (c.xdgDataHome) {
            setenv("XDG_DATA_HOME", (root + c.xdgDataHome).c_str(), 1);
        } else {
            unsetenv("XDG_DATA_HOME");
        }
        FileUtilsApple files;
        EXPECT_EQ(files.getWritablePath(), c.expected);
        EXPECT_TRUE(std::filesystem::is_directory(c.expected)) << c.expected;
    }
}

TEST(FileUtilsInstance, CreateReplaceAndDelegate) {
    FileUtils *created = createFileUtils();
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(createFileUtils(), created);
    EXPECT_EQ(FileUtils::getInstance(), created);

    // A new instance takes over; the replaced one must not clear it when destroyed.
    auto *second = new FileUtilsApple();
    EXPECT_EQ(FileUtils::getInstance(), second);
    delete created;
    EXPECT_EQ(FileUtils::getInstance(), second);

    // A delegate that is already the shared instance (it made itself so) stays alive.
    FileUtils::setDelegate(second);
    EXPECT_EQ(FileUtils::getInstance(), second);
    EXPECT_EQ(second->getSearchPaths().size(), 3U);

    FileUtils::setDelegate(nullptr);
    EXPECT_EQ(FileUtils::getInstance(), nullptr);
}

// Worker threads resolve names while the engine thread changes search paths and purges.
TEST_F(FileUtilsTest, ConcurrentLookupsWhileTheEngineThreadEditsPaths) {
    useTreeAsRoot();
    for (int i = 0; i < 16; ++i) tree.write("second/f" + std::to_string(i), "x");
    std::atomic<bool> stop{false};
    std::atomic<int> found{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&, t] {
            for (int n = 0; !stop.load(); ++n) {
                const std::string name = "f" + std::to_string((n + t) % 16);
                if (!files->fullPathForFilename(name).empty()) found.fetch_add(1);
                files->isDirectoryExist("second");
                (void)files->getStringFromFile(name);
            }
        });
    }
    // Keep editing until the workers have resolved names a good number of times.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int i = 0; (i < 200 || found.load() < 200) && std::chrono::steady_clock::now() < deadline; ++i) {
        files->purgeCachedEntries();
        files->addSearchPath("extra" + std::to_string(i % 3));
        if (i % 50 == 0) files->setSearchPaths({"first", "second"});
        std::this_thread::yield();
    }
    stop = true;
    for (auto &w : workers) w.join();
    EXPECT_GT(found.load(), 0);
    EXPECT_EQ(files->fullPathForFilename("f3"), tree.path("second/f3"));
}

} // namespace
} // namespace ox
