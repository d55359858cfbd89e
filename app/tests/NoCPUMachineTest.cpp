// The application on the emulated Apple-silicon machine whose device tree
// lists no CPU keys (ventiq-smcsim --hwmon, through FUSE), on a private
// session bus: ventiqctl says why Custom is not offered, a request for it is
// refused with that reason, and Full Speed is taken.
#include <gtest/gtest.h>

#include "AppStack.h"
#include "PrivateBus.h"

namespace ventiq {
namespace {

using namespace apptest;

struct Outcome {
    std::optional<int> status;
    std::vector<std::string> out;
    std::string err;
};

// Runs the control command through /bin/sh so that its standard error can be sent to a file in the
// test's directory. Stdout is read line by line until a read gets nothing within five seconds.
// Then the exit status is taken, and the file is read once the process has ended. Each argument is
// wrapped in single quotes, so none may contain one.
Outcome ctl(const std::string& bus, std::vector<std::string> args, const fs::path& dir) {
    // Every call writes to this same file, so err only ever holds the stderr of the latest run.
    const fs::path errors = dir / "ctl-stderr";
    std::string command = "'" + binDir() + "/ventiqctl'";
    for (const auto& a : args) command += " '" + a + "'";
    ChildProcess p({{"/bin/sh", "-c", command + " 2>'" + errors.string() + "'"}, {"DBUS_SESSION_BUS_ADDRESS=" + bus}, true,
                    {}});
    Outcome o;
    while (auto line = p.readLine(5s)) o.out.push_back(*line);
    o.status = p.wait(5s);
    std::ifstream in(errors);
    o.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return o;
}

TEST(NoCPUMachine, VentiqctlSaysWhyCustomIsRefusedAndFullSpeedIsTaken) {
    // An empty reason means the FUSE-backed hwmon emulation can run here; any other reason skips
    // the test and gives that reason.
    if (const auto why = SimProcess::hwmonUnavailableReason(); !why.empty()) GTEST_SKIP() << why;
    PrivateBus bus;
    ASSERT_FALSE(bus.address().empty());
    SimProcess::Options options;
    // This machine's device tree has no CPU keys. Default hwmon options make the simulator serve a
    // sysfs root instead of a device path.
    options.machine = "j314s-nocpu";
    options.hwmon = SimProcess::Hwmon{};
    SimProcess sim(options);
    const fs::path dir = sim.directory();
    fs::create_directories(dir / "config" / "com.quillmoor.ventiq");
    // Preset 1 is stored, so the test can check that a stored Custom preset is started as Auto on
    // a machine without CPU temperatures.
    std::ofstream(dir / "config" / "com.quillmoor.ventiq" / "preferences.json")
        << R"({"VentiqRealControlV1": true, "VentiqRefreshSeconds": 1, "VentiqPreset": 1})";
    // No VENTIQ_SMC_DEVICE: the application finds the machine's driver under the root.
    ChildProcess app({{binDir() + "/Ventiq", "--headless", "--json"},
                      {"VENTIQ_SMC_DEVICE=", "VENTIQ_SYSFS_ROOT=" + sim.sysfsRoot(),
                       "VENTIQ_HWMON_STATE_DIR=" + dir.string(), "VENTIQ_PLATFORM_SOCKET=" + (dir / "none").string(),
                       "VENTIQ_HELPER_SOCKET=" + (dir / "no-helper.sock").string(),
                       "XDG_CONFIG_HOME=" + (dir / "config").string(), "VENTIQ_FORCE_LANG=en",
                       "DBUS_SESSION_BUS_ADDRESS=" + bus.address()},
                      true,
                      {}});
    // Lines that are not JSON objects are skipped. Parsing with exceptions off gives a discarded
    // value rather than throwing. The loop gives up after twenty lines.
    std::optional<json> first;
    for (int i = 0; i < 20 && !first; ++i)
        if (auto line = app.readLine(5s))
            if (json parsed = json::parse(*line, nullptr, false); parsed.is_object()) first = std::move(parsed);
    ASSERT_TRUE(first) << "no state line";
    // The stored Custom preset starts as Auto on this machine.
    EXPECT_EQ((*first)["preset"], 0);

    // This exact text must show up in three places: the JSON status field, the plain status line,
    // and the stderr of each refused request.
    const std::string reason = "Custom unavailable: this Mac reports no CPU temperature, so only Auto and Full Speed "
                               "are offered";
    Outcome status;
    // The first state line can come before the application answers on the bus. So status is
    // retried, up to fifty times, 100 ms apart, until it exits with 0.
    for (int i = 0; i < 50; ++i) {
        status = ctl(bus.address(), {"status", "--json"}, dir);
        if (status.status == 0) break;
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_EQ(status.status, 0) << status.err;
    // With --json, the last stdout line is the state object.
    const json state = json::parse(status.out.back());
    EXPECT_EQ(state["customOffered"], false);
    EXPECT_EQ(state["customRefusal"], reason);
    const Outcome line = ctl(bus.address(), {"status"}, dir);
    ASSERT_FALSE(line.out.empty());
    EXPECT_NE(line.out.back().find(reason), std::string::npos) << line.out.back();

    // A preset request and a fan speed request must both exit with 1 and name the reason, because
    // both would need Custom.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"preset", "custom"}, {"rpm", "left", "2000"}}) {
        const Outcome refused = ctl(bus.address(), args, dir);
        EXPECT_EQ(refused.status, 1) << args[0];
        EXPECT_NE(refused.err.find(reason), std::string::npos) << refused.err;
    }
    // The refusals must leave the preset at Auto.
    EXPECT_EQ(json::parse(ctl(bus.address(), {"status", "--json"}, dir).out.back())["preset"], "auto");

    EXPECT_EQ(ctl(bus.address(), {"preset", "full"}, dir).status, 0);
    EXPECT_EQ(json::parse(ctl(bus.address(), {"status", "--json"}, dir).out.back())["preset"], "full");
    // The console command on stdin ends the application, which must exit with 0 within ten
    // seconds.
    app.writeLine("quit");
    EXPECT_EQ(app.wait(10s), 0);
}

}  // namespace
}  // namespace ventiq
