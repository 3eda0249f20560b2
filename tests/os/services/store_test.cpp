// The store's transactions and statements on their failure paths: a body that throws, a bind that fails.
#include "temp_device.h"

#include "os/kernel/text.h"
#include "os/services/config_service.h"
#include "os/services/regfile.h"
#include "os/services/store.h"

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace port::testing {
namespace {

using port::device::Statement;
using port::device::Store;

using StoreTransaction = TempDevice;

bool valueExists(const char16_t* name) {
    DWORD size = 0;
    return RegQueryValueExW(HKEY_LOCAL_MACHINE, name, nullptr, nullptr, nullptr, &size) == 0;
}

void setValue(const char16_t* name) {
    DWORD one = 1;
    ASSERT_EQ(0,
              RegSetValueExW(HKEY_LOCAL_MACHINE, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4));
}

TEST_F(StoreTransaction, AnExceptionInTheBodyRollsBackAndClosesTheTransaction) {
    Store& store = Store::instance();
    for (bool nested : {false, true}) {
        auto throwing = [&] {
            setValue(u"Thrown");
            throw std::runtime_error("body failed");
            return true;
        };
        EXPECT_THROW(store.transact([&] {
            if (!nested)
                return throwing();
            // The inner level throws through the outer one, which must end the transaction as well.
            return store.transact(throwing) == SQLITE_OK;
        }),
                     std::runtime_error);
        EXPECT_FALSE(store.inTransaction());
        EXPECT_FALSE(valueExists(u"Thrown")) << "nested " << nested;
        // The next transaction starts afresh and commits.
        EXPECT_EQ(SQLITE_OK, store.transact([&] {
            setValue(u"After");
            return true;
        }));
        EXPECT_TRUE(valueExists(u"After"));
        EXPECT_EQ(0, RegDeleteValueW(HKEY_LOCAL_MACHINE, u"After"));
    }
}

TEST_F(StoreTransaction, AFailedBindFailsTheStatementInsteadOfRunningIt) {
    Store& store = Store::instance();
    {
        // Parameter 3 does not exist: the bind fails, and the insert must not run with ?2 unbound.
        Statement s = store.prepare("INSERT INTO reg_keys(parent, name, fold) VALUES (1, ?1, ?2)");
        EXPECT_EQ(SQLITE_RANGE, s.bind(1, "Unbound").bind(3, "UNBOUND").bind(2, "UNBOUND").step());
    }
    Statement check = store.prepare("SELECT COUNT(*) FROM reg_keys WHERE name = 'Unbound'");
    ASSERT_EQ(SQLITE_ROW, check.step());
    EXPECT_EQ(0, check.int64(0));
}

using NameFolding = TempDevice;

TEST_F(NameFolding, NamesMatchByUnicodeCaseFoldingInTheServiceAndTheRegistry) {
    const std::string set = "<wap-provisioningdoc><characteristic type=\"BrowserFavorite\">"
                            "<characteristic type=\"\u03A9mega\"><parm name=\"URL\" value=\"http://a/\"/>"
                            "</characteristic><characteristic type=\"\u03C9MEGA\"><parm name=\"url\" "
                            "value=\"http://b/\"/></characteristic></characteristic></wap-provisioningdoc>";
    LPWSTR answer = nullptr;
    const std::u16string text = fromUtf8(set);
    ASSERT_EQ(S_OK, DMProcessConfigXML(text.c_str(), CFGFLAG_PROCESS, &answer));
    delete[] answer;
    struct Case {
        const char16_t* created;
        const char16_t* opened;
    };
    // Greek, the final and the plain sigma, the micro sign and mu, the long s, the Cyrillic, Latin-1.
    const Case cases[] = {
        {u"Software\\TessarinePort\\CSP\\BrowserFavorite\\\u03A9mega",
         u"SOFTWARE\\tessarineport\\csp\\browserfavorite\\\u03C9MEGA"},
        {u"Software\\F\u03C2", u"Software\\F\u03A3"},
        {u"Software\\\u00B5", u"Software\\\u039C"},
        {u"Software\\\u017Fix", u"Software\\SIX"},
        {u"Software\\\u0416", u"Software\\\u0436"},
        {u"Software\\\u00E9t\u00E9", u"Software\\\u00C9T\u00C9"},
    };
    for (const auto& c : cases) {
        HKEY created = create(c.created), opened = nullptr;
        EXPECT_EQ(0, RegOpenKeyExW(HKEY_LOCAL_MACHINE, c.opened, 0, KEY_ALL_ACCESS, &opened))
            << toUtf8(c.opened);
        RegCloseKey(opened);
        RegCloseKey(created);
    }
    // One entry, under the spelling of its first set, holding the second value.
    HKEY favourites = create(u"Software\\TessarinePort\\CSP\\BrowserFavorite");
    WCHAR name[64];
    DWORD length = 64;
    int entries = 0;
    for (DWORD i = 0; RegEnumKeyExW(favourites, i, name, &length, nullptr, nullptr, nullptr, nullptr) == 0;
         ++i, length = 64)
        entries += std::u16string_view(name, length).find(u"mega") != std::u16string_view::npos ||
                   std::u16string_view(name, length).find(u"MEGA") != std::u16string_view::npos;
    RegCloseKey(favourites);
    EXPECT_EQ(1, entries);
}

TEST_F(NameFolding, AStoreFoldedByTheOldRuleIsRefoldedWhenOpened) {
    HKEY key = create(u"Software\\\u03A9mega");
    RegCloseKey(key);
    Store& store = Store::instance();
    // The old rule folded only the Latin letters: the Greek name kept its own case in the index.
    ASSERT_EQ(
        SQLITE_OK,
        store.exec("UPDATE reg_keys SET fold = name WHERE name LIKE '%mega'; PRAGMA user_version = 1;"));
    HKEY opened = nullptr;
    ASSERT_NE(0, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\\u03C9mega", 0, KEY_ALL_ACCESS, &opened));
    std::string error;
    port::device::close();
    ASSERT_TRUE(port::device::open(folder_, &error)) << error;
    EXPECT_EQ(0, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\\u03C9mega", 0, KEY_ALL_ACCESS, &opened));
    RegCloseKey(opened);
}

// A device on a small file system of its own, which the test fills; only root may mount one.
TEST(FullDisk, AFullDiskIsSaidAsSuch) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system needs root";
    std::string folder = (std::filesystem::temp_directory_path() / "tess-full-XXXXXX").string();
    ASSERT_NE(nullptr, ::mkdtemp(folder.data()));
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=2m") != 0) {
        ::rmdir(folder.c_str());
        GTEST_SKIP() << "cannot mount a small file system here";
    }
    // Unmounted however the test ends.
    struct Mounted {
        std::string at;
        ~Mounted() {
            port::device::close();
            ::umount2(at.c_str(), MNT_DETACH);
            ::rmdir(at.c_str());
        }
    } mounted{folder};
    std::string error;
    ASSERT_TRUE(port::device::open(folder + "/device", &error)) << error;
    struct statvfs fs {};
    ASSERT_EQ(0, ::statvfs(folder.c_str(), &fs));
    // Leave about 300 KB: enough to open the store, too little for what follows.
    const std::size_t free = fs.f_bavail * fs.f_frsize;
    ASSERT_GT(free, 400u * 1024);
    std::ofstream(folder + "/fill", std::ios::binary) << std::string(free - 300 * 1024, 'f');

    std::u16string reg = u"Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\Big]\r\n";
    std::string body = "<wap-provisioningdoc><characteristic type=\"BrowserFavorite\">";
    for (int i = 0; i < 3000; ++i) {
        const std::string n = std::to_string(i), padding(200, 'x');
        reg += fromUtf8("\"v" + n + "\"=\"" + padding + "\"\r\n");
        body += "<characteristic type=\"E" + n + "\"><parm name=\"URL\" value=\"" + padding +
                "\"/></characteristic>";
    }
    EXPECT_FALSE(port::importRegText(reg, &error));
    EXPECT_NE(std::string::npos, error.find("the device folder's disk is full")) << error;
    const std::u16string document = fromUtf8(body + "</characteristic></wap-provisioningdoc>");
    LPWSTR answer = nullptr;
    EXPECT_NE(S_OK, DMProcessConfigXML(document.c_str(), CFGFLAG_PROCESS, &answer));
    delete[] answer;
    EXPECT_NE(std::string::npos, config::lastRefusal().find("the device folder's disk is full"))
        << config::lastRefusal();
}

} // namespace
} // namespace port::testing
