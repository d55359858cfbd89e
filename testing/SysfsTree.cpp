/*
 * Builds a throwaway sysfs-shaped tree under a fresh mkdtemp folder, with helpers that create,
 * replace, remove and read entries given relative to it, plus a fork-based runner for checking
 * access as an unprivileged user.
 */
#include "testing/SysfsTree.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ventiq::testing {
namespace fs = std::filesystem;

SysfsTree::SysfsTree() {
    std::string pattern = (fs::temp_directory_path() / "ventiq-sysfs-XXXXXX").string();
    // mkdtemp rewrites the X's in place, so pattern then holds the real path.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    // Readable by the unprivileged child of runUnprivileged.
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
}

SysfsTree::~SysfsTree() {
    std::error_code ec;
    fs::remove_all(root_, ec);
}

void SysfsTree::file(const fs::path& rel, const std::string& content, mode_t mode) const {
    const fs::path path = root_ / rel;
    fs::create_directories(path.parent_path());
    // Removing first makes the new file replace a symlink instead of writing through it; chmod
    // then sets the mode regardless of umask.
    fs::remove(path);
    std::ofstream(path, std::ios::binary) << content;
    ::chmod(path.c_str(), mode);
}

void SysfsTree::link(const fs::path& rel, const fs::path& target) const {
    const fs::path path = root_ / rel;
    fs::create_directories(path.parent_path());
    fs::remove(path);
    fs::create_symlink(target, path);
}

void SysfsTree::dir(const fs::path& rel) const { fs::create_directories(root_ / rel); }

void SysfsTree::remove(const fs::path& rel) const { fs::remove_all(root_ / rel); }

std::string SysfsTree::read(const fs::path& rel) const {
    std::ifstream in(root_ / rel, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool runUnprivileged(const std::function<bool()>& fn) {
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        constexpr uid_t nobody = 65534;
        // Groups are changed before the uid, because after setresuid the process can no longer
        // change its gid; a failure exits with 2.
        if (::getuid() == 0 && (::setresgid(nobody, nobody, nobody) != 0 || ::setresuid(nobody, nobody, nobody) != 0))
            ::_exit(2);
        ::_exit(fn() ? 0 : 1);
    }
    int status = 0;
    // Retries waitpid until it succeeds, for instance after EINTR.
    while (::waitpid(pid, &status, 0) < 0) {
    }
    // Exit 1 from fn returning false and exit 2 from a failed identity change both give false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace ventiq::testing
