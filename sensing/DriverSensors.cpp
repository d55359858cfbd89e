/*
 * Answers from the driver table alone whether the machine names any CPU temperature: a non-empty
 * SMC core group, or a HID product that hidKind classes as a core cluster or die.
 */
#include "sensing/DriverSensors.h"

#include <algorithm>

#include "sensing/CPUSensorRules.h"

namespace ventiq {

bool DriverSensors::hasCPUTemperature() const {
    const bool smcCores = std::any_of(smc.cores.begin(), smc.cores.end(),
                                      [](const SensorProfile::CoreGroup& group) { return !group.keys.empty(); });
    if (smcCores) return true;
    for (const auto& row : hidRows)
        for (const auto& product : row.products) {
            // Only product names are checked, not readings, so a sensor that reads nothing at the
            // moment still counts.
            const auto kind = CPUSensorRules::hidKind(product);
            if (kind == CPUSensorRules::HIDKind::coreCluster || kind == CPUSensorRules::HIDKind::die) return true;
        }
    return false;
}

}  // namespace ventiq
