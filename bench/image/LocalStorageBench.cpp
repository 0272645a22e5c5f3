// localStorage setItem/getItem against the same SQLite statements called bare, on the same kind
// of database, in one run.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "storage/local-storage/LocalStorage.h"

namespace {

constexpr int KEYS = 256;

std::string keyOf(int i) { return "key-" + std::to_string(i % KEYS); }
const std::string VALUE(64, 'v');

// ":memory:" measures the store's own cost; a file adds SQLite's journal and sync per write.
std::string databasePath(bool onDisk) {
    if (!onDisk) {
        return "";
    }
    static const std::string dir = [] {
        std::string pattern = "/tmp/ox-ls-bench-XXXXXX";
        return std::string(mkdtemp(pattern.data()));
    }();
    return dir + "/bench-" + std::to_string(::getpid()) + ".sqlite";
}

struct Bare {
    sqlite3 *db{nullptr};
    sqlite3_stmt *set{nullptr};
    sqlite3_stmt *get{nullptr};
    explicit Bare(const std::string &path) {
        sqlite3_open(path.empty() ? ":memory:" : path.c_str(), &db);
        sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS data(key TEXT PRIMARY KEY,value TEXT);", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db, "REPLACE INTO data (key, value) VALUES (?,?);", -1, &set, nullptr);
        sqlite3_prepare_v2(db, "SELECT value FROM data WHERE key=?;", -1, &get, nullptr);
    }
    ~Bare() {
        sqlite3_finalize(set);
        sqlite3_finalize(get);
        sqlite3_close(db);
    }
};

void BM_SetItem(benchmark::State &state) {
    const std::string path = databasePath(state.range(0) != 0);
    localStorageInit(path);
    int i = 0;
    for (auto _ : state) {
        localStorageSetItem(keyOf(i++), VALUE);
    }
    localStorageFree();
    std::remove(path.c_str());
}

void BM_BareSet(benchmark::State &state) {
    const std::string path = databasePath(state.range(0) != 0);
    {
        Bare bare(path);
        int i = 0;
        for (auto _ : state) {
            const std::string key = keyOf(i++);
            sqlite3_bind_text(bare.set, 1, key.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(bare.set, 2, VALUE.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(bare.set);
            sqlite3_reset(bare.set);
        }
    }
    std::remove(path.c_str());
}

void BM_GetItem(benchmark::State &state) {
    const std::string path = databasePath(state.range(0) != 0);
    localStorageInit(path);
    for (int i = 0; i < KEYS; ++i) {
        localStorageSetItem(keyOf(i), VALUE);
    }
    std::string out;
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(localStorageGetItem(keyOf(i++), &out));
    }
    localStorageFree();
    std::remove(path.c_str());
}

void BM_BareGet(benchmark::State &state) {
    const std::string path = databasePath(state.range(0) != 0);
    {
        Bare bare(path);
        for (int i = 0; i < KEYS; ++i) {
            const std::string key = keyOf(i);
            sqlite3_bind_text(bare.set, 1, key.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(bare.set, 2, VALUE.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(bare.set);
            sqlite3_reset(bare.set);
        }
        std::string out;
        int i = 0;
        for (auto _ : state) {
            const std::string key = keyOf(i++);
            sqlite3_reset(bare.get);
            sqlite3_bind_text(bare.get, 1, key.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(bare.get) == SQLITE_ROW) {
                out.assign(reinterpret_cast<const char *>(sqlite3_column_text(bare.get, 0)),
                           static_cast<size_t>(sqlite3_column_bytes(bare.get, 0)));
            }
            benchmark::DoNotOptimize(out);
        }
    }
    std::remove(path.c_str());
}

// Argument: 0 in memory, 1 on disk.
BENCHMARK(BM_SetItem)->Arg(0)->Arg(1);
BENCHMARK(BM_BareSet)->Arg(0)->Arg(1);
BENCHMARK(BM_GetItem)->Arg(0)->Arg(1);
BENCHMARK(BM_BareGet)->Arg(0)->Arg(1);

} // namespace
