/*
 * Places a program at the fixed installed path while holding a machine-wide flock from
 * construction to destruction, so concurrent tests take turns. A program already there is left
 * alone. The destructor removes only the file and folders this object created, then closes the
 * descriptor, which releases the lock.
 */
#include "testing/InstalledApp.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

namespace ventiq::testing {
namespace fs = std::filesystem;

namespace {

constexpr const char* lockFile = "/run/lock/tavrinel-installed-app.lock";

std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

InstalledApp::InstalledApp(const fs::path& program) {
    std::error_code ec;
    fs::create_directories(fs::path(lockFile).parent_path(), ec);
    lock_ = ::open(lockFile, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // On failure nothing is placed, and the destructor finds nothing to remove.
    if (lock_ < 0 || ::flock(lock_, LOCK_EX) != 0) {
        skipReason_ = std::string("cannot lock ") + lockFile;
        return;
    }
    const fs::path app = path;
    if (fs::exists(app, ec)) {
        // An identical program counts as in place, with no skip reason, but placed_ stays false,
        // so it is not removed.
        if (contents(app) != contents(program)) skipReason_ = std::string("another program is installed at ") + path;
        return;
    }
    // Walking upward, each missing folder overwrites madeFrom_, so it ends at the outermost
    // missing one: if only the first folder below the root exists, madeFrom_ is its child.
    for (fs::path dir = app.parent_path(); !dir.empty() && dir != dir.root_path(); dir = dir.parent_path())
        if (!fs::exists(dir, ec)) madeFrom_ = dir;
    fs::create_directories(app.parent_path(), ec);
    fs::copy_file(program, app, ec);
    if (ec) {
        skipReason_ = "cannot install at " + std::string(path) + ": " + ec.message();
        return;
    }
    // 0755: read and execute for everyone, write for the owner only.
    fs::permissions(app, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec, ec);
    placed_ = true;
}

InstalledApp::~InstalledApp() {
    std::error_code ec;
    if (placed_) fs::remove(path, ec);
    if (!madeFrom_.empty()) fs::remove_all(madeFrom_, ec);
    if (lock_ >= 0) ::close(lock_);
}

}  // namespace ventiq::testing
