// Large and hostile files through script: atlases of many regions, one slot of many attachments,
// local-storage keys and values with NUL characters or lone surrogates, two running copies
// writing one local-storage database. Each row ends in
// a generous time and with a generous amount of memory held, and gives script what it is owed:
// its value, and the error it sees where there is one.
#include <malloc.h>
#include <sqlite3.h>
#include <time.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>

#include "bindings/auto/SpineScriptTest.h"

namespace ox::test {
namespace {

// MANY(n, absent): an atlas of n one-pixel regions and a skeleton of n slots whose attachments
// each name one of them (the last listed first); `absent` names a region the atlas lacks
// instead of the last one. ONE_SLOT(n): the same regions as n attachments of one slot, the last
// of them attached.
constexpr const char *HOSTILE_FILES_HELPERS = R"(
var tex = new middleware.Texture2D(); tex.setRealTextureIndex(1); tex.setPixelsWide(4096); tex.setPixelsHigh(4096);
function MANY(n, absent) {
  const atlas = ['\npage.png\nsize: 4096,4096\n'], slots = [], attachments = {};
  for (let i = 0; i < n; ++i) {
    atlas.push('r' + i + '\n  xy: 0, 0\n  size: 1, 1\n');
    slots.push({name: 's' + i, bone: 'root', attachment: 'a'});
    attachments['s' + i] = {a: {path: absent && i === 0 ? absent : 'r' + (n - 1 - i)}};
  }
  return {atlas: atlas.join(''), skeleton: JSON.stringify({skeleton: {spine: '3.8.99'}, bones: [{name: 'root'}], slots,
          skins: [{name: 'default', attachments}]})};
}
function ONE_SLOT(n) {
  const atlas = ['\npage.png\nsize: 4096,4096\n'], attachments = {};
  for (let i = 0; i < n; ++i) {
    atlas.push('r' + i + '\n  xy: 0, 0\n  size: 1, 1\n');
    attachments['a' + i] = {path: 'r' + i};
  }
  return {atlas: atlas.join(''), skeleton: JSON.stringify({skeleton: {spine: '3.8.99'}, bones: [{name: 'root'}],
          slots: [{name: 's', bone: 'root', attachment: 'a' + (n - 1)}], skins: [{name: 'default', attachments: {s: attachments}}]})};
}
function load(name, n, absent) { return loaded(name, MANY(n, absent)); }
function loaded(name, files) {
  const data = spine.initSkeletonData(name, files.skeleton, files.atlas, {'page.png': tex}, 1);
  if (!data) return 'no skeleton';
  const anim = new spine.SkeletonAnimation(); spine.initSkeletonRenderer(anim, name);
  return anim.getSkeleton().slots.filter(s => s.getAttachment() !== null).length;
}
)";

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The default file system of SQLite with one change: a connection about to sleep on a busy file
// runs `onWait` first (once). A waiting write is then seen as it waits, and another copy can end
// its write right then instead of after a guessed time.
struct WaitWatch {
    static inline sqlite3_vfs vfs{};
    static inline sqlite3_vfs *base{nullptr};
    static inline std::function<void()> onWait;

