/*
 * Gives the control engine one TempSnapshot per call. read() finds the CPU core keys through
 * discoverKeys, with the driver table in place of the model table when one was given. It then
 * reads those keys and every HID service and hands both to combine. Keys once found are kept, and
 * while none are found the probe repeats on a countdown. A process-wide instance is installed with
 * setShared and fetched with shared().
 */
#include "sensing/HardwareSensorManager.h"

#include <atomic>
#include <stdexcept>

#include "sensing/HIDTemperatureReading.h"
#include "smc/SMCReading.h"

namespace ventiq {
namespace {

// Atomic, so setShared and shared() may run on different threads; the manager it points to is not
// owned.
std::atomic<HardwareSensorManager*> installedShared{nullptr};

}  // namespace

HardwareSensorManager::HardwareSensorManager(std::shared_ptr<const SMCReading> smc,
                                             std::shared_ptr<HIDTemperatureReading> hid, std::string model,
                                             CoreCounts counts, std::optional<DriverSensors> driver)
    : hid_(std::move(hid)),
      smc_(std::move(smc)),
      model_(std::move(model)),
      counts_(std::move(counts)),
      driver_(std::move(driver)),
      hasCPUTemperature_(!driver_ || driver_->hasCPUTemperature()) {}

HardwareSensorManager& HardwareSensorManager::shared() {
    HardwareSensorManager* manager = installedShared.load();
    if (!manager) throw std::logic_error("HardwareSensorManager::shared() used before setShared()");
    return *manager;
}

void HardwareSensorManager::setShared(HardwareSensorManager* manager) { installedShared.store(manager); }

TempSnapshot HardwareSensorManager::read() {
    std::vector<double> smcCores;
    if (smc_) {
        // Once keys are known they are kept for good, even if they stop
        // answering: the CPU figure then falls back to HID.
        if (cpuKeys_.empty()) {
            // readsUntilReprobe_ starts at 0, so the first read probes. A probe that finds nothing
            // sets 30, and the next 30 reads only count down, so probing runs on reads 1, 32, 63.
            if (readsUntilReprobe_ <= 0) {
                auto found = driver_ ? CPUSensorRules::discoverKeys(*smc_, driver_->smc, counts_)
                                     : CPUSensorRules::discoverKeys(*smc_, model_, counts_);
                cpuKeys_ = std::move(found.keys);
                // An empty result leaves no origin, even though the driver path returns the
                // table's origin with its empty list.
                keyOrigin_ = cpuKeys_.empty() ? std::nullopt : std::optional(std::move(found.origin));
                readsUntilReprobe_ = reprobeInterval;
            } else {
                --readsUntilReprobe_;
            }
        }
        // A key that fails to read is skipped for this call only and stays in cpuKeys_.
        for (const auto& key : cpuKeys_)
            if (const auto t = smc_->readFloat(key)) smcCores.push_back(*t);
    }
    std::vector<HIDReading> hid;
    if (hid_)
        for (auto& reading : hid_->readAllHID())
            if (reading.temp) hid.push_back(std::move(reading));
    // HID services plus kept core keys: 7 services and 5 keys give 12.
    const int sensorCount = (hid_ ? hid_->serviceCount() : 0) + probedKeyCount();
    return CPUSensorRules::combine(smcCores, hid, sensorCount);
}

}  // namespace ventiq
