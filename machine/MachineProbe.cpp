/*
 * Builds the probe report and renders it. run reports from sysfs when RealMachine::select finds a
 * real machine. Otherwise it asks the simulated machine through an SMC connection, the platform
 * services and the same sensor readers the application uses. Both paths fill the same top-level
 * fields, so text can print either one the same way. The real path reads fan and temperature
 * attributes directly, and matches each temperature's label against the keys driverSensors found.
 * The simulated path copies the sensor list's rows. Nothing is written anywhere.
 */
#include "machine/MachineProbe.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "hwmon/SMCBackend.h"
#include "machine/RealMachine.h"
#include "platform/PlatformServicesClient.h"
#include "sensing/CPUSensorRules.h"
#include "sensing/HIDThermalClient.h"
#include "sensing/HardwareSensorManager.h"
#include "sensing/InternalDrives.h"
#include "sensing/SensorListReader.h"
#include "sensing/SystemInfo.h"
#include "smc/SMCConnection.h"
#include "smc/SMCError.h"

namespace ventiq::MachineProbe {
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// An absent or invalid temperature becomes JSON null. Otherwise the value is rounded to one
// decimal: 61.25 → 612.5 → 613 → 61.3, since std::round rounds halves away from zero.
json celsius(std::optional<double> t) {
    if (!t || !CPUSensorRules::isValidTemp(*t)) return nullptr;
    return std::round(*t * 10) / 10;
}

// The ordered levels win. The counts' byLevel entries are used only when that list is empty, in
// the container's own order. real passes empty counts and simulated passes no levels.
json levelsJson(const CoreCounts& counts, const std::vector<MachineIdentity::Level>& ordered) {
    json levels = json::array();
    if (!ordered.empty()) {
        for (const auto& l : ordered) levels.push_back({{"name", l.name}, {"physicalCores", l.physicalCores}});
    } else {
        for (const auto& [name, cores] : counts.byLevel) levels.push_back({{"name", name}, {"physicalCores", cores}});
    }
    return levels;
}

// Used for RPM values. Anything unreadable or outside 0..1000000 is absent.
std::optional<int64_t> intAt(const SysfsRoot& root, const fs::path& path) {
    const auto v = root.readInt(path, 0, 1000000);
    return v ? std::optional<int64_t>(*v) : std::nullopt;
}

// This checks only the owner-write bit of a regular file under the root, not whether this process
// could write it. Any error getting the status counts as not writable.
bool writable(const SysfsRoot& root, const fs::path& path) {
    std::error_code error;
    const auto status = fs::status(root.path() / path, error);
    return !error && fs::is_regular_file(status) && (status.permissions() & fs::perms::owner_write) != fs::perms::none;
}

// Whether the kernel lets this fan be driven, and in plain words why not.
std::optional<std::string> refusal(const SysfsRoot& root, const HwmonDevice& smc, const std::string& stem) {
    // On macsmc_hwmon, the fan_control module parameter must read true and fanK_target must be
    // writable. On the other driver, fanK_manual must exist and fanK_output must be writable.
    // nullopt means the fan can be driven.
    if (smc.name == "macsmc_hwmon") {
        const auto on = root.readBool("module/macsmc_hwmon/parameters/fan_control");
        if (!on || !*on)
            return "fan control is off in the kernel driver; to turn it on, boot with macsmc_hwmon.fan_control=1 "
                   "(the driver calls this unsafe and the kernel marks itself tainted)";
        if (!writable(root, smc.attributes / (stem + "_target")))
            return "the kernel driver offers no control of this fan (its device-tree node has no mode key)";
        return std::nullopt;
    }
    if (!root.exists(smc.attributes / (stem + "_manual")) || !writable(root, smc.attributes / (stem + "_output")))
        return "the kernel driver offers no manual mode for this fan";
    return std::nullopt;
}

json realFans(const SysfsRoot& root, const HwmonDevice& smc) {
    json fans = json::array();
    // Up to 16 fans are probed by number, and gaps are skipped. The index is k-1, so fan1 becomes
    // index 0. A fan whose _input exists but cannot be read is still listed, with actual null. An
    // unreadable min or max shows as -1.
    for (int k = 1; k <= 16; ++k) {
        const std::string stem = "fan" + std::to_string(k);
        const auto actual = intAt(root, smc.attributes / (stem + "_input"));
        if (!actual && !root.exists(smc.attributes / (stem + "_input"))) continue;
        const auto label = root.readText(smc.attributes / (stem + "_label"), 64);
        json fan = {{"index", k - 1},
                    {"label", label ? *label : stem},
                    {"min", intAt(root, smc.attributes / (stem + "_min")).value_or(-1)},
                    {"max", intAt(root, smc.attributes / (stem + "_max")).value_or(-1)},
                    {"actual", actual ? json(*actual) : json(nullptr)}};
        const auto reason = refusal(root, smc, stem);
        fan["controllable"] = !reason;
        if (reason) fan["reason"] = *reason;
        fans.push_back(std::move(fan));
    }
    return fans;
}

// The SMC driver's temperatures with their keys: applesmc labels each with
// its key; macsmc_hwmon's labels are matched to the device tree's nodes.
json realTemperatures(const SysfsRoot& root, const RealMachine& machine) {
    json temps = json::array();
    // The candidate keys are the singles plus every core group's keys; GPU keys are not among
    // them. A matched key is erased, so two labels cannot both claim it.
    std::vector<SensorProfile::Key> keys = machine.sensors.smc.singles;
    for (const auto& group : machine.sensors.smc.cores) keys.insert(keys.end(), group.keys.begin(), group.keys.end());
    const auto entries = root.entries(machine.smc.attributes);
    std::vector<int> numbers;
    // stoi reads the leading digits of "12_input" and gives 12. A name with no digits after "temp"
    // throws and is skipped. Sorting and removing duplicates makes the order numeric (temp2 before
    // temp10) rather than directory order.
    for (const auto& entry : entries ? *entries : std::vector<std::string>()) {
        if (!entry.starts_with("temp") || !entry.ends_with("_input")) continue;
        try {
            numbers.push_back(std::stoi(entry.substr(4)));
        } catch (const std::exception&) {
        }
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    for (int number : numbers) {
        const std::string stem = "temp" + std::to_string(number);
        const std::string entry = stem + "_input";
        const auto label = root.readText(machine.smc.attributes / (stem + "_label"), 64);
        json key = nullptr;
        // A label matches on the key itself, as applesmc's labels hold the key, or on the key's
        // first name, which holds a device-tree label. With no label, or no match, the key stays
        // null.
        for (auto it = keys.begin(); label && it != keys.end(); ++it)
            if (it->names.front() == *label || it->key == *label) {
                key = it->key;
                keys.erase(it);
                break;
            }
        // The raw value is in millidegrees and limited to ±200000, so 61250 becomes 61.25 °C
        // before rounding.
        const auto raw = root.readInt(machine.smc.attributes / entry, -200000, 200000);
        temps.push_back({{"source", machine.smc.name},
                         {"key", key},
                         {"label", label ? *label : stem},
                         {"celsius", raw ? celsius(double(*raw) / 1000) : json(nullptr)}});
    }
    const auto readings = machine.chips->readAllHID();
    const auto& services = machine.chips->services();
    // The readings and the services are paired by position. The loop stops at the shorter of the
    // two lists.
    for (size_t i = 0; i < services.size() && i < readings.size(); ++i)
        temps.push_back({{"source", services[i].chip},
                         {"device", "/" + services[i].device.generic_string()},
                         {"label", services[i].product},
                         {"celsius", celsius(readings[i].temp)}});
    return temps;
}

// SMC core keys take precedence. Failing those, every CPU core and package service is listed, and
// the device shown is that of the last one listed. With neither, the source is null.
json realCPUSource(const RealMachine& machine) {
    std::vector<std::string> keys;
    for (const auto& group : machine.sensors.smc.cores)
        for (const auto& key : group.keys) keys.push_back(key.key);
    if (!keys.empty()) return {{"kind", "smc"}, {"driver", machine.smc.name}, {"keys", keys}};
    json sensors = json::array();
    std::string device;
    for (const auto& s : machine.chips->services())
        if (s.kind == ChipTemperatures::Kind::cpuCore || s.kind == ChipTemperatures::Kind::cpuPackage) {
            sensors.push_back(s.product);
            device = "/" + s.device.generic_string();
        }
    if (!sensors.empty()) return {{"kind", "chip"}, {"chip", "coretemp"}, {"device", device}, {"sensors", sensors}};
    return nullptr;
}

// The SysfsRoot is built from the same environment settings that select read, so the paths match
// the machine's. board, chip and description are added only when non-empty.
json real(const Environment& environment, const RealMachine& machine) {
    const SysfsRoot root(SMCBackendConfig::fromEnvironment(environment).sysfsRoot);
    const MachineIdentity& id = machine.identity;
    json report = {
        {"backend", machine.smc.name},
        {"device", (root.path() / machine.smc.device).generic_string()},
        {"fans", realFans(root, machine.smc)},
        {"temperatures", realTemperatures(root, machine)},
        {"model", id.model.empty() ? json(nullptr) : json(id.model)},
        {"modelSource", id.source.empty() ? json(nullptr) : json(id.source)},
        {"performanceLevels", levelsJson({}, id.levels)},
        {"cpuTemperatureSource", realCPUSource(machine)},
        {"drives", machine.drives},
    };
    if (!id.board.empty()) report["board"] = id.board;
    if (!id.chip.empty()) report["chip"] = id.chip;
    if (!id.description.empty()) report["description"] = id.description;
    return report;
}

// If SMCError is thrown, smc stays null and the sensor readers below run without the SMC. Fans
// pushed before the throw remain in the list. A fan without a reading is skipped but keeps its
// index i, so indices can have gaps. Every listed fan is marked controllable.
json simulated() {
    const std::string device = SMCConnection::defaultDevicePath();
    std::shared_ptr<const SMCReading> smc;
    json fans = json::array();
    try {
        auto connection = std::make_shared<SMCConnection>(device);
        for (int i = 0; i < connection->fanCount(); ++i)
            if (const auto f = connection->fanReading(i))
                fans.push_back({{"index", i},
                                {"label", "Fan " + std::to_string(i + 1)},
                                {"min", std::lround(f->minRPM)},
                                {"max", std::lround(f->maxRPM)},
                                {"actual", std::lround(f->actual)},
                                {"controllable", true}});
        smc = std::move(connection);
    } catch (const SMCError&) {
    }
    const auto platform = std::make_shared<PlatformServicesClient>();
    const SystemInfo info = SystemInfo::fromPlatform(*platform);
    const CoreCounts counts = CoreCounts::read(info);
    auto hid = std::make_shared<HIDThermalClient>();
    SensorListReader list(smc, hid, info.model(), counts, SensorListReader::driveNamesFrom(platform));
    const auto snapshot = list.read();
    json temps = json::array();
    // Averages are left out. An id such as "smc:TC0P" gives source "smc" and key "TC0P", the four
    // characters after the prefix. "disk:" ids are drives, and everything else counts as HID.
    for (const auto& rows : {snapshot.rows, snapshot.disks})
        for (const auto& row : rows) {
            if (row.isAverage) continue;
            json t = {{"label", row.name}, {"celsius", celsius(row.celsius)}};
            if (row.id.starts_with("smc:")) {
                t["source"] = "smc";
                t["key"] = row.id.substr(4, 4);
            } else {
                t["source"] = row.id.starts_with("disk:") ? "drive" : "hid";
            }
            temps.push_back(std::move(t));
        }
    HardwareSensorManager manager(smc, hid, info.model(), counts);
    const TempSnapshot t = manager.read();
    json cpu = nullptr;
    // A none source gives null. Otherwise the kind is looked up by the Case's integer value in the
    // three names, and the source's own name is added.
    if (t.cpuSource != CPUTempSource::none) {
        static const char* const kinds[] = {"smc", "hidCoreClusters", "hidDie"};
        cpu = {{"kind", kinds[static_cast<int>(CPUTempSource::Case(t.cpuSource))]}, {"name", t.cpuSource.name()}};
    }
    return {
        {"backend", "simulated machine"},
        {"device", device},
        {"fans", std::move(fans)},
        {"temperatures", std::move(temps)},
        {"model", info.model().empty() ? json(nullptr) : json(info.model())},
        {"performanceLevels", levelsJson(counts, {})},
        {"cpuTemperatureSource", std::move(cpu)},
    };
}

// A non-number, including null, prints as an em dash. 61.3 prints as "61.3 °C".
std::string degrees(const json& value) {
    if (!value.is_number()) return "\u2014";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f \u00B0C", value.get<double>());
    return buffer;
}

// Strings print as they are, and numbers through dump (for example 2000, or -1 for an unreadable
// min). Null and anything else print as an em dash.
std::string orDash(const json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number()) return value.dump();
    return "\u2014";
}

}  // namespace

