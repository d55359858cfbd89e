#pragma once
#include "sensing/TempSnapshot.h"

namespace ventiq {

// What the control engine reads its temperatures from once per tick.
class TemperatureSource {
public:
    virtual ~TemperatureSource() = default;
    virtual TempSnapshot read() = 0;
    // Whether the machine has any source of a CPU temperature at all. A
    // reading that is missing for a while does not make this false; a machine
    // whose drivers name no CPU sensor and no CPU chip does, and no fan may be
    // held below what the system would run on it, since nothing could protect it.
    virtual bool hasCPUTemperature() const = 0;
};

}  // namespace ventiq
