#include <cerrno>
#include <cmath>

#include "simhwmon/HwmonEmulator.h"

// applesmc in its older registration: the attributes and the name live in the
// platform device's directory, the hwmon directory holds only the link back.

namespace ventiq::simhwmon {

namespace {

constexpr const char* applesmcDevice = "devices/platform/applesmc.768";
// A speed is written as fpe2 (rpm << 2) into 16 bits.
constexpr int64_t speedLimit = 0x4000;

std::string defaultLabel(size_t fan, size_t fans) {
    if (fans == 1) return "Main";
    if (fans == 2) return fan == 0 ? "Left side" : "Right side";
    return "Fan " + std::to_string(fan + 1);
}

}  // namespace

void HwmonEmulator::addApplesmc() {
    const auto& profile = machine_.profile();
    hwmonDevice_ = applesmcDevice;
    const std::string dir = hwmonDevice_ + "/hwmon/hwmon" + std::to_string(options_.hwmonNumber);
    tree_.addLink(dir + "/device", hwmonDevice_);
    tree_.addLink(hwmonClassPath(), dir);
    tree_.addText(hwmonDevice_ + "/name", "applesmc\n");

    for (size_t i = 0; i < profile.fans.size(); ++i) {
        const auto& fan = profile.fans[i];
        const std::string key = "F" + std::to_string(fan.index);
        const std::string file = hwmonDevice_ + "/fan" + std::to_string(i + 1);
        const std::string label =
            i < profile.sysfs.fanLabels.size() ? profile.sysfs.fanLabels[i] : defaultLabel(i, profile.fans.size());
        tree_.addFile(file + "_input", keyAttribute(key + "Ac", 1));
        tree_.addFile(file + "_max", keyAttribute(key + "Mx", 1));
        tree_.addText(file + "_label", label + "\n");
        const auto writable = [&](const std::string& suffix, std::function<int(std::string_view)> write) {
            Attribute attribute = keyAttribute(key + suffix, 1);
            attribute.mode = [] { return mode_t{0644}; };
            attribute.write = std::move(write);
            tree_.addFile(file + (suffix == "Mn" ? "_min" : suffix == "Tg" ? "_output" : "_manual"), attribute);
        };
        writable("Mn", [this, i](std::string_view text) { return applesmcWriteSpeed("Mn", i, text); });
        writable("Tg", [this, i](std::string_view text) { return applesmcWriteSpeed("Tg", i, text); });
        if (!fan.modeSuffix.empty())
            writable(fan.modeSuffix, [this, i](std::string_view text) { return applesmcWriteManual(i, text); });
    }

    // Every temperature key the SMC enumerates, labelled with the key itself.
    int number = 0;
    for (const auto& key : machine_.keyNames()) {
        if (key.front() != 'T' || !machine_.readNumber(key)) continue;
        const std::string file = hwmonDevice_ + "/temp" + std::to_string(++number);
        tree_.addText(file + "_label", key + "\n");
        tree_.addFile(file + "_input", {[] { return mode_t{0444}; },
                                        [this, key]() -> ReadResult {
                                            const auto celsius = machine_.readNumber(key);
                                            if (!celsius || !std::isfinite(*celsius)) return {{}, EIO};
                                            // The driver reports whole quarter degrees.
                                            const auto quarters = static_cast<long long>(std::floor(*celsius * 4));
                                            return {std::to_string(quarters * 250) + "\n", 0};
                                        },
                                        {}});
    }
}

int HwmonEmulator::applesmcWriteSpeed(const std::string& suffix, size_t fan, std::string_view text) {
    const auto value = parseKernelInteger(text);
    // No range check beyond what fits the key: the driver leaves that to the SMC.
    if (!value || *value < 0 || *value >= speedLimit) return EINVAL;
    std::lock_guard guard(mutex_);
    const std::string key = "F" + std::to_string(machine_.profile().fans[fan].index) + suffix;
    // The simulated SMC keeps its minimum keys read-only for everyone else.
    if (suffix == "Mn") {
        if (!machine_.readNumber(key)) return EIO;
        machine_.setFanMinimum(fan, static_cast<double>(*value));
        return 0;
    }
    return machine_.writeNumber(key, static_cast<double>(*value)) ? 0 : EIO;
}

// Any non-zero value sets manual mode, as the driver sets the fan's bit.
int HwmonEmulator::applesmcWriteManual(size_t fan, std::string_view text) {
    const auto value = parseKernelInteger(text);
    if (!value || *value < 0) return EINVAL;
    const auto& def = machine_.profile().fans[fan];
    std::lock_guard guard(mutex_);
    return machine_.writeNumber("F" + std::to_string(def.index) + def.modeSuffix, *value != 0 ? 1 : 0) ? 0 : EIO;
}

}  // namespace ventiq::simhwmon
