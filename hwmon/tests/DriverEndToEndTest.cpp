// A Mac's kernel SMC driver, emulated through FUSE by the simulator, driven
// by the production helper and the application installed at its fixed path,
// exactly as on a real machine: no SMC socket, only sysfs files. Needs root
// (the helper) and /dev/fuse (the emulated driver).
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <nlohmann/json.hpp>
#include <thread>

#include "testing/ChildProcess.h"
#include "testing/HeadlessLines.h"
#include "testing/InstalledApp.h"
#include "testing/SimProcess.h"

namespace ventiq {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using testing::ChildProcess;
using testing::SimProcess;

// The directory of the built helper and application, from VENTIQ_BIN_DIR; an empty string when it
// is unset.
std::string binDir() {
    const char* dir = std::getenv("VENTIQ_BIN_DIR");
    return dir ? dir : "";
}

// One emulated driver: the simulator's driver name and machine, and the file a forced speed is
// read back from.
struct Driver {
    const char* name;
    const char* machine;
    const char* device;      // the resolved device path under the sysfs root
    const char* targetFile;  // where a forced speed lands
};
// macsmc forces a fan through fanN_target, applesmc through fanN_output; where the fan files sit
// also differs, which fanFile handles.
const Driver macsmc{"macsmc", "j314s", "devices/platform/soc/23e400000.smc/macsmc-hwmon", "target"};
const Driver applesmc{"applesmc", "mbp151", "devices/platform/applesmc.768", "output"};
// The same laptop with a device tree that lists no CPU keys.
const Driver macsmcNoCPU{"macsmc", "j314s-nocpu", "devices/platform/soc/23e400000.smc/macsmc-hwmon", "target"};

// The whole file, newlines included, for the logs shown on failure.
std::string whole(const fs::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Only the first line, without its newline, so a fan file holding "3000\n" compares equal to
// "3000".
std::string slurp(const fs::path& file) {
    std::ifstream in(file);
    std::string text;
    std::getline(in, text);
    return text;
}

// The emulated machine, the production helper and the installed application
// on private sockets; the record of forced fans in a private folder, which
// outlives the stack when given.
class DriverStack {
public:
    // Members are built in declaration order, so sim_ exists before the body calls dir(); options
    // is static because it runs before any member exists. The helper-installed file is the one
    // appEnvironment names in VENTIQ_TEST_HELPER_INSTALL_PATH, and the config folder is where
    // startApp writes the preferences.
    DriverStack(const Driver& driver, fs::path stateDir, int number = 3, bool fanControl = true,
                std::optional<double> timeScale = std::nullopt)
        : driver_(driver),
          number_(number),
          sim_(options(driver, number, fanControl, timeScale)),
          stateDir_(std::move(stateDir)) {
        fs::create_directories(configDir() / "com.quillmoor.ventiq");
        std::ofstream(dir() / "helper-installed") << "installed\n";
        startHelper();
    }

    fs::path dir() const { return sim_.directory(); }
    fs::path configDir() const { return dir() / "config"; }
    SimProcess& sim() { return sim_; }
    ChildProcess& app() { return *app_; }
    ChildProcess& helper() { return *helper_; }
    std::string helperLog() const { return whole(dir() / "helper.log"); }
    // What the application told its user on standard error.
    std::string appErrors() const { return whole(dir() / "app.stderr"); }

    // A fan attribute as the driver shows it, e.g. fanFile(1, "target").
    std::string fanFile(int fan, const std::string& attribute) const {
        // On macsmc the fan files sit in the device's hwmon directory, on applesmc on the platform
        // device itself, so the hwmon path is tried first. For macsmc fan 1 with number 3 this
        // gives <device>/hwmon/hwmon3/fan1_target.
        const fs::path base = fs::path(sim_.sysfsRoot()) / driver_.device;
        const fs::path inHwmon = base / "hwmon" / ("hwmon" + std::to_string(number_)) /
                                 ("fan" + std::to_string(fan) + "_" + attribute);
        return slurp(fs::exists(inHwmon) ? inHwmon : base / ("fan" + std::to_string(fan) + "_" + attribute));
    }
    // Waits until every fan's forced speed reads as wanted(fan) says.
    bool waitTargets(const std::function<std::string(int fan)>& wanted, std::chrono::milliseconds timeout) {
        // A do-while, so a zero timeout still checks once; the no-CPU test uses that to assert
        // nothing was written. Only fans 1 and 2 are compared.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        do {
            if (fanFile(1, driver_.targetFile) == wanted(1) && fanFile(2, driver_.targetFile) == wanted(2)) return true;
            std::this_thread::sleep_for(20ms);
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

    void startHelper() {
        helper_ = std::make_unique<ChildProcess>(
            ChildProcess::Options{{binDir() + "/com.quillmoor.ventiq.helper"}, helperEnvironment(), false, {}});
        // Waits up to 200 × 10 ms = 2 s for the helper's socket and returns either way; a helper
        // that never came up shows in startApp's wait for helperReady.
        for (int i = 0; i < 200 && !fs::exists(dir() / "helper.sock"); ++i) std::this_thread::sleep_for(10ms);
    }

    // What the service manager runs after the helper ended abnormally.
    int releaseAllAfterKill() {
        // EXIT_CODE and EXIT_STATUS are the variables systemd gives a stop command after a unit's
        // process ended, here saying it was killed by SIGKILL. -1000 marks a run that did not end
        // within 10 s, so it never equals a real exit status.
        auto env = helperEnvironment();
        env.insert(env.end(), {"EXIT_CODE=killed", "EXIT_STATUS=KILL"});
        ChildProcess release({{binDir() + "/com.quillmoor.ventiq.helper", "--release-all"}, env, false, {}});
        return release.wait(10s).value_or(-1000);
    }

    void startApp(json preferences = json::object()) {
        // A one-second refresh keeps state lines frequent enough for the multi-second waits below;
        // preset 0 is Auto unless the caller passes another.
        preferences["VentiqRefreshSeconds"] = 1;
        preferences["VentiqRealControlV1"] = true;
        if (!preferences.contains("VentiqPreset")) preferences["VentiqPreset"] = 0;
        std::ofstream(configDir() / "com.quillmoor.ventiq" / "preferences.json") << preferences.dump();
        // exec keeps the installed program as the process the helper admits.
        const std::string command = std::string("exec '") + testing::InstalledApp::path + "' --headless --json 2>'" +
                                    (dir() / "app.stderr").string() + "'";
        app_ = std::make_unique<ChildProcess>(
            ChildProcess::Options{{"/bin/sh", "-c", command}, appEnvironment(), true, {}});
        // Two fans are required because every test below drives fans 1 and 2.
        waitLine([](const json& s) { return s["helperReady"] == true && s["fans"].size() == 2; }, 10s,
                 "helper ready with two fans");
    }

    json waitLine(const std::function<bool(const json&)>& pred, std::chrono::milliseconds timeout,
                  const std::string& what) {
        // The helper log and the application's standard error go into the failure message, as they
        // stand when the wait begins, so a timeout shows why.
        return testing::waitStateLine(*app_, pred, timeout, what, nullptr,
                                      "\nhelper log:\n" + helperLog() + "\napplication:\n" + appErrors());
    }

    // The simulator's own view of the fans, apart from what the application reports; mode 0 is
    // automatic and 1 forced.
    json fans() { return (*sim_.state())["fans"]; }
    bool waitFans(const std::function<bool(const json& fans)>& pred, std::chrono::milliseconds timeout) {
        return testing::waitSimFans(sim_, pred, timeout);
    }

    // The application started under Full Speed, with both fans taken and confirmed.
    void holdAtFullSpeed() {
        startApp();
        app_->writeLine("preset full");
        waitLine([](const json& s) { return s["controlState"] == "active"; }, 4s, "active under Full Speed");
    }

private:
    static SimProcess::Options options(const Driver& driver, int number, bool fanControl,
                                       std::optional<double> timeScale) {
        SimProcess::Options o;
        o.machine = driver.machine;
        o.timeScale = timeScale;
        // fanControl false is what the fan_control test passes to have control refused by the
        // driver.
        o.hwmon = SimProcess::Hwmon{driver.name, "", number, fanControl};
        return o;
    }

    // No SMC socket anywhere: the programs find the driver under the root.
    std::vector<std::string> common() const {
        // An empty VENTIQ_SMC_DEVICE counts as unset (SMCBackend's selection test checks this), so
        // both programs use the hwmon driver under the emulated sysfs root. The state folder is
        // the one every stack of a test shares.
        return {"VENTIQ_SMC_DEVICE=", "VENTIQ_SYSFS_ROOT=" + sim_.sysfsRoot(),
                "VENTIQ_HWMON_STATE_DIR=" + stateDir_.string(),
                "VENTIQ_HELPER_SOCKET=" + (dir() / "helper.sock").string()};
    }
    std::vector<std::string> helperEnvironment() const {
        auto env = common();
        env.push_back("VENTIQ_HELPER_LOG=" + (dir() / "helper.log").string());
        return env;
    }
    std::vector<std::string> appEnvironment() const {
        auto env = common();
        // VENTIQ_FORCE_LANG=en keeps messages in English so the texts searched for below match;
        // XDG_CONFIG_HOME points the application at the preferences startApp writes.
        env.insert(env.end(), {"VENTIQ_PLATFORM_SOCKET=" + sim_.platformPath(),
                               "VENTIQ_TEST_HELPER_INSTALL_PATH=" + (dir() / "helper-installed").string(),
                               "XDG_CONFIG_HOME=" + configDir().string(), "VENTIQ_FORCE_LANG=en",
                               "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (dir() / "no-bus").string()});
        return env;
    }

    // A reference: the Driver constants are globals that outlive every stack.
    const Driver& driver_;
    int number_;
    SimProcess sim_;
    fs::path stateDir_;
    std::unique_ptr<ChildProcess> helper_;
    std::unique_ptr<ChildProcess> app_;
};

auto stateIs(const char* name) {
    // The lambda keeps the pointer to a string literal, which lives for the whole program.
    return [name](const json& s) { return s["controlState"] == name; };
}
bool bothAutomatic(const json& fans) { return fans[0]["mode"] == 0 && fans[1]["mode"] == 0; }
bool bothForced(const json& fans) { return fans[0]["mode"] == 1 && fans[1]["mode"] == 1; }

class DriverEndToEnd : public ::testing::TestWithParam<const Driver*> {
protected:
    void SetUp() override {
        // Each check skips rather than fails, so the suite passes on machines without root, FUSE
        // or the installed application.
        if (::geteuid() != 0) GTEST_SKIP() << "the helper needs root";
        if (const auto reason = SimProcess::hwmonUnavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
        installed_ = std::make_unique<testing::InstalledApp>(binDir() + "/Ventiq");
        if (!installed_->skipReason().empty()) GTEST_SKIP() << installed_->skipReason();
        // mkdtemp replaces the XXXXXX in place, so the array holds the created folder's name
        // afterwards.
        char pattern[] = "/tmp/ventiq-hwmon-state-XXXXXX";
        ASSERT_TRUE(::mkdtemp(pattern));
        stateDir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        if (!stateDir_.empty()) fs::remove_all(stateDir_, ec);
    }
    const Driver& driver() const { return *GetParam(); }

    std::unique_ptr<testing::InstalledApp> installed_;
    fs::path stateDir_;
};

TEST_P(DriverEndToEnd, PresetsAndAFixedSpeedReachTheFanFilesAndQuitHandsBack) {
    DriverStack s(driver(), stateDir_);
    s.holdAtFullSpeed();
    EXPECT_TRUE(bothForced(s.fans())) << s.fans().dump();
    // Full Speed writes each fan's maximum into its forced-speed file.
    for (const int fan : {1, 2}) EXPECT_EQ(s.fanFile(fan, driver().targetFile), s.fanFile(fan, "max")) << fan;

    // "left" is fan 1; a fixed speed switches the preset to 1, Custom.
    s.app().writeLine("rpm left 3000");
    s.waitLine([](const json& l) { return l["controlState"] == "active" && l["preset"] == 1; }, 4s,
               "active under Custom");
    EXPECT_EQ(s.fanFile(1, driver().targetFile), "3000");

    // Quit must end with status 0 and both fans automatic in the simulator.
    s.app().writeLine("quit");
    EXPECT_EQ(s.app().wait(5s), 0);
    EXPECT_TRUE(s.waitFans(bothAutomatic, 2s)) << s.fans().dump();
}

TEST_P(DriverEndToEnd, KilledApplicationHasItsFansHandedBack) {
    DriverStack s(driver(), stateDir_);
    s.holdAtFullSpeed();
    // SIGKILL gives the application no chance to clean up, so the helper is what hands both fans
    // back.
    s.app().signal(SIGKILL);
    EXPECT_TRUE(s.waitFans(bothAutomatic, 2s)) << s.fans().dump();
}

TEST_P(DriverEndToEnd, KilledHelperHasItsFansHandedBackAfterwards) {
    DriverStack s(driver(), stateDir_);
    s.holdAtFullSpeed();
    // The record of forced fans stays in the state folder; the --release-all run, given the same
    // folder, must end with status 0 and both fans automatic.
    s.helper().signal(SIGKILL);
    s.helper().wait(5s);
    EXPECT_TRUE(bothForced(s.fans())) << "nothing but the helper hands fans back";
    EXPECT_EQ(s.releaseAllAfterKill(), 0) << s.helperLog();
    EXPECT_TRUE(s.waitFans(bothAutomatic, 2s)) << s.fans().dump();
}

// Numbers differ between boots; the device path does not.
TEST_P(DriverEndToEnd, ARenumberedDeviceIsFoundOnTheNextRun) {
    // Each pass builds and tears down a whole stack over the same state folder, first as hwmon3,
    // then as hwmon5.
    for (const int number : {3, 5}) {
        SCOPED_TRACE(number);
        DriverStack s(driver(), stateDir_, number);
        s.holdAtFullSpeed();
        s.app().writeLine("quit");
        EXPECT_EQ(s.app().wait(5s), 0);
        EXPECT_TRUE(s.waitFans(bothAutomatic, 2s)) << s.fans().dump();
    }
}

// The parameter name is the driver name, so a test reads as Drivers/DriverEndToEnd.<test>/macsmc.
INSTANTIATE_TEST_SUITE_P(Drivers, DriverEndToEnd, ::testing::Values(&macsmc, &applesmc),
                         [](const auto& info) { return std::string(info.param->name); });

// What only macsmc_hwmon does: the module parameter, the lost flag, the
// missing mode key.
class MacsmcEndToEnd : public DriverEndToEnd {};

TEST_P(MacsmcEndToEnd, FanControlOffIsAReadableFailureAndNothingIsWritten) {
    // fanControl false: the helper must refuse, and the message names the kernel parameter that
    // turns control on.
    DriverStack s(driver(), stateDir_, 3, false);
    s.startApp();
    s.app().writeLine("preset full");
    const json failed = s.waitLine(stateIs("failed"), 6s, "failed with fan_control off");
    ASSERT_TRUE(failed.is_object());
    const std::string message = failed["message"];
    EXPECT_NE(message.find("macsmc_hwmon.fan_control=1"), std::string::npos) << message;
    EXPECT_NE(message.find("unsafe"), std::string::npos) << message;
    EXPECT_TRUE(bothAutomatic(s.fans())) << s.fans().dump();
    // Both targets still read "0", so no write reached the driver.
    EXPECT_EQ(s.fanFile(1, "target"), "0");
    EXPECT_EQ(s.fanFile(2, "target"), "0");
}

TEST_P(MacsmcEndToEnd, ARefusedHandBackAfterADriverReloadStillEndsAutomatic) {
    DriverStack s(driver(), stateDir_);
    s.holdAtFullSpeed();
    // The simulator reloads the emulated driver while both fans are forced; the following Auto
    // must still leave them automatic.
    ASSERT_TRUE(s.sim().request({{"op", "reload_driver"}}));
    s.app().writeLine("preset auto");
    s.waitLine(stateIs("system"), 4s, "system under Auto");
    EXPECT_TRUE(s.waitFans(bothAutomatic, 2s)) << s.fans().dump() << s.helperLog();
}

TEST_P(MacsmcEndToEnd, AFanWhoseMinimumReadsZeroIsNotTaken) {
    DriverStack s(driver(), stateDir_);
    // Fan 1's minimum is made to read 0, so "rpm left 3000" is refused as an unsafe fan and its
    // target stays "0".
    ASSERT_TRUE(s.sim().faultKey("F0Mn", "value", 0));
    s.startApp();
    s.app().writeLine("rpm left 3000");
    const json failed = s.waitLine(stateIs("failed"), 6s, "failed for a minimum of 0");
    ASSERT_TRUE(failed.is_object());
    EXPECT_NE(failed["message"].get<std::string>().find("minimum speed of 0"), std::string::npos) << failed.dump();
    EXPECT_EQ(s.fans()[0]["mode"], 0) << s.fans().dump();
    EXPECT_EQ(s.fanFile(1, "target"), "0");
}

INSTANTIATE_TEST_SUITE_P(Drivers, MacsmcEndToEnd, ::testing::Values(&macsmc),
                         [](const auto& info) { return std::string(info.param->name); });

// A machine whose driver names no CPU sensor: nothing can hold its fans below
// what the system runs, so only Auto and Full Speed reach the fan files.
class NoCPUEndToEnd : public DriverEndToEnd {};

TEST_P(NoCPUEndToEnd, CustomIsRefusedWithTheReasonAndFullSpeedReachesTheFanFiles) {
    // The exact text the application prints on standard error for each refused command.
    const std::string reason =
        "Custom unavailable: this Mac reports no CPU temperature, so only Auto and Full Speed are offered";
    DriverStack s(driver(), stateDir_);
    s.startApp();
    size_t refusals = 0;
    for (const char* command : {"preset custom", "rpm left 3000", "mode left sensor"}) {
        SCOPED_TRACE(command);
        s.app().writeLine(command);
        // Counting occurrences rather than looking for one makes each command prove its own
        // refusal: after the second command two copies must be there.
        ++refusals;
        const auto told = [&] {
            const std::string errors = s.appErrors();
            size_t count = 0;
            for (auto at = errors.find(reason); at != std::string::npos; at = errors.find(reason, at + 1)) ++count;
            return count >= refusals;
        };
        // Polls up to 100 × 20 ms = 2 s.
        for (int i = 0; i < 100 && !told(); ++i) std::this_thread::sleep_for(20ms);
        EXPECT_TRUE(told()) << s.appErrors();
    }
    // Any state line will do: it shows the preset stayed 0 (Auto) and the system kept control.
    const json line = s.waitLine([](const json&) { return true; }, 3s, "a state line");
    EXPECT_EQ(line["preset"], 0) << line.dump();
    EXPECT_EQ(line["controlState"], "system") << line.dump();
    EXPECT_TRUE(bothAutomatic(s.fans())) << s.fans().dump();
    // Zero timeout: one check that both targets still read "0".
    EXPECT_TRUE(s.waitTargets([](int) { return "0"; }, 0ms)) << "a fan file was written";

    s.app().writeLine("preset full");
    s.waitLine(stateIs("active"), 4s, "active under Full Speed");
    // After Full Speed each target must equal that fan's max file.
    EXPECT_TRUE(s.waitTargets([&](int fan) { return s.fanFile(fan, "max"); }, 2s))
        << s.fanFile(1, "target") << " " << s.fanFile(2, "target");
    EXPECT_TRUE(bothForced(s.fans())) << s.fans().dump();

    s.app().writeLine("quit");
    EXPECT_EQ(s.app().wait(5s), 0);
    EXPECT_TRUE(s.waitFans(bothAutomatic, 2s)) << s.fans().dump();
}

INSTANTIATE_TEST_SUITE_P(Drivers, NoCPUEndToEnd, ::testing::Values(&macsmcNoCPU),
                         [](const auto& info) { return std::string(info.param->name); });

// The hottest reading of the machine's coretemp chip, in °C.
double coretempPeak(const fs::path& sysfsRoot) {
    // Stays -1 when no chip names itself coretemp or it has no temp*_input files, so the check of
    // 88 or more fails. Readings are millidegrees, as hwmon prints them: 88000 becomes 88.
    double peak = -1;
    for (const auto& chip : fs::directory_iterator(sysfsRoot / "class/hwmon")) {
        // slurp reads only the first line, so "coretemp\n" matches.
        if (slurp(chip.path() / "name") != "coretemp") continue;
        for (const auto& file : fs::directory_iterator(chip.path()))
            if (const auto name = file.path().filename().string(); name.starts_with("temp") && name.ends_with("_input"))
                peak = std::max(peak, std::stod(slurp(file.path())) / 1000);
    }
    return peak;
}

// The Intel machine's CPU temperature comes from coretemp, beside the SMC:
// under load the ladder and then overheat protection raise the Custom fans.
class CoretempEndToEnd : public DriverEndToEnd {};

TEST_P(CoretempEndToEnd, TheLadderAndOverheatProtectionFollowTheCoretempReadings) {
    // Simulated time runs fast enough that a hot room and full load pass 92 °C in
    // seconds, and slow enough that a state line shows the ladder's step on the way.
    DriverStack s(driver(), stateDir_, 3, true, 6);
    s.startApp();
    // Custom speeds of 3000 and 3100 rpm with the ladder on.
    for (const char* command : {"rpm left 3000", "rpm right 3100", "ladder on"}) s.app().writeLine(command);
    s.waitLine([](const json& l) { return l["controlState"] == "active" && l["preset"] == 1; }, 4s,
               "active under Custom");
    // A 45 °C room and full load drive the emulated CPU temperature up.
    ASSERT_TRUE(s.sim().setAmbient(45));
    ASSERT_TRUE(s.sim().setLoad(1.0));

    s.waitLine([](const json& l) { return l["ladderTier"] == 3 && l["protectionActive"] == false; }, 20s,
               "the ladder's third step below overheat protection");
    // At the third step each fan runs 1000 rpm above its Custom speed: 3000 becomes 4000 and 3100
    // becomes 4100; applesmc shows forced speeds in fanN_output.
    EXPECT_TRUE(s.waitTargets([](int fan) { return fan == 1 ? "4000" : "4100"; }, 2s))
        << s.fanFile(1, "output") << " " << s.fanFile(2, "output");

    const json hot = s.waitLine([](const json& l) { return l["protectionActive"] == true; }, 20s, "protection");
    ASSERT_TRUE(hot.is_object());
    EXPECT_GE(hot["temps"]["cpuMax"].get<double>(), 92) << hot.dump();
    // The coretemp files, read apart from the application, must also show the heat: at least 88
    // °C.
    EXPECT_GE(coretempPeak(s.sim().sysfsRoot()), 88) << hot.dump();
    // Under overheat protection both targets go to the fans' maximum.
    EXPECT_TRUE(s.waitTargets([&](int fan) { return s.fanFile(fan, "max"); }, 2s))
        << s.fanFile(1, "output") << " " << s.fanFile(2, "output");

    s.app().writeLine("quit");
    EXPECT_EQ(s.app().wait(5s), 0);
    EXPECT_TRUE(s.waitFans(bothAutomatic, 2s)) << s.fans().dump();
}

// Only applesmc, the Intel machine, runs with a coretemp chip beside the SMC.
INSTANTIATE_TEST_SUITE_P(Drivers, CoretempEndToEnd, ::testing::Values(&applesmc),
                         [](const auto& info) { return std::string(info.param->name); });

}  // namespace
}  // namespace ventiq
