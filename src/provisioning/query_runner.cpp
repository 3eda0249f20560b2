#include "provisioning/query_runner.h"

#include "os/kernel/kernel.h"
#include "os/services/config_service.h"
#include "os/user/user.h"

namespace provisioning {

namespace {

// Key input, mouse moves, mouse buttons, posted messages, timers, paint requests and sent messages.
constexpr DWORD kWakeMask = 0x7F;

} // namespace

QueryRunner::QueryRunner() : self(this), service(DMProcessConfigXML) {}

DWORD QueryRunner::runDocument(LPCWSTR text, XmlNodeRef* resultTarget) {
    if (busy)
        return 1;
    documentText = text;
    target = resultTarget;
    busy = true;
    thread = CreateThread(nullptr, 0, workerMain, self, 0, nullptr);
    if (thread) {
        if (waitForHandles(1, &thread, INFINITE) != WAIT_OBJECT_0) {
            // The dispatching wait gave up while the worker may still hold the document: it must end first.
            WaitForSingleObject(thread, INFINITE);
        }
        // The run is over: its handle is not needed any more.
        CloseHandle(thread);
        thread = nullptr;
    }
    busy = false;
    return 1;
}

DWORD QueryRunner::workerMain(LPVOID parameter) {
    auto* runner = static_cast<QueryRunner*>(parameter);
    if (!runner || !runner->self)
        return static_cast<DWORD>(-1);
    LPWSTR answer = nullptr;
    const HRESULT result = runner->service(runner->documentText, CFGFLAG_PROCESS, &answer);
    if (result == S_OK && runner->target)
        *runner->target = XmlNodeRef::parseText(answer);
    delete[] answer;
    return result == S_OK ? 1 : 0;
}

DWORD QueryRunner::waitForHandles(DWORD count, const HANDLE* handles, DWORD milliseconds) {
    bool quit = false;
    int exitCode = 0;
    DWORD result;
    for (;;) {
        result = MsgWaitForMultipleObjectsEx(count, handles, milliseconds, kWakeMask, MWMO_INPUTAVAILABLE);
        if (result != WAIT_OBJECT_0 + count)
            break;
        MSG msg{};
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                quit = true;
                exitCode = static_cast<int>(msg.wParam);
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    if (quit)
        PostQuitMessage(exitCode);
    return result;
}

} // namespace provisioning
