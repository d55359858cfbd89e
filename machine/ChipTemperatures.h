#pragma once
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "hwmon/SysfsRoot.h"
#include "sensing/HIDRowSpec.h"
#include "sensing/HIDTemperatureReading.h"

namespace ventiq {

// The temperature services of a real machine beside its SMC: the other hwmon
// chips (the CPU's package and cores, NVMe drives), the batteries and the
// thermal zones, in place of the HID event system. The services are found once;
// each is bound to its device's resolved path, so a chip renumbered by a
// driver reload is found again under its new hwmonN. Thread-safe.
class ChipTemperatures final : public HIDTemperatureReading {
public:
    enum class Kind { cpuPackage, cpuCore, drive, battery, other };

    struct Service {
        // What the sensor list and the rules know it by: "CPU Core 0",
        // "CPU Package id 0", a drive's model, "Battery", a zone's type.
        std::string product;
        Kind kind = Kind::other;
        // The device it belongs to ("devices/platform/coretemp.0"), and its
        // attribute: "temp2_input" under the device's hwmon directory, or a
        // path under the device for batteries and zones ("temp").
        std::filesystem::path device;
        std::string attribute;
        bool inHwmon = true;
        // The raw value divided by this is °C: 1000 (hwmon, zones), 10 (batteries).
        int divisor = 1000;
        // "coretemp", "nvme", "power_supply", "thermal"...
        std::string chip;
    };

    // The SMC drivers' own hwmon devices are left out: the SMC connection reads them.
    explicit ChipTemperatures(SysfsRoot root);

    std::vector<HIDReading> readAllHID() override;
    int serviceCount() const override { return static_cast<int>(services_.size()); }

    const std::vector<Service>& services() const { return services_; }
    // One sensor-list row per service except drives (the drive section shows
    // those), and the CPU cores' average.
    std::vector<HIDRowSpec> rowSpecs() const;

    // Values outside this range (in the attribute's own unit, so ±200 °C
    // either way) are no reading.
    static constexpr int64_t rawLimit = 200000;

private:
    std::filesystem::path hwmonDirectory(const std::filesystem::path& device);

    SysfsRoot root_;
    std::vector<Service> services_;
    std::mutex mutex_;
    // device -> its hwmonN directory as last found.
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> hwmonOf_;
};

}  // namespace ventiq
