// A Mac's kernel SMC driver, emulated through FUSE by the simulator, driven
// by the production helper and the application installed at its fixed path,
// exactly as on a real machine: no SMC socket, only sysfs files. Needs root
// (the helper) and /dev/fuse (the emulated driver).
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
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

std::string binDir() {
    const char* dir = std::getenv("VENTIQ_BIN_DIR");
    return dir ? dir : "";
}

struct Driver {
    const char* name;
    const char* machine;
    const char* device;      // the resolved device path under the sysfs root
    const char* targetFile;  // where a forced speed lands
};
const Driver macsmc{"macsmc", "j314s", "devices/platform/soc/23e400000.smc/macsmc-hwmon", "target"};
const Driver applesmc{"applesmc", "mbp151", "devices/platform/applesmc.768", "output"};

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
    DriverStack(const Driver& driver, fs::path stateDir, int number = 3, bool fanControl = true)
        : driver_(driver), number_(number), sim_(options(driver, number, fanControl)), stateDir_(std::move(stateDir)) {
        fs::create_directories(configDir() / "com.quillmoor.ventiq");
        std::ofstream(dir() / "helper-installed") << "installed\n";
        startHelper();
    }

    fs::path dir() const { return sim_.directory(); }
    fs::path configDir() const { return dir() / "config"; }
    SimProcess& sim() { return sim_; }
    ChildProcess& app() { return *app_; }
    ChildProcess& helper() { return *helper_; }
    std::string helperLog() const {
        std::ifstream in(dir() / "helper.log");
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // A fan attribute as the driver shows it, e.g. fanFile(1, "target").
    std::string fanFile(int fan, const std::string& attribute) const {
        const fs::path base = fs::path(sim_.sysfsRoot()) / driver_.device;
        const fs::path inHwmon = base / "hwmon" / ("hwmon" + std::to_string(number_)) /
                                 ("fan" + std::to_string(fan) + "_" + attribute);
        return slurp(fs::exists(inHwmon) ? inHwmon : base / ("fan" + std::to_string(fan) + "_" + attribute));
    }

    void startHelper() {
        helper_ = std::make_unique<ChildProcess>(
            ChildProcess::Options{{binDir() + "/com.quillmoor.ventiq.helper"}, helperEnvironment(), false, {}});
        for (int i = 0; i < 200 && !fs::exists(dir() / "helper.sock"); ++i) std::this_thread::sleep_for(10ms);
    }

    // What the service manager runs after the helper ended abnormally.
    int releaseAllAfterKill() {
        auto env = helperEnvironment();
        env.insert(env.end(), {"EXIT_CODE=killed", "EXIT_STATUS=KILL"});
        ChildProcess release({{binDir() + "/com.quillmoor.ventiq.helper", "--release-all"}, env, false, {}});
        return release.wait(10s).value_or(-1000);
    }

    void startApp(json preferences = json::object()) {
        preferences["VentiqRefreshSeconds"] = 1;
        preferences["VentiqRealControlV1"] = true;
        if (!preferences.contains("VentiqPreset")) preferences["VentiqPreset"] = 0;
        std::ofstream(configDir() / "com.quillmoor.ventiq" / "preferences.json") << preferences.dump();
        app_ = std::make_unique<ChildProcess>(
            ChildProcess::Options{{testing::InstalledApp::path, "--headless", "--json"}, appEnvironment(), true, {}});
        waitLine([](const json& s) { return s["helperReady"] == true && s["fans"].size() == 2; }, 10s,
                 "helper ready with two fans");
    }

    json waitLine(const std::function<bool(const json&)>& pred, std::chrono::milliseconds timeout,
                  const std::string& what) {
        return testing::waitStateLine(*app_, pred, timeout, what, nullptr, "\nhelper log:\n" + helperLog());
    }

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
    static SimProcess::Options options(const Driver& driver, int number, bool fanControl) {
        SimProcess::Options o;
        o.machine = driver.machine;
        o.hwmon = SimProcess::Hwmon{driver.name, "", number, fanControl};
        return o;
    }

    // No SMC socket anywhere: the programs find the driver under the root.
    std::vector<std::string> common() const {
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
        env.insert(env.end(), {"VENTIQ_PLATFORM_SOCKET=" + sim_.platformPath(),
                               "VENTIQ_TEST_HELPER_INSTALL_PATH=" + (dir() / "helper-installed").string(),
                               "XDG_CONFIG_HOME=" + configDir().string(), "VENTIQ_FORCE_LANG=en",
                               "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (dir() / "no-bus").string()});
        return env;
    }

    const Driver& driver_;
    int number_;
    SimProcess sim_;
    fs::path stateDir_;
    std::unique_ptr<ChildProcess> helper_;
    std::unique_ptr<ChildProcess> app_;
};

auto stateIs(const char* name) {
    return [name](const json& s) { return s["controlState"] == name; };
}
bool bothAutomatic(const json& fans) { return fans[0]["mode"] == 0 && fans[1]["mode"] == 0; }
bool bothForced(const json& fans) { return fans[0]["mode"] == 1 && fans[1]["mode"] == 1; }

class DriverEndToEnd : public ::testing::TestWithParam<const Driver*> {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "the helper needs root";
        if (const auto reason = SimProcess::hwmonUnavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
        installed_ = std::make_unique<testing::InstalledApp>(binDir() + "/Ventiq");
        if (!installed_->skipReason().empty()) GTEST_SKIP() << installed_->skipReason();
        char pattern[] = "/tmp/ventiq-hwmon-state-XXXXXX";
        ASSERT_TRUE(::mkdtemp(pattern));
        stateDir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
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
    for (const int fan : {1, 2}) EXPECT_EQ(s.fanFile(fan, driver().targetFile), s.fanFile(fan, "max")) << fan;

    s.app().writeLine("rpm left 3000");
    s.waitLine([](const json& l) { return l["controlState"] == "active" && l["preset"] == 1; }, 4s,
               "active under Custom");
    EXPECT_EQ(s.fanFile(1, driver().targetFile), "3000");

    s.app().writeLine("quit");
    EXPECT_EQ(s.app().wait(5s), 0);
    EXPECT_TRUE(s.waitFans(bothAutomatic, 2s)) << s.fans().dump();
}

TEST_P(DriverEndToEnd, KilledApplicationHasItsFansHandedBack) {
    DriverStack s(driver(), stateDir_);
    s.holdAtFullSpeed();
    s.app().signal(SIGKILL);
    EXPECT_TRUE(s.waitFans(bothAutomatic, 2s)) << s.fans().dump();
}

TEST_P(DriverEndToEnd, KilledHelperHasItsFansHandedBackAfterwards) {
    DriverStack s(driver(), stateDir_);
    s.holdAtFullSpeed();
    s.helper().signal(SIGKILL);
    s.helper().wait(5s);
    EXPECT_TRUE(bothForced(s.fans())) << "nothing but the helper hands fans back";
    EXPECT_EQ(s.releaseAllAfterKill(), 0) << s.helperLog();
    EXPECT_TRUE(s.waitFans(bothAutomatic, 2s)) << s.fans().dump();
}

// Numbers differ between boots; the device path does not.
TEST_P(DriverEndToEnd, ARenumberedDeviceIsFoundOnTheNextRun) {
    for (const int number : {3, 5}) {
        SCOPED_TRACE(number);
        DriverStack s(driver(), stateDir_, number);
        s.holdAtFullSpeed();
        s.app().writeLine("quit");
        EXPECT_EQ(s.app().wait(5s), 0);
        EXPECT_TRUE(s.waitFans(bothAutomatic, 2s)) << s.fans().dump();
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, DriverEndToEnd, ::testing::Values(&macsmc, &applesmc),
                         [](const auto& info) { return std::string(info.param->name); });

// What only macsmc_hwmon does: the module parameter, the lost flag, the
// missing mode key.
class MacsmcEndToEnd : public DriverEndToEnd {};

TEST_P(MacsmcEndToEnd, FanControlOffIsAReadableFailureAndNothingIsWritten) {
    DriverStack s(driver(), stateDir_, 3, false);
    s.startApp();
    s.app().writeLine("preset full");
    const json failed = s.waitLine(stateIs("failed"), 6s, "failed with fan_control off");
    ASSERT_TRUE(failed.is_object());
    const std::string message = failed["message"];
    EXPECT_NE(message.find("macsmc_hwmon.fan_control=1"), std::string::npos) << message;
    EXPECT_NE(message.find("unsafe"), std::string::npos) << message;
    EXPECT_TRUE(bothAutomatic(s.fans())) << s.fans().dump();
    EXPECT_EQ(s.fanFile(1, "target"), "0");
    EXPECT_EQ(s.fanFile(2, "target"), "0");
}

TEST_P(MacsmcEndToEnd, ARefusedHandBackAfterADriverReloadStillEndsAutomatic) {
    DriverStack s(driver(), stateDir_);
    s.holdAtFullSpeed();
    ASSERT_TRUE(s.sim().request({{"op", "reload_driver"}}));
    s.app().writeLine("preset auto");
    s.waitLine(stateIs("system"), 4s, "system under Auto");
    EXPECT_TRUE(s.waitFans(bothAutomatic, 2s)) << s.fans().dump() << s.helperLog();
}

TEST_P(MacsmcEndToEnd, AFanWhoseMinimumReadsZeroIsNotTaken) {
    DriverStack s(driver(), stateDir_);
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

}  // namespace
}  // namespace ventiq
