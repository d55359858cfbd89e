// Serves a SysfsTree through the high-level FUSE API. The constructor checks /dev/fuse, detaches a
// stale mount, creates the directory, creates the fuse handle with the tree as private data,
// mounts it, and starts a thread that runs Impl::serve. Each callback looks the path up in the
// tree and answers from the entry's kind and attribute: a read calls the attribute's read on every
// request, and a write hands at most one page to its write. unmount wakes the thread through an
// eventfd and joins it, and only then unmounts and destroys the handle, so no callback can run
// against a freed handle.
#define FUSE_USE_VERSION 31
#include "simhwmon/FuseMount.h"

#include <fcntl.h>
#include <fuse.h>
#include <fuse_lowlevel.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "simhwmon/SysfsTree.h"

namespace ventiq::simhwmon {

namespace {

// private_data is the tree pointer given to fuse_new and returned again by onInit, so this is
// valid only inside a callback.
const SysfsTree& treeOf() { return *static_cast<const SysfsTree*>(fuse_get_context()->private_data); }

// Files belong to root; nobody else may write them, whatever the mode says for them.
bool mayWrite(const SysfsTree::Entry& entry) {
    // Three things are needed: a write handler, the owner write bit in the attribute's current
    // mode, and a caller with uid 0. A 0644 attribute is therefore refused to a non-root caller,
    // and a 0444 one is refused to root as well.
    return entry.attribute.write && (entry.attribute.mode() & S_IWUSR) != 0 && fuse_get_context()->uid == 0;
}

void* onInit(fuse_conn_info*, fuse_config* config) {
    // sysfs values change between reads: no content may be cached, nor a
    // file's attributes (its mode changes when the driver's parameter does).
    // The tree itself never changes, so names and absences may be.
    config->direct_io = 1;
    config->kernel_cache = 0;
    config->attr_timeout = 0;
    config->entry_timeout = 3600;
    config->negative_timeout = 3600;
    // FUSE keeps init's return value as the context's private_data, so returning it unchanged
    // keeps treeOf working in later callbacks.
    return fuse_get_context()->private_data;
}

// Attributes are built fresh on each call, so a file's mode follows attribute.mode() at once.
// st_size comes from attribute.size, not from the length of the current text.
int onGetattr(const char* path, struct stat* st, fuse_file_info*) {
    const auto* entry = treeOf().find(path);
    if (!entry) return -ENOENT;
    std::memset(st, 0, sizeof *st);
    switch (entry->kind) {
        case SysfsTree::Kind::directory:
            st->st_mode = S_IFDIR | 0755;
            st->st_nlink = 2;
            break;
        case SysfsTree::Kind::link:
            st->st_mode = S_IFLNK | 0777;
            st->st_nlink = 1;
            // A link's size is the length of its target, as lstat reports for symlinks.
            st->st_size = static_cast<off_t>(entry->target.size());
            break;
        case SysfsTree::Kind::file:
            st->st_mode = S_IFREG | (entry->attribute.mode() & 0777);
            st->st_nlink = 1;
            st->st_size = static_cast<off_t>(entry->attribute.size);
            break;
    }
    return 0;
}

// FUSE expects a NUL-terminated target and 0 on success, and a long target is cut to fit. With
// size 10 and a 20-character target, 9 bytes are copied and then the NUL.
int onReadlink(const char* path, char* buffer, size_t size) {
    const auto* entry = treeOf().find(path);
    if (!entry) return -ENOENT;
    if (entry->kind != SysfsTree::Kind::link) return -EINVAL;
    if (size == 0) return -EINVAL;
    const size_t n = std::min(size - 1, entry->target.size());
    std::memcpy(buffer, entry->target.data(), n);
    buffer[n] = '\0';
    return 0;
}

// W_OK fails for directories, links and any file that mayWrite refuses. X_OK fails only for files,
// so directories stay searchable. R_OK passes for every existing entry.
int onAccess(const char* path, int mask) {
    const auto* entry = treeOf().find(path);
    if (!entry) return -ENOENT;
    if ((mask & W_OK) && (entry->kind != SysfsTree::Kind::file || !mayWrite(*entry))) return -EACCES;
    if ((mask & X_OK) && entry->kind == SysfsTree::Kind::file) return -EACCES;
    return 0;
}

// Write-only and read-write opens both need mayWrite. direct_io on the handle sends every read to
// onRead instead of the page cache.
int onOpen(const char* path, fuse_file_info* info) {
    const auto* entry = treeOf().find(path);
    if (!entry) return -ENOENT;
    if (entry->kind == SysfsTree::Kind::directory) return -EISDIR;
    if ((info->flags & O_ACCMODE) != O_RDONLY && !mayWrite(*entry)) return -EACCES;
    info->direct_io = 1;
    info->keep_cache = 0;
    return 0;
}

// The attribute is read again for each request, so two chunks of one file may come from different
// values. For text "1250\n" with offset 0 this returns 5; with offset 5 it returns 0, which means
// end of file.
int onRead(const char* path, char* buffer, size_t size, off_t offset, fuse_file_info*) {
    const auto* entry = treeOf().find(path);
    if (!entry || entry->kind != SysfsTree::Kind::file) return -ENOENT;
    const ReadResult result = entry->attribute.read();
    if (result.error != 0) return -result.error;
    if (offset < 0 || static_cast<size_t>(offset) >= result.text.size()) return 0;
    const size_t n = std::min(size, result.text.size() - static_cast<size_t>(offset));
    std::memcpy(buffer, result.text.data() + offset, n);
    return static_cast<int>(n);
}

// The offset is ignored and the data goes to the attribute as one store. Permission was checked at
// open, so only the presence of a write handler is checked here. A 5000-byte write stores 4096
// bytes and reports 4096, which the caller sees as a short write.
int onWrite(const char* path, const char* data, size_t size, off_t, fuse_file_info*) {
    const auto* entry = treeOf().find(path);
    if (!entry || entry->kind != SysfsTree::Kind::file) return -ENOENT;
    if (!entry->attribute.write) return -EACCES;
    // sysfs hands a store at most one page.
    const size_t n = std::min<size_t>(size, 4096);
    const int error = entry->attribute.write(std::string_view(data, n));
    return error != 0 ? -error : static_cast<int>(n);
}

int onTruncate(const char* path, off_t, fuse_file_info*) {
    // Opening with O_TRUNC (a shell's ">") truncates first; sysfs ignores it.
    const auto* entry = treeOf().find(path);
    if (!entry) return -ENOENT;
    // Writable files accept the truncate without change, so a shell's ">" goes on to the write;
    // other entries fail as open would.
    return entry->kind == SysfsTree::Kind::file && mayWrite(*entry) ? 0 : -EACCES;
}

// The offset is ignored and every name is filled in one call with no stat data; entries come from
// tree.list after "." and "..".
int onReaddir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags) {
    const auto* entry = treeOf().find(path);
    if (!entry) return -ENOENT;
    if (entry->kind != SysfsTree::Kind::directory) return -ENOTDIR;
    fill(buffer, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    fill(buffer, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    for (const auto& name : treeOf().list(path)) fill(buffer, name.c_str(), nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    return 0;
}

// Only lookup, read and write callbacks are set; nothing can create, remove or rename entries
// through the mount.
fuse_operations operations() {
    fuse_operations ops{};
    ops.init = onInit;
    ops.getattr = onGetattr;
    ops.readlink = onReadlink;
    ops.access = onAccess;
    ops.open = onOpen;
    ops.read = onRead;
    ops.write = onWrite;
    ops.truncate = onTruncate;
    ops.readdir = onReaddir;
    return ops;
}

}  // namespace

// mounted records that fuse_mount succeeded, so unmount calls fuse_unmount only then. stopFd is
// the eventfd that unmount writes to wake the poll in serve.
struct FuseMount::Impl {
    fuse* handle = nullptr;
    bool mounted = false;
    int stopFd = -1;
    std::thread thread;

    // A hand-written loop replaces fuse_loop so that stopFd can end it. Requests are handled one
    // at a time on this thread. poll is retried on EINTR, and any other poll error ends serving.
    void serve() {
        fuse_session* session = fuse_get_session(handle);
        const int fd = fuse_session_fd(session);
        fuse_buf buffer{};
        while (!fuse_session_exited(session)) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            // A stop request is checked before the session fd, so a request still pending once
            // stop is signalled is not processed.
            if (fds[1].revents != 0) break;
            // Unmounted from outside (fusermount3 -u): nothing more will come.
            if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) break;
            // The buffer is reused across requests and freed after the loop; a result of 0 means
            // the session has ended.
            const int received = fuse_session_receive_buf(session, &buffer);
            if (received == -EINTR || received == -EAGAIN) continue;
            if (received <= 0) break;
            fuse_session_process_buf(session, &buffer);
        }
        std::free(buffer.mem);
    }
};

// Only read and write access to /dev/fuse is tested. An empty string means FUSE looks usable.
std::string FuseMount::unavailableReason() {
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        return std::string("/dev/fuse is not usable (") + std::strerror(errno) +
               "): FUSE needs the fuse kernel module and, in a container, the device passed in";
    return {};
}

FuseMount::FuseMount(const SysfsTree& tree, std::string root) : root_(std::move(root)), impl_(std::make_unique<Impl>()) {
    if (const auto reason = unavailableReason(); !reason.empty())
        throw std::runtime_error("cannot serve a sysfs tree at " + root_ + ": " + reason);
    struct stat st {};
    // ENOTCONN from stat marks a dead mount. Any other stat failure falls through to
    // create_directories, which reports it.
    if (::stat(root_.c_str(), &st) != 0 && errno == ENOTCONN) {
        // What a killed emulator leaves behind: a mount nobody serves.
        if (::umount2(root_.c_str(), MNT_DETACH) != 0)
            throw std::runtime_error(root_ + " is a dead FUSE mount and cannot be detached (" + std::strerror(errno) +
                                     "); run fusermount3 -uz " + root_);
    }
    std::error_code ec;
    std::filesystem::create_directories(root_, ec);
    if (ec) throw std::runtime_error("cannot create " + root_ + ": " + ec.message());

    // The helper and the application may run as other users than the
    // emulator; only root may open the tree to them without fuse.conf's consent.
    const char* options = ::geteuid() == 0 ? "allow_other,fsname=ventiq-sysfs,subtype=sysfs" : "fsname=ventiq-sysfs,subtype=sysfs";
    const char* argv[] = {"ventiq-smcsim", "-o", options};
    fuse_args args = FUSE_ARGS_INIT(3, const_cast<char**>(argv));
    const fuse_operations ops = operations();
    // fuse_new takes a non-const pointer, but the callbacks only read the tree through treeOf. The
    // tree must outlive this mount.
    impl_->handle = fuse_new(&args, &ops, sizeof ops, const_cast<SysfsTree*>(&tree));
    if (!impl_->handle) throw std::runtime_error("cannot set up FUSE for " + root_);
    if (fuse_mount(impl_->handle, root_.c_str()) != 0) {
        fuse_destroy(impl_->handle);
        impl_->handle = nullptr;
        throw std::runtime_error("cannot mount FUSE at " + root_ + " (mounting needs root or fusermount3)");
    }
    // mounted is set before the eventfd is created, so that unmount on eventfd failure also undoes
    // the mount.
    impl_->mounted = true;
    impl_->stopFd = ::eventfd(0, EFD_CLOEXEC);
    if (impl_->stopFd < 0) {
        unmount();
        throw std::runtime_error(std::string("cannot create an eventfd: ") + std::strerror(errno));
    }
    // The thread starts last, so any throw above leaves no thread running. The lambda captures
    // this, which is why copying is deleted.
    impl_->thread = std::thread([this] { impl_->serve(); });
}

FuseMount::~FuseMount() { unmount(); }

// The thread is woken and joined before the handle is unmounted and destroyed. Each step resets
// its field, so a second call finds nothing left to do.
void FuseMount::unmount() {
    if (impl_->thread.joinable()) {
        const uint64_t one = 1;
        (void)!::write(impl_->stopFd, &one, sizeof one);
        impl_->thread.join();
    }
    if (impl_->stopFd >= 0) {
        ::close(impl_->stopFd);
        impl_->stopFd = -1;
    }
    if (impl_->handle) {
        if (impl_->mounted) fuse_unmount(impl_->handle);
        fuse_destroy(impl_->handle);
        impl_->handle = nullptr;
        impl_->mounted = false;
    }
}

}  // namespace ventiq::simhwmon
