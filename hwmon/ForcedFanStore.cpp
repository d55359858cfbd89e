/*
 * Keeps one small file per hwmon device listing which fan indices the helper has forced. The file
 * name is built from the device path, and the folder handle is prepared once at construction. load
 * reads that handle back, and save rewrites the whole file atomically. Both use the format "device
 * path, newline, indices separated by spaces, newline". The first line ties a record to its
 * device, so a record for another device is rejected as malformed.
 */
#include "hwmon/ForcedFanStore.h"


#include "platform/AtomicFile.h"

namespace ventiq {
namespace fs = std::filesystem;

namespace {

constexpr int maxFans = 16;

// One file per device, named after its path so two devices never share one.
std::string recordName(const fs::path& device) {
    std::string name = "hwmon-";
    for (const char c : device.string()) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '_' || c == '-';
        // Slashes become '!' and every other unlisted byte becomes '_'. For example,
        // "devices/platform/a:b" gives "hwmon-devices!platform!a_b.forced".
        name += plain ? c : (c == '/' ? '!' : '_');
    }
    return name + ".forced";
}

}  // namespace

ForcedFanStore::ForcedFanStore(fs::path dir, fs::path device)
    : dir_(std::move(dir)), device_(std::move(device)), file_(dir_ / recordName(device_)), folder_(dir_),
      record_(folder_.prepare(file_.filename())) {}

AttrResult<std::set<int>> ForcedFanStore::load() const {
    using R = AttrResult<std::set<int>>;
    // If the folder handle could not be prepared, even an empty answer would be a guess, so this
    // fails instead.
    if (!record_) return R::failure(AttrError::missing);
    const auto bytes = folder_.readBytes(*record_, 1024);
    // A missing file means nothing has been forced since boot, which is an empty set, not an
    // error.
    if (!bytes) return bytes.error() == AttrError::missing ? R(std::set<int>{}) : bytes.failureAs<std::set<int>>();
    // "<device path>\n<index> <index> ...\n"
    const std::string_view text = *bytes;
    const auto newline = text.find('\n');
    if (newline == std::string_view::npos || text.substr(0, newline) != device_.string() || text.back() != '\n')
        return R::failure(AttrError::malformed);
    std::set<int> fans;
    // The length drops the first line and the final newline, which was checked above. "dev\n0 2\n"
    // leaves "0 2", and "dev\n\n" leaves nothing, so it gives an empty set.
    std::string_view rest = text.substr(newline + 1, text.size() - newline - 2);
    while (!rest.empty()) {
        const auto space = rest.find(' ');
        // Each index must lie in 0 to 15. Any bad token fails the whole record rather than losing
        // one fan.
        const auto fan = parseSysfsInt(rest.substr(0, space), 0, maxFans - 1);
        if (!fan) return fan.failureAs<std::set<int>>();
        fans.insert(static_cast<int>(*fan));
        rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
    }
    return fans;
}

int ForcedFanStore::save(const std::set<int>& fans) const {
    std::string text = device_.string() + "\n";
    bool first = true;
    for (const int fan : fans) {
        // The set iterates in ascending order, so the same fans always give the same bytes, in the
        // format load expects.
        text += (first ? "" : " ") + std::to_string(fan);
        first = false;
    }
    text += "\n";
    // Outside the service manager (which makes the folder) the helper makes
    // it: writable by root only, readable by the application for its readback.
    std::error_code ec;
    // create_directories returns true only when it made the folder, so an existing folder keeps
    // its mode.
    if (fs::create_directories(dir_, ec)) fs::permissions(dir_, fs::perms(0755), ec);
    // ec holds the failure of whichever call ran last, and its errno is returned before any write
    // is attempted.
    if (ec) return ec.value();
    return AtomicFile::replace(file_, text, 0644);
}

}  // namespace ventiq
