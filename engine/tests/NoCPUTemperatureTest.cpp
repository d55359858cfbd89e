#include <functional>
#include <string>

#include "engine/tests/EngineFixture.h"
#include "settings/VentiqPrefs.h"

namespace ventiq {
namespace {

// A machine whose drivers name no CPU sensor at all: Custom cannot be made
// safe there, so only Auto and Full Speed are offered.
class NoCPUTemperatureTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        sensors.setCPU(std::nullopt);
        sensors.cpuTemperatureExists = false;
    }
};

TEST_F(NoCPUTemperatureTest, EveryWayIntoCustomIsRefused) {
    struct Case {
        const char* name;
        std::function<void(FanController&)> act;
    };
    const Case cases[] = {
        {"choosing Custom", [](FanController& e) { e.setPreset(FanPreset::mySettings); }},
        {"dragging the left slider", [](FanController& e) { e.setFanFixedRPM(0, 1500); }},
        {"dragging the right slider", [](FanController& e) { e.setFanFixedRPM(1, 1500); }},
        {"saving the current speeds", [](FanController& e) { e.saveCurrentAsMySettings(); }},
        {"the left fan under the sensor curve", [](FanController& e) { e.setLeftMode(FanMode::sensor); }},
        {"the right fan left to the system", [](FanController& e) { e.setRightMode(FanMode::auto_); }},
    };
    start();
    EXPECT_FALSE(engine->customOffered());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.act(*engine);
        settle();
        advance(4);
        EXPECT_EQ(engine->preset(), FanPreset::auto_);
        EXPECT_EQ(engine->leftMode(), ControlSettings::Values().leftMode);
        EXPECT_EQ(engine->rightMode(), ControlSettings::Values().rightMode);
        EXPECT_EQ(engine->myLeftRPM(), ControlSettings::Values().myLeftRPM);
        EXPECT_TRUE(sends().empty());
    }
}

TEST_F(NoCPUTemperatureTest, FullSpeedWorksAndTurningControlOnGivesIt) {
    markStarted();
    // Custom was the last preset on this store (say, before a kernel update
    // dropped the CPU keys).
    store.setInteger(PrefKeys::lastActivePreset, FanPreset::mySettings);
    start();
    engine->setControlOn(true);
    settle();
    EXPECT_EQ(engine->preset(), FanPreset::fullSpeed);
    EXPECT_EQ(lastRequested(0), 5349);
    EXPECT_EQ(lastRequested(1), 5777);
}

TEST_F(NoCPUTemperatureTest, AStoredCustomPresetStartsAsAuto) {
    markStarted();
    store.setInteger(PrefKeys::preset, FanPreset::mySettings);
    store.setInteger(PrefKeys::leftMode, static_cast<int>(FanMode::constant));
    store.setInteger(PrefKeys::myLeftRPM, 1500);
    start();
    advance(4);
    EXPECT_EQ(engine->preset(), FanPreset::auto_);
    EXPECT_TRUE(sends().empty());
}

TEST_F(NoCPUTemperatureTest, TheFullSpeedTimeoutHandsTheFansBackToTheSystem) {
    markStarted();
    store.setInteger(PrefKeys::preset, FanPreset::fullSpeed);
    VentiqPrefs(store).setFullSpeedTimeoutOn(true);
    VentiqPrefs(store).setFullSpeedTimeoutMinutes(10);
    start();
    settle();
    ASSERT_EQ(lastRequested(0), 5349);
    advance(10 * 60);
    settle();
    EXPECT_EQ(engine->preset(), FanPreset::auto_);
    EXPECT_EQ(releases().size(), 2u);
}

// A machine that has a CPU sensor whose reading is missing for a while keeps
// the ordinary rules: Custom is offered and the ladder keeps its step.
TEST_F(EngineTest, AMissingReadingOnAMachineWithACPUSensorKeepsCustom) {
    sensors.setCPU(std::nullopt);
    start();
    EXPECT_TRUE(engine->customOffered());
    engine->setFanFixedRPM(0, 3000);
    settle();
    EXPECT_EQ(engine->preset(), FanPreset::mySettings);
    EXPECT_EQ(lastRequested(0), 3000);
}

}  // namespace
}  // namespace ventiq
