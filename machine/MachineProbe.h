#pragma once
#include <nlohmann/json.hpp>
#include <string>

namespace ventiq {

class Environment;

// What the application would use on this machine, read without writing
// anything and without the helper: the backend and its device, each fan
// (and whether it can be controlled, and if not why), every temperature with
// its key or chip and label, the model, the performance levels and the CPU
// temperature source. This is what a person pastes into a bug report.
namespace MachineProbe {

// One JSON object: backend, device, fans (index, label, min, max, actual,
// controllable, reason), temperatures, model, performanceLevels,
// cpuTemperatureSource (null when the machine has none), and more.
nlohmann::json run(const Environment& environment);

// The same as lines for a person to read.
std::string text(const nlohmann::json& report);

}  // namespace MachineProbe
}  // namespace ventiq
