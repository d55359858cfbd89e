// The simulator's Linux face: the kernel SMC drivers and the machine's sysfs,
// mounted through FUSE and driven with nothing but file system calls.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "testing/SimProcess.h"

namespace ventiq {
namespace {

using testing::SimProcess;

// Builds options for a simulator that serves the emulated sysfs for machine. number is the hwmon
// index in the paths, so tests read class/hwmon/hwmon3 unless they pass another. An empty driver
// leaves the choice to the machine: j314s then gets the macsmc layout and mbp151 the applesmc one.
SimProcess::Options hwmonMachine(const std::string& machine, const std::string& driver = {}, int number = 3) {
    SimProcess::Options options;
    options.machine = machine;
    options.hwmon = SimProcess::Hwmon{driver, {}, number, true};
    return options;
}

// Skips the test, with the reason, rather than failing where the emulated tree cannot be mounted.
#define SKIP_WITHOUT_FUSE()                                                                   \
    do {                                                                                      \
        if (const auto reason = SimProcess::hwmonUnavailableReason(); !reason.empty())        \
            GTEST_SKIP() << "the emulated sysfs needs FUSE: " << reason;                      \
    } while (false)

// A file's whole text, or the errno of the open or read that failed.
struct Read {
    std::string text;
    int error = 0;
};

// Reads until read returns 0. A failed read drops the text read so far and returns only its errno.
Read readFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {{}, errno};
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    // errno is taken before close, which could overwrite it.
    const int error = n < 0 ? errno : 0;
    ::close(fd);
    return {error ? std::string{} : text, error};
}

// Records a non-fatal failure and returns the empty text, so the test goes on to its next check.
std::string textOf(const std::string& path) {
    const Read r = readFile(path);
    EXPECT_EQ(r.error, 0) << path << ": " << std::strerror(r.error);
    return r.text;
}

// 0, or the errno of the open or of the one write.
int writeFile(const std::string& path, const std::string& text) {
    // Makes a single write. The attribute's write callback answers through that write's errno,
    // such as EINVAL for text it refuses. When the mode forbids writing, open fails first with
    // EACCES.
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return errno;
    const ssize_t n = ::write(fd, text.data(), text.size());
    const int error = n < 0 ? errno : 0;
    ::close(fd);
    return error;
}

// Returns entry fan of the simulator's JSON state. If the state cannot be fetched, it records a
// failure and returns null JSON.
nlohmann::json fanState(const SimProcess& sim, int fan) {
    const auto state = sim.state();
    EXPECT_TRUE(state);
    return state ? (*state)["fans"][fan] : nlohmann::json();
}

// Errors are compared by name so a mismatch prints readable text on both sides.
std::string errnoName(int error) { return error == 0 ? "success" : std::strerror(error); }

// The two-fan Apple-silicon machine, its first fan forced or handed back step by step.
TEST(Macsmc, TargetWritesFollowTheDriversRules) {
    SKIP_WITHOUT_FUSE();
    // j314s is the two-fan machine; fan1_target drives its first fan, fans[0] in the state.
    SimProcess sim(hwmonMachine("j314s"));
    const std::string target = sim.sysfsRoot() + "/class/hwmon/hwmon3/fan1_target";
    struct Step {
        const char* name;
        const char* text;
        int error;
        int mode;  // the fan's mode key afterwards
        std::optional<double> target;
    };
    // The steps depend on their order. The first 0 fails because nothing is forced yet, and 1200
    // and 5779 are this fan's minimum and maximum. The last two steps show that 0 hands the fan
    // back once and is then refused. A failed step keeps the earlier mode and target.
    const Step steps[] = {
        {"0 before this driver forced the fan", "0", EINVAL, 0, std::nullopt},
        {"below the minimum", "1199", EINVAL, 0, std::nullopt},
        {"above the maximum", "5780", EINVAL, 0, std::nullopt},
        {"not a number", "fast", EINVAL, 0, std::nullopt},
        {"negative", "-1500", EINVAL, 0, std::nullopt},
        {"number with garbage", "2000rpm", EINVAL, 0, std::nullopt},
        {"the minimum forces the fan", "1200", 0, 1, 1200},
        {"a speed with a newline", "2500\n", 0, 1, 2500},
        {"the maximum", "5779", 0, 1, 5779},
        {"out of range while forced", "6000", EINVAL, 1, 5779},
        {"0 hands the fan back", "0", 0, 0, std::nullopt},
        {"0 once more is refused", "0", EINVAL, 0, std::nullopt},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // Each step is one write followed by one look at the fan's mode and, where given, its
        // target.
        EXPECT_EQ(errnoName(writeFile(target, step.text)), errnoName(step.error));
        const auto fan = fanState(sim, 0);
        EXPECT_EQ(fan["mode"].get<int>(), step.mode);
        if (step.target) {
            EXPECT_EQ(fan["target"].get<double>(), *step.target);
        }
    }
    // Forcing is per fan, so the second fan must still be automatic.
    EXPECT_EQ(fanState(sim, 1)["mode"].get<int>(), 0) << "the other fan was never touched";
}

TEST(Macsmc, ForcedSpeedReachesTheFanInputFromThePhysics) {
    SKIP_WITHOUT_FUSE();
    auto options = hwmonMachine("j314s");
    // options.timeScale is set to 20, and the loop below gives the fan at most 100 polls of 50 ms
    // to reach the target.
    options.timeScale = 20;
    SimProcess sim(options);
    const std::string dir = sim.sysfsRoot() + "/class/hwmon/hwmon3/";
    // Forces the second fan in one write; the target reads back the number written, with a
    // newline.
    ASSERT_EQ(writeFile(dir + "fan2_target", "4000"), 0);
    EXPECT_EQ(textOf(dir + "fan2_target"), "4000\n");
    int rpm = 0;
    // Stops once the reading is within 50 rpm of the target.
    for (int i = 0; i < 100 && std::abs(rpm - 4000) > 50; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        rpm = std::atoi(textOf(dir + "fan2_input").c_str());
    }
    EXPECT_NEAR(rpm, 4000, 50);
}

TEST(Macsmc, ReloadForgetsWhichFansThisInstanceForced) {
    SKIP_WITHOUT_FUSE();
    SimProcess sim(hwmonMachine("j314s"));
    const std::string target = sim.sysfsRoot() + "/class/hwmon/hwmon3/fan1_target";
    ASSERT_EQ(writeFile(target, "3000"), 0);
    // The reload clears both per-fan forced flags, while the SMC keeps the mode and target it was
    // given.
    ASSERT_TRUE(sim.request({{"op", "reload_driver"}}));
    EXPECT_EQ((*sim.state())["driver"]["forced"], nlohmann::json::array({false, false}));

    // The SMC still runs the fan forced, but the new instance will not hand it back...
    EXPECT_EQ(errnoName(writeFile(target, "0")), errnoName(EINVAL));
    EXPECT_EQ(fanState(sim, 0)["mode"].get<int>(), 1);
    EXPECT_EQ(fanState(sim, 0)["target"].get<double>(), 3000);
    // ...until it forces it itself.
    ASSERT_EQ(writeFile(target, "1200"), 0);
    ASSERT_EQ(writeFile(target, "0"), 0);
    EXPECT_EQ(fanState(sim, 0)["mode"].get<int>(), 0);
}

TEST(Macsmc, FanControlOffMakesTheTargetReadOnly) {
    SKIP_WITHOUT_FUSE();
    SimProcess sim(hwmonMachine("j314s"));
    const std::string root = sim.sysfsRoot();
    const std::string target = root + "/class/hwmon/hwmon3/fan1_target";
    const std::string parameter = root + "/module/macsmc_hwmon/parameters/fan_control";
    // Keeps only the permission bits, since st_mode also carries the file type.
    const auto permissions = [&] {
        struct stat st {};
        EXPECT_EQ(::stat(target.c_str(), &st), 0);
        return st.st_mode & 07777;
    };
    EXPECT_EQ(textOf(parameter), "Y\n");
    EXPECT_EQ(permissions(), 0644u);

    // A file opened while writing was allowed refuses the store once it is not.
    const int early = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(early, 0);
    ASSERT_TRUE(sim.request({{"op", "set"}, {"fan_control", false}}));
    EXPECT_EQ(::write(early, "2000", 4), -1);
    EXPECT_EQ(errnoName(errno), errnoName(EOPNOTSUPP));
    ::close(early);

    EXPECT_EQ(textOf(parameter), "N\n");
    EXPECT_EQ(permissions(), 0444u);
    // A fresh open for writing now fails at the 0444 mode instead.
    EXPECT_EQ(errnoName(writeFile(target, "2000")), errnoName(EACCES)) << "root included, as on sysfs";
    EXPECT_EQ(errnoName(::access(target.c_str(), W_OK) == 0 ? 0 : errno), errnoName(EACCES));
    EXPECT_EQ(fanState(sim, 0)["mode"].get<int>(), 0);
    // The refused writes changed nothing, and the state shows the parameter off.
    EXPECT_EQ((*sim.state())["fan_control"], false);

    ASSERT_TRUE(sim.request({{"op", "set"}, {"fan_control", true}}));
    // Turning fan_control back on restores 0644, and the next write forces the fan.
    EXPECT_EQ(writeFile(target, "2000"), 0);
    EXPECT_EQ(fanState(sim, 0)["mode"].get<int>(), 1);
}

TEST(Macsmc, AMinimumOfZeroMakesZeroASpeed) {
    SKIP_WITHOUT_FUSE();
    const std::string profile = ::testing::TempDir() + "/zero-minimum.json";
    // The profile has one fan with min 0, no sysfs fan labels and the macsmc driver, so the lone
    // fan's label falls back to "Fan".
    std::ofstream(profile) << R"({"name": "zero-minimum", "model": "Mac14,7",
        "nodes": [{"name": "cpu", "kind": "cpu", "idle": 5, "full": 30, "capacity": 30, "conductance": 0.5}],
        "fans": [{"min": 0, "max": 5000, "modeKey": "Md", "start": 60, "stop": 55, "curve": [[60, 1000], [100, 5000]]}],
        "sysfs": {"driver": "macsmc"}})";
    SimProcess sim(hwmonMachine(profile));
    const std::string dir = sim.sysfsRoot() + "/class/hwmon/hwmon3/";
    EXPECT_EQ(textOf(dir + "fan1_label"), "Fan\n");
    EXPECT_EQ(textOf(dir + "fan1_min"), "0\n");
    // 0 lies inside 0..5000, so the range check takes it as a speed and forces the fan; the
    // hand-back branch is never reached.
    ASSERT_EQ(writeFile(dir + "fan1_target", "0"), 0);
    EXPECT_EQ(fanState(sim, 0)["mode"].get<int>(), 1) << "0 forced the fan to stand still";
    ASSERT_EQ(writeFile(dir + "fan1_target", "0"), 0);
    EXPECT_EQ(fanState(sim, 0)["mode"].get<int>(), 1) << "and a second 0 does not hand it back";
}

