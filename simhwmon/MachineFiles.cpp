/*
 * Adds to tree_ the files beside the SMC driver's own that identify the machine and its other
 * temperature sources: device-tree properties, DMI identity, CPU topology, and optional coretemp,
 * NVMe, battery and thermal-zone entries, all taken from the profile's sysfs section. Whether
 * options_.driver is macsmc picks the path layout and decides the fallbacks used where the profile
 * leaves a part out. addMachineFiles calls addCPUTopology, and tree_ rejects a file added twice,
 * so each must run only once per tree.
 */
#include <cmath>

#include "simhwmon/HwmonEmulator.h"

// The files beside the SMC driver that tell what machine this is and what else
// measures its temperatures. An Apple-silicon machine (macsmc) has a device
// tree, an Intel Mac (applesmc) DMI; the chips sit where each kind of machine
// has them.

namespace ventiq::simhwmon {

namespace {

// Kernel CPU list format for CPUs 0 to count-1: a count of 1 gives "0\n" and a count of 10 gives
// "0-9\n". The only caller skips a count of 0.
std::string cpuRange(int count) { return count == 1 ? "0\n" : "0-" + std::to_string(count - 1) + "\n"; }

}  // namespace

void HwmonEmulator::addMachineFiles() {
    const auto& profile = machine_.profile();
    const auto& sysfs = profile.sysfs;
    const bool appleSilicon = options_.driver == Driver::macsmc;

    if (!sysfs.compatible.empty()) {
        std::string list;
        // Each entry keeps its own NUL terminator, so the j314s tree case reads three NUL-ended
        // strings, 43 bytes in all.
        for (const auto& entry : sysfs.compatible) list += entry + '\0';
        tree_.addProperty("firmware/devicetree/base/compatible", list);
    }
    if (!sysfs.dtModel.empty()) tree_.addProperty("firmware/devicetree/base/model", sysfs.dtModel + '\0');

    auto dmi = sysfs.dmi;
    // Only a non-macsmc machine gets a DMI fallback, built from the profile's model. A macsmc
    // profile without DMI gets no class/dmi at all.
    if (dmi.empty() && !appleSilicon) dmi = {{"product_name", profile.model}, {"sys_vendor", "Apple Inc."}};
    if (!dmi.empty()) {
        tree_.addLink("class/dmi/id", "devices/virtual/dmi/id");
        for (const auto& [file, value] : dmi) tree_.addText("devices/virtual/dmi/id/" + file, value + "\n");
    }

    addCPUTopology();

    if (const auto& coretemp = sysfs.coretemp) {
        // Limits are degrees in the profile and millidegrees in the file, rounded: a crit of 100
        // reads "100000\n".
        const auto limit = [](double celsius) { return constantAttribute(std::to_string(std::lround(celsius * 1000)) + "\n"); };
        std::vector<std::pair<std::string, Attribute>> files;
        const auto addTemp = [&](size_t number, const std::string& label, const sim::NodeReading& reading) {
            const std::string prefix = "temp" + std::to_string(number);
            files.emplace_back(prefix + "_label", constantAttribute(label + "\n"));
            files.emplace_back(prefix + "_input", nodeAttribute(reading, 1000));
            files.emplace_back(prefix + "_max", limit(coretemp->max));
            files.emplace_back(prefix + "_crit", limit(coretemp->crit));
        };
        // The package sensor is temp1 and core n is temp n+2, so core 5 reads back as temp7 with
        // the label "Core 5".
        addTemp(1, "Package id 0", coretemp->package);
        for (size_t core = 0; core < coretemp->cores.size(); ++core)
            addTemp(core + 2, "Core " + std::to_string(core), coretemp->cores[core]);
        addChip("devices/platform/coretemp.0", "coretemp", files);
    }

    if (const auto& nvme = sysfs.nvme) {
        // On Apple silicon the controller is a platform device; on Intel a PCI function.
        const std::string device = appleSilicon ? "devices/platform/soc/27bcc0000.nvme"
                                                : "devices/pci0000:00/0000:00:1d.0/0000:02:00.0/nvme/nvme0";
        tree_.addText(device + "/model", nvme->name + "\n");
        addChip(device, "nvme",
                {{"temp1_label", constantAttribute("Composite\n")},
                 {"temp1_input", nodeAttribute(nvme->reading, 1000)}});
    }

    if (const auto& battery = sysfs.battery) {
        // The name under class/power_supply and the device path both depend on the driver. The
        // link points at the device directory where the files are written.
        const std::string name = appleSilicon ? "macsmc-battery" : "BAT0";
        const std::string device = appleSilicon ? "devices/platform/soc/23e400000.smc/macsmc-power/power_supply/" + name
                                                : "devices/LNXSYSTM:00/LNXSYBUS:00/PNP0C0A:00/power_supply/" + name;
        tree_.addLink("class/power_supply/" + name, device);
        tree_.addText(device + "/type", "Battery\n");
        tree_.addText(device + "/present", "1\n");
        tree_.addText(device + "/model_name", battery->name + "\n");
        tree_.addFile(device + "/temp", nodeAttribute(battery->reading, 10));  // tenths of a degree
    }

    // Zones are numbered in profile order, starting from thermal_zone0.
    for (size_t zone = 0; zone < sysfs.thermalZones.size(); ++zone) {
        const std::string name = "thermal_zone" + std::to_string(zone);
        const std::string device = "devices/virtual/thermal/" + name;
        tree_.addLink("class/thermal/" + name, device);
        tree_.addText(device + "/type", sysfs.thermalZones[zone].name + "\n");
        tree_.addFile(device + "/temp", nodeAttribute(sysfs.thermalZones[zone].reading, 1000));
    }
}

void HwmonEmulator::addCPUTopology() {
    const auto& profile = machine_.profile();
    const bool appleSilicon = options_.driver == Driver::macsmc;
    // This is a copy, so the fallbacks below can fill it without changing the profile.
    auto clusters = profile.sysfs.cpus;
    if (clusters.empty()) {
        if (appleSilicon) {
            // Linux numbers the slowest cluster first; each level down runs at half the capacity.
            for (size_t level = profile.perfLevels.size(); level-- > 0;)
                clusters.push_back({profile.perfLevels[level].physicalCPU, 1024 >> std::min<size_t>(level, 4), 1});
        } else {
            // Without clusters in the profile, a non-macsmc machine gets one cluster holding every
            // performance level's cores, at capacity 1024 with two threads per core.
            int cores = 0;
            for (const auto& level : profile.perfLevels) cores += level.physicalCPU;
            clusters.push_back({cores, 1024, 2});
        }
    }

    const std::string base = "devices/system/cpu/";
    int cpu = 0;
    // On macsmc, CPUs are numbered cluster after cluster. core_id restarts at 0 in each cluster,
    // and cluster_id is the cluster's index. Only this branch writes cpu_capacity.
    if (appleSilicon) {
        for (size_t cluster = 0; cluster < clusters.size(); ++cluster) {
            for (int core = 0; core < clusters[cluster].cores; ++core, ++cpu) {
                const std::string dir = base + "cpu" + std::to_string(cpu);
                tree_.addText(dir + "/cpu_capacity", std::to_string(clusters[cluster].capacity) + "\n");
                tree_.addText(dir + "/topology/cluster_id", std::to_string(cluster) + "\n");
                tree_.addText(dir + "/topology/core_id", std::to_string(core) + "\n");
                tree_.addText(dir + "/topology/package_id", "0\n");
                tree_.addText(dir + "/topology/physical_package_id", "0\n");
            }
        }
    } else {
        // Intel numbers every core's first thread before any second thread;
        // the threads of one core share its core_id.
        int cores = 0;
        // Starts at 1 so each core is still listed once even if every cluster gives fewer threads.
        int threads = 1;
        for (const auto& cluster : clusters) {
            cores += cluster.cores;
            threads = std::max(threads, cluster.threads);
        }
        // With 6 cores and 2 threads, cpu0–5 are the first threads and cpu6–11 the second, so cpu7
        // has core_id 1 and online reads "0-11\n".
        for (int thread = 0; thread < threads; ++thread) {
            for (int core = 0; core < cores; ++core, ++cpu) {
                const std::string dir = base + "cpu" + std::to_string(cpu) + "/topology/";
                tree_.addText(dir + "cluster_id", std::to_string(core) + "\n");
                tree_.addText(dir + "core_id", std::to_string(core) + "\n");
                tree_.addText(dir + "package_id", "0\n");
                tree_.addText(dir + "physical_package_id", "0\n");
            }
        }
    }
    // With no CPUs there is no range to write, so online, possible and present are left out.
    if (cpu == 0) return;
    for (const char* file : {"online", "possible", "present"}) tree_.addText(base + file, cpuRange(cpu));
}

}  // namespace ventiq::simhwmon
