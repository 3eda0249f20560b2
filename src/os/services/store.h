// The device's store inside the port: one SQLite connection to registry.db, shared by every thread of the
// process under one recursive lock, with cached prepared statements and the transaction that registry calls
// join. Only the device services use it; the program reaches the store through the registry calls.
#pragma once

#include "os/kernel/types.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace port::device {

// One cached statement in use: bound, stepped, and reset when it goes out of scope.
class Statement {
public:
    Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    explicit operator bool() const { return stmt_ != nullptr; }
    // A bind that fails (out of memory, a text too big) is kept, and the next step answers with its code
    // without running the statement: a statement never runs with a parameter missing.
    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, std::string_view text);
    Statement& bindBlob(int index, const void* data, std::size_t size);
    // The SQLite result code of one step (SQLITE_ROW, SQLITE_DONE or an error).
    int step();
    std::int64_t int64(int column) const;
    std::string text(int column) const;
    // The column's text in place, valid until the next step or reset.
    std::string_view textView(int column) const;
    bool isNull(int column) const;
    const void* blob(int column) const;
    std::size_t bytes(int column) const;

private:
    sqlite3_stmt* stmt_;
    int bindError_ = 0;
};

class Store {
public:
    static Store& instance();

    // The lock that every use of the connection holds; a transaction holds it from BEGIN to COMMIT.
    std::recursive_mutex& mutex() { return mutex_; }

    bool open(const std::string& folder, std::string* error);
    void close();
    bool isOpen() const { return db_ != nullptr; }
    const std::string& folder() const { return folder_; }

    // A cached statement of the connection; empty when the store is closed or the text does not compile.
    Statement prepare(const char* sql);
    // Runs statements without results (schema, pragmas); the SQLite result code.
    int exec(const char* sql);
    // The id of the last row inserted, and the rows that the last statement changed.
    std::int64_t lastInsertId() const;
    int changes() const;

    // Runs `body` inside the transaction of this thread, starting one when there is none. The result is the
    // SQLite code of the outcome: SQLITE_OK when it committed (or joined an outer transaction and the body
    // succeeded), SQLITE_BUSY when the store could not be taken, SQLITE_ABORT when the body failed and it was
    // rolled back, or the code of the failed BEGIN or COMMIT. An exception from the body rolls the
    // transaction back and goes on to the caller. A read-only transaction (`write` false) takes a snapshot
    // that blocks no writer of another process; a write inside it fails as the store would fail it.
    int transact(const std::function<bool()>& body, bool write = true);
    bool inTransaction() const { return depth_ > 0; }

    // Called after every row that a statement of this connection inserts, updates or deletes, inside the
    // statement (so inside its transaction): for diagnostics and for tests that follow a write as it goes.
    // It must not use the store. An empty function removes the observer.
    void observeChanges(std::function<void()> observer);

    // Recomputes every stored fold by the current rule (foldName), inside the transaction of the caller.
    bool refoldNames();

    // Called when the store closes, so that handles issued on it go stale.
    void onClose(std::function<void()> hook) {
        std::lock_guard lock(mutex_);
        closeHooks_.push_back(std::move(hook));
    }

private:
    Store() = default;
    bool initialise(std::string* error);
    bool schemaReady();

    std::recursive_mutex mutex_;
    sqlite3* db_ = nullptr;
    std::string folder_;
    std::unordered_map<const char*, sqlite3_stmt*> statements_;
    int depth_ = 0;
    bool doomed_ = false;
    std::vector<std::function<void()>> closeHooks_;
    std::function<void()> changeObserver_;
};

// The platform's rule for names: each UTF-16 unit folded on its own by simple Unicode case folding (with
// the upper-case letter as each class's representative), so that "Omega" in Greek matches in either case.
char16_t foldUnit(char16_t c);
// A name as the store's indexes compare it (the `fold` columns), in UTF-8.
std::string foldName(std::u16string_view name);

// The SQLite code of the last statement that failed on this thread (0 when none has), and that failure in
// words for a person: "the device folder's disk is full" and the like.
int lastFailure();
std::string describeFailure(int rc, const std::string& folder);

// The registry error code for a failed SQLite result: a read-only store is ERROR_ACCESS_DENIED, a busy one
// ERROR_TIMEOUT, anything else `otherwise`.
DWORD errorFromSqlite(int rc, DWORD otherwise);

} // namespace port::device
