/*
 * Builds fake sysfs trees and checks ChipTemperatures and RealMachine::open against them. The
 * tests cover which temperature services are found and what each reads, and that a chip renumbered
 * by a driver reload is read again through its device. They also cover how the SMC driver's keys
 * and labels become sensor lists on Intel and on Apple silicon, and that a tree without a
 * supported driver gives no machine. The hwmon and temp helpers lay out directories in the
 * kernel's shape, so each test states only what differs.
 */
#include <gtest/gtest.h>

#include "hwmon/SysfsRoot.h"
#include "machine/RealMachine.h"
#include "testing/SysfsTree.h"

namespace ventiq {
namespace {

using testing::SysfsTree;
using namespace std::string_literals;

const std::string coretemp = "devices/platform/coretemp.0";
const std::string nvme = "devices/pci0000:00/0000:00:1d.0/0000:02:00.0/nvme/nvme0";
const std::string applesmc = "devices/platform/applesmc.768";

// Creates device/hwmon/hwmonN with its name, a device link two levels back up to the device, and
// the class/hwmon/hwmonN link through which the chip is found.
void hwmon(const SysfsTree& tree, const std::string& device, int n, const std::string& name) {
    const std::string dir = device + "/hwmon/hwmon" + std::to_string(n);
    tree.file(dir + "/name", name + "\n");
    tree.link(dir + "/device", "../..");
    tree.link("class/hwmon/hwmon" + std::to_string(n), "../../" + dir);
}

// An empty label writes no _label file, as for the battery's hwmon twin.
void temp(const SysfsTree& tree, const std::string& dir, int k, const std::string& label, const std::string& value) {
    if (!label.empty()) tree.file(dir + "/temp" + std::to_string(k) + "_label", label + "\n");
    tree.file(dir + "/temp" + std::to_string(k) + "_input", value);
}

// An Intel Mac: applesmc (left to the SMC connection), coretemp with a value
// that is not a number and one out of range, an NVMe drive, a battery, a
// thermal zone, and the zone's and the battery's hwmon twins.
void intelMac(const SysfsTree& tree, int coretempNumber = 2) {
    // applesmc's name and temperature files sit in the device directory itself. Its hwmon0 holds
    // only the link back to the device.
    tree.file(applesmc + "/name", "applesmc\n");
    tree.link(applesmc + "/hwmon/hwmon0/device", "../../../applesmc.768");
    tree.link("class/hwmon/hwmon0", "../../" + applesmc + "/hwmon/hwmon0");
    temp(tree, applesmc, 1, "TC0P", "61250\n");
    temp(tree, applesmc, 2, "Tp0P", "45000\n");

    hwmon(tree, coretemp, coretempNumber, "coretemp");
    const std::string ct = coretemp + "/hwmon/hwmon" + std::to_string(coretempNumber);
    temp(tree, ct, 1, "Package id 0", "55000\n");
    temp(tree, ct, 2, "Core 0", "50000\n");
    // "hot" is not a number and 130000 is not accepted as a core temperature. intelReadings
    // expects both of these cores to have no reading.
    temp(tree, ct, 3, "Core 1", "hot\n");
    temp(tree, ct, 4, "Core 2", "130000\n");

    hwmon(tree, nvme, 4, "nvme");
    // The model's trailing padding does not reach the product name "APPLE SSD AP0512M". The drive
    // gives one reading, 38.85, from its first attribute.
    tree.file(nvme + "/model", "APPLE SSD AP0512M                       \n");
    temp(tree, nvme + "/hwmon/hwmon4", 1, "Composite", "38850\n");
    temp(tree, nvme + "/hwmon/hwmon4", 2, "Sensor 1", "40000\n");

    const std::string bat = "devices/platform/APP0001:00/power_supply/BAT0";
    tree.file(bat + "/type", "Battery\n");
    // A battery's temp is in tenths of a degree, so 301 reads as 30.1. Its hwmon5 twin adds no
    // second service.
    tree.file(bat + "/temp", "301\n");
    tree.link("class/power_supply/BAT0", "../../" + bat);
    hwmon(tree, bat, 5, "BAT0");
    temp(tree, bat + "/hwmon/hwmon5", 1, "", "30100\n");
    // The Mains supply is not a battery and adds no service.
    const std::string ac = "devices/platform/APP0001:00/power_supply/ADP1";
    tree.file(ac + "/type", "Mains\n");
    tree.link("class/power_supply/ADP1", "../../" + ac);

    const std::string zone = "devices/virtual/thermal/thermal_zone0";
    tree.file(zone + "/type", "x86_pkg_temp\n");
    tree.file(zone + "/temp", "56000\n");
    tree.link("class/thermal/thermal_zone0", "../../" + zone);
    // A zone without a temp file is still a service; its reading is absent.
    const std::string empty = "devices/virtual/thermal/thermal_zone1";
    tree.file(empty + "/type", "acpitz\n");
    tree.link("class/thermal/thermal_zone1", "../../" + empty);
    tree.file(zone + "/hwmon1/name", "x86_pkg_temp\n");
    tree.file(zone + "/hwmon1/temp1_input", "56000\n");
    tree.link("class/hwmon/hwmon1", "../../" + zone + "/hwmon1");
}

// Expected order: the coretemp package and cores, then the drive, the battery and the zones.
const std::vector<HIDReading> intelReadings = {
    {"CPU Package id 0", 55},      {"CPU Core 0", 50},        {"CPU Core 1", std::nullopt},
    {"CPU Core 2", std::nullopt},  {"APPLE SSD AP0512M", 38.85}, {"Battery", 30.1},
    {"x86_pkg_temp", 56},          {"acpitz", std::nullopt},
};

// Eight services in total. The rows drop the drive and end with the cores' average.
TEST(ChipTemperatures, EveryChipBesideTheSMCOnceWithUntrustedReadingsAbsent) {
    SysfsTree tree;
    intelMac(tree);
    ChipTemperatures chips{SysfsRoot(tree.root())};
    EXPECT_EQ(chips.readAllHID(), intelReadings);
    EXPECT_EQ(chips.serviceCount(), 8);

    // Rows: every service but the drive (the drive section shows it), and the cores' average.
    std::vector<std::string> names;
    for (const auto& row : chips.rowSpecs()) names.push_back(row.name);
    EXPECT_EQ(names, (std::vector<std::string>{"CPU Package id 0", "CPU Core 0", "CPU Core 1", "CPU Core 2", "Battery",
                                               "x86_pkg_temp", "acpitz", "CPU Cores Average"}));
}

// After the reload, hwmon2 is gone and the same device has hwmon7. A reader built before the
// reload must follow the device to the new directory: 57000 reads as 57.
TEST(ChipTemperatures, AChipRenumberedByAReloadIsFoundByItsDevice) {
    SysfsTree tree;
    intelMac(tree, 2);
    ChipTemperatures chips{SysfsRoot(tree.root())};
    const auto rowsBefore = chips.rowSpecs();

    // rmmod + modprobe: the same device comes back as hwmon7.
    tree.remove("class/hwmon/hwmon2");
    tree.remove(coretemp + "/hwmon/hwmon2");
    hwmon(tree, coretemp, 7, "coretemp");
    const std::string ct = coretemp + "/hwmon/hwmon7";
    temp(tree, ct, 1, "Package id 0", "57000\n");
    temp(tree, ct, 2, "Core 0", "52000\n");
    temp(tree, ct, 3, "Core 1", "hot\n");
    temp(tree, ct, 4, "Core 2", "130000\n");

    const auto after = chips.readAllHID();
    EXPECT_EQ(after[0], (HIDReading{"CPU Package id 0", 57}));
    EXPECT_EQ(after[1], (HIDReading{"CPU Core 0", 52}));
    // A reader built after the reload names the same rows.
    EXPECT_EQ(ChipTemperatures(SysfsRoot(tree.root())).rowSpecs(), rowsBefore);
}

// On Intel both label-file keys become singles and no key counts as a core. A CPU temperature is
// still expected, which here can only come through the coretemp chip's rows.
TEST(RealMachine, TheSMCDriversKeysWithTheirLabels) {
    SysfsTree tree;
    intelMac(tree);
    const auto intel = RealMachine::open(SysfsRoot(tree.root()));
    ASSERT_TRUE(intel);
    EXPECT_EQ(intel->smc.name, "applesmc");
    EXPECT_EQ(intel->sensors.smc.singles,
              (std::vector<SensorProfile::Key>{{"TC0P", {"TC0P"}, SensorIcon::none}, {"Tp0P", {"Tp0P"}, SensorIcon::none}}));
    EXPECT_TRUE(intel->sensors.smc.cores.empty());
    EXPECT_TRUE(intel->sensors.hasCPUTemperature());

    // Apple silicon: keys and labels from the device tree's nodes; a node
    // without a label shows its key, one with a broken key is left out.
    SysfsTree as;
    const std::string dev = "devices/platform/soc/23e400000.smc/macsmc-hwmon";
    const std::string node = "firmware/devicetree/base/soc/smc@23e400000/hwmon";
    hwmon(as, dev, 3, "macsmc_hwmon");
    // The five "../" steps climb from the hwmon device directory back to the tree's root, so
    // of_node resolves to the device-tree node.
    as.link(dev + "/of_node", "../../../../../" + node);
    // The "\0"s literals keep the terminating NUL that device-tree string properties carry.
    as.file(node + "/temperature-Tp01/apple,key-id", "Tp01\0"s);
    as.file(node + "/temperature-Tp01/label", "CPU P-core 1\0"s);
    as.file(node + "/temperature-TH0x/apple,key-id", "TH0x\0"s);
    as.file(node + "/temperature-TH0x/label", "NAND Flash Temperature\0"s);
    as.file(node + "/temperature-TW0P/apple,key-id", "TW0P\0"s);
    // The oversized key is rejected. The fan node is ignored because its name does not start with
    // "temperature". TW0P has no label and shows its key.
    as.file(node + "/temperature-bad/apple,key-id", "TOOLONG\0"s);
    as.file(node + "/fan-0/apple,key-id", "F0Ac\0"s);
    const auto silicon = RealMachine::open(SysfsRoot(as.root()));
    ASSERT_TRUE(silicon);
    EXPECT_EQ(silicon->sensors.smc.singles,
              (std::vector<SensorProfile::Key>{{"TH0x", {"NAND Flash Temperature"}, SensorIcon::none},
                                               {"TW0P", {"TW0P"}, SensorIcon::none}}));
    // Only Tp01 is classed as a core key, with its device-tree label as its name.
    ASSERT_EQ(silicon->sensors.smc.cores.size(), 1u);
    EXPECT_EQ(silicon->sensors.smc.cores[0].keys,
              (std::vector<SensorProfile::Key>{{"Tp01", {"CPU P-core 1"}, SensorIcon::cpu}}));

    // The same machine whose device tree lists no core key has no CPU temperature.
    as.remove(node + "/temperature-Tp01");
    EXPECT_FALSE(RealMachine::open(SysfsRoot(as.root()))->sensors.hasCPUTemperature());

    // A class/hwmon with no devices means no supported driver, so open gives nothing.
    SysfsTree none;
    none.dir("class/hwmon");
    EXPECT_FALSE(RealMachine::open(SysfsRoot(none.root())));
}

}  // namespace
}  // namespace ventiq
