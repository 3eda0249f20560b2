// Reading a whole provider tree at once. A recursive query walks every key and value below a node; through
// the registry calls that is one statement per key and per value, so the configuration service reads the
// tree with one statement on the store that the registry keeps (its reg_keys and reg_values tables),
// inside the transaction that the document holds.
#pragma once

#include "os/services/csp_store.h"

#include <cstdint>

namespace port::csp {

struct TreeNode {
    std::u16string name;
    std::vector<Value> values;      // in the order they were first set, as RegEnumValueW gives them
    std::vector<TreeNode> children; // in case-insensitive name order, as RegEnumKeyExW gives them
};

// The store's ids of the two roots.
inline constexpr std::int64_t kLocalMachineKeyId = 1;
inline constexpr std::int64_t kCurrentUserKeyId = 2;

// The key at `path` below the key `from` (empty components skipped): its id, and the path as the store
// spells it, each name in the case it was created with.
Status findKey(std::int64_t from, std::u16string_view path, std::int64_t* id, std::u16string* spelled);

// The key `path` below HKEY_LOCAL_MACHINE with its values and, `maxDepth` levels deep, everything below it.
Status readTree(std::u16string_view path, int maxDepth, TreeNode* out);

} // namespace port::csp
