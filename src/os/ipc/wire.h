// The session's wire format and its careful socket I/O. One request per connection: a 12-byte header (magic,
// version, operation, payload length) and a payload, answered by a 16-byte answer (magic, status, value).
// Every number is little-endian; every length is bounded before anything is read; every wait has a deadline.
#pragma once

#include "os/kernel/types.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace port::ipc::wire {

constexpr std::uint32_t kMagic = 0x43504954; // "TIPC"
constexpr std::uint8_t kVersion = 1;
// The most bytes that one WM_COPYDATA carries.
constexpr std::uint32_t kMaxCopyData = 1u << 20;
// The longest class name or title that a search sends.
constexpr std::uint32_t kMaxText = 32767;
constexpr std::uint32_t kMaxPayload = kMaxCopyData + 64;
// No wait on a peer lasts longer than this.
constexpr int kTimeoutMs = 5000;
constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kAnswerSize = 16;

enum class Op : std::uint8_t { Find = 1, CopyData = 2, Foreground = 3 };
enum class Status : std::uint8_t { Ok = 0, NoWindow = 1, Busy = 2 };

using Deadline = std::chrono::steady_clock::time_point;
inline Deadline deadlineFromNow() {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
}

// Builds a payload.
class Writer {
public:
    void u8(std::uint8_t v) { bytes.push_back(v); }
    void u32(std::uint32_t v);
    void u64(std::uint64_t v);
    void text(const char16_t* s); // a presence byte, then the length and the code units
    void raw(const void* data, std::size_t size);
    std::vector<std::uint8_t> bytes;
};

// Reads a payload; every read past the end fails and poisons the reader.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}
    std::optional<std::uint8_t> u8();
    std::optional<std::uint32_t> u32();
    std::optional<std::uint64_t> u64();
    // A text written by Writer::text: false on a malformed one; `present` false for a null text.
    bool text(bool& present, std::u16string& out);
    bool raw(std::size_t size, std::vector<std::uint8_t>& out);
    bool atEnd() const { return ok_ && p_ == end_; }

private:
    bool take(std::size_t n);
    const std::uint8_t* p_;
    const std::uint8_t* end_;
    bool ok_ = true;
};

std::vector<std::uint8_t> header(Op op, std::uint32_t length);
struct Header {
    Op op;
    std::uint32_t length;
};
// A checked header: known version and operation, a payload within bounds.
std::optional<Header> parseHeader(const std::uint8_t* bytes);
std::vector<std::uint8_t> answer(Status status, std::int64_t value);
struct Answer {
    Status status;
    std::int64_t value;
};
std::optional<Answer> parseAnswer(const std::uint8_t* bytes);

enum class IoResult { Done, TimedOut, Failed };
// Reads or writes exactly `size` bytes of a non-blocking socket before the deadline.
IoResult readFull(int fd, void* data, std::size_t size, Deadline deadline);
IoResult writeFull(int fd, const void* data, std::size_t size, Deadline deadline);
// True when the process at the other end of a connected Unix socket runs as this process's effective user.
bool peerIsSameUser(int fd);

} // namespace port::ipc::wire
