#pragma once
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace ventiq {

// Values are kept as float with NaN for "not read": a missing reading stays a
// gap and is never stored, averaged or drawn as 0. Floats halve the memory of
// a day and keep far more precision than a sensor gives.
namespace HistoryValue {
inline constexpr float missing = std::numeric_limits<float>::quiet_NaN();
inline float from(std::optional<double> value) {
    return value && std::isfinite(*value) ? static_cast<float>(*value) : missing;
}
inline bool present(float value) { return !std::isnan(value); }
}  // namespace HistoryValue

// Machines have one or two fans; room for more keeps an unusual profile
// recorded, and any fan past these is not kept.
inline constexpr int historyMaxFans = 4;

// The temperatures and fans of one tick, plus what the engine was doing.
// Times are milliseconds since the epoch of the wall clock, so that they can
// be shown as times of day and handed to other programs.
struct HistorySample {
    int64_t timeMs = 0;
    float cpuMax = HistoryValue::missing;
    float cpuAvg = HistoryValue::missing;
    float ssd = HistoryValue::missing;
    float battery = HistoryValue::missing;
    uint8_t fanCount = 0;
    std::array<float, historyMaxFans> fanActual{HistoryValue::missing, HistoryValue::missing, HistoryValue::missing,
                                               HistoryValue::missing};
    std::array<float, historyMaxFans> fanTarget{HistoryValue::missing, HistoryValue::missing, HistoryValue::missing,
                                               HistoryValue::missing};
    // ControlState::Kind, FanPreset and the ladder setting in use, as numbers.
    uint8_t controlState = 0;
    uint8_t preset = 0;
    uint8_t ladderStep = 0;
    // Set by the store: the time since the previous sample is too long (the
    // machine slept, or the clock was set), so no line joins the two.
    bool gapBefore = false;
};

// The minimum, mean and maximum of one value over a minute; all NaN when the
// value was never read in that minute.
struct HistoryStats {
    float min = HistoryValue::missing;
    float mean = HistoryValue::missing;
    float max = HistoryValue::missing;
};

// One minute of samples folded together. The engine's state is the one at
// the minute's last sample, the ladder step the highest reached in it.
struct HistoryMinute {
    int64_t timeMs = 0;  // the start of the minute
    HistoryStats cpuMax, cpuAvg, ssd, battery;
    uint8_t fanCount = 0;
    std::array<HistoryStats, historyMaxFans> fanActual{};
    std::array<HistoryStats, historyMaxFans> fanTarget{};
    uint8_t controlState = 0;
    uint8_t preset = 0;
    uint8_t ladderStep = 0;
    bool gapBefore = false;
};

}  // namespace ventiq
