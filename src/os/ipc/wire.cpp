// Implements the session's wire format and socket I/O (wire.h).
#include "os/ipc/wire.h"

#include "os/kernel/text.h"

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace port::ipc::wire {

namespace {

// Shifting the bytes out gives the same result on any host byte order: 0x0102 in 2 bytes becomes
// 02 01. `bytes` may be at most 8, the width of `v`.
void putLe(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Has no bounds check, so the caller must know that `bytes` bytes are there. Each byte is widened
// before its shift, because an int could not hold the upper half of a 64-bit value.
std::uint64_t getLe(const std::uint8_t* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    return v;
}

// Milliseconds left before the deadline, 0 once it has passed.
int remainingMs(Deadline deadline) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // poll takes a negative time-out as no limit at all, so a passed deadline must become 0, which
    // only looks at the socket's state and returns.
    return left.count() <= 0 ? 0 : static_cast<int>(left.count());
}

// Waits until the socket is ready for `events`; false on the deadline or an error.
IoResult waitFor(int fd, short events, Deadline deadline) {
    for (;;) {
        // Worked out again on each round, so that a poll broken off by a signal goes on with just
        // the time that is left.
        const int ms = remainingMs(deadline);
        pollfd p{fd, events, 0};
        int n = ::poll(&p, 1, ms);
        // A socket in error or hung up also counts as ready; the recv or send that follows reports
        // what happened.
        if (n > 0)
            return IoResult::Done;
        if (n == 0)
            return IoResult::TimedOut;
        if (errno != EINTR)
            return IoResult::Failed;
    }
}

} // namespace

void Writer::u32(std::uint32_t v) {
    putLe(bytes, v, 4);
}
void Writer::u64(std::uint64_t v) {
    putLe(bytes, v, 8);
}
// Null and empty stay distinct: null is the single byte 00, empty is 01 and a zero length, and "A"
// is 01, then 01 00 00 00, then 41 00.
void Writer::text(const char16_t* s) {
    u8(s ? 1 : 0);
    if (!s)
        return;
    std::size_t n = port::wideLength(s);
    u32(static_cast<std::uint32_t>(n));
    for (std::size_t i = 0; i < n; ++i)
        putLe(bytes, s[i], 2);
}
void Writer::raw(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
}

// Only tests; the caller moves p_. Once ok_ is false it stays so, and a later read fails even if
// its bytes are there.
bool Reader::take(std::size_t n) {
    if (!ok_ || static_cast<std::size_t>(end_ - p_) < n) {
        ok_ = false;
        return false;
    }
    return true;
}
std::optional<std::uint8_t> Reader::u8() {
    if (!take(1))
        return std::nullopt;
    return *p_++;
}
std::optional<std::uint32_t> Reader::u32() {
    if (!take(4))
        return std::nullopt;
    auto v = static_cast<std::uint32_t>(getLe(p_, 4));
    p_ += 4;
    return v;
}
std::optional<std::uint64_t> Reader::u64() {
    if (!take(8))
        return std::nullopt;
    std::uint64_t v = getLe(p_, 8);
    p_ += 8;
    return v;
}
bool Reader::text(bool& present, std::u16string& out) {
    auto flag = u8();
    if (!flag || *flag > 1)
        return ok_ = false;
    present = *flag == 1;
    out.clear();
    if (!present)
        return true;
    auto n = u32();
    // The length is bounded before it is doubled and before resize allocates: at most 32767 units,
    // thus 65534 bytes, which must all be present.
    if (!n || *n > kMaxText || !take(static_cast<std::size_t>(*n) * 2))
        return ok_ = false;
    out.resize(*n);
    for (std::uint32_t i = 0; i < *n; ++i, p_ += 2)
        out[i] = static_cast<char16_t>(getLe(p_, 2));
    return true;
}
bool Reader::raw(std::size_t size, std::vector<std::uint8_t>& out) {
    if (!take(size))
        return false;
    out.assign(p_, p_ + size);
    p_ += size;
    return true;
}

// Magic at 0, version at 4, operation at 5, two zero bytes at 6, length at 8: the 12 bytes of
// kHeaderSize, at the offsets that parseHeader reads.
std::vector<std::uint8_t> header(Op op, std::uint32_t length) {
    std::vector<std::uint8_t> h;
    putLe(h, kMagic, 4);
    h.push_back(kVersion);
    h.push_back(static_cast<std::uint8_t>(op));
    putLe(h, 0, 2);
    putLe(h, length, 4);
    return h;
}

std::optional<Header> parseHeader(const std::uint8_t* b) {
    if (getLe(b, 4) != kMagic || b[4] != kVersion || getLe(b + 6, 2) != 0)
        return std::nullopt;
    const std::uint8_t op = b[5];
    // Checked before the cast, so that no unnamed Op gets out. The range test relies on the values
    // running without a gap from Find to Foreground; an operation added after Foreground needs a
    // new upper bound here.
    if (op < static_cast<std::uint8_t>(Op::Find) || op > static_cast<std::uint8_t>(Op::Foreground))
        return std::nullopt;
    const auto length = static_cast<std::uint32_t>(getLe(b + 8, 4));
    if (length > kMaxPayload)
        return std::nullopt;
    return Header{static_cast<Op>(op), length};
}

// Three zero bytes after the status put the value at offset 8. A negative value travels as two's
// complement, so -1 is eight FF bytes, and parseAnswer casts it back.
std::vector<std::uint8_t> answer(Status status, std::int64_t value) {
    std::vector<std::uint8_t> a;
    putLe(a, kMagic, 4);
    a.push_back(static_cast<std::uint8_t>(status));
    putLe(a, 0, 3);
    putLe(a, static_cast<std::uint64_t>(value), 8);
    return a;
}

std::optional<Answer> parseAnswer(const std::uint8_t* b) {
    if (getLe(b, 4) != kMagic || b[4] > static_cast<std::uint8_t>(Status::Busy) || getLe(b + 5, 3) != 0)
        return std::nullopt;
    return Answer{static_cast<Status>(b[4]), static_cast<std::int64_t>(getLe(b + 8, 8))};
}

// Tries recv first and waits only when nothing is there, so the socket must be non-blocking or
// recv itself could outlast the deadline. All pieces share the one deadline. On failure `data` may
// be partly filled.
IoResult readFull(int fd, void* data, std::size_t size, Deadline deadline) {
    auto* p = static_cast<std::uint8_t*>(data);
    while (size > 0) {
        ssize_t n = ::recv(fd, p, size, 0);
        if (n > 0) {
            p += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0)
            return IoResult::Failed; // the other end closed early
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return IoResult::Failed;
        if (IoResult r = waitFor(fd, POLLIN, deadline); r != IoResult::Done)
            return r;
    }
    return IoResult::Done;
}

IoResult writeFull(int fd, const void* data, std::size_t size, Deadline deadline) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        // Without MSG_NOSIGNAL, writing to a peer that has closed would raise SIGPIPE, which by
        // default ends the process; with it, send fails with EPIPE.
        ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n > 0) {
            p += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return IoResult::Failed;
        if (IoResult r = waitFor(fd, POLLOUT, deadline); r != IoResult::Done)
            return r;
    }
    return IoResult::Done;
}

// The kernel supplies the peer's credentials, so nothing that the peer sends can alter them. If
// they cannot be read, the answer is false, as for another user.
bool peerIsSameUser(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
        return false;
    return cred.uid == ::geteuid();
}

} // namespace port::ipc::wire
