// The connection manager over the sample device's configuration: URL mapping, destinations, connecting to
// the network test's fixed destination and asking it for its proxy, and changes made by documents.
#include "config_helpers.h"
#include "temp_device.h"

#include "os/kernel/kernel.h"
#include "os/services/com.h"
#include "os/services/connmgr.h"

namespace port::testing {
namespace {

using ConnectionManager = TempDevice;

// Starts from zeros and returns a value, so a fatal assertion cannot be used in it. A misspelt
// constant is reported with its text, and the test goes on.
GUID guid(const char16_t* text) {
    GUID g{};
    EXPECT_EQ(S_OK, CLSIDFromString(text, &g)) << toUtf8(text);
    return g;
}

// Network identifiers as they stand in the seeded configuration. Tests compare results with them,
// so a change to the seed's DestId values has to be made here too.
const char16_t* const kOperatorWap = u"{46B17095-A9C4-D1EA-9C53-283AE1A683F5}";
const char16_t* const kInternet = u"{436EF144-B4FB-4863-A041-8F905A62C572}";
const char16_t* const kWork = u"{A1182988-0D73-439E-87AD-2A5B369F808B}";
const char16_t* const kWap = u"{7022E968-5A97-4051-BC1C-C578E2FBA5D9}";
const char16_t* const kSecureWap = u"{F28D1F74-72BE-4394-A4A7-4E296219390C}";

struct Connect {
    // The result and the status are kept together because E_FAIL alone does not tell an unknown
    // path from a disabled one; the tests need both.
    HRESULT hr;
    DWORD status;
    HANDLE connection;
};

Connect connect(const char16_t* network) {
    CONNMGR_CONNECTIONINFO info{};
    info.cbSize = 64; // the platform's 32-bit record, as the network test fills it
    // Marks guidDestNet as filled in. A record without this mark is refused as a bad argument,
    // which the end of the paths test checks.
    info.dwParams = CONNMGR_PARAM_GUIDDESTNET;
    info.dwFlags = CONNMGR_FLAG_PROXY_HTTP;
    info.dwPriority = CONNMGR_PRIORITY_USERINTERACTIVE;
    info.guidDestNet = guid(network);
    // Starts as a failure without a connection, so output that the call leaves alone cannot pass
    // for success. The call may wait up to 25000 milliseconds.
    Connect c{E_FAIL, 0, nullptr};
    c.hr = ConnMgrEstablishConnectionSync(&info, &c.connection, 25000, &c.status);
    return c;
}

TEST_F(ConnectionManager, MapsUrlsByTheFirstMatchingMapping) {
    struct Case {
        const char16_t* url;
        const char16_t* network; // null: no mapping matches
    } cases[] = {
        {u"http://sync.operator.example/sync/s", kOperatorWap},
        {u"HTTP://SYNC.Operator.Example/sync/s", kOperatorWap},
        {u"https://mail.work.example/inbox", kWork},
        {u"wap://anything/at/all", kWap},
        {u"wsps://secure", kSecureWap},
        {u"http://www.example.org/", kInternet},
        {u"http://intranet/", kWork},
        {u"mailto:someone", nullptr},
        {u"", nullptr},
    };
    for (const auto& c : cases) {
        GUID g{};
        HRESULT hr = ConnMgrMapURL(c.url, &g, nullptr);
        if (!c.network) {
            EXPECT_EQ(E_FAIL, hr) << toUtf8(c.url);
            continue;
        }
        EXPECT_EQ(S_OK, hr) << toUtf8(c.url);
        EXPECT_TRUE(g == guid(c.network)) << toUtf8(c.url);
    }

    // The index goes on after the entry that matched: the Internet's mapping before the intranet's.
    DWORD index = 0;
    GUID g{};
    // The first call starts at 0 and leaves index after the Internet's mapping. The second goes on
    // from there and finds Work's, and the third finds no further match and fails, which is how a
    // caller knows that the list is exhausted.
    ASSERT_EQ(S_OK, ConnMgrMapURL(u"http://www.example.org/", &g, &index));
    ASSERT_EQ(S_OK, ConnMgrMapURL(u"http://www.example.org/", &g, &index));
    EXPECT_TRUE(g == guid(kWork));
    EXPECT_EQ(E_FAIL, ConnMgrMapURL(u"http://www.example.org/", &g, &index));
}

TEST_F(ConnectionManager, TheNetworkTestsDestinationConnectsThroughGprsWithItsHttpProxy) {
    Connect c = connect(kOperatorWap);
    ASSERT_EQ(S_OK, c.hr);
    EXPECT_EQ(CONNMGR_STATUS_CONNECTED, c.status);
    ASSERT_NE(nullptr, c.connection);

    // The record goes in as well as out: dwType tells which proxy is wanted. Left at zero, it gets
    // the HTTP proxy, and the type is filled in by the call.
    PROXY_CONFIG proxy{};
    ASSERT_EQ(S_OK, ConnMgrProviderMessage(c.connection, &IID_ConnPrv_IProxyExtension, nullptr, 0, 0,
                                           reinterpret_cast<BYTE*>(&proxy), sizeof proxy));
    EXPECT_EQ(CONNMGR_FLAG_PROXY_HTTP, proxy.dwType);
    EXPECT_EQ(1u, proxy.dwEnable);
    EXPECT_EQ("wap.operator.example:8080", toUtf8(proxy.szProxyServer));
    // The sample device's trust level is the Manager's: it gets the proxy's credentials.
    EXPECT_EQ("wapuser", toUtf8(proxy.szUsername));
    EXPECT_EQ("proxy-sample", toUtf8(proxy.szPassword));

    setTrust(OEM_CERTIFY_RUN);
    // Cleared so that the empty user name and password below come from this call and are not left
    // from the one before. The connection was made at the higher level, so credentials are decided
    // when the proxy is asked for, not when the connection is opened.
    proxy = PROXY_CONFIG{};
    ASSERT_EQ(S_OK, ConnMgrProviderMessage(c.connection, &IID_ConnPrv_IProxyExtension, nullptr, 0, 0,
                                           reinterpret_cast<BYTE*>(&proxy), sizeof proxy));
    EXPECT_EQ("wap.operator.example:8080", toUtf8(proxy.szProxyServer));
    EXPECT_EQ("", toUtf8(proxy.szUsername));
    EXPECT_EQ("", toUtf8(proxy.szPassword));

    // A proxy type that the network does not have leaves the record as it was.
    PROXY_CONFIG socks{};
    // The x is a marker: if the failing call cleared or partly filled the record, it would be
    // gone.
    socks.dwType = CONNMGR_FLAG_PROXY_SOCKS4;
    socks.szProxyServer[0] = u'x';
    EXPECT_EQ(E_FAIL, ConnMgrProviderMessage(c.connection, &IID_ConnPrv_IProxyExtension, nullptr, 0, 0,
                                             reinterpret_cast<BYTE*>(&socks), sizeof socks));
    EXPECT_EQ(u'x', socks.szProxyServer[0]);
    // One byte less than the record needs is already refused, so a short buffer is not partly
    // filled.
    EXPECT_EQ(E_INVALIDARG, ConnMgrProviderMessage(c.connection, &IID_ConnPrv_IProxyExtension, nullptr, 0, 0,
                                                   reinterpret_cast<BYTE*>(&proxy), sizeof proxy - 1));

    // SOCKS5 is asked by its platform flag and kept as type 5.
    ASSERT_EQ(S_OK, process(doc("<characteristic type=\"CM_ProxyEntries\"><characteristic type=\"Socks\">"
                                "<parm name=\"SrcId\" value=\"{46B17095-A9C4-D1EA-9C53-283AE1A683F5}\"/>"
                                "<parm name=\"DestId\" value=\"{436EF144-B4FB-4863-A041-8F905A62C572}\"/>"
                                "<parm name=\"Proxy\" value=\"socks.operator.example:1080\"/>"
                                "<parm name=\"Type\" value=\"5\"/></characteristic></characteristic>"))
                        .hr);
    // The proxy entry was added after the connection was made, and the old handle finds it. The
    // lookup therefore reads the current configuration and not a copy from the time of connecting.
    PROXY_CONFIG socks5{};
    socks5.dwType = CONNMGR_FLAG_PROXY_SOCKS5;
    ASSERT_EQ(S_OK, ConnMgrProviderMessage(c.connection, &IID_ConnPrv_IProxyExtension, nullptr, 0, 0,
                                           reinterpret_cast<BYTE*>(&socks5), sizeof socks5));
    EXPECT_EQ("socks.operator.example:1080", toUtf8(socks5.szProxyServer));
    EXPECT_EQ(CONNMGR_FLAG_PROXY_SOCKS5, socks5.dwType);

    EXPECT_EQ(S_OK, ConnMgrReleaseConnection(c.connection, 0));
    // The first release ends the handle, so releasing it again or sending it a message gives
    // E_HANDLE.
    EXPECT_EQ(E_HANDLE, ConnMgrReleaseConnection(c.connection, 0));
    EXPECT_EQ(E_HANDLE, ConnMgrProviderMessage(c.connection, &IID_ConnPrv_IProxyExtension, nullptr, 0, 0,
                                               reinterpret_cast<BYTE*>(&proxy), sizeof proxy));
}

TEST_F(ConnectionManager, PathsFollowTheEntriesAndTheirHops) {
    // Work: its dial-up and network-card entries are disabled, its VPN runs over the Internet, and the
    // Internet is reached through the operator network's proxy.
    Connect work = connect(kWork);
    EXPECT_EQ(S_OK, work.hr);
    EXPECT_EQ(CONNMGR_STATUS_CONNECTED, work.status);
    PROXY_CONFIG proxy{};
    // Being connected does not imply a proxy: Work is reached, but no HTTP proxy is reported for
    // it, and the proxy used further along the path is not passed off as its own.
    EXPECT_EQ(E_FAIL, ConnMgrProviderMessage(work.connection, &IID_ConnPrv_IProxyExtension, nullptr, 0, 0,
                                             reinterpret_cast<BYTE*>(&proxy), sizeof proxy));

    Connect internet = connect(kInternet);
    EXPECT_EQ(S_OK, internet.hr);

    // No entry leads to this network, which is a different status from the disabled entry further
    // down, though both calls return E_FAIL.
    Connect none = connect(kSecureWap);
    EXPECT_EQ(E_FAIL, none.hr);
    EXPECT_EQ(CONNMGR_STATUS_NOPATHTODESTINATION, none.status);
    EXPECT_EQ(nullptr, none.connection);

    // A committed document is what the next call sees: with its only entry disabled the destination is
    // unreachable for that reason.
    ASSERT_EQ(
        S_OK,
        process(doc("<characteristic type=\"CM_GPRSEntries\"><characteristic type=\"Operator WAP GPRS\">"
                    "<parm name=\"Enabled\" value=\"0\"/></characteristic></characteristic>"))
            .hr);
    // The same destination connected in the test above with the seed unchanged, so the one
    // disabled entry accounts for the new status.
    Connect disabled = connect(kOperatorWap);
    EXPECT_EQ(E_FAIL, disabled.hr);
    EXPECT_EQ(CONNMGR_STATUS_CONNECTIONDISABLED, disabled.status);

    // The size is right but dwParams is zero, so no destination is named. That is an argument
    // error and is not reported as a missing path.
    CONNMGR_CONNECTIONINFO noDestination{};
    noDestination.cbSize = 64;
    HANDLE h = nullptr;
    DWORD status = 0;
    EXPECT_EQ(E_INVALIDARG, ConnMgrEstablishConnectionSync(&noDestination, &h, 0, &status));
}

TEST_F(ConnectionManager, EnumeratesTheSameDestinationsEveryTime) {
    // Counts up from 0 until a call does not return S_OK, which is how a caller learns the number
    // of destinations. Indexes must therefore have no gaps.
    auto list = [] {
        std::vector<std::pair<std::string, GUID>> out;
        CONNMGR_DESTINATION_INFO info{};
        for (int i = 0; ConnMgrEnumDestinations(i, &info) == S_OK; ++i)
            out.emplace_back(toUtf8(info.szDescription), info.guid);
        return out;
    };
    auto first = list();
    auto second = list();
    // The sizes are checked fatally before the loop indexes both lists with the same i.
    ASSERT_EQ(5u, first.size());
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].first, second[i].first);
        EXPECT_TRUE(first[i].second == second[i].second);
    }
    bool found = false;
    for (const auto& [name, g] : first)
        found = found || (name == "Operator WAP" && g == guid(kOperatorWap));
    EXPECT_TRUE(found);
    CONNMGR_DESTINATION_INFO secure{};
    // The loop leaves at the match, so the record still holds that destination when its fSecure is
    // checked below.
    for (int i = 0; ConnMgrEnumDestinations(i, &secure) == S_OK; ++i)
        if (toUtf8(secure.szDescription) == "Secure WAP Network")
            break;
    EXPECT_EQ(TRUE, secure.fSecure);

    // A description longer than the record's room is cut to 127 units and a terminator.
    const std::string longName(200, 'n');
    ASSERT_EQ(S_OK, process(doc("<characteristic type=\"CM_Networks\"><characteristic type=\"" + longName +
                                "\"><parm name=\"DestId\" value=\"{00000000-0000-0000-0000-000000000001}\"/>"
                                "</characteristic></characteristic>"))
                        .hr);
    auto grown = list();
    ASSERT_EQ(6u, grown.size());
    bool cut = false;
    // A name of 200 units must come back as exactly 127, since the record's last unit is needed
    // for the terminator. The new network also raises the count from five to six.
    for (const auto& [name, g] : grown)
        cut = cut || name == std::string(127, 'n');
    EXPECT_TRUE(cut);
    CONNMGR_DESTINATION_INFO info{};
    EXPECT_EQ(E_FAIL, ConnMgrEnumDestinations(-1, &info));
}

TEST_F(ConnectionManager, ReadyEventAndAMissingDevice) {
    HANDLE ready = ConnMgrApiReadyEvent();
    ASSERT_NE(nullptr, ready);
    // A timeout of zero asks for the state without waiting: with a device open the event is
    // already signalled.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ready, 0));
    CloseHandle(ready);

    port::device::close();
    // Without a device the caller still gets a valid handle, but it is not signalled. Waiting on
    // it is thus meaningful in both states, and the handle has to be closed either way.
    ready = ConnMgrApiReadyEvent();
    ASSERT_NE(nullptr, ready);
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(ready, 0));
    CloseHandle(ready);
    CONNMGR_DESTINATION_INFO info{};
    EXPECT_EQ(E_FAIL, ConnMgrEnumDestinations(0, &info));
    GUID g{};
    EXPECT_EQ(E_FAIL, ConnMgrMapURL(u"http://sync.operator.example/sync/s", &g, nullptr));
    // Looks up a destination that connects when the device is open, so the status reflects the
    // missing configuration and not an unknown network.
    EXPECT_EQ(CONNMGR_STATUS_NOPATHTODESTINATION, connect(kOperatorWap).status);
}

} // namespace
} // namespace port::testing
