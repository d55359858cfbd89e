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

#include "engine/FanController.h"
#include "history/HistoryRecorder.h"
#include "history/HistoryStore.h"
#include "platform/InMemoryPreferenceStore.h"
#include "platform/ManualLoop.h"
#include "platform/NotificationCenter.h"
#include "testing/FakeFanHelper.h"
#include "testing/FakeSMC.h"
#include "testing/FakeTemperatureSource.h"
#include "windows/history/HistoryChartView.h"
#include "windows/history/HistoryView.h"
#include "windows/history/HistoryWindowController.h"

namespace {

using namespace ventiq;

constexpr int64_t t0 = 1'796'450'400'000;

QApplication& app() {
    static int argc = 1;
    static char name[] = "history-bench";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Never destroyed: Qt's process-wide objects must not outlive it at exit.
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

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

// A day and an hour at the 2-second tick: a daily rhythm, a heat episode
// every few hours, the SSD unread now and then, two fans.
void fillDay(HistoryStore& store) {
    const int ticks = 25 * 1800;
    for (int i = 0; i < ticks; ++i) {
        HistorySample s;
        s.timeMs = t0 + int64_t(i) * 2000;
        const double phase = i / 1800.0;
        const bool hot = (i / 900) % 9 == 4;
        s.cpuMax = static_cast<float>(hot ? 93 : 55 + 10 * std::sin(phase) + (i % 7) * 0.3);
        s.cpuAvg = s.cpuMax - 6;
        s.ssd = i % 300 < 20 ? HistoryValue::missing : static_cast<float>(41 + 3 * std::sin(phase / 3));
        s.battery = static_cast<float>(33 + std::sin(phase / 5));
        s.fanCount = 2;
        s.fanActual[0] = hot ? 5349 : 2400 + (i % 11);
        s.fanActual[1] = hot ? 5777 : 2600 + (i % 13);
        s.fanTarget[0] = hot ? 5349 : 2400;
        s.fanTarget[1] = hot ? 5777 : 2600;
        s.controlState = 5;
        s.preset = 1;
        s.ladderStep = hot ? 3 : 1;
        store.append(s);
        if (i % 900 == 0) {
            HistoryEvent e;
            e.timeMs = s.timeMs;
            e.kind = hot ? HistoryEvent::Kind::protectionStarted : HistoryEvent::Kind::protectionEnded;
            e.value = static_cast<int32_t>(s.cpuMax * 10);
            store.addEvent(e);
        }
    }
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
        fillDay(*store);
        const long after = residentKiB();
        state.counters["reserved_kib"] = static_cast<double>(store->reservedBytes()) / 1024.0;
        state.counters["rss_growth_kib"] = static_cast<double>(after - before);
        benchmark::DoNotOptimize(store->minutes().size());
    }
}
BENCHMARK(BM_FullDayMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

class FirstPaint : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return false;
    }
};

// From building the window over a full day to its first paint, at the span
// the argument names (0 ten minutes, 1 an hour, 2 a day).
void BM_WindowOpenToFirstPaint(benchmark::State& state) {
    app();
    HistoryStore store;
    fillDay(store);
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
