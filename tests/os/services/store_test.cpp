// The store's transactions and statements on their failure paths: a body that throws, a bind that fails.
#include "temp_device.h"

#include "os/services/store.h"

#include <sqlite3.h>

#include <stdexcept>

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

} // namespace
} // namespace port::testing
