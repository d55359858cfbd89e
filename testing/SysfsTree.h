#pragma once
// A private directory that tests fill with sysfs-shaped files, directories
// and relative symlinks; removed when the object goes away.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>

namespace ventiq::testing {

class SysfsTree {
public:
    SysfsTree();
    ~SysfsTree();
    SysfsTree(const SysfsTree&) = delete;
    SysfsTree& operator=(const SysfsTree&) = delete;

    const std::filesystem::path& root() const { return root_; }

    // Creates the parent directories as needed; content is written verbatim.
    void file(const std::filesystem::path& rel, const std::string& content, mode_t mode = 0644) const;
    // A symlink at rel whose text is target (relative, as sysfs has them).
    void link(const std::filesystem::path& rel, const std::filesystem::path& target) const;
    void dir(const std::filesystem::path& rel) const;
    void remove(const std::filesystem::path& rel) const;
    std::string read(const std::filesystem::path& rel) const;

private:
    std::filesystem::path root_;
};

// Runs fn in a child process with the identity of nobody, so file modes are
// enforced even when the tests run as root; true when fn returned true.
bool runUnprivileged(const std::function<bool()>& fn);

}  // namespace ventiq::testing
