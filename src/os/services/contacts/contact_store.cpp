// The contact store over a vdir folder (contact_store.h).
#include "os/services/contacts/contact_store.h"

#include "os/kernel/debug.h"
#include "os/kernel/text.h"
#include "os/user/user.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace port::contacts {

namespace {

// Reads a folder of vCard files into a sorted list on request, and tells subscribed windows when
// the folder changes. Nothing read is cached: a message carries no details, and a window that gets
// one calls read again. The first subscription starts a thread that sleeps in poll on an inotify
// descriptor and a stop descriptor, gathers events into bursts and posts one message for each
// burst. mutex_ guards the folder, subscribers, contact numbers and thread handle; it is not
// recursive, so it is released before joining the thread or calling a method that locks it.
bool isContactFileName(const std::string& name) {
    if (name.empty() || name.front() == '.' || name.size() < 5)
        return false;
    const std::string ext = name.substr(name.size() - 4);
    // Setting bit 0x20 turns an ASCII capital into its small letter ('V' 0x56 becomes 'v' 0x76),
    // so ".VCF" and ".vcf" both pass. The length test above asks for at least one character before
    // the extension.
    return ext[0] == '.' && (ext[1] | 0x20) == 'v' && (ext[2] | 0x20) == 'c' && (ext[3] | 0x20) == 'f';
}

// Reads a whole regular file of at most kMaxFileBytes; false for anything else.
bool readContactFile(int folder, const std::string& name, std::string* bytes) {
    // O_NONBLOCK keeps the open from hanging on a FIFO with a contact file's name. Type and size
    // are then taken from the open descriptor, so they describe the very file that is read.
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              static_cast<std::uint64_t>(st.st_size) <= kMaxFileBytes;
    if (ok) {
        bytes->resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        while (done < bytes->size()) {
            const ssize_t n = ::read(fd, bytes->data() + done, bytes->size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            // End of file or an error ends the loop; only an interrupted read is tried again.
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        // A file that shrank while it was read keeps what was there.
        bytes->resize(done);
    }
    ::close(fd);
    return ok;
}

constexpr std::uint32_t kWatchedEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                         IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

// IN_ONLYDIR makes this fail, with a negative result, when the path is no folder. The watch loop
// uses it again to find a folder that comes back.
int addFolderWatch(int inotifyFd, const std::string& folder) {
    return ::inotify_add_watch(inotifyFd, folder.c_str(), kWatchedEvents | IN_ONLYDIR);
}

// Last names "Lee", "" and "adams" come out as "adams", "Lee", "". File name and place in the file
// settle every tie, so the sorted order does not depend on the order in which readdir gave the
// files.
bool storeOrder(const std::shared_ptr<const StoredContact>& a,
                const std::shared_ptr<const StoredContact>& b) {
    // Contacts without a last name come after the lettered ones: under a letter row of their own, which
    // the list's keys can reach, where at the top they would stand above every letter row.
    if (a->card.lastName.empty() != b->card.lastName.empty())
        return b->card.lastName.empty();
    if (const int c = compareNoCase(a->card.lastName, b->card.lastName))
        return c < 0;
    if (const int c = compareNoCase(a->card.firstName, b->card.firstName))
        return c < 0;
    if (const int c = compareNoCase(fromUtf8(a->fileName), fromUtf8(b->fileName)))
        return c < 0;
    // Names that differ only in case, such as "A.vcf" and "a.vcf", are different files and still
    // need a fixed order.
    if (a->fileName != b->fileName)
        return a->fileName < b->fileName;
    return a->indexInFile < b->indexInFile;
}

} // namespace

std::string deviceStoreFolder(const std::string& deviceFolder) {
    if (deviceFolder.empty())
        return {};
    const std::string folder = deviceFolder + "/contacts";
    struct stat st {};
    // EEXIST is accepted because the folder is normally there from an earlier run; the stat that
    // follows rejects a plain file of that name.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return {};
    return folder;
}

ContactStore& ContactStore::instance() {
    // Never destroyed: the watcher may still be posting while the process ends.
    static auto* store = new ContactStore();
    return *store;
}

// Destroying a std::thread that is still joinable ends the process, so the watcher is joined
// first.
ContactStore::~ContactStore() {
    stopWatching();
}

void ContactStore::setFolder(const std::string& folder) {
    // Has to come before the lock: it takes mutex_ itself and waits for a thread that may need
    // mutex_ to post.
    stopWatching();
    std::lock_guard lock(mutex_);
    folder_ = folder;
    subscribers_.clear();
    // nextOid_ is not reset, so a contact of the new folder never gets a number that was given out
    // for the old one.
    oids_.clear();
}

std::string ContactStore::folder() const {
    std::lock_guard lock(mutex_);
    return folder_;
}

// The caller holds mutex_. Entries stay when a file disappears, so one that comes back under the
// same name gets its old number again.
DWORD ContactStore::oidOf(const std::string& fileName, std::size_t index) {
    std::string key = fileName;
    // A file name cannot contain a NUL, so name and index cannot run together: without it, "a1"
    // with 2 and "a" with 12 would both give "a12".
    key += '\0';
    key += std::to_string(index);
    auto [it, added] = oids_.try_emplace(std::move(key), nextOid_);
    if (added)
        ++nextOid_;
    return it->second;
}

// An empty folder is a success with an empty list; false means that no folder is set or that it
// could not be opened.
bool ContactStore::read(std::vector<std::shared_ptr<const StoredContact>>* contacts) {
    contacts->clear();
    const std::string folder = this->folder();
    if (folder.empty())
        return false;
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // closedir closes the descriptor that fdopendir was given, so the listing gets a duplicate.
    // dirFd stays open for reading the files, which then come from the folder that was listed even
    // if its path is replaced meanwhile.
    DIR* dir = dirFd >= 0 ? ::fdopendir(::dup(dirFd)) : nullptr;
    if (!dir) {
        if (dirFd >= 0)
            ::close(dirFd);
        return false;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir))
        if (isContactFileName(entry->d_name))
            names.emplace_back(entry->d_name);
    ::closedir(dir);

    std::size_t skipped = 0;
    std::string bytes;
    std::vector<std::shared_ptr<StoredContact>> read;
    for (const std::string& name : names) {
        if (!readContactFile(dirFd, name, &bytes)) {
            ++skipped;
            continue;
        }
        VCardReadResult cards = readVCards(bytes);
        // A file that opens but yields no card counts as skipped, just like one that cannot be
        // read.
        if (cards.cards.empty()) {
            ++skipped;
            continue;
        }
        for (std::size_t i = 0; i < cards.cards.size(); ++i) {
            auto contact = std::make_shared<StoredContact>();
            contact->card = std::move(cards.cards[i]);
            contact->fileName = name;
            contact->indexInFile = i;
            read.push_back(std::move(contact));
        }
    }
    ::close(dirFd);
    {
        // Locked only for the numbering, so slow file access does not hold up the watcher or other
        // threads.
        std::lock_guard lock(mutex_);
        for (auto& c : read)
            c->oid = oidOf(c->fileName, c->indexInFile);
    }
    contacts->assign(read.begin(), read.end());
    std::sort(contacts->begin(), contacts->end(), storeOrder);
    if (skipped > 0)
        OutputDebugStringW((u"contacts: " + fromUtf8(std::to_string(skipped)) + u" file(s) in " +
                            fromUtf8(folder) + u" could not be read as vCards and were skipped\n")
                               .c_str());
    return true;
}

void ContactStore::subscribe(HWND window) {
    bool start = false;
    {
        std::lock_guard lock(mutex_);
        // A window that subscribes twice is kept once and gets each message once.
        if (std::find(subscribers_.begin(), subscribers_.end(), window) == subscribers_.end())
            subscribers_.push_back(window);
        // Decided under the lock but acted on after it, as startWatching locks mutex_ itself. If
        // starting fails, watcher_ stays empty and the next subscription tries again.
        start = !watcher_.joinable() && !folder_.empty();
    }
    if (start)
        startWatching();
}

// The watcher keeps running even when the last window leaves; only setFolder or the destructor
// stops it.
void ContactStore::unsubscribe(HWND window) {
    std::lock_guard lock(mutex_);
    subscribers_.erase(std::remove(subscribers_.begin(), subscribers_.end(), window), subscribers_.end());
}

std::size_t ContactStore::subscriberCount() const {
    std::lock_guard lock(mutex_);
    return subscribers_.size();
}

// Called on the watcher thread. The list is copied so that the messages are posted without holding
// the lock, and PostMessageW only queues them, so no window procedure runs here.
void ContactStore::post(UINT message) {
    std::vector<HWND> windows;
    {
        std::lock_guard lock(mutex_);
        subscribers_.erase(
            std::remove_if(subscribers_.begin(), subscribers_.end(), [](HWND w) { return !IsWindow(w); }),
            subscribers_.end());
        windows = subscribers_;
    }
    for (HWND w : windows)
        PostMessageW(w, message, 0, 0);
}

// Both descriptors and the watch are made without the lock, and each failure closes what was
// opened before it. The store then goes without change messages, but reading still works.
void ContactStore::startWatching() {
    const std::string folder = this->folder();
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return;
    const int wd = addFolderWatch(fd, folder);
    if (wd < 0) {
        ::close(fd);
        return;
    }
    const int stop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stop < 0) {
        ::close(fd);
        return;
    }
    std::lock_guard lock(mutex_);
    // Subscribers on other threads may all have found no watcher and come here together: the first one
    // starts it, the others leave theirs unmade.
    if (watcher_.joinable() || folder_ != folder) {
        ::close(fd);
        ::close(stop);
        return;
    }
    // From here the thread owns fd and closes it when its loop ends, while stop belongs to the
    // store and is closed by stopWatching.
    stopFd_ = stop;
    watcher_ = std::thread([this, fd, stop, folder, wd] { watch(fd, stop, folder, wd); });
}

