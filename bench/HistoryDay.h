#pragma once
// A day and an hour at the 2-second tick for the history benchmarks: a daily
// rhythm, a heat episode every few hours with its events, the SSD unread now
// and then, two fans.
#include <cmath>
#include <cstdint>

#include "history/HistoryStore.h"

namespace ventiq::bench {

inline constexpr int64_t historyStartMs = 1'796'450'400'000;

inline void fillHistoryDay(HistoryStore& store) {
    const int ticks = 25 * 1800;
    for (int i = 0; i < ticks; ++i) {
        HistorySample s;
        s.timeMs = historyStartMs + int64_t(i) * 2000;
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

}  // namespace ventiq::bench
