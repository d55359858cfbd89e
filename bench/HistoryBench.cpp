// What the history costs: the recorder's work per engine tick (the goal is
// at most 2 µs), the memory a full day takes, and the History window opened
// over a full day until its first paint (the goal is at most 50 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "bench/FirstPaint.h"
#include "bench/HistoryDay.h"
#include "engine/FanController.h"
#include "history/HistoryRecorder.h"
#include "history/HistoryStore.h"
#include "platform/InMemoryPreferenceStore.h"
#include "platform/ManualLoop.h"
#include "platform/NotificationCenter.h"
#include "testing/FakeFanHelper.h"
#include "testing/FakeSMC.h"
#include "testing/FakeTemperatureSource.h"
#include "viewkit/tests/QtTestApp.h"
#include "windows/history/HistoryChartView.h"
#include "windows/history/HistoryView.h"
#include "windows/history/HistoryWindowController.h"

namespace {

using namespace ventiq;

using bench::FirstPaint;
constexpr int64_t t0 = bench::historyStartMs;

// A wall clock that moves one tick on every reading, so each recorded tick
// lands two seconds after the last.
class TickingClock final : public WallClock {
public:
    int64_t nowMs() const override { return now_ += 1000; }

private:
    mutable int64_t now_ = t0;
};

long residentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// The recorder's part of one tick over the engine of a fake two-fan
// machine: reading the engine's state and appending one sample.
void BM_RecordOneTick(benchmark::State& state) {
    ManualLoop loop;
    NotificationCenter center(loop);
    InMemoryPreferenceStore prefs;
    testing::FakeSMC smc;
    testing::FakeSMC::addTwoFanMachine(smc);
    testing::FakeFanHelper helper;
    testing::FakeTemperatureSource temps;
    temps.setCPU(61.5);
    temps.snapshot.ssd = 41;
    FanController engine(&smc, helper, temps, false, prefs, loop, center);
    engine.readHardware();
    HistoryStore store;
    TickingClock clock;
    HistoryRecorder recorder(engine, store, clock, center);
    for (auto _ : state) recorder.recordTick();
    state.counters["samples"] = static_cast<double>(store.samples().size());
}
BENCHMARK(BM_RecordOneTick)->Unit(benchmark::kNanosecond);

// What the store holds for a day, and what the process's resident memory
// grows by while a full day is recorded into it.
void BM_FullDayMemory(benchmark::State& state) {
    for (auto _ : state) {
        const long before = residentKiB();
        auto store = std::make_unique<HistoryStore>();
        bench::fillHistoryDay(*store);
        const long after = residentKiB();
        state.counters["reserved_kib"] = static_cast<double>(store->reservedBytes()) / 1024.0;
        state.counters["rss_growth_kib"] = static_cast<double>(after - before);
        benchmark::DoNotOptimize(store->minutes().size());
    }
}
BENCHMARK(BM_FullDayMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

// From building the window over a full day to its first paint, at the span
// the argument names (0 ten minutes, 1 an hour, 2 a day).
void BM_WindowOpenToFirstPaint(benchmark::State& state) {
    testing::qtTestApp();
    HistoryStore store;
    bench::fillHistoryDay(store);
    class Fixed final : public WallClock {
    public:
        int64_t nowMs() const override { return t0 + 25 * HistoryStore::hourMs; }
    } clock;
    HistoryWindowContext context;
    context.store = &store;
    context.clock = &clock;
    const auto range = static_cast<HistoryView::Range>(state.range(0));
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto controller = std::make_unique<HistoryWindowController>(context);
        controller->content()->setRange(range);
        FirstPaint paint;
        controller->content()->fans()->installEventFilter(&paint);
        controller->window()->show();
        while (!paint.painted) QApplication::processEvents(QEventLoop::AllEvents, 5);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        controller.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_WindowOpenToFirstPaint)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
