// The History window over the engine on the fake machine, recorded in
// virtual time: what its charts draw, where the events sit, the unit and the
// reading direction.
#include <QApplication>
#include <QToolButton>

#include <algorithm>
#include <optional>

#include "history/HistoryRecorder.h"
#include "windows/SegmentedControl.h"
#include "windows/history/HistoryChartView.h"
#include "windows/history/HistoryView.h"
#include "windows/main/MainContentView.h"
#include "windows/tests/WindowFixture.h"

namespace ventiq {
namespace {

constexpr int64_t t0 = 1'796'450'400'000;
// Series of the temperature chart, in order.
enum TempSeries { cpuPeak, cpuAvg, ssdSeries, batterySeries };

// Twelve minutes of the fake machine under Custom with the ladder on: 55 °C,
// then from 5 min a heat episode at 93 °C with the SSD unread, back to 60 °C
// from 8 min.
class HistoryWindowTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        store.setFlag(PrefKeys::ladder2On, true);
        store.setFlag(PrefKeys::ladder3On, true);
        recorder.emplace(*engine, history, wall, center);
        history.setTickIntervalMs(2000);
        historyContext.store = &history;
        historyContext.clock = &wall;
        historyContext.notifications = &center;
        historyContext.fahrenheit = [this] { return engine->prefs().useFahrenheit(); };
        sensors.snapshot.ssd = 40.0;
        engine->setPreset(FanPreset::mySettings);
        advance(5 * 60);
        sensors.setCPU(93);
        sensors.snapshot.ssd.reset();
        advance(3 * 60);
        sensors.setCPU(60);
        sensors.snapshot.ssd = 42.0;
        advance(4 * 60);
    }
    void TearDown() override {
        view.reset();
        recorder.reset();
        WindowTest::TearDown();
    }

    HistoryView& open(HistoryView::Range range) {
        view = std::make_unique<HistoryView>(historyContext);
        view->resize(900, 640);
        view->setRange(range);
        view->show();
        QApplication::processEvents();
        return *view;
    }
    std::optional<int64_t> eventTime(HistoryEvent::Kind kind) const {
        for (size_t i = 0; i < history.events().size(); ++i)
            if (history.events()[i].kind == kind) return history.events()[i].timeMs;
        return std::nullopt;
    }
    // The y of the CPU peak line at the point nearest x.
    static double yNear(const std::vector<QPolygonF>& line, double x) {
        double best = 1e9, y = 0;
        for (const QPolygonF& stretch : line)
            for (const QPointF& p : stretch)
                if (std::abs(p.x() - x) < best) {
                    best = std::abs(p.x() - x);
                    y = p.y();
                }
        return y;
    }

    HistoryStore history;
    SteadyWallClock wall{loop.clock(), t0};
    std::optional<HistoryRecorder> recorder;
    HistoryWindowContext historyContext;
    std::unique_ptr<HistoryView> view;
};

