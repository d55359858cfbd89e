#pragma once
#include <vector>

#include "sensing/HIDRowSpec.h"
#include "sensing/SensorProfile.h"

namespace ventiq {

// A real machine's sensors as its kernel drivers name them, in place of the
// model tables: the SMC driver lists exactly the keys it has, with a label
// each, and the chips beside it (CPU package and cores, drives, battery,
// thermal zones) are the HID services. Whatever is not here does not exist on
// the machine, so nothing is probed beyond it.
struct DriverSensors {
    // Every temperature key of the SMC driver: the CPU core keys as the one
    // core group, every other key as a single row under its label.
    SensorProfile smc;
    // The sensor-list rows of the services, one per service plus averages.
    std::vector<HIDRowSpec> hidRows;

    // Whether any CPU temperature exists: an SMC core key, or a service that
    // the rules count as a CPU core or die.
    bool hasCPUTemperature() const;

    bool operator==(const DriverSensors&) const = default;
};

}  // namespace ventiq