    static int sleep(sqlite3_vfs *, int microseconds) {
        if (auto waited = std::exchange(onWait, nullptr)) waited();
        return base->xSleep(base, microseconds);
    }
    static void install() {
        base = sqlite3_vfs_find(nullptr);
        vfs = *base;
        vfs.zName = "wait-watch";
        vfs.xSleep = &WaitWatch::sleep;
        sqlite3_vfs_register(&vfs, 1);
    }
    static void uninstall() {
        sqlite3_vfs_unregister(&vfs);
        sqlite3_vfs_register(base, 1);
        onWait = nullptr;
    }
};

class HostileFiles : public SpineScriptTest {
protected:
    HostileFiles() : SpineScriptTest(HOSTILE_FILES_HELPERS) {}
    // The engine opens its local storage as it starts, so the watch is in place before any test.
    static void SetUpTestSuite() { WaitWatch::install(); }
    static void TearDownTestSuite() { WaitWatch::uninstall(); }
    std::string database() const { return path("jsb.sqlite"); }
};

// What another running copy of the game does to the database, with its own connection.
struct OtherCopy {
    explicit OtherCopy(const std::string &file) {
        sqlite3_open(file.c_str(), &db);
        sqlite3_busy_timeout(db, 1000);
    }
    ~OtherCopy() { sqlite3_close(db); }
    int exec(const char *sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
    sqlite3 *db{nullptr};
};

TEST_F(HostileFiles, EachEndsInTimeWithinItsMemoryAndGivesScriptItsValueOrError) {
    bool writeWaited = false;
    const struct Row {
        const char *what;
        std::string script;
        std::function<void()> between; // what happens natively between the script and its check
        std::string check;
        std::string expected;
        const char *logged; // a line script's call logs, or nullptr for a clean log
        double seconds;
        size_t heldBytes;
        // Rows of one group do the same work at 1 and 8 times the size (the second of each pair is
        // the larger): their CPU time must scale alike.
        int scaling{0};
    } rows[] = {
        {"an atlas of 2,500 regions named by 2,500 attachments", "var small = load('many2500', 2500);", nullptr, "small",
         "2500", nullptr, 10.0, size_t{32} << 20, 1},
        {"an atlas of 20,000 regions named by 20,000 attachments", "var large = load('many20000', 20000);", nullptr, "large",
         "20000", nullptr, 20.0, size_t{256} << 20, 1},
        {"one slot of 2,500 attachments", "var oneSmall = loaded('slot2500', ONE_SLOT(2500));", nullptr, "oneSmall", "1",
         nullptr, 10.0, size_t{32} << 20, 2},
        {"one slot of 20,000 attachments", "var oneLarge = loaded('slot20000', ONE_SLOT(20000));", nullptr, "oneLarge",
         "1", nullptr, 20.0, size_t{256} << 20, 2},
        {"an attachment naming a region the atlas lacks", "var gone = load('absent', 2500, 'nowhere');", nullptr, "gone",
         "no skeleton", "Region not found: nowhere", 10.0, size_t{16} << 20},
        {"keys and values holding NUL characters",
         "var big = '\\0'.repeat(1 << 20) + 'end'; var ls = sys.localStorage; ls.clear(); ls.setItem('nul', 'first');"
         "ls.setItem('nul\\0key', 'second'); ls.setItem('v', 'abc\\0def'); ls.setItem(big, big);",
         nullptr, "[ls.getItem('nul'), ls.getItem('nul\\0key'), ls.getItem('v').length, ls.getItem(big) === big, ls.length].join('|')",
         "first|second|7|true|4", nullptr, 10.0, size_t{64} << 20},
        // Kept as script gave them, as web storage keeps them: lone surrogates included.
        {"keys and values holding lone surrogates",
         "ls.setItem('lone', '\\ud800'); ls.setItem('\\udc00key', 'x\\udfffy\\ud83d\\ude00');",
         nullptr, "[ls.getItem('lone') === '\\ud800', ls.getItem('\\udc00key') === 'x\\udfffy\\ud83d\\ude00',"
         " ls.key(ls.length - 1) === '\\udc00key', ls.getItem('\\ud800') === null].join('|')",
         "true|true|true|true", nullptr, 10.0, size_t{16} << 20},
        {"another copy writes what this copy has read",
         "ls.setItem('shared', 'mine'); var read = ls.getItem('shared') + '/' + ls.key(ls.length - 1);",
         [this] { EXPECT_EQ(OtherCopy(database()).exec("REPLACE INTO data VALUES ('shared', 'theirs');"), SQLITE_OK); },
         "read + '|' + ls.getItem('shared')", "mine/shared|theirs", nullptr, 10.0, size_t{16} << 20},
        {"this copy writes while another copy's write is under way", "",
         [&] {
             auto other = std::make_shared<OtherCopy>(database());
             ASSERT_EQ(other->exec("BEGIN IMMEDIATE; REPLACE INTO data VALUES ('shared', 'theirs again');"), SQLITE_OK);
             // The other copy's write ends only once this copy's write waits for it: a write that
             // gave up without waiting fails the row however fast the machine is.
             WaitWatch::onWait = [other, &writeWaited] {
                 writeWaited = true;
                 EXPECT_EQ(other->exec("COMMIT;"), SQLITE_OK);
             };
         },
         "ls.setItem('shared', 'mine again'); ls.getItem('shared')", "mine again", nullptr, 10.0, size_t{16} << 20},
    };
    std::map<int, std::vector<double>> scaled; // CPU seconds of each group's rows, in order
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const size_t heapBefore = mallinfo2().uordblks;
        const auto wallStart = std::chrono::steady_clock::now();
        const double cpuStart = threadSeconds();
        std::string value;
        const std::string log = joined(logLines([&] {
            eval(row.script);
            if (row.between) row.between();
            value = text(row.check);
        }));
        const double cpu = threadSeconds() - cpuStart;
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wallStart;
        WaitWatch::onWait = nullptr;
        const size_t heapAfter = mallinfo2().uordblks;
        EXPECT_EQ(value, row.expected) << log;
        if (row.logged != nullptr) {
            EXPECT_THAT(log, ::testing::HasSubstr(row.logged));
        } else {
            EXPECT_THAT(log, ::testing::Not(::testing::ContainsRegex("Error|ERROR"))) << log;
        }
        EXPECT_LT(wall.count(), row.seconds);
        EXPECT_LT(heapAfter > heapBefore ? heapAfter - heapBefore : 0, row.heldBytes);
        if (row.scaling != 0) scaled[row.scaling].push_back(cpu);
    }
    EXPECT_TRUE(writeWaited) << "this copy's write did not wait for the other copy's";
    // Eight times the regions or attachments, at most about eight times the work (a search along
    // the list took over twenty).
    for (const auto &[group, seconds] : scaled) {
        ASSERT_EQ(seconds.size(), 2U);
        EXPECT_LT(seconds[1], 14 * seconds[0]) << "group " << group << ": " << seconds[0] << " s, then " << seconds[1] << " s";
    }
}

} // namespace
} // namespace ox::test
