// The hwmon backend over a two-fan tree of plain files (page-cached, as sysfs
// attributes are in memory): the engine's steady-state tick (Full Speed, both
// fans forced and confirmed, so it reads and sends only the heartbeat)
// against exactly the file reads that tick makes, and the helper's
// setFanTarget through the backend. Divide BM_EngineTick by BM_FileReadsOfOneTick
// for the backend's and the engine's cost over the reads themselves.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <limits>

#include "engine/FanController.h"
#include "helper/FanService.h"
#include "hwmon/ForcedFanStore.h"
#include "hwmon/SMCBackend.h"
#include "hwmon/tests/MacTrees.h"
#include "platform/InMemoryPreferenceStore.h"
#include "platform/ManualLoop.h"
#include "platform/NotificationCenter.h"
#include "settings/PrefKeys.h"
#include "testing/FakeFanHelper.h"
#include "testing/FakeTemperatureSource.h"

namespace {

using namespace ventiq;
using testing::SysfsTree;
namespace fs = std::filesystem;

const std::string hwmon3 = testing::macsmcDevice + "/hwmon/hwmon3";
constexpr int fanMax[] = {5779, 6241};

// Arg 0: macsmc_hwmon (mode from the helper's record); 1: applesmc (fanN_manual).
struct Mac {
    explicit Mac(bool apple) : apple(apple) {
        const std::vector<testing::TreeFan> fans{{1200, fanMax[0], 5700, fanMax[0], "Fan 1"},
                                                 {1200, fanMax[1], 6200, fanMax[1], "Fan 2"}};
        if (apple) {
            testing::applesmcTree(tree, 3, fans);
            for (const char* f : {"fan1_manual", "fan2_manual"}) tree.file(testing::applesmcDevice + "/" + f, "1\n");
        } else {
            testing::macsmcTree(tree, 3, fans);
            ForcedFanStore(state.root(), testing::macsmcDevice).save({0, 1});
        }
        SMCBackendConfig config;
        config.sysfsRoot = tree.root();
        config.stateDir = state.root();
        smc = openSMCBackend(config);
    }
    fs::path attributes() const { return apple ? fs::path(testing::applesmcDevice) : fs::path(hwmon3); }

    bool apple;
    SysfsTree tree;
    SysfsTree state;
    std::unique_ptr<SMCConnection> smc;
};

void BM_EngineTick(benchmark::State& state) {
    Mac mac(state.range(0) == 1);
    ManualLoop loop;
    NotificationCenter center{loop};
    testing::FakeFanHelper helper;
    testing::FakeTemperatureSource sensors;
    sensors.setCPU(60.0);
    InMemoryPreferenceStore store;
    store.setFlag(PrefKeys::realControlV1, true);
    store.setInteger(PrefKeys::preset, FanPreset::fullSpeed);
    FanController engine(mac.smc.get(), helper, sensors, false, store, loop, center);
    loop.advanceSeconds(0.2);
    engine.tick();
    loop.runPending();
    helper.clearCalls();
    for (auto _ : state) {
        engine.tick();
        loop.runPending();
        helper.clearCalls();
    }
    if (engine.controlState() != ControlState::active()) state.SkipWithError("the fans are not confirmed");
}
BENCHMARK(BM_EngineTick)->Arg(0)->Arg(1);

// What the tick must read, file by file, with nothing but open, one read and
// close: per fan the speed, minimum, maximum, target and mode.
void BM_FileReadsOfOneTick(benchmark::State& state) {
    Mac mac(state.range(0) == 1);
    std::vector<std::string> files;
    for (int fan = 1; fan <= 2; ++fan) {
        const std::string f = (mac.tree.root() / mac.attributes()).string() + "/fan" + std::to_string(fan) + "_";
        for (const char* attribute : {"input", "min", "max", mac.apple ? "output" : "target"}) files.push_back(f + attribute);
        const std::string mode = mac.apple ? f + "manual" : ForcedFanStore(mac.state.root(), testing::macsmcDevice).file().string();
        files.push_back(mode);
    }
    char buffer[128];
    for (auto _ : state) {
        for (const auto& file : files) {
            const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
            benchmark::DoNotOptimize(::read(fd, buffer, sizeof buffer));
            ::close(fd);
        }
    }
    state.counters["file_reads"] = static_cast<double>(files.size());
}
BENCHMARK(BM_FileReadsOfOneTick)->Arg(0)->Arg(1);

// Runs each task at once on the calling thread, so the figure is the
// service's and the backend's work without a thread hop.
class InlineExecutor final : public Executor {
public:
    void post(std::function<void()> task) override { task(); }
    void runSync(std::function<void()> task) override { task(); }
};

void BM_HelperSetFanTarget(benchmark::State& state) {
    Mac mac(state.range(0) == 1);
    InlineExecutor queue;
    FanService service(*mac.smc, queue, [] { return std::chrono::steady_clock::now(); }, [](const std::string&) {});
    int rpm = 2000;
    bool ok = true;
    for (auto _ : state) {
        rpm = rpm == 2000 ? 3000 : 2000;
        service.setFanTarget(0, rpm, [&](bool success, const std::string&) { ok = ok && success; });
    }
    if (!ok) state.SkipWithError("setFanTarget failed");
}
BENCHMARK(BM_HelperSetFanTarget)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
