// The registry calls on the device's store: keys as checked handles, names folded for lookups, values kept as
// typed bytes.
#include "os/services/registry.h"

#include "os/kernel/handle_table.h"
#include "os/kernel/text.h"
#include "os/services/store.h"

#include <sqlite3.h>

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

using port::device::Statement;
using port::device::Store;

// These ids match the two root rows that the store's schema inserts with a null parent. The code
// uses them without looking the rows up, so both places must change together.
constexpr std::int64_t kLocalMachineId = 1;
constexpr std::int64_t kCurrentUserId = 2;

// A handle carries only the row id. Nothing about the key is cached, so each use goes back to the
// store and sees deletions made through other handles.
struct OpenKey {
    std::int64_t id;
};

// The table is built on the first call and never freed, and its close hook is registered once
// along with it. The hook keeps the raw pointer, so the table has to live as long as the store.
port::HandleTable<OpenKey>& keys() {
    static auto* table = [] {
        auto* t = new port::HandleTable<OpenKey>(port::handle_tag::regkey);
        // Handles belong to the store that issued them: closing it makes them all stale.
        Store::instance().onClose([t] {
            for (auto& [handle, key] : t->all())
                t->remove(handle);
        });
        return t;
    }();
    return *table;
}

// Lookups and inserts must both go through this function, because the `fold` columns are compared
// byte for byte. "Software" and "SOFTWARE" both become "SOFTWARE" and so name the same key.
std::string fold(std::u16string_view name) {
    return port::device::foldName(name);
}

// A null string becomes an empty view, which is how a null subkey comes to mean the key itself and
// a null value name the default value. The view points into the caller's buffer and is good only
// during the call.
std::u16string_view view(LPCWSTR s) {
    return s ? std::u16string_view(s, port::wideLength(s)) : std::u16string_view();
}

bool keyExists(std::int64_t id) {
    Statement s = Store::instance().prepare("SELECT 1 FROM reg_keys WHERE id = ?1");
    return s.bind(1, id).step() == SQLITE_ROW;
}

// The key id behind a handle: ERROR_INVALID_HANDLE for a stale or foreign one, ERROR_KEY_DELETED for a key
// deleted while the handle was open, ERROR_CANTOPEN without a store.
DWORD resolve(HKEY key, std::int64_t* id) {
    // This comes before the check for the roots, so that even the predefined handles, which need
    // no table entry, fail while no store is open.
    if (!Store::instance().isOpen())
        return ERROR_CANTOPEN;
    if (key == HKEY_LOCAL_MACHINE) {
        *id = kLocalMachineId;
        return ERROR_SUCCESS;
    }
    if (key == HKEY_CURRENT_USER) {
        *id = kCurrentUserId;
        return ERROR_SUCCESS;
    }
    auto open = keys().get(port::HandleTable<OpenKey>::value(key));
    if (!open)
        return ERROR_INVALID_HANDLE;
    // The handle can outlive its row, as deleting a key does not touch the handle table. Ids are
    // never reused, so a row found here is still the key that was opened.
    if (!keyExists(open->id))
        return ERROR_KEY_DELETED;
    *id = open->id;
    return ERROR_SUCCESS;
}

