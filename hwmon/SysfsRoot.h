#pragma once
// Bounded access to the attribute files of a sysfs tree. Every byte a driver
// (or a hostile tree) returns goes through the one parser here: a size limit,
// a strict integer or text form, and a typed error instead of a guess.
//
// Paths given to SysfsRoot are relative to the injected root (normally /sys,
// a private directory in tests); absolute paths and ".." are refused, and a
// symlink that resolves outside the root counts as missing.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ventiq {

enum class AttrError : uint8_t {
    missing,     // no such file or directory (ENOENT, ENOTDIR, outside the root)
    permission,  // the kernel does not allow it: EACCES, EPERM, EOPNOTSUPP
    io,          // the read or write itself failed (EIO, ENXIO, a non-regular file, ...)
    malformed,   // the content is not the expected form, or longer than the limit
    outOfRange,  // a well-formed number outside the range the caller allows
    rejected,    // the driver refused the written value (EINVAL)
};

// "missing", "permission", ...: for logs and test messages.
const char* attrErrorName(AttrError error);

// A value or the reason there is none; errnoValue is the system error behind
// missing/permission/io/rejected (0 where the fault is in the content).
template <class T>
class AttrResult {
public:
    AttrResult(T value) : state_(std::move(value)) {}  // NOLINT: implicit by design
    static AttrResult failure(AttrError error, int errnoValue = 0) { return AttrResult(Failure{error, errnoValue}); }

    bool ok() const { return std::holds_alternative<T>(state_); }
    explicit operator bool() const { return ok(); }
    const T& value() const { return std::get<T>(state_); }
    const T* operator->() const { return &value(); }
    const T& operator*() const { return value(); }
    // Only meaningful when !ok().
    AttrError error() const { return std::get<Failure>(state_).error; }
    int errnoValue() const { return ok() ? 0 : std::get<Failure>(state_).errnoValue; }

    template <class U>
    AttrResult<U> failureAs() const {
        return AttrResult<U>::failure(error(), errnoValue());
    }

private:
    struct Failure {
        AttrError error;
        int errnoValue;
    };
    explicit AttrResult(Failure failure) : state_(failure) {}
    std::variant<T, Failure> state_;
};

struct Done {};
using AttrStatus = AttrResult<Done>;

// An attribute path below the root, checked once and kept, for files read
// every tick: reading it skips the per-call path checks.
class SysfsPath {
public:
    const std::string& str() const { return path_; }

private:
    friend class SysfsRoot;
    explicit SysfsPath(std::string path) : path_(std::move(path)) {}
    std::string path_;
};

class SysfsRoot {
public:
    // Attribute files are small: a number, a label, a few DT strings.
    static constexpr size_t defaultLimit = 4096;
    // Directory listings are cut at this many entries (a real hwmon
    // directory has well under a thousand).
    static constexpr size_t entryLimit = 4096;

    explicit SysfsRoot(std::filesystem::path root);
    const std::filesystem::path& path() const { return root_; }

    // The raw bytes of a file, at most `limit` of them (more: malformed).
    AttrResult<std::string> readBytes(const std::filesystem::path& rel, size_t limit = defaultLimit) const;
    AttrResult<std::string> readBytes(const SysfsPath& file, size_t limit = defaultLimit) const;

    // rel checked as every read checks it; absent where a read would fail as missing.
    std::optional<SysfsPath> prepare(const std::filesystem::path& rel) const;

    // A one-line text attribute ("applesmc\n"): one trailing newline is
    // dropped; empty text, NUL or other control bytes are malformed.
    AttrResult<std::string> readText(const std::filesystem::path& rel, size_t limit = defaultLimit) const;

    // A device-tree string list ("apple,j314s\0apple,t6000\0"): each string
    // ends in exactly one NUL; empty strings and control bytes are malformed.
    AttrResult<std::vector<std::string>> readDtStrings(const std::filesystem::path& rel,
                                                       size_t limit = defaultLimit) const;

    // A decimal integer attribute as the kernel prints it: optional '-',
    // digits without leading zeros, one optional trailing newline; nothing else. Values outside
    // [min, max] give outOfRange.
    AttrResult<int64_t> readInt(const std::filesystem::path& rel, int64_t min, int64_t max) const;
    AttrResult<int64_t> readInt(const SysfsPath& file, int64_t min, int64_t max) const;

    // A module parameter of type bool: "Y"/"N" (also "1"/"0").
    AttrResult<bool> readBool(const std::filesystem::path& rel) const;

    // Writes the decimal value to an existing attribute file in one write().
    // EINVAL from the driver gives rejected; a short write gives io.
    AttrStatus writeInt(const std::filesystem::path& rel, int64_t value) const;

    // The names in a directory, sorted, without "." and ".." (at most
    // entryLimit; beyond that: malformed).
    AttrResult<std::vector<std::string>> entries(const std::filesystem::path& rel) const;

    // The path a (symlinked) entry resolves to, relative to the root; missing
    // when it does not exist or leaves the root.
    AttrResult<std::filesystem::path> resolve(const std::filesystem::path& rel) const;

    bool exists(const std::filesystem::path& rel) const;

    // Whether a regular file's mode lets anyone write it. A driver that does
    // not allow a write publishes the attribute 0444, which root's writes
    // would otherwise pass on a plain file system.
    bool hasWriteMode(const std::filesystem::path& rel) const;

private:
    std::optional<std::filesystem::path> inside(const std::filesystem::path& rel) const;

    std::filesystem::path root_;
};

// Parsers behind the reads, for content that arrives by other ways (and for
// the fuzzers). The same rules as the reads above.
AttrResult<int64_t> parseSysfsInt(std::string_view content, int64_t min, int64_t max);
AttrResult<std::string> parseSysfsText(const std::string& content);
AttrResult<std::vector<std::string>> parseDtStrings(const std::string& content);

}  // namespace ventiq
