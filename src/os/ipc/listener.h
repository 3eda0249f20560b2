// SessionListener: this process's side of the session. A thread accepts connections on the process's socket
// (win-<pid>.sock in the session folder), one request each, from processes of the same user only. A search
// answers from the process's own top-level windows; a WM_COPYDATA or a foreground request is handed to the
// window's own thread (where it takes sent messages: its message loop, a modal loop, any wait) and answered
// with what that thread returned, or Busy when it does not get to it within the time-out.
#pragma once

#include <string>
#include <thread>

namespace port::ipc {

class SessionListener {
public:
    ~SessionListener();
    // Binds the socket and starts the thread; false with `why` set when the socket cannot be made.
    bool start(const std::string& socketPath, std::string* why);
    void stop();

private:
    void run();
    void serve(int fd);

    std::string path_;
    int socket_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::thread thread_;
};

} // namespace port::ipc