// Splits a key path at its backslashes; empty components (a leading, trailing or doubled backslash) are
// skipped. False when a component is longer than the platform allows.
bool splitPath(std::u16string_view path, std::vector<std::u16string_view>* parts) {
    std::size_t start = 0;
    // The bound includes path.size() so that an empty path or a trailing backslash ends through
    // the ordinary steps. For the four characters A\\B, start 0 gives "A", start 2 finds a
    // backslash at once and adds nothing, start 3 gives "B", and start 5 ends the loop. The parts
    // are views into `path`, which must outlive them.
    while (start <= path.size()) {
        std::size_t end = path.find(u'\\', start);
        if (end == std::u16string_view::npos)
            end = path.size();
        if (end > start) {
            if (end - start > kMaxKeyNameLength)
                return false;
            parts->push_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return true;
}

// The key that a call starts from and the path below it. `badPath` is the result for a path with a component
// longer than the platform allows.
DWORD locate(HKEY key, LPCWSTR subKey, DWORD badPath, std::int64_t* parent,
             std::vector<std::u16string_view>* parts) {
    // The handle is checked before the path, so a bad handle is reported even when the path is bad
    // too. Creating passes ERROR_INVALID_PARAMETER as `badPath`, while opening and deleting pass
    // ERROR_FILE_NOT_FOUND, since no key with so long a name can have been created.
    if (DWORD e = resolve(key, parent))
        return e;
    return splitPath(view(subKey), parts) ? ERROR_SUCCESS : badPath;
}

// The child key of `parent` named `name`: its id, 0 when there is none, -1 on a store error.
std::int64_t findChild(std::int64_t parent, std::u16string_view name) {
    // The schema's UNIQUE(parent, fold) allows at most one match, so a single step is enough.
    Statement s = Store::instance().prepare("SELECT id FROM reg_keys WHERE parent = ?1 AND fold = ?2");
    int rc = s.bind(1, parent).bind(2, fold(name)).step();
    if (rc == SQLITE_ROW)
        return s.int64(0);
    return rc == SQLITE_DONE ? 0 : -1;
}

// Follows the parts one level at a time. With no parts the result is `from` itself, which is how
// an empty path opens the starting key again. `id` is written only when the whole path was found.
DWORD walk(std::int64_t from, const std::vector<std::u16string_view>& parts, std::int64_t* id) {
    std::int64_t current = from;
    for (auto part : parts) {
        std::int64_t child = findChild(current, part);
        if (child < 0)
            return ERROR_CANTREAD;
        if (child == 0)
            return ERROR_FILE_NOT_FOUND;
        current = child;
    }
    *id = current;
    return ERROR_SUCCESS;
}

// Every call adds a new table entry, even for a key that is already open, so each handle has to be
// closed on its own.
HKEY issue(std::int64_t id) {
    return port::HandleTable<OpenKey>::as<HKEY>(keys().add(std::make_shared<OpenKey>(OpenKey{id})));
}

// Runs a write as its own transaction, or as one step of the transaction this thread has open: a failed step
// is undone on its own and leaves the decision about the whole to the transaction's owner.
DWORD write(const std::function<DWORD()>& body) {
    Store& store = Store::instance();
    DWORD result = ERROR_SUCCESS;
    if (store.inTransaction()) {
        if (int rc = store.exec("SAVEPOINT reg_write"); rc != SQLITE_OK)
            return port::device::errorFromSqlite(rc, ERROR_CANTWRITE);
        try {
            result = body();
        } catch (...) {
            result = ERROR_OUTOFMEMORY;
        }
        // ROLLBACK TO undoes the step but leaves the savepoint in place. The RELEASE that follows
        // is therefore needed after failure as well as success, or savepoints would pile up in the
        // owner's transaction.
        if (result != ERROR_SUCCESS)
            store.exec("ROLLBACK TO reg_write");
        store.exec("RELEASE reg_write");
        return result;
    }
    int rc = store.transact([&] {
        try {
            result = body();
        } catch (...) {
            // No exception crosses the registry calls: out of memory fails the write, which is undone.
            result = ERROR_OUTOFMEMORY;
        }
        return result == ERROR_SUCCESS;
    });
    // The body's own error goes first: transact reports a refused body only as SQLITE_ABORT, which
    // would hide a result such as ERROR_FILE_NOT_FOUND. If BEGIN failed, the body never ran and
    // `result` is still ERROR_SUCCESS, so `rc` below decides, as it does for a failed COMMIT.
    if (result != ERROR_SUCCESS)
        return result;
    return port::device::errorFromSqlite(rc, ERROR_CANTWRITE);
}

struct StoredValue {
    std::u16string name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// The query must select name, type and data in that order, starting at column `first`. Everything
// is copied, because SQLite's column pointers do not survive the next step or reset. A zero-length
// blob comes back as a null pointer with size 0, which assigns an empty vector.
void readValueRow(const Statement& s, int first, StoredValue* v) {
    v->name = port::fromUtf8(s.text(first));
    v->type = static_cast<DWORD>(s.int64(first + 1));
    const auto* p = static_cast<const BYTE*>(s.blob(first + 2));
    v->data.assign(p, p + s.bytes(first + 2));
}

// Copies a value's type and data out as RegQueryValueExW does.
DWORD giveValue(const StoredValue& v, LPDWORD type, LPBYTE data, LPDWORD size) {
    // The type is set before the size is checked, so a caller whose buffer is too small still
    // learns it.
    if (type)
        *type = v.type;
    auto needed = static_cast<DWORD>(v.data.size());
    if (data) {
        if (!size)
            return ERROR_INVALID_PARAMETER;
        // Sizes are in bytes. A stored text "AB" with its terminator takes 6, so a buffer of 4
        // stays untouched and *size becomes 6.
        if (*size < needed) {
            *size = needed;
            return ERROR_MORE_DATA;
        }
        if (needed)
            std::memcpy(data, v.data.data(), needed);
    }
    if (size)
        *size = needed;
    return ERROR_SUCCESS;
}

// Copies an enumerated name out as RegEnumKeyExW and RegEnumValueW do.
DWORD giveName(std::u16string_view name, LPWSTR out, LPDWORD length) {
    if (!out || !length)
        return ERROR_INVALID_PARAMETER;
    // Lengths are in characters and the terminator needs room too. "Run" needs *length to be at
    // least 4 and returns 3; with 3 it fails and reports 3, so the caller must add one before
    // trying again.
    if (*length < name.size() + 1) {
        *length = static_cast<DWORD>(name.size());
        return ERROR_MORE_DATA;
    }
    std::memcpy(out, name.data(), name.size() * sizeof(WCHAR));
    out[name.size()] = 0;
    *length = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

} // namespace

LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES,
                     PHKEY result, LPDWORD disposition) {
    // Cleared first, so that every later failure leaves the caller with a null handle rather than
    // an old one.
    if (result)
        *result = nullptr;
    if (!subKey || !result)
        return ERROR_INVALID_PARAMETER;
    Store& store = Store::instance();
    // The lock is held for the whole call, and the store's transact locks again inside it, so this
    // relies on a mutex that the same thread can enter twice.
    std::lock_guard lock(store.mutex());
    std::int64_t parent = 0;
    std::vector<std::u16string_view> parts;
    if (DWORD e = locate(key, subKey, ERROR_INVALID_PARAMETER, &parent, &parts))
        return static_cast<LONG>(e);
    std::int64_t id = 0;
    bool created = false;
    // Opening what is already there needs no write, so a busy or read-only store can still open it.
    DWORD e = walk(parent, parts, &id);
    if (e == ERROR_FILE_NOT_FOUND) {
        // The path is walked again from the start inside the write, since another process may have
        // created some of the keys after the first walk. Any failure undoes all keys added by this
        // call.
        e = write([&] {
            std::int64_t current = parent;
            for (auto part : parts) {
                std::int64_t child = findChild(current, part);
                if (child < 0)
                    return ERROR_CANTREAD;
                if (child == 0) {
                    Statement s =
                        store.prepare("INSERT INTO reg_keys(parent, name, fold) VALUES (?1, ?2, ?3)");
                    int rc = s.bind(1, current).bind(2, port::toUtf8(part)).bind(3, fold(part)).step();
                    if (rc != SQLITE_DONE)
                        return port::device::errorFromSqlite(rc, ERROR_CANTWRITE);
                    // This must be read straight after the insert, before another insert on the
                    // connection replaces it.
                    child = store.lastInsertId();
                    created = true;
                }
                current = child;
            }
            id = current;
            return ERROR_SUCCESS;
        });
    }
    if (e != ERROR_SUCCESS)
        return static_cast<LONG>(e);
    *result = issue(id);
    // `created` speaks for the last key although any insert sets it: a new key has no children, so
    // once one part is missing all later ones are too. For A\B\C with only A present, B and C are
    // both inserted.
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM, PHKEY result) {
    if (result)
        *result = nullptr;
    if (!result)
        return ERROR_INVALID_PARAMETER;
    Store& store = Store::instance();
    std::lock_guard lock(store.mutex());
    std::int64_t parent = 0;
    std::vector<std::u16string_view> parts;
    std::int64_t id = 0;
    if (DWORD e = locate(key, subKey, ERROR_FILE_NOT_FOUND, &parent, &parts))
        return static_cast<LONG>(e);
    if (DWORD e = walk(parent, parts, &id))
        return static_cast<LONG>(e);
    *result = issue(id);
    return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
    Store& store = Store::instance();
    std::lock_guard lock(store.mutex());
    std::int64_t id = 0;
    if (DWORD e = resolve(key, &id))
        return static_cast<LONG>(e);
    if (data && !size)
        return ERROR_INVALID_PARAMETER;
    Statement s = store.prepare("SELECT name, type, data FROM reg_values WHERE key = ?1 AND fold = ?2");
    int rc = s.bind(1, id).bind(2, fold(view(valueName))).step();
    if (rc == SQLITE_DONE)
        return ERROR_FILE_NOT_FOUND;
    if (rc != SQLITE_ROW)
        return static_cast<LONG>(port::device::errorFromSqlite(rc, ERROR_CANTREAD));
    StoredValue v;
    readValueRow(s, 0, &v);
    return static_cast<LONG>(giveValue(v, type, data, size));
}

LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD size) {
    Store& store = Store::instance();
    std::lock_guard lock(store.mutex());
    std::int64_t id = 0;
    if (DWORD e = resolve(key, &id))
        return static_cast<LONG>(e);
    // Null data with size 0 is accepted and stores an empty value.
    if (!data && size)
        return ERROR_INVALID_PARAMETER;
    std::u16string_view name = view(valueName);
    if (name.size() > kMaxValueNameLength)
        return ERROR_INVALID_PARAMETER;
    return static_cast<LONG>(write([&] {
        // An existing value keeps its place in the enumeration and the case of its first name.
        Statement s =
            store.prepare("INSERT INTO reg_values(key, name, fold, type, data) VALUES (?1, ?2, ?3, ?4, ?5) "
                          "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data");
        // The type is widened to 64 bits, so types above 0x7FFFFFFF are stored as positive numbers
        // and come back unchanged when read.
        int rc = s.bind(1, id)
                     .bind(2, port::toUtf8(name))
                     .bind(3, fold(name))
                     .bind(4, static_cast<std::int64_t>(type))
                     .bindBlob(5, data, size)
                     .step();
        return rc == SQLITE_DONE ? ERROR_SUCCESS : port::device::errorFromSqlite(rc, ERROR_CANTWRITE);
    }));
}

LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD, LPWSTR keyClass,
                   LPDWORD classLength, PFILETIME lastWrite) {
    Store& store = Store::instance();
    std::lock_guard lock(store.mutex());
    std::int64_t id = 0;
    if (DWORD e = resolve(key, &id))
        return static_cast<LONG>(e);
    // The index is a position in the current list, not a lasting name for a subkey. After subkey 0
    // is deleted, the former subkey 1 is at index 0, so a loop that deletes while counting up
    // would skip keys.
    Statement s =
        store.prepare("SELECT name FROM reg_keys WHERE parent = ?1 ORDER BY fold, id LIMIT 1 OFFSET ?2");
    int rc = s.bind(1, id).bind(2, static_cast<std::int64_t>(index)).step();
    if (rc == SQLITE_DONE)
        return ERROR_NO_MORE_ITEMS;
    if (rc != SQLITE_ROW)
        return static_cast<LONG>(port::device::errorFromSqlite(rc, ERROR_CANTREAD));
    std::u16string found = port::fromUtf8(s.text(0));
    // On this failure the class and time outputs below are left as they were.
    if (DWORD e = giveName(found, name, nameLength))
        return static_cast<LONG>(e);
    if (keyClass && classLength && *classLength > 0)
        keyClass[0] = 0;
    if (classLength)
        *classLength = 0;
    if (lastWrite)
        *lastWrite = FILETIME{0, 0};
    return ERROR_SUCCESS;
}

LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD, LPDWORD type, LPBYTE data,
                   LPDWORD dataSize) {
    Store& store = Store::instance();
    std::lock_guard lock(store.mutex());
    std::int64_t id = 0;
    if (DWORD e = resolve(key, &id))
        return static_cast<LONG>(e);
    if (data && !dataSize)
        return ERROR_INVALID_PARAMETER;
    // Replacing a value's data keeps its rowid and so its index, while deleting a value moves the
    // later ones down by one.
    Statement s = store.prepare(
        "SELECT name, type, data FROM reg_values WHERE key = ?1 ORDER BY rowid LIMIT 1 OFFSET ?2");
    int rc = s.bind(1, id).bind(2, static_cast<std::int64_t>(index)).step();
    if (rc == SQLITE_DONE)
        return ERROR_NO_MORE_ITEMS;
    if (rc != SQLITE_ROW)
        return static_cast<LONG>(port::device::errorFromSqlite(rc, ERROR_CANTREAD));
    StoredValue v;
    readValueRow(s, 0, &v);
    // The name is delivered before the data is checked. If the data buffer then proves too small,
    // *nameLength already holds the length without the terminator, so a caller must restore the
    // room before retrying: "Path" read with room 5 leaves 4, which is too little next time.
    if (DWORD e = giveName(v.name, name, nameLength))
        return static_cast<LONG>(e);
    return static_cast<LONG>(giveValue(v, type, data, dataSize));
}

LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
    Store& store = Store::instance();
    std::lock_guard lock(store.mutex());
    std::int64_t parent = 0;
    std::vector<std::u16string_view> parts;
    if (DWORD e = locate(key, subKey, ERROR_FILE_NOT_FOUND, &parent, &parts))
        return static_cast<LONG>(e);
    // A path made only of backslashes also ends up here. Since at least one part is required,
    // neither a root nor the key behind the handle itself can be the target.
    if (parts.empty())
        return ERROR_INVALID_PARAMETER;
    std::int64_t id = 0;
    if (DWORD e = walk(parent, parts, &id))
        return static_cast<LONG>(e);
    return static_cast<LONG>(write([&] {
        // The deepest keys go first, each with its values, so that no delete cascades: a cascade nests one
        // level per key and stops at the store's trigger depth, which would leave a deep key undeletable.
        std::vector<std::int64_t> below;
        {
            // The key itself has depth 0, its children 1 and so on, so descending order puts every
            // key after all those below it. The inner block ends the statement before the deletes
            // start, so no read is still open on the table being changed.
            Statement s = store.prepare(
                "WITH RECURSIVE below(id, depth) AS (SELECT ?1, 0 UNION ALL SELECT k.id, below.depth + 1"
                " FROM reg_keys k JOIN below ON k.parent = below.id) SELECT id FROM below ORDER BY depth "
                "DESC");
            s.bind(1, id);
            int rc;
            while ((rc = s.step()) == SQLITE_ROW)
                below.push_back(s.int64(0));
            // A list cut short by an error must not be used, as keys missing from it would be left
            // to the cascade.
            if (rc != SQLITE_DONE)
                return port::device::errorFromSqlite(rc, ERROR_CANTREAD);
        }
        for (std::int64_t k : below) {
            // The key's row goes only when its values are gone; `rc` carries the first failure of
            // the two out to the check below, and the write undoes the keys already deleted.
            Statement values = store.prepare("DELETE FROM reg_values WHERE key = ?1");
            int rc = values.bind(1, k).step();
            if (rc == SQLITE_DONE) {
                Statement s = store.prepare("DELETE FROM reg_keys WHERE id = ?1");
                rc = s.bind(1, k).step();
            }
            if (rc != SQLITE_DONE)
                return port::device::errorFromSqlite(rc, ERROR_CANTWRITE);
        }
        return ERROR_SUCCESS;
    }));
}

LONG RegDeleteValueW(HKEY key, LPCWSTR valueName) {
    Store& store = Store::instance();
    std::lock_guard lock(store.mutex());
    std::int64_t id = 0;
    if (DWORD e = resolve(key, &id))
        return static_cast<LONG>(e);
    bool found = false;
    DWORD e = write([&] {
        Statement s = store.prepare("DELETE FROM reg_values WHERE key = ?1 AND fold = ?2");
        int rc = s.bind(1, id).bind(2, fold(view(valueName))).step();
        if (rc != SQLITE_DONE)
            return port::device::errorFromSqlite(rc, ERROR_CANTWRITE);
        // The count belongs to the delete just run, so it must be read before any other change.
        // When no row matched, the error makes the write roll back, which has nothing to undo.
        found = store.changes() > 0;
        return found ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
    return static_cast<LONG>(e);
}

LONG RegCloseKey(HKEY key) {
    // The roots have no entry in the handle table, so they must be recognised before the lookup.
    if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER)
        return ERROR_SUCCESS;
    // Only the table is consulted, not the store, so a handle whose key has been deleted can still
    // be closed. A second close finds no entry and fails.
    return keys().remove(port::HandleTable<OpenKey>::value(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
