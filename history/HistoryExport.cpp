/*
 * Renders the store's recent history as JSON or CSV for other programs. Both writers walk the span
 * through forEachRow. It turns either per-tick samples (ten minutes, an hour) or per-minute folds
 * (a day) into one Row shape. The JSON writer also adds the minimum and maximum beside the mean
 * for day rows, and it lists the span's events. The CSV writer first gathers every row to learn
 * the widest fan count, so each line has the same columns.
 */
#include "history/HistoryExport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <nlohmann/json.hpp>
#include <vector>

#include "history/HistoryStore.h"

namespace ventiq::HistoryExport {
namespace {

using nlohmann::json;

// The table position is the number stored in a sample's controlState; numbers past the end print
// as "unknown".
const char* stateName(uint8_t kind) {
    static const char* const names[] = {"failed", "system", "external", "needsHelper", "applying", "active"};
    return kind < std::size(names) ? names[kind] : "unknown";
}

const char* presetName(uint8_t preset) {
    static const char* const names[] = {"auto", "custom", "full"};
    return preset < std::size(names) ? names[preset] : "unknown";
}

// Rounds to two decimals in double, so 45.678 becomes 45.68; NaN becomes null.
json value(float v) { return HistoryValue::present(v) ? json(std::round(v * 100.0) / 100.0) : json(nullptr); }

// 1500 ms gives 1.5 seconds.
double seconds(int64_t ms) { return static_cast<double>(ms) / 1000.0; }

// One row of either resolution, as the fields the formats write.
struct Row {
    int64_t timeMs = 0;
    float cpuMax, cpuAvg, ssd, battery;
    int fanCount = 0;
    std::array<float, historyMaxFans> actual, target;
    uint8_t state = 0, preset = 0, step = 0;
    // Set only for day rows. It points into the vector that forEachRow holds, so it is valid only
    // during the visit call.
    const HistoryMinute* minute = nullptr;
};

Row rowOf(const HistorySample& s) {
    return {s.timeMs, s.cpuMax, s.cpuAvg, s.ssd, s.battery, s.fanCount, s.fanActual, s.fanTarget,
            s.controlState, s.preset, s.ladderStep, nullptr};
}

// The main fields take each minute's mean; the minute itself stays reachable through the pointer
// for its minimum and maximum.
Row rowOf(const HistoryMinute& m) {
    Row r{m.timeMs, m.cpuMax.mean, m.cpuAvg.mean, m.ssd.mean, m.battery.mean, m.fanCount, {}, {},
          m.controlState, m.preset, m.ladderStep, &m};
    for (size_t i = 0; i < historyMaxFans; ++i) {
        r.actual[i] = m.fanActual[i].mean;
        r.target[i] = m.fanTarget[i].mean;
    }
    return r;
}

// Rows of the span: ticks for ten minutes and an hour, minutes for a day.
template <class Visit>
void forEachRow(const HistoryStore& store, Span span, int64_t nowMs, Visit visit) {
    // The window is [nowMs - span, end]. Only its start is bounded, so anything stored later than
    // nowMs is included.
    const int64_t since = nowMs - spanMs(span);
    if (span == Span::day) {
        // minutesSince returns a copy that also holds the still-open minute. Rows point into this
        // vector while it lives.
        const std::vector<HistoryMinute> minutes = store.minutesSince(since);
        for (const HistoryMinute& m : minutes) visit(rowOf(m));
        return;
    }
    const auto& samples = store.samples();
    // firstSampleAt binary-searches the time-ordered ring for the first sample at or after since;
    // index 0 is the oldest.
    for (size_t i = store.firstSampleAt(since); i < samples.size(); ++i) visit(rowOf(samples[i]));
}

// pick selects min or max of each HistoryStats. Fans are limited both by the minute's fanCount and
// by the array size.
json valuesOf(const HistoryMinute& m, float HistoryStats::*pick) {
    json fans = json::array();
    for (size_t i = 0; i < m.fanCount && i < historyMaxFans; ++i)
        fans.push_back({{"actual", value(m.fanActual[i].*pick)}, {"target", value(m.fanTarget[i].*pick)}});
    return {{"cpuMax", value(m.cpuMax.*pick)},
            {"cpuAvg", value(m.cpuAvg.*pick)},
            {"ssd", value(m.ssd.*pick)},
            {"battery", value(m.battery.*pick)},
            {"fans", fans}};
}

}  // namespace

std::optional<Span> parseSpan(std::string_view word) {
    if (word == "10m") return Span::tenMinutes;
    if (word == "1h") return Span::hour;
    if (word == "24h") return Span::day;
    return std::nullopt;
}

int64_t spanMs(Span span) {
    switch (span) {
        case Span::tenMinutes: return 10 * HistoryStore::minuteMs;
        case Span::hour: return HistoryStore::hourMs;
        case Span::day: return HistoryStore::dayMs;
    }
    // Reached only for a Span outside the enumerators; it gives an empty window.
    return 0;
}

std::string json(const HistoryStore& store, Span span, int64_t nowMs) {
    nlohmann::json samples = nlohmann::json::array();
    forEachRow(store, span, nowMs, [&](const Row& r) {
        nlohmann::json fans = nlohmann::json::array();
        // Only the row's own fans are written, so rows in one export can carry arrays of different
        // lengths.
        for (size_t i = 0; i < static_cast<size_t>(r.fanCount); ++i)
            fans.push_back({{"index", i}, {"actual", value(r.actual[i])}, {"target", value(r.target[i])}});
        nlohmann::json s = {{"time", seconds(r.timeMs)},    {"cpuMax", value(r.cpuMax)},
                            {"cpuAvg", value(r.cpuAvg)},    {"ssd", value(r.ssd)},
                            {"battery", value(r.battery)},  {"fans", fans},
                            {"controlState", stateName(r.state)}, {"preset", presetName(r.preset)},
                            {"ladderStep", r.step}};
        // Only minute rows carry a minimum and maximum; tick rows have only the single value.
        if (r.minute) {
            s["min"] = valuesOf(*r.minute, &HistoryStats::min);
            s["max"] = valuesOf(*r.minute, &HistoryStats::max);
        }
        samples.push_back(std::move(s));
    });
    nlohmann::json events = nlohmann::json::array();
    const auto& ring = store.events();
    // Events use the same window start as the samples and are in time order.
    for (size_t i = store.firstEventAt(nowMs - spanMs(span)); i < ring.size(); ++i) {
        events.push_back({{"time", seconds(ring[i].timeMs)},
                          {"kind", historyEventKindName(ring[i].kind)},
                          {"text", historyEventText(ring[i])}});
    }
    // Compact output. ensure_ascii false keeps "°C" as UTF-8, and the replace handler substitutes
    // invalid UTF-8 instead of throwing.
    return nlohmann::json{{"samples", samples}, {"events", events}}.dump(-1, ' ', false,
                                                                          nlohmann::json::error_handler_t::replace);
}

std::string csv(const HistoryStore& store, Span span, int64_t nowMs) {
    // Rows are buffered because the header needs the largest fan count before the first line is
    // written.
    std::vector<Row> rows;
    int fans = 0;
    forEachRow(store, span, nowMs, [&](const Row& r) {
        rows.push_back(r);
        fans = std::max(fans, r.fanCount);
    });
    std::string out = "time,cpuMax,cpuAvg,ssd,battery";
    // With fans = 2 this adds ",fan0Actual,fan0Target,fan1Actual,fan1Target".
    for (int i = 0; i < fans; ++i) out += ",fan" + std::to_string(i) + "Actual,fan" + std::to_string(i) + "Target";
    out += ",controlState,preset,ladderStep\n";
    // Each cell writes its separator first, so an unread value leaves an empty field without
    // shifting the columns.
    auto cell = [&out](float v) {
        out += ',';
        if (!HistoryValue::present(v)) return;
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(v));
        out += buf;
    };
    for (const Row& r : rows) {
        char time[32];
        // Three decimals keep millisecond precision in the seconds.
        std::snprintf(time, sizeof time, "%.3f", seconds(r.timeMs));
        out += time;
        cell(r.cpuMax);
        cell(r.cpuAvg);
        cell(r.ssd);
        cell(r.battery);
        for (size_t i = 0; i < static_cast<size_t>(fans); ++i) {
            // A row with fewer fans than the header fills the extra columns with empty cells.
            cell(i < static_cast<size_t>(r.fanCount) ? r.actual[i] : HistoryValue::missing);
            cell(i < static_cast<size_t>(r.fanCount) ? r.target[i] : HistoryValue::missing);
        }
        out += ',';
        out += stateName(r.state);
        out += ',';
        out += presetName(r.preset);
        out += ',' + std::to_string(r.step) + '\n';
    }
    return out;
}

}  // namespace ventiq::HistoryExport
