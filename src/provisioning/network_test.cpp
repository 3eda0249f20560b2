/*
 * Questions the connection manager in two separate ways: a step-by-step test that reports through
 * a callback, and a listing of destinations. The test blocks its caller while it connects. A
 * failed step is reported and the run goes on, but the proxy is asked for only on a live
 * connection.
 */
#include "provisioning/network_test.h"

#include "os/kernel/kernel.h"
#include "os/kernel/wformat.h"
#include "os/services/com.h"
#include "os/services/connmgr.h"

#include <cstring>

#ifndef TESS_SYNC_HOST
#error "TESS_SYNC_HOST, the synchronisation host, comes from the build (src/provisioning/CMakeLists.txt)"
#endif

namespace provisioning {

namespace {

constexpr const char16_t* kOperatorWapNetwork = u"{46B17095-A9C4-D1EA-9C53-283AE1A683F5}";
constexpr DWORD kConnectTimeoutMs = 25000;
constexpr DWORD kReadyTimeoutMs = 20000;
constexpr DWORD kConnectionInfoSize = 64;
constexpr ULONG kProxyConfigSize = 1288;
constexpr std::size_t kGuidTextUnits = 40;

} // namespace

std::u16string syncServerUrl() {
    const char host[] = TESS_SYNC_HOST;
    return u"http://" + std::u16string(host, host + std::strlen(host)) + u"/sync/s";
}

void runNetworkMappingTest(const std::function<void(const std::u16string&)>& write) {
    HRESULT status = E_FAIL;
    // Stays empty when the mapping or the conversion to text fails, so the first line is still
    // written, without a GUID.
    WCHAR guidText[kGuidTextUnits] = {};
    GUID guid{};
    const std::u16string url = syncServerUrl();
    status = ConnMgrMapURL(url.c_str(), &guid, nullptr);
    if (status >= 0) {
        LPOLESTR text = nullptr;
        if (StringFromCLSID(guid, &text) == S_OK && text) {
            std::size_t n = 0;
            for (; text[n] && n + 1 < kGuidTextUnits; ++n)
                guidText[n] = text[n];
            guidText[n] = u'\0';
        }
        CoTaskMemFree(text);
    }
    write(port::formatW(u"ConnMgrMapURL : GUID : %s\r\n", guidText));

    // Overwrites the GUID mapped from the URL: the connection below is made to the operator's
    // network, and the mapping result serves only the first line.
    status = CLSIDFromString(kOperatorWapNetwork, &guid);
    write(port::formatW(u"Trying to Map Telstra WAP return 0x%x\r\n", static_cast<unsigned>(status)));

    CONNMGR_CONNECTIONINFO request{};
    request.cbSize = kConnectionInfoSize;
    request.dwParams = CONNMGR_PARAM_GUIDDESTNET;
    request.dwFlags = CONNMGR_FLAG_PROXY_HTTP;
    request.dwPriority = CONNMGR_PRIORITY_USERINTERACTIVE;
    request.guidDestNet = guid;
    HANDLE connection = nullptr;
    DWORD connectionStatus = 0;
    status = ConnMgrEstablishConnectionSync(&request, &connection, kConnectTimeoutMs, &connectionStatus);
    write(port::formatW(u"ConnMgrEstablishConnectionSync returns 0x%x with dwStatus=0x%x\r\n",
                        static_cast<unsigned>(status), static_cast<unsigned>(connectionStatus)));

    // A successful call is not enough: connectionStatus must also say connected before the
    // provider is asked about the proxy.
    if (status >= 0 && connectionStatus == CONNMGR_STATUS_CONNECTED) {
        PROXY_CONFIG proxy;
        std::memset(&proxy, 0, sizeof(proxy));
        status = ConnMgrProviderMessage(connection, &IID_ConnPrv_IProxyExtension, nullptr, 0, 0,
                                        reinterpret_cast<BYTE*>(&proxy), kProxyConfigSize);
        // Bounds the text at 255 characters whatever the provider wrote, since %s reads up to a
        // terminator.
        proxy.szProxyServer[255] = u'\0';
        write(port::formatW(u"ConnMgrProviderMessage returns 0x%x with Proxy : %s\r\n",
                            static_cast<unsigned>(status), proxy.szProxyServer));
    }
    // Tests the handle and not the status, so a handle given out by an attempt that did not
    // connect is released too.
    if (connection)
        ConnMgrReleaseConnection(connection, 0);
}

std::vector<DestinationNetwork> enumerateDestinations() {
    std::vector<DestinationNetwork> found;
    HANDLE ready = ConnMgrApiReadyEvent();
    if (!ready)
        return found;
    if (WaitForSingleObject(ready, kReadyTimeoutMs) == WAIT_OBJECT_0) {
        for (int index = 0;; ++index) {
            CONNMGR_DESTINATION_INFO info{};
            // The loop has no bound of its own: the first result other than S_OK ends the list.
            if (ConnMgrEnumDestinations(index, &info) != S_OK)
                break;
            info.szDescription[CONNMGR_MAX_DESC - 1] = u'\0';
            found.push_back({info.szDescription, info.guid});
        }
    }
    CloseHandle(ready);
    return found;
}

} // namespace provisioning
