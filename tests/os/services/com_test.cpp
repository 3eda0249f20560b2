// The component model: GUID text both ways, apartments counted per thread, and object creation.
#include "os/services/com.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

// The network test's fixed destination.
constexpr GUID kDestination = {0x46B17095, 0xA9C4, 0xD1EA, {0x9C, 0x53, 0x28, 0x3A, 0xE1, 0xA6, 0x83, 0xF5}};

TEST(GuidText, RoundTripsInTheUpperCaseForm) {
    LPOLESTR text = nullptr;
    // StringFromCLSID allocates the text and hands it to the caller, so it goes back through
    // CoTaskMemFree, and only after CLSIDFromString has read it.
    ASSERT_EQ(S_OK, StringFromCLSID(kDestination, &text));
    EXPECT_EQ(u"{46B17095-A9C4-D1EA-9C53-283AE1A683F5}", std::u16string(text));
    CLSID back{};
    EXPECT_EQ(NOERROR, CLSIDFromString(text, &back));
    EXPECT_TRUE(back == kDestination);
    CoTaskMemFree(text);
    // Lower-case digits are read too.
    EXPECT_EQ(NOERROR, CLSIDFromString(u"{46b17095-a9c4-d1ea-9c53-283ae1a683f5}", &back));
    EXPECT_TRUE(back == kDestination);
    EXPECT_EQ(E_INVALIDARG, StringFromCLSID(kDestination, nullptr));
}

TEST(GuidText, AnythingButTheExactFormIsRefused) {
    // The entry with the plus sign has the right length, braces and dashes, so only a hex check of
    // every character refuses it. A number parser such as strtoul would accept the sign.
    const char16_t* bad[] = {
        u"",
        u"46B17095-A9C4-D1EA-9C53-283AE1A683F5",    // no braces
        u"{46B17095-A9C4-D1EA-9C53-283AE1A683F5",   // one short
        u"{46B17095-A9C4-D1EA-9C53-283AE1A683F5}x", // one long
        u"(46B17095-A9C4-D1EA-9C53-283AE1A683F5)",
        u"{46B17095-A9C4-D1EA-9C53-283AE1A683FG}", // not hex
        u"{46B17095 A9C4-D1EA-9C53-283AE1A683F5}", // dash missing
        u"{46B1709-5A9C4-D1EA-9C53-283AE1A683F5}", // dash misplaced
        u"{+6B17095-A9C4-D1EA-9C53-283AE1A683F5}",
    };
    for (const char16_t* text : bad) {
        // Starts as a real GUID rather than zeros, so a parser that clears or half fills its
        // output before it refuses the text is noticed.
        CLSID out = kDestination;
        EXPECT_EQ(CO_E_CLASSSTRING, CLSIDFromString(text, &out))
            << std::string(text, text + std::char_traits<char16_t>::length(text));
        EXPECT_TRUE(out == kDestination); // untouched
    }
    CLSID out{};
    EXPECT_EQ(E_INVALIDARG, CLSIDFromString(nullptr, &out));
}

// The count starts at zero, not one. The AddRef in QueryInterface gives the creator its first
// reference, and a refused query leaves the count at zero, so no Release will ever free that
// object.
class Counted final : public IUnknown {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!(iid == IID_IUnknown)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        *object = static_cast<IUnknown*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override {
        // The new count is copied first, because refs is gone once the object has deleted itself.
        ULONG left = --refs;
        if (left == 0)
            delete this;
        return left;
    }
    ULONG refs = 0;
};

constexpr CLSID kTestClass = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};

HRESULT createOn(void** object) {
    return CoCreateInstance(kTestClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object);
}

TEST(ComponentModel, ApartmentsAndObjectCreation) {
    // After a successful query the caller holds the single reference. After a failed one nobody
    // does, so the factory deletes the object itself.
    port::com::registerClass(kTestClass, [](REFIID iid, void** object) {
        auto* o = new Counted;
        HRESULT hr = o->QueryInterface(iid, object);
        if (FAILED(hr))
            delete o;
        return hr;
    });
    // Any non-null value will do here: it proves that the failed creation clears the pointer.
    void* object = reinterpret_cast<void*>(1);
    // This must come before the first CoInitializeEx, as it needs a process without an apartment.
    EXPECT_EQ(CO_E_NOTINITIALIZED, createOn(&object));
    EXPECT_EQ(nullptr, object);

    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    // S_FALSE still counts as an initialisation, while the refused change of mode below does not.
    // That makes two to undo.
    EXPECT_EQ(S_FALSE, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    EXPECT_EQ(RPC_E_CHANGED_MODE, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));

    ASSERT_EQ(S_OK, createOn(&object));
    // A count of zero after one Release shows that creation handed out exactly one reference.
    EXPECT_EQ(0u, static_cast<IUnknown*>(object)->Release());
    // kDestination serves here as an interface that Counted does not know, and below as a class
    // that nobody registered.
    EXPECT_EQ(E_NOINTERFACE, CoCreateInstance(kTestClass, nullptr, CLSCTX_ALL, kDestination, &object));
    EXPECT_EQ(nullptr, object);
    EXPECT_EQ(REGDB_E_CLASSNOTREG,
              CoCreateInstance(kDestination, nullptr, CLSCTX_ALL, IID_IUnknown, &object));
    // Lives on the stack, so its count must never be released to zero, which would run delete on
    // it.
    Counted outer;
    EXPECT_EQ(CLASS_E_NOAGGREGATION, CoCreateInstance(kTestClass, &outer, CLSCTX_ALL, IID_IUnknown, &object));
    EXPECT_EQ(E_POINTER, CoCreateInstance(kTestClass, nullptr, CLSCTX_ALL, IID_IUnknown, nullptr));

    // A worker that did not initialise itself belongs to the process's multithreaded apartment.
    HRESULT onWorker = E_FAIL;
    // The thread is joined at once, since it writes onWorker by reference. This thread's two
    // initialisations are still open and keep the multithreaded apartment alive meanwhile.
    std::thread([&] {
        void* o = nullptr;
        onWorker = createOn(&o);
        if (o)
            static_cast<IUnknown*>(o)->Release();
    }).join();
    EXPECT_EQ(S_OK, onWorker);

    // Two initialisations need two uninitialisations.
    CoUninitialize();
    EXPECT_EQ(S_OK, createOn(&object));
    static_cast<IUnknown*>(object)->Release();
    CoUninitialize();
    EXPECT_EQ(CO_E_NOTINITIALIZED, createOn(&object));

    port::com::registerClass(kTestClass, nullptr);
    // The other mode is accepted now, because the thread's earlier initialisations have all been
    // undone.
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    EXPECT_EQ(REGDB_E_CLASSNOTREG, createOn(&object));
    CoUninitialize();
}

} // namespace
