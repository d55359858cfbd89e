/*
 * Derives typed float and fan readings from readValue alone, each turning a missing or unusable
 * value into an absent result.
 */
#include "smc/SMCReading.h"

#include <cmath>

namespace ventiq {

std::string fanKey(int fan, const char* suffix) { return "F" + std::to_string(fan) + suffix; }

std::optional<double> SMCReading::readFloat(const std::string& key) const {
    const auto value = readValue(key);
    if (!value) return std::nullopt;
    const auto f = value->float_();
    if (!f || !std::isfinite(*f)) return std::nullopt;
    return static_cast<double>(*f);
}

std::optional<uint8_t> SMCReading::readU8(const std::string& key) const {
    const auto value = readValue(key);
    if (!value) return std::nullopt;
    return value->uint8();
}

// A machine with no readable FNum reports zero fans.
int SMCReading::fanCount() const { return readU8("FNum").value_or(0); }

std::optional<SMCValue> SMCReading::fanModeValue(int fan) const {
    // The lower-case spelling is tried first; the upper-case one costs a second lookup only when
    // it fails.
    for (const char* suffix : {"md", "Md"})
        if (auto value = readValue(fanKey(fan, suffix))) return value;
    return std::nullopt;
}

std::optional<std::string> SMCReading::fanModeKey(int fan) const {
    const auto value = fanModeValue(fan);
    return value ? std::optional(value->key) : std::nullopt;
}

std::optional<FanReading> SMCReading::fanReading(int fan) const {
    const auto actual = readFloat(fanKey(fan, "Ac"));
    if (!actual) return std::nullopt;
    const auto minRPM = readFloat(fanKey(fan, "Mn"));
    if (!minRPM) return std::nullopt;
    const auto maxRPM = readFloat(fanKey(fan, "Mx"));
    // Equal or inverted limits are rejected as well: Mn 1200 with Mx 1200 gives no reading.
    if (!maxRPM || !(*minRPM < *maxRPM)) return std::nullopt;
    FanReading reading;
    reading.index = fan;
    reading.actual = *actual;
    reading.minRPM = *minRPM;
    reading.maxRPM = *maxRPM;
    // A fan with no readable target is taken to be aiming at its current speed.
    reading.target = readFloat(fanKey(fan, "Tg")).value_or(*actual);
    // The value found while looking for the mode key is the mode: reading
    // the key again would cost a second driver round trip every tick.
    if (const auto mode = fanModeValue(fan)) {
        // With no mode, or a mode that is not a single byte, forced keeps its initial value.
        if (const auto forced = mode->uint8()) reading.forced = *forced != 0;
    }
    return reading;
}

}  // namespace ventiq
