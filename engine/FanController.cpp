/*
 * Runs the fan control engine: each timer tick reads every fan and the temperatures, advances the
 * heat state, checks the full-speed timeout, lets FanDecision choose a speed or system control per
 * fan, has the request tracker send or hand back, then notifies the views. Setting changes reach
 * the engine through the ControlSettings callback and schedule a pass 0.2 s later, while user
 * operations only change settings and leave the passes to that callback. Timer and helper
 * callbacks hold the engine only through a weak pointer to alive_, so their engine work is skipped
 * once the engine is gone.
 */
#include "engine/FanController.h"

#include <algorithm>
#include <stdexcept>

#include "platform/NotificationCenter.h"
#include "sensing/TemperatureSource.h"
#include "smc/SMCReading.h"

namespace ventiq {

namespace {
// The engine installed by setShared; null until then, and reset by the destructor only if it still
// points at the engine being destroyed.
FanController* sharedController = nullptr;
}  // namespace

FanController::FanController(SMCReading* smc, FanHelper& helper, TemperatureSource& sensors, bool startTimer,
                             PreferenceStore& defaults, MainLoop& loop, NotificationCenter& notifications)
    : smc_(smc),
      helper_(helper),
      sensors_(sensors),
      loop_(loop),
      notifications_(notifications),
      prefs_(defaults),
      settings_(defaults, [this](ControlSettings::Change change, FanPreset before) { settingChanged(change, before); }),
      tracker_(helper, defaults, [this] { postDataUpdated(); }) {
    // Loading runs the change handler for each loaded value, so a stored preset can already
    // schedule a pass here.
    settings_.load();
    // A stored Custom preset on a machine without a CPU temperature starts as Auto, through
    // setPreset so the change handler runs.
    if (preset() == FanPreset::mySettings && !customOffered()) setPreset(FanPreset::auto_);
    // The full-speed timeout counts from the start of the program.
    if (preset() == FanPreset::fullSpeed) heat_.enterFullSpeed(now());
    // Without startTimer nothing is read, no pass is made and no tick is scheduled; the steps run
    // in the same order as tick, so the first pass decides on real readings.
    if (startTimer) {
        applyRefreshInterval();
        readHardware();
        checkFullSpeedTimeout();
        reconcile(false);
        postDataUpdated();
    }
}

FanController::~FanController() {
    // Both timers are cancelled so neither fires after the engine is gone; alive_ covers a
    // callback that is already queued.
    timer_.cancel();
    reconcileWork_.cancel();
    if (sharedController == this) sharedController = nullptr;
}

FanController& FanController::shared() {
    // Throws std::logic_error when used before setShared.
    if (!sharedController) throw std::logic_error("FanController::shared() used before the application built the engine");
    return *sharedController;
}

void FanController::setShared(FanController* controller) { sharedController = controller; }

TimePoint FanController::now() const { return loop_.clock().now(); }

void FanController::postDataUpdated() { notifications_.post(Notifications::dataUpdated); }

void FanController::settingChanged(ControlSettings::Change change, FanPreset presetBefore) {
    using Change = ControlSettings::Change;
    const bool custom = preset() == FanPreset::mySettings;
    switch (change) {
    case Change::preset:
        // Any preset change forces the pass, so the helper is asked again even for targets it was
        // already sent.
        if (preset() == FanPreset::fullSpeed) {
            // Choosing full speed again must not restart its timeout.
            if (presetBefore != FanPreset::fullSpeed) heat_.enterFullSpeed(now());
        } else {
            heat_.leaveFullSpeed();
        }
        requestReconcile(true);
        return;
    // Speed and ladder edits matter only under Custom and need no force: the tracker sends any
    // target that differs from the last one it sent.
    case Change::speed:
    case Change::ladder:
        if (custom) requestReconcile(false);
        return;
    // Mode and ladder-switch changes under Custom force the pass.
    case Change::mode:
    case Change::ladderSwitch:
        if (custom) requestReconcile(true);
        return;
    case Change::sensorCurve:
        // Every pass reads the curve afresh, so the next tick picks it up
        // without an extra pass.
        return;
    // The accumulated sustained-heat state is discarded whatever the preset, but a pass is
    // scheduled only under Custom.
    case Change::sustainedHeat:
        heat_.resetSustained();
        if (custom) requestReconcile(false);
        return;
    }
}

bool FanController::customOffered() const { return sensors_.hasCPUTemperature(); }

void FanController::setPreset(FanPreset value) {
    // Custom is refused without notice where no CPU temperature exists.
    if (value == FanPreset::mySettings && !customOffered()) return;
    settings_.setPreset(value);
}
void FanController::setMyLeftRPM(int value) { settings_.setMyLeftRPM(value); }
void FanController::setMyRightRPM(int value) { settings_.setMyRightRPM(value); }
void FanController::setLeftMode(FanMode value) {
    if (customOffered()) settings_.setLeftMode(value);
}
void FanController::setRightMode(FanMode value) {
    if (customOffered()) settings_.setRightMode(value);
}
void FanController::setLeftLadderEnabled(bool value) { settings_.setLeftLadderEnabled(value); }
void FanController::setRightLadderEnabled(bool value) { settings_.setRightLadderEnabled(value); }
void FanController::setSensorStartTemp(double value) { settings_.setSensorStartTemp(value); }
void FanController::setSensorMaxTemp(double value) { settings_.setSensorMaxTemp(value); }
void FanController::setSensorSource(SensorSource value) { settings_.setSensorSource(value); }
void FanController::setLadder2(const LadderTier& value) { settings_.setLadder2(value); }
void FanController::setLadder3(const LadderTier& value) { settings_.setLadder3(value); }
void FanController::setSustainedMaxOn(bool value) { settings_.setSustainedMaxOn(value); }
void FanController::setSustainedMinutes(int value) { settings_.setSustainedMinutes(value); }

bool FanController::helperReady() const { return helper_.isReady(); }
bool FanController::helperInstalling() const { return helper_.isInstalling(); }
std::string FanController::helperStatusText() const { return helper_.statusText(); }

// The timeout check and the pass use the readings just taken, and the observer sees them before
// the views are notified.
void FanController::tick() {
    readHardware();
    checkFullSpeedTimeout();
    reconcile(false);
    if (tickObserver_) tickObserver_();
    postDataUpdated();
}

// The old timer is cancelled first, so a changed refresh interval never leaves two timers ticking.
void FanController::applyRefreshInterval() {
    timer_.cancel();
    std::weak_ptr<int> alive = alive_;
    timer_ = loop_.repeating(seconds(prefs_.refreshSeconds()), [this, alive] {
        if (alive.lock()) tick();
    });
}

void FanController::requestReconcile(bool force) {
    // Cancelling the pending pass merges bursts: ten slider values set within 0.2 s give one pass,
    // made with the last value.
    reconcileWork_.cancel();
    std::weak_ptr<int> alive = alive_;
    reconcileWork_ = loop_.postAfter(seconds(0.2), [this, alive, force] {
        if (!alive.lock()) return;
        // Fresh readings come first, so the decision sees the hardware as it is after the change,
        // not as of the last tick.
        readHardware();
        reconcile(force);
        postDataUpdated();
    });
}

void FanController::readHardware() {
    std::vector<FanInfo> fans;
    if (smc_) {
        const int count = smc_->fanCount();
        // A negative fan count reserves nothing and runs no loop, so the list stays empty.
        fans.reserve(static_cast<size_t>(std::max(count, 0)));
        for (int index = 0; index < count; ++index) {
            const auto reading = smc_->fanReading(index);
            // A fan that cannot be read is left out of this round's list.
            if (!reading) continue;
            FanInfo info;
            info.index = index;
            // A stopped fan can read slightly below zero; a speed is never negative.
            info.actual = std::max(roundHalfAway(reading->actual), 0);
            info.target = roundHalfAway(reading->target);
            info.minRPM = roundHalfAway(reading->minRPM);
            info.maxRPM = roundHalfAway(reading->maxRPM);
            info.forced = reading->forced;
            // Each index keeps its own guard across ticks, and its verdict decides whether
            // currentRPM reports the speed.
            info.actualReady = actualGuards_[index].feed(info.actual);
            fans.push_back(info);
        }
    }
    // The list is replaced whole; with no SMC it is empty.
    fans_ = std::move(fans);
    temps_ = sensors_.read();
    // The heat state advances on the hottest CPU reading, so ladder, protection and sustained hold
    // follow each fresh read.
    heat_.advance(temps_.cpuMax, settings(), now());
}

void FanController::checkFullSpeedTimeout() {
    // The timeout applies only while Full Speed is chosen and its option is on.
    if (preset() != FanPreset::fullSpeed || !prefs_.fullSpeedTimeoutOn()) return;
    if (!heat_.fullSpeedExpired(now(), prefs_.fullSpeedTimeoutMinutes())) return;
    // On expiry the fans drop to Custom, or to Auto where Custom is not offered.
    setPreset(customOffered() ? FanPreset::mySettings : FanPreset::auto_);
}

void FanController::onWake() {
    // The machine may have reset the fans while asleep; ask for every fan
    // that is still wanted again.
    tracker_.forgetRequests();
    requestReconcile(true);
}

// Built afresh on each call from the current readings, settings and heat state, so every decision
// query reflects the latest state.
FanDecision::Inputs FanController::decisionInputs() const {
    return {fans_, temps_, settings(), {heat_.ladderTier(), heat_.protectionActive(), heat_.sustained().hold}};
}

const FanInfo* FanController::fan(int index) const { return FanDecision::fan(fans_, index); }

std::optional<double> FanController::temperature(SensorSource source) const {
    return FanDecision::temperature(temps_, source);
}

std::optional<int> FanController::desiredTarget(const FanInfo& fan) const {
    return FanDecision::target(fan, decisionInputs());
}

std::optional<int> FanController::sensorRPM(const FanInfo& fan) const {
    return FanDecision::sensorRPM(fan, decisionInputs());
}

FanMode FanController::displayMode(bool isLeft) const { return FanDecision::displayMode(isLeft, settings()); }

int FanController::ladderRPM(int base, bool isLeft) const { return FanDecision::ladderRPM(base, isLeft, decisionInputs()); }

std::optional<int> FanController::currentRPM(int index) const {
    const FanInfo* f = fan(index);
    // Nothing is reported until the fan has been read and its guard accepts the value.
    if (!f || !f->actualReady) return std::nullopt;
    return f->actual;
}

void FanController::setControlOn(bool on) {
    // Turning control off always means Auto; turning it on restores the last active preset, with
    // Custom replaced by Full Speed where it is not offered.
    if (!on) return setPreset(FanPreset::auto_);
    const FanPreset last = lastActivePreset();
    setPreset(last == FanPreset::mySettings && !customOffered() ? FanPreset(FanPreset::fullSpeed) : last);
}

void FanController::setFanFixedRPM(int index, int rpm) {
    // Only the left (0) and right (1) fans take a fixed speed, only where Custom is offered, and
    // only once the fan has been read.
    if ((index != 0 && index != 1) || !customOffered()) return;
    const FanInfo* chosen = fan(index);
    if (!chosen) return;
    // Clamped into the fan's range: 7000 on a fan of 1200 to 6000 becomes 6000, and 500 becomes
    // 1200.
    const int clamped = std::min(std::max(rpm, chosen->minRPM), chosen->maxRPM);
    if (preset() != FanPreset::mySettings) {
        // Keep what the user sees on the other fan: leaving Auto keeps it
        // with the system, leaving Full Speed keeps it at its maximum.
        if (const FanInfo* left = fan(0)) {
            const int maxRPM = left->maxRPM;
            // displayMode gives the mode the fan shows under the current preset; a fan shown as
            // constant, as under Full Speed, is held at its maximum.
            setLeftMode(displayMode(true));
            if (leftMode() == FanMode::constant) setMyLeftRPM(maxRPM);
        }
        if (const FanInfo* right = fan(1)) {
            const int maxRPM = right->maxRPM;
            setRightMode(displayMode(false));
            if (rightMode() == FanMode::constant) setMyRightRPM(maxRPM);
        }
    }
    if (index == 0) {
        setLeftMode(FanMode::constant);
        setMyLeftRPM(clamped);
    } else {
        setRightMode(FanMode::constant);
        setMyRightRPM(clamped);
    }
    // Under a non-Custom preset the setters above schedule no pass; switching the preset last
    // schedules one forced pass that sees both fans' final values.
    if (preset() != FanPreset::mySettings) setPreset(FanPreset::mySettings);
}

void FanController::saveCurrentAsMySettings() {
    if (!customOffered()) return;
    // Only speeds the guard accepts are saved; a fan not yet read keeps its stored speed.
    if (const FanInfo* left = fan(0); left && left->actualReady) setMyLeftRPM(left->actual);
    if (const FanInfo* right = fan(1); right && right->actualReady) setMyRightRPM(right->actual);
    setPreset(FanPreset::mySettings);
}

void FanController::reconcile(bool force) {
    // The tracker compares the decisions with what it last sent and with the readback to send
    // requests, hand fans back and set the control state.
    tracker_.pass(fans_, FanDecision::decide(decisionInputs()), now(), force);
}

void FanController::retryApply() {
    // Once the remembered requests are cleared, the forced pass sends every wanted target again.
    tracker_.forgetRequests();
    requestReconcile(true);
}

void FanController::enableFanControl(Completion completion) {
    std::weak_ptr<int> alive = alive_;
    // The follow-up pass runs only while the engine lives, but the caller's completion is called
    // either way.
    tracker_.install([this, alive, completion](bool ok, const std::string& message) {
        if (alive.lock()) requestReconcile(true);
        if (completion) completion(ok, message);
    });
}

void FanController::disableFanControl(Completion completion) {
    std::weak_ptr<int> alive = alive_;
    // The tracker releases every fan before uninstalling; the pass afterwards then rebuilds the
    // control state from the readings.
    tracker_.uninstall(now(), [this, alive, completion](bool ok, const std::string& message) {
        if (alive.lock()) requestReconcile(true);
        if (completion) completion(ok, message);
    });
}

void FanController::shutdown() {
    timer_.cancel();
    // A pass still pending would request the fans again after they were
    // handed back.
    reconcileWork_.cancel();
    // Whether the fans stay held or go back to the system is left to the tracker, following the
    // keep-fans-on-quit option.
    tracker_.quit(prefs_.keepFansOnQuit());
}

}  // namespace ventiq