TEST_F(HistoryWindowTest, ChartsFollowTheHeatEpisodeWithEventsAtTheirTimes) {
    struct Case {
        const char* name;
        HistoryView::Range range;
        // Turning Custom on at the start lies before the last ten minutes.
        size_t marks;
    };
    const Case cases[] = {
        {"ten minutes of ticks", HistoryView::Range::tenMinutes, 2},
        {"an hour of ticks", HistoryView::Range::hour, 4},
        {"a day of minutes", HistoryView::Range::day, 4},
    };
    const auto started = eventTime(HistoryEvent::Kind::protectionStarted);
    const auto ended = eventTime(HistoryEvent::Kind::protectionEnded);
    ASSERT_TRUE(started && ended);
    EXPECT_NEAR(static_cast<double>(*started - t0), 5 * 60 * 1000, 2000);
    EXPECT_NEAR(static_cast<double>(*ended - t0), 8 * 60 * 1000, 2000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HistoryView& v = open(c.range);
        HistoryChartView& temps = *v.temperatures();
        const auto& lines = temps.lines();
        ASSERT_EQ(lines.size(), 4u);
        // Hotter is higher: the episode's line sits above the calm before it.
        const double calm = yNear(lines[cpuPeak], temps.xOf(t0 + 3 * 60 * 1000));
        const double hot = yNear(lines[cpuPeak], temps.xOf(t0 + 6 * 60 * 1000 + 30 * 1000));
        EXPECT_LT(hot, calm - 20);
        EXPECT_NEAR(hot, temps.yOf(93), 1.0);
        // Never read is never drawn, and the SSD's silence splits its line.
        EXPECT_TRUE(lines[batterySeries].empty());
        EXPECT_EQ(lines[ssdSeries].size(), 2u);
        // The events of the episode sit at their times on both charts' axis
        // and say what happened on hover.
        for (HistoryChartView* chart : {v.temperatures(), v.fans()}) {
            const QString text = chart->markTextNear(chart->xOf(*started));
            EXPECT_TRUE(text.contains("Overheat protection started")) << text.toStdString();
            EXPECT_TRUE(chart->markTextNear(chart->xOf(*ended)).contains("Overheat protection ended"));
        }
        EXPECT_EQ(temps.marks().size(), c.marks);
        // The fans' targets go to maximum during protection.
        HistoryChartView& fans = *v.fans();
        EXPECT_NEAR(yNear(fans.lines()[1], fans.xOf(t0 + 6 * 60 * 1000 + 30 * 1000)), fans.yOf(5349), 1.0);
    }
}

TEST_F(HistoryWindowTest, FollowsTheEngineWhileOpen) {
    HistoryView& v = open(HistoryView::Range::tenMinutes);
    sensors.setCPU(75);
    advance(10);
    QApplication::processEvents();
    // The newest tick is at the axis' end, with the new reading.
    HistoryChartView& temps = *v.temperatures();
    const QPointF newest = temps.lines()[cpuPeak].back().back();
    EXPECT_NEAR(newest.x(), temps.plotRect().right(), 1.0);
    EXPECT_NEAR(newest.y(), temps.yOf(75), 1.0);
}

TEST_F(HistoryWindowTest, ShowsFahrenheitWhenTheSettingsSaySo) {
    engine->prefs().setUseFahrenheit(true);
    HistoryView& v = open(HistoryView::Range::tenMinutes);
    HistoryChartView& temps = *v.temperatures();
    // 93 °C is 199.4 °F; the axis reaches past it.
    EXPECT_GE(temps.valueTop(), 199.4);
    EXPECT_NEAR(yNear(temps.lines()[cpuPeak], temps.xOf(t0 + 6 * 60 * 1000)), temps.yOf(199.4), 1.0);
    EXPECT_TRUE(temps.markTextNear(temps.xOf(*eventTime(HistoryEvent::Kind::protectionStarted))).contains("199°F"));
}

TEST_F(HistoryWindowTest, ArabicRunsTimeFromRightToLeft) {
    store.setText(PrefKeys::selectedLanguage, "ar");
    HistoryView& v = open(HistoryView::Range::tenMinutes);
    HistoryChartView& temps = *v.temperatures();
    EXPECT_EQ(temps.layoutDirection(), Qt::RightToLeft);
    const QPolygonF& newest = temps.lines()[cpuPeak].back();
    EXPECT_LT(newest.back().x(), newest.front().x());
    EXPECT_NEAR(newest.back().x(), temps.plotRect().left(), 1.0);
    // The span chooser sits on the reading side.
    EXPECT_LT(v.rangeControl()->geometry().x(), 100);
}

TEST_F(HistoryWindowTest, TheMainWindowsToolbarOpensIt) {
    int opened = 0;
    context.openHistory = [&opened] { ++opened; };
    MainContentView content(context);
    content.resize(921, 700);
    content.show();
    QApplication::processEvents();
    QToolButton* button = content.historyButton();
    ASSERT_TRUE(button->isVisible());
    EXPECT_EQ(button->text(), "History…");
    EXPECT_LT(button->geometry().right(), content.settingsGear()->geometry().left());
    button->click();
    EXPECT_EQ(opened, 1);
}

}  // namespace
}  // namespace ventiq
