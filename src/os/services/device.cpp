// The device folder: creating it, opening its store, seeding a new one, and the store's transactions.
#include "os/services/device.h"

#include "os/services/facts.h"
#include "os/services/regfile.h"
#include "os/services/seed.h"
#include "os/services/store.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace port::device {

namespace {

std::string folder_;

// The store's layout: 1 seeded, 2 names folded by the Unicode rule.
constexpr std::int64_t kStoreVersion = 2;

std::string systemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// Creates the folder with mode 0700 (an existing folder is left as it is). Only the default folder gets its
// missing parents too: a folder named by the user below a folder that does not exist is a mistake to report.
bool makeFolder(const std::string& path, bool withParents, std::string* error) {
    std::size_t pos = withParents ? 0 : path.size();
    while (pos < path.size()) {
        pos = path.find('/', pos + 1);
        std::string partial = path.substr(0, pos);
        if (!partial.empty() && ::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            *error = systemError("cannot create the device folder " + path);
            return false;
        }
    }
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        *error = systemError("cannot create the device folder " + path);
        return false;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        *error = systemError("cannot open the device folder " + path);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        *error = "the device folder " + path + " is not a folder";
        return false;
    }
    return true;
}

// A folder or file is writable when its mode says so and the process may write it: a folder marked
// read-only is respected even by a process that could override the mode.
bool writable(const std::string& path, const struct stat& st) {
    return (st.st_mode & S_IWUSR) != 0 && ::access(path.c_str(), W_OK) == 0;
}

// Imports every embedded seed file, in file-name order, into the transaction that is open.
bool seed(std::string* error) {
    for (const SeedFile& file : seedFiles()) {
        std::string message;
        std::u16string text =
            decodeRegBytes(std::string_view(reinterpret_cast<const char*>(file.data), file.size));
        if (!importRegText(text, &message)) {
            *error = std::string("seed file ") + file.name + ": " + message;
            return false;
        }
    }
    return facts::seedFromHost();
}

} // namespace

bool open(const std::string& folder, std::string* error) {
    std::string scratch;
    if (!error)
        error = &scratch;
    Store& store = Store::instance();
    std::lock_guard lock(store.mutex());
    close();
    if (folder.empty()) {
        *error = "no device folder given";
        return false;
    }
    if (!makeFolder(folder, folder == defaultFolder(), error))
        return false;
    struct stat st {};
    ::stat(folder.c_str(), &st);
    std::string db = folder + "/registry.db";
    struct stat dbStat {};
    bool exists = ::stat(db.c_str(), &dbStat) == 0;
    if (!writable(folder, st) || (exists && !writable(db, dbStat))) {
        *error = "the device folder " + folder + " is read-only";
        return false;
    }
    if (!exists) {
        // Created here so that the store and the journal files that SQLite derives from it are private.
        int fd = ::open(db.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0) {
            *error = systemError("cannot create " + db);
            return false;
        }
        ::close(fd);
    }
    if (!store.open(db, error))
        return false;
    // A new store is seeded once, in one transaction: a second process opening it at the same time waits and
    // then finds it seeded.
    std::string seedError;
    auto seededVersion = [&] {
        Statement s = store.prepare("PRAGMA user_version");
        return s.step() == SQLITE_ROW ? s.int64(0) : std::int64_t{-1};
    };
    // A seeded store is used as it is, without taking it for writing (another process may be applying a
    // document); only a new one is seeded, in a transaction that rechecks.
    // Version 1 folded names for the Latin letters only; version 2 folds them by the Unicode rule.
    int rc = seededVersion() >= kStoreVersion ? SQLITE_OK : store.transact([&] {
        std::int64_t version = seededVersion();
        if (version == 1)
            return store.refoldNames() && store.exec("PRAGMA user_version = 2") == SQLITE_OK;
        if (version != 0)
            return version > 0;
        if (!seed(&seedError))
            return false;
        return store.exec("PRAGMA user_version = 2") == SQLITE_OK;
    });
    if (rc != SQLITE_OK) {
        *error = seedError.empty() ? db + ": cannot seed the device: " + sqlite3_errstr(rc) : seedError;
        store.close();
        return false;
    }
    folder_ = folder;
    return true;
}

void close() {
    Store::instance().close();
    folder_.clear();
}

bool isOpen() {
    return Store::instance().isOpen();
}

const std::string& folder() {
    return folder_;
}

std::string storeProblem() {
    int rc = lastFailure();
    return rc ? describeFailure(rc, folder_) : "the device's store failed";
}

std::string defaultFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && *data)
        return std::string(data) + "/tessarine";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/share/tessarine";
}

TxResult transaction(const std::function<bool()>& body, bool write) {
    Store& store = Store::instance();
    if (!store.isOpen())
        return TxResult::failed;
    int rc = store.transact(body, write);
    switch (rc) {
    case SQLITE_OK:
        return TxResult::committed;
    case SQLITE_ABORT:
        return TxResult::rolledBack;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return TxResult::busy;
    default:
        return TxResult::failed;
    }
}

} // namespace port::device
