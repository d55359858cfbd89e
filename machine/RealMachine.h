#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hwmon/HwmonDevice.h"
#include "hwmon/SysfsRoot.h"
#include "machine/ChipTemperatures.h"
#include "machine/MachineIdentity.h"
#include "platform/Environment.h"
#include "sensing/DriverSensors.h"

namespace ventiq {

// Everything the application reads about a real Mac besides its fans, taken
// from sysfs: who it is, its temperature services, the names its drivers give
// its sensors and its internal drives. Built once at start-up by whoever
// composes the application and handed to the sensors; nothing here is read
// behind the caller's back.
struct RealMachine {
    // The SMC driver's hwmon device (macsmc_hwmon or applesmc).
    HwmonDevice smc;
    MachineIdentity identity;
    std::shared_ptr<ChipTemperatures> chips;
    DriverSensors sensors;
    std::vector<std::string> drives;

    // Absent when no supported SMC driver is under the root.
    static std::optional<RealMachine> open(const SysfsRoot& root);

    // The machine the SMC backend selection picks: a real one when
    // VENTIQ_SMC_DEVICE is unset (a set one names the simulated machine's
    // socket) and a supported SMC driver is under VENTIQ_SYSFS_ROOT (default
    // /sys); absent otherwise.
    static std::optional<RealMachine> select(const Environment& environment);
};

// The SMC driver's temperature keys with their labels: on Apple silicon from
// the device tree's temperature nodes (their key and label; core-shaped keys
// are the CPU cores, Tg keys the GPU clusters), on Intel from the tempK_label files, which hold the key
// itself (no key counts as a core there: Tp0P is a power-supply probe, and the
// CPU's own chip gives its temperature). The chips' rows come from `chips`.
DriverSensors driverSensors(const SysfsRoot& root, const HwmonDevice& smc, const ChipTemperatures& chips);

}  // namespace ventiq
