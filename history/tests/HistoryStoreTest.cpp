/*
 * Tests the in-memory history store: minutes folded into minimum, mean and maximum, splits at
 * minute boundaries, the fixed memory of the rings, and gaps. A gap comes from a clock that jumps,
 * or from a pause longer than two and a half tick intervals. Each case builds a fresh store and
 * drives it only through append, setTickIntervalMs and addEvent.
 */
#include "history/HistoryStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ventiq {
namespace {

constexpr float gap = HistoryValue::missing;
// 2026-12-05 06:00:00 UTC, on a whole hour.
constexpr int64_t t0 = 1'796'450'400'000;

// Each sample has one fan. Every value not set here keeps its default, which the tests expect to
// read as missing.
HistorySample at(int64_t timeMs, float cpuMax, float fan0 = gap) {
    HistorySample s;
    s.timeMs = timeMs;
    s.cpuMax = cpuMax;
    s.fanCount = 1;
    s.fanActual[0] = fan0;
    return s;
}

void expectStats(const HistoryStats& got, float min, float mean, float max) {
    // NaN never compares equal, so a missing statistic is checked with isnan on all three parts,
    // not with EXPECT_FLOAT_EQ.
    if (std::isnan(mean)) {
        EXPECT_TRUE(std::isnan(got.min) && std::isnan(got.mean) && std::isnan(got.max))
            << got.min << " " << got.mean << " " << got.max;
        return;
    }
    EXPECT_FLOAT_EQ(got.min, min);
    EXPECT_FLOAT_EQ(got.mean, mean);
    EXPECT_FLOAT_EQ(got.max, max);
}

TEST(HistoryStoreTest, FoldsEachMinuteIntoMinimumMeanAndMaximumWithMissingReadingsLeftOut) {
    struct Case {
        const char* name;
        std::vector<float> values;  // one per 2-second tick within the minute
        float min, mean, max;
    };
    const Case cases[] = {
        {"steady", {50, 50, 50}, 50, 50, 50},
        {"rise", {40, 50, 60, 70}, 40, 55, 70},
        {"a missing reading is not a zero", {60, gap, 70}, 60, 65, 70},
        {"nothing read all minute stays a gap", {gap, gap, gap}, gap, gap, gap},
        {"one reading", {gap, 81.5f, gap}, 81.5f, 81.5f, 81.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HistoryStore store;
        int64_t t = t0;
        for (float v : c.values) {
            // Fan 0 gets the same values as cpuMax, so both folds must give the same statistics.
            store.append(at(t, v, v));
            t += 2000;
        }
        // The first tick of the next minute closes this one.
        store.append(at(t0 + HistoryStore::minuteMs, 1, 1));
        ASSERT_EQ(store.minutes().size(), 1u);
        const HistoryMinute& m = store.minutes()[0];
        EXPECT_EQ(m.timeMs, t0);
        expectStats(m.cpuMax, c.min, c.mean, c.max);
        expectStats(m.fanActual[0], c.min, c.mean, c.max);
        // The SSD is never set, so its minute must stay all missing, not become zeros.
        expectStats(m.ssd, gap, gap, gap);
    }
}

TEST(HistoryStoreTest, TicksSplitAtTheMinuteAndTheHourBoundary) {
    HistoryStore store;
    // 500 ms before t0 lies in the minute that starts at t0 - 60 s. The next tick is only half a
    // second later, so there is no gap.
    store.append(at(t0 - 500, 40));   // 05:59:59.5
    store.append(at(t0, 60));         // 06:00:00.0 opens a new hour and minute
    store.append(at(t0 + 2000, 62));
    ASSERT_EQ(store.minutes().size(), 1u);
    EXPECT_EQ(store.minutes()[0].timeMs, t0 - HistoryStore::minuteMs);
    expectStats(store.minutes()[0].cpuMax, 40, 40, 40);
    const auto current = store.currentMinute();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->timeMs, t0);
    EXPECT_FALSE(current->gapBefore);
    // The minute in progress holds 60 and 62, so its mean is 61.
    expectStats(current->cpuMax, 60, 61, 62);
    // The minute in progress counts in a query, and so does the tick range.
    EXPECT_EQ(store.minutesSince(t0).size(), 1u);
    // t0 - 1 still lies inside the finished minute [t0 - 60 s, t0), so that minute counts as well
    // as the one in progress.
    EXPECT_EQ(store.minutesSince(t0 - 1).size(), 2u);
    const auto range = store.range(&HistorySample::cpuMax, t0);
    ASSERT_TRUE(range);
    EXPECT_FLOAT_EQ(range->first, 60);
    EXPECT_FLOAT_EQ(range->second, 62);
}

TEST(HistoryStoreTest, KeepsTheLastHourOfTicksAndTheLastDayOfMinutesInConstantMemory) {
    HistoryStore store;
    store.setTickIntervalMs(1000);
    const size_t bytes = store.reservedBytes();
    // The rings' fixed size must fit in 4 MiB.
    EXPECT_LE(bytes, 4u * 1024 * 1024);
    // 25 hours at the one-second tick.
    const int64_t ticks = 25 * 3600;
    // 25 h at 1 s is 90000 ticks. Since t0 is on a whole minute, each minute holds i % 60 = 0 to
    // 59, so cpuMax spans 40 to 99.
    for (int64_t i = 0; i < ticks; ++i) store.append(at(t0 + i * 1000, 40.0f + static_cast<float>(i % 60)));
    const int64_t newest = t0 + (ticks - 1) * 1000;
    EXPECT_EQ(store.reservedBytes(), bytes);
    EXPECT_EQ(store.samples().size(), 3600u);
    // 3600 slots at one per second keep exactly the last hour, the oldest being 3599 s before the
    // newest.
    EXPECT_EQ(store.samples()[0].timeMs, newest - HistoryStore::hourMs + 1000);
    EXPECT_EQ(store.samples().back().timeMs, newest);
    ASSERT_EQ(store.minutes().size(), 1440u);
    // The finished minutes end where the minute in progress starts.
    EXPECT_EQ(store.minutes().back().timeMs, store.currentMinute()->timeMs - HistoryStore::minuteMs);
    EXPECT_EQ(store.minutes()[0].timeMs, store.currentMinute()->timeMs - HistoryStore::dayMs);
    // Every minute holds the values 40 to 99 once each, so its mean is (40 + 99) / 2 = 69.5.
    expectStats(store.minutes()[0].cpuMax, 40, 69.5f, 99);
    // newest - day lies inside the oldest kept minute, so all 1440 finished minutes count, plus
    // the one in progress.
    EXPECT_EQ(store.minutesSince(newest - HistoryStore::dayMs).size(), 1441u);
}

TEST(HistoryStoreTest, AClockThatJumpsLeavesAGapInsteadOfALineAcrossIt) {
    struct Case {
        const char* name;
        int64_t jumpMs;  // from the last tick before to the first after
        bool tickGap;
        bool minuteGap;
    };
    const Case cases[] = {
        {"next tick", 2000, false, false},
        {"a late tick is no gap", 4500, false, false},
        {"three ticks missed", 6000, true, true},
        {"suspended for two hours", 2 * HistoryStore::hourMs, true, true},
        {"clock set back ten minutes", -10 * HistoryStore::minuteMs, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HistoryStore store;
        // Ticks from 06:00:00 to 06:19:58, then one after the jump.
        int64_t t = t0;
        for (; t < t0 + 20 * HistoryStore::minuteMs; t += 2000) store.append(at(t, 50));
        // The loop exits one step past the last tick; this takes t back to the last tick's time.
        t -= 2000;
        const int64_t after = t + c.jumpMs;
        store.append(at(after, 70));
        const HistoryRing<HistorySample>& samples = store.samples();
        EXPECT_EQ(samples.back().timeMs, after);
        EXPECT_EQ(samples.back().gapBefore, c.tickGap);
        // Still in time order, nothing kept from what is now the future.
        for (size_t i = 1; i < samples.size(); ++i) ASSERT_LT(samples[i - 1].timeMs, samples[i].timeMs);
        ASSERT_TRUE(store.currentMinute());
        EXPECT_EQ(store.currentMinute()->gapBefore, c.minuteGap);
        const auto& minutes = store.minutes();
        for (size_t i = 0; i < minutes.size(); ++i) {
            ASSERT_LT(minutes[i].timeMs, store.currentMinute()->timeMs);
            expectStats(minutes[i].cpuMax, 50, 50, 50);
        }
        // Set back ten minutes, the new tick lands at t0 + 9 min 58 s. The kept finished minutes
        // must end exactly where its minute starts, so later minutes are dropped.
        if (c.jumpMs < 0) {
            ASSERT_FALSE(minutes.empty());
            EXPECT_EQ(minutes.back().timeMs, store.currentMinute()->timeMs - HistoryStore::minuteMs);
        }
    }
}

TEST(HistoryStoreTest, AChangedRefreshIntervalIsNoGapButAPauseAfterItIs) {
    struct Case {
        const char* name;
        int64_t before, after;  // the tick interval, ms
        int64_t pause;          // from the last tick at the old interval to the first at the new
        bool gap;
    };
    const Case cases[] = {
        {"one second to ten", 1000, 10'000, 10'000, false},
        {"ten seconds to one", 10'000, 1000, 1000, false},
        {"ten seconds to one after a long pause", 10'000, 1000, 30'000, true},
        {"one second to two after three seconds", 1000, 2000, 3000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HistoryStore store;
        store.setTickIntervalMs(c.before);
        store.append(at(t0, 50));
        store.append(at(t0 + c.before, 50));
        store.setTickIntervalMs(c.after);
        store.append(at(t0 + c.before + c.pause, 50));
        EXPECT_EQ(store.samples().back().gapBefore, c.gap);
        // From then on the new interval alone counts.
        store.append(at(t0 + c.before + c.pause + 3 * c.after, 50));
        EXPECT_TRUE(store.samples().back().gapBefore);
    }
}

TEST(HistoryStoreTest, EventsKeepTheirOrderAndACutDetailStaysValidText) {
    HistoryStore store;
    HistoryEvent e;
    e.timeMs = t0;
    e.kind = HistoryEvent::Kind::requestFailed;
    // 59 two-byte characters and one more: the cut falls inside the last one.
    std::string text;
    for (int i = 0; i < 60; ++i) text += "é";
    e.setDetail(text);
    // 60 é is 120 bytes. 118 bytes means the character that the cut split was dropped whole, not
    // left as half a UTF-8 sequence.
    EXPECT_EQ(e.detailText().size(), 118u);
    store.addEvent(e);
    e.timeMs = t0 + 5000;
    e.kind = HistoryEvent::Kind::controlOff;
    store.addEvent(e);
    // The first event is at t0, which is before t0 + 1, so the first event at or after that time
    // is the second one.
    EXPECT_EQ(store.firstEventAt(t0 + 1), 1u);
    EXPECT_EQ(historyEventText(store.events()[1]), "Fan control off");
    // rfind with position 0 checks only for a prefix, since the cut detail's exact tail is not
    // fixed here.
    EXPECT_EQ(historyEventText(store.events()[0]).rfind("Fan request failed: é", 0), 0u);
}

}  // namespace
}  // namespace ventiq
