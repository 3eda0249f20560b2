// The connection manager, driven by the device's connection configuration (the CM_* provider trees), read
// afresh on every call so that what a document committed is what the next call sees.
//
// Implemented: ConnMgrApiReadyEvent, ConnMgrEnumDestinations, ConnMgrMapURL, ConnMgrEstablishConnectionSync,
// ConnMgrReleaseConnection and ConnMgrProviderMessage with IID_ConnPrv_IProxyExtension (PROXY_CONFIG).
// Connections are established at once, never waiting toward the time-out; their handles live until they are
// released or the process ends. Proxy user names and passwords go only to the Manager role.
#pragma once

#include "os/kernel/types.h"

#include <cstddef>

constexpr DWORD CONNMGR_PARAM_GUIDDESTNET = 0x1;
constexpr DWORD CONNMGR_PARAM_MAXCOST = 0x2;
constexpr DWORD CONNMGR_PARAM_MINRCVBW = 0x4;
constexpr DWORD CONNMGR_PARAM_MAXCONNLATENCY = 0x8;

constexpr DWORD CONNMGR_FLAG_PROXY_HTTP = 0x1;
constexpr DWORD CONNMGR_FLAG_PROXY_WAP = 0x2;
constexpr DWORD CONNMGR_FLAG_PROXY_SOCKS4 = 0x4;
constexpr DWORD CONNMGR_FLAG_PROXY_SOCKS5 = 0x8;

constexpr DWORD CONNMGR_PRIORITY_USERINTERACTIVE = 0x8000;

constexpr DWORD CONNMGR_STATUS_UNKNOWN = 0x00;
constexpr DWORD CONNMGR_STATUS_CONNECTED = 0x10;
constexpr DWORD CONNMGR_STATUS_DISCONNECTED = 0x20;
constexpr DWORD CONNMGR_STATUS_CONNECTIONFAILED = 0x21;
constexpr DWORD CONNMGR_STATUS_CONNECTIONCANCELED = 0x22;
constexpr DWORD CONNMGR_STATUS_CONNECTIONDISABLED = 0x23;
constexpr DWORD CONNMGR_STATUS_NOPATHTODESTINATION = 0x24;

constexpr std::size_t CONNMGR_MAX_DESC = 128;

struct CONNMGR_CONNECTIONINFO {
    DWORD cbSize;
    DWORD dwParams;
    DWORD dwFlags;
    DWORD dwPriority;
    BOOL bExclusive;
    BOOL bDisabled;
    GUID guidDestNet;
    HWND hWnd;
    UINT uMsg;
    LPARAM lParam;
    ULONG ulMaxCost;
    ULONG ulMinRcvBw;
    ULONG ulMaxConnLatency;
};

struct CONNMGR_DESTINATION_INFO {
    GUID guid;
    WCHAR szDescription[CONNMGR_MAX_DESC];
    BOOL fSecure;
};

// The proxy record of IID_ConnPrv_IProxyExtension. dwType is the proxy type asked for and answered, as a
// CONNMGR_FLAG_PROXY_* value (0 asks for HTTP; CM_ProxyEntries stores SOCKS5 as type 5, and 5 is taken too).
struct PROXY_CONFIG {
    DWORD dwType;
    DWORD dwEnable;
    WCHAR szProxyServer[256];
    WCHAR szUsername[32];
    WCHAR szPassword[32];
    WCHAR szProxyOverride[64];
    WCHAR szExtraInfo[256];
};
static_assert(sizeof(PROXY_CONFIG) == 1288);

// {AF96B0BD-A481-482C-A094-A8448767A0C0}
constexpr GUID IID_ConnPrv_IProxyExtension = {
    0xAF96B0BD, 0xA481, 0x482C, {0xA0, 0x94, 0xA8, 0x44, 0x87, 0x67, 0xA0, 0xC0}};

// A new event handle for the caller to close: signalled when the device store is open.
HANDLE ConnMgrApiReadyEvent();
// The index-th destination network (CM_Networks in enumeration order): S_OK, then E_FAIL past the last.
HRESULT ConnMgrEnumDestinations(int index, CONNMGR_DESTINATION_INFO* info);
// The destination network of the first CM_Mappings entry (in ascending number, from *index when given) whose
// pattern matches the whole URL; *index then names the entry after it. E_FAIL when none matches.
HRESULT ConnMgrMapURL(LPCWSTR url, GUID* guid, DWORD* index);
// `info->cbSize` must cover the fields up to guidDestNet; the 64-byte record of the 32-bit platform does.
HRESULT ConnMgrEstablishConnectionSync(CONNMGR_CONNECTIONINFO* info, HANDLE* connection, DWORD timeout,
                                       DWORD* status);
HRESULT ConnMgrReleaseConnection(HANDLE connection, LONG cache);
HRESULT ConnMgrProviderMessage(HANDLE connection, const GUID* provider, DWORD* index, DWORD msg1, DWORD msg2,
                               BYTE* params, ULONG size);
