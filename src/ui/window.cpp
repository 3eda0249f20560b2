// The binding of objects to windows, the library's window procedure, class registration and subclassing.
#include "ui/window.h"

#include "ui/binding.h"

#include "os/kernel/kernel.h"
#include "os/kernel/text.h"

#include <map>
#include <mutex>
#include <unordered_map>

namespace ui {
namespace {

// Connects window handles to C++ objects through one mutex-guarded map and sends a window's
// messages to the object found there. createBound parks the object in thread-local storage, and
// the window's first message makes windowProc move it into the map; SubclassWindow enters the map
// directly. After that, routeWindowMessage offers a message to the object's handlers before the
// inherited or default procedure. The lock covers just the map operation, so handlers run without
// it and may create or destroy windows themselves.
std::mutex& bindingMutex() {
    static auto* m = new std::mutex;
    return *m;
}

// Callers hold bindingMutex. Map and mutex are allocated once and never deleted, so they stay
// usable while static objects are being destroyed at exit.
std::unordered_map<HWND, CWindowImplRoot*>& bindings() {
    static auto* b = new std::unordered_map<HWND, CWindowImplRoot*>;
    return *b;
}

// The object whose window is being created on this thread, waiting for the window's first message.
thread_local CWindowImplRoot* t_creating = nullptr;
// Travels with t_creating: both are set, saved and restored together.
thread_local WNDPROC t_creatingSuper = nullptr;

LRESULT windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    CWindowImplRoot* object = detail::boundObject(hwnd);
    // The pending object is cleared before anything is dispatched to it, so another window created
    // from its first handler cannot claim the same object.
    if (!object && t_creating) {
        object = t_creating;
        t_creating = nullptr;
        Binder::bind(*object, hwnd, t_creatingSuper, false);
    }
    if (!object)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    return object->routeWindowMessage(hwnd, msg, wParam, lParam);
}

} // namespace

void Binder::bind(CWindowImplRoot& object, HWND hwnd, WNDPROC superProc, bool dialog) {
    object.m_hWnd = hwnd;
    object.superProc_ = superProc;
    object.dialog_ = dialog;
    // The fields are filled before the entry is published, so a lookup cannot return an object
    // without its handle or procedure.
    std::lock_guard lock(bindingMutex());
    bindings()[hwnd] = &object;
}

// Must run while m_hWnd still holds the handle, because that is the key of the entry.
void Binder::unbind(CWindowImplRoot& object) {
    std::lock_guard lock(bindingMutex());
    auto it = bindings().find(object.m_hWnd);
    // Comparing the pointer keeps an object from removing an entry that now belongs to another
    // one.
    if (it != bindings().end() && it->second == &object)
        bindings().erase(it);
}

WNDPROC Binder::libraryWindowProc() {
    return windowProc;
}

void Binder::finish(CWindowImplRoot& object, HWND hwnd) {
    unbind(object);
    object.m_hWnd = nullptr;
    object.superProc_ = nullptr;
    object.subclassed_ = false;
    // Stays last, since an override may delete the object; the handle is passed as an argument
    // because m_hWnd is already null.
    object.OnFinalMessage(hwnd);
}

