// The window system: window classes, windows and their tree, per-thread message queues, timers, focus and
// activation, stylus and key input, capture, painting, cursors and system metrics.
//
// Threads. A window belongs to the thread that created it; its procedure runs on that thread only.
// SendMessageW to a window of another thread is queued there and delivered when that thread pumps
// (GetMessageW, PeekMessageW, WaitMessage, MsgWaitForMultipleObjectsEx or its own wait in SendMessageW); the
// sender meanwhile handles what is sent to it. The screen's input belongs to one thread, the input thread:
// the first thread that creates a window or calls GetMessageW (and again the next such thread once it has
// ended).
//
// Idle. When the input thread has nothing to do (no sent, posted or input message, nothing to paint, no timer
// due) it presents the screen's damage and calls the backend's waitForInput with the time until its next
// timer. Without a backend (unit tests) PeekMessageW returns at once, and a blocking wait without handles
// (GetMessageW, WaitMessage, MsgWaitForMultipleObjectsEx with no handles) on the virtual clock first advances
// the clock to the thread's next timer. With no timer, or when the wait is for handles too, it blocks until
// another thread posts, sends or signals: a wait for a worker never moves the clock, as the worker runs in
// real time. When no other thread is left that could end the wait, GetMessageW fails with -1 and
// MsgWaitForMultipleObjectsEx with WAIT_FAILED (last error ERROR_TIMEOUT), where the device would hang.
// MsgWaitForMultipleObjectsEx of the input thread with a backend on the virtual clock (scripts) waits for its
// handles without running the backend, so that a script command never runs while the program is not idle; on
// the real clock it keeps the backend's input flowing.
//
// Painting. Each window keeps an update region. WM_PAINT is made when nothing else is queued, for the
// thread's windows in tree order (parents before children, upper siblings first). Every DC is clipped to the
// window's part of its parent's client area, with its children and the siblings above it cut out. Painted
// rectangles become the screen's damage.
#pragma once

#include "os/kernel/types.h"
#include "os/user/keys.h"
#include "os/user/messages.h"

#include <functional>
#include <string>

// ---- errors of the window system
constexpr DWORD ERROR_INVALID_INDEX = 1413;
constexpr DWORD ERROR_CLASS_DOES_NOT_EXIST = 1411;
constexpr DWORD ERROR_CLASS_HAS_WINDOWS = 1412;
constexpr DWORD ERROR_TLW_WITH_WSCHILD = 1406;
constexpr DWORD ERROR_INVALID_THREAD_ID = 1444;
constexpr DWORD ERROR_WINDOW_OF_OTHER_THREAD = 1408;
constexpr DWORD ERROR_NOT_ENOUGH_QUOTA = 1816;
constexpr DWORD ERROR_CONTROL_ID_NOT_FOUND = 1421;
constexpr DWORD ERROR_INVALID_FLAGS = 1004;

// ---- classes
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_DBLCLKS = 0x0008;
constexpr UINT CS_PARENTDC = 0x0080;
constexpr UINT CS_NOCLOSE = 0x0200;
constexpr UINT CS_GLOBALCLASS = 0x4000;

struct WNDCLASSW {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
};

// Class names compare without case. RegisterClassW fails with ERROR_CLASS_ALREADY_EXISTS for a taken name;
// UnregisterClassW with ERROR_CLASS_HAS_WINDOWS while windows of the class exist.
ATOM RegisterClassW(const WNDCLASSW* wc);
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
BOOL GetClassInfoW(HINSTANCE instance, LPCWSTR className, WNDCLASSW* wc);
int GetClassNameW(HWND hwnd, LPWSTR name, int maxCount);

// ---- window styles
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
constexpr DWORD WS_EX_NOPARENTNOTIFY = 0x00000004;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_TRANSPARENT = 0x00000020;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100;
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
constexpr DWORD WS_EX_CONTEXTHELP = 0x00000400;
constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000;
constexpr DWORD WS_EX_STATICEDGE = 0x00020000;
constexpr DWORD WS_EX_NOACTIVATE = 0x08000000;

constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);
inline const HWND HWND_DESKTOP = nullptr;
inline const HWND HWND_TOP = nullptr;
inline const HWND HWND_BOTTOM = reinterpret_cast<HWND>(1);
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-2));
inline const HWND HWND_BROADCAST = reinterpret_cast<HWND>(0xFFFF);
// PeekMessageW's filter for messages posted to the thread itself.
inline const HWND HWND_THREADMSG = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));

// ---- windows
// Top-level windows given CW_USEDEFAULT take the screen's work area; children take 0. WM_NCCREATE returning
// FALSE or WM_CREATE returning -1 fails the creation (the window gets WM_DESTROY and WM_NCDESTROY as far as
// it got). `menuOrId` is the control id of a child.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menuOrId, HINSTANCE instance, LPVOID param);
inline HWND CreateWindowW(LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                          int height, HWND parent, HMENU menuOrId, HINSTANCE instance, LPVOID param) {
    return CreateWindowExW(0, className, windowName, style, x, y, width, height, parent, menuOrId, instance,
                           param);
}
// Owned windows first, then WM_DESTROY to the window and its children parent-first, then WM_NCDESTROY
// children-first. Only the owning thread may destroy a window (ERROR_ACCESS_DENIED).
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsWindowEnabled(HWND hwnd);
// Returns whether the window was disabled before; WM_ENABLE only on a change.
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsChild(HWND parent, HWND hwnd);
DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId);

constexpr int GWL_WNDPROC = -4;
constexpr int GWL_HINSTANCE = -6;
constexpr int GWL_HWNDPARENT = -8;
constexpr int GWL_ID = -12;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWL_USERDATA = -21;
constexpr int GWLP_WNDPROC = GWL_WNDPROC;
constexpr int GWLP_HINSTANCE = GWL_HINSTANCE;
constexpr int GWLP_HWNDPARENT = GWL_HWNDPARENT;
constexpr int GWLP_ID = GWL_ID;
constexpr int GWLP_USERDATA = GWL_USERDATA;
// A dialog's slots in its extra bytes. The port's pointers are 64 bits wide, so the slots are pointer-sized
// and the pointer-sized calls (…LongPtrW) are the ones that keep a whole pointer.
constexpr int DWL_MSGRESULT = 0;
constexpr int DWL_DLGPROC = 8;
constexpr int DWL_USER = 16;
constexpr int DWLP_MSGRESULT = DWL_MSGRESULT;
constexpr int DWLP_DLGPROC = DWL_DLGPROC;
constexpr int DWLP_USER = DWL_USER;
constexpr int DLGWINDOWEXTRA = 24;

// Non-negative indices address the class's extra bytes (4 bytes for …LongW, 8 for …LongPtrW); a bad index
// fails with ERROR_INVALID_INDEX. The setters return the previous value.
LONG GetWindowLongW(HWND hwnd, int index);
LONG SetWindowLongW(HWND hwnd, int index, LONG value);
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);
LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text);
int GetWindowTextW(HWND hwnd, LPWSTR text, int maxCount);
int GetWindowTextLengthW(HWND hwnd);

// ---- showing, placing and the tree
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;
constexpr int SW_SHOWDEFAULT = 10;

constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
constexpr UINT SWP_NOCOPYBITS = 0x0100;
constexpr UINT SWP_NOOWNERZORDER = 0x0200;

// Returns whether the window was visible before. WM_SHOWWINDOW on a change; showing a top-level window
// activates it unless the command says not to; hiding moves the focus out of the window to its parent.
BOOL ShowWindow(HWND hwnd, int cmdShow);
// Rectangles of children are relative to the parent's client area. WM_MOVE (the client origin) and WM_SIZE
// (the client size) follow a change of either.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL BringWindowToTop(HWND hwnd);
BOOL GetWindowRect(HWND hwnd, LPRECT rect);
BOOL GetClientRect(HWND hwnd, LPRECT rect);
BOOL ClientToScreen(HWND hwnd, LPPOINT point);
BOOL ScreenToClient(HWND hwnd, LPPOINT point);
// Returns the offset (x in the low word, y in the high word), or 0 with the last error set.
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);

