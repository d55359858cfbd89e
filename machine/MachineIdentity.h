#pragma once
#include <string>
#include <vector>

#include "sensing/SystemInfo.h"

namespace ventiq {

class SysfsRoot;

// What a real Mac says about itself in sysfs: the substitutes of the
// kernel's machine facts behind SystemInfo.
struct MachineIdentity {
    // "MacBookPro15,1", "MacBookPro18,3"; empty when unknown (the generic path).
    std::string model;
    // Where the model came from: "dmi" (Intel), "devicetree" (Apple silicon), or empty.
    std::string source;
    // Apple silicon: the board ("j314s") and chip ("M1 Pro"); the chip is
    // empty for a board outside the table.
    std::string board;
    std::string chip;
    // The firmware's own name of the machine ("Apple MacBook Pro (14-inch,
    // M1 Pro, 2021)"), when it gives one.
    std::string description;

    struct Level {
        std::string name;
        int physicalCores = 0;
        bool operator==(const Level&) const = default;
    };
    // Fastest first; empty when the topology cannot be read.
    std::vector<Level> levels;

    // Apple silicon from the device tree's compatible list, else Intel from
    // the DMI product name; levels from the CPU topology.
    static MachineIdentity read(const SysfsRoot& root);

    // "hw.model", "hw.nperflevels", "hw.perflevelN.name" and ".physicalcpu".
    SystemInfo systemInfo() const;

    bool operator==(const MachineIdentity&) const = default;
};

// Performance levels from devices/system/cpu: CPUs grouped by cpu_capacity
// where every online CPU has one (Apple silicon's clusters), else one level;
// a physical core is a distinct (package, cluster, core) of the online CPUs.
std::vector<MachineIdentity::Level> readPerformanceLevels(const SysfsRoot& root);

// The kernel's CPU list form ("0-9", "0,2-5"); empty for anything malformed
// or naming more than `limit` CPUs.
std::vector<int> parseCPUList(const std::string& text, size_t limit = 4096);

}  // namespace ventiq
