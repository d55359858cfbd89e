/*
 * Tests the history export against stores filled by one helper: span words are parsed, then JSON
 * and CSV are written for a window that ends at a given time. JSON rows are single ticks for the
 * short spans and minute rows for a day. Unread values become null in JSON and empty cells in CSV.
 * Events are kept by the same window.
 */
#include "history/HistoryExport.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "history/HistoryStore.h"

namespace ventiq {
namespace {

using nlohmann::json;

constexpr int64_t t0 = 1'796'450'400'000;

// Two fans; the SSD read only on even ticks, the battery never.
HistoryStore recorded(int ticks) {
    // The default two-second tick matches the 2000 ms spacing below, so no sample starts after a
    // gap.
    HistoryStore store;
    for (int i = 0; i < ticks; ++i) {
        HistorySample s;
        s.timeMs = t0 + i * 2000;
        s.cpuMax = 50.0f + static_cast<float>(i);
        s.cpuAvg = 45.0f;
        if (i % 2 == 0) s.ssd = 40.0f;
        s.fanCount = 2;
        // Only the first fanCount entries are real; the two missing slots must not show up as fans
        // in either format.
        s.fanActual = {2000, 2100, HistoryValue::missing, HistoryValue::missing};
        s.fanTarget = {2000, 2100, HistoryValue::missing, HistoryValue::missing};
        s.controlState = 5;
        s.preset = 1;
        // The step changes halfway through: with 4 ticks, i = 0 and 1 get step 1 and i = 2 and 3
        // get step 2.
        s.ladderStep = i < ticks / 2 ? 1 : 2;
        store.append(s);
    }
    HistoryEvent e;
    e.timeMs = t0 + 4000;
    e.kind = HistoryEvent::Kind::protectionStarted;
    // The export shows this value divided by ten, as the expected text "92.5 °C" shows.
    e.value = 925;
    store.addEvent(e);
    return store;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    // getline drops the final newline without adding an empty element, so a CSV with a header and
    // two rows gives exactly three lines.
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST(HistoryExportTest, SpansAreTheThreeWordsAndNothingElse) {
    EXPECT_EQ(HistoryExport::parseSpan("10m"), HistoryExport::Span::tenMinutes);
    EXPECT_EQ(HistoryExport::parseSpan("1h"), HistoryExport::Span::hour);
    EXPECT_EQ(HistoryExport::parseSpan("24h"), HistoryExport::Span::day);
    // Matching is exact and case-sensitive: no other number, no sign and no surrounding whitespace
    // is accepted.
    for (const char* bad : {"", "2h", "10M", "1h ", "-1h", "24h\n"}) EXPECT_FALSE(HistoryExport::parseSpan(bad)) << bad;
}

TEST(HistoryExportTest, JsonHasEveryTickWithNullForWhatWasNotReadAndTheEvents) {
    const HistoryStore store = recorded(4);
    // Short spans give one row per tick: the four ticks at t0, +2 s, +4 s and +6 s.
    const json out = json::parse(HistoryExport::json(store, HistoryExport::Span::tenMinutes, t0 + 6000));
    ASSERT_EQ(out["samples"].size(), 4u);
    const json& first = out["samples"][0];
    EXPECT_DOUBLE_EQ(first["time"].get<double>(), static_cast<double>(t0) / 1000);
    EXPECT_EQ(first["cpuMax"], 50.0);
    EXPECT_EQ(first["ssd"], 40.0);
    EXPECT_TRUE(first["battery"].is_null());
    EXPECT_TRUE(out["samples"][1]["ssd"].is_null());
    EXPECT_EQ(first["fans"], json::parse(R"([{"index":0,"actual":2000.0,"target":2000.0},
                                              {"index":1,"actual":2100.0,"target":2100.0}])"));
    EXPECT_EQ(first["controlState"], "active");
    // controlState 5 and preset 1 from recorded() are exported by name.
    EXPECT_EQ(first["preset"], "custom");
    EXPECT_EQ(out["samples"][3]["ladderStep"], 2);
    ASSERT_EQ(out["events"].size(), 1u);
    EXPECT_EQ(out["events"][0]["kind"], "protectionStarted");
    EXPECT_EQ(out["events"][0]["text"], "Overheat protection started at CPU peak 92.5 °C");
    EXPECT_DOUBLE_EQ(out["events"][0]["time"].get<double>(), static_cast<double>(t0 + 4000) / 1000);

    // Ten minutes later only the newest of them are still in the span.
    const json later = json::parse(HistoryExport::json(store, HistoryExport::Span::tenMinutes, t0 + 605'000));
    // A ten-minute window ending at t0 + 605 s starts at t0 + 5 s, so only the tick at t0 + 6 s is
    // left, and the event at t0 + 4 s falls out.
    EXPECT_EQ(later["samples"].size(), 1u);
    EXPECT_TRUE(later["events"].empty());
}

TEST(HistoryExportTest, ADayIsOneRowPerMinuteWithItsRange) {
    // 90 ticks: one whole minute and half of the next.
    const json out = json::parse(HistoryExport::json(recorded(45), HistoryExport::Span::day, t0 + 90'000));
    ASSERT_EQ(out["samples"].size(), 2u);
    const json& minute = out["samples"][0];
    EXPECT_DOUBLE_EQ(minute["time"].get<double>(), static_cast<double>(t0) / 1000);
    // The first minute holds ticks i = 0 to 29, whose cpuMax runs from 50 to 79, with a mean of
    // 64.5. The second row is the unfinished minute in progress.
    EXPECT_EQ(minute["cpuMax"], 64.5);
    EXPECT_EQ(minute["min"]["cpuMax"], 50.0);
    EXPECT_EQ(minute["max"]["cpuMax"], 79.0);
    EXPECT_TRUE(minute["min"]["battery"].is_null());
    // The minute's last tick is i = 29, past ticks / 2 = 22, so its step is 2.
    EXPECT_EQ(minute["ladderStep"], 2);
}

TEST(HistoryExportTest, CsvHasAHeaderAndOneRowPerTickWithEmptyCellsForWhatWasNotRead) {
    const std::vector<std::string> rows = lines(HistoryExport::csv(recorded(2), HistoryExport::Span::hour, t0 + 2000));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0],
              "time,cpuMax,cpuAvg,ssd,battery,fan0Actual,fan0Target,fan1Actual,fan1Target,controlState,preset,ladderStep");
    // Time is in seconds with three decimals and readings have two. The battery is never read and
    // fills an empty cell. Columns exist only for the two fans.
    EXPECT_EQ(rows[1], "1796450400.000,50.00,45.00,40.00,,2000.00,2000.00,2100.00,2100.00,active,custom,1");
    // The second tick (i = 1) has no SSD reading and is already at ladder step 2.
    EXPECT_EQ(rows[2], "1796450402.000,51.00,45.00,,,2000.00,2000.00,2100.00,2100.00,active,custom,2");
}

}  // namespace
}  // namespace ventiq
