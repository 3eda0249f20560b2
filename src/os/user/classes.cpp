// Window classes: RegisterClassW, UnregisterClassW, GetClassInfoW, GetClassNameW. Classes are process-wide
// (the module instance is recorded, not used to tell classes apart) and found by name without case or by
// atom.
#include "os/kernel/kernel.h"
#include "os/kernel/text.h"
#include "os/user/window_system.h"

#include <map>

namespace port::user {

namespace {
// Keeps the registered window classes in one list, guarded by the window tree's lock and searched
// from the front by atom or name. Registration copies the caller's structure into a shared record,
// and a look-up returns a shared pointer, so a record outlives its removal for as long as someone
// holds it. Registering and unregistering call findClass with the lock already held, so the same
// thread must be able to take that lock again.
struct ClassTable {
    std::vector<std::shared_ptr<WindowClass>> classes;
    ATOM nextAtom = 0xC000; // the platform's range for registered names
};
ClassTable& table() {
    static ClassTable t;
    return t;
}
} // namespace

// An atom has no text behind it, so it gives an empty string, as null does.
std::u16string className(LPCWSTR nameOrAtom) {
    if (!nameOrAtom || IS_INTRESOURCE(nameOrAtom))
        return {};
    return std::u16string(nameOrAtom);
}

std::shared_ptr<WindowClass> findClass(LPCWSTR nameOrAtom) {
    if (!nameOrAtom)
        return nullptr;
    auto lock = lockTree();
    for (auto& c : table().classes) {
        // An atom arrives in place of the pointer, for example 0xC000, and must be told apart
        // before anything reads it as text.
        if (IS_INTRESOURCE(nameOrAtom) ? c->atom == reinterpret_cast<std::uintptr_t>(nameOrAtom)
                                       : equalsNoCase(c->name, nameOrAtom))
            return c;
    }
    return nullptr;
}

} // namespace port::user

using namespace port;
using namespace port::user;

ATOM RegisterClassW(const WNDCLASSW* wc) {
    if (!wc || !wc->lpfnWndProc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName) ||
        !*wc->lpszClassName || wc->cbWndExtra < 0 || wc->cbClsExtra < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Held from the duplicate check to the insertion, so that two threads cannot both register one
    // name.
    auto lock = lockTree();
    if (findClass(wc->lpszClassName)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    auto c = std::make_shared<WindowClass>();
    c->name = wc->lpszClassName;
    c->wc = *wc;
    // The stored structure points at the record's own copy of the name, since the caller's string
    // may not last. The name must therefore stay unchanged from here on.
    c->wc.lpszClassName = c->name.c_str();
    c->wc.lpszMenuName = nullptr;
    // Unregistering does not give an atom back; a class registered again gets a new one.
    c->atom = table().nextAtom++;
    table().classes.push_back(c);
    return c->atom;
}

BOOL UnregisterClassW(LPCWSTR name, HINSTANCE) {
    auto lock = lockTree();
    auto c = findClass(name);
    if (!c) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    if (c->windows > 0) {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
    }
    auto& v = table().classes;
    v.erase(std::remove(v.begin(), v.end(), c), v.end());
    return TRUE;
}

BOOL GetClassInfoW(HINSTANCE, LPCWSTR name, WNDCLASSW* wc) {
    auto c = findClass(name);
    if (!c || !wc) {
        // A missing class is reported ahead of a null output pointer.
        SetLastError(c ? ERROR_INVALID_PARAMETER : ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    *wc = c->wc;
    return TRUE;
}

int GetClassNameW(HWND hwnd, LPWSTR name, int maxCount) {
    auto w = lookup(hwnd);
    if (!w)
        return 0;
    if (!name || maxCount <= 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::u16string n = w->cls ? w->cls->name : std::u16string(u"#32769");
    // One place is kept for the terminator: "SipWndClass" with maxCount 5 gives "SipW" and returns
    // 4.
    int count = std::min<int>(static_cast<int>(n.size()), maxCount - 1);
    std::copy(n.begin(), n.begin() + count, name);
    name[count] = 0;
    return count;
}
