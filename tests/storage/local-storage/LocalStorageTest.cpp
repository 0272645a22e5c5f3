#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "storage/local-storage/LocalStorage.h"
#include "support/CaptureStdout.h"

namespace {

namespace fs = std::filesystem;

class LocalStorageTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "ox-local-storage-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        _dir = pattern;
        _dbPath = (_dir / "jsb.sqlite").string();
    }
    void TearDown() override {
        localStorageFree();
        fs::remove_all(_dir);
    }

    static std::string get(const std::string &key) {
        std::string value = "<untouched>";
        return localStorageGetItem(key, &value) ? value : "<missing>";
    }
    static std::string keyAt(int32_t index) {
        std::string key = "<untouched>";
        localStorageGetKey(index, &key);
        return key;
    }
    static int32_t length() {
        int32_t n = -1;
        localStorageGetLength(n);
        return n;
    }

    fs::path _dir;
    std::string _dbPath;
};

TEST_F(LocalStorageTest, ItemsRoundTripAndCount) {
    const std::string out = ox::test::captureStdout([&] {
        localStorageInit(_dbPath);
        EXPECT_EQ(get("never"), "<missing>");
        localStorageSetItem("a", "1");
        localStorageSetItem("b", "");
        EXPECT_EQ(get("a"), "1");
        EXPECT_EQ(get("b"), "");
        EXPECT_EQ(length(), 2);
        localStorageSetItem("a", "2");
        EXPECT_EQ(get("a"), "2");
        EXPECT_EQ(length(), 2);
        localStorageRemoveItem("a");
        localStorageRemoveItem("not there");
        EXPECT_EQ(get("a"), "<missing>");
        EXPECT_EQ(length(), 1);
        localStorageClear();
        EXPECT_EQ(length(), 0);
        EXPECT_EQ(get("b"), "<missing>");
    });
    EXPECT_EQ(out, "");
}

TEST_F(LocalStorageTest, KeysFollowInsertionOrderAndReplaceMovesToEnd) {
    localStorageInit(_dbPath);
    for (const char *k : {"a", "b", "c", "a"}) {
        localStorageSetItem(k, "v");
    }
    EXPECT_EQ(keyAt(0), "b");
    EXPECT_EQ(keyAt(1), "c");
    EXPECT_EQ(keyAt(2), "a");
    const std::string past = ox::test::captureStdout([] { EXPECT_EQ(keyAt(3), "<untouched>"); });
    EXPECT_EQ(past, "");
    const std::string negative = ox::test::captureStdout([] { EXPECT_EQ(keyAt(-1), "<untouched>"); });
    EXPECT_EQ(negative, "Error in input localStorage index Less than zero\n");
}

TEST_F(LocalStorageTest, ValuesAreStoredVerbatim) {
    localStorageInit(_dbPath);
    const std::string cases[] = {
        "it's \"quoted\"",
        "x'); DROP TABLE data; --",
        "SELECT * FROM data;",
        "ünïcødé ✓ 日本",
        std::string(100000, 'z'),
    };
    for (const std::string &value : cases) {
        localStorageSetItem(value, value);
        EXPECT_EQ(get(value), value);
    }
    EXPECT_EQ(length(), 5);
}

TEST_F(LocalStorageTest, FileDatabasePersistsAndMemoryDatabaseDoesNot) {
    localStorageInit(_dbPath);
    localStorageSetItem("kept", "yes");
    localStorageFree();
    localStorageInit(_dbPath);
    EXPECT_EQ(get("kept"), "yes");
    localStorageFree();

    localStorageInit("");
    localStorageSetItem("gone", "soon");
    EXPECT_EQ(get("gone"), "soon");
    localStorageFree();
    localStorageInit("");
    EXPECT_EQ(get("gone"), "<missing>");
    EXPECT_FALSE(fs::exists(fs::current_path() / ":memory:"));
}

TEST_F(LocalStorageTest, SecondInitIsIgnoredAndFreeWhenClosedDoesNothing) {
    localStorageFree();
    localStorageInit(_dbPath);
    localStorageSetItem("k", "v");
    localStorageInit((_dir / "other.sqlite").string());
    EXPECT_EQ(get("k"), "v");
    EXPECT_FALSE(fs::exists(_dir / "other.sqlite"));
}

TEST_F(LocalStorageTest, OperationsWithoutOpenDatabaseReportAndReturnEmpty) {
    const std::string out = ox::test::captureStdout([] {
        localStorageSetItem("k", "v");
        EXPECT_EQ(get("k"), "<missing>");
        localStorageRemoveItem("k");
        localStorageClear();
        EXPECT_EQ(keyAt(0), "<untouched>");
        EXPECT_EQ(length(), 0);
    });
    EXPECT_EQ(ox::test::splitLines(out), (std::vector<std::string>{
                                             "Error in localStorage.setItem()",
                                             "Error in localStorage.getItem()",
                                             "Error in localStorage.removeItem()",
                                             "Error in localStorage.clear()",
                                             "Error in localStorage.key(n)",
                                             "Error in localStorage.length",
                                         }));
}

TEST_F(LocalStorageTest, FileThatIsNoDatabaseReportsAtInitAndOnUse) {
    std::ofstream(_dbPath, std::ios::binary) << std::string(4096, 'x');
    const std::string out = ox::test::captureStdout([&] {
        localStorageInit(_dbPath);
        localStorageSetItem("k", "v");
        EXPECT_EQ(length(), 0);
    });
    EXPECT_EQ(ox::test::splitLines(out), (std::vector<std::string>{
                                             "Error in CREATE TABLE",
                                             "Error initializing DB(" + _dbPath + ")",
                                             "Error in localStorage.setItem()",
                                             "Error in localStorage.length",
                                         }));
}

// A write that returned must be in the file even when the process dies right after it, also
// while earlier reads left their statements on a result row.
TEST_F(LocalStorageTest, ReturnedWriteSurvivesProcessKill) {
    std::fflush(stdout);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        localStorageInit(_dbPath);
        localStorageSetItem("first", "1");
        std::string ignored;
        localStorageGetItem("first", &ignored);
        localStorageGetKey(0, &ignored);
        int32_t n = 0;
        localStorageGetLength(n);
        localStorageSetItem("second", "2");
        localStorageSetItem("first", "one");
        raise(SIGKILL);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(WTERMSIG(status), SIGKILL);

    localStorageInit(_dbPath);
    EXPECT_EQ(get("first"), "one");
    EXPECT_EQ(get("second"), "2");
    EXPECT_EQ(length(), 2);
}

} // namespace
