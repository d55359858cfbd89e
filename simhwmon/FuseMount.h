#pragma once
// Serves a SysfsTree through FUSE at a directory, on a thread of its own,
// with sysfs's rules: no caching (every read asks the attribute), a write
// reaches the attribute as one store, and opening a file for writing that
// its mode (or the caller, who is not root) does not allow fails with EACCES,
// for root too.
#include <memory>
#include <string>

namespace ventiq::simhwmon {

class SysfsTree;

class FuseMount {
public:
    // Creates the directory and mounts. A dead mount of an earlier run that
    // was killed is detached first. Throws std::runtime_error with the plain
    // reason (no /dev/fuse, mount refused).
    FuseMount(const SysfsTree& tree, std::string root);
    // Stops serving and unmounts.
    ~FuseMount();
    FuseMount(const FuseMount&) = delete;
    FuseMount& operator=(const FuseMount&) = delete;

    const std::string& root() const { return root_; }
    // Stops serving and unmounts; safe to call more than once.
    void unmount();

    // Absent when this process can mount FUSE file systems, else why not.
    static std::string unavailableReason();

private:
    struct Impl;
    std::string root_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ventiq::simhwmon
