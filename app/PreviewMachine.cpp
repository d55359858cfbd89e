#include "app/PreviewMachine.h"

#include <nlohmann/json.hpp>
#include <optional>

#include <string>
#include <vector>

#include "engine/FanController.h"
#include "engine/FanHelper.h"
#include "helper/FanService.h"
#include "selftest/InProcessHelper.h"
#include "selftest/InlineExecutor.h"
#include "sensing/CoreCounts.h"
#include "sensing/HIDTemperatureReading.h"
#include "sensing/HardwareSensorManager.h"
#include "sensing/SensorListReader.h"
#include "settings/L10n.h"
#include "sim/SimMachine.h"
#include "smc/SMCConnection.h"

namespace ventiq {
namespace {

// The simulator profile Parts loads; the sensors and sensor lists take the model, core counts and
// drives from it.
constexpr const char* previewMachine = "m5max";
// Enough work to warm the cores and spin the fans, short of the ladder's
// upper steps and overheat protection.
constexpr double previewLoad = 0.55;

// The machine's HID temperature services, asked directly.
class SimHID final : public HIDTemperatureReading {
public:
    explicit SimHID(sim::SimMachine& machine) : machine_(machine) {}

    // The reply is parsed without exceptions: a malformed reply or one without a services array
    // gives an empty list, a service without a product gets an empty string, and one without a
    // numeric temp keeps the reading's default temp.
    std::vector<HIDReading> readAllHID() override {
        std::vector<HIDReading> out;
        const auto reply = nlohmann::json::parse(machine_.handleLine(R"({"op":"hid"})"), nullptr, false);
        if (!reply.is_object() || !reply.contains("services") || !reply["services"].is_array()) return out;
        for (const auto& service : reply["services"]) {
            HIDReading reading;
            reading.product = service.value("product", std::string());
            if (service.contains("temp") && service["temp"].is_number()) reading.temp = service["temp"].get<double>();
            out.push_back(std::move(reading));
        }
        return out;
    }
    // Counted from the profile, not from a reply, so the count holds even when reading fails.
    int serviceCount() const override { return static_cast<int>(machine_.profile().hid.size()); }

private:
    sim::SimMachine& machine_;
};

// A machine where the helper was never installed: nothing can be sent, and
// the engine waits for the user to enable fan control.
class AbsentHelper final : public FanHelper {
public:
    // Every request completes at once with false and the not-installed text, and each blocking
    // call returns false.
    bool isReady() const override { return false; }
    bool isInstalling() const override { return false; }
    std::string statusText() const override { return L10n::tr("helperNotInstalled"); }
    void refreshState() override {}
    void setFanTarget(int, int, Completion completion) override { completion(false, statusText()); }
    void releaseFan(int, Completion completion) override { completion(false, statusText()); }
    void releaseAll(Completion completion) override { completion(false, statusText()); }
    bool releaseAllBlocking(double) override { return false; }
    bool keepFansOnQuitBlocking(double) override { return false; }
    void heartbeat() override {}
    void install(Completion completion) override { completion(false, statusText()); }
    void uninstall(Completion completion) override { completion(false, statusText()); }
};

// Each performance level's name maps to its physical core count; a repeated name keeps the last
// level's count.
CoreCounts coreCounts(const sim::MachineProfile& profile) {
    CoreCounts counts;
    for (const auto& level : profile.perfLevels) counts.byLevel[level.name] = level.physicalCPU;
    return counts;
}

}  // namespace

struct PreviewMachine::Parts {
    // Declared first, so the machine is built before the connection and HID reader that refer to
    // it and destroyed after them.
    sim::SimMachine machine{sim::MachineProfile::load(previewMachine)};
    // The engine, the sensors and the fan service reach the machine's SMC
    // driver by direct calls.
    std::shared_ptr<SMCConnection> smc =
        std::make_shared<SMCConnection>([this](const SMCKeyDataT& in) { return machine.call(in); });
    std::shared_ptr<SimHID> hid = std::make_shared<SimHID>(machine);
    std::unique_ptr<HardwareSensorManager> sensors;
    // Set on a machine without CPU temperature: the names its drivers give.
    std::optional<DriverSensors> driver;
    InlineExecutor executor;
    std::unique_ptr<FanService> service;
    std::unique_ptr<FanHelper> helper;
};

PreviewMachine::PreviewMachine(HelperState helper, const std::function<void(PreferenceStore&)>& prepare,
                               CPUTemperature cpu)
    : parts_(std::make_unique<Parts>()) {
    const sim::MachineProfile& profile = parts_->machine.profile();
    if (cpu == CPUTemperature::present) {
        // With CPU sensors the manager reads HID as well and gets no driver names.
        parts_->sensors = std::make_unique<HardwareSensorManager>(parts_->smc, parts_->hid, profile.model,
                                                                  coreCounts(profile));
    } else {
        // The drivers name the machine's ambient and battery keys and no core:
        // the temperatures a Mac without CPU keys in its device tree shows.
        DriverSensors driver;
        driver.smc.id = "preview";
        driver.smc.singles = {{"TA0P", {"Ambient"}, SensorIcon::none}, {"TB0T", {"Battery"}, SensorIcon::none}};
        parts_->driver = std::move(driver);
        // No HID reader here, so no CPU figure can come from HID; the driver names only the two
        // keys above.
        parts_->sensors = std::make_unique<HardwareSensorManager>(parts_->smc, nullptr, profile.model,
                                                                  coreCounts(profile), parts_->driver);
    }
    if (helper == HelperState::ready) {
        // The fan service reads the loop's virtual time, so its timings follow run; loop_ is
        // declared before parts_ and outlives the service. Its log messages are discarded.
        parts_->service = std::make_unique<FanService>(*parts_->smc, parts_->executor, [this] { return loop_.now(); },
                                                       [](const std::string&) {});
        parts_->helper = std::make_unique<InProcessHelper>(*parts_->service, loop_);
    } else {
        parts_->helper = std::make_unique<AbsentHelper>();
    }
    helper_ = parts_->helper.get();
    // Set before the engine exists, so its first reading already sees the working machine.
    setLoad(previewLoad);
    if (prepare) prepare(settings_);
    engine_ = std::make_unique<FanController>(parts_->smc.get(), *helper_, *parts_->sensors, true, settings_, loop_,
                                              notifications_);
}

PreviewMachine::~PreviewMachine() = default;

// Steps of 0.5 s while t < seconds: run(1.2) takes steps at 0, 0.5 and 1.0 and so advances 1.5 s;
// run(0) takes no step but still runs pending work.
void PreviewMachine::run(double seconds) {
    constexpr double step = 0.5;
    for (double t = 0; t < seconds; t += step) {
        parts_->machine.advance(step);
        loop_.advanceSeconds(step);
    }
    // Runs work the last step posted, so the engine's state is current when run returns.
    loop_.runPending();
}

void PreviewMachine::setLoad(double load) {
    // The simulator's reply to the set request is ignored.
    parts_->machine.handleLine(nlohmann::json{{"op", "set"}, {"load", load}}.dump());
}

void PreviewMachine::setAmbient(double celsius) {
    parts_->machine.handleLine(nlohmann::json{{"op", "set"}, {"ambient", celsius}}.dump());
}

std::function<SensorListSnapshot()> PreviewMachine::makeSensorReader() {
    const sim::MachineProfile& profile = parts_->machine.profile();
    // With driver names the HID reader is left out, matching the sensor manager built in the
    // constructor's none branch.
    std::shared_ptr<HIDTemperatureReading> hid = parts_->driver ? nullptr : parts_->hid;
    auto reader = std::make_shared<SensorListReader>(parts_->smc, std::move(hid), profile.model, coreCounts(profile),
                                                     [&profile] { return profile.drives; }, parts_->driver);
    return [reader] { return reader->read(); };
}

}  // namespace ventiq
