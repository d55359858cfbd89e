#pragma once
#include <string>

#include "history/HistoryStore.h"
#include "history/WallClock.h"
#include "platform/NotificationCenter.h"

namespace ventiq {

class FanController;

// Feeds the store from the engine: one sample at the end of every tick, and
// the engine's events as soon as any change is announced, so that a preset
// chosen between two ticks carries the time it was chosen at.
class HistoryRecorder {
public:
    // engine, store, clock and notifications must outlive the recorder.
    HistoryRecorder(FanController& engine, HistoryStore& store, const WallClock& clock,
                    NotificationCenter& notifications);
    ~HistoryRecorder();
    HistoryRecorder(const HistoryRecorder&) = delete;
    HistoryRecorder& operator=(const HistoryRecorder&) = delete;

    // What one tick adds; public so that tests and benchmarks can drive it.
    void recordTick();
    // Compares the engine's state with the last one seen and adds an event
    // for each change.
    void noteChanges();

    HistoryStore& store() { return store_; }
    const WallClock& clock() const { return clock_; }

private:
    struct Seen {
        int preset = 0;
        bool controlOn = false;
        bool protection = false;
        bool sustained = false;
        bool failed = false;
        std::string failure;
        bool helperReady = false;
    };
    Seen look() const;
    void add(HistoryEvent::Kind kind, int64_t timeMs, int32_t value = 0, const std::string& detail = {});

    FanController& engine_;
    HistoryStore& store_;
    const WallClock& clock_;
    Seen seen_;
    ObserverToken dataUpdated_;
};

}  // namespace ventiq
