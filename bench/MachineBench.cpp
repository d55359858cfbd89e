// One sensor-list read on each emulated machine (ventiq-smcsim --hwmon,
// through FUSE): the SMC driver's keys through the hwmon backend, the chips
// beside it from sysfs, and the drive. Every figure includes the FUSE round
// trips of the emulated files, which a real sysfs does not have.
#include <benchmark/benchmark.h>

#include "hwmon/SMCBackend.h"
#include "machine/RealMachine.h"
#include "sensing/SensorListReader.h"
#include "testing/SimProcess.h"

namespace {

using namespace ventiq;

void BM_SensorListRead(benchmark::State& state, const char* machineName) {
    if (const auto why = testing::SimProcess::hwmonUnavailableReason(); !why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    auto& sim = testing::SimProcess::shared(machineName, VENTIQ_SMCSIM_PATH, true);
    const auto machine = RealMachine::open(SysfsRoot(sim.sysfsRoot()));
    if (!machine) {
        state.SkipWithError("no supported SMC driver in the emulated tree");
        return;
    }
    SMCBackendConfig config;
    config.sysfsRoot = sim.sysfsRoot();
    config.stateDir = sim.directory();
    SensorListReader reader(openSMCBackend(config), machine->chips, machine->identity.model, CoreCounts::unknown(),
                            [drives = machine->drives] { return drives; }, machine->sensors);
    reader.read();
    size_t rows = 0;
    for (auto _ : state) {
        const auto list = reader.read();
        rows = list.rows.size() + list.disks.size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK_CAPTURE(BM_SensorListRead, mbp151, "mbp151")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SensorListRead, j314s, "j314s")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SensorListRead, j314s_nocpu, "j314s-nocpu")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
