/*
 * The constructor checks hwmonNumber, adds the driver's files and then the machine's files to
 * tree_. Each attribute is a closure over this that queries machine_ when read, so values are
 * never stored in the tree. handle and describe take mutex_ to change or report fanControl_ and
 * forced_. parseKernelInteger, nextChipNumber and addChip are the helpers the driver and machine
 * builders use.
 */
#include "simhwmon/HwmonEmulator.h"

#include <cerrno>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

// The emulator's control requests and the attribute plumbing the drivers
// share; the drivers' files are in MacsmcFiles.cpp and ApplesmcFiles.cpp, the
// rest of the machine in MachineFiles.cpp.

namespace ventiq::simhwmon {

// Only these exact lowercase names are recognised.
std::optional<Driver> driverNamed(std::string_view name) {
    if (name == "macsmc") return Driver::macsmc;
    if (name == "applesmc") return Driver::applesmc;
    return std::nullopt;
}

// Only one trailing newline is removed. For example, "-42\n" gives -42. "", "\n", "+", " 5" and
// "5\n\n" give nullopt, and "9223372036854775808" exceeds the limit after its last digit, so it
// also gives nullopt.
std::optional<int64_t> parseKernelInteger(std::string_view text) {
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    uint64_t magnitude = 0;
    constexpr uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        magnitude = magnitude * 10 + static_cast<uint64_t>(c - '0');
        if (magnitude > limit) return std::nullopt;
    }
    const auto value = static_cast<int64_t>(magnitude);
    // magnitude is at most INT64_MAX here, so the negation cannot overflow.
    return negative ? -value : value;
}

HwmonEmulator::HwmonEmulator(sim::SimMachine& machine, Options options)
    : machine_(machine), options_(options), fanControl_(options.fanControl),
      forced_(machine.profile().fans.size(), false) {
    if (options_.hwmonNumber < 0 || options_.hwmonNumber > 999)
        throw std::invalid_argument("the hwmon number must be 0 to 999");
    if (options_.driver == Driver::macsmc) addMacsmc();
    else addApplesmc();
    addMachineFiles();
}

std::string HwmonEmulator::hwmonClassPath() const { return "class/hwmon/hwmon" + std::to_string(options_.hwmonNumber); }

// The driver's number is skipped. With hwmonNumber 3, successive calls return 0, 1, 2, 4, 5.
int HwmonEmulator::nextChipNumber() {
    if (nextChip_ == options_.hwmonNumber) ++nextChip_;
    return nextChip_++;
}

// The layout follows sysfs: a class/hwmon link to the device's hwmon directory, a device link back
// to the device, and a name file with a trailing newline.
void HwmonEmulator::addChip(const std::string& devicePath, const std::string& name,
                            const std::vector<std::pair<std::string, Attribute>>& attributes) {
    const std::string number = "hwmon" + std::to_string(nextChipNumber());
    const std::string dir = devicePath + "/hwmon/" + number;
    tree_.addLink("class/hwmon/" + number, dir);
    tree_.addLink(dir + "/device", devicePath);
    tree_.addText(dir + "/name", name + "\n");
    for (const auto& [file, attribute] : attributes) tree_.addFile(dir + "/" + file, attribute);
}

namespace {

// For 45.3 with scale 1000 this gives "45300\n". llround rounds halves away from zero. A missing
// value or a non-finite product gives EIO.
ReadResult integerText(std::optional<double> value, double scale) {
    if (!value || !std::isfinite(*value * scale)) return {{}, EIO};
    return {std::to_string(std::llround(*value * scale)) + "\n", 0};
}

}  // namespace

Attribute HwmonEmulator::keyAttribute(const std::string& key, double scale) const {
    // The closure captures this and a copy of the key, so the emulator must outlive every reader
    // of the tree.
    return {[] { return mode_t{0444}; }, [this, key, scale] { return integerText(machine_.readNumber(key), scale); }, {}};
}

Attribute HwmonEmulator::nodeAttribute(const sim::NodeReading& reading, double scale) const {
    return {[] { return mode_t{0444}; },
            [this, reading, scale] { return integerText(machine_.nodeTemperature(reading), scale); },
            {}};
}

// nullopt means the request is not one this emulator answers. A set request that also carries load
// or ambient is rejected rather than applied in part.
std::optional<nlohmann::json> HwmonEmulator::handle(const nlohmann::json& request) {
    const auto op = request.find("op");
    if (op == request.end() || !op->is_string()) return std::nullopt;
    if (*op == "reload_driver") {
        std::lock_guard guard(mutex_);
        // rmmod + modprobe: the new instance knows nothing of what the old one
        // forced, while the SMC keeps each fan's mode and target.
        forced_.assign(forced_.size(), false);
        return nlohmann::json{{"ok", true}};
    }
    if (*op != "set" || !request.contains("fan_control")) return std::nullopt;
    if (request.contains("load") || request.contains("ambient"))
        return nlohmann::json{{"error", "set \"fan_control\" on its own"}};
    if (!request["fan_control"].is_boolean()) return nlohmann::json{{"error", "\"fan_control\" must be true or false"}};
    if (options_.driver != Driver::macsmc)
        return nlohmann::json{{"error", "applesmc has no fan_control parameter"}};
    std::lock_guard guard(mutex_);
    fanControl_ = request["fan_control"].get<bool>();
    return nlohmann::json{{"ok", true}, {"fan_control", fanControl_}};
}

void HwmonEmulator::describe(nlohmann::json& state) {
    std::lock_guard guard(mutex_);
    // applesmc has no such parameter: control is always allowed there.
    state["fan_control"] = options_.driver == Driver::applesmc || fanControl_;
    state["driver"] = {{"name", options_.driver == Driver::macsmc ? "macsmc_hwmon" : "applesmc"},
                       {"hwmon", hwmonClassPath()},
                       {"device", hwmonDevice_}};
    // Only macsmc_hwmon keeps a flag per fan; applesmc's manual mode is the SMC's own.
    if (options_.driver == Driver::macsmc) state["driver"]["forced"] = forced_;
}

}  // namespace ventiq::simhwmon
