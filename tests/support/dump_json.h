// Reading the dump (os/automation/dump.h) in tests: parsed, with windows addressed by class or control id, so
// that a check names the window it is about instead of matching text anywhere in the dump.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tess::test {

using nlohmann::json;

// The first window (in tree order) in `windows` and their subtrees that `match` accepts, or null.
inline const json* findWindowIn(const json& windows, const std::function<bool(const json&)>& match) {
    for (const json& w : windows) {
        if (match(w))
            return &w;
        if (w.contains("children"))
            if (const json* found = findWindowIn(w["children"], match))
                return found;
    }
    return nullptr;
}

// The first window of the whole dump that `match` accepts, or null.
inline const json* findWindow(const json& dump, const std::function<bool(const json&)>& match) {
    return dump.contains("windows") ? findWindowIn(dump["windows"], match) : nullptr;
}

inline const json* windowOfClass(const json& dump, const std::string& className) {
    return findWindow(dump, [&](const json& w) { return w.value("class", "") == className; });
}

// The window whose handle the dump shows as `handle` (port::automation::dumpHandle), or null.
inline const json* windowWithHandle(const json& dump, std::uint64_t handle) {
    return findWindow(dump,
                      [handle](const json& w) { return w.value("handle", std::uint64_t{0}) == handle; });
}

// The window with control id `id` below `window` (itself included), or null.
inline const json* childWithId(const json& window, int id) {
    if (window.value("id", -1) == id)
        return &window;
    if (!window.contains("children"))
        return nullptr;
    return findWindowIn(window["children"], [id](const json& w) { return w.value("id", -1) == id; });
}

// A value of `object` at a JSON pointer ("/content/title"), or null when it is not there.
inline json at(const json* object, const std::string& pointer) {
    if (!object)
        return nullptr;
    const json::json_pointer p(pointer);
    return object->contains(p) ? (*object)[p] : json(nullptr);
}

// The texts of the items of a menu's content ("items"), separators left out, submenus not entered.
inline std::vector<std::string> menuTexts(const json* popup) {
    std::vector<std::string> out;
    for (const json& item : at(popup, "/content/items"))
        if (item.contains("text"))
            out.push_back(item["text"]);
    return out;
}

} // namespace tess::test
