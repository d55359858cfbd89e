#include "history/HistoryRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "engine/tests/EngineFixture.h"

namespace ventiq {
namespace {

constexpr int64_t t0 = 1'796'450'400'000;

// The engine over the fake two-fan machine on the 2-second tick, recorded
// from the start of the run; the run's virtual time is the history's wall time.
class HistoryRecorderTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        markStarted();
        store.setInteger(PrefKeys::preset, static_cast<int>(FanPreset::auto_));
        store.setFlag(PrefKeys::ladder2On, true);
        store.setFlag(PrefKeys::ladder3On, true);
        sensors.snapshot.ssd = 41.0;
        start();
        recorder.emplace(*engine, history, wall, center);
    }
    void TearDown() override {
        recorder.reset();
        EngineTest::TearDown();
    }

    int64_t elapsedMs() const { return wall.nowMs() - t0; }
    // The sample of the tick at the given second of the run.
    const HistorySample& sampleAt(int64_t ms) const {
        const size_t i = history.firstSampleAt(t0 + ms);
        EXPECT_LT(i, history.samples().size());
        return history.samples()[i];
    }
    std::vector<std::pair<HistoryEvent::Kind, int64_t>> events() const {
        std::vector<std::pair<HistoryEvent::Kind, int64_t>> out;
        for (size_t i = 0; i < history.events().size(); ++i)
            out.emplace_back(history.events()[i].kind, history.events()[i].timeMs - t0);
        return out;
    }

    HistoryStore history;
    SteadyWallClock wall{loop.clock(), t0};
    std::optional<HistoryRecorder> recorder;
};

TEST_F(HistoryRecorderTest, RecordsEveryTickAndTheEnginesEventsAtTheirTimesThroughAHeatEpisode) {
    using K = HistoryEvent::Kind;
    advance(10);                                   // 0-10 s: automatic, 55 °C
    engine->setPreset(FanPreset::mySettings);      // at 10 s
    advance(10);
    sensors.setCPU(93);                            // 20 s: the heat episode starts
    sensors.snapshot.ssd.reset();                  // and the SSD stops answering
    advance(20);
    sensors.setCPU(80);                            // 40 s: cooling down
    sensors.snapshot.ssd = 43.0;
    advance(10);
    helper.refusal = "refused by the test";        // 50 s: requests fail
    engine->retryApply();
    advance(10);
    helper.refusal.reset();
    helper.ready = false;                          // 60 s: the helper is gone
    helper.status = "Fan helper not installed (view only)";
    advance(4);

    const std::vector<std::pair<K, int64_t>> expected = {
        // A choice is noted with the pass that follows it 0.2 s later.
        {K::controlOn, 10'200},         {K::presetChanged, 10'200}, {K::protectionStarted, 22'000},
        {K::protectionEnded, 42'000},   {K::requestFailed, 50'200}, {K::helperRemoved, 62'000},
    };
    EXPECT_EQ(events(), expected);
    EXPECT_EQ(history.events()[1].value, static_cast<int>(FanPreset::mySettings));
    EXPECT_EQ(history.events()[2].value, 930);
    EXPECT_EQ(history.events()[4].detailText(), "refused by the test");

    // One sample per tick, every 2 s, none joined across a gap.
    ASSERT_EQ(history.samples().size(), 32u);
    for (size_t i = 0; i < history.samples().size(); ++i) {
        EXPECT_EQ(history.samples()[i].timeMs, t0 + 2000 * static_cast<int64_t>(i + 1));
        EXPECT_FALSE(history.samples()[i].gapBefore);
    }
    struct Row {
        const char* name;
        int64_t ms;
        float cpu;
        bool ssdRead;
        int preset, step;
        std::optional<float> leftTarget;
    };
    const Row rows[] = {
        {"automatic", 8'000, 55, true, 0, 1, std::nullopt},
        {"custom at setting 1", 18'000, 55, true, 1, 1, std::nullopt},
        {"protection at maximum", 30'000, 93, false, 1, 3, 5349.0f},
        {"cooled to setting 3", 48'000, 80, true, 1, 3, std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const HistorySample& s = sampleAt(r.ms);
        EXPECT_EQ(s.timeMs, t0 + r.ms);
        EXPECT_FLOAT_EQ(s.cpuMax, r.cpu);
        EXPECT_EQ(HistoryValue::present(s.ssd), r.ssdRead);
        EXPECT_TRUE(std::isnan(s.battery));
        EXPECT_EQ(s.fanCount, 2);
        EXPECT_EQ(s.preset, r.preset);
        EXPECT_EQ(s.ladderStep, r.step);
        EXPECT_TRUE(HistoryValue::present(s.fanActual[0]));
        if (r.leftTarget) {
            EXPECT_FLOAT_EQ(s.fanTarget[0], *r.leftTarget);
        }
    }
    // The 10-minute range a tooltip shows leaves the unread SSD out.
    const auto ssd = history.range(&HistorySample::ssd, t0);
    ASSERT_TRUE(ssd);
    EXPECT_FLOAT_EQ(ssd->first, 41);
    EXPECT_FLOAT_EQ(ssd->second, 43);
}

}  // namespace
}  // namespace ventiq
