/*
 * Builds small sysfs layouts in a SysfsTree for tests, with paths relative to the tree's root.
 * macsmcTree builds a macsmc_hwmon device: its hwmonN directory, a class link, device-tree nodes
 * and the module parameter. applesmcTree builds an applesmc device whose attributes sit on the
 * platform device itself. macsmcSensor writes under the same hwmonN path as macsmcTree but creates
 * no name or links, so a sensor joins a device only when both calls get the same number. Symlink
 * targets are relative to each link's own directory, so they resolve inside the tree.
 */
#pragma once
// Small sysfs trees shaped like the two Mac SMC drivers publish them.
#include <string>
#include <vector>

#include "testing/SysfsTree.h"

namespace ventiq::testing {

inline const std::string macsmcDevice = "devices/platform/soc/23e400000.smc/macsmc-hwmon";
inline const std::string macsmcNode = "firmware/devicetree/base/soc/smc@23e400000/hwmon";
inline const std::string applesmcDevice = "devices/platform/applesmc.768";

// Each value is written as a decimal line; a target of 0 is written literally as "0".
struct TreeFan {
    int min = 1200, max = 5000, input = 2000, target = 0;
    std::string label = "Fan";
};

// Device-tree string properties end in a NUL, which std::string(1, '\0') appends. Concatenating a
// "\0" literal would add nothing, because a C string stops at its NUL. For example, "Fan" becomes
// 4 bytes.
inline std::string dtString(const std::string& s) { return s + std::string(1, '\0'); }

// macsmc_hwmon as hwmonN, with a device-tree node per fan (with a mode key)
// and per sensor; fan_control on.
inline void macsmcTree(const SysfsTree& tree, int number, const std::vector<TreeFan>& fans) {
    const std::string hw = macsmcDevice + "/hwmon/hwmon" + std::to_string(number);
    tree.file(hw + "/name", "macsmc_hwmon\n");
    // The link sits in .../macsmc-hwmon/hwmon/hwmonN. Three ".." climb to 23e400000.smc, then
    // "macsmc-hwmon" names macsmcDevice again.
    tree.link(hw + "/device", "../../../macsmc-hwmon");
    // macsmcDevice has five path components, so five ".." reach the tree root and the rest spells
    // out macsmcNode.
    tree.link(macsmcDevice + "/of_node", "../../../../../firmware/devicetree/base/soc/smc@23e400000/hwmon");
    // The link lives in class/hwmon, so two ".." reach the root before the hwmonN path.
    tree.link("class/hwmon/hwmon" + std::to_string(number), "../../" + hw);
    tree.file(macsmcNode + "/compatible", dtString("apple,smc-hwmon"));
    // "Y\n" is the boolean form SysfsRoot::readBool accepts for a module parameter.
    tree.file("module/macsmc_hwmon/parameters/fan_control", "Y\n", 0444);
    for (size_t i = 0; i < fans.size(); ++i) {
        // sysfs numbers fans from 1 but the key and node from 0. For i = 0 this gives fan1_*
        // files, key "F0" and node fan-0.
        const std::string k = std::to_string(i + 1), f = hw + "/fan" + k, key = "F" + std::to_string(i);
        tree.file(f + "_input", std::to_string(fans[i].input) + "\n", 0444);
        tree.file(f + "_min", std::to_string(fans[i].min) + "\n", 0444);
        tree.file(f + "_max", std::to_string(fans[i].max) + "\n", 0444);
        // Of the macsmc fan files only _target is writable (0644).
        tree.file(f + "_target", std::to_string(fans[i].target) + "\n", 0644);
        tree.file(f + "_label", fans[i].label + "\n", 0444);
        const std::string node = macsmcNode + "/fan-" + std::to_string(i);
        // The key-id and fan-mode properties are the key plus a suffix, "F0Ac" and "F0Md" for the
        // first fan.
        tree.file(node + "/apple,key-id", dtString(key + "Ac"));
        tree.file(node + "/label", dtString(fans[i].label));
        tree.file(node + "/apple,fan-mode", dtString(key + "Md"));
    }
}

// One macsmc sensor: the hwmon files and, when key is not empty, its node.
inline void macsmcSensor(const SysfsTree& tree, int number, const std::string& file, const std::string& node,
                         const std::string& key, const std::string& label, const std::string& value) {
    const std::string hw = macsmcDevice + "/hwmon/hwmon" + std::to_string(number);
    // value is written as given, so the caller supplies any trailing newline.
    tree.file(hw + "/" + file + "_input", value, 0444);
    if (!label.empty()) tree.file(hw + "/" + file + "_label", label + "\n", 0444);
    // The node is gated on node, not on key. With a node and an empty key, key-id holds only the
    // terminating NUL.
    if (!node.empty()) {
        tree.file(macsmcNode + "/" + node + "/apple,key-id", dtString(key));
        if (!label.empty()) tree.file(macsmcNode + "/" + node + "/label", dtString(label));
    }
}

// applesmc in its older registration: name and attributes on the platform device.
inline void applesmcTree(const SysfsTree& tree, int number, const std::vector<TreeFan>& fans) {
    const std::string hw = applesmcDevice + "/hwmon/hwmon" + std::to_string(number);
    // In this layout the hwmonN directory gets only its device link; name and all attributes sit
    // on applesmc.768.
    tree.file(applesmcDevice + "/name", "applesmc\n");
    // From .../applesmc.768/hwmon/hwmonN, three ".." reach devices/platform, then applesmc.768.
    tree.link(hw + "/device", "../../../applesmc.768");
    tree.link("class/hwmon/hwmon" + std::to_string(number), "../../" + hw);
    for (size_t i = 0; i < fans.size(); ++i) {
        const std::string f = applesmcDevice + "/fan" + std::to_string(i + 1);
        tree.file(f + "_input", std::to_string(fans[i].input) + "\n", 0444);
        // Unlike macsmc, _min, _output and _manual are writable here, and the fan's target goes
        // into _output.
        tree.file(f + "_min", std::to_string(fans[i].min) + "\n", 0644);
        tree.file(f + "_max", std::to_string(fans[i].max) + "\n", 0444);
        tree.file(f + "_output", std::to_string(fans[i].target) + "\n", 0644);
        tree.file(f + "_manual", "0\n", 0644);
        tree.file(f + "_label", fans[i].label + "\n", 0444);
    }
    // One fixed temperature sensor in millidegrees, labelled with an SMC key.
    tree.file(applesmcDevice + "/temp1_input", "41250\n", 0444);
    tree.file(applesmcDevice + "/temp1_label", "TC0P\n", 0444);
}

}  // namespace ventiq::testing
