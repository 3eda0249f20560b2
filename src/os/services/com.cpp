// The component model: apartments counted per thread, the class registry, GUID text and task memory.
#include "os/services/com.h"

#include "os/services/hex.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Keeps a per-thread count of apartment entries and a process-wide registry of class factories,
// and converts class identifiers to and from text. CoCreateInstance needs the calling thread to
// have entered an apartment, or some thread to hold the multithreaded one open, and a factory put
// in place by registerClass. The per-thread record needs no lock; the registry's list and thread
// count share one mutex. Text from StringFromCLSID is allocated with CoTaskMemAlloc, so the caller
// releases it with CoTaskMemFree.
struct ThreadApartment {
    int count = 0;
    DWORD model = COINIT_MULTITHREADED;
};
thread_local ThreadApartment apartment;

struct ClassEntry {
    CLSID clsid;
    port::com::ClassFactory factory;
};

struct Registry {
    std::mutex mutex;
    std::vector<ClassEntry> classes;
    // Threads that entered the multithreaded apartment and have not left it: while there is one, every
    // thread of the process belongs to that apartment implicitly.
    int multithreaded = 0;
};

Registry& registry() {
    // Built on first use, so registerClass also works from static initialisers of other files.
    static Registry r;
    return r;
}

// Reads `digits` hex digits at text[pos]; false when one is not a hex digit.
bool readHex(const WCHAR* text, std::size_t pos, int digits, std::uint32_t* out) {
    // The caller must make sure that all the digits lie within the text. Eight digits fill the 32
    // bits exactly.
    std::uint32_t v = 0;
    for (int i = 0; i < digits; ++i) {
        int d = port::hexDigitValue(text[pos + static_cast<std::size_t>(i)]);
        if (d < 0)
            return false;
        v = (v << 4) | static_cast<std::uint32_t>(d);
    }
    *out = v;
    return true;
}

} // namespace

HRESULT CoInitializeEx(LPVOID, DWORD coInit) {
    if (coInit != COINIT_MULTITHREADED && coInit != COINIT_APARTMENTTHREADED)
        return E_INVALIDARG;
    if (apartment.count > 0) {
        // A refused call is not counted and must not be matched by CoUninitialize, whereas one
        // that returned S_FALSE must.
        if (apartment.model != coInit)
            return RPC_E_CHANGED_MODE;
        ++apartment.count;
        return S_FALSE;
    }
    apartment.count = 1;
    apartment.model = coInit;
    // Only a thread's first entry gets here, so the registry counts threads, not calls.
    if (coInit == COINIT_MULTITHREADED) {
        std::lock_guard lock(registry().mutex);
        ++registry().multithreaded;
    }
    return S_OK;
}

void CoUninitialize() {
    if (apartment.count == 0)
        return;
    // After two successful entries the first exit leaves 1 and the second leaves 0; only that
    // second one lowers the registry's count.
    if (--apartment.count == 0 && apartment.model == COINIT_MULTITHREADED) {
        std::lock_guard lock(registry().mutex);
        --registry().multithreaded;
    }
}

HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD, REFIID iid, LPVOID* object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    // Holds a copy taken under the lock, so another thread may replace or remove the class while
    // the copy runs.
    port::com::ClassFactory factory;
    {
        std::lock_guard lock(registry().mutex);
        if (apartment.count == 0 && registry().multithreaded == 0)
            return CO_E_NOTINITIALIZED;
        for (const ClassEntry& e : registry().classes)
            if (e.clsid == clsid)
                factory = e.factory;
    }
    if (!factory)
        return REGDB_E_CLASSNOTREG;
    // The factory runs outside the lock: it may itself create objects.
    HRESULT hr = factory(iid, object);
    if (FAILED(hr))
        *object = nullptr;
    return hr;
}

HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text) {
    if (!text)
        return E_INVALIDARG;
    *text = nullptr;
    static constexpr char digits[] = "0123456789ABCDEF";
    // 32 digits, 4 dashes, 2 braces and the terminator make 39.
    auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc(39 * sizeof(OLECHAR)));
    if (!out)
        return E_OUTOFMEMORY;
    std::size_t pos = 0;
    auto put = [&](std::uint32_t v, int count) {
        // Highest digit first, with leading zeros kept: put(0x1F, 4) writes 001F.
        for (int i = count - 1; i >= 0; --i)
            out[pos++] = static_cast<OLECHAR>(digits[(v >> (4 * i)) & 0xF]);
    };
    out[pos++] = u'{';
    put(clsid.Data1, 8);
    out[pos++] = u'-';
    put(clsid.Data2, 4);
    out[pos++] = u'-';
    put(clsid.Data3, 4);
    out[pos++] = u'-';
    put(clsid.Data4[0], 2);
    put(clsid.Data4[1], 2);
    out[pos++] = u'-';
    for (int i = 2; i < 8; ++i)
        put(clsid.Data4[i], 2);
    out[pos++] = u'}';
    out[pos] = 0;
    *text = out;
    return S_OK;
}

HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid) {
    if (!text || !clsid)
        return E_INVALIDARG;
    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}": 38 units, braces and dashes at fixed places, hex between.
    std::size_t length = 0;
    // Gives up after 39 units, so an overlong text is not scanned to its end.
    while (length <= 38 && text[length] != 0)
        ++length;
    if (length != 38 || text[0] != u'{' || text[37] != u'}' || text[9] != u'-' || text[14] != u'-' ||
        text[19] != u'-' || text[24] != u'-')
        return CO_E_CLASSSTRING;
    // Filled locally, so *clsid is unchanged when a later digit is bad.
    GUID g{};
    std::uint32_t v = 0;
    if (!readHex(text, 1, 8, &v))
        return CO_E_CLASSSTRING;
    g.Data1 = v;
    if (!readHex(text, 10, 4, &v))
        return CO_E_CLASSSTRING;
    g.Data2 = static_cast<std::uint16_t>(v);
    if (!readHex(text, 15, 4, &v))
        return CO_E_CLASSSTRING;
    g.Data3 = static_cast<std::uint16_t>(v);
    // Offsets of the byte pairs, stepping over the dash at 24.
    static constexpr std::size_t bytePos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        if (!readHex(text, bytePos[i], 2, &v))
            return CO_E_CLASSSTRING;
        g.Data4[i] = static_cast<std::uint8_t>(v);
    }
    *clsid = g;
    return NOERROR;
}

LPVOID CoTaskMemAlloc(std::size_t size) {
    // malloc(0) may return null, which a caller would take for lack of memory.
    return std::malloc(size == 0 ? 1 : size);
}

void CoTaskMemFree(LPVOID memory) {
    std::free(memory);
}

namespace port::com {

void registerClass(REFCLSID clsid, ClassFactory factory) {
    std::lock_guard lock(registry().mutex);
    auto& classes = registry().classes;
    for (auto it = classes.begin(); it != classes.end(); ++it) {
        if (it->clsid == clsid) {
            // Changing the entry in place keeps at most one per class. erase invalidates the
            // iterator, so the loop must not go on after it.
            if (factory)
                it->factory = std::move(factory);
            else
                classes.erase(it);
            return;
        }
    }
    if (factory)
        classes.push_back({clsid, std::move(factory)});
}

} // namespace port::com
