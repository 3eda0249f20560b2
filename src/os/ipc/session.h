// The port's cross-process session: the copies of the program that use the same device share named kernel
// objects (CreateMutexW, CreateEventW) and reach each other's top-level windows (FindWindowW, WM_COPYDATA
// through SendMessageW, SetForegroundWindow), as the processes of the device do. They meet in a private
// folder: a lock file per claimed name, and a listening socket per process, answered by a listener thread
// that hands every window call to the window's own thread.
#pragma once

#include <string>

namespace port::ipc {

// The folder in which the copies of the program that use device folder `deviceFolder` meet:
// $XDG_RUNTIME_DIR/tessarine/<16 hex digits of a hash of the device folder's absolute path>, or, without
// XDG_RUNTIME_DIR, /tmp/tessarine-<uid>/<hash>. Keyed by device so that copies on different device folders
// (tests, scripts beside a running program) do not see each other.
std::string sessionFolder(const std::string& deviceFolder);

// Shares named kernel objects and the process's top-level windows with the other processes of the same user
// that started a session on `folder`. Makes the folder (and missing parents) with mode 0700; refuses (false,
// `why` set to one line) a folder that is not a directory owned by this user with no group/other access, a
// symbolic link, or a socket path that would not fit; also one whose parent other users could change (not
// this user's or root's, or writable by others without the sticky bit). Call on the thread that runs the
// windows' message loop (the UI thread). A second call, or stop without start, does nothing.
bool startSession(const std::string& folder, std::string* why);
void stopSession();

} // namespace port::ipc
