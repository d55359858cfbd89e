/*
 * Turns the engine's state into history. The engine calls recordTick after each tick. It first
 * logs any state changes as events, then appends one sample of temperatures, fans and control
 * state. noteChanges also runs on each dataUpdated notification. It compares a fresh snapshot from
 * look() with the one kept in seen_ and adds one event per changed field, stamped with the clock's
 * time. The constructor fills seen_, so the state present at start adds no events. The destructor
 * clears the tick observer.
 */
#include "history/HistoryRecorder.h"

#include <cmath>
#include <utility>

#include "engine/FanController.h"

namespace ventiq {

namespace {

// The CPU peak in tenths of a degree, -1 when unread.
int32_t tenths(std::optional<double> temp) {
    // 85.26 °C gives 852.6, which rounds to 853. An absent, infinite or NaN reading gives -1.
    return temp && std::isfinite(*temp) ? static_cast<int32_t>(std::lround(*temp * 10)) : -1;
}

}  // namespace

HistoryRecorder::HistoryRecorder(FanController& engine, HistoryStore& store, const WallClock& clock,
                                 NotificationCenter& notifications)
    : engine_(engine), store_(store), clock_(clock), seen_(look()) {
    engine_.setTickObserver([this] { recordTick(); });
    dataUpdated_ = notifications.addObserver(Notifications::dataUpdated, [this] { noteChanges(); });
}

// Removes the callback that captured this pointer, so the engine no longer calls recordTick on the
// destroyed recorder.
HistoryRecorder::~HistoryRecorder() { engine_.setTickObserver({}); }

void HistoryRecorder::recordTick() {
    // Runs first, so a change this tick made is logged as an event before the tick's sample is
    // stored.
    noteChanges();
    HistorySample s;
    s.timeMs = clock_.nowMs();
    const TempSnapshot& t = engine_.temps();
    s.cpuMax = HistoryValue::from(t.cpuMax);
    s.cpuAvg = HistoryValue::from(t.cpuAvg);
    s.ssd = HistoryValue::from(t.ssd);
    s.battery = HistoryValue::from(t.battery);
    for (const FanInfo& fan : engine_.fans()) {
        // Fans with an index outside 0 to historyMaxFans - 1 are skipped; their values are not
        // kept.
        if (fan.index < 0 || fan.index >= historyMaxFans) continue;
        const auto i = static_cast<size_t>(fan.index);
        // A zero not yet confirmed as a stop is a glitch, not a speed.
        s.fanActual[i] = fan.actualReady ? static_cast<float>(fan.actual) : HistoryValue::missing;
        // The engine's desired target is preferred; the fan's own target is the fallback when
        // there is none.
        const auto target = engine_.desiredTarget(fan);
        s.fanTarget[i] = target ? static_cast<float>(*target) : static_cast<float>(fan.target);
        // The count is one past the highest index seen. Fans 0 and 2 give 3, and slot 1 stays NaN.
        s.fanCount = static_cast<uint8_t>(std::max<int>(s.fanCount, fan.index + 1));
    }
    s.controlState = static_cast<uint8_t>(engine_.controlState().kind());
    s.preset = static_cast<uint8_t>(engine_.preset());
    // A sustained maximum hold is stored as step 4; otherwise the ladder tier is stored.
    s.ladderStep = static_cast<uint8_t>(engine_.sustainedMaxHold() ? 4 : engine_.ladderTier());
    // Set before append so the store's gap test uses this tick's refresh period; 2 seconds becomes
    // 2000 ms.
    store_.setTickIntervalMs(static_cast<int64_t>(engine_.prefs().refreshSeconds()) * 1000);
    store_.append(s);
}

HistoryRecorder::Seen HistoryRecorder::look() const {
    Seen s;
    s.preset = static_cast<int>(engine_.preset());
    s.controlOn = engine_.isControlOn();
    s.protection = engine_.protectionActive();
    s.sustained = engine_.sustainedMaxHold();
    s.failed = engine_.controlState().kind() == ControlState::Kind::failed;
    s.failure = engine_.controlState().message();
    s.helperReady = engine_.helperReady();
    return s;
}

void HistoryRecorder::add(HistoryEvent::Kind kind, int64_t timeMs, int32_t value, const std::string& detail) {
    HistoryEvent e;
    e.timeMs = timeMs;
    e.kind = kind;
    e.value = value;
    // Messages longer than the buffer are shortened by setDetail.
    e.setDetail(detail);
    store_.addEvent(e);
}

void HistoryRecorder::noteChanges() {
    const Seen now = look();
    // Swaps in the new snapshot, so each change is reported exactly once.
    const Seen before = std::exchange(seen_, now);
    const int64_t t = clock_.nowMs();
    // Read once and shared by the protection and sustained-heat events of this call.
    const int32_t peak = tenths(engine_.temps().cpuMax);
    using K = HistoryEvent::Kind;
    if (now.controlOn != before.controlOn) add(now.controlOn ? K::controlOn : K::controlOff, t);
    if (now.preset != before.preset) add(K::presetChanged, t, now.preset);
    if (now.protection != before.protection) add(now.protection ? K::protectionStarted : K::protectionEnded, t, peak);
    if (now.sustained != before.sustained) add(now.sustained ? K::sustainedHeatStarted : K::sustainedHeatEnded, t, peak);
    // A new failure, or a failure whose message changed, adds an event. A repeat of the same
    // message adds nothing, and leaving the failed state adds nothing.
    if (now.failed && (!before.failed || now.failure != before.failure)) add(K::requestFailed, t, 0, now.failure);
    if (now.helperReady != before.helperReady)
        add(now.helperReady ? K::helperInstalled : K::helperRemoved, t, 0, now.helperReady ? "" : engine_.helperStatusText());
}

}  // namespace ventiq