namespace detail {

CWindowImplRoot* boundObject(HWND hwnd) {
    std::lock_guard lock(bindingMutex());
    auto it = bindings().find(hwnd);
    return it == bindings().end() ? nullptr : it->second;
}

// The first registration under a name wins: later calls get its atom and superclass procedure even
// if their other settings differ. A failure is not stored, so the next call tries again.
ATOM registerClass(const WindowClassInfo& info, const char* cppName, WNDPROC& superProc) {
    struct Registered {
        ATOM atom;
        WNDPROC super;
    };
    static auto* registered = new std::map<std::u16string, Registered>;
    static auto* mutex = new std::mutex;
    std::u16string name = info.name.empty() ? u"ui:" + port::fromUtf8(cppName) : info.name;
    // Held across both lookup and registration, so two threads cannot register the same name
    // twice.
    std::lock_guard lock(*mutex);
    auto it = registered->find(name);
    if (it != registered->end()) {
        superProc = it->second.super;
        return it->second.atom;
    }
    WNDCLASSW wc{};
    WNDPROC super = nullptr;
    if (!info.superClass.empty()) {
        // Fills the whole structure, including the extra class and window bytes, which are left as
        // they are because the inherited procedure may depend on them.
        if (!GetClassInfoW(nullptr, info.superClass.c_str(), &wc))
            return 0;
        super = wc.lpfnWndProc;
    }
    wc.lpfnWndProc = windowProc;
    wc.lpszClassName = name.c_str();
    wc.hInstance = nullptr;
    // With a superclass, a zero or null setting means "keep the inherited value"; without one, the
    // settings are taken as given.
    if (info.superClass.empty() || info.style)
        wc.style = info.style;
    if (info.superClass.empty() || info.background)
        wc.hbrBackground = info.background;
    if (info.superClass.empty() || info.cursor)
        wc.hCursor = info.cursor;
    if (info.superClass.empty() || info.icon)
        wc.hIcon = info.icon;
    ATOM atom = RegisterClassW(&wc);
    if (!atom)
        return 0;
    registered->emplace(name, Registered{atom, super});
    superProc = super;
    return atom;
}

HWND createBound(CWindowImplRoot* object, ATOM atom, WNDPROC superProc, HWND parent, const RECT& rect,
                 LPCWSTR name, DWORD style, DWORD exStyle, HMENU menuOrId, LPVOID param) {
    if (object->m_hWnd) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return nullptr;
    }
    // Putting these back afterwards preserves an outer creation still waiting on this thread, and
    // drops this object if no window claimed it.
    CWindowImplRoot* outerCreating = t_creating;
    WNDPROC outerSuper = t_creatingSuper;
    t_creating = object;
    t_creatingSuper = superProc;
    // A corner of CW_USEDEFAULT asks for the default position, a right edge of CW_USEDEFAULT for the default
    // size (for a top-level window the work area); the edges are not subtracted then, which would make
    // the size 0 or overflow.
    const bool defaultSize = rect.right == CW_USEDEFAULT || rect.left == CW_USEDEFAULT;
    const int width = defaultSize ? CW_USEDEFAULT : rect.right - rect.left;
    const int height = defaultSize ? CW_USEDEFAULT : rect.bottom - rect.top;
    // The atom takes the place of the class name pointer, so no name lookup by string is needed.
    HWND hwnd = CreateWindowExW(exStyle, reinterpret_cast<LPCWSTR>(static_cast<std::uintptr_t>(atom)), name,
                                style, rect.left, rect.top, width, height, parent, menuOrId, nullptr, param);
    t_creating = outerCreating;
    t_creatingSuper = outerSuper;
    if (!hwnd)
        object->m_hWnd = nullptr;
    return hwnd;
}

} // namespace detail

// The window itself is not destroyed; once unbound, a created window's messages fall through to
// DefWindowProcW.
CWindowImplRoot::~CWindowImplRoot() {
    if (!m_hWnd)
        return;
    if (subclassed_)
        UnsubclassWindow();
    else
        Binder::unbind(*this);
    m_hWnd = nullptr;
}

LRESULT CWindowImplRoot::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (dialog_)
        return 0; // a dialog's default processing is DefDlgProcW, after its procedure declines
    // A replaced procedure has to go through CallWindowProcW, because the value may be a special
    // handle rather than a callable address.
    if (superProc_)
        return CallWindowProcW(superProc_, m_hWnd, msg, wParam, lParam);
    return DefWindowProcW(m_hWnd, msg, wParam, lParam);
}

BOOL CWindowImplRoot::SubclassWindow(HWND hwnd) {
    if (m_hWnd || !::IsWindow(hwnd) || detail::boundObject(hwnd))
        return FALSE;
    auto old = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Binder::libraryWindowProc())));
    if (!old)
        return FALSE;
    Binder::bind(*this, hwnd, old, false);
    subclassed_ = true;
    return TRUE;
}

HWND CWindowImplRoot::UnsubclassWindow() {
    if (!subclassed_ || !m_hWnd)
        return nullptr;
    HWND hwnd = m_hWnd;
    // If someone else has replaced the procedure since, writing the old one back would cut them
    // out of the chain.
    if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC)) == Binder::libraryWindowProc())
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(superProc_));
    Binder::unbind(*this);
    m_hWnd = nullptr;
    superProc_ = nullptr;
    subclassed_ = false;
    return hwnd;
}

LRESULT CWindowImplRoot::routeWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (!ProcessWindowMessage(hwnd, msg, wParam, lParam, result)) {
        if (superProc_)
            result = CallWindowProcW(superProc_, hwnd, msg, wParam, lParam);
        else
            result = DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    // Runs after default processing, so the inherited procedure sees the last message while the
    // object is still bound. The comparison skips this if a handler has already detached the
    // object.
    if (msg == WM_NCDESTROY && m_hWnd == hwnd)
        Binder::finish(*this, hwnd);
    return result;
}

std::u16string CWindow::GetWindowText() const {
    int n = GetWindowTextLengthW(m_hWnd);
    if (n <= 0)
        return {};
    // One extra unit holds the terminator: a length of 5 needs a buffer of 6. The reported length
    // may exceed the real one, so the text is then cut to what was copied.
    std::u16string text(static_cast<std::size_t>(n) + 1, u'\0');
    int got = GetWindowTextW(m_hWnd, text.data(), n + 1);
    text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    return text;
}

} // namespace ui
