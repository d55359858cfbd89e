#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "history/HistoryEvent.h"
#include "history/HistoryRing.h"
#include "history/HistorySample.h"

namespace ventiq {

// What the machine did over the last day, in memory only: every tick of the
// last hour, one minute's minimum, mean and maximum for the last 24 hours,
// and the engine's events. Every ring is allocated at construction, so a
// full day costs the same as the first minute and recording is one append.
class HistoryStore {
public:
    static constexpr int64_t minuteMs = 60'000;
    static constexpr int64_t hourMs = 3'600'000;
    static constexpr int64_t dayMs = 86'400'000;

    struct Capacity {
        // An hour at the shortest refresh interval, one second.
        size_t samples = 3600;
        size_t minutes = 1440;
        size_t events = 2048;
    };

    HistoryStore() : HistoryStore(Capacity{}) {}
    explicit HistoryStore(Capacity capacity);

    // The engine's tick interval. A pause of more than two and a half ticks
    // between samples (a suspend, a stalled loop, a clock set forward) is a
    // gap: nothing joins the samples on either side. Across a change of the
    // interval the longer of the two counts, so a slower refresh is no gap.
    void setTickIntervalMs(int64_t intervalMs);
    int64_t tickIntervalMs() const { return tickIntervalMs_; }

    // Adds one tick. A sample older than the newest one means the wall clock
    // was set back: what now lies in the future is dropped, so the record
    // stays in time order, and the sample starts after a gap.
    void append(HistorySample sample);
    void addEvent(const HistoryEvent& event);
    void clear();

    // Every tick kept (the last hour, and more at slower refresh intervals).
    const HistoryRing<HistorySample>& samples() const { return samples_; }
    // Finished minutes, oldest first; the minute in progress is not in it.
    const HistoryRing<HistoryMinute>& minutes() const { return minutes_; }
    // The minute in progress, folded so far.
    std::optional<HistoryMinute> currentMinute() const;
    const HistoryRing<HistoryEvent>& events() const { return events_; }

    std::optional<int64_t> newestTimeMs() const;
    // The first sample / finished minute / event at or after timeMs.
    size_t firstSampleAt(int64_t timeMs) const;
    size_t firstMinuteAt(int64_t timeMs) const;
    size_t firstEventAt(int64_t timeMs) const;
    // Every minute from timeMs on, the one in progress included.
    std::vector<HistoryMinute> minutesSince(int64_t timeMs) const;

    // The lowest and highest reading of one value among the ticks from
    // timeMs on; absent when it was never read then.
    std::optional<std::pair<float, float>> range(float HistorySample::*value, int64_t sinceMs) const;

    // The bytes the rings hold, which never change after construction.
    size_t reservedBytes() const;

private:
    // Running sums of the minute in progress.
    struct Fold {
        double sum = 0;
        int count = 0;
        float min = HistoryValue::missing;
        float max = HistoryValue::missing;
        void add(float value);
        HistoryStats stats() const;
    };
    static constexpr int foldedValues = 4 + 2 * historyMaxFans;
    struct Accumulator {
        bool open = false;
        int64_t minuteStartMs = 0;
        bool gapBefore = false;
        uint8_t fanCount = 0;
        uint8_t controlState = 0, preset = 0, ladderStep = 0;
        Fold folds[foldedValues];
    };

    void finishMinute();
    void dropFrom(int64_t timeMs);

    int64_t tickIntervalMs_ = 2000;
    // The interval the last sample was taken at.
    int64_t lastIntervalMs_ = 2000;
    HistoryRing<HistorySample> samples_;
    HistoryRing<HistoryMinute> minutes_;
    HistoryRing<HistoryEvent> events_;
    Accumulator current_;
    std::optional<int64_t> lastTimeMs_;
    std::optional<int64_t> lastMinuteEndMs_;
};

}  // namespace ventiq
