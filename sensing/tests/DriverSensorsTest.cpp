#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "sensing/HardwareSensorManager.h"
#include "sensing/SensorListReader.h"
#include "testing/FakeHID.h"
#include "testing/FakeSMC.h"

namespace ventiq {
namespace {

using Key = SensorProfile::Key;

HIDRowSpec row(std::string id, std::string product, SensorIcon icon = SensorIcon::none) {
    return {std::move(id), {product}, product, icon, HIDRowSpec::Reduce::max, false};
}

// An Intel machine: the SMC driver labels its keys with the keys themselves,
// and Tp0P (a power-supply probe there) has the shape of a generic core key.
DriverSensors intel() {
    DriverSensors d;
    d.smc.id = "applesmc";
    d.smc.singles = {Key{"TC0P", {"TC0P"}, SensorIcon::none}, Key{"Tp0P", {"Tp0P"}, SensorIcon::none}};
    d.hidRows = {row("coretemp.0:temp1", "CPU Package id 0", SensorIcon::cpu),
                 row("coretemp.0:temp2", "CPU Core 0", SensorIcon::cpu),
                 row("coretemp.0:temp3", "CPU Core 1", SensorIcon::cpu),
                 {"coretemp.0:cores", {"CPU Core 0", "CPU Core 1"}, "CPU Cores Average", SensorIcon::cpu,
                  HIDRowSpec::Reduce::average, true},
                 row("power_supply:BAT0", "Battery bq20z451")};
    return d;
}

// An Apple-silicon machine whose device tree names two core keys.
DriverSensors appleSilicon() {
    DriverSensors d;
    d.smc.id = "macsmc_hwmon";
    d.smc.singles = {Key{"TH0x", {"NAND Flash Temperature"}, SensorIcon::none}};
    d.smc.cores = {{"", {Key{"Tp01", {"CPU Core 1"}, SensorIcon::cpu}, Key{"Tp05", {"CPU Core 2"}, SensorIcon::cpu}}}};
    return d;
}

DriverSensors appleSiliconWithoutCPUKeys() {
    DriverSensors d = appleSilicon();
    d.smc.cores.clear();
    d.hidRows = {row("power_supply:macsmc-battery", "Battery")};
    return d;
}

std::shared_ptr<testing::FakeSMC> smcWith(std::initializer_list<std::pair<const char*, float>> keys) {
    auto smc = std::make_shared<testing::FakeSMC>();
    for (const auto& [key, value] : keys) smc->setFloat(key, value);
    return smc;
}

TEST(DriverSensors, TheCPUFigureComesFromTheDriversOwnSensorsOnly) {
    const auto intelHID = std::make_shared<testing::FakeHID>(std::vector<HIDReading>{
        {"CPU Package id 0", 76}, {"CPU Core 0", 70}, {"CPU Core 1", 74}, {"Battery bq20z451", 31}});
    struct Case {
        const char* name;
        std::shared_ptr<testing::FakeSMC> smc;
        std::shared_ptr<testing::FakeHID> hid;
        DriverSensors driver;
        std::optional<double> cpuMax, cpuAvg;
        CPUTempSource source;
        bool hasCPU;
    };
    const Case cases[] = {
        {"Intel: coretemp cores, never the Tp0P probe", smcWith({{"TC0P", 60}, {"Tp0P", 99}}), intelHID, intel(), 74, 72,
         CPUTempSource::hidCoreClusters, true},
        {"Intel without per-core sensors: the package", smcWith({{"Tp0P", 99}}),
         std::make_shared<testing::FakeHID>(std::vector<HIDReading>{{"CPU Package id 0", 76}}), intel(), 76, 76,
         CPUTempSource::hidDie, true},
        {"Apple silicon: the listed core keys", smcWith({{"Tp01", 61}, {"Tp05", 65}, {"Tp09", 99}, {"TH0x", 40}}),
         nullptr, appleSilicon(), 65, 63, CPUTempSource::smcCores, true},
        {"Apple silicon without core keys: none, and no probing",
         smcWith({{"Tp01", 61}, {"Te05", 50}, {"TH0x", 40}}), nullptr, appleSiliconWithoutCPUKeys(), {}, {},
         CPUTempSource::none, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HardwareSensorManager manager(c.smc, c.hid, "", CoreCounts::unknown(), c.driver);
        const TempSnapshot t = manager.read();
        EXPECT_EQ(t.cpuMax, c.cpuMax);
        EXPECT_EQ(t.cpuAvg, c.cpuAvg);
        EXPECT_EQ(t.cpuSource, c.source);
        EXPECT_EQ(manager.hasCPUTemperature(), c.hasCPU);
    }
    // The simulated machine has no driver table: a missing figure is a
    // passing fault there, never a machine without CPU temperature.
    EXPECT_TRUE(HardwareSensorManager(nullptr, nullptr, "Mac17,6", CoreCounts::unknown()).hasCPUTemperature());
}

TEST(DriverSensors, TheSensorListShowsEveryDriverSensorUnderItsLabel) {
    auto smc = smcWith({{"TC0P", 60}, {"Tp0P", 45}});
    auto hid = std::make_shared<testing::FakeHID>(std::vector<HIDReading>{{"CPU Package id 0", 76},
                                                                          {"CPU Core 0", 70},
                                                                          {"CPU Core 1", 74},
                                                                          {"Battery bq20z451", 31},
                                                                          {"APPLE SSD AP0512M", 38},
                                                                          {"NAND CH0 temp", 55},
                                                                          {"gas gauge battery", 30}});
    SensorListReader reader(smc, hid, "MacBookPro15,1", CoreCounts::unknown(),
                            [] { return std::vector<std::string>{"APPLE SSD AP0512M", "Other Drive"}; }, intel());
    const auto list = reader.read();
    std::vector<std::pair<std::string, std::optional<double>>> rows;
    for (const auto& r : list.rows) rows.emplace_back(r.name, r.celsius);
    // Sorted by name; the simulated machine's HID rows ("Battery Gas Gauge")
    // are not this machine's, and no key is probed as a generic core.
    EXPECT_EQ(rows, (decltype(rows){{"Battery bq20z451", 31},
                                    {"CPU Core 0", 70},
                                    {"CPU Core 1", 74},
                                    {"CPU Cores Average", 72},
                                    {"CPU Package id 0", 76},
                                    {"TC0P", 60},
                                    {"Tp0P", 45}}));
    ASSERT_EQ(list.disks.size(), 2u);
    // Each drive with a service of its own shows that service; the NAND
    // sensor is not taken for a drive that reports its own temperature.
    EXPECT_EQ(list.disks[0].name, "APPLE SSD AP0512M");
    EXPECT_EQ(list.disks[0].celsius, 38);
    EXPECT_EQ(list.disks[1].celsius, std::nullopt);
    EXPECT_EQ(reader.origin(), CPUSensorRules::KeyOrigin::profile("applesmc"));
}

}  // namespace
}  // namespace ventiq
