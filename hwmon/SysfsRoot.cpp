/*
 * Reads and writes small files under a configurable sysfs root, with bounded sizes and strict
 * parsing, and reports each failure as an AttrError kind rather than throwing. Relative paths pass
 * through inside, which rejects empty and absolute paths and ".." parts, before they are joined to
 * the root. prepare returns that joined path so that a caller can read it again without the check.
 * Every open goes through openAttribute and every read through readInto, which caps the size, and
 * the parse functions then accept only the formats the kernel prints.
 */
#include "hwmon/SysfsRoot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <system_error>

namespace ventiq {
namespace fs = std::filesystem;

namespace {

// Anything not listed becomes io. For example, ELOOP, which O_NOFOLLOW gives on a symlink, counts
// as missing.
AttrError errnoKind(int err) {
    switch (err) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
        return AttrError::missing;
    case EACCES:
    case EPERM:
    case EOPNOTSUPP:
        return AttrError::permission;
    case EINVAL:
        return AttrError::rejected;
    default:
        return AttrError::io;
    }
}

// Owns one descriptor and closes it when it leaves scope; copying is deleted, so it is never
// closed twice. A negative value is never closed.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Opens an attribute file: never follows a symlink in the last component and
// never blocks on a FIFO a hostile tree put there; only regular files pass.
AttrResult<int> openAttribute(const char* path, int mode) {
    // O_CLOEXEC keeps the descriptor out of child processes, and O_NONBLOCK makes the open return
    // at once instead of waiting on a FIFO.
    int fd = ::open(path, mode | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return AttrResult<int>::failure(errnoKind(errno), errno);
    struct stat st {};
    // Anything other than a regular file is closed and reported as io with errno 0.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return AttrResult<int>::failure(AttrError::io, 0);
    }
    return fd;
}

// Only ASCII below space and DEL count, so bytes from 0x80 up pass and UTF-8 text is accepted.
bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

}  // namespace

const char* attrErrorName(AttrError error) {
    switch (error) {
    case AttrError::missing: return "missing";
    case AttrError::permission: return "permission";
    case AttrError::io: return "io";
    case AttrError::malformed: return "malformed";
    case AttrError::outOfRange: return "outOfRange";
    case AttrError::rejected: return "rejected";
    }
    return "unknown";
}

// Only one trailing newline is stripped. "1200\n" gives 1200, while "1200\n\n", "+5", " 5", "012"
// and "-0" are malformed.
AttrResult<int64_t> parseSysfsInt(std::string_view content, int64_t min, int64_t max) {
    std::string_view text = content;
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    const bool negative = !text.empty() && text.front() == '-';
    const std::string_view digits = negative ? text.substr(1) : text;
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return AttrResult<int64_t>::failure(AttrError::malformed);
    // The kernel prints "%d": no leading zeros, no "-0".
    if (digits.size() > 1 && digits.front() == '0') return AttrResult<int64_t>::failure(AttrError::malformed);
    if (negative && digits == "0") return AttrResult<int64_t>::failure(AttrError::malformed);
    int64_t value = 0;
    // from_chars reads the sign itself, so it runs over text rather than digits. A string of 25
    // digits passes the format checks and then fails here as outOfRange, not malformed.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range) return AttrResult<int64_t>::failure(AttrError::outOfRange);
    if (ec != std::errc() || end != text.data() + text.size()) return AttrResult<int64_t>::failure(AttrError::malformed);
    // Both bounds are inclusive.
    if (value < min || value > max) return AttrResult<int64_t>::failure(AttrError::outOfRange);
    return value;
}

// One trailing newline is stripped. An empty result, or one holding a tab, a second newline or
// another control byte, is malformed.
AttrResult<std::string> parseSysfsText(const std::string& content) {
    std::string text = content;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (text.empty() || std::any_of(text.begin(), text.end(), [](char c) { return isControl(static_cast<unsigned char>(c)); }))
        return AttrResult<std::string>::failure(AttrError::malformed);
    return text;
}

