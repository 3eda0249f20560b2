// Whole-tree reads for recursive queries (csp_tree_reader.h). Names are found by their folded form, as the
// registry looks them up.
#include "os/services/csp_tree_reader.h"

#include "os/kernel/text.h"
#include "os/services/store.h"

#include <sqlite3.h>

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

    // Every key below the root, parents before their children, each parent's children in enumeration order.
    struct Row {
        std::int64_t id;
        std::int64_t parent;
        std::u16string name;
    };
    std::vector<Row> rows;
    {
        Statement s = store.prepare(
            "WITH RECURSIVE below(id, depth) AS (SELECT ?1, 0 UNION ALL SELECT k.id, below.depth + 1 FROM "
            "reg_keys k"
            " JOIN below ON k.parent = below.id WHERE below.depth < ?2)"
            " SELECT k.id, k.parent, k.name FROM reg_keys k JOIN below ON k.id = below.id WHERE k.id <> ?1"
            " ORDER BY below.depth, k.parent, k.fold, k.id");
        if (!s)
            return Status::failed;
        s.bind(1, rootId).bind(2, static_cast<std::int64_t>(maxDepth));
        int rc;
        while ((rc = s.step()) == SQLITE_ROW)
            rows.push_back({s.int64(0), s.int64(1), fromUtf8(s.text(2))});
        if (rc != SQLITE_DONE)
            return Status::failed;
    }

    // Nodes are placed once their parent is; a parent's vector of children is filled before any child of
    // theirs gets children of its own, so the pointers kept here stay valid.
    std::unordered_map<std::int64_t, TreeNode*> nodes{{rootId, out}};
    std::unordered_map<std::int64_t, std::size_t> counts;
    for (const Row& r : rows)
        ++counts[r.parent];
    for (auto& [id, count] : counts)
        if (id == rootId)
            out->children.reserve(count);
    for (const Row& r : rows) {
        auto parent = nodes.find(r.parent);
        if (parent == nodes.end())
            return Status::failed;
        TreeNode& child = parent->second->children.emplace_back();
        child.name = r.name;
        child.children.reserve(counts.count(r.id) ? counts[r.id] : 0);
        nodes[r.id] = &child;
    }

    Statement s = store.prepare(
        "WITH RECURSIVE below(id, depth) AS (SELECT ?1, 0 UNION ALL SELECT k.id, below.depth + 1 FROM "
        "reg_keys k"
        " JOIN below ON k.parent = below.id WHERE below.depth < ?2)"
        " SELECT v.key, v.name, v.type, v.data FROM reg_values v WHERE v.key IN (SELECT id FROM below)"
        " ORDER BY v.key, v.rowid");
    if (!s)
        return Status::failed;
    s.bind(1, rootId).bind(2, static_cast<std::int64_t>(maxDepth));
    // One pass over the values of the keys below the node only, read key by key along the index, each key's
    // in the order they were set (its enumeration order): no sort and no scan of the rest of the registry.
    int rc;
    while ((rc = s.step()) == SQLITE_ROW) {
        auto node = nodes.find(s.int64(0));
        if (node == nodes.end())
            continue;
        const auto* data = static_cast<const BYTE*>(s.blob(3));
        node->second->values.push_back(
            {fromUtf8(s.text(1)), valueText(static_cast<DWORD>(s.int64(2)), data, s.bytes(3))});
    }
    if (rc != SQLITE_DONE)
        return Status::failed;
    return Status::ok;
}

} // namespace port::csp