// A key the SMC stops answering is a failed transfer: EIO, for reads and for writes.
TEST(Control, FailedSMCTransfersAreEIO) {
    SKIP_WITHOUT_FUSE();
    const struct {
        const char* name;
        const char* machine;
        const char* key;
        const char* file;
        const char* write;  // null: read the file
    } cases[] = {
        {"macsmc fan speed", "j314s", "F0Ac", "class/hwmon/hwmon3/fan1_input", nullptr},
        {"macsmc temperature", "j314s", "TB0T", "class/hwmon/hwmon3/temp1_input", nullptr},
        {"macsmc limits read again on a write", "j314s", "F0Mx", "class/hwmon/hwmon3/fan1_target", "2000"},
        {"macsmc target", "j314s", "F0Tg", "class/hwmon/hwmon3/fan1_target", "2000"},
        {"applesmc temperature", "mbp151", "TA0V", "devices/platform/applesmc.768/temp1_input", nullptr},
        {"applesmc output", "mbp151", "F1Tg", "devices/platform/applesmc.768/fan2_output", "2000"},
        {"applesmc minimum", "mbp151", "F1Mn", "devices/platform/applesmc.768/fan2_min", "1500"},
        {"applesmc manual", "mbp151", "F1Md", "devices/platform/applesmc.768/fan2_manual", "1"},
    };
    // Each case starts its own simulator, so a faulted key never carries over to the next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimProcess sim(hwmonMachine(c.machine));
        // "missing" makes the key stop answering, so the read or write that needs it must then
        // fail with EIO.
        ASSERT_TRUE(sim.faultKey(c.key, "missing"));
        const std::string path = sim.sysfsRoot() + "/" + c.file;
        // A null write text means the case reads the file instead.
        EXPECT_EQ(errnoName(c.write ? writeFile(path, c.write) : readFile(path).error), errnoName(EIO));
    }
}