// Each item must end in a NUL. For example, "fan0\0fan1\0" gives {"fan0", "fan1"}, while "a" fails
// because it has no final NUL and "a\0\0" fails because of the empty item.
AttrResult<std::vector<std::string>> parseDtStrings(const std::string& content) {
    using R = AttrResult<std::vector<std::string>>;
    if (content.empty() || content.back() != '\0') return R::failure(AttrError::malformed);
    std::vector<std::string> out;
    size_t start = 0;
    while (start < content.size()) {
        // Because the content ends in a NUL, find always succeeds here.
        const size_t end = content.find('\0', start);
        std::string item = content.substr(start, end - start);
        if (item.empty() || std::any_of(item.begin(), item.end(), [](char c) { return isControl(static_cast<unsigned char>(c)); }))
            return R::failure(AttrError::malformed);
        out.push_back(std::move(item));
        start = end + 1;
    }
    return out;
}

SysfsRoot::SysfsRoot(fs::path root) : root_(std::move(root)) {}

// The check looks only at the path's text: it follows no symlink, and resolve is the call that
// does.
std::optional<fs::path> SysfsRoot::inside(const fs::path& rel) const {
    if (rel.empty() || rel.is_absolute()) return std::nullopt;
    for (const auto& part : rel)
        if (part == "..") return std::nullopt;
    return root_ / rel;
}

// Reads at most limit bytes into buffer (which holds limit + 1, so that one
// byte more tells an over-long file from one that fits).
static AttrResult<size_t> readInto(const char* path, char* buffer, size_t limit) {
    using R = AttrResult<size_t>;
    const auto fd = openAttribute(path, O_RDONLY);
    if (!fd) return fd.failureAs<size_t>();
    Fd guard(*fd);
    size_t used = 0;
    // If the file still has data after limit bytes, the loop reads limit + 1 bytes. For example,
    // with limit 22 a 23-byte file sets used to 23, and that fails as malformed.
    while (used < limit + 1) {
        const ssize_t n = ::read(guard.get(), buffer + used, limit + 1 - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            // A read never reports rejected, so EINVAL from a read becomes io.
            return R::failure(errnoKind(errno) == AttrError::rejected ? AttrError::io : errnoKind(errno), errno);
        }
        if (n == 0) break;
        used += static_cast<size_t>(n);
        // A short read of a regular file (and of a sysfs attribute, which is
        // produced whole) is its end: no second call just to see 0.
        if (used < limit + 1) break;
    }
    if (used > limit) return R::failure(AttrError::malformed);
    return used;
}

// Fails only when inside rejects the path. The file itself is neither opened nor checked here.
std::optional<SysfsPath> SysfsRoot::prepare(const fs::path& rel) const {
    const auto path = inside(rel);
    if (!path) return std::nullopt;
    return SysfsPath(path->string());
}

AttrResult<std::string> SysfsRoot::readBytes(const fs::path& rel, size_t limit) const {
    const auto file = prepare(rel);
    // A path that inside rejects is reported as missing.
    if (!file) return AttrResult<std::string>::failure(AttrError::missing);
    return readBytes(*file, limit);
}

AttrResult<std::string> SysfsRoot::readBytes(const SysfsPath& file, size_t limit) const {
    // The buffer holds one byte more than limit and is then cut down to the bytes actually read.
    std::string buffer(limit + 1, '\0');
    const auto used = readInto(file.str().c_str(), buffer.data(), limit);
    if (!used) return used.failureAs<std::string>();
    buffer.resize(*used);
    return buffer;
}

AttrResult<std::string> SysfsRoot::readText(const fs::path& rel, size_t limit) const {
    const auto bytes = readBytes(rel, limit);
    if (!bytes) return bytes;
    return parseSysfsText(*bytes);
}

AttrResult<std::vector<std::string>> SysfsRoot::readDtStrings(const fs::path& rel, size_t limit) const {
    const auto bytes = readBytes(rel, limit);
    if (!bytes) return bytes.failureAs<std::vector<std::string>>();
    return parseDtStrings(*bytes);
}

AttrResult<int64_t> SysfsRoot::readInt(const fs::path& rel, int64_t min, int64_t max) const {
    const auto file = prepare(rel);
    if (!file) return AttrResult<int64_t>::failure(AttrError::missing);
    return readInt(*file, min, max);
}

