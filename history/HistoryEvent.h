#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ventiq {

// Something the engine did, at the time it happened.
struct HistoryEvent {
    enum class Kind : uint8_t {
        presetChanged,
        controlOn,
        controlOff,
        protectionStarted,
        protectionEnded,
        sustainedHeatStarted,
        sustainedHeatEnded,
        requestFailed,
        helperInstalled,
        helperRemoved,
    };

    int64_t timeMs = 0;
    Kind kind = Kind::presetChanged;
    // The new preset's number for presetChanged, the CPU peak in tenths of a
    // degree for protection and sustained heat (-1 when unread).
    int32_t value = 0;
    // The failure's message; kept in place so that the event ring never
    // allocates. Longer messages are cut at a character boundary.
    std::array<char, 120> detail{};

    void setDetail(std::string_view text);
    std::string_view detailText() const;
};

// The stable name of a kind, as the command line prints it.
const char* historyEventKindName(HistoryEvent::Kind kind);
// A short English description, for the command line.
std::string historyEventText(const HistoryEvent& event);

}  // namespace ventiq
