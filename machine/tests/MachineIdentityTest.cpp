/*
 * Checks the table of Apple boards and how MachineIdentity reads a machine's model and CPU
 * performance levels from fake sysfs trees built by SysfsTree. The board test requires each board
 * to appear once, maps known boards to their identifier and chip, and rejects near misses. The
 * identity test writes device tree and DMI files and checks model, source, board and chip, plus
 * that systemInfo reports the same model. The topology tests write per-CPU topology and capacity
 * files and compare readPerformanceLevels, and the CoreCounts read back through systemInfo, with
 * the expected levels; parseCPUList is tested on its own for list syntax.
 */
#include <gtest/gtest.h>

#include <set>

#include "hwmon/SysfsRoot.h"
#include "machine/AppleBoards.h"
#include "machine/MachineIdentity.h"
#include "sensing/CoreCounts.h"
#include "testing/SysfsTree.h"

namespace ventiq {
namespace {

using testing::SysfsTree;
using Level = MachineIdentity::Level;

// Device tree path under the sysfs root, prefixed to the file names in the cases below.
const std::string dt = "firmware/devicetree/base/";

TEST(AppleBoards, EveryBoardOnceAndTheKnownMachines) {
    std::set<std::string_view> boards;
    // std::set::insert returns false in .second for a board already seen, so any duplicate fails
    // with its name.
    for (const AppleBoard& b : AppleBoards::all()) EXPECT_TRUE(boards.insert(b.board).second) << b.board;
    const struct {
        const char* board;
        const char* identifier;
        const char* chip;
    } cases[] = {
        {"j274", "Macmini9,1", "M1"},          {"apple,j293", "MacBookPro17,1", "M1"},
        {"j313", "MacBookAir10,1", "M1"},      {"j314s", "MacBookPro18,3", "M1 Pro"},
        {"j316c", "MacBookPro18,2", "M1 Max"}, {"j375d", "Mac13,2", "M1 Ultra"},
        {"j413", "Mac14,2", "M2"},             {"j474s", "Mac14,12", "M2 Pro"},
        {"j414c", "Mac14,5", "M2 Max"},        {"j180d", "Mac14,8", "M2 Ultra"},
    };
    for (const auto& c : cases) {
        const auto found = AppleBoards::find(c.board);
        ASSERT_TRUE(found) << c.board;
        EXPECT_EQ(found->identifier, c.identifier);
        EXPECT_EQ(found->chip, c.chip);
    }
    // Lookups must be exact: an empty string, a bare vendor prefix, an unknown board, wrong case,
    // a trailing space and a chip name all find nothing.
    for (const char* unknown : {"", "apple,", "j999", "J314S", "j314s ", "apple,t6000"})
        EXPECT_FALSE(AppleBoards::find(unknown)) << unknown;
}

TEST(MachineIdentity, ModelFromTheDeviceTreeOrDMI) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        std::string model, source, board, chip;
    };
    using namespace std::string_literals;
    // The s suffix makes std::string literals that keep their embedded NULs, since a device tree
    // compatible property is a NUL-separated list; a compatible value without its final NUL is not
    // used and DMI is read instead.
    const Case cases[] = {
        {"Intel from DMI", {{"class/dmi/id/product_name", "MacBookPro15,1\n"}, {"class/dmi/id/sys_vendor", "Apple Inc.\n"}},
         "MacBookPro15,1", "dmi", "", ""},
        {"known board",
         {{dt + "compatible", "apple,j314s\0apple,t6000\0apple,arm-platform\0"s},
          {dt + "model", "Apple MacBook Pro (14-inch, M1 Pro, 2021)\0"s}},
         "MacBookPro18,3", "devicetree", "j314s", "M1 Pro"},
        {"unknown board: the generic path", {{dt + "compatible", "apple,j999\0apple,t8999\0"s}}, "", "devicetree",
         "j999", ""},
        {"nothing there", {}, "", "", "", ""},
        {"DMI with control bytes", {{"class/dmi/id/product_name", "Mac\x01Book\n"}}, "", "", "", ""},
        {"DMI too long", {{"class/dmi/id/product_name", std::string(300, 'M') + "\n"}}, "", "", "", ""},
        {"compatible without its NUL: not trusted",
         {{dt + "compatible", "apple,j314s"}, {"class/dmi/id/product_name", "MacBookPro15,1\n"}}, "MacBookPro15,1", "dmi",
         "", ""},
        {"a device tree of another vendor", {{dt + "compatible", "raspberrypi,4-model-b\0brcm,bcm2711\0"s}}, "", "", "",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SysfsTree tree;
        // Every case gets a class directory, including the one with no files at all.
        tree.dir("class");
        for (const auto& [path, content] : c.files) tree.file(path, content);
        const auto id = MachineIdentity::read(SysfsRoot(tree.root()));
        EXPECT_EQ(id.model, c.model);
        EXPECT_EQ(id.source, c.source);
        EXPECT_EQ(id.board, c.board);
        EXPECT_EQ(id.chip, c.chip);
        EXPECT_EQ(id.systemInfo().model(), c.model);
    }
}

struct CPU {
    int index;
    int package, cluster, core;
    int capacity;  // 0: no cpu_capacity file
};

// Writes the online list and, for each CPU, its package, cluster and core ids, each with a
// trailing newline; cpu_capacity is written only when capacity is nonzero.
void writeTopology(const SysfsTree& tree, const std::string& online, const std::vector<CPU>& cpus) {
    tree.file("devices/system/cpu/online", online + "\n");
    for (const CPU& c : cpus) {
        const std::string dir = "devices/system/cpu/cpu" + std::to_string(c.index) + "/";
        tree.file(dir + "topology/physical_package_id", std::to_string(c.package) + "\n");
        tree.file(dir + "topology/cluster_id", std::to_string(c.cluster) + "\n");
        tree.file(dir + "topology/core_id", std::to_string(c.core) + "\n");
        if (c.capacity) tree.file(dir + "cpu_capacity", std::to_string(c.capacity) + "\n");
    }
}

TEST(MachineIdentity, CoreCountsFromTheTopology) {
    // M1 Pro: two efficiency cores in cluster 0, eight performance cores in
    // clusters 1 and 2; core ids repeat across clusters.
    std::vector<CPU> m1Pro;
    // CPUs 0 and 1 are cluster 0, cores 0 and 1, capacity 434; CPUs 2 to 5 are cluster 1 and 6 to
    // 9 cluster 2, cores 0 to 3 in each, capacity 1024.
    for (int i = 0; i < 10; ++i) m1Pro.push_back({i, 0, i < 2 ? 0 : i < 6 ? 1 : 2, i < 2 ? i : (i - 2) % 4, i < 2 ? 434 : 1024});
    // Intel, six cores with two threads each.
    std::vector<CPU> intel;
    // Core id i % 6 makes CPUs 0 and 6, 1 and 7 and so on share a core, so twelve CPUs count as
    // six physical cores.
    for (int i = 0; i < 12; ++i) intel.push_back({i, 0, -1, i % 6, 0});
    std::vector<CPU> partly = m1Pro;
    // Removing one CPU's capacity file makes capacities unusable, and the expected result falls
    // back to a single level of all ten cores.
    partly[3].capacity = 0;

    struct Case {
        const char* name;
        std::string online;
        std::vector<CPU> cpus;
        std::vector<Level> levels;
    };
    const Case cases[] = {
        {"Apple silicon by capacity", "0-9", m1Pro, {{"Performance", 8}, {"Efficiency", 2}}},
        {"Intel: one level of physical cores", "0-11", intel, {{"Performance", 6}}},
        {"offline CPUs do not count", "0-1,4-5", m1Pro, {{"Performance", 2}, {"Efficiency", 2}}},
        {"a CPU without capacity: one level", "0-9", partly, {{"Performance", 10}}},
        {"a malformed online list", "0-", m1Pro, {}},
        {"a reversed range", "9-0", m1Pro, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SysfsTree tree;
        writeTopology(tree, c.online, c.cpus);
        const SysfsRoot root(tree.root());
        // "0-1,4-5" keeps CPUs 0 and 1 (capacity 434) and 4 and 5 (1024), giving two cores per
        // level; a malformed or reversed range gives no levels.
        EXPECT_EQ(readPerformanceLevels(root), c.levels);
        // The levels reach the sensors through SystemInfo as the platform's would.
        CoreCounts expected;
        // Expected counts are keyed by level name, e.g. {"Performance": 8, "Efficiency": 2} for
        // the M1 Pro.
        for (const auto& level : c.levels) expected.byLevel[level.name] = level.physicalCores;
        EXPECT_EQ(CoreCounts::read(MachineIdentity::read(root).systemInfo()), expected);
    }
}

TEST(MachineIdentity, CPUListForms) {
    EXPECT_EQ(parseCPUList("0"), (std::vector<int>{0}));
    EXPECT_EQ(parseCPUList("0-3,8,10-11"), (std::vector<int>{0, 1, 2, 3, 8, 10, 11}));
    // Besides syntax errors, a repeated CPU and a range as large as 0-99999 also make the whole
    // list empty.
    for (const char* bad : {"", ",", "0,,1", "a", "-1", "0-1-2", "1,1", "0-99999"})
        EXPECT_TRUE(parseCPUList(bad).empty()) << bad;
}

}  // namespace
}  // namespace ventiq
