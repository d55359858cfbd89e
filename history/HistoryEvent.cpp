/*
 * Stores an event's short detail message in place and turns events into the names and English
 * lines the command line prints. setDetail copies text into the fixed buffer with a closing NUL,
 * and detailText reads it back up to that NUL. historyEventText builds a sentence from the event's
 * kind, its value and its detail.
 */
#include "history/HistoryEvent.h"

#include <algorithm>
#include <cstdio>

namespace ventiq {

void HistoryEvent::setDetail(std::string_view text) {
    // At most detail.size() - 1 bytes, which is 119, are copied, so a slot is always left for the
    // terminating NUL.
    size_t n = std::min(text.size(), detail.size() - 1);
    // Never cut a UTF-8 sequence in two.
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    std::copy_n(text.data(), n, detail.data());
    detail[n] = '\0';
}

// Reads up to the first NUL. A default, zero-filled buffer gives an empty view, and a NUL inside
// the stored text ends the view there.
std::string_view HistoryEvent::detailText() const { return std::string_view(detail.data()); }

const char* historyEventKindName(HistoryEvent::Kind kind) {
    switch (kind) {
        case HistoryEvent::Kind::presetChanged: return "presetChanged";
        case HistoryEvent::Kind::controlOn: return "controlOn";
        case HistoryEvent::Kind::controlOff: return "controlOff";
        case HistoryEvent::Kind::protectionStarted: return "protectionStarted";
        case HistoryEvent::Kind::protectionEnded: return "protectionEnded";
        case HistoryEvent::Kind::sustainedHeatStarted: return "sustainedHeatStarted";
        case HistoryEvent::Kind::sustainedHeatEnded: return "sustainedHeatEnded";
        case HistoryEvent::Kind::requestFailed: return "requestFailed";
        case HistoryEvent::Kind::helperInstalled: return "helperInstalled";
        case HistoryEvent::Kind::helperRemoved: return "helperRemoved";
    }
    // Reached only for a Kind value outside the enumerators, such as one cast from a stored
    // number.
    return "unknown";
}

std::string historyEventText(const HistoryEvent& event) {
    auto withTemp = [&](const char* what) {
        // A negative value means the peak was not read, so the sentence has no temperature.
        if (event.value < 0) return std::string(what);
        char buf[96];
        // The value is in tenths of a degree, so 853 prints as "85.3 °C".
        std::snprintf(buf, sizeof buf, "%s at CPU peak %.1f °C", what, event.value / 10.0);
        return std::string(buf);
    };
    switch (event.kind) {
        case HistoryEvent::Kind::presetChanged: {
            static const char* names[] = {"Automatic (System)", "Custom", "Full Speed"};
            // Only 0, 1 and 2 index the table; any other number prints as "unknown" instead of
            // reading past it.
            const bool known = event.value >= 0 && event.value < 3;
            return std::string("Preset: ") + (known ? names[event.value] : "unknown");
        }
        case HistoryEvent::Kind::controlOn: return "Fan control on";
        case HistoryEvent::Kind::controlOff: return "Fan control off";
        case HistoryEvent::Kind::protectionStarted: return withTemp("Overheat protection started");
        case HistoryEvent::Kind::protectionEnded: return withTemp("Overheat protection ended");
        case HistoryEvent::Kind::sustainedHeatStarted: return withTemp("Sustained heat started");
        case HistoryEvent::Kind::sustainedHeatEnded: return withTemp("Sustained heat ended");
        case HistoryEvent::Kind::requestFailed:
            return "Fan request failed: " + std::string(event.detailText());
        case HistoryEvent::Kind::helperInstalled: return "Fan helper enabled";
        case HistoryEvent::Kind::helperRemoved:
            // A removal with no status text gives the short form without a trailing colon.
            return event.detailText().empty() ? "Fan helper gone" : "Fan helper gone: " + std::string(event.detailText());
    }
    return {};
}

}  // namespace ventiq
