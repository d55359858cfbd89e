#include <cerrno>
#include <cmath>

#include "simhwmon/HwmonEmulator.h"

// macsmc_hwmon: every sensor comes from a child node of the device's of_node;
// each kind is numbered in the order of its nodes, skipping a node whose key
// the SMC does not have.

namespace ventiq::simhwmon {

namespace {

constexpr const char* smcDevice = "devices/platform/soc/23e400000.smc";
constexpr const char* smcNode = "firmware/devicetree/base/soc/smc@23e400000";

// Device-tree strings carry their terminating NUL.
std::string dtString(const std::string& text) { return text + '\0'; }

struct SensorKind {
    const char* name;    // the profile's kind and the node name's prefix
    const char* prefix;  // the hwmon attribute's prefix
    double scale;        // SMC unit to hwmon unit
};

constexpr SensorKind sensorKinds[] = {
    {"temperature", "temp", 1000},  // °C → m°C
    {"power", "power", 1e6},        // W → µW
    {"voltage", "in", 1000},        // V → mV
    {"current", "curr", 1000},      // A → mA
};

std::vector<sim::SysfsSensorDef> sensorNodes(const sim::MachineProfile& profile) {
    if (profile.sysfs.sensors) return *profile.sysfs.sensors;
    std::vector<sim::SysfsSensorDef> nodes;
    for (const auto& key : profile.keys)
        if (key.key.front() == 'T' && sim::naturalSize(key.type) != 0) nodes.push_back({"temperature", key.key, key.key});
    return nodes;
}

}  // namespace

void HwmonEmulator::addMacsmc() {
    const auto& profile = machine_.profile();
    hwmonDevice_ = std::string(smcDevice) + "/macsmc-hwmon";
    const std::string node = std::string(smcNode) + "/hwmon";
    const std::string dir = hwmonDevice_ + "/hwmon/hwmon" + std::to_string(options_.hwmonNumber);

    tree_.addProperty(node + "/compatible", dtString("apple,smc-hwmon"));
    tree_.addLink(hwmonDevice_ + "/of_node", node);
    tree_.addLink(dir + "/of_node", node);
    tree_.addLink(dir + "/device", hwmonDevice_);
    tree_.addLink(hwmonClassPath(), dir);
    tree_.addText(dir + "/name", "macsmc_hwmon\n");
    tree_.addFile("module/macsmc_hwmon/parameters/fan_control", {[] { return mode_t{0444}; },
                                                                 [this] {
                                                                     std::lock_guard guard(mutex_);
                                                                     return ReadResult{fanControl_ ? "Y\n" : "N\n", 0};
                                                                 },
                                                                 {}});

    int fanNumber = 0;
    for (size_t i = 0; i < profile.fans.size(); ++i) {
        const auto& fan = profile.fans[i];
        const std::string key = "F" + std::to_string(fan.index);
        const std::string fanNode = node + "/fan-" + std::to_string(fan.index);
        const std::string label = i < profile.sysfs.fanLabels.size() ? profile.sysfs.fanLabels[i]
                                  : profile.fans.size() == 1        ? std::string("Fan")
                                                                    : "Fan " + std::to_string(i + 1);
        const bool hasMode = !fan.modeSuffix.empty();
        tree_.addProperty(fanNode + "/apple,key-id", dtString(key + "Ac"));
        tree_.addProperty(fanNode + "/label", dtString(label));
        tree_.addProperty(fanNode + "/apple,fan-minimum", dtString(key + "Mn"));
        tree_.addProperty(fanNode + "/apple,fan-maximum", dtString(key + "Mx"));
        tree_.addProperty(fanNode + "/apple,fan-target", dtString(key + "Tg"));
        if (hasMode) tree_.addProperty(fanNode + "/apple,fan-mode", dtString(key + fan.modeSuffix));
        if (!machine_.readNumber(key + "Ac")) continue;

        const std::string file = dir + "/fan" + std::to_string(++fanNumber);
        tree_.addFile(file + "_input", keyAttribute(key + "Ac", 1));
        tree_.addFile(file + "_min", keyAttribute(key + "Mn", 1));
        tree_.addFile(file + "_max", keyAttribute(key + "Mx", 1));
        tree_.addText(file + "_label", label + "\n");
        Attribute target = keyAttribute(key + "Tg", 1);
        target.mode = [this, hasMode] {
            std::lock_guard guard(mutex_);
            return mode_t(fanControl_ && hasMode ? 0644 : 0444);
        };
        target.write = [this, i](std::string_view text) { return macsmcWriteTarget(i, text); };
        tree_.addFile(file + "_target", target);
    }

    for (const auto& kind : sensorKinds) {
        int number = 0;
        for (const auto& sensor : sensorNodes(profile)) {
            if (sensor.kind != kind.name) continue;
            const std::string sensorNode = node + "/" + kind.name + "-" + sensor.key;
            tree_.addProperty(sensorNode + "/apple,key-id", dtString(sensor.key));
            if (!sensor.label.empty()) tree_.addProperty(sensorNode + "/label", dtString(sensor.label));
            if (!machine_.readNumber(sensor.key)) continue;
            const std::string file = dir + "/" + kind.prefix + std::to_string(++number);
            tree_.addFile(file + "_input", keyAttribute(sensor.key, kind.scale));
            if (!sensor.label.empty()) tree_.addText(file + "_label", sensor.label + "\n");
        }
    }
}

int HwmonEmulator::macsmcWriteTarget(size_t fan, std::string_view text) {
    const auto& def = machine_.profile().fans[fan];
    const std::string key = "F" + std::to_string(def.index);
    std::lock_guard guard(mutex_);
    // The file was opened while it was writable and the parameter went off since.
    if (!fanControl_ || def.modeSuffix.empty()) return EOPNOTSUPP;
    const auto value = parseKernelInteger(text);
    if (!value) return EINVAL;
    // The limits are read again on every write: the SMC may move them.
    const auto min = machine_.readNumber(key + "Mn");
    const auto max = machine_.readNumber(key + "Mx");
    if (!min || !max || !std::isfinite(*min) || !std::isfinite(*max)) return EIO;
    const auto low = static_cast<int64_t>(std::llround(*min));
    const auto high = static_cast<int64_t>(std::llround(*max));
    // In range comes first: where the minimum is 0, a 0 is a speed, not a hand-back.
    if (*value >= low && *value <= high) {
        if (!forced_[fan]) {
            if (!machine_.writeNumber(key + def.modeSuffix, 1)) return EIO;
            forced_[fan] = true;
        }
        return machine_.writeNumber(key + "Tg", static_cast<double>(*value)) ? 0 : EIO;
    }
    // Only a fan this instance forced can be handed back.
    if (*value == 0 && forced_[fan]) {
        if (!machine_.writeNumber(key + def.modeSuffix, 0)) return EIO;
        forced_[fan] = false;
        return 0;
    }
    return EINVAL;
}

}  // namespace ventiq::simhwmon
