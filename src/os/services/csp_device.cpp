// DevDetail, OEM and DeviceInformation (csp_device.h). Their values come from the device's own calls
// (system parameters, processor information) and from the Ident key, read afresh for every document.
#include "os/services/csp_device.h"

#include "os/kernel/text.h"
#include "os/services/config_service.h"
#include "os/services/csp_store.h"
#include "os/services/facts.h"

#include <string>

namespace port::csp {
namespace {

// Answers for small fixed trees that are computed instead of stored. Each FactsTree call builds
// the whole tree anew through its build function, walks to the node asked for, and then reads it,
// refuses the change or passes it to the write function. No tree outlives its call, so a changed
// value shows in the next one. The factories at the end supply the build functions, and
// DeviceInformation alone also supplies a write function.
constexpr std::u16string_view kIdent = facts::kIdentKey;

// Relies on the order of a parm's attributes: the name first, the value second. The pointer
// returned points into the node and lasts only as long as its tree.
const std::u16string* parmValue(const config::Element& node, std::u16string_view name) {
    for (const auto& c : node.children)
        if (c.name == u"parm" && c.attributes.size() == 2 && equalsNoCase(c.attributes[0].second, name))
            return &c.attributes[1].second;
    return nullptr;
}

// The type has to be the first attribute of a characteristic, or the child is not found.
const config::Element* childNode(const config::Element& node, std::u16string_view type) {
    for (const auto& c : node.children)
        if (c.name == u"characteristic" && !c.attributes.empty() &&
            equalsNoCase(c.attributes[0].second, type))
            return &c;
    return nullptr;
}

std::u16string systemText(UINT action) {
    WCHAR buffer[128] = {};
    if (!SystemParametersInfoW(action, sizeof buffer, buffer, 0))
        return {};
    // The call may have filled the whole buffer; ending it here keeps the conversion to a string
    // inside it, at 127 characters at most.
    buffer[127] = u'\0';
    return buffer;
}

PROCESSOR_INFO processor() {
    PROCESSOR_INFO info{};
    DWORD returned = 0;
    // A failed call may leave the structure partly filled, so it is cleared again: the names are
    // then empty and the clock speed reads 0.
    if (!KernelIoControl(IOCTL_PROCESSOR_INFORMATION, nullptr, 0, &info, sizeof info, &returned))
        info = PROCESSOR_INFO{};
    // Ends each text at the last place of its array, as the callers read them up to the
    // terminator.
    info.szProcessorName[39] = info.szProcessorCore[39] = info.szVendor[99] = u'\0';
    return info;
}

std::u16string decimalText(DWORD v) {
    return fromUtf8(std::to_string(v));
}

// Any failure to read gives an empty text, so the parm still appears in the tree.
std::u16string identValue(std::u16string_view name) {
    std::u16string v;
    return readValueAt(kIdent, name, &v) == Status::ok ? v : std::u16string();
}

} // namespace

FactsTree::FactsTree(std::u16string_view type, Build build, Write write)
    : type_(type), build_(std::move(build)), write_(std::move(write)) {}

// The caller supplies the tree because the node returned points into it; the tree must live as
// long as the node is used. The node is set only on success.
HRESULT FactsTree::find(const Path& path, config::Element* tree, const config::Element** node) {
    tree->attr(u"type", type_);
    if (HRESULT hr = build_(tree); FAILED(hr))
        return hr;
    // An empty path ends at the root. In DevDetail the path "URI" moves down one level, and a
    // further segment is not found, as URI has no child characteristics.
    const config::Element* n = tree;
    for (const auto& segment : path)
        if (!(n = childNode(*n, segment)))
            return CONFIG_E_ENTRYNOTFOUND;
    *node = n;
    return S_OK;
}

// Success means that the path exists in the tree as built now; the tree itself is dropped.
HRESULT FactsTree::enter(Context&, const Path& path) {
    config::Element tree(u"characteristic");
    const config::Element* node = nullptr;
    return find(path, &tree, &node);
}

HRESULT FactsTree::setParm(Context&, const Path& path, std::u16string_view name, std::u16string_view value) {
    config::Element tree(u"characteristic");
    const config::Element* node = nullptr;
    if (HRESULT hr = find(path, &tree, &node); FAILED(hr))
        return hr;
    // The parm must be in the built tree before writing is considered, so an unknown name is not
    // found even in a read-only tree, and write_ sees only names that the tree has.
    if (!parmValue(*node, name))
        return CONFIG_E_ENTRYNOTFOUND;
    return write_ ? write_(path, name, value) : E_ACCESSDENIED;
}

// Nothing can be deleted from a computed tree; the result only tells an existing parm (access
// denied) from an unknown one (not found).
HRESULT FactsTree::deleteParm(Context&, const Path& path, std::u16string_view name) {
    config::Element tree(u"characteristic");
    const config::Element* node = nullptr;
    if (HRESULT hr = find(path, &tree, &node); FAILED(hr))
        return hr;
    return parmValue(*node, name) ? E_ACCESSDENIED : CONFIG_E_ENTRYNOTFOUND;
}

HRESULT FactsTree::deleteNode(Context&, const Path& path) {
    config::Element tree(u"characteristic");
    const config::Element* node = nullptr;
    if (HRESULT hr = find(path, &tree, &node); FAILED(hr))
        return hr;
    return E_ACCESSDENIED;
}

HRESULT FactsTree::queryParm(Context&, const Path& path, std::u16string_view name, std::u16string* value) {
    config::Element tree(u"characteristic");
    const config::Element* node = nullptr;
    if (HRESULT hr = find(path, &tree, &node); FAILED(hr))
        return hr;
    const std::u16string* v = parmValue(*node, name);
    if (!v)
        return CONFIG_E_ENTRYNOTFOUND;
    *value = *v;
    return S_OK;
}

// Copies the node out, since the tree ends with this call. Without recursion the child
// characteristics keep their attributes but lose their contents: DevDetail then lists URI without
// MaxDepth and the other two.
HRESULT FactsTree::queryNode(Context&, const Path& path, bool recursive, config::Element* out) {
    config::Element tree(u"characteristic");
    const config::Element* node = nullptr;
    if (HRESULT hr = find(path, &tree, &node); FAILED(hr))
        return hr;
    *out = *node;
    if (!recursive)
        for (auto& c : out->children)
            if (c.name == u"characteristic")
                c.children.clear();
    return S_OK;
}

// No write function is given, so setting an existing parm is refused with access denied.
std::unique_ptr<Provider> makeDevDetail() {
    return std::make_unique<FactsTree>(u"DevDetail", [](config::Element* root) {
        root->appendParm(u"DevTyp", systemText(SPI_GETPLATFORMTYPE));
        root->appendParm(u"OEM", systemText(SPI_GETOEMINFO));
        root->appendParm(u"FwV", u"tessarine port 1.0");
        root->appendParm(u"SwV", u"5.2");
        root->appendParm(u"HwV", processor().szProcessorName);
        root->appendParm(u"LrgObj", u"false");
        config::Element& uri = root->append(u"characteristic").attr(u"type", u"URI");
        uri.appendParm(u"MaxDepth", u"0");
        uri.appendParm(u"MaxTotLen", u"0");
        uri.appendParm(u"MaxSegLen", u"0");
        return S_OK;
    });
}

std::unique_ptr<Provider> makeOem() {
    return std::make_unique<FactsTree>(u"OEM", [](config::Element* root) {
        root->appendParm(u"OEMInfo", systemText(SPI_GETOEMINFO));
        root->appendParm(u"PlatformType", systemText(SPI_GETPLATFORMTYPE));
        // Asked once, so that the name, vendor, core and clock speed come from the same answer.
        const PROCESSOR_INFO cpu = processor();
        root->appendParm(u"Processor", cpu.szProcessorName);
        root->appendParm(u"ProcessorVendor", cpu.szVendor);
        root->appendParm(u"ProcessorCore", cpu.szProcessorCore);
        root->appendParm(u"ClockSpeed", decimalText(cpu.dwClockSpeed));
        return S_OK;
    });
}

std::unique_ptr<Provider> makeDeviceInformation() {
    // All three parms are added even where nothing is stored, which is what lets setParm accept a
    // first Name or Description. DeviceID comes from the provider's own key, the others from the
    // Ident key.
    auto build = [](config::Element* root) {
        std::u16string id;
        std::u16string path(kCspRoot);
        path += u"\\DeviceInformation";
        readValueAt(path, u"DeviceID", &id);
        root->appendParm(u"Name", identValue(u"Name"));
        root->appendParm(u"Description", identValue(u"Desc"));
        root->appendParm(u"DeviceID", id);
        return S_OK;
    };
    auto write = [](const Path& path, std::u16string_view name, std::u16string_view value) -> HRESULT {
        if (!path.empty() || equalsNoCase(name, u"DeviceID"))
            return E_ACCESSDENIED;
        Key ident;
        if (createKey(kIdent, &ident) != Status::ok)
            return CONFIG_E_CSPEXCEPTION;
        // setParm admits only the tree's three names and DeviceID was refused above, so what is
        // not Name is Description, stored as Desc. A fourth parm in the build function would need
        // its own case here.
        if (!equalsNoCase(name, u"Name"))
            return writeString(ident.get(), u"Desc", value) == Status::ok ? S_OK : CONFIG_E_CSPEXCEPTION;
        // Device Info shows OrigName: a new name is the device's name there too.
        if (writeString(ident.get(), u"Name", value) != Status::ok ||
            writeString(ident.get(), u"OrigName", value) != Status::ok)
            return CONFIG_E_CSPEXCEPTION;
        return S_OK;
    };
    return std::make_unique<FactsTree>(u"DeviceInformation", build, write);
}

} // namespace port::csp
