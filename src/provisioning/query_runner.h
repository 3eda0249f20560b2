// QueryRunner: runs one document through the device's configuration service on a thread of its own while
// the window thread waits for it and keeps dispatching its messages, so that the screen repaints and input is
// handled during a long call. A successful answer is parsed on the worker straight into the target document.
//
// The target belongs to the worker from the start of the thread until the wait ends: no lock guards it, so
// the window thread must neither read nor replace it meanwhile, nor start another run. running() tells the
// handlers that dispatch during the wait to hold back.
#pragma once

#include "os/kernel/types.h"
#include "xml/xml_node.h"

namespace provisioning {

// The shape of the configuration service's call: document and flags in, status and an answer out (allocated
// with new WCHAR[] for the caller's delete[]).
using ConfigServiceCall = HRESULT (*)(LPCWSTR document, DWORD flags, LPWSTR* answer);

class QueryRunner {
public:
    QueryRunner();
    QueryRunner(const QueryRunner&) = delete;
    QueryRunner& operator=(const QueryRunner&) = delete;

    // Runs `text` (kept alive by the caller until this returns) and returns when the worker has ended;
    // always 1. Window thread only.
    DWORD runDocument(LPCWSTR text, XmlNodeRef* target);
    // True from the start of a run until its wait is over.
    bool running() const { return busy; }

    // The thread body: 1 when the service succeeded, 0 when it failed, -1 without a runner.
    static DWORD workerMain(LPVOID runner);
    // Waits for one of the handles while dispatching every message that arrives; the wait result of the
    // handle that ended it. A WM_QUIT taken off the queue meanwhile is posted again once the wait is over, so
    // that the loop that called the view still sees it and the program ends.
    static DWORD waitForHandles(DWORD count, const HANDLE* handles, DWORD milliseconds);

    // The service that the runs call; the device's own unless a test puts another in its place.
    void setConfigService(ConfigServiceCall call) { service = call; }

private:
    QueryRunner* self;
    LPCWSTR documentText = nullptr;
    XmlNodeRef* target = nullptr;
    HANDLE thread = nullptr;
    ConfigServiceCall service;
    bool busy = false;
};

} // namespace provisioning
