// Whole-tree reads for recursive queries (csp_tree_reader.h). Names are found by their folded form, as the
// registry looks them up.
#include "os/services/csp_tree_reader.h"

#include "os/kernel/text.h"
#include "os/services/store.h"

#include <sqlite3.h>

#include <algorithm>
#include <unordered_map>

namespace port::csp {
namespace {

using port::device::Statement;
using port::device::Store;

} // namespace

Status findKey(std::int64_t from, std::u16string_view path, std::int64_t* id, std::u16string* spelled) {
    Store& store = Store::instance();
    std::int64_t current = from;
    spelled->clear();
    std::size_t pos = 0;
    while (pos <= path.size()) {
        std::size_t end = path.find(u'\\', pos);
        if (end == std::u16string_view::npos)
            end = path.size();
        std::u16string_view part = path.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty())
            continue;
        Statement s = store.prepare("SELECT id, name FROM reg_keys WHERE parent = ?1 AND fold = ?2");
        if (!s)
            return Status::failed;
        int rc = s.bind(1, current).bind(2, port::device::foldName(part)).step();
        if (rc == SQLITE_DONE)
            return Status::notFound;
        if (rc != SQLITE_ROW)
            return Status::failed;
        current = s.int64(0);
        if (!spelled->empty())
            spelled->push_back(u'\\');
        spelled->append(fromUtf8(s.text(1)));
    }
    *id = current;
    return Status::ok;
}

Status readTree(std::u16string_view path, int maxDepth, TreeNode* out) {
    Store& store = Store::instance();
    std::lock_guard lock(store.mutex());
    if (!store.isOpen())
        return Status::failed;
    std::int64_t rootId = 0;
    *out = TreeNode{};
    std::u16string spelled;
    if (Status s = findKey(kLocalMachineKeyId, path, &rootId, &spelled); s != Status::ok)
        return s;
    out->name = spelled.substr(spelled.rfind(u'\\') + 1);

    // One statement: every key below the root, then the values of those keys, with the walk made once for
    // both. The walk keeps only the ids, which the index of parents holds, and the keys are not sorted by
    // the store: their order is put right below, where it is cheap. Each key's values are read along the
    // index on the key alone, whose entries of one key are in rowid order: the order they were first set.
    // Walking twice (a statement for the keys, one for the values), giving each value with its key's
    // columns, or sorting in the store all cost more.
    Statement s = store.prepare(
        "WITH RECURSIVE below(id, depth) AS MATERIALIZED (SELECT ?1, 0 UNION ALL SELECT k.id, below.depth + 1"
        " FROM below JOIN reg_keys k ON k.parent = below.id WHERE below.depth < ?2)"
        " SELECT k.id, k.parent, k.name, k.fold, NULL FROM below b JOIN reg_keys k ON k.id = b.id"
        " UNION ALL SELECT v.key, NULL, v.name, v.type, v.data FROM below b"
        " JOIN reg_values v INDEXED BY reg_values_in_order ON v.key = b.id");
    if (!s)
        return Status::failed;
    s.bind(1, rootId).bind(2, static_cast<std::int64_t>(maxDepth));

    struct Key {
        std::int64_t id;
        std::int64_t parent;
        std::string fold;
        TreeNode node;
        std::vector<std::size_t> children;
    };
    std::vector<Key> keys;
    std::unordered_map<std::int64_t, std::size_t> index;
    std::vector<std::pair<std::int64_t, Value>> early;
    Key* current = nullptr;
    int rc;
    while ((rc = s.step()) == SQLITE_ROW) {
        const std::int64_t id = s.int64(0);
        // A key's row has no data; a value's always has some (the column is NOT NULL).
        if (s.isNull(4)) {
            Key& k = keys.emplace_back();
            k.id = id;
            k.parent = s.int64(1);
            k.fold = s.textView(3);
            k.node.name = fromUtf8(s.textView(2));
            index.emplace(id, keys.size() - 1);
            current = nullptr;
            continue;
        }
        const auto* data = static_cast<const BYTE*>(s.blob(4));
        Value value{fromUtf8(s.textView(2)), valueText(static_cast<DWORD>(s.int64(3)), data, s.bytes(4))};
        if (!current || current->id != id) {
            auto at = index.find(id);
            if (at == index.end()) {
                // The keys come first; a value ahead of its key waits for it.
                early.emplace_back(id, std::move(value));
                continue;
            }
            current = &keys[at->second];
        }
        current->node.values.push_back(std::move(value));
    }
    if (rc != SQLITE_DONE)
        return Status::failed;
    for (auto& [id, value] : early) {
        auto at = index.find(id);
        if (at == index.end())
            return Status::failed;
        keys[at->second].node.values.push_back(std::move(value));
    }
    auto root = index.find(rootId);
    if (root == index.end())
        return Status::failed;

    // Each key's children in enumeration order (by folded name, the index's order). The walk gives them in
    // that order nearly everywhere; it is checked rather than relied on.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i].id == rootId)
            continue;
        auto parent = index.find(keys[i].parent);
        if (parent == index.end())
            return Status::failed;
        keys[parent->second].children.push_back(i);
    }
    auto byFold = [&](std::size_t a, std::size_t b) {
        return keys[a].fold != keys[b].fold ? keys[a].fold < keys[b].fold : keys[a].id < keys[b].id;
    };
    for (Key& k : keys) {
        if (!std::is_sorted(k.children.begin(), k.children.end(), byFold))
            std::sort(k.children.begin(), k.children.end(), byFold);
        k.node.children.reserve(k.children.size());
    }
    // Each node moves into its parent once its own children are in it: a walk from the root that takes a key
    // up again after its children, without recursion.
    std::vector<std::pair<std::size_t, bool>> pending{{root->second, false}};
    while (!pending.empty()) {
        auto [at, childrenDone] = pending.back();
        pending.pop_back();
        Key& k = keys[at];
        if (!childrenDone) {
            pending.emplace_back(at, true);
            for (std::size_t c : k.children)
                pending.emplace_back(c, false);
            continue;
        }
        for (std::size_t c : k.children)
            k.node.children.push_back(std::move(keys[c].node));
    }
    keys[root->second].node.name = std::move(out->name);
    *out = std::move(keys[root->second].node);
    return Status::ok;
}

} // namespace port::csp
