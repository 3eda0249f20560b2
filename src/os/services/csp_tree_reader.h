// Reading a whole provider tree at once. A recursive query walks every key and value below a node; through
// the registry calls that is one statement per key and per value, so the configuration service reads the
// tree with two statements on the store that the registry keeps (its reg_keys and reg_values tables),
// inside the transaction that the document holds.
#pragma once

#include "os/services/csp_store.h"

namespace port::csp {

struct TreeNode {
    std::u16string name;
    std::vector<Value> values;      // in the order they were first set, as RegEnumValueW gives them
    std::vector<TreeNode> children; // in case-insensitive name order, as RegEnumKeyExW gives them
};

// The key `path` below HKEY_LOCAL_MACHINE with its values and, `maxDepth` levels deep, everything below it.
Status readTree(std::u16string_view path, int maxDepth, TreeNode* out);

} // namespace port::csp
