// The device's store: the SQLite connection, its statements, its schema and its transactions.
#include "os/services/store.h"

#include "os/kernel/text.h"
#include "os/kernel/types.h"
#include "os/services/registry.h"

#include <locale.h>
#include <sqlite3.h>
#include <sys/statvfs.h>
#include <wctype.h>

namespace port::device {

namespace {

// The busy time-out: how long a writer waits for another process (the program or the device tool) that holds
// the store.
constexpr int kBusyTimeoutMs = 5000;

// Keys form a tree below the two roots (ids 1 and 2). Ids are never reused, so a handle to a deleted key can
// never reach a key created later. `fold` is the case-folded name that lookups and uniqueness use.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS reg_keys(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent INTEGER REFERENCES reg_keys(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  fold TEXT NOT NULL,
  UNIQUE(parent, fold));
CREATE TABLE IF NOT EXISTS reg_values(
  key INTEGER NOT NULL REFERENCES reg_keys(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  fold TEXT NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  UNIQUE(key, fold));
-- An index on the key alone keeps each key's values in rowid order: enumeration walks it instead of sorting
-- the key's values on every call.
CREATE INDEX IF NOT EXISTS reg_values_in_order ON reg_values(key);
INSERT OR IGNORE INTO reg_keys(id, parent, name, fold) VALUES
  (1, NULL, 'HKEY_LOCAL_MACHINE', 'HKEY_LOCAL_MACHINE'),
  (2, NULL, 'HKEY_CURRENT_USER', 'HKEY_CURRENT_USER');
)sql";

} // namespace

Statement::~Statement() {
    if (stmt_) {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
}

Statement& Statement::bind(int index, std::int64_t value) {
    if (stmt_ && !bindError_)
        bindError_ = sqlite3_bind_int64(stmt_, index, value);
    return *this;
}

Statement& Statement::bind(int index, std::string_view text) {
    if (stmt_ && !bindError_)
        bindError_ =
            sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    return *this;
}

Statement& Statement::bindBlob(int index, const void* data, std::size_t size) {
    // An empty value is a zero-length blob, never NULL: the column is NOT NULL.
    static const char empty = 0;
    if (stmt_ && !bindError_)
        bindError_ = sqlite3_bind_blob64(stmt_, index, size ? data : &empty, size, SQLITE_TRANSIENT);
    return *this;
}

namespace {

thread_local int lastFailure_ = 0;

int noted(int rc) {
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE)
        lastFailure_ = rc;
    return rc;
}

} // namespace

char16_t foldUnit(char16_t c) {
    if (c < 0x80)
        return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
    // The dotted and dotless i have no simple folding of their own; surrogates fold as themselves.
    if (c == 0x130 || c == 0x131 || (c >= 0xD800 && c <= 0xDFFF))
        return c;
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    if (!unicode)
        return foldCase(c);
    // Lower then upper puts every member of a case class (sigma and final sigma, the micro sign and mu,
    // the long s) on one unit; upper keeps the names folded before as they were for the Latin letters.
    const wint_t folded = towupper_l(towlower_l(c, unicode), unicode);
    return folded <= 0xFFFF ? static_cast<char16_t>(folded) : c;
}

std::string foldName(std::u16string_view name) {
    std::u16string folded(name);
    for (char16_t& c : folded)
        c = foldUnit(c);
    return toUtf8(folded);
}

int lastFailure() {
    return lastFailure_;
}

std::string describeFailure(int rc, const std::string& folder) {
    struct statvfs fs {};
    const bool full = !folder.empty() && ::statvfs(folder.c_str(), &fs) == 0 && fs.f_bavail == 0;
    switch (rc & 0xFF) {
    case SQLITE_FULL:
        return "the device folder's disk is full";
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
        return full ? "the device folder's disk is full"
                    : std::string("the device's store: ") + sqlite3_errstr(rc);
    case SQLITE_READONLY:
        return "the device's store is read-only";
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return "another program holds the device's store";
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return "the device's store is damaged";
    case SQLITE_NOMEM:
        return "out of memory";
    default:
        return std::string("the device's store: ") + sqlite3_errstr(rc);
    }
}

int Statement::step() {
    if (!stmt_)
        return SQLITE_MISUSE;
    return noted(bindError_ ? bindError_ : sqlite3_step(stmt_));
}

std::int64_t Statement::int64(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

std::string Statement::text(int column) const {
    return std::string(textView(column));
}

std::string_view Statement::textView(int column) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
             : std::string_view();
}

bool Statement::isNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

const void* Statement::blob(int column) const {
    return sqlite3_column_blob(stmt_, column);
}

std::size_t Statement::bytes(int column) const {
    return static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column));
}

Store& Store::instance() {
    static Store* store =
        new Store; // Lives to the end of the process: other statics may use it while exiting.
    return *store;
}

bool Store::open(const std::string& path, std::string* error) {
    std::lock_guard lock(mutex_);
    close();
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        if (error)
            *error = path + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close(db);
        return false;
    }
    db_ = db;
    folder_ = path;
    if (!initialise(error)) {
        if (error)
            *error = path + ": " + *error;
        close();
        return false;
    }
    return true;
}

