#pragma once
// The hwmon devices under a sysfs root. A device is known by the resolved
// path of its parent device, which stays the same across boots; the hwmonN
// number does not and is never used to find a device again.
#include <optional>
#include <string>
#include <vector>

#include "hwmon/SysfsRoot.h"

namespace ventiq {

struct HwmonDevice {
    int number = 0;                      // N of class/hwmon/hwmonN, for logs only
    std::filesystem::path hwmon;         // the resolved hwmonN directory, relative to the root
    std::filesystem::path device;        // the resolved parent device, relative to the root
    std::filesystem::path attributes;    // where name and the attribute files live: hwmon, or
                                         // device for drivers that still register the old way
    std::string name;                    // the driver's name ("macsmc_hwmon", "coretemp", ...)

    bool operator==(const HwmonDevice&) const = default;
};

// Every class/hwmon/hwmon* entry that resolves inside the root and has a valid
// name (in hwmonN/name, else in hwmonN/device/name), ordered by number.
// Entries that are broken, leave the root or carry a malformed name are skipped.
std::vector<HwmonDevice> discoverHwmon(const SysfsRoot& root);

// The device whose resolved parent path is `device`, wherever it is numbered now.
std::optional<HwmonDevice> findHwmonByDevice(const SysfsRoot& root, const std::filesystem::path& device);

}  // namespace ventiq
