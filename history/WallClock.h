#pragma once
#include <chrono>
#include <cstdint>

#include "platform/Clock.h"

namespace ventiq {

// The time of day the history is kept in, in milliseconds since the epoch.
// Injected like every other clock; unlike the engine's steady clock it jumps
// when the machine sleeps or the clock is set, which the history shows as gaps.
class WallClock {
public:
    virtual ~WallClock() = default;
    virtual int64_t nowMs() const = 0;
};

class SystemWallClock final : public WallClock {
public:
    int64_t nowMs() const override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
};

// Wall time that follows a steady clock from a given start: for virtual-time
// runs (tests, the simulated hour of the snapshot), where the loop's clock is
// the only time there is.
class SteadyWallClock final : public WallClock {
public:
    SteadyWallClock(const Clock& clock, int64_t startMs) : clock_(clock), origin_(clock.now()), startMs_(startMs) {}
    int64_t nowMs() const override {
        return startMs_ + std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now() - origin_).count();
    }

private:
    const Clock& clock_;
    TimePoint origin_;
    int64_t startMs_;
};

}  // namespace ventiq