bool Store::initialise(std::string* error) {
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db_, 0);
    // WAL lets the program and the device tool read while the other writes; NORMAL synchronisation keeps
    // every commit atomic across a crash or a kill of either process.
    sqlite3_stmt* stmt = nullptr;
    std::string mode;
    if (sqlite3_prepare_v2(db_, "PRAGMA journal_mode=WAL", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        mode = p ? p : "";
    }
    sqlite3_finalize(stmt);
    if (mode != "wal") {
        if (error)
            *error = "cannot use the store: " + describeFailure(sqlite3_errcode(db_), folder_);
        return false;
    }
    if (int rc = exec("PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;"); rc != SQLITE_OK) {
        if (error)
            *error = "cannot use the store: " + describeFailure(rc, folder_);
        return false;
    }
    // A store that another process set up already needs no write here: opening it must not wait for, and time
    // out behind, a long document that the other process is applying.
    if (schemaReady())
        return true;
    int rc = transact([&] { return exec(kSchema) == SQLITE_OK; });
    if (rc != SQLITE_OK) {
        if (error)
            *error = "cannot prepare the store: " + describeFailure(rc, folder_);
        return false;
    }
    return true;
}

bool Store::schemaReady() {
    // The last object of the schema; a read, which WAL lets through while another process writes.
    Statement s =
        prepare("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = 'reg_values_in_order'");
    return s.step() == SQLITE_ROW;
}

void Store::observeChanges(std::function<void()> observer) {
    std::lock_guard lock(mutex_);
    changeObserver_ = std::move(observer);
    if (!db_)
        return;
    if (!changeObserver_) {
        sqlite3_update_hook(db_, nullptr, nullptr);
        return;
    }
    sqlite3_update_hook(
        db_,
        [](void* self, int, const char*, const char*, sqlite3_int64) {
            static_cast<Store*>(self)->changeObserver_();
        },
        this);
}

bool Store::refoldNames() {
    auto fold = [](sqlite3_context* ctx, int, sqlite3_value** args) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(args[0]));
        const std::string folded = foldName(
            fromUtf8(std::string_view(p ? p : "", static_cast<std::size_t>(sqlite3_value_bytes(args[0])))));
        sqlite3_result_text64(ctx, folded.data(), folded.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    };
    if (sqlite3_create_function_v2(db_, "tess_fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, fold,
                                   nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    // Two names that the new rule makes equal cannot both hold one fold: the later one keeps its old fold,
    // so that it is still listed and exported, and a backup can rename it.
    return exec("UPDATE OR IGNORE reg_keys SET fold = tess_fold(name) WHERE parent IS NOT NULL;"
                "UPDATE OR IGNORE reg_values SET fold = tess_fold(name);") == SQLITE_OK;
}

void Store::close() {
    std::lock_guard lock(mutex_);
    for (auto& hook : closeHooks_)
        hook();
    for (auto& [sql, stmt] : statements_)
        sqlite3_finalize(stmt);
    statements_.clear();
    if (db_)
        sqlite3_close(db_);
    db_ = nullptr;
    folder_.clear();
    depth_ = 0;
    doomed_ = false;
}

Statement Store::prepare(const char* sql) {
    if (!db_)
        return Statement(nullptr);
    auto it = statements_.find(sql);
    if (it != statements_.end())
        return Statement(it->second);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return Statement(nullptr);
    }
    statements_.emplace(sql, stmt);
    return Statement(stmt);
}

int Store::exec(const char* sql) {
    if (!db_)
        return SQLITE_MISUSE;
    return noted(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr));
}

std::int64_t Store::lastInsertId() const {
    return db_ ? sqlite3_last_insert_rowid(db_) : 0;
}

int Store::changes() const {
    return db_ ? sqlite3_changes(db_) : 0;
}

int Store::transact(const std::function<bool()>& body, bool write) {
    std::lock_guard lock(mutex_);
    if (!db_)
        return SQLITE_MISUSE;
    if (depth_ > 0) {
        // Joined: a failed inner body dooms the whole outer transaction, and so does an exception, which
        // the outer level sees too.
        ++depth_;
        bool ok = false;
        try {
            ok = body();
        } catch (...) {
            --depth_;
            doomed_ = true;
            throw;
        }
        --depth_;
        if (!ok)
            doomed_ = true;
        return ok ? SQLITE_OK : SQLITE_ABORT;
    }
    int rc = exec(write ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED");
    if (rc != SQLITE_OK)
        return rc;
    // A deferred transaction takes its snapshot at its first read: take it now, so that the whole body
    // reads one state of the store.
    if (!write && (rc = exec("SELECT 1 FROM reg_keys LIMIT 1")) != SQLITE_OK) {
        exec("ROLLBACK");
        return rc;
    }
    depth_ = 1;
    doomed_ = false;
    // Whatever way the body ends, the transaction ends with it: no later caller may find it still open.
    auto finish = [&](bool commit) {
        depth_ = 0;
        const bool doomed = doomed_;
        doomed_ = false;
        if (!db_)
            return SQLITE_MISUSE; // The body closed the store; SQLite rolled the transaction back.
        // SQLite may have rolled back already (a full disk does): a ROLLBACK that then finds nothing to undo
        // is no failure worth reporting over the one that caused it.
        auto rollback = [&] { sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr); };
        if (commit && !doomed) {
            int result = exec("COMMIT");
            if (result == SQLITE_OK)
                return SQLITE_OK;
            rollback();
            return result;
        }
        rollback();
        return SQLITE_ABORT;
    };
    bool ok = false;
    try {
        ok = body();
    } catch (...) {
        finish(false);
        throw;
    }
    return finish(ok);
}

DWORD errorFromSqlite(int rc, DWORD otherwise) {
    switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW:
        return ERROR_SUCCESS;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return ERROR_ACCESS_DENIED;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return ERROR_TIMEOUT;
    case SQLITE_FULL:
        return ERROR_DISK_FULL;
    case SQLITE_MISUSE:
        return ERROR_CANTOPEN;
    default:
        return otherwise;
    }
}

} // namespace port::device
