#include "app/single_instance.h"

#include "os/kernel/clock.h"
#include "os/kernel/kernel.h"
#include "os/kernel/object_names.h"
#include "os/kernel/text.h"
#include "os/res/res.h"
#include "os/user/messages.h"
#include "os/user/user.h"
#include "resources/resource_ids.h"

#include <cstdint>

namespace app {

namespace {

constexpr int kNameSize = 260;

// The pause while the other copy makes its window. When names reach beyond this process (the session's
// namespace), the other copy is another process, which only real time lets get on; within one process (as in
// tests) it is on the port's clock, virtual there.
void pauseForTheOtherCopy() {
    if (port::kernel::NameClaims::current())
        Sleep(kSingleInstancePauseMs);
    else
        port::clock::pause(kSingleInstancePauseMs);
}

SingleInstanceOutcome failed(HRESULT code, const char* reason) {
    return {SingleInstanceOutcome::Kind::Failed, code, reason};
}

// The platform's form of a window handle that also brings the window's owned windows forward.
HWND withOwnedWindows(HWND window) {
    return reinterpret_cast<HWND>(reinterpret_cast<std::uintptr_t>(window) | 1);
}

} // namespace

SingleInstanceOutcome checkSingleInstance(HINSTANCE instance, LPCWSTR commandLine) {
    WCHAR name[kNameSize] = {};
    if (LoadStringW(instance, resources::IDR_MAINFRAME, name, kNameSize) <= 0 || !name[0])
        return failed(E_FAIL, "the program's name could not be loaded");

    const std::size_t length = port::wideLength(commandLine);
    bool handedOver = length == 0;
    for (int attempt = 0; attempt < kSingleInstanceAttempts; ++attempt) {
        HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
        if (!mutex)
            return failed(GetLastError() == ERROR_INVALID_HANDLE ? E_INVALIDARG : E_FAIL,
                          "the device's single-copy lock could not be taken");
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            // The first copy keeps its mutex open until the process ends.
            return {};
        }
        CloseHandle(mutex);

        HWND other = FindWindowW(name, nullptr);
        if (!other) {
            // The other copy has its mutex but not yet its window.
            pauseForTheOtherCopy();
            continue;
        }
        // The command line is the other copy's once: a retry after a refused bring-to-front does not repeat
        // it.
        if (!handedOver) {
            COPYDATASTRUCT data{};
            data.dwData = 0;
            data.cbData = static_cast<DWORD>((length + 1) * sizeof(WCHAR));
            data.lpData = const_cast<WCHAR*>(commandLine);
            SendMessageW(other, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
            handedOver = true;
        }
        if (SetForegroundWindow(withOwnedWindows(other)))
            return {SingleInstanceOutcome::Kind::Activated, S_OK};
    }
    // Nobody answered in time, and the other copy still holds the name: starting anyway would put two copies
    // on one device (and let a third one in after them), so the check fails instead.
    return failed(E_FAIL, "another copy holds this device but did not answer");
}

int exitCodeOf(const SingleInstanceOutcome& outcome) {
    switch (outcome.kind) {
    case SingleInstanceOutcome::Kind::Activated:
        return 1;
    case SingleInstanceOutcome::Kind::Failed:
        return static_cast<int>(outcome.code);
    case SingleInstanceOutcome::Kind::GoOn:
        break;
    }
    return 0;
}

} // namespace app
