#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ventiq {

class HistoryStore;

// The history as other programs read it: the samples and events of the last
// 10 minutes, hour or day. Ten minutes and an hour are every tick; a day is
// one row per minute holding the minute's mean, with its minimum and maximum
// beside it.
namespace HistoryExport {

enum class Span { tenMinutes, hour, day };

// "10m", "1h" or "24h"; anything else is absent.
std::optional<Span> parseSpan(std::string_view word);
int64_t spanMs(Span span);

// {"samples": [...], "events": [...]}; times in seconds since the epoch, a
// value never read is null.
std::string json(const HistoryStore& store, Span span, int64_t nowMs);
// A header line, then one row per sample; a value never read is empty.
std::string csv(const HistoryStore& store, Span span, int64_t nowMs);

}  // namespace HistoryExport
}  // namespace ventiq