constexpr UINT GW_HWNDFIRST = 0;
constexpr UINT GW_HWNDLAST = 1;
constexpr UINT GW_HWNDNEXT = 2;
constexpr UINT GW_HWNDPREV = 3;
constexpr UINT GW_OWNER = 4;
constexpr UINT GW_CHILD = 5;
HWND GetWindow(HWND hwnd, UINT cmd);
// The parent of a child, the owner of a pop-up, null otherwise.
HWND GetParent(HWND hwnd);
HWND SetParent(HWND child, HWND newParent);
HWND GetDesktopWindow();
// Top-level windows of this process by class and title (null matches any), without case.
HWND FindWindowW(LPCWSTR className, LPCWSTR windowName);
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND hwnd);
// The deepest visible window under a screen point; disabled children give way to their parent.
HWND WindowFromPoint(POINT point);
// The child of `parent` (hidden and disabled ones too) under a point of parent's client area; `parent` itself
// when no child is there, null outside it.
HWND ChildWindowFromPoint(HWND parent, POINT point);

// ---- messages and queues
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr UINT PM_NOYIELD = 0x0002;

constexpr UINT QS_KEY = 0x0001;
constexpr UINT QS_MOUSEMOVE = 0x0002;
constexpr UINT QS_MOUSEBUTTON = 0x0004;
constexpr UINT QS_POSTMESSAGE = 0x0008;
constexpr UINT QS_TIMER = 0x0010;
constexpr UINT QS_PAINT = 0x0020;
constexpr UINT QS_SENDMESSAGE = 0x0040;
constexpr UINT QS_HOTKEY = 0x0080;
constexpr UINT QS_ALLPOSTMESSAGE = 0x0100;
constexpr UINT QS_MOUSE = QS_MOUSEMOVE | QS_MOUSEBUTTON;
constexpr UINT QS_INPUT = QS_MOUSE | QS_KEY;
constexpr UINT QS_ALLEVENTS = QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY;
constexpr UINT QS_ALLINPUT = QS_ALLEVENTS | QS_SENDMESSAGE;
constexpr DWORD MWMO_WAITALL = 0x0001;
constexpr DWORD MWMO_ALERTABLE = 0x0002;
constexpr DWORD MWMO_INPUTAVAILABLE = 0x0004;

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Order of retrieval: messages sent by other threads (handled inside the call), posted messages, input,
// WM_QUIT, WM_PAINT, WM_TIMER. `hwnd` null takes every message of the thread, HWND_THREADMSG only thread
// messages.
BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
// 0 for WM_QUIT, -1 on failure, otherwise nonzero.
BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL WaitMessage();
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageW(const MSG* msg);
void PostQuitMessage(int exitCode);
// Returns WAIT_OBJECT_0 + i for handle i, WAIT_OBJECT_0 + count when the queue holds what the wake mask asks
// for (with MWMO_INPUTAVAILABLE whether or not it was already seen), WAIT_TIMEOUT or WAIT_FAILED.
DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wakeMask,
                                  DWORD flags);
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                DWORD wakeMask);
DWORD GetQueueStatus(UINT flags);
// True while the thread handles a message that another thread sent.
BOOL InSendMessage();
BOOL ReplyMessage(LRESULT result);

// ---- timers
// A window's timer is replaced by the same id; a thread timer (no window) gets a new id. WM_TIMER is made
// when the timer is due on the port clock, once however late (coalesced), after posted messages and painting.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// ---- focus, activation, capture
HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
// Accepts the handle with its lowest bit set (the form that also brings the owned windows forward).
BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();

// ---- painting
struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};
using LPPAINTSTRUCT = PAINTSTRUCT*;

