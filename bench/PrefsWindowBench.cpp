// The settings window on the offscreen platform over the engine on the fake
// two-fan machine: building and showing a new window, selecting each tab,
// and the whole rebuild after a change of text size. Each iteration includes
// the events Qt needs to lay the window out.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>

#include "engine/FanController.h"
#include "platform/InMemoryPreferenceStore.h"
#include "platform/ManualLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/PreferenceStore.h"
#include "settings/AppLanguage.h"
#include "settings/PrefKeys.h"
#include "settings/UIScale.h"
#include "testing/FakeFanHelper.h"
#include "testing/FakeSMC.h"
#include "testing/FakeTemperatureSource.h"
#include "windows/settings/PreferencesWindowController.h"

namespace {

using namespace ventiq;

// Builds one QApplication for the whole process on the first call. QT_QPA_PLATFORM is set to
// offscreen before construction because the platform plugin is chosen then, and a value already in
// the environment is kept. argc and argv are static because Qt requires them to stay valid for as
// long as the QApplication lives.
QApplication& app() {
    static int argc = 1;
    static char name[] = "prefs_window_bench";
    static char* argv[] = {name, nullptr};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication a(argc, argv);
    return a;
}

// The fake two-fan machine, its engine and the window context used by every benchmark. The
// constructor registers the in-memory store as the standard store and as the store of AppLanguage
// and UIScale, and the destructor removes those registrations.
struct Machine {
    Machine() {
        app();
        testing::FakeSMC::addTwoFanMachine(smc);
        helper.attach(&smc);
        sensors.setCPU(60.0);
        store.setFlag(PrefKeys::realControlV1, true);
        store.setText(PrefKeys::selectedLanguage, "en");
        PreferenceStore::setStandard(&store);
        AppLanguage::setStore(&store);
        UIScale::setStore(&store);
        // Created last, because it takes references to the loop, center, fake SMC, helper, sensors
        // and store, which are declared and so constructed before it.
        engine = std::make_unique<FanController>(&smc, helper, sensors, false, store, loop, center);
        context.engine = engine.get();
        context.notifications = &center;
        context.alert = [](const std::string&, const std::string&) {};
        // Every window built from this context sees the same visible screen height of 1400.
        context.screenVisibleHeight = [] { return std::optional<double>(1400); };
    }
    // The engine goes first, while the global stores are still registered, and then the
    // registrations are cleared in the reverse order of the constructor.
    ~Machine() {
        engine.reset();
        UIScale::setStore(nullptr);
        AppLanguage::setStore(nullptr);
        PreferenceStore::setStandard(nullptr);
    }

    ManualLoop loop;
    NotificationCenter center{loop};
    testing::FakeSMC smc;
    testing::FakeFanHelper helper;
    testing::FakeTemperatureSource sensors;
    InMemoryPreferenceStore store;
    std::unique_ptr<FanController> engine;
    PreferencesWindowContext context;
};

// Each iteration constructs, shows, lays out and hides a new controller, and its destruction at
// the end of the iteration is timed as well.
void BM_OpenSettingsWindow(benchmark::State& state) {
    Machine m;
    for (auto _ : state) {
        PreferencesWindowController window(m.context);
        window.window()->show();
        // Delivers the show and layout events, so the measured time includes laying the window
        // out.
        QApplication::processEvents();
        benchmark::DoNotOptimize(window.window()->height());
        window.window()->hide();
    }
}
BENCHMARK(BM_OpenSettingsWindow)->Unit(benchmark::kMillisecond);

void BM_SwitchTab(benchmark::State& state) {
    Machine m;
    PreferencesWindowController window(m.context);
    window.window()->show();
    QApplication::processEvents();
    // The tab index comes from DenseRange, so this runs once for each of tabs 0 to 3.
    const int tab = static_cast<int>(state.range(0));
    for (auto _ : state) {
        window.selectTab(tab);
        QApplication::processEvents();
        // Back to another page outside the timing, so every iteration builds this one.
        state.PauseTiming();
        // For tab 0 the page to switch away to is tab 1; for every other tab it is tab 0.
        window.selectTab(tab == 0 ? 1 : 0);
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SwitchTab)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_TextSizeRebuild(benchmark::State& state) {
    Machine m;
    PreferencesWindowController window(m.context);
    window.window()->show();
    QApplication::processEvents();
    int percent = 100;
    for (auto _ : state) {
        percent = percent == 100 ? 150 : 100;
        // The value alternates between 100 and 150, so each buildUI sees a scale different from
        // the one before.
        m.store.setInteger(UIScale::defaultsKey, percent);
        window.buildUI();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_TextSizeRebuild)->Unit(benchmark::kMillisecond);

}  // namespace

// The QApplication exists before any benchmark runs and, as a function-local static, lasts until
// the process exits.
int main(int argc, char** argv) {
    app();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