AttrResult<int64_t> SysfsRoot::readInt(const SysfsPath& file, int64_t min, int64_t max) const {
    // 20 digits, a sign and a newline hold every 64-bit value.
    constexpr size_t limit = 22;
    // Uses a stack buffer, so reading an integer allocates nothing.
    char buffer[limit + 1];
    const auto used = readInto(file.str().c_str(), buffer, limit);
    if (!used) return used.failureAs<int64_t>();
    return parseSysfsInt(std::string_view(buffer, *used), min, max);
}

// Accepts Y, N, 1 and 0 once a newline is stripped. Anything else, including "y" or "true", is
// malformed.
AttrResult<bool> SysfsRoot::readBool(const fs::path& rel) const {
    const auto text = readText(rel, 8);
    if (!text) return text.failureAs<bool>();
    if (*text == "Y" || *text == "1") return true;
    if (*text == "N" || *text == "0") return false;
    return AttrResult<bool>::failure(AttrError::malformed);
}

AttrStatus SysfsRoot::writeInt(const fs::path& rel, int64_t value) const {
    const auto path = inside(rel);
    if (!path) return AttrStatus::failure(AttrError::missing);
    // O_TRUNC as a shell redirect does it: sysfs ignores it, a plain file
    // (a test tree) needs it to hold only the new value.
    const auto fd = openAttribute(path->c_str(), O_WRONLY | O_TRUNC);
    if (!fd) return fd.failureAs<Done>();
    Fd guard(*fd);
    // The value is written as decimal text with no newline.
    const std::string text = std::to_string(value);
    ssize_t n;
    // Only EINTR is retried. A write that takes fewer bytes than the text has is reported as io.
    do {
        n = ::write(guard.get(), text.data(), text.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0) return AttrStatus::failure(errnoKind(errno), errno);
    if (static_cast<size_t>(n) != text.size()) return AttrStatus::failure(AttrError::io);
    return Done{};
}

AttrResult<std::vector<std::string>> SysfsRoot::entries(const fs::path& rel) const {
    using R = AttrResult<std::vector<std::string>>;
    // An empty path lists the root itself instead of being rejected.
    const auto path = rel.empty() ? std::optional<fs::path>(root_) : inside(rel);
    if (!path) return R::failure(AttrError::missing);
    std::error_code ec;
    fs::directory_iterator it(*path, ec);
    if (ec) return R::failure(errnoKind(ec.value()), ec.value());
    std::vector<std::string> names;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        // The check runs before each push, so exactly entryLimit entries succeed and one more
        // fails.
        if (names.size() == entryLimit) return R::failure(AttrError::malformed);
        names.push_back(it->path().filename().string());
    }
    if (ec) return R::failure(AttrError::io, ec.value());
    // The names are sorted so that callers see them in an order that does not depend on the
    // directory.
    std::sort(names.begin(), names.end());
    return names;
}

// Follows every symlink and returns the target relative to the canonical root. A target that lands
// outside the root is reported as missing.
AttrResult<fs::path> SysfsRoot::resolve(const fs::path& rel) const {
    using R = AttrResult<fs::path>;
    const auto path = inside(rel);
    if (!path) return R::failure(AttrError::missing);
    std::error_code ec;
    const fs::path base = fs::canonical(root_, ec);
    if (ec) return R::failure(AttrError::missing, ec.value());
    const fs::path target = fs::canonical(*path, ec);
    // Permission errors keep their kind, and every other failure becomes missing.
    if (ec) return R::failure(errnoKind(ec.value()) == AttrError::permission ? AttrError::permission : AttrError::missing,
                              ec.value());
    const fs::path relative = target.lexically_relative(base);
    if (relative.empty() || *relative.begin() == "..") return R::failure(AttrError::missing);
    return relative;
}

bool SysfsRoot::exists(const fs::path& rel) const {
    const auto path = inside(rel);
    std::error_code ec;
    // A rejected path or any error gives false, and fs::exists follows symlinks.
    return path && fs::exists(*path, ec);
}

bool SysfsRoot::hasWriteMode(const fs::path& rel) const {
    const auto path = inside(rel);
    struct stat st {};
    // Uses lstat, so a symlink gives false. Any of the owner, group or other write bits counts,
    // whether or not this process may write the file.
    return path && ::lstat(path->c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) != 0;
}

}  // namespace ventiq
