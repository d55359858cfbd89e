/*
 * Keeps the tree in two maps: entries_ maps each trimmed path to its Entry, and children_ maps
 * each directory to its sorted child names, with the root as the empty path. Every addition goes
 * through add. add first creates missing parent directories, then refuses a second entry at a path
 * unless both are directories, and finally records the name under its parent. find and list only
 * look things up. A link's target becomes relative text when the link is added, so the target need
 * not exist yet.
 */
#include "simhwmon/SysfsTree.h"

#include <stdexcept>

namespace ventiq::simhwmon {

namespace {

// Strips slashes only at the ends: "/a/b/" becomes "a/b".
std::string_view trimmed(std::string_view path) {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    return path;
}

// Empty parts are dropped, so "a//b/" splits into a and b, and "" gives no parts.
std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = path.find('/', start);
        const auto part = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!part.empty()) parts.push_back(part);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return parts;
}

}  // namespace

std::string relativeLink(const std::string& linkPath, const std::string& targetPath) {
    auto from = components(linkPath);
    from.pop_back();  // the link's own name: targets resolve from its directory
    const auto to = components(targetPath);
    size_t common = 0;
    // The target's own name is always spelled out, as sysfs does for a link to an ancestor.
    while (common < from.size() && common + 1 < to.size() && from[common] == to[common]) ++common;
    std::string out;
    for (size_t i = common; i < from.size(); ++i) out += "../";
    for (size_t i = common; i < to.size(); ++i) {
        out += to[i];
        if (i + 1 < to.size()) out += '/';
    }
    return out;
}

// The root is a default Entry, which is a directory, so top-level paths have a parent to join.
SysfsTree::SysfsTree() { entries_.emplace("", Entry{}); }

void SysfsTree::add(const std::string& rawPath, Entry entry) {
    const std::string path(trimmed(rawPath));
    if (path.empty()) throw std::logic_error("sysfs tree: the root cannot be replaced");
    const size_t slash = path.rfind('/');
    const std::string parent = slash == std::string::npos ? "" : path.substr(0, slash);
    if (!parent.empty()) addDirectory(parent);
    const auto existing = entries_.find(path);
    if (existing != entries_.end()) {
        // A repeated directory is a no-op, so sibling files can share the parents made for them.
        if (existing->second.kind == Kind::directory && entry.kind == Kind::directory) return;
        throw std::logic_error("sysfs tree: " + path + " added twice");
    }
    const auto parentEntry = entries_.find(parent);
    if (parentEntry->second.kind != Kind::directory) throw std::logic_error("sysfs tree: " + parent + " is not a directory");
    children_[parent].insert(path.substr(slash == std::string::npos ? 0 : slash + 1));
    entries_.emplace(path, std::move(entry));
}

void SysfsTree::addDirectory(const std::string& path) { add(path, Entry{}); }

void SysfsTree::addFile(const std::string& path, Attribute attribute) {
    add(path, Entry{Kind::file, std::move(attribute), {}});
}

Attribute constantAttribute(std::string text, size_t size) {
    return {[] { return mode_t{0444}; }, [text = std::move(text)] { return ReadResult{text, 0}; }, {}, size};
}

void SysfsTree::addText(const std::string& path, std::string text) { addFile(path, constantAttribute(std::move(text))); }

void SysfsTree::addProperty(const std::string& path, std::string bytes) {
    // stat then reports exactly this byte count, including any NUL the caller put in.
    const size_t size = bytes.size();
    addFile(path, constantAttribute(std::move(bytes), size));
}

void SysfsTree::addLink(const std::string& path, const std::string& targetPath) {
    add(path, Entry{Kind::link, {}, relativeLink(std::string(trimmed(path)), std::string(trimmed(targetPath)))});
}

const SysfsTree::Entry* SysfsTree::find(std::string_view path) const {
    // The std::less<> comparator lets the string_view be looked up without building a string.
    const auto it = entries_.find(trimmed(path));
    return it == entries_.end() ? nullptr : &it->second;
}

std::vector<std::string> SysfsTree::list(std::string_view path) const {
    const auto it = children_.find(trimmed(path));
    // A missing path, a file, a link and a directory with no children all give an empty list.
    if (it == children_.end()) return {};
    return {it->second.begin(), it->second.end()};
}

}  // namespace ventiq::simhwmon
