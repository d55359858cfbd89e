/*
 * Exercises the connection that presents hwmon fan and sensor files as SMC keys. Each test builds
 * a fixture sysfs tree and a separate state tree, opens the backend as the programs do, then reads
 * or writes keys and checks both the values and the files the writes land in. Fan keys count from
 * 0 and fan files from 1, so F1Tg writes fan2_target. Forcing goes mode first, then target; each
 * forced fan is recorded in the state tree through ForcedFanStore, which lets a new connection
 * hand it back. The last test covers which backend the environment selects.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "hwmon/ForcedFanStore.h"
#include "hwmon/HwmonSMC.h"
#include "hwmon/SMCBackend.h"
#include "hwmon/tests/MacTrees.h"
#include "platform/Environment.h"
#include "smc/FourCC.h"
#include "smc/SMCError.h"

namespace ventiq {
namespace {

using namespace testing;

const std::string hwmon3 = macsmcDevice + "/hwmon/hwmon3";

// The backend as the programs open it, over a fixture tree.
struct Backend {
    SysfsTree tree;
    SysfsTree state;

    std::unique_ptr<SMCConnection> open() const {
        SMCBackendConfig config;
        config.sysfsRoot = tree.root();
        config.stateDir = state.root();
        // A path in the fixture that nothing creates, so a fallback to a socket reaches none.
        config.defaultSocket = (tree.root() / "no-socket").string();
        return openSMCBackend(config);
    }
    std::set<int> forced() const {
        // The fans the backend has recorded as forced for the macsmc device.
        return *ForcedFanStore(state.root(), macsmcDevice).load();
    }
};

// The SMCError a write fails with, or none.
std::optional<SMCError> writeError(SMCConnection& smc, const std::string& key, const std::vector<uint8_t>& bytes) {
    // Returns the thrown SMCError itself so tests can check its result code and text; nullopt
    // means the write went through.
    try {
        smc.writeValue(key, bytes);
        return std::nullopt;
    } catch (const SMCError& e) {
        return e;
    }
}

// One-byte values for the FxMd mode keys: 1 forces the fan, 0 hands it back.
const std::vector<uint8_t> modeOn{1}, modeOff{0};

TEST(HwmonSMC, MacsmcKeysReadAsTheEngineExpects) {
    Backend b;
    // Fan specs give minimum, maximum, current speed, another value and label; the second fan
    // reads below as index 1, current 2200, minimum 1300, maximum 5500, not forced.
    macsmcTree(b.tree, 3, {{1200, 5000, 2100, 0, "Fan 1"}, {1300, 5500, 2200, 0, "Fan 2"}});
    // Labels decide over order: the files come in another order than the
    // nodes, and the node of a key this SMC lacks has no file at all.
    macsmcSensor(b.tree, 3, "temp1", "temperature-b", "Tp05", "CPU P-core 5", "55500\n");
    macsmcSensor(b.tree, 3, "temp2", "temperature-a", "Tp01", "CPU P-core 1", "-1250\n");
    macsmcSensor(b.tree, 3, "", "temperature-c", "TxxX", "Gone", "");
    // hwmon units are millidegrees, microwatts, millivolts and milliamps: 55500 reads 55.5,
    // 12500000 reads 12.5, 12100 reads 12.1, -1500 reads -1.5.
    macsmcSensor(b.tree, 3, "power1", "power-sys", "PSTR", "System Total", "12500000\n");
    macsmcSensor(b.tree, 3, "in0", "voltage-b", "VP0R", "", "12100\n");
    macsmcSensor(b.tree, 3, "curr1", "current-b", "IP0R", "", "-1500\n");
    // Unlabelled in0/curr1 go to their nodes by order.
    auto smc = b.open();

    EXPECT_EQ(smc->fanCount(), 2);
    const auto fan = smc->fanReading(1);
    ASSERT_TRUE(fan);
    EXPECT_EQ(*fan, (FanReading{1, 2200, 0, 1300, 5500, false}));
    EXPECT_EQ(smc->readValue("F0Ac")->type, "flt ");
    EXPECT_EQ(smc->readValue("F0Md")->type, "ui8 ");

    struct Case {
        const char* key;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"Tp05", 55.5}, {"Tp01", -1.25}, {"PSTR", 12.5}, {"VP0R", 12.1}, {"IP0R", -1.5}, {"TxxX", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto v = smc->readFloat(c.key);
        ASSERT_EQ(v.has_value(), c.value.has_value()) << c.key;
        if (c.value) {
            EXPECT_NEAR(*v, *c.value, 1e-4) << c.key;
        }
    }
    std::vector<std::string> listed;
    // keyName counts up from 0 until it gives nullopt; the list comes back sorted and without
    // TxxX.
    for (uint32_t i = 0;; ++i) {
        const auto name = smc->keyName(i);
        if (!name) break;
        listed.push_back(*name);
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"F0Ac", "F0Md", "F0Mn", "F0Mx", "F0Tg", "F1Ac", "F1Md", "F1Mn", "F1Mx",
                                                "F1Tg", "FNum", "IP0R", "PSTR", "Tp01", "Tp05", "VP0R"}));
}

TEST(HwmonSMC, ApplesmcOldLayoutAndManualFlag) {
    Backend b;
    applesmcTree(b.tree, 10, {{1299, 6199, 2000, 2000, "Left side  "}});
    b.tree.file(applesmcDevice + "/fan1_manual", "1\n");
    b.tree.file(applesmcDevice + "/temp2_input", "30000\n");
    // A label that is no key adds no key for temp2.
    b.tree.file(applesmcDevice + "/temp2_label", "not a key\n");
    auto smc = b.open();
    EXPECT_EQ(smc->fanCount(), 1);
    EXPECT_EQ(smc->fanReading(0)->forced, true);
    EXPECT_DOUBLE_EQ(*smc->readFloat("TC0P"), 41.25);
    // F0Ac F0Md F0Mn F0Mx F0Tg FNum TC0P; the label that is no key is not listed.
    EXPECT_EQ(smc->keyName(6), "TC0P");
    EXPECT_EQ(smc->keyName(7), std::nullopt);
}

TEST(HwmonSMC, HostileFileContentsReadAsAbsent) {
    struct Case {
        const char* name;
        std::string content;
    };
    const Case cases[] = {
        {"text", "fast\n"},          {"negative rpm", "-5\n"},     {"beyond any fan", "100001\n"},
        {"empty", ""},               {"two numbers", "12 13\n"},   {"over the size limit", std::string(5000, '1')},
        {"binary", "\x01\xff\x00"},  {"64-bit overflow", "99999999999999999999999\n"},
    };
    for (const auto& c : cases) {
        Backend b;
        // One fan with default values; only fan1_input and fan1_max get the hostile content ("over
        // the size limit" is 5000 bytes against SysfsRoot's 4096).
        macsmcTree(b.tree, 3, {{}});
        b.tree.file(hwmon3 + "/fan1_input", c.content);
        b.tree.file(hwmon3 + "/fan1_max", c.content);
        auto smc = b.open();
        // F0Ac reads fan1_input and fanReading needs fan1_max, so both fail, while F0Mn reads the
        // untouched fan1_min: a bad file spoils only its own keys.
        EXPECT_FALSE(smc->readValue("F0Ac")) << c.name;
        EXPECT_FALSE(smc->fanReading(0)) << c.name;
        EXPECT_TRUE(smc->readValue("F0Mn")) << c.name;
    }
}

TEST(HwmonSMC, MacsmcForcesAndHandsBackThroughTheTargetFile) {
    Backend b;
    macsmcTree(b.tree, 3, {{1200, 5000}, {1300, 5500}});
    auto smc = b.open();

    EXPECT_EQ(writeError(*smc, "F1Tg", floatBytesLE(3000))->result(), SMCResult::notWritable)
        << "a target before the mode would force the fan unrecorded";
    EXPECT_FALSE(writeError(*smc, "F1Md", modeOn));
    // The record holds 1, the key's fan index, not the file number 2.
    EXPECT_EQ(b.forced(), std::set<int>{1});
    EXPECT_FALSE(writeError(*smc, "F1Tg", floatBytesLE(3000.4f)));
    // 3000.4 lands as the integer 3000.
    EXPECT_EQ(b.tree.read(hwmon3 + "/fan2_target"), "3000");
    EXPECT_EQ(smc->fanReading(1)->forced, true);

    // The range is read again at every write: a lowered maximum holds.
    b.tree.file(hwmon3 + "/fan2_max", "4000\n", 0444);
    // 4001 is above the new maximum of 4000 and 1299 below the minimum of 1300; NaN and infinity
    // are refused as well, and the target keeps 3000.
    for (const float rpm : {4001.0f, 1299.0f, NAN, INFINITY})
        EXPECT_EQ(writeError(*smc, "F1Tg", floatBytesLE(rpm))->result(), SMCResult::badArgument) << rpm;
    EXPECT_EQ(b.tree.read(hwmon3 + "/fan2_target"), "3000");

    EXPECT_FALSE(writeError(*smc, "F1Md", modeOff));
    EXPECT_EQ(b.tree.read(hwmon3 + "/fan2_target"), "0");
    EXPECT_EQ(b.forced(), std::set<int>{});
    EXPECT_EQ(smc->fanReading(1)->forced, false);

    // A fan nobody forced is left alone: its hand-back writes nothing.
    EXPECT_FALSE(writeError(*smc, "F0Md", modeOff));
    // The fixture's "0\n" with its newline is still there; a write by the backend leaves "0"
    // without one.
    EXPECT_EQ(b.tree.read(hwmon3 + "/fan1_target"), "0\n");

    // Minimum, current speed and fan count are read-only keys, and the mode accepts only 0 and 1.
    for (const auto& [key, bytes] : std::vector<std::pair<std::string, std::vector<uint8_t>>>{
             {"F0Mn", floatBytesLE(1)}, {"F0Ac", floatBytesLE(1)}, {"FNum", {1}}})
        EXPECT_EQ(writeError(*smc, key, bytes)->result(), SMCResult::notWritable) << key;
    EXPECT_EQ(writeError(*smc, "F0Md", {2})->result(), SMCResult::badArgument);
}

TEST(HwmonSMC, ARestartedHelperStillHandsBackWhatItForced) {
    Backend b;
    macsmcTree(b.tree, 3, {{}});
    {
        // The first connection is destroyed at the end of the block, as with a helper that exits.
        auto first = b.open();
        ASSERT_FALSE(writeError(*first, "F0Md", modeOn));
        ASSERT_FALSE(writeError(*first, "F0Tg", floatBytesLE(2500)));
    }
    auto second = b.open();
    // The second connection learns from the state tree that fan 0 is forced and can hand it back.
    EXPECT_EQ(second->fanReading(0)->forced, true);
    EXPECT_FALSE(writeError(*second, "F0Md", modeOff));
    EXPECT_EQ(b.tree.read(hwmon3 + "/fan1_target"), "0");
    EXPECT_EQ(b.forced(), std::set<int>{});
}

TEST(HwmonSMC, RefusesControlTheKernelOrTheFanDoesNotAllow) {
    struct Case {
        const char* name;
        std::function<void(const SysfsTree&)> setUp;
        uint8_t result;
        const char* marker;
    };
    // Each refusal leaves no record and fan1_target untouched; the result code and a marker in the
    // text tell the application why.
    const Case cases[] = {
        {"fan_control off", [](const SysfsTree& t) { t.file("module/macsmc_hwmon/parameters/fan_control", "N\n"); },
         SMCResult::fanControlOff, SMCError::fanControlOffMarker},
        {"target file read-only", [](const SysfsTree& t) { t.file(hwmon3 + "/fan1_target", "0\n", 0444); },
         SMCResult::fanControlOff, SMCError::fanControlOffMarker},
        {"minimum reads 0", [](const SysfsTree& t) { t.file(hwmon3 + "/fan1_min", "0\n", 0444); },
         SMCResult::unsafeFan, SMCError::unsafeFanMarker},
    };
    for (const auto& c : cases) {
        Backend b;
        macsmcTree(b.tree, 3, {{}});
        c.setUp(b.tree);
        auto smc = b.open();
        const auto error = writeError(*smc, "F0Md", modeOn);
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->result(), c.result) << c.name;
        EXPECT_NE(error->text().find(c.marker), std::string::npos) << c.name << ": " << error->text();
        EXPECT_EQ(b.forced(), std::set<int>{}) << c.name;
        EXPECT_EQ(b.tree.read(hwmon3 + "/fan1_target"), "0\n") << c.name;
    }

    // Where the mode bits cannot stop root, the kernel's EACCES does; as
    // nobody, a plain 0444 file plays that part.
    Backend b;
    applesmcTree(b.tree, 4, {{}});
    b.tree.file(applesmcDevice + "/fan1_output", "0\n", 0444);
    ::chmod(b.state.root().c_str(), 0777);
    // runUnprivileged gives the lambda's result: true only when the output write fails with
    // fanControlOff.
    EXPECT_TRUE(runUnprivileged([&] {
        auto smc = b.open();
        const auto error = writeError(*smc, "F0Tg", floatBytesLE(2000));
        return error && error->result() == SMCResult::fanControlOff;
    }));
    EXPECT_EQ(b.tree.read(applesmcDevice + "/fan1_output"), "0\n");
}

TEST(HwmonSMC, ApplesmcWritesManualAndOutput) {
    Backend b;
    applesmcTree(b.tree, 4, {{1299, 6199}});
    auto smc = b.open();
    EXPECT_FALSE(writeError(*smc, "F0Md", modeOn));
    EXPECT_FALSE(writeError(*smc, "F0Tg", floatBytesLE(6199)));
    EXPECT_EQ(b.tree.read(applesmcDevice + "/fan1_manual"), "1");
    EXPECT_EQ(b.tree.read(applesmcDevice + "/fan1_output"), "6199");
    // 6200 is one above the maximum of 6199.
    EXPECT_EQ(writeError(*smc, "F0Tg", floatBytesLE(6200))->result(), SMCResult::badArgument);
    EXPECT_FALSE(writeError(*smc, "F0Md", modeOff));
    EXPECT_EQ(b.tree.read(applesmcDevice + "/fan1_manual"), "0");
}

TEST(HwmonSMC, FollowsTheDeviceWhenItIsRenumbered) {
    Backend b;
    macsmcTree(b.tree, 3, {{1200, 5000, 2100}});
    auto smc = b.open();
    ASSERT_DOUBLE_EQ(*smc->readFloat("F0Ac"), 2100);
    // After hwmon3 is gone, the same connection reads 2300 from hwmon5, so it finds the device
    // again rather than keeping the old path.
    b.tree.remove("class/hwmon/hwmon3");
    b.tree.remove(hwmon3);
    macsmcTree(b.tree, 5, {{1200, 5000, 2300}});
    EXPECT_DOUBLE_EQ(*smc->readFloat("F0Ac"), 2300);
}

TEST(SMCBackend, SelectsSimulatorThenHwmonThenSocket) {
    SysfsTree tree;
    macsmcTree(tree, 3, {{}});
    struct Case {
        const char* name;
        std::map<std::string, std::string> env;
        std::string described;
    };
    const std::string sysfs = tree.root().string();
    // Precedence: a non-empty VENTIQ_SMC_DEVICE, then a supported hwmon driver under
    // VENTIQ_SYSFS_ROOT, then the default SMC socket. A root at devices/ has no class/hwmon below
    // it, so no driver is found.
    const Case cases[] = {
        {"simulator wins", {{"VENTIQ_SMC_DEVICE", "/x/smc.sock"}, {"VENTIQ_SYSFS_ROOT", sysfs}},
         "simulated machine at /x/smc.sock"},
        {"hwmon under the root", {{"VENTIQ_SYSFS_ROOT", sysfs}}, "macsmc_hwmon at " + sysfs + "/" + macsmcDevice},
        {"empty simulator variable is unset", {{"VENTIQ_SMC_DEVICE", ""}, {"VENTIQ_SYSFS_ROOT", sysfs}},
         "macsmc_hwmon at " + sysfs + "/" + macsmcDevice},
        {"nothing supported", {{"VENTIQ_SYSFS_ROOT", sysfs + "/devices"}}, "SMC socket /run/ventiq/smc.sock"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describeSMCBackend(SMCBackendConfig::fromEnvironment(MapEnvironment(c.env))), c.described) << c.name;

    // With no driver and a socket path that does not exist, opening throws SMCError.
    auto config = SMCBackendConfig::fromEnvironment(MapEnvironment({{"VENTIQ_SYSFS_ROOT", sysfs + "/devices"}}));
    config.defaultSocket = sysfs + "/none.sock";
    EXPECT_THROW(openSMCBackend(config), SMCError);
}

}  // namespace
}  // namespace ventiq
