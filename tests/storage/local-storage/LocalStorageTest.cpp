#include <gtest/gtest.h>

#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "storage/local-storage/LocalStorage.h"
#include "support/CaptureStdout.h"
#include "support/EndsInTime.h"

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

// Keys and values are whole texts: a NUL inside one neither ends it nor makes it meet another key.
TEST_F(LocalStorageTest, TextsWithNulCharactersAreStoredWhole) {
    using namespace std::string_literals;
    const std::string big = std::string(1 << 20, '\0') + "end";
    const std::string out = ox::test::captureStdout([&] {
        localStorageInit(_dbPath);
        localStorageSetItem("nul", "first");
        localStorageSetItem("nul\0key"s, "second");
        localStorageSetItem("v", "abc\0def"s);
        localStorageSetItem("\0"s, big);
        localStorageSetItem(""s, "\0\0"s);
    });
    EXPECT_EQ(out, "");
    const struct {
        std::string key, value;
    } rows[] = {
        {"nul", "first"}, {"nul\0key"s, "second"}, {"v", "abc\0def"s}, {"\0"s, big}, {"", "\0\0"s},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(get(row.key), row.value) << "key of " << row.key.size() << " bytes";
    }
    EXPECT_EQ(get("nul\0"s), "<missing>");
    EXPECT_EQ(length(), 5);
    EXPECT_EQ(keyAt(1), "nul\0key"s);
    localStorageRemoveItem("nul\0key"s);
    EXPECT_EQ(get("nul"), "first");
    EXPECT_EQ(length(), 4);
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
        EXPECT_FALSE(localStorageSetItem("k", "v"));
        EXPECT_EQ(get("k"), "<missing>");
        EXPECT_FALSE(localStorageRemoveItem("k"));
        EXPECT_FALSE(localStorageClear());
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
        EXPECT_FALSE(localStorageSetItem("k", "v"));
        EXPECT_EQ(localStorageLastError(), "file is not a database");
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

// Runs a second copy of the store in a process of its own, forked before this process opens the
// file (SQLite connections are not carried across a fork). It waits for a byte on `go`, runs
// `work` and ends; what it printed comes back.
class OtherCopy {
public:
    template <typename Work>
    explicit OtherCopy(Work work) {
        int go[2], out[2];
        if (pipe(go) != 0 || pipe(out) != 0) {
            return;
        }
        std::fflush(stdout);
        _pid = fork();
        if (_pid == 0) {
            close(go[1]);
            close(out[0]);
            dup2(out[1], STDOUT_FILENO);
            char byte = 0;
            if (read(go[0], &byte, 1) == 1) {
                work();
            }
            std::fflush(stdout);
            _exit(0);
        }
        close(go[0]);
        close(out[1]);
        _go = go[1];
        _out = out[0];
    }
    // Lets it run and returns what it printed once it ended.
    std::string run() {
        const char byte = 1;
        if (_pid <= 0 || write(_go, &byte, 1) != 1) {
            return "<not started>";
        }
        std::string printed;
        char buffer[256];
        for (ssize_t n; (n = read(_out, buffer, sizeof(buffer))) > 0;) {
            printed.append(buffer, static_cast<size_t>(n));
        }
        int status = 0;
        waitpid(_pid, &status, 0);
        return printed;
    }
    ~OtherCopy() {
        close(_go);
        close(_out);
    }

private:
    pid_t _pid{-1};
    int _go{-1};
    int _out{-1};
};

// Two running copies of the game share the file. A copy that has read keys holds no lock once
// its calls returned, so the other copy's write of them goes through.
TEST_F(LocalStorageTest, TwoRunningCopiesWriteWhatTheOtherRead) {
    const std::string path = _dbPath;
    OtherCopy other([path] {
        localStorageInit(path);
        localStorageSetItem("shared", "from b");
        std::string value;
        localStorageGetItem("shared", &value);
        std::printf("b reads %s\n", value.c_str());
        localStorageFree();
    });
    localStorageInit(_dbPath);
    localStorageSetItem("shared", "from a");
    localStorageSetItem("second", "2");
    EXPECT_EQ(get("shared"), "from a");
    EXPECT_EQ(keyAt(0), "shared");
    EXPECT_EQ(length(), 2);
    std::string printed;
    ox::test::endsInTime("the other copy", [&] { printed = other.run(); });
    EXPECT_EQ(printed, "b reads from b\n");
    EXPECT_EQ(get("shared"), "from b");
}

// A copy that writes while another copy's write is under way waits for it and succeeds; only a
// lock kept past the wait makes it give up, with its message.
TEST_F(LocalStorageTest, ASecondWriterWaitsBrieflyForTheFirst) {
    localStorageInit(_dbPath);
    localStorageSetItem("k", "0");
    const struct {
        const char *what;
        bool heldUntilTheWriteGaveUp;
        std::string message, value;
    } rows[] = {
        {"a write under way", false, "", "mine"},
        {"a lock kept until the write gave up", true, "Error in localStorage.setItem()\n", "theirs"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        sqlite3 *other = nullptr;
        ASSERT_EQ(sqlite3_open(_dbPath.c_str(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; REPLACE INTO data VALUES ('k', 'theirs');", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        std::atomic<bool> returned{false};
        std::thread finisher([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            while (row.heldUntilTheWriteGaveUp && !returned) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            sqlite3_exec(other, "COMMIT;", nullptr, nullptr, nullptr);
            sqlite3_close(other);
        });
        std::string out;
        ox::test::endsInTime(row.what, [&] {
            out = ox::test::captureStdout([] { localStorageSetItem("k", "mine"); });
            returned = true;
        });
        finisher.join();
        EXPECT_EQ(out, row.message);
        EXPECT_EQ(get("k"), row.value);
    }
}

} // namespace
