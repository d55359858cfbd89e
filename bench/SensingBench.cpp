// Temperature sensing over the simulated machine's SMC device and platform
// socket: the control tick's snapshot, the sensor list, and one generic probe.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

#include "sensing/CPUSensorRules.h"
#include "sensing/CoreCounts.h"
#include "sensing/HIDThermalClient.h"
#include "sensing/HardwareSensorManager.h"
#include "sensing/InternalDrives.h"
#include "sensing/SensorListReader.h"
#include "sensing/SystemInfo.h"
#include "platform/PlatformServicesClient.h"
#include "smc/SMCConnection.h"
#include "testing/SimProcess.h"

namespace {

using namespace ventiq;

// The full read over both the SMC and HID clients. One read runs outside the timing, and the
// benchmark is skipped unless that read probed 18 keys.
void BM_HardwareSensorManagerRead(benchmark::State& state) {
    // The simulator process is shared by name, so every benchmark here that asks for m5max uses
    // the same one.
    auto& sim = testing::SimProcess::shared("m5max", VENTIQ_SMCSIM_PATH);
    const auto info = SystemInfo::fromPlatform(sim.platform());
    HardwareSensorManager manager(std::make_shared<SMCConnection>(sim.smcPath()),
                                  std::make_shared<HIDThermalClient>(sim.platformPath()), info.model(),
                                  CoreCounts::read(info));
    manager.read();
    if (manager.probedKeyCount() != 18) state.SkipWithError("the simulated M5 Max did not resolve to 18 core keys");
    for (auto _ : state) benchmark::DoNotOptimize(manager.read());
}
BENCHMARK(BM_HardwareSensorManagerRead)->Unit(benchmark::kMicrosecond);

// The SMC half alone: the 18 core keys, two driver calls each, and no HID.
void BM_HardwareSensorManagerReadSMCOnly(benchmark::State& state) {
    auto& sim = testing::SimProcess::shared("m5max", VENTIQ_SMCSIM_PATH);
    const auto info = SystemInfo::fromPlatform(sim.platform());
    HardwareSensorManager manager(std::make_shared<SMCConnection>(sim.smcPath()), nullptr, info.model(),
                                  CoreCounts::read(info));
    manager.read();
    for (auto _ : state) benchmark::DoNotOptimize(manager.read());
}
BENCHMARK(BM_HardwareSensorManagerReadSMCOnly)->Unit(benchmark::kMicrosecond);

void BM_SensorListReaderRead(benchmark::State& state) {
    auto& sim = testing::SimProcess::shared("m5max", VENTIQ_SMCSIM_PATH);
    const auto info = SystemInfo::fromPlatform(sim.platform());
    const std::string platform = sim.platformPath();
    SensorListReader reader(std::make_shared<SMCConnection>(sim.smcPath()), std::make_shared<HIDThermalClient>(platform),
                            info.model(), CoreCounts::read(info),
                            [platform] { return InternalDrives::names(PlatformServicesClient(platform), "/nonexistent"); });
    reader.read();
    // currentPlan is checked before it is dereferenced, since it can be empty after the first
    // read.
    if (!reader.currentPlan() || reader.currentPlan()->cpu.size() != 18)
        state.SkipWithError("the simulated M5 Max did not give its 18 core rows");
    for (auto _ : state) benchmark::DoNotOptimize(reader.read());
}
BENCHMARK(BM_SensorListReaderRead)->Unit(benchmark::kMicrosecond);

// Each iteration calls discoverKeys again on the same connection against the generic simulated
// machine, with the model given as Mac16,1 and the core counts unknown.
void BM_GenericProbe496Keys(benchmark::State& state) {
    auto& sim = testing::SimProcess::shared("generic", VENTIQ_SMCSIM_PATH);
    const SMCConnection smc(sim.smcPath());
    for (auto _ : state)
        benchmark::DoNotOptimize(CPUSensorRules::discoverKeys(smc, "Mac16,1", CoreCounts::unknown()));
}
BENCHMARK(BM_GenericProbe496Keys)->Unit(benchmark::kMillisecond);

// The cost every key read is built from: key info, then read.
void BM_SMCReadFloat(benchmark::State& state) {
    // One key read through the same shared m5max simulator as the manager benchmarks, so the
    // figures can be set beside each other.
    auto& sim = testing::SimProcess::shared("m5max", VENTIQ_SMCSIM_PATH);
    const SMCConnection smc(sim.smcPath());
    for (auto _ : state) benchmark::DoNotOptimize(smc.readFloat("Tm04"));
}
BENCHMARK(BM_SMCReadFloat)->Unit(benchmark::kMicrosecond);

}  // namespace

// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
