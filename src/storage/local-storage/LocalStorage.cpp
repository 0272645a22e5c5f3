#include "storage/local-storage/LocalStorage.h"

#include <sqlite3.h>

#include <cstdio>

#include "base/Log.h"

namespace {

// SQLite result codes are OR-ed per operation and judged against these.
constexpr int kOk = SQLITE_OK;
constexpr int kRow = SQLITE_ROW;
constexpr int kDone = SQLITE_DONE;

// Another running copy of the game may be writing the same file: a write waits this long for its
// lock before it is reported as failed.
constexpr int kBusyTimeoutMs = 1000;

struct Store {
    bool initialised{false};
    sqlite3 *db{nullptr};
    sqlite3_stmt *get{nullptr};
    sqlite3_stmt *set{nullptr};
    sqlite3_stmt *remove{nullptr};
    sqlite3_stmt *clear{nullptr};
    sqlite3_stmt *key{nullptr};
    sqlite3_stmt *count{nullptr};
};

Store gStore;

// The store reports on standard output, without the engine log's prefix.
void report(const char *message) {
    std::fputs(message, stdout);
    std::fputc('\n', stdout);
}

int prepare(const char *sql, sqlite3_stmt **stmt) { return sqlite3_prepare_v2(gStore.db, sql, -1, stmt, nullptr); }

// Bound with its length: text holding NUL characters is stored whole, not cut at the first.
int bindText(sqlite3_stmt *stmt, int index, const std::string &text) {
    return sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

bool isOkOrDone(int code) { return code == kOk || code == kDone; }
bool isOkRowOrDone(int code) { return code == kOk || code == kRow || code == kDone; }

// Reading column 0 as text; false when the column is SQL NULL.
bool columnText(sqlite3_stmt *stmt, std::string *out) {
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
    if (text == nullptr) {
        return false;
    }
    out->assign(text, static_cast<size_t>(sqlite3_column_bytes(stmt, 0)));
    return true;
}

} // namespace

void localStorageInit(const std::string &fullpath) {
    if (gStore.initialised) {
        return;
    }
    const char *path = fullpath.empty() ? ":memory:" : fullpath.c_str();
    int ret = sqlite3_open(path, &gStore.db);
    if (gStore.db != nullptr) {
        sqlite3_busy_timeout(gStore.db, kBusyTimeoutMs);
    }

    sqlite3_stmt *create = nullptr;
    int createRet = prepare("CREATE TABLE IF NOT EXISTS data(key TEXT PRIMARY KEY,value TEXT);", &create);
    createRet |= sqlite3_step(create);
    createRet |= sqlite3_finalize(create);
    if (!isOkOrDone(createRet)) {
        report("Error in CREATE TABLE");
    }

    ret |= prepare("SELECT value FROM data WHERE key=?;", &gStore.get);
    ret |= prepare("REPLACE INTO data (key, value) VALUES (?,?);", &gStore.set);
    ret |= prepare("DELETE FROM data WHERE key=?;", &gStore.remove);
    ret |= prepare("DELETE FROM data;", &gStore.clear);
    ret |= prepare("SELECT key FROM data ORDER BY ROWID ASC;", &gStore.key);
    ret |= prepare("SELECT COUNT(*) FROM data;", &gStore.count);
    if (ret != kOk) {
        std::printf("Error initializing DB(%s)\n", fullpath.c_str());
    }
    // A failed open is not retried: the operations report through their own messages.
    gStore.initialised = true;
}

void localStorageFree() {
    if (!gStore.initialised) {
        return;
    }
    for (sqlite3_stmt **stmt : {&gStore.get, &gStore.remove, &gStore.set, &gStore.clear, &gStore.key, &gStore.count}) {
        sqlite3_finalize(*stmt);
        *stmt = nullptr;
    }
    const int ret = sqlite3_close(gStore.db);
    if (ret != kOk) {
        OX_LOGE("sqlite3_close failed, ret: %d", ret);
    }
    gStore.db = nullptr;
    gStore.initialised = false;
}

bool localStorageSetItem(const std::string &key, const std::string &value) {
    int ret = bindText(gStore.set, 1, key);
    ret |= bindText(gStore.set, 2, value);
    ret |= sqlite3_step(gStore.set);
    ret |= sqlite3_reset(gStore.set);
    if (!isOkOrDone(ret)) {
        report("Error in localStorage.setItem()");
        return false;
    }
    return true;
}

bool localStorageGetItem(const std::string &key, std::string *outValue) {
    int ret = sqlite3_reset(gStore.get);
    ret |= bindText(gStore.get, 1, key);
    const int step = sqlite3_step(gStore.get);
    ret |= step;
    if (!isOkRowOrDone(ret)) {
        sqlite3_reset(gStore.get);
        report("Error in localStorage.getItem()");
        return false;
    }
    const bool found = step == kRow && columnText(gStore.get, outValue);
    // A statement left on its row keeps the file's read lock, and another copy's writes fail.
    sqlite3_reset(gStore.get);
    return found;
}

bool localStorageRemoveItem(const std::string &key) {
    int ret = bindText(gStore.remove, 1, key);
    ret |= sqlite3_step(gStore.remove);
    ret |= sqlite3_reset(gStore.remove);
    if (!isOkOrDone(ret)) {
        report("Error in localStorage.removeItem()");
        return false;
    }
    return true;
}

bool localStorageClear() {
    int ret = sqlite3_step(gStore.clear);
    ret |= sqlite3_reset(gStore.clear);
    if (!isOkOrDone(ret)) {
        report("Error in localStorage.clear()");
        return false;
    }
    return true;
}

std::string localStorageLastError() { return gStore.db ? sqlite3_errmsg(gStore.db) : "out of memory"; }

void localStorageGetKey(int32_t index, std::string *outKey) {
    if (index < 0) {
        report("Error in input localStorage index Less than zero");
        return;
    }
    int ret = sqlite3_reset(gStore.key);
    ret |= sqlite3_step(gStore.key);
    while (ret == kRow) {
        if (index == 0) {
            columnText(gStore.key, outKey);
            sqlite3_reset(gStore.key);
            return;
        }
        --index;
        ret = sqlite3_step(gStore.key) | kRow;
    }
    sqlite3_reset(gStore.key);
    if (!isOkOrDone(ret)) {
        report("Error in localStorage.key(n)");
    }
}

void localStorageGetLength(int32_t &outLength) {
    int ret = sqlite3_reset(gStore.count);
    ret |= sqlite3_step(gStore.count);
    if (isOkRowOrDone(ret)) {
        outLength = sqlite3_column_int(gStore.count, 0);
    } else {
        report("Error in localStorage.length");
        outLength = 0;
    }
    sqlite3_reset(gStore.count);
}
