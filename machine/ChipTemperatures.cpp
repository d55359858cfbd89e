/*
 * Gathers temperature sources that are not read through the SMC path into services_ and reads them
 * on demand. The constructor walks the discovered hwmon devices, battery power supplies and
 * thermal zones once. Each service gets a unique product name, a directory, an attribute and a
 * divisor. readAllHID reads all of them under mutex_, relocating hwmonN directories that were
 * renumbered. rowSpecs turns the same list into display rows, so the construction order of
 * services_ is the order of both readings and rows.
 */
#include "machine/ChipTemperatures.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "hwmon/HwmonDevice.h"
#include "hwmon/HwmonSMC.h"
#include "sensing/CPUSensorRules.h"

namespace ventiq {
namespace fs = std::filesystem;

namespace {

// tempK_input -> K; anything else is not a temperature input.
std::optional<int> tempIndex(const std::string& entry) {
    // For example, "temp3_input" gives 3. "temp_input" fails the size check (10 ≤ 4 + 6),
    // "temp0_input" and "temp-1_input" fail k < 1, and "temp3a_input" fails end != last.
    constexpr std::string_view prefix = "temp";
    constexpr std::string_view suffix = "_input";
    if (entry.size() <= prefix.size() + suffix.size() || !entry.starts_with(prefix) || !entry.ends_with(suffix))
        return std::nullopt;
    const char* first = entry.data() + prefix.size();
    const char* last = entry.data() + entry.size() - suffix.size();
    int k = 0;
    const auto [end, ec] = std::from_chars(first, last, k);
    if (ec != std::errc() || end != last || k < 1) return std::nullopt;
    return k;
}

// This accepts 1 to 64 printable ASCII characters; tabs, control bytes and non-ASCII bytes are
// refused.
bool printable(const std::string& text) {
    return !text.empty() && text.size() <= 64 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

// Only trailing spaces are stripped; leading ones are kept.
std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::optional<std::string> textAt(const SysfsRoot& root, const fs::path& path) {
    // Up to 256 bytes are read, but printable then accepts at most 64 characters.
    const auto text = root.readText(path, 256);
    if (!text) return std::nullopt;
    std::string value = trimmed(*text);
    if (!printable(value)) return std::nullopt;
    return value;
}

// The SMC drivers are read through the SMC connection; batteries and thermal
// zones register hwmon twins that are read from their own classes instead.
bool readElsewhere(const HwmonDevice& dev) {
    const std::string device = dev.device.generic_string();
    // The power_supply test matches anywhere in the device path, while the thermal test matches
    // only as a prefix.
    return HwmonSMC::kindOf(dev.name) || device.find("/power_supply/") != std::string::npos ||
           device.starts_with("devices/virtual/thermal/");
}

// What one temperature input of a chip is, or nothing for inputs that are
// not shown (an NVMe drive's extra sensors: the composite is the drive's).
std::optional<std::pair<std::string, ChipTemperatures::Kind>> describe(const SysfsRoot& root, const HwmonDevice& dev,
                                                                     int k, const std::optional<std::string>& label) {
    using Kind = ChipTemperatures::Kind;
    if (dev.name == "coretemp" && label) {
        // For example, "Core 0" becomes "CPU Core 0". For "Package id 0", substr keeps " id 0",
        // leading space included, after chipPackagePrefix.
        if (label->starts_with("Core ")) return std::pair{std::string("CPU ") + *label, Kind::cpuCore};
        // Older kernels call the package "Physical id N".
        for (std::string_view word : {"Package", "Physical"})
            if (label->starts_with(word))
                return std::pair{std::string(CPUSensorRules::chipPackagePrefix) + label->substr(word.size()),
                                 Kind::cpuPackage};
    }
    if (dev.name == "nvme") {
        // With labels, only "Composite" is kept; without labels, only temp1 is kept. An unreadable
        // model falls back to "NVMe drive".
        if (label ? *label != "Composite" : k != 1) return std::nullopt;
        return std::pair{textAt(root, dev.device / "model").value_or("NVMe drive"), Kind::drive};
    }
    // A device named x with no label on temp2 becomes "x temp2".
    return std::pair{dev.name + " " + label.value_or("temp" + std::to_string(k)), Kind::other};
}

}  // namespace

ChipTemperatures::ChipTemperatures(SysfsRoot root) : root_(std::move(root)) {
    std::set<std::string> products;
    const auto add = [&](Service service) {
        // Row names and products must be unique; a second chip of the same
        // kind gets a number.
        std::string product = service.product;
        // Two "Battery" services become "Battery" and "Battery 2". If "Battery 2" is already
        // taken, the loop goes on to "Battery 3".
        for (int n = 2; products.contains(product); ++n) product = service.product + " " + std::to_string(n);
        service.product = product;
        products.insert(product);
        services_.push_back(std::move(service));
    };

    for (const HwmonDevice& dev : discoverHwmon(root_)) {
        if (readElsewhere(dev)) continue;
        const auto entries = root_.entries(dev.attributes);
        if (!entries) continue;
        std::vector<int> inputs;
        for (const auto& entry : *entries)
            if (const auto k = tempIndex(entry)) inputs.push_back(*k);
        // Sorting the numbers puts temp10 after temp2, unlike the name order of entries.
        std::sort(inputs.begin(), inputs.end());
        // Every device is recorded here, even one with no temperature inputs, so hwmonDirectory
        // can find it later.
        hwmonOf_.emplace_back(dev.device, dev.hwmon);
        for (int k : inputs) {
            const std::string stem = "temp" + std::to_string(k);
            const auto label = textAt(root_, dev.attributes / (stem + "_label"));
            const auto what = describe(root_, dev, k, label);
            if (!what) continue;
            // When the attributes are in hwmonN, the device path is stored and hwmonN is
            // re-resolved at read time, because its number can change. Otherwise the attribute
            // directory is stored directly. The divisor 1000 turns millidegrees into degrees.
            const bool inHwmon = dev.attributes == dev.hwmon;
            add({what->first, what->second, inHwmon ? dev.device : dev.attributes, stem + "_input", inHwmon, 1000,
                 dev.name});
        }
    }

    if (const auto supplies = root_.entries("class/power_supply"))
        for (const auto& name : *supplies) {
            const auto dir = root_.resolve(fs::path("class/power_supply") / name);
            // Only a power supply of type "Battery" with a temp attribute is kept. Its divisor of
            // 10 turns 315 into 31.5.
            if (!dir || textAt(root_, *dir / "type") != "Battery" || !root_.exists(*dir / "temp")) continue;
            add({"Battery", Kind::battery, *dir, "temp", false, 10, "power_supply"});
        }

    if (const auto zones = root_.entries("class/thermal"))
        for (const auto& name : *zones) {
            // Only thermal_zone entries count, and each zone's type text becomes its product;
            // repeated types get numbered by add.
            if (!name.starts_with("thermal_zone")) continue;
            const auto dir = root_.resolve(fs::path("class/thermal") / name);
            if (!dir) continue;
            const auto type = textAt(root_, *dir / "type");
            if (!type) continue;
            add({*type, Kind::other, *dir, "temp", false, 1000, "thermal"});
        }
}

fs::path ChipTemperatures::hwmonDirectory(const fs::path& device) {
    const auto it = std::find_if(hwmonOf_.begin(), hwmonOf_.end(), [&](const auto& p) { return p.first == device; });
    // The recorded directory is used while it still exists.
    if (it != hwmonOf_.end() && root_.exists(it->second)) return it->second;
    // Renumbered (the driver was reloaded): the device keeps its path and
    // holds its new hwmonN.
    fs::path found;
    // The first hwmon* entry in name order is taken. When none exists, an empty path is returned.
    if (const auto entries = root_.entries(device / "hwmon"))
        for (const auto& entry : *entries)
            if (entry.starts_with("hwmon")) {
                found = device / "hwmon" / entry;
                break;
            }
    // The cache is overwritten with the result, even an empty one; a device never recorded is not
    // added.
    if (it != hwmonOf_.end()) it->second = found;
    return found;
}

std::vector<HIDReading> ChipTemperatures::readAllHID() {
    // The lock also covers the hwmonOf_ updates that hwmonDirectory makes during the loop.
    const std::lock_guard lock(mutex_);
    std::vector<HIDReading> readings;
    readings.reserve(services_.size());
    for (const Service& s : services_) {
        const fs::path path = s.inHwmon ? hwmonDirectory(s.device) / s.attribute : s.device / s.attribute;
        const auto raw = root_.readInt(path, -rawLimit, rawLimit);
        std::optional<double> temp;
        // For example, 41250 with divisor 1000 gives 41.25. A value that isValidTemp rejects is
        // dropped to no value.
        if (raw) temp = static_cast<double>(*raw) / s.divisor;
        if (temp && !CPUSensorRules::isValidTemp(*temp)) temp.reset();
        // Every service answers, with no value when it has none, so that its
        // row keeps its place in the list.
        readings.push_back({s.product, temp});
    }
    return readings;
}

std::vector<HIDRowSpec> ChipTemperatures::rowSpecs() const {
    std::vector<HIDRowSpec> rows;
    std::vector<std::string> cores;
    for (const Service& s : services_) {
        // Drives still get readings from readAllHID but no row of their own.
        if (s.kind == Kind::drive) continue;
        const bool cpu = s.kind == Kind::cpuCore || s.kind == Kind::cpuPackage;
        if (s.kind == Kind::cpuCore) cores.push_back(s.product);
        // The row id is the stored directory, a colon and the attribute. Each row reduces only its
        // own product.
        rows.push_back({s.device.generic_string() + ":" + s.attribute, {s.product}, s.product,
                        cpu ? SensorIcon::cpu : SensorIcon::none, HIDRowSpec::Reduce::max, false});
    }
    // The average row appears only with at least two cores, and averages over their product names.
    if (cores.size() > 1)
        rows.push_back({"cpu-cores", cores, "CPU Cores Average", SensorIcon::cpu, HIDRowSpec::Reduce::average, true});
    return rows;
}

}  // namespace ventiq