// Each request is invalid in its own way: fan_control given as a string, fan_control sent together
// with a load, or fan_control on an applesmc machine whose tree has no such parameter.
TEST(Control, RequestsTheDriverCannotTakeAreRefusedAndChangeNothing) {
    SKIP_WITHOUT_FUSE();
    const struct {
        const char* name;
        const char* machine;
        nlohmann::json request;
    } cases[] = {
        {"fan_control not a boolean", "j314s", {{"op", "set"}, {"fan_control", "off"}}},
        {"fan_control with a load", "j314s", {{"op", "set"}, {"fan_control", false}, {"load", 0.5}}},
        {"fan_control on applesmc", "mbp151", {{"op", "set"}, {"fan_control", false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimProcess sim(hwmonMachine(c.machine));
        // The client gives nothing for an error reply; the state after it shows the socket still served.
        EXPECT_FALSE(sim.request(c.request));
        const auto state = sim.state();
        ASSERT_TRUE(state);
        // fan_control still true and load still 0.1 show the refused request left the state as it
        // was.
        EXPECT_EQ((*state)["fan_control"], true);
        EXPECT_NEAR((*state)["load"].get<double>(), 0.1, 1e-9);
    }
}

// Runs the steps in order on fan 1, checking one field of fans[0] after each. A refused write
// keeps the earlier value, so the target stays 16383 through the three failures after it.
TEST(Applesmc, WritesFollowTheDriversRules) {
    SKIP_WITHOUT_FUSE();
    SimProcess sim(hwmonMachine("mbp151"));
    const std::string dev = sim.sysfsRoot() + "/devices/platform/applesmc.768/";
    struct Step {
        const char* name;
        const char* file;
        const char* text;
        int error;
        const char* field;  // of the fan's state afterwards
        double value;
    };
    // Output has no check against min or max: 100 is taken, 16383 is the largest value taken and
    // 16384 is refused. fan1_max cannot be opened for writing, so EACCES leaves max at 5500. Any
    // non-zero manual value gives mode 1.
    const Step steps[] = {
        {"manual on", "fan1_manual", "1", 0, "mode", 1},
        {"any non-zero is manual", "fan1_manual", "7", 0, "mode", 1},
        {"output without a range check", "fan1_output", "100", 0, "target", 100},
        {"the largest speed the key holds", "fan1_output", "16383", 0, "target", 16383},
        {"a speed the key cannot hold", "fan1_output", "16384", EINVAL, "target", 16383},
        {"negative output", "fan1_output", "-1", EINVAL, "target", 16383},
        {"output not a number", "fan1_output", "max", EINVAL, "target", 16383},
        {"minimum moved", "fan1_min", "1500", 0, "min", 1500},
        {"minimum too large for the key", "fan1_min", "20000", EINVAL, "min", 1500},
        {"maximum is read-only", "fan1_max", "7000", EACCES, "max", 5500},
        {"manual off", "fan1_manual", "0", 0, "mode", 0},
        {"manual not a number", "fan1_manual", "on", EINVAL, "mode", 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(errnoName(writeFile(dev + step.file, step.text)), errnoName(step.error));
        EXPECT_EQ(fanState(sim, 0)[step.field].get<double>(), step.value);
    }
    // The file and the state agree on the moved minimum, and fan 2 stays automatic.
    EXPECT_EQ(textOf(dev + "fan1_min"), "1500\n");
    EXPECT_EQ(fanState(sim, 1)["mode"].get<int>(), 0);
}

// Each machine's tree as the readers find it: (path below the root, exact text).
struct TreeCase {
    const char* machine;
    const char* driver;
    // Paths relative to the root, each with its exact text, NULs and newlines included.
    std::vector<std::pair<std::string, std::string>> files;
    // Paths that lstat must not find.
    std::vector<std::string> absent;
};

// Makes gtest print only the machine name for a failing case.
void PrintTo(const TreeCase& c, std::ostream* out) { *out << c.machine; }

class Tree : public ::testing::TestWithParam<TreeCase> {};

TEST_P(Tree, ReadsAsTheContractLaysItOut) {
    SKIP_WITHOUT_FUSE();
    const auto& c = GetParam();
    SimProcess sim(hwmonMachine(c.machine, c.driver));
    for (const auto& [path, text] : c.files) EXPECT_EQ(textOf(sim.sysfsRoot() + "/" + path), text) << path;
    for (const auto& path : c.absent) {
        struct stat st {};
        // Uses lstat, so a dangling link counts as present and fails the check.
        EXPECT_NE(::lstat((sim.sysfsRoot() + "/" + path).c_str(), &st), 0) << path << " should not exist";
    }
}

// macsmc attributes sit in the hwmon directory itself, while applesmc ones are reached through its
// device link.
const std::string macsmcHwmon = "class/hwmon/hwmon3/";
const std::string applesmcDevice = "class/hwmon/hwmon3/device/";

// Strings with NULs are built with an explicit length so std::string keeps every byte:
// "apple,smc-hwmon\0" is 16. In j314s, temp3 and temp4 show that a sensor whose key the SMC lacks
// keeps its device-tree node but takes no number.
INSTANTIATE_TEST_SUITE_P(
    Machines, Tree,
    ::testing::Values(
        TreeCase{"j314s",
                 "",
                 {
                     {macsmcHwmon + "name", "macsmc_hwmon\n"},
                     {macsmcHwmon + "device/of_node/compatible", std::string("apple,smc-hwmon\0", 16)},
                     {macsmcHwmon + "of_node/fan-1/apple,fan-mode", std::string("F1Md\0", 5)},
                     {macsmcHwmon + "of_node/temperature-Tp01/label", std::string("CPU Performance Core 1\0", 23)},
                     {macsmcHwmon + "fan1_label", "Fan 1\n"},
                     {macsmcHwmon + "fan2_min", "1200\n"},
                     {macsmcHwmon + "fan2_max", "6241\n"},
                     // Ts1P is in the device tree but not in this SMC: the NAND
                     // sensor after it takes its number.
                     {macsmcHwmon + "temp3_label", "Trackpad\n"},
                     {macsmcHwmon + "temp4_label", "NAND Flash\n"},
                     {macsmcHwmon + "power1_input", "12500000\n"},
                     {macsmcHwmon + "in1_input", "20100\n"},
                     {macsmcHwmon + "curr1_input", "900\n"},
                     {"firmware/devicetree/base/compatible",
                      std::string("apple,j314s\0apple,t6000\0apple,arm-platform\0", 43)},
                     {"firmware/devicetree/base/model", std::string("Apple MacBook Pro (14-inch, M1 Pro, 2021)\0", 42)},
                     {"devices/system/cpu/online", "0-9\n"},
                     {"devices/system/cpu/cpu1/cpu_capacity", "485\n"},
                     {"devices/system/cpu/cpu2/cpu_capacity", "1024\n"},
                     {"devices/system/cpu/cpu9/topology/cluster_id", "2\n"},
                     {"class/hwmon/hwmon0/name", "nvme\n"},
                     {"class/hwmon/hwmon0/temp1_label", "Composite\n"},
                     {"class/hwmon/hwmon0/device/model", "APPLE SSD AP0512Q\n"},
                     {"class/power_supply/macsmc-battery/type", "Battery\n"},
                     {"class/power_supply/macsmc-battery/model_name", "bq40z651\n"},
                     {"module/macsmc_hwmon/parameters/fan_control", "Y\n"},
                 },
                 {macsmcHwmon + "temp19_input", "class/dmi", "class/hwmon/hwmon1"}},
        TreeCase{"j314s-nocpu",
                 "macsmc",
                 {
                     {macsmcHwmon + "temp4_label", "NAND Flash\n"},
                     {macsmcHwmon + "temp5_label", "GPU Cluster 1\n"},
                     {"firmware/devicetree/base/compatible",
                      std::string("apple,j314s\0apple,t6000\0apple,arm-platform\0", 43)},
                 },
                 {macsmcHwmon + "temp9_input", macsmcHwmon + "of_node/temperature-Tp01"}},
        TreeCase{"mbp151",
                 "",
                 {
                     {applesmcDevice + "name", "applesmc\n"},
                     {applesmcDevice + "fan1_label", "Left side\n"},
                     {applesmcDevice + "fan2_max", "6000\n"},
                     {applesmcDevice + "fan1_manual", "0\n"},
                     {applesmcDevice + "temp1_label", "TA0V\n"},
                     {applesmcDevice + "temp5_label", "TC0F\n"},
                     {"class/dmi/id/product_name", "MacBookPro15,1\n"},
                     {"class/dmi/id/sys_vendor", "Apple Inc.\n"},
                     {"devices/system/cpu/online", "0-11\n"},
                     {"devices/system/cpu/cpu7/topology/core_id", "1\n"},
                     {"class/hwmon/hwmon0/name", "coretemp\n"},
                     {"class/hwmon/hwmon0/temp1_label", "Package id 0\n"},
                     {"class/hwmon/hwmon0/temp7_label", "Core 5\n"},
                     {"class/hwmon/hwmon0/temp1_crit", "100000\n"},
                     {"class/hwmon/hwmon1/device/model", "APPLE SSD AP0512M\n"},
                     {"class/power_supply/BAT0/type", "Battery\n"},
                     {"class/thermal/thermal_zone0/type", "x86_pkg_temp\n"},
                 },
                 {"class/hwmon/hwmon3/name", "devices/system/cpu/cpu0/cpu_capacity", "firmware/devicetree",
                  "module/macsmc_hwmon", applesmcDevice + "fan1_target"}}),
    [](const ::testing::TestParamInfo<TreeCase>& info) {
        // Test names must not contain '-', so "j314s-nocpu" becomes "j314s_nocpu".
        std::string name = info.param.machine;
        for (char& ch : name)
            if (ch == '-') ch = '_';
        return name;
    });

// Readings that follow the physics stay inside what each file's unit allows.
TEST(Tree, ReadingsAreInTheirUnits) {
    SKIP_WITHOUT_FUSE();
    SimProcess sim(hwmonMachine("mbp151"));
    const std::string root = sim.sysfsRoot() + "/";
    struct Reading {
        std::string path;
        long low;
        long high;
        long step;
    };
    // Each entry gives low, high and the step its values come in. applesmc quarter degrees are
    // multiples of 250 millidegrees, and the battery's tenths lie between 200 and 1100.
    const Reading readings[] = {
        {"devices/platform/applesmc.768/temp5_input", 20000, 110000, 250},  // quarter degrees
        {"class/hwmon/hwmon0/temp1_input", 20000, 110000, 1},
        {"class/hwmon/hwmon1/temp1_input", 20000, 110000, 1},
        {"class/power_supply/BAT0/temp", 200, 1100, 1},  // tenths
        {"class/thermal/thermal_zone0/temp", 20000, 110000, 1},
        {"devices/platform/applesmc.768/fan1_input", 1000, 6000, 1},
    };
    for (const auto& r : readings) {
        const std::string text = textOf(root + r.path);
        ASSERT_FALSE(text.empty()) << r.path;
        EXPECT_EQ(text.back(), '\n') << r.path;
        // atol stops at the newline checked just above.
        const long value = std::atol(text.c_str());
        EXPECT_GE(value, r.low) << r.path;
        EXPECT_LE(value, r.high) << r.path;
        // For example, 45250 is a whole quarter degree and passes, while 45100 would fail.
        EXPECT_EQ(value % r.step, 0) << r.path;
    }
}

TEST(Tree, RenumberedDeviceKeepsItsPath) {
    SKIP_WITHOUT_FUSE();
    // Uses hwmon number 5 instead of the default 3.
    SimProcess sim(hwmonMachine("j314s", "macsmc", 5));
    const std::string root = sim.sysfsRoot() + "/";
    EXPECT_EQ(textOf(root + "class/hwmon/hwmon5/name"), "macsmc_hwmon\n");
    // canonical follows the relative class link and then the device link to the real device
    // directory.
    EXPECT_EQ(std::filesystem::canonical(root + "class/hwmon/hwmon5/device"),
              std::filesystem::path(root + "devices/platform/soc/23e400000.smc/macsmc-hwmon"));
    struct stat st {};
    EXPECT_NE(::lstat((root + "class/hwmon/hwmon3").c_str(), &st), 0);
    // The state reports the class path actually used.
    EXPECT_EQ((*sim.state())["driver"]["hwmon"], "class/hwmon/hwmon5");
}

TEST(Mount, GoesAwayOnTerminateAndSurvivesAKilledPredecessor) {
    SKIP_WITHOUT_FUSE();
    // One root per process, so concurrent runs do not share a mount point.
    const std::string root = ::testing::TempDir() + "/ventiq-hwmonfs-" + std::to_string(::getpid());
    const auto isMounted = [&] {
        struct stat here {}, parent {};
        // If root and its parent are on different devices, a file system is mounted at root.
        if (::stat(root.c_str(), &here) != 0) return true;  // a dead mount answers ENOTCONN
        ::stat((root + "/..").c_str(), &parent);
        return here.st_dev != parent.st_dev;
    };
    auto options = hwmonMachine("j314s");
    options.hwmon->root = root;
    {
        SimProcess killed(options);
        ASSERT_TRUE(isMounted());
        ::kill(killed.pid(), SIGKILL);
        // Waits up to 100 × 20 ms for the process to exit.
        for (int i = 0; i < 100 && killed.running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(isMounted()) << "a killed server leaves its mount";
        // The next simulator on the same root detaches the dead mount and serves its own.
        SimProcess next(options);
        EXPECT_EQ(textOf(root + "/class/hwmon/hwmon3/name"), "macsmc_hwmon\n");
        // A normal terminate takes the mount down with it.
        EXPECT_TRUE(next.terminate());
        EXPECT_FALSE(isMounted());
    }
    // Removes the directory used as the mount root.
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace ventiq
