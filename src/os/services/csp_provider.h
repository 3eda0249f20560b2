// The configuration service providers: one object per provider type, reached by the type's name. The service
// walks a document and calls these operations with the path of characteristic names below the provider's
// root; each operation answers S_OK or the code that the service puts on the failing element.
#pragma once

#include "os/kernel/types.h"
#include "os/services/config_answer.h"
#include "os/services/csp_store.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace port::csp {

using Path = std::vector<std::u16string>;

inline constexpr std::u16string_view kSecretMask = u"********";

struct OperatorDocument;

// What one document's processing knows about its caller, and work that must wait until the whole document
// has been walked (still inside its transaction).
struct Context {
    bool manager = false;
    std::vector<std::function<HRESULT()>> atEnd;
    // The key that the last set wrote to: the parms of one characteristic come one after another.
    std::u16string lastKeyPath;
    Key lastKey;
    // What the operators' characteristics (NAPDEF, PXLOGICAL ...) of this document have gathered so far.
    std::shared_ptr<OperatorDocument> operatorDocument;
    // Why the last operation failed, in words for a person, when the provider knows better than its code.
    std::string reason;

    // Forgets everything of an earlier attempt at the same document.
    void reset() {
        atEnd.clear();
        lastKeyPath.clear();
        lastKey = Key();
        operatorDocument.reset();
        reason.clear();
    }
};

class Provider {
public:
    virtual ~Provider() = default;

    // The characteristic at `path` is entered (the provider's root for an empty path). Fixed nodes refuse
    // names that they do not have.
    virtual HRESULT enter(Context& ctx, const Path& path) = 0;
    // The characteristic at `path` that was entered has been walked to its end.
    virtual HRESULT leave(Context&, const Path&) { return S_OK; }
    virtual HRESULT setParm(Context& ctx, const Path& path, std::u16string_view name,
                            std::u16string_view value) = 0;
    virtual HRESULT deleteParm(Context& ctx, const Path& path, std::u16string_view name) = 0;
    virtual HRESULT deleteNode(Context& ctx, const Path& path) = 0;
    virtual HRESULT queryParm(Context& ctx, const Path& path, std::u16string_view name,
                              std::u16string* value) = 0;
    // Fills `out` (a `characteristic` element without attributes) with the node's type, its parms and,
    // recursively or as empty elements, its children.
    virtual HRESULT queryNode(Context& ctx, const Path& path, bool recursive, config::Element* out) = 0;
    // Whether a parm of this name holds a secret, which no answer shows, not even the echo of its set.
    virtual bool isSecretParm(std::u16string_view) const { return false; }
};

// The provider of a type (case-insensitive), or null for a type that the device does not have.
Provider* findProvider(std::u16string_view type);
// The types of every provider of the device, in the catalogue's order.
std::vector<std::u16string> providerTypes();

// Whether a parm of this name holds a secret on any provider of the device: the names that the device's own
// trees and the operators' documents use for passwords and keys. Answers mask such values whatever the
// provider or the error.
bool isSecretName(std::u16string_view name);

// Shared checks of parm values.
bool isGuidText(std::u16string_view text);
bool isDecimal(std::u16string_view text);
// A characteristic name that the store can hold as one key: not empty, no backslash, no control character,
// at most 255 units.
bool isNodeName(std::u16string_view text);

} // namespace port::csp
