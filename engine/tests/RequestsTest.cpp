/*
 * Drives the engine through its test fixture (a fake helper, a fake SMC, a main loop, a preference
 * store and a clock moved by advance) and checks three results of each step: the calls the helper
 * received, the control state shown, and the taken-over fan list in the store. The tests cover
 * timing (first pass, resends at 4 s, failure past 8 s, the 6 s grace after a hand-back), refusals
 * and their shown text, fans held from an earlier run, quitting with or without keeping fans, and
 * hand-backs that are refused, lost or never answered. Loops over cases rebuild the helper and
 * remove the stored list before each next case, so no case adopts the previous case's fans.
 */
#include <functional>

#include "engine/tests/EngineFixture.h"
#include "settings/L10n.h"
#include "settings/VentiqPrefs.h"

namespace ventiq {
namespace {

// Compared exactly with the state the engine shows once a request stays unconfirmed past its last
// resend, so both texts must change together.
const ControlState rejected = ControlState::failed("The system did not accept the fan setting");

class RequestsTest : public EngineTest {
protected:
    // Seeds the preset before start, so the forced pass for that preset runs inside start and its
    // requests are already recorded when start returns.
    void startIn(FanPreset preset) {
        markStarted();
        store.setInteger(PrefKeys::preset, preset);
        start();
    }
};

// The first pass reads the fans before its own requests reach them, so it can only show applying.
// The 2 s tick reads the targets and shows active. The tick after that sends no further requests
// and sends one heartbeat.
TEST_F(RequestsTest, FullSpeedGoesFromApplyingToActive) {
    startIn(FanPreset::fullSpeed);
    // the first pass's readback predates its requests
    EXPECT_EQ(sends(), (std::vector<Call>{send(0, 5349), send(1, 5777)}));
    EXPECT_EQ(engine->controlState(), ControlState::applying());
    // The list is stored as soon as the fans are held, before any request is confirmed.
    EXPECT_EQ(store.integerArray(PrefKeys::takenOverFans), (std::vector<int>{0, 1}));

    advance(2);
    EXPECT_EQ(engine->controlState(), ControlState::active());
    helper.clearCalls();
    advance(2);
    EXPECT_TRUE(sends().empty());
    EXPECT_EQ(helper.calls("heartbeat").size(), 1u);
}

// With no ready helper the engine sends no requests and no heartbeats, and it shows needsHelper
// instead of a failure.
TEST_F(RequestsTest, NothingIsSentWhileTheHelperIsNotReady) {
    helper.ready = false;
    startIn(FanPreset::fullSpeed);
    EXPECT_EQ(engine->controlState(), ControlState::needsHelper());
    EXPECT_TRUE(sends().empty());
    EXPECT_TRUE(helper.calls("heartbeat").empty());
    // the forced pass of the loaded preset re-checks at once, ticks every 10 s at most
    settle();
    // Two checks: one at start and the immediate re-check of the forced pass. The ticks over the
    // next 10 s add none, and the tick at 12 s adds the third.
    EXPECT_EQ(helper.calls("refreshState").size(), 2u);
    advance(10);
    EXPECT_EQ(helper.calls("refreshState").size(), 2u);
    advance(2);
    EXPECT_EQ(helper.calls("refreshState").size(), 3u);

    helper.becomeReadyOnRefresh = true;
    // retryApply forces a pass. Its re-check now finds the helper ready, so both full-speed
    // requests go out at once.
    engine->retryApply();
    settle();
    EXPECT_EQ(sends(), (std::vector<Call>{send(0, 5349), send(1, 5777)}));
}

// Ticks driven by hand so that each step lands at an exact time after the
// first send, which is the forced pass of the loaded preset.
TEST_F(RequestsTest, NeverFollowingFansAreResentEveryFourSecondsAndFailAfterEight) {
    // Two ways for a request to never take hold: the helper accepts it but the readback ignores
    // the target, or the helper never answers (held delivery). Both must follow the same timeline.
    struct Case {
        const char* name;
        bool ignoreTargets;
        testing::FakeFanHelper::Delivery delivery;
    };
    const Case cases[] = {
        {"helper accepts but the fan ignores it", true, testing::FakeFanHelper::Delivery::synchronous},
        {"helper never answers", false, testing::FakeFanHelper::Delivery::held},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fake per case drops recorded calls and held answers. attach links it to the fake
        // SMC so that accepted requests appear in the readback.
        helper = testing::FakeFanHelper(&loop);
        helper.attach(&smc);
        helper.fansIgnoreTargets = c.ignoreTargets;
        helper.delivery = c.delivery;
        markStarted();
        // Only the left fan is wanted, at 3000 rpm, so each step counts sends to fan 0 alone.
        store.setInteger(PrefKeys::myLeftRPM, 3000);
        store.setInteger(PrefKeys::rightMode, FanMode::auto_);
        start(false);
        settle();
        EXPECT_EQ(sends(), std::vector<Call>{send(0, 3000)});
        EXPECT_EQ(engine->controlState(), ControlState::applying());
        helper.clearCalls();

        struct Step {
            const char* name;
            double seconds;
            size_t sends;
            ControlState state;
        };
        // Each step's seconds are added to the time so far, giving 2, 3.9, 4.0, 8.0 and 8.1 s
        // after the first send. The resend comes at exactly 4 s, not at 3.9 s. A second resend
        // comes at 8 s. Only after 8 s does the state turn to rejected, with no further send.
        const Step steps[] = {
            {"2 s after the first send", 2, 0, ControlState::applying()},
            {"3.9 s after it", 1.9, 0, ControlState::applying()},
            {"4 s after it: sent again", 0.1, 1, ControlState::applying()},
            {"8 s after it: sent again", 4, 1, ControlState::applying()},
            {"past 8 s", 0.1, 0, rejected},
        };
        for (const auto& step : steps) {
            advance(step.seconds);
            engine->tick();
            EXPECT_EQ(sends().size(), step.sends) << step.name;
            EXPECT_EQ(engine->controlState(), step.state) << step.name;
            helper.clearCalls();
        }

        // Shows the failure can clear: once the fan follows and reads forced at 3000, the next
        // tick confirms it and shows active.
        helper.fansIgnoreTargets = false;
        helper.deliverHeld();
        setForced(0, true, 3000);
        engine->tick();
        EXPECT_EQ(engine->controlState(), ControlState::active());
        // Destroys the engine and removes the stored list so the next case starts holding nothing.
        // The fan is set back to automatic for the same reason.
        engine.reset();
        store.remove(PrefKeys::takenOverFans);
        setForced(0, false, 0);
    }
}

// A refusal fails at once, whether the answer arrives inside the call or later on the loop. The
// next request goes out only on the normal 4 s resend, not at the 2 s tick.
TEST_F(RequestsTest, ARefusedRequestFailsAtOnceAndIsNotRepeatedEarly) {
    struct Case {
        const char* name;
        testing::FakeFanHelper::Delivery delivery;
    };
    const Case cases[] = {
        {"answer before the call returns", testing::FakeFanHelper::Delivery::synchronous},
        {"answer on the main loop", testing::FakeFanHelper::Delivery::onLoop},
    };
    const std::string refusal = "风扇 0 不存在";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        helper = testing::FakeFanHelper(&loop);
        helper.delivery = c.delivery;
        helper.refusal = refusal;
        markStarted();
        store.setInteger(PrefKeys::rightMode, FanMode::auto_);
        start(false);
        settle();
        // The helper's text is both what is shown and the last control message when no translated
        // message applies.
        EXPECT_EQ(engine->controlState(), ControlState::failed(refusal));
        EXPECT_EQ(engine->lastControlMessage(), refusal);
        helper.clearCalls();

        advance(2);
        engine->tick();
        EXPECT_TRUE(sends().empty());
        EXPECT_EQ(engine->controlState(), ControlState::failed(refusal));
        advance(2);
        engine->tick();
        EXPECT_EQ(sends().size(), 1u);

        // a later success clears the error
        helper.refusal.reset();
        helper.attach(&smc);
        advance(4);
        engine->tick();
        loop.runPending();
        engine->tick();
        EXPECT_EQ(engine->controlState(), ControlState::active());
        engine.reset();
        store.remove(PrefKeys::takenOverFans);
        setForced(0, false, 0);
    }
}

// A kernel driver's refusal that the person can act on is shown in the
// interface language; the helper's own text stays the last control message.
TEST_F(RequestsTest, ADriverRefusalIsShownInTheInterfaceLanguage) {
    struct Case {
        const char* name;
        std::string refusal;
        std::string shown;
    };
    // The first two refusals are shown as translated messages and the third is shown unchanged. In
    // every case lastControlMessage keeps the helper's own text.
    const Case cases[] = {
        {"fan control off", "写入 SMC 失败：SMC 键 x 返回码 0xE1：内核驱动未开启风扇控制（VENTIQ_FAN_CONTROL_OFF）",
         L10n::tr("fanControlOffInDriver")},
        {"minimum of 0", "写入 SMC 失败：SMC 键 x 返回码 0xE2（VENTIQ_UNSAFE_FAN）", L10n::tr("fanUnsafeMinimum")},
        {"anything else", "写入 SMC 失败", "写入 SMC 失败"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        helper = testing::FakeFanHelper(&loop);
        helper.refusal = c.refusal;
        markStarted();
        store.setInteger(PrefKeys::rightMode, FanMode::auto_);
        start(false);
        settle();
        EXPECT_EQ(engine->controlState(), ControlState::failed(c.shown));
        EXPECT_EQ(engine->lastControlMessage(), c.refusal);
        engine.reset();
        store.remove(PrefKeys::takenOverFans);
    }
}

// fansIgnoreTargets holds the readback at the seeded values, so only the seed decides
// confirmation. Fan 1 is seeded exactly at its target and never matters. Against 5349, 5346 and
// 5352 are within 3 rpm and confirm. 5345 is 4 off, so the fan stays applying and is resent at 4
// s. An exact speed without forced mode also does not confirm.
TEST_F(RequestsTest, AReadBackTargetWithinThreeRpmConfirms) {
    struct Case {
        const char* name;
        float readBack;
        bool forced;
        ControlState state;
        size_t resends;
    };
    const Case cases[] = {
        {"3 below", 5346, true, ControlState::active(), 0},
        {"3 above", 5352, true, ControlState::active(), 0},
        {"4 below", 5345, true, ControlState::applying(), 1},
        {"exact but not forced", 5349, false, ControlState::applying(), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        helper = testing::FakeFanHelper(&loop);
        helper.fansIgnoreTargets = true;
        helper.attach(&smc);
        markStarted();
        store.setInteger(PrefKeys::preset, FanPreset::fullSpeed);
        setForced(0, c.forced, c.readBack);
        setForced(1, true, 5777);
        start(false);
        settle();
        helper.clearCalls();
        advance(4);
        engine->tick();
        EXPECT_EQ(engine->controlState(), c.state);
        EXPECT_EQ(helper.calls("setFanTarget").size(), c.resends);
        engine.reset();
        store.remove(PrefKeys::takenOverFans);
    }
}

// The right fan's last-sent speed is unchanged, so only the left fan is asked again.
TEST_F(RequestsTest, OnlyTheChangedSideIsRequested) {
    startIn(FanPreset::mySettings);
    advance(2);
    helper.clearCalls();
    engine->setMyLeftRPM(2800);
    settle();
    EXPECT_EQ(sends(), std::vector<Call>{send(0, 2800)});
}

// A helper that comes back after a crash, or a fan kept from the last run,
// has no record of the fan; only the engine can still hand it back.
TEST_F(RequestsTest, AFanNoLongerWantedWhileTheHelperIsUnreachableIsHandedBackOnceItIsBack) {
    // While the helper cannot be reached, the hand-back for Auto is not sent at all, even over 8
    // s. Both fans stay forced and stay in the stored list, which is the only record left of them.
    startIn(FanPreset::fullSpeed);
    advance(2);
    ASSERT_EQ(engine->controlState(), ControlState::active());

    helper.ready = false;
    engine->setPreset(FanPreset::auto_);
    settle();
    advance(8);
    EXPECT_TRUE(releases().empty());
    EXPECT_TRUE(forced(0) && forced(1));
    EXPECT_EQ(store.integerArray(PrefKeys::takenOverFans), (std::vector<int>{0, 1}));
    EXPECT_EQ(engine->controlState(), ControlState::system());

    // The first pass after the helper is ready hands both fans back and empties the stored list.
    helper.ready = true;
    advance(2);
    EXPECT_EQ(releases(), (std::vector<Call>{release(0), release(1)}));
    EXPECT_FALSE(forced(0) || forced(1));
    EXPECT_EQ(store.integerArray(PrefKeys::takenOverFans), std::vector<int>{});
    EXPECT_EQ(engine->controlState(), ControlState::system());
}

// A wake forgets what was sent, not which fans are held.
TEST_F(RequestsTest, QuitWhoseHandBackIsNotConfirmedLeavesTheFansForTheNextStart) {
    // A wake forgets what was sent but not which fans are held, so both cases must leave the same
    // stored list when the quit's hand-back goes unconfirmed.
    struct Case {
        const char* name;
        bool wake;
    };
    const Case cases[] = {
        {"held fans", false},
        {"fans held before a wake", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startIn(FanPreset::fullSpeed);
        advance(2);
        if (c.wake) engine->onWake();
        helper.ready = false;
        helper.releaseAllResult = false;
        engine->setPreset(FanPreset::auto_);
        settle();
        engine->shutdown();
        EXPECT_EQ(store.integerArray(PrefKeys::takenOverFans), (std::vector<int>{0, 1}));

        engine.reset();
        helper.ready = true;
        helper.clearCalls();
        // The new start reads the stored list and hands both fans back. The forced readback is
        // counted as the engine's own, so it is not reported as another program's control.
        start();
        EXPECT_EQ(releases(), (std::vector<Call>{release(0), release(1)}));
        EXPECT_FALSE(forced(0) || forced(1));
        EXPECT_EQ(engine->controlState(), ControlState::system()) << "not another program's";
        engine.reset();
    }
}

TEST_F(RequestsTest, HandingBackIsCoveredByTheGraceThenReportedAsExternal) {
    startIn(FanPreset::fullSpeed);
    advance(2);
    // the fans keep reading forced: the system is slow to take them
    helper.attach(nullptr);
    helper.clearCalls();
    engine->setPreset(FanPreset::auto_);
    settle();
    EXPECT_EQ(releases(), (std::vector<Call>{release(0), release(1)}));
    EXPECT_EQ(engine->controlState(), ControlState::system());
    // A confirmed hand-back removes the fans from the list at once, although they still read
    // forced.
    EXPECT_EQ(store.integerArray(PrefKeys::takenOverFans), std::vector<int>{});

    // The grace lasts 6 s from the hand-back: 5.8 s still shows system, and 5.8 + 0.2 = 6 s shows
    // external. The fans are neither requested again nor handed back again.
    const struct {
        const char* name;
        double seconds;
        ControlState state;
    } steps[] = {
        {"5.8 s after the hand-back", 5.8, ControlState::system()},
        {"6 s after it", 0.2, ControlState::external()},
    };
    for (const auto& step : steps) {
        advance(step.seconds);
        engine->reconcile(false);
        EXPECT_EQ(engine->controlState(), step.state) << step.name;
    }
    EXPECT_EQ(helper.calls("setFanTarget").size(), 0u);
    EXPECT_EQ(releases().size(), 2u);
}

// A fan forced by something else is reported as external while it reads forced and as system once
// it does not. The engine never held a fan, so it never calls the helper.
TEST_F(RequestsTest, AnotherProgramsControlIsReportedAndLeftAlone) {
    startIn(FanPreset::auto_);
    setForced(0, true, 4000);
    advance(2);
    EXPECT_EQ(engine->controlState(), ControlState::external());
    setForced(0, false, 4000);
    advance(2);
    EXPECT_EQ(engine->controlState(), ControlState::system());
    // a machine the engine never held gets nothing, not even a heartbeat
    EXPECT_TRUE(helper.calls().empty());
}

// Keeping fans on quit sends one keepFansOnQuitBlocking call with the 1.5 s blocking timeout. The
// fans stay forced and stay in the stored list.
TEST_F(RequestsTest, KeptFansAreAdoptedOnTheNextStartAndHandedBackLater) {
    VentiqPrefs(store).setKeepFansOnQuit(true);
    startIn(FanPreset::fullSpeed);
    advance(2);
    helper.clearCalls();

    engine->shutdown();
    EXPECT_EQ(helper.calls(), (std::vector<Call>{{"keepFansOnQuitBlocking", -1, 0, 1.5}}));
    EXPECT_EQ(store.integerArray(PrefKeys::takenOverFans), (std::vector<int>{0, 1}));
    EXPECT_TRUE(forced(0) && forced(1));

    engine.reset();
    helper.clearCalls();
    // The next start adopts the stored fans. Their readback already equals the full-speed targets,
    // so nothing is sent and the state is active from the first pass.
    start();
    // both fans already read back at full speed: the first pass sends nothing
    EXPECT_TRUE(sends().empty());
    EXPECT_EQ(engine->controlState(), ControlState::active());
    advance(2);

    engine->setPreset(FanPreset::auto_);
    settle();
    EXPECT_EQ(releases(), (std::vector<Call>{release(0), release(1)}));
    EXPECT_FALSE(forced(0) || forced(1));
}

// On adoption, each fan's readback is compared with the decision at once. The left fan differs and
// is requested; the right fan is no longer wanted and is handed back in the same first pass.
TEST_F(RequestsTest, AdoptedFanIsRequestedAtOnceWhenTheDecisionDiffers) {
    markStarted();
    store.setIntegerArray(PrefKeys::takenOverFans, {0, 1});
    store.setInteger(PrefKeys::rightMode, FanMode::auto_);
    setForced(0, true, 2500);
    setForced(1, true, 2500);
    start();
    EXPECT_EQ(sends(), std::vector<Call>{send(0, 3238)});
    EXPECT_EQ(releases(), std::vector<Call>{release(1)});
}

// The helper no longer counts kept fans as its own, so the stored list is
// the only thing that can ever hand them back.
TEST_F(RequestsTest, KeptFansSurviveAStartWhoseFirstPassesSeeNoFan) {
    // A failed fan-count read leaves the engine with no fans. The stored list must not be cleared
    // then; it is the only record of what to hand back once the fans can be read again.
    markStarted();
    store.setIntegerArray(PrefKeys::takenOverFans, {0, 1});
    store.setInteger(PrefKeys::preset, FanPreset::auto_);
    setForced(0, true, 5349);
    setForced(1, true, 5777);
    smc.setReadFailure("FNum", true);
    start();
    advance(2);
    ASSERT_TRUE(engine->fans().empty());
    EXPECT_EQ(store.integerArray(PrefKeys::takenOverFans), (std::vector<int>{0, 1}));

    smc.setReadFailure("FNum", false);
    advance(2);
    EXPECT_EQ(releases(), (std::vector<Call>{release(0), release(1)}));
    EXPECT_FALSE(forced(0) || forced(1));
    EXPECT_EQ(store.integerArray(PrefKeys::takenOverFans), std::vector<int>{});
    EXPECT_EQ(engine->controlState(), ControlState::system());
}

TEST_F(RequestsTest, QuitWithoutKeeping) {
    struct Case {
        const char* name;
        bool keepChosen;
        bool helperKeeps;
        std::vector<Call> calls;
    };
    // When keeping is refused, releaseAllBlocking follows the keep call. When keeping is not
    // chosen, releaseAllBlocking is the only call. Either way the list ends empty and the fans
    // automatic.
    const Case cases[] = {
        {"keeping refused: hand everything back", true, false,
         {{"keepFansOnQuitBlocking", -1, 0, 1.5}, {"releaseAllBlocking", -1, 0, 1.5}}},
        {"keeping not chosen", false, true, {{"releaseAllBlocking", -1, 0, 1.5}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VentiqPrefs(store).setKeepFansOnQuit(c.keepChosen);
        helper.keepResult = c.helperKeeps;
        startIn(FanPreset::fullSpeed);
        advance(2);
        helper.clearCalls();
        engine->shutdown();
        EXPECT_EQ(helper.calls(), c.calls);
        EXPECT_EQ(store.integerArray(PrefKeys::takenOverFans), std::vector<int>{});
        EXPECT_FALSE(forced(0) || forced(1));
        engine.reset();
    }
}

// A quit with no held fans makes no helper call, even with keeping chosen.
TEST_F(RequestsTest, QuitSendsNothingWhenNothingWasHeld) {
    VentiqPrefs(store).setKeepFansOnQuit(true);
    startIn(FanPreset::auto_);
    advance(2);
    engine->shutdown();
    EXPECT_TRUE(helper.calls().empty());
}

// The stored fans already read automatic, so they are dropped from the list without any helper
// call.
TEST_F(RequestsTest, StartAfterAKeepWhoseFansWereAlreadyReturned) {
    markStarted();
    store.setIntegerArray(PrefKeys::takenOverFans, {0, 1});
    store.setInteger(PrefKeys::preset, FanPreset::auto_);
    start();
    advance(2);
    EXPECT_TRUE(helper.calls().empty());
    EXPECT_EQ(store.integerArray(PrefKeys::takenOverFans), std::vector<int>{});
}

// The setters queue a pass; shutdown must cancel it, or it would force the fans again after the
// quit had handed them back.
TEST_F(RequestsTest, QuitCancelsAPendingPass) {
    startIn(FanPreset::fullSpeed);
    advance(2);
    engine->setMyLeftRPM(3000);
    engine->setPreset(FanPreset::mySettings);
    engine->shutdown();
    helper.clearCalls();
    advance(5);
    EXPECT_TRUE(helper.calls().empty());
    EXPECT_FALSE(forced(0) || forced(1));
}

// With onLoop delivery the completion runs only after runPending, and by then the tracker has
// recorded the helper's message. The re-check after install finds the helper ready, so both
// requests go out.
TEST_F(RequestsTest, EnableAndDisableFanControl) {
    helper.ready = false;
    helper.delivery = testing::FakeFanHelper::Delivery::onLoop;
    startIn(FanPreset::fullSpeed);
    advance(1);

    std::optional<std::pair<bool, std::string>> enabled;
    engine->enableFanControl([&](bool ok, const std::string& message) { enabled = {ok, message}; });
    loop.runPending();
    EXPECT_EQ(enabled, (std::pair<bool, std::string>{true, "installed"}));
    EXPECT_EQ(engine->lastControlMessage(), "installed");
    settle();
    EXPECT_EQ(sends().size(), 2u);
    advance(2);
    EXPECT_EQ(engine->controlState(), ControlState::active());

    helper.clearCalls();
    std::optional<bool> disabled;
    engine->disableFanControl([&](bool ok, const std::string&) { disabled = ok; });
    // Disable hands every fan back before it uninstalls, in that order. The list is cleared before
    // the answer arrives.
    EXPECT_EQ(helper.calls(), (std::vector<Call>{{"releaseAllBlocking", -1, 0, 1.5}, {"uninstall"}}));
    EXPECT_EQ(store.integerArray(PrefKeys::takenOverFans), std::vector<int>{});
    loop.runPending();
    EXPECT_EQ(disabled, true);
    settle();
    EXPECT_EQ(engine->controlState(), ControlState::needsHelper());
    EXPECT_TRUE(sends().empty());
}

// The fans from an unconfirmed releaseAll during disable get no per-fan hand-back. They are
// covered by the same 6 s grace and then reported as external.
TEST_F(RequestsTest, FansHandedBackOnDisableGetTheGraceToo) {
    startIn(FanPreset::fullSpeed);
    advance(2);
    // the helper does not confirm in time and the fans still read forced
    helper.releaseAllResult = false;
    engine->disableFanControl(nullptr);
    engine->setPreset(FanPreset::auto_);
    settle();
    EXPECT_EQ(engine->controlState(), ControlState::system());
    EXPECT_TRUE(releases().empty());
    advance(6);
    EXPECT_EQ(engine->controlState(), ControlState::external());
}

// Left fixed, right in sensor mode on the SSD, both held; then one of them is
// no longer wanted.
class HandBackTest : public RequestsTest {
protected:
    // The right fan follows the SSD reading, which must be readable for that fan to be wanted.
    // Recorded calls are cleared so each test counts only its own calls.
    void startHoldingBoth() {
        markStarted();
        store.setInteger(PrefKeys::preset, FanPreset::mySettings);
        store.setInteger(PrefKeys::rightMode, FanMode::sensor);
        store.setInteger(PrefKeys::sensorSource, SensorSource::ssd);
        sensors.snapshot.ssd = 67.5;
        start();
        advance(2);
        ASSERT_EQ(engine->controlState(), ControlState::active());
        helper.clearCalls();
    }
    // Reads an absent list as empty, so an emptied list and a removed one compare alike.
    std::vector<int> keptFans() const {
        return store.integerArray(PrefKeys::takenOverFans).value_or(std::vector<int>{});
    }
};

// While the right fan is still wanted its heartbeats keep the helper's
// watchdog away, so only the engine can ever give the left fan back.
TEST_F(HandBackTest, ARefusedHandBackIsRetriedOnEveryPassUntilItIsAccepted) {
    // A refused hand-back shows the refusal, leaves the fan forced and keeps it in the list. The
    // next pass sends it again along with the heartbeat for fan 1, which is confirmed and not
    // requested again.
    startHoldingBoth();
    const std::string refusal = "写入 SMC 失败";
    helper.handBackRefusal = refusal;
    engine->setLeftMode(FanMode::auto_);
    settle();
    EXPECT_EQ(releases(), std::vector<Call>{release(0)});
    EXPECT_EQ(engine->controlState(), ControlState::failed(refusal));
    EXPECT_TRUE(forced(0));
    EXPECT_EQ(keptFans(), (std::vector<int>{0, 1}));

    helper.clearCalls();
    advance(2);
    EXPECT_EQ(releases(), std::vector<Call>{release(0)});
    EXPECT_EQ(engine->controlState(), ControlState::failed(refusal));
    EXPECT_TRUE(sends().empty()) << "the right fan is confirmed and left alone";
    EXPECT_EQ(helper.calls("heartbeat").size(), 1u);

    helper.handBackRefusal.reset();
    advance(2);
    // Two in total: the refused one and the retry that succeeds. The fan leaves the list and the
    // state goes back to active for fan 1.
    EXPECT_EQ(releases().size(), 2u);
    EXPECT_FALSE(forced(0));
    EXPECT_TRUE(forced(1));
    EXPECT_EQ(keptFans(), std::vector<int>{1});
    EXPECT_EQ(engine->controlState(), ControlState::active());
    advance(2);
    EXPECT_EQ(releases().size(), 2u) << "a confirmed hand-back is not repeated";
}

// With nothing wanted the refusal still shows: the fan is forced, and the
// engine is the one still trying to give it back.
TEST_F(HandBackTest, ARefusedHandBackUnderAutoShowsUntilTheFanIsBack) {
    // Nothing is wanted here, so no heartbeat goes out. The settle pass and the ticks at 1.8, 3.8,
    // 5.8 and 7.8 s make five passes. Five passes times two fans gives 10 hand-backs.
    startHoldingBoth();
    helper.handBackRefusal = "写入 SMC 失败";
    engine->setPreset(FanPreset::auto_);
    settle();
    advance(8);
    EXPECT_EQ(engine->controlState(), ControlState::failed("写入 SMC 失败"));
    EXPECT_TRUE(forced(0) && forced(1));
    EXPECT_EQ(releases().size(), 10u) << "both fans, on each of five passes";
    EXPECT_TRUE(helper.calls("heartbeat").empty());

    helper.handBackRefusal.reset();
    advance(2);
    EXPECT_FALSE(forced(0) || forced(1));
    EXPECT_EQ(keptFans(), std::vector<int>{});
    EXPECT_EQ(engine->controlState(), ControlState::system());
}

// Answers are held back. The pass 3.8 s after the hand-back does not resend it, and the pass at
// 5.8 s does.
TEST_F(HandBackTest, AnUnansweredHandBackIsResentAndEndsWhenTheFanReadsAutomatic) {
    startHoldingBoth();
    helper.delivery = testing::FakeFanHelper::Delivery::held;
    engine->setLeftMode(FanMode::auto_);
    settle();
    EXPECT_EQ(releases().size(), 1u);
    advance(4);
    EXPECT_EQ(releases().size(), 1u) << "no answer 3.8 s later: not resent yet";
    advance(2);
    EXPECT_EQ(releases().size(), 2u);
    EXPECT_EQ(keptFans(), (std::vector<int>{0, 1}));

    // the helper did its work, but its answers are lost
    setForced(0, false, 0);
    // With no request to force the fan still out, an automatic readback ends the hand-back even
    // though the helper never answered.
    advance(2);
    EXPECT_EQ(releases().size(), 2u);
    EXPECT_EQ(keptFans(), std::vector<int>{1});
    EXPECT_EQ(engine->controlState(), ControlState::active());
    // The answers delivered late belong to hand-backs already ended, so they change neither the
    // calls nor the list.
    helper.deliverHeld();
    advance(4);
    EXPECT_EQ(releases().size(), 2u) << "late answers change nothing";
}

// A stopped helper answers nothing and its watchdog stands still, so the fan
// may stay forced for good: once the hand-back has gone unanswered for longer
// than the helper's own heartbeat timeout, that shows until the fan is back.
TEST_F(HandBackTest, AHandBackUnansweredPastTheHeartbeatTimeoutFailsUntilTheFanIsBack) {
    struct Case {
        const char* name;
        std::function<void()> stopWanting;
        // The state before the timeout and once the fan is back.
        ControlState otherwise;
        std::function<void()> fanBack;
    };
    const ControlState unconfirmed = ControlState::failed("The fan could not be confirmed back under system control");
    // The first case restores the fans by hand. The second restores them through the helper's late
    // answers, which leave fan 0 automatic.
    const Case cases[] = {
        {"Auto; the helper's watchdog gives the fans back once it runs again",
         [this] { engine->setPreset(FanPreset::auto_); }, ControlState::system(),
         [this] {
             setForced(0, false, 0);
             setForced(1, false, 0);
         }},
        {"the left fan to automatic, the right still held; the helper answers late",
         [this] { engine->setLeftMode(FanMode::auto_); }, ControlState::active(), [this] { helper.deliverHeld(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startHoldingBoth();
        helper.delivery = testing::FakeFanHelper::Delivery::held;
        c.stopWanting();
        settle();
        ASSERT_FALSE(releases().empty());
        // Passes come 1.8 s after the hand-back and every 2 s from then on.
        advance(15);
        // With passes 2 s apart, the switch to unconfirmed falls between 13.8 s and 15.8 s without
        // an answer. It stays there as long as the fan reads forced.
        EXPECT_EQ(engine->controlState(), c.otherwise) << "13.8 s without an answer";
        advance(2);
        EXPECT_EQ(engine->controlState(), unconfirmed) << "15.8 s without an answer";
        advance(20);
        EXPECT_EQ(engine->controlState(), unconfirmed);
        EXPECT_TRUE(forced(0));

        c.fanBack();
        advance(2);
        EXPECT_FALSE(forced(0));
        EXPECT_EQ(engine->controlState(), c.otherwise);
        // Synchronous delivery and the held answers are restored so the next case starts with no
        // pending answers.
        helper.delivery = testing::FakeFanHelper::Delivery::synchronous;
        helper.deliverHeld();
    }
}

// A fan that reads automatic while a request to force it is still out may be
// forced again by that request, so only the helper's answer can settle it.
TEST_F(HandBackTest, AnAutomaticReadbackDoesNotEndAHandBackWhileARequestIsOut) {
    // The request for 3000 rpm is held unanswered. The readback is then set to automatic before
    // the left fan stops being wanted.
    startHoldingBoth();
    helper.delivery = testing::FakeFanHelper::Delivery::held;
    engine->setMyLeftRPM(3000);
    settle();
    ASSERT_EQ(sends(), std::vector<Call>{send(0, 3000)});
    setForced(0, false, 0);
    engine->setLeftMode(FanMode::auto_);
    settle();
    EXPECT_EQ(releases(), std::vector<Call>{release(0)});
    // The force request is still out, so the automatic readback must not end the hand-back and fan
    // 0 stays listed.
    EXPECT_EQ(keptFans(), (std::vector<int>{0, 1}));

    // Delivery runs the held force request and then the hand-back, in that order. The next pass
    // reads the fan automatic and drops it.
    helper.deliverHeld();
    EXPECT_FALSE(forced(0)) << "the helper forced it, then gave it back";
    advance(2);
    EXPECT_EQ(keptFans(), std::vector<int>{1});
}

// Forgetting what was sent must not forget which fans are held.
TEST_F(HandBackTest, FansHeldBeforeAWakeOrARetryAreStillHandedBack) {
    struct Case {
        const char* name;
        std::function<void()> forget;
        // Happens before the pass that follows.
        std::function<void()> then;
        std::vector<int> stillForced;
        ControlState state;
    };
    // The third case makes the sensor fan unwanted by leaving its temperature unreadable. Only it
    // is handed back, and the fixed left fan stays held and active.
    const Case cases[] = {
        {"wake, then Auto", [this] { engine->onWake(); }, [this] { engine->setPreset(FanPreset::auto_); }, {},
         ControlState::system()},
        {"retry, then Auto", [this] { engine->retryApply(); }, [this] { engine->setPreset(FanPreset::auto_); }, {},
         ControlState::system()},
        {"wake, the sensor fan's temperature not yet readable", [this] { engine->onWake(); },
         [this] { sensors.snapshot.ssd.reset(); }, {0}, ControlState::active()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startHoldingBoth();
        c.forget();
        c.then();
        settle();
        advance(2);
        EXPECT_EQ(forced(0), !c.stillForced.empty());
        EXPECT_FALSE(forced(1));
        EXPECT_EQ(keptFans(), c.stillForced);
        EXPECT_EQ(engine->controlState(), c.state);
        engine.reset();
        // Gives back any fan a case left forced, so the next case starts from automatic fans.
        helper.releaseAllBlocking(0);
        store.remove(PrefKeys::takenOverFans);
    }
}

}  // namespace
}  // namespace ventiq
