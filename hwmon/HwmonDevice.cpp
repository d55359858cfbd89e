/*
 * Finds hwmon devices under a sysfs root by listing class/hwmon and keeping entries named hwmonN.
 * It resolves each link and its "device" parent, and takes the name from the first of the two
 * folders with an acceptable name file. Results are sorted by N. findHwmonByDevice runs a full
 * discovery on each call and matches the resolved parent path, so a device renumbered after a
 * driver reload is found again.
 */
#include "hwmon/HwmonDevice.h"

#include <algorithm>
#include <charconv>

namespace ventiq {
namespace fs = std::filesystem;

namespace {

std::optional<int> hwmonNumber(const std::string& entry) {
    constexpr std::string_view prefix = "hwmon";
    // "hwmon" alone is rejected because it has no digits after the prefix.
    if (entry.size() <= prefix.size() || entry.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    int n = 0;
    const char* first = entry.data() + prefix.size();
    const char* last = entry.data() + entry.size();
    const auto [end, ec] = std::from_chars(first, last, n);
    // from_chars accepts a leading minus, hence the n < 0 check. Requiring end == last rejects
    // "hwmon3x"; "hwmon12" gives 12.
    if (ec != std::errc() || end != last || n < 0) return std::nullopt;
    return n;
}

// A driver name is one short word; anything else is not a device we know.
bool plausibleName(const std::string& name) {
    // An empty name passes this check; such a device is still dropped below because its name stays
    // empty.
    return name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                      c == '-' || c == '.';
           });
}

}  // namespace

std::vector<HwmonDevice> discoverHwmon(const SysfsRoot& root) {
    std::vector<HwmonDevice> found;
    const auto names = root.entries("class/hwmon");
    if (!names) return found;
    for (const auto& entry : *names) {
        const auto number = hwmonNumber(entry);
        if (!number) continue;
        const fs::path link = fs::path("class/hwmon") / entry;
        const auto hwmon = root.resolve(link);
        if (!hwmon) continue;
        // A class device without a parent (virtual sensors) is its own device.
        const auto parent = root.resolve(*hwmon / "device");
        HwmonDevice dev;
        dev.number = *number;
        dev.hwmon = *hwmon;
        dev.device = parent ? *parent : *hwmon;
        // The hwmon folder is tried first, so its own name file wins over one in the parent
        // device.
        for (const auto& dir : {dev.hwmon, dev.device}) {
            const auto name = root.readText(dir / "name", 128);
            if (name && plausibleName(*name)) {
                dev.attributes = dir;
                dev.name = *name;
                break;
            }
        }
        if (!dev.name.empty()) found.push_back(std::move(dev));
    }
    // Directory listings come in no fixed order; sorting makes the result stable from one call to
    // the next.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
    return found;
}

std::optional<HwmonDevice> findHwmonByDevice(const SysfsRoot& root, const fs::path& device) {
    for (auto& dev : discoverHwmon(root))
        if (dev.device == device) return dev;
    return std::nullopt;
}

}  // namespace ventiq
