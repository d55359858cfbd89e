/*
 * Works out what a machine is from sysfs and turns that into the hw.* facts that SystemInfo
 * serves. It tries the device tree's compatible list first. Only when that leaves `source` empty
 * does it fall back to the DMI product name. Separately, the online CPU list and each CPU's
 * topology and cpu_capacity files give the performance levels. The helpers only fill fields of the
 * MachineIdentity they are handed. systemInfo then turns those fields into keys, and leaves out
 * any key whose field is empty.
 */
#include "machine/MachineIdentity.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>
#include <tuple>

#include "hwmon/SysfsRoot.h"
#include "machine/AppleBoards.h"

namespace ventiq {
namespace {

// A model identifier or firmware name: printable ASCII, no more than a line.
bool plausibleText(const std::string& text, size_t limit) {
    // Empty text, text over the limit, or any byte outside printable ASCII (0x20..0x7e) fails.
    // That includes a newline, a tab or a non-ASCII byte.
    return !text.empty() && text.size() <= limit &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

std::string trimmedRight(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// Only the first compatible string is looked at. Once it starts with "apple,", `source` is set
// even if the board name then fails the check or is unknown to the table, so read will not try DMI
// afterwards.
void readDeviceTree(const SysfsRoot& root, MachineIdentity& id) {
    const auto compatible = root.readDtStrings("firmware/devicetree/base/compatible");
    if (!compatible || compatible->empty()) return;
    const std::string& first = compatible->front();
    if (!first.starts_with("apple,")) return;
    id.source = "devicetree";
    // Dropping the six characters of "apple," turns "apple,j314s" into "j314s".
    const std::string board = first.substr(6);
    if (plausibleText(board, 32)) id.board = board;
    // The lookup uses the board even when it failed the text check. A board missing from the table
    // leaves model and chip empty.
    if (const auto known = AppleBoards::find(board)) {
        id.model = std::string(known->identifier);
        id.chip = std::string(known->chip);
    }
    // The model property is used only when it holds exactly one string.
    if (const auto model = root.readDtStrings("firmware/devicetree/base/model");
        model && model->size() == 1 && plausibleText(model->front(), 128))
        id.description = model->front();
}

// Trailing spaces are removed before the 64-character check. The vendor is checked before its own
// trim. For example, vendor "Apple Inc." and product "MacBookPro15,1" give the description "Apple
// Inc. MacBookPro15,1".
void readDMI(const SysfsRoot& root, MachineIdentity& id) {
    const auto product = root.readText("class/dmi/id/product_name", 256);
    if (!product) return;
    const std::string name = trimmedRight(*product);
    if (!plausibleText(name, 64)) return;
    id.source = "dmi";
    id.model = name;
    if (const auto vendor = root.readText("class/dmi/id/sys_vendor", 256); vendor && plausibleText(*vendor, 64))
        id.description = trimmedRight(*vendor) + " " + name;
}

// Only a whole, non-negative decimal number is accepted. "", "3a", "-1" and values that overflow
// int all give nullopt.
std::optional<int> parseIndex(std::string_view text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

// Level names as the platform gives them: fastest "Performance", slowest
// "Efficiency"; a level in between (none of the supported chips has one)
// is numbered.
std::string levelName(size_t index, size_t count) {
    // Index 0 is checked first, so a single level is "Performance". With three levels, the middle
    // one (index 1) is named "Performance 2".
    if (index == 0) return "Performance";
    if (index + 1 == count) return "Efficiency";
    return "Performance " + std::to_string(index + 1);
}

}  // namespace

// Example: "0,2-5" splits into "0" and "2-5" and yields 0,2,3,4,5. An empty text, an empty part
// (as from a trailing comma), a reversed range such as "5-2", or a repeated CPU ("1,0-1") all make
// the result empty. The size check runs before a part's CPUs are pushed. So "0-9" with a limit of
// 5 fails at 10 > 5.
std::vector<int> parseCPUList(const std::string& text, size_t limit) {
    std::vector<int> cpus;
    size_t start = 0;
    while (start <= text.size()) {
        // When no comma is left, npos is clamped to the text's end, so the last part runs to the
        // end. start then becomes size+1, which ends the loop.
        const size_t comma = std::min(text.find(',', start), text.size());
        const std::string_view part(text.data() + start, comma - start);
        const size_t dash = part.find('-');
        const auto first = parseIndex(part.substr(0, dash));
        const auto last = dash == std::string_view::npos ? first : parseIndex(part.substr(dash + 1));
        if (!first || !last || *last < *first || cpus.size() + size_t(*last - *first) + 1 > limit) return {};
        for (int cpu = *first; cpu <= *last; ++cpu) cpus.push_back(cpu);
        start = comma + 1;
    }
    std::sort(cpus.begin(), cpus.end());
    if (std::adjacent_find(cpus.begin(), cpus.end()) != cpus.end()) return {};
    return cpus;
}

std::vector<MachineIdentity::Level> readPerformanceLevels(const SysfsRoot& root) {
    const auto online = root.readText("devices/system/cpu/online", 1024);
    if (!online) return {};
    const std::vector<int> cpus = parseCPUList(*online);
    if (cpus.empty()) return {};

    using Core = std::tuple<int64_t, int64_t, int64_t>;
    // Ordering keys with greater<> puts the highest capacity first, which gives the fastest-first
    // order of levels.
    std::map<int64_t, std::set<Core>, std::greater<>> byCapacity;
    bool everyCapacity = true;
    for (int cpu : cpus) {
        const std::string dir = "devices/system/cpu/cpu" + std::to_string(cpu);
        const auto id = [&](const char* name) {
            // A missing id, or one outside -1..2^20, reads as -1. That way such CPUs still compare
            // equal on that field.
            const auto value = root.readInt(dir + "/topology/" + name, -1, 1 << 20);
            return value ? *value : -1;
        };
        int64_t package = id("physical_package_id");
        if (package < 0) package = id("package_id");
        const auto coreId = root.readInt(dir + "/topology/core_id", 0, 1 << 20);
        // Without a core id the CPU can only be counted as a core of its own.
        const Core core{package, id("cluster_id"), coreId ? *coreId : -2 - cpu};
        // A CPU without a capacity between 1 and 1024 is filed under 0 and marks the topology as
        // unsplittable.
        const auto capacity = root.readInt(dir + "/cpu_capacity", 1, 1024);
        everyCapacity = everyCapacity && capacity.ok();
        byCapacity[capacity ? *capacity : 0].insert(core);
    }
    // The sets are merged, so CPUs that share (package, cluster, core) count once. For example, 8
    // SMT threads on 4 cores give one "Performance" level of 4.
    if (!everyCapacity) {
        std::set<Core> all;
        for (const auto& [capacity, cores] : byCapacity) all.insert(cores.begin(), cores.end());
        return {{levelName(0, 1), static_cast<int>(all.size())}};
    }
    std::vector<MachineIdentity::Level> levels;
    size_t index = 0;
    // Example: 8 cores at capacity 1024 and 2 at 512 give [Performance 8, Efficiency 2].
    for (const auto& [capacity, cores] : byCapacity)
        levels.push_back({levelName(index++, byCapacity.size()), static_cast<int>(cores.size())});
    return levels;
}

MachineIdentity MachineIdentity::read(const SysfsRoot& root) {
    MachineIdentity id;
    readDeviceTree(root, id);
    if (id.source.empty()) readDMI(root, id);
    id.levels = readPerformanceLevels(root);
    return id;
}

// With two levels this writes hw.nperflevels = 2, then hw.perflevel0.name/.physicalcpu and
// hw.perflevel1.name/.physicalcpu. An empty model or empty levels add no key.
SystemInfo MachineIdentity::systemInfo() const {
    std::map<std::string, SystemInfo::Value> values;
    if (!model.empty()) values["hw.model"] = model;
    if (!levels.empty()) values["hw.nperflevels"] = static_cast<int>(levels.size());
    for (size_t i = 0; i < levels.size(); ++i) {
        const std::string prefix = "hw.perflevel" + std::to_string(i) + ".";
        values[prefix + "name"] = levels[i].name;
        values[prefix + "physicalcpu"] = levels[i].physicalCores;
    }
    return SystemInfo(std::move(values));
}

}  // namespace ventiq
