// The characteristics that operators send in OMA Client Provisioning documents, applied as handsets of the
// device's class apply them: a NAPDEF becomes a GPRS entry of the connection manager, a PXLOGICAL with its
// PXPHYSICALs proxy entries from the WAP network to the Internet, and APPLICATION, ACCESS, VENDORCONFIG and
// BOOTSTRAP records in trees of their own that queries read. Such characteristics have no names: each one
// at the root of a document is one instance, gathered while it is walked and applied when it ends.
#pragma once

#include "os/services/csp_tree.h"

namespace port::csp {

class OperatorTree : public RegistryTree {
public:
    enum class Kind { accessPoint, proxy, record, bootstrap };
    // One characteristic instance as the document gave it.
    struct Section;

    // `naming`: the parms whose first present value names a record, in order of preference.
    OperatorTree(std::u16string_view type, Kind kind, std::vector<std::u16string_view> naming = {});

    // The providers of the operators' characteristics.
    static std::vector<std::unique_ptr<OperatorTree>> all();

    HRESULT enter(Context& ctx, const Path& path) override;
    HRESULT leave(Context& ctx, const Path& path) override;
    HRESULT setParm(Context& ctx, const Path& path, std::u16string_view name,
                    std::u16string_view value) override;

protected:
private:
    HRESULT applyAccessPoint(Context& ctx, const Section& nap);
    HRESULT applyProxy(Context& ctx, const Section& logical);
    HRESULT applyRecord(Context& ctx, const Section& record, const Path& at);

    Kind kind_;
    std::vector<std::u16string_view> naming_;
};

} // namespace port::csp