json run(const Environment& environment) {
    if (const auto machine = RealMachine::select(environment)) return real(environment, *machine);
    return simulated();
}

// board, chip and description are printed only when present. Each field read with get<> must exist
// with that type: controllable, the label strings, and reason when a fan is not controllable.
std::string text(const json& r) {
    std::ostringstream out;
    out << "Backend: " << orDash(r["backend"]) << " at " << orDash(r["device"]) << '\n';
    out << "Model: " << orDash(r["model"]);
    if (r.contains("board")) out << " (board " << r["board"].get<std::string>() << ")";
    if (r.contains("chip")) out << ", " << r["chip"].get<std::string>();
    if (r.contains("description")) out << " \u2014 " << r["description"].get<std::string>();
    out << '\n' << "Performance levels:";
    if (r["performanceLevels"].empty()) out << " unknown";
    for (const auto& l : r["performanceLevels"]) out << ' ' << l["name"].get<std::string>() << ' ' << l["physicalCores"];
    out << '\n' << "Fans:" << (r["fans"].empty() ? " none\n" : "\n");
    for (const auto& f : r["fans"]) {
        out << "  " << f["index"] << ' ' << f["label"].get<std::string>() << ": " << orDash(f["actual"]) << " rpm (min "
            << orDash(f["min"]) << ", max " << orDash(f["max"]) << ")";
        if (f["controllable"].get<bool>())
            out << ", can be controlled\n";
        else
            out << ", cannot be controlled: " << f["reason"].get<std::string>() << '\n';
    }
    out << "Temperatures:" << (r["temperatures"].empty() ? " none\n" : "\n");
    for (const auto& t : r["temperatures"]) {
        out << "  ";
        // SMC rows with a matched key show that key. Chip rows carry a device and show their
        // source. Any other row shows only its label.
        if (t.contains("key") && t["key"].is_string()) out << t["key"].get<std::string>() << ' ';
        else if (t.contains("device")) out << t["source"].get<std::string>() << ' ';
        out << t["label"].get<std::string>() << ": " << degrees(t["celsius"]) << '\n';
    }
    out << "CPU temperature: ";
    const json& cpu = r["cpuTemperatureSource"];
    // Only the real report gives an smc source a keys list. The simulated smc source has a name
    // instead, so it falls through to printing its kind.
    if (cpu.is_null()) {
        out << "none (only Auto and Full Speed are offered)\n";
    } else if (cpu["kind"] == "smc" && cpu.contains("keys")) {
        out << "SMC core keys";
        for (const auto& k : cpu["keys"]) out << ' ' << k.get<std::string>();
        out << '\n';
    } else if (cpu["kind"] == "chip") {
        out << cpu["chip"].get<std::string>() << " at " << cpu["device"].get<std::string>() << '\n';
    } else {
        out << cpu["kind"].get<std::string>() << '\n';
    }
    return out.str();
}

}  // namespace ventiq::MachineProbe
