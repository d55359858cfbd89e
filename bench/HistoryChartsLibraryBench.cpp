// The History window's two charts as Qt Charts would draw them: line series
// for the same values over a full day (a day of minutes, or an hour of
// ticks), the minutes' ranges as area series, from building the charts to
// their first paint. Compared with history_bench's BM_WindowOpenToFirstPaint.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineSeries>
#include <QValueAxis>
#include <QVBoxLayout>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>

#include "bench/FirstPaint.h"
#include "bench/HistoryDay.h"
#include "history/HistoryStore.h"
#include "viewkit/tests/QtTestApp.h"

namespace {

using namespace ventiq;

using bench::FirstPaint;

using TickValue = std::function<float(const HistorySample&)>;
using MinuteValue = std::function<HistoryStats(const HistoryMinute&)>;

// One chart with a line per value (and a range band per value for minutes).
QChart* chart(const HistoryStore& store, int64_t start, bool minutes, const std::vector<TickValue>& ticks,
              const std::vector<MinuteValue>& perMinute) {
    // Builds a dark chart with a time axis along the bottom and a value axis on the left, and
    // every series is attached to both axes.
    auto* c = new QChart();
    c->legend()->setVisible(true);
    c->setBackgroundBrush(QColor(38, 38, 46));
    auto* x = new QDateTimeAxis();
    x->setFormat("HH:mm");
    auto* y = new QValueAxis();
    c->addAxis(x, Qt::AlignBottom);
    c->addAxis(y, Qt::AlignLeft);
    // The bounds start past any plausible reading, so the first present value sets both, and each
    // later value only widens them.
    double lo = 1e9, hi = -1e9;
    // The series must be on the chart before it can attach to the chart's axes, so it is added
    // first.
    auto attach = [&](QAbstractSeries* s) {
        c->addSeries(s);
        s->attachAxis(x);
        s->attachAxis(y);
    };
    // In minute mode each value gets a mean line and a band that is filled between the per-minute
    // max and min lines.
    if (minutes) {
        const std::vector<HistoryMinute> all = store.minutesSince(start);
        for (const MinuteValue& value : perMinute) {
            QList<QPointF> mean, low, high;
            for (const HistoryMinute& m : all) {
                const HistoryStats st = value(m);
                // Minutes with no mean add no point and leave the value range alone.
                if (!HistoryValue::present(st.mean)) continue;
                // Each minute is plotted at its middle: a minute starting at 12:00:00 lands at
                // 12:00:30.
                const double t = static_cast<double>(m.timeMs + 30'000);
                mean << QPointF(t, st.mean);
                low << QPointF(t, st.min);
                high << QPointF(t, st.max);
                // The range takes the minute's min and max, not its mean, so the whole band fits
                // on the axis.
                lo = std::min<double>(lo, st.min);
                hi = std::max<double>(hi, st.max);
            }
            auto* line = new QLineSeries();
            line->replace(mean);
            auto* upper = new QLineSeries();
            upper->replace(high);
            auto* lower = new QLineSeries();
            lower->replace(low);
            // The area series spans from the upper (max) line down to the lower (min) line.
            auto* band = new QAreaSeries(upper, lower);
            attach(band);
            attach(line);
        }
    } else {
        const auto& ring = store.samples();
        for (const TickValue& value : ticks) {
            QList<QPointF> points;
            // Tick mode walks the sample ring from the first sample at or after start to its end.
            for (size_t i = store.firstSampleAt(start); i < ring.size(); ++i) {
                const float v = value(ring[i]);
                if (!HistoryValue::present(v)) continue;
                points << QPointF(static_cast<double>(ring[i].timeMs), v);
                lo = std::min<double>(lo, v);
                hi = std::max<double>(hi, v);
            }
            auto* line = new QLineSeries();
            line->replace(points);
            attach(line);
        }
    }
    // The time axis runs from start to the newest stored sample, or collapses to start when the
    // store has none.
    x->setRange(QDateTime::fromMSecsSinceEpoch(start), QDateTime::fromMSecsSinceEpoch(store.newestTimeMs().value_or(start)));
    y->setRange(lo, hi);
    return c;
}

// Argument 1: an hour of ticks; 2: a day of minutes (as history_bench).
void BM_QtChartsOpenToFirstPaint(benchmark::State& state) {
    testing::qtTestApp();
    HistoryStore store;
    bench::fillHistoryDay(store);
    // Argument 2 plots minutes over a full day. Any other argument plots raw ticks over the last
    // hour.
    const bool minutes = state.range(0) == 2;
    // This relies on fillHistoryDay leaving at least one sample in the store.
    const int64_t end = *store.newestTimeMs();
    // Filling the day happens before the loop, so only chart building and painting are timed.
    const int64_t start = end - (minutes ? HistoryStore::dayMs : HistoryStore::hourMs);
    const std::vector<TickValue> temps{[](const HistorySample& s) { return s.cpuMax; },
                                       [](const HistorySample& s) { return s.cpuAvg; },
                                       [](const HistorySample& s) { return s.ssd; },
                                       [](const HistorySample& s) { return s.battery; }};
    const std::vector<MinuteValue> tempMinutes{[](const HistoryMinute& m) { return m.cpuMax; },
                                               [](const HistoryMinute& m) { return m.cpuAvg; },
                                               [](const HistoryMinute& m) { return m.ssd; },
                                               [](const HistoryMinute& m) { return m.battery; }};
    // The lower chart has four fan lines: actual and target for fan 0, then actual and target for
    // fan 1.
    const std::vector<TickValue> fans{[](const HistorySample& s) { return s.fanActual[0]; },
                                      [](const HistorySample& s) { return s.fanTarget[0]; },
                                      [](const HistorySample& s) { return s.fanActual[1]; },
                                      [](const HistorySample& s) { return s.fanTarget[1]; }};
    const std::vector<MinuteValue> fanMinutes{[](const HistoryMinute& m) { return m.fanActual[0]; },
                                              [](const HistoryMinute& m) { return m.fanTarget[0]; },
                                              [](const HistoryMinute& m) { return m.fanActual[1]; },
                                              [](const HistoryMinute& m) { return m.fanTarget[1]; }};
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        // Both charts are built inside the timed span, so the series work counts toward each
        // iteration.
        auto* top = new QChartView(chart(store, start, minutes, temps, tempMinutes));
        auto* bottom = new QChartView(chart(store, start, minutes, fans, fanMinutes));
        top->setRenderHint(QPainter::Antialiasing);
        bottom->setRenderHint(QPainter::Antialiasing);
        layout->addWidget(top);
        layout->addWidget(bottom);
        window->resize(900, 640);
        FirstPaint paint;
        // The iteration ends at the first paint event on the lower chart's viewport.
        bottom->viewport()->installEventFilter(&paint);
        window->show();
        while (!paint.painted) QApplication::processEvents(QEventLoop::AllEvents, 5);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        bottom->viewport()->removeEventFilter(&paint);
        window.reset();
        // Deferred deletions are flushed here, so this iteration's objects are gone before the
        // next timer starts.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
// With manual time, only the span passed to SetIterationTime is reported, over ten runs each for
// argument 1 and argument 2.
BENCHMARK(BM_QtChartsOpenToFirstPaint)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

// Supplies main, which runs the registered benchmark with both of its arguments.
BENCHMARK_MAIN();
