// The query worker: an answer replaces the last one only when the service succeeds, an answer that does not
// parse leaves the null node, and a quit that arrives while the window thread waits is not lost.
#include "provisioning/query_runner.h"

#include "os/kernel/kernel.h"
#include "os/services/config_service.h"
#include "os/user/user.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using provisioning::QueryRunner;

// What the stand-in service answers next, and with which result.
std::u16string g_answer;
HRESULT g_result = S_OK;
DWORD g_uiThread = 0;
bool g_postQuit = false;
HWND g_marker = nullptr;
HANDLE g_markerSeen = nullptr;
constexpr UINT kMarker = WM_USER + 1;

// Handles the marker that the service posts after the quit: once it is seen, the window thread is draining
// its queue and takes the quit in the same pass.
LRESULT markerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kMarker) {
        SetEvent(g_markerSeen);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

HRESULT answerService(LPCWSTR, DWORD flags, LPWSTR* answer) {
    EXPECT_EQ(flags, CFGFLAG_PROCESS);
    *answer = new WCHAR[g_answer.size() + 1];
    std::memcpy(*answer, g_answer.c_str(), (g_answer.size() + 1) * sizeof(WCHAR));
    if (g_postQuit) {
        PostThreadMessageW(g_uiThread, WM_QUIT, 7, 0);
        PostMessageW(g_marker, kMarker, 0, 0);
        WaitForSingleObject(g_markerSeen, INFINITE);
    }
    return g_result;
}

struct QueryRunnerTest : ::testing::Test {
    QueryRunner runner;
    XmlNodeRef result;
    void SetUp() override {
        runner.setConfigService(answerService);
        g_uiThread = GetCurrentThreadId();
        g_postQuit = false;
        g_result = S_OK;
    }
    void run(const std::u16string& answer, HRESULT status) {
        g_answer = answer;
        g_result = status;
        EXPECT_EQ(runner.runDocument(u"<wap-provisioningdoc/>", &result), 1u);
        EXPECT_FALSE(runner.running());
    }
};

TEST_F(QueryRunnerTest, OnlyASuccessfulAnswerReplacesTheResult) {
    run(u"<wap-provisioningdoc><characteristic type=\"A\"/></wap-provisioningdoc>", S_OK);
    ASSERT_FALSE(result.isNull());
    EXPECT_EQ(std::u16string(result.childAt(0).attrValueAt(0)), u"A");

    run(u"<wap-provisioningdoc><characteristic type=\"B\"/></wap-provisioningdoc>", S_OK);
    EXPECT_EQ(std::u16string(result.childAt(0).attrValueAt(0)), u"B");

    // Failures, positive codes included, keep the previous answer whatever text came with them.
    for (HRESULT failure : {CONFIG_E_BAD_XML, hresult(1), E_FAIL}) {
        run(u"<wap-provisioningdoc><characteristic type=\"C\"/></wap-provisioningdoc>", failure);
        EXPECT_EQ(std::u16string(result.childAt(0).attrValueAt(0)), u"B");
    }

    // A successful answer that is no XML at all empties the result.
    run(u"<", S_OK);
    EXPECT_TRUE(result.isNull());
}

TEST_F(QueryRunnerTest, AQuitTakenDuringTheWaitIsPostedAgain) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = markerProc;
    wc.lpszClassName = u"QueryRunnerMarker";
    RegisterClassW(&wc);
    g_marker =
        CreateWindowExW(0, u"QueryRunnerMarker", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(g_marker, nullptr);
    g_markerSeen = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    g_postQuit = true;
    run(u"<wap-provisioningdoc/>", S_OK);
    CloseHandle(g_markerSeen);
    DestroyWindow(g_marker);
    EXPECT_FALSE(result.isNull());
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 7u);
}

TEST_F(QueryRunnerTest, WorkerWithoutARunnerEndsAtOnce) {
    EXPECT_EQ(QueryRunner::workerMain(nullptr), static_cast<DWORD>(-1));
}

} // namespace
