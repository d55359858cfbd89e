#pragma once
// The Linux side of a simulated Mac: the kernel's SMC hwmon driver
// (macsmc_hwmon on Apple silicon, applesmc on Intel Macs) with the driver's
// own rules for every read and write, plus the files the machine readers use
// (device tree or DMI, CPU topology, coretemp, NVMe, battery, thermal zones).
// Values come from the machine's physics on every read. The driver's state
// (its fan_control parameter and the fans this instance forced) is changed
// through the machine's platform socket.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "sim/SimMachine.h"
#include "simhwmon/SysfsTree.h"

namespace ventiq::simhwmon {

enum class Driver { macsmc, applesmc };

// "macsmc" or "applesmc".
std::optional<Driver> driverNamed(std::string_view name);

// An integer as the kernel's kstrtol reads a sysfs write: an optional sign,
// decimal digits, at most one trailing newline, nothing else, no overflow.
std::optional<int64_t> parseKernelInteger(std::string_view text);

class HwmonEmulator final : public sim::ControlExtension {
public:
    struct Options {
        Driver driver = Driver::macsmc;
        // The driver's hwmon number; the other chips take the free numbers from 0.
        int hwmonNumber = 3;
        // The macsmc_hwmon module parameter at load (the kernel's default is off).
        bool fanControl = false;
    };

    // Throws std::invalid_argument for a hwmon number outside 0 to 999.
    HwmonEmulator(sim::SimMachine& machine, Options options);

    const SysfsTree& tree() const { return tree_; }
    // The driver's hwmon class entry below the root, e.g. "class/hwmon/hwmon3".
    std::string hwmonClassPath() const;

    // {"op":"set","fan_control":bool} and {"op":"reload_driver"}.
    std::optional<nlohmann::json> handle(const nlohmann::json& request) override;
    // "fan_control" and, under "driver", its name, hwmon entry and forced flags.
    void describe(nlohmann::json& state) override;

private:
    void addMacsmc();
    void addApplesmc();
    void addMachineFiles();
    void addCPUTopology();
    void addChip(const std::string& devicePath, const std::string& name,
                 const std::vector<std::pair<std::string, Attribute>>& attributes);

    // A free hwmon number for a chip other than the driver's.
    int nextChipNumber();
    // A read-only attribute showing a key's value times scale, rounded to an
    // integer; EIO when the key cannot be read.
    Attribute keyAttribute(const std::string& key, double scale) const;
    Attribute nodeAttribute(const sim::NodeReading& reading, double scale) const;

    int macsmcWriteTarget(size_t fan, std::string_view text);
    int applesmcWriteSpeed(const std::string& key, size_t fan, std::string_view text);
    int applesmcWriteManual(size_t fan, std::string_view text);

    sim::SimMachine& machine_;
    Options options_;
    SysfsTree tree_;
    std::string hwmonDevice_;  // the driver's device directory below the root
    int nextChip_ = 0;

    mutable std::mutex mutex_;
    bool fanControl_;
    // Fans this macsmc_hwmon instance forced; a module reload forgets them.
    std::vector<bool> forced_;
};

}  // namespace ventiq::simhwmon