constexpr UINT RDW_INVALIDATE = 0x0001;
constexpr UINT RDW_INTERNALPAINT = 0x0002;
constexpr UINT RDW_ERASE = 0x0004;
constexpr UINT RDW_VALIDATE = 0x0008;
constexpr UINT RDW_NOINTERNALPAINT = 0x0010;
constexpr UINT RDW_NOERASE = 0x0020;
constexpr UINT RDW_NOCHILDREN = 0x0040;
constexpr UINT RDW_ALLCHILDREN = 0x0080;
constexpr UINT RDW_UPDATENOW = 0x0100;
constexpr UINT RDW_ERASENOW = 0x0200;
constexpr UINT RDW_FRAME = 0x0400;
constexpr UINT RDW_NOFRAME = 0x0800;

// `rect` null means the whole client area. Invalidating a window that is not visible does nothing.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);
BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase);
// Sends WM_PAINT at once when the window has something to paint.
BOOL UpdateWindow(HWND hwnd);
BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags);
HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT paint);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
HDC GetDC(HWND hwnd);
HDC GetWindowDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC dc);

// ---- cursors
inline LPCWSTR const IDC_ARROW = reinterpret_cast<LPCWSTR>(32512);
inline LPCWSTR const IDC_WAIT = reinterpret_cast<LPCWSTR>(32514);
// The platform's cursors by identifier (instance null); the port has no cursor resources of its own.
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

// ---- metrics
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYHSCROLL = 3;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CXDLGFRAME = 7;
constexpr int SM_CYDLGFRAME = 8;
constexpr int SM_CYVTHUMB = 9;
constexpr int SM_CXHTHUMB = 10;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CXCURSOR = 13;
constexpr int SM_CYCURSOR = 14;
constexpr int SM_CYMENU = 15;
constexpr int SM_CXFULLSCREEN = 16;
constexpr int SM_CYFULLSCREEN = 17;
constexpr int SM_CYVSCROLL = 20;
constexpr int SM_CXHSCROLL = 21;
constexpr int SM_CXDOUBLECLK = 36;
constexpr int SM_CYDOUBLECLK = 37;
constexpr int SM_CXEDGE = 45;
constexpr int SM_CYEDGE = 46;
constexpr int SM_CXSMICON = 49;
constexpr int SM_CYSMICON = 50;
// Lengths scale with the screen's density; unknown indices give 0.
int GetSystemMetrics(int index);
UINT GetDoubleClickTime();

// ---- the port's own seams
namespace port::user {

// The name under which the dump shows a cursor: "arrow", "wait", "none" for no cursor, "" for a handle that
// is not one of the platform's cursors.
std::string cursorName(HCURSOR cursor);

// FindWindowW asks this when no window of the process matches (the cross-process session of os/ipc).
void setRemoteWindowFinder(std::function<HWND(LPCWSTR className, LPCWSTR windowName)> finder);
// SendMessageW and SetForegroundWindow hand a handle that is no window of the process to these (the windows
// of other processes that the remote finder returned). Each answers false when the handle is not one of its
// own; `withOwned` is the lowest bit that SetForegroundWindow was given.
struct RemoteWindowCalls {
    std::function<bool(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result)> send;
    std::function<bool(HWND hwnd, bool withOwned, BOOL* result)> setForeground;
};
void setRemoteWindowCalls(RemoteWindowCalls calls);
// Runs `call` on `thread` where that thread takes the messages that other threads send it (its loop, a modal
// loop, any wait of the window system), and waits up to `timeoutMs` of real time for it. False when the
// thread has no queue or ended, or on the time-out: `call` then never runs. A call that had already started
// when the time ran out is waited for, and its result reported.
bool callOnThread(DWORD thread, std::function<LRESULT()> call, DWORD timeoutMs, LRESULT* result);

// The thread that owns the screen's input (0 before there is one).
DWORD inputThread();

} // namespace port::user
