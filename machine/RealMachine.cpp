/*
 * Assembles a RealMachine from sysfs. open needs a supported SMC hwmon device. Given one, it reads
 * the identity, builds the chip temperature services, derives the driver's sensor lists and
 * collects the internal drives. select decides whether to look at sysfs at all. driverSensors
 * takes keys from the device tree on macsmc_hwmon and from the label files otherwise. On Apple
 * silicon only, it sorts them into CPU cores, GPU and singles.
 */
#include "machine/RealMachine.h"

#include <algorithm>

#include "hwmon/SMCBackend.h"
#include "sensing/CPUSensorRules.h"
#include "sensing/InternalDrives.h"

namespace ventiq {
namespace fs = std::filesystem;

namespace {

// Exactly four printable characters, with space excluded. "TOOLONG" and "Tp 1" both fail.
bool plausibleKey(const std::string& key) {
    return key.size() == 4 && std::all_of(key.begin(), key.end(), [](char c) { return c > 0x20 && c < 0x7f; });
}

bool plausibleLabel(const std::string& label) {
    return !label.empty() && label.size() <= 64 &&
           std::all_of(label.begin(), label.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

// The property must hold exactly one string, read up to 256 bytes.
std::optional<std::string> firstDtString(const SysfsRoot& root, const fs::path& path) {
    const auto strings = root.readDtStrings(path, 256);
    if (!strings || strings->size() != 1) return std::nullopt;
    return strings->front();
}

struct LabelledKey {
    std::string key;
    std::string label;
};

// The of_node link is looked for under the hwmon directory first, then under the device. Only
// child nodes named "temperature…" with a plausible key count. A missing or implausible label
// falls back to the key.
std::vector<LabelledKey> deviceTreeKeys(const SysfsRoot& root, const HwmonDevice& smc) {
    std::vector<LabelledKey> keys;
    auto node = root.resolve(smc.hwmon / "of_node");
    if (!node) node = root.resolve(smc.device / "of_node");
    if (!node) return keys;
    const auto children = root.entries(*node);
    if (!children) return keys;
    for (const auto& child : *children) {
        if (!child.starts_with("temperature")) continue;
        const auto key = firstDtString(root, *node / child / "apple,key-id");
        if (!key || !plausibleKey(*key)) continue;
        const auto label = firstDtString(root, *node / child / "label");
        keys.push_back({*key, label && plausibleLabel(*label) ? *label : *key});
    }
    return keys;
}

// Each label file holds the key itself, so the key doubles as its label. Files with anything but a
// plausible key are skipped.
std::vector<LabelledKey> labelFileKeys(const SysfsRoot& root, const HwmonDevice& smc) {
    std::vector<LabelledKey> keys;
    const auto entries = root.entries(smc.attributes);
    if (!entries) return keys;
    for (const auto& entry : *entries) {
        if (!entry.starts_with("temp") || !entry.ends_with("_label")) continue;
        const auto key = root.readText(smc.attributes / entry, 64);
        if (key && plausibleKey(*key)) keys.push_back({*key, *key});
    }
    return keys;
}

}  // namespace

DriverSensors driverSensors(const SysfsRoot& root, const HwmonDevice& smc, const ChipTemperatures& chips) {
    DriverSensors sensors;
    sensors.smc.id = smc.name;
    const bool appleSilicon = smc.name == "macsmc_hwmon";
    SensorProfile::CoreGroup cores;
    // A key already placed in any list is skipped, so the first node or file with that key wins.
    // On Intel every key ends up a single.
    for (auto& [key, label] : appleSilicon ? deviceTreeKeys(root, smc) : labelFileKeys(root, smc)) {
        const auto has = [&key](const std::vector<SensorProfile::Key>& list) {
            return std::any_of(list.begin(), list.end(), [&](const auto& k) { return k.key == key; });
        };
        if (has(sensors.smc.singles) || has(sensors.smc.gpu) || has(cores.keys)) continue;
        if (appleSilicon && CPUSensorRules::isCPUCoreKey(key))
            cores.keys.push_back({key, {label}, SensorIcon::cpu});
        else if (appleSilicon && key.starts_with("Tg"))
            sensors.smc.gpu.push_back({key, {label}, SensorIcon::gpu});
        else
            sensors.smc.singles.push_back({key, {label}, SensorIcon::none});
    }
    // The group is added only when it has keys. An empty cores list therefore means the SMC gives
    // no CPU core temperature.
    if (!cores.keys.empty()) sensors.smc.cores.push_back(std::move(cores));
    sensors.hidRows = chips.rowSpecs();
    return sensors;
}

std::optional<RealMachine> RealMachine::open(const SysfsRoot& root) {
    if (const auto dev = findSupportedHwmon(root)) {
        RealMachine machine;
        machine.smc = *dev;
        machine.identity = MachineIdentity::read(root);
        machine.chips = std::make_shared<ChipTemperatures>(root);
        machine.sensors = driverSensors(root, *dev, *machine.chips);
        // A chip's drive is appended only when no entry with exactly its product name is already
        // listed.
        machine.drives = InternalDrives::fromSysfs(root.path().string());
        // An NVMe drive whose block device is not listed is still the
        // machine's drive; its chip names it.
        for (const auto& service : machine.chips->services())
            if (service.kind == ChipTemperatures::Kind::drive &&
                std::find(machine.drives.begin(), machine.drives.end(), service.product) == machine.drives.end())
                machine.drives.push_back(service.product);
        return machine;
    }
    return std::nullopt;
}

}  // namespace ventiq

namespace ventiq {

std::optional<RealMachine> RealMachine::select(const Environment& environment) {
    const auto config = SMCBackendConfig::fromEnvironment(environment);
    // A configured SMC device names the simulated machine, so sysfs is not read at all.
    if (config.smcDevice) return std::nullopt;
    return open(SysfsRoot(config.sysfsRoot));
}

}  // namespace ventiq
