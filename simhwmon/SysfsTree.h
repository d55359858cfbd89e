#pragma once
// A read-only directory tree of sysfs-like attributes, symlinks and
// device-tree properties, built once and then served as it stands. Only the
// attributes' values and permissions change, through their callbacks.
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ventiq::simhwmon {

// What reading an attribute gives: its text, or an errno.
struct ReadResult {
    std::string text;
    int error = 0;
};

struct Attribute {
    // Permission bits; asked on every access, since some change at run time.
    std::function<mode_t()> mode;
    std::function<ReadResult()> read;
    // 0 or an errno; empty for an attribute nobody can write.
    std::function<int(std::string_view)> write;
    // The size stat reports: sysfs attributes say a page, device-tree properties their length.
    size_t size = 4096;
};

// A read-only attribute whose text never changes.
Attribute constantAttribute(std::string text, size_t size = 4096);

class SysfsTree {
public:
    enum class Kind { directory, file, link };
    struct Entry {
        Kind kind = Kind::directory;
        Attribute attribute;
        std::string target;  // a link's relative target
    };

    SysfsTree();

    // Paths are relative to the root, without a leading slash; parents are created.
    void addDirectory(const std::string& path);
    void addFile(const std::string& path, Attribute attribute);
    // A read-only attribute whose text never changes.
    void addText(const std::string& path, std::string text);
    // A device-tree property: exactly these bytes, stat reporting their length.
    void addProperty(const std::string& path, std::string bytes);
    // A symlink at path to the entry at targetPath, written relative to the
    // link's directory, as sysfs writes them.
    void addLink(const std::string& path, const std::string& targetPath);

    // Accepts "/a/b" or "a/b"; "" and "/" are the root. Null when absent.
    const Entry* find(std::string_view path) const;
    // The names in a directory, sorted; empty for anything else.
    std::vector<std::string> list(std::string_view path) const;

private:
    void add(const std::string& path, Entry entry);

    std::map<std::string, Entry, std::less<>> entries_;
    std::map<std::string, std::set<std::string>, std::less<>> children_;
};

// "a/b/c" linking to "a/x/y" gives "../x/y".
std::string relativeLink(const std::string& linkPath, const std::string& targetPath);

}  // namespace ventiq::simhwmon
