/*
 * Checks that discoverHwmon and findHwmonByDevice read a sysfs fixture laid out as the kernel does
 * it: each class/hwmon entry is a symlink into devices, and a chip's name file sits either in its
 * hwmon directory or on its parent device. The helpers build both layouts with relative links, so
 * SysfsRoot resolves them inside the fixture root.
 */
#include <gtest/gtest.h>

#include "hwmon/HwmonDevice.h"
#include "testing/SysfsTree.h"

namespace ventiq {
namespace {

using testing::SysfsTree;

const char* kMacsmcDevice = "devices/platform/soc/23e400000.smc/macsmc-hwmon";
const char* kApplesmcDevice = "devices/platform/applesmc.768";

void addMacsmc(const SysfsTree& tree, int n) {
    const std::string hw = std::string(kMacsmcDevice) + "/hwmon/hwmon" + std::to_string(n);
    tree.file(hw + "/name", "macsmc_hwmon\n");
    // The device link climbs three levels from hwmonN to the macsmc-hwmon directory, so resolving
    // it gives kMacsmcDevice.
    tree.link(hw + "/device", "../../../macsmc-hwmon");
    tree.link("class/hwmon/hwmon" + std::to_string(n),
              "../../devices/platform/soc/23e400000.smc/macsmc-hwmon/hwmon/hwmon" + std::to_string(n));
}

// The older registration: the name and attributes sit on the platform device.
void addApplesmc(const SysfsTree& tree, int n) {
    const std::string hw = std::string(kApplesmcDevice) + "/hwmon/hwmon" + std::to_string(n);
    // Only the platform device gets a name file, so discovery has to look past the hwmon directory
    // to name this chip.
    tree.file(std::string(kApplesmcDevice) + "/name", "applesmc\n");
    tree.link(hw + "/device", "../../../applesmc.768");
    tree.link("class/hwmon/hwmon" + std::to_string(n),
              "../../devices/platform/applesmc.768/hwmon/hwmon" + std::to_string(n));
}

TEST(HwmonDiscovery, FindsBothLayoutsByResolvedDevice) {
    SysfsTree tree;
    addMacsmc(tree, 3);
    addApplesmc(tree, 10);
    // A virtual sensor with no parent device names its own directory.
    tree.file("devices/virtual/thermal/thermal_zone0/hwmon1/name", "acpitz\n");
    tree.link("class/hwmon/hwmon1", "../../devices/virtual/thermal/thermal_zone0/hwmon1");

    // The entries are hwmon1, hwmon3 and hwmon10; sorted as text, hwmon10 would come second, so
    // the expected order 1, 3, 10 checks a numeric sort.
    const auto found = discoverHwmon(SysfsRoot(tree.root()));
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].name, "acpitz");
    // With no device link to follow, the device is the hwmon directory itself.
    EXPECT_EQ(found[0].device, found[0].hwmon);

    EXPECT_EQ(found[1].number, 3);
    EXPECT_EQ(found[1].name, "macsmc_hwmon");
    EXPECT_EQ(found[1].device, kMacsmcDevice);
    EXPECT_EQ(found[1].hwmon, std::string(kMacsmcDevice) + "/hwmon/hwmon3");
    EXPECT_EQ(found[1].attributes, found[1].hwmon);

    EXPECT_EQ(found[2].number, 10);  // numeric order, not text order
    EXPECT_EQ(found[2].name, "applesmc");
    EXPECT_EQ(found[2].device, kApplesmcDevice);
    EXPECT_EQ(found[2].attributes, kApplesmcDevice);
}

TEST(HwmonDiscovery, RenumberedDeviceIsFoundByItsPath) {
    SysfsTree tree;
    addMacsmc(tree, 3);
    const SysfsRoot root(tree.root());
    ASSERT_EQ(findHwmonByDevice(root, kMacsmcDevice)->number, 3);

    // Both the class link and the hwmon directory go before the same device comes back as hwmon5;
    // the same root object then finds the new number, so nothing from the first lookup is kept.
    tree.remove("class/hwmon/hwmon3");
    tree.remove(std::string(kMacsmcDevice) + "/hwmon/hwmon3");
    addMacsmc(tree, 5);
    const auto again = findHwmonByDevice(root, kMacsmcDevice);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->number, 5);
    EXPECT_EQ(again->attributes, std::string(kMacsmcDevice) + "/hwmon/hwmon5");
    EXPECT_FALSE(findHwmonByDevice(root, kApplesmcDevice));
}

TEST(HwmonDiscovery, SkipsBrokenAndHostileEntries) {
    SysfsTree tree;
    addMacsmc(tree, 3);
    struct Case {
        const char* name;
        std::string entry;
        std::string target;   // relative to class/hwmon
        std::string nameFile; // written in the target directory when it is inside the tree
    };
    const Case cases[] = {
        {"dangling link", "hwmon4", "../../devices/gone/hwmon4", ""},
        {"link out of the root", "hwmon5", "../../../../../../../../tmp", ""},
        {"no name anywhere", "hwmon6", "../../devices/x/hwmon6", ""},
        {"name with a path in it", "hwmon7", "../../devices/y/hwmon7", "../../etc\n"},
        {"name that is not one line", "hwmon8", "../../devices/z/hwmon8", "a\nb\n"},
        {"not an hwmon entry", "hwmonX", "../../devices/w/hwmonX", "w\n"},
    };
    for (const auto& c : cases) {
        // Targets are relative to class/hwmon, so dropping "../../" gives the path under the
        // fixture root; for the out-of-root case what is left still starts with "../".
        const std::string inTree = c.target.substr(std::string("../../").size());
        // Directories are made only for targets under devices/, except devices/gone, which stays
        // absent so its link dangles.
        if (inTree.rfind("devices/gone", 0) != 0 && inTree.rfind("devices/", 0) == 0) {
            tree.dir(inTree);
            if (!c.nameFile.empty()) tree.file(inTree + "/name", c.nameFile);
        }
        tree.link("class/hwmon/" + c.entry, c.target);
    }
    const auto found = discoverHwmon(SysfsRoot(tree.root()));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "macsmc_hwmon");
}

}  // namespace
}  // namespace ventiq
