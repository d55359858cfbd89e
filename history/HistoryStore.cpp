/*
 * Keeps three time-ordered rings: per-tick samples, per-minute folds and events. append marks gaps
 * and closes the open minute when a sample lands in a new one. It then folds each value into
 * per-slot count, sum, minimum and maximum. A sample or event older than the newest one calls
 * dropFrom, which removes everything at or after its time, so the lowerBound searches see sorted
 * rings. minutesSince adds the still-open minute after the finished ones.
 */
#include "history/HistoryStore.h"

#include <algorithm>

namespace ventiq {

namespace {

int64_t minuteStart(int64_t timeMs) {
    // Floor, also for times before the epoch.
    const int64_t q = timeMs / HistoryStore::minuteMs;
    // Division truncates toward zero, so a negative remainder steps the quotient down. -1 ms gives
    // q 0 and remainder -1, so the result is -minuteMs, not 0.
    return (q - (timeMs % HistoryStore::minuteMs < 0 ? 1 : 0)) * HistoryStore::minuteMs;
}

// The values folded per minute, in one fixed order.
template <class Visit>
void forEachValue(const HistorySample& s, Visit visit) {
    // Slots 0 to 3 are the temperatures, then fan actuals from 4 and fan targets from 4 +
    // historyMaxFans (8 to 11 with four fans). currentMinute reads the same slots.
    visit(0, s.cpuMax);
    visit(1, s.cpuAvg);
    visit(2, s.ssd);
    visit(3, s.battery);
    for (int fan = 0; fan < historyMaxFans; ++fan) {
        visit(4 + fan, s.fanActual[static_cast<size_t>(fan)]);
        visit(4 + historyMaxFans + fan, s.fanTarget[static_cast<size_t>(fan)]);
    }
}

}  // namespace

void HistoryStore::Fold::add(float value) {
    // Unread values are skipped, so they neither count toward the mean nor drag it down. The first
    // value read sets both bounds.
    if (!HistoryValue::present(value)) return;
    sum += value;
    ++count;
    min = count == 1 ? value : std::min(min, value);
    max = count == 1 ? value : std::max(max, value);
}

HistoryStats HistoryStore::Fold::stats() const {
    // A slot never read in the minute gives all-NaN stats.
    if (count == 0) return {};
    return {min, static_cast<float>(sum / count), max};
}

HistoryStore::HistoryStore(Capacity capacity)
    : samples_(capacity.samples), minutes_(capacity.minutes), events_(capacity.events) {}

// Clamped to at least 1 ms, so the gap threshold is never zero or negative.
void HistoryStore::setTickIntervalMs(int64_t intervalMs) { tickIntervalMs_ = std::max<int64_t>(intervalMs, 1); }

void HistoryStore::append(HistorySample sample) {
    // The clock went back, so stored data from that time on is dropped and the new sample starts a
    // fresh line.
    if (lastTimeMs_ && sample.timeMs < *lastTimeMs_) {
        dropFrom(sample.timeMs);
        sample.gapBefore = true;
    } else if (lastTimeMs_) {
        // A gap is an interval more than 2.5 times the larger of the current and previous tick
        // periods. At 2000 ms, 5001 ms is a gap and 5000 ms is not. Taking the larger period
        // avoids a false gap when the refresh period changes.
        sample.gapBefore = (sample.timeMs - *lastTimeMs_) * 2 > std::max(tickIntervalMs_, lastIntervalMs_) * 5;
    } else {
        sample.gapBefore = false;
    }
    lastTimeMs_ = sample.timeMs;
    lastIntervalMs_ = tickIntervalMs_;
    samples_.push(sample);

    const int64_t minute = minuteStart(sample.timeMs);
    // A sample in another minute closes the open one into the minute ring before a new one starts.
    if (current_.open && current_.minuteStartMs != minute) finishMinute();
    if (!current_.open) {
        current_ = Accumulator{};
        current_.open = true;
        current_.minuteStartMs = minute;
        // A minute joins the previous one only when it follows it directly
        // and no tick in between was a gap.
        current_.gapBefore = sample.gapBefore || !lastMinuteEndMs_ || *lastMinuteEndMs_ != minute;
    } else if (sample.gapBefore) {
        // A gap anywhere inside a minute marks the whole minute as starting a new line.
        current_.gapBefore = true;
    }
    forEachValue(sample, [this](int i, float v) { current_.folds[i].add(v); });
    current_.fanCount = std::max(current_.fanCount, sample.fanCount);
    // State comes from the minute's last sample, while the ladder step keeps the minute's highest.
    current_.controlState = sample.controlState;
    current_.preset = sample.preset;
    current_.ladderStep = std::max(current_.ladderStep, sample.ladderStep);
}

std::optional<HistoryMinute> HistoryStore::currentMinute() const {
    if (!current_.open) return std::nullopt;
    HistoryMinute m;
    m.timeMs = current_.minuteStartMs;
    m.gapBefore = current_.gapBefore;
    m.fanCount = current_.fanCount;
    m.controlState = current_.controlState;
    m.preset = current_.preset;
    m.ladderStep = current_.ladderStep;
    m.cpuMax = current_.folds[0].stats();
    m.cpuAvg = current_.folds[1].stats();
    m.ssd = current_.folds[2].stats();
    m.battery = current_.folds[3].stats();
    for (size_t fan = 0; fan < historyMaxFans; ++fan) {
        m.fanActual[fan] = current_.folds[4 + fan].stats();
        m.fanTarget[fan] = current_.folds[4 + historyMaxFans + fan].stats();
    }
    return m;
}

void HistoryStore::finishMinute() {
    if (!current_.open) return;
    // currentMinute has a value here because the minute is open.
    minutes_.push(*currentMinute());
    // The next minute joins this one only if it starts exactly here.
    lastMinuteEndMs_ = current_.minuteStartMs + minuteMs;
    current_.open = false;
}

void HistoryStore::dropFrom(int64_t timeMs) {
    while (!samples_.empty() && samples_.back().timeMs >= timeMs) samples_.popBack();
    const int64_t minute = minuteStart(timeMs);
    // An open minute at or after the cut is discarded, not pushed into the minute ring.
    if (current_.open && current_.minuteStartMs >= minute) current_.open = false;
    while (!minutes_.empty() && minutes_.back().timeMs >= minute) minutes_.popBack();
    while (!events_.empty() && events_.back().timeMs >= timeMs) events_.popBack();
    // Cleared so the first minute after the cut starts a new line.
    lastMinuteEndMs_.reset();
}

void HistoryStore::addEvent(const HistoryEvent& event) {
    // An event older than the newest event also truncates the samples and minutes, not only the
    // events.
    if (!events_.empty() && event.timeMs < events_.back().timeMs) dropFrom(event.timeMs);
    events_.push(event);
}

void HistoryStore::clear() {
    samples_.clear();
    minutes_.clear();
    events_.clear();
    current_ = Accumulator{};
    lastTimeMs_.reset();
    lastMinuteEndMs_.reset();
}

// The time of the last appended sample; adding events does not change it.
std::optional<int64_t> HistoryStore::newestTimeMs() const { return lastTimeMs_; }

size_t HistoryStore::firstSampleAt(int64_t timeMs) const {
    return samples_.lowerBound(timeMs, [](const HistorySample& s) { return s.timeMs; });
}

size_t HistoryStore::firstMinuteAt(int64_t timeMs) const {
    return minutes_.lowerBound(timeMs, [](const HistoryMinute& m) { return m.timeMs; });
}

size_t HistoryStore::firstEventAt(int64_t timeMs) const {
    return events_.lowerBound(timeMs, [](const HistoryEvent& e) { return e.timeMs; });
}

std::vector<HistoryMinute> HistoryStore::minutesSince(int64_t timeMs) const {
    std::vector<HistoryMinute> out;
    // Starting from the start of the minute that holds timeMs includes the minute that timeMs
    // falls inside.
    const size_t first = firstMinuteAt(minuteStart(timeMs));
    // The extra slot is for the open minute.
    out.reserve(minutes_.size() - first + 1);
    for (size_t i = first; i < minutes_.size(); ++i) out.push_back(minutes_[i]);
    // The open minute is added only if it ends after timeMs.
    if (auto m = currentMinute(); m && m->timeMs + minuteMs > timeMs) out.push_back(*m);
    return out;
}

// Scans the samples from sinceMs for the smallest and largest read values of one field; unread
// values are skipped. With no reading, the result is empty.
std::optional<std::pair<float, float>> HistoryStore::range(float HistorySample::*value, int64_t sinceMs) const {
    std::optional<std::pair<float, float>> out;
    for (size_t i = firstSampleAt(sinceMs); i < samples_.size(); ++i) {
        const float v = samples_[i].*value;
        if (!HistoryValue::present(v)) continue;
        if (!out)
            out = std::pair{v, v};
        else
            out = std::pair{std::min(out->first, v), std::max(out->second, v)};
    }
    return out;
}

size_t HistoryStore::reservedBytes() const {
    // Counts the rings' full capacities, so the result stays the same however full they are.
    return sizeof(*this) + samples_.capacity() * sizeof(HistorySample) +
           minutes_.capacity() * sizeof(HistoryMinute) + events_.capacity() * sizeof(HistoryEvent);
}

}  // namespace ventiq
