// The device's contact store: a vdir folder (one vCard file per contact, `.vcf`, as contact-sync programs
// write it), read only, never written.
//
// The store is the device folder's `contacts/` (made at start when missing) or the folder given with
// `--contacts`. Every read takes the folder as it is then: each `.vcf` file whose name does not start with
// "." is read (a link as the regular file it leads to, up to kMaxFileBytes: a bigger one is not a contact
// file), each card in it is a contact, and a file without a card that can be read is skipped and counted in
// a debug line. The order is last name (contacts without one after all the others), then first name, then
// file name, case ignored, then the card's place in its file.
//
// Changes that other programs make to the folder are watched with inotify on a thread of the store's own and
// posted to every subscribed window as PIM_ITEM_CREATED_REMOTE, PIM_ITEM_DELETED_REMOTE or
// PIM_ITEM_CHANGED_REMOTE, coalesced: a burst of changes (the events keep coming less than kQuietMs apart,
// for at most kBurstMs) gives one message per window: CREATED when files came (and were written), DELETED
// when files only went, CHANGED otherwise.
#pragma once

#include "os/kernel/types.h"
#include "os/services/contacts/vcard.h"

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace port::contacts {

constexpr UINT PIM_ITEM_CREATED_LOCAL = 0x8100;
constexpr UINT PIM_ITEM_DELETED_LOCAL = 0x8101;
constexpr UINT PIM_ITEM_CHANGED_LOCAL = 0x8102;
constexpr UINT PIM_ITEM_CREATED_REMOTE = 0x8105;
constexpr UINT PIM_ITEM_DELETED_REMOTE = 0x8106;
constexpr UINT PIM_ITEM_CHANGED_REMOTE = 0x8107;

constexpr std::size_t kMaxFileBytes = 16u << 20;
constexpr int kQuietMs = 50;
constexpr int kBurstMs = 500;

struct StoredContact {
    VCard card;
    std::string fileName; // within the store's folder
    std::size_t indexInFile = 0;
    DWORD oid = 0; // stable while the store runs: the same file and place keep their number
};

// The device folder's own store, `contacts/` in it, made (mode 0700) when it is missing. Empty when it cannot
// be made or is not a folder.
std::string deviceStoreFolder(const std::string& deviceFolder);

class ContactStore {
public:
    static ContactStore& instance();
    ~ContactStore();

    // Sets the folder (an empty text: no store, every read finds nothing) and drops the subscriptions.
    void setFolder(const std::string& folder);
    std::string folder() const;

    // Reads the folder now. False when it cannot be read (then `contacts` is empty).
    bool read(std::vector<std::shared_ptr<const StoredContact>>* contacts);

    // Change messages for `window` (PostMessageW); the watcher starts with the first subscription. A window
    // that no longer exists is dropped at the next change. A folder that is removed or moved away is
    // looked for again at every burst's time, and once it is back its watch is too.
    void subscribe(HWND window);
    void unsubscribe(HWND window);
    std::size_t subscriberCount() const;

private:
    ContactStore() = default;
    void startWatching();
    void stopWatching();
    void watch(int inotifyFd, int stopFd, const std::string& folder, int folderWatch);
    void post(UINT message);
    DWORD oidOf(const std::string& fileName, std::size_t index);

    mutable std::mutex mutex_;
    std::string folder_;
    std::vector<HWND> subscribers_;
    std::unordered_map<std::string, DWORD> oids_;
    DWORD nextOid_ = 1;
    std::thread watcher_;
    int stopFd_ = -1;
};

} // namespace port::contacts
