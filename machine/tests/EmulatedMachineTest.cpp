// The machine readers, the probe and the engine's CPU rules on the emulated
// kernel drivers (ventiq-smcsim --hwmon, served through FUSE): an Intel
// MacBook Pro with applesmc and coretemp, a 14-inch M1 Pro with macsmc_hwmon,
// and the same M1 Pro whose device tree lists no CPU keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine/FanController.h"
#include "hwmon/SMCBackend.h"
#include "machine/MachineProbe.h"
#include "machine/RealMachine.h"
#include "platform/Environment.h"
#include "platform/InMemoryPreferenceStore.h"
#include "platform/ManualLoop.h"
#include "platform/NotificationCenter.h"
#include "sensing/HardwareSensorManager.h"
#include "sensing/SensorListReader.h"
#include "testing/FakeFanHelper.h"
#include "testing/FakeSMC.h"
#include "testing/SimProcess.h"

namespace ventiq {
namespace {

using nlohmann::json;

// Runs the machine probe, the sensor list reader and the fan engine against emulated kernel hwmon
// trees, starting one simulator process per case and checking what each reports. emulate starts a
// simulator for a named machine with its hwmon tree served and fan control off, and
// SKIP_WITHOUT_FUSE skips a test whenever SimProcess gives a reason that tree cannot be served.
// Each test points the code under test at the simulator's sysfsRoot, either through
// VENTIQ_SYSFS_ROOT in a MapEnvironment or through a SysfsRoot handed to RealMachine::open. The
// Engine fixture pairs the emulated temperatures with FakeSMC fans and a recording FakeFanHelper,
// all driven by a ManualLoop whose time the tests advance by hand.
std::unique_ptr<testing::SimProcess> emulate(const std::string& machine, double timeScale = 1) {
    testing::SimProcess::Options options;
    options.machine = machine;
    options.timeScale = timeScale;
    // Engaging the optional must come first: the next line writes through operator->, which needs
    // an engaged optional.
    options.hwmon = testing::SimProcess::Hwmon{};
    // With fan control off, the probe test expects each macsmc_hwmon fan to be reported as not
    // controllable, with a reason naming the module parameter that turns it on; applesmc fans stay
    // controllable.
    options.hwmon->fanControl = false;
    return std::make_unique<testing::SimProcess>(options);
}

// Expands to an if statement, so GTEST_SKIP returns from the test body and prints the reason; an
// empty reason lets the test run.
#define SKIP_WITHOUT_FUSE()                                                                              \
    if (const auto why = testing::SimProcess::hwmonUnavailableReason(); !why.empty()) GTEST_SKIP() << why

// Collects one string field from each element of a JSON array, with an empty string where the
// field is missing, e.g. [{"label":"Fan 1"},{}] gives {"Fan 1", ""}.
std::vector<std::string> labels(const json& list, const char* field = "label") {
    std::vector<std::string> out;
    for (const auto& item : list) out.push_back(item.value(field, ""));
    return out;
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

TEST(EmulatedMachine, TheProbeDescribesEachMachine) {
    SKIP_WITHOUT_FUSE();
    struct Case {
        const char* machine;
        const char* backend;
        const char* model;
        json levels;
        json cpuKind;  // null: no CPU temperature
        std::vector<std::string> fanLabels;
        std::vector<std::string> someTemperatures;
    };
    // One case per emulated machine; the last is the M1 Pro whose device tree lists no CPU keys,
    // so its cpuKind is null and no CPU temperature is expected.
    const Case cases[] = {
        {"mbp151", "applesmc", "MacBookPro15,1", json::parse(R"([{"name":"Performance","physicalCores":6}])"), "chip",
         {"Left side", "Right side"}, {"TC0P", "CPU Package id 0", "CPU Core 5", "APPLE SSD AP0512M", "Battery"}},
        {"j314s", "macsmc_hwmon", "MacBookPro18,3",
         json::parse(R"([{"name":"Performance","physicalCores":8},{"name":"Efficiency","physicalCores":2}])"), "smc",
         {"Fan 1", "Fan 2"}, {"CPU Performance Core 1", "NAND Flash", "APPLE SSD AP0512Q", "Battery"}},
        {"j314s-nocpu", "macsmc_hwmon", "MacBookPro18,3",
         json::parse(R"([{"name":"Performance","physicalCores":8},{"name":"Efficiency","physicalCores":2}])"), nullptr,
         {"Fan 1", "Fan 2"}, {"NAND Flash", "Battery"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.machine);
        const auto sim = emulate(c.machine);
        const MapEnvironment env({{"VENTIQ_SYSFS_ROOT", sim->sysfsRoot()}});
        const json report = MachineProbe::run(env);
        EXPECT_EQ(report["backend"], c.backend);
        // The device path must lie under the emulated root, which shows the probe read the
        // simulator's tree and not the host's.
        EXPECT_TRUE(report["device"].get<std::string>().starts_with(sim->sysfsRoot())) << report["device"];
        EXPECT_EQ(report["model"], c.model);
        EXPECT_EQ(report["performanceLevels"], c.levels);
        if (c.cpuKind.is_null())
            EXPECT_TRUE(report["cpuTemperatureSource"].is_null()) << report["cpuTemperatureSource"];
        else
            EXPECT_EQ(report["cpuTemperatureSource"]["kind"], c.cpuKind);
        // Compares the labels in order, so the fans must be listed in the same sequence as the
        // case gives them.
        EXPECT_EQ(labels(report["fans"]), c.fanLabels);
        for (const auto& fan : report["fans"]) {
            EXPECT_GT(fan["max"].get<int>(), fan["min"].get<int>());
            EXPECT_TRUE(fan["actual"].is_number());
            // fan_control is off for macsmc_hwmon: say so and how to turn it on.
            if (std::string(c.backend) == "macsmc_hwmon") {
                EXPECT_FALSE(fan["controllable"].get<bool>());
                EXPECT_NE(fan["reason"].get<std::string>().find("macsmc_hwmon.fan_control=1"), std::string::npos);
            } else {
                EXPECT_TRUE(fan["controllable"].get<bool>());
            }
        }
        const auto temps = labels(report["temperatures"]);
        for (const auto& t : c.someTemperatures) EXPECT_TRUE(contains(temps, t)) << t;
        // Without CPU keys no temperature may carry a CPU label at all, not merely lack the listed
        // ones.
        if (std::string(c.machine) == "j314s-nocpu") {
            for (const auto& t : temps) EXPECT_FALSE(t.starts_with("CPU")) << t;
        }

        // The program itself prints the same, exits 0, and needs no helper.
        const std::string ventiq = std::string(VENTIQ_BUILD_BIN_DIR) + "/Ventiq";
        // env -u removes VENTIQ_SMC_DEVICE so the binary finds the machine through the sysfs root
        // alone; stderr is dropped so only the JSON reaches the pipe.
        const std::string command = "env -u VENTIQ_SMC_DEVICE VENTIQ_SYSFS_ROOT='" + sim->sysfsRoot() + "' '" + ventiq +
                                    "' --probe --json 2>/dev/null";
        std::string out;
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_TRUE(pipe);
        std::array<char, 4096> buffer{};
        // Reads until fread returns zero, appending only the n bytes actually read each time.
        for (size_t n; (n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) out.append(buffer.data(), n);
        // pclose returns the child's wait status, which is zero only when the program exited with
        // 0.
        EXPECT_EQ(pclose(pipe), 0);
        // With exceptions off, bad JSON yields a discarded value instead of throwing, so the next
        // assertion can print the raw output.
        const json printed = json::parse(out, nullptr, false);
        ASSERT_FALSE(printed.is_discarded()) << out;
        EXPECT_EQ(printed["model"], report["model"]);
        EXPECT_EQ(printed["cpuTemperatureSource"].is_null(), report["cpuTemperatureSource"].is_null());
    }
}

// The list a real machine's main window shows: the SMC driver's keys under
// their labels (and its core keys as CPU rows), the chips beside it, the drive.
TEST(EmulatedMachine, TheSensorListShowsTheMachinesOwnSensorsWithTheirLabels) {
    SKIP_WITHOUT_FUSE();
    struct Case {
        const char* machine;
        std::vector<std::string> rows;
        std::vector<std::string> absent;
        const char* drive;
    };
    // The Intel case expects "CPU Cores Average" and must not show "CPU Core Average", the Apple
    // silicon name, so a wrong label choice fails either way.
    const Case cases[] = {
        {"mbp151",
         {"TC0P", "TB0T", "CPU Package id 0", "CPU Core 0", "CPU Core 5", "CPU Cores Average", "Battery", "x86_pkg_temp"},
         {"CPU Core Average"},
         "APPLE SSD AP0512M"},
        {"j314s", {"CPU Performance Core 1", "CPU Efficiency Core 1", "CPU Core Average", "NAND Flash", "GPU Cluster 1",
                   "GPU Cluster Average", "Battery Hotspot", "Battery"},
         {}, "APPLE SSD AP0512Q"},
        {"j314s-nocpu", {"NAND Flash", "Battery Hotspot", "Battery"}, {"CPU Core Average", "CPU Performance Core 1"},
         "APPLE SSD AP0512Q"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.machine);
        const auto sim = emulate(c.machine);
        const auto machine = RealMachine::open(SysfsRoot(sim->sysfsRoot()));
        ASSERT_TRUE(machine);
        SMCBackendConfig config;
        config.sysfsRoot = sim->sysfsRoot();
        config.stateDir = sim->directory();
        std::shared_ptr<const SMCReading> smc = openSMCBackend(config);
        // The init-capture copies machine->drives into the lambda, so the reader's drive callback
        // returns that copy on each call.
        SensorListReader reader(smc, machine->chips, machine->identity.model, CoreCounts::unknown(),
                                [drives = machine->drives] { return drives; }, machine->sensors);
        const auto list = reader.read();
        std::vector<std::string> names;
        for (const auto& row : list.rows) {
            names.push_back(row.name);
            // Every row must carry a reading, not just a name.
            EXPECT_TRUE(row.celsius) << row.name;
        }
        for (const auto& name : c.rows) EXPECT_TRUE(contains(names, name)) << name;
        for (const auto& name : c.absent) EXPECT_FALSE(contains(names, name)) << name;
        // Each emulated machine has exactly one drive, shown in the disks list rather than among
        // the rows.
        ASSERT_EQ(list.disks.size(), 1u);
        EXPECT_EQ(list.disks[0].name, c.drive);
        EXPECT_TRUE(list.disks[0].celsius);
    }
}

// The engine over the emulated machine's temperatures, its fans played by
// the fake SMC and the recording helper.
struct Engine {
    // HardwareSensorManager gets nullptr in its first argument, so the temperatures it sees come
    // from the machine's chips and sensors; the fans come from the fake SMC instead.
    explicit Engine(const RealMachine& machine)
        : sensors(nullptr, machine.chips, machine.identity.model, CoreCounts::unknown(), machine.sensors) {
        // The fake SMC is filled and attached to the helper before the FanController is built,
        // since the controller takes both at construction.
        testing::FakeSMC::addTwoFanMachine(smc);
        helper.attach(&smc);
        engine = std::make_unique<FanController>(&smc, helper, sensors, true, store, loop, center);
        // Runs whatever construction posted to the loop, so each test starts from a settled
        // engine.
        loop.runPending();
    }
    // Scans every recorded setFanTarget call and keeps the last one for this fan; nullopt when the
    // engine never targeted it.
    std::optional<int> lastRequested(int fan) const {
        std::optional<int> rpm;
        for (const auto& call : helper.calls("setFanTarget"))
            if (call.fan == fan) rpm = call.rpm;
        return rpm;
    }
    // Members are built in declaration order, so loop exists before center and helper take it, and
    // engine is created last in the constructor body.
    ManualLoop loop;
    NotificationCenter center{loop};
    InMemoryPreferenceStore store;
    testing::FakeSMC smc;
    testing::FakeFanHelper helper{&loop};
    HardwareSensorManager sensors;
    std::unique_ptr<FanController> engine;
};

TEST(EmulatedMachine, WithoutCPUKeysCustomIsRefusedAndFullSpeedWorks) {
    SKIP_WITHOUT_FUSE();
    const auto sim = emulate("j314s-nocpu");
    const auto machine = RealMachine::open(SysfsRoot(sim->sysfsRoot()));
    ASSERT_TRUE(machine);
    Engine e(*machine);
    // Without CPU keys the engine does not offer custom settings, so the preset and fixed speed
    // below must be refused.
    EXPECT_FALSE(e.engine->customOffered());
    e.engine->setPreset(FanPreset::mySettings);
    e.engine->setFanFixedRPM(0, 2000);
    // Four seconds of loop time gives the engine a chance to act; afterwards it must still be in
    // auto and must not have requested any fan target.
    e.loop.advanceSeconds(4);
    EXPECT_EQ(e.engine->preset(), FanPreset::auto_);
    EXPECT_TRUE(e.helper.calls("setFanTarget").empty());
    e.engine->setPreset(FanPreset::fullSpeed);
    // Full speed does not depend on a CPU temperature, so it must still drive both fans.
    e.loop.advanceSeconds(0.2);
    EXPECT_EQ(e.lastRequested(0), 5349);
    EXPECT_EQ(e.lastRequested(1), 5777);
}

TEST(EmulatedMachine, LadderAndOverheatProtectionActOnTheCoretempTemperature) {
    SKIP_WITHOUT_FUSE();
    // Simulated time runs fast so that a hot room and full load pass 92 °C in seconds.
    const auto sim = emulate("mbp151", 60);
    const auto machine = RealMachine::open(SysfsRoot(sim->sysfsRoot()));
    ASSERT_TRUE(machine);
    Engine e(*machine);
    ASSERT_TRUE(e.engine->customOffered());
    // The CPU temperature must come from coretemp's core clusters, the source the ladder and
    // protection are meant to act on here.
    ASSERT_EQ(e.engine->temps().cpuSource, CPUTempSource::hidCoreClusters);
    // Ladder step 3, enabled at 70 °C, with 4000 and 4100 rpm for the two fans; the fixed speeds
    // below are lower, so any 4000 seen on fan 0 comes from the ladder.
    e.engine->setLadder3({true, 70, 4000, 4100});
    e.engine->setFanFixedRPM(0, 3000);
    e.engine->setFanFixedRPM(1, 3100);
    ASSERT_TRUE(sim->setAmbient(45));
    ASSERT_TRUE(sim->setLoad(1.0));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool sawStep3 = false;
    // Stops once overheat protection engages or after 60 wall-clock seconds; each pass sleeps 200
    // ms so the simulator heats up, then advances the engine's loop by 2 s.
    while (!e.engine->protectionActive() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        e.loop.advanceSeconds(2);
        const auto peak = e.engine->temps().cpuMax;
        // Only readings between the ladder threshold and the protection point are checked, since
        // above 92 °C protection takes over the fans.
        if (peak && *peak >= 70 && *peak < 92) {
            // Sticky: once tier 3 has been seen, later passes cannot clear it.
            sawStep3 = sawStep3 || e.engine->ladderTier() == 3;
            if (e.engine->ladderTier() == 3) {
                EXPECT_EQ(e.lastRequested(0), 4000);
            }
        }
    }
    EXPECT_TRUE(sawStep3);
    ASSERT_TRUE(e.engine->protectionActive()) << "CPU peak " << e.engine->temps().cpuMax.value_or(-1);
    // A short advance lets the engine send protection's targets, which must match the full-speed
    // ones.
    e.loop.advanceSeconds(0.2);
    EXPECT_EQ(e.lastRequested(0), 5349);
    EXPECT_EQ(e.lastRequested(1), 5777);
}

}  // namespace
}  // namespace ventiq