// Does nothing when no watcher runs. The handle is moved out under the lock and joined outside it,
// because the thread may be waiting for mutex_ in post.
void ContactStore::stopWatching() {
    std::thread watcher;
    int stop = -1;
    {
        std::lock_guard lock(mutex_);
        watcher = std::move(watcher_);
        stop = stopFd_;
        stopFd_ = -1;
    }
    if (stop >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(stop, &one, sizeof(one));
    }
    if (watcher.joinable())
        watcher.join();
    // Closed only after the join: until then the thread still polls this descriptor, and its
    // number could be reused for another file.
    if (stop >= 0)
        ::close(stop);
}

void ContactStore::watch(int inotifyFd, int stopFd, const std::string& folder, int folderWatch) {
    using Clock = std::chrono::steady_clock;
    alignas(inotify_event) char buffer[16384];
    // The kinds seen in the burst under way, and when it began.
    bool created = false, deleted = false, changed = false;
    Clock::time_point burstStart{};
    for (;;) {
        // Taken before any events are read, so a burst can end no earlier than the round after the
        // one that began it.
        const bool inBurst = created || deleted || changed;
        int timeout = -1;
        if (inBurst) {
            const auto left =
                kBurstMs -
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - burstStart).count();
            // Waits for a quiet gap but not past the burst's limit: 200 ms into a burst 300 are
            // left and the wait is 50; at 480 ms it is 20. Outside a burst, with the folder
            // watched, the wait is unlimited.
            timeout = static_cast<int>(std::clamp<long long>(left, 0, kQuietMs));
        } else if (folderWatch < 0) {
            // The folder went (a sync program that replaces it): look for it again at every burst's time.
            timeout = kBurstMs;
        }
        pollfd fds[2] = {{inotifyFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        const int r = ::poll(fds, 2, timeout);
        if (r < 0 && errno == EINTR)
            continue;
        // The stop signal is tested before the events, so a burst still being gathered is dropped
        // without a message.
        if (r < 0 || (fds[1].revents & POLLIN))
            break;
        bool quiet = r == 0;
        if (fds[0].revents & POLLIN) {
            const ssize_t n = ::read(inotifyFd, buffer, sizeof(buffer));
            for (ssize_t at = 0; n > 0 && at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                // Records vary in length, as each is followed by len bytes of name. The position
                // moves on before any continue, so a skipped record cannot be met again.
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                // What a folder moved away still reports until its watch is removed is not the store's.
                if (e->wd != folderWatch && !(e->mask & IN_Q_OVERFLOW))
                    continue;
                // Events about the folder itself carry no name; unless they mean that it went, the
                // empty name fails the file name test and they are ignored.
                const std::string name = e->len ? std::string(e->name) : std::string();
                // Once folderWatch is -1, the IN_IGNORED that follows a removed watch no longer
                // matches it and is passed over, so one loss is not counted twice.
                const bool folderGone = (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0;
                if (folderGone) {
                    // A moved folder keeps its watch, which would follow it to where it went.
                    if (e->mask & IN_MOVE_SELF)
                        ::inotify_rm_watch(inotifyFd, folderWatch);
                    folderWatch = -1;
                } else if (!(e->mask & IN_Q_OVERFLOW) && !isContactFileName(name)) {
                    continue;
                }
                // Only the first event that counts sets the start, so later ones cannot push back
                // the kBurstMs limit.
                if (!(created || deleted || changed))
                    burstStart = Clock::now();
                if (e->mask & (IN_CREATE | IN_MOVED_TO))
                    created = true;
                else if (folderGone || (e->mask & (IN_DELETE | IN_MOVED_FROM)))
                    deleted = true;
                else
                    changed = true;
            }
        }
        // Events every 30 ms never leave a quiet gap of 50, so such a burst is reported once 500
        // ms have passed since its first event.
        const bool burstOver =
            inBurst && (quiet || Clock::now() - burstStart >= std::chrono::milliseconds(kBurstMs));
        // Renaming a contact file within the folder gives both a deletion and a creation, reported
        // as CHANGED. Writing under a hidden name and renaming that to "a.vcf" shows only the
        // arrival, reported as CREATED. Lost events (IN_Q_OVERFLOW) count as a change.
        if (burstOver) {
            // A new file is also written, so a creation with changes is still a creation.
            if (created && !deleted)
                post(PIM_ITEM_CREATED_REMOTE);
            else if (deleted && !created && !changed)
                post(PIM_ITEM_DELETED_REMOTE);
            else
                post(PIM_ITEM_CHANGED_REMOTE);
            created = deleted = changed = false;
        }
        // Tried only after the loss has been reported, so windows hear of the deletion before the
        // return. If the folder is not back yet, the next try comes after kBurstMs.
        if (folderWatch < 0 && quiet && !(created || deleted || changed)) {
            folderWatch = addFolderWatch(inotifyFd, folder);
            // The new folder may have been filled before it was watched.
            if (folderWatch >= 0)
                post(PIM_ITEM_CHANGED_REMOTE);
        }
    }
    ::close(inotifyFd);
}

} // namespace port::contacts
